// Label placements per second on stand-group polygons (20-300 vertices, a
// third of them with holes), next to GEOS finding a point on the surface of
// the same polygons (GEOSPointOnSurface), in the same process. Before
// timing, every point of ours is checked inside its polygon by GEOS.

#include "geometry/LabelPlacer.h"

#include "GeosOracle.h"
#include "PolygonGenerators.h"

#include <benchmark/benchmark.h>
#include <geos_c.h>

#include <cstdio>
#include <map>
#include <random>
#include <string>
#include <vector>

namespace {

using velmo::Owned;
using velmo::TAreaElement;
using velmo::test::GeomDeleter;
using velmo::test::GeomPtr;

// Both benchmarks count this many items per iteration and the summary prints it, so it must equal
// the number of polygons MakeCase builds.
constexpr int kPolygons = 240;

// areas[k] and polygons[k] hold the same polygon, ours and as GEOS geometry; the containment check
// in main pairs them by this index.
struct Case {
  std::vector<Owned<TAreaElement>> areas;
  std::vector<GeomPtr> polygons;
  int withHoles = 0;
};

// The fixed seed 99 gives every run the same polygons, each with 20 to 300 outer vertices; every
// third one (k = 0, 3, 6, …) asks for 4 holes, so 80 of the 240 ask.
Case MakeCase(GEOSContextHandle_t ctx) {
  Case c;
  std::mt19937 rng(99);
  std::uniform_int_distribution<int> vertices(20, 300);
  for (int k = 0; k < kPolygons; ++k) {
    const auto g =
        velmo::test::RandomStandGroupWithHoles(ctx, rng, vertices(rng), k % 3 == 0 ? 4 : 0);
    auto area = velmo::Create<TAreaElement>();
    for (const auto& p : g.outer) area->AddXY(p.X, p.Y);
    for (const auto& h : g.holes) {
      auto* hole = velmo::Create<TAreaElement>().release();
      for (const auto& p : h) hole->AddXY(p.X, p.Y);
      area->AddHole(hole);
    }
    // Called after every outer point and hole is added, so the box covers the finished area before
    // any placement.
    area->RecalculateRect();
    // Counts only polygons whose generator returned at least one hole, so it may be below the
    // number that asked.
    c.withHoles += g.holes.empty() ? 0 : 1;
    c.areas.push_back(std::move(area));
    c.polygons.push_back(velmo::test::MakePolygon(ctx, g.outer, g.holes));
  }
  return c;
}

// One placer is reused for every area; summing the placed coordinate gives DoNotOptimize a value
// that depends on each placement.
void Ours(benchmark::State& state, const Case& c) {
  auto placer = velmo::Create<velmo::TAreaPointPlacer>();
  for (auto _ : state) {
    double sum = 0.0;
    for (const auto& area : c.areas) {
      placer->SetInput(area.get());
      placer->DoIt();
      sum += area->GetRelRefX();
    }
    benchmark::DoNotOptimize(sum);
  }
  state.SetItemsProcessed(state.iterations() * kPolygons);
}

// Each point is created and freed inside the timed loop, so GEOS's allocation counts in its rate,
// and reading X keeps the result in use.
void Geos(benchmark::State& state, const Case& c, GEOSContextHandle_t ctx) {
  for (auto _ : state) {
    double sum = 0.0;
    for (const GeomPtr& polygon : c.polygons) {
      GeomPtr point(GEOSPointOnSurface_r(ctx, polygon.get()), GeomDeleter{ctx});
      double x = 0.0;
      GEOSGeomGetX_r(ctx, point.get(), &x);
      sum += x;
    }
    benchmark::DoNotOptimize(sum);
  }
  state.SetItemsProcessed(state.iterations() * kPolygons);
}

// Prints the usual table, then a summary built from the items_per_second of each error-free
// iteration run, keyed by benchmark name.
class RatioReporter : public benchmark::ConsoleReporter {
 public:
  RatioReporter() : ConsoleReporter(OO_Tabular) {}
  void ReportRuns(const std::vector<Run>& runs) override {
    ConsoleReporter::ReportRuns(runs);
    for (const Run& run : runs) {
      if (run.run_type != Run::RT_Iteration || run.error_occurred) continue;
      const auto it = run.counters.find("items_per_second");
      if (it != run.counters.end()) rates_[run.benchmark_name()] = it->second;
    }
  }
  void Finalize() override {
    ConsoleReporter::Finalize();
    // A name that never reported (filtered out or failed) reads as 0 here, hence the geos > 0
    // guard before dividing.
    const double ours = rates_["labels/velmo"];
    const double geos = rates_["labels/geos_point_on_surface"];
    std::printf("\nplacements per second (same run, same %d polygons):\n", kPolygons);
    std::printf("  velmo TAreaPointPlacer      %10.0f\n", ours);
    std::printf("  GEOSPointOnSurface          %10.0f\n", geos);
    if (geos > 0) std::printf("  velmo / GEOS                %10.2fx\n", ours / geos);
  }

 private:
  std::map<std::string, double> rates_;
};

}  // namespace

int main(int argc, char** argv) {
  velmo::test::GeosContext geos;
  const GEOSContextHandle_t ctx = geos.get();
  const Case c = MakeCase(ctx);

  // Every label point must lie inside its polygon before speed means anything.
  int outside = 0;
  {
    auto placer = velmo::Create<velmo::TAreaPointPlacer>();
    for (size_t k = 0; k < c.areas.size(); ++k) {
      TAreaElement* area = c.areas[k].get();
      placer->SetInput(area);
      placer->DoIt();
      GeomPtr point(GEOSGeom_createPointFromXY_r(ctx, area->GetRefX(), area->GetRefY()),
                    GeomDeleter{ctx});
      // GEOSContains_r answers 1 for inside, 0 for outside and 2 on error; anything but 1 counts
      // as outside.
      if (GEOSContains_r(ctx, c.polygons[k].get(), point.get()) != 1) ++outside;
    }
  }
  std::printf("%d polygons (%d with holes): %d label points outside their polygon\n", kPolygons,
              c.withHoles, outside);

  // The lambdas hold c and ctx by reference and value; both live in main until
  // RunSpecifiedBenchmarks returns.
  benchmark::RegisterBenchmark("labels/velmo", [&c](benchmark::State& s) { Ours(s, c); });
  benchmark::RegisterBenchmark("labels/geos_point_on_surface",
                               [&c, ctx](benchmark::State& s) { Geos(s, c, ctx); });
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  RatioReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  benchmark::Shutdown();
  // The benchmarks still run when a point fell outside, but the process then exits with 1.
  return outside == 0 ? 0 : 1;
}
