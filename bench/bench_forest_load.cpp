// Opening a large forest unit: the demo unit of 20 000 stand groups (about
// two million vertex elements), each figure beside its reference from the
// same run:
// - BM_OpenUnit: loading the forest model from its model file (ready for
//   readers) beside GEOS reading the same polygons from WKB into geometries;
//   seconds of both and their ratio.
// - BM_OpenUnitMemory: the peak resident memory of a fresh process that
//   does nothing but that load, ours beside GEOS's and beside a process
//   that loads nothing (VmHWM of children started afresh), and the resident
//   bytes the loaded model holds per vertex element (VmRSS after the load
//   minus before, over the vertex count; every other element of the model
//   is counted in as well) beside GEOS's per vertex; file_B/vertex is the
//   same for the tree as the model file holds it, before the forest model
//   readies it for readers (boxes, reference points).
// - BM_LoadElements / BM_SaveElements: elements per second of loading the
//   bytes into a tree and of saving the tree into bytes, beside a pass over
//   the same bytes that decodes every value and builds nothing (the floor),
//   and for saving beside writing the same values with nothing to walk.
//
// Each ratio is given twice: of the summed times of all iterations, and as
// the middle of the iterations' own ratios (_median), which a burst of other
// work on a shared machine during one iteration does not move.
//
// The unit's size: VELMO_FOREST_GROUPS (default 20000); the smoke run of
// ./test.sh sets nothing and runs each benchmark once.

#include "DemoForest.h"
#include "DemoProject.h"

#include "framework/Locale.h"
#include "models/ForestModel.h"
#include "models/Registration.h"
#include "persistence/ModelFile.h"
#include "persistence/ValueStream.h"

#include "GeosOracle.h"

#include <benchmark/benchmark.h>
#include <geos_c.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <utility>
#include <variant>
#include <vector>

namespace {

using namespace velmo;

int GroupCount() {
  const QByteArray env = qgetenv("VELMO_FOREST_GROUPS");
  bool ok = false;
  const int n = env.toInt(&ok);
  return ok && n >= 20 ? n : 20'000;
}

// VmHWM or VmRSS of this process in MB ("VmHWM:" / "VmRSS:").
// The middle of the ratios of single iterations: a burst of other work on a
// shared machine slows one iteration of one side, which moves a ratio of
// sums but not this.
double MedianRatio(std::vector<double> ratios) {
  if (ratios.empty()) return 0.0;
  std::sort(ratios.begin(), ratios.end());
  const size_t middle = ratios.size() / 2;
  return ratios.size() % 2 != 0 ? ratios[middle] : (ratios[middle - 1] + ratios[middle]) / 2;
}

double StatusMegabytes(const char* key) {
  QFile status(QStringLiteral("/proc/self/status"));
  if (!status.open(QIODevice::ReadOnly)) return -1.0;
  for (const QByteArray& line : status.readAll().split('\n')) {
    if (!line.startsWith(key)) continue;
    return line.mid(static_cast<qsizetype>(std::strlen(key)))
               .trimmed()
               .split(' ')
               .front()
               .toDouble() /
           1024.0;
  }
  return -1.0;
}

// ---- GEOS: the same polygons ----------------------------------------------------

struct GeosPolygons {
  GEOSContextHandle_t ctx = GEOS_init_r();
  std::vector<GEOSGeometry*> geometries;
  GeosPolygons() = default;
  GeosPolygons(const GeosPolygons&) = delete;
  GeosPolygons& operator=(const GeosPolygons&) = delete;
  ~GeosPolygons() {
    for (GEOSGeometry* g : geometries) GEOSGeom_destroy_r(ctx, g);
    GEOS_finish_r(ctx);
  }
};

// Length-prefixed WKB records of a file, read into geometries.
std::unique_ptr<GeosPolygons> LoadGeos(const QString& path) {
  auto geos = std::make_unique<GeosPolygons>();
  QFile file(path);
  if (!file.open(QIODevice::ReadOnly)) return geos;
  const QByteArray bytes = file.readAll();
  GEOSWKBReader* reader = GEOSWKBReader_create_r(geos->ctx);
  qsizetype at = 0;
  while (at + 4 <= bytes.size()) {
    quint32 length = 0;
    std::memcpy(&length, bytes.constData() + at, sizeof length);
    at += 4;
    geos->geometries.push_back(GEOSWKBReader_read_r(
        geos->ctx, reader, reinterpret_cast<const unsigned char*>(bytes.constData() + at), length));
    at += length;
  }
  GEOSWKBReader_destroy_r(geos->ctx, reader);
  return geos;
}

// ---- the decode-only floor ---------------------------------------------------------

// One value of the file as the decoder met it, for the encode-only pass.
struct Token {
  enum Kind : uint8_t { ListStart, ListEnd, Integer, Float, String };
  Token(Kind k, int32_t i = 0, double r = 0.0, QString t = {})
      : kind(k), integer(i), real(r), text(std::move(t)) {}
  Kind kind;
  int32_t integer;
  double real;
  QString text;
};

// Every value of a model file decoded by its tag, records counted, nothing
// built: strings are skipped over by their length. Answers the number of
// element records; tokens (when given) receives every value.
class Decoder {
 public:
  explicit Decoder(QByteArrayView bytes, std::vector<Token>* tokens = nullptr)
      : bytes_(bytes), reader_(bytes), tokens_(tokens) {}

