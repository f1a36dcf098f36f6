// XML documents as element trees: building nodes, attributes, and the
// published properties a model file or a property dialog drives.

#include "framework/ClassRegistry.h"
#include "framework/PropertyAccess.h"
#include "persistence/ModelFile.h"
#include "persistence/XmlDocument.h"
#include "persistence/XmlTools.h"

#include "GoldenListing.h"
#include "ModelTestSupport.h"
#include "XmlTestSupport.h"

#include <gtest/gtest.h>

#include <QTemporaryDir>

namespace velmo::test {
namespace {

TEST(XmlDocument, NewNodeAddsNamedNodesInOrder) {
  auto file = Create<TXML_FileElement>();
  // NewNode on the file element sets the document element; on a node it appends a child in call
  // order, and an optional second argument becomes the node's text.
  TXML_NodeElement* root = file->NewNode(QStringLiteral("MapTiles"));
  TXML_NodeElement* a = root->NewNode(QStringLiteral("Tile"), QStringLiteral("1"));
  TXML_NodeElement* b = root->NewNode(QStringLiteral("Tile"));
  EXPECT_EQ(file->DocumentElement(), root);
  ASSERT_EQ(root->ElementsCount(), 2);
  EXPECT_EQ(root->Get(0), a);
  EXPECT_EQ(root->Get(1), b);
  EXPECT_EQ(a->GetName(), QStringLiteral("Tile"));
  EXPECT_EQ(a->FText, QStringLiteral("1"));
  EXPECT_TRUE(b->FText.isEmpty());
  EXPECT_TRUE(b->GetNoAttributes());
  // GetNoAttributes answers from the absent list, so Attributes() still returns null afterwards.
  EXPECT_EQ(b->Attributes(), nullptr) << "asking whether there are attributes creates no list";
}

TEST(XmlDocument, NextAttributeSplitsAndUnquotes) {
  struct Case {
    const char* text;
    const char* name;
    const char* value;
  };
  // Traced cases: spaces around name, '=' and value are trimmed; double or single quotes are
  // removed with a doubled quote as the escape (it''s becomes it's); an unbalanced opening quote
  // stays in the value; only the first '=' splits; no '=' gives an empty value.
  const Case cases[] = {
      {"x=1", "x", "1"},
      {"  x  =  1  ", "x", "1"},
      {"x=\"a b\"", "x", "a b"},
      {"x='it''s'", "x", "it's"},
      {"x=\"say \"\"hi\"\"\"", "x", "say \"hi\""},
      {"x=\"unbalanced", "x", "\"unbalanced"},
      {"x=a=b", "x", "a=b"},
      {"flag", "flag", ""},
      {"  flag  ", "flag", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    auto node = Create<TXML_NodeElement>(QStringLiteral("n"));
    node->SetPropertyStringByName(QStringLiteral("NextAttribute"), QString::fromUtf8(c.text));
    const auto attributes = attributesOf(*node);
    // Every case yields exactly one attribute.
    ASSERT_EQ(attributes.size(), 1u);
    EXPECT_EQ(attributes[0].first, QString::fromUtf8(c.name));
    EXPECT_EQ(attributes[0].second, QString::fromUtf8(c.value));
  }
}

// Attributes with the names of the list's published properties stay
// attributes: they never switch the list's separator, never read or write
// a file and never add entries.
TEST(XmlDocument, AttributesNamedLikeListPropertiesAreOnlyAttributes) {
  QTemporaryDir dir;
  // The victim file holds one name=value line; a LoadFromFile that really loaded it would add an
  // entry, and unchanged bytes afterwards show it was never written.
  const QString victim = dir.filePath(QStringLiteral("victim.txt"));
  {
    QFile f(victim);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write("keep=me\n");
  }
  const QString text =
      QStringLiteral(
          "<a Count=\"7\" Size=\"1\" Separator=\";\" LoadFromFile=\"%1\" "
          "SaveToFile=\"%2\" NextValue=\"x\" ValuesString=\"p,q\" Simple=\"True\"/>")
          .arg(victim, dir.filePath(QStringLiteral("written.txt")));
  const XmlReadResult read = ReadXmlText(text);
  ASSERT_TRUE(read.ok()) << read.messages.join(u'\n').toStdString();
  TXML_NodeElement* a = read.document->DocumentElement();
  ASSERT_NE(a, nullptr);
  TStringListElement* list = a->Attributes();
  ASSERT_NE(list, nullptr);
  // Eight attributes in the text give eight entries: Count, LoadFromFile, NextValue and
  // ValuesString added none.
  EXPECT_EQ(list->ElementsCount(), 8);
  // The Separator attribute left the list's separator at its default comma.
  EXPECT_EQ(list->Separator(), QChar(u','));
  EXPECT_FALSE(list->FSimple);
  EXPECT_EQ(a->AttributeValue(QStringLiteral("Count")), QStringLiteral("7"));
  EXPECT_EQ(a->AttributeValue(QStringLiteral("LoadFromFile")), victim);
  EXPECT_EQ(a->AttributeValue(QStringLiteral("ValuesString")), QStringLiteral("p,q"));
  // SaveToFile wrote nothing.
  EXPECT_FALSE(QFile::exists(dir.filePath(QStringLiteral("written.txt"))));
  EXPECT_EQ(readFile(victim), QByteArray("keep=me\n"));
}

// Setting an existing name replaces its value in place and keeps its position; a name differing
// only in case becomes a second entry.
TEST(XmlDocument, AttributeNamesAreCaseSensitive) {
  auto node = Create<TXML_NodeElement>(QStringLiteral("n"));
  node->SetAttribute(QStringLiteral("id"), QStringLiteral("1"));
  node->SetAttribute(QStringLiteral("Id"), QStringLiteral("2"));
  node->SetAttribute(QStringLiteral("id"), QStringLiteral("3"));
  const auto attributes = attributesOf(*node);
  ASSERT_EQ(attributes.size(), 2u);
  EXPECT_EQ(attributes[0], std::make_pair(QStringLiteral("id"), QStringLiteral("3")));
  EXPECT_EQ(attributes[1], std::make_pair(QStringLiteral("Id"), QStringLiteral("2")));
}

TEST(XmlDocument, AttributeListBelongsToTheNodeAlone) {
  auto node = Create<TXML_NodeElement>(QStringLiteral("n"));
  // GetAttributes creates the list on first use and returns that same list afterwards, unlike
  // Attributes().
  TStringListElement* first = node->GetAttributes();
  EXPECT_EQ(node->GetAttributes(), first) << "reading twice gives the same list";
  EXPECT_EQ(node->ElementsCount(), 0) << "the list is not a child";
  first->AddNameString(QStringLiteral("a"), QStringLiteral("1"));
  EXPECT_FALSE(node->GetNoAttributes());

  // A free list is taken over; the old one goes.
  auto fresh = Create<TStringListElement>();
  fresh->AddNameString(QStringLiteral("b"), QStringLiteral("2"));
  // release() hands ownership to the node, which drops its previous list with "a".
  node->SetAttributes(fresh.release());
  EXPECT_EQ(node->AttributeValue(QStringLiteral("b")), QStringLiteral("2"));
  EXPECT_FALSE(node->HasAttribute(QStringLiteral("a")));

  // Another node's list is not taken away from it: the node gets a copy.
  auto other = Create<TXML_NodeElement>(QStringLiteral("o"));
  // A list that another node owns is copied, not moved, so both nodes keep their own lists.
  other->SetAttributes(node->Attributes());
  EXPECT_NE(other->Attributes(), node->Attributes());
  EXPECT_EQ(other->AttributeValue(QStringLiteral("b")), QStringLiteral("2"));

  // Nor is a list some entity holds.
  auto holder = Create<TOwnerEntity>();
  auto heldOwned = Create<TStringListElement>();
  auto* held = heldOwned.get();
  held->AddNameString(QStringLiteral("c"), QStringLiteral("3"));
  holder->AddElement(std::move(heldOwned));
  // A list an entity owns is copied as well, so the node's copy stays readable after the holder
  // frees its list on reset.
  other->SetAttributes(held);
  EXPECT_NE(other->Attributes(), held);
  holder.reset();
  EXPECT_EQ(other->AttributeValue(QStringLiteral("c")), QStringLiteral("3"));

  // A copy of the node through the registry shares nothing it would free twice.
  {
    // The copy made through the registry holds its own attribute list; destroying it at the end of
    // the block must leave the original's list intact.
    Owned<TElement> copy(CreateElementCopy(node.get()));
    ASSERT_NE(copy, nullptr);
    auto* copied = dynamic_cast<TXML_NodeElement*>(copy.get());
    ASSERT_NE(copied, nullptr);
    EXPECT_EQ(copied->AttributeValue(QStringLiteral("b")), QStringLiteral("2"));
    EXPECT_NE(copied->Attributes(), node->Attributes());
  }
  EXPECT_EQ(node->AttributeValue(QStringLiteral("b")), QStringLiteral("2"));

  // NoAttributes False leaves an existing list alone; True drops the list, so Attributes() returns
  // null again.
  node->SetPropertyStringByName(QStringLiteral("NoAttributes"), QStringLiteral("False"));
  EXPECT_TRUE(node->HasAttribute(QStringLiteral("b")));
  node->SetPropertyStringByName(QStringLiteral("NoAttributes"), QStringLiteral("True"));
  EXPECT_EQ(node->Attributes(), nullptr);
  EXPECT_TRUE(node->GetPropertyBooleanByName(QStringLiteral("NoAttributes")));
}

// A document kept in a model file comes back whole: header, names,
// attributes (an owned list, stored in place) and texts.
TEST(XmlDocument, DocumentsSurviveAModelFile) {
  // The sample covers a header, attributes, an empty element, an entity reference and non-ASCII
  // text.
  const XmlReadResult read = ReadXmlText(QStringLiteral(
      "<?xml version=\"1.0\" encoding=\"Windows-1250\" ?><MapTiles Count=\"2\" ID=\"x\">"
      "<Tile x=\"1\" y=\"2\">a.png</Tile><Tile/><Note>Čeština &amp; text</Note></MapTiles>"));
  ASSERT_TRUE(read.ok());
  QString error;
  // An empty result means saving failed, with the reason in error.
  const QByteArray bytes = SaveModelBytes(read.document.get(), &error);
  ASSERT_FALSE(bytes.isEmpty()) << error.toStdString();
  ModelLoadResult loaded = LoadModelBytes(bytes);
  ASSERT_TRUE(loaded.ok()) << loaded.error.toStdString();
  auto* file = dynamic_cast<TXML_FileElement*>(loaded.root.get());
  ASSERT_NE(file, nullptr);
  // The header is stored apart from the element tree, so it is compared separately.
  EXPECT_EQ(file->FHeader, read.document->FHeader);
  const QString difference =
      compareTrees(*read.document->DocumentElement(), *file->DocumentElement());
  EXPECT_TRUE(difference.isEmpty()) << difference.toStdString();
  loaded.reset();
}

TEST(XmlDocument, ToolsOfferTheFivePredefinedReferences) {
  auto tool = Create<TXMLLoad>();
  // All five special characters are escaped to their predefined references.
  EXPECT_EQ(tool->StrToXML(QStringLiteral("a\"b&c'd<e>f")),
            QStringLiteral("a&quot;b&amp;c&apos;d&lt;e&gt;f"));
  // The five references are matched regardless of case (&QUOT;, &Amp;, &GT;); an unknown one
  // (&nbsp;) and one missing its semicolon (&amp) stay as they are.
  EXPECT_EQ(tool->XMLToStr(QStringLiteral("&QUOT;&Amp;&apos;&lt;&GT;&nbsp;&amp")),
            QStringLiteral("\"&'<>&nbsp;&amp"));
  // Number 0 maps to FileName, while 1 and 7 both map to Comment.
  EXPECT_EQ(tool->NumberToPropertyName(0), QStringLiteral("FileName"));
  EXPECT_EQ(tool->NumberToPropertyName(1), QStringLiteral("Comment"));
  EXPECT_EQ(tool->NumberToPropertyName(7), QStringLiteral("Comment"));
}

// The published classes of the XML documents, tools and schema models.
TEST(ClassRegistry, StoredGettersOfXmlClassesCreateNothing) {
  ExpectStoredGettersCreateNothing({QStringLiteral("e_XML"), QStringLiteral("t_XML")});
}

TEST(ClassRegistry, GoldenListingOfXmlClasses) {
  // The class listing of both groups is compared with a golden text file in the test data
  // directory.
  ExpectGoldenListing(QStringLiteral(VELMO_TEST_DATA "/persistence/xml-classes.txt"),
                      ClassListing({QStringLiteral("e_XML"), QStringLiteral("t_XML")}));
}

}  // namespace
}  // namespace velmo::test
