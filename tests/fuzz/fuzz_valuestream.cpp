// Reads arbitrary bytes the way the model loader meets them: a 4-byte magic,
// then values, each read by the reader its tag calls for, until the first
// error. Besides the sanitizers' findings it checks that errors are reported
// where the reader stands, that every read moves forward within the input,
// and that each value read survives being written and read again.

#include "persistence/ValueStream.h"

#include <QByteArray>
#include <QByteArrayView>
#include <QString>

#include <algorithm>
#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>

namespace {

using velmo::StreamReadError;
using velmo::ValueReader;
using velmo::ValueTag;
using velmo::ValueWriter;

void check(bool condition, const char* what) {
  if (!condition) {
    std::fprintf(stderr, "fuzz_valuestream: %s\n", what);
    std::abort();
  }
}

void readAndRewriteString(ValueReader& reader) {
  // A character is a string of at most one code unit: readChar must agree
  // with readString on the same bytes.
  ValueReader asChar = reader;
  const QString text = reader.readString();
  try {
    const QChar c = asChar.readChar();
    check(text.size() <= 1, "readChar accepted a longer string");
    check(c == (text.isEmpty() ? QChar() : text.front()), "readChar differs from readString");
    check(asChar.position() == reader.position(), "readChar stopped elsewhere");
  } catch (const StreamReadError&) {
    check(text.size() > 1, "readChar rejected a string readString accepted");
  }

  ValueWriter writer;
  writer.writeString(text);
  ValueReader again(writer.data());
  check(again.readString() == text && again.atEnd(), "string does not survive a rewrite");
}

void readOneValue(ValueReader& reader) {
  switch (reader.peekTag()) {
    case ValueTag::ListStart:
      reader.readListStart();
      return;
    case ValueTag::ListEnd:
      reader.readListEnd();
      return;
    case ValueTag::Int8:
    case ValueTag::Int16:
    case ValueTag::Int32: {
      const qsizetype start = reader.position();
      const std::int32_t value = reader.readInteger();
      ValueWriter writer;
      writer.writeInteger(value);
      check(writer.size() <= reader.position() - start, "integer rewritten longer than read");
      ValueReader again(writer.data());
      check(again.readInteger() == value, "integer does not survive a rewrite");
      return;
    }
    case ValueTag::Extended:
    case ValueTag::Double: {
      const double value = reader.readFloat();
      ValueWriter writer;
      writer.writeFloat(value);
      ValueReader again(writer.data());
      check(std::bit_cast<std::uint64_t>(again.readFloat()) == std::bit_cast<std::uint64_t>(value),
            "float does not survive a rewrite");
      return;
    }
    case ValueTag::ShortAscii:
    case ValueTag::LongAscii:
    case ValueTag::Utf16String:
    case ValueTag::Utf8String:
      readAndRewriteString(reader);
      return;
  }
  // An unknown tag: no typed read may accept it.
  ValueReader probe = reader;
  try {
    probe.readFloat();
  } catch (const StreamReadError&) {
    try {
      probe.readString();
    } catch (const StreamReadError&) {
      reader.readInteger();  // throws as well and ends the input
    }
  }
  check(false, "an unknown tag was accepted");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const QByteArrayView input(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size));
  ValueReader reader(input);
  try {
    reader.readRaw(std::min<qsizetype>(4, reader.remaining()));
    while (!reader.atEnd()) {
      const qsizetype before = reader.position();
      readOneValue(reader);
      check(reader.position() > before && reader.position() <= reader.size(),
            "a read did not move forward within the input");
    }
  } catch (const StreamReadError& error) {
    check(error.offset() == reader.position(), "error offset is not where the reader stands");
    check(error.offset() >= 0 && error.offset() < reader.size(), "error offset outside the input");
  }
  return 0;
}
