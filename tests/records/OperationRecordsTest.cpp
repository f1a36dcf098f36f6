// Operation records in the plan database; the sqlite3 command-line tool
// reads back what was stored.

#include "records/OperationRecords.h"

#include "platform/Sqlite.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>

namespace velmo::test {
namespace {

using platform::SqlDatabase;

// The sqlite3 tool's output for a query, or a null string without the tool.
QString sqlite3(const QString& database, const QString& sql) {
  // Unlike the read-only check in the book test, the tool is run without -readonly here, and every
  // query below only reads.
  const QString tool = QStandardPaths::findExecutable(QStringLiteral("sqlite3"));
  if (tool.isEmpty()) return {};
  QProcess p;
  p.start(tool, {QStringLiteral("-batch"), database, sql});
  if (!p.waitForFinished(30'000)) return {};
  return QString::fromUtf8(p.readAllStandardOutput());
}

// The fixture database holds only the lhc table. The evidence table read back below is therefore
// the one the records code created itself.
class OperationRecords : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(dir_.isValid());
    file_ = QDir(dir_.path()).filePath(QStringLiteral("LHC_123456_2020.s3db"));
    auto db = SqlDatabase::open(file_, SqlDatabase::Mode::ReadWriteCreate);
    ASSERT_TRUE(db.ok());
    ASSERT_FALSE(db->executeScript(QStringLiteral("CREATE TABLE lhc (LHC_KOD);")));
  }
  // The context fields are the file, unit, year, compartment 7, sub-compartment a, stand 1, and
  // the stand group given by the caller.
  TEvidenceKontext context(const QString& psk) const {
    return {file_,
            QStringLiteral("123456"),
            QStringLiteral("2020"),
            QStringLiteral("7"),
            QStringLiteral("a"),
            QStringLiteral("1"),
            psk};
  }
  QTemporaryDir dir_;
  QString file_;
};

TEST_F(OperationRecords, ListAddAndHeading) {
  auto records = TEvidence::otevri(context(QStringLiteral("1")));
  ASSERT_TRUE(records.ok()) << records.error().message.toStdString();
  EXPECT_EQ(records->Kontext().Nadpis(), QStringLiteral("LHC 123456(2020) - 7/a/1/1"));
  // A group without records: no rows, so the grid shows its ten empty ones.
  EXPECT_EQ(records->PocetZaznamu().value() + TEvidence::kVolneRadky, 10);
  EXPECT_TRUE(records->Zaznamy().value().empty());

  // Without a chosen operation nothing is stored.
  TNovyZaznam input;
  input.Etaz = QStringLiteral("1");
  // An input without a chosen operation is not an error: the call succeeds with no ID, and nothing
  // is stored.
  EXPECT_FALSE(records->Pridej(input).value().has_value());
  EXPECT_EQ(records->PocetZaznamu().value(), 0);

  // The operation is chosen by its index in SeznamVykonu. Its stored number and sub-number come
  // from that entry's text ("25", "1"). The note, with its quotes and SQL text, must come back
  // unchanged.
  input.Vykon = 12;  // "25 - První prořezávka řezem - s použití mechanizmů"
  input.DruhVykonu = QStringLiteral("P");
  input.Drevina = QStringLiteral("SM");
  input.Plocha = QStringLiteral("0,5");
  input.Poznamka = QStringLiteral("it's \"quoted\"; DROP TABLE evidence; --");
  auto id = records->Pridej(input, QDate(2024, 5, 17));
  ASSERT_TRUE(id.ok()) << id.error().message.toStdString();
  ASSERT_TRUE(id.value().has_value());
  auto list = records->Zaznamy();
  ASSERT_TRUE(list.ok());
  ASSERT_EQ(list->size(), 1u);
  const TEvidenceZaznam& z = list->front();
  EXPECT_EQ(z.ID, *id.value());
  // The date is given explicitly, so the shown date is fixed and follows the locale's short
  // format.
  EXPECT_EQ(z.datum, QLocale().toString(QDate(2024, 5, 17), QLocale::ShortFormat));
  EXPECT_EQ(z.vykon, QStringLiteral("25"));
  EXPECT_EQ(z.podvykon, QStringLiteral("1"));
  EXPECT_EQ(z.popis, QStringLiteral("25 - První prořezávka řezem - s použití mechanizmů"));
  EXPECT_EQ(z.poznamka, input.Poznamka);
  // The area comes back exactly as typed, decimal comma included.
  EXPECT_EQ(z.plocha, QStringLiteral("0,5"));
  EXPECT_EQ(z.psk, QStringLiteral("1"));
  EXPECT_EQ(SeznamVykonu().size(), 29u);
  EXPECT_EQ(SeznamVykonu().back().text, QStringLiteral("111 - Těžba - ostatní"));

  // Stored as text, in the table as created; read back by an independent
  // reader.
  const QString stored = sqlite3(
      file_,
      QStringLiteral("SELECT typeof(vykon), typeof(plocha), vykon, podvykon, psk FROM evidence"));
  if (!stored.isNull()) {
    EXPECT_EQ(stored, QStringLiteral("text|text|25|1|1\n"));
  }
  // SQLite records the create statement as "CREATE TABLE" followed by the rest, without "IF NOT
  // EXISTS". The expected text is built from kCreateTable in that form.
  const QString schema =
      sqlite3(file_, QStringLiteral("SELECT sql FROM sqlite_master WHERE name = 'evidence'"));
  if (!schema.isNull()) {
    EXPECT_EQ(schema.trimmed(), TEvidence::kCreateTable()
                                    .sliced(QStringLiteral("create table if not exists ").size())
                                    .prepend(QStringLiteral("CREATE TABLE ")));
  }
}

// Deleting is limited to the object's own stand group. The typed ID, blanks trimmed, must be a
// whole number, or the result is NeniCislo, as for "1 OR 1=1" and an empty string.
TEST_F(OperationRecords, DeleteOnlyWithinTheStandGroupAndReportBadInput) {
  auto mine = TEvidence::otevri(context(QStringLiteral("1")));
  auto other = TEvidence::otevri(context(QStringLiteral("2")));
  ASSERT_TRUE(mine.ok() && other.ok());
  TNovyZaznam input;
  input.Vykon = 0;
  // Operation index 0 is a chosen operation, so both records are stored and their IDs exist.
  const int64_t myId = *mine->Pridej(input).value();
  const int64_t otherId = *other->Pridej(input).value();

  using Smazani = TEvidence::Smazani;
  struct Case {
    QString typed;
    Smazani expected;
  };
  // The cases run in order: the last one repeats the ID the one before it deleted, so it must find
  // nothing.
  const Case cases[] = {
      {QString::number(otherId), Smazani::Nenalezeno},  // another group's record stays
      {QStringLiteral("abc"), Smazani::NeniCislo},
      {QStringLiteral("1 OR 1=1"), Smazani::NeniCislo},
      {QString(), Smazani::NeniCislo},
      {QStringLiteral("999"), Smazani::Nenalezeno},
      {QStringLiteral(" %1 ").arg(myId), Smazani::Smazano},
      {QString::number(myId), Smazani::Nenalezeno},  // already gone
  };
  for (const Case& c : cases) {
    auto result = mine->Smaz(c.typed);
    ASSERT_TRUE(result.ok()) << result.error().message.toStdString();
    EXPECT_EQ(result.value(), c.expected) << c.typed.toStdString();
  }
  EXPECT_EQ(mine->PocetZaznamu().value(), 0);
  EXPECT_EQ(other->PocetZaznamu().value(), 1);

  // Database errors come back as errors, with the database's message.
  ASSERT_FALSE(SqlDatabase::open(file_, SqlDatabase::Mode::ReadWrite)
                   ->executeScript(QStringLiteral("DROP TABLE evidence;")));
  auto failed = mine->Smaz(QString::number(otherId));
  ASSERT_FALSE(failed.ok());
  EXPECT_TRUE(failed.error().message.contains(QStringLiteral("evidence")));
  EXPECT_FALSE(mine->PocetZaznamu().ok());

  // A database that does not exist is not created.
  TEvidenceKontext missing = context(QStringLiteral("1"));
  // Opening a database file that does not exist fails, and afterwards the file still does not
  // exist.
  missing.Soubor = QDir(dir_.path()).filePath(QStringLiteral("LHC_1_2000.s3db"));
  EXPECT_FALSE(TEvidence::otevri(missing).ok());
  EXPECT_FALSE(QFileInfo::exists(missing.Soubor));
}

}  // namespace
}  // namespace velmo::test
