/*
 * Checks the framework's text helpers with table-driven Google Test cases. The helpers covered are
 * locale-aware float formatting and strict or tolerant float parsing, whole and leading integer
 * parsing, splitting and delimiter scanning, character sets, file-name cleaning, booleans, padded
 * number output and path resolution. Each table row pairs an input with its expected result, and a
 * failing row is named through streamed context. Two settings are process-wide, the decimal
 * separator and the root directory, and they are changed only through scope objects whose
 * destructors restore the earlier value. One randomized test compares float text against the C
 * library's 15-digit rounding.
 */
#include "framework/TextUtils.h"

#include "framework/Locale.h"

#include "TestSupport.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>

#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <random>
#include <string>
#include <vector>

namespace velmo {
namespace {

// Used as inputs and expected results so that the non-finite paths of formatting and parsing are
// checked alongside finite values.
constexpr double kInf = std::numeric_limits<double>::infinity();
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

// Sets the process-wide root directory for one block and puts back the previous one when the block
// ends, so later tests see the value they started with.
class RootDirectoryScope {
 public:
  // The old value is captured in the initializer list, before setRootDirectory replaces it.
  explicit RootDirectoryScope(const QString& dir) : old_(rootDirectory()) { setRootDirectory(dir); }
  ~RootDirectoryScope() { setRootDirectory(old_); }
  // Copying is deleted because two copies would each restore the old directory, and the later
  // restore could undo a newer setting.
  RootDirectoryScope(const RootDirectoryScope&) = delete;
  RootDirectoryScope& operator=(const RootDirectoryScope&) = delete;

