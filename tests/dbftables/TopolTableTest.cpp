// The attribute table element: making tables current, field access by name,
// creating tables, appending, transfers, and the write-through from
// registered topology objects.

#include "dbftables/TableCreation.h"
#include "dbftables/TopolDBFTable.h"
#include "dbftables/TopolRegisters.h"
#include "dbftables/TransferScript.h"

#include "framework/DynamicProperties.h"
#include "framework/Values.h"
#include "persistence/ModelFile.h"

#include "DbfTestSupport.h"
#include "GoldenListing.h"
#include "TestSupport.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFileInfo>
#include <QTemporaryDir>

namespace velmo {
namespace {

using test::RawDbf;
using test::RawField;

// Tests TTopolDBFTable and the table-creation helpers against small DBF files written into a
// temporary directory for each test. The fixture writes a two-row table at the name
// GetDBFNameForTopolObject gives for the block directory, 'P' and 12, and creates a fresh element.
// Tests make a table current by name, by name and number or by topology object, then read or write
// fields and check the file or the captured messages. RegisteredObjects extends the fixture by
// registering an area object numbered 3 in a topology block register over the same directory, so
// that object's property reads and writes reach row CISLO 3. The last groups check class listings
// and a model saved to a file and loaded back.
const std::vector<RawField> kFields = {
    {"CISLO", 'N', 6}, {"NAZEV", 'C', 20}, {"VYMERA", 'N', 8, 2}};

// Fixture for the element tests; RegisteredObjects builds on the same directory and table.
class TopolTable : public ::testing::Test {
 protected:
  // Row 1 holds CISLO 3 and row 2 holds CISLO 1, so the tests can tell record numbers apart from
  // object numbers.
  void SetUp() override {
    ASSERT_TRUE(dir_.isValid());
    block_ = dir_.path();
    // For 'P' and 12 the name's short form is P0012, which is the prefix the field-access tests
    // use.
    table_ = GetDBFNameForTopolObject(block_, 'P', 12);
    test::WriteFile(table_, RawDbf(kFields, {{"3", "Pod Vrchem", "1.25"}, {"1", "U Lomu", "0.5"}}));
    element_ = Create<TTopolDBFTable>();
  }
  // Absolute path of a name inside the temporary directory; the file need not exist.
  QString Path(const char* name) { return dir_.filePath(QString::fromLatin1(name)); }

