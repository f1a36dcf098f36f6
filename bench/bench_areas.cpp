// Building areas from lines beside GEOS in the same run, on the boundaries
// of the demo unit (about 1,500 stand groups) and of a 20,000-group unit:
//   - clean + build (the whole technology, snap 0.01 m) beside GEOS noding
//     (unary union) followed by polygonize;
//   - build alone on lines already clean beside GEOS polygonize alone;
// and the area editor's case, a stand group's boundary and its neighbours'
// plus 50 drawn lines, cleaned and built, beside GEOS union + polygonize.
// Both sides must find the same number of faces before a time means
// anything.

#include "DemoForest.h"
#include "GeosOracle.h"

#include "models/Registration.h"
#include "topology/AreaBuilding.h"

#include <benchmark/benchmark.h>
#include <geos_c.h>

#include <QCoreApplication>

#include <cstdio>
#include <map>
#include <random>
#include <string>
#include <vector>

namespace {

using velmo::Owned;
using velmo::TDoubleCoord;
using velmo::TDoubleRect;
using velmo::test::GeomDeleter;
using velmo::test::GeomPtr;

using Lines = std::vector<std::vector<TDoubleCoord>>;

// GEOS reentrant context shared by every helper below. main sets it from a GeosContext that lives
// for the whole run.
GEOSContextHandle_t g_ctx = nullptr;

struct Data {
  Lines demo;
  Lines large;
  Lines editor;
};
// Points at main's local Data. It is valid only while the benchmarks run.
Data* g_data = nullptr;

// One line per boundary of a demo forest with the given number of stand groups, as plain point
// lists.
Lines Boundaries(int groups) {
  velmo::demo::DemoForest forest = velmo::demo::BuildDemoForest(groups, 1);
  Lines out;
  for (const velmo::demo::Boundary& b : forest.boundaries) out.push_back(b.points);
  return out;
}

// The boundaries near one stand group in the middle of the unit, and 50
// lines drawn across it as a forester marks a clear-cut.
Lines EditorCase() {
  velmo::demo::DemoForest forest = velmo::demo::BuildDemoForest(1500, 1);
  const TDoubleRect ext = forest.extent;
  const double cx = (ext.MinX + ext.MaxX) / 2;
  const double cy = (ext.MinY + ext.MaxY) / 2;
  const velmo::demo::Boundary* nearest = nullptr;
  double best = 1e300;
  // Picks the boundary whose box centre lies nearest the extent's centre. On a tie, the first one
  // found is kept.
  for (const velmo::demo::Boundary& b : forest.boundaries) {
    const double d =
        std::hypot((b.box.MinX + b.box.MaxX) / 2 - cx, (b.box.MinY + b.box.MaxY) / 2 - cy);
    if (d < best) {
      best = d;
      nearest = &b;
    }
  }
  TDoubleRect r = nearest->box;
  // The box is grown by 100 on each side: a box from 1000 to 1200 in x becomes 900 to 1300.
  r = {r.MinX - 100, r.MinY - 100, r.MaxX + 100, r.MaxY + 100};
  Lines out;
  // Keeps every boundary whose box overlaps the grown rectangle. The comparisons are inclusive, so
  // boxes that only touch it are kept too.
  for (const velmo::demo::Boundary& b : forest.boundaries) {
    if (b.box.MinX <= r.MaxX && b.box.MaxX >= r.MinX && b.box.MinY <= r.MaxY &&
        b.box.MaxY >= r.MinY)
      out.push_back(b.points);
  }
  // A fixed seed, so every run draws the same 50 three-vertex lines, all inside the grown
  // rectangle.
  std::mt19937 rng(5);
  std::uniform_real_distribution<double> x(r.MinX, r.MaxX);
  std::uniform_real_distribution<double> y(r.MinY, r.MaxY);
  for (int i = 0; i < 50; ++i)
    out.push_back({{x(rng), y(rng)}, {x(rng), y(rng)}, {x(rng), y(rng)}});
  return out;
}

// Builds a velmo polyline model with one element per line. Each element's rectangle is
// recalculated after its points, and the model is updated once after all elements are added.
Owned<velmo::TPolyLineString> MakeLines(const Lines& lines) {
  auto model = velmo::Create<velmo::TPolyLineString>();
  for (const auto& l : lines) {
    auto line = velmo::Create<velmo::TPolyLineElement>();
    for (const TDoubleCoord& p : l) line->AddXY(p.X, p.Y);
    line->RecalculateRect();
    model->AddElement(std::move(line));
  }
  model->ResetAndUpdate();
  return model;
}

// owned keeps the line geometries alive, and parts holds plain pointers to the same lines for
// polygonize. multi owns separate clones, because GEOS takes ownership of geometries placed in a
// collection.
struct GeosLines {
  std::vector<GeomPtr> owned;
  std::vector<const GEOSGeometry*> parts;
  GeomPtr multi;
};

std::unique_ptr<GeosLines> MakeGeos(const Lines& lines) {
  auto g = std::make_unique<GeosLines>();
  std::vector<GEOSGeometry*> forMulti;
  for (const auto& l : lines) {
    GEOSCoordSequence* seq = GEOSCoordSeq_create_r(g_ctx, static_cast<unsigned>(l.size()), 2);
    for (size_t i = 0; i < l.size(); ++i)
      GEOSCoordSeq_setXY_r(g_ctx, seq, static_cast<unsigned>(i), l[i].X, l[i].Y);
    GEOSGeometry* line = GEOSGeom_createLineString_r(g_ctx, seq);
    g->owned.emplace_back(line, GeomDeleter{g_ctx});
    g->parts.push_back(line);
    forMulti.push_back(GEOSGeom_clone_r(g_ctx, line));
  }
  g->multi = GeomPtr(GEOSGeom_createCollection_r(g_ctx, GEOS_MULTILINESTRING, forMulti.data(),
                                                 static_cast<unsigned>(forMulti.size())),
                     GeomDeleter{g_ctx});
  return g;
}

// Counts only polygons whose area exceeds TCreateAreaForBranch::kMinArea. Slivers at or below it
// are left out of the face count.
int CountFaces(GEOSGeometry* polygons) {
  int n = 0;
  for (int i = 0; i < GEOSGetNumGeometries_r(g_ctx, polygons); ++i) {
    double a = 0;
    GEOSArea_r(g_ctx, GEOSGetGeometryN_r(g_ctx, polygons, i), &a);
    n += a > velmo::TCreateAreaForBranch::kMinArea ? 1 : 0;
  }
  return n;
}

// 0 selects the demo lines, 1 the 20,000-group unit, and any other value the editor case.
const Lines& Set(int which) {
  if (which == 0) return g_data->demo;
  if (which == 1) return g_data->large;
  return g_data->editor;
}

// Clean and build: the whole technology on lines as drawn.
void BM_VelmoCleanAndBuild(benchmark::State& state) {
  // Building the model and the tool, and destroying them, happen with the timer paused. Only
  // SetInput, DoIt and reading the element count are measured. The counters report the last
  // iteration's areas.
  const Lines& lines = Set(static_cast<int>(state.range(0)));
  int areas = 0;
  for (auto _ : state) {
    state.PauseTiming();
    auto model = MakeLines(lines);
    auto tool = velmo::Create<velmo::TCreateAreasFromLinesTool>();
    state.ResumeTiming();
    tool->SetInput(model.get());
    tool->DoIt();
    areas = static_cast<velmo::TEntity*>(tool->GetOutput())->ElementsCount();
    state.PauseTiming();
    tool.reset();
    model.reset();
    state.ResumeTiming();
  }
  state.counters["areas"] = areas;
  state.counters["lines"] = static_cast<double>(lines.size());
}

// The GEOS lines are built once, outside the loop. Each iteration unions the multilinestring to
// node it, polygonizes that single result and counts faces, and freeing the results is timed too.
void BM_GeosNodeAndPolygonize(benchmark::State& state) {
  const Lines& lines = Set(static_cast<int>(state.range(0)));
  auto g = MakeGeos(lines);
  int areas = 0;
  for (auto _ : state) {
    GeomPtr noded(GEOSUnaryUnion_r(g_ctx, g->multi.get()), GeomDeleter{g_ctx});
    const GEOSGeometry* one = noded.get();
    GeomPtr polygons(GEOSPolygonize_r(g_ctx, &one, 1), GeomDeleter{g_ctx});
    areas = CountFaces(polygons.get());
  }
  state.counters["areas"] = areas;
  state.counters["lines"] = static_cast<double>(lines.size());
}

// Build alone: the lines are clean already.
void BM_VelmoBuild(benchmark::State& state) {
  // One model is built outside the loop and reused by every iteration. Creating the tool is timed,
  // but destroying it is not.
  const Lines& lines = Set(static_cast<int>(state.range(0)));
  auto model = MakeLines(lines);
  int areas = 0;
  for (auto _ : state) {
    auto tool = velmo::Create<velmo::TAreasFromClearLines>();
    tool->SetInput(model.get());
    tool->DoIt();
    areas = static_cast<velmo::TEntity*>(tool->GetOutput())->ElementsCount();
    state.PauseTiming();
    tool.reset();
    state.ResumeTiming();
  }
  state.counters["areas"] = areas;
}

// Polygonizes the lines as they are, without noding, which gives the same faces only when the
// lines already meet at their vertices.
void BM_GeosPolygonize(benchmark::State& state) {
  const Lines& lines = Set(static_cast<int>(state.range(0)));
  auto g = MakeGeos(lines);
  int areas = 0;
  for (auto _ : state) {
    GeomPtr polygons(
        GEOSPolygonize_r(g_ctx, g->parts.data(), static_cast<unsigned>(g->parts.size())),
        GeomDeleter{g_ctx});
    areas = CountFaces(polygons.get());
  }
  state.counters["areas"] = areas;
}

const char* SetName(int which) {
  return which == 0 ? "demo_1500" : which == 1 ? "unit_20000" : "editor_group_plus_50";
}

// Prints the console table, then a comparison per line set. Only iteration runs without errors are
// recorded: the CPU time in the registered unit (ms) and the "areas" counter, keyed by the
// benchmark's name.
class RatioReporter : public benchmark::ConsoleReporter {
 public:
  RatioReporter() : ConsoleReporter(OO_Tabular) {}
  void ReportRuns(const std::vector<Run>& runs) override {
    ConsoleReporter::ReportRuns(runs);
    for (const Run& run : runs) {
      if (run.run_type != Run::RT_Iteration || run.error_occurred) continue;
      cpu_[run.benchmark_name()] = run.GetAdjustedCPUTime();
      auto it = run.counters.find("areas");
      if (it != run.counters.end()) areas_[run.benchmark_name()] = it->second.value;
    }
  }
  void Finalize() override {
    ConsoleReporter::Finalize();
    std::printf("\nms of CPU per run, same run, same lines (velmo / GEOS), faces found:\n");
    // Build rows are printed only for sets 0 and 1, the only arguments the build benchmarks are
    // registered with.
    for (int which = 0; which < 3; ++which) {
      Line(SetName(which), "clean+build", Name("BM_VelmoCleanAndBuild", which),
           Name("BM_GeosNodeAndPolygonize", which));
      if (which < 2)
        Line(SetName(which), "build", Name("BM_VelmoBuild", which),
             Name("BM_GeosPolygonize", which));
    }
  }

