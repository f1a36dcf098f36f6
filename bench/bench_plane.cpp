// Point-in-polygon and area throughput of the plane algorithms on polygons
// shaped like stand groups (20-300 vertices, irregular, grid coordinates in
// centimetres), each run next to GEOS (prepared geometry for the point test,
// GEOSArea for the area) in the same process, so the ratio survives a noisy
// machine. The same polygons are also measured as area elements (one
// coordinate child per vertex, read in place): XYIsInside and GetArea. A
// summary of the ratios is printed at the end.

#include "geometry/Geometry.h"
#include "geometry/PlaneAlgorithms.h"

#include "GeosOracle.h"
#include "PolygonGenerators.h"

#include <benchmark/benchmark.h>
#include <geos_c.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <map>
#include <random>
#include <string>
#include <utility>
#include <vector>

namespace {

using velmo::TDoubleCoord;
using velmo::TDoubleRect;
using velmo::test::GeomDeleter;
using velmo::test::GeomPtr;
using velmo::test::PreparedDeleter;
using velmo::test::PreparedPtr;

// Each size has 16 polygons with 256 points apiece, which makes 4096 point tests per iteration.
constexpr int kPolygonsPerSize = 16;
constexpr int kPointsPerPolygon = 256;
constexpr int kSizes[] = {20, 60, 150, 300};

// Each index k refers to the same polygon in every vector: rings[k], points[k], polygons[k],
// prepared[k], geosPoints[k] and areas[k].
struct Case {
  std::vector<std::vector<TDoubleCoord>> rings;
  std::vector<std::vector<TDoubleCoord>> points;  // per ring, within its box
  std::vector<GeomPtr> polygons;
  // A GEOS prepared geometry refers to its base polygon. This member is declared after polygons,
  // so it is destroyed first.
  std::vector<PreparedPtr> prepared;
  std::vector<std::vector<GeomPtr>> geosPoints;
  std::vector<velmo::Owned<velmo::TAreaElement>> areas;  // the rings as elements
};

// All cases draw from one generator, so the data depends on the order of the calls (sizes 20, 60,
// 150, 300) as well as on the seed.
Case MakeCase(GEOSContextHandle_t ctx, std::mt19937& rng, int vertices) {
  Case c;
  for (int k = 0; k < kPolygonsPerSize; ++k) {
    std::vector<TDoubleCoord> ring = velmo::test::StandGroup(rng, vertices);
    const TDoubleRect box = velmo::test::Bounds(ring);
    // The points are uniform over the ring's bounding box, so some of them fall outside the
    // irregular polygon.
    std::uniform_real_distribution<double> x(box.MinX, box.MaxX);
    std::uniform_real_distribution<double> y(box.MinY, box.MaxY);
    std::vector<TDoubleCoord> pts;
    std::vector<GeomPtr> geosPts;
    for (int i = 0; i < kPointsPerPolygon; ++i) {
      // Rounding to 0.01 puts points on the centimetre grid: 123.4567 becomes 12345.67, rounds to
      // 12346 and ends as 123.46. Both implementations get the identical rounded coordinates.
      const TDoubleCoord p{std::round(x(rng) * 100.0) / 100.0, std::round(y(rng) * 100.0) / 100.0};
      pts.push_back(p);
      geosPts.emplace_back(GEOSGeom_createPointFromXY_r(ctx, p.X, p.Y), GeomDeleter{ctx});
    }
    auto area = velmo::Create<velmo::TAreaElement>();
    for (const TDoubleCoord& p : ring) area->AddXY(p.X, p.Y);
    c.areas.push_back(std::move(area));
    c.polygons.push_back(velmo::test::MakePolygon(ctx, ring));
    // The polygon was just pushed, so back() is the one this prepared geometry belongs to.
    c.prepared.emplace_back(GEOSPrepare_r(ctx, c.polygons.back().get()), PreparedDeleter{ctx});
    c.rings.push_back(std::move(ring));
    c.points.push_back(std::move(pts));
    c.geosPoints.push_back(std::move(geosPts));
  }
  return c;
}

void InsideVelmo(benchmark::State& state, const Case& c) {
  for (auto _ : state) {
    int inside = 0;
    for (std::size_t k = 0; k < c.rings.size(); ++k) {
      // The count of inside points goes to DoNotOptimize so the tests can't be discarded.
      for (const TDoubleCoord& p : c.points[k]) inside += velmo::InsideTest(c.rings[k], p) ? 1 : 0;
    }
    benchmark::DoNotOptimize(inside);
  }
  state.SetItemsProcessed(state.iterations() * kPolygonsPerSize * kPointsPerPolygon);
}

void InsideGeos(benchmark::State& state, const Case& c, GEOSContextHandle_t ctx) {
  for (auto _ : state) {
    int inside = 0;
    for (std::size_t k = 0; k < c.prepared.size(); ++k) {
      for (const GeomPtr& p : c.geosPoints[k])
        inside += GEOSPreparedContains_r(ctx, c.prepared[k].get(), p.get()) == 1 ? 1 : 0;
    }
    benchmark::DoNotOptimize(inside);
  }
  state.SetItemsProcessed(state.iterations() * kPolygonsPerSize * kPointsPerPolygon);
}

void InsideElement(benchmark::State& state, const Case& c) {
  for (auto _ : state) {
    int inside = 0;
    for (std::size_t k = 0; k < c.areas.size(); ++k) {
      velmo::TAreaElement& area = *c.areas[k];
      for (const TDoubleCoord& p : c.points[k]) inside += area.XYIsInside(p.X, p.Y) ? 1 : 0;
    }
    benchmark::DoNotOptimize(inside);
  }
  state.SetItemsProcessed(state.iterations() * kPolygonsPerSize * kPointsPerPolygon);
}

void AreaElement(benchmark::State& state, const Case& c) {
  for (auto _ : state) {
    double sum = 0.0;
    // GetArea reads the element's coordinate children in place, with no ring copied out.
    for (const auto& area : c.areas) sum += area->GetArea();
    benchmark::DoNotOptimize(sum);
  }
  // Area items count polygons, not points: 16 per iteration.
  state.SetItemsProcessed(state.iterations() * kPolygonsPerSize);
}

void AreaVelmo(benchmark::State& state, const Case& c) {
  for (auto _ : state) {
    double sum = 0.0;
    for (const auto& ring : c.rings) sum += velmo::TrapezoidArea(ring);
    benchmark::DoNotOptimize(sum);
  }
  state.SetItemsProcessed(state.iterations() * kPolygonsPerSize);
}

void AreaGeos(benchmark::State& state, const Case& c, GEOSContextHandle_t ctx) {
  for (auto _ : state) {
    double sum = 0.0;
    for (const GeomPtr& g : c.polygons) {
      double a = 0.0;
      GEOSArea_r(ctx, g.get(), &a);
      sum += a;
    }
    benchmark::DoNotOptimize(sum);
  }
  state.SetItemsProcessed(state.iterations() * kPolygonsPerSize);
}

// Name("inside/velmo", 60) gives "inside/velmo/60", the shape that Finalize splits into head,
// implementation and tail.
std::string Name(const char* what, int vertices) {
  std::string name(what);
  name += '/';
  name += std::to_string(vertices);
  return name;
}

// The console report plus, at the end, velmo/GEOS time ratios per pair.
class RatioReporter : public benchmark::ConsoleReporter {
 public:
  RatioReporter() : ConsoleReporter(OO_Tabular) {}  // plain text: the figures end up in logs
  void ReportRuns(const std::vector<Run>& runs) override {
    ConsoleReporter::ReportRuns(runs);
    for (const Run& run : runs) {
      // Aggregate rows such as means and errored runs are skipped. A later run with the same name
      // overwrites the earlier time.
      if (run.run_type == Run::RT_Iteration && !run.error_occurred) {
        times_[run.benchmark_name()] = run.GetAdjustedRealTime();
      }
    }
  }
  void Finalize() override {
    ConsoleReporter::Finalize();
    std::printf("\ntime / GEOS time (below 1: faster than GEOS); element / free-function time\n");
    for (const auto& [name, time] : times_) {
      // For "inside/element/60": head "inside", tail "60". The time is divided by that of
      // "inside/geos/60" and, for elements, also by that of "inside/velmo/60".
      for (const char* ours : {"/velmo/", "/element/"}) {
        const auto pos = name.find(ours);
        if (pos == std::string::npos) continue;
        const std::string head = name.substr(0, pos);
        const std::string tail = name.substr(pos + std::strlen(ours));
        const auto geos = times_.find(head + "/geos/" + tail);
        // A pair is skipped when its GEOS run is missing, for instance filtered out, or has a zero
        // time, which would divide by zero.
        if (geos == times_.end() || geos->second <= 0) continue;
        std::printf("  %-28s %6.2f", name.c_str(), time / geos->second);
        const auto plain = times_.find(head + "/velmo/" + tail);
        if (std::strcmp(ours, "/element/") == 0 && plain != times_.end() && plain->second > 0)
          std::printf("   element/free %5.2f", time / plain->second);
        std::printf("\n");
      }
    }
  }

