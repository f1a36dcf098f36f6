// The quadtree over the stand groups of a 20,000-group demo unit: building
// it, 100,000 point queries and 10,000 window queries with a tolerance of
// 5 m, beside a GEOS STRtree over the same boxes answering the same
// (widened) queries in the same run. Each query counts its groups once
// (ours are dropped by a list of the query's answers, without touching the
// groups, as GEOS answers by pointer); both sides must give the same totals
// before a time means anything.

#include "DemoForest.h"
#include "GeosOracle.h"

#include "models/Registration.h"
#include "topology/QTree.h"

#include <benchmark/benchmark.h>
#include <geos_c.h>

#include <QCoreApplication>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <map>
#include <random>
#include <string>
#include <vector>

namespace {

using velmo::Owned;
using velmo::TDoubleRect;
using velmo::Tgis_PorostniSkupina;
using velmo::TRectEntityQTree;
using velmo::test::GeomDeleter;
using velmo::test::GeomPtr;

constexpr int kGroups = 20000;
constexpr int kPoints = 100000;
constexpr int kWindows = 10000;
constexpr double kTolerance = 5.0;

struct Unit {
  velmo::demo::DemoForest forest;
  std::vector<Tgis_PorostniSkupina*> groups;
  std::vector<TDoubleRect> points;   // as given (a point), widened by the walker
  std::vector<TDoubleRect> windows;  // as given, widened by the walker
  // GEOS gets the boxes and the queries already widened.
  std::vector<GeomPtr> boxes;
  std::vector<GeomPtr> pointQueries;
  std::vector<GeomPtr> windowQueries;
};

GeomPtr Rect(GEOSContextHandle_t ctx, const TDoubleRect& r, double grow) {
  return GeomPtr(
      GEOSGeom_createRectangle_r(ctx, r.MinX - grow, r.MinY - grow, r.MaxX + grow, r.MaxY + grow),
      GeomDeleter{ctx});
}

void MakeUnit(Unit& u, GEOSContextHandle_t ctx) {
  u.forest = velmo::demo::BuildDemoForest(kGroups, 1);
  velmo::ForEachStandGroup(*u.forest.model,
                           [&](Tgis_PorostniSkupina& g) { u.groups.push_back(&g); });
  for (Tgis_PorostniSkupina* g : u.groups) u.boxes.push_back(Rect(ctx, g->GetDoubleRect(), 0));
  const TDoubleRect ext = u.forest.extent;
  std::mt19937 rng(2024);
  std::uniform_real_distribution<double> x(ext.MinX, ext.MaxX);
  std::uniform_real_distribution<double> y(ext.MinY, ext.MaxY);
  std::uniform_real_distribution<double> side(50, 500);
  for (int i = 0; i < kPoints; ++i) {
    const double px = x(rng);
    const double py = y(rng);
    u.points.push_back({px, py, px, py});
    u.pointQueries.push_back(Rect(ctx, u.points.back(), kTolerance));
  }
  for (int i = 0; i < kWindows; ++i) {
    const double wx = x(rng);
    const double wy = y(rng);
    u.windows.push_back({wx, wy, wx + side(rng), wy + side(rng)});
    u.windowQueries.push_back(Rect(ctx, u.windows.back(), kTolerance));
  }
}

Owned<TRectEntityQTree> BuildOurs(const Unit& u) {
  auto tree = velmo::Create<TRectEntityQTree>();
  for (Tgis_PorostniSkupina* g : u.groups) tree->SetNextRectEntity(g);
  return tree;
}

struct StrTree {
  explicit StrTree(GEOSContextHandle_t c) : ctx(c), tree(GEOSSTRtree_create_r(c, 10)) {}
  StrTree(const StrTree&) = delete;
  StrTree& operator=(const StrTree&) = delete;
  ~StrTree() { GEOSSTRtree_destroy_r(ctx, tree); }
  GEOSContextHandle_t ctx;
  GEOSSTRtree* tree;
};

void CountItem(void*, void* userdata) {
  ++*static_cast<int64_t*>(userdata);
}

// Builds the STRtree; GEOS packs it on the first query, so one is made.
std::unique_ptr<StrTree> BuildGeos(const Unit& u, GEOSContextHandle_t ctx) {
  auto t = std::make_unique<StrTree>(ctx);
  for (size_t i = 0; i < u.boxes.size(); ++i)
    GEOSSTRtree_insert_r(ctx, t->tree, u.boxes[i].get(), u.groups[i]);
  int64_t n = 0;
  GEOSSTRtree_query_r(ctx, t->tree, u.pointQueries.front().get(), CountItem, &n);
  return t;
}

// Groups answered, each once per query. The repeats (a group listed in
// several leaves) are dropped by a list of the query's own answers, so
// neither side touches the groups themselves: GEOS answers by pointer too.
int64_t QueryOurs(TRectEntityQTree& tree, const std::vector<TDoubleRect>& queries,
                  std::vector<velmo::TElement*>& seen) {
  velmo::TQTreeWalker walker;
  int64_t unique = 0;
  for (const TDoubleRect& q : queries) {
    seen.clear();
    for (velmo::TElement* e =
             walker.GetFirstElementForRectangle(&tree, q.MinX, q.MinY, q.MaxX, q.MaxY, kTolerance);
         e != nullptr; e = walker.GetNextElement()) {
      if (std::find(seen.begin(), seen.end(), e) == seen.end()) {
        seen.push_back(e);
        ++unique;
      }
    }
  }
  return unique;
}

int64_t QueryGeos(StrTree& t, const std::vector<GeomPtr>& queries) {
  int64_t n = 0;
  for (const GeomPtr& q : queries) GEOSSTRtree_query_r(t.ctx, t.tree, q.get(), CountItem, &n);
  return n;
}

struct Answers {
  int64_t ours = 0;
  int64_t raw = 0;
  int64_t geos = 0;
  bool consistent = true;
};

void CollectItem(void* item, void* userdata) {
  static_cast<std::vector<void*>*>(userdata)->push_back(item);
}

// Query by query: ours is a subset of GEOS's answer, and what GEOS adds is a
// group whose exact test misses the widened query.
Answers Compare(TRectEntityQTree& tree, StrTree& t, const std::vector<TDoubleRect>& queries,
                const std::vector<GeomPtr>& geosQueries, int32_t& stamp) {
  Answers a;
  velmo::TQTreeWalker walker;
  std::vector<void*> items;
  for (size_t i = 0; i < queries.size(); ++i) {
    const TDoubleRect& q = queries[i];
    ++stamp;
    for (velmo::TElement* e =
             walker.GetFirstElementForRectangle(&tree, q.MinX, q.MinY, q.MaxX, q.MaxY, kTolerance);
         e != nullptr; e = walker.GetNextElement()) {
      ++a.raw;
      auto* g = static_cast<velmo::TRectEntity*>(e);
      if (g->FIndex != stamp) {
        g->FIndex = stamp;
        ++a.ours;
      }
    }
    items.clear();
    GEOSSTRtree_query_r(t.ctx, t.tree, geosQueries[i].get(), CollectItem, &items);
    a.geos += static_cast<int64_t>(items.size());
    for (void* item : items) {
      auto* g = static_cast<Tgis_PorostniSkupina*>(item);
      if (g->FIndex == stamp) continue;
      const bool exactMiss = !g->IsOverRegionEx(q.MinX - kTolerance, q.MinY - kTolerance,
                                                q.MaxX + kTolerance, q.MaxY + kTolerance);
      a.consistent = a.consistent && exactMiss;
    }
  }
  a.consistent = a.consistent && a.ours <= a.geos;
  return a;
}

class RatioReporter : public benchmark::ConsoleReporter {
 public:
  RatioReporter() : ConsoleReporter(OO_Tabular) {}
  void ReportRuns(const std::vector<Run>& runs) override {
    ConsoleReporter::ReportRuns(runs);
    for (const Run& run : runs) {
      if (run.run_type != Run::RT_Iteration || run.error_occurred) continue;
      ms_[run.benchmark_name()] = run.GetAdjustedRealTime();
      cpu_[run.benchmark_name()] = run.GetAdjustedCPUTime();
    }
  }
  void Finalize() override {
    ConsoleReporter::Finalize();
    std::printf(
        "\nms per batch, same run, same %d group boxes (velmo / GEOS STRtree);\n"
        "CPU time is the fairer figure on a shared machine:\n",
        kGroups);
    for (const char* what : {"build", "points_100k", "windows_10k"}) {
      const std::string o = std::string("qtree/") + what + "/velmo";
      const std::string g = std::string("qtree/") + what + "/geos_strtree";
      std::printf(
          "  %-12s wall velmo %8.2f GEOS %8.2f ratio %5.2f | cpu velmo %8.2f GEOS %8.2f "
          "ratio %5.2f\n",
          what, ms_[o], ms_[g], ms_[g] > 0 ? ms_[o] / ms_[g] : 0.0, cpu_[o], cpu_[g],
          cpu_[g] > 0 ? cpu_[o] / cpu_[g] : 0.0);
    }
  }

