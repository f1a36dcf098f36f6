// velmo xml and velmo validate, run as a process (skipped in a build that
// has not built velmo).

#include "ModelTestSupport.h"
#include "XmlTestSupport.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QTemporaryDir>

namespace velmo::test {
namespace {

using ::testing::HasSubstr;

// Same location rule as in the other tool test: relative to the test binary's directory.
QString velmoPath() {
  return QDir(QCoreApplication::applicationDirPath())
      .filePath(QStringLiteral("../tools/velmo/velmo"));
}

// XML fixtures live in the xml subdirectory of the test data.
QString xmlData(const char* name) {
  return dataPath(QStringLiteral("xml/") + QString::fromLatin1(name));
}

class VelmoXml : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!QFileInfo(velmoPath()).isExecutable()) GTEST_SKIP() << "velmo is not built";
  }
  // Runs through the shared runProcess helper; its out and err are byte arrays, hence the fromUtf8
  // calls below.
  static ProcessResult velmo(const QStringList& args) { return runProcess(velmoPath(), args); }
};

TEST_F(VelmoXml, PrintsTheElementTreeOfADocument) {
  const QString path = xmlData("MapTiles.xml");
  const ProcessResult run = velmo({QStringLiteral("xml"), path});
  EXPECT_EQ(run.status, 0) << run.err.toStdString();
  // A clean read writes nothing to stderr.
  EXPECT_TRUE(run.err.isEmpty());
  const QString out = QString::fromUtf8(run.out);
  EXPECT_TRUE(
      out.startsWith(QStringLiteral("TXML_FileElement \"") + path + QStringLiteral("\"\n")));
  // Nesting is shown by two spaces per level; quotes inside the header value are printed
  // backslash-escaped, while texts such as "část & hranice" appear without XML escaping.
  for (const char* line : {
           "  Header = <?xml version=\\\"1.0\\\" encoding=\\\"Windows-1250\\\" "
           "standalone=\\\"yes\\\" ?>\n",
           "        TStringElement \"@Name\"\n          Name = @Name\n          Value = Lesní "
           "mapa\n",
           "        Text = 12/2211/1405.p\n",
           "      Text = část & hranice\n",
       }) {
    EXPECT_THAT(out.toStdString(), HasSubstr(line));
  }
  const ProcessResult json = velmo({QStringLiteral("xml"), QStringLiteral("--json"), path});
  EXPECT_EQ(json.status, 0);
  // The JSON form is checked only for one node class entry.
  EXPECT_THAT(json.out.toStdString(), HasSubstr("\"class\": \"TXML_NodeElement\""));
}

TEST_F(VelmoXml, ReportsReadingErrorsWithExitStatus1) {
  QTemporaryDir dir;
  const QString bad = dir.filePath(QStringLiteral("bad.xml"));
  {
    QFile f(bad);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write("<a>\n<b x=1/>\n<c y=\"open");
  }
  const ProcessResult run = velmo({QStringLiteral("xml"), bad});
  EXPECT_EQ(run.status, 1);
  // Reading goes on after an error: the partial tree is still printed and the status is 1.
  EXPECT_THAT(run.out.toStdString(), HasSubstr("TXML_NodeElement \"b\""));
  EXPECT_EQ(
      QString::fromUtf8(run.err),
      QStringLiteral("velmo: ") + bad +
          QStringLiteral(": CHYBA při načítání atributu \"x\", nenalezen úvodní apostrof nebo "
                         "uvozovka: řádek č.2\nvelmo: ") +
          bad + QStringLiteral(": CHYBA při načítání atributu \"y\": řádek č.3\n"));

  const QString missing = dir.filePath(QStringLiteral("missing.xml"));
  const ProcessResult gone = velmo({QStringLiteral("xml"), missing});
  EXPECT_EQ(gone.status, 1);
  // A file that cannot be opened prints no tree at all.
  EXPECT_TRUE(gone.out.isEmpty());
  EXPECT_THAT(gone.err.toStdString(), HasSubstr("CHYBA při načítání souboru"));

  // Status 2 for usage errors: xml without a file, an unknown xml option, and validate with only
  // one file.
  for (const QStringList& args : {QStringList{QStringLiteral("xml")},
                                  QStringList{QStringLiteral("xml"), QStringLiteral("--text"), bad},
                                  QStringList{QStringLiteral("validate"), bad}}) {
    SCOPED_TRACE(args.join(u' ').toStdString());
    EXPECT_EQ(velmo(args).status, 2);
  }
}

