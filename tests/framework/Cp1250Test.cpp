/*
 * Checks the Windows-1250 decoding and encoding functions. The C library's iconv converter serves
 * as a byte-by-byte reference, and known Czech letters are checked in both directions. Characters
 * with no byte must come out as "?" with ok cleared. In control-character mode, every one of the
 * 256 bytes must survive a decode and encode round trip.
 */
#include "framework/Cp1250.h"

#include <gtest/gtest.h>

#include <iconv.h>

#include <cerrno>
#include <optional>

namespace velmo {
namespace {

// The C library's own Windows-1250 converter, as an independent oracle:
// the character of one byte, or nullopt for a byte it rejects.
class IconvOracle {
 public:
  // iconv_open returns (iconv_t)-1 on failure, which valid() tests. The destructor closes only a
  // descriptor that actually opened.
  IconvOracle() : cd_(iconv_open("UTF-16LE", "WINDOWS-1250")) {}
  ~IconvOracle() {
    if (valid()) iconv_close(cd_);
  }
  IconvOracle(const IconvOracle&) = delete;
  IconvOracle& operator=(const IconvOracle&) = delete;

  bool valid() const { return cd_ != reinterpret_cast<iconv_t>(-1); }

  std::optional<char16_t> decode(unsigned char byte) {
    char in[1] = {static_cast<char>(byte)};
    unsigned char out[8] = {};
    char* inPtr = in;
    char* outPtr = reinterpret_cast<char*>(out);
    size_t inLeft = 1;
    size_t outLeft = sizeof out;
    // A call with null buffers resets the shift state, so one byte's conversion cannot affect the
    // next.
    iconv(cd_, nullptr, nullptr, nullptr, nullptr);
    if (iconv(cd_, &inPtr, &inLeft, &outPtr, &outLeft) == static_cast<size_t>(-1)) {
      return std::nullopt;
    }
    // Any result other than a single UTF-16 code unit counts as rejected. The two output bytes are
    // combined little-endian.
    if (sizeof out - outLeft != 2) return std::nullopt;
    return static_cast<char16_t>(out[0] | (out[1] << 8));
  }

