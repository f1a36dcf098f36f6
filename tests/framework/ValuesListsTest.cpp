/*
 * Tests the value list elements: splitting separated text, the integer list with its sorted and
 * duplicate flags, the string list's text forms, name lookups, property fallback and file reading
 * and writing, and the property list that reads values off another element. The helpers at the top
 * turn a list back into a plain vector or string list, so each test can compare the whole content
 * in one assertion. readAll and writeAll give byte-exact access to files around the list's own
 * file methods. Each test builds its own list with Create and shares no state with others. The
 * file tests work inside a QTemporaryDir that is removed when the test ends.
 */
#include "framework/DynamicProperties.h"
#include "framework/PropertyAccess.h"
#include "framework/ValueLists.h"

#include "TestSupport.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <sys/stat.h>

namespace velmo {
namespace {

// Reads every element through GetInteger in index order, so the result shows both the order the
// list kept and its count.
std::vector<int32_t> integers(TIntegerListElement& list) {
  std::vector<int32_t> values;
  for (int i = 0; i < list.ElementsCount(); ++i) values.push_back(list.GetInteger(i));
  return values;
}

// Collects only the values, in index order, through GetString; storedNames reads the names.
QStringList values(TStringListElement& list) {
  QStringList out;
  for (int i = 0; i < list.ElementsCount(); ++i) out.append(list.GetString(i));
  return out;
}

// Reads the FName field itself rather than a getter, so it shows the name exactly as stored; every
// child is expected to be a TNameElement here.
QStringList storedNames(TStringListElement& list) {
  QStringList out;
  for (int i = 0; i < list.ElementsCount(); ++i) {
    out.append(dynamic_cast<TNameElement*>(list.Get(i))->FName);
  }
  return out;
}

// A file that cannot be opened reads as an empty array, so a failed open and an empty file compare
// the same.
QByteArray readAll(const QString& path) {
  QFile f(path);
  return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// Truncate drops any old content; true only when the open succeeds and every byte was written.
bool writeAll(const QString& path, const QByteArray& bytes) {
  QFile f(path);
  return f.open(QIODevice::WriteOnly | QIODevice::Truncate) && f.write(bytes) == bytes.size();
}

// ---- splitting -------------------------------------------------------------

TEST(SeparatedPieces, CutAtEachSeparatorAndTrimmed) {
  struct Case {
    const char16_t* text;
    QStringList pieces;
  };
  // Pieces are trimmed, empty text gives no piece at all, while whitespace-only text gives one
  // empty piece; a doubled, leading or trailing separator yields an empty piece, e.g. "a," gives
  // "a" and "".
  const Case cases[] = {
      {u"a, b ,c", {"a", "b", "c"}}, {u"", {}},          {u"  ", {""}},
      {u"a,,b", {"a", "", "b"}},     {u"a,", {"a", ""}}, {u",a", {"", "a"}},
  };
  for (const Case& c : cases) {
    // Names the failing input in the test output, since all cases share one loop.
    SCOPED_TRACE(QString::fromUtf16(c.text).toStdString());
    QStringList got;
    ForEachSeparatedPiece(QString::fromUtf16(c.text), u',',
                          [&](const QString& p) { got.append(p); });
    EXPECT_EQ(got, c.pieces);
  }
}

// A throw from the callback for one piece must not end the walk: "a;bad;c" still delivers "a" and
// "c", and the "bad" piece adds nothing.
TEST(SeparatedPieces, AFailingPieceDoesNotStopTheRest) {
  QStringList got;
  ForEachSeparatedPiece(QStringLiteral("a;bad;c"), u';', [&](const QString& p) {
    if (p == u"bad") throw std::runtime_error("bad piece");
    got.append(p);
  });
  EXPECT_EQ(got, QStringList({"a", "c"}));
}

// ---- TIntegerListElement ---------------------------------------------------

TEST(IntegerList, AddIntegerByFlags) {
  struct Case {
    bool sorted;
    bool duplicates;
    std::vector<int32_t> expected;
  };
  // The input repeats 5 and 3 and includes a negative, so each flag combination has something to
  // sort and something to drop.
  const std::vector<int32_t> input = {5, 3, 5, 9, -1, 3};
  // Unsorted lists keep insertion order and every repeat whatever the Duplicates flag says; sorted
  // without duplicates drops the second 5 and the second 3, leaving -1, 3, 5, 9.
  const Case cases[] = {
      {false, false, {5, 3, 5, 9, -1, 3}},
      {false, true, {5, 3, 5, 9, -1, 3}},
      {true, false, {-1, 3, 5, 9}},
      {true, true, {-1, 3, 3, 5, 5, 9}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "sorted " << c.sorted << " duplicates " << c.duplicates);
    // A fresh list per case, with both flags set before the first value goes in.
    auto list = Create<TIntegerListElement>();
    list->SetSorted(c.sorted);
    list->SetDuplicates(c.duplicates);
    for (int32_t v : input) list->AddInteger(v);
    EXPECT_EQ(integers(*list), c.expected);
  }
}

TEST(IntegerList, SortedInsertGoesAfterEqualValues) {
  auto list = Create<TIntegerListElement>();
  list->SetSorted(true);
  list->SetDuplicates(true);
  list->AddInteger(5);
  // The first element object is kept so the test can see that the later 5 went after the existing
  // 5, not before it.
  TElement* first = list->Get(0);
  list->AddInteger(7);
  list->AddInteger(5);
  ASSERT_EQ(integers(*list), (std::vector<int32_t>{5, 5, 7}));
  // Index 0 still holding the original object proves the insertion point was after equal values.
  EXPECT_EQ(list->Get(0), first);
}

TEST(IntegerList, ValuesStringSkipsWhatIsNoInteger) {
  auto list = Create<TIntegerListElement>();
  // Only whole decimal numbers within 32 bits survive: "x", the empty piece, "4y" and 3000000000
  // are skipped, and spaces around " 3" and " -7" are trimmed.
  list->SetPropertyStringByName(QStringLiteral("ValuesString"),
                                QStringLiteral(" 3, x ,1,,2, 4y, 3000000000, -7"));
  EXPECT_EQ(integers(*list), (std::vector<int32_t>{3, 1, 2, -7}));
}

TEST(IntegerList, AccessByIndex) {
  auto list = Create<TIntegerListElement>();
  list->SetValuesString(QStringLiteral("1,2"));
  // Index 1 exists, so its value is replaced in place.
  list->PutInteger(1, 20);
  // PutInteger never appends; an index equal to the count leaves the list as it was.
  list->PutInteger(2, 99);  // beyond the list: nothing
  EXPECT_EQ(integers(*list), (std::vector<int32_t>{1, 20}));
  // Reads out of range, negative or past the end, return 0 rather than failing.
  EXPECT_EQ(list->GetInteger(-1), 0);
  EXPECT_EQ(list->GetInteger(2), 0);
  // ValueExists searches values, not indices: 20 is found, and 2 is gone after being replaced.
  EXPECT_TRUE(list->ValueExists(20));
  EXPECT_FALSE(list->ValueExists(2));
}

// ---- TStringListElement: text forms ----------------------------------------

TEST(StringList, ValuesStringTrimsPiecesAndReadsBackJoined) {
  auto list = Create<TStringListElement>();
  // Writing the published property by its name takes the same route as calling SetValuesString.
  list->SetPropertyStringByName(QStringLiteral("ValuesString"), QStringLiteral("a, b ,c"));
  ASSERT_EQ(list->ElementsCount(), 3);
  EXPECT_EQ(values(*list), QStringList({"a", "b", "c"}));
  // ValuesString sets values only, so the children it creates have empty names.
  EXPECT_EQ(storedNames(*list), QStringList({"", "", ""}));
  // Reads back joined by the separator with no spaces, even though the input had them.
  EXPECT_EQ(list->GetPropertyStringByName(QStringLiteral("ValuesString")), QStringLiteral("a,b,c"));
  // An unset separator became ",".
  EXPECT_EQ(list->FSeparator, QChar(u','));
}

TEST(StringList, WritingValuesAssignsInOrderAndAppends) {
  auto list = Create<TStringListElement>();
  list->AddNameString(QStringLiteral("x"), QStringLiteral("1"));
  list->AddNameString(QStringLiteral("y"), QStringLiteral("2"));
  list->AddNameString(QStringLiteral("z"), QStringLiteral("3"));
  // Values overwrite children from index 0 onward; children past the text keep their old values,
  // so "A,B" over three leaves "3" in place.
  list->SetValuesString(QStringLiteral("A,B"));
  EXPECT_EQ(values(*list), QStringList({"A", "B", "3"}));
  // Text longer than the list appends new unnamed children, while the existing ones keep their
  // names.
  list->SetValuesString(QStringLiteral("p,q,r,s"));
  EXPECT_EQ(values(*list), QStringList({"p", "q", "r", "s"}));
  EXPECT_EQ(storedNames(*list), QStringList({"x", "y", "z", ""}));
}

TEST(StringList, NamesAndNameIsValueForms) {
  auto list = Create<TStringListElement>();
  // The separator governs splitting and joining for all three text forms.
  list->SetSeparator(u';');
  list->SetNamesString(QStringLiteral("Area ; Gain"));
  // Appends after the two names; the piece "bad" has no '=' and is skipped, and both sides of each
  // '=' are trimmed.
  list->SetNameIsValueString(QStringLiteral("Kod=07; bad ;Typ = L"));
  EXPECT_EQ(storedNames(*list), QStringList({"Area", "Gain", "Kod", "Typ"}));
  EXPECT_EQ(values(*list), QStringList({"", "", "07", "L"}));
  EXPECT_EQ(list->GetNamesString(), QStringLiteral("Area;Gain;Kod;Typ"));
  // Each child is written as name=value even when its value is empty.
  EXPECT_EQ(list->GetNameIsValueString(), QStringLiteral("Area=;Gain=;Kod=07;Typ=L"));
}

TEST(StringList, AddingOperations) {
  auto list = Create<TStringListElement>();
  // Text with no '=' is refused: nullptr is returned and no child is added.
  EXPECT_EQ(list->AddNameIsValue(QStringLiteral("no equals sign")), nullptr);
  EXPECT_EQ(list->ElementsCount(), 0);
  list->AddString(QStringLiteral("v"));
  TStringElement* named = list->AddNameString(QStringLiteral("n"), QStringLiteral("w"));
  list->AddName(QStringLiteral("m"));
  list->AddNameIsValue(QStringLiteral("k = u"));
  // The empty string is skipped; "a=b" splits; "plain" becomes a name with an empty value; "c="
  // leaves the name empty and takes "c" as the value.
  list->AddStringList(QStringList({"", "a=b", "plain", "c="}));
  EXPECT_EQ(storedNames(*list), QStringList({"", "n", "m", "k", "a", "plain", ""}));
  EXPECT_EQ(values(*list), QStringList({"v", "w", "", "u", "b", "", "c"}));
  // GetSElems returns the same child object that AddNameString returned, and nullptr past the end.
  EXPECT_EQ(list->GetSElems(1), named);
  EXPECT_EQ(list->GetSElems(99), nullptr);
  // The name at index 1 is upper-cased, "n" to "N".
  EXPECT_EQ(list->GetUpperName(1), QStringLiteral("N"));
  list->PutName(0, QStringLiteral("first"));
  list->PutString(0, QStringLiteral("changed"));
  EXPECT_EQ(list->GetNameAtIndex(0), QStringLiteral("first"));
  EXPECT_EQ(list->GetString(0), QStringLiteral("changed"));
  // A read past the end returns a null QString.
  EXPECT_EQ(list->GetString(99), QString());
}

TEST(StringList, NextStringListProperty) {
  auto list = Create<TStringListElement>();
  TStringList lines(QStringList({"a=1", "b"}));
  // Looks up the property's metadata by name, to check its kind before writing it directly.
  const PropertyInfo* p = list->classInfo().property(QStringLiteral("NextStringList"));
  ASSERT_NE(p, nullptr);
  EXPECT_EQ(p->kind, TypeKind::tkClass);
  // Writing a TStringList object through the class-kind property adds one child per line, split at
  // '=' as in AddStringList.
  p->set(*list, PropValue(static_cast<VObject*>(&lines)));
  EXPECT_EQ(storedNames(*list), QStringList({"a", "b"}));
  EXPECT_EQ(values(*list), QStringList({"1", ""}));
  // Text never becomes an object: a handle of something that is no string
  // list is refused with the usual message and nothing is added.
  test::CapturedMessages messages;
  // The handle given as text is the list's own, which is no string list, so the write is refused
  // with exactly one message.
  SetPropStringByName(list.get(), QStringLiteral("NextStringList"),
                      QString::number(list->liveHandle()));
  EXPECT_EQ(list->ElementsCount(), 2);
  EXPECT_EQ(messages.texts().size(), 1u);
}

TEST(StringList, PutSElemsReplacesTheChild) {
  auto list = Create<TStringListElement>();
  list->AddString(QStringLiteral("a"));
  list->AddString(QStringLiteral("b"));
  // Ownership is released so that PutSElems can hand it to the list; the list must become its
  // owner.
  auto* replacement = Create<TStringElement>(QStringLiteral("B")).release();
  list->PutSElems(1, replacement);
  EXPECT_EQ(values(*list), QStringList({"a", "B"}));
  EXPECT_TRUE(replacement->IsMyOwner(list.get()));
}

TEST(StringList, ByNameAccess) {
  auto list = Create<TStringListElement>();
  // Five name=value pairs whose values are in different forms.
  list->AddNameIsValue(QStringLiteral("Count=12abc"));
  list->AddNameIsValue(QStringLiteral("Hex=$1F"));
  list->AddNameIsValue(QStringLiteral("Flag=ano"));
  list->AddNameIsValue(QStringLiteral("Ratio=0.25"));
  list->AddNameIsValue(QStringLiteral("Comma=0,25"));
  // Name lookup ignores case: "count" and "COUNT" both find "Count".
  EXPECT_EQ(list->GetStringByName(QStringLiteral("count")), QStringLiteral("12abc"));
  // Integer reads take the leading digits, "12abc" giving 12, and accept "$" hex, "$1F" giving 31.
  EXPECT_EQ(list->GetIntegerByName(QStringLiteral("COUNT")), 12);
  EXPECT_EQ(list->GetIntegerByName(QStringLiteral("Hex")), 31);
  // "ano" reads as true.
  EXPECT_TRUE(list->GetBooleanByName(QStringLiteral("flag")));
  EXPECT_EQ(list->GetDoubleByName(QStringLiteral("Ratio")), 0.25);
  // "0,25" is not accepted as a decimal number and reads 0.0.
  EXPECT_EQ(list->GetDoubleByName(QStringLiteral("Comma")), 0.0);  // not the locale's form
  // Missing names give the neutral defaults: an empty string, 0, false, 0.0 and a null element.
  EXPECT_EQ(list->GetStringByName(QStringLiteral("Missing")), QString());
  EXPECT_EQ(list->GetIntegerByName(QStringLiteral("Missing")), 0);
  EXPECT_FALSE(list->GetBooleanByName(QStringLiteral("Missing")));
  EXPECT_EQ(list->GetDoubleByName(QStringLiteral("Missing")), 0.0);
  EXPECT_EQ(list->GetStringElementByName(QStringLiteral("Missing")), nullptr);

  // The setters update an existing name found without regard to case ("ratio" finds "Ratio") and
  // append a new child otherwise; only Big and Half are new, so the count grows by 2.
  const int before = list->ElementsCount();
  list->SetStringByName(QStringLiteral("ratio"), QStringLiteral("1"));
  // 9000000000 does not fit in 32 bits and is kept in full.
  list->SetIntegerByName(QStringLiteral("Big"), 9000000000);
  list->SetDoubleByName(QStringLiteral("Half"), 0.5);
  EXPECT_EQ(list->ElementsCount(), before + 2);
  EXPECT_EQ(list->GetStringByName(QStringLiteral("Ratio")), QStringLiteral("1"));
  EXPECT_EQ(list->GetIntegerByName(QStringLiteral("big")), 9000000000);
  // Doubles are written in general format, 0.5 as "0.5".
  EXPECT_EQ(list->GetStringByName(QStringLiteral("Half")), QStringLiteral("0.5"));
}

TEST(StringList, NamesCompareAfterAsciiUpperCasingOnly) {
  auto list = Create<TStringListElement>();
  list->AddNameString(QStringLiteral("číslo"), QStringLiteral("1"));
  // Only ASCII letters are upper-cased for the comparison, so "číSlO" matches because č and í stay
  // as they are on both sides.
  EXPECT_EQ(list->GetStringByName(QStringLiteral("číSlO")), QStringLiteral("1"));
  // Upper-case Č and Í differ from the stored lower-case letters, which are never folded, so
  // nothing is found.
  EXPECT_EQ(list->GetStringByName(QStringLiteral("ČÍSLO")), QString());
}

TEST(StringList, PropertyByNameFallsBackToChildren) {
  auto list = Create<TStringListElement>();
  list->AddNameString(QStringLiteral("Color"), QStringLiteral("red"));
  // A published property answers first.
  EXPECT_EQ(list->GetPropertyStringByName(QStringLiteral("Simple")), QStringLiteral("False"));
  // No property of that name: the child.
  EXPECT_EQ(list->GetPropertyStringByName(QStringLiteral("color")), QStringLiteral("red"));
  // A property that reads empty (write-only) falls back to a child too.
  list->AddNameString(QStringLiteral("NextValue"), QStringLiteral("child"));
  EXPECT_EQ(list->GetPropertyStringByName(QStringLiteral("NextValue")), QStringLiteral("child"));

  // A published property is written to the list itself, here setting FSimple.
  list->SetPropertyStringByName(QStringLiteral("Simple"), QStringLiteral("True"));
  EXPECT_TRUE(list->FSimple);
  list->SetPropertyStringByName(QStringLiteral("Color"), QStringLiteral("blue"));
  // Color matches an existing child and is updated; Width matches neither a property nor a child,
  // so a new child is added.
  list->SetPropertyStringByName(QStringLiteral("Width"), QStringLiteral("3"));
  EXPECT_EQ(list->GetStringByName(QStringLiteral("Color")), QStringLiteral("blue"));
  EXPECT_EQ(list->GetStringByName(QStringLiteral("Width")), QStringLiteral("3"));
}

TEST(StringList, ParamToNamesAndCreateStringList) {
  auto list = Create<TStringListElement>();
  list->AddString(QStringLiteral("a = 1"));
  list->AddString(QStringLiteral("plain"));
  list->AddString(QStringLiteral("=x"));
  // The named child's value holds two '=' signs.
  list->AddNameString(QStringLiteral("keep"), QStringLiteral("b=2=3"));
  // ParamToNames splits each value at its first '=' and moves the trimmed left part into the name:
  // "a = 1" becomes a/1, "plain" has no '=' and stays, "=x" has an empty left part and stays, and
  // "keep" is renamed to "b" with value "2=3".
  list->ParamToNames();
  EXPECT_EQ(storedNames(*list), QStringList({"a", "", "", "b"}));
  EXPECT_EQ(values(*list), QStringList({"1", "plain", "=x", "2=3"}));
  // The returned string list holds the values only and is owned by the caller.
  const std::unique_ptr<TStringList> strings = list->CreateStringList();
  EXPECT_EQ(strings->Strings, QStringList({"1", "plain", "=x", "2=3"}));
}

// ---- TStringListElement: files ---------------------------------------------

TEST(StringListFiles, RoundTripUtf8) {
  QTemporaryDir dir;
  ASSERT_TRUE(dir.isValid());
  const QString path = dir.filePath(QStringLiteral("list.txt"));
  auto list = Create<TStringListElement>();
  // Non-ASCII letters in names and values check that the file is written as UTF-8.
  list->AddNameString(QStringLiteral("Dřevina"), QStringLiteral("smrk ztepilý"));
  list->AddNameString(QStringLiteral("Kód"), QStringLiteral("SM"));
  QString error;
  ASSERT_TRUE(list->IntoFile(path, &error)) << error.toStdString();
  // One name=value per line, each line ended by "\n", with no byte-order mark.
  EXPECT_EQ(readAll(path), QByteArray("Dřevina=smrk ztepilý\nKód=SM\n"));

  auto back = Create<TStringListElement>();
  // The LoadFromFile property reads the file back into a fresh list.
  back->SetPropertyStringByName(QStringLiteral("LoadFromFile"), path);
  EXPECT_EQ(storedNames(*back), QStringList({"Dřevina", "Kód"}));
  EXPECT_EQ(values(*back), QStringList({"smrk ztepilý", "SM"}));

  // With FSimple set, saving writes the names only.
  list->FSimple = true;
  list->SetPropertyStringByName(QStringLiteral("SaveToFile"), path);
  EXPECT_EQ(readAll(path), QByteArray("Dřevina\nKód\n"));
}

TEST(StringListFiles, IntoFileReplacesWholeFileOrLeavesItAlone) {
  QTemporaryDir dir;
  ASSERT_TRUE(dir.isValid());
  const QString path = dir.filePath(QStringLiteral("list.txt"));
  // The old content is longer than the new, so any leftover bytes would show that the file was not
  // fully replaced.
  ASSERT_TRUE(writeAll(path, QByteArray("a much longer old content\nsecond line\n")));
  auto list = Create<TStringListElement>();
  list->AddNameString(QStringLiteral("a"), QStringLiteral("1"));
  ASSERT_TRUE(list->IntoFile(path));
  EXPECT_EQ(readAll(path), QByteArray("a=1\n"));
  // Only list.txt remains in the directory, so no temporary or backup file is left behind.
  EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files), QStringList({"list.txt"}));

