// The index file of a topology table and the look-up of an object's row:
// building, stale indexes, bad numbers. Every fixture is made in the test.

#include "dbftables/TopolDBFTable.h"

#include "DbfTestSupport.h"
#include "TestSupport.h"

#include <gtest/gtest.h>

#include <QFileInfo>
#include <QTemporaryDir>

namespace velmo {
namespace {

using test::RawDbf;
using test::RawField;

const std::vector<RawField> kFields = {{"CISLO", 'N', 12}, {"NAZEV", 'C', 10}};

class Index : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(dir_.isValid());
    table_ = dir_.filePath(QStringLiteral("P0012.DBF"));
    index_ = dir_.filePath(QStringLiteral("P0012.IND"));
    other_ = dir_.filePath(QStringLiteral("L0003.DBF"));
    element_ = Create<TTopolDBFTable>();
  }
  void Write(const QString& path, const std::vector<std::vector<QByteArray>>& rows) {
    test::WriteFile(path, RawDbf(kFields, rows));
  }
  QString Name() { return element_->GetFieldAsString(QStringLiteral("NAZEV")); }

  QTemporaryDir dir_;
  QString table_;
  QString index_;
  QString other_;
  Owned<TTopolDBFTable> element_;
  test::CapturedMessages messages_;
};

TEST_F(Index, HoldsTheRecordOfEachNumberAtFourTimesTheNumber) {
  Write(table_, {{"3", "tri"}, {"1", "jedna"}});
  ASSERT_TRUE(element_->SetForNameCislo(table_, 1));
  EXPECT_EQ(Name(), QStringLiteral("jedna"));
  EXPECT_EQ(element_->LastRecNo, 2);
  const QByteArray expected = QByteArray::fromHex(
      "ffffffff"
      "02000000"
      "ffffffff"
      "01000000");
  EXPECT_EQ(test::ReadFile(index_), expected);
  ASSERT_TRUE(element_->SetRecordForCislo(3));
  EXPECT_EQ(Name(), QStringLiteral("tri"));
  EXPECT_TRUE(messages_.texts().empty());
}

TEST_F(Index, BadNumbersNeverAddressTheIndex) {
  Write(table_, {{"0", "nula"},
                 {"-5", "zaporne"},
                 {"500001", "moc"},
                 {"4000000000", "obr"},
                 {"abc", "text"},
                 {"", "prazdne"},
                 {"12.5", "pul"},
                 {"7.00", "sedm"},
                 {"500000", "posledni"}});
  ASSERT_TRUE(element_->SetForName(table_));
  ASSERT_TRUE(element_->SetRecordForCislo(7));
  EXPECT_EQ(Name(), QStringLiteral("sedm"));
  ASSERT_TRUE(element_->SetRecordForCislo(500000));
  EXPECT_EQ(Name(), QStringLiteral("posledni"));
  // Only 1…500000 are entries: the file is 4·(500000 + 1) bytes at most.
  EXPECT_EQ(QFileInfo(index_).size(), 4 * 500001);
  for (int32_t n : {0, -5, 500001, INT32_MAX, INT32_MIN, 12, 13}) {
    EXPECT_FALSE(element_->SetRecordForCislo(n)) << n;
  }
  // Look-ups of numbers without a row never rebuilt anything.
  EXPECT_EQ(element_->GetShortTableName(), QStringLiteral("P0012"));
}

TEST_F(Index, AnAbsentObjectIsNoRowNotARebuild) {
  Write(table_, {{"1", "jedna"}, {"2", "dve"}});
  ASSERT_TRUE(element_->SetForNameCislo(table_, 1));
  const QByteArray built = test::ReadFile(index_);
  ASSERT_EQ(built.size(), 12);
  // Numbers the index does not list, inside it or past its end, have no
  // row; nothing is rebuilt or written.
  auto fresh = Create<TTopolDBFTable>();
  EXPECT_TRUE(fresh->SetForName(table_));
  for (int32_t n : {0, 3, 9, 600, 500000}) {
    EXPECT_FALSE(fresh->SetRecordForCislo(n)) << n;
    EXPECT_FALSE(fresh->FNewIndexFile()) << n;
    EXPECT_FALSE(fresh->FWrongDB) << n;
  }
  EXPECT_EQ(test::ReadFile(index_), built);
  ASSERT_TRUE(fresh->SetRecordForCislo(2));
}

