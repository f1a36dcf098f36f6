/*
 * Tests reading, checking and writing dBase tables. Files are built byte by byte with RawDbf, the
 * tests' own writer, and parsed with ParseDbfLayout and ParseDbfFieldDescriptors, including
 * headers made hostile one field at a time. DbfCodec is checked against code-page file texts and
 * language-driver bytes. DbfTable fixtures write through the library with MakeTable inside a fresh
 * temporary directory, then reopen and read the values back. GDAL's ogrinfo and ogr2ogr serve as
 * an outside reader and writer: RunTool runs them and ParseOgrinfo turns ogrinfo's listing into
 * maps to compare.
 */
#include "dbftables/DbfFile.h"

#include "DbfTestSupport.h"
#include "TestSupport.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFileInfo>
#include <QRegularExpression>
#include <QTemporaryDir>

#include <map>

namespace velmo {
namespace {

using test::RawDbf;
using test::RawField;

// The record length is 1 + 20 + 6 + 10 + 8 + 1 = 46, counting the deletion flag. RawDbf writes a
// header of 32 + 32·5 + 1 = 193 bytes, so a two-row file is 193 + 92 + 1 = 286 bytes.
const std::vector<RawField> kFields = {{"NAZEV", 'C', 20},
                                       {"CISLO", 'N', 6},
                                       {"PLOCHA", 'N', 10, 2},
                                       {"DATUM", 'D', 8},
                                       {"OK", 'L', 1}};

// ---- the header -----------------------------------------------------------------------

TEST(DbfLayout, AWellFormedHeader) {
  const QByteArray file = RawDbf(kFields, {{"a", "1"}, {"b", "2"}});
  QString error;
  // The file size is passed separately from the bytes, so the parser can bound both the header and
  // the records by what the file really holds.
  const std::optional<DbfLayout> layout = ParseDbfLayout(file, file.size(), &error);
  ASSERT_TRUE(layout) << error.toStdString();
  EXPECT_EQ(layout->records, 2);
  EXPECT_FALSE(layout->damaged());
  // RawDbf stores its default language driver at header byte 29, and the parser reports it back
  // unchanged.
  EXPECT_EQ(layout->languageDriver, kDbfLanguageDriverCp1250);
  ASSERT_EQ(layout->fields.size(), 5u);
  EXPECT_EQ(layout->fields[2].name, QStringLiteral("PLOCHA"));
  EXPECT_EQ(layout->fields[2].type, 'N');
  EXPECT_EQ(layout->fields[2].width, 10);
  EXPECT_EQ(layout->fields[2].decimals, 2);
  // The offset is counted from the start of the record: 1 byte of deletion flag, 20 for NAZEV and
  // 6 for CISLO give 27.
  EXPECT_EQ(layout->fields[2].offset, 27);
}

// Bytes of a header changed by `edit`, for the hostile cases.
QByteArray Edited(QByteArray bytes, const std::function<void(QByteArray&)>& edit) {
  edit(bytes);
  return bytes;
}

TEST(DbfLayout, HostileHeadersAreRefusedOrBounded) {
  const QByteArray good = RawDbf(kFields, {{"a", "1"}, {"b", "2"}});
  struct Case {
    const char* what;
    QByteArray bytes;
    bool opens;
    int32_t records;
  };
  // Bytes 4–7 hold the record count, 8–9 the header length and 10–11 the record length, all
  // little-endian. Descriptors start at byte 32, and byte 32 + 16 is the first field's width.
  // Worked examples: 0x7F00 = 32512 exceeds the 286-byte file. A record length of 20 is shorter
  // than the fields' 46. A count of 0x100000 opens with the 2 records present. Dropping 30 bytes
  // leaves 63 record bytes, which is one whole 46-byte record.
  const Case cases[] = {
      {"empty", QByteArray(), false, 0},
      {"truncated header", good.first(20), false, 0},
      {"header length below one descriptor",
       Edited(good, [](QByteArray& b) { b[8] = 20, b[9] = 0; }), false, 0},
      {"header length beyond the file", Edited(good, [](QByteArray& b) { b[8] = 0, b[9] = 0x7F; }),
       false, 0},
      {"record length 0", Edited(good, [](QByteArray& b) { b[10] = 0, b[11] = 0; }), false, 0},
      {"fields past the record", Edited(good, [](QByteArray& b) { b[10] = 20, b[11] = 0; }), false,
       0},
      {"a field of width 0", Edited(good, [](QByteArray& b) { b[32 + 16] = 0; }), false, 0},
      {"a record count that lies",
       Edited(good, [](QByteArray& b) { b[4] = 0, b[5] = 0, b[6] = 0x10, b[7] = 0; }), true, 2},
      {"a record count with the top bit",
       Edited(good, [](QByteArray& b) { b[4] = 2, b[5] = 0, b[6] = 0, b[7] = '\x80'; }), true, 2},
      {"records cut short", good.first(good.size() - 30), true, 1},
  };
  // A refused header must come with an explanation, and an accepted one must report the number of
  // whole records actually present.
  for (const Case& c : cases) {
    QString error;
    const std::optional<DbfLayout> layout = ParseDbfLayout(c.bytes, c.bytes.size(), &error);
    EXPECT_EQ(layout.has_value(), c.opens) << c.what;
    if (layout) {
      EXPECT_EQ(layout->records, c.records) << c.what;
    } else {
      EXPECT_FALSE(error.isEmpty()) << c.what;
    }
  }
}

// Three 32-byte descriptor slots. A name ends at its first NUL, so the 'X' after it is ignored.
// Trailing blanks of "KOD  " are trimmed. Width is at byte 16 and type at byte 11.
TEST(DbfLayout, DescriptorsEndAtTheTerminatorAndNamesAtTheirPadding) {
  QByteArray d(32 * 3, '\0');
  d.replace(0, 6, QByteArray("NAZEV\0", 6));
  d[6] = 'X';  // garbage after the NUL padding
  d[11] = 'C';
  d[16] = 20;
  d.replace(32, 5, "KOD  ");
  d[32 + 11] = 'N';
  d[32 + 16] = 4;
  // Parsing stops at 0x0D, so the third slot is never read as a field despite its bytes.
  d[64] = 0x0D;  // terminator; what follows is no field
  d.replace(65, 5, "JUNK!");
  const std::vector<DbfField> fields = ParseDbfFieldDescriptors(d);
  ASSERT_EQ(fields.size(), 2u);
  EXPECT_EQ(fields[0].name, QStringLiteral("NAZEV"));
  EXPECT_EQ(fields[1].name, QStringLiteral("KOD"));
  // 1 byte of deletion flag plus NAZEV's width of 20.
  EXPECT_EQ(fields[1].offset, 21);
}

// ---- code pages -----------------------------------------------------------------------------

TEST(DbfCodec, CodePageFilesAndLanguageDrivers) {
  const QByteArray czech = toCp1250(QStringLiteral("Žluťoučký kůň"));
  // Case, surrounding whitespace including a carriage return, and a "windows-" or "ANSI " prefix
  // are all expected to name the same code page.
  for (const char* cpg : {"CP1250", "1250", "windows-1250", "ANSI 1250", " cp1250\r"}) {
    const std::optional<DbfCodec> codec = DbfCodec::fromCpg(cpg);
    ASSERT_TRUE(codec) << cpg;
    EXPECT_EQ(codec->decode(czech), QStringLiteral("Žluťoučký kůň")) << cpg;
  }
  // A code-page file can also name UTF-8; the multi-byte sequence must decode to the single letter
  // in the expected text.
  const std::optional<DbfCodec> utf8 = DbfCodec::fromCpg("UTF-8");
  ASSERT_TRUE(utf8);
  EXPECT_EQ(utf8->decode("\xC5\x98\x65\x6B\x61"), QStringLiteral("Řeka"));
  const std::optional<DbfCodec> latin1 = DbfCodec::fromCpg("88591");
  ASSERT_TRUE(latin1);
  EXPECT_EQ(latin1->decode("\xE9"), QStringLiteral("é"));
  // Unknown or empty code-page names give no codec, rather than a guess.
  EXPECT_FALSE(DbfCodec::fromCpg("no such code page"));
  EXPECT_FALSE(DbfCodec::fromCpg(""));
  // Tables without a code page are in the system's ANSI code page.
  for (uint8_t driver : {0x00, 0x57, 0xC8, 0xEE}) {
    EXPECT_EQ(DbfCodec::fromLanguageDriver(driver).decode(czech), QStringLiteral("Žluťoučký kůň"));
  }
  // Code page 852 puts "ž" where Windows-1250 puts "§".
  EXPECT_EQ(DbfCodec::fromLanguageDriver(0x64).decode("\xA7"), QStringLiteral("ž"));
  // The default codec cannot encode this character, and `encode` reports that as an empty result
  // instead of writing substitutes.
  EXPECT_FALSE(DbfCodec().encode(QStringLiteral("\u4E00")));
}

// ---- reading and writing through the library -----------------------------------------------

class DbfTableFile : public ::testing::Test {
 protected:
  // Each test gets its own directory, which QTemporaryDir removes when the fixture is destroyed,
  // so tables never leak between tests.
  void SetUp() override {
    ASSERT_TRUE(dir_.isValid());
    path_ = dir_.filePath(QStringLiteral("P0012.DBF"));
  }
  QTemporaryDir dir_;
  QString path_;
};

TEST_F(DbfTableFile, ValuesOfEveryTypeRoundTrip) {
  // Values go in as user text: "12,5" with a comma and a day.month.year date. The second row's
  // empty texts must read back as empty, not as zero or blanks.
  test::MakeTable(path_,
                  {{QStringLiteral("NAZEV"), 'C', 20, 0},
                   {QStringLiteral("CISLO"), 'N', 6, 0},
                   {QStringLiteral("PLOCHA"), 'N', 10, 2},
                   {QStringLiteral("DATUM"), 'D', 8, 0},
                   {QStringLiteral("OK"), 'L', 1, 0}},
                  {{QStringLiteral("  Žluťoučký kůň"), QStringLiteral("3"), QStringLiteral("12,5"),
                    QStringLiteral("31.1.2024"), QStringLiteral("True")},
                   {QString(), QStringLiteral("-0"), QString(), QString(), QString()}});
  DbfTable table;
  table.setTableName(path_);
  // A table opens read-only unless setReadOnly(false) is called first; see the "read only" check
  // further down.
  ASSERT_TRUE(table.open()) << table.lastError().toStdString();
  EXPECT_EQ(table.recordCount(), 2);
  // Records are numbered from 1; moveTo(0) and moveTo past the count both fail.
  ASSERT_TRUE(table.moveTo(1));
  EXPECT_EQ(table.recNo(), 1);
  // Leading blanks are content; trailing ones are padding.
  EXPECT_EQ(table.fieldText(0), QStringLiteral("  Žluťoučký kůň"));
  EXPECT_EQ(table.fieldText(1), QStringLiteral("3"));
  EXPECT_EQ(table.fieldText(2), QStringLiteral("12.5"));
  // Numbers are stored right-aligned with the field's 2 decimals: "12.5" becomes "     12.50" in a
  // width of 10.
  EXPECT_EQ(table.rawField(2), QByteArray("     12.50"));
  EXPECT_EQ(table.fieldText(3), QStringLiteral("31.1.2024"));
  // Dates are stored as YYYYMMDD but shown as day.month.year without leading zeros.
  EXPECT_EQ(table.rawField(3), QByteArray("20240131"));
  EXPECT_EQ(table.fieldText(4), QStringLiteral("True"));
  ASSERT_TRUE(table.moveTo(2));
  EXPECT_EQ(table.fieldText(0), QString());
  // "-0" was accepted on writing and reads back as plain "0".
  EXPECT_EQ(table.fieldText(1), QStringLiteral("0"));
  EXPECT_EQ(table.fieldText(2), QString());
  EXPECT_EQ(table.fieldText(3), QString());
  EXPECT_EQ(table.fieldText(4), QString());
  EXPECT_FALSE(table.moveTo(3));
  EXPECT_FALSE(table.moveTo(0));
  // The decimal separator of the regional settings shows in numbers.
  test::SeparatorScope comma(QChar(u','));
  ASSERT_TRUE(table.moveTo(1));
  EXPECT_EQ(table.fieldText(2), QStringLiteral("12,5"));
}

TEST_F(DbfTableFile, ValuesThatDoNotFitAreRefused) {
  test::MakeTable(path_,
                  {{QStringLiteral("NAZEV"), 'C', 5, 0},
                   {QStringLiteral("CISLO"), 'N', 4, 0},
                   {QStringLiteral("DATUM"), 'D', 8, 0},
                   {QStringLiteral("OK"), 'L', 1, 0}},
                  {{QStringLiteral("x"), QStringLiteral("1"), QString(), QString()}});
  DbfTable table;
  table.setTableName(path_);
  ASSERT_TRUE(table.open());
  ASSERT_TRUE(table.moveTo(1));
  QString error;
  // The table was opened read-only, so even a valid value is refused.
  EXPECT_FALSE(table.setFieldText(1, QStringLiteral("5"), &error)) << "read only";
  // The read-only flag takes effect on the next open, which is why the table is reopened.
  table.setReadOnly(false);
  ASSERT_TRUE(table.open());
  ASSERT_TRUE(table.moveTo(1));
  struct Case {
    int field;
    const char* text;
  };
  // With CISLO of width 4, "12345" is one character too wide. 31.2.2024 is not a date, and "zítra"
  // and "možná" are neither dates nor logical values. The last text has no byte in the table's
  // code page. Each refusal must leave an error message.
  for (const Case& c : {Case{1, "12345"}, Case{1, "abc"}, Case{1, "1e300"}, Case{2, "31.2.2024"},
                        Case{2, "zítra"}, Case{3, "možná"}, Case{0, "\u4E00"}}) {
    EXPECT_FALSE(table.setFieldText(c.field, QString::fromUtf8(c.text), &error)) << c.text;
    EXPECT_FALSE(error.isEmpty());
  }
  // A text field keeps what fits, cut at a character.
  EXPECT_TRUE(table.setFieldText(0, QStringLiteral("Šumava"), &error));
  // The sign counts toward the width: "-999" is exactly 4 characters.
  EXPECT_TRUE(table.setFieldText(1, QStringLiteral("-999"), &error));
  EXPECT_TRUE(table.setFieldText(3, QStringLiteral("f"), &error));
  // post stores the edited record; close and reopen then prove the values reached the file.
  ASSERT_TRUE(table.post());
  table.close();
  ASSERT_TRUE(table.open());
  ASSERT_TRUE(table.moveTo(1));
  EXPECT_EQ(table.fieldText(0), QStringLiteral("Šumav"));
  EXPECT_EQ(table.fieldText(1), QStringLiteral("-999"));
  EXPECT_EQ(table.fieldText(3), QStringLiteral("False"));
}

TEST_F(DbfTableFile, ADamagedTableIsReadButNeverWritten) {
  // The header counts 4096 records; the file holds two.
  QByteArray bytes = RawDbf(kFields, {{"a", "1"}, {"b", "2"}});
  // Byte 5 is the second byte of the little-endian record count, so the header now promises far
  // more records than the file holds.
  bytes[5] = 0x10;
  test::WriteFile(path_, bytes);
  DbfTable table;
  table.setTableName(path_);
  ASSERT_TRUE(table.open()) << table.lastError().toStdString();
  EXPECT_TRUE(table.damaged());
  EXPECT_EQ(table.recordCount(), 2);
  ASSERT_TRUE(table.moveTo(2));
  EXPECT_EQ(table.fieldText(0), QStringLiteral("b"));
  EXPECT_FALSE(table.moveTo(3));
  table.setReadOnly(false);
  // A damaged table is refused for writing, and the file must stay byte for byte as it was.
  EXPECT_FALSE(table.open());
  EXPECT_TRUE(table.lastError().contains(QStringLiteral("read only")));
  EXPECT_EQ(test::ReadFile(path_), bytes);
}

TEST_F(DbfTableFile, CreatingReplacesTheOldTableWholeOrNotAtAll) {
  test::MakeTable(path_, {{QStringLiteral("A"), 'C', 3, 0}}, {{QStringLiteral("old")}});
  const QByteArray before = test::ReadFile(path_);
  // IndexPathOf names the index file that belongs to the table. The index and the code-page file
  // are planted so the test can check whether creation removes them.
  const QString index = IndexPathOf(path_);
  const QString cpg = dir_.filePath(QStringLiteral("P0012.cpg"));
  test::WriteFile(index, QByteArray(8, '\xFF'));
  test::WriteFile(cpg, "UTF-8");
  QString error;
  // Invalid definitions leave everything as it was.
  for (const DbfFieldDef& bad :
       {DbfFieldDef{QStringLiteral("JMENO_PRILIS_DLOUHE"), 'C', 5, 0},
        DbfFieldDef{QStringLiteral("X"), 'C', 0, 0}, DbfFieldDef{QStringLiteral("X"), 'N', 21, 0},
        DbfFieldDef{QStringLiteral("X"), 'N', 5, 4}, DbfFieldDef{QStringLiteral("X"), 'M', 10, 0},
        DbfFieldDef{QString(), 'C', 5, 0}}) {
    // Each definition breaks one rule: the name is too long, the width is 0, the numeric width is
    // too large, the decimals leave no room, the type is not allowed, or the name is empty. No
    // attempt may touch the old files.
    EXPECT_FALSE(CreateDbfFile(path_, {bad}, &error)) << bad.name.toStdString();
  }
  // Names that differ only in case count as duplicates.
  EXPECT_FALSE(CreateDbfFile(
      path_, {{QStringLiteral("A"), 'C', 3, 0}, {QStringLiteral("a"), 'N', 3, 0}}, &error));
  EXPECT_EQ(test::ReadFile(path_), before);
  EXPECT_TRUE(QFileInfo::exists(index));
  // A new table replaces the old one and what belonged to it.
  ASSERT_TRUE(CreateDbfFile(path_, {{QStringLiteral("B"), 'N', 4, 0}}, &error));
  EXPECT_FALSE(QFileInfo::exists(index));
  EXPECT_FALSE(QFileInfo::exists(cpg));
  DbfTable table;
  table.setTableName(path_);
  ASSERT_TRUE(table.open());
  EXPECT_EQ(table.recordCount(), 0);
  ASSERT_EQ(table.fields().size(), 1u);
  EXPECT_EQ(table.fields()[0].name, QStringLiteral("B"));
  // Nothing was left behind in the directory.
  EXPECT_EQ(QDir(dir_.path()).entryList(QDir::Files), QStringList{QStringLiteral("P0012.DBF")});
}

// ---- an independent reader and writer -----------------------------------------------------

// Fields ("NAME: Type (w.d)") and features ("  NAME (Type) = value") of
// ogrinfo's listing.
struct OgrListing {
  std::map<QString, QString> fields;
  std::vector<std::map<QString, QString>> features;
};

// Example: the line "CISLO: Integer (6.0)" becomes fields["CISLO"] = "Integer 6.0". A line
// starting "OGRFeature(" opens a new feature, and each later "  NAME (Type) = value" line fills
// that feature. Value lines before the first feature are dropped.
OgrListing ParseOgrinfo(const QString& out) {
  OgrListing listing;
  static const QRegularExpression kField(QStringLiteral("^(\\w+): (\\w+) \\((\\d+)\\.(\\d+)\\)$"));
  static const QRegularExpression kValue(QStringLiteral("^  (\\w+) \\(\\w+\\) = (.*)$"));
  for (const QString& line : out.split(u'\n')) {
    if (line.startsWith(QStringLiteral("OGRFeature("))) listing.features.emplace_back();
    const QRegularExpressionMatch field = kField.match(line);
    const QRegularExpressionMatch value = kValue.match(line);
    if (field.hasMatch()) {
      listing.fields[field.captured(1)] =
          field.captured(2) + u' ' + field.captured(3) + u'.' + field.captured(4);
    } else if (value.hasMatch() && !listing.features.empty()) {
      listing.features.back()[value.captured(1)] = value.captured(2);
    }
  }
  return listing;
}

TEST_F(DbfTableFile, OurTablesOpenInAnIndependentReader) {
  test::MakeTable(path_,
                  {{QStringLiteral("NAZEV"), 'C', 20, 0},
                   {QStringLiteral("CISLO"), 'N', 6, 0},
                   {QStringLiteral("PLOCHA"), 'N', 10, 2},
                   {QStringLiteral("DATUM"), 'D', 8, 0},
                   {QStringLiteral("OK"), 'L', 1, 0}},
                  {{QStringLiteral("Žluťoučký kůň úpěl"), QStringLiteral("3"),
                    QStringLiteral("12.5"), QStringLiteral("31.1.2024"), QStringLiteral("True")},
                   {QStringLiteral("Řeka"), QStringLiteral("1"), QString(), QString(),
                    QStringLiteral("False")}});
  // -ro opens the table read-only and -al lists every layer with all its features.
  const test::ToolRun run =
      test::RunTool("ogrinfo", {QStringLiteral("-ro"), QStringLiteral("-al"), path_});
  ASSERT_EQ(run.exitCode, 0) << run.err.toStdString();
  const OgrListing listing = ParseOgrinfo(run.out);
  // GDAL widens dates to 10 and lists a logical field as a one-character string.
  const std::map<QString, QString> fields = {
      {QStringLiteral("NAZEV"), QStringLiteral("String 20.0")},
      {QStringLiteral("CISLO"), QStringLiteral("Integer 6.0")},
      {QStringLiteral("PLOCHA"), QStringLiteral("Real 10.2")},
      {QStringLiteral("DATUM"), QStringLiteral("Date 10.0")},
      {QStringLiteral("OK"), QStringLiteral("String 1.0")}};
  EXPECT_EQ(listing.fields, fields);
  ASSERT_EQ(listing.features.size(), 2u) << run.out.toStdString();
  const std::map<QString, QString> first = {
      {QStringLiteral("NAZEV"), QStringLiteral("Žluťoučký kůň úpěl")},
      {QStringLiteral("CISLO"), QStringLiteral("3")},
      {QStringLiteral("PLOCHA"), QStringLiteral("12.50")},
      {QStringLiteral("DATUM"), QStringLiteral("2024/01/31")},
      {QStringLiteral("OK"), QStringLiteral("T")}};
  EXPECT_EQ(listing.features[0], first);
  EXPECT_EQ(listing.features[1].at(QStringLiteral("NAZEV")), QStringLiteral("Řeka"));
  // An empty number field has to be a true null for GDAL, not a zero.
  EXPECT_EQ(listing.features[1].at(QStringLiteral("PLOCHA")), QStringLiteral("(null)"));
  EXPECT_EQ(listing.features[1].at(QStringLiteral("OK")), QStringLiteral("F"));
}

TEST_F(DbfTableFile, TablesOfAnIndependentWriterOpenHere) {
  // A table written by GDAL from a CSV file, in Windows-1250 and in UTF-8
  // (each named by a code-page file beside the table).
  const QString csv = dir_.filePath(QStringLiteral("in.csv"));
  test::WriteFile(csv, QStringLiteral("NAZEV,CISLO,PLOCHA,DATUM\n"
                                      "\"Žluťoučký kůň\",7,12.5,2024/01/31\n"
                                      "\"Řeka\",12,,\n")
                           .toUtf8());
  // The .csvt file gives ogr2ogr the column types, so the table gets the same widths and decimals
  // as the tables made here.
  test::WriteFile(dir_.filePath(QStringLiteral("in.csvt")),
                  "\"String(20)\",\"Integer(6)\",\"Real(10.2)\",\"Date\"\n");
  for (const char* encoding : {"CP1250", "UTF-8"}) {
    const QString out = dir_.filePath(QStringLiteral("ogr_%1.dbf").arg(QLatin1String(encoding)));
    const test::ToolRun run = test::RunTool(
        "ogr2ogr", {QStringLiteral("-f"), QStringLiteral("ESRI Shapefile"), out, csv,
                    QStringLiteral("-lco"), QStringLiteral("ENCODING=") + QLatin1String(encoding)});
    ASSERT_EQ(run.exitCode, 0) << run.err.toStdString();
    DbfTable table;
    table.setTableName(out);
    ASSERT_TRUE(table.open()) << table.lastError().toStdString();
    ASSERT_EQ(table.recordCount(), 2);
    ASSERT_EQ(table.fields().size(), 4u);
    EXPECT_EQ(table.fields()[2].decimals, 2);
    ASSERT_TRUE(table.moveTo(1));
    // fieldIndex is expected to match field names regardless of case.
    EXPECT_EQ(table.fieldText(table.fieldIndex(u"nazev")), QStringLiteral("Žluťoučký kůň"))
        << encoding;
    EXPECT_EQ(table.fieldText(table.fieldIndex(u"CISLO")), QStringLiteral("7"));
    EXPECT_EQ(table.fieldText(table.fieldIndex(u"PLOCHA")), QStringLiteral("12.5"));
    EXPECT_EQ(table.fieldText(table.fieldIndex(u"DATUM")), QStringLiteral("31.1.2024"));
    ASSERT_TRUE(table.moveTo(2));
    EXPECT_EQ(table.fieldText(0), QStringLiteral("Řeka"));
    EXPECT_EQ(table.fieldText(2), QString());
    // A value written here is read back there, in the table's code page.
    table.close();
    // Reopening writable lets the test append text in the table's own code page; ogrinfo must then
    // read it back unchanged.
    table.setReadOnly(false);
    ASSERT_TRUE(table.open());
    ASSERT_TRUE(table.moveTo(2));
    ASSERT_TRUE(table.setFieldText(0, QStringLiteral("Dolní Ústí")));
    table.close();
    const test::ToolRun check =
        test::RunTool("ogrinfo", {QStringLiteral("-ro"), QStringLiteral("-al"), out});
    const OgrListing listing = ParseOgrinfo(check.out);
    ASSERT_EQ(listing.features.size(), 2u) << check.out.toStdString();
    EXPECT_EQ(listing.features[1].at(QStringLiteral("NAZEV")), QStringLiteral("Dolní Ústí"));
  }
  // A table written byte by byte with the Windows-1250 language driver, a
  // deleted record and a logical field.
  const QString raw = dir_.filePath(QStringLiteral("raw.dbf"));
  // The second row is marked deleted through RawDbf's `deleted` flags, and "Y" is a logical value
  // that must read as True.
  test::WriteFile(raw, RawDbf(kFields,
                              {{toCp1250(QStringLiteral("Kůrovec")), "5", "0.25", "20231105", "Y"},
                               {"pryč", "6"}},
                              kDbfLanguageDriverCp1250, {false, true}));
  DbfTable table;
  table.setTableName(raw);
  ASSERT_TRUE(table.open());
  ASSERT_TRUE(table.moveTo(1));
  EXPECT_EQ(table.fieldText(0), QStringLiteral("Kůrovec"));
  EXPECT_EQ(table.fieldText(2), QStringLiteral("0.25"));
  EXPECT_EQ(table.fieldText(4), QStringLiteral("True"));
  EXPECT_FALSE(table.isDeleted());
  ASSERT_TRUE(table.moveTo(2));
  // A deleted record can still be reached with moveTo; only isDeleted tells it apart.
  EXPECT_TRUE(table.isDeleted());
}

}  // namespace
}  // namespace velmo
