#pragma once
// Windows-1250 (Central European) text, the encoding of the framework's XML
// documents and of INI files written by older installations. Bytes below 0x80
// are ASCII; 0x80-0xFF come from an own table, so the result never depends on
// which codecs the platform happens to ship.

#include <QByteArray>
#include <QByteArrayView>
#include <QString>

namespace velmo {

// What the five bytes without a character in Windows-1250 (0x81, 0x83, 0x88,
// 0x90, 0x98) decode to.
enum class Cp1250Undefined {
  // U+FFFD: the text shows that something was lost.
  ReplacementCharacter,
  // The C1 control of the same value (U+0081 ...). Invisible, but
  // toCp1250 maps these five back to their bytes, so a file rewritten from
  // its decoded text keeps even those bytes.
  ControlCharacter,
};

QString fromCp1250(QByteArrayView bytes,
                   Cp1250Undefined undefined = Cp1250Undefined::ReplacementCharacter);

// Characters without a Windows-1250 byte become "?" (one per character, also
// for characters outside the Basic Multilingual Plane). ok (when given) is
// set to false when that happened, true otherwise.
QByteArray toCp1250(const QString& text, bool* ok = nullptr);

// The character of one byte; U+FFFD for the five undefined bytes.
char16_t cp1250ToUnicode(unsigned char byte);

}  // namespace velmo
