// Management-book sheets per second over the demo database of a unit
// (1,500 stand groups) and over one grown to 20,000 stand groups, with no
// index beyond the tables' own row IDs. Each sheet opens the database as
// the application does. Beside it, the reference: the same stand groups
// read the way a naive viewer reads them, one query per level, storey,
// species and proposal, values bound (no model built): the floor such a
// query plan sets on a database without indexes.

#include "BookData.h"

#include "records/ManagementBook.h"
#include "records/VolumeTables.h"

#include "platform/Sqlite.h"

#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QTemporaryDir>

#include <cstdio>
#include <map>
#include <memory>

namespace {

using namespace velmo;
using platform::SqlDatabase;
using platform::SqlResult;
using platform::SqlStatement;

// The directory holds the written book data and the database. groups are the sampled stand groups,
// and tables are the volume tables read from that directory.
struct Unit {
  std::unique_ptr<QTemporaryDir> dir;
  std::vector<demo::BookStandGroup> groups;
  TObjemoveTabulky tables;
  QString database;
};

// Each unit is built on first use for its group count and kept for the rest of the process.
// Benchmarks call this before their loop, so writing the data is not timed. A write failure is
// only reported, and the unit is still returned.
Unit& unit(int groups) {
  static std::map<int, std::unique_ptr<Unit>> units;
  auto& slot = units[groups];
  if (!slot) {
    slot = std::make_unique<Unit>();
    slot->dir = std::make_unique<QTemporaryDir>();
    slot->groups = demo::sampleStandGroups(groups, 11);
    const demo::BookUnit info;
    const demo::BookDataResult written = demo::writeBookData(slot->dir->path(), slot->groups, info);
    if (!written.ok) std::fprintf(stderr, "bench_book: %s\n", qPrintable(written.error));
    slot->tables.nactiTabulky(slot->dir->path());
    slot->database = QDir(slot->dir->path()).filePath(demo::bookDatabaseName(info));
    std::fprintf(stderr, "bench_book: %d stand groups, database %.1f MB\n", groups,
                 static_cast<double>(QFileInfo(slot->database).size()) / 1e6);
  }
  return *slot;
}

// The stand groups visited, spread over the whole unit.
const demo::BookStandGroup& visit(const Unit& u, int64_t i) {
  // Steps through the groups by 7919 modulo their count. With 1,500 groups, i=1 gives 419 and i=2
  // gives 838, so successive sheets land far apart.
  return u.groups[static_cast<size_t>((i * 7919) % static_cast<int64_t>(u.groups.size()))];
}

void BM_Sheet(benchmark::State& state) {
  Unit& u = unit(static_cast<int>(state.range(0)));
  // The book is built once, outside the loop. Every sheet uses the same two fixed string arguments
  // and varies only the stand-group address.
  const THospKniha book(u.dir->path(), &u.tables);
  int64_t i = 0;
  int64_t failed = 0;
  for (auto _ : state) {
    const demo::BookStandGroup& g = visit(u, i++);
    THKVysledek r =
        book.zobrazHK(QStringLiteral("216901"), QStringLiteral("2019"),
                      QString::number(g.compartment), g.subCompartment, g.stand, g.group);
    // Sheets whose state is anything other than Hotovo are counted in the "failed" counter and
    // still timed.
    failed += r.Stav != THKVysledek::TStav::Hotovo;
    benchmark::DoNotOptimize(r);
  }
  state.SetItemsProcessed(state.iterations());
  state.counters["failed"] = static_cast<double>(failed);
}

// One query and its rows, read by name as text.
int64_t rows(const SqlDatabase& db, const QString& sql,
             const std::vector<std::pair<QString, platform::SqlValue>>& params,
             std::vector<int64_t>* ids = nullptr, const char16_t* idColumn = u"ID") {
  // A statement that fails to prepare yields 0 rows. Reading stops at the end or at the first step
  // error. Every column is read as text, and IDs are appended to ids, never cleared, with 0 when
  // the column has no integer.
  SqlResult<SqlStatement> s = db.prepare(sql);
  if (!s) return 0;
  for (const auto& [name, value] : params) s->bind(name, value);
  int64_t n = 0;
  for (;;) {
    SqlResult<bool> row = s->next();
    if (!row || !row.value()) break;
    for (int c = 0; c < s->columnCount(); ++c) benchmark::DoNotOptimize(s->text(c));
    if (ids != nullptr) ids->push_back(s->integer(idColumn).value_or(0));
    ++n;
  }
  return n;
}

void BM_PerRowQueriesReference(benchmark::State& state) {
  Unit& u = unit(static_cast<int>(state.range(0)));
  int64_t i = 0;
  for (auto _ : state) {
    const demo::BookStandGroup& g = visit(u, i++);
    // The database is opened read-only for each sheet, as BM_Sheet's book does. An iteration that
    // cannot open it, or finds no compartment, ends early but is still counted as an item.
    SqlResult<SqlDatabase> opened = SqlDatabase::open(u.database, SqlDatabase::Mode::ReadOnly);
    if (!opened) continue;
    const SqlDatabase& db = opened.value();
    std::vector<int64_t> id;
    rows(db, QStringLiteral("SELECT ID FROM oddeleni WHERE ODD = :v"),
         {{QStringLiteral(":v"), int64_t{g.compartment}}}, &id);
    if (id.empty()) continue;
    // Each level's lookup appends to the same vector, so back() is the ID found most recently.
    const int64_t odd = id.back();
    rows(db, QStringLiteral("SELECT ID FROM dilec WHERE DIL = :v AND VAZBA = :p"),
         {{QStringLiteral(":v"), g.subCompartment}, {QStringLiteral(":p"), odd}}, &id);
    rows(db, QStringLiteral("SELECT ID FROM porost WHERE POR = :v AND VAZBA = :p"),
         {{QStringLiteral(":v"), g.stand}, {QStringLiteral(":p"), id.back()}}, &id);
    const int64_t por = id.back();
    rows(db, QStringLiteral("SELECT ID FROM ps WHERE PSK = :v AND VAZBA = :p"),
         {{QStringLiteral(":v"), g.group}, {QStringLiteral(":p"), por}}, &id);
    const int64_t ps = id.back();
    rows(db, QStringLiteral("SELECT count(*) as c from etaz where Vazba = :p"),
         {{QStringLiteral(":p"), ps}});
    rows(db, QStringLiteral("SELECT Poznamka from ps_pozn WHERE Vazba = :p"),
         {{QStringLiteral(":p"), ps}});
    rows(db, QStringLiteral("SELECT POZNAMKA from por_pozn WHERE VAZBA = :p"),
         {{QStringLiteral(":p"), por}});
    rows(db, QStringLiteral("SELECT * from lhc"), {});
    rows(db, QStringLiteral("SELECT * from porost WHERE ID = :p"), {{QStringLiteral(":p"), por}});
    rows(db,
         QStringLiteral("SELECT ROUND(SUM(PSK_P),2) as suma FROM ps WHERE VAZBA IN (SELECT ID FROM "
                        "porost WHERE VAZBA IN (SELECT ID FROM dilec WHERE VAZBA = :p))"),
         {{QStringLiteral(":p"), odd}});
    rows(db, QStringLiteral("SELECT ROUND(SUM(PSK_P),2) as suma FROM ps WHERE VAZBA = :p"),
         {{QStringLiteral(":p"), por}});
    rows(db, QStringLiteral("SELECT * from ps WHERE ID = :p"), {{QStringLiteral(":p"), ps}});
    std::vector<int64_t> storeys;
    rows(db, QStringLiteral("SELECT * from etaz WHERE VAZBA = :p"), {{QStringLiteral(":p"), ps}},
         &storeys);
    // For each storey the reference runs its counts and proposals, then two queries per species of
    // that storey.
    for (int64_t e : storeys) {
      rows(db, QStringLiteral("SELECT count(*) as c from drevina WHERE VAZBA = :p"),
           {{QStringLiteral(":p"), e}});
      rows(db, QStringLiteral("SELECT * from navrh WHERE Vazba = :p AND N_Zkratka_dreviny = '000'"),
           {{QStringLiteral(":p"), e}});
      std::vector<int64_t> species;
      rows(db, QStringLiteral("SELECT * from drevina WHERE VAZBA = :p"),
           {{QStringLiteral(":p"), e}}, &species);
      for (int64_t sp : species) {
        rows(db, QStringLiteral("SELECT * from poskoz WHERE Vazba = :p"),
             {{QStringLiteral(":p"), sp}});
        rows(db, QStringLiteral("SELECT * from navrh WHERE Vazba = :p AND N_Zkratka_dreviny = :c"),
             {{QStringLiteral(":p"), e}, {QStringLiteral(":c"), QStringLiteral("SM")}});
      }
      rows(db,
           QStringLiteral("SELECT * from navrh WHERE Vazba = :p AND N_Druh_vykonu BETWEEN 1 AND 7"),
           {{QStringLiteral(":p"), e}});
    }
  }
  state.SetItemsProcessed(state.iterations());
}

// Loading the volume tables at start-up (17 tables).
void BM_LoadVolumeTables(benchmark::State& state) {
  // Uses the 1,500-group unit's directory. A fresh table set is loaded on each iteration.
  Unit& u = unit(1500);
  for (auto _ : state) {
    TObjemoveTabulky tables;
    benchmark::DoNotOptimize(tables.nactiTabulky(u.dir->path()));
  }
}

void BM_VolumeQuery(benchmark::State& state) {
  Unit& u = unit(1500);
  double d = 8;
  double sum = 0;
  for (auto _ : state) {
    sum += u.tables.VratObjem(QStringLiteral("SM"), d, 0.7 * d + 6, 80);
    // The first argument cycles from 8 upward in steps of 0.37 and wraps back to 8 once it passes
    // 70, with the second at 0.7 times it plus 6 (13 when it is 10). Accumulating into sum keeps
    // the calls from being optimized away.
    d = d > 70 ? 8 : d + 0.37;
  }
  benchmark::DoNotOptimize(sum);
  state.SetItemsProcessed(state.iterations());
}

// The argument is the unit's number of stand groups, passed to unit().
BENCHMARK(BM_Sheet)->Arg(1500)->Arg(20000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PerRowQueriesReference)->Arg(1500)->Arg(20000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LoadVolumeTables)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_VolumeQuery);

}  // namespace

int main(int argc, char** argv) {
  QCoreApplication app(argc, argv);
  benchmark::Initialize(&argc, argv);
  // Unknown arguments end the program with 1 before anything runs.
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
