// The forest model of a 20 000-group demo unit: loading it from its model
// file, and looking stand groups up at random points, each beside GEOS doing
// the same work on the same coordinates in the same run:
// - loading: GEOS reads the same polygons from WKB and builds an STRtree of
//   prepared polygons (what a lookup needs), we load the model file and
//   ready it for readers;
// - lookups: GEOS queries the STRtree with the point and tests the prepared
//   candidates, we run the forest-model selector.
// - lookups with the selector's index (built once the model is loaded, its
//   time reported beside the load).
// Load figures: seconds, MB/s of the file read, the heap the result holds
// (mallinfo2) and the peak resident memory of a fresh process that does
// nothing but that load (VmHWM of a child: a forked child's getrusage
// would report the parent's peak).

#include "DemoProject.h"

#include "framework/Locale.h"
#include "models/ForestSelector.h"
#include "models/Registration.h"
#include "persistence/ModelFile.h"

#include "GeosOracle.h"

#include <benchmark/benchmark.h>
#include <geos_c.h>

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>

#include <malloc.h>

#include <cstdio>
#include <cstring>
#include <memory>
#include <random>
#include <vector>

namespace {

using namespace velmo;

constexpr int kGroups = 20'000;
constexpr int kLookupPoints = 100'000;

double HeapMegabytes() {
  const struct mallinfo2 info = mallinfo2();
  return static_cast<double>(info.uordblks + info.hblkhd) / 1e6;
}

// The high-water mark of this process's own address space (kB in
// /proc/self/status), which exec starts afresh.
double PeakRssMegabytes() {
  QFile status(QStringLiteral("/proc/self/status"));
  if (!status.open(QIODevice::ReadOnly)) return -1.0;
  for (const QByteArray& line : status.readAll().split('\n')) {
    if (!line.startsWith("VmHWM:")) continue;
    return line.mid(6).trimmed().split(' ').front().toDouble() / 1024.0;
  }
  return -1.0;
}

// ---- GEOS: the polygons of the same groups ---------------------------------------

struct Geos {
  GEOSContextHandle_t ctx = GEOS_init_r();
  std::vector<GEOSGeometry*> polygons;
  std::vector<const GEOSPreparedGeometry*> prepared;
  GEOSSTRtree* tree = nullptr;

