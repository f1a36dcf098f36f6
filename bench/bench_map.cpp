// The field application's map over the demo project, through the main
// window's controllers at 1920 x 1200 pixels, each beside a reference from
// the same run:
//   - start/...: from creating the main window to the first full map of the
//     project (LoadProject returns with the map drawn), and on to the forest
//     model being ready for stand lookups; the first start of the process
//     (cold: empty tile cache, the image plugins not yet loaded) and
//     repeated starts (warm: a new project's cache is empty again, the files
//     are in the operating system's cache). References: decoding the first
//     map's tiles with QImageReader alone, and loading the forest model file
//     alone.
//   - redraw: a full redraw with the project's tiles decoded, beside plain
//     QPainter drawing the same decoded tiles into the same rectangles.
//   - pan_frame: one step of a drag (the last map moved, nothing redrawn),
//     beside plain QPainter clearing the image and drawing it moved.
// The starts are measured on the 1500-group demo and on a 20,000-group one.

#include "DemoProject.h"

#include "app/MainForm.h"
#include "app/MainTool.h"
#include "framework/Locale.h"
#include "geometry/Projection.h"
#include "mapservices/TileCache.h"
#include "mapservices/TileLayerInterpret.h"
#include "models/ForestModel.h"

#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QImage>
#include <QImageReader>
#include <QPainter>
#include <QTemporaryDir>

#include <cmath>
#include <cstdio>
#include <map>
#include <memory>
#include <vector>

namespace {

using namespace velmo;

const QSize kView(1920, 1200);

struct Demo {
  QTemporaryDir dir;
  QString project;
  QString forestFile;
  int groups = 0;
};

Demo* MakeDemo(int groups) {
  auto* demo = new Demo;  // lives for the whole run
  demo::DemoOptions options;
  options.directory = demo->dir.path();
  options.groups = groups;
  const demo::DemoResult result = demo::GenerateDemoProject(options);
  if (!result.ok) {
    std::fprintf(stderr, "demo: %s\n", result.error.toUtf8().constData());
    std::exit(1);
  }
  demo->project = result.projectFile;
  demo->forestFile = result.forestModelFile;
  demo->groups = result.groups;
  return demo;
}

Demo& DemoOf(int groups) {
  static std::map<int, Demo*> demos;
  Demo*& d = demos[groups];
  if (d == nullptr) d = MakeDemo(groups);
  return *d;
}

std::unique_ptr<TMainForm> NewForm(const QTemporaryDir& device) {
  TMainFormOptions options;
  options.directories = {device.filePath(QStringLiteral("public")),
                         device.filePath(QStringLiteral("home")),
                         device.filePath(QStringLiteral("documents"))};
  options.mapSize = kView;
  options.loadVolumeTables = [](const QString&) {};
  auto form = std::make_unique<TMainForm>(options);
  form->FormCreate();
  return form;
}

void WaitForForest(TMainForm& form) {
  while (form.ForestLoading()) {
    QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 5);
  }
}

// The tiles the map draws for the current view: file and pixel rectangle.
struct ViewTile {
  QString file;
  QRectF rect;
};

std::vector<ViewTile> TilesOfView(TMainForm& form) {
  std::vector<ViewTile> tiles;
  TGis_VelmoTilesLayer* map = form.Maps().Map(0);
  TPageProjection& projection = *form.Projection();
  TGis_VelmoTilesMatrix* level = TGis_VelmoTilesLayerInterpret::ChooseLevel(*map, projection);
  if (level == nullptr) return tiles;
  const TDoubleRect view = projection.GetModelView();
  for (int c = 0; c < level->FMatrixWidth; ++c) {
    for (int r = 0; r < level->FMatrixHeight; ++r) {
      const double x0 = level->MinX() + c * level->StepX();
      const double y0 = level->MinY() + r * level->StepY();
      const double x1 = x0 + level->ModelTileWidth();
      const double y1 = y0 + level->ModelTileHeight();
      if (!(view.MaxX > x0 && view.MaxY > y0 && view.MinX < x1 && view.MinY < y1)) continue;
      const QString file = map->TileFileName(*level, c, r);
      if (!QFileInfo::exists(file)) continue;
      const TFloatPoint a = projection.GetPagePoint(x0, y1);
      const TFloatPoint b = projection.GetPagePoint(x1, y0);
      tiles.push_back({file, QRectF(QPointF(std::trunc(a.X), std::trunc(a.Y)),
                                    QPointF(std::trunc(b.X), std::trunc(b.Y)))});
    }
  }
  return tiles;
}

void ReportMs(benchmark::State& state, const char* name, double ms) {
  state.counters[name] = benchmark::Counter(ms);
}

// ---- start to the first full map -------------------------------------------------

