// The demo data of the forest records, written for a list of stand-group
// keys of the test's own, and velmo book over it (run as a process next to
// the tests; skipped in a build without it).

#include "BookData.h"

#include "records/ManagementBook.h"
#include "records/VolumeTables.h"

#include "platform/Sqlite.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <set>
#include <tuple>

namespace velmo::test {
namespace {

using demo::BookStandGroup;
using demo::BookUnit;

// Each entry gives compartment, sub-compartment, stand, group and area in hectares, in the order
// the loop below reads them. The fifth entry repeats the fourth group key, so the seven entries
// make six distinct stand groups. Compartments 1, 2 and 12 make three. The database check below
// expects exactly these counts.
std::vector<BookStandGroup> keys() {
  // Two compartments, sub-compartments with letters, one group key twice.
  return {{1, "a", "1", "1", 2.4}, {1, "a", "1", "2", 0.8}, {1, "a", "2", "1", 3.1},
          {1, "b", "1", "1", 1.5}, {2, "a", "1", "1", 4.2}, {2, "a", "1", "1", 4.2},
          {12, "c", "3", "2", 0.6}};
}

// Both the name and the bytes of each regular file are hashed, in name order, so the result does
// not depend on listing order. Two directories give the same digest only when they hold the same
// file names with the same contents. Any file that cannot be opened makes the result an empty
// array.
QByteArray digestOfFiles(const QString& directory) {
  QCryptographicHash hash(QCryptographicHash::Sha256);
  for (const QFileInfo& info : QDir(directory).entryInfoList(QDir::Files, QDir::Name)) {
    QFile f(info.filePath());
    if (!f.open(QIODevice::ReadOnly)) return {};
    // Hashing the name before the contents means a renamed file with the same bytes still changes
    // the digest.
    hash.addData(info.fileName().toUtf8());
    hash.addData(f.readAll());
  }
  return hash.result();
}

// Runs the command-line sqlite3 tool read-only on one database and returns its standard output.
// The result is a null string when the tool is not on the path or does not finish within 30
// seconds, and callers skip their check in that case.
QString sqlite3(const QString& database, const QString& sql) {
  const QString tool = QStandardPaths::findExecutable(QStringLiteral("sqlite3"));
  if (tool.isEmpty()) return {};
  QProcess p;
  p.start(tool, {QStringLiteral("-batch"), QStringLiteral("-readonly"), database, sql});
  if (!p.waitForFinished(30'000)) return {};
  return QString::fromUtf8(p.readAllStandardOutput());
}

// Three directories: a and b get the same seed and must match byte for byte, and c gets another
// seed and must differ.
TEST(BookData, EveryKeyHasASheetAndTheSameSeedGivesTheSameBytes) {
  QTemporaryDir a, b, c;
  BookUnit unit;
  unit.seed = 5;
  // The result is kept both for its error text and for its list of files, which the leftover-file
  // check compares against.
  const auto written = demo::writeBookData(a.path(), keys(), unit);
  ASSERT_TRUE(written.ok) << written.error.toStdString();
  ASSERT_TRUE(demo::writeBookData(b.path(), keys(), unit).ok);
  EXPECT_EQ(digestOfFiles(a.path()), digestOfFiles(b.path()));
  // Seed 6 must change at least one byte somewhere in the written set compared with seed 5.
  unit.seed = 6;
  ASSERT_TRUE(demo::writeBookData(c.path(), keys(), unit).ok);
  EXPECT_NE(digestOfFiles(a.path()), digestOfFiles(c.path()));
  // No temporary file is left behind.
  EXPECT_EQ(QDir(a.path()).entryList(QDir::Files).size(), written.files.size());

  // The sheets below are asked for with the unit's code and the year 2019, and this is the plan
  // database the writer is expected to produce for them.
  const QString database = QDir(a.path()).filePath(QStringLiteral("LHC_216901_2019.s3db"));
  ASSERT_TRUE(QFileInfo::exists(database));
  // Four results come back one per line: the integrity verdict, the stand-group rows (6, because
  // the repeated key is written once), the compartments (3), and the index count (0).
  const QString check = sqlite3(database, QStringLiteral("PRAGMA integrity_check; SELECT count(*) "
                                                         "FROM ps; SELECT count(*) FROM oddeleni; "
                                                         "SELECT count(*) FROM sqlite_master WHERE "
                                                         "type = 'index';"));
  // A null string means the tool is unavailable, so the byte-level check is skipped rather than
  // failed.
  if (!check.isNull()) {
    EXPECT_EQ(check, QStringLiteral("ok\n6\n3\n0\n"));
  }

  // The volume tables are read from the same directory the writer filled. An empty return means
  // they loaded without messages.
  TObjemoveTabulky tables;
  EXPECT_TRUE(tables.nactiTabulky(a.path()).isEmpty());
  EXPECT_EQ(tables.Tabulky().size(), 17u);
  // A spruce of 30 cm and 25 m holds about 0.85 m³.
  const double spruce = tables.VratObjem(QStringLiteral("SM"), 30, 25, 80);
  EXPECT_GT(spruce, 0.75);
  EXPECT_LT(spruce, 0.95);

  // The book reads the written database and the loaded tables. It is asked for each key in turn,
  // so the repeated key is looked up twice.
  const THospKniha book(a.path(), &tables);
  int storeys = 0;
  int stems = 0;
  for (const BookStandGroup& g : keys()) {
    const THKVysledek r =
        book.zobrazHK(unit.code, QStringLiteral("2019"), QString::number(g.compartment),
                      g.subCompartment, g.stand, g.group);
    ASSERT_EQ(r.Stav, THKVysledek::TStav::Hotovo)
        << g.compartment << g.subCompartment.toStdString();
    EXPECT_TRUE(r.List.Zpravy.isEmpty()) << r.List.Zpravy.join(u'\n').toStdString();
    // The area is compared as an exact double, so the value written for each key must read back
    // unchanged.
    EXPECT_EQ(r.List.Pole(QStringLiteral("Plocha PS")).toDouble(), g.areaHa);
    EXPECT_FALSE(r.List.Pole(QStringLiteral("Název KÚ")).isEmpty());
    EXPECT_FALSE(r.List.Pole(QStringLiteral("LS(LZ)")).isEmpty());
    // The counters run over all seven lookups, the repeated key included. At least seven storeys
    // therefore means on average at least one per lookup.
    storeys += static_cast<int>(r.List.Etaze.size());
    for (const THKEtaz& e : r.List.Etaze) {
      // The bool from has_value adds 1 for each row that shows a numeric stem volume, and 0
      // otherwise.
      for (const THKRadek& row : e.Radky) stems += row.S[hk::kObjemKmene].Cislo.has_value();
    }
  }
  EXPECT_GE(storeys, 7);
  EXPECT_GT(stems, 0);
}

// 500 keys drawn with seed 9 must all differ as (compartment, sub-compartment, stand, group), and
// every area must lie within 0.3 to 6.0 ha.
TEST(BookData, SampleKeysAreUniqueAndPlausible) {
  const auto groups = demo::sampleStandGroups(500, 9);
  ASSERT_EQ(groups.size(), 500u);
  // insert().second is false when the tuple was already present, so any repeated key fails the
  // expectation.
  std::set<std::tuple<int, QString, QString, QString>> seen;
  for (const BookStandGroup& g : groups) {
    EXPECT_TRUE(seen.insert({g.compartment, g.subCompartment, g.stand, g.group}).second);
    EXPECT_GE(g.areaHa, 0.3);
    EXPECT_LE(g.areaHa, 6.0);
  }
  // A second call with the same count and seed must produce the same last area, which shows the
  // sample is deterministic.
  EXPECT_EQ(demo::sampleStandGroups(500, 9).back().areaHa, groups.back().areaHa);
}

// The status stays -1 when the process timed out or did not exit normally, so it can never be
// mistaken for a real exit code.
struct Outcome {
  int status = -1;
  QString out;
  QString err;
};

// The tool is looked for relative to the test binary's own directory, not the working directory.
QString velmoPath() {
  return QDir(QCoreApplication::applicationDirPath())
      .filePath(QStringLiteral("../tools/velmo/velmo"));
}

// On a timeout of 60 seconds the default Outcome comes back with status -1 and empty output.
Outcome velmo(const QStringList& args) {
  QProcess process;
  process.start(velmoPath(), args);
  Outcome run;
  if (!process.waitForFinished(60'000)) return run;
  // A crash reports -1 instead of whatever exit code Qt has at hand.
  run.status = process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
  run.out = QString::fromUtf8(process.readAllStandardOutput());
  run.err = QString::fromUtf8(process.readAllStandardError());
  return run;
}

TEST(VelmoBook, PrintsTheSheetOrSaysWhatIsWrong) {
  if (!QFileInfo(velmoPath()).isExecutable()) GTEST_SKIP() << "velmo is not built";
  QTemporaryDir dir;
  ASSERT_TRUE(demo::writeBookData(dir.path(), keys(), BookUnit{}).ok);
  const QString db = QDir(dir.path()).filePath(QStringLiteral("LHC_216901_2019.s3db"));

  // Group 1/a/1/2 has area 0.8 in keys(), so its printed sheet must show that area.
  Outcome ok = velmo({QStringLiteral("book"), db, QStringLiteral("1"), QStringLiteral("a"),
                      QStringLiteral("1"), QStringLiteral("2")});
  EXPECT_EQ(ok.status, 0) << ok.err.toStdString();
  EXPECT_TRUE(ok.out.contains(QStringLiteral("LHC: ")) && ok.out.contains(QStringLiteral("216901")))
      << ok.out.toStdString();
  // The word boundary and the trailing newline make the pattern match "Plocha PS:" followed only
  // by 0.8 on that line, so for example 0.85 does not pass.
  EXPECT_TRUE(ok.out.contains(QRegularExpression(QStringLiteral("\\bPlocha PS: +0\\.8\n"))))
      << ok.out.toStdString();
  EXPECT_TRUE(ok.out.contains(QStringLiteral("Etáž 1"))) << ok.out.toStdString();
  EXPECT_TRUE(ok.out.contains(QStringLiteral("celkem"))) << ok.out.toStdString();

  struct Case {
    QStringList args;
    int status;
  };
  // Expected exit statuses: 3 when a key finds no group (group 9, or compartment "x"), and 2 when
  // too few codes are given.
  const Case cases[] = {
      {{QStringLiteral("1"), QStringLiteral("a"), QStringLiteral("1"), QStringLiteral("9")}, 3},
      {{QStringLiteral("x"), QStringLiteral("a"), QStringLiteral("1"), QStringLiteral("1")}, 3},
      {{QStringLiteral("1"), QStringLiteral("a")}, 2},
  };
  // Each case runs against the same written database, with the "book" command and the path put in
  // front of its codes.
  for (const Case& c : cases) {
    Outcome r = velmo(QStringList{QStringLiteral("book"), db} + c.args);
    EXPECT_EQ(r.status, c.status) << c.args.join(u' ').toStdString() << r.err.toStdString();
  }
  // A path that does not exist must end with status 1.
  EXPECT_EQ(velmo({QStringLiteral("book"), db + QStringLiteral(".missing"), QStringLiteral("1"),
                   QStringLiteral("a"), QStringLiteral("1"), QStringLiteral("1")})
                .status,
            1);
  // Not a database at all.
  const QString text = QDir(dir.path()).filePath(QStringLiteral("ULT_Dreviny.txt"));
  // The volume-table species list is one of the written files and exists, but it is text and not a
  // database, so it must also give status 1.
  EXPECT_EQ(velmo({QStringLiteral("book"), text, QStringLiteral("1"), QStringLiteral("a"),
                   QStringLiteral("1"), QStringLiteral("1")})
                .status,
            1);
}

}  // namespace
}  // namespace velmo::test
