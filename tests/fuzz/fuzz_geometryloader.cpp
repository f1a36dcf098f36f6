// Loads arbitrary bytes as a model file with the geometry classes known, the
// way the application meets a damaged old file, and then uses what loaded:
// projections convert points, and every shape is drawn through the device
// onto a recording canvas and, when it is an area, gets its label point.
// Hostile coordinates (huge, infinite, not numbers) and payloads must cost
// neither a crash nor undefined behaviour nor unbounded time.

#include "geometry/Device.h"
#include "geometry/LabelPlacer.h"
#include "geometry/Projection.h"
#include "geometry/Registration.h"
#include "persistence/ModelFile.h"

#include "platform/RecordingCanvas.h"
#include "platform/Services.h"

#include <QByteArrayView>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <vector>

namespace {

void check(bool condition, const char* what) {
  if (!condition) {
    std::fprintf(stderr, "fuzz_geometryloader: %s\n", what);
    std::abort();
  }
}

class Silent final : public platform::UserMessages {
 public:
  void showMessage(const QString&) override {}
  void showError(const QString&) override {}
};

// Every element of the tree once, children before their entity.
void Collect(velmo::TElement* e, std::vector<velmo::TElement*>& out, int depth) {
  if (e == nullptr || depth > 64) return;
  if (auto* entity = dynamic_cast<velmo::TEntity*>(e)) {
    for (velmo::TElement* child : entity->Elements()) Collect(child, out, depth + 1);
  }
  out.push_back(e);
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  velmo::RegisterGeometryClasses();
  platform::setUserMessages(std::make_shared<Silent>());
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const QByteArrayView input(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size));
  velmo::ModelLoadResult result = velmo::LoadModelBytes(input, QStringLiteral("fuzz"));
  if (!result.ok()) {
    check(!result.error.isEmpty(), "a failed load without an error text");
    return 0;
  }
  std::vector<velmo::TElement*> elements;
  Collect(result.root.get(), elements, 0);

  platform::RecordingCanvas canvas(64, 48);
  auto device = velmo::Create<velmo::TCanvasDevice>();
  device->GetProjection()->ChangeProjection(-700000.0, -1100000.0, 5000.0);
  device->SetCanvas(&canvas);
  device->GetPage()->FClipping = true;
  auto placer = velmo::Create<velmo::TAreaPointPlacer>();
  for (velmo::TElement* e : elements) {
    if (auto* projection = dynamic_cast<velmo::TProjection*>(e)) {
      const velmo::TFloatPoint p = projection->GetPagePoint(-700000.0, -1100000.0);
      const int32_t x = projection->GetPageX(projection->GetModelX(p.X));
      const velmo::TDoubleRect view = projection->GetModelView();
      projection->SetModelView(view);
      (void)x;
    } else if (auto* area = dynamic_cast<velmo::TAreaElement*>(e)) {
      device->PolyPolygon(area);
      device->Polyline(area);
      if (area->ElementsCount() <= 2000) {
        placer->SetInput(area);
        placer->DoIt();
      }
    } else if (auto* shape = dynamic_cast<velmo::TRectEntity*>(e)) {
      device->Polyline(shape);
      device->Polygon(shape);
    }
  }
  for (const auto& op : canvas.ops()) {
    for (const platform::PixelPoint& p : op.path.points) {
      check(p.x >= -2 && p.x <= 66 && p.y >= -2 && p.y <= 50, "a pixel drawn outside the page");
    }
  }
  result.reset();
  return 0;
}