void BM_Start(benchmark::State& state, int groups) {
  Demo& demo = DemoOf(groups);
  double firstMap = 0;
  double forestReady = 0;
  double decodeRef = 0;
  double modelRef = 0;
  for (auto _ : state) {
    QTemporaryDir device;
    QElapsedTimer clock;
    clock.start();
    auto form = NewForm(device);
    form->LoadProject(demo.project, false);
    firstMap += clock.nsecsElapsed() / 1e6;
    WaitForForest(*form);
    forestReady += clock.nsecsElapsed() / 1e6;
    state.PauseTiming();
    // The references, on the same files.
    const std::vector<ViewTile> tiles = TilesOfView(*form);
    form.reset();
    clock.restart();
    for (const ViewTile& t : tiles) {
      QImageReader reader(t.file);
      benchmark::DoNotOptimize(reader.read());
    }
    decodeRef += clock.nsecsElapsed() / 1e6;
    clock.restart();
    ForestModelLoadResult loaded = LoadForestModel(demo.forestFile);
    modelRef += clock.nsecsElapsed() / 1e6;
    loaded.reset();
    state.ResumeTiming();
  }
  const auto n = static_cast<double>(state.iterations());
  ReportMs(state, "first_map_ms", firstMap / n);
  ReportMs(state, "forest_ready_ms", forestReady / n);
  ReportMs(state, "ref_decode_tiles_ms", decodeRef / n);
  ReportMs(state, "ref_load_model_ms", modelRef / n);
  state.counters["groups"] = demo.groups;
}

// ---- a full redraw ------------------------------------------------------------------

struct OpenMap {
  QTemporaryDir device;
  std::unique_ptr<TMainForm> form;
};

OpenMap& Opened() {
  static OpenMap* open = [] {
    auto* o = new OpenMap;
    o->form = NewForm(o->device);
    o->form->LoadProject(DemoOf(demo::kDefaultGroups).project, false);
    WaitForForest(*o->form);
    // A view of the unit's middle at 1 : 10 000: the finest level's tiles.
    TPageProjection* p = o->form->Projection();
    p->SetScale(10000);
    o->form->Review(false);
    return o;
  }();
  return *open;
}

void BM_Redraw(benchmark::State& state) {
  OpenMap& open = Opened();
  for (auto _ : state) open.form->Review(false);
  state.counters["tiles_cached"] = open.form->Tiles()->Count();
}

void BM_RedrawPlainQPainter(benchmark::State& state) {
  OpenMap& open = Opened();
  std::vector<std::pair<QImage, QRectF>> tiles;
  for (const ViewTile& t : TilesOfView(*open.form)) {
    QImage image(t.file);
    tiles.emplace_back(image.convertToFormat(QImage::Format_ARGB32_Premultiplied), t.rect);
  }
  QImage target(kView, QImage::Format_ARGB32_Premultiplied);
  for (auto _ : state) {
    target.fill(Qt::black);
    QPainter painter(&target);
    for (const auto& [image, rect] : tiles) painter.drawImage(rect, image);
  }
  state.counters["tiles"] = static_cast<double>(tiles.size());
}

// ---- one pan frame ----------------------------------------------------------------------

void BM_PanFrame(benchmark::State& state) {
  OpenMap& open = Opened();
  TMainForm& form = *open.form;
  form.ImageMouseDown(900, 600);
  form.ImageMouseMove(950, 600);
  double x = 950;
  for (auto _ : state) {
    x = x > 1300 ? 950 : x + 1;
    form.ImageMouseMove(x, 620);
  }
  // Released where it is: the view moves and the map is drawn again.
  form.ImageMouseUp(x, 620);
}

void BM_PanFramePlainQPainter(benchmark::State& state) {
  QImage bm = Opened().form->BmImage();
  QImage target(kView, QImage::Format_ARGB32_Premultiplied);
  int x = 50;
  for (auto _ : state) {
    x = x > 400 ? 50 : x + 1;
    target.fill(Qt::black);
    QPainter painter(&target);
    painter.drawImage(QPointF(x, 20), bm);
  }
}

}  // namespace

BENCHMARK_CAPTURE(BM_Start, cold, velmo::demo::kDefaultGroups)
    ->Name("start/cold")
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1);
BENCHMARK_CAPTURE(BM_Start, warm, velmo::demo::kDefaultGroups)
    ->Name("start/warm")
    ->Unit(benchmark::kMillisecond)
    ->Iterations(3);
BENCHMARK(BM_Redraw)->Name("redraw/ours")->Unit(benchmark::kMillisecond);
BENCHMARK(BM_RedrawPlainQPainter)->Name("redraw/plain_qpainter")->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PanFrame)->Name("pan_frame/ours")->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PanFramePlainQPainter)
    ->Name("pan_frame/plain_qpainter")
    ->Unit(benchmark::kMillisecond);

int main(int argc, char** argv) {
  QCoreApplication app(argc, argv);
  velmo::setDecimalSeparator(QChar(u'.'));
  velmo::RegisterAppClasses();
  benchmark::RegisterBenchmark("start_20000/first", BM_Start, 20'000)
      ->Unit(benchmark::kMillisecond)
      ->Iterations(1);
  benchmark::RegisterBenchmark("start_20000/warm", BM_Start, 20'000)
      ->Unit(benchmark::kMillisecond)
      ->Iterations(2);
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