  Geos() = default;
  Geos(const Geos&) = delete;
  Geos& operator=(const Geos&) = delete;
  ~Geos() {
    if (tree != nullptr) GEOSSTRtree_destroy_r(ctx, tree);
    for (const GEOSPreparedGeometry* p : prepared) GEOSPreparedGeom_destroy_r(ctx, p);
    for (GEOSGeometry* g : polygons) GEOSGeom_destroy_r(ctx, g);
    GEOS_finish_r(ctx);
  }
};

// ---- the workload, written once a run ------------------------------------------------

struct Workload {
  QTemporaryDir dir;
  QString modelFile;
  QString wkbFile;  // length-prefixed WKB records
  qint64 modelBytes = 0;
  qint64 wkbBytes = 0;
  TDoubleRect extent;
  int groups = 0;
  std::vector<TDoubleCoord> points;
};

Workload& Work() {
  static const std::unique_ptr<Workload> work = [] {
    auto w = std::make_unique<Workload>();
    demo::DemoForest forest = demo::BuildDemoForest(kGroups, demo::kDefaultSeed);
    w->modelFile = w->dir.filePath(QStringLiteral("unit.vlm"));
    w->wkbFile = w->dir.filePath(QStringLiteral("unit.wkb"));
    const ModelSaveResult saved = SaveModelFile(forest.model.get(), w->modelFile);
    if (!saved.ok) std::fprintf(stderr, "saving failed: %s\n", saved.error.toUtf8().constData());
    w->modelBytes = QFileInfo(w->modelFile).size();
    w->extent = forest.extent;
    Geos geos;
    GEOSWKBWriter* writer = GEOSWKBWriter_create_r(geos.ctx);
    QByteArray wkb;
    ForEachStandGroup(*forest.model, [&](Tgis_PorostniSkupina& g) {
      GEOSGeometry* geometry = test::GeometryOfArea(geos.ctx, *g.AreaGeometry());
      size_t size = 0;
      unsigned char* bytes = GEOSWKBWriter_write_r(geos.ctx, writer, geometry, &size);
      const auto length = static_cast<quint32>(size);
      wkb.append(reinterpret_cast<const char*>(&length), sizeof length);
      wkb.append(reinterpret_cast<const char*>(bytes), static_cast<qsizetype>(size));
      GEOSFree_r(geos.ctx, bytes);
      GEOSGeom_destroy_r(geos.ctx, geometry);
      ++w->groups;
    });
    GEOSWKBWriter_destroy_r(geos.ctx, writer);
    QFile out(w->wkbFile);
    if (out.open(QIODevice::WriteOnly)) out.write(wkb);
    w->wkbBytes = wkb.size();
    std::mt19937_64 rng(12);
    std::uniform_real_distribution<double> x(w->extent.MinX, w->extent.MaxX);
    std::uniform_real_distribution<double> y(w->extent.MinY, w->extent.MaxY);
    for (int i = 0; i < kLookupPoints; ++i) w->points.push_back({x(rng), y(rng)});
    return w;
  }();
  return *work;
}

std::unique_ptr<Geos> LoadGeos(const QString& path) {
  auto geos = std::make_unique<Geos>();
  QFile file(path);
  if (!file.open(QIODevice::ReadOnly)) return geos;
  const QByteArray bytes = file.readAll();
  GEOSWKBReader* reader = GEOSWKBReader_create_r(geos->ctx);
  geos->tree = GEOSSTRtree_create_r(geos->ctx, 10);
  qsizetype at = 0;
  while (at + 4 <= bytes.size()) {
    quint32 length = 0;
    std::memcpy(&length, bytes.constData() + at, sizeof length);
    at += 4;
    GEOSGeometry* g = GEOSWKBReader_read_r(
        geos->ctx, reader, reinterpret_cast<const unsigned char*>(bytes.constData() + at), length);
    at += length;
    geos->polygons.push_back(g);
    geos->prepared.push_back(GEOSPrepare_r(geos->ctx, g));
    GEOSSTRtree_insert_r(geos->ctx, geos->tree, g, reinterpret_cast<void*>(geos->prepared.size()));
  }
  GEOSWKBReader_destroy_r(geos->ctx, reader);
  // The tree is built on its first query; building belongs to loading.
  GEOSGeometry* probe = GEOSGeom_createPointFromXY_r(geos->ctx, 0.0, 0.0);
  GEOSSTRtree_query_r(
      geos->ctx, geos->tree, probe, [](void*, void*) {}, nullptr);
  GEOSGeom_destroy_r(geos->ctx, probe);
  return geos;
}

// ---- loading -----------------------------------------------------------------------

void ReportLoad(benchmark::State& state, qint64 bytes, double heldMegabytes) {
  state.SetBytesProcessed(state.iterations() * bytes);
  state.counters["MB/s"] = benchmark::Counter(static_cast<double>(bytes) / 1e6,
                                              benchmark::Counter::kIsIterationInvariantRate);
  state.counters["file_MB"] = static_cast<double>(bytes) / 1e6;
  state.counters["held_MB"] = heldMegabytes;
}

void BM_LoadForestModel(benchmark::State& state) {
  Workload& w = Work();
  double held = 0.0;
  for (auto _ : state) {
    const double before = HeapMegabytes();
    ForestModelLoadResult loaded = LoadForestModel(w.modelFile);
    if (!loaded.ok()) state.SkipWithError(loaded.error.toUtf8().constData());
    state.PauseTiming();
    held = HeapMegabytes() - before;
    loaded.reset();
    state.ResumeTiming();
  }
  ReportLoad(state, w.modelBytes, held);
}

void BM_LoadGeosFromWkb(benchmark::State& state) {
  Workload& w = Work();
  double held = 0.0;
  for (auto _ : state) {
    const double before = HeapMegabytes();
    std::unique_ptr<Geos> geos = LoadGeos(w.wkbFile);
    state.PauseTiming();
    held = HeapMegabytes() - before;
    geos.reset();
    state.ResumeTiming();
  }
  ReportLoad(state, w.wkbBytes, held);
}

// The peak memory of a process that only loads: this program again, in a
// child, with --load-only.
void BM_LoadPeakMemory(benchmark::State& state, const char* what) {
  Workload& w = Work();
  double peak = 0.0;
  double seconds = 0.0;
  for (auto _ : state) {
    QProcess child;
    child.start(QCoreApplication::applicationFilePath(),
                {QStringLiteral("--load-only"), QString::fromLatin1(what),
                 QString::fromLatin1(what)[0] == u'o' ? w.modelFile : w.wkbFile});
    child.waitForFinished(600000);
    const QList<QByteArray> figures = child.readAllStandardOutput().trimmed().split(' ');
    if (figures.size() != 3) {
      state.SkipWithError("the child reported nothing");
      return;
    }
    peak = figures[0].toDouble();
    seconds = figures[1].toDouble();
  }
  state.counters["peak_rss_MB"] = peak;
  state.counters["load_s"] = seconds;
}

// ---- lookups ---------------------------------------------------------------------------

Owned<TForestModelSelector> GroupSelector(Tgis_ForestModel* model) {
  auto selector = Create<TForestModelSelector>();
  selector->SetForestModel(model);
  selector->SetFrameClass(&Tgis_PorostniSkupina::staticClass());
  selector->SetReferenceFrameClass(&Tgis_PorostniSkupina::staticClass());
  return selector;
}

ForestModelLoadResult& LoadedOnce() {
  static ForestModelLoadResult loaded = LoadForestModel(Work().modelFile);
  return loaded;
}

void BM_LookupForestModel(benchmark::State& state) {
  Workload& w = Work();
  auto selector = GroupSelector(LoadedOnce().model.get());
  int64_t hits = 0;
  for (auto _ : state) {
    hits = 0;
    for (const TDoubleCoord& p : w.points) hits += selector->FindAt(p.X, p.Y) != nullptr ? 1 : 0;
  }
  state.counters["lookups/s"] =
      benchmark::Counter(kLookupPoints, benchmark::Counter::kIsIterationInvariantRate);
  state.counters["hits"] = static_cast<double>(hits);
}

void BM_BuildIndex(benchmark::State& state) {
  auto selector = GroupSelector(LoadedOnce().model.get());
  for (auto _ : state) {
    if (!selector->BuildIndex()) state.SkipWithError("no index");
  }
}

void BM_LookupForestModelIndexed(benchmark::State& state) {
  Workload& w = Work();
  auto selector = GroupSelector(LoadedOnce().model.get());
  selector->BuildIndex();
  int64_t hits = 0;
  for (auto _ : state) {
    hits = 0;
    for (const TDoubleCoord& p : w.points) hits += selector->FindAt(p.X, p.Y) != nullptr ? 1 : 0;
  }
  state.counters["lookups/s"] =
      benchmark::Counter(kLookupPoints, benchmark::Counter::kIsIterationInvariantRate);
  state.counters["hits"] = static_cast<double>(hits);
}

void BM_LookupGeos(benchmark::State& state) {
  Workload& w = Work();
  static std::unique_ptr<Geos> geos = LoadGeos(w.wkbFile);
  struct Query {
    Geos* geos;
    const GEOSGeometry* point;
    bool hit;
  };
  int64_t hits = 0;
  for (auto _ : state) {
    hits = 0;
    for (const TDoubleCoord& p : w.points) {
      GEOSGeometry* point = GEOSGeom_createPointFromXY_r(geos->ctx, p.X, p.Y);
      Query query{geos.get(), point, false};
      GEOSSTRtree_query_r(
          geos->ctx, geos->tree, point,
          [](void* item, void* user) {
            auto* q = static_cast<Query*>(user);
            if (q->hit) return;
            const GEOSPreparedGeometry* prepared =
                q->geos->prepared[reinterpret_cast<size_t>(item) - 1];
            q->hit = GEOSPreparedContains_r(q->geos->ctx, prepared, q->point) == 1;
          },
          &query);
      GEOSGeom_destroy_r(geos->ctx, point);
      hits += query.hit ? 1 : 0;
    }
  }
  state.counters["lookups/s"] =
      benchmark::Counter(kLookupPoints, benchmark::Counter::kIsIterationInvariantRate);
  state.counters["hits"] = static_cast<double>(hits);
}

BENCHMARK(BM_LoadForestModel)->Unit(benchmark::kMillisecond)->Iterations(2);
BENCHMARK(BM_LoadGeosFromWkb)->Unit(benchmark::kMillisecond)->Iterations(2);
BENCHMARK_CAPTURE(BM_LoadPeakMemory, ours, "ours")->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK_CAPTURE(BM_LoadPeakMemory, geos, "geos")->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(BM_BuildIndex)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_LookupForestModel)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_LookupForestModelIndexed)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_LookupGeos)->Unit(benchmark::kMillisecond)->Iterations(3);

// The child of BM_LoadPeakMemory: loads once and prints its peak resident
// memory (MB) and the load time (s).
int LoadOnly(const char* what, const QString& path) {
  QElapsedTimer clock;
  clock.start();
  if (std::strcmp(what, "ours") == 0) {
    ForestModelLoadResult loaded = LoadForestModel(path);
    if (!loaded.ok()) return 1;
    std::printf("%.1f %.3f %d\n", PeakRssMegabytes(), clock.nsecsElapsed() / 1e9, 1);
    std::fflush(stdout);
    std::_Exit(0);  // freeing is not loading
  }
  std::unique_ptr<Geos> geos = LoadGeos(path);
  std::printf("%.1f %.3f %d\n", PeakRssMegabytes(), clock.nsecsElapsed() / 1e9, 1);
  std::fflush(stdout);
  std::_Exit(0);
}

}  // namespace

int main(int argc, char** argv) {
  QCoreApplication app(argc, argv);
  setDecimalSeparator(QChar(u'.'));
  RegisterModelClasses();
  if (argc == 4 && std::strcmp(argv[1], "--load-only") == 0)
    return LoadOnly(argv[2], QString::fromLocal8Bit(argv[3]));
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