  int64_t Run() {
    reader_.readRaw(4);
    for (int i = 0; i < 3; ++i) String();
    RecordList();
    return elements_;
  }
  double checksum() const { return sum_; }

 private:
  void ListStart() {
    reader_.readListStart();
    if (tokens_) tokens_->emplace_back(Token::ListStart);
  }
  void ListEnd() {
    reader_.readListEnd();
    if (tokens_) tokens_->emplace_back(Token::ListEnd);
  }
  int32_t Integer() {
    const int32_t v = reader_.readInteger();
    if (tokens_) tokens_->emplace_back(Token::Integer, v);
    return v;
  }
  void String() {
    const qsizetype at = reader_.position();
    const auto tag = static_cast<uint8_t>(reader_.peekTag());
    if (tokens_) {
      tokens_->emplace_back(Token::String, 0, 0.0, reader_.readString());
      return;
    }
    qsizetype length = 0;
    if (tag == 0x06) {
      reader_.readRaw(2);
      length = static_cast<uint8_t>(bytes_[at + 1]);
    } else {
      reader_.readRaw(1);
      uint32_t n = 0;
      std::memcpy(&n, reader_.readRaw(4).data(), 4);
      length = tag == 0x12 ? qsizetype{n} * 2 : qsizetype{n};
    }
    reader_.readRaw(length);
  }
  void Value() {
    const ValueTag tag = reader_.peekTag();
    switch (tag) {
      case ValueTag::Int8:
      case ValueTag::Int16:
      case ValueTag::Int32: {
        const int32_t v = Integer();
        // An element written in place: -2, then its record list.
        if (v == -2 && reader_.peekTag() == ValueTag::ListStart) RecordList();
        return;
      }
      case ValueTag::Extended:
      case ValueTag::Double: {
        const double v = reader_.readFloat();
        sum_ += v;
        if (tokens_) tokens_->emplace_back(Token::Float, 0, v);
        return;
      }
      default:
        String();
    }
  }
  void RecordList() {
    ListStart();
    while (!reader_.peekListEnd()) {
      if (Integer() == -1) {  // class record
        String();
        Integer();
        ListStart();
        while (!reader_.peekListEnd()) {
          String();
          Integer();
        }
        ListEnd();
        continue;
      }
      ++elements_;
      Integer();  // element number
      ListStart();
      while (!reader_.peekListEnd()) {
        Integer();  // property index
        Value();
      }
      ListEnd();
      if (Integer() != 0) {
        ListStart();
        while (!reader_.peekListEnd()) Integer();
        ListEnd();
      }
    }
    ListEnd();
  }

