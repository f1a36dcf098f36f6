// The committed model-file fixtures under tests/data/persistence/: how each
// was made (the generator below), what it loads as (its .dump.txt, the
// output of `velmo dump`) and which protocol texts loading it sends.
//
// Regenerate after a deliberate change with
//   VELMO_UPDATE_FIXTURES=1 persistence_tests --gtest_filter='ModelFixtures.*'
// and review the diff: the committed bytes are the fixture.

#include "framework/Element.h"
#include "persistence/ModelDump.h"
#include "persistence/ModelFile.h"

#include "ModelTestSupport.h"
#include "TestClasses.h"

#include <gtest/gtest.h>

#include <QDir>

namespace velmo::test {
namespace {

// Property-kind codes the builders write into class records; a stored kind the current class
// cannot take shows up by its number in the protocol text, e.g. "type error: 7" for an element
// stored as kTkClass.
constexpr int kTkInteger = 1;
constexpr int kTkFloat = 4;
constexpr int kTkClass = 7;
constexpr int kTkLString = 10;

// The class records of a stand with two element links and of a point.
std::vector<std::pair<QString, int>> standWithLinks() {
  return {{QStringLiteral("Name"), kTkLString},
          {QStringLiteral("Link1"), kTkClass},
          {QStringLiteral("Link2"), kTkClass}};
}

// Used by both incompatibleKind and inlineTwice, so the in-place TTestPoint records in those two
// fixtures list the same properties.
std::vector<std::pair<QString, int>> pointWithX() {
  return {{QStringLiteral("Name"), kTkLString}, {QStringLiteral("X"), kTkFloat}};
}

// The worked example of the format: a TNameEntity "A" with one TElement.
QByteArray workedExample() {
  // Unlike the builder-made fixtures, this one goes through the real saver, so any change in what
  // SaveModelBytes writes shows up in CommittedBytesAreWhatTheGeneratorMakes;
  // WorkedExampleIsByteExact pins the same bytes independently.
  auto root = Create<TNameEntity>(QStringLiteral("A"));
  root->AddElement(Create<TElement>());
  return SaveModelBytes(root.get());
}

// The record lists a property "Removed" that TTestStand does not have; loading must skip its value
// and still read Code after it, and reports "lost property: Removed".
QByteArray lostProperty() {
  FileBuilder f;
  f.classRecord(QStringLiteral("TTestStand"), 0,
                {{QStringLiteral("Name"), kTkLString},
                 {QStringLiteral("Removed"), kTkInteger},
                 {QStringLiteral("Code"), kTkLString}});
  f.element(0, 0);
  f.text(0, u"stand");
  f.integer(1, 7);
  f.text(2, u"P12");
  f.noChildren();
  return f.finish();
}

// Every stored kind differs from the current property's: the expected warnings name the
// conversions Code tkInteger to tkUString, Area tkLString to tkFloat and Stems tkLString to
// tkInteger, so the texts "12,5" and "42" must be converted on load.
QByteArray mismatchedKinds() {
  FileBuilder f;
  f.classRecord(QStringLiteral("TTestStand"), 0,
                {{QStringLiteral("Name"), kTkLString},
                 {QStringLiteral("Code"), kTkInteger},
                 {QStringLiteral("Area"), kTkLString},
                 {QStringLiteral("Stems"), kTkLString}});
  f.element(0, 0);
  // The Name value is written as raw bytes instead of through text(), so the file holds an 8-bit
  // string and not the form text() writes.
  f.index(0);
  // "Smrček" as a Czech Windows machine writes it: 8-bit, Windows-1250.
  f.w.writeRaw(QByteArray::fromHex("0606536d72e8656b"));
  f.integer(1, 1234);
  f.text(2, u"12,5");
  f.text(3, u"42");
  f.noChildren();
  return f.finish();
}

// Area is stored as kTkClass, which the expected warning reports as "type error: 7"; the whole
// in-place element must still be consumed so that Code is read as "kept".
QByteArray incompatibleKind() {
  FileBuilder f;
  f.classRecord(QStringLiteral("TTestStand"), 0,
                {{QStringLiteral("Name"), kTkLString},
                 {QStringLiteral("Area"), kTkClass},
                 {QStringLiteral("Code"), kTkLString}});
  f.element(0, 0);
  f.text(0, u"stand");
  // An element written in place for a property that is a float now: read,
  // dropped and freed.
  f.inPlace(1);
  // The class record for index 1 appears inside the in-place block, right before the first element
  // that uses it.
  f.classRecord(QStringLiteral("TTestPoint"), 1, pointWithX());
  f.element(1, 1);
  f.text(0, u"dropped");
  f.real(1, 1.5);
  f.noChildren();
  f.endInPlace();
  f.text(2, u"kept");
  f.noChildren();
  return f.finish();
}

// The child is written before its parent; TGoneStand has no class, so loading warns "Unknown
// class" and then reports Depth as lost with "?" after the class name.
QByteArray unknownClass() {
  FileBuilder f;
  f.classRecord(QStringLiteral("TElement"), 0, {});
  f.element(0, 0);
  f.noChildren();
  f.classRecord(QStringLiteral("TGoneStand"), 1,
                {{QStringLiteral("Name"), kTkLString}, {QStringLiteral("Depth"), kTkFloat}});
  f.element(1, 1);
  f.text(0, u"old");
  f.real(1, 3.5);
  f.children({0});
  return f.finish();
}

QByteArray inlineTwice() {
  FileBuilder f;
  f.classRecord(QStringLiteral("TTestStand"), 0, standWithLinks());
  f.element(0, 0);
  f.text(0, u"stand");
  for (int link = 1; link <= 2; ++link) {
    f.inPlace(link);
    if (link == 1) {
      // Class index 1 is recorded only before the first link; the second in-place element reuses
      // it.
      f.classRecord(QStringLiteral("TTestPoint"), 1, pointWithX());
    }
    // Both links carry identical content; DetailsTheDumpDoesNotShow checks that they still load as
    // two distinct elements.
    f.element(1, link);
    f.text(0, u"shared");
    f.real(1, 2.5);
    f.noChildren();
    f.endInPlace();
  }
  f.noChildren();
  return f.finish();
}

// Link1 holds 1, an element defined later in the file, and Link2 holds -1234; loading reports a
// "Loader Error" for each, in that order. The root comes last and takes elements 0 and 1 as
// children.
QByteArray forwardReference() {
  FileBuilder f;
  f.classRecord(QStringLiteral("TTestStand"), 0, standWithLinks());
  f.element(0, 0);
  f.text(0, u"stand");
  f.integer(1, 1);      // the next element, not read yet
  f.integer(2, -1234);  // a walk mark an older saver left behind
  f.noChildren();
  f.classRecord(QStringLiteral("TTestPoint"), 1, {{QStringLiteral("Name"), kTkLString}});
  f.element(1, 1);
  f.text(0, u"later");
  f.noChildren();
  f.classRecord(QStringLiteral("TNameEntity"), 2, {{QStringLiteral("Name"), kTkLString}});
  f.element(2, 2);
  f.text(0, u"root");
  f.children({0, 1});
  return f.finish();
}

// TYouShallNotPass follows the root; DetailsTheDumpDoesNotShow expects TNameEntity as the result
// and the TTestStand live count unchanged.
QByteArray markerAtEnd() {
  FileBuilder f;
  f.classRecord(QStringLiteral("TElement"), 0, {});
  f.element(0, 0);
  f.noChildren();
  f.classRecord(QStringLiteral("TNameEntity"), 1, {{QStringLiteral("Name"), kTkLString}});
  f.element(1, 1);
  f.text(0, u"root");
  f.children({0});
  f.classRecord(QStringLiteral("TYouShallNotPass"), 2, {});
  f.element(2, 2);
  f.noChildren();
  return f.finish();
}

// The old variant: a root holding a leaf and an entity that holds the same
// leaf.
QByteArray oldVariant() {
  // Class names are written inline for each element, and the leaf (0) is a child of both the
  // TEntity (1) and the root (2); the root's name follows its children, while the leaf's name
  // follows its class name.
  OldFileBuilder f;
  f.element(u"TNameElement", 0);
  f.w.writeString(u"leaf");
  f.element(u"TEntity", 1);
  f.children({0});
  f.element(u"TNameEntity", 2);
  f.children({0, 1});
  f.w.writeString(u"root");
  return f.finish();
}

QByteArray zipArchive() {
  // Not a model file in this format; whatever LoadModelFile makes of it, including an error line
  // if loading fails, is recorded in its .dump.txt.
  return QByteArray::fromHex("504b0304140000000800") + QByteArray(16, '\0');
}

QByteArray truncated() {
  // Keeps 300 of the 344 bytes WorkedExampleIsByteExact asserts, so the file ends before its last
  // records.
  return workedExample().first(300);
}

// The worked example with the root's property number 1 changed to 40.
QByteArray damagedRecord() {
  QByteArray bytes = workedExample();
  const QByteArray record = QByteArray::fromHex("0201020101020106014100");
  // lastIndexOf takes the last place the record occurs; the byte at offset 6 within it is then
  // overwritten.
  const qsizetype at = bytes.lastIndexOf(record);
  bytes[at + 6] = 40;
  return bytes;
}

// name is the file stem for both the .vlm and the .dump.txt files, make produces the bytes, and
// warnings is the exact list LoadModelFile must report, in order.
struct Fixture {
  const char* name;
  QByteArray (*make)();
  QStringList warnings;
};

std::vector<Fixture> fixtures() {
  return {
      {"worked-example", workedExample, {}},
      {"lost-property", lostProperty, {QStringLiteral("TTestStand lost property: Removed")}},
      {"mismatched-kinds",
       mismatchedKinds,
       {QStringLiteral("TTestStand property \"Code\" type conv.: tkInteger to tkUString"),
        QStringLiteral("TTestStand property \"Area\" type conv.: tkLString to tkFloat"),
        QStringLiteral("TTestStand property \"Stems\" type conv.: tkLString to tkInteger")}},
      {"incompatible-kind",
       incompatibleKind,
       {QStringLiteral("TTestStand property \"Area\" type error: 7")}},
      {"unknown-class",
       unknownClass,
       {QStringLiteral("TGoneStand - Unknown class !"),
        QStringLiteral("TGoneStand ? lost property: Depth")}},
      {"inline-twice", inlineTwice, {}},
      {"forward-reference",
       forwardReference,
       {QStringLiteral("Loader Error: TTestStand ClassProperty Link1"),
        QStringLiteral("Loader Error: TTestStand ClassProperty Link2")}},
      {"marker-at-end", markerAtEnd, {}},
      {"old-variant", oldVariant, {}},
      {"zip-archive", zipArchive, {}},
      {"truncated", truncated, {}},
      {"damaged-record", damagedRecord, {}},
  };
}

// What `velmo dump` prints for the file: the dump, or the error line.
QString dumpOutput(const QString& path) {
  const ModelLoadResult result = LoadModelFile(path);
  if (!result.ok()) {
    return QStringLiteral("velmo: ") + path + QStringLiteral(": ") + describeLoadError(result) +
           u'\n';
  }
  return DumpModel(result.root.get(), DumpFormat::Text);
}

bool updating() {
  // qEnvironmentVariableIntValue yields 0 for an unset or non-numeric variable, so only a nonzero
  // integer turns updating on.
  return qEnvironmentVariableIntValue("VELMO_UPDATE_FIXTURES") != 0;
}

// In update mode the file is written first, so the comparison passes trivially; otherwise the
// committed file must equal what the generator makes now. Comparing hex strings makes a failure
// print readable bytes.
TEST(ModelFixtures, CommittedBytesAreWhatTheGeneratorMakes) {
  for (const Fixture& fixture : fixtures()) {
    SCOPED_TRACE(fixture.name);
    const QString path = dataPath(QString::fromLatin1(fixture.name) + QStringLiteral(".vlm"));
    const QByteArray made = fixture.make();
    if (updating()) {
      QDir().mkpath(dataPath({}));
      QFile file(path);
      ASSERT_TRUE(file.open(QIODevice::WriteOnly));
      file.write(made);
    }
    EXPECT_EQ(hex(readFile(path)), hex(made));
  }
}

// Loads the committed .vlm, not freshly generated bytes, so in update mode it depends on the
// previous test having written the files already.
TEST(ModelFixtures, LoadAsTheirDumpsWithTheirProtocolTexts) {
  for (const Fixture& fixture : fixtures()) {
    SCOPED_TRACE(fixture.name);
    const QString base = dataPath(QString::fromLatin1(fixture.name));
    const QString path = base + QStringLiteral(".vlm");
    const QString output = dumpOutput(path);
    if (updating()) {
      QFile file(base + QStringLiteral(".dump.txt"));
      ASSERT_TRUE(file.open(QIODevice::WriteOnly));
      file.write(output.toUtf8());
    }
    EXPECT_EQ(output, QString::fromUtf8(readFile(base + QStringLiteral(".dump.txt"))));
    // The whole QStringList is compared, so a reordered, extra or missing warning fails.
    EXPECT_EQ(LoadModelFile(path).warnings, fixture.warnings);
  }
}

TEST(ModelFixtures, WorkedExampleIsByteExact) {
  const QByteArray expected = fromHex(
      // header
      "564C4D30 06084B41505241444B41 060834 2E3020424554 41 060A4E6F20636F6D6D656E74 01"
      // class record of TElement
      "02FF 060854456C656D656E74 0200 01 06024944 0201 06044E616D65 020A"
      "060B4F776E657273436F756E74 0201 060453697A65 0201 060957686F6C6553697A65 0201"
      "060A5F436C6173734E616D65 020A 00"
      // element record of the child
      "0200 0200 0100 0200"
      // class record of TNameEntity
      "02FF 060B544E616D65456E74697479 0201 01 06024944 0201 06044E616D65 020A"
      "060B4F776E657273436F756E74 0201 060453697A65 0201 060957686F6C6553697A65 0201"
      "060A5F436C6173734E616D65 020A 060B4E657874456C656D656E74 0207"
      "060D456C656D656E74546F46726565 0207 060F456C656D656E74546F52656D6F7665 0207"
      "060A416464416C6C46726F6D 0207 060D416464416C6C46726F6D526576 0207"
      "060A57686F6C65436F756E74 0201 0605436F756E74 0201 06094C617374496E646578 0201 00"
      // element record of the root
      "0201 0201 01 0201 06 0141 00 0201 01 0200 00"
      // end
      "00");
  // Checked first, so a mistyped hex literal fails here with a plain size mismatch before the byte
  // comparison.
  ASSERT_EQ(expected.size(), 344);
  EXPECT_EQ(hex(workedExample()), hex(expected));
}

TEST(ModelFixtures, DetailsTheDumpDoesNotShow) {
  {
    SCOPED_TRACE("an element written in place twice loads as two elements");
    const ModelLoadResult result = LoadModelFile(dataPath(QStringLiteral("inline-twice.vlm")));
    ASSERT_TRUE(result.ok()) << result.error.toStdString();
    auto* stand = dynamic_cast<TTestStand*>(result.root.get());
    ASSERT_NE(stand, nullptr);
    ASSERT_NE(stand->GetLink1(), nullptr);
    ASSERT_NE(stand->GetLink2(), nullptr);
    // Different pointers: content written in place twice is not merged into one element.
    EXPECT_NE(stand->GetLink1(), stand->GetLink2());
    EXPECT_EQ(stand->GetLink1()->FID, -1);
    EXPECT_EQ(dynamic_cast<TTestPoint*>(stand->GetLink2())->FX, 2.5);
  }
  {
    SCOPED_TRACE("the end marker is freed and the element before it is the result");
    // Read while result still holds the tree, so a changed count points at objects made or leaked
    // during loading, not at the tree's own.
    const int before = TTestStand::LiveCount();
    const ModelLoadResult result = LoadModelFile(dataPath(QStringLiteral("marker-at-end.vlm")));
    ASSERT_TRUE(result.ok()) << result.error.toStdString();
    EXPECT_EQ(result.root->className(), QStringLiteral("TNameEntity"));
    EXPECT_EQ(TTestStand::LiveCount(), before);
  }
  {
    SCOPED_TRACE("a dropped element written in place is freed");
    // The TTestPoint read in place and dropped for the incompatible Area must be freed before
    // LoadModelFile returns.
    const int before = TTestPoint::LiveCount();
    const ModelLoadResult result = LoadModelFile(dataPath(QStringLiteral("incompatible-kind.vlm")));
    ASSERT_TRUE(result.ok()) << result.error.toStdString();
    EXPECT_EQ(TTestPoint::LiveCount(), before);
  }
  {
    SCOPED_TRACE("the old variant keeps a shared child shared");
    const ModelLoadResult result = LoadModelFile(dataPath(QStringLiteral("old-variant.vlm")));
    ASSERT_TRUE(result.ok()) << result.error.toStdString();
    auto* root = dynamic_cast<TEntity*>(result.root.get());
    ASSERT_NE(root, nullptr);
    ASSERT_EQ(root->ElementsCount(), 2);
    auto* inner = dynamic_cast<TEntity*>(root->Get(1));
    ASSERT_NE(inner, nullptr);
    // The same pointer: the leaf was created once and added to both entities.
    EXPECT_EQ(inner->Get(0), root->Get(0));
  }
}

}  // namespace
}  // namespace velmo::test
