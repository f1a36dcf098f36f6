/*
 * Exercises TRealIniFile as a reader and rewriter of INI files on disk. Each test writes raw bytes
 * into a fresh temporary directory, opens the file through TRealIniFile, and checks lookups, edits
 * and the exact bytes written back. Section and key lookups ignore case; the first occurrence of a
 * duplicated key wins, and duplicated sections merge. Edits stay in memory until UpdateFile or the
 * destructor saves them, and untouched lines, comments, line ends, the BOM and the detected
 * encoding are carried through unchanged. Invalid names or values, oversized files and directories
 * in place of the file are refused without changing what is on disk.
 */
#include "framework/RealIniFile.h"

#include "framework/Locale.h"

#include "TestSupport.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <limits>
#include <random>

namespace velmo {
namespace {

// Fixture that owns one temporary directory per test, so every file name from path() is fresh and
// nothing carries over between tests.
class RealIniFileTest : public ::testing::Test {
 protected:
  // If the temporary directory could not be created, every path would be invalid, so the test
  // stops here rather than failing later in confusing ways.
  void SetUp() override { ASSERT_TRUE(dir_.isValid()); }

  // Builds a path inside the temporary directory. Most tests use the default name; the encoding
  // and hostile-file tests pass their own names so several files can sit side by side.
  QString path(const char* name = "settings.ini") const {
    return dir_.filePath(QString::fromLatin1(name));
  }

  // Writes the exact bytes with no text-mode conversion, so CR/LF pairs and raw high bytes reach
  // the disk as given. An ASSERT inside a void helper only returns from the helper, not from the
  // test.
  static void writeBytes(const QString& file, const QByteArray& bytes) {
    QFile f(file);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    ASSERT_EQ(f.write(bytes), bytes.size());
  }

  // Returns an empty array when the file cannot be opened, so tests can compare against expected
  // bytes without a separate existence check.
  static QByteArray readBytes(const QString& file) {
    QFile f(file);
    if (!f.open(QIODevice::ReadOnly)) return {};
    return f.readAll();
  }