 private:
  std::map<std::string, double> ms_;
  std::map<std::string, double> cpu_;
};

}  // namespace

int main(int argc, char** argv) {
  QCoreApplication app(argc, argv);
  velmo::RegisterModelClasses();
  velmo::test::GeosContext geos;
  const GEOSContextHandle_t ctx = geos.get();
  Unit u;
  MakeUnit(u, ctx);

  // The answers first. A group's box meets the widened query on both sides;
  // ours leaves out a group of several parts whose parts all miss the query
  // (the quadtree keeps an element only where its own exact test meets the
  // cell), so every group GEOS adds must be such a one.
  Owned<TRectEntityQTree> tree = BuildOurs(u);
  std::unique_ptr<StrTree> strtree = BuildGeos(u, ctx);
  int32_t stamp = 0;
  const Answers points = Compare(*tree, *strtree, u.points, u.pointQueries, stamp);
  const Answers windows = Compare(*tree, *strtree, u.windows, u.windowQueries, stamp);
  const int32_t listed = tree->GetElements_Count();
  std::printf(
      "%zu stand groups, extent %.0f x %.0f m; quadtree width %d m, %d leaves, "
      "duplication factor %.3f (%d listings)\n",
      u.groups.size(), u.forest.extent.MaxX - u.forest.extent.MinX,
      u.forest.extent.MaxY - u.forest.extent.MinY, tree->FQWidth, tree->GetLeavesCount(),
      static_cast<double>(listed) / u.groups.size(), listed);
  for (const auto& [name, a] : {std::pair{"point", points}, std::pair{"window", windows}}) {
    std::printf(
        "%s answers: velmo %lld (%lld with repeats across leaves), GEOS %lld; "
        "%lld more from GEOS, each a group whose parts all miss the query: %s\n",
        name, static_cast<long long>(a.ours), static_cast<long long>(a.raw),
        static_cast<long long>(a.geos), static_cast<long long>(a.geos - a.ours),
        a.consistent ? "yes" : "NO");
  }
  if (!points.consistent || !windows.consistent) return 1;
  std::vector<velmo::TElement*> seen;
  seen.reserve(256);
  if (QueryOurs(*tree, u.points, seen) != points.ours ||
      QueryOurs(*tree, u.windows, seen) != windows.ours) {
    std::printf("the timed queries count differently from the checked ones\n");
    return 1;
  }

  benchmark::RegisterBenchmark("qtree/build/velmo", [&u](benchmark::State& s) {
    for (auto _ : s) {
      Owned<TRectEntityQTree> t = BuildOurs(u);
      benchmark::DoNotOptimize(t.get());
      s.PauseTiming();
      t.reset();
      s.ResumeTiming();
    }
  })->Unit(benchmark::kMillisecond);
  benchmark::RegisterBenchmark("qtree/build/geos_strtree", [&u, ctx](benchmark::State& s) {
    for (auto _ : s) {
      std::unique_ptr<StrTree> t = BuildGeos(u, ctx);
      benchmark::DoNotOptimize(t.get());
      s.PauseTiming();
      t.reset();
      s.ResumeTiming();
    }
  })->Unit(benchmark::kMillisecond);
  benchmark::RegisterBenchmark("qtree/points_100k/velmo", [&](benchmark::State& s) {
    for (auto _ : s) benchmark::DoNotOptimize(QueryOurs(*tree, u.points, seen));
  })->Unit(benchmark::kMillisecond);
  benchmark::RegisterBenchmark("qtree/points_100k/geos_strtree", [&](benchmark::State& s) {
    for (auto _ : s) benchmark::DoNotOptimize(QueryGeos(*strtree, u.pointQueries));
  })->Unit(benchmark::kMillisecond);
  benchmark::RegisterBenchmark("qtree/windows_10k/velmo", [&](benchmark::State& s) {
    for (auto _ : s) benchmark::DoNotOptimize(QueryOurs(*tree, u.windows, seen));
  })->Unit(benchmark::kMillisecond);
  benchmark::RegisterBenchmark("qtree/windows_10k/geos_strtree", [&](benchmark::State& s) {
    for (auto _ : s) benchmark::DoNotOptimize(QueryGeos(*strtree, u.windowQueries));
  })->Unit(benchmark::kMillisecond);
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  RatioReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  benchmark::Shutdown();
  return 0;
}