TEST_F(VelmoXml, ValidatesValuesAgainstASchema) {
  const ProcessResult run =
      velmo({QStringLiteral("validate"), xmlData("stands.xsd"), xmlData("stands.values")});
  // Status 1 when some value is invalid; invalid values are results on stdout, not errors, so
  // stderr stays empty.
  EXPECT_EQ(run.status, 1) << run.err.toStdString();
  EXPECT_TRUE(run.err.isEmpty()) << run.err.toStdString();
  // Each line gives the line number in the values file, the key (Element@attribute or a bare
  // name), the quoted value and the verdict with the failed facets; an empty value fails the
  // pattern.
  EXPECT_EQ(QString::fromUtf8(run.out),
            QStringLiteral("2: Porost@kod = \"101A\": ok\n"
                           "3: Porost@kod = \"101a\": invalid: Pattern[0-9]{3}[A-Z]\n"
                           "4: Porost@vek = \"120\": ok\n"
                           "5: Porost@vek = \"300\": invalid: maxInclusive=250\n"
                           "6: Porost@vek = \"abc\": invalid: minInclusive=0 maxInclusive=250\n"
                           "7: Porost@drevina = \"SM\": ok\n"
                           "8: Porost@drevina = \"sm\": invalid: Enumeration!  or Length=3\n"
                           "9: Porost@drevina = \"BUK\": ok\n"
                           "10: Porost@drevina = \"JEDLE\": invalid: Enumeration!  or Length=3\n"
                           "11: drevina = \"BO\": ok\n"
                           "12: kodPorostu = \"\": invalid: Pattern[0-9]{3}[A-Z]\n"));

  const ProcessResult unknown =
      velmo({QStringLiteral("validate"), xmlData("stands.xsd"), xmlData("unknown.values")});
  // A key the schema does not contain is reported as not found and gives status 3.
  EXPECT_EQ(unknown.status, 3);
  EXPECT_EQ(QString::fromUtf8(unknown.out),
            QStringLiteral("1: Porost@kod = \"101A\": ok\n2: Porost@vyska = \"20\": not found\n"));

  QTemporaryDir dir;
  const QString good = dir.filePath(QStringLiteral("good.values"));
  {
    QFile f(good);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    // CRLF endings and a blank second line: the blank line is skipped but still counted, so
    // results are numbered 1 and 3, and the carriage return does not end up in the values.
    f.write("Porost@kod=001B\r\n\r\nPorost@drevina=BO\r\n");
  }
  const ProcessResult allGood = velmo({QStringLiteral("validate"), xmlData("stands.xsd"), good});
  // Status 0 only when every value passes.
  EXPECT_EQ(allGood.status, 0);
  EXPECT_EQ(QString::fromUtf8(allGood.out),
            QStringLiteral("1: Porost@kod = \"001B\": ok\n3: Porost@drevina = \"BO\": ok\n"));

  const ProcessResult noSchema =
      velmo({QStringLiteral("validate"), dir.filePath(QStringLiteral("none.xsd")), good});
  EXPECT_EQ(noSchema.status, 1);
  // A missing schema is a file error: status 1 and a loading message on stderr.
  EXPECT_THAT(noSchema.err.toStdString(), HasSubstr("CHYBA při načítání souboru"));
}

}  // namespace
}  // namespace velmo::test