  QTemporaryDir dir_;
};

// The sample holds a leading comment, spaces around one '=', an empty line, a '#' comment, a comma
// decimal, a quoted value and a line without '='. Both parsing and byte-exact rewriting are
// checked against it.
const QByteArray kSample =
    "; device settings\r\n"
    "[STATUS]\r\n"
    "Project = C:\\data\\Les.vpx\r\n"
    "Term=0\r\n"
    "\r\n"
    "[View]\r\n"
    "# kept as is\r\n"
    "CenterX=-745123,25\r\n"
    "Quoted=\"a b\"\r\n"
    "this line means nothing\r\n";

// Lookups ignore case on both section and key. Values come back verbatim, with quotes kept and the
// spaces around '=' trimmed. A key asked for in the wrong section, or an unknown section, gives
// the default.
TEST_F(RealIniFileTest, ReadsCaseInsensitively) {
  writeBytes(path(), kSample);
  const TRealIniFile ini(path());
  EXPECT_TRUE(ini.LoadError().isEmpty());
  EXPECT_EQ(ini.ReadString(QStringLiteral("status"), QStringLiteral("PROJECT"), QString()),
            QStringLiteral("C:\\data\\Les.vpx"));
  EXPECT_EQ(ini.ReadString(QStringLiteral("VIEW"), QStringLiteral("quoted"), QString()),
            QStringLiteral("\"a b\""));
  EXPECT_EQ(ini.ReadString(QStringLiteral("View"), QStringLiteral("Project"), QStringLiteral("d")),
            QStringLiteral("d"));
  EXPECT_EQ(ini.ReadString(QStringLiteral("Nowhere"), QStringLiteral("x"), QStringLiteral("d")),
            QStringLiteral("d"));
  // "-745123,25" reads as -745123.25, so ReadDouble accepts a comma as the decimal separator.
  EXPECT_DOUBLE_EQ(ini.ReadDouble(QStringLiteral("view"), QStringLiteral("centerx"), 0.0),
                   -745123.25);
  // Section names come back spelled as in the file, in file order; comments, the blank line and
  // the line without '=' are not listed as keys.
  EXPECT_EQ(ini.ReadSections(), (QStringList{QStringLiteral("STATUS"), QStringLiteral("View")}));
  EXPECT_EQ(ini.ReadSection(QStringLiteral("view")),
            (QStringList{QStringLiteral("CenterX"), QStringLiteral("Quoted")}));
  // Listed values are normalised to key=value with the spaces around '=' removed, although the
  // file line itself keeps them.
  EXPECT_EQ(ini.ReadSectionValues(QStringLiteral("STATUS")),
            (QStringList{QStringLiteral("Project=C:\\data\\Les.vpx"), QStringLiteral("Term=0")}));
  EXPECT_TRUE(ini.SectionExists(QStringLiteral("status")));
  EXPECT_FALSE(ini.SectionExists(QStringLiteral("STAT")));
  EXPECT_TRUE(ini.ValueExists(QStringLiteral("STATUS"), QStringLiteral("term")));
  EXPECT_FALSE(ini.ValueExists(QStringLiteral("VIEW"), QStringLiteral("term")));
  // A line without '=' is not a key, even when the whole line is asked for.
  EXPECT_FALSE(ini.ValueExists(QStringLiteral("VIEW"), QStringLiteral("this line means nothing")));
}

// A rewrite changes only what was written. The existing Term line is edited in place, and a new
// key goes after the last key of its section, before the blank line. An unknown section is
// appended at the end after a separating blank line, all with the file's CRLF ends.
TEST_F(RealIniFileTest, RewriteChangesOnlyWhatWasWritten) {
  writeBytes(path(), kSample);
  {
    TRealIniFile ini(path());
    EXPECT_TRUE(
        ini.WriteString(QStringLiteral("status"), QStringLiteral("TERM"), QStringLiteral("1")));
    EXPECT_TRUE(
        ini.WriteString(QStringLiteral("Status"), QStringLiteral("New"), QStringLiteral("x")));
    EXPECT_TRUE(ini.WriteInteger(QStringLiteral("Extra"), QStringLiteral("Count"), -3));
    // Modified turns true after an accepted write and false again once UpdateFile has saved it.
    EXPECT_TRUE(ini.Modified());
    EXPECT_TRUE(ini.UpdateFile());
    EXPECT_FALSE(ini.Modified());
  }
  const QByteArray expected =
      "; device settings\r\n"
      "[STATUS]\r\n"
      "Project = C:\\data\\Les.vpx\r\n"
      "Term=1\r\n"
      "New=x\r\n"
      "\r\n"
      "[View]\r\n"
      "# kept as is\r\n"
      "CenterX=-745123,25\r\n"
      "Quoted=\"a b\"\r\n"
      "this line means nothing\r\n"
      "\r\n"
      "[Extra]\r\n"
      "Count=-3\r\n";
  // The "Project = ..." line keeps its spaces, and the comment and junk lines are copied
  // unchanged.
  EXPECT_EQ(readBytes(path()), expected);
  // No temporary file is left behind.
  EXPECT_EQ(QDir(dir_.path()).entryList(QDir::Files), QStringList{QStringLiteral("settings.ini")});
}

// Covers removal and whole-section replacement. DeleteKey drops one key, EraseSection drops the
// header together with its keys, and WriteSection replaces a section's contents with the given
// lines in the given order.
TEST_F(RealIniFileTest, EraseDeleteAndWriteSection) {
  writeBytes(path(), kSample);
  TRealIniFile ini(path());
  ini.DeleteKey(QStringLiteral("status"), QStringLiteral("project"));
  EXPECT_FALSE(ini.ValueExists(QStringLiteral("STATUS"), QStringLiteral("Project")));
  EXPECT_TRUE(ini.ValueExists(QStringLiteral("STATUS"), QStringLiteral("Term")));

  ini.EraseSection(QStringLiteral("VIEW"));
  EXPECT_FALSE(ini.SectionExists(QStringLiteral("View")));
  EXPECT_FALSE(ini.ValueExists(QStringLiteral("View"), QStringLiteral("CenterX")));

  // Each line is trimmed around the key and '=', and a bare "c" becomes the key c with an empty
  // value. The earlier keys of STATUS, Term among them, are gone afterwards.
  EXPECT_TRUE(
      ini.WriteSection(QStringLiteral("STATUS"),
                       {QStringLiteral(" b = 2 "), QStringLiteral("a=1"), QStringLiteral("c")}));
  EXPECT_EQ(ini.ReadSectionValues(QStringLiteral("status")),
            (QStringList{QStringLiteral("b=2"), QStringLiteral("a=1"), QStringLiteral("c=")}));
  EXPECT_FALSE(ini.ValueExists(QStringLiteral("STATUS"), QStringLiteral("Term")));
  // A line that is no key is skipped and reported.
  EXPECT_FALSE(
      ini.WriteSection(QStringLiteral("S2"), {QStringLiteral("k=v"), QStringLiteral("=v")}));
  // The bad "=v" line was skipped, yet the valid "k=v" before it was still stored, so WriteSection
  // reports false without undoing the rest.
  EXPECT_EQ(ini.ReadSectionValues(QStringLiteral("S2")), QStringList{QStringLiteral("k=v")});
  ASSERT_TRUE(ini.UpdateFile());

  // Reopening from disk shows the erase and the replacements were saved, with S2 placed after
  // STATUS and View gone.
  const TRealIniFile again(path());
  EXPECT_EQ(again.ReadSections(), (QStringList{QStringLiteral("STATUS"), QStringLiteral("S2")}));
  EXPECT_EQ(again.ReadSectionValues(QStringLiteral("status")),
            (QStringList{QStringLiteral("b=2"), QStringLiteral("a=1"), QStringLiteral("c=")}));
}

// The file holds k twice in [A] and has a second section spelled [a]. Reads take the first k,
// merge the keys of both spellings, and list the section once under its first spelling.
TEST_F(RealIniFileTest, DuplicateSectionsAndKeys) {
  writeBytes(path(), "[A]\nk=1\nk=2\n[B]\nx=0\n[a]\nk=3\nm=4\n");
  TRealIniFile ini(path());
  EXPECT_EQ(ini.ReadString(QStringLiteral("A"), QStringLiteral("k"), QString()),
            QStringLiteral("1"));
  EXPECT_EQ(ini.ReadString(QStringLiteral("A"), QStringLiteral("m"), QString()),
            QStringLiteral("4"));
  EXPECT_EQ(ini.ReadSection(QStringLiteral("a")),
            (QStringList{QStringLiteral("k"), QStringLiteral("m")}));
  EXPECT_EQ(ini.ReadSections(), (QStringList{QStringLiteral("A"), QStringLiteral("B")}));
  // After DeleteKey neither k=2 nor k=3 shows through, so every k in the merged section is
  // removed.
  ini.DeleteKey(QStringLiteral("A"), QStringLiteral("K"));
  EXPECT_FALSE(ini.ValueExists(QStringLiteral("A"), QStringLiteral("k")));
  // Erasing by either spelling removes both the [A] and the [a] blocks.
  ini.EraseSection(QStringLiteral("a"));
  EXPECT_EQ(ini.ReadSections(), QStringList{QStringLiteral("B")});
}

TEST_F(RealIniFileTest, TypedValues) {
  writeBytes(path(),
             "[N]\n"
             "dec=12\nneg=-5\nhex=$1F\nhex0x=0x10\npart=12abc\nbig=99999999999\nempty=\nspace= 7 \n"
             "[B]\n"
             "one=1\nzero=0\ntwo=2\nt=True\nf=FALSE\nano=ano\nne=Ne\nx=maybe\n"
             "[D]\n"
             "comma=3,5\npoint= 2.25 \nexp=1.5E-7\nabc=abc\nthousands=1,000.5\nempty=\ninf=INF\n");
  const TRealIniFile ini(path());

  // Integers accept a sign, "$" or "0x" hex, and surrounding spaces. Trailing junk, a value beyond
  // int32 and empty text give the default 99.
  const struct {
    const char* key;
    int32_t expected;
  } ints[] = {{"dec", 12}, {"neg", -5},   {"hex", 31},  {"hex0x", 16},  {"part", 99},
              {"big", 99}, {"empty", 99}, {"space", 7}, {"missing", 99}};
  for (const auto& c : ints) {
    EXPECT_EQ(ini.ReadInteger(QStringLiteral("n"), QString::fromLatin1(c.key), 99), c.expected)
        << c.key;
  }

  // Any integer text counts as a boolean, with non-zero as true. "True", "FALSE", "ano" and "Ne"
  // are recognised regardless of case. Unrecognised text and a missing key return the default,
  // which is why only x and missing differ between the two columns.
  const struct {
    const char* key;
    bool whenDefaultFalse;
    bool whenDefaultTrue;
  } bools[] = {{"one", true, true},  {"zero", false, false}, {"two", true, true},
               {"t", true, true},    {"f", false, false},    {"ano", true, true},
               {"ne", false, false}, {"x", false, true},     {"missing", false, true}};
  for (const auto& c : bools) {
    EXPECT_EQ(ini.ReadBool(QStringLiteral("B"), QString::fromLatin1(c.key), false),
              c.whenDefaultFalse)
        << c.key;
    EXPECT_EQ(ini.ReadBool(QStringLiteral("B"), QString::fromLatin1(c.key), true),
              c.whenDefaultTrue)
        << c.key;
  }

  // Doubles accept a comma or a point, spaces, exponent notation and INF. Letters, empty text and
  // a thousands separator combined with a decimal point give the default -1.0.
  const struct {
    const char* key;
    double expected;
  } doubles[] = {{"comma", 3.5},      {"point", 2.25},
                 {"exp", 1.5e-7},     {"abc", -1.0},
                 {"thousands", -1.0}, {"empty", -1.0},
                 {"missing", -1.0},   {"inf", std::numeric_limits<double>::infinity()}};
  for (const auto& c : doubles) {
    EXPECT_EQ(ini.ReadDouble(QStringLiteral("D"), QString::fromLatin1(c.key), -1.0), c.expected)
        << c.key;
  }
}

// Writes each typed value into a new file, then checks the exact text and that reading it back
// gives the same values, including INT32_MIN and 0.1 without loss.
TEST_F(RealIniFileTest, WrittenValuesReadBack) {
  {
    TRealIniFile ini(path());
    EXPECT_TRUE(ini.WriteBool(QStringLiteral("S"), QStringLiteral("On"), true));
    EXPECT_TRUE(ini.WriteBool(QStringLiteral("S"), QStringLiteral("Off"), false));
    EXPECT_TRUE(ini.WriteInteger(QStringLiteral("S"), QStringLiteral("I"), -2147483648LL));
    EXPECT_TRUE(ini.WriteDouble(QStringLiteral("S"), QStringLiteral("D"), 0.1));
    {
      // While this scope lives, doubles are written with a comma, as the expected C=-2,5 and
      // E=1,5E-7 show; D was written before it, with a point.
      const test::SeparatorScope comma(u',');
      EXPECT_TRUE(ini.WriteDouble(QStringLiteral("S"), QStringLiteral("C"), -2.5));
      EXPECT_TRUE(ini.WriteDouble(QStringLiteral("S"), QStringLiteral("E"), 1.5e-7));
    }
    EXPECT_TRUE(ini.UpdateFile());
  }
  // A file that did not exist is created with CRLF line ends and no blank line before its first
  // section.
  EXPECT_EQ(readBytes(path()),
            QByteArray("[S]\r\nOn=1\r\nOff=0\r\nI=-2147483648\r\nD=0.1\r\nC=-2,5\r\nE=1,5E-7\r\n"));
  const TRealIniFile ini(path());
  EXPECT_TRUE(ini.ReadBool(QStringLiteral("S"), QStringLiteral("On"), false));
  EXPECT_FALSE(ini.ReadBool(QStringLiteral("S"), QStringLiteral("Off"), true));
  EXPECT_EQ(ini.ReadInteger(QStringLiteral("S"), QStringLiteral("I"), 0),
            std::numeric_limits<int32_t>::min());
  EXPECT_EQ(ini.ReadDouble(QStringLiteral("S"), QStringLiteral("D"), 0), 0.1);
  EXPECT_EQ(ini.ReadDouble(QStringLiteral("S"), QStringLiteral("C"), 0), -2.5);
  EXPECT_EQ(ini.ReadDouble(QStringLiteral("S"), QStringLiteral("E"), 0), 1.5e-7);
}

// Each case would change the file's structure if it were written. These are keys holding '=' or
// line breaks, values holding line breaks, keys that are empty, blank or start like a comment or
// header, and section names that are empty or hold brackets or line breaks. All must be refused.
TEST_F(RealIniFileTest, RefusesWritesThatWouldBreakTheFile) {
  TRealIniFile ini(path());
  const struct {
    const char* section;
    const char* key;
    const char* value;
  } bad[] = {
      {"S", "a=b", "v"},    {"S", "", "v"},    {"S", "  ", "v"},  {"S", "k", "v\nx=1"},
      {"S", "k", "v\r[X]"}, {"S", "k\n", "v"}, {"S", ";k", "v"},  {"S", "#k", "v"},
      {"S", "[k]", "v"},    {"", "k", "v"},    {"A]B", "k", "v"}, {"[S", "k", "v"},
      {"S\n", "k", "v"},
  };
  for (const auto& c : bad) {
    EXPECT_FALSE(ini.WriteString(QString::fromLatin1(c.section), QString::fromLatin1(c.key),
                                 QString::fromLatin1(c.value)))
        << c.section << " / " << c.key;
  }
  // Since every write was refused, nothing is pending, UpdateFile succeeds, and no file is created
  // at a path that did not exist.
  EXPECT_FALSE(ini.Modified());
  EXPECT_TRUE(ini.UpdateFile());
  EXPECT_FALSE(QFile::exists(path()));
}

TEST_F(RealIniFileTest, Encodings) {
  // Windows-1250: "Čeština" and a comment with a byte that has no character.
  const QByteArray cp1250 =
      "[Popis]\r\nN\xe1zev=\xc8"
      "e\x9atina\r\n; \x81 raw\r\n";
  writeBytes(path("cp.ini"), cp1250);
  {
    TRealIniFile ini(path("cp.ini"));
    EXPECT_EQ(ini.encoding(), TRealIniFile::Encoding::Cp1250);
    EXPECT_EQ(ini.ReadString(QStringLiteral("POPIS"), QStringLiteral("NÁZEV"), QString()),
              QStringLiteral("Čeština"));
    EXPECT_TRUE(
        ini.WriteString(QStringLiteral("Popis"), QStringLiteral("Kód"), QStringLiteral("žluť €")));
    EXPECT_TRUE(ini.UpdateFile());
  }
  // The appended line is encoded in Windows-1250 with the file's CRLF ends, and the original
  // bytes, including the undefined one in the comment, stay unchanged.
  EXPECT_EQ(readBytes(path("cp.ini")), cp1250 + QByteArray("K\xf3"
                                                           "d=\x9elu\x9d \x80\r\n"));

  // UTF-8 with BOM, LF line ends: both kept.
  const QByteArray utf8 =
      QByteArray("\xEF\xBB\xBF[S]\nk=") + QStringLiteral("ďábel").toUtf8() + "\n";
  writeBytes(path("u8.ini"), utf8);
  {
    TRealIniFile ini(path("u8.ini"));
    EXPECT_EQ(ini.encoding(), TRealIniFile::Encoding::Utf8);
    EXPECT_EQ(ini.ReadString(QStringLiteral("S"), QStringLiteral("k"), QString()),
              QStringLiteral("ďábel"));
    EXPECT_TRUE(ini.WriteString(QStringLiteral("S"), QStringLiteral("j"), QStringLiteral("日本")));
    EXPECT_TRUE(ini.UpdateFile());
  }
  // The new key uses the LF ends found in the file, and the BOM stays at the front.
  EXPECT_EQ(readBytes(path("u8.ini")), utf8 + QStringLiteral("j=日本\n").toUtf8());

  // A cut-off UTF-8 sequence at the very end is not UTF-8.
  writeBytes(path("cut.ini"), QByteArray("[S]\nk=a\xc3"));
  const TRealIniFile cut(path("cut.ini"));
  // A multi-byte sequence cut off at the end of the file makes detection fail, so the whole file
  // falls back to Windows-1250 and the last byte is read as a character of that code page.
  EXPECT_EQ(cut.encoding(), TRealIniFile::Encoding::Cp1250);
  EXPECT_EQ(cut.ReadString(QStringLiteral("S"), QStringLiteral("k"), QString()),
            QStringLiteral("aĂ"));

  // New files are UTF-8 without BOM.
  {
    // No file exists yet, so the encoding defaults to UTF-8.
    TRealIniFile ini(path("new.ini"));
    EXPECT_EQ(ini.encoding(), TRealIniFile::Encoding::Utf8);
    EXPECT_TRUE(ini.WriteString(QStringLiteral("S"), QStringLiteral("k"), QStringLiteral("č")));
  }  // written by the destructor
  EXPECT_EQ(readBytes(path("new.ini")),
            QByteArray("[S]\r\nk=") + QStringLiteral("č").toUtf8() + "\r\n");
}

// A missing file loads without error and is not created by reads. Random bytes load, and their
// valid section still reads and rewrites. A multi-megabyte line is read whole. Files above
// kMaxFileSize and directories report a load error, and UpdateFile refuses to replace them.
TEST_F(RealIniFileTest, HostileAndMissingFiles) {
  {
    const TRealIniFile missing(path("missing.ini"));
    EXPECT_TRUE(missing.LoadError().isEmpty());
    EXPECT_TRUE(missing.ReadSections().isEmpty());
    EXPECT_EQ(missing.ReadInteger(QStringLiteral("S"), QStringLiteral("k"), 4), 4);
  }
  EXPECT_FALSE(QFile::exists(path("missing.ini")));

  // Binary garbage: no crash, whatever it reads as.
  std::mt19937 random(7);
  QByteArray garbage;
  // 200000 bytes from a fixed seed, so the garbage is the same on every run.
  for (int i = 0; i < 200000; ++i) garbage.append(static_cast<char>(random()));
  // The leading newline ends whatever garbage line comes before, so [S] starts a line of its own.
  garbage.append("\n[S]\nk=v\n");
  writeBytes(path("garbage.ini"), garbage);
  {
    TRealIniFile ini(path("garbage.ini"));
    EXPECT_TRUE(ini.LoadError().isEmpty());
    (void)ini.ReadSections();
    EXPECT_EQ(ini.ReadString(QStringLiteral("S"), QStringLiteral("k"), QString()),
              QStringLiteral("v"));
    // Undefined Windows-1250 bytes included, the untouched lines are
    // written back unchanged.
    EXPECT_TRUE(ini.WriteString(QStringLiteral("S"), QStringLiteral("k"), QStringLiteral("w")));
    EXPECT_TRUE(ini.UpdateFile());
  }
  const TRealIniFile reread(path("garbage.ini"));
  EXPECT_EQ(reread.ReadString(QStringLiteral("S"), QStringLiteral("k"), QString()),
            QStringLiteral("w"));

  // A huge line.
  QByteArray huge = "[S]\nlong=" + QByteArray(5 * 1024 * 1024, 'x') + "\nafter=1\n";
  // 5 MiB of 'x' on one line, followed by another key to show that parsing continues past the long
  // line.
  writeBytes(path("huge.ini"), huge);
  {
    const TRealIniFile ini(path("huge.ini"));
    EXPECT_EQ(ini.ReadString(QStringLiteral("S"), QStringLiteral("long"), QString()).size(),
              5 * 1024 * 1024);
    EXPECT_EQ(ini.ReadInteger(QStringLiteral("S"), QStringLiteral("after"), 0), 1);
  }

  // Too large to be a settings file: empty, and never overwritten.
  QByteArray tooLarge = "[S]\nk=v\n" + QByteArray(TRealIniFile::kMaxFileSize, ';');
  // kMaxFileSize bytes of ';' plus the short header puts the file just over the limit.
  writeBytes(path("large.ini"), tooLarge);
  {
    TRealIniFile ini(path("large.ini"));
    EXPECT_FALSE(ini.LoadError().isEmpty());
    EXPECT_FALSE(ini.ValueExists(QStringLiteral("S"), QStringLiteral("k")));
    // The write is accepted in memory; only saving is refused, and the file keeps the size it was
    // written with.
    EXPECT_TRUE(ini.WriteString(QStringLiteral("S"), QStringLiteral("k"), QStringLiteral("w")));
    EXPECT_FALSE(ini.UpdateFile());
  }
  EXPECT_EQ(QFileInfo(path("large.ini")).size(), tooLarge.size());

  // A directory in place of the file.
  ASSERT_TRUE(QDir(dir_.path()).mkdir(QStringLiteral("adir")));
  // A path naming a directory can be neither loaded nor replaced, and it is still a directory
  // after the failed UpdateFile.
  TRealIniFile dirIni(path("adir"));
  EXPECT_FALSE(dirIni.LoadError().isEmpty());
  EXPECT_TRUE(dirIni.WriteString(QStringLiteral("S"), QStringLiteral("k"), QStringLiteral("v")));
  EXPECT_FALSE(dirIni.UpdateFile());
  EXPECT_TRUE(QFileInfo(path("adir")).isDir());
}

// One line holding every byte value except CR and LF forces the Windows-1250 fallback. After k is
// edited, the file may differ only in that value, so the junk line must come back byte for byte.
TEST_F(RealIniFileTest, GarbageLinesSurviveARewriteByteForByte) {
  QByteArray content = "[S]\r\nk=v\r\n";
  for (int b = 0; b < 256; ++b) {
    if (b == '\r' || b == '\n') continue;
    content.append(static_cast<char>(b));
  }
  content.append("\r\n");
  writeBytes(path(), content);
  {
    TRealIniFile ini(path());
    EXPECT_EQ(ini.encoding(), TRealIniFile::Encoding::Cp1250);
    EXPECT_TRUE(ini.WriteString(QStringLiteral("S"), QStringLiteral("k"), QStringLiteral("w")));
    EXPECT_TRUE(ini.UpdateFile());
  }
  QByteArray expected = content;
  expected.replace("k=v", "k=w");
  EXPECT_EQ(readBytes(path()), expected);
}

}  // namespace
}  // namespace velmo
