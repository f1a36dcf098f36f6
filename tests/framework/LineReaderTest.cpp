/*
 * Tests the line reader TCtiRadekClass: a 1-based cursor over one QString, readers for characters
 * and substrings, parsers for numbers and booleans, and an error flag that a failed read sets.
 * NovyString clears the flag, and ZnovuOdZacatkuRadku does not. The two helpers read values until
 * the flag comes up, the way list parsers use the reader. Each table pairs an input line with the
 * values, cursor position or error it should give. The edge cases are empty lines, int limits,
 * lines longer than 255 characters, and calls made while the error is already set.
 */
#include "framework/LineReader.h"

#include <gtest/gtest.h>

#include <limits>
#include <vector>

namespace velmo {
namespace {

// What a character read returns when it fails or finds nothing, as on an empty reader.
const QChar kNul(u'\0');

// Reads integers until the reader reports an error, as list parsers do.
std::vector<int32_t> readIntegers(TCtiRadekClass& reader) {
  std::vector<int32_t> out;
  // The guard caps the loop, so a reader that never sets its error ends the test instead of
  // hanging it.
  for (int guard = 0; guard < 100000; ++guard) {
    const int32_t v = reader.DejInteger();
    // The flag is checked after the read because DejInteger returns a value either way. A failed
    // read must return 0, and that value is not collected.
    if (reader.DosloKChybe()) {
      EXPECT_EQ(v, 0);
      break;
    }
    out.push_back(v);
  }
  return out;
}

// Same loop as readIntegers, for DejReal, where a failed read must give 0.0.
std::vector<double> readReals(TCtiRadekClass& reader) {
  std::vector<double> out;
  for (int guard = 0; guard < 100000; ++guard) {
    const double v = reader.DejReal();
    if (reader.DosloKChybe()) {
      EXPECT_EQ(v, 0.0);
      break;
    }
    out.push_back(v);
  }
  return out;
}

TEST(LineReaderCursor, ConstructionAndNewLine) {
  TCtiRadekClass reader(QStringLiteral("ab"));
  EXPECT_EQ(reader.Obsah(), QStringLiteral("ab"));
  // The cursor is 1-based, so a fresh reader points at the first character.
  EXPECT_EQ(reader.Ukazovatko(), 1);
  EXPECT_FALSE(reader.DosloKChybe());
  EXPECT_EQ(reader.DejChar(), QChar(u'a'));
  EXPECT_EQ(reader.DejChar(), QChar(u'b'));
  // KonecRadku holds once the cursor has passed the last character, before any read has failed.
  EXPECT_TRUE(reader.KonecRadku());
  EXPECT_FALSE(reader.DosloKChybe());
  // Reading at the end returns NUL and sets the error. The cursor stays at length + 1 = 3.
  EXPECT_EQ(reader.DejChar(), kNul);
  EXPECT_TRUE(reader.DosloKChybe());
  EXPECT_TRUE(reader.ChybaCteni());
  EXPECT_EQ(reader.Ukazovatko(), 3);

  // The error is sticky: even after going back to the start.
  reader.ZnovuOdZacatkuRadku();
  EXPECT_EQ(reader.Ukazovatko(), 1);
  EXPECT_TRUE(reader.DosloKChybe());
  // With the error set, DejChar returns NUL and does not move, yet AktualniZnak still shows the
  // character under the cursor.
  EXPECT_EQ(reader.DejChar(), kNul);
  EXPECT_EQ(reader.Ukazovatko(), 1);
  EXPECT_EQ(reader.AktualniZnak(), QChar(u'a'));

  // NovyString replaces the text, puts the cursor back at 1 and clears the error.
  reader.NovyString(QStringLiteral("xyz"));
  EXPECT_FALSE(reader.DosloKChybe());
  EXPECT_EQ(reader.Ukazovatko(), 1);
  EXPECT_EQ(reader.DejChar(), QChar(u'x'));

  // A default reader holds an empty line, so it starts at its end.
  TCtiRadekClass empty;
  EXPECT_TRUE(empty.KonecRadku());
  EXPECT_EQ(empty.AktualniZnak(), kNul);
  EXPECT_EQ(empty.DejChar(), kNul);
  EXPECT_TRUE(empty.DosloKChybe());
}

TEST(LineReaderCursor, StepsAndJumpsStayInsideTheLine) {
  TCtiRadekClass reader(QStringLiteral("abc"));
  // A step left from position 1 is refused: the error is set and the cursor stays.
  reader.StepVl();
  EXPECT_TRUE(reader.DosloKChybe());
  EXPECT_EQ(reader.Ukazovatko(), 1);

  reader.NovyString(QStringLiteral("abc"));
  reader.StepVp();
  reader.StepVp();
  reader.StepVp();
  // Position 4, length + 1, is the end-of-line position, and stepping may reach it.
  EXPECT_EQ(reader.Ukazovatko(), 4);
  EXPECT_FALSE(reader.DosloKChybe());
  reader.StepVp();  // past the end of the line: refused
  EXPECT_TRUE(reader.DosloKChybe());
  EXPECT_EQ(reader.Ukazovatko(), 4);
  reader.StepVl();
  EXPECT_EQ(reader.Ukazovatko(), 3);

  // For "abc", JdiNa clamps every target into 1..4, including 0, negative numbers and both int
  // extremes.
  const struct {
    int target;
    int expected;
  } jumps[] = {{2, 2},
               {0, 1},
               {-5, 1},
               {4, 4},
               {1000, 4},
               {std::numeric_limits<int>::max(), 4},
               {std::numeric_limits<int>::min(), 1}};
  for (const auto& j : jumps) {
    reader.JdiNa(j.target);
    EXPECT_EQ(reader.Ukazovatko(), j.expected) << j.target;
  }

  // Positions beyond 255 are reachable on long lines.
  const QString line = QString(299, u'.') + u'X' + QString(100, u'.');
  // The X sits at index 299, which is position 300 for the 1-based cursor.
  reader.NovyString(line);
  reader.JdiNa(300);
  EXPECT_EQ(reader.AktualniZnak(), QChar(u'X'));
  EXPECT_EQ(reader.DejChar(), QChar(u'X'));
  EXPECT_FALSE(reader.DosloKChybe());
}

TEST(LineReaderCursor, SkippingAndSearching) {
  const CharSet letters = CharSet::range(u'a', u'z');
  const struct {
    const char* line;
    int op;  // 0 PreskocMezery, 1 PreskocMnozinu(letters), 2 JdiNaMnozinu(letters), 3
             // JdiZaZnak(';')
    int cursor;
  } cases[] = {
      {"   x", 0, 4}, {"\t x", 0, 1}, {"   ", 0, 4},   {"abc1", 1, 4}, {"abc", 1, 4},
      {"12ab", 2, 3}, {"1234", 2, 5}, {"ab;cd", 3, 4}, {"abcd", 3, 5}, {";", 3, 2},
  };
  // PreskocMezery skips only spaces: a tab stops it at 1. A skip or search that finds nothing
  // stops at length + 1 without setting the error. JdiZaZnak lands one past the ';'.
  for (const auto& c : cases) {
    TCtiRadekClass reader(QString::fromLatin1(c.line));
    switch (c.op) {
      case 0:
        reader.PreskocMezery();
        break;
      case 1:
        reader.PreskocMnozinu(letters);
        break;
      case 2:
        reader.JdiNaMnozinu(letters);
        break;
      default:
        reader.JdiZaZnak(u';');
        break;
    }
    EXPECT_EQ(reader.Ukazovatko(), c.cursor) << c.line << " op " << c.op;
    EXPECT_FALSE(reader.DosloKChybe()) << c.line;
  }
}

TEST(LineReaderStrings, DejStringAndDelimitedReads) {
  TCtiRadekClass reader(QStringLiteral("abcdef"));
  // DejString(n) takes up to n characters from the cursor and moves past them. A count of zero or
  // less reads nothing and leaves the cursor where it is.
  EXPECT_EQ(reader.DejString(2), QStringLiteral("ab"));
  EXPECT_EQ(reader.Ukazovatko(), 3);
  EXPECT_EQ(reader.DejString(0), QString());
  EXPECT_EQ(reader.DejString(-3), QString());
  EXPECT_EQ(reader.Ukazovatko(), 3);
  // A count beyond the line is cut to the rest, here "cdef", which leaves the cursor at 7 = length
  // + 1.
  EXPECT_EQ(reader.DejString(100), QStringLiteral("cdef"));
  EXPECT_EQ(reader.Ukazovatko(), 7);
  // At the end even INT_MAX yields an empty string, and none of these reads sets the error.
  EXPECT_EQ(reader.DejString(std::numeric_limits<int>::max()), QString());
  EXPECT_FALSE(reader.DosloKChybe());

  reader.NovyString(QStringLiteral("key=value"));
  // DejStringPoZnak stops on the delimiter without consuming it, so StepVp is needed before the
  // next field. Without a delimiter it reads to the end of the line.
  EXPECT_EQ(reader.DejStringPoZnak(u'='), QStringLiteral("key"));
  EXPECT_EQ(reader.AktualniZnak(), QChar(u'='));
  reader.StepVp();
  EXPECT_EQ(reader.DejStringPoZnak(u'='), QStringLiteral("value"));
  EXPECT_TRUE(reader.KonecRadku());

  reader.NovyString(QStringLiteral("name,kind;rest"));
  // DejStringPoMnozinu works the same way, with any character of the set acting as the delimiter.
  EXPECT_EQ(reader.DejStringPoMnozinu(CharSet{u',', u';'}), QStringLiteral("name"));
  reader.StepVp();
  EXPECT_EQ(reader.DejStringPoMnozinu(CharSet{u',', u';'}), QStringLiteral("kind"));
  EXPECT_EQ(reader.AktualniZnak(), QChar(u';'));

  // With the error set nothing is read and nothing moves.
  reader.NovyString(QStringLiteral("abc"));
  // StepVl at position 1 fails, which sets the error for the reads below.
  reader.StepVl();
  EXPECT_EQ(reader.DejString(2), QString());
  EXPECT_EQ(reader.DejStringPoZnak(u'c'), QString());
  EXPECT_EQ(reader.DejStringPoApostrof(), QString());
  EXPECT_EQ(reader.Ukazovatko(), 1);
}

TEST(LineReaderStrings, Apostrophes) {
  // After the opening apostrophe of 'it''s' x.
  TCtiRadekClass reader(QStringLiteral("'it''s' x"));
  // The caller consumes the opening apostrophe. DejStringPoApostrof reads from there and turns
  // each doubled apostrophe into one.
  EXPECT_EQ(reader.DejChar(), QChar(u'\''));
  EXPECT_EQ(reader.DejStringPoApostrof(), QStringLiteral("it's"));
  // It stops on the closing apostrophe at 7 and does not consume it.
  EXPECT_EQ(reader.Ukazovatko(), 7);
  EXPECT_EQ(reader.AktualniZnak(), QChar(u'\''));

  reader.NovyString(QStringLiteral("unterminated"));
  // With no closing apostrophe it returns the rest of the line and sets no error.
  EXPECT_EQ(reader.DejStringPoApostrof(), QStringLiteral("unterminated"));
  EXPECT_TRUE(reader.KonecRadku());
  EXPECT_FALSE(reader.DosloKChybe());

  const struct {
    const char* line;
    const char* text;
    int cursorAfter;
    bool error;
  } between[] = {
      {"name 'value' rest", "value", 13, false},
      {"'a''b'", "a'b", 7, false},
      {"''", "", 3, false},
      {"no quotes", "", 10, true},  // nothing to read: stepping past the end fails
  };
  // DejStringMeziApostrofy moves to the first apostrophe, reads the quoted text and steps past the
  // closing apostrophe. In "name 'value' rest" the closing apostrophe is at 12, so the cursor ends
  // at 13.
  for (const auto& c : between) {
    reader.NovyString(QString::fromLatin1(c.line));
    EXPECT_EQ(reader.DejStringMeziApostrofy(), QString::fromLatin1(c.text)) << c.line;
    EXPECT_EQ(reader.Ukazovatko(), c.cursorAfter) << c.line;
    EXPECT_EQ(reader.DosloKChybe(), c.error) << c.line;
  }
}

TEST(LineReaderStrings, Parameters) {
  TCtiRadekClass reader(QStringLiteral("'a b' c 'd''e'"));
  bool quoted = false;
  // On an apostrophe DejParametrStr reads a quoted parameter, otherwise a bare word, which the
  // space ends here. quoted reports which kind it read.
  EXPECT_EQ(reader.DejParametrStr(quoted), QStringLiteral("a b"));
  EXPECT_TRUE(quoted);
  reader.PreskocMezery();
  EXPECT_EQ(reader.DejParametrStr(quoted), QStringLiteral("c"));
  EXPECT_FALSE(quoted);
  reader.PreskocMezery();
  EXPECT_EQ(reader.DejParametrStr(quoted), QStringLiteral("d'e"));
  EXPECT_TRUE(quoted);
  EXPECT_TRUE(reader.KonecRadku());
  EXPECT_FALSE(reader.DosloKChybe());

  // At the end there is no parameter, and repeating the call does not walk
  // the cursor backwards.
  EXPECT_EQ(reader.DejParametrStr(quoted), QString());
  // At the end of the line the call returns an empty string and sets the error.
  EXPECT_TRUE(reader.DosloKChybe());
  const int at = reader.Ukazovatko();
  EXPECT_EQ(reader.DejParametrStr(quoted), QString());
  EXPECT_EQ(reader.Ukazovatko(), at);

  // An unterminated quote gives the rest of the line, and the step past the
  // missing closing apostrophe reports it.
  reader.NovyString(QStringLiteral("'abc"));
  EXPECT_EQ(reader.DejParametrStr(quoted), QStringLiteral("abc"));
  EXPECT_TRUE(quoted);
  EXPECT_TRUE(reader.DosloKChybe());
}

struct IntegerCase {
  const char* line;
  std::vector<int32_t> values;  // then the error
};

TEST(LineReaderNumbers, IntegersUntilTheError) {
  // Each row lists the integers read before the first failure. Text between numbers is skipped,
  // and a sign right after digits starts the next number, as in "1-2". A sign without digits
  // fails, as in "+-3" or a trailing "+". Values outside int32 fail rather than wrap, so "1
  // 2147483648 5" yields only 1.
  const IntegerCase cases[] = {
      {"  -12abc+5", {-12, 5}},
      {"12, 7 -3x", {12, 7, -3}},
      {"+-3", {}},
      {"", {}},
      {"abc", {}},
      {"2147483647 -2147483648", {2147483647, std::numeric_limits<int32_t>::min()}},
      {"1 2147483648 5", {1}},
      {"99999999999999999999", {}},
      {"1-2", {1, -2}},
      {"x+7+", {7}},
  };
  for (const IntegerCase& c : cases) {
    TCtiRadekClass reader(QString::fromLatin1(c.line));
    EXPECT_EQ(readIntegers(reader), c.values) << c.line;
    EXPECT_TRUE(reader.DosloKChybe()) << c.line;
    // Once the error is set, DejInteger and DejLongInt both return 0.
    EXPECT_EQ(reader.DejInteger(), 0) << c.line;
    EXPECT_EQ(reader.DejLongInt(), 0) << c.line;
  }
  // DejLongInt and DejInteger share one cursor and take the numbers in turn.
  TCtiRadekClass reader(QStringLiteral("4 5"));
  EXPECT_EQ(reader.DejLongInt(), 4);
  EXPECT_EQ(reader.DejInteger(), 5);
}

TEST(LineReaderNumbers, LongLinesAreReadWhole) {
  QString line;
  std::vector<int32_t> expected;
  for (int i = 0; i < 2000; ++i) {
    // The signs alternate, for example i = 1 gives -7919. The line passes 10000 characters, so the
    // whole line must be parsed, not just a prefix of it.
    const int32_t v = (i % 2 == 0 ? 1 : -1) * (i * 7919 % 100000);
    expected.push_back(v);
    line += QString::number(v) + QStringLiteral(", ");
  }
  ASSERT_GT(line.size(), 10000);
  TCtiRadekClass reader(line);
  EXPECT_EQ(readIntegers(reader), expected);

  // Characters past 253 come through DejChar, and text readers keep them.
  const QString text = QString(253, u'a') + QStringLiteral("bcd");
  reader.NovyString(text);
  QString chars;
  while (!reader.KonecRadku()) chars += reader.DejChar();
  EXPECT_FALSE(reader.DosloKChybe());
  EXPECT_EQ(chars, text);

  reader.NovyString(text + u';');
  EXPECT_EQ(reader.DejStringPoZnak(u';'), text);
  reader.NovyString(u'\'' + text + u'\'');
  EXPECT_EQ(reader.DejStringMeziApostrofy(), text);
  EXPECT_FALSE(reader.DosloKChybe());

  // DejReal skips a thousand leading spaces, and DejBoolean then takes the T after the number.
  reader.NovyString(QString(1000, u' ') + QStringLiteral("2.5 T"));
  EXPECT_EQ(reader.DejReal(), 2.5);
  EXPECT_TRUE(reader.DejBoolean());
  EXPECT_FALSE(reader.DosloKChybe());
}

struct RealCase {
  const char* line;
  std::vector<double> values;  // then the error
};

TEST(LineReaderNumbers, RealsUntilTheError) {
  // Each row lists the reals read before the first failure. Unlike DejInteger, a sign after digits
  // is taken into the number and makes it fail, as does a second point. A leading ".5" is
  // accepted.
  const RealCase cases[] = {
      {"x -1.5 2.25y", {-1.5, 2.25}},
      {"1.5e3", {1.5, 3.0}},  // no exponent: "e" ends the number
      {".5 +0.25", {0.5, 0.25}},
      {"1-2", {}},  // signs anywhere are taken, and fail
      {"1.2.3", {}},
      {"1,5", {1.0, 5.0}},  // "," is no decimal separator here
      {"", {}},
      {"-", {}},
  };
  for (const RealCase& c : cases) {
    TCtiRadekClass reader(QString::fromLatin1(c.line));
    EXPECT_EQ(readReals(reader), c.values) << c.line;
    EXPECT_TRUE(reader.DosloKChybe()) << c.line;
    // DejExtended also returns 0.0 once the error is set.
    EXPECT_EQ(reader.DejExtended(), 0.0) << c.line;
  }
}

TEST(LineReaderNumbers, DecodedReals) {
  // DejDekodovanyReal reads exactly four characters as one value, and a success leaves the cursor
  // at 5. A short line or a character outside the accepted range fails with 0.0 and leaves the
  // cursor at 1. One literal is split so that its characters do not form a trigraph.
  const struct {
    const char* line;
    double value;
    bool error;
    int cursor;
  } cases[] = {
      {"????", 0.0, false, 5},
      {"??RQ", 123.4, false, 5},    // 19 * 64 + 18 = 1234
      {"@???", 26214.4, false, 5},  // 1 * 64^3 = 262144
      {"~~~~", 1677721.5, false, 5},
      {"?"
       "?>?",
       0.0, true, 1},  // ">" is 62, below the digits
      {"??\x7F?", 0.0, true, 1},
      {"???", 0.0, true, 1},
      {"", 0.0, true, 1},
  };
  for (const auto& c : cases) {
    TCtiRadekClass reader(QString::fromLatin1(c.line));
    EXPECT_DOUBLE_EQ(reader.DejDekodovanyReal(), c.value) << c.line;
    EXPECT_EQ(reader.DosloKChybe(), c.error) << c.line;
    EXPECT_EQ(reader.Ukazovatko(), c.cursor) << c.line;
  }
  // The second group of four starts where the first ended and gives 0.0.
  TCtiRadekClass two(QStringLiteral("??RQ????"));
  EXPECT_DOUBLE_EQ(two.DejDekodovanyReal(), 123.4);
  EXPECT_DOUBLE_EQ(two.DejDekodovanyReal(), 0.0);
  EXPECT_FALSE(two.DosloKChybe());
  // A character beyond 8 bits is no digit.
  TCtiRadekClass wide(QStringLiteral("??\u0152?"));
  // A character above 8 bits in the group fails the read, like an out-of-range character does.
  EXPECT_EQ(wide.DejDekodovanyReal(), 0.0);
  EXPECT_TRUE(wide.DosloKChybe());
}

TEST(LineReaderNumbers, Booleans) {
  // Leading spaces and other text are passed over until a character that counts as true or false.
  // "x0" reads as false without error, while "xyz" and "" fail.
  const struct {
    const char* line;
    bool value;
    bool error;
  } cases[] = {
      {" ano", true, false}, {"x0", false, false}, {"nope", false, false}, {"  T", true, false},
      {"1", true, false},    {"f", false, false},  {"xyz", false, true},   {"", false, true},
  };
  for (const auto& c : cases) {
    TCtiRadekClass reader(QString::fromLatin1(c.line));
    EXPECT_EQ(reader.DejBoolean(), c.value) << c.line;
    EXPECT_EQ(reader.DosloKChybe(), c.error) << c.line;
  }
  // The values are separated by commas. The fourth read finds nothing, returns false and sets the
  // error.
  TCtiRadekClass reader(QStringLiteral("T,F,1"));
  EXPECT_TRUE(reader.DejBoolean());
  EXPECT_FALSE(reader.DejBoolean());
  EXPECT_TRUE(reader.DejBoolean());
  EXPECT_FALSE(reader.DejBoolean());
  EXPECT_TRUE(reader.DosloKChybe());
}

}  // namespace
}  // namespace velmo