TEST_F(Index, ReorderedRecordsAreFoundAfterOneRebuild) {
  Write(table_, {{"1", "jedna"}, {"2", "dve"}, {"3", "tri"}});
  ASSERT_TRUE(element_->SetForNameCislo(table_, 2));
  // Another program sorts the table: the index now names wrong records.
  Write(table_, {{"3", "tri"}, {"2", "dve"}, {"1", "jedna"}});
  auto fresh = Create<TTopolDBFTable>();
  ASSERT_TRUE(fresh->SetForNameCislo(table_, 1));
  EXPECT_EQ(fresh->GetFieldAsString(QStringLiteral("NAZEV")), QStringLiteral("jedna"));
  EXPECT_EQ(fresh->LastRecNo, 3);
  EXPECT_TRUE(fresh->FNewIndexFile());
  EXPECT_FALSE(fresh->FWrongDB);
  ASSERT_TRUE(fresh->SetRecordForCislo(3));
  EXPECT_EQ(fresh->LastRecNo, 1);
  // Sorted again while in use: this element rebuilt this table's index once
  // already, so a wrong row is only "no row".
  Write(table_, {{"1", "jedna"}, {"2", "dve"}, {"3", "tri"}});
  EXPECT_FALSE(fresh->SetRecordForCislo(3));
  EXPECT_TRUE(fresh->FWrongDB);
  ASSERT_TRUE(fresh->SetRecordForCislo(2));
  EXPECT_EQ(fresh->GetFieldAsString(QStringLiteral("NAZEV")), QStringLiteral("dve"));
  // Another table of the same element still gets its own rebuild.
  Write(other_, {{"5", "pet"}, {"6", "sest"}});
  test::WriteFile(dir_.filePath(QStringLiteral("L0003.IND")), QByteArray::fromHex("ffffffff"
                                                                                  "ffffffff"
                                                                                  "ffffffff"
                                                                                  "ffffffff"
                                                                                  "ffffffff"
                                                                                  "02000000"
                                                                                  "01000000"));
  ASSERT_TRUE(fresh->SetForNameCislo(other_, 5));
  EXPECT_EQ(fresh->GetFieldAsString(QStringLiteral("NAZEV")), QStringLiteral("pet"));
  EXPECT_TRUE(messages_.texts().empty());
}

TEST_F(Index, RecordsAppendedByAnotherProgramAreIndexedWhenTheIndexIsRead) {
  Write(table_, {{"1", "jedna"}});
  ASSERT_TRUE(element_->SetForNameCislo(table_, 1));
  Write(table_, {{"1", "jedna"}, {"8", "osm"}});
  auto fresh = Create<TTopolDBFTable>();
  ASSERT_TRUE(fresh->SetForNameCislo(table_, 8));
  EXPECT_EQ(fresh->GetFieldAsString(QStringLiteral("NAZEV")), QStringLiteral("osm"));
}

TEST_F(Index, DeletedRecordsAndDuplicatesFollowTheTable) {
  test::WriteFile(table_, RawDbf(kFields, {{"4", "stary"}, {"4", "novy"}, {"5", "smazany"}},
                                 kDbfLanguageDriverCp1250, {false, false, true}));
  ASSERT_TRUE(element_->SetForNameCislo(table_, 4));
  EXPECT_EQ(Name(), QStringLiteral("novy"));  // the later record wins
  EXPECT_FALSE(element_->SetRecordForCislo(5));
}

