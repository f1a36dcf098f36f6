#pragma once
// The character level of the framework's XML documents: which encoding a
// file is in, how text is escaped for it, what counts as an XML name.
//
// Reading: a byte-order mark or the encoding the declaration names decides;
// a document that names none (or one this system cannot decode) is UTF-8
// when its bytes are valid UTF-8 and Windows-1250 otherwise, so files of
// older installations, which wrote Windows-1250 whatever their declaration
// said, still read as they were meant. Writing: the encoding the document's
// declaration names; every character that encoding cannot hold is written as
// a character reference.

#include <QByteArray>
#include <QByteArrayView>
#include <QString>
#include <QStringView>

#include <optional>

namespace velmo::xml {

enum class Encoding {
  Utf8,
  Windows1250,
  Latin1,
  Ascii,
  Utf16LE,
  Utf16BE,
  // Another encoding the platform's codecs know, by name.
  Other,
};

// The encoding a name denotes (case-insensitive: "UTF-8", "windows-1250",
// "cp1250", "ISO-8859-1", "US-ASCII", "UTF-16", ...); Other for a name the
// platform's codecs know, nullopt for an unknown name.
std::optional<Encoding> encodingFromName(QStringView name);

// The pseudo-attributes of an XML declaration ‹<?xml version="1.0" ...?>›.
struct XmlDeclaration {
  QString version;
  QString encoding;    // empty when not given
  QString standalone;  // empty when not given
};
// The declaration when text is exactly one well-formed XML declaration
// (version 1.x, then optionally encoding and standalone, in that order).
std::optional<XmlDeclaration> parseDeclaration(QStringView text);

// Source bytes decoded to text, and how.
struct DecodedSource {
  QString text;
  Encoding encoding = Encoding::Utf8;
  QString encodingName;  // as used for decoding
  // The declaration named an encoding that could not be used (unknown, or
  // UTF-8 with invalid bytes); the fallback was taken.
  bool fellBack = false;
};
DecodedSource decodeSource(QByteArrayView bytes);

bool isValidUtf8(QByteArrayView bytes);

// XML 1.0 (fifth edition) names; ':' is allowed anywhere a name character
// is, as the well-formedness rules without namespaces allow.
bool isNameStartChar(char32_t c);
bool isNameChar(char32_t c);
bool isXmlName(QStringView name);
// Characters an XML 1.0 document may contain at all (directly or as a
// reference): tab, line feed, carriage return, U+0020-U+D7FF,
// U+E000-U+FFFD, U+10000-U+10FFFF.
bool isXmlChar(char32_t c);

// Appends text escaped for one encoding: markup characters as entity
// references, characters the encoding cannot hold as "&#N;". Characters no
// XML document may contain (most C0 controls, unpaired surrogates, U+FFFE,
// U+FFFF) become U+FFFD; the number replaced is added to *replaced.
class Escaper {
 public:
  explicit Escaper(Encoding encoding, const QString& otherName = {});
  Encoding encoding() const { return encoding_; }
  bool canHold(char32_t c) const;

  // Character data: "&", "<", ">" and carriage returns are escaped. With
  // referenceWhitespace, blanks, tabs and line feeds are written as
  // references too, so that a text of white space alone survives reading.
  void appendText(QString& out, QStringView text, bool referenceWhitespace, int* replaced) const;
  // A double-quoted attribute value: also '"', tabs and line ends, which a
  // reader would otherwise normalise to blanks.
  void appendAttribute(QString& out, QStringView value, int* replaced) const;

 private:
  void appendChar(QString& out, char32_t c, int* replaced) const;
  Encoding encoding_;
  QString otherName_;
};

// Text escaped for the encoding, as bytes; false (and error set) when the
// encoding cannot be written.
bool encodeText(QStringView text, Encoding encoding, const QString& otherName, QByteArray& out,
                QString* error);

// Reads a regular file of at most limit bytes, growing the buffer only as
// data arrives. False (why set, in Czech for the user) when the file is
// missing, not a regular file, larger than limit or unreadable.
bool readFileBounded(const QString& path, qint64 limit, QByteArray& out, QString* why);

// The five predefined references: StrToXML replaces ", &, ', < and > by
// &quot; &amp; &apos; &lt; &gt;; XMLToStr replaces those references (names
// compared case-insensitively) by their characters.
QString StrToXML(const QString& text);
QString XMLToStr(const QString& text);

}  // namespace velmo::xml
