#include "persistence/ValueStream.h"

#include "framework/BulkMemory.h"
#include "framework/Cp1250.h"

#include <QStringDecoder>
#include <QtEndian>

#include <algorithm>
#include <bit>
#include <cstring>
#include <limits>
#include <string_view>

namespace velmo {

namespace {

constexpr std::uint64_t kIntegerBit = std::uint64_t{1} << 63;
constexpr std::uint64_t kDoubleFractionMask = (std::uint64_t{1} << 52) - 1;
constexpr std::uint64_t kDoubleExponentMask = std::uint64_t{0x7FF} << 52;
constexpr std::uint64_t kDoubleQuietBit = std::uint64_t{1} << 51;
constexpr std::uint64_t kDoubleSignBit = std::uint64_t{1} << 63;
constexpr int kExtendedBias = 16383;
constexpr int kDoubleBias = 1023;
constexpr std::uint16_t kExtendedMaxExponent = 0x7FFF;

// Drops the low `shift` bits of a normalised significand (top bit set),
// rounding to nearest with ties to even. shift is 11…64.
std::uint64_t roundOff(std::uint64_t significand, int shift) noexcept {
  if (shift == 64) {
    // Everything is dropped: the result is 1 above one half, 0 at a tie
    // (0 is even) — below a half cannot happen for a normalised value.
    return significand > kIntegerBit ? 1 : 0;
  }
  std::uint64_t kept = significand >> shift;
  const std::uint64_t rest = significand & ((std::uint64_t{1} << shift) - 1);
  const std::uint64_t half = std::uint64_t{1} << (shift - 1);
  if (rest > half || (rest == half && (kept & 1) != 0)) ++kept;
  return kept;
}

std::string hexByte(std::uint8_t byte) {
  constexpr char kDigits[] = "0123456789ABCDEF";
  return std::string{'0', 'x', kDigits[byte >> 4], kDigits[byte & 0xF]};
}

std::string describeTag(std::uint8_t tag) {
  switch (static_cast<ValueTag>(tag)) {
    case ValueTag::ListEnd:
      return "list end (tag 0x00)";
    case ValueTag::ListStart:
      return "list start (tag 0x01)";
    case ValueTag::Int8:
    case ValueTag::Int16:
    case ValueTag::Int32:
      return "integer (tag " + hexByte(tag) + ")";
    case ValueTag::Extended:
    case ValueTag::Double:
      return "float (tag " + hexByte(tag) + ")";
    case ValueTag::ShortAscii:
    case ValueTag::LongAscii:
    case ValueTag::Utf16String:
    case ValueTag::Utf8String:
      return "string (tag " + hexByte(tag) + ")";
  }
  return "unknown tag " + hexByte(tag);
}

// The 8-bit string forms hold text in the code page of the machine that
// wrote the file: Windows-1250 on the Czech Windows machines the files come
// from. The five bytes without a character there decode to their C1
// controls, as Windows itself decodes them, so nothing is lost.
QString eightBit(const char* bytes, qsizetype count) {
  return fromCp1250(QByteArrayView(bytes, count), Cp1250Undefined::ControlCharacter);
}

// Reads one value from a private position, so that a failure anywhere in the
// value leaves the reader where the value began. Every error is reported at
// that start offset.
class Cursor {
 public:
  Cursor(QByteArrayView data, qsizetype position) noexcept
      : data_(data), start_(position), pos_(position) {}

  qsizetype position() const noexcept { return pos_; }
  qsizetype remaining() const noexcept { return data_.size() - pos_; }

  [[noreturn]] void fail(const std::string& detail) const { throw StreamReadError(start_, detail); }

  std::uint8_t tag(const char* expected) {
    if (remaining() <= 0)
      fail(std::string("unexpected end of data where ") + expected + " was expected");
    return static_cast<std::uint8_t>(data_[pos_++]);
  }

  [[noreturn]] void wrongTag(std::uint8_t found, const char* expected) const {
    fail(std::string("expected ") + expected + ", found " + describeTag(found));
  }

