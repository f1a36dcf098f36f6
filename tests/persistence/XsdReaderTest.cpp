// Schema models read from XML Schema files: what each construct adds,
// namespaces, includes, and the reader's reports.

#include "framework/Tool.h"
#include "persistence/XsdLoad.h"

#include "ModelTestSupport.h"
#include "XmlTestSupport.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <QDir>
#include <QTemporaryDir>

namespace velmo::test {
namespace {

using ::testing::ElementsAre;
using ::testing::HasSubstr;

// Creates any missing parent directories first, so callers can write nested paths such as
// types/common/shared.xsd. A failed open ends only this helper, not the calling test, because a
// fatal gtest assertion in a void function just returns from it.
void writeText(const QString& path, const QString& text) {
  QDir().mkpath(QFileInfo(path).absolutePath());
  QFile f(path);
  ASSERT_TRUE(f.open(QIODevice::WriteOnly));
  f.write(text.toUtf8());
}

// Wraps a body in a schema element whose default opening tag binds the xs prefix to the XML Schema
// namespace. The closing tag is always </xs:schema>, so any replacement opening tag must also use
// the xs prefix.
QString schema(const QString& body,
               const QString& open =
                   QStringLiteral("<xs:schema xmlns:xs=\"http://www.w3.org/2001/XMLSchema\">")) {
  return open + body + QStringLiteral("</xs:schema>");
}

// Returns the restriction verdict and its error text. The markers "no element" and "no attribute"
// keep a failed lookup apart from a value that was checked and rejected.
std::pair<bool, QString> check(TDTDModel& model, const QString& element, const QString& attribute,
                               const QString& value) {
  TDTDModelElement* e = model.FindDTDElement(element);
  if (e == nullptr) return {false, QStringLiteral("no element")};
  Txs_Attribute* a = e->GetAttributes()->GetAttributeByName(attribute);
  if (a == nullptr) return {false, QStringLiteral("no attribute")};
  QString errors;
  const bool ok = a->CheckRestriction(value, errors);
  return {ok, errors};
}

// A null list gives an empty vector. Otherwise names come back in the list's own order, which the
// tests compare exactly.
std::vector<QString> names(const TEntity* list) {
  std::vector<QString> out;
  if (list == nullptr) return out;
  for (TElement* child : list->Elements()) out.push_back(child->GetName());
  return out;
}

// Covers a named element beside a type of the same name, a type used before it is declared, an
// inline restriction, and a prefixed reference to an unprefixed type.
TEST(XsdReader, BuildsElementsTypesAndAttributes) {
  QTemporaryDir dir;
  const SchemaReadResult read = ReadSchemaText(schema(QStringLiteral(R"(
  <xs:element name="DATAISLH">
    <xs:complexType><xs:sequence>
      <xs:element ref="LHC"/>
      <xs:element name="POZN" type="xs:string"/>
    </xs:sequence></xs:complexType>
  </xs:element>
  <xs:element name="LHC" type="LHC"/>
  <xs:complexType name="LHC">
    <xs:sequence><xs:element ref="ODD"/></xs:sequence>
    <xs:attribute name="LHC_KOD" type="kod6"/>
    <xs:attribute name="LHC_NAZ">
      <xs:simpleType><xs:restriction base="xs:string"><xs:maxLength value="3"/></xs:restriction></xs:simpleType>
    </xs:attribute>
  </xs:complexType>
  <xs:element name="ODD"><xs:complexType><xs:attribute name="ODD" type="tns:kod6"/></xs:complexType></xs:element>
  <xs:simpleType name="kod6"><xs:restriction base="xs:string"><xs:length value="6"/></xs:restriction></xs:simpleType>
)")),
                                               dir.path());
  ASSERT_TRUE(read.model);
  TDTDModel& model = *read.model;
  ASSERT_NE(model.GetRootElement(), nullptr);
  EXPECT_EQ(model.GetRootElement()->GetName(), QStringLiteral("DATAISLH"));
  // Children follow the order of the sequence, and a ref counts the same as a locally named
  // element.
  EXPECT_THAT(names(model.GetRootElement()->GetDTDElements()),
              ElementsAre(QStringLiteral("LHC"), QStringLiteral("POZN")));
  // The element LHC and the type LHC are two entries; the element answers
  // with its type's children and attributes.
  TDTDModelElement* lhc = model.FindDTDElement(QStringLiteral("LHC"));
  Txs_Type* lhcType = model.FindType(QStringLiteral("LHC"));
  ASSERT_NE(lhc, nullptr);
  ASSERT_NE(lhcType, nullptr);
  // The element and the type must be separate objects even though they share the name LHC.
  EXPECT_NE(static_cast<TDTDModelElement*>(lhcType), lhc);
  EXPECT_EQ(lhc->Getxs_Type(), lhcType);
  EXPECT_TRUE(lhc->DTDElementExists(u"ODD"));
  EXPECT_FALSE(lhc->GetEmpty());
  EXPECT_EQ(
      check(model, QStringLiteral("LHC"), QStringLiteral("LHC_KOD"), QStringLiteral("123456")),
      std::make_pair(true, QString()));
  // The error text starts with a space and names the facet that failed. Five characters against
  // length 6 reports " Length=6".
  EXPECT_EQ(check(model, QStringLiteral("LHC"), QStringLiteral("LHC_KOD"), QStringLiteral("12345")),
            std::make_pair(false, QStringLiteral(" Length=6")));
  EXPECT_EQ(check(model, QStringLiteral("LHC"), QStringLiteral("LHC_NAZ"), QStringLiteral("abcd")),
            std::make_pair(false, QStringLiteral(" maxLength=3")));
  // A prefixed type name finds the type declared without one.
  EXPECT_EQ(check(model, QStringLiteral("ODD"), QStringLiteral("ODD"), QStringLiteral("1")),
            std::make_pair(false, QStringLiteral(" Length=6")));
  EXPECT_NE(model.FindSimpleType(u"kod6"), nullptr);
}

// A union value passes when any member accepts it. When every member rejects it, their messages
// are joined with " or ".
TEST(XsdReader, ReadsUnionsWithTheirMembers) {
  QTemporaryDir dir;
  const SchemaReadResult read = ReadSchemaText(schema(QStringLiteral(R"(
  <xs:simpleType name="two"><xs:restriction base="xs:string"><xs:length value="2"/></xs:restriction></xs:simpleType>
  <xs:element name="e"><xs:complexType>
    <xs:attribute name="inline"><xs:simpleType><xs:union>
      <xs:simpleType name="two"/>
      <xs:simpleType><xs:restriction base="xs:string"><xs:enumeration value="X"/></xs:restriction></xs:simpleType>
    </xs:union></xs:simpleType></xs:attribute>
    <xs:attribute name="named"><xs:simpleType><xs:union memberTypes="xs:two big"/></xs:simpleType></xs:attribute>
    <xs:attribute name="none"><xs:simpleType><xs:union/></xs:simpleType></xs:attribute>
  </xs:complexType></xs:element>
  <xs:simpleType name="big"><xs:restriction base="xs:integer"><xs:minInclusive value="100"/></xs:restriction></xs:simpleType>
)")),
                                               dir.path());
  ASSERT_TRUE(read.model);
  TDTDModel& model = *read.model;
  const QString e = QStringLiteral("e");
  // "AB" has two characters, so it satisfies the member taken from the named type two.
  EXPECT_EQ(check(model, e, QStringLiteral("inline"), QStringLiteral("AB")),
            std::make_pair(true, QString()));
  EXPECT_EQ(check(model, e, QStringLiteral("inline"), QStringLiteral("X")),
            std::make_pair(true, QString()));
  // "ABC" fails both the length of 2 and the enumeration of X, so both messages appear.
  EXPECT_EQ(check(model, e, QStringLiteral("inline"), QStringLiteral("ABC")),
            std::make_pair(false, QStringLiteral(" Length=2 or Enumeration! ")));
  // memberTypes drops the xs prefix to find two, and it finds big although big is declared later.
  // "500" fails the length of 2 but passes minInclusive 100, so the union accepts it.
  EXPECT_EQ(check(model, e, QStringLiteral("named"), QStringLiteral("500")),
            std::make_pair(true, QString()));
  EXPECT_EQ(check(model, e, QStringLiteral("named"), QStringLiteral("5")),
            std::make_pair(false, QStringLiteral(" Length=2 or minInclusive=100")));
  // A union with no members rejects every value with its own message.
  EXPECT_EQ(check(model, e, QStringLiteral("none"), QStringLiteral("x")),
            std::make_pair(false, QStringLiteral(" Union without members!")));
}

// Schema constructs are known by their namespace.
TEST(XsdReader, RecognisesTheSchemaNamespace) {
  QTemporaryDir dir;
  const QString body =
      QStringLiteral("<element name=\"a\"/><xs:element name=\"b\"/><other:element name=\"c\"/>");
  struct Case {
    QString open;
    std::vector<QString> elements;
  };
  // Each case pairs a schema opening tag with the elements expected from the same three-element
  // body.
  const std::vector<Case> cases = {
      // No declarations at all: any prefix is taken at its word, a name
      // without one is no schema construct.
      {QStringLiteral("<xs:schema>"), {QStringLiteral("b"), QStringLiteral("c")}},
      {QStringLiteral("<schema>"), {QStringLiteral("b"), QStringLiteral("c")}},
      {QStringLiteral(
           "<xs:schema xmlns:xs=\"http://www.w3.org/2001/XMLSchema\" xmlns:other=\"urn:x\">"),
       {QStringLiteral("b")}},
      {QStringLiteral("<schema xmlns=\"http://www.w3.org/2001/XMLSchema\" xmlns:xs=\"urn:x\">"),
       {QStringLiteral("a"), QStringLiteral("c")}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.open.toStdString());
    // The closing tag must repeat the opening tag's prefix, or the document is not well-formed.
    const QString close = c.open.startsWith(QLatin1String("<xs:")) ? QStringLiteral("</xs:schema>")
                                                                   : QStringLiteral("</schema>");
    const SchemaReadResult read = ReadSchemaText(c.open + body + close, dir.path());
    ASSERT_TRUE(read.model);
    EXPECT_EQ(names(read.model->GetDTDElements()), c.elements);
  }
  // A schema whose elements carry no prefix and no namespace: an empty model.
  const SchemaReadResult plain = ReadSchemaText(
      QStringLiteral(
          "<schema><element name=\"a\"><complexType><attribute name=\"x\"/></complexType>"
          "</element></schema>"),
      dir.path());
  // Nothing here is a schema construct, so the model exists but holds no elements and no root.
  EXPECT_TRUE(names(plain.model->GetDTDElements()).empty());
  EXPECT_EQ(plain.model->GetRootElement(), nullptr);

  // Annotations are documentation, whatever they hold.
  const SchemaReadResult annotated = ReadSchemaText(
      schema(QStringLiteral("<xs:annotation><xs:appinfo><xs:element name=\"ghost\"/></xs:appinfo>"
                            "</xs:annotation><xs:element name=\"real\"/>")),
      dir.path());
  // The element inside appinfo is not read; only the top-level element real is.
  EXPECT_EQ(names(annotated.model->GetDTDElements()), std::vector<QString>{QStringLiteral("real")});
}

// Constructs that appear where they have no owner are dropped silently, and read.error stays 0. An
// anonymous top-level simpleType registers nothing, so t is the only simple type.
TEST(XsdReader, IgnoresConstructsWithoutTheirContext) {
  QTemporaryDir dir;
  BusRecorder bus;
  const SchemaReadResult read = ReadSchemaText(schema(QStringLiteral(R"(
  <xs:attribute name="lonely" type="t"/>
  <xs:enumeration value="x"/>
  <xs:restriction base="xs:string"/>
  <xs:union/>
  <xs:simpleType><xs:restriction base="xs:string"/></xs:simpleType>
  <xs:element/>
  <xs:simpleType name="t"><xs:restriction base="xs:string">
    <xs:minLength value="two"/><xs:maxLength value="-1"/><xs:length value="3"/>
  </xs:restriction></xs:simpleType>
  <xs:sequence><xs:any/></xs:sequence>
)")),
                                               dir.path());
  ASSERT_TRUE(read.model);
  EXPECT_EQ(read.error, 0);
  EXPECT_TRUE(names(read.model->GetDTDElements()).empty());
  EXPECT_EQ(names(read.model->Getxs_SimpleTypes()), std::vector<QString>{QStringLiteral("t")});
  Txs_Restriction* r = read.model->FindSimpleType(u"t")->OwnRestriction();
  ASSERT_NE(r, nullptr);
  // A facet value that is not a non-negative whole number leaves its flag unset and adds a
  // warning. The valid length of 3 is still taken.
  EXPECT_FALSE(r->FuseminLength);
  EXPECT_FALSE(r->FusemaxLength);
  EXPECT_TRUE(r->FUse_Length);
  // Warnings follow document order, one for each rejected facet.
  EXPECT_THAT(read.warnings,
              ElementsAre(QStringLiteral("xsd: minLength value \"two\" is not a length; ignored"),
                          QStringLiteral("xsd: maxLength value \"-1\" is not a length; ignored")));
}

// A construct may replace the type an outer construct still stands in
// (freeing it); what follows in the outer construct is then ignored.
TEST(XsdReader, SurvivesTypesReplacedWhileTheyAreRead) {
  QTemporaryDir dir;
  // The innermost declaration named A replaces the outer A while the outer one is still being
  // read.
  const SchemaReadResult read = ReadSchemaText(schema(QStringLiteral(R"(
  <xs:simpleType name="A">
    <xs:simpleType>
      <xs:simpleType name="A"><xs:simpleType/></xs:simpleType>
      <xs:restriction base="xs:string"><xs:length value="1"/></xs:restriction>
    </xs:simpleType>
  </xs:simpleType>)")),
                                               dir.path());
  ASSERT_TRUE(read.model);
  Txs_AttributeType* a = read.model->FindSimpleType(u"A");
  ASSERT_NE(a, nullptr);
  ASSERT_NE(a->Getxs_AType(), nullptr);
  // The A that survives has a type but no restriction, because the length facet that follows the
  // replacement is not attached to it.
  EXPECT_EQ(a->Getxs_AType()->OwnRestriction(), nullptr);
}

TEST(XsdReader, ReadsIncludesRelativeToTheIncludingFile) {
  QTemporaryDir dir;
  const QString main = dir.filePath(QStringLiteral("main.xsd"));
  // Include paths are resolved against the directory of the including file. The path
  // common/shared.xsd inside types/a.xsd therefore means types/common/shared.xsd.
  writeText(main, schema(QStringLiteral(
                      "<xs:include schemaLocation=\"types/a.xsd\"/>"
                      "<xs:include schemaLocation=\"types/b.xsd\"/>"
                      "<xs:element name=\"doc\"><xs:complexType>"
                      "<xs:attribute name=\"x\" type=\"shared\"/></xs:complexType></xs:element>")));
  writeText(dir.filePath(QStringLiteral("types/a.xsd")),
            schema(QStringLiteral("<xs:include schemaLocation=\"common/shared.xsd\"/>"
                                  "<xs:element name=\"fromA\"/>")));
  writeText(dir.filePath(QStringLiteral("types/b.xsd")),
            schema(QStringLiteral("<xs:include schemaLocation=\"common/shared.xsd\"/>"
                                  "<xs:element name=\"fromB\"/>")));
  writeText(
      dir.filePath(QStringLiteral("types/common/shared.xsd")),
      schema(QStringLiteral("<xs:simpleType name=\"shared\"><xs:restriction base=\"xs:string\">"
                            "<xs:enumeration value=\"S\"/></xs:restriction></xs:simpleType>")));
  auto loader = Create<TXSDLoad>();
  loader->SetShowMessages(false);
  loader->SetFileName(main);
  loader->SetPropertyNumber(2, QStringLiteral("doc"));
  BusRecorder bus;
  loader->DoIt();
  // The loader's output is taken into an Owned so the model is freed when the test ends.
  Owned<TDTDModel> model(dynamic_cast<TDTDModel*>(loader->GetOutput()));
  ASSERT_NE(model, nullptr);
  EXPECT_TRUE(loader->Messages().isEmpty()) << loader->Messages().join(u'|').toStdString();
  // Elements from included files come before those of the including file, in include order.
  EXPECT_EQ(names(model->GetDTDElements()),
            (std::vector<QString>{QStringLiteral("fromA"), QStringLiteral("fromB"),
                                  QStringLiteral("doc")}));
  EXPECT_EQ(model->GetRootElement(), model->FindDTDElement(QStringLiteral("doc")));
  // "T" is not the single enumerated value S, so the restriction from the shared file applies
  // through the include chain.
  EXPECT_EQ(check(*model, QStringLiteral("doc"), QStringLiteral("x"), QStringLiteral("T")),
            std::make_pair(false, QStringLiteral(" Enumeration! ")));
  // The shared file is read once although two files include it.
  int reads = 0;
  // Each file that was read leaves one file element under the loader. Four means main, a, b and
  // shared, with shared counted once.
  for (TElement* child : loader->Elements())
    reads += dynamic_cast<TXML_FileElement*>(child) != nullptr;
  EXPECT_EQ(reads, 4);
  QStringList progress;
  for (const auto& entry : bus.entries) {
    // Only progress texts sent by this loader are kept, so messages from other senders cannot
    // change the expected sequence.
    if (entry.kind == tm::ProgressText && entry.sender == loader.get()) progress.append(entry.text);
  }
  EXPECT_THAT(progress,
              ElementsAre(QStringLiteral("xsd loading..."), QStringLiteral("xsd processing...")));
}

TEST(XsdReader, ReportsCyclicAndMissingIncludes) {
  QTemporaryDir dir;
  const QString a = dir.filePath(QStringLiteral("a.xsd"));
  // a includes b, and b includes a back, itself through ./b.xsd, and a file that does not exist.
  writeText(
      a,
      schema(QStringLiteral("<xs:include schemaLocation=\"b.xsd\"/><xs:element name=\"inA\"/>")));
  writeText(dir.filePath(QStringLiteral("b.xsd")),
            schema(QStringLiteral(
                "<xs:include schemaLocation=\"a.xsd\"/><xs:include schemaLocation=\"./b.xsd\"/>"
                "<xs:include schemaLocation=\"gone.xsd\"/><xs:element name=\"inB\"/>")));
  const SchemaReadResult read = ReadSchemaFile(a);
  ASSERT_TRUE(read.model);
  // Included content comes first here too, so inB precedes inA even though a.xsd is the file that
  // was opened.
  EXPECT_EQ(names(read.model->GetDTDElements()),
            (std::vector<QString>{QStringLiteral("inB"), QStringLiteral("inA")}));
  // The failures do not stop the read. The model keeps what could be read, and error records the
  // read failure.
  EXPECT_EQ(read.error, TXSDLoad::kErrorRead);
  ASSERT_EQ(read.messages.size(), 3);
  // The cycle messages quote the schemaLocation exactly as written, so ./b.xsd is not normalised
  // to b.xsd.
  EXPECT_EQ(
      read.messages[0],
      QStringLiteral(
          "CHYBA při načítání schématu: soubor \"a.xsd\" vkládá sám sebe (cyklické vložení)"));
  EXPECT_EQ(
      read.messages[1],
      QStringLiteral(
          "CHYBA při načítání schématu: soubor \"./b.xsd\" vkládá sám sebe (cyklické vložení)"));
  EXPECT_THAT(read.messages[2].toStdString(), HasSubstr("CHYBA při načítání souboru"));
  EXPECT_THAT(read.messages[2].toStdString(), HasSubstr("gone.xsd"));

  // A missing top file still yields a model, though an empty one with no root, together with the
  // read error.
  const SchemaReadResult missing = ReadSchemaFile(dir.filePath(QStringLiteral("none.xsd")));
  ASSERT_TRUE(missing.model) << "an empty model";
  EXPECT_EQ(missing.error, TXSDLoad::kErrorRead);
  EXPECT_EQ(missing.model->GetRootElement(), nullptr);
}

}  // namespace
}  // namespace velmo::test