TEST_F(Index, AHostileIndexFileIsReadOnlyAsFarAsNumbersGo) {
  Write(table_, {{"2", "dve"}});
  // 10 MB of entries that all name record 2 of a table of one, and garbage
  // at the end.
  QByteArray big(10 << 20, '\0');
  for (qsizetype i = 0; i + 4 <= big.size(); i += 4) big[i] = 2;
  big += "xyz";
  test::WriteFile(index_, big);
  ASSERT_TRUE(element_->SetForNameCislo(table_, 2));  // found after a rebuild
  EXPECT_EQ(Name(), QStringLiteral("dve"));
  EXPECT_EQ(test::ReadFile(index_).size(), 12);
  EXPECT_FALSE(element_->SetRecordForCislo(2000000));
  // An index naming negative and huge records.
  test::WriteFile(index_, QByteArray::fromHex("00000080"
                                              "ffffff7f"
                                              "01000000"));
  auto fresh = Create<TTopolDBFTable>();
  EXPECT_FALSE(fresh->SetForNameCislo(table_, 1));
  ASSERT_TRUE(fresh->SetRecordForCislo(2));
  EXPECT_EQ(fresh->GetFieldAsString(QStringLiteral("NAZEV")), QStringLiteral("dve"));
}

TEST_F(Index, AnIndexThatCannotBeWrittenStillServes) {
  Write(table_, {{"1", "jedna"}});
  // A directory where the index file should be: it cannot be written.
  ASSERT_TRUE(QDir(dir_.path()).mkdir(QStringLiteral("P0012.IND")));
  ASSERT_TRUE(element_->SetForNameCislo(table_, 1));
  EXPECT_EQ(Name(), QStringLiteral("jedna"));
  ASSERT_FALSE(messages_.texts().empty());
  EXPECT_TRUE(messages_.texts()[0].startsWith(QStringLiteral("Index ")));
}

TEST_F(Index, ATableWhoseRecordsCannotBeReadIsReported) {
  // The header promises three records; the file holds one and a half.
  QByteArray bytes = RawDbf(kFields, {{"1", "jedna"}, {"2", "dve"}, {"3", "tri"}});
  bytes.chop(25);
  test::WriteFile(table_, bytes);
  ASSERT_TRUE(element_->SetForName(table_));
  EXPECT_EQ(element_->GetRecordCount(), 1);
  ASSERT_TRUE(element_->SetRecordForCislo(1));
  EXPECT_FALSE(element_->SetRecordForCislo(2));
}

TEST(IndexFile, EntriesAreWrittenInPlaceWithGapsMeaningNoRecord) {
  QTemporaryDir dir;
  const QString path = dir.filePath(QStringLiteral("X.IND"));
  test::WriteFile(path, QByteArray::fromHex("ffffffff"
                                            "05000000"
                                            "0102"));  // a torn tail
  ASSERT_TRUE(TopolIndex::WriteEntry(path, 4, 9));
  EXPECT_EQ(test::ReadFile(path), QByteArray::fromHex("ffffffff"
                                                      "05000000"
                                                      "ffffffff"
                                                      "ffffffff"
                                                      "09000000"));
  EXPECT_FALSE(TopolIndex::WriteEntry(path, 0, 1));
  EXPECT_FALSE(TopolIndex::WriteEntry(path, 500001, 1));
  const TopolIndex index = TopolIndex::FromBytes(test::ReadFile(path));
  EXPECT_EQ(index.RecordOf(1), 5);
  EXPECT_EQ(index.RecordOf(2), TopolIndex::kNoRecord);
  EXPECT_EQ(index.RecordOf(4), 9);
  EXPECT_EQ(index.RecordOf(5), TopolIndex::kNoRecord);
  EXPECT_EQ(index.RecordOf(0), TopolIndex::kNoRecord);
}

}  // namespace
}  // namespace velmo
