// Reading and writing a 50 MB XML document of the framework (Windows-1250,
// shaped like a tile description: levels of tiles with attributes and
// texts, Czech words among them), beside QXmlStreamReader reading the same
// bytes: a streaming parser that builds nothing, the floor for a reader
// that builds an element tree. Reports MB/s and elements/s and the peak
// resident memory so far (which includes the source tree built once).

#include "framework/Element.h"
#include "framework/Locale.h"
#include "persistence/Registration.h"
#include "persistence/XmlTools.h"

#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QFile>
#include <QTemporaryDir>
#include <QXmlStreamReader>

#include <sys/resource.h>

#include <cstdio>
#include <random>

namespace {

using namespace velmo;

// Builds one synthetic tile document in memory on first use, serializes it once, and times four
// operations against it: a bare QXmlStreamReader pass over the bytes, the framework reader
// building a tree from the same bytes, writing the tree to a byte array, and writing it to a file.
// The tree and its bytes live in function-local statics, so every benchmark shares them and only
// the first caller pays for building them. Each benchmark ends in report, which turns the byte
// size and the fixed node count into rate counters. The node count is 1 + 462 + 462 × 1000 =
// 462463 elements.
constexpr int kLevels = 462;
constexpr int kTilesPerLevel = 1000;
// The document, its levels and tiles.
constexpr int64_t kNodes = 1 + kLevels + int64_t{kLevels} * kTilesPerLevel;

// ru_maxrss is a high-water mark, so the value only grows across benchmarks; dividing kilobytes by
// 1024 gives megabytes, e.g. 2097152 → 2048 MB.
double peakRssMegabytes() {
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  return static_cast<double>(usage.ru_maxrss) / 1024.0;  // kilobytes on Linux
}

// The lambda runs once, on the first call, and the static keeps the tree alive for the whole
// process. Classes are registered before anything is created. The generator has a fixed seed, so
// every run produces the same coordinates and the same byte size.
TXML_FileElement& document() {
  static Owned<TXML_FileElement> file = [] {
    RegisterPersistenceClasses();
    std::mt19937 rng(7);
    std::uniform_int_distribution<int> coordinate(0, 99'999);
    // The notes mix non-ASCII letters with &, < and quotes, so the writer and the readers must
    // escape and decode them rather than copy plain ASCII.
    const QStringList notes = {QStringLiteral("Lesní cesta č. 12 – žluťoučký kůň"),
                               QStringLiteral("Porost 512A, smrk ztepilý & buk lesní"),
                               QStringLiteral("hranice <oddělení> \"Jih\"")};
    auto doc = Create<TXML_FileElement>(QStringLiteral("MapTiles.xml"));
    doc->SetHeader(
        QStringLiteral("<?xml version=\"1.0\" encoding=\"Windows-1250\" standalone=\"yes\" ?>"));
    TXML_NodeElement* root = doc->NewNode(QStringLiteral("MapTiles"));
    root->SetAttribute(QStringLiteral("@Name"), QStringLiteral("Lesní správa Kostelec"));
    for (int l = 0; l < kLevels; ++l) {
      TXML_NodeElement* level = root->NewNode(QStringLiteral("Level"));
      // z cycles through 10..17: level 0 gets 10, level 7 gets 17, and level 8 starts again at 10.
      level->SetAttribute(QStringLiteral("z"), QString::number(10 + l % 8));
      for (int t = 0; t < kTilesPerLevel; ++t) {
        const QString x = QString::number(coordinate(rng));
        const QString y = QString::number(coordinate(rng));
        TXML_NodeElement* tile =
            level->NewNode(QStringLiteral("Tile"), x + u'/' + y + QStringLiteral(".p"));
        tile->SetAttribute(QStringLiteral("x"), x);
        tile->SetAttribute(QStringLiteral("y"), y);
        // IDs run from 0 to 461999, one per tile and none repeated, e.g. level 2, tile 5 → 2005.
        tile->SetAttribute(QStringLiteral("@ID"), QString::number(l * kTilesPerLevel + t));
        // With three notes, tiles 0, 3, 6, … share the first note.
        tile->SetAttribute(QStringLiteral("popis"), notes[t % notes.size()]);
      }
    }
    return doc;
  }();
  return *file;
}

// Serialized once and then shared, so both reading benchmarks parse exactly what the framework
// writer produces.
const QByteArray& documentBytes() {
  static const QByteArray bytes = WriteXmlBytes(&document());
  return bytes;
}

void report(benchmark::State& state, qsizetype bytes) {
  // kIsIterationInvariantRate multiplies the per-iteration value by the iteration count and
  // divides by elapsed time, so 50 MB per iteration read in 0.5 s shows as 100 MB/s.
  state.SetBytesProcessed(state.iterations() * bytes);
  state.counters["MB/s"] = benchmark::Counter(static_cast<double>(bytes) / 1e6,
                                              benchmark::Counter::kIsIterationInvariantRate);
  state.counters["elements/s"] = benchmark::Counter(static_cast<double>(kNodes),
                                                    benchmark::Counter::kIsIterationInvariantRate);
  state.counters["file_MB"] = static_cast<double>(bytes) / 1e6;
  // Sampled after the timed loop, so the value covers this benchmark and everything that ran
  // before it.
  state.counters["peak_rss_MB"] = peakRssMegabytes();
}

// The floor: every token read, names, attributes and texts decoded.
void BM_QXmlStreamReader(benchmark::State& state) {
  const QByteArray& bytes = documentBytes();
  for (auto _ : state) {
    QXmlStreamReader reader(bytes);
    int64_t elements = 0;
    qsizetype characters = 0;
    while (!reader.atEnd()) {
      // Names, attributes and texts are all requested and summed, so the reader cannot skip
      // decoding them.
      if (reader.readNext() == QXmlStreamReader::StartElement) {
        ++elements;
        characters += reader.name().size();
        for (const QXmlStreamAttribute& a : reader.attributes()) {
          characters += a.name().size() + a.value().size();
        }
      } else if (reader.isCharacters()) {
        characters += reader.text().size();
      }
    }
    if (reader.hasError()) state.SkipWithError(reader.errorString().toUtf8().constData());
    // The element count must equal kNodes (462463); any other count means the stream was not the
    // generated document.
    if (elements != kNodes) state.SkipWithError("QXmlStreamReader counted other elements");
    benchmark::DoNotOptimize(characters);
  }
  report(state, bytes.size());
}

void BM_ReadXml(benchmark::State& state) {
  const QByteArray& bytes = documentBytes();
  for (auto _ : state) {
    XmlReadResult result = ReadXmlBytes(bytes, QStringLiteral("MapTiles.xml"));
    if (!result.ok()) state.SkipWithError("the document did not read cleanly");
    state.PauseTiming();
    // Timing is paused only around freeing the tree, so the measured time covers parsing and
    // building but not destruction.
    result.document.reset();  // freeing the tree is not reading
    state.ResumeTiming();
  }
  report(state, bytes.size());
}

void BM_WriteXmlBytes(benchmark::State& state) {
  TXML_FileElement& doc = document();
  // Keeps the size from the last iteration, because the loop produces the bytes anew each time.
  qsizetype size = 0;
  for (auto _ : state) {
    const QByteArray bytes = WriteXmlBytes(&doc);
    size = bytes.size();
    benchmark::DoNotOptimize(bytes.constData());
  }
  report(state, size);
}

// Into a file: a temporary file beside the target, flushed and renamed.
void BM_WriteXmlFile(benchmark::State& state) {
  TXML_FileElement& doc = document();
  // The temporary directory, and the file written into it, are removed when dir leaves scope at
  // the end of the benchmark.
  QTemporaryDir dir;
  const QString path = dir.filePath(QStringLiteral("MapTiles.xml"));
  for (auto _ : state) {
    const XmlWriteResult result = WriteXmlFile(&doc, path);
    if (!result.ok) state.SkipWithError(result.error.toUtf8().constData());
  }
  // Measures the file the last iteration left behind.
  report(state, QFile(path).size());
}

BENCHMARK(BM_QXmlStreamReader)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ReadXml)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_WriteXmlBytes)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_WriteXmlFile)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
  // The Qt application object is created before anything touches Qt; the decimal separator is set
  // before the document is built or written.
  QCoreApplication app(argc, argv);
  setDecimalSeparator(QChar(u'.'));
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  // Calling documentBytes here builds and serializes the document before any timing starts, so the
  // first benchmark does not absorb that cost.
  std::fprintf(stderr, "document: %.1f MB, %lld elements\n",
               static_cast<double>(documentBytes().size()) / 1e6, static_cast<long long>(kNodes));
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