  // The next `count` bytes of the body of a value with this tag (or of its
  // length field). The message is only built on failure: this runs for
  // every value of a file.
  const char* body(qsizetype count, std::uint8_t tag, bool lengthField = false) {
    if (count > remaining()) {
      fail((lengthField ? "length of " : "") + describeTag(tag) + " needs " +
           std::to_string(count) + " bytes, only " + std::to_string(remaining()) + " remain");
    }
    const char* bytes = data_.data() + pos_;
    pos_ += count;
    return bytes;
  }

  // A string length read from the stream, in units of `unitSize` bytes:
  // checked in 64 bits against the bytes that remain before anyone
  // allocates for it.
  qsizetype payload(std::uint64_t length, std::uint64_t unitSize) {
    const std::uint64_t bytes = length * unitSize;  // length < 2^32, unitSize ≤ 2: no overflow
    if (bytes > static_cast<std::uint64_t>(remaining())) {
      std::string what = "string length " + std::to_string(length);
      if (unitSize != 1) what += " UTF-16 code units (" + std::to_string(bytes) + " bytes)";
      fail(what + " exceeds the " + std::to_string(remaining()) + " bytes remaining");
    }
    return static_cast<qsizetype>(bytes);
  }

  std::uint32_t length32(std::uint8_t tag) {
    return qFromLittleEndian<std::uint32_t>(body(4, tag, true));
  }

  std::int32_t integerBody(std::uint8_t tag) {
    switch (static_cast<ValueTag>(tag)) {
      case ValueTag::Int8:
        return static_cast<std::int8_t>(*body(1, tag));
      case ValueTag::Int16:
        return qFromLittleEndian<std::int16_t>(body(2, tag));
      case ValueTag::Int32:
        return qFromLittleEndian<std::int32_t>(body(4, tag));
      default:
        wrongTag(tag, "an integer");
    }
  }

  QString stringBody(std::uint8_t tag) {
    switch (static_cast<ValueTag>(tag)) {
      case ValueTag::ShortAscii: {
        const auto length = static_cast<std::uint8_t>(*body(1, tag, true));
        const qsizetype bytes = payload(length, 1);
        return eightBit(body(bytes, tag), bytes);
      }
      case ValueTag::LongAscii: {
        const qsizetype bytes = payload(length32(tag), 1);
        return eightBit(body(bytes, tag), bytes);
      }
      case ValueTag::Utf16String: {
        const std::uint32_t units = length32(tag);
        const qsizetype bytes = payload(units, 2);
        const char* utf16 = body(bytes, tag);
        if (units == 0) return QString();
        QString text(static_cast<qsizetype>(units), Qt::Uninitialized);
        qFromLittleEndian<char16_t>(utf16, units, text.data());
        return text;
      }
      case ValueTag::Utf8String: {
        const qsizetype bytes = payload(length32(tag), 1);
        const char* utf8 = body(bytes, tag);
        // Stateless makes a sequence cut off at the end an error; an initial
        // byte-order mark is a character of the text, not a marker.
        QStringDecoder decoder(
            QStringConverter::Utf8,
            QStringConverter::Flag::Stateless | QStringConverter::Flag::ConvertInitialBom);
        QString text = decoder.decode(QByteArrayView(utf8, bytes));
        if (decoder.hasError()) fail("string (tag 0x14) is not valid UTF-8");
        return text;
      }
      default:
        wrongTag(tag, "a string");
    }
  }

