#pragma once
// The values a model file is made of: list markers, integers, floats, strings
// and characters, each a tag byte followed by its little-endian body, plus
// untagged raw blocks. ValueWriter produces them, ValueReader takes them
// apart again. The reader is written for files from anywhere: every length
// is checked against what is left before anything is allocated, and the
// first problem ends reading with a StreamReadError that names the offset.

#include <QByteArray>
#include <QByteArrayView>
#include <QChar>
#include <QString>
#include <QStringView>

#include <array>
#include <cstdint>
#include <stdexcept>
#include <string>
#include <utility>

namespace velmo {

// The tag byte in front of every value. Only the writer's forms and the
// reader's accepted forms are named; any other byte is an error where a value
// is expected.
enum class ValueTag : std::uint8_t {
  ListEnd = 0x00,
  ListStart = 0x01,
  Int8 = 0x02,
  Int16 = 0x03,
  Int32 = 0x04,
  Extended = 0x05,     // 80-bit extended float
  ShortAscii = 0x06,   // 8-bit text, 1-byte length
  LongAscii = 0x0C,    // 8-bit text, 4-byte length
  Utf16String = 0x12,  // 4-byte count of UTF-16 code units, then UTF-16LE
  Utf8String = 0x14,   // 4-byte byte length, then UTF-8
  Double = 0x15,       // 8-byte IEEE double (read only)
};

// An IEEE 754 80-bit extended value as stored: a 64-bit significand with an
// explicit integer bit, then sign and 15-bit exponent (bias 16383).
//
// fromDouble is exact for every double (subnormals, signed zeros,
// infinities; a NaN keeps its sign, quiet bit and payload). toDouble rounds
// to nearest, ties to even, and saturates to infinity or flushes to a signed
// zero / subnormal as the rounded value demands. Encodings no double
// converter of ours writes are read by their arithmetic value
// significand × 2^(exponent − 16446), with exponent 0 counting as 1: that
// covers denormals and pseudo-denormals, and turns unnormals (integer bit
// clear, exponent non-zero) into the number they spell instead of rejecting
// them. With the maximum exponent, an integer bit that is clear (pseudo-
// infinity, pseudo-NaN) reads as a quiet NaN; a real NaN keeps the top 52
// bits of its fraction and is made quiet if that leaves no payload.
struct Extended80 {
  static constexpr std::size_t kByteSize = 10;
  using Bytes = std::array<std::uint8_t, kByteSize>;

  std::uint64_t significand = 0;
  std::uint16_t signExponent = 0;

  static Extended80 fromDouble(double value) noexcept;
  double toDouble() const noexcept;

  static Extended80 fromBytes(const Bytes& bytes) noexcept;
  Bytes toBytes() const noexcept;

  bool operator==(const Extended80&) const = default;
};

// A malformed or truncated stream. what() is "offset N: detail"; offset() is
// the byte offset of the value (or raw block) that could not be read.
class StreamReadError : public std::runtime_error {
 public:
  StreamReadError(qsizetype offset, const std::string& detail);

  qsizetype offset() const noexcept { return offset_; }
  // The message without the "offset N: " prefix.
  const char* detail() const noexcept { return what() + prefixLength_; }

 private:
  qsizetype offset_;
  std::size_t prefixLength_;
};

// Appends values to an in-memory buffer that grows geometrically, so writing
// a model of tens of megabytes costs amortised constant time per value. The
// caller takes the bytes with takeData() and writes them out in one go.
class ValueWriter {
 public:
  ValueWriter() = default;

  // Room for bytes in all, so that a large output is not copied as it grows.
  void reserve(qsizetype bytes);

  void writeListStart();
  void writeListEnd();
  // The shortest of the 1-, 2- and 4-byte forms that holds the value.
  void writeInteger(std::int32_t value);
  // Tag 0x05 and the exact 80-bit form of the value.
  void writeFloat(double value);
  // The form follows from the UTF-8 length: shorter than twice the UTF-16
  // length → 8-bit form for pure ASCII (1-byte length up to 255 bytes), UTF-8
  // form otherwise; else UTF-16. Text with an unpaired surrogate has no UTF-8
  // form and is always written as UTF-16, so it reads back unchanged.
  // Throws std::length_error for text whose length does not fit 32 bits.
  void writeString(QStringView text);
  void writeChar(QChar c);
  // Untagged bytes, e.g. coordinate records and the magic.
  void writeRaw(QByteArrayView bytes);
  // An untagged 8-byte little-endian double.
  void writeRawDouble(double value);

  const QByteArray& data() const {
    trim();
    return buffer_;
  }
  qsizetype size() const noexcept { return size_; }
  // Hands over the bytes written so far and leaves the writer empty.
  QByteArray takeData() {
    trim();
    size_ = 0;
    return std::exchange(buffer_, QByteArray());
  }

 private:
  // Room for count more bytes. The buffer runs ahead of what was written
  // (size_) and is cut to it when the bytes are handed out, so a value costs
  // no resize of its own.
  char* append(qsizetype count) {
    const qsizetype old = size_;
    if (old + count > buffer_.size()) grow(old + count);
    size_ = old + count;
    return buffer_.data() + old;
  }
  void grow(qsizetype needed);
  void adviseLargePages();
  void trim() const {
    if (buffer_.size() != size_) buffer_.resize(size_);
  }
  void appendTag(ValueTag tag);
  void appendLength(qsizetype length);

  mutable QByteArray buffer_;
  qsizetype size_ = 0;
};

// Reads values from bytes it does not own: the viewed data must outlive the
// reader. A read that fails throws StreamReadError and leaves the position
// at the start of the value, so position() still says where the problem is.
class ValueReader {
 public:
  explicit ValueReader(QByteArrayView data) noexcept : data_(data) {}
  // A temporary would be gone before the first read.
  explicit ValueReader(QByteArray&&) = delete;

  qsizetype position() const noexcept { return pos_; }
  qsizetype size() const noexcept { return data_.size(); }
  qsizetype remaining() const noexcept { return data_.size() - pos_; }
  bool atEnd() const noexcept { return pos_ >= data_.size(); }

  // The tag of the next value without consuming it. At the end of the data
  // these throw: every list in a stream is closed, so running out while
  // looking for the next value or the list end is an error.
  ValueTag peekTag() const;
  bool peekListEnd() const;

  void readListStart();
  void readListEnd();
  // Accepts all three integer widths.
  std::int32_t readInteger();
  // Accepts the 80-bit and the 8-byte form and any integer.
  double readFloat();
  // Accepts the 8-bit forms (bytes read as Windows-1250, the code page of
  // the machines that write them; the five bytes without a character there
  // read as their C1 controls, so every byte maps to one character and
  // nothing is lost), UTF-16 and UTF-8. Invalid UTF-8 is an
  // error rather than replacement characters: the writer never produces it,
  // so it means damage.
  QString readString();
  // A string of at most one UTF-16 code unit; the empty string reads as
  // U+0000.
  QChar readChar();
  // The next count untagged bytes, as a view into the input.
  QByteArrayView readRaw(qsizetype count);
  double readRawDouble();

 private:
  QByteArrayView data_;
  qsizetype pos_ = 0;
};

}  // namespace velmo