  QTemporaryDir dir_;
  QString block_;
  QString table_;
  Owned<TTopolDBFTable> element_;
  // Collects the messages the code under test reports, so tests can assert their count and text.
  test::CapturedMessages messages_;
};

// A failed SetForName keeps the element as it was, and a successful one opens the table read only.
TEST_F(TopolTable, TablesAreMadeCurrentByNameOrByObject) {
  EXPECT_EQ(element_->GetTableName(), QString());
  EXPECT_EQ(element_->GetRecordCount(), 0);
  EXPECT_FALSE(element_->SetForName(Path("P9999.DBF")));
  EXPECT_EQ(element_->GetTableName(), QString());  // nothing changed
  ASSERT_TRUE(element_->SetForName(table_));
  EXPECT_EQ(element_->GetTableName(), table_);
  EXPECT_TRUE(element_->GetReadOnly());
  EXPECT_EQ(element_->GetRecordCount(), 2);
  EXPECT_EQ(element_->GetShortTableName(), QStringLiteral("P0012"));
  // Either separator names the same table.
  QString backslashed = table_;
  backslashed.replace(u'/', u'\\');
  // SetForNameCislo selects the row by CISLO, so object 3 is record 1.
  ASSERT_TRUE(element_->SetForNameCislo(backslashed, 3));
  EXPECT_EQ(element_->GetRecNo(), 1);
  // Field names are matched without regard to case.
  EXPECT_EQ(element_->GetFieldAsString(QStringLiteral("nazev")), QStringLiteral("Pod Vrchem"));
  // SetForTopolObject derives the table name from block, type and number and selects the row whose
  // CISLO is the last argument; no table file exists for 13, so that call fails.
  ASSERT_TRUE(element_->SetForTopolObject(block_, 'P', 12, 1));
  EXPECT_EQ(element_->GetCislo(), 1);
  EXPECT_FALSE(element_->SetForTopolObject(block_, 'P', 13, 1));
  // Setting the Cislo property selects the row with that number, so CISLO 3 moves to record 1 and
  // AktCislo follows.
  element_->SetPropertyStringByName(QStringLiteral("Cislo"), QStringLiteral("3"));
  EXPECT_EQ(element_->GetRecNo(), 1);
  EXPECT_EQ(element_->AktCislo, 3);
  // A table that vanished is no current table any more.
  QFile::remove(table_);
  // SetForName checks that the file exists each time it is called, not only the first time.
  EXPECT_FALSE(element_->SetForName(table_));
}

// A field may carry the table's short name as a prefix, in any case; a prefix naming another table
// gives false and empty text, as an unknown field does.
TEST_F(TopolTable, FieldsByNameAndByTableDotField) {
  ASSERT_TRUE(element_->SetForNameCislo(table_, 3));
  EXPECT_TRUE(element_->FieldExists(QStringLiteral("Nazev")));
  EXPECT_TRUE(element_->FieldExists(QStringLiteral("p0012.NAZEV")));
  EXPECT_EQ(element_->GetFieldAsString(QStringLiteral("P0012.nazev")),
            QStringLiteral("Pod Vrchem"));
  EXPECT_FALSE(element_->FieldExists(QStringLiteral("P0013.NAZEV")));
  EXPECT_EQ(element_->GetFieldAsString(QStringLiteral("P0013.NAZEV")), QString());
  EXPECT_FALSE(element_->FieldExists(QStringLiteral("CHYBI")));
  EXPECT_EQ(element_->GetFieldAsString(QStringLiteral("CHYBI")), QString());
  // The same table name in another directory.
  QDir(dir_.path()).mkdir(QStringLiteral("jinde"));
  const QString elsewhere = GetDBFNameForTopolObject(Path("jinde"), 'P', 12);
  QFile::copy(table_, elsewhere);
  // Only the short name is compared, so a copy in another directory still answers to P0012; here
  // row CISLO 1 is current.
  ASSERT_TRUE(element_->SetForNameCislo(elsewhere, 1));
  EXPECT_EQ(element_->GetFieldAsString(QStringLiteral("P0012.NAZEV")), QStringLiteral("U Lomu"));
  // Numbers: text, value and whether it is whole.
  const auto area = element_->FieldAsStringAndInteger(QStringLiteral("VYMERA"));
  EXPECT_EQ(area.text, QStringLiteral("0.5"));
  EXPECT_FALSE(area.isInteger);
  const auto number = element_->FieldAsStringAndInteger(QStringLiteral("CISLO"));
  EXPECT_EQ(number.value, 1);
  EXPECT_TRUE(number.isInteger);
}

// The format works like printf with one integer conversion: %4.4d turns 3 into 0003, %-3d pads it
// on the right to width 3, %x prints it in hex and %% prints a literal percent sign.
TEST_F(TopolTable, IntegerFieldsThroughAFormat) {
  ASSERT_TRUE(element_->SetForNameCislo(table_, 3));
  const QString cislo = QStringLiteral("CISLO");
  EXPECT_EQ(element_->IntegerFieldAsFormatedString(cislo, QStringLiteral("%4.4d")),
            QStringLiteral("0003"));
  EXPECT_EQ(element_->IntegerFieldAsFormatedString(cislo, QStringLiteral("P%-3d|")),
            QStringLiteral("P3  |"));
  EXPECT_EQ(element_->IntegerFieldAsFormatedString(cislo, QStringLiteral("%x%%")),
            QStringLiteral("3%"));
  // A string conversion, two conversions, an oversized width, a lone percent sign and a precision
  // with no digits are all rejected with empty text.
  for (const char* bad : {"%s", "%d%d", "%999999999d", "%", "%.d"}) {
    EXPECT_EQ(element_->IntegerFieldAsFormatedString(cislo, QString::fromLatin1(bad)), QString())
        << bad;
  }
  // A missing field also gives empty text, whatever the format.
  EXPECT_EQ(element_->IntegerFieldAsFormatedString(QStringLiteral("CHYBI"), QStringLiteral("%d")),
            QString());
}

TEST_F(TopolTable, ATextDescriptionCreatesATableWithCislo) {
  const QString description = Path("tabulka.crt");
  test::WriteFile(description, toCp1250(QStringLiteral("; popis tabulky\n"
                                                       "NAZEV c 20\n"
                                                       "\n"
                                                       "(poznámka\n"
                                                       "VYMERA N 8 2\n"
                                                       "POZN X 10\n"
                                                       "ŠPATNĚ C\n"
                                                       "DLOUHE_JMENO_POLE C 5\n"
                                                       "OK L 1 0\n")));
  const QString created = Path("N0001.DBF");
  ASSERT_TRUE(VytvorDBDleCRT(description, created));
  DbfTable table;
  table.setTableName(created);
  ASSERT_TRUE(table.open());
  QStringList names;
  for (const DbfField& f : table.fields()) {
    names << QStringLiteral("%1 %2 %3 %4")
                 .arg(f.name, QString(QChar::fromLatin1(f.type)))
                 .arg(f.width)
                 .arg(f.decimals);
  }
  // Fields keep the order of the description, types come out upper case, and CISLO N 6 0 is
  // appended last.
  EXPECT_EQ(names, (QStringList{QStringLiteral("NAZEV C 20 0"), QStringLiteral("VYMERA N 8 2"),
                                QStringLiteral("OK L 1 0"), QStringLiteral("CISLO N 6 0")}));
  EXPECT_EQ(messages_.texts(),
            (std::vector<QString>{QStringLiteral("tabulka.crt: Spatny typ polozky, radek c.6"),
                                  QStringLiteral("tabulka.crt: Spatny radek c.7"),
                                  QStringLiteral("tabulka.crt: Spatny radek c.8")}));
  // A description of CISLO alone creates nothing.
  test::WriteFile(description, "CISLO N 6 0\n");
  // A description that gives no field besides CISLO fails and leaves no file behind.
  EXPECT_FALSE(VytvorDBDleCRT(description, Path("N0002.DBF")));
  EXPECT_FALSE(QFileInfo::exists(Path("N0002.DBF")));
  messages_.clear();
  // A missing description gives exactly one message, which starts with the text shown.
  EXPECT_FALSE(VytvorDBDleCRT(Path("chybi.crt"), Path("N0003.DBF")));
  ASSERT_EQ(messages_.texts().size(), 1u);
  EXPECT_TRUE(messages_.texts()[0].startsWith(QStringLiteral("Problém s vytvořením DBF dle ")));
}

TEST_F(TopolTable, ATemplateTableGivesItsFieldsButIsNeverReplaced) {
  // A template with NUL-padded names and bytes after the terminator.
  QByteArray bytes = RawDbf({{"NAZEV", 'C', 30}, {"KOD", 'N', 4}}, {{"x", "1"}});
  // Field descriptors start at byte 32 with an 11-byte NUL-padded name. NAZEV fills bytes 0 to 4
  // and byte 5 is its NUL, so byte 6 is past the terminator and must not become part of the name.
  bytes[32 + 6] = 'Z';  // garbage after the name's NUL
  const QString templ = Path("vzor.DBF");
  test::WriteFile(templ, bytes);
  const QString created = Path("B0007.DBF");
  ASSERT_TRUE(VytvorDBDleDBF(templ, created));
  DbfTable table;
  table.setTableName(created);
  ASSERT_TRUE(table.open());
  // The template's fields are copied in order, CISLO is appended as the third, and no records are
  // carried over.
  ASSERT_EQ(table.fields().size(), 3u);
  EXPECT_EQ(table.fields()[0].name, QStringLiteral("NAZEV"));
  EXPECT_EQ(table.fields()[0].width, 30);
  EXPECT_EQ(table.fields()[1].name, QStringLiteral("KOD"));
  EXPECT_EQ(table.fields()[2].name, QStringLiteral("CISLO"));
  EXPECT_EQ(table.recordCount(), 0);
  table.close();
  // Creating a table over its own template changes nothing.
  EXPECT_FALSE(VytvorDBDleDBF(templ, templ));
  // The target is compared with the template as a path, so ./vzor.DBF counts as the template too
  // and the file's bytes stay as they were.
  EXPECT_FALSE(VytvorDBDleDBF(templ, Path("./vzor.DBF")));
  EXPECT_EQ(test::ReadFile(templ), bytes);
  // Through the table element, the create file decides how.
  element_->SetCreateFileName(templ);
  // When the create file is a DBF, OKCreateTableFromCreateFile uses it as a template, with the
  // same refusal to overwrite it; a missing create file fails.
  EXPECT_FALSE(element_->OKCreateTableFromCreateFile(templ));
  EXPECT_EQ(test::ReadFile(templ), bytes);
  ASSERT_TRUE(element_->OKCreateTableFromCreateFile(Path("B0008.DBF")));
  element_->SetCreateFileName(Path("chybi.crt"));
  EXPECT_FALSE(element_->OKCreateTableFromCreateFile(Path("B0009.DBF")));
}

TEST_F(TopolTable, AppendingCreatesAMissingTableAndSetsTheNumber) {
  const QString description = Path("popis.txt");
  test::WriteFile(description, "NAZEV C 20\n");
  element_->SetCreateFileName(description);
  // The L3 table does not exist yet, so AddForTopolObject creates it from the create file, appends
  // a row and keeps 41 in AktCislo.
  ASSERT_TRUE(element_->AddForTopolObject(block_, 'L', 3, 41));
  EXPECT_EQ(element_->AktCislo, 41);
  // SetObjectNo writes the number into the current row, and the lookups below find rows by that
  // number.
  ASSERT_TRUE(element_->SetObjectNo(41));
  ASSERT_TRUE(element_->SetFieldAsString(QStringLiteral("NAZEV"), QStringLiteral("Průsek")));
  ASSERT_TRUE(element_->AddForTopolObject(block_, 'L', 3, 42));
  ASSERT_TRUE(element_->SetObjectNo(42));
  // Found by number through the index, by this element and a new one.
  ASSERT_TRUE(element_->SetForTopolObject(block_, 'L', 3, 41));
  EXPECT_EQ(element_->GetFieldAsString(QStringLiteral("NAZEV")), QStringLiteral("Průsek"));
  // A new element finds 42 at record 2 through the index already on disk, so it does not flag a
  // new index file.
  auto fresh = Create<TTopolDBFTable>();
  ASSERT_TRUE(fresh->SetForTopolObject(block_, 'L', 3, 42));
  EXPECT_EQ(fresh->GetRecNo(), 2);
  EXPECT_FALSE(fresh->FNewIndexFile());
  // Renumbering a row moves its index entry.
  element_->SetForTopolObject(block_, 'L', 3, 41);
  // Record 3 is appended and numbered 43. Then record 2 is renumbered from 42 to 44, after which
  // 42 is no longer found and 44 leads back to record 2.
  element_->CreateAndAppend();
  EXPECT_EQ(element_->GetRecordCount(), 3);
  ASSERT_TRUE(element_->SetObjectNo(43));
  ASSERT_TRUE(element_->SetRecordForCislo(42));
  ASSERT_TRUE(element_->SetObjectNo(44));
  EXPECT_FALSE(element_->SetRecordForCislo(42));
  ASSERT_TRUE(element_->SetRecordForCislo(44));
  EXPECT_EQ(element_->GetRecNo(), 2);
  // Without a create file nothing is appended to a missing table.
  element_->SetCreateFileName(QString());
  // With an empty create file name the missing B1 table is not created, so the append fails.
  EXPECT_FALSE(element_->AddForTopolObject(block_, 'B', 1, 1));
  EXPECT_FALSE(QFileInfo::exists(GetDBFNameForTopolObject(block_, 'B', 1)));
}

TEST_F(TopolTable, FieldsAreTransferredFromTablesPropertiesAndScripts) {
  // A target table with NAZEV, VYMERA and POZN.
  const QString target = GetDBFNameForTopolObject(block_, 'P', 20);
  // The target's single row has CISLO 9, which no transfer may overwrite.
  test::MakeTable(target,
                  {{QStringLiteral("CISLO"), 'N', 6, 0},
                   {QStringLiteral("NAZEV"), 'C', 20, 0},
                   {QStringLiteral("VYMERA"), 'N', 8, 2},
                   {QStringLiteral("POZN"), 'C', 30, 0}},
                  {{QStringLiteral("9")}});
  auto source = Create<TTopolDBFTable>();
  ASSERT_TRUE(source->SetForNameCislo(table_, 3));
  // Reopens element_ writable on the target's first row. SetForName may open the table read only,
  // so the table is closed, made writable and opened again before moving to record 1.
  auto into = [&] {
    element_->Dbf().close();
    element_->Dbf().setReadOnly(false);
    ASSERT_TRUE(element_->SetForName(target) || element_->Dbf().open());
    element_->Dbf().setReadOnly(false);
    ASSERT_TRUE(element_->Dbf().open());
    ASSERT_TRUE(element_->Dbf().moveTo(1));
  };
  // Without a script: every field of the same name but CISLO.
  into();
  // Without a script, each field that shares a name with a source field is copied except CISLO,
  // which keeps 9; POZN has no source field and gets nothing.
  element_->TransferFieldsFromDBF(source.get());
  EXPECT_EQ(element_->GetFieldAsString(QStringLiteral("NAZEV")), QStringLiteral("Pod Vrchem"));
  EXPECT_EQ(element_->GetFieldAsString(QStringLiteral("VYMERA")), QStringLiteral("1.25"));
  EXPECT_EQ(element_->GetCislo(), 9);
  // With a script: named pairs, properties, comments.
  const QString script = Path("prenos.txt");
  // Script lines in order: NAZEV to POZN, a ';' comment, a '*' property line, a lone word and a
  // pair whose source field does not exist.
  test::WriteFile(script, toCp1250(QStringLiteral("   nazev   pozn  \n"
                                                  ";vymera vymera\n"
                                                  "*Barva NAZEV\n"
                                                  "osamely\n"
                                                  "chybi POZN\n")));
  element_->SetTransferScript(script);
  EXPECT_EQ(element_->GetTransferScript(), script);
  into();
  // NAZEV is cleared first, which shows that the scripted transfer writes only POZN.
  element_->SetFieldAsString(QStringLiteral("NAZEV"), QString());
  element_->TransferFieldsFromDBF(source.get());
  EXPECT_EQ(element_->GetFieldAsString(QStringLiteral("POZN")), QStringLiteral("Pod Vrchem"));
  EXPECT_EQ(element_->GetFieldAsString(QStringLiteral("NAZEV")), QString());
  auto object = Create<TTopolAreaElement>();
  object->FBarva = 7;
  // TransferFieldsFromProperties uses the '*' line, so FBarva 7 reaches NAZEV as the text "7".
  element_->TransferFieldsFromProperties(object.get());
  EXPECT_EQ(element_->GetFieldAsString(QStringLiteral("NAZEV")), QStringLiteral("7"));
  // Dynamic properties go to the fields of their upper-cased names.
  auto attributes = Create<TDynamicProperties>();
  attributes->SetPropertyStringByName(QStringLiteral("pozn"), QStringLiteral("mokřad"));
  attributes->SetPropertyStringByName(QStringLiteral("jine"), QStringLiteral("x"));
  // "jine" has no field in the target, and the transfer goes on to set POZN.
  element_->TransferFieldsFromDynamicProperties(attributes.get());
  EXPECT_EQ(element_->GetFieldAsString(QStringLiteral("POZN")), QStringLiteral("mokřad"));
  // A missing script file unloads the script.
  element_->SetTransferScript(Path("chybi.txt"));
  EXPECT_EQ(element_->GetTransferScript(), QString());
}

// Source and target are both upper-cased, and the target is the rest of the line after the first
// word, trimmed, so "  a   b c  " gives A and B C. A lone word and an empty line give no item, but
// a ';' line becomes a comment item.
TEST(TransferScript, LinesGiveUpperCasedPairs) {
  auto container = Create<TMovedItemContainer>();
  container->SetLines({QStringLiteral("  a   b c  "), QStringLiteral("*Name   NAZEV"),
                       QStringLiteral(";x y"), QStringLiteral("alone"), QString(),
                       QStringLiteral("t ") + QString(300, u'z')});
  const std::vector<TSourTarNames*> items = container->Items();
  ASSERT_EQ(items.size(), 4u);
  EXPECT_EQ(items[0]->FSource, QStringLiteral("A"));
  EXPECT_EQ(items[0]->FTarget, QStringLiteral("B C"));
  EXPECT_TRUE(items[1]->IsProperty());
  EXPECT_EQ(items[1]->PropertyName(), QStringLiteral("NAME"));
  EXPECT_TRUE(items[2]->IsComment());
  EXPECT_EQ(items[3]->FTarget.size(), 254);  // 255 characters after the source, blank trimmed
}

TEST(FieldDefinitions, TypesAndTableCreation) {
  struct Case {
    char type;
    uint16_t size;
    uint16_t decimals;
    const char* sql;
    TDbFieldType library;
  };
  // N maps to ftFloat with decimals and to ftInteger without them; M has no SQL type and maps to
  // ftUnknown.
  for (const Case& c : {Case{'C', 20, 0, "char(20)", TDbFieldType::ftString},
                        Case{'D', 8, 0, "date", TDbFieldType::ftDate},
                        Case{'L', 1, 0, "boolean", TDbFieldType::ftBoolean},
                        Case{'N', 8, 2, "decimal(8,2)", TDbFieldType::ftFloat},
                        Case{'N', 6, 0, "decimal(6,0)", TDbFieldType::ftInteger},
                        Case{'M', 10, 0, "", TDbFieldType::ftUnknown}}) {
    auto def = Create<TFieldDefElement>();
    def->FdbType = c.type;
    def->FdbSize = c.size;
    def->FdbDecimal = c.decimals;
    EXPECT_EQ(def->GetSQLType(), QString::fromLatin1(c.sql));
    EXPECT_EQ(def->GetDB_DBType(), c.library);
  }
  QTemporaryDir dir;
  // CreateTable takes its fields from the owner's field-definition elements and uses each
  // element's name as the field name; the non-ASCII NÁZEV reads back unchanged.
  auto definitions = Create<TOwnerEntity>();
  auto nameOwned = Create<TFieldDefElement>(QStringLiteral("NÁZEV"));
  auto* name = nameOwned.get();
  name->FdbType = 'C';
  name->FdbSize = 12;
  definitions->AddElement(std::move(nameOwned));
  const QString path = dir.filePath(QStringLiteral("T.DBF"));
  QString error;
  ASSERT_TRUE(CreateTable(path, *definitions, &error)) << error.toStdString();
  DbfTable table;
  table.setTableName(path);
  ASSERT_TRUE(table.open());
  ASSERT_EQ(table.fields().size(), 1u);
  EXPECT_EQ(table.fields()[0].name, QStringLiteral("NÁZEV"));
}

// ---- registered topology objects and their rows ------------------------------------------

class RegisteredObjects : public TopolTable {
 protected:
  // Registers area 3 of kind 12 in a topology block register for the fixture's directory; type P
  // with kind 12 leads to the fixture's P0012 table, whose row CISLO 3 is "Pod Vrchem".
  void SetUp() override {
    TopolTable::SetUp();
    model_ = Create<TRegister>();
    TBlockRegister* block =
        model_->GetAndCreateBlockRegister(block_, QStringLiteral("TTopolBlockRegister"));
    ASSERT_NE(dynamic_cast<TTopolBlockRegister*>(block), nullptr);
    // release() takes the object out of its Owned wrapper; the fixture keeps only the raw pointer,
    // which it passes to RegisterObject.
    area_ = Create<TTopolAreaElement>().release();
    area_->FCislo = 3;
    area_->FDruh = 12;
    auto* ring = Create<TAreaElement>().release();
    ring->AddXY(0, 0);
    ring->AddXY(0, 10);
    ring->AddXY(10, 10);
    ring->RecalculateRect();
    area_->SetGeometry(ring);
    ASSERT_TRUE(block->RegisterObject(area_));
    // The 'P' object register gives the owner element for number 3.
    auto* reg = dynamic_cast<TTopolObjectRegister*>(block->FindObjectRegister('P'));
    ASSERT_NE(reg, nullptr);
    owner_ = reg->Get(3);
  }
  Owned<TRegister> model_;
  TTopolAreaElement* area_ = nullptr;
  TElement* owner_ = nullptr;
};

// The owner's name is type and number, then kind after a colon. The object's table element is
// opened read only and selects record 1 for the object.
TEST_F(RegisteredObjects, OwnersAreNamedAndTheTableIsTheRegisters) {
  EXPECT_EQ(owner_->GetName(), QStringLiteral("P3:12"));
  auto* table = dynamic_cast<TTopolDBFTable*>(area_->GetDBFTable());
  ASSERT_NE(table, nullptr);
  EXPECT_TRUE(table->GetReadOnly());
  EXPECT_EQ(area_->GetDBFName(), table_);
  EXPECT_EQ(area_->GetPropertyStringByName(QStringLiteral("DBFName")), table_);
  EXPECT_TRUE(table->SetForTopolEntity(area_));
  EXPECT_EQ(table->GetRecNo(), 1);
}

TEST_F(RegisteredObjects, ReadAndWriteTheirRowByName) {
  EXPECT_EQ(area_->GetPropertyStringByName(QStringLiteral("NAZEV")), QStringLiteral("Pod Vrchem"));
  EXPECT_EQ(area_->GetPropertyStringByName(QStringLiteral("P0012.VYMERA")), QStringLiteral("1.25"));
  EXPECT_DOUBLE_EQ(area_->GetPropertyFloatByName(QStringLiteral("VYMERA")), 1.25);
  area_->SetPropertyStringByName(QStringLiteral("NAZEV"), QStringLiteral("Nad Potokem"));
  // Each write goes through the object's row and reports nothing when it succeeds.
  area_->SetPropertyFloatByName(QStringLiteral("VYMERA"), 2.5);
  EXPECT_TRUE(messages_.texts().empty());
  EXPECT_EQ(area_->GetPropertyStringByName(QStringLiteral("NAZEV")), QStringLiteral("Nad Potokem"));
  // The table is read only again between writes, and other readers see it.
  EXPECT_TRUE(area_->GetDBFTable()->GetReadOnly());
  // ogrinfo from GDAL reads the file on its own, which shows the writes reached the disk. VYMERA
  // has 2 decimals, so 2.5 is stored as 2.50, and row 2 is left unchanged.
  const test::ToolRun run =
      test::RunTool("ogrinfo", {QStringLiteral("-ro"), QStringLiteral("-al"), table_});
  ASSERT_EQ(run.exitCode, 0) << run.err.toStdString();
  EXPECT_TRUE(run.out.contains(QStringLiteral("NAZEV (String) = Nad Potokem")));
  EXPECT_TRUE(run.out.contains(QStringLiteral("VYMERA (Real) = 2.50")));
  EXPECT_TRUE(run.out.contains(QStringLiteral("NAZEV (String) = U Lomu")));
}

TEST_F(RegisteredObjects, AWriteWithoutTheObjectsRowIsReportedAndWritesNothing) {
  area_->FCislo = 1;  // the object's number changed; its row is still number 3
  test::WriteFile(table_, RawDbf(kFields, {{"1", "U Lomu", "0.5"}}));
  const QByteArray without = test::ReadFile(table_);
  // The table is rewritten without row 3. The single message names the field and object 3, the
  // number the object was registered under, not its changed FCislo.
  area_->SetPropertyStringByName(QStringLiteral("NAZEV"), QStringLiteral("Omyl"));
  EXPECT_EQ(test::ReadFile(table_), without);
  ASSERT_EQ(messages_.texts().size(), 1u);
  EXPECT_TRUE(messages_.texts()[0].contains(QStringLiteral("NAZEV")));
  EXPECT_TRUE(messages_.texts()[0].contains(QStringLiteral("objektu 3")));
}

TEST_F(RegisteredObjects, AValueTheFieldCannotHoldIsReported) {
  const QByteArray before = test::ReadFile(table_);
  // "hodně" is not a number, and 123456789 has nine digits, too many for N 8 2; each write gives
  // its own message.
  area_->SetPropertyStringByName(QStringLiteral("VYMERA"), QStringLiteral("hodně"));
  area_->SetPropertyStringByName(QStringLiteral("VYMERA"), QStringLiteral("123456789"));
  // Only the first message's text is checked. Neither write changes the file, and the old value
  // 1.25 still reads back.
  ASSERT_EQ(messages_.texts().size(), 2u);
  EXPECT_TRUE(messages_.texts()[0].contains(QStringLiteral("hodně")));
  EXPECT_EQ(test::ReadFile(table_), before);
  EXPECT_EQ(area_->GetPropertyStringByName(QStringLiteral("VYMERA")), QStringLiteral("1.25"));
}

TEST_F(RegisteredObjects, ATableThatCannotBeWrittenIsReported) {
  // A header that claims more records than the file holds: such a table is
  // read, never written.
  QByteArray bytes = RawDbf(kFields, {{"3", "Pod Vrchem", "1.25"}, {"1", "U Lomu", "0.5"}});
  // Byte 5 is the second byte of the little-endian record count at offsets 4 to 7, so the count 2
  // becomes 258.
  bytes[5] = 0x01;
  test::WriteFile(table_, bytes);
  area_->SetPropertyStringByName(QStringLiteral("NAZEV"), QStringLiteral("x"));
  ASSERT_EQ(messages_.texts().size(), 1u);
  EXPECT_TRUE(messages_.texts()[0].contains(QStringLiteral("read only")));
  EXPECT_EQ(test::ReadFile(table_), bytes);
  EXPECT_EQ(area_->GetPropertyStringByName(QStringLiteral("NAZEV")), QStringLiteral("Pod Vrchem"));
}

}  // namespace
}  // namespace velmo

