/*
 * Tests the tagged binary value stream: ValueWriter appends tagged integers, strings, characters,
 * floats and list markers plus untagged raw blocks, and ValueReader reads them back in the same
 * order. Floats pass through Extended80, a ten-byte extended-precision value whose double
 * conversions are checked against fixed cases, random round trips and, where long double has the
 * same layout, the FPU. The hostile-input tests feed every tag, every truncation and oversized
 * lengths. Each failure must throw StreamReadError carrying the bad value's start offset and leave
 * the reader's position there.
 */
#include "persistence/ValueStream.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <QByteArray>
#include <QString>

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <functional>
#include <initializer_list>
#include <limits>
#include <ostream>
#include <random>
#include <string>
#include <vector>

// Readable failure messages for Qt text (found by argument-dependent lookup).
static void PrintTo(const QString& text, std::ostream* out) {
  *out << '"' << text.toStdString() << '"';
}

namespace velmo {
namespace {

using ::testing::HasSubstr;

// Each int keeps only its low eight bits, so 0xFF and -1 give the same byte; the tests spell every
// stored form as such a list.
QByteArray bytes(std::initializer_list<int> values) {
  QByteArray out;
  for (int v : values) out.append(static_cast<char>(v));
  return out;
}

std::string hex(const QByteArray& data) {
  // Uppercase, space-separated hex strings are compared so that a failure prints the differing
  // bytes in readable form.
  return data.toHex(' ').toUpper().toStdString();
}

// Writes the value, checks the bytes written, and reads them back as the
// value and nothing more.
template <class V, class W, class R>
void ExpectStoredForm(const V& value, const QByteArray& stored, void (ValueWriter::*write)(W),
                      R (ValueReader::*read)()) {
  // One template serves every value kind through member pointers; W and R let the write take its
  // own parameter type and the read return its own type.
  ValueWriter writer;
  (writer.*write)(value);
  EXPECT_EQ(hex(writer.data()), hex(stored));
  ValueReader reader(stored);
  EXPECT_EQ((reader.*read)(), value);
  // atEnd() proves the read consumed exactly the stored bytes, no fewer.
  EXPECT_TRUE(reader.atEnd());
}

std::uint64_t bitsOf(double d) {
  // Comparing bit patterns keeps -0.0 apart from 0.0 and lets a NaN equal itself, which == on
  // doubles would not do.
  return std::bit_cast<std::uint64_t>(d);
}

Extended80::Bytes extendedBytes(std::initializer_list<int> values) {
  Extended80::Bytes out{};
  std::size_t i = 0;
  // .at() throws if more values are given than Bytes holds; values not given stay zero from the
  // braces.
  for (int v : values) out.at(i++) = static_cast<std::uint8_t>(v);
  return out;
}

// ---- 80-bit extended ------------------------------------------------------

struct ExactCase {
  const char* name;
  std::uint64_t doubleBits;
  // Ten bytes, as the cases show: eight little-endian significand bytes with the explicit integer
  // bit at the top, then sign and 15-bit exponent, little-endian. For one, significand
  // 0x8000000000000000 puts 0x80 in byte 7 and exponent 0x3FFF gives FF 3F.
  Extended80::Bytes stored;
};

// Values that both directions convert exactly.
const ExactCase kExactCases[] = {
    {"zero", 0x0000000000000000, extendedBytes({0, 0, 0, 0, 0, 0, 0, 0, 0x00, 0x00})},
    {"negative zero", 0x8000000000000000, extendedBytes({0, 0, 0, 0, 0, 0, 0, 0, 0x00, 0x80})},
    {"one", bitsOf(1.0), extendedBytes({0, 0, 0, 0, 0, 0, 0, 0x80, 0xFF, 0x3F})},
    {"minus two", bitsOf(-2.0), extendedBytes({0, 0, 0, 0, 0, 0, 0, 0x80, 0x00, 0xC0})},
    {"half", bitsOf(0.5), extendedBytes({0, 0, 0, 0, 0, 0, 0, 0x80, 0xFE, 0x3F})},
    {"three", bitsOf(3.0), extendedBytes({0, 0, 0, 0, 0, 0, 0, 0xC0, 0x00, 0x40})},
    {"one tenth", bitsOf(0.1),
     extendedBytes({0x00, 0xD0, 0xCC, 0xCC, 0xCC, 0xCC, 0xCC, 0xCC, 0xFB, 0x3F})},
    {"pi", bitsOf(3.141592653589793),
     extendedBytes({0x00, 0xC0, 0x68, 0x21, 0xA2, 0xDA, 0x0F, 0xC9, 0x00, 0x40})},
    {"largest double", 0x7FEFFFFFFFFFFFFF,
     extendedBytes({0x00, 0xF8, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFE, 0x43})},
    {"smallest normal", 0x0010000000000000, extendedBytes({0, 0, 0, 0, 0, 0, 0, 0x80, 0x01, 0x3C})},
    {"smallest subnormal", 0x0000000000000001,
     extendedBytes({0, 0, 0, 0, 0, 0, 0, 0x80, 0xCD, 0x3B})},
    {"largest subnormal", 0x000FFFFFFFFFFFFF,
     extendedBytes({0x00, 0xF0, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0x00, 0x3C})},
    {"negative subnormal", 0x8000000000000003,
     extendedBytes({0, 0, 0, 0, 0, 0, 0, 0xC0, 0xCE, 0xBB})},
    {"infinity", 0x7FF0000000000000, extendedBytes({0, 0, 0, 0, 0, 0, 0, 0x80, 0xFF, 0x7F})},
    {"minus infinity", 0xFFF0000000000000, extendedBytes({0, 0, 0, 0, 0, 0, 0, 0x80, 0xFF, 0xFF})},
    {"quiet NaN", 0x7FF8000000000000, extendedBytes({0, 0, 0, 0, 0, 0, 0, 0xC0, 0xFF, 0x7F})},
    {"signalling NaN, payload 1", 0x7FF0000000000001,
     extendedBytes({0x00, 0x08, 0, 0, 0, 0, 0, 0x80, 0xFF, 0x7F})},
    {"negative quiet NaN with payload", 0xFFF8000000000123,
     extendedBytes({0x00, 0x18, 0x09, 0x00, 0x00, 0x00, 0x00, 0xC0, 0xFF, 0xFF})},
};

TEST(Extended80, ExactValuesConvertBothWays) {
  for (const ExactCase& c : kExactCases) {
    SCOPED_TRACE(c.name);
    // The case holds bits rather than a double, so NaN payloads and the sign of zero reach the
    // conversion unchanged.
    const double value = std::bit_cast<double>(c.doubleBits);
    // Both directions are checked: encoding the double must give the stored bytes, and decoding
    // those bytes must give back the exact bits.
    EXPECT_EQ(Extended80::fromDouble(value).toBytes(), c.stored);
    EXPECT_EQ(bitsOf(Extended80::fromBytes(c.stored).toDouble()), c.doubleBits);
  }
}

struct DecodeCase {
  const char* name;
  std::uint64_t significand;
  // Sign in bit 15 and biased exponent in the low 15 bits; 0x3FFF is the exponent of 1.0 and
  // 0xBFFF the same with the sign set.
  std::uint16_t signExponent;
  std::uint64_t expectedBits;
};

// Extended values that have no exact double, or that no double converts to.
const DecodeCase kDecodeCases[] = {
    {"tie rounds down to even", 0x8000000000000400, 0x3FFF, bitsOf(1.0)},
    {"just below a tie rounds down", 0x80000000000003FF, 0x3FFF, bitsOf(1.0)},
    {"just above a tie rounds up", 0x8000000000000401, 0x3FFF, 0x3FF0000000000001},
    {"tie rounds up to even", 0x8000000000000C00, 0x3FFF, 0x3FF0000000000002},
    {"rounding carries into the exponent", 0xFFFFFFFFFFFFFC00, 0x3FFF, bitsOf(2.0)},
    {"rounding overflows to infinity", 0xFFFFFFFFFFFFFC00, 0x43FE, 0x7FF0000000000000},
    {"just below overflow stays finite", 0xFFFFFFFFFFFFFBFF, 0x43FE, 0x7FEFFFFFFFFFFFFF},
    {"2^1024 is infinity", 0x8000000000000000, 0x43FF, 0x7FF0000000000000},
    {"largest extended is minus infinity", 0xFFFFFFFFFFFFFFFF, 0xFFFE, 0xFFF0000000000000},
    {"half the smallest subnormal ties to zero", 0x8000000000000000, 0x3BCC, 0},
    {"negative tie keeps the sign", 0x8000000000000000, 0xBBCC, 0x8000000000000000},
    {"above half the smallest subnormal", 0x8000000000000001, 0x3BCC, 1},
    {"quarter of the smallest subnormal", 0xFFFFFFFFFFFFFFFF, 0x3BCB, 0},
    {"subnormal rounds up to the smallest normal", 0xFFFFFFFFFFFFF800, 0x3C00, 0x0010000000000000},
    {"subnormal tie to even", 0x8000000000003000, 0x3BFF, 0x0004000000000002},
    {"subnormal tie stays even", 0x8000000000001000, 0x3BFF, 0x0004000000000000},
    {"extended denormal underflows", 0x0000000000000001, 0x0000, 0},
    {"negative extended denormal", 0x7FFFFFFFFFFFFFFF, 0x8000, 0x8000000000000000},
    {"pseudo-denormal underflows", 0x8000000000000000, 0x0000, 0},
    {"unnormal is read by its value", 0x4000000000000000, 0x3FFF, bitsOf(0.5)},
    {"unnormal with a single low bit", 0x0000000000000001, 0x4000, 0x3C10000000000000},
    {"pseudo-zero", 0x0000000000000000, 0x3FFF, 0},
    {"negative pseudo-zero", 0x0000000000000000, 0xBFFF, 0x8000000000000000},
    {"NaN with payload only in bits a double lacks becomes quiet", 0x8000000000000001, 0x7FFF,
     0x7FF8000000000000},
    {"NaN keeps its upper payload", 0xC000000000000800, 0x7FFF, 0x7FF8000000000001},
    {"pseudo-infinity is NaN", 0x0000000000000000, 0x7FFF, 0x7FF8000000000000},
    {"pseudo-NaN is NaN", 0x4000000000000000, 0xFFFF, 0xFFF8000000000000},
};

TEST(Extended80, NonDoubleValuesRoundToNearestEven) {
  for (const DecodeCase& c : kDecodeCases) {
    SCOPED_TRACE(c.name);
    // The value is built from the two fields directly, so forms that fromDouble never produces can
    // be decoded. Worked tie: significand 0x8000000000000400 at 0x3FFF drops its low 11 bits,
    // 0x400, exactly half of 0x800; the kept bits are even, so the result is 1.0.
    const Extended80 stored{c.significand, c.signExponent};
    EXPECT_EQ(bitsOf(stored.toDouble()), c.expectedBits);
    EXPECT_EQ(Extended80::fromBytes(stored.toBytes()), stored);
  }
}

TEST(Extended80, EveryDoubleSurvivesTheRoundTrip) {
  // A fixed seed makes any failure reproducible, and the hex bits printed on failure identify the
  // value.
  std::mt19937_64 random(20240601);
  for (int i = 0; i < 200000; ++i) {
    // Any 64-bit pattern: covers NaN payloads and subnormals as well.
    std::uint64_t bits = random();
    // The mask clears the exponent field but keeps sign and fraction, giving a subnormal or a
    // signed zero.
    if (i % 4 == 1) bits &= 0x800FFFFFFFFFFFFF;  // subnormal or zero
    // With all exponent bits set the value is infinity when the fraction is zero and NaN
    // otherwise, so payloads and signalling NaNs are covered too.
    if (i % 4 == 2) bits |= 0x7FF0000000000000;  // infinity or NaN
    const Extended80 stored = Extended80::fromDouble(std::bit_cast<double>(bits));
    // ASSERT stops at the first mismatch, so 200000 iterations cannot flood the output.
    ASSERT_EQ(bitsOf(Extended80::fromBytes(stored.toBytes()).toDouble()), bits) << std::hex << bits;
  }
}

// On x86 the compiler's long double is this very format, and the FPU's
// conversions are an independent reference for random values.
TEST(Extended80, AgreesWithTheFpu) {
  // A 64-bit significand and a maximum exponent of 16384 single out the 80-bit layout; without it
  // there is no reference and the test is skipped.
  if constexpr (std::numeric_limits<long double>::digits != 64 ||
                std::numeric_limits<long double>::max_exponent != 16384) {
    GTEST_SKIP() << "long double is not the 80-bit extended format here";
  } else {
    std::mt19937_64 random(7);
    const std::uint64_t lowBits[] = {0x400, 0x3FF, 0x401, 0xC00, 0x7FF, 0x000};
    for (int i = 0; i < 200000; ++i) {
      // Setting bit 63, the explicit integer bit, makes the significand normal.
      std::uint64_t significand = random() | (std::uint64_t{1} << 63);
      // Every third value has its twelve low bits, the eleven a double drops plus the lowest kept
      // one, replaced by an entry of lowBits so that values land on the rounding boundary.
      if (i % 3 == 0) significand = (significand & ~std::uint64_t{0xFFF}) | lowBits[i % 6];
      // 0x3BB0 to 0x440F minus the bias 0x3FFF gives exponents -1103 to 1040, slightly wider than
      // a double's -1074 to 1023. Underflow to zero, subnormal results and overflow to infinity
      // therefore all occur.
      auto exponent = static_cast<std::uint16_t>(0x3BB0 + random() % (0x4410 - 0x3BB0));
      // Every fiftieth value takes any exponent from 1 to 0x7FFE, the whole finite range, where
      // most results become zero or infinity.
      if (i % 50 == 0) exponent = static_cast<std::uint16_t>(1 + random() % 0x7FFE);
      if (i % 97 == 0) {
        exponent = 0;  // denormals and pseudo-denormals
        // With exponent 0 the value is an extended denormal; a shift of zero keeps bit 63 set and
        // gives a pseudo-denormal.
        significand >>= random() % 64;
      }
      // Odd iterations set the sign bit, so every path is also checked with negative values.
      if (i % 2 == 1) exponent |= 0x8000;
      const Extended80 stored{significand, exponent};
      const Extended80::Bytes raw = stored.toBytes();
      long double reference = 0;
      // The ten stored bytes match the layout of this long double, so copying them in yields the
      // FPU's own reading of the same value.
      std::memcpy(&reference, raw.data(), raw.size());
      ASSERT_EQ(bitsOf(stored.toDouble()), bitsOf(static_cast<double>(reference)))
          << std::hex << significand << " " << exponent;
    }
    for (int i = 0; i < 200000; ++i) {
      std::uint64_t bits = random();
      // One value in three is masked to a subnormal or zero.
      if (i % 3 == 0) bits &= 0x800FFFFFFFFFFFFF;
      const double value = std::bit_cast<double>(bits);
      if (std::isnan(value)) continue;  // the FPU quiets signalling NaNs
      const auto reference = static_cast<long double>(value);
      Extended80::Bytes expected{};
      // Only the ten bytes of the format are compared, not whatever else the long double occupies.
      std::memcpy(expected.data(), &reference, expected.size());
      ASSERT_EQ(Extended80::fromDouble(value).toBytes(), expected) << std::hex << bits;
    }
  }
}

// ---- integers -------------------------------------------------------------

struct IntegerCase {
  std::int32_t value;
  QByteArray stored;
};

// The tag gives the width: 0x02 carries one signed byte, 0x03 two and 0x04 four, little-endian.
// The writer picks the narrowest form that holds the value, so 127 fits 0x02, 128 does not and
// becomes 03 80 00, and -32769 needs 0x04.
TEST(ValueStream, IntegersUseTheShortestForm) {
  const IntegerCase cases[] = {
      {0, bytes({0x02, 0x00})},
      {-1, bytes({0x02, 0xFF})},
      {-128, bytes({0x02, 0x80})},
      {127, bytes({0x02, 0x7F})},
      {-129, bytes({0x03, 0x7F, 0xFF})},
      {128, bytes({0x03, 0x80, 0x00})},
      {-32768, bytes({0x03, 0x00, 0x80})},
      {32767, bytes({0x03, 0xFF, 0x7F})},
      {-32769, bytes({0x04, 0xFF, 0x7F, 0xFF, 0xFF})},
      {32768, bytes({0x04, 0x00, 0x80, 0x00, 0x00})},
      {std::numeric_limits<std::int32_t>::min(), bytes({0x04, 0x00, 0x00, 0x00, 0x80})},
      {std::numeric_limits<std::int32_t>::max(), bytes({0x04, 0xFF, 0xFF, 0xFF, 0x7F})},
  };
  for (const IntegerCase& c : cases) {
    SCOPED_TRACE(c.value);
    ExpectStoredForm(c.value, c.stored, &ValueWriter::writeInteger, &ValueReader::readInteger);
  }
}

TEST(ValueStream, ReaderAcceptsWiderIntegerFormsThanNeeded) {
  // Here 5 is stored in four bytes and 16 in two. The reader must sign-extend whatever width the
  // tag names, as 03 FF FF gives -1, rather than insist on the shortest form.
  const QByteArray stored =
      bytes({0x04, 0x05, 0x00, 0x00, 0x00, 0x03, 0xFF, 0xFF, 0x03, 0x10, 0x00});
  ValueReader reader(stored);
  EXPECT_EQ(reader.readInteger(), 5);
  EXPECT_EQ(reader.readInteger(), -1);
  EXPECT_EQ(reader.readInteger(), 16);
  EXPECT_TRUE(reader.atEnd());
}

// ---- strings --------------------------------------------------------------

struct StringCase {
  const char* name;
  QString text;
  QByteArray stored;
};

// The tags as the cases show them: 0x06 is a one-byte length then 8-bit text, 0x12 a four-byte
// count of UTF-16 code units, and 0x14 a four-byte UTF-8 byte length. All-ASCII text uses 8-bit;
// otherwise UTF-8 is chosen only when its bytes are fewer than twice the UTF-16 count. Obálka has
// 7 bytes against 12, so it takes UTF-8; Москва has 12 against 12, so it takes UTF-16.
TEST(ValueStream, StringFormFollowsTheUtf8Length) {
  // The empty string is the exception to the ASCII rule: it is stored as a UTF-16 string with
  // count zero.
  const StringCase cases[] = {
      {"empty", QString(), bytes({0x12, 0x00, 0x00, 0x00, 0x00})},
      {"one ASCII letter", QStringLiteral("A"), bytes({0x06, 0x01, 0x41})},
      {"NUL is ASCII", QString(QChar(0)), bytes({0x06, 0x01, 0x00})},
      {"producer", QStringLiteral("KAPRADKA"),
       bytes({0x06, 0x08, 0x4B, 0x41, 0x50, 0x52, 0x41, 0x44, 0x4B, 0x41})},
      {"format version", QStringLiteral("4.0 BETA"),
       bytes({0x06, 0x08, 0x34, 0x2E, 0x30, 0x20, 0x42, 0x45, 0x54, 0x41})},
      {"Czech word", QStringLiteral(u"Obálka"),
       bytes({0x14, 0x07, 0x00, 0x00, 0x00, 0x4F, 0x62, 0xC3, 0xA1, 0x6C, 0x6B, 0x61})},
      {"Cyrillic word", QStringLiteral(u"Москва"),
       bytes({0x12, 0x06, 0x00, 0x00, 0x00, 0x1C, 0x04, 0x3E, 0x04, 0x41, 0x04, 0x3A, 0x04, 0x32,
              0x04, 0x30, 0x04})},
      // Exactly twice the UTF-16 length is not shorter: UTF-16.
      {"two-byte letters only", QStringLiteral(u"ěš"),
       bytes({0x12, 0x02, 0x00, 0x00, 0x00, 0x1B, 0x01, 0x61, 0x01})},
      {"one ASCII letter tips it to UTF-8", QStringLiteral(u"ěšA"),
       bytes({0x14, 0x05, 0x00, 0x00, 0x00, 0xC4, 0x9B, 0xC5, 0xA1, 0x41})},
      {"three-byte letter", QStringLiteral(u"中"),
       bytes({0x12, 0x01, 0x00, 0x00, 0x00, 0x2D, 0x4E})},
      {"three-byte letter with two ASCII", QStringLiteral(u"a中b"),
       bytes({0x14, 0x05, 0x00, 0x00, 0x00, 0x61, 0xE4, 0xB8, 0xAD, 0x62})},
      {"surrogate pair alone", QStringLiteral(u"😀"),
       bytes({0x12, 0x02, 0x00, 0x00, 0x00, 0x3D, 0xD8, 0x00, 0xDE})},
      {"surrogate pair after ASCII", QStringLiteral(u"a😀"),
       bytes({0x14, 0x05, 0x00, 0x00, 0x00, 0x61, 0xF0, 0x9F, 0x98, 0x80})},
      {"byte-order mark is text", QStringLiteral(u"\uFEFFab"),
       bytes({0x14, 0x05, 0x00, 0x00, 0x00, 0xEF, 0xBB, 0xBF, 0x61, 0x62})},
      // No UTF-8 form exists; UTF-16 keeps the text as it is.
      {"unpaired surrogate", QStringLiteral(u"aa") + QChar(0xD800) + QStringLiteral(u"bb"),
       bytes({0x12, 0x05, 0x00, 0x00, 0x00, 0x61, 0x00, 0x61, 0x00, 0x00, 0xD8, 0x62, 0x00, 0x62,
              0x00})},
  };
  for (const StringCase& c : cases) {
    SCOPED_TRACE(c.name);
    ExpectStoredForm(c.text, c.stored, &ValueWriter::writeString, &ValueReader::readString);
  }
}

TEST(ValueStream, AsciiLengthByteReachesTo255) {
  // 1 and 255 take the one-byte length of 0x06. 256 and 70000 exceed it and take 0x0C with a
  // four-byte little-endian length; 70000 is 0x00011170, stored as 70 11 01 00.
  for (qsizetype length : {1, 255, 256, 70000}) {
    SCOPED_TRACE(length);
    const QString text(length, QChar(u'x'));
    ValueWriter writer;
    writer.writeString(text);
    const QByteArray& stored = writer.data();
    if (length <= 255) {
      EXPECT_EQ(hex(stored.first(2)), hex(bytes({0x06, static_cast<int>(length)})));
      EXPECT_EQ(stored.size(), 2 + length);
    } else {
      QByteArray header = bytes({0x0C});
      const auto n = static_cast<std::uint32_t>(length);
      header += bytes({static_cast<int>(n & 0xFF), static_cast<int>((n >> 8) & 0xFF),
                       static_cast<int>((n >> 16) & 0xFF), static_cast<int>(n >> 24)});
      EXPECT_EQ(hex(stored.first(5)), hex(header));
      EXPECT_EQ(stored.size(), 5 + length);
    }
    // Whatever the header, the payload is the letters themselves, one byte each.
    EXPECT_EQ(stored.sliced(stored.size() - length), QByteArray(length, 'x'));
    ValueReader reader(stored);
    EXPECT_EQ(reader.readString(), text);
    EXPECT_TRUE(reader.atEnd());
  }
}

TEST(ValueStream, EightBitStringsReadAsWindows1250) {
  // "Smrček" as a Czech Windows machine writes it; 0xE1 is "á" in both
  // Windows-1250 and Latin-1, 0xFF and 0x80 differ; 0x81 has no character in
  // Windows-1250 and reads as its C1 control.
  const QByteArray stored =
      bytes({0x06, 0x06, 0x53, 0x6D, 0x72, 0xE8, 0x65, 0x6B, 0x06, 0x03, 0x41, 0xE1,
             0xFF, 0x0C, 0x03, 0x00, 0x00, 0x00, 0x80, 0x7E, 0x81, 0x06, 0x00});
  // 0x0C is the four-byte-length form of the same 8-bit text, and 06 00 is an empty 8-bit string
  // that reads equal to QString().
  ValueReader reader(stored);
  EXPECT_EQ(reader.readString(), QStringLiteral(u"Smr\u010Dek"));
  EXPECT_EQ(reader.readString(), QStringLiteral(u"A\u00E1\u02D9"));
  EXPECT_EQ(reader.readString(), QStringLiteral(u"\u20AC~\u0081"));
  EXPECT_EQ(reader.readString(), QString());
  EXPECT_TRUE(reader.atEnd());
}

TEST(ValueStream, LongUtf8AndUtf16StringsRoundTrip) {
  // Both strings need lengths wider than one byte. The first is mostly ASCII, so UTF-8 is far
  // shorter. The second is three Cyrillic letters plus a surrogate pair per copy, 10 bytes in
  // UTF-8 against 10 in UTF-16, so UTF-16 is kept.
  QString mixed;
  for (int i = 0; i < 5000; ++i) mixed += QStringLiteral(u"Smrk ztepilý č.%1 ").arg(i);
  QString wide;
  for (int i = 0; i < 5000; ++i) wide += QStringLiteral(u"Ель😀");
  ValueWriter writer;
  writer.writeString(mixed);
  writer.writeString(wide);
  ValueReader reader(writer.data());
  // peekTag reports the next tag without consuming it, so readString still sees the whole value.
  EXPECT_EQ(reader.peekTag(), ValueTag::Utf8String);
  EXPECT_EQ(reader.readString(), mixed);
  EXPECT_EQ(reader.peekTag(), ValueTag::Utf16String);
  EXPECT_EQ(reader.readString(), wide);
  EXPECT_TRUE(reader.atEnd());
}

TEST(ValueStream, InvalidUtf8IsAnError) {
  const struct {
    const char* name;
    QByteArray utf8;
  } cases[] = {
      {"cut-off sequence", bytes({0x61, 0xC3})},
      {"lone continuation byte", bytes({0x61, 0x80})},
      {"overlong NUL", bytes({0xC0, 0x80})},
      {"encoded surrogate", bytes({0xED, 0xA0, 0x80})},
      {"beyond U+10FFFF", bytes({0xF4, 0x90, 0x80, 0x80})},
      {"byte 0xFF", bytes({0x61, 0xFF, 0x62})},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const QByteArray stored =
        bytes({0x02, 0x07, 0x14, static_cast<int>(c.utf8.size()), 0, 0, 0}) + c.utf8;
    ValueReader reader(stored);
    reader.readInteger();
    try {
      reader.readString();
      ADD_FAILURE() << "no error";
    } catch (const StreamReadError& e) {
      // The error names the string's start, not the byte inside the payload where decoding failed.
      EXPECT_EQ(e.offset(), 2);
      EXPECT_THAT(e.what(), HasSubstr("UTF-8"));
    }
    // After the failure the reader is back at the string's start rather than partway through it.
    EXPECT_EQ(reader.position(), 2);
  }
  // The largest code point is still valid.
  const QByteArray largest = bytes({0x14, 0x04, 0, 0, 0, 0xF4, 0x8F, 0xBF, 0xBF});
  ValueReader reader(largest);
  EXPECT_EQ(reader.readString(), QString::fromUcs4(U"\U0010FFFF", 1));
}

// ---- characters -----------------------------------------------------------

TEST(ValueStream, CharactersAreOneCharacterStrings) {
  // A character is written as a one-character string and follows the same form choice. ASCII and
  // NUL take the 8-bit form; any other code unit, even a lone low surrogate, is stored as one
  // UTF-16 unit.
  const struct {
    QChar c;
    QByteArray stored;
  } cases[] = {
      {QChar(u'A'), bytes({0x06, 0x01, 0x41})},
      {QChar(0), bytes({0x06, 0x01, 0x00})},
      {QChar(u'á'), bytes({0x12, 0x01, 0x00, 0x00, 0x00, 0xE1, 0x00})},
      {QChar(u'Ж'), bytes({0x12, 0x01, 0x00, 0x00, 0x00, 0x16, 0x04})},
      {QChar(0xDC00), bytes({0x12, 0x01, 0x00, 0x00, 0x00, 0x00, 0xDC})},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(static_cast<int>(c.c.unicode()));
    ExpectStoredForm(c.c, c.stored, &ValueWriter::writeChar, &ValueReader::readChar);
  }
}

TEST(ValueStream, CharacterReadAcceptsAtMostOneCodeUnit) {
  // A string of zero length reads as the null QChar rather than failing.
  const QByteArray emptyString = bytes({0x12, 0, 0, 0, 0});
  ValueReader empty(emptyString);
  EXPECT_EQ(empty.readChar(), QChar());
  EXPECT_TRUE(empty.atEnd());

  // Two 8-bit letters, a code point that needs a surrogate pair encoded as UTF-8, and the same
  // pair as UTF-16: each decodes to two code units, which one QChar cannot hold.
  for (const QByteArray& stored :
       {bytes({0x06, 0x02, 0x41, 0x42}), bytes({0x14, 0x04, 0, 0, 0, 0xF0, 0x9F, 0x98, 0x80}),
        bytes({0x12, 0x02, 0, 0, 0, 0x3D, 0xD8, 0x00, 0xDE})}) {
    SCOPED_TRACE(hex(stored));
    ValueReader reader(stored);
    try {
      reader.readChar();
      ADD_FAILURE() << "no error";
    } catch (const StreamReadError& e) {
      EXPECT_EQ(e.offset(), 0);
      EXPECT_THAT(e.what(), HasSubstr("at most one"));
    }
    EXPECT_EQ(reader.position(), 0);
  }
}

// ---- floats ---------------------------------------------------------------

TEST(ValueStream, FloatsAreWrittenAsExtended) {
  // Floats are tagged 0x05 and stored in the ten-byte extended form; 1.0 gives significand
  // 0x8000000000000000 followed by exponent FF 3F.
  ValueWriter writer;
  writer.writeFloat(1.0);
  EXPECT_EQ(hex(writer.data()),
            hex(bytes({0x05, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x80, 0xFF, 0x3F})));
}

TEST(ValueStream, FloatsRoundTripBitExactly) {
  // The list includes a signalling NaN and a negative NaN with a payload, and both must survive
  // writeFloat and readFloat through the extended form unchanged.
  const double values[] = {0.0,
                           -0.0,
                           1.0,
                           -1e-300,
                           -744.5e3,
                           std::numeric_limits<double>::denorm_min(),
                           std::numeric_limits<double>::max(),
                           -std::numeric_limits<double>::infinity(),
                           std::bit_cast<double>(std::uint64_t{0x7FF0000000000001}),
                           std::bit_cast<double>(std::uint64_t{0xFFF800000000ABCD})};
  ValueWriter writer;
  for (double v : values) writer.writeFloat(v);
  ValueReader reader(writer.data());
  for (double v : values) EXPECT_EQ(bitsOf(reader.readFloat()), bitsOf(v)) << v;
  EXPECT_TRUE(reader.atEnd());
}

TEST(ValueStream, FloatReadAcceptsDoublesAndIntegers) {
  // 0x15 precedes an eight-byte little-endian double. The integer tags are accepted too and
  // converted, down to INT32_MIN, which a double holds exactly.
  const QByteArray stored = bytes({0x15, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0xF8, 0xBF,  // -1.5
                                   0x02, 0xF9,                                            // -7
                                   0x03, 0x00, 0x01,                                      // 256
                                   0x04, 0x00, 0x00, 0x00, 0x80});  // INT32_MIN
  ValueReader reader(stored);
  EXPECT_EQ(reader.readFloat(), -1.5);
  EXPECT_EQ(reader.readFloat(), -7.0);
  EXPECT_EQ(reader.readFloat(), 256.0);
  EXPECT_EQ(reader.readFloat(), -2147483648.0);
  EXPECT_TRUE(reader.atEnd());
}

// ---- lists, raw blocks, a file header ---------------------------------------

TEST(ValueStream, FileHeaderAndLists) {
  // Untagged magic, three strings in one-byte-length form, then a list holding -1 and an empty
  // nested list. 0x01 opens a list and 0x00 closes it, so the tail reads 01 02 FF 01 00 00.
  const QByteArray expected =
      bytes({0x56, 0x4C, 0x4D, 0x30, 0x06, 0x08, 0x4B, 0x41, 0x50, 0x52, 0x41, 0x44, 0x4B, 0x41,
             0x06, 0x08, 0x34, 0x2E, 0x30, 0x20, 0x42, 0x45, 0x54, 0x41, 0x06, 0x0A, 0x4E, 0x6F,
             0x20, 0x63, 0x6F, 0x6D, 0x6D, 0x65, 0x6E, 0x74, 0x01, 0x02, 0xFF, 0x01, 0x00, 0x00});
  ValueWriter writer;
  writer.writeRaw("VLM0");
  writer.writeString(u"KAPRADKA");
  writer.writeString(u"4.0 BETA");
  writer.writeString(u"No comment");
  writer.writeListStart();
  writer.writeInteger(-1);
  writer.writeListStart();
  writer.writeListEnd();
  writer.writeListEnd();
  EXPECT_EQ(hex(writer.data()), hex(expected));

  ValueReader reader(expected);
  EXPECT_EQ(reader.readRaw(4), QByteArrayView("VLM0"));
  EXPECT_EQ(reader.readString(), u"KAPRADKA");
  EXPECT_EQ(reader.readString(), u"4.0 BETA");
  EXPECT_EQ(reader.readString(), u"No comment");
  EXPECT_EQ(reader.peekTag(), ValueTag::ListStart);
  reader.readListStart();
  // peekListEnd looks at the next tag without consuming it and is true only for the 0x00 list end.
  EXPECT_FALSE(reader.peekListEnd());
  EXPECT_EQ(reader.readInteger(), -1);
  reader.readListStart();
  EXPECT_TRUE(reader.peekListEnd());
  reader.readListEnd();
  reader.readListEnd();
  EXPECT_TRUE(reader.atEnd());
  // position() counts the bytes consumed, so at the end it equals the data size.
  EXPECT_EQ(reader.position(), expected.size());
}

TEST(ValueStream, RawBlocksAreUntagged) {
  ValueWriter writer;
  // A raw double is its eight IEEE bytes, little-endian, with no tag, and an empty raw block
  // writes nothing; -0.0 differs from 0.0 only in its last byte, 0x80.
  writer.writeRawDouble(1.0);
  writer.writeRaw(QByteArrayView());
  writer.writeRawDouble(-0.0);
  writer.writeRaw(bytes({0xAB}));
  EXPECT_EQ(hex(writer.data()),
            hex(bytes({0, 0, 0, 0, 0, 0, 0xF0, 0x3F, 0, 0, 0, 0, 0, 0, 0, 0x80, 0xAB})));
  ValueReader reader(writer.data());
  EXPECT_EQ(bitsOf(reader.readRawDouble()), bitsOf(1.0));
  EXPECT_EQ(bitsOf(reader.readRawDouble()), bitsOf(-0.0));
  EXPECT_EQ(reader.readRaw(0).size(), 0);
  EXPECT_EQ(reader.readRaw(1), QByteArrayView(bytes({0xAB})));
  EXPECT_TRUE(reader.atEnd());
}

TEST(ValueStream, TakeDataEmptiesTheWriter) {
  ValueWriter writer;
  writer.writeInteger(1);
  // takeData hands over the bytes and leaves the writer empty, so the next write starts fresh
  // instead of appending.
  const QByteArray first = writer.takeData();
  writer.writeInteger(2);
  EXPECT_EQ(hex(first), hex(bytes({0x02, 0x01})));
  EXPECT_EQ(hex(writer.data()), hex(bytes({0x02, 0x02})));
}

// ---- hostile input --------------------------------------------------------

using ReadFunction = std::function<void(ValueReader&)>;

// Each read paired with the tags it must accept: float also takes the three integer tags and the
// 0x15 double, and char takes the same four tags as string.
struct Reader {
  const char* name;
  ReadFunction read;
  std::vector<int> acceptedTags;
};

const Reader kReaders[] = {
    {"list start", [](ValueReader& r) { r.readListStart(); }, {0x01}},
    {"list end", [](ValueReader& r) { r.readListEnd(); }, {0x00}},
    {"integer", [](ValueReader& r) { r.readInteger(); }, {0x02, 0x03, 0x04}},
    {"float", [](ValueReader& r) { r.readFloat(); }, {0x02, 0x03, 0x04, 0x05, 0x15}},
    {"string", [](ValueReader& r) { r.readString(); }, {0x06, 0x0C, 0x12, 0x14}},
    {"char", [](ValueReader& r) { r.readChar(); }, {0x06, 0x0C, 0x12, 0x14}},
};

TEST(ValueStreamHostile, EachReadAcceptsExactlyItsTags) {
  for (const Reader& r : kReaders) {
    for (int tag = 0; tag < 256; ++tag) {
      SCOPED_TRACE(std::string(r.name) + " tag " + std::to_string(tag));
      // Zero bytes after the tag: a valid body (zero lengths) for every form.
      const QByteArray stored = bytes({0x02, 0x01, tag}) + QByteArray(16, '\0');
      ValueReader reader(stored);
      // Consuming the leading integer first puts the value at offset 2, so an error that reported
      // offset 0 would be caught.
      reader.readInteger();
      const bool accepted =
          std::find(r.acceptedTags.begin(), r.acceptedTags.end(), tag) != r.acceptedTags.end();
      try {
        r.read(reader);
        EXPECT_TRUE(accepted);
        // A successful read must have consumed at least the tag.
        EXPECT_GT(reader.position(), 2);
      } catch (const StreamReadError& e) {
        EXPECT_FALSE(accepted) << e.what();
        EXPECT_EQ(e.offset(), 2);
        // A rejected tag leaves the reader at the value's start.
        EXPECT_EQ(reader.position(), 2);
        EXPECT_THAT(e.what(), HasSubstr("expected"));
      }
    }
  }
}

TEST(ValueStreamHostile, EveryTruncationFailsAtTheCutValue) {
  // One value of every form, with the offset where each begins.
  ValueWriter writer;
  std::vector<qsizetype> starts;
  std::vector<ReadFunction> reads;
  // add records where each value begins before writing it, so starts[i] is the start of value i.
  // The push after the loop supplies starts[i + 1] for the last value as well.
  auto add = [&](const std::function<void()>& write, ReadFunction read) {
    starts.push_back(writer.size());
    write();
    reads.push_back(std::move(read));
  };
  add([&] { writer.writeRaw("VLM0"); }, [](ValueReader& r) { EXPECT_EQ(r.readRaw(4), "VLM0"); });
  add([&] { writer.writeListStart(); }, [](ValueReader& r) { r.readListStart(); });
  add([&] { writer.writeInteger(-5); }, [](ValueReader& r) { EXPECT_EQ(r.readInteger(), -5); });
  add([&] { writer.writeInteger(1000); }, [](ValueReader& r) { EXPECT_EQ(r.readInteger(), 1000); });
  add([&] { writer.writeInteger(-100000); },
      [](ValueReader& r) { EXPECT_EQ(r.readInteger(), -100000); });
  add([&] { writer.writeFloat(0.25); }, [](ValueReader& r) { EXPECT_EQ(r.readFloat(), 0.25); });
  add([&] { writer.writeString(u"abc"); },
      [](ValueReader& r) { EXPECT_EQ(r.readString(), u"abc"); });
  const QString longText(300, QChar(u'q'));
  add([&] { writer.writeString(longText); },
      [&](ValueReader& r) { EXPECT_EQ(r.readString(), longText); });
  add([&] { writer.writeString(u"Obálka"); },
      [](ValueReader& r) { EXPECT_EQ(r.readString(), u"Obálka"); });
  add([&] { writer.writeString(u"Москва"); },
      [](ValueReader& r) { EXPECT_EQ(r.readString(), u"Москва"); });
  add([&] { writer.writeChar(u'ž'); }, [](ValueReader& r) { EXPECT_EQ(r.readChar(), u'ž'); });
  add([&] { writer.writeRawDouble(2.5); },
      [](ValueReader& r) { EXPECT_EQ(r.readRawDouble(), 2.5); });
  add([&] { writer.writeListEnd(); }, [](ValueReader& r) { r.readListEnd(); });
  const QByteArray full = writer.data();
  starts.push_back(full.size());

  for (qsizetype length = 0; length <= full.size(); ++length) {
    SCOPED_TRACE(length);
    // Every prefix from empty to full is tried, and the reads run in order until one lacks bytes.
    ValueReader reader(QByteArrayView(full).first(length));
    std::size_t i = 0;
    try {
      for (; i < reads.size(); ++i) reads[i](reader);
      // Reaching this point without an error is allowed only for the full data.
      EXPECT_EQ(length, full.size());
      EXPECT_TRUE(reader.atEnd());
    } catch (const StreamReadError& e) {
      // The first value that does not fit is the one reported, and the
      // reader stays at its start.
      ASSERT_LT(i, reads.size());
      EXPECT_LE(starts[i], length);
      // The failing value is the one whose span holds the cut, starts[i] <= length < starts[i +
      // 1]. At length 0 the four-byte raw read fails at offset 0; at length 4 the list start fails
      // at offset 4.
      EXPECT_GT(starts[i + 1], length);
      EXPECT_EQ(e.offset(), starts[i]) << e.what();
      EXPECT_EQ(reader.position(), starts[i]);
    }
  }
}

TEST(ValueStreamHostile, LengthsBeyondTheDataAreRejectedBeforeAllocation) {
  // Each case pairs a malformed value with the read that meets it and the exact detail text
  // expected.
  const struct {
    const char* name;
    QByteArray value;
    ReadFunction read;
    // Lengths are compared with the bytes remaining before any buffer is made. UTF-16 counts are
    // doubled without wrapping: 0xFFFFFFFF units become 8589934590 bytes, beyond any 32-bit
    // figure.
    const char* message;
  } cases[] = {
      {"8-bit string, 4-byte length", bytes({0x0C, 0xFF, 0xFF, 0xFF, 0xFF, 0x41, 0x41}),
       [](ValueReader& r) { r.readString(); },
       "string length 4294967295 exceeds the 2 bytes remaining"},
      {"UTF-8 string", bytes({0x14, 0xFF, 0xFF, 0xFF, 0xFF}),
       [](ValueReader& r) { r.readString(); },
       "string length 4294967295 exceeds the 0 bytes remaining"},
      {"UTF-16 count that doubles past 32 bits", bytes({0x12, 0xFF, 0xFF, 0xFF, 0x7F, 0x41, 0x41}),
       [](ValueReader& r) { r.readString(); },
       "string length 2147483647 UTF-16 code units (4294967294 bytes) exceeds the 2 bytes "
       "remaining"},
      {"largest UTF-16 count", bytes({0x12, 0xFF, 0xFF, 0xFF, 0xFF}),
       [](ValueReader& r) { r.readChar(); },
       "string length 4294967295 UTF-16 code units (8589934590 bytes) exceeds the 0 bytes "
       "remaining"},
      {"UTF-16 one byte short", bytes({0x12, 0x03, 0, 0, 0, 0x41, 0, 0x42, 0, 0x43}),
       [](ValueReader& r) { r.readString(); },
       "string length 3 UTF-16 code units (6 bytes) exceeds the 5 bytes remaining"},
      {"1-byte length", bytes({0x06, 0xFF, 0x41}), [](ValueReader& r) { r.readString(); },
       "string length 255 exceeds the 1 bytes remaining"},
      {"cut-off length field", bytes({0x0C, 0x01, 0x00}), [](ValueReader& r) { r.readString(); },
       "length of string (tag 0x0C) needs 4 bytes, only 2 remain"},
      {"cut-off integer", bytes({0x04, 0x01, 0x02}), [](ValueReader& r) { r.readInteger(); },
       "integer (tag 0x04) needs 4 bytes, only 2 remain"},
      {"cut-off float", bytes({0x05, 0, 0, 0, 0, 0, 0, 0, 0x80, 0xFF}),
       [](ValueReader& r) { r.readFloat(); }, "float (tag 0x05) needs 10 bytes, only 9 remain"},
      {"raw block", bytes({0x01, 0x02, 0x03}), [](ValueReader& r) { r.readRawDouble(); },
       "raw block of 8 bytes exceeds the 3 bytes remaining"},
      {"negative raw block", bytes({0x01}), [](ValueReader& r) { r.readRaw(-1); },
       "raw block of -1 bytes exceeds the 1 bytes remaining"},
      {"unknown tag", bytes({0x07, 0x00}), [](ValueReader& r) { r.readString(); },
       "expected a string, found unknown tag 0x07"},
      {"wrong kind", bytes({0x05, 0x00}), [](ValueReader& r) { r.readInteger(); },
       "expected an integer, found float (tag 0x05)"},
      {"end of data", QByteArray(), [](ValueReader& r) { r.readFloat(); },
       "unexpected end of data where a float was expected"},
      {"peek at the end", QByteArray(), [](ValueReader& r) { r.peekListEnd(); },
       "unexpected end of data where a value or list end was expected"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Behind a valid value, so that the offset is not trivially zero.
    const QByteArray stored = bytes({0x03, 0x34, 0x12}) + c.value;
    ValueReader reader(stored);
    // 03 34 12 is 0x1234 in two little-endian bytes, so the bad value starts at offset 3.
    EXPECT_EQ(reader.readInteger(), 0x1234);
    try {
      c.read(reader);
      ADD_FAILURE() << "no error";
    } catch (const StreamReadError& e) {
      EXPECT_EQ(e.offset(), 3);
      // what() puts the offset in front of the detail, and detail() gives the detail alone.
      EXPECT_EQ(std::string(e.what()), std::string("offset 3: ") + c.message);
      EXPECT_STREQ(e.detail(), c.message);
    }
    // Every failure, including the peek at the end of data, leaves the position at the bad value.
    EXPECT_EQ(reader.position(), 3);
  }
}

}  // namespace
}  // namespace velmo