 private:
  QByteArrayView data_;
  qsizetype start_;
  qsizetype pos_;
};

}  // namespace

// ---- Extended80 ----------------------------------------------------------

Extended80 Extended80::fromDouble(double value) noexcept {
  const auto bits = std::bit_cast<std::uint64_t>(value);
  const std::uint16_t sign = (bits & kDoubleSignBit) != 0 ? 0x8000 : 0;
  const auto exponent = static_cast<int>((bits & kDoubleExponentMask) >> 52);
  const std::uint64_t fraction = bits & kDoubleFractionMask;
  if (exponent == 0x7FF) {
    // Infinity, or a NaN whose quiet bit and payload land on the same
    // fraction bits of the wider format.
    return {kIntegerBit | (fraction << 11),
            static_cast<std::uint16_t>(sign | kExtendedMaxExponent)};
  }
  if (exponent == 0) {
    if (fraction == 0) return {0, sign};
    // Subnormal: the wider exponent range holds it normalised.
    const int shift = std::countl_zero(fraction);
    const int biased = kExtendedBias - 1074 + 63 - shift;
    return {fraction << shift, static_cast<std::uint16_t>(sign | biased)};
  }
  const int biased = exponent - kDoubleBias + kExtendedBias;
  return {kIntegerBit | (fraction << 11), static_cast<std::uint16_t>(sign | biased)};
}

double Extended80::toDouble() const noexcept {
  const std::uint64_t sign = (signExponent & 0x8000) != 0 ? kDoubleSignBit : 0;
  const int exponent = signExponent & kExtendedMaxExponent;
  if (exponent == kExtendedMaxExponent) {
    const std::uint64_t fraction = significand & ~kIntegerBit;
    if ((significand & kIntegerBit) == 0) {
      // Pseudo-infinity and pseudo-NaN: not numbers in any sense.
      return std::bit_cast<double>(sign | kDoubleExponentMask | kDoubleQuietBit);
    }
    if (fraction == 0) return std::bit_cast<double>(sign | kDoubleExponentMask);
    std::uint64_t payload = fraction >> 11;
    if (payload == 0) payload = kDoubleQuietBit;  // still a NaN, not infinity
    return std::bit_cast<double>(sign | kDoubleExponentMask | payload);
  }
  if (significand == 0) return std::bit_cast<double>(sign);

  // value = significand × 2^(max(exponent, 1) − 16383 − 63); normalise so
  // that `leading` is the binary exponent of the top set bit.
  const int leadingZeros = std::countl_zero(significand);
  const std::uint64_t normalised = significand << leadingZeros;
  const int leading = std::max(exponent, 1) - kExtendedBias - leadingZeros;
  if (leading > kDoubleBias) return std::bit_cast<double>(sign | kDoubleExponentMask);
  if (leading >= 1 - kDoubleBias) {
    // Normal range: 53 bits stay. The kept integer bit adds one to the
    // exponent field, and a carry out of rounding adds another, which turns
    // the largest values into infinity exactly when they should.
    const std::uint64_t kept = roundOff(normalised, 11);
    const auto field = static_cast<std::uint64_t>(leading + kDoubleBias - 1);
    return std::bit_cast<double>(sign | ((field << 52) + kept));
  }
  // Subnormal range: fewer bits stay; a carry into bit 52 yields the
  // smallest normal number, again through the exponent field.
  const int shift = 11 + (1 - kDoubleBias - leading);
  if (shift > 64) return std::bit_cast<double>(sign);
  return std::bit_cast<double>(sign | roundOff(normalised, shift));
}

Extended80 Extended80::fromBytes(const Bytes& bytes) noexcept {
  return {qFromLittleEndian<std::uint64_t>(bytes.data()),
          qFromLittleEndian<std::uint16_t>(bytes.data() + 8)};
}

Extended80::Bytes Extended80::toBytes() const noexcept {
  Bytes bytes{};
  qToLittleEndian(significand, bytes.data());
  qToLittleEndian(signExponent, bytes.data() + 8);
  return bytes;
}

// ---- StreamReadError -----------------------------------------------------

StreamReadError::StreamReadError(qsizetype offset, const std::string& detail)
    : std::runtime_error("offset " + std::to_string(offset) + ": " + detail),
      offset_(offset),
      prefixLength_(std::string_view(what()).size() - detail.size()) {}

// ---- ValueWriter ---------------------------------------------------------

void ValueWriter::reserve(qsizetype bytes) {
  if (bytes <= buffer_.capacity()) return;
  buffer_.reserve(bytes);
  adviseLargePages();
}

void ValueWriter::grow(qsizetype needed) {
  // Geometric growth of our own: how resize() grows is not specified. Room
  // reserved is used up before more is asked for.
  const qsizetype capacity = buffer_.capacity();
  qsizetype size = std::max({needed, 2 * buffer_.size(), qsizetype{256}});
  if (needed <= capacity) size = std::min(size, capacity);
  buffer_.resize(size);
  if (buffer_.capacity() != capacity) adviseLargePages();
}

void ValueWriter::adviseLargePages() {
  // A model of tens of megabytes written into small pages spent more on
  // making them than on writing.
  AdviseLargePages(buffer_.data(), static_cast<size_t>(buffer_.capacity()));
}

void ValueWriter::appendTag(ValueTag tag) {
  *append(1) = static_cast<char>(tag);
}

void ValueWriter::appendLength(qsizetype length) {
  if (length > static_cast<qsizetype>(std::numeric_limits<std::uint32_t>::max())) {
    throw std::length_error("a string of " + std::to_string(length) +
                            " units does not fit the 4-byte length of a model file");
  }
  qToLittleEndian(static_cast<std::uint32_t>(length), append(4));
}

void ValueWriter::writeListStart() {
  appendTag(ValueTag::ListStart);
}

void ValueWriter::writeListEnd() {
  appendTag(ValueTag::ListEnd);
}

// The tag and its value take their room together: a model file is mostly
// numbers, and each append is a bounds check and a look at the buffer.
void ValueWriter::writeInteger(std::int32_t value) {
  if (value >= std::numeric_limits<std::int8_t>::min() &&
      value <= std::numeric_limits<std::int8_t>::max()) {
    char* at = append(2);
    at[0] = static_cast<char>(ValueTag::Int8);
    at[1] = static_cast<char>(value);
  } else if (value >= std::numeric_limits<std::int16_t>::min() &&
             value <= std::numeric_limits<std::int16_t>::max()) {
    char* at = append(3);
    at[0] = static_cast<char>(ValueTag::Int16);
    qToLittleEndian(static_cast<std::int16_t>(value), at + 1);
  } else {
    char* at = append(5);
    at[0] = static_cast<char>(ValueTag::Int32);
    qToLittleEndian(value, at + 1);
  }
}

void ValueWriter::writeFloat(double value) {
  const Extended80::Bytes bytes = Extended80::fromDouble(value).toBytes();
  char* at = append(1 + static_cast<qsizetype>(Extended80::kByteSize));
  at[0] = static_cast<char>(ValueTag::Extended);
  std::memcpy(at + 1, bytes.data(), bytes.size());
}

void ValueWriter::writeString(QStringView text) {
  const qsizetype units = text.size();
  qsizetype utf8Length = 0;
  bool ascii = true;
  bool wellFormed = true;
  for (qsizetype i = 0; i < units && wellFormed; ++i) {
    const char16_t c = text[i].unicode();
    if (c < 0x80) {
      utf8Length += 1;
      continue;
    }
    ascii = false;
    if (c < 0x800) {
      utf8Length += 2;
    } else if (QChar::isHighSurrogate(c) && i + 1 < units && text[i + 1].isLowSurrogate()) {
      utf8Length += 4;
      ++i;
    } else if (QChar::isSurrogate(c)) {
      wellFormed = false;
    } else {
      utf8Length += 3;
    }
  }

  if (wellFormed && utf8Length < 2 * units) {
    if (ascii) {
      if (units <= 255) {
        appendTag(ValueTag::ShortAscii);
        *append(1) = static_cast<char>(units);
      } else {
        appendTag(ValueTag::LongAscii);
        appendLength(units);
      }
      char* out = append(units);
      for (qsizetype i = 0; i < units; ++i) out[i] = static_cast<char>(text[i].unicode());
      return;
    }
    appendTag(ValueTag::Utf8String);
    appendLength(utf8Length);
    auto* out = reinterpret_cast<unsigned char*>(append(utf8Length));
    for (qsizetype i = 0; i < units; ++i) {
      char32_t c = text[i].unicode();
      if (c < 0x80) {
        *out++ = static_cast<unsigned char>(c);
      } else if (c < 0x800) {
        *out++ = static_cast<unsigned char>(0xC0 | (c >> 6));
        *out++ = static_cast<unsigned char>(0x80 | (c & 0x3F));
      } else if (QChar::isHighSurrogate(c)) {
        // Paired: the scan above has already rejected lone surrogates.
        c = QChar::surrogateToUcs4(static_cast<char16_t>(c), text[++i].unicode());
        *out++ = static_cast<unsigned char>(0xF0 | (c >> 18));
        *out++ = static_cast<unsigned char>(0x80 | ((c >> 12) & 0x3F));
        *out++ = static_cast<unsigned char>(0x80 | ((c >> 6) & 0x3F));
        *out++ = static_cast<unsigned char>(0x80 | (c & 0x3F));
      } else {
        *out++ = static_cast<unsigned char>(0xE0 | (c >> 12));
        *out++ = static_cast<unsigned char>(0x80 | ((c >> 6) & 0x3F));
        *out++ = static_cast<unsigned char>(0x80 | (c & 0x3F));
      }
    }
    return;
  }

  appendTag(ValueTag::Utf16String);
  appendLength(units);
  // A null string has no data pointer, and copying from null is undefined
  // even for zero bytes.
  if (units > 0) qToLittleEndian<char16_t>(text.utf16(), units, append(2 * units));
}

void ValueWriter::writeChar(QChar c) {
  writeString(QStringView(&c, 1));
}

void ValueWriter::writeRaw(QByteArrayView bytes) {
  if (bytes.isEmpty()) return;
  std::memcpy(append(bytes.size()), bytes.data(), static_cast<std::size_t>(bytes.size()));
}

void ValueWriter::writeRawDouble(double value) {
  qToLittleEndian(std::bit_cast<std::uint64_t>(value), append(8));
}

// ---- ValueReader ---------------------------------------------------------

ValueTag ValueReader::peekTag() const {
  if (atEnd()) throw StreamReadError(pos_, "unexpected end of data where a value was expected");
  return static_cast<ValueTag>(data_[pos_]);
}

bool ValueReader::peekListEnd() const {
  if (atEnd()) {
    throw StreamReadError(pos_, "unexpected end of data where a value or list end was expected");
  }
  return static_cast<ValueTag>(data_[pos_]) == ValueTag::ListEnd;
}

void ValueReader::readListStart() {
  Cursor cursor(data_, pos_);
  const std::uint8_t tag = cursor.tag("a list start");
  if (tag != static_cast<std::uint8_t>(ValueTag::ListStart)) cursor.wrongTag(tag, "a list start");
  pos_ = cursor.position();
}

void ValueReader::readListEnd() {
  Cursor cursor(data_, pos_);
  const std::uint8_t tag = cursor.tag("a list end");
  if (tag != static_cast<std::uint8_t>(ValueTag::ListEnd)) cursor.wrongTag(tag, "a list end");
  pos_ = cursor.position();
}

std::int32_t ValueReader::readInteger() {
  Cursor cursor(data_, pos_);
  const std::int32_t value = cursor.integerBody(cursor.tag("an integer"));
  pos_ = cursor.position();
  return value;
}

double ValueReader::readFloat() {
  Cursor cursor(data_, pos_);
  const std::uint8_t tag = cursor.tag("a float");
  double value = 0;
  switch (static_cast<ValueTag>(tag)) {
    case ValueTag::Extended: {
      Extended80::Bytes bytes{};
      std::memcpy(bytes.data(), cursor.body(Extended80::kByteSize, tag), bytes.size());
      value = Extended80::fromBytes(bytes).toDouble();
      break;
    }
    case ValueTag::Double:
      value = std::bit_cast<double>(qFromLittleEndian<std::uint64_t>(cursor.body(8, tag)));
      break;
    case ValueTag::Int8:
    case ValueTag::Int16:
    case ValueTag::Int32:
      value = cursor.integerBody(tag);
      break;
    default:
      cursor.wrongTag(tag, "a float");
  }
  pos_ = cursor.position();
  return value;
}

QString ValueReader::readString() {
  Cursor cursor(data_, pos_);
  QString text = cursor.stringBody(cursor.tag("a string"));
  pos_ = cursor.position();
  return text;
}

QChar ValueReader::readChar() {
  Cursor cursor(data_, pos_);
  const QString text = cursor.stringBody(cursor.tag("a character"));
  if (text.size() > 1) {
    cursor.fail("a character must be a string of at most one UTF-16 code unit, this one has " +
                std::to_string(text.size()));
  }
  pos_ = cursor.position();
  return text.isEmpty() ? QChar() : text.front();
}

QByteArrayView ValueReader::readRaw(qsizetype count) {
  if (count < 0 || count > remaining()) {
    throw StreamReadError(pos_, "raw block of " + std::to_string(count) + " bytes exceeds the " +
                                    std::to_string(remaining()) + " bytes remaining");
  }
  const QByteArrayView bytes = data_.sliced(pos_, count);
  pos_ += count;
  return bytes;
}

double ValueReader::readRawDouble() {
  return std::bit_cast<double>(qFromLittleEndian<std::uint64_t>(readRaw(8).data()));
}

}  // namespace velmo