namespace velmo {
namespace {

// The same two class names feed the golden listing below.
TEST(DbfTableClasses, StoredGettersCreateNothing) {
  test::ExpectStoredGettersCreateNothing({QStringLiteral("E_TplReg"), QStringLiteral("CreaDBF")});
}

// Compares the class listing with classes.txt in the test data directory.
TEST(DbfTableClasses, GoldenListing) {
  test::ExpectGoldenListing(
      QStringLiteral(VELMO_TEST_DATA "/dbftables/classes.txt"),
      test::ClassListing({QStringLiteral("E_TplReg"), QStringLiteral("CreaDBF")}));
}

}  // namespace
}  // namespace velmo

namespace velmo {
namespace {

// A topology model as the loader meets it: registers, owners and objects
// from a model file, their rows in the block directory's tables.
TEST(LoadedModel, RegisteredObjectsReachTheirRows) {
  QTemporaryDir dir;
  const QString block = dir.path();
  // The L3 table holds one row, CISLO 8, whose name is written in cp1250.
  test::WriteFile(GetDBFNameForTopolObject(block, 'L', 3),
                  RawDbf({{"CISLO", 'N', 6}, {"NAZEV", 'C', 20}},
                         {{"8", toCp1250(QStringLiteral("Svážnice"))}}));
  const QString file = dir.filePath(QStringLiteral("model.vlm"));
  {
    // The first model lives only inside this scope, so it is destroyed before the file is loaded.
    auto model = Create<TRegister>();
    TBlockRegister* reg =
        model->GetAndCreateBlockRegister(block, QStringLiteral("TTopolBlockRegister"));
    auto* line = Create<TTopolLineElement>().release();
    line->FCislo = 8;
    line->FDruh = 3;
    // FLeftArea is set to a value the test can check after the round trip through the file.
    line->FLeftArea = 17;
    auto* shape = Create<TPolyLineElement>().release();
    shape->AddXY(1, 2);
    shape->AddXY(3, 4);
    line->SetGeometry(shape);
    ASSERT_TRUE(reg->RegisterObject(line));
    const ModelSaveResult saved = SaveModelFile(model.get(), file);
    ASSERT_TRUE(saved.ok) << saved.error.toStdString();
  }
  ModelLoadResult loaded = LoadModelFile(file);
  ASSERT_TRUE(loaded.ok()) << describeLoadError(loaded).toStdString();
  auto* model = dynamic_cast<TRegister*>(loaded.root.get());
  ASSERT_NE(model, nullptr);
  TBlockRegister* reg = model->GetBlockRegister(block);
  ASSERT_NE(dynamic_cast<TTopolBlockRegister*>(reg), nullptr);
  auto* line = dynamic_cast<TTopolLineElement*>(reg->GetObject('L', 8));
  ASSERT_NE(line, nullptr);
  EXPECT_EQ(line->FLeftArea, 17);
  EXPECT_EQ(line->GetOrigNo(), 8);
  // After loading, the owner is named the same way as in RegisteredObjects, here L8:3.
  EXPECT_EQ(line->GetObjectOwner()->GetName(), QStringLiteral("L8:3"));
  // The cp1250 text in the table reads back decoded.
  EXPECT_EQ(line->GetPropertyStringByName(QStringLiteral("NAZEV")), QStringLiteral("Svážnice"));
  line->SetPropertyStringByName(QStringLiteral("NAZEV"), QStringLiteral("Cesta"));
  // The write reaches the row, and the read back uses a lower-case field name.
  EXPECT_EQ(line->GetPropertyStringByName(QStringLiteral("nazev")), QStringLiteral("Cesta"));
  loaded.reset();
}

}  // namespace
}  // namespace velmo
