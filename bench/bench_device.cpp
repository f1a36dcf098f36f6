// A full redraw of a stand map of 1,500 stand groups at 1920 x 1200 pixels
// through the drawing device, the way the map screen draws user areas (fill
// of the palette colour at opacity 0.7 with PolyPolygon, then a two-pixel
// outline with Polyline, between BeginScene and EndScene) on the QPainter
// canvas, next to plain QPainter drawing the same polygons, already in
// pixels, with drawPolygon and drawPolyline on an image of the same format,
// in the same process. Before timing, the two pictures are compared pixel
// by pixel.

#include "geometry/Device.h"
#include "geometry/Palette.h"

#include "platform/QPainterCanvas.h"

#include "PolygonGenerators.h"

#include <benchmark/benchmark.h>

#include <QImage>
#include <QPainter>
#include <QPolygon>

#include <cmath>
#include <cstdio>
#include <map>
#include <numbers>
#include <random>
#include <string>
#include <vector>

namespace {

using velmo::Owned;
using velmo::TAreaElement;

// The drawing covers 1920 x 1200 pixels; 50 columns by 30 rows of cells gives the 1,500 stand
// groups named in the report.
constexpr int kWidth = 1920;
constexpr int kHeight = 1200;
constexpr int kColumns = 50;
constexpr int kRows = 30;
constexpr double kCell = 120.0;  // metres

// Areas and colours are parallel: colours[k] fills areas[k]. The extent starts inverted (min 1e30,
// max -1e30), so the first area's bounds replace it outright.
struct Map {
  std::vector<Owned<TAreaElement>> areas;
  std::vector<uint32_t> colours;
  velmo::TDoubleRect extent{1e30, 1e30, -1e30, -1e30};
};

// Stand groups on a grid of 120 m cells, each an irregular ring of 20-150
// vertices (the first repeated at the end, as stored areas close their
// outline) filling most of its cell.
Map MakeMap() {
  Map map;
  // A fixed seed gives the same map, and so the same pixels, on every run.
  std::mt19937 rng(5);
  std::uniform_real_distribution<double> unit(0.0, 1.0);
  std::uniform_int_distribution<int> vertexCount(20, 150);
  for (int row = 0; row < kRows; ++row) {
    for (int column = 0; column < kColumns; ++column) {
      const double cx = velmo::test::kGridOrigin.X + (column + 0.5) * kCell;
      const double cy = velmo::test::kGridOrigin.Y + (row + 0.5) * kCell;
      auto area = velmo::Create<TAreaElement>();
      const int n = vertexCount(rng);
      double r = 0.8;
      double firstX = 0.0;
      double firstY = 0.0;
      for (int i = 0; i < n; ++i) {
        // The angle falls as i rises, and the jitter stays below one step (i + 0.6u < i + 1), so
        // the vertices keep their order around the centre and the ring cannot cross itself.
        const double a = -2.0 * std::numbers::pi * (i + 0.6 * unit(rng)) / n;
        // The radius factor drifts by at most ±0.05 per vertex and stays within 0.6 to 1.0, so the
        // distance from the centre is 39.6 to 66 m.
        r = std::clamp(r + 0.1 * (unit(rng) - 0.5), 0.6, 1.0);
        // Coordinates are rounded to two decimals, so 1234.5678 becomes 1234.57.
        const double x = std::round((cx + 0.55 * kCell * r * std::cos(a)) * 100.0) / 100.0;
        const double y = std::round((cy + 0.55 * kCell * r * std::sin(a)) * 100.0) / 100.0;
        if (i == 0) {
          firstX = x;
          firstY = y;
        }
        area->AddXY(x, y);
      }
      // Repeating the first vertex closes the outline, so Polyline and drawPolyline also draw the
      // last edge.
      area->AddXY(firstX, firstY);
      // The bounds read just below come after this recalculation over the vertices added above.
      area->RecalculateRect();
      map.extent.MinX = std::min(map.extent.MinX, area->MinX());
      map.extent.MinY = std::min(map.extent.MinY, area->MinY());
      map.extent.MaxX = std::max(map.extent.MaxX, area->MaxX());
      map.extent.MaxY = std::max(map.extent.MaxY, area->MaxY());
      // Colour indices cycle through 1 to 15: area 0 gets 1, area 14 gets 15 and area 15 gets 1
      // again.
      map.colours.push_back(velmo::DejBarvicku(static_cast<int32_t>(map.areas.size() % 15 + 1)));
      map.areas.push_back(std::move(area));
    }
  }
  return map;
}

// Both drawing paths use this one opaque outline colour, so their outlines can match pixel for
// pixel.
constexpr uint32_t kLayerColour = 0xFF202020;

struct DeviceScene {
  // The canvas is declared before the device, so it is built first and destroyed last, and the
  // pointer handed over in SetCanvas stays valid for the device's lifetime.
  platform::QPainterCanvas canvas{kWidth, kHeight};
  Owned<velmo::TCanvasDevice> device = velmo::Create<velmo::TCanvasDevice>();
  explicit DeviceScene(const Map& map) {
    device->SetCanvas(&canvas);
    device->GetPage()->SetColor(0xFFFFFFFF);
    // The projection is fitted to the whole map extent, and Pixels reuses it, so both paths place
    // every vertex on the same pixel.
    device->GetProjection()->ChangeProjectionByRect(map.extent.MinX, map.extent.MinY,
                                                    map.extent.MaxX, map.extent.MaxY);
  }
  void Draw(const Map& map) {
    velmo::TCanvasDevice& d = *device;
    d.BeginScene();
    d.Clear();
    for (size_t k = 0; k < map.areas.size(); ++k) {
      d.SetBrush({platform::BrushKind::Solid, map.colours[k]});
      // Opacity is device state that persists between calls, so it is set to 0.7 before each fill
      // and back to 1.0 before each outline.
      d.FOpacity = 0.7F;
      d.PolyPolygon(map.areas[k].get());
      d.SetPen({2.0F, kLayerColour, platform::StrokeDash::Solid, platform::StrokeJoin::Round,
                platform::StrokeCap::Round, platform::StrokeKind::Solid});
      d.FOpacity = 1.0F;
      d.Polyline(map.areas[k].get());
    }
    d.EndScene();
  }
};

// The same rings in pixels, converted once, as QPainter's own input.
std::vector<QPolygon> Pixels(const Map& map, const velmo::TProjection& projection) {
  std::vector<QPolygon> polygons;
  for (const auto& area : map.areas) {
    QPolygon polygon;
    for (int i = 0; i < area->GetCoordsCount(); ++i) {
      const velmo::T2DCoordinate* c = area->GetCoordElement(i);
      polygon.append(QPoint(projection.GetPageX(c->FX), projection.GetPageY(c->FY)));
    }
    polygons.push_back(std::move(polygon));
  }
  return polygons;
}

void DrawPlain(QImage& image, const Map& map, const std::vector<QPolygon>& polygons) {
  QPainter p(&image);
  p.setRenderHint(QPainter::Antialiasing, true);
  // Source mode replaces every pixel with opaque white, alpha included, whatever the previous
  // redraw left. SourceOver then blends the fills.
  p.setCompositionMode(QPainter::CompositionMode_Source);
  p.fillRect(image.rect(), QColor(0xFF, 0xFF, 0xFF));
  p.setCompositionMode(QPainter::CompositionMode_SourceOver);
  QPen pen(QColor::fromRgba(kLayerColour));
  pen.setWidthF(2.0);
  pen.setJoinStyle(Qt::RoundJoin);
  pen.setCapStyle(Qt::RoundCap);
  // Each polygon is filled and then outlined before the next one, the same order as Draw, so
  // overlapping neighbours composite alike.
  for (size_t k = 0; k < polygons.size(); ++k) {
    p.setOpacity(0.7);
    p.setPen(Qt::NoPen);
    p.setBrush(QColor::fromRgba(map.colours[k]));
    p.drawPolygon(polygons[k], Qt::OddEvenFill);
    p.setOpacity(1.0);
    p.setPen(pen);
    p.setBrush(Qt::NoBrush);
    p.drawPolyline(polygons[k]);
  }
}

class RatioReporter : public benchmark::ConsoleReporter {
 public:
  RatioReporter() : ConsoleReporter(OO_Tabular) {}
  // Keeps the adjusted CPU time of each successful iteration run, keyed by the registered
  // benchmark name.
  void ReportRuns(const std::vector<Run>& runs) override {
    ConsoleReporter::ReportRuns(runs);
    for (const Run& run : runs) {
      if (run.run_type == Run::RT_Iteration && !run.error_occurred)
        times_[run.run_name.function_name] = run.GetAdjustedCPUTime();
    }
  }
  void Finalize() override {
    ConsoleReporter::Finalize();
    // operator[] yields 0 for a benchmark that did not run or failed. The plain > 0 check then
    // keeps the ratio from dividing by zero.
    const double ours = times_["redraw/velmo_device"];
    const double plain = times_["redraw/plain_qpainter"];
    std::printf("\nfull redraw of %d stand groups at %dx%d, CPU time (same run):\n",
                kColumns * kRows, kWidth, kHeight);
    std::printf("  velmo device on QPainter   %8.2f ms\n", ours);
    std::printf("  plain QPainter             %8.2f ms\n", plain);
    if (plain > 0) std::printf("  device / plain QPainter    %8.2fx\n", ours / plain);
  }

