// Schema models: value checks and their messages, agreement with xmllint
// (and with PCRE2 for patterns), DTD texts, look-ups, and models kept in
// model files.

#define PCRE2_CODE_UNIT_WIDTH 8
#include <pcre2.h>

#include "persistence/ModelFile.h"
#include "persistence/SchemaModel.h"
#include "persistence/XmlTools.h"
#include "persistence/XsdLoad.h"
#include "persistence/XsdRegex.h"

#include "ModelTestSupport.h"
#include "XmlTestSupport.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <QRegularExpression>
#include <QTemporaryDir>

#include <set>

namespace velmo::test {
namespace {

using ::testing::ElementsAre;

// A simple type with one restriction, for checks without a schema file.
struct Type {
  // r() dereferences GetRestriction() unchecked, relying on a fresh attribute type having a
  // restriction; check() returns the verdict and the accumulated message together, so one
  // EXPECT_EQ covers both.
  Owned<Txs_AttributeType> type = Create<Txs_AttributeType>(QStringLiteral("t"));
  Txs_Restriction& r() { return *type->GetRestriction(); }
  std::pair<bool, QString> check(const QString& value) {
    QString errors;
    const bool ok = type->CheckRestriction(value, errors);
    return {ok, errors};
  }
};

std::pair<bool, QString> accepted() {
  return {true, QString()};
}
// Every message fragment the checks produce starts with a space, so the expected strings begin
// with one.
std::pair<bool, QString> rejected(const char* errors) {
  return {false, QString::fromUtf8(errors)};
}

TEST(SchemaModel, ChecksLengths) {
  Type t;
  t.r().FuseminLength = true;
  t.r().FminLength = 2;
  t.r().FusemaxLength = true;
  t.r().FmaxLength = 4;
  EXPECT_EQ(t.check(QStringLiteral("a")), rejected(" minLength=2"));
  EXPECT_EQ(t.check(QStringLiteral("abc")), accepted());
  EXPECT_EQ(t.check(QStringLiteral("abcde")), rejected(" maxLength=4"));
  // Characters, not UTF-16 units.
  EXPECT_EQ(t.check(QStringLiteral("\U0001F332\U0001F332")), accepted());
  // "a" now fails both Length=3 and minLength=2; the message lists Length first, so fragments come
  // in the order the checks run, not the order the facets were set.
  t.r().FUse_Length = true;
  t.r().F_Length = 3;
  EXPECT_EQ(t.check(QStringLiteral("a")), rejected(" Length=3 minLength=2"));
}

TEST(SchemaModel, ChecksEnumerationsWithExactCase) {
  Type t;
  t.r().AddEnumeration(QStringLiteral("A"));
  t.r().AddEnumeration(QStringLiteral("B"));
  // AddEnumeration turns FuseEnumeration on by itself; nothing else sets it in this test.
  EXPECT_TRUE(t.r().FuseEnumeration);
  EXPECT_EQ(t.check(QStringLiteral("C")), rejected(" Enumeration! "));
  EXPECT_EQ(t.check(QStringLiteral("B")), accepted());
  EXPECT_EQ(t.check(QStringLiteral("b")), rejected(" Enumeration! "));
  // With no empty entry, the empty value is rejected like any value that is not listed.
  EXPECT_EQ(t.check(QString()), rejected(" Enumeration! "));
  // The empty value has an entry of its own, which a value "___" does not match.
  t.r().AddEnumeration(QString());
  EXPECT_EQ(t.check(QString()), accepted());
  EXPECT_EQ(t.check(QStringLiteral("___")), rejected(" Enumeration! "));
  // The empty entry is stored under the name "___", yet checking the value "___" is rejected: the
  // check tells the placeholder apart from a real value.
  EXPECT_EQ(t.r().GetEnumeration()->FindElementName(QStringLiteral("___"))->GetName(),
            QStringLiteral("___"));
}

TEST(SchemaModel, ChecksPatternsAsWholeValues) {
  Type t;
  t.r().SetPattern(QStringLiteral("[0-9]+"));
  // Both calls are made here: the pattern text and its use flag are set separately.
  t.r().FUsePattern = true;
  EXPECT_EQ(t.check(QStringLiteral("12")), accepted());
  // "x12" contains a match but is rejected, because the pattern must cover the whole value.
  EXPECT_EQ(t.check(QStringLiteral("x12")), rejected(" Pattern[0-9]+"));
  t.r().SetPattern(QStringLiteral("()|[0-9]+"));
  // The empty group is rewritten to "(___)" with the same placeholder as the enumeration, and as
  // there, the empty value passes while a literal "___" fails.
  EXPECT_EQ(t.r().FPattern, QStringLiteral("(___)|[0-9]+"));
  EXPECT_EQ(t.check(QString()), accepted());
  EXPECT_EQ(t.check(QStringLiteral("___")), rejected(" Pattern(___)|[0-9]+"));
  // A pattern that is none rejects every value and says which.
  t.r().SetPattern(QStringLiteral("[0-9"));
  // The message shows the pattern text exactly as it was set, even when it does not compile.
  EXPECT_EQ(t.check(QStringLiteral("1")), rejected(" Pattern[0-9"));
}

TEST(SchemaModel, ChecksRangesAsNumbers) {
  Type t;
  // The decimal base makes the bounds compare as numbers, not as text.
  t.r().Fbase = QStringLiteral("xs:decimal");
  t.r().FUseminInclusive = true;
  t.r().FminInclusive = QStringLiteral("-1.5");
  t.r().FUsemaxInclusive = true;
  t.r().FmaxInclusive = QStringLiteral("10");
  EXPECT_EQ(t.check(QStringLiteral("-1.50")), accepted());
  // Surrounding spaces are removed before comparing, so " 10.000 " equals the bound 10.
  EXPECT_EQ(t.check(QStringLiteral(" 10.000 ")), accepted());
  EXPECT_EQ(t.check(QStringLiteral("10.0001")), rejected(" maxInclusive=10"));
  EXPECT_EQ(t.check(QStringLiteral("-2")), rejected(" minInclusive=-1.5"));
  // Not a number: it is outside every range.
  EXPECT_EQ(t.check(QStringLiteral("abc")), rejected(" minInclusive=-1.5 maxInclusive=10"));
  EXPECT_EQ(t.check(QString()), rejected(" minInclusive=-1.5 maxInclusive=10"));
  // "1e0" is a valid double but not a decimal, so both bounds fail for it.
  EXPECT_EQ(t.check(QStringLiteral("1e0")), rejected(" minInclusive=-1.5 maxInclusive=10"))
      << "no exponent in a decimal";
  // A bound that is not a number holds for no value.
  t.r().FmaxInclusive = QStringLiteral("ten");
  EXPECT_EQ(t.check(QStringLiteral("1")), rejected(" maxInclusive=ten"));
  // Decimals beyond a double's precision compare by their digits.
  t.r().FUsemaxInclusive = false;
  t.r().FminInclusive = QStringLiteral("12345678901234567890.1");
  // As doubles, 12345678901234567890.09 and 12345678901234567890.1 round to the same value, so
  // only a digit comparison can reject it; trailing zeros in ".1000" leave it equal to the bound.
  EXPECT_EQ(t.check(QStringLiteral("12345678901234567890.09")),
            rejected(" minInclusive=12345678901234567890.1"));
  EXPECT_EQ(t.check(QStringLiteral("12345678901234567890.1000")), accepted());
}

TEST(SchemaModel, AttributesWithoutRestrictionAcceptEverything) {
  auto a = Create<Txs_Attribute>(QStringLiteral("a"));
  // Pre-filled, so the test shows that an accepting check clears the message instead of leaving
  // old text behind.
  QString errors = QStringLiteral("stale");
  EXPECT_FALSE(a->GetIsRestriction());
  EXPECT_TRUE(a->CheckRestriction(QStringLiteral("anything"), errors));
  EXPECT_TRUE(errors.isEmpty());
}

TEST(SchemaModel, UnionsTryTheirMembersInOrder) {
  auto u = Create<Txs_Union>();
  QString errors;
  // Without members: nothing is accepted, and the text says why.
  EXPECT_FALSE(u->CheckRestriction(QStringLiteral("x"), errors));
  EXPECT_EQ(errors, QStringLiteral(" Union without members!"));
  // A union has no restriction of its own while it has no members.
  EXPECT_EQ(u->GetRestriction(), nullptr);
  EXPECT_FALSE(u->GetIsRestriction());

  auto* length2 = Create<Txs_AttributeType>(QStringLiteral("two")).release();
  length2->GetRestriction()->FUse_Length = true;
  length2->GetRestriction()->F_Length = 2;
  auto* x = Create<Txs_AttributeType>(QStringLiteral("x")).release();
  x->GetRestriction()->AddEnumeration(QStringLiteral("X"));
  u->Setxs_AType(length2);
  // Each call adds a member; the union is then named "union", and both Getxs_AType and
  // GetRestriction answer with the last member added.
  u->Setxs_AType(x);
  EXPECT_EQ(u->GetName(), QStringLiteral("union"));
  EXPECT_EQ(u->Getxs_AType(), x);
  EXPECT_EQ(u->GetRestriction(), x->OwnRestriction());
  // "AB" fails x's enumeration but passes length2, and any passing member is enough.
  EXPECT_TRUE(u->CheckRestriction(QStringLiteral("AB"), errors));
  EXPECT_TRUE(u->CheckRestriction(QStringLiteral("X"), errors));
  EXPECT_FALSE(u->CheckRestriction(QStringLiteral("ABC"), errors));
  // "ABC" fails both members; the fragments " Length=2" and " Enumeration! " are joined by " or"
  // in member order.
  EXPECT_EQ(errors, QStringLiteral(" Length=2 or Enumeration! "));

  // An attribute of that type answers with the type (and from now on holds it).
  auto a = Create<Txs_Attribute>(QStringLiteral("a"));
  a->Setxs_AType(u.release());
  EXPECT_TRUE(a->GetIsRestriction());
  EXPECT_FALSE(a->CheckRestriction(QStringLiteral("ABC"), errors));
  EXPECT_EQ(errors, QStringLiteral(" Length=2 or Enumeration! "));
}

// Chains of types that loop end with an error instead of running forever.
TEST(SchemaModel, TypeLoopsEndWithAnError) {
  auto u = Create<Txs_Union>();
  auto* member = Create<Txs_AttributeType>(QStringLiteral("m")).release();
  u->Setxs_AType(member);
  // The member's type is the union that holds it, so following types from either one comes back to
  // the start.
  member->Setxs_AType(u.get());
  QString errors;
  EXPECT_FALSE(u->CheckRestriction(QStringLiteral("v"), errors));
  // Only a substring is checked: the text around "Type cycle!" is left open.
  EXPECT_THAT(errors.toStdString(), ::testing::HasSubstr("Type cycle!"));
  EXPECT_FALSE(u->GetIsRestriction());
  // Even inside a loop, the member answers GetRestriction with a restriction of its own instead of
  // null.
  EXPECT_NE(member->GetRestriction(), nullptr) << "a loop without restriction gets its own";
}

// Unions whose members are unions again, two to a level: without a bound
// on the types one check visits, thirty levels would take 2^30 visits.
TEST(SchemaModel, ChecksOfBranchingTypesStayBounded) {
  auto root = Create<Txs_Union>();
  Txs_Union* level = root.get();
  for (int i = 0; i < 30; ++i) {
    auto* next = Create<Txs_Union>().release();
    // Both members of a level point to the same next union, so each level doubles the paths while
    // adding only three objects.
    for (const char* name : {"a", "b"}) {
      auto* member = Create<Txs_AttributeType>(QString::fromLatin1(name)).release();
      level->Setxs_AType(member);
      member->Setxs_AType(next);
    }
    level = next;
  }
  QString errors;
  EXPECT_FALSE(root->CheckRestriction(QStringLiteral("v"), errors));
  EXPECT_THAT(errors.toStdString(), ::testing::HasSubstr("Type too complex!"));
  // The message has a bound as well as the work: under 200,000 characters for a tree of 2^30
  // paths.
  EXPECT_LT(errors.size(), 200'000);
  EXPECT_FALSE(root->GetIsRestriction());
}

TEST(SchemaModel, ReadsDtdTexts) {
  auto model = Create<TDTDModel>();
  model->DTDText() = QStringList{
      QStringLiteral("<!-- a comment -->"),
      QStringLiteral("<!ELEMENT doc (a, b*)>"),
      QStringLiteral("<!ATTLIST a id CDATA #IMPLIED>"),
      QStringLiteral("  <!ELEMENT c (#PCDATA)>"),
      QStringLiteral("<!ELEMENT e EMPTY>"),
      QStringLiteral("not a declaration"),
      QStringLiteral("<!ELEMENT r (x?, y+ , z)>"),
  };
  // The first ELEMENT declaration becomes the root ("doc"); the comment and the line that is no
  // declaration leave no element behind, and leading spaces before a declaration are accepted.
  model->ProcessDTD();
  TDTDModelElement* doc = model->GetRootElement();
  ASSERT_NE(doc, nullptr);
  EXPECT_EQ(doc->GetName(), QStringLiteral("doc"));
  EXPECT_TRUE(doc->DTDElementExists(u"a"));
  EXPECT_TRUE(doc->DTDElementExists(u"b"));
  EXPECT_EQ(doc->GetDTDElements()->GetName(), QStringLiteral("ELEMENTS"));
  TDTDModelElement* a = model->FindDTDElement(QStringLiteral("a"));
  ASSERT_NE(a, nullptr);
  // "a" has no ELEMENT declaration of its own: it exists because doc's content and the ATTLIST
  // name it, and it has no children.
  EXPECT_TRUE(a->GetEmpty());
  EXPECT_FALSE(a->GetNoAttributes());
  EXPECT_EQ(a->GetAttributes()->GetAttribute(0)->GetName(), QStringLiteral("id"));
  EXPECT_EQ(a->GetAttributes()->GetName(), QStringLiteral("ATTLIST"));
  // "#PCDATA" is kept as a child name like any element.
  EXPECT_TRUE(model->FindDTDElement(QStringLiteral("c"))->DTDElementExists(u"#PCDATA"));
  EXPECT_TRUE(model->FindDTDElement(QStringLiteral("e"))->GetEmpty());
  TDTDModelElement* r = model->FindDTDElement(QStringLiteral("r"));
  std::vector<QString> children;
  for (TElement* child : r->GetDTDElements()->Elements()) children.push_back(child->GetName());
  // The occurrence marks ?, + and * and the spaces are dropped, and the children keep their
  // declared order.
  EXPECT_THAT(children, ElementsAre(QStringLiteral("x"), QStringLiteral("y"), QStringLiteral("z")));
  EXPECT_EQ(model->FindDTDElement(QStringLiteral("missing")), nullptr);
}

TEST(SchemaModel, LoadsAndSavesDtdFiles) {
  QTemporaryDir dir;
  auto model = Create<TDTDModel>();
  model->LoadFromFile(dir.filePath(QStringLiteral("missing.dtd")));
  // A missing file is reported through FError, not by a return value, and leaves no root element.
  EXPECT_EQ(model->FError, TDTDModel::kErrorMissingFile);
  EXPECT_EQ(model->GetRootElement(), nullptr);

  const QString path = dir.filePath(QStringLiteral("doc.dtd"));
  {
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write("<!ELEMENT doc (a)>\r\n<!ATTLIST a id CDATA #IMPLIED>\n");
  }
  model->LoadFromFile(path);
  EXPECT_EQ(model->FError, TDTDModel::kErrorNone);
  EXPECT_EQ(model->FTemplateDTDFileName, path);
  EXPECT_EQ(model->GetRootElement()->GetName(), QStringLiteral("doc"));
  const QString copy = dir.filePath(QStringLiteral("copy.dtd"));
  ASSERT_TRUE(model->SaveToFile(copy));
  // Lines are split on either ending and written back with "\r\n" after each, so the lone "\n"
  // line comes out as "\r\n".
  EXPECT_EQ(readFile(copy), QByteArray("<!ELEMENT doc (a)>\r\n<!ATTLIST a id CDATA #IMPLIED>\r\n"));

  // The stored file names are plain paths: a model read from a model file
  // neither reads nor writes files because of them.
  auto other = Create<TDTDModel>();
  // Setting the file-name properties by name loads nothing and creates no file.
  other->SetPropertyStringByName(QStringLiteral("TemplateDTDFileName"), path);
  other->SetPropertyStringByName(QStringLiteral("DTDFileName"),
                                 dir.filePath(QStringLiteral("x.dtd")));
  EXPECT_EQ(other->GetRootElement(), nullptr);
  EXPECT_FALSE(QFile::exists(dir.filePath(QStringLiteral("x.dtd"))));
}

// A model whose elements hold each other (an element among its own
// children, a type holding the element that has it) is freed whole; the
// sanitizer build would report what stayed behind.
TEST(SchemaModel, FreesModelsWhoseElementsHoldEachOther) {
  auto model = Create<TDTDModel>();
  // "node" is in its own content and "leaf" points back to "node", so the element objects refer to
  // each other.
  model->DTDText() = QStringList{QStringLiteral("<!ELEMENT node (node, leaf)>"),
                                 QStringLiteral("<!ELEMENT leaf (node)>")};
  model->ProcessDTD();
  TDTDModelElement* node = model->FindDTDElement(QStringLiteral("node"));
  ASSERT_TRUE(node->DTDElementExists(u"node"));
  Txs_Type* type = model->GetType(QStringLiteral("node"));
  EXPECT_NE(static_cast<TDTDModelElement*>(type), node) << "an element and a type of one name";
  // These two calls add a further loop: the type holds the element, and the element names the
  // type.
  type->GetDTDElements()->AddElement(node);
  node->Setxs_Type(type);
  EXPECT_EQ(node->Effective(), type);
  WeakRef<TDTDModelElement> watched = node;
  model.reset();
  // The weak reference turns null only when the node object is destroyed, so this shows the
  // element was freed despite the loops.
  EXPECT_EQ(watched.get(), nullptr);
}

// The facet checks agree with xmllint on a table of values; the patterns
// the two dialects share agree with PCRE2 matching the whole value.
TEST(SchemaModel, AgreesWithXmllintAndPcre2) {
  if (!haveProgram(QStringLiteral("xmllint"))) GTEST_SKIP() << "xmllint is not installed";
  struct Facets {
    const char* name;
    const char* base;
    const char* facets;  // the restriction's content
    const char* pcre;    // the pattern when PCRE2 shares its meaning, else null
  };
  // pcre stays null where XSD and PCRE2 read the pattern differently or where a type's check
  // covers more than one pattern.
  const Facets types[] = {
      {"len2", "xs:string", "<xs:length value=\"2\"/>", nullptr},
      {"len2to4", "xs:string", "<xs:minLength value=\"2\"/><xs:maxLength value=\"4\"/>", nullptr},
      {"tok3", "xs:token", "<xs:length value=\"3\"/>", nullptr},
      {"dec", "xs:decimal", "<xs:minInclusive value=\"-1.5\"/><xs:maxInclusive value=\"10\"/>",
       nullptr},
      {"int", "xs:integer", "<xs:minInclusive value=\"0\"/><xs:maxInclusive value=\"100\"/>",
       nullptr},
      {"big", "xs:decimal", "<xs:minInclusive value=\"12345678901234567890.1\"/>", nullptr},
      {"dbl", "xs:double", "<xs:minInclusive value=\"-1E3\"/><xs:maxInclusive value=\"2.5e1\"/>",
       nullptr},
      {"enumAB", "xs:string", "<xs:enumeration value=\"A\"/><xs:enumeration value=\"B\"/>",
       nullptr},
      {"enumEmpty", "xs:string", "<xs:enumeration value=\"\"/><xs:enumeration value=\"x\"/>",
       nullptr},
      {"digits", "xs:string", "<xs:pattern value=\"[0-9]+\"/>", "[0-9]+"},
      {"emptyOrDigits", "xs:string", "<xs:pattern value=\"()|[0-9]+\"/>", "()|[0-9]+"},
      {"code", "xs:string", "<xs:pattern value=\"[A-Z]{2}\\d{3}\"/>", "[A-Z]{2}\\d{3}"},
      {"word", "xs:string", "<xs:pattern value=\"\\p{Lu}\\p{Ll}*\"/>", "\\p{Lu}\\p{Ll}*"},
      {"groups", "xs:string", "<xs:pattern value=\"(ab)+c?|x{2,3}\"/>", "(ab)+c?|x{2,3}"},
      {"notDigits", "xs:string", "<xs:pattern value=\"[^0-9]*\"/>", "[^0-9]*"},
      {"dots", "xs:string", "<xs:pattern value=\".{3}\"/>", ".{3}"},
      {"signed", "xs:string", "<xs:pattern value=\"[\\-+]?\\d+(\\.\\d+)?\"/>",
       "[\\-+]?\\d+(\\.\\d+)?"},
      {"spaces", "xs:string", "<xs:pattern value=\"\\S+\\s\\S+\"/>", nullptr},
      {"consonants", "xs:string", "<xs:pattern value=\"[a-z-[aeiou]]+\"/>", nullptr},
      {"names", "xs:string", "<xs:pattern value=\"\\i\\c*\"/>", nullptr},
      {"caret", "xs:string", "<xs:pattern value=\"^a$\"/>", nullptr},
      {"twoPatterns", "xs:string", "<xs:pattern value=\"[a-c]+\"/><xs:pattern value=\"[0-2]+\"/>",
       nullptr},
      {"derived", "len2to4", "<xs:pattern value=\"[a-z]+\"/>", nullptr},
  };
  // The order of this table sets each case's line in the instance, and so how xmllint's line
  // numbers map back to cases.
  const std::vector<std::pair<const char*, std::vector<const char*>>> values = {
      {"len2", {"", "a", "ab", "abc", "čř", "\U0001F332x", " a"}},
      {"len2to4", {"a", "ab", "abcd", "abcde", "a\tb"}},
      {"tok3", {"abc", " abc ", "a  b", "ab  cd", "a\tb"}},
      {"dec",
       {"-1.5", "-1.50", "-1.51", "10", "10.0", "10.01", " 5 ", "abc", "", "1e0", "+3", ".5"}},
      {"int", {"0", "100", "101", "-1", "5.0", "abc", "007"}},
      {"big", {"12345678901234567890.09", "12345678901234567890.1", "12345678901234567891"}},
      {"dbl", {"-1000", "-1001", "25", "25.1", "1e1", "2.5E1", "INF", "NaN", "abc"}},
      {"enumAB", {"A", "B", "b", "C", "", " A"}},
      {"enumEmpty", {"", "x", "X", "___"}},
      {"digits", {"12", "x12", "12x", "", "٣"}},
      {"emptyOrDigits", {"", "7", "x", "___"}},
      {"code", {"AB123", "ab123", "AB12", "AB1234", "ČR123"}},
      {"word", {"Les", "les", "Žluť", "L", "LL"}},
      {"groups", {"ab", "ababc", "abcc", "xx", "xxx", "xxxx", ""}},
      {"notDigits", {"", "abc", "a1"}},
      {"dots", {"abc", "ab", "a\nb", "a b"}},
      {"signed", {"1", "-1", "+1.5", "1.", "--1"}},
      {"spaces", {"a b", "a  b", "ab", "a\tb"}},
      {"consonants", {"bcd", "bad", "xyz"}},
      {"names", {"_a-1", "1a", "a:b", "č"}},
      {"caret", {"^a$", "a"}},
      {"twoPatterns", {"abc", "012", "a0", ""}},
      {"derived", {"ab", "a", "abcde", "AB", "abcd"}},
  };

  // One named simple type per table entry, one element per type with an attribute "v" of that
  // type, and a root "values" that holds any of them in any number.
  QString xsd = QStringLiteral("<xs:schema xmlns:xs=\"http://www.w3.org/2001/XMLSchema\">\n");
  QString choice;
  for (const Facets& t : types) {
    xsd +=
        QStringLiteral(
            "<xs:simpleType name=\"%1\"><xs:restriction base=\"%2\">%3"
            "</xs:restriction></xs:simpleType>\n")
            .arg(QString::fromUtf8(t.name), QString::fromUtf8(t.base), QString::fromUtf8(t.facets));
    choice += QStringLiteral(
                  "<xs:element name=\"%1\"><xs:complexType><xs:attribute name=\"v\" "
                  "type=\"%1\"/></xs:complexType></xs:element>\n")
                  .arg(QString::fromUtf8(t.name));
  }
  xsd += QStringLiteral(
             "<xs:element name=\"values\"><xs:complexType><xs:choice minOccurs=\"0\" "
             "maxOccurs=\"unbounded\">\n") +
         choice + QStringLiteral("</xs:choice></xs:complexType></xs:element>\n</xs:schema>\n");
  QTemporaryDir dir;
  const QString xsdPath = dir.filePath(QStringLiteral("facets.xsd"));
  {
    QFile f(xsdPath);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(xsd.toUtf8());
  }

  // One element a line: the instance's line n + 3 holds value n.
  auto instance = Create<TXML_FileElement>();
  instance->SetHeader(QStringLiteral("<?xml version=\"1.0\" encoding=\"UTF-8\"?>"));
  TXML_NodeElement* root = instance->NewNode(QStringLiteral("values"));
  std::vector<std::pair<QString, QString>> cases;
  for (const auto& [type, list] : values) {
    for (const char* v : list) {
      cases.emplace_back(QString::fromUtf8(type), QString::fromUtf8(v));
      root->NewNode(cases.back().first)->SetAttribute(QStringLiteral("v"), cases.back().second);
    }
  }
  const QString instancePath = dir.filePath(QStringLiteral("values.xml"));
  ASSERT_TRUE(WriteXmlFile(instance.get(), instancePath).ok);
  const ProcessResult lint =
      runProcess(QStringLiteral("xmllint"),
                 {QStringLiteral("--noout"), QStringLiteral("--schema"), xsdPath, instancePath});
  // xmllint exits with 0 when the instance is valid and 3 when it fails validation; anything else
  // means xmllint could not run the check.
  ASSERT_TRUE(lint.status == 0 || lint.status == 3) << lint.err.toStdString();
  std::set<int> invalidLines;
  // Each validation error names the instance file and a line; those line numbers mark the cases
  // xmllint rejects.
  const QRegularExpression line(QStringLiteral("values\\.xml:(\\d+): element"));
  for (auto it = line.globalMatch(QString::fromUtf8(lint.err)); it.hasNext();) {
    invalidLines.insert(it.next().captured(1).toInt());
  }

  // The table has values of both kinds, and xmllint read the schema.
  EXPECT_GT(invalidLines.size(), cases.size() / 4);
  EXPECT_LT(invalidLines.size(), cases.size() * 3 / 4);

  const SchemaReadResult schema = ReadSchemaFile(xsdPath);
  ASSERT_TRUE(schema.model);
  // The schema must read without error; its messages are shown when it does not.
  ASSERT_EQ(schema.error, 0) << schema.messages.join(u'|').toStdString();
  for (size_t i = 0; i < cases.size(); ++i) {
    const auto& [type, value] = cases[i];
    SCOPED_TRACE((type + QStringLiteral(" \"") + value + u'"').toStdString());
    TDTDModelElement* element = schema.model->FindDTDElement(type);
    ASSERT_NE(element, nullptr);
    Txs_Attribute* v = element->GetAttributes()->GetAttributeByName(u"v");
    ASSERT_NE(v, nullptr);
    QString errors;
    const bool ours = v->CheckRestriction(value, errors);
    // A case is valid for xmllint when its line, index plus 3, has no error reported.
    const bool xmllint = invalidLines.count(static_cast<int>(i) + 3) == 0;
    EXPECT_EQ(ours, xmllint) << errors.toStdString();
    // Also requires an accepting check to leave the message empty and a rejecting one to fill it.
    EXPECT_EQ(ours, errors.isEmpty());
  }

  // PCRE2, anchored at both ends as schema patterns are, on the patterns
  // both dialects read alike.
  for (const Facets& t : types) {
    if (t.pcre == nullptr) continue;
    int code = 0;
    PCRE2_SIZE offset = 0;
    // ANCHORED plus ENDANCHORED make PCRE2 match the whole value as schema patterns do, and UTF
    // with UCP lets \d and \p classes use Unicode.
    pcre2_code* re = pcre2_compile(reinterpret_cast<PCRE2_SPTR>(t.pcre), PCRE2_ZERO_TERMINATED,
                                   PCRE2_UTF | PCRE2_UCP | PCRE2_ANCHORED | PCRE2_ENDANCHORED,
                                   &code, &offset, nullptr);
    ASSERT_NE(re, nullptr) << t.pcre;
    pcre2_match_data* match = pcre2_match_data_create_from_pattern(re, nullptr);
    const QString typeName = QString::fromUtf8(t.name);
    Txs_Attribute* v =
        schema.model->FindDTDElement(typeName)->GetAttributes()->GetAttributeByName(u"v");
    for (const auto& [type, value] : cases) {
      if (type != typeName) continue;
      SCOPED_TRACE((type + QStringLiteral(" \"") + value + u'"').toStdString());
      const QByteArray utf8 = value.toUtf8();
      const bool pcre =
          pcre2_match(re, reinterpret_cast<PCRE2_SPTR>(utf8.constData()),
                      static_cast<PCRE2_SIZE>(utf8.size()), 0, 0, match, nullptr) >= 0;
      QString errors;
      // These types carry only a pattern, so the attribute's check result is the pattern result
      // alone.
      EXPECT_EQ(v->CheckRestriction(value, errors), pcre);
    }
    pcre2_match_data_free(match);
    pcre2_code_free(re);
  }
}

TEST(SchemaModel, TranslatesSchemaPatterns) {
  struct Case {
    const char* pattern;
    std::vector<const char*> match;
    std::vector<const char*> noMatch;
  };
  const Case cases[] = {
      {"a.c", {"abc", "a c"}, {"a\nc", "a\rc", "ac"}},
      {"[a-z-[aeiou]]+", {"bcd"}, {"bad", ""}},
      {"[^a-z-[xyz]]", {"A", "1"}, {"a", "x"}},
      {"\\i\\c*", {"_a.b-1", "č1"}, {"1a", "a b"}},
      {"[\\i-[:]]\\c*", {"a:b"}, {":a"}},
      {"\\w+", {"a1€"}, {"a_b", "a b", "a-b"}},
      {"\\d", {"5", "٣"}, {"a"}},
      {"\\P{L}+", {"12 "}, {"a"}},
      {"[\\p{Lu}-[A-Z]]", {"Č"}, {"C"}},
      {"^a$", {"^a$"}, {"a"}},
      {"a{0}b", {"b"}, {"ab"}},
      {"[-a]+", {"-a-"}, {"b"}},
      {"[a-]+", {"-a-"}, {"b"}},
      {"\\\\|\\||\\.", {"\\", "|", "."}, {"a"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.pattern);
    QString error;
    const std::optional<QString> pcre = xsd::PatternToPcre(QString::fromUtf8(c.pattern), &error);
    ASSERT_TRUE(pcre) << error.toStdString();
    // match() searches anywhere in the subject, so cases such as "a{0}b" failing on "ab" show that
    // the translated pattern anchors itself.
    const QRegularExpression re(*pcre, QRegularExpression::UseUnicodePropertiesOption);
    ASSERT_TRUE(re.isValid()) << re.errorString().toStdString();
    for (const char* v : c.match) EXPECT_TRUE(re.match(QString::fromUtf8(v)).hasMatch()) << v;
    for (const char* v : c.noMatch) EXPECT_FALSE(re.match(QString::fromUtf8(v)).hasMatch()) << v;
  }
  // Each text must be refused with a non-empty error; these include forms PCRE accepts but XSD
  // does not, such as lazy quantifiers, inline flags and block escapes.
  for (const char* bad : {"[a-", "a**", "a{2,1}", "(a", "a)", "[]", "\\q", "a*?", "(?i)a",
                          "\\p{IsBasicLatin}", "[z-a]", "{1}", "a{99999}"}) {
    SCOPED_TRACE(bad);
    QString error;
    EXPECT_FALSE(xsd::PatternToPcre(QString::fromUtf8(bad), &error));
    EXPECT_FALSE(error.isEmpty());
  }
}

// A model read from a schema, kept in a model file and loaded again,
// checks values as before.
TEST(SchemaModel, ModelsSurviveAModelFile) {
  QTemporaryDir dir;
  const SchemaReadResult schema = ReadSchemaText(QStringLiteral(R"(
<xs:schema xmlns:xs="http://www.w3.org/2001/XMLSchema">
  <xs:simpleType name="kod"><xs:restriction base="xs:string">
    <xs:length value="2"/><xs:pattern value="[A-Z]+"/></xs:restriction></xs:simpleType>
  <xs:element name="Porost" type="Porost"/>
  <xs:complexType name="Porost">
    <xs:attribute name="kod" type="kod"/>
    <xs:attribute name="druh"><xs:simpleType><xs:restriction base="xs:string">
      <xs:enumeration value="SM"/><xs:enumeration value=""/></xs:restriction></xs:simpleType>
    </xs:attribute>
  </xs:complexType>
</xs:schema>)"),
                                                 dir.path());
  ASSERT_TRUE(schema.model);
  QString error;
  // An empty result means saving failed, with the reason in error.
  const QByteArray bytes = SaveModelBytes(schema.model.get(), &error);
  ASSERT_FALSE(bytes.isEmpty()) << error.toStdString();
  ModelLoadResult loaded = LoadModelBytes(bytes);
  ASSERT_TRUE(loaded.ok()) << loaded.error.toStdString();
  // The same checks run on the schema's model and on the model loaded back; a root that is not a
  // TDTDModel becomes null and fails the assert.
  for (TDTDModel* model : {schema.model.get(), dynamic_cast<TDTDModel*>(loaded.root.get())}) {
    ASSERT_NE(model, nullptr);
    TDTDModelElement* porost = model->FindDTDElement(QStringLiteral("Porost"));
    ASSERT_NE(porost, nullptr);
    Txs_Attribute* kod = porost->GetAttributes()->GetAttributeByName(u"kod");
    Txs_Attribute* druh = porost->GetAttributes()->GetAttributeByName(u"druh");
    ASSERT_NE(kod, nullptr);
    ASSERT_NE(druh, nullptr);
    QString errors;
    EXPECT_TRUE(kod->CheckRestriction(QStringLiteral("AB"), errors));
    EXPECT_FALSE(kod->CheckRestriction(QStringLiteral("A1"), errors));
    // "A1" has length 2, so only the pattern fails and the message names just that.
    EXPECT_EQ(errors, QStringLiteral(" Pattern[A-Z]+"));
    // The empty enumeration entry lets an empty druh pass after the round trip as well.
    EXPECT_TRUE(druh->CheckRestriction(QString(), errors));
    EXPECT_FALSE(druh->CheckRestriction(QStringLiteral("BO"), errors));
  }
  loaded.reset();
}

}  // namespace
}  // namespace velmo::test