 private:
  QString old_;
};

// ---- formatFloat ----------------------------------------------------------

struct FormatCase {
  double value;
  char16_t separator;
  const char* expected;
};

// The rows require plain notation for decimal exponents from -5 to 14 and E notation outside that
// range. They also require at most 15 significant digits, no trailing zeros, no plus sign in
// exponents, and upper-case NAN and INF. Negative zero prints as "0".
TEST(TextUtilsFormatFloat, GeneralFormat) {
  const FormatCase cases[] = {
      {0.0, u'.', "0"},
      {-0.0, u'.', "0"},
      {1.0, u'.', "1"},
      {-1.5, u'.', "-1.5"},
      {100.0, u'.', "100"},
      {1234.5, u'.', "1234.5"},
      {0.1, u'.', "0.1"},
      {0.1 + 0.2, u'.', "0.3"},  // 0.30000000000000004 needs 17 digits
      {1.0 / 3.0, u'.', "0.333333333333333"},
      {2.0 / 3.0, u'.', "0.666666666666667"},
      {-2.0 / 3.0, u'.', "-0.666666666666667"},
      {123456789012345.6, u'.', "123456789012346"},
      {1e14, u'.', "100000000000000"},
      {999999999999999.0, u'.', "999999999999999"},
      {999999999999999.9, u'.', "1E15"},  // rounding to 15 digits carries
      {1e15, u'.', "1E15"},
      {1.5e15, u'.', "1.5E15"},
      {123456789012345678.0, u'.', "1.23456789012346E17"},
      {1e20, u'.', "1E20"},
      {-1e20, u'.', "-1E20"},
      {1e-5, u'.', "0.00001"},
      {1.5e-5, u'.', "0.000015"},
      {-0.000012345, u'.', "-0.000012345"},
      {1e-6, u'.', "1E-6"},
      {1.5e-7, u'.', "1.5E-7"},
      {-2.5e-300, u'.', "-2.5E-300"},
      {std::numeric_limits<double>::max(), u'.', "1.79769313486232E308"},
      {std::numeric_limits<double>::denorm_min(), u'.', "5E-324"},  // shortest form
      {2.2250738585072014e-308, u'.', "2.2250738585072E-308"},
      {kNaN, u'.', "NAN"},
      {kInf, u'.', "INF"},
      {-kInf, u'.', "-INF"},
      {2.5, u',', "2,5"},
      {-1.0 / 3.0, u',', "-0,333333333333333"},
      {1.5e-7, u',', "1,5E-7"},
      {1e20, u',', "1E20"},
      {7.0, u',', "7"},
  };
  for (const FormatCase& c : cases) {
    EXPECT_EQ(formatFloat(c.value, QChar(c.separator)), QString::fromLatin1(c.expected))
        << "value " << c.value << " separator " << char(c.separator);
  }
}

// With no separator argument, formatFloat takes the separator from the current locale setting: '.'
// before the scope and ',' inside it.
TEST(TextUtilsFormatFloat, DefaultSeparatorFollowsLocale) {
  EXPECT_EQ(formatFloat(12.5), QStringLiteral("12.5"));
  // The scope lasts until the end of the test, so both following calls see ',' as the separator.
  const test::SeparatorScope comma(u',');
  EXPECT_EQ(formatFloat(12.5), QStringLiteral("12,5"));
  EXPECT_EQ(formatFloat(-0.25), QStringLiteral("-0,25"));
}

// Checked against the C library's "%.15g" rounding: the text must read back
// as exactly the value that the 15-digit rounding gives, which is the value
// itself whenever it has a representation of at most 15 digits.
TEST(TextUtilsFormatFloat, MatchesFifteenDigitRoundingOfTheCLibrary) {
  // A fixed seed makes every run draw the same values, so a failure can be reproduced.
  std::mt19937_64 random(20240611);
  std::uniform_real_distribution<double> mantissa(1.0, 10.0);
  std::uniform_int_distribution<int> exponent(-320, 308);
  std::vector<double> values;
  // Each round adds up to three values. The first is a raw 64-bit pattern, which covers subnormals
  // and extreme exponents and is kept only when finite. The second is a mantissa scaled by a power
  // of ten. The third is a short decimal with up to seven fractional digits.
  for (int i = 0; i < 20000; ++i) {
    uint64_t bits = random();
    double d = 0;
    std::memcpy(&d, &bits, sizeof d);
    if (std::isfinite(d)) values.push_back(d);
    // The exponent can reach 308 with a mantissa near 10, which overflows to infinity, and very
    // low exponents can underflow to zero. Such values are dropped by the filter below.
    values.push_back(mantissa(random) * std::pow(10.0, exponent(random)));
    // Short decimals, the common case of user data.
    values.push_back(static_cast<double>(static_cast<int64_t>(random() % 2000001) - 1000000) /
                     std::pow(10.0, static_cast<int>(random() % 8)));
  }
  for (const double v : values) {
    // Non-finite values and zero are skipped because their text is fixed by the GeneralFormat
    // table rather than by %.15g.
    if (!std::isfinite(v) || v == 0) continue;
    char buf[64];
    std::snprintf(buf, sizeof buf, "%.15g", v);
    std::string s(buf);
    for (char& ch : s) {
      // snprintf follows the C locale's numeric setting, which may use a comma. from_chars accepts
      // only '.', so the comma is replaced first.
      if (ch == ',') ch = '.';  // whatever LC_NUMERIC says
    }
    double rounded = 0;
    ASSERT_EQ(std::from_chars(s.data(), s.data() + s.size(), rounded).ec, std::errc()) << s;

    const QString text = formatFloat(v, QChar(u'.'));
    // The formatted text is compared through parseFloat rather than as strings. Rows such as 0.1 +
    // 0.2 in GeneralFormat show that trailing zeros are dropped and E notation is used, neither of
    // which appears in the %g output.
    const std::optional<double> back = parseFloat(text, QChar(u'.'));
    ASSERT_TRUE(back.has_value()) << text.toStdString();
    EXPECT_EQ(*back, rounded) << text.toStdString() << " vs " << s;

    // Notation: exponent form exactly outside -5 <= e < 15.
    std::snprintf(buf, sizeof buf, "%.14e", v);
    const char* e = std::strchr(buf, 'e');
    ASSERT_NE(e, nullptr);
    // %.14e gives the decimal exponent after rounding to 15 significant digits. For example,
    // 999999999999999.9 becomes 1.00000000000000e+15, so exp10 is 15 and the text must use E
    // notation, matching "1E15" in GeneralFormat.
    const int exp10 = std::atoi(e + 1);
    EXPECT_EQ(text.contains(u'E'), exp10 < -5 || exp10 >= 15) << text.toStdString();
    EXPECT_FALSE(text.contains(u'+')) << text.toStdString();
    // Only fixed-notation text that has a separator is checked for trailing zeros, because an
    // integer such as "100" must keep its zeros.
    if (!text.contains(u'E') && text.contains(u'.')) {
      EXPECT_FALSE(text.endsWith(u'0')) << text.toStdString();
    }
  }
}

// ---- parseFloat -------------------------------------------------------------

struct ParseFloatCase {
  const char* text;
  char16_t separator;
  std::optional<double> expected;
};

// Parsing requires the whole text, apart from surrounding spaces and tabs, to be one number using
// exactly the given separator. Thousands grouping, hex, a second sign and an empty mantissa or
// exponent are rejected. Overflow is rejected, and so is any nonzero value that underflows to
// zero, while "0e-400" is a true zero and is accepted.
TEST(TextUtilsParseFloat, AcceptsAndRejects) {
  const ParseFloatCase cases[] = {
      {"1.5", u'.', 1.5},
      {" 1.5 ", u'.', 1.5},
      {"\t-2\t", u'.', -2.0},
      {"+3.25", u'.', 3.25},
      {"0", u'.', 0.0},
      {".5", u'.', 0.5},
      {"5.", u'.', 5.0},
      {"1E20", u'.', 1e20},
      {"1.5E-7", u'.', 1.5e-7},
      {"1e3", u'.', 1000.0},
      {"-2.5e+2", u'.', -250.0},
      {"1,5", u',', 1.5},
      {"-0,25E-1", u',', -0.025},
      {"INF", u'.', kInf},
      {"-INF", u'.', -kInf},
      {"inf", u'.', kInf},
      {"0.1", u'.', 0.1},
      {"4.94065645841247E-324", u'.', std::numeric_limits<double>::denorm_min()},
      // rejected
      {"", u'.', std::nullopt},
      {"   ", u'.', std::nullopt},
      {"1,5", u'.', std::nullopt},
      {"1.5", u',', std::nullopt},
      {"1,000.5", u'.', std::nullopt},
      {"1.000,5", u',', std::nullopt},
      {"1 000", u'.', std::nullopt},
      {"0x1A", u'.', std::nullopt},
      {"0x1p3", u'.', std::nullopt},
      {"12abc", u'.', std::nullopt},
      {"1e", u'.', std::nullopt},
      {"e5", u'.', std::nullopt},
      {".", u'.', std::nullopt},
      {"--1", u'.', std::nullopt},
      {"+-1", u'.', std::nullopt},
      {"++1", u'.', std::nullopt},
      {"+", u'.', std::nullopt},
      {"-", u'.', std::nullopt},
      {"1e400", u'.', std::nullopt},
      {"1e-400", u'.', std::nullopt},  // would silently become 0
      {"0e-400", u'.', 0.0},
      {"nan(1)", u'.', std::nullopt},
      {"1.5.2", u'.', std::nullopt},
  };
  for (const ParseFloatCase& c : cases) {
    const std::optional<double> got = parseFloat(QString::fromLatin1(c.text), QChar(c.separator));
    EXPECT_EQ(got, c.expected) << '"' << c.text << "\" separator " << char(c.separator);
  }
}

// NaN cannot be checked with EXPECT_EQ in the main table because NaN never compares equal, so it
// is tested here with isnan.
TEST(TextUtilsParseFloat, NanAndNonAsciiText) {
  const std::optional<double> nan = parseFloat(QStringLiteral("NAN"), QChar(u'.'));
  ASSERT_TRUE(nan.has_value());
  EXPECT_TRUE(std::isnan(*nan));
  // Digits of other scripts, and a NUL that would end a C string.
  EXPECT_FALSE(parseFloat(QStringLiteral("١٢"), QChar(u'.')));
  // The embedded NUL must make the text fail, rather than letting parsing stop at "1.5" and accept
  // it.
  EXPECT_FALSE(parseFloat(QStringLiteral("1.5") + QChar(u'\0') + QStringLiteral("7"), QChar(u'.')));
  // A trailing no-break space is rejected, so only ordinary spaces and tabs count as surrounding
  // whitespace.
  EXPECT_FALSE(parseFloat(QStringLiteral("1.5\u00a0"), QChar(u'.')));
}

// Round trip for both separators: every output of formatFloat must parse back with the same
// separator.
TEST(TextUtilsParseFloat, ReadsBackEverythingFormatFloatWrites) {
  const double values[] = {0.0,   -1.5, 1.0 / 3.0, 1e15, 1.5e-7, -2.5e-300,
                           1e300, kInf, -kInf,     1e-5, 1e-6,   123456789012345678.0,
                           0.1,   7.0};
  for (const char16_t sep : {u'.', u','}) {
    for (const double v : values) {
      const QString text = formatFloat(v, QChar(sep));
      const std::optional<double> back = parseFloat(text, QChar(sep));
      ASSERT_TRUE(back.has_value()) << text.toStdString();
      // Infinities must come back exactly. Finite values may differ by the 15-digit rounding. For
      // example, 1/3 comes back as 0.333333333333333, which is about 3.3e-16 off and well under
      // the allowed 1.7e-15.
      if (!std::isfinite(v)) {
        EXPECT_EQ(*back, v) << text.toStdString();
      } else {
        // At most 15 significant digits: within half a unit of the 15th.
        EXPECT_NEAR(*back, v, std::fabs(v) * 5e-15) << text.toStdString();
      }
    }
  }
}

// ---- tolerant parsing --------------------------------------------------------

struct TolerantCase {
  // locale is the separator put in place for the row. isFloat is the expected answer from both
  // StringIsFloat and parseFloatTolerant, and strToExtended is the value StrToExtended must
  // return, which is 0 when the text is rejected.
  char16_t locale;
  const char* text;
  double strToExtended;
  bool isFloat;
};

// The tolerant functions accept either separator when only one kind appears, whatever the locale.
// Text that mixes '.' and ',' is rejected, because it could be read either way.
TEST(TextUtilsTolerantFloat, BothSeparators) {
  const TolerantCase cases[] = {
      {u'.', "12.5", 12.5, true},     {u'.', "12,5", 12.5, true},     {u'.', "1,2.5", 0.0, false},
      {u'.', "1.2,5", 0.0, false},    {u'.', "", 0.0, false},         {u'.', "abc", 0.0, false},
      {u'.', " -3,25 ", -3.25, true}, {u'.', "1,5E-3", 0.0015, true}, {u',', "12,5", 12.5, true},
      {u',', "12.5", 12.5, true},     {u',', "1.000,5", 0.0, false},  {u',', "7", 7.0, true},
  };
  for (const TolerantCase& c : cases) {
    // A fresh scope per row sets the separator for that row and restores it before the next one.
    const test::SeparatorScope scope(c.locale);
    const QString text = QString::fromLatin1(c.text);
    EXPECT_EQ(StrToExtended(text), c.strToExtended) << c.text << " locale " << char(c.locale);
    EXPECT_EQ(StringIsFloat(text), c.isFloat) << c.text << " locale " << char(c.locale);
    EXPECT_EQ(parseFloatTolerant(text).has_value(), c.isFloat) << c.text;
  }
}

// With 126 digits, the 'x' is the 127th character and is seen, so the text is rejected. With 127
// digits the 'x' falls beyond the inspected prefix, so the text passes.
TEST(TextUtilsTolerantFloat, StringIsFloatLooksAtTheFirst127Characters) {
  EXPECT_FALSE(StringIsFloat(QString(126, u'1') + u'x'));
  EXPECT_TRUE(StringIsFloat(QString(127, u'1') + u'x'));
  // StrToExtended reads the whole text.
  EXPECT_EQ(StrToExtended(QString(127, u'1') + u'x'), 0.0);
}

// ---- integers ---------------------------------------------------------------

struct Int64Case {
  const char* text;
  std::optional<int64_t> expected;
};

// parseInt64 accepts only surrounding spaces, one optional sign and decimal digits, with leading
// zeros allowed. It returns nullopt just outside the int64 range and for any hex prefix.
TEST(TextUtilsParseInt64, WholeDecimalText) {
  const Int64Case cases[] = {
      {"0", 0},
      {"-12", -12},
      {" +7 ", 7},
      {"007", 7},
      {"9223372036854775807", std::numeric_limits<int64_t>::max()},
      {"-9223372036854775808", std::numeric_limits<int64_t>::min()},
      {"9223372036854775808", std::nullopt},
      {"-9223372036854775809", std::nullopt},
      {"12abc", std::nullopt},
      {"1 2", std::nullopt},
      {"", std::nullopt},
      {"  ", std::nullopt},
      {"$1F", std::nullopt},
      {"0x1F", std::nullopt},
      {"+-1", std::nullopt},
      {"--1", std::nullopt},
      {"+", std::nullopt},
      {"1.0", std::nullopt},
  };
  for (const Int64Case& c : cases) {
    EXPECT_EQ(parseInt64(QString::fromLatin1(c.text)), c.expected) << '"' << c.text << '"';
  }
  // Digits of other scripts are not decimal digits for this parser.
  EXPECT_EQ(parseInt64(QStringLiteral("١٢")), std::nullopt);
}

struct LeadingCase {
  const char* text;
  std::optional<int64_t> expected;
  // complete is the expected value of the flag that parseLeadingInt64 writes through its pointer:
  // true only when the number used the whole text.
  bool complete;
};

// The cases accept a number at the start of the text, with "$", "x", "X", "0x" or "0X" marking
// hex, and a sign before the marker. For "0x" followed by no hex digit, the leading "0" alone is
// the number. A marker with no digits gives nullopt. A value outside int64, including the all-ones
// hex pattern, gives nullopt rather than wrapping.
TEST(TextUtilsParseLeadingInt64, DecimalHexAndPrefixes) {
  const LeadingCase cases[] = {
      {"12abc", 12, false},
      {"  -7", -7, true},
      {"+5", 5, true},
      {"12 ", 12, false},
      {"007", 7, true},
      {"$1F", 31, true},
      {"$1f", 31, true},
      {"x1f", 31, true},
      {"X1F", 31, true},
      {"0x1F", 31, true},
      {"0X1f", 31, true},
      {"0x1Fg", 31, false},
      {"-$1F", -31, true},
      {"+x10", 16, true},
      {"-0x10", -16, true},
      {"0xg", 0, false},  // no hex digit after "0x": the number 0
      {"0x", 0, false},
      {"$", std::nullopt, false},
      {"x", std::nullopt, false},
      {"$g", std::nullopt, false},
      {"", std::nullopt, false},
      {"abc", std::nullopt, false},
      {"-", std::nullopt, false},
      {"- 5", std::nullopt, false},
      {"+-5", std::nullopt, false},
      {"9223372036854775807", std::numeric_limits<int64_t>::max(), true},
      {"-9223372036854775808", std::numeric_limits<int64_t>::min(), true},
      {"9223372036854775808", std::nullopt, false},
      {"99999999999999999999999", std::nullopt, false},
      {"$7FFFFFFFFFFFFFFF", std::numeric_limits<int64_t>::max(), true},
      {"-$8000000000000000", std::numeric_limits<int64_t>::min(), true},
      {"$8000000000000000", std::nullopt, false},
      {"$FFFFFFFFFFFFFFFF", std::nullopt, false},
  };
  for (const LeadingCase& c : cases) {
    // The flag starts at the opposite of the expected value, so a function that never wrote it
    // would fail the check.
    bool complete = !c.complete;
    EXPECT_EQ(parseLeadingInt64(QString::fromLatin1(c.text), &complete), c.expected)
        << '"' << c.text << '"';
    EXPECT_EQ(complete, c.complete) << '"' << c.text << '"';
  }
  // The flag pointer can be left out when the caller does not need it.
  EXPECT_EQ(parseLeadingInt64(QStringLiteral("42")), 42);
}

// ---- string helpers -----------------------------------------------------------

TEST(TextUtilsStrings, BezVnejsichMezer) {
  const QChar nul(u'\0');
  const struct {
    QString in;
    QString out;
  } cases[] = {
      {QStringLiteral(" a b "), QStringLiteral("a b")},
      {QString(nul) + QStringLiteral(" x ") + nul, QStringLiteral("x")},
      {QStringLiteral("\tx\t"), QStringLiteral("\tx\t")},
      {QStringLiteral("   "), QString()},
      {QString(), QString()},
  };
  // BezVnejsichMezer trims outer spaces and NUL characters but keeps tabs, and text of only spaces
  // becomes a null QString.
  for (const auto& c : cases) EXPECT_EQ(BezVnejsichMezer(c.in), c.out) << c.in.toStdString();
}

struct SplitCase {
  QString text;
  char16_t delimiter;
  QString first;
  QString second;
  bool found;
};

TEST(TextUtilsStrings, StringAsParameterAndTwoParams) {
  // The first part is 299 characters long, so the split at the first '=' is checked past any short
  // buffer. The rest, "v=w", keeps its own '='.
  const QString longText = QString(299, u'n') + u'=' + QStringLiteral("v=w");
  const SplitCase cases[] = {
      {QStringLiteral(" Width = 12 "), u'=', QStringLiteral("Width"), QStringLiteral("12"), true},
      {QStringLiteral("abc"), u'=', QStringLiteral("abc"), QString(), false},
      {QStringLiteral("a="), u'=', QStringLiteral("a"), QString(), true},
      {QStringLiteral("=b"), u'=', QString(), QStringLiteral("b"), true},
      {longText, u'=', QString(299, u'n'), QStringLiteral("v=w"), true},
      {QStringLiteral("a,b,c"), u',', QStringLiteral("a"), QStringLiteral("b,c"), true},
      {QStringLiteral("a,"), u',', QStringLiteral("a"), QString(), true},
      {QStringLiteral(" x "), u',', QStringLiteral("x"), QString(), false},
  };
  for (const SplitCase& c : cases) {
    // Both outputs start as "stale" to show that they are overwritten even when no delimiter is
    // found. In that case the first holds the trimmed text and the second is emptied.
    QString p1 = QStringLiteral("stale");
    QString p2 = QStringLiteral("stale");
    // Rows using '=' go through StringAsParameter, and the others go through StringAsTwoParams
    // with their own delimiter. Both split at the first delimiter and trim both parts.
    const bool found = c.delimiter == u'=' ? StringAsParameter(c.text, p1, p2)
                                           : StringAsTwoParams(c.text, QChar(c.delimiter), p1, p2);
    EXPECT_EQ(found, c.found) << c.text.toStdString();
    EXPECT_EQ(p1, c.first) << c.text.toStdString();
    EXPECT_EQ(p2, c.second) << c.text.toStdString();
  }
}

// Positions are 1-based. On return, position is one past the delimiter found. When no delimiter is
// found it is the length plus 2, as for 7 with the five-character text, except for empty text,
// where it stays at the start.
struct DelimiterCase {
  QString text;
  int start;
  QString result;
  char16_t delimiter;
  int position;
};

TEST(TextUtilsStrings, ReadToDelimiter) {
  // The set holds both ';' and ','. The row starting at 2 in "ab,cd;" stops at ',' and reports it
  // as the delimiter found.
  const CharSet set{u';', u','};
  const DelimiterCase cases[] = {
      {QStringLiteral("ab;cd"), 1, QStringLiteral("ab"), u';', 4},
      {QStringLiteral("ab;cd"), 4, QStringLiteral("cd"), u'\0', 7},
      {QStringLiteral("ab;cd"), 3, QString(), u';', 4},
      {QStringLiteral("ab,cd;"), 2, QStringLiteral("b"), u',', 4},
      {QStringLiteral("ab;cd"), 0, QStringLiteral("ab"), u';', 4},  // before the text: from 1
      {QStringLiteral("ab;cd"), 99, QString(), u'\0', 7},           // beyond it: the end
      {QStringLiteral("ab;cd"), 6, QString(), u'\0', 7},
      {QString(), 5, QString(), u'\0', 5},
  };
  for (const DelimiterCase& c : cases) {
    QChar delimiter(u'x');
    int position = -1;
    EXPECT_EQ(ReadToDelimiter(c.text, set, c.start, delimiter, position), c.result)
        << c.text.toStdString() << " from " << c.start;
    EXPECT_EQ(delimiter, QChar(c.delimiter)) << c.text.toStdString() << " from " << c.start;
    EXPECT_EQ(position, c.position) << c.text.toStdString() << " from " << c.start;
  }
  QChar delimiter;
  int position = 0;
  // The WithoutWS variant trims the spaces around "ab". The position is 8 because the ';' is the
  // seventh character.
  EXPECT_EQ(ReadToDelimiterWithoutWS(QStringLiteral("  ab  ;x"), set, 1, delimiter, position),
            QStringLiteral("ab"));
  EXPECT_EQ(position, 8);
  // Characters above 255 are never members, even when their low byte is.
  EXPECT_EQ(ReadToDelimiter(QStringLiteral("a\u013Bb;"), set, 1, delimiter, position),
            QStringLiteral("a\u013Bb"));
}

// CharSet keeps only characters up to 255. Adding a character above that range does nothing, and
// ranges are cut at 255.
TEST(TextUtilsStrings, CharSet) {
  const CharSet digits = CharSet::range(u'0', u'9');
  EXPECT_TRUE(digits.contains(QChar(u'0')));
  EXPECT_TRUE(digits.contains(QChar(u'9')));
  EXPECT_FALSE(digits.contains(QChar(u'a')));
  CharSet set{u'a', u'\u0158'};  // Ř is above 255 and not taken
  EXPECT_TRUE(set.contains(QChar(u'a')));
  EXPECT_FALSE(set.contains(QChar(u'\u0158')));
  // U+0158 masked to its low byte gives 'X', which must not be in the set.
  EXPECT_FALSE(set.contains(QChar(u'\u0158' & 0xFF)));  // nor its low byte "X"
  // add returns the set, so calls can be chained.
  set.add(digits).add(u'\u00FF');
  EXPECT_TRUE(set.contains(QChar(u'5')));
  EXPECT_TRUE(set.contains(QChar(u'\u00FF')));
  EXPECT_FALSE(CharSet::range(u'\u00F0', u'\u0200').contains(QChar(u'\u0100')));
  EXPECT_TRUE(CharSet::range(u'\u00F0', u'\u0200').contains(QChar(u'\u00FF')));
}

TEST(TextUtilsStrings, SwapAndChangeChars) {
  const struct {
    const char* in;
    const char* out;
  } swaps[] = {{"1,2.5", "1.2.5"}, {"1.2,5", "1,2,5"}, {"abc", "abc"}, {"", ""}};
  for (const auto& c : swaps) {
    QString s = QString::fromLatin1(c.in);
    // SwapChars exchanges the two characters in one pass, so "1,2.5" becomes "1.2,5" in place
    // rather than ending with every separator the same.
    SwapChars(s, u'.', u',');
    EXPECT_EQ(s, QString::fromLatin1(c.out)) << c.in;
  }

  // With all false, only the first occurrence is replaced. The result reports whether anything
  // changed, and a NUL old character never matches.
  const struct {
    const char* in;
    char16_t oldChar;
    char16_t newChar;
    bool all;
    const char* out;
    bool changed;
  } changes[] = {
      {"a-b-c", u'-', u'+', false, "a+b-c", true}, {"a-b-c", u'-', u'+', true, "a+b+c", true},
      {"abc", u'-', u'+', true, "abc", false},     {"", u'-', u'+', true, "", false},
      {"a-b", u'\0', u'+', true, "a-b", false},
  };
  for (const auto& c : changes) {
    QString s = QString::fromLatin1(c.in);
    EXPECT_EQ(ChangeCharInString(s, QChar(c.oldChar), QChar(c.newChar), c.all), c.changed) << c.in;
    EXPECT_EQ(s, QString::fromLatin1(c.out)) << c.in;
  }
}

// Each character other than an ASCII letter, a digit, '-', '_' or '.' becomes exactly one
// underscore. For example, "Les č. 5" gives "Les__._5", where the space and the č become one
// underscore each.
TEST(TextUtilsStrings, GetValidFileName) {
  const struct {
    QString in;
    QString out;
  } cases[] = {
      {QStringLiteral("Les č. 5"), QStringLiteral("Les__._5")},
      {QStringLiteral("a/b\\c:d*e?"), QStringLiteral("a_b_c_d_e_")},
      {QStringLiteral("Ok-name_1.txt"), QStringLiteral("Ok-name_1.txt")},
      {QStringLiteral("Žluťoučký"), QStringLiteral("_lu_ou_k_")},
      {QString(), QString()},
  };
  for (const auto& c : cases) EXPECT_EQ(GetValidFileName(c.in), c.out) << c.in.toStdString();
}

// StrToBool accepts only "true" or "t" in any case, with no surrounding spaces. Every other text,
// including "1" and "yes", gives false.
TEST(TextUtilsStrings, Booleans) {
  EXPECT_EQ(BoolToStr(true), QStringLiteral("TRUE"));
  EXPECT_EQ(BoolToStr(false), QStringLiteral("FALSE"));
  const struct {
    const char* text;
    bool value;
  } cases[] = {{"TRUE", true},   {"True", true}, {"t", true},   {"T", true},    {"FALSE", false},
               {"false", false}, {"", false},    {" T", false}, {"yes", false}, {"1", false}};
  for (const auto& c : cases) EXPECT_EQ(StrToBool(QString::fromLatin1(c.text)), c.value) << c.text;
}

// The sign counts toward the width. Zero padding goes after the sign and space padding before it,
// and a width smaller than the number, or negative, leaves the number unpadded.
TEST(TextUtilsStrings, IntToStrZ) {
  const struct {
    int64_t value;
    int width;
    bool zero;
    const char* out;
  } cases[] = {
      {7, 3, true, "007"},
      {7, 3, false, "  7"},
      {-7, 3, true, "-007"},
      {-7, 3, false, " -7"},
      {1234, 2, true, "1234"},
      {1234, 2, false, "1234"},
      {0, 0, true, "0"},
      {5, -3, false, "5"},
      {std::numeric_limits<int64_t>::min(), 0, false, "-9223372036854775808"},
      {std::numeric_limits<int64_t>::min(), 20, true, "-09223372036854775808"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(IntToStrZ(c.value, c.width, c.zero), QString::fromLatin1(c.out))
        << c.value << " " << c.width << " " << c.zero;
  }
  // A width of 2^30 is capped, giving a 1024-character string instead of a gigabyte of padding.
  EXPECT_EQ(IntToStrZ(1, 1 << 30, false).size(), 1024);  // width is bounded
}

// Rounding works on the exact binary value, so 1.005 gives 1.00 and 2.25 ties to even. A result
// that rounds to zero loses its minus sign, and NAN and INF are padded like numbers.
TEST(TextUtilsStrings, DoubleToStr) {
  const struct {
    double value;
    int width;
    int precision;
    char16_t separator;
    const char* out;
  } cases[] = {
      {3.14159, 0, 2, u'.', "3.14"},
      {2.25, 6, 1, u'.', "   2.2"},  // 2.25 is exact: ties to even
      {2.5, 6, 1, u'.', "   2.5"},
      {-0.001, 0, 2, u'.', "0.00"},
      {-0.0, 0, 1, u'.', "0.0"},
      {-1.5, 5, 0, u'.', "   -2"},
      {1e20, 0, 0, u'.', "100000000000000000000"},
      {1.005, 0, 2, u'.', "1.00"},  // 1.00499999999999989...
      {0.1, 0, 20, u'.', "0.10000000000000000555"},
      {12.5, 0, 3, u',', "12,500"},
      {kNaN, 4, 2, u'.', " NAN"},
      {-kInf, 0, 2, u'.', "-INF"},
  };
  for (const auto& c : cases) {
    // DoubleToStr has no separator argument, so the row's separator is put in place through the
    // locale scope.
    const test::SeparatorScope scope(c.separator);
    EXPECT_EQ(DoubleToStr(c.value, c.width, c.precision), QString::fromLatin1(c.out))
        << c.value << " " << c.width << " " << c.precision;
  }
  // Even the longest fixed-point output, the largest double with 1000 decimals, must produce text.
  EXPECT_FALSE(DoubleToStr(std::numeric_limits<double>::max(), 0, 1000).isEmpty());
}

// ---- paths ----------------------------------------------------------------------

TEST(TextUtilsPaths, CheckBackSlash) {
  const struct {
    const char* in;
    const char* result;
    const char* after;
  } cases[] = {
      {"dir", "dir/", "dir/"},
      {"/a/dir/", "/a/dir/", "/a/dir/"},
      {"C:\\dir\\", "C:\\dir\\", "C:\\dir\\"},
      {"", "/", ""},
  };
  // CheckBackSlash adds '/' when the path does not already end in '/' or '\' and writes the result
  // back. An empty path returns "/" but is left empty.
  for (const auto& c : cases) {
    QString s = QString::fromLatin1(c.in);
    EXPECT_EQ(CheckBackSlash(s), QString::fromLatin1(c.result)) << c.in;
    EXPECT_EQ(s, QString::fromLatin1(c.after)) << c.in;
  }
}

// A path counts as absolute if it has a leading '/', a drive letter, even without a separator, a
// leading double backslash or a URL scheme. A single leading backslash still counts as relative.
TEST(TextUtilsPaths, IsRelativePath) {
  const struct {
    const char* path;
    bool relative;
  } cases[] = {
      {"", true},
      {"a/b.txt", true},
      {"./a", true},
      {"../a", true},
      {"\\single", true},
      {"/abs/file", false},
      {"/", false},
      {"C:\\data\\x", false},
      {"c:x", false},
      {"\\\\server\\share", false},
      {"http://host/x", false},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(IsRelativePath(QString::fromLatin1(c.path)), c.relative) << c.path;
  }
}

TEST(TextUtilsPaths, ExecPathIsTheDirectoryOfThisProgram) {
  const QString dir = ExecPath();
  ASSERT_TRUE(dir.endsWith(u'/')) << dir.toStdString();
  const QString self = QFileInfo(QCoreApplication::applicationFilePath()).fileName();
  // The returned directory ends in '/', so it can be joined to this program's file name by plain
  // concatenation.
  EXPECT_TRUE(QFileInfo::exists(dir + self)) << (dir + self).toStdString();
}

// GetAbsolutePath joins relative paths onto the root directory, or onto ExecPath when the root is
// empty. Absolute paths come back unchanged.
TEST(TextUtilsPaths, GetAbsolutePath) {
  const QString exec = ExecPath();
  {
    // An empty root directory makes the one-argument form fall back to ExecPath.
    const RootDirectoryScope root{QString()};
    EXPECT_EQ(GetAbsolutePath(QStringLiteral("a.txt")), exec + QStringLiteral("a.txt"));
    EXPECT_EQ(GetAbsolutePath(QString()), exec);
    EXPECT_EQ(GetAbsolutePath(QStringLiteral("/etc/x")), QStringLiteral("/etc/x"));
  }
  {
    const RootDirectoryScope root(QStringLiteral("/data/root"));
    EXPECT_EQ(rootDirectory(), QStringLiteral("/data/root"));
    const struct {
      const char* rel;
      const char* abs;
    } cases[] = {
        {"a.txt", "/data/root/a.txt"},
        {"sub/b.txt", "/data/root/sub/b.txt"},
        {"", "/data/root/"},
        {"/etc/x", "/etc/x"},
        {"C:\\x", "C:\\x"},
        {"\\\\srv\\x", "\\\\srv\\x"},
    };
    for (const auto& c : cases) {
      EXPECT_EQ(GetAbsolutePath(QString::fromLatin1(c.rel)), QString::fromLatin1(c.abs)) << c.rel;
    }
    // An empty root falls back to the one-argument form, which uses the
    // root directory.
    EXPECT_EQ(GetAbsolutePath(QString(), QStringLiteral("a")), QStringLiteral("/data/root/a"));
  }
  // With an explicit root, no second separator is added when the root already ends in '/' or '\',
  // and an empty relative path gives the root followed by '/'.
  const struct {
    const char* root;
    const char* rel;
    const char* abs;
  } twoArg[] = {
      {"/r", "a", "/r/a"}, {"/r/", "a", "/r/a"},   {"/r\\", "a", "/r\\a"},
      {"/r", "", "/r/"},   {"/r", "/abs", "/abs"},
  };
  for (const auto& c : twoArg) {
    EXPECT_EQ(GetAbsolutePath(QString::fromLatin1(c.root), QString::fromLatin1(c.rel)),
              QString::fromLatin1(c.abs))
        << c.root << " + " << c.rel;
  }
  // Outside both scopes, the restored root directory is expected to leave the fallback at
  // ExecPath.
  EXPECT_EQ(GetAbsolutePath(QString(), QStringLiteral("a")), exec + QStringLiteral("a"));
}

}  // namespace
}  // namespace velmo