  QByteArrayView bytes_;
  ValueReader reader_;
  std::vector<Token>* tokens_;
  int64_t elements_ = 0;
  double sum_ = 0.0;
};

// The same values written again, with no tree to walk: the saver's floor.
QByteArray Encode(const std::vector<Token>& tokens, qsizetype sizeHint) {
  ValueWriter writer;
  writer.reserve(sizeHint);
  writer.writeRaw("VLM0");
  for (const Token& t : tokens) {
    switch (t.kind) {
      case Token::ListStart:
        writer.writeListStart();
        break;
      case Token::ListEnd:
        writer.writeListEnd();
        break;
      case Token::Integer:
        writer.writeInteger(t.integer);
        break;
      case Token::Float:
        writer.writeFloat(t.real);
        break;
      case Token::String:
        writer.writeString(t.text);
        break;
    }
  }
  return writer.takeData();
}

// ---- the workload, written once a run -----------------------------------------------

struct Workload {
  QTemporaryDir dir;
  QString modelFile;
  QString wkbFile;  // length-prefixed WKB records
  QByteArray modelBytes;
  int groups = 0;
  int64_t vertices = 0;
  int64_t elements = 0;
  double buildSeconds = 0.0;
  std::vector<Token> tokens;
};

Workload& Work() {
  static const std::unique_ptr<Workload> work = [] {
    auto w = std::make_unique<Workload>();
    QElapsedTimer clock;
    clock.start();
    demo::DemoForest forest = demo::BuildDemoForest(GroupCount(), demo::kDefaultSeed);
    w->buildSeconds = static_cast<double>(clock.nsecsElapsed()) / 1e9;
    w->groups = forest.groups;
    w->vertices = forest.vertices;
    w->modelFile = w->dir.filePath(QStringLiteral("unit.vlm"));
    w->wkbFile = w->dir.filePath(QStringLiteral("unit.wkb"));
    const ModelSaveResult saved = SaveModelFile(forest.model.get(), w->modelFile);
    if (!saved.ok) std::fprintf(stderr, "saving failed: %s\n", saved.error.toUtf8().constData());
    QFile model(w->modelFile);
    if (model.open(QIODevice::ReadOnly)) w->modelBytes = model.readAll();
    w->elements = Decoder(w->modelBytes, &w->tokens).Run();
    GEOSContextHandle_t ctx = GEOS_init_r();
    GEOSWKBWriter* writer = GEOSWKBWriter_create_r(ctx);
    QByteArray wkb;
    ForEachStandGroup(*forest.model, [&](Tgis_PorostniSkupina& g) {
      GEOSGeometry* geometry = test::GeometryOfArea(ctx, *g.AreaGeometry());
      size_t size = 0;
      unsigned char* bytes = GEOSWKBWriter_write_r(ctx, writer, geometry, &size);
      const auto length = static_cast<quint32>(size);
      wkb.append(reinterpret_cast<const char*>(&length), sizeof length);
      wkb.append(reinterpret_cast<const char*>(bytes), static_cast<qsizetype>(size));
      GEOSFree_r(ctx, bytes);
      GEOSGeom_destroy_r(ctx, geometry);
    });
    GEOSWKBWriter_destroy_r(ctx, writer);
    GEOS_finish_r(ctx);
    QFile out(w->wkbFile);
    if (out.open(QIODevice::WriteOnly)) out.write(wkb);
    return w;
  }();
  return *work;
}

void Describe(benchmark::State& state, const Workload& w) {
  state.counters["groups"] = w.groups;
  state.counters["vertices"] = static_cast<double>(w.vertices);
  state.counters["elements"] = static_cast<double>(w.elements);
}

// ---- opening the unit ----------------------------------------------------------------

void BM_OpenUnit(benchmark::State& state) {
  Workload& w = Work();
  double ours = 0.0;
  double geos = 0.0;
  std::vector<double> ratios;
  for (auto _ : state) {
    QElapsedTimer clock;
    clock.start();
    ForestModelLoadResult loaded = LoadForestModel(w.modelFile);
    const double oursNow = static_cast<double>(clock.nsecsElapsed()) / 1e9;
    if (!loaded.ok()) state.SkipWithError(loaded.error.toUtf8().constData());
    loaded.reset();
    clock.restart();
    std::unique_ptr<GeosPolygons> polygons = LoadGeos(w.wkbFile);
    const double geosNow = static_cast<double>(clock.nsecsElapsed()) / 1e9;
    benchmark::DoNotOptimize(polygons->geometries.data());
    polygons.reset();
    ours += oursNow;
    geos += geosNow;
    ratios.push_back(oursNow / geosNow);
  }
  const auto n = static_cast<double>(state.iterations());
  state.counters["ours_ms"] = ours / n * 1e3;
  state.counters["geos_ms"] = geos / n * 1e3;
  state.counters["ours/geos"] = ours / geos;
  state.counters["ours/geos_median"] = MedianRatio(ratios);
  Describe(state, w);
}

// Children: this program again with --load-only, which loads once (or not
// at all) and prints its peak and its resident memory before and after.
struct ChildFigures {
  double peak = 0.0;
  double before = 0.0;
  double after = 0.0;
  bool ok = false;
};

ChildFigures RunChild(const char* what, const QString& path) {
  QProcess child;
  child.start(QCoreApplication::applicationFilePath(),
              {QStringLiteral("--load-only"), QString::fromLatin1(what), path});
  child.waitForFinished(600000);
  const QList<QByteArray> figures = child.readAllStandardOutput().trimmed().split(' ');
  ChildFigures f;
  if (figures.size() != 3) return f;
  f.peak = figures[0].toDouble();
  f.before = figures[1].toDouble();
  f.after = figures[2].toDouble();
  f.ok = true;
  return f;
}

void BM_OpenUnitMemory(benchmark::State& state) {
  Workload& w = Work();
  ChildFigures ours;
  ChildFigures geos;
  ChildFigures none;
  ChildFigures file;
  for (auto _ : state) {
    ours = RunChild("ours", w.modelFile);
    file = RunChild("file", w.modelFile);
    geos = RunChild("geos", w.wkbFile);
    none = RunChild("none", w.modelFile);
    if (!ours.ok || !geos.ok || !none.ok || !file.ok) {
      state.SkipWithError("a child reported nothing");
      return;
    }
  }
  state.counters["ours_peak_MB"] = ours.peak;
  state.counters["geos_peak_MB"] = geos.peak;
  state.counters["idle_peak_MB"] = none.peak;
  state.counters["peak_ours/geos"] = (ours.peak - none.peak) / (geos.peak - none.peak);
  const auto vertices = static_cast<double>(w.vertices);
  state.counters["ours_B/vertex"] = (ours.after - ours.before) * 1024 * 1024 / vertices;
  // The model file's tree as loaded, before the forest model readies it.
  state.counters["file_B/vertex"] = (file.after - file.before) * 1024 * 1024 / vertices;
  state.counters["geos_B/vertex"] = (geos.after - geos.before) * 1024 * 1024 / vertices;
  Describe(state, w);
}

// ---- elements per second ---------------------------------------------------------------

void BM_LoadElements(benchmark::State& state) {
  Workload& w = Work();
  double load = 0.0;
  double decode = 0.0;
  std::vector<double> ratios;
  for (auto _ : state) {
    QElapsedTimer clock;
    clock.start();
    ModelLoadResult loaded = LoadModelBytes(w.modelBytes);
    const double loadNow = static_cast<double>(clock.nsecsElapsed()) / 1e9;
    if (!loaded.ok()) state.SkipWithError(loaded.error.toUtf8().constData());
    loaded.reset();
    clock.restart();
    Decoder decoder(w.modelBytes);
    benchmark::DoNotOptimize(decoder.Run());
    benchmark::DoNotOptimize(decoder.checksum());
    const double decodeNow = static_cast<double>(clock.nsecsElapsed()) / 1e9;
    load += loadNow;
    decode += decodeNow;
    ratios.push_back(loadNow / decodeNow);
  }
  const auto n = static_cast<double>(state.iterations());
  const auto elements = static_cast<double>(w.elements);
  state.counters["load_el/s"] = elements * n / load;
  state.counters["decode_el/s"] = elements * n / decode;
  state.counters["load/decode"] = load / decode;
  state.counters["load/decode_median"] = MedianRatio(ratios);
  state.counters["MB/s"] = static_cast<double>(w.modelBytes.size()) * n / load / 1e6;
  Describe(state, w);
}

void BM_SaveElements(benchmark::State& state) {
  Workload& w = Work();
  ForestModelLoadResult loaded = LoadForestModel(w.modelFile);
  if (!loaded.ok()) {
    state.SkipWithError(loaded.error.toUtf8().constData());
    return;
  }
  double save = 0.0;
  double decode = 0.0;
  double encode = 0.0;
  std::vector<double> byDecode;
  std::vector<double> byEncode;
  bool same = true;
  for (auto _ : state) {
    QElapsedTimer clock;
    clock.start();
    const QByteArray bytes = SaveModelBytes(loaded.model.get());
    const double saveNow = static_cast<double>(clock.nsecsElapsed()) / 1e9;
    same = same && bytes == w.modelBytes;
    clock.restart();
    Decoder decoder(w.modelBytes);
    benchmark::DoNotOptimize(decoder.Run());
    const double decodeNow = static_cast<double>(clock.nsecsElapsed()) / 1e9;
    clock.restart();
    const QByteArray encoded = Encode(w.tokens, w.modelBytes.size());
    const double encodeNow = static_cast<double>(clock.nsecsElapsed()) / 1e9;
    same = same && encoded == w.modelBytes;
    save += saveNow;
    decode += decodeNow;
    encode += encodeNow;
    byDecode.push_back(saveNow / decodeNow);
    byEncode.push_back(saveNow / encodeNow);
  }
  // A saver that wrote other bytes would be measured doing other work.
  if (!same) state.SkipWithError("the bytes differ from the file's");
  const auto n = static_cast<double>(state.iterations());
  const auto elements = static_cast<double>(w.elements);
  state.counters["save_el/s"] = elements * n / save;
  state.counters["decode_el/s"] = elements * n / decode;
  state.counters["encode_el/s"] = elements * n / encode;
  state.counters["save/encode"] = save / encode;
  state.counters["save/decode"] = save / decode;
  state.counters["save/encode_median"] = MedianRatio(byEncode);
  state.counters["save/decode_median"] = MedianRatio(byDecode);
  Describe(state, w);
}

BENCHMARK(BM_OpenUnit)->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(BM_OpenUnitMemory)->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(BM_LoadElements)->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(BM_SaveElements)->Unit(benchmark::kMillisecond)->Iterations(5);

// The child of BM_OpenUnitMemory: prints peak, resident before and after
// (MB). The process ends without freeing: freeing is not loading.
int LoadOnly(const char* what, const QString& path) {
  const double before = StatusMegabytes("VmRSS:");
  if (std::strcmp(what, "ours") == 0) {
    ForestModelLoadResult loaded = LoadForestModel(path);
    if (!loaded.ok()) return 1;
    std::printf("%.2f %.2f %.2f\n", StatusMegabytes("VmHWM:"), before, StatusMegabytes("VmRSS:"));
    std::fflush(stdout);
    std::_Exit(0);
  }
  if (std::strcmp(what, "file") == 0) {
    ModelLoadResult loaded = LoadModelFile(path);
    if (!loaded.ok()) return 1;
    std::printf("%.2f %.2f %.2f\n", StatusMegabytes("VmHWM:"), before, StatusMegabytes("VmRSS:"));
    std::fflush(stdout);
    std::_Exit(0);
  }
  if (std::strcmp(what, "geos") == 0) {
    std::unique_ptr<GeosPolygons> geos = LoadGeos(path);
    std::printf("%.2f %.2f %.2f\n", StatusMegabytes("VmHWM:"), before, StatusMegabytes("VmRSS:"));
    std::fflush(stdout);
    std::_Exit(0);
  }
  std::printf("%.2f %.2f %.2f\n", StatusMegabytes("VmHWM:"), before, StatusMegabytes("VmRSS:"));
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
  if (argc == 3 && std::strcmp(argv[1], "--write-unit") == 0) {
    // For profiling: the unit's model file, kept.
    Workload& w = Work();
    QFile::remove(QString::fromLocal8Bit(argv[2]));
    return QFile::copy(w.modelFile, QString::fromLocal8Bit(argv[2])) ? 0 : 1;
  }
  if (argc == 4 && std::strcmp(argv[1], "--profile") == 0) {
    // For a profiler: "load" loads the file five times, "save" loads it
    // once and saves it five times, "open" opens it as a forest model five
    // times.
    if (std::strcmp(argv[2], "open") == 0) {
      for (int i = 0; i < 5; ++i) {
        if (!LoadForestModel(QString::fromLocal8Bit(argv[3])).ok()) return 1;
      }
      std::_Exit(0);
    }
    QFile file(QString::fromLocal8Bit(argv[3]));
    if (!file.open(QIODevice::ReadOnly)) return 1;
    const QByteArray bytes = file.readAll();
    const bool save = std::strcmp(argv[2], "save") == 0;
    ModelLoadResult loaded = LoadModelBytes(bytes);
    if (!loaded.ok()) return 1;
    for (int i = 0; i < 5; ++i) {
      if (save) {
        benchmark::DoNotOptimize(SaveModelBytes(loaded.root.get()).size());
      } else {
        loaded.reset();
        loaded = LoadModelBytes(bytes);
      }
    }
    std::_Exit(0);
  }
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
