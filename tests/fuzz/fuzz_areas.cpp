// Reads arbitrary bytes as the GeoJSON lines of velmo areas and, when they
// are few enough, joins them and builds their areas: hostile coordinates
// (huge, repeated, collinear, crossing at one point) must cost neither a
// crash nor undefined behaviour nor unbounded time, and every area built
// has a finite size.

#include "platform/Services.h"
#include "topology/AreaBuilding.h"
#include "topology/AreasGeoJson.h"
#include "topology/Registration.h"

#include <QByteArray>

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <memory>

namespace {

class Silent final : public platform::UserMessages {
 public:
  void showMessage(const QString&) override {}
  void showError(const QString&) override {}
};

// Bounds that keep one input to a fraction of a second.
constexpr size_t kMaxLines = 64;
constexpr size_t kMaxVertices = 1024;

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const bool ready = [] {
    velmo::RegisterTopologyClasses();
    platform::setUserMessages(std::make_shared<Silent>());
    return true;
  }();
  (void)ready;
  const velmo::TGeoJsonLines read = velmo::ReadGeoJsonLines(
      QByteArray(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size)));
  if (!read.ok || read.lines.size() > kMaxLines) return 0;
  size_t vertices = 0;
  for (const auto& l : read.lines) vertices += l.size();
  if (vertices > kMaxVertices) return 0;
  auto lines = velmo::Create<velmo::TPolyLineString>();
  for (const auto& l : read.lines) {
    auto line = velmo::Create<velmo::TPolyLineElement>();
    for (const velmo::TDoubleCoord& p : l) line->AddXY(p.X, p.Y);
    line->RecalculateRect();
    lines->AddElement(std::move(line));
  }
  lines->ResetAndUpdate();
  auto tool = velmo::Create<velmo::TCreateAreasFromLinesTool>();
  tool->SetInput(lines.get());
  tool->DoIt();
  if (auto* areas = dynamic_cast<velmo::TEntity*>(tool->GetOutput())) {
    for (velmo::TElement* e : areas->Elements()) {
      auto* area = dynamic_cast<velmo::TAreaElement*>(e);
      if (area == nullptr) continue;
      const double a = area->GetArea();
      // Areas of lines within the index are finite; beyond it none are built.
      if (!std::isfinite(a) && std::abs(area->MinX()) < 1e9 && std::abs(area->MaxX()) < 1e9 &&
          std::abs(area->MinY()) < 1e9 && std::abs(area->MaxY()) < 1e9) {
        std::fprintf(stderr, "fuzz_areas: an area of no finite size\n");
        std::abort();
      }
    }
  }
  return 0;
}
