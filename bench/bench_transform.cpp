// WGS84 to S-JTSK throughput: our closed-form chain next to PROJ running
// the same pipeline (proj_trans one point at a time, and proj_trans_array)
// on the same points, in the same process. Before timing, both must agree
// within a millimetre; the worst difference is printed, and at the end the
// rates and their ratio.

#include "geometry/Wgs84.h"

#include <benchmark/benchmark.h>
#include <proj.h>

#include <cmath>
#include <cstdio>
#include <map>
#include <random>
#include <string>
#include <vector>

namespace {

// The PROJ side of the comparison as one pipeline: degrees to radians, WGS84 geodetic to
// geocentric, a seven-parameter Helmert shift in coordinate-frame convention, back to Bessel
// geodetic, then Krovak. Its input is longitude first, so every proj_coord below passes lon before
// lat.
constexpr const char* kSamePipeline =
    "+proj=pipeline +step +proj=unitconvert +xy_in=deg +xy_out=rad +step +proj=cart "
    "+ellps=WGS84 +step +proj=helmert +x=-570.69 +y=-85.69 +z=-462.84 +rx=4.99821 +ry=1.58676 "
    "+rz=5.2611 +s=-3.543 +convention=coordinate_frame +step +inv +proj=cart +ellps=bessel "
    "+step +proj=krovak +lat_0=49.5 +lon_0=24.8333333333333 +alpha=30.2881397527778 +k=0.9999 "
    "+x_0=0 +y_0=0 +ellps=bessel";

// One point set serves the agreement check and all three benchmarks, and each iteration counts
// kPoints items, so the items_per_second values compare directly.
constexpr int kPoints = 4096;

struct Points {
  std::vector<double> lat;
  std::vector<double> lon;
};

// Summing X + Y keeps the calls from being optimised away; a point with no result adds 0 but still
// counts as an item.
void Ours(benchmark::State& state, const Points& p) {
  for (auto _ : state) {
    double sum = 0.0;
    for (int i = 0; i < kPoints; ++i) {
      const auto m = velmo::WGS84toModel(p.lat[i], p.lon[i]);
      sum += m ? m->X + m->Y : 0.0;
    }
    benchmark::DoNotOptimize(sum);
  }
  state.SetItemsProcessed(state.iterations() * kPoints);
}

void ProjTrans(benchmark::State& state, const Points& p, PJ* op) {
  for (auto _ : state) {
    double sum = 0.0;
    for (int i = 0; i < kPoints; ++i) {
      const PJ_COORD c = proj_trans(op, PJ_FWD, proj_coord(p.lon[i], p.lat[i], 0, 0));
      sum += c.xy.x + c.xy.y;
    }
    benchmark::DoNotOptimize(sum);
  }
  state.SetItemsProcessed(state.iterations() * kPoints);
}

// The buffer is allocated once but refilled from the degrees each iteration, because
// proj_trans_array overwrites it in place; without the refill the second pass would transform
// already projected coordinates.
void ProjTransArray(benchmark::State& state, const Points& p, PJ* op) {
  std::vector<PJ_COORD> coords(kPoints);
  for (auto _ : state) {
    for (int i = 0; i < kPoints; ++i) coords[i] = proj_coord(p.lon[i], p.lat[i], 0, 0);
    proj_trans_array(op, PJ_FWD, coords.size(), coords.data());
    benchmark::DoNotOptimize(coords.data());
  }
  state.SetItemsProcessed(state.iterations() * kPoints);
}

// The console report, then the rates and ours / PROJ.
class RatioReporter : public benchmark::ConsoleReporter {
 public:
  RatioReporter() : ConsoleReporter(OO_Tabular) {}
  // Keeps items_per_second by benchmark name from plain iteration runs only, skipping aggregates
  // and errored runs; a name reported again overwrites its earlier rate.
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
    // operator[] inserts a zero when velmo did not run, for example under a filter, so that row
    // prints 0 and both ratios come out 0.
    const double ours = rates_["transform/velmo"];
    std::printf("\ntransformations per second (same run, same %d points):\n", kPoints);
    for (const auto& [name, rate] : rates_) std::printf("  %-28s %12.0f\n", name.c_str(), rate);
    for (const char* ref : {"transform/proj_trans", "transform/proj_trans_array"}) {
      // Ratios print only for references with a positive rate; ref + 10 skips the "transform/"
      // prefix, so the label reads proj_trans or proj_trans_array.
      if (rates_[ref] > 0) std::printf("  velmo / %-20s %6.2fx\n", ref + 10, ours / rates_[ref]);
    }
  }

 private:
  std::map<std::string, double> rates_;
};

}  // namespace

int main(int argc, char** argv) {
  PJ_CONTEXT* ctx = proj_context_create();
  PJ* op = proj_create(ctx, kSamePipeline);
  if (op == nullptr) {
    std::fprintf(stderr, "PROJ cannot run the pipeline\n");
    return 1;
  }
  Points p;
  std::mt19937 rng(7);
  std::uniform_real_distribution<double> lat(48.55, 51.06);
  std::uniform_real_distribution<double> lon(12.09, 18.86);
  for (int i = 0; i < kPoints; ++i) {
    p.lat.push_back(lat(rng));
    p.lon.push_back(lon(rng));
  }
  // Worst distance in metres; a point WGS84toModel cannot convert sets 1e9, which max then keeps,
  // so the run ends with status 1.
  double worst = 0.0;
  for (int i = 0; i < kPoints; ++i) {
    const auto m = velmo::WGS84toModel(p.lat[i], p.lon[i]);
    const PJ_COORD c = proj_trans(op, PJ_FWD, proj_coord(p.lon[i], p.lat[i], 0, 0));
    worst = m ? std::max(worst, std::hypot(m->X - c.xy.x, m->Y - c.xy.y)) : 1e9;
  }
  std::printf("worst difference from PROJ over %d points: %.6f mm\n", kPoints, worst * 1000.0);

  // The lambdas hold p by reference and the PJ pointer, so both must outlive
  // RunSpecifiedBenchmarks; op is destroyed only after it.
  benchmark::RegisterBenchmark("transform/velmo", [&p](benchmark::State& s) { Ours(s, p); });
  benchmark::RegisterBenchmark("transform/proj_trans",
                               [&p, op](benchmark::State& s) { ProjTrans(s, p, op); });
  benchmark::RegisterBenchmark("transform/proj_trans_array",
                               [&p, op](benchmark::State& s) { ProjTransArray(s, p, op); });
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  RatioReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  benchmark::Shutdown();
  proj_destroy(op);
  proj_context_destroy(ctx);
  // The exit status reports only the agreement check: 0 when the worst difference is under 1 mm
  // (0.001 m), whatever the timings.
  return worst < 0.001 ? 0 : 1;
}
