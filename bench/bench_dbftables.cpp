// The attribute tables of topology objects, measured against shapelib alone
// on the same file in the same run:
//   - rebuilding the index of a table of 100 000 records (shuffled object
//     numbers), beside shapelib reading "CISLO" of the same records (the
//     floor: every rebuild reads every record);
//   - 10 000 writes of a field through registered topology objects (each
//     opens the table for writing, finds the object's row through the index,
//     writes and posts it, closes), beside shapelib opening the file,
//     writing the same field of a known record and closing, 10 000 times.

#include "dbftables/Registration.h"
#include "dbftables/TopolDBFTable.h"
#include "dbftables/TopolRegisters.h"
#include "framework/Locale.h"

#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QFile>
#include <QTemporaryDir>

#include <shapefil.h>

#include <algorithm>
#include <numeric>
#include <random>
#include <vector>

namespace {

using namespace velmo;

constexpr int32_t kRecords = 100'000;
constexpr int kWrites = 10'000;
constexpr int16_t kKind = 12;

// A table P0012.DBF of kRecords records: CISLO (a shuffled permutation of
// 1…kRecords), NAZEV C 20, VYMERA N 10 2, written byte by byte.
struct Fixture {
  QTemporaryDir dir;
  QString table;
  std::vector<int32_t> numbers;  // numbers[r - 1] is the CISLO of record r

  Fixture() {
    RegisterDbfTableClasses();
    table = GetDBFNameForTopolObject(dir.path(), 'P', kKind);
    numbers.resize(kRecords);
    std::iota(numbers.begin(), numbers.end(), 1);
    std::shuffle(numbers.begin(), numbers.end(), std::mt19937(7));
    const int recordLength = 1 + 6 + 20 + 10;
    QByteArray bytes(32, '\0');
    bytes[0] = 0x03;
    bytes[1] = 124;
    bytes[2] = 1;
    bytes[3] = 1;
    for (int i = 0; i < 4; ++i) bytes[4 + i] = static_cast<char>((kRecords >> (8 * i)) & 0xFF);
    const int headerLength = 32 + 3 * 32 + 1;
    bytes[8] = static_cast<char>(headerLength & 0xFF);
    bytes[9] = static_cast<char>(headerLength >> 8);
    bytes[10] = static_cast<char>(recordLength);
    bytes[29] = static_cast<char>(kDbfLanguageDriverCp1250);
    auto field = [&](const char* name, char type, int width, int decimals) {
      QByteArray d(32, '\0');
      d.replace(0, static_cast<qsizetype>(qstrlen(name)), name);
      d[11] = type;
      d[16] = static_cast<char>(width);
      d[17] = static_cast<char>(decimals);
      bytes += d;
    };
    field("CISLO", 'N', 6, 0);
    field("NAZEV", 'C', 20, 0);
    field("VYMERA", 'N', 10, 2);
    bytes += '\x0D';
    bytes.reserve(bytes.size() + qsizetype{kRecords} * recordLength + 1);
    for (int32_t r = 0; r < kRecords; ++r) {
      bytes += ' ';
      bytes += QByteArray::number(numbers[static_cast<size_t>(r)]).rightJustified(6, ' ');
      bytes += QByteArray("porost ").append(QByteArray::number(r)).leftJustified(20, ' ');
      bytes += QByteArray::number(0.25 * (r % 400), 'f', 2).rightJustified(10, ' ');
    }
    bytes += '\x1A';
    QFile file(table);
    if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size()) std::abort();
  }
};

Fixture& fixture() {
  static Fixture f;
  return f;
}

// The objects written to: registered area objects of the table's kind,
// spread over the table.
struct Objects {
  Owned<TRegister> model = Create<TRegister>();
  std::vector<TTopolAreaElement*> areas;

  Objects() {
    Fixture& f = fixture();
    TBlockRegister* block =
        model->GetAndCreateBlockRegister(f.dir.path(), QStringLiteral("TTopolBlockRegister"));
    std::mt19937 rng(11);
    std::uniform_int_distribution<int32_t> pick(1, kRecords);
    for (int i = 0; i < kWrites; ++i) {
      auto* area = Create<TTopolAreaElement>().release();
      area->FCislo = pick(rng);
      area->FDruh = kKind;
      auto* ring = Create<TAreaElement>().release();
      ring->AddXY(0, 0);
      ring->AddXY(0, 1);
      ring->AddXY(1, 1);
      area->SetGeometry(ring);
      if (block->RegisterObject(area)) {
        areas.push_back(area);
      } else {
        DestroyElement(area);
      }
    }
  }
};

Objects& objects() {
  static Objects o;
  return o;
}

void BM_ShapelibReadCislo100k(benchmark::State& state) {
  Fixture& f = fixture();
  const QByteArray name = QFile::encodeName(f.table);
  for (auto _ : state) {
    DBFHandle handle = DBFOpen(name.constData(), "rb");
    if (handle == nullptr) {
      state.SkipWithError("shapelib cannot open the table");
      break;
    }
    int64_t sum = 0;
    const int count = DBFGetRecordCount(handle);
    for (int r = 0; r < count; ++r) sum += DBFReadIntegerAttribute(handle, r, 0);
    DBFClose(handle);
    benchmark::DoNotOptimize(sum);
  }
  state.SetItemsProcessed(state.iterations() * kRecords);
}

void BM_IndexRebuild100k(benchmark::State& state) {
  Fixture& f = fixture();
  auto element = Create<TTopolDBFTable>();
  if (!element->SetForName(f.table)) state.SkipWithError("the table does not open");
  for (auto _ : state) {
    if (!element->OKCreateIndexFile()) state.SkipWithError("the index was not built");
  }
  state.SetItemsProcessed(state.iterations() * kRecords);
  state.counters["index_bytes"] = static_cast<double>(QFile(IndexPathOf(f.table)).size());
}

void BM_ShapelibOpenWriteClose10k(benchmark::State& state) {
  Fixture& f = fixture();
  const QByteArray name = QFile::encodeName(f.table);
  std::mt19937 rng(11);
  std::uniform_int_distribution<int> pick(0, kRecords - 1);
  std::vector<int> records(kWrites);
  for (int& r : records) r = pick(rng);
  int round = 0;
  for (auto _ : state) {
    const QByteArray value = QByteArray("shapelib ") + QByteArray::number(round++);
    for (int r : records) {
      DBFHandle handle = DBFOpen(name.constData(), "rb+");
      if (handle == nullptr || !DBFWriteStringAttribute(handle, r, 1, value.constData())) {
        state.SkipWithError("shapelib cannot write");
      }
      DBFClose(handle);
    }
  }
  state.SetItemsProcessed(state.iterations() * kWrites);
}

void BM_WriteThrough10k(benchmark::State& state) {
  Objects& o = objects();
  const QString field = QStringLiteral("NAZEV");
  int round = 0;
  for (auto _ : state) {
    const QString value = QStringLiteral("zápis %1").arg(round++);
    for (TTopolAreaElement* area : o.areas) {
      if (!area->WriteDBFField(field, value)) state.SkipWithError("a write failed");
    }
  }
  state.SetItemsProcessed(state.iterations() * kWrites);
}

BENCHMARK(BM_ShapelibReadCislo100k)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_IndexRebuild100k)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ShapelibOpenWriteClose10k)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_WriteThrough10k)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
  QCoreApplication app(argc, argv);
  setDecimalSeparator(QChar(u'.'));
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