 private:
  iconv_t cd_;
};

TEST(Cp1250, AllBytesAgainstTheCLibrary) {
  IconvOracle oracle;
  ASSERT_TRUE(oracle.valid()) << "glibc has no WINDOWS-1250 converter";
  int undefined = 0;
  for (int b = 0; b < 256; ++b) {
    const auto byte = static_cast<unsigned char>(b);
    const std::optional<char16_t> expected = oracle.decode(byte);
    const QByteArray one(1, static_cast<char>(byte));
    const QString decoded = fromCp1250(one);
    ASSERT_EQ(decoded.size(), 1);
    // A byte iconv rejects decodes to U+FFFD by default. In control-character mode it decodes to
    // the code point with the byte's own value, so 0x81 becomes U+0081.
    if (!expected) {
      ++undefined;
      EXPECT_EQ(decoded.at(0).unicode(), u'\uFFFD') << "byte " << b;
      EXPECT_EQ(cp1250ToUnicode(byte), u'\uFFFD') << "byte " << b;
      EXPECT_EQ(fromCp1250(one, Cp1250Undefined::ControlCharacter).at(0).unicode(), b);
      continue;
    }
    EXPECT_EQ(decoded.at(0).unicode(), *expected) << "byte " << b;
    EXPECT_EQ(cp1250ToUnicode(byte), *expected) << "byte " << b;
    bool ok = false;
    // Every defined byte must encode back to itself with ok set.
    EXPECT_EQ(toCp1250(QString(QChar(*expected)), &ok), one) << "byte " << b;
    EXPECT_TRUE(ok) << "byte " << b;
  }
  // The test requires exactly five bytes without a character.
  EXPECT_EQ(undefined, 5);
}

TEST(Cp1250, CzechLetters) {
  const struct {
    char16_t c;
    unsigned char byte;
  } cases[] = {
      {u'á', 0xE1}, {u'č', 0xE8}, {u'ď', 0xEF},      {u'ě', 0xEC}, {u'ň', 0xF2}, {u'ř', 0xF8},
      {u'š', 0x9A}, {u'ť', 0x9D}, {u'ů', 0xF9},      {u'ž', 0x9E}, {u'Č', 0xC8}, {u'Ř', 0xD8},
      {u'Š', 0x8A}, {u'Ž', 0x8E}, {u'€', 0x80},      {u'„', 0x84}, {u'–', 0x96}, {u'ý', 0xFD},
      {u'Ů', 0xD9}, {u'ú', 0xFA}, {u'\u00A0', 0xA0},
  };
  for (const auto& c : cases) {
    const QByteArray one(1, static_cast<char>(c.byte));
    EXPECT_EQ(fromCp1250(one), QString(QChar(c.c))) << int(c.byte);
    EXPECT_EQ(toCp1250(QString(QChar(c.c))), one) << int(c.byte);
  }
  const QString sentence = QStringLiteral("Příliš žluťoučký kůň úpěl ďábelské ódy – „100 €“");
  bool ok = false;
  const QByteArray bytes = toCp1250(sentence, &ok);
  EXPECT_TRUE(ok);
  // Each character here is one UTF-16 unit and becomes one byte, so the lengths match.
  EXPECT_EQ(bytes.size(), sentence.size());
  EXPECT_EQ(fromCp1250(bytes), sentence);
}

TEST(Cp1250, CharactersWithoutAByte) {
  const struct {
    QString text;
    QByteArray bytes;
    bool ok;
  } cases[] = {
      {QStringLiteral("Ab 1"), "Ab 1", true},
      {QString(), QByteArray(), true},
      {QStringLiteral("日本"), "??", false},
      {QStringLiteral("a😀b"), "a?b", false},         // one "?" for a surrogate pair
      {QString(QChar(0xD800)) + u'x', "?x", false},  // lone high surrogate
      {QString(QChar(0xDC00)), "?", false},          // lone low surrogate
      {QStringLiteral("\uFFFD"), "?", false},
      {QStringLiteral("ä ö ü ß"), "\xe4 \xf6 \xfc \xdf", true},
      {QStringLiteral("ñ"), "?", false},       // Spanish, not Central European
      {QString(QChar(0x0080)), "?", false},    // C1 of a defined byte
      {QString(QChar(0x0081)), "\x81", true},  // C1 of an undefined byte
      {QString(QChar(u'\0')) + u'a', QByteArray("\0a", 2), true},
  };
  for (const auto& c : cases) {
    // ok starts at the opposite of the expected value, so the test proves that toCp1250 always
    // writes it.
    bool ok = !c.ok;
    // U+0080 has no byte, because byte 0x80 is taken by the euro sign. U+0081 maps to 0x81 because
    // that byte is undefined, which mirrors control-character decoding. A surrogate pair yields a
    // single "?", and an embedded NUL is kept.
    EXPECT_EQ(toCp1250(c.text, &ok), c.bytes) << c.text.toStdString();
    EXPECT_EQ(ok, c.ok) << c.text.toStdString();
  }
}

TEST(Cp1250, ControlCharacterModeRoundTripsEveryByte) {
  QByteArray all;
  for (int b = 0; b < 256; ++b) all.append(static_cast<char>(b));
  bool ok = false;
  EXPECT_EQ(toCp1250(fromCp1250(all, Cp1250Undefined::ControlCharacter), &ok), all);
  EXPECT_TRUE(ok);
  // With replacement characters the five undefined bytes are lost.
  QByteArray lossy = toCp1250(fromCp1250(all), &ok);
  EXPECT_FALSE(ok);
  // Each undefined byte decoded to U+FFFD, which has no byte, so it comes back as "?" at its own
  // position.
  for (const int b : {0x81, 0x83, 0x88, 0x90, 0x98}) EXPECT_EQ(lossy.at(b), '?');
}

}  // namespace
}  // namespace velmo