  QString error;
  // A path in a directory that does not exist fails, and the error text is filled.
  EXPECT_FALSE(list->IntoFile(dir.filePath(QStringLiteral("missing/dir/list.txt")), &error));
  EXPECT_FALSE(error.isEmpty());
}

TEST(StringListFiles, AddFileReadsForeignLineEndsAndBadBytes) {
  QTemporaryDir dir;
  ASSERT_TRUE(dir.isValid());
  const QString path = dir.filePath(QStringLiteral("in.txt"));
  // BOM, CR LF line ends, an empty line, invalid UTF-8, no final line end.
  ASSERT_TRUE(writeAll(path, QByteArray("\xEF\xBB\xBF"
                                        "a=1\r\n\r\nb\xFF\xFE=2\r\nlast")));
  auto list = Create<TStringListElement>();
  // The byte-order mark is dropped, CR LF is accepted, the empty line is skipped and the last line
  // counts without a line end, giving three children.
  ASSERT_TRUE(list->AddFile(path));
  ASSERT_EQ(list->ElementsCount(), 3);
  EXPECT_EQ(list->GetNameAtIndex(0), QStringLiteral("a"));
  EXPECT_EQ(list->GetString(1), QStringLiteral("2"));
  // The invalid bytes are replaced, so only the leading 'b' of that name is checked.
  EXPECT_TRUE(list->GetNameAtIndex(1).startsWith(u'b'));
  EXPECT_EQ(list->GetNameAtIndex(2), QStringLiteral("last"));
}

TEST(StringListFiles, AddFileRefusesWhatItCannotReadSafely) {
  QTemporaryDir dir;
  ASSERT_TRUE(dir.isValid());
  const QString big = dir.filePath(QStringLiteral("big.txt"));
  // One byte over the size bound.
  ASSERT_TRUE(writeAll(big, QByteArray(TStringListElement::kMaxFileBytes + 1, 'a')));
  const QString manyLines = dir.filePath(QStringLiteral("lines.txt"));
  // One line over the line bound, each line being "x\n".
  ASSERT_TRUE(
      writeAll(manyLines, QByteArray("x\n").repeated(TStringListElement::kMaxFileLines + 1)));
  const QString fifo = dir.filePath(QStringLiteral("fifo"));
  // A named pipe, which must be created for the refusal to be tested.
  ASSERT_EQ(::mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);

  // A missing file, a directory, the two oversize files, the pipe and an empty path; each must
  // fail with an error and leave the list empty.
  const QString paths[] = {
      dir.filePath(QStringLiteral("missing.txt")), dir.path(), big, manyLines, fifo, QString()};
  for (const QString& path : paths) {
    SCOPED_TRACE(path.toStdString());
    auto list = Create<TStringListElement>();
    QString error;
    EXPECT_FALSE(list->AddFile(path, &error));
    EXPECT_FALSE(error.isEmpty());
    EXPECT_EQ(list->ElementsCount(), 0);
  }
}

TEST(StringListFiles, AddFileAtTheLineBoundIsAccepted) {
  QTemporaryDir dir;
  ASSERT_TRUE(dir.isValid());
  const QString path = dir.filePath(QStringLiteral("lines.txt"));
  // Exactly kMaxFileLines lines, so the bound itself is inclusive.
  ASSERT_TRUE(writeAll(path, QByteArray("x\n").repeated(TStringListElement::kMaxFileLines)));
  auto list = Create<TStringListElement>();
  EXPECT_TRUE(list->AddFile(path));
  EXPECT_EQ(list->ElementsCount(), TStringListElement::kMaxFileLines);
}

// ---- TPropertyList ---------------------------------------------------------

TEST(PropertyList, ReadsPropertiesOfAnElementWithNegation) {
  // The source element answers property reads from its three string children.
  auto source = Create<TDynamicProperties>();
  source->AddElement(Create<TStringElement>(QStringLiteral("Area"), QStringLiteral("12")));
  source->AddElement(Create<TStringElement>(QStringLiteral("Gain"), QStringLiteral("-3")));
  source->AddElement(Create<TStringElement>(QStringLiteral("Loss"), QStringLiteral("4")));

  auto list = Create<TPropertyList>();
  // A leading '-' negates the read value: "-3" gives "3", "4" gives "-4", and a missing property
  // read with '-' gives "-".
  list->SetNamesString(QStringLiteral("Area,-Gain,-Loss,-Missing"));
  // The delimiter joins the values in the Catenation property.
  list->SetPropertyStringByName(QStringLiteral("Delimiter"), QStringLiteral(" | "));
  // The element is given as its live handle in text, as a script would write it.
  SetPropStringByName(list.get(), QStringLiteral("Element"), QString::number(source->liveHandle()));
  EXPECT_EQ(values(*list), QStringList({"12", "3", "-4", "-"}));
  EXPECT_EQ(list->GetPropertyStringByName(QStringLiteral("Catenation")),
            QStringLiteral("12 | 3 | -4 | -"));
}

TEST(PropertyList, ReadsPublishedProperties) {
  auto source = Create<TIntegerElement>(QStringLiteral("Width"), 5);
  auto list = Create<TPropertyList>();
  // Name and Value are published properties of the integer element; "-Value" of 5 reads "-5".
  list->SetNamesString(QStringLiteral("Name,-Value"));
  list->SetByElement(source.get());
  // Joined with no delimiter set, "Width" and "-5" give "Width-5".
  EXPECT_EQ(list->GetCatenation(), QStringLiteral("Width-5"));
  // Passing nullptr leaves the values read earlier in place.
  list->SetByElement(nullptr);
  EXPECT_EQ(list->GetCatenation(), QStringLiteral("Width-5"));
}

}  // namespace
}  // namespace velmo
