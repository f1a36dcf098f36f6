// Saving and loading a model file of a million elements shaped like a forest
// model: 10 000 named stands, each holding 99 typed values (texts, integers,
// floats, Booleans). Reports MB/s and elements/s in both directions and the
// process's peak resident memory so far (getrusage ru_maxrss), which
// includes the source tree built once for all benchmarks.

#include "framework/Element.h"
#include "framework/Locale.h"
#include "framework/Values.h"
#include "persistence/ModelFile.h"
#include "persistence/Registration.h"

#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QFile>
#include <QTemporaryDir>

#include <sys/resource.h>

#include <cstdio>
#include <random>

namespace {

using namespace velmo;

constexpr int kStands = 10'000;
constexpr int kValuesPerStand = 99;
// Each stand counts once with its values, plus the root: 1 + 10 000 × (1 + 99) = 1 000 001
// elements, the item count that every save and load reports.
constexpr int64_t kElements = 1 + int64_t{kStands} * (1 + kValuesPerStand);

// ru_maxrss is a high-water mark for the whole process, so each benchmark reports at least the
// peak of those that ran before it.
double peakRssMegabytes() {
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  return static_cast<double>(usage.ru_maxrss) / 1024.0;  // kilobytes on Linux
}

// The model is a function-local static, built on the first call and then shared by all three
// benchmarks. Classes are registered before any element is created. The fixed seed 42 gives the
// same values, and so the same file size, on every run.
TOwnerEntity& model() {
  static Owned<TOwnerEntity> root = [] {
    RegisterPersistenceClasses();
    std::mt19937 rng(42);
    std::uniform_int_distribution<int> number(-50'000, 50'000);
    std::uniform_real_distribution<double> real(0.0, 1000.0);
    auto top = Create<TOwnerEntity>(QStringLiteral("LHC 1234"));
    for (int s = 0; s < kStands; ++s) {
      auto* stand = top->AddElement(
          Create<TOwnerEntity>(QStringLiteral("%1%2a").arg(100 + s / 100).arg(s % 100)));
      for (int v = 0; v < kValuesPerStand; ++v) {
        // v % 4 cycles through text, integer, float and Boolean. Over the 99 values this gives 25
        // of each of the first three and 24 Booleans.
        switch (v % 4) {
          case 0:
            stand->AddElement(
                Create<TStringElement>(QStringLiteral("DR%1").arg(v),
                                       QStringLiteral(u"smrk ztepilý %1").arg(number(rng))));
            break;
          case 1:
            stand->AddElement(Create<TIntegerElement>(QStringLiteral("VEK%1").arg(v), number(rng)));
            break;
          case 2:
            stand->AddElement(Create<TFloatElement>(QStringLiteral("ZAS%1").arg(v), real(rng)));
            break;
          default:
            stand->AddElement(
                Create<TBooleanElement>(QStringLiteral("TEZ%1").arg(v), (v & 4) != 0));
            break;
        }
      }
    }
    return top;
  }();
  return *root;
}

// The bytes are saved once and reused, so the load benchmark times parsing only.
const QByteArray& savedModel() {
  static const QByteArray bytes = SaveModelBytes(&model());
  return bytes;
}

// With kIsIterationInvariantRate the library multiplies the per-iteration figure by the iteration
// count and divides by the elapsed time, which turns both counters into per-second rates.
void report(benchmark::State& state, qsizetype bytes) {
  state.SetBytesProcessed(state.iterations() * bytes);
  state.SetItemsProcessed(state.iterations() * kElements);
  state.counters["elements/s"] = benchmark::Counter(static_cast<double>(kElements),
                                                    benchmark::Counter::kIsIterationInvariantRate);
  state.counters["MB/s"] = benchmark::Counter(static_cast<double>(bytes) / 1e6,
                                              benchmark::Counter::kIsIterationInvariantRate);
  state.counters["file_MB"] = static_cast<double>(bytes) / 1e6;
  state.counters["peak_rss_MB"] = peakRssMegabytes();
}

void BM_SaveModel(benchmark::State& state) {
  TOwnerEntity& root = model();
  // Only the last iteration's size is reported; every iteration saves the same model.
  qsizetype size = 0;
  for (auto _ : state) {
    const QByteArray bytes = SaveModelBytes(&root);
    size = bytes.size();
    benchmark::DoNotOptimize(bytes.constData());
  }
  report(state, size);
}

void BM_SaveModelFile(benchmark::State& state) {
  TOwnerEntity& root = model();
  // The temporary directory is removed when it goes out of scope, and each iteration writes over
  // the same file.
  QTemporaryDir dir;
  const QString path = dir.filePath(QStringLiteral("model.vlm"));
  for (auto _ : state) {
    const ModelSaveResult result = SaveModelFile(&root, path);
    if (!result.ok) state.SkipWithError(result.error.toUtf8().constData());
  }
  // The reported size is read back from the file on disk after the loop.
  report(state, QFile(path).size());
}

void BM_LoadModel(benchmark::State& state) {
  const QByteArray& bytes = savedModel();
  for (auto _ : state) {
    ModelLoadResult result = LoadModelBytes(bytes);
    if (!result.ok()) state.SkipWithError(result.error.toUtf8().constData());
    state.PauseTiming();
    result.reset();  // freeing a million elements is not loading
    state.ResumeTiming();
  }
  report(state, bytes.size());
}

// Each iteration handles a million elements, so the count is fixed at three rather than left to
// the library.
BENCHMARK(BM_SaveModel)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_SaveModelFile)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_LoadModel)->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace

int main(int argc, char** argv) {
  QCoreApplication app(argc, argv);
  // The separator is set before any benchmark builds or saves the model, so every run writes
  // numbers alike.
  setDecimalSeparator(QChar(u'.'));
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