 private:
  std::map<std::string, double> times_;
};

}  // namespace

int main(int argc, char** argv) {
  velmo::test::GeosContext geos;
  const GEOSContextHandle_t ctx = geos.get();
  // A fixed seed and a fixed size order give identical polygons and points on every run.
  std::mt19937 rng(42);
  std::vector<std::pair<int, Case>> cases;
  // All cases are in the vector before any pointer to one is taken below, so no later growth can
  // move them.
  for (const int n : kSizes) cases.emplace_back(n, MakeCase(ctx, rng, n));

  // The two implementations must answer alike before their speed means anything.
  int disagreements = 0;
  int insideCount = 0;
  int total = 0;
  for (const auto& [n, c] : cases) {
    for (std::size_t k = 0; k < c.rings.size(); ++k) {
      for (std::size_t i = 0; i < c.points[k].size(); ++i) {
        // Every generated point is checked, whatever benchmark filter is given later, because this
        // runs before the flags are read.
        const bool ours = velmo::InsideTest(c.rings[k], c.points[k][i]);
        const bool theirs =
            GEOSPreparedContains_r(ctx, c.prepared[k].get(), c.geosPoints[k][i].get()) == 1;
        disagreements += ours != theirs ? 1 : 0;
        insideCount += ours ? 1 : 0;
        ++total;
      }
    }
  }
  std::printf("point-in-polygon: %d of %d points inside, %d disagreements with GEOS\n", insideCount,
              total, disagreements);
  // The elements must answer as the free functions do over the same rings.
  int elementDisagreements = 0;
  for (const auto& [n, c] : cases) {
    for (std::size_t k = 0; k < c.rings.size(); ++k) {
      // The areas are compared exactly, so the element must reproduce the free function's
      // arithmetic bit for bit.
      if (c.areas[k]->GetArea() != velmo::TrapezoidArea(c.rings[k])) ++elementDisagreements;
      for (const TDoubleCoord& p : c.points[k]) {
        if (c.areas[k]->XYIsInside(p.X, p.Y) != velmo::InsideTest(c.rings[k], p))
          ++elementDisagreements;
      }
    }
  }
  std::printf("area elements: %d disagreements with the free functions\n", elementDisagreements);
  // Element mismatches join the GEOS ones, and either kind makes the process exit with 1.
  disagreements += elementDisagreements;

  for (const auto& [n, c] : cases) {
    // Each lambda captures a pointer into the cases vector. This is valid because the vector stays
    // unchanged until the benchmarks have run.
    const Case* cp = &c;
    benchmark::RegisterBenchmark(Name("inside/velmo", n).c_str(), [cp](benchmark::State& s) {
      InsideVelmo(s, *cp);
    })->Unit(benchmark::kMicrosecond);
    benchmark::RegisterBenchmark(Name("inside/geos", n).c_str(), [cp, ctx](benchmark::State& s) {
      InsideGeos(s, *cp, ctx);
    })->Unit(benchmark::kMicrosecond);
    benchmark::RegisterBenchmark(Name("inside/element", n).c_str(), [cp](benchmark::State& s) {
      InsideElement(s, *cp);
    })->Unit(benchmark::kMicrosecond);
  }
  for (const auto& [n, c] : cases) {
    const Case* cp = &c;
    benchmark::RegisterBenchmark(Name("area/velmo", n).c_str(), [cp](benchmark::State& s) {
      AreaVelmo(s, *cp);
    })->Unit(benchmark::kMicrosecond);
    benchmark::RegisterBenchmark(Name("area/geos", n).c_str(), [cp, ctx](benchmark::State& s) {
      AreaGeos(s, *cp, ctx);
    })->Unit(benchmark::kMicrosecond);
    benchmark::RegisterBenchmark(Name("area/element", n).c_str(), [cp](benchmark::State& s) {
      AreaElement(s, *cp);
    })->Unit(benchmark::kMicrosecond);
  }

  // Flags are parsed after registration so that filters apply to the benchmarks registered above.
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  RatioReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  benchmark::Shutdown();
  // The benchmarks run even when the answers disagree, but the exit status still reports the
  // failure.
  return disagreements == 0 ? 0 : 1;
}