 private:
  std::map<std::string, double> times_;
};

}  // namespace

int main(int argc, char** argv) {
  const Map map = MakeMap();
  DeviceScene scene(map);
  // The polygons are taken from the scene's projection, so they can only be built after the scene.
  const std::vector<QPolygon> polygons = Pixels(map, *scene.device->GetProjection());
  QImage plain(kWidth, kHeight, QImage::Format_ARGB32_Premultiplied);

  // The same picture before speed means anything.
  scene.Draw(map);
  // Each path draws once before the comparison. The count is out of 1920 x 1200 = 2,304,000
  // pixels.
  DrawPlain(plain, map, polygons);
  const QImage& ours = scene.canvas.image();
  long differing = 0;
  for (int y = 0; y < kHeight; ++y) {
    const auto* a = reinterpret_cast<const QRgb*>(ours.constScanLine(y));
    const auto* b = reinterpret_cast<const QRgb*>(plain.constScanLine(y));
    for (int x = 0; x < kWidth; ++x) differing += a[x] != b[x] ? 1 : 0;
  }
  std::printf("%zu stand groups, %ld of %d pixels differ from plain QPainter\n", map.areas.size(),
              differing, kWidth * kHeight);

  // The lambdas capture map, scene, plain and polygons by reference. All of them live in main
  // until RunSpecifiedBenchmarks returns.
  benchmark::RegisterBenchmark("redraw/velmo_device", [&](benchmark::State& s) {
    for (auto _ : s) scene.Draw(map);
  })->Unit(benchmark::kMillisecond);
  benchmark::RegisterBenchmark("redraw/plain_qpainter", [&](benchmark::State& s) {
    for (auto _ : s) DrawPlain(plain, map, polygons);
  })->Unit(benchmark::kMillisecond);
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  RatioReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  benchmark::Shutdown();
  // The timings are printed either way, but any differing pixel makes the process exit with 1.
  return differing == 0 ? 0 : 1;
}
