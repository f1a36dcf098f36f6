// The XML reader: what it builds from well-formed documents (checked
// against Python's ElementTree), how it treats malformed ones, its
// messages, progress and encodings.

#include "framework/Cp1250.h"
#include "framework/Tool.h"
#include "persistence/XmlTools.h"

#include "ModelTestSupport.h"
#include "XmlTestSupport.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <QTemporaryDir>

namespace velmo::test {
namespace {

using ::testing::ElementsAre;

// Gives the document element, or null when reading left no document at all, so each test can
// assert on the root before using it.
TXML_NodeElement* rootOf(const XmlReadResult& read) {
  return read.document ? read.document->DocumentElement() : nullptr;
}

TEST(XmlReader, ReadsNodesAttributesAndTexts) {
  // Single and double quotes read alike and attributes stay in source order, as the order of the
  // expected pairs shows.
  const XmlReadResult read = ReadXmlText(QStringLiteral("<a x='1' ID=\"2\">t</a>"));
  ASSERT_TRUE(read.ok());
  TXML_NodeElement* a = rootOf(read);
  ASSERT_NE(a, nullptr);
  EXPECT_EQ(a->GetName(), QStringLiteral("a"));
  EXPECT_THAT(attributesOf(*a),
              ElementsAre(std::make_pair(QStringLiteral("x"), QStringLiteral("1")),
                          std::make_pair(QStringLiteral("@ID"), QStringLiteral("2"))));
  EXPECT_EQ(a->FText, QStringLiteral("t"));

  // A self-closing tag still yields a node with its name, but with no attributes and no children.
  const XmlReadResult empty = ReadXmlText(QStringLiteral("<abc/>"));
  TXML_NodeElement* abc = rootOf(empty);
  ASSERT_NE(abc, nullptr);
  EXPECT_EQ(abc->GetName(), QStringLiteral("abc"));
  EXPECT_TRUE(abc->GetNoAttributes());
  EXPECT_EQ(abc->ElementsCount(), 0);

  // "ID", "VALUE" and "NAME" in any case get the "@"; nothing else does.
  const XmlReadResult names =
      ReadXmlText(QStringLiteral("<n id=\"1\" Value=\"2\" NAME=\"3\" ids=\"4\" name2=\"5\"/>"));
  std::vector<QString> stored;
  // Only the stored names are compared here, in document order; the values are ignored.
  for (const auto& [name, value] : attributesOf(*rootOf(names))) stored.push_back(name);
  EXPECT_THAT(stored,
              ElementsAre(QStringLiteral("@id"), QStringLiteral("@Value"), QStringLiteral("@NAME"),
                          QStringLiteral("ids"), QStringLiteral("name2")));
}

TEST(XmlReader, TextsOfWhiteSpaceAloneSetNothing) {
  const XmlReadResult read = ReadXmlText(QStringLiteral(
      "<r>\r\n  <a>  </a>\r\n  <b> x \r\n</b>\r\n  <c>&#32;</c><d><![CDATA[ ]]></d></r>"));
  TXML_NodeElement* r = rootOf(read);
  ASSERT_NE(r, nullptr);
  const auto children = childNodes(*r);
  // Each child is followed by CR LF and indentation, yet exactly four children come out: white
  // space between tags makes no node, and it leaves the parent's text empty.
  ASSERT_EQ(children.size(), 4u);
  EXPECT_TRUE(r->FText.isEmpty());
  EXPECT_TRUE(children[0]->FText.isEmpty());
  // The text keeps its blanks, while the CR LF before the end tag comes through as a single LF.
  EXPECT_EQ(children[1]->FText, QStringLiteral(" x \n")) << "kept with its white space";
  EXPECT_EQ(children[2]->FText, QStringLiteral(" ")) << "a reference is meant";
  EXPECT_EQ(children[3]->FText, QStringLiteral(" ")) << "a CDATA section is meant";
}

TEST(XmlReader, JoinsTextAroundCommentsAndCdataAndLetsTheLastTextWin) {
  const XmlReadResult read = ReadXmlText(
      QStringLiteral("<r><a>x<!-- c -->y<![CDATA[<&>]]>z</a><m>first<i/>  <i/>last</m></r>"));
  const auto children = childNodes(*rootOf(read));
  ASSERT_EQ(children.size(), 2u);
  // The comment and the CDATA boundaries do not split the text: x, y, the CDATA content "<&>"
  // taken as characters and not as markup, and z join into one value.
  EXPECT_EQ(children[0]->FText, QStringLiteral("xy<&>z"));
  // In m the texts are "first", a run of blanks and "last"; only the one after the last child is
  // left.
  EXPECT_EQ(children[1]->FText, QStringLiteral("last")) << "mixed content: the last text wins";
}

TEST(XmlReader, DecodesReferencesAndKeepsWhatIsNoReference) {
  const XmlReadResult read = ReadXmlText(QStringLiteral(
      "<r a=\"&lt;&amp;&gt;&quot;&apos;&#65;&#x10D;&#x1F332;\" b=\"&amp\" c=\"&nbsp; &#0; "
      "&#xD800; &#99999999; &;\">&amp;amp; &AMP; R&D</r>"));
  TXML_NodeElement* r = rootOf(read);
  ASSERT_NE(r, nullptr);
  // The five predefined entities, a decimal reference and hex references decode, including one
  // beyond the Basic Multilingual Plane that becomes a surrogate pair in the QString.
  EXPECT_EQ(r->AttributeValue(QStringLiteral("a")), QStringLiteral("<&>\"'Ač\U0001F332"));
  // Without its semicolon "&amp" is no reference and stays as written.
  EXPECT_EQ(r->AttributeValue(QStringLiteral("b")), QStringLiteral("&amp"));
  // An entity not among the five, the code 0, a lone surrogate, a number beyond Unicode and an
  // empty name are all kept verbatim rather than rejected.
  EXPECT_EQ(r->AttributeValue(QStringLiteral("c")),
            QStringLiteral("&nbsp; &#0; &#xD800; &#99999999; &;"));
  // "&amp;amp;" decodes only once, entity names are case-sensitive so "&AMP;" stays, and a bare
  // "&" followed by a letter and no semicolon is plain text.
  EXPECT_EQ(r->FText, QStringLiteral("&amp; &AMP; R&D"));
}

TEST(XmlReader, NormalisesLineEndsAndAttributeWhiteSpace) {
  const XmlReadResult read =
      ReadXmlText(QStringLiteral("<r a=\"1\r\n2\t3\n4\r5\" b=\"&#13;&#10;&#9;\">x\r\ny\rz\n</r>"));
  TXML_NodeElement* r = rootOf(read);
  // Literal line ends and tabs in an attribute each become one blank; "1\r\n2" gives "1 2", so CR
  // LF counts as one line end, not as two blanks.
  EXPECT_EQ(r->AttributeValue(QStringLiteral("a")), QStringLiteral("1 2 3 4 5"));
  // Character references escape that normalisation and keep CR, LF and tab.
  EXPECT_EQ(r->AttributeValue(QStringLiteral("b")), QStringLiteral("\r\n\t"));
  // In text, CR LF and a lone CR each become LF.
  EXPECT_EQ(r->FText, QStringLiteral("x\ny\nz\n"));
}

TEST(XmlReader, KeepsTheDeclarationAsHeader) {
  struct Case {
    const char* source;
    const char* header;
  };
  // The header keeps the declaration's quote style and the blank before "?>" when there is one,
  // but each run of white space inside it collapses to one blank: three blanks, a tab, and a CR LF
  // followed by a blank each become " ". The line end after the declaration is not part of the
  // header.
  const Case cases[] = {
      {"<?xml version=\"1.0\"   ?><a/>", "<?xml version=\"1.0\" ?>"},
      {"<?xml version=\"1.0\" encoding=\"Windows-1250\" standalone=\"yes\" ?>\r\n<a/>",
       "<?xml version=\"1.0\" encoding=\"Windows-1250\" standalone=\"yes\" ?>"},
      {"<?xml version='1.0'?><a/>", "<?xml version='1.0'?>"},
      {"<?xml\tversion=\"1.0\"\r\n encoding=\"UTF-8\"?><a/>",
       "<?xml version=\"1.0\" encoding=\"UTF-8\"?>"},
      // Other instructions are no declaration.
      {"<?xml-stylesheet href=\"s.css\"?><a/>", ""},
      {"<a/>", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.source);
    const XmlReadResult read = ReadXmlText(QString::fromUtf8(c.source));
    ASSERT_TRUE(read.document);
    EXPECT_EQ(read.document->FHeader, QString::fromUtf8(c.header));
    // A root is found in every case, including behind a processing instruction whose name only
    // starts like a declaration.
    EXPECT_NE(rootOf(read), nullptr);
  }
}

TEST(XmlReader, SkipsDoctypeCommentsAndInstructions) {
  // The internal subset hides "]" and ">" inside a comment and "]>" inside a quoted default; the
  // DOCTYPE must end only at the real "]>", or its rest and the fake elements would be read.
  const XmlReadResult read = ReadXmlText(QStringLiteral(
      "<!DOCTYPE r [ <!ELEMENT r ANY> <!-- ] > --> <!ATTLIST r x CDATA \"]>\"> ]>"
      "<!-- <fake/> --><?pi <fake/> ?><r><?x y?><a/><!-- <b/> --></r><!-- after -->"));
  TXML_NodeElement* r = rootOf(read);
  ASSERT_NE(r, nullptr);
  EXPECT_EQ(r->GetName(), QStringLiteral("r"));
  const auto children = childNodes(*r);
  ASSERT_EQ(children.size(), 1u);
  EXPECT_EQ(children[0]->GetName(), QStringLiteral("a"));
  // The comment after r adds nothing to the document, which holds r alone.
  EXPECT_EQ(read.document->ElementsCount(), 1);
}

// Malformed documents are read as far as they go, never rejected, never
// hanging: each case ends with the tree and messages shown.
TEST(XmlReader, ReadsMalformedDocumentsLeniently) {
  struct Case {
    const char* source;
    const char* tree;  // name(attribute=value...)[text]{children}
    // The number of messages the reader reports for the source.
    int messages;
  };
  // Traced from the expected trees: an attribute that is complete before the source ends is kept
  // silently, while an unfinished, unquoted or valueless one is dropped with one message and later
  // attributes still read; an end tag closes the innermost open element whatever its name, and one
  // with nothing open is skipped; a "<" that starts no name is text; a second top-level element
  // and text outside the root are dropped; a comment inside a tag is skipped; a repeated attribute
  // keeps its last value; an empty source gives a document without a root.
  const Case cases[] = {
      {"<a x=\"1\"", "a(x=1)", 0},
      {"<a x=\"1", "a", 1},
      {"<a x=", "a", 1},
      {"<a x", "a", 1},
      {"<a x=1 y=\"2\">t</a>", "a(y=2)[t]", 1},
      {"<a selected y='2'/>", "a(y=2)", 1},
      {"<a><b></a>c</b>", "a[c]{b}", 0},
      {"</x><a/></y>", "a", 0},
      {"<a>1 < 2 <</a>", "a[1 < 2 <]", 0},
      {"<a>text", "a[text]", 0},
      {"<a><!-- open", "a", 0},
      {"<a><![CDATA[open", "a[open]", 0},
      {"<a><?pi open", "a", 0},
      {"<a/><b/>", "a", 0},
      {"text<a/>tail", "a", 0},
      {"<a <!-- c --> x=\"1\"/>", "a(x=1)", 0},
      {"<a\nx\n=\n'1'\n/>", "a(x=1)", 0},
      {"<a x=\"1\" x=\"2\"/>", "a(x=2)", 0},
      {"<", "", 0},
      {"<a></", "a", 0},
      {"<a/b>", "a", 1},
      {"", "", 0},
  };
  // Renders a node in the notation of the tree column, recursing into children; the lambda takes
  // itself as self because a lambda cannot name itself. Attribute names appear as stored, so a
  // prefixed name would show its "@".
  const auto describe = [](const auto& self, const TXML_NodeElement& n) -> QString {
    QString s = n.GetName();
    const auto attributes = attributesOf(n);
    if (!attributes.empty()) {
      QStringList parts;
      for (const auto& [name, value] : attributes) parts.append(name + u'=' + value);
      s += u'(' + parts.join(u' ') + u')';
    }
    if (!n.FText.isEmpty()) s += u'[' + n.FText + u']';
    const auto children = childNodes(n);
    if (!children.empty()) {
      QStringList parts;
      for (const TXML_NodeElement* c : children) parts.append(self(self, *c));
      s += u'{' + parts.join(u' ') + u'}';
    }
    return s;
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.source);
    const XmlReadResult read = ReadXmlText(QString::fromUtf8(c.source));
    ASSERT_TRUE(read.document);
    const TXML_NodeElement* root = read.document->DocumentElement();
    // A missing root compares as an empty string, which is what the cases with an empty tree
    // expect.
    EXPECT_EQ(root ? describe(describe, *root) : QString(), QString::fromUtf8(c.tree));
    // On failure the messages are printed joined with "|".
    EXPECT_EQ(read.messages.size(), c.messages) << read.messages.join(u'|').toStdString();
  }
}

TEST(XmlReader, AttributeMessagesNameTheAttributeAndTheLine) {
  // CapturedMessages records what is shown to the user, so the exact texts can be compared.
  CapturedMessages shown;
  auto loader = Create<TXMLLoad>();
  auto input = Create<TStringElement>(QStringLiteral("<a\r\n  b=1\nc=\"2\r\n\r\n"));
  loader->SetInput(input.get());
  loader->DoIt();
  // Taking the output into Owned frees it when the test ends.
  Owned<TElement> output(loader->GetOutput());
  ASSERT_EQ(shown.texts().size(), 2u);
  EXPECT_EQ(shown.texts()[0],
            QStringLiteral("CHYBA při načítání atributu \"b\", nenalezen úvodní apostrof nebo "
                           "uvozovka\r\nřádek č.2"));
  // c's value runs to the end of the source: the line of the end.
  EXPECT_EQ(shown.texts()[1], QStringLiteral("CHYBA při načítání atributu \"c\"\r\nřádek č.5"));
  EXPECT_EQ(loader->LineNo(), 5);
}

TEST(XmlReader, CountsLinesOnCrLfCrAndLf) {
  for (const char* ending : {"\n", "\r", "\r\n"}) {
    SCOPED_TRACE(QByteArray(ending).toHex().toStdString());
    const QString e = QString::fromLatin1(ending);
    const XmlReadResult read =
        ReadXmlText(QStringLiteral("<a>") + e + e + e + QStringLiteral("<b x=y/></a>"));
    // The unquoted y is the only fault, hence one message.
    ASSERT_EQ(read.messages.size(), 1);
    EXPECT_TRUE(read.messages[0].endsWith(QStringLiteral("řádek č.4")))
        << read.messages[0].toStdString();
  }
}

TEST(XmlReader, ShowsTenMessagesThenCountsTheRest) {
  QString source = QStringLiteral("<a");
  // Twenty-five unquoted values make 25 faults: 10 messages are shown, and one more line counts
  // the remaining 15, 11 texts in all.
  for (int i = 0; i < 25; ++i) source += QStringLiteral(" x%1=bad").arg(i);
  source += QStringLiteral("/>");
  CapturedMessages shown;
  auto loader = Create<TXMLLoad>();
  auto input = Create<TStringElement>(source);
  loader->SetInput(input.get());
  loader->DoIt();
  Owned<TElement> output(loader->GetOutput());
  ASSERT_EQ(shown.texts().size(), 11u);
  EXPECT_EQ(shown.texts().back(),
            QStringLiteral("Další chyby při načítání XML (15) nebyly zobrazeny."));
}

TEST(XmlReader, BoundsNesting) {
  QString ok;
  // Exactly kMaxDepth unclosed start tags stay within the bound, and unclosed tags at the end are
  // no error.
  for (int i = 0; i < TXMLLoader::kMaxDepth; ++i) ok += QStringLiteral("<a>");
  const XmlReadResult deepest = ReadXmlText(ok);
  EXPECT_TRUE(deepest.ok());
  // The <b/> adds one more level and passes the bound; only one message comes, not one for each
  // too-deep element, and a document is still returned.
  const XmlReadResult tooDeep = ReadXmlText(ok + QStringLiteral("<b/><c/>"));
  EXPECT_EQ(tooDeep.error, TXMLLoader::kErrorDepth);
  ASSERT_EQ(tooDeep.messages.size(), 1);
  EXPECT_TRUE(tooDeep.messages[0].startsWith(
      QStringLiteral("CHYBA při načítání XML: prvky jsou vnořeny hlouběji než 256 úrovní")));
  ASSERT_TRUE(tooDeep.document);

  // A million open tags: bounded time and memory, an error, no crash.
  QString hostile;
  // Each "<a>" takes three characters, so one million of them fit in the reserved three million
  // without reallocating.
  hostile.reserve(3'000'000);
  for (int i = 0; i < 1'000'000; ++i) hostile += QStringLiteral("<a>");
  EXPECT_EQ(ReadXmlText(hostile).error, TXMLLoader::kErrorDepth);
}

TEST(XmlReader, ReportsProgressOnlyBeyond256Bytes) {
  // 256 - 7 leaves room for "<a>" and "</a>", making exactly 256 bytes, a size that must report no
  // progress yet.
  const QByteArray small = "<a>" + QByteArray(256 - 7, 'x') + "</a>";
  ASSERT_EQ(small.size(), 256);
  {
    BusRecorder quiet;
    const XmlReadResult read = ReadXmlBytes(small, QStringLiteral("small.xml"));
    EXPECT_TRUE(read.ok());
    // Any entry from ProgressStart to ProgressText counts as progress traffic, and none may
    // appear.
    for (const auto& e : quiet.entries) {
      EXPECT_FALSE(e.kind >= tm::ProgressStart && e.kind <= tm::ProgressText) << e.kind;
    }
  }

  QByteArray large = "<a>";
  // Each "<b>0123456789</b>" is 17 bytes, so the source is 3 + 340,000 + 4 = 340,007 bytes.
  for (int i = 0; i < 20'000; ++i) large += "<b>0123456789</b>";
  large += "</a>";
  // The recorder lives outside the block, so it still records what the loader sends when it is
  // freed at the closing brace.
  BusRecorder bus;
  {
    auto loader = Create<TXMLLoad>();
    loader->SetFileName(QStringLiteral("doc.xml"));
    loader->SetSourceBytes(large);
    loader->DoIt();
    Owned<TElement> output(loader->GetOutput());
    // GetXMLSize is the byte size of the source.
    EXPECT_EQ(loader->GetXMLSize(), large.size());
  }
  std::vector<BusRecorder::Entry> progress;
  for (const auto& e : bus.entries) {
    if (e.kind >= tm::ProgressStart && e.kind <= tm::ProgressText) progress.push_back(e);
  }
  // At least a start, the file name, one step and an end.
  ASSERT_GE(progress.size(), 4u);
  EXPECT_EQ(progress.front().kind, tm::ProgressStart);
  EXPECT_EQ(progress.front().text, QStringLiteral("xml"));
  EXPECT_EQ(progress.front().maximum, large.size());
  EXPECT_EQ(progress[1].kind, tm::ProgressText);
  EXPECT_EQ(progress[1].text, QStringLiteral("doc.xml"));
  int32_t last = 0;
  // Progress steps must rise strictly and fall on multiples of 256, so they are reported in
  // 256-byte units.
  for (const auto& e : progress) {
    if (e.kind != tm::Progress) continue;
    EXPECT_GT(e.progress, last);
    EXPECT_EQ(e.progress % 256, 0);
    last = e.progress;
  }
  // The last step must pass 90 % of the size, 306,006 of 340,007 bytes, so reporting goes on until
  // near the end.
  EXPECT_GT(last, large.size() * 9 / 10);
  EXPECT_EQ(progress.back().kind, tm::ProgressEnd) << "ended when the tool is freed";
}

TEST(XmlReader, StopsWhenTheUserBreaksOff) {
  QByteArray large = "<a>";
  for (int i = 0; i < 100'000; ++i) large += "<b x=\"1\">text</b>";
  large += "</a>";
  auto loader = Create<TXMLLoad>();
  loader->SetSourceBytes(large);
  BusRecorder bus;
  // The flag is set from inside the first progress message, so the break is seen while reading is
  // still under way; the lambda captures loader by reference.
  bus.onMessage = [&](const BusRecorder::Entry& e) {
    if (e.kind == tm::Progress) loader->SetBreak(true);
  };
  loader->DoIt();
  Owned<TElement> output(loader->GetOutput());
  // Breaking off yields kErrorCancelled yet still hands over a file element with what was read so
  // far, fewer than the 100,000 b elements.
  EXPECT_EQ(loader->GetError(), TXMLLoader::kErrorCancelled);
  auto* file = dynamic_cast<TXML_FileElement*>(output.get());
  ASSERT_NE(file, nullptr);
  EXPECT_LT(file->DocumentElement()->ElementsCount(), 100'000);
}

TEST(XmlReader, ReadsTheEncodingTheDocumentDeclares) {
  const QString czech = QStringLiteral("Příliš žluťoučký kůň");
  struct Case {
    const char* name;
    QByteArray bytes;
    const char* encoding;
  };
  // toCp1250 gives the phrase's Windows-1250 bytes, the form written under several declarations
  // below.
  const QByteArray cp = toCp1250(czech);
  const QByteArray utf8 = czech.toUtf8();
  // The mark FF FE announces little-endian UTF-16; the text, declaration included, follows as the
  // QString's 16-bit code units taken straight from memory.
  QByteArray utf16 = QByteArray("\xFF\xFE", 2);
  const QString utf16Text = QStringLiteral("<?xml version=\"1.0\" encoding=\"UTF-16\"?><a>") +
                            czech + QStringLiteral("</a>");
  utf16 += QByteArray(reinterpret_cast<const char*>(utf16Text.utf16()), utf16Text.size() * 2);
  // Every case must decode to the same phrase. Going by the reported encodings, the reader leaves
  // a declared UTF-8 for windows-1250 when the bytes do not read as UTF-8, and it takes UTF-8 for
  // undeclared bytes that do.
  const Case cases[] = {
      {"declared Windows-1250",
       "<?xml version=\"1.0\" encoding=\"Windows-1250\"?><a>" + cp + "</a>", "windows-1250"},
      {"declared UTF-8", "<?xml version=\"1.0\" encoding=\"UTF-8\"?><a>" + utf8 + "</a>", "UTF-8"},
      {"byte-order mark", "\xEF\xBB\xBF<a>" + utf8 + "</a>", "UTF-8"},
      {"undeclared UTF-8", "<a>" + utf8 + "</a>", "UTF-8"},
      {"undeclared Windows-1250", "<a>" + cp + "</a>", "windows-1250"},
      // Older writers put Windows-1250 bytes under any declaration.
      {"UTF-8 declared, Windows-1250 written",
       "<?xml version=\"1.0\" encoding=\"UTF-8\"?><a>" + cp + "</a>", "windows-1250"},
      {"ISO-8859-2 by name",
       "<?xml version=\"1.0\" encoding=\"ISO-8859-2\"?><a>" +
           QByteArray("P\xF8\xED\x6C\x69\xB9 \xBE\x6C\x75\xBB\x6F\x75\xE8\x6B\xFD \x6B\xF9\xF2") +
           "</a>",
       "ISO-8859-2"},
      {"UTF-16 with a byte-order mark", utf16, "UTF-16LE"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const XmlReadResult read = ReadXmlBytes(c.bytes);
    ASSERT_NE(rootOf(read), nullptr);
    EXPECT_EQ(rootOf(read)->FText, czech);
    EXPECT_EQ(read.encoding, QString::fromLatin1(c.encoding));
  }
}

TEST(XmlReader, ReportsFilesItCannotRead) {
  QTemporaryDir dir;
  // A missing file and a directory, which exists but cannot be read as a file, must both fail the
  // same way.
  for (const QString& path : {dir.filePath(QStringLiteral("missing.xml")), dir.path()}) {
    SCOPED_TRACE(path.toStdString());
    const XmlReadResult read = ReadXmlFile(path);
    // No document at all, unlike malformed sources, which always give one.
    EXPECT_FALSE(read.document);
    EXPECT_EQ(read.error, TXMLLoader::kErrorRead);
    ASSERT_EQ(read.messages.size(), 1);
    // The message starts with the quoted path and a CR LF.
    EXPECT_TRUE(read.messages[0].startsWith(QStringLiteral("CHYBA při načítání souboru \"") + path +
                                            QStringLiteral("\"\r\n")));
  }
}

// The base reader builds nothing: each element comes to ProcessElement as a
// transient list of its attributes.
TEST(XmlReader, TheBaseReaderHandsEveryElementToProcessElement) {
  // The collector records each element it is handed as its name followed by the name=value pairs
  // of its attribute list.
  class Collector : public TXMLLoader {
   public:
    void ProcessElement(TElement* element) override {
      // An element that is no attribute list contributes its name alone.
      auto* list = dynamic_cast<TStringListElement*>(element);
      QString line = element->GetName();
      for (int i = 0; list && i < list->ElementsCount(); ++i) {
        line += u' ' + list->GetNameAtIndex(i) + u'=' + list->GetString(i);
      }
      seen.append(line);
    }
    QStringList seen;
  };
  auto collector = Create<Collector>();
  auto input =
      Create<TStringElement>(QStringLiteral("<r a=\"1\"><s b=\"2\" c=\"3\">text<t/></s></r>"));
  collector->SetInput(input.get());
  collector->DoIt();
  Owned<TElement> output(collector->GetOutput());
  // The output is only an empty container named "XML": the base reader keeps none of the elements.
  EXPECT_EQ(output->GetName(), QStringLiteral("XML"));
  EXPECT_EQ(dynamic_cast<TEntity*>(output.get())->ElementsCount(), 0);
  // r comes first, so each element is handed over at its start tag; handing elements over at their
  // end tags would give t, s, r.
  EXPECT_EQ(collector->seen, QStringList({QStringLiteral("r a=1"), QStringLiteral("s b=2 c=3"),
                                          QStringLiteral("t")}));
}

// Documents without entities or mixed content read as ElementTree reads
// them.
TEST(XmlReader, AgreesWithElementTree) {
  if (!haveProgram(QStringLiteral("python3"))) GTEST_SKIP() << "python3 is not installed";
  const QList<QByteArray> documents = {
      "<a/>",
      "<?xml version=\"1.0\"?>\n<root x='1' y=\"two words\" z=\"a&amp;b&lt;c&gt;d&quot;e&apos;f\">"
      "\n  <child>text</child>\n  <child/>\n  <other k = \"v\"/>\n</root>\n",
      "<r>\r\n<a>line1\r\nline2\rline3</a>\r\n<b c=\"x\r\ny\tz\"/></r>",
      "<r><a><![CDATA[<not> & markup]]></a><b>x<!-- comment "
      "-->y</b><c>&#65;&#x42;&#x1F332;</c></r>",
      "<!DOCTYPE r [ <!ELEMENT r ANY> ]><!-- lead --><?pi data?><r><?inner?><s/></r><!-- trail -->",
      "<?xml version=\"1.0\" encoding=\"Windows-1250\"?><lhc "
      "kod=\"\xE8\xED\x73lo\">\x9A\x65\x64\xFD</lhc>",
      "<?xml version=\"1.0\" encoding=\"UTF-8\"?><r ID=\"1\" Name=\"n\" value=\"v\" "
      "id=\"x\">\xC5\x99</r>",
      "<r>  <a>  spaced  </a>  <b>\t</b></r>",
      "<r a=\"&#9;&#10;&#13;&#32;\">&#13;</r>",
  };
  QTemporaryDir dir;
  QStringList paths;
  // Each document goes to its own file so that one python3 run can read them all.
  for (qsizetype i = 0; i < documents.size(); ++i) {
    const QString path = dir.filePath(QStringLiteral("doc%1.xml").arg(i));
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(documents[i]);
    paths.append(path);
  }
  const QJsonArray et = elementTreeRead(paths);
  // A failed python3 run gives an empty array, which fails here instead of at the first index.
  ASSERT_EQ(et.size(), documents.size());
  for (qsizetype i = 0; i < documents.size(); ++i) {
    SCOPED_TRACE(documents[i].toStdString());
    const XmlReadResult read = ReadXmlFile(paths[i]);
    ASSERT_TRUE(read.ok()) << read.messages.join(u'|').toStdString();
    const QString difference = compareWithElementTree(*rootOf(read), et[i].toObject());
    EXPECT_TRUE(difference.isEmpty()) << difference.toStdString();
  }
}

}  // namespace
}  // namespace velmo::test