 private:
  // Produces names such as "BM_VelmoBuild/1", the form the library gives a benchmark registered
  // with Arg(1).
  static std::string Name(const char* bench, int which) {
    char buffer[64];
    std::snprintf(buffer, sizeof buffer, "%s/%d", bench, which);
    return buffer;
  }
  void Line(const char* set, const char* what, const std::string& o, const std::string& g) {
    // The ratio is velmo over GEOS: 12 ms against 30 ms prints 0.40. A name that was never
    // recorded reads as 0 through operator[], and the ratio is then 0.
    std::printf("  %-22s %-12s velmo %9.2f GEOS %9.2f ratio %5.2f | faces velmo %6.0f GEOS %6.0f\n",
                set, what, cpu_[o], cpu_[g], cpu_[g] > 0 ? cpu_[o] / cpu_[g] : 0.0, areas_[o],
                areas_[g]);
  }
  std::map<std::string, double> cpu_;
  std::map<std::string, double> areas_;
};

}  // namespace

// The argument picks the line set through Set. The build benchmarks stop at 1 because the editor
// case has not been cleaned.
BENCHMARK(BM_VelmoCleanAndBuild)->Arg(0)->Arg(1)->Arg(2)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_GeosNodeAndPolygonize)->Arg(0)->Arg(1)->Arg(2)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_VelmoBuild)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_GeosPolygonize)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

int main(int argc, char** argv) {
  QCoreApplication app(argc, argv);
  // Model classes are registered before any velmo::Create call.
  velmo::RegisterModelClasses();
  velmo::test::GeosContext geos;
  g_ctx = geos.get();
  // All three line sets are built before any benchmark runs, so their construction is never timed.
  Data data{Boundaries(1500), Boundaries(20000), EditorCase()};
  g_data = &data;
  std::printf("lines: demo %zu, 20,000-group unit %zu, editor case %zu\n", data.demo.size(),
              data.large.size(), data.editor.size());
  benchmark::Initialize(&argc, argv);
  RatioReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  benchmark::Shutdown();
  return 0;
}
