/*
 * Converts between Windows-1250 bytes and UTF-16 text using a built-in table for the upper 128
 * bytes. Decoding indexes that table directly. Encoding uses a second table that is built from the
 * first and sorted by character at compile time, then searches it with a binary search. A
 * static_assert checks that no character appears under two bytes, so the search always has exactly
 * one answer.
 */
#include "framework/Cp1250.h"

#include <algorithm>
#include <array>
#include <utility>

namespace velmo {

namespace {

// 0 marks the five bytes that have no character.
// clang-format off
constexpr std::array<char16_t, 128> kHighHalf = {
    // 0x80
    0x20AC, 0x0000, 0x201A, 0x0000, 0x201E, 0x2026, 0x2020, 0x2021,
    0x0000, 0x2030, 0x0160, 0x2039, 0x015A, 0x0164, 0x017D, 0x0179,
    // 0x90
    0x0000, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014,
    0x0000, 0x2122, 0x0161, 0x203A, 0x015B, 0x0165, 0x017E, 0x017A,
    // 0xA0
    0x00A0, 0x02C7, 0x02D8, 0x0141, 0x00A4, 0x0104, 0x00A6, 0x00A7,
    0x00A8, 0x00A9, 0x015E, 0x00AB, 0x00AC, 0x00AD, 0x00AE, 0x017B,
    // 0xB0
    0x00B0, 0x00B1, 0x02DB, 0x0142, 0x00B4, 0x00B5, 0x00B6, 0x00B7,
    0x00B8, 0x0105, 0x015F, 0x00BB, 0x013D, 0x02DD, 0x013E, 0x017C,
    // 0xC0
    0x0154, 0x00C1, 0x00C2, 0x0102, 0x00C4, 0x0139, 0x0106, 0x00C7,
    0x010C, 0x00C9, 0x0118, 0x00CB, 0x011A, 0x00CD, 0x00CE, 0x010E,
    // 0xD0
    0x0110, 0x0143, 0x0147, 0x00D3, 0x00D4, 0x0150, 0x00D6, 0x00D7,
    0x0158, 0x016E, 0x00DA, 0x0170, 0x00DC, 0x00DD, 0x0162, 0x00DF,
    // 0xE0
    0x0155, 0x00E1, 0x00E2, 0x0103, 0x00E4, 0x013A, 0x0107, 0x00E7,
    0x010D, 0x00E9, 0x0119, 0x00EB, 0x011B, 0x00ED, 0x00EE, 0x010F,
    // 0xF0
    0x0111, 0x0144, 0x0148, 0x00F3, 0x00F4, 0x0151, 0x00F6, 0x00F7,
    0x0159, 0x016F, 0x00FA, 0x0171, 0x00FC, 0x00FD, 0x0163, 0x02D9,
};
// clang-format on

struct Reverse {
  char16_t unicode;
  unsigned char byte;
};

// The encoding direction, sorted by character for a binary search. The five
// undefined bytes map from their C1 controls (see Cp1250Undefined).
constexpr std::array<Reverse, 128> makeReverse() {
  // Every one of the 128 high bytes gets an entry, so each defined character and each of the five
  // undefined bytes can be encoded back.
  std::array<Reverse, 128> table{};
  for (std::size_t i = 0; i < kHighHalf.size(); ++i) {
    const auto byte = static_cast<unsigned char>(0x80 + i);
    // A zero entry marks an undefined byte. That byte is keyed by the char16_t of the same value,
    // so byte 0x81 is found from U+0081. This is how ControlCharacter decoding survives a round
    // trip through toCp1250.
    const char16_t c = kHighHalf[i] != 0 ? kHighHalf[i] : char16_t(byte);
    table[i] = Reverse{c, byte};
  }
  // std::sort is constexpr in C++20, so this runs during compilation. The ascending order by
  // unicode is what lower_bound in encodeOne depends on.
  std::sort(table.begin(), table.end(),
            [](const Reverse& a, const Reverse& b) { return a.unicode < b.unicode; });
  return table;
}

constexpr std::array<Reverse, 128> kReverse = makeReverse();

constexpr bool reverseIsStrictlySorted() {
  for (std::size_t i = 1; i < kReverse.size(); ++i) {
    if (kReverse[i - 1].unicode >= kReverse[i].unicode) return false;
  }
  return true;
}
static_assert(reverseIsStrictlySorted(), "a character appears twice in the table");

// 0 when the character has no byte.
unsigned char encodeOne(char16_t c) {
  // ASCII, including U+0000, maps to itself. So a returned 0 means "no byte" only when c itself is
  // not 0, and toCp1250 tests exactly that.
  if (c < 0x80) return static_cast<unsigned char>(c);
  const auto it = std::lower_bound(kReverse.begin(), kReverse.end(), c,
                                   [](const Reverse& r, char16_t v) { return r.unicode < v; });
  // lower_bound stops at the first entry not below c, and only an exact match counts. For example,
  // a character between two keys lands on the larger key and yields 0.
  return it != kReverse.end() && it->unicode == c ? it->byte : 0;
}

}  // namespace

char16_t cp1250ToUnicode(unsigned char byte) {
  if (byte < 0x80) return byte;
  const char16_t c = kHighHalf[byte - 0x80];
  // Only the five zero entries reach the replacement character.
  return c != 0 ? c : char16_t(0xFFFD);
}

QString fromCp1250(QByteArrayView bytes, Cp1250Undefined undefined) {
  // Each byte becomes exactly one UTF-16 unit, so the output length equals the input length and
  // the loop writes every unit of the uninitialized buffer.
  QString out(bytes.size(), Qt::Uninitialized);
  auto* dst = reinterpret_cast<char16_t*>(out.data());
  for (const char b : bytes) {
    const auto byte = static_cast<unsigned char>(b);
    char16_t c = cp1250ToUnicode(byte);
    // cp1250ToUnicode returns U+FFFD only for the five undefined bytes. This re-maps just those to
    // the control character of the same value.
    if (c == 0xFFFD && undefined == Cp1250Undefined::ControlCharacter) c = byte;
    *dst++ = c;
  }
  return out;
}

QByteArray toCp1250(const QString& text, bool* ok) {
  QByteArray out;
  // One byte per UTF-16 unit at most, because a surrogate pair is two units but produces a single
  // "?".
  out.reserve(text.size());
  bool allMapped = true;
  const qsizetype n = text.size();
  for (qsizetype i = 0; i < n; ++i) {
    const char16_t c = text.at(i).unicode();
    const unsigned char byte = encodeOne(c);
    // A zero from encodeOne is a failure unless the character was U+0000 itself, which encodes to
    // the byte 0.
    if (byte != 0 || c == 0) {
      out.append(static_cast<char>(byte));
      continue;
    }
    allMapped = false;
    out.append('?');
    // One "?" per character, not per UTF-16 unit.
    if (QChar::isHighSurrogate(c) && i + 1 < n && text.at(i + 1).isLowSurrogate()) ++i;
  }
  if (ok) *ok = allMapped;
  return out;
}

}  // namespace velmo
