// The SQLite wrapper: open modes, bound parameters, columns by name and
// errors as values.

#include "platform/Sqlite.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFileInfo>
#include <QTemporaryDir>

namespace velmo::test {
namespace {

using platform::SqlDatabase;
using platform::SqlType;

// A missing file fails to open in both ReadOnly and ReadWrite, with a non-empty message, and the
// exists check after each attempt shows that a failed open leaves no file behind.
TEST(Sqlite, OpenModes) {
  QTemporaryDir dir;
  const QString file = QDir(dir.path()).filePath(QStringLiteral("a.s3db"));
  for (auto mode : {SqlDatabase::Mode::ReadOnly, SqlDatabase::Mode::ReadWrite}) {
    auto db = SqlDatabase::open(file, mode);
    EXPECT_FALSE(db.ok());
    EXPECT_FALSE(db.error().message.isEmpty());
    EXPECT_FALSE(QFileInfo::exists(file));
  }
  // Only ReadWriteCreate makes the file; the table and row are needed so the read-only handle
  // below has something to write into.
  auto created = SqlDatabase::open(file, SqlDatabase::Mode::ReadWriteCreate);
  ASSERT_TRUE(created.ok());
  ASSERT_FALSE(
      created->executeScript(QStringLiteral("CREATE TABLE t (a); INSERT INTO t VALUES (1);")));
  auto readOnly = SqlDatabase::open(file, SqlDatabase::Mode::ReadOnly);
  ASSERT_TRUE(readOnly.ok());
  // execute returns an optional error, so a value here means the insert failed; its message
  // carries the database's own text about being read-only.
  auto write = readOnly->execute(QStringLiteral("INSERT INTO t VALUES (2)"));
  ASSERT_TRUE(write);
  EXPECT_TRUE(write->message.contains(QStringLiteral("readonly")));
}

TEST(Sqlite, BindsByNameAndReadsColumnsByName) {
  QTemporaryDir dir;
  auto db = SqlDatabase::open(QDir(dir.path()).filePath(QStringLiteral("b.s3db")),
                              SqlDatabase::Mode::ReadWriteCreate);
  ASSERT_TRUE(db.ok());
  ASSERT_FALSE(db->executeScript(QStringLiteral("CREATE TABLE t (Kod, Popis TEXT, N REAL);")));
  // Parameter names bind with or without the leading colon (":k" and "p"); the quotes and comment
  // marker arrive intact because they are bound values, not SQL text.
  ASSERT_FALSE(db->execute(QStringLiteral("INSERT INTO t VALUES (:k, :p, :n)"),
                           {{QStringLiteral(":k"), int64_t{7}},
                            {QStringLiteral("p"), QStringLiteral("Žluťoučký \"kůň\"'; --")},
                            {QStringLiteral(":n"), 2.5}}));
  // Here Kod and N get text, and Popis gets a null QString, which the reads below show is stored
  // as empty text, not NULL.
  ASSERT_FALSE(db->execute(QStringLiteral("INSERT INTO t VALUES (:k, :p, :n)"),
                           {{QStringLiteral(":k"), QStringLiteral(" 12 ")},
                            {QStringLiteral(":p"), QString()},
                            {QStringLiteral(":n"), QStringLiteral("3,75")}}));
  ASSERT_FALSE(
      db->execute(QStringLiteral("INSERT INTO t VALUES (:k, NULL, :n)"),
                  {{QStringLiteral(":k"), QStringLiteral("x1")}, {QStringLiteral(":n"), 4.0}}));
  auto s = db->prepare(QStringLiteral("SELECT * FROM t"));
  ASSERT_TRUE(s.ok());
  ASSERT_TRUE(s->next().value());
  // Column names are matched without regard to case: "kod", "KOD" and "Kod" all find Kod.
  EXPECT_EQ(s->type(u"kod"), SqlType::Integer);
  EXPECT_EQ(s->integer(u"KOD"), 7);
  EXPECT_EQ(s->text(u"popis"), QStringLiteral("Žluťoučký \"kůň\"'; --"));
  EXPECT_EQ(s->real(u"n"), 2.5);
  // text on a REAL column gives its written form, 2.5 as "2.5".
  EXPECT_EQ(s->text(u"N"), QStringLiteral("2.5"));
  // An unknown column gives index -1 and an empty text rather than an error.
  EXPECT_EQ(s->columnIndex(u"missing"), -1);
  EXPECT_EQ(s->text(u"missing"), QString());
  ASSERT_TRUE(s->next().value());
  EXPECT_EQ(s->type(u"Kod"), SqlType::Text);
  EXPECT_EQ(s->integer(u"Kod"), 12);            // blanks around a number allowed
  EXPECT_EQ(s->type(u"Popis"), SqlType::Text);  // the empty text is not NULL
  EXPECT_EQ(s->real(u"N"), 3.75);               // a decimal comma read as a number
  ASSERT_TRUE(s->next().value());
  // integer gives nullopt when the stored text "x1" is not a number.
  EXPECT_EQ(s->integer(u"Kod"), std::nullopt);
  EXPECT_TRUE(s->isNull(u"Popis"));
  EXPECT_EQ(s->integer(u"N"), 4);  // a whole real
  // next yields false once the rows are used up.
  EXPECT_FALSE(s->next().value());
}

TEST(Sqlite, ErrorsAreValuesWithTheDatabaseMessage) {
  auto db = SqlDatabase::open(QStringLiteral(":memory:"), SqlDatabase::Mode::ReadWriteCreate);
  ASSERT_TRUE(db.ok());
  auto bad = db->prepare(QStringLiteral("SELECT * FROM nowhere"));
  ASSERT_FALSE(bad.ok());
  EXPECT_TRUE(bad.error().message.contains(QStringLiteral("no such table: nowhere")));
  // One statement at a time: what follows the first is refused, not run.
  auto two = db->prepare(QStringLiteral("SELECT 1; DROP TABLE x"));
  EXPECT_FALSE(two.ok());
  // A trailing semicolon followed only by blanks still counts as one statement.
  EXPECT_TRUE(db->prepare(QStringLiteral("SELECT 1;  \n")).ok());
  // A parameter the statement does not hold.
  auto s = db->prepare(QStringLiteral("SELECT :a"));
  ASSERT_TRUE(s.ok());
  // bind follows the same convention as execute: a value when it fails, as for ":b", which the
  // statement does not hold.
  EXPECT_TRUE(s->bind(u":b", int64_t{1}));
  EXPECT_FALSE(s->bind(u":a", int64_t{1}));
  // A failing step.
  ASSERT_FALSE(
      db->executeScript(QStringLiteral("CREATE TABLE u (a UNIQUE); INSERT INTO u VALUES (1);")));
  auto dup = db->execute(QStringLiteral("INSERT INTO u VALUES (:a)"),
                         {{QStringLiteral(":a"), int64_t{1}}});
  ASSERT_TRUE(dup);
  EXPECT_TRUE(dup->message.contains(QStringLiteral("UNIQUE")));
  // hasTable ignores case, and a name carrying a quote and SQL text finds nothing.
  EXPECT_TRUE(db->hasTable(QStringLiteral("U")));
  EXPECT_FALSE(db->hasTable(QStringLiteral("u' OR 1=1 --")));
}

}  // namespace
}  // namespace velmo::test
