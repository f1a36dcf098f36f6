// The XML writer: the file it writes line by line, the escaping that makes
// every value read back, encodings, atomic replacement, and its checks.
// Oracles: xmllint for well-formedness, ElementTree for how the files read.

#include "framework/Cp1250.h"
#include "persistence/SchemaModel.h"
#include "persistence/XmlTools.h"

#include "ModelTestSupport.h"
#include "XmlTestSupport.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <QBuffer>
#include <QDir>
#include <QTemporaryDir>

namespace velmo::test {
namespace {

using ::testing::HasSubstr;

// Writes the document to bytes and marks the test as failed, printing the error, if nothing came
// out; the bytes are returned either way.
QByteArray written(TXML_FileElement* document) {
  QString error;
  const QByteArray bytes = WriteXmlBytes(document, &error);
  EXPECT_FALSE(bytes.isEmpty()) << error.toStdString();
  return bytes;
}

// Expects writing to fail with no bytes and gives back the error text.
QString writeError(TXML_FileElement* document) {
  QString error;
  EXPECT_TRUE(WriteXmlBytes(document, &error).isEmpty());
  return error;
}

TEST(XmlWriter, WritesLeavesOnOneLine) {
  auto file = Create<TXML_FileElement>();
  file->NewNode(QStringLiteral("ID"), QStringLiteral("3"));
  // With no header the file opens with an empty first line, so it starts with CR LF; a leaf with
  // text stays on one line.
  EXPECT_EQ(written(file.get()), QByteArray("\r\n<ID>3</ID>\r\n"));
  auto empty = Create<TXML_FileElement>();
  empty->NewNode(QStringLiteral("ID"));
  // A leaf without text becomes a self-closing tag.
  EXPECT_EQ(written(empty.get()), QByteArray("\r\n<ID/>\r\n"));
}

TEST(XmlWriter, WritesWhatWasReadBackTheSameWay) {
  const XmlReadResult read = ReadXmlText(QStringLiteral("<a x='1' ID=\"2\">t</a>"));
  // The single quotes of x become double quotes, and the stored "@ID" is written as ID.
  EXPECT_EQ(written(read.document.get()), QByteArray("\r\n<a x=\"1\" ID=\"2\">t</a>\r\n"));

  // "&amp;" in a file stays "&amp;" in the file written from it.
  const QByteArray source =
      "<?xml version=\"1.0\" encoding=\"Windows-1250\" ?>\r\n<a v=\"&amp;\">&amp;</a>\r\n";
  // The declared Windows-1250 and the blank before "?>" survive in the header, so the written
  // bytes can match the source exactly.
  const XmlReadResult amp = ReadXmlBytes(source);
  EXPECT_EQ(amp.document->DocumentElement()->FText, QStringLiteral("&"));
  // The "&" that was read from "&amp;" is escaped again on writing.
  EXPECT_EQ(written(amp.document.get()), source);
}

TEST(XmlWriter, IndentsTwoBlanksALevelBelowTheDocumentElement) {
  auto file = Create<TXML_FileElement>();
  file->SetHeader(
      QStringLiteral("<?xml version=\"1.0\" encoding=\"Windows-1250\" standalone=\"yes\" ?>"));
  TXML_NodeElement* root = file->NewNode(QStringLiteral("MapTiles"));
  TXML_NodeElement* level = root->NewNode(QStringLiteral("Level"));
  level->SetAttribute(QStringLiteral("z"), QStringLiteral("5"));
  TXML_NodeElement* tile = level->NewNode(QStringLiteral("Tile"), QStringLiteral("a.png"));
  tile->NewNode(QStringLiteral("Deep"));
  root->NewNode(QStringLiteral("Empty"));
  // The document element and its children start at column 0, and each deeper level adds two
  // blanks, so Tile is two blanks in. A node with both text and children gets its text, then its
  // first child on the same line, then its end tag on a line of its own.
  EXPECT_EQ(written(file.get()),
            QByteArray("<?xml version=\"1.0\" encoding=\"Windows-1250\" standalone=\"yes\" ?>\r\n"
                       "<MapTiles>\r\n"
                       "<Level z=\"5\">\r\n"
                       "  <Tile>a.png<Deep/>\r\n"
                       "  </Tile>\r\n"
                       "</Level>\r\n"
                       "<Empty/>\r\n"
                       "</MapTiles>\r\n"));
}

TEST(XmlWriter, ParsesIndentationUnits) {
  struct Case {
    const char* items;
    const char* unit;
    const char* text;  // the unit as LevelSpaceString reads it back
  };
  // Items are separated by commas: "*" is one blank, "#n" a decimal code and "#$n" a hex one, and
  // blanks around items are dropped. From the table: an unreadable code becomes one blank; 265
  // gives a tab like 9, since 265 - 256 = 9; 65 gives nothing, unlike 9, 10, 13 and 32. Reading
  // back writes runs of blanks as stars and other characters as "#code".
  const Case cases[] = {
      {"**", "  ", "**"},
      {"#9", "\t", "#9"},
      {"  ", "", ""},
      {"#$20", " ", "*"},
      {"#junk", " ", "*"},
      {"#65", "", ""},
      {"*,#9,**", " \t  ", "*,#9,**"},
      {" , ,***", "   ", "***"},
      {"#265", "\t", "#9"},
      {"#13,#10", "\r\n", "#13,#10"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.items);
    auto saver = Create<TXMLSaver>();
    saver->SetPropertyStringByName(QStringLiteral("LevelSpaceString"), QString::fromUtf8(c.items));
    // Level 2 repeats the unit twice; level 0 gives no indentation for any unit.
    saver->FLevel = 2;
    EXPECT_EQ(saver->GetLevelSpace(), QString::fromUtf8(c.unit).repeated(2));
    EXPECT_EQ(saver->GetPropertyStringByName(QStringLiteral("LevelSpaceString")),
              QString::fromUtf8(c.text));
    saver->FLevel = 0;
    EXPECT_TRUE(saver->GetLevelSpace().isEmpty());
  }
}

// A text before a node's first child is written right before that child,
// and a text of white space alone as references, so both read back as
// they were.
TEST(XmlWriter, KeepsTextsOfNodesWithChildrenAndBlankTexts) {
  auto file = Create<TXML_FileElement>();
  // The text " lead " belongs to a node with children, and it is written right before b, on the
  // same line.
  TXML_NodeElement* root = file->NewNode(QStringLiteral("r"), QStringLiteral(" lead "));
  root->NewNode(QStringLiteral("b"), QStringLiteral("  "));
  root->NewNode(QStringLiteral("c"), QStringLiteral("\t\r\n"));
  const QByteArray bytes = written(file.get());
  EXPECT_EQ(bytes,
            QByteArray("\r\n<r> lead <b>&#32;&#32;</b>\r\n<c>&#9;&#13;&#10;</c>\r\n</r>\r\n"));
  const XmlReadResult read = ReadXmlBytes(bytes);
  const QString difference = compareTrees(*root, *read.document->DocumentElement());
  // compareTrees compares texts exactly, so the whole tree must come back as it was built.
  EXPECT_TRUE(difference.isEmpty()) << difference.toStdString();
}

TEST(XmlWriter, EscapesMarkupAndWhatTheEncodingCannotHold) {
  // The first nine characters need escaping in an attribute; from the tenth on, č, ø, 中 and a
  // character beyond the Basic Multilingual Plane test the encoding.
  const QString value = QStringLiteral("<&>\"' \t\r\nčø中\U0001F332");
  struct Case {
    const char* header;
    QByteArray attribute;  // the attribute value as written
  };
  // Inside double quotes the apostrophe stays plain, while tab, CR and LF become references so
  // that reading does not normalise them to blanks.
  const QByteArray markup = "&lt;&amp;&gt;&quot;' &#9;&#13;&#10;";
  // Characters the encoding cannot hold become decimal references by code point: 中 is 20013 and
  // U+1F332 is 127794, one reference rather than one per surrogate. Without a header the file is
  // UTF-8, so the tail is written as is, as with a declared UTF-8.
  const Case cases[] = {
      {"<?xml version=\"1.0\" encoding=\"Windows-1250\"?>", markup + "\xE8&#248;&#20013;&#127794;"},
      {"<?xml version=\"1.0\" encoding=\"UTF-8\"?>", markup + value.sliced(9).toUtf8()},
      {"", markup + value.sliced(9).toUtf8()},
      {"<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?>", markup + "&#269;\xF8&#20013;&#127794;"},
      {"<?xml version=\"1.0\" encoding=\"US-ASCII\"?>", markup + "&#269;&#248;&#20013;&#127794;"},
      {"<?xml version=\"1.0\" encoding=\"ISO-8859-2\"?>", markup + "&#269;&#248;&#20013;&#127794;"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.header);
    auto file = Create<TXML_FileElement>();
    file->SetHeader(QString::fromLatin1(c.header));
    TXML_NodeElement* node = file->NewNode(QStringLiteral("a"), value);
    node->SetAttribute(QStringLiteral("v"), value);
    const QByteArray bytes = written(file.get());
    EXPECT_THAT(bytes.toStdString(), HasSubstr("v=\"" + c.attribute.toStdString() + "\""));
    const XmlReadResult read = ReadXmlBytes(bytes);
    ASSERT_TRUE(read.ok());
    // Both the attribute and the text must read back unchanged in every encoding.
    EXPECT_EQ(read.document->DocumentElement()->AttributeValue(QStringLiteral("v")), value);
    EXPECT_EQ(read.document->DocumentElement()->FText, value);
  }

  auto utf16 = Create<TXML_FileElement>();
  utf16->SetHeader(QStringLiteral("<?xml version=\"1.0\" encoding=\"UTF-16\"?>"));
  utf16->NewNode(QStringLiteral("a"), value);
  const QByteArray bytes = written(utf16.get());
  // A UTF-16 file starts with the FF FE mark and then "<?" as 16-bit little-endian units.
  EXPECT_TRUE(bytes.startsWith("\xFF\xFE<\0?\0"));
  EXPECT_EQ(ReadXmlBytes(bytes).document->DocumentElement()->FText, value);
}

TEST(XmlWriter, ReplacesCharactersNoXmlMayHoldAndSaysSo) {
  auto file = Create<TXML_FileElement>();
  // U+0001, the noncharacter U+FFFF and a lone surrogate are each a character XML cannot hold.
  file->NewNode(QStringLiteral("a"),
                QStringLiteral("x") + QChar(1) + QChar(0xFFFF) + QChar(0xD800));
  BusRecorder bus;
  QBuffer buffer;
  buffer.open(QIODevice::WriteOnly);
  auto saver = Create<TXMLSave>();
  saver->SetInput(file.get());
  saver->SetTargetDevice(&buffer);
  saver->DoIt();
  // Replacing them is no error, so the error stays 0.
  EXPECT_EQ(saver->GetError(), 0);
  EXPECT_EQ(saver->ReplacedCharacters(), 3);
  // With no header the output is UTF-8, where each U+FFFD is the three bytes EF BF BD.
  EXPECT_EQ(buffer.data(), QByteArray("\r\n<a>x\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD</a>\r\n"));
  EXPECT_THAT(bus.texts(tm::Protocol),
              ::testing::Contains(QStringLiteral(
                  "xml: 3 characters that XML does not allow were written as U+FFFD")));
}

TEST(XmlWriter, RefusesWhatCannotBeWrittenAsXml) {
  struct Case {
    const char* what;
    std::function<void(TXML_FileElement&)> build;
    const char* error;
  };
  // Each error names the offending name or header. "@ID" and "ID" both write as ID, so the pair
  // counts as a repeat, and a root with 256 nested nodes below it makes 257 levels, one past the
  // bound.
  const std::vector<Case> cases = {
      {"a blank in a name", [](TXML_FileElement& f) { f.NewNode(QStringLiteral("a b")); },
       "CHYBA při ukládání XML: neplatný název \"a b\""},
      {"an attribute name starting with a digit",
       [](TXML_FileElement& f) {
         f.NewNode(QStringLiteral("a"))->SetAttribute(QStringLiteral("1x"), QString());
       },
       "CHYBA při ukládání XML: neplatný název \"1x\""},
      {"an attribute twice once the \"@\" is gone",
       [](TXML_FileElement& f) {
         TXML_NodeElement* a = f.NewNode(QStringLiteral("a"));
         a->SetAttribute(QStringLiteral("@ID"), QStringLiteral("1"));
         a->SetAttribute(QStringLiteral("ID"), QStringLiteral("2"));
       },
       "CHYBA při ukládání XML: atribut \"ID\" se u prvku \"a\" opakuje"},
      {"a name Windows-1250 cannot hold",
       [](TXML_FileElement& f) {
         f.SetHeader(QStringLiteral("<?xml version=\"1.0\" encoding=\"Windows-1250\"?>"));
         f.NewNode(QStringLiteral("中"));
       },
       "CHYBA při ukládání XML: název \"中\" nelze zapsat v kódování souboru"},
      {"no node", [](TXML_FileElement&) {}, "CHYBA při ukládání XML: dokument nemá žádný prvek"},
      {"a header that is no declaration",
       [](TXML_FileElement& f) {
         f.SetHeader(QStringLiteral("<!-- hello -->"));
         f.NewNode(QStringLiteral("a"));
       },
       "CHYBA při ukládání XML: hlavička není deklarace XML\r\n<!-- hello -->"},
      {"an unknown encoding",
       [](TXML_FileElement& f) {
         f.SetHeader(QStringLiteral("<?xml version=\"1.0\" encoding=\"x-nonsense\"?>"));
         f.NewNode(QStringLiteral("a"));
       },
       "CHYBA při ukládání XML: kódování \"x-nonsense\" neznám"},
      {"nesting beyond 256",
       [](TXML_FileElement& f) {
         TXML_NodeElement* n = f.NewNode(QStringLiteral("a"));
         for (int i = 0; i < 256; ++i) n = n->NewNode(QStringLiteral("a"));
       },
       "CHYBA při ukládání XML: prvky jsou vnořeny hlouběji než 256 úrovní"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    auto file = Create<TXML_FileElement>();
    c.build(*file);
    EXPECT_EQ(writeError(file.get()), QString::fromUtf8(c.error));
  }
}

TEST(XmlWriter, ReplacesTheFileOnlyWhenTheWholeDocumentWasWritten) {
  QTemporaryDir dir;
  const QString path = dir.filePath(QStringLiteral("MapTiles.xml"));
  auto good = Create<TXML_FileElement>();
  good->SetHeader(QStringLiteral("<?xml version=\"1.0\" encoding=\"Windows-1250\" ?>"));
  good->NewNode(QStringLiteral("MapTiles"))->NewNode(QStringLiteral("Tile"), QStringLiteral("ok"));
  ASSERT_TRUE(WriteXmlFile(good.get(), path).ok);
  const QByteArray before = readFile(path);
  EXPECT_EQ(before, QByteArray("<?xml version=\"1.0\" encoding=\"Windows-1250\" ?>\r\n"
                               "<MapTiles>\r\n<Tile>ok</Tile>\r\n</MapTiles>\r\n"));

  // A document that fails halfway leaves the old file and no temporary one.
  auto bad = Create<TXML_FileElement>();
  TXML_NodeElement* root = bad->NewNode(QStringLiteral("MapTiles"));
  // Fifty thousand valid tiles come before the bad name, so the failure happens well after writing
  // has begun.
  for (int i = 0; i < 50'000; ++i) root->NewNode(QStringLiteral("Tile"), QStringLiteral("x"));
  root->NewNode(QStringLiteral("bad name"));
  const XmlWriteResult failed = WriteXmlFile(bad.get(), path);
  EXPECT_FALSE(failed.ok);
  // The old file must keep its bytes, and the directory must hold only that file, with no
  // temporary file left behind; QDir::Hidden makes hidden files count too.
  EXPECT_EQ(readFile(path), before);
  EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden).size(), 1);

  // A directory that cannot be written: the failure is told, nothing is lost.
  const XmlWriteResult nowhere =
      WriteXmlFile(good.get(), dir.filePath(QStringLiteral("missing/sub/MapTiles.xml")));
  // A missing directory fails with a message, and nothing is created.
  EXPECT_FALSE(nowhere.ok);
  EXPECT_THAT(nowhere.error.toStdString(), HasSubstr("CHYBA při ukládání souboru"));
}

TEST(XmlWriter, WritesNothingWithoutInputOrFileName) {
  QTemporaryDir dir;
  const QString path = dir.filePath(QStringLiteral("out.xml"));
  CapturedMessages shown;
  {
    auto saver = Create<TXMLSave>();
    // A file name alone is not enough: without an input the saver stops with kErrorInput.
    saver->SetFileName(path);
    saver->DoIt();
    EXPECT_EQ(saver->GetError(), TXMLSaver::kErrorInput);
    auto notADocument = Create<TXML_NodeElement>(QStringLiteral("a"));
    // A node is no file element, so it is refused the same way.
    saver->SetInput(notADocument.get());
    saver->DoIt();
    EXPECT_EQ(saver->GetError(), TXMLSaver::kErrorInput);
  }
  {
    auto file = Create<TXML_FileElement>();
    file->NewNode(QStringLiteral("a"));
    auto saver = Create<TXMLSave>();
    saver->SetInput(file.get());
    saver->DoIt();
    // An input without a file name gives kErrorFileName.
    EXPECT_EQ(saver->GetError(), TXMLSaver::kErrorFileName);
  }
  // The three failures show their messages in this order, and the last one quotes the empty file
  // name.
  EXPECT_THAT(shown.texts(),
              ::testing::ElementsAre(QStringLiteral("xml input is not valid XML element!"),
                                     QStringLiteral("xml input is not valid XML element!"),
                                     QStringLiteral("xml FileName err!: \"\"")));
  EXPECT_FALSE(QFile::exists(path));
  // None of these failures may create a file, not even a temporary one.
  EXPECT_TRUE(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden).isEmpty());
}

// The general saver: a fixed declaration, an empty root element, and start
// and end tags written from a schema model's elements.
TEST(XmlWriter, TheGeneralSaverWritesSchemaDrivenTags) {
  QTemporaryDir dir;
  const QString path = dir.filePath(QStringLiteral("out.xml"));

  class Saver : public TXMLSaver {
   public:
    // SaveActualDTDElementEND right after starting a closes a, so a is written with its start and
    // end tags on separate lines, while b, closed by name right after its start, becomes a
    // self-closing tag.
    void SaveRootElement() override {
      TDTDModel* model = GetDTD();
      SaveDTDElementSTART(model->GetRootElement());
      SaveDTDElementSTART(model->FindDTDElement(QStringLiteral("a")));
      SaveActualDTDElementEND();
      SaveDTDElementSTART(model->FindDTDElement(QStringLiteral("b")));
      SaveDTDElementEND(model->FindDTDElement(QStringLiteral("b")));
      SaveDTDElementEND(model->GetRootElement());
    }
  };
  auto saver = Create<Saver>();
  saver->SetFileName(path);
  // "**" means two blanks per level, which is the indentation of a and b in the output.
  saver->SetLevelSpaceString(QStringLiteral("**"));
  TDTDModel* model = saver->GetDTD();
  model->DTDText() =
      QStringList{QStringLiteral("<!ELEMENT doc (a, b*)>"), QStringLiteral("<!ELEMENT a (c)>"),
                  QStringLiteral("<!ATTLIST b id CDATA #IMPLIED>")};
  // ProcessDTD turns the text lines into the model: doc becomes the root element that is written,
  // and b gets its id attribute.
  model->ProcessDTD();
  // The value is escaped on writing, so "x<y" becomes "x&lt;y".
  model->FindDTDElement(QStringLiteral("b"))
      ->GetAttributes()
      ->SetAttributeByName(QStringLiteral("id"), QStringLiteral("x<y"));
  saver->DoIt();
  EXPECT_EQ(saver->GetError(), 0);
  EXPECT_EQ(readFile(path), QByteArray("<?xml version=\"1.0\" encoding=\"Windows-1250\" ?>\r\n"
                                       "<doc>\r\n"
                                       "  <a>\r\n"
                                       "  </a>\r\n"
                                       "  <b id=\"x&lt;y\"/>\r\n"
                                       "</doc>\r\n"));

  auto plain = Create<TXMLSaver>();
  plain->SetFileName(path);
  // With only FRootElement set, the general saver writes the fixed declaration and an empty root.
  plain->FRootElement = QStringLiteral("DATAISLH");
  plain->DoIt();
  EXPECT_EQ(readFile(path), QByteArray("<?xml version=\"1.0\" encoding=\"Windows-1250\" ?>\r\n"
                                       "<DATAISLH/>\r\n"));
  // With no actual element, starting one fails with kErrorNoActualElement.
  plain->SaveActualDTDElementSTART();
  EXPECT_EQ(plain->GetError(), TXMLSaver::kErrorNoActualElement);
}

// Every document the writer produces is well-formed (xmllint), reads back
// as the tree it came from, and reads in ElementTree as in this reader.
TEST(XmlWriter, RandomDocumentsAreWellFormedAndReadBackWhole) {
  const bool xmllint = haveProgram(QStringLiteral("xmllint"));
  const bool python = haveProgram(QStringLiteral("python3"));
  // Both oracles are needed, and without either of them the test is skipped.
  if (!xmllint || !python) GTEST_SKIP() << "xmllint or python3 is not installed";
  struct Kind {
    const char* header;
    bool wide;
  };
  const Kind kinds[] = {
      {"<?xml version=\"1.0\" encoding=\"Windows-1250\" standalone=\"yes\" ?>", false},
      {"<?xml version=\"1.0\" encoding=\"UTF-8\"?>", true},
      {"", true},
      {"<?xml version=\"1.0\" encoding=\"UTF-16\"?>", true},
  };
  QTemporaryDir dir;
  // A fixed seed makes every run build the same 80 documents.
  RandomXmlTrees random(20240518);
  std::vector<Owned<TXML_FileElement>> documents;
  std::vector<bool> mixed;
  QStringList paths;
  for (int i = 0; i < 80; ++i) {
    // Kinds cycle every 4 documents and mixed every 3, so all 12 combinations occur within the 80.
    const Kind& kind = kinds[i % 4];
    const bool isMixed = i % 3 == 0;
    // ElementTree's parser refuses names beyond the Basic Multilingual Plane
    // (xmllint takes them): only documents it is not asked about have them.
    documents.push_back(random.document(QString::fromLatin1(kind.header), kind.wide, isMixed,
                                        kind.wide && isMixed));
    mixed.push_back(isMixed);
    const QString path = dir.filePath(QStringLiteral("doc%1.xml").arg(i));
    const XmlWriteResult result = WriteXmlFile(documents.back().get(), path);
    ASSERT_TRUE(result.ok) << result.error.toStdString();
    paths.append(path);
  }
  // One xmllint run checks all the files; exit status 0 and an empty stderr mean that every one is
  // well-formed.
  const ProcessResult lint =
      runProcess(QStringLiteral("xmllint"), QStringList{QStringLiteral("--noout")} + paths);
  EXPECT_EQ(lint.status, 0);
  EXPECT_TRUE(lint.err.isEmpty()) << lint.err.toStdString();
  const QJsonArray et = elementTreeRead(paths);
  ASSERT_EQ(et.size(), paths.size());
  for (qsizetype i = 0; i < paths.size(); ++i) {
    SCOPED_TRACE(paths[i].toStdString());
    const XmlReadResult read = ReadXmlFile(paths[i]);
    ASSERT_TRUE(read.ok()) << read.messages.join(u'|').toStdString();
    const TXML_FileElement& original = *documents[static_cast<size_t>(i)];
    // The header must come back as it was set, not only the tree.
    EXPECT_EQ(read.document->FHeader, original.FHeader);
    QString difference =
        compareTrees(*original.DocumentElement(), *read.document->DocumentElement());
    EXPECT_TRUE(difference.isEmpty()) << difference.toStdString();
    // Mixed documents, which include every one with names beyond the Basic Multilingual Plane, are
    // compared only with their own tree, not with ElementTree.
    if (!mixed[static_cast<size_t>(i)]) {
      difference = compareWithElementTree(*read.document->DocumentElement(), et[i].toObject());
      EXPECT_TRUE(difference.isEmpty()) << difference.toStdString();
    }
  }
}

}  // namespace
}  // namespace velmo::test
