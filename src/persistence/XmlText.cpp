/*
 * Turns XML source bytes into text, and text back into bytes, for one encoding. decodeSource picks
 * the encoding from a byte-order mark, from the declaration read by declaredEncoding and
 * parseDeclaration, or by testing the bytes with isValidUtf8, and falls back to Windows-1250. For
 * writing, an Escaper built for the target encoding turns markup characters, and characters the
 * encoding cannot hold, into references; encodeText then converts the escaped text. For
 * Windows-1250 both use the cp1250Bytes table, so encodeText fails only on characters the Escaper
 * would have referenced. readFileBounded supplies the bytes.
 */
#include "persistence/XmlText.h"

#include "framework/Cp1250.h"

#include <QFile>
#include <QFileInfo>
#include <QStringDecoder>
#include <QStringEncoder>

#include <array>
#include <cstring>
#include <memory>

namespace velmo::xml {

namespace {

bool equalsIgnoringCase(QStringView a, const char* b) {
  return a.compare(QLatin1String(b), Qt::CaseInsensitive) == 0;
}

// Characters to Windows-1250 bytes: 0 for a character without one (NUL
// itself never reaches the table: it is no XML character).
const std::array<unsigned char, 65536>& cp1250Bytes() {
  // Built once on first use and kept on the heap for the program's life. Codes below 0x80 map to
  // themselves. Each higher byte that cp1250ToUnicode maps to a character other than U+FFFD is
  // entered under that character.
  static const std::unique_ptr<std::array<unsigned char, 65536>> table = [] {
    auto t = std::make_unique<std::array<unsigned char, 65536>>();
    t->fill(0);
    for (int c = 1; c < 0x80; ++c) (*t)[static_cast<size_t>(c)] = static_cast<unsigned char>(c);
    for (int b = 0x80; b < 0x100; ++b) {
      const char16_t c = cp1250ToUnicode(static_cast<unsigned char>(b));
      if (c != 0xFFFD) (*t)[c] = static_cast<unsigned char>(b);
    }
    return t;
  }();
  return *table;
}

bool isBlank(char16_t c) {
  return c == u' ' || c == u'\t' || c == u'\n' || c == u'\r';
}

// The value of pseudo-attribute `name` at pos of a declaration's text,
// advancing pos; nullopt when the text there is not name="..." or
// name='...'.
std::optional<QString> pseudoAttribute(QStringView text, qsizetype& pos, const char* name) {
  const QLatin1String wanted(name);
  qsizetype p = pos;
  // Only an exact, case-sensitive match of the name starts a pseudo-attribute; blanks may surround
  // the '='.
  if (!text.sliced(p).startsWith(wanted)) return std::nullopt;
  p += wanted.size();
  while (p < text.size() && isBlank(text[p].unicode())) ++p;
  if (p >= text.size() || text[p] != u'=') return std::nullopt;
  ++p;
  while (p < text.size() && isBlank(text[p].unicode())) ++p;
  if (p >= text.size() || (text[p] != u'"' && text[p] != u'\'')) return std::nullopt;
  const QChar quote = text[p];
  // The value runs to the next matching quote and no escape is recognised inside it, so ‹'a"b'›
  // yields ‹a"b›.
  const qsizetype end = text.indexOf(quote, p + 1);
  if (end < 0) return std::nullopt;
  QString value = text.sliced(p + 1, end - p - 1).toString();
  // pos moves only on success, so a failed attempt leaves the caller's position unchanged.
  pos = end + 1;
  return value;
}

bool isEncodingName(QStringView s) {
  if (s.isEmpty()) return false;
  const auto letter = [](QChar c) { return (c >= u'A' && c <= u'Z') || (c >= u'a' && c <= u'z'); };
  // A name must start with an ASCII letter and go on with letters, digits, '.', '_' or '-':
  // ‹ISO-8859-1› passes, ‹8859› does not.
  if (!letter(s[0])) return false;
  for (QChar c : s) {
    if (!letter(c) && !(c >= u'0' && c <= u'9') && c != u'.' && c != u'_' && c != u'-') {
      return false;
    }
  }
  return true;
}

// The encoding named by the declaration at the start of an ASCII-compatible
// source; empty when there is no declaration or it names none.
QString declaredEncoding(QByteArrayView bytes) {
  if (!bytes.startsWith("<?xml")) return {};
  // Only the first 1024 bytes are searched for the end of the declaration, so a longer or
  // unterminated declaration yields no encoding.
  const qsizetype end = bytes.first(std::min<qsizetype>(bytes.size(), 1024)).indexOf("?>");
  if (end < 0) return {};
  // Latin-1 keeps every byte as one character, which is enough because only ASCII names are looked
  // for.
  const QString text = QString::fromLatin1(bytes.first(end + 2));
  const auto declaration = parseDeclaration(text);
  if (declaration) return declaration->encoding;
  // A declaration this system would not write may still name its encoding.
  const qsizetype at = text.indexOf(QLatin1String("encoding"));
  if (at < 0) return {};
  qsizetype pos = at;
  return pseudoAttribute(text, pos, "encoding").value_or(QString());
}

QString fromOther(QByteArrayView bytes, const QString& name, bool* ok) {
  // Decoding is stateless. ok is false both for a name the platform does not know and for bytes
  // that fail to decode.
  QStringDecoder decoder(name.toLatin1().constData(), QStringConverter::Flag::Stateless);
  if (!decoder.isValid()) {
    *ok = false;
    return {};
  }
  QString text = decoder.decode(bytes);
  *ok = !decoder.hasError();
  return text;
}

bool asciiCompatible(const QString& name) {
  QStringEncoder encoder(name.toLatin1().constData());
  if (!encoder.isValid()) return false;
  // The encoding is accepted for writing only if it turns this ASCII markup into the same bytes
  // ASCII would, because encodeText writes such text with toLatin1.
  const QByteArray probe = encoder.encode(QStringLiteral("<?xml a=\"1\"?>"));
  return probe == QByteArrayView("<?xml a=\"1\"?>");
}

void appendReference(QString& out, char32_t c) {
  out += QStringLiteral("&#");
  // The code point is written in decimal, so U+00A0 becomes ‹&#160;›.
  out += QString::number(static_cast<uint32_t>(c));
  out += u';';
}

}  // namespace

std::optional<Encoding> encodingFromName(QStringView name) {
  if (name.isEmpty()) return std::nullopt;
  if (equalsIgnoringCase(name, "UTF-8") || equalsIgnoringCase(name, "UTF8")) return Encoding::Utf8;
  if (equalsIgnoringCase(name, "windows-1250") || equalsIgnoringCase(name, "cp1250") ||
      equalsIgnoringCase(name, "x-cp1250")) {
    return Encoding::Windows1250;
  }
  if (equalsIgnoringCase(name, "ISO-8859-1") || equalsIgnoringCase(name, "latin1") ||
      equalsIgnoringCase(name, "ISO_8859-1") || equalsIgnoringCase(name, "latin-1")) {
    return Encoding::Latin1;
  }
  if (equalsIgnoringCase(name, "US-ASCII") || equalsIgnoringCase(name, "ASCII")) {
    return Encoding::Ascii;
  }
  // UTF-16 named without a byte order is taken as little-endian.
  if (equalsIgnoringCase(name, "UTF-16") || equalsIgnoringCase(name, "UTF-16LE")) {
    return Encoding::Utf16LE;
  }
  if (equalsIgnoringCase(name, "UTF-16BE")) return Encoding::Utf16BE;
  // Well-known names are matched first. Any other name must look like an encoding name before the
  // platform's codecs are asked, and a name they do not know yields nullopt.
  if (!isEncodingName(name)) return std::nullopt;
  const QStringDecoder decoder(name.toLatin1().constData());
  if (decoder.isValid()) return Encoding::Other;
  return std::nullopt;
}

std::optional<XmlDeclaration> parseDeclaration(QStringView text) {
  if (!text.startsWith(QLatin1String("<?xml")) || !text.endsWith(QLatin1String("?>"))) {
    return std::nullopt;
  }
  // The body is what lies between the five characters of ‹<?xml› and the two of ‹?>›.
  const QStringView body = text.sliced(5, text.size() - 7);
  qsizetype pos = 0;
  const auto blanks = [&] {
    const qsizetype from = pos;
    while (pos < body.size() && isBlank(body[pos].unicode())) ++pos;
    return pos > from;
  };
  XmlDeclaration d;
  // At least one blank must follow ‹<?xml›, so ‹<?xmlversion=...› is rejected.
  if (!blanks()) return std::nullopt;
  auto version = pseudoAttribute(body, pos, "version");
  // The version must be ‹1.› followed by at least one digit: ‹1.0› and ‹1.10› pass, while ‹1.› and
  // ‹2.0› fail.
  if (!version || version->size() < 3 || !version->startsWith(QLatin1String("1."))) {
    return std::nullopt;
  }
  for (qsizetype i = 2; i < version->size(); ++i) {
    // isDigit also accepts non-ASCII digits, and all of those lie above '9', so the two tests
    // together admit only 0–9.
    if (!version->at(i).isDigit() || version->at(i).unicode() > u'9') return std::nullopt;
  }
  d.version = *version;
  bool sep = blanks();
  // Each later pseudo-attribute counts only after a blank and in the fixed order encoding, then
  // standalone. Text out of that order is left over and fails the final check.
  if (sep && pos < body.size() && body.sliced(pos).startsWith(QLatin1String("encoding"))) {
    auto encoding = pseudoAttribute(body, pos, "encoding");
    if (!encoding || !isEncodingName(*encoding)) return std::nullopt;
    d.encoding = *encoding;
    sep = blanks();
  }
  if (sep && pos < body.size() && body.sliced(pos).startsWith(QLatin1String("standalone"))) {
    auto standalone = pseudoAttribute(body, pos, "standalone");
    if (!standalone || (*standalone != u"yes" && *standalone != u"no")) return std::nullopt;
    d.standalone = *standalone;
    blanks();
  }
  // Anything left unparsed, such as an unknown pseudo-attribute, rejects the whole declaration.
  if (pos != body.size()) return std::nullopt;
  return d;
}

bool isValidUtf8(QByteArrayView bytes) {
  const auto* p = reinterpret_cast<const unsigned char*>(bytes.data());
  const auto* end = p + bytes.size();
  while (p < end) {
    // Runs of ASCII, eight bytes at a time.
    while (end - p >= 8) {
      // Eight bytes are copied at once through memcpy, which avoids an unaligned read. Any byte
      // with its top bit set ends this fast path.
      uint64_t word;
      std::memcpy(&word, p, 8);
      if ((word & 0x8080808080808080ull) != 0) break;
      p += 8;
    }
    if (p >= end) break;
    const unsigned char b = *p;
    if (b < 0x80) {
      ++p;
      continue;
    }
    int extra;
    char32_t min;
    char32_t c;
    // The lead byte gives the number of continuation bytes, the smallest code point that length
    // may encode, and its own payload bits. The final else rejects 0x80–0xBF as lead bytes, along
    // with 0xF8 and above.
    if ((b & 0xE0) == 0xC0) {
      extra = 1;
      min = 0x80;
      c = b & 0x1F;
    } else if ((b & 0xF0) == 0xE0) {
      extra = 2;
      min = 0x800;
      c = b & 0x0F;
    } else if ((b & 0xF8) == 0xF0) {
      extra = 3;
      min = 0x10000;
      c = b & 0x07;
    } else {
      return false;
    }
    // The lead byte and extra more must fit before end: with one byte left and extra 1, end - p is
    // 1 and the sequence is truncated.
    if (end - p <= extra) return false;
    for (int k = 1; k <= extra; ++k) {
      if ((p[k] & 0xC0) != 0x80) return false;
      c = (c << 6) | (p[k] & 0x3F);
    }
    // Overlong forms, values above U+10FFFF and surrogates are refused. C3 A9 gives 0xE9, which is
    // at least 0x80 and passes; C0 80 gives 0, below 0x80, and fails.
    if (c < min || c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF)) return false;
    p += extra + 1;
  }
  return true;
}

DecodedSource decodeSource(QByteArrayView bytes) {
  DecodedSource out;
  // A UTF-8 byte-order mark settles the encoding, and the mark itself is dropped from the text.
  if (bytes.startsWith("\xEF\xBB\xBF")) {
    out.encoding = Encoding::Utf8;
    out.encodingName = QStringLiteral("UTF-8");
    out.text = QString::fromUtf8(bytes.sliced(3));
    return out;
  }
  // Without a mark, a ‹<?› encoded as UTF-16 is recognised by its zero bytes; little-endian puts
  // the low byte first.
  const bool le = bytes.startsWith("\xFF\xFE") || bytes.startsWith(QByteArrayView("<\0?\0", 4));
  const bool be = bytes.startsWith("\xFE\xFF") || bytes.startsWith(QByteArrayView("\0<\0?", 4));
  if (le || be) {
    QStringDecoder decoder(le ? QStringConverter::Utf16LE : QStringConverter::Utf16BE);
    // Only a real mark is skipped; the ‹<?› of a source without a mark belongs to the text.
    const qsizetype skip = bytes.startsWith("\xFF\xFE") || bytes.startsWith("\xFE\xFF") ? 2 : 0;
    out.text = decoder.decode(bytes.sliced(skip));
    out.encoding = le ? Encoding::Utf16LE : Encoding::Utf16BE;
    out.encodingName = le ? QStringLiteral("UTF-16LE") : QStringLiteral("UTF-16BE");
    return out;
  }
  // The declaration is read as ASCII-compatible bytes, because the UTF-16 cases have already
  // returned above.
  const QString declared = declaredEncoding(bytes);
  const std::optional<Encoding> named = encodingFromName(declared);
  const auto guess = [&] {
    if (isValidUtf8(bytes)) {
      out.encoding = Encoding::Utf8;
      out.encodingName = QStringLiteral("UTF-8");
      out.text = QString::fromUtf8(bytes);
    } else {
      out.encoding = Encoding::Windows1250;
      out.encodingName = QStringLiteral("windows-1250");
      out.text = fromCp1250(bytes);
    }
  };
  if (!named) {
    // fellBack marks a declaration that named something unusable; a source with no declaration at
    // all is a plain guess.
    out.fellBack = !declared.isEmpty();
    guess();
    return out;
  }
  switch (*named) {
    case Encoding::Utf8:
      if (isValidUtf8(bytes)) {
        out.encoding = Encoding::Utf8;
        out.encodingName = QStringLiteral("UTF-8");
        out.text = QString::fromUtf8(bytes);
      } else {
        // Older installations wrote Windows-1250 under any declaration.
        out.fellBack = true;
        out.encoding = Encoding::Windows1250;
        out.encodingName = QStringLiteral("windows-1250");
        out.text = fromCp1250(bytes);
      }
      return out;
    case Encoding::Windows1250:
      out.encoding = Encoding::Windows1250;
      out.encodingName = QStringLiteral("windows-1250");
      out.text = fromCp1250(bytes);
      return out;
    case Encoding::Latin1:
      out.encoding = Encoding::Latin1;
      out.encodingName = QStringLiteral("ISO-8859-1");
      out.text = QString::fromLatin1(bytes);
      return out;
    case Encoding::Ascii:
      // Bytes beyond ASCII under an ASCII declaration: the older writers'
      // Windows-1250.
      out.encoding = Encoding::Windows1250;
      out.encodingName = QStringLiteral("windows-1250");
      out.text = fromCp1250(bytes);
      return out;
    case Encoding::Utf16LE:
    case Encoding::Utf16BE:
      // UTF-16 without a byte-order mark and ASCII-looking bytes: the
      // declaration cannot be right.
      out.fellBack = true;
      guess();
      return out;
    case Encoding::Other: {
      bool ok = false;
      // An encoding the codecs know, but that fails on these bytes, is treated like an unknown
      // one.
      QString text = fromOther(bytes, declared, &ok);
      if (!ok) {
        out.fellBack = true;
        guess();
        return out;
      }
      out.encoding = Encoding::Other;
      out.encodingName = declared;
      out.text = std::move(text);
      return out;
    }
  }
  // Every enumerator returns inside the switch, so this only covers a value outside the
  // enumeration.
  guess();
  return out;
}

bool isNameStartChar(char32_t c) {
  if (c < 0x80) {
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == '_' || c == ':';
  }
  return (c >= 0xC0 && c <= 0xD6) || (c >= 0xD8 && c <= 0xF6) || (c >= 0xF8 && c <= 0x2FF) ||
         (c >= 0x370 && c <= 0x37D) || (c >= 0x37F && c <= 0x1FFF) ||
         (c >= 0x200C && c <= 0x200D) || (c >= 0x2070 && c <= 0x218F) ||
         (c >= 0x2C00 && c <= 0x2FEF) || (c >= 0x3001 && c <= 0xD7FF) ||
         (c >= 0xF900 && c <= 0xFDCF) || (c >= 0xFDF0 && c <= 0xFFFD) ||
         (c >= 0x10000 && c <= 0xEFFFF);
}

bool isNameChar(char32_t c) {
  if (isNameStartChar(c)) return true;
  return c == '-' || c == '.' || (c >= '0' && c <= '9') || c == 0xB7 ||
         (c >= 0x300 && c <= 0x36F) || (c >= 0x203F && c <= 0x2040);
}

bool isXmlName(QStringView name) {
  if (name.isEmpty()) return false;
  bool first = true;
  for (qsizetype i = 0; i < name.size(); ++i) {
    char32_t c = name[i].unicode();
    // A valid surrogate pair is judged as one code point; an unpaired surrogate makes the name
    // invalid.
    if (QChar::isHighSurrogate(c) && i + 1 < name.size() && name[i + 1].isLowSurrogate()) {
      c = QChar::surrogateToUcs4(name[i], name[i + 1]);
      ++i;
    } else if (QChar::isSurrogate(c)) {
      return false;
    }
    // The first code point must be a start character and every later one a name character: ‹a-1›
    // passes, ‹-a› fails.
    if (first ? !isNameStartChar(c) : !isNameChar(c)) return false;
    first = false;
  }
  return true;
}

bool isXmlChar(char32_t c) {
  return c == 0x9 || c == 0xA || c == 0xD || (c >= 0x20 && c <= 0xD7FF) ||
         (c >= 0xE000 && c <= 0xFFFD) || (c >= 0x10000 && c <= 0x10FFFF);
}

Escaper::Escaper(Encoding encoding, const QString& otherName)
    : encoding_(encoding), otherName_(otherName) {}

bool Escaper::canHold(char32_t c) const {
  switch (encoding_) {
    case Encoding::Utf8:
    case Encoding::Utf16LE:
    case Encoding::Utf16BE:
      return true;
    case Encoding::Windows1250:
      // A table entry of 0 means the character has no Windows-1250 byte.
      return c < 0x10000 && cp1250Bytes()[c] != 0;
    case Encoding::Latin1:
      return c < 0x100;
    case Encoding::Ascii:
    // Other is limited to ASCII because encodeText writes it with toLatin1, after checking that
    // the encoding is ASCII-compatible.
    case Encoding::Other:
      return c < 0x80;
  }
  return false;
}

void Escaper::appendChar(QString& out, char32_t c, int* replaced) const {
  // A forbidden character is counted and replaced first, and the replacement then passes the same
  // test: under ASCII, U+0001 comes out as ‹&#65533;›.
  if (!isXmlChar(c)) {
    if (replaced) ++*replaced;
    c = 0xFFFD;
  }
  if (!canHold(c)) {
    appendReference(out, c);
  } else if (c >= 0x10000) {
    out += QChar(QChar::highSurrogate(c));
    out += QChar(QChar::lowSurrogate(c));
  } else {
    out += QChar(static_cast<char16_t>(c));
  }
}

void Escaper::appendText(QString& out, QStringView text, bool referenceWhitespace,
                         int* replaced) const {
  const qsizetype n = text.size();
  qsizetype plainFrom = 0;
  // Runs that need no escaping are copied in one piece once the next escaped character or the end
  // is reached.
  const auto flushPlain = [&](qsizetype to) {
    if (to > plainFrom) out += text.sliced(plainFrom, to - plainFrom);
  };
  for (qsizetype i = 0; i < n; ++i) {
    const char16_t u = text[i].unicode();
    // The common case: printable ASCII that needs nothing.
    if (u >= 0x20 && u < 0x7F && u != u'&' && u != u'<' && u != u'>' &&
        !(referenceWhitespace && u == u' ')) {
      continue;
    }
    flushPlain(i);
    // plainFrom moves past the character handled now, so the next flush does not copy it again.
    plainFrom = i + 1;
    switch (u) {
      case u'&':
        out += QStringLiteral("&amp;");
        continue;
      case u'<':
        out += QStringLiteral("&lt;");
        continue;
      case u'>':
        out += QStringLiteral("&gt;");
        continue;
      case u'\r':
        // A carriage return always becomes a reference, because an XML reader's end-of-line
        // handling would otherwise turn it into a line feed.
        out += QStringLiteral("&#13;");
        continue;
      case u' ':
      case u'\t':
      case u'\n':
        if (referenceWhitespace) {
          appendReference(out, u);
        } else {
          out += QChar(u);
        }
        continue;
      default:
        break;
    }
    char32_t c = u;
    // A pair is passed on as one code point, so a character outside the target encoding becomes a
    // single reference; plainFrom also skips the low half.
    if (QChar::isHighSurrogate(u) && i + 1 < n && text[i + 1].isLowSurrogate()) {
      c = QChar::surrogateToUcs4(u, text[i + 1].unicode());
      ++i;
      plainFrom = i + 1;
    }
    appendChar(out, c, replaced);
  }
  flushPlain(n);
}

void Escaper::appendAttribute(QString& out, QStringView value, int* replaced) const {
  const qsizetype n = value.size();
  qsizetype plainFrom = 0;
  const auto flushPlain = [&](qsizetype to) {
    if (to > plainFrom) out += value.sliced(plainFrom, to - plainFrom);
  };
  for (qsizetype i = 0; i < n; ++i) {
    const char16_t u = value[i].unicode();
    // Unlike appendText, blanks stay literal here and '"' is escaped, because the value is written
    // in double quotes.
    if (u >= 0x20 && u < 0x7F && u != u'&' && u != u'<' && u != u'>' && u != u'"') continue;
    flushPlain(i);
    plainFrom = i + 1;
    switch (u) {
      case u'&':
        out += QStringLiteral("&amp;");
        continue;
      case u'<':
        out += QStringLiteral("&lt;");
        continue;
      case u'>':
        out += QStringLiteral("&gt;");
        continue;
      case u'"':
        out += QStringLiteral("&quot;");
        continue;
      case u'\t':
      case u'\n':
      case u'\r':
        // Tab, line feed and carriage return become references, because attribute-value
        // normalisation would turn them into blanks.
        appendReference(out, u);
        continue;
      default:
        break;
    }
    char32_t c = u;
    if (QChar::isHighSurrogate(u) && i + 1 < n && value[i + 1].isLowSurrogate()) {
      c = QChar::surrogateToUcs4(u, value[i + 1].unicode());
      ++i;
      plainFrom = i + 1;
    }
    appendChar(out, c, replaced);
  }
  flushPlain(n);
}

bool encodeText(QStringView text, Encoding encoding, const QString& otherName, QByteArray& out,
                QString* error) {
  switch (encoding) {
    case Encoding::Utf8:
      out += text.toUtf8();
      return true;
    case Encoding::Windows1250: {
      const auto& table = cp1250Bytes();
      const qsizetype start = out.size();
      // The output grows by one byte per UTF-16 unit. A surrogate has no table entry, so a
      // supplementary character left unescaped fails below.
      out.resize(start + text.size());
      char* dst = out.data() + start;
      for (const QChar c : text) {
        const unsigned char b = table[c.unicode()];
        // Escaping left only characters the table holds; anything else is
        // a fault of the caller and must not pass unnoticed.
        if (b == 0) {
          // out is cut back to its length before the call, so no partial bytes remain.
          out.resize(start);
          if (error)
            *error = QStringLiteral("character U+%1 has no Windows-1250 byte")
                         .arg(c.unicode(), 4, 16, QChar(u'0'));
          return false;
        }
        *dst++ = static_cast<char>(b);
      }
      return true;
    }
    case Encoding::Latin1:
    case Encoding::Ascii:
      // toLatin1 is exact only for text escaped for these encodings, where every character is
      // below 0x100 (Latin-1) or 0x80 (ASCII).
      out += text.toLatin1();
      return true;
    case Encoding::Utf16LE:
    case Encoding::Utf16BE: {
      QStringEncoder encoder(encoding == Encoding::Utf16LE ? QStringConverter::Utf16LE
                                                           : QStringConverter::Utf16BE);
      out += QByteArray(encoder.encode(text));
      return true;
    }
    case Encoding::Other:
      if (!asciiCompatible(otherName)) {
        if (error) *error = QStringLiteral("encoding %1 cannot be written").arg(otherName);
        return false;
      }
      out += text.toLatin1();
      return true;
  }
  return false;
}

bool readFileBounded(const QString& path, qint64 limit, QByteArray& out, QString* why) {
  const auto fail = [why](const QString& text) {
    if (why) *why = text;
    return false;
  };
  out.clear();
  const QFileInfo info(path);
  if (path.isEmpty() || !info.exists()) return fail(QStringLiteral("soubor neexistuje"));
  // A pipe or a device would block or never end.
  if (!info.isFile()) return fail(QStringLiteral("není to obyčejný soubor"));
  const QString tooLarge = QStringLiteral("soubor je větší než %1 bajtů").arg(limit);
  // A file already known to be too large is rejected before any buffer is allocated.
  if (info.size() > limit) return fail(tooLarge);
  QFile file(path);
  if (!file.open(QIODevice::ReadOnly)) return fail(file.errorString());
  constexpr qint64 kChunk = qint64(1) << 20;
  while (true) {
    const qsizetype at = out.size();
    // The reads ask for at most limit + 1 bytes in all, so a file that grew after the size check
    // is caught. With limit 10, the first read asks for 11; if 11 arrive, the next asks for none,
    // and the size test below fails.
    const qint64 want = std::min<qint64>(kChunk, limit + 1 - at);
    if (want <= 0) break;
    out.resize(at + want);
    const qint64 got = file.read(out.data() + at, want);
    if (got < 0) {
      out.clear();
      return fail(file.errorString());
    }
    // The buffer is cut back to what actually arrived; a read of 0 bytes means end of file.
    out.resize(at + got);
    if (got == 0) break;
  }
  if (out.size() > limit) {
    out.clear();
    return fail(tooLarge);
  }
  return true;
}

QString StrToXML(const QString& text) {
  QString out;
  out.reserve(text.size());
  // Unlike Escaper, this also escapes apostrophes and leaves control and non-ASCII characters
  // untouched.
  for (const QChar c : text) {
    switch (c.unicode()) {
      case u'"':
        out += QStringLiteral("&quot;");
        break;
      case u'&':
        out += QStringLiteral("&amp;");
        break;
      case u'\'':
        out += QStringLiteral("&apos;");
        break;
      case u'<':
        out += QStringLiteral("&lt;");
        break;
      case u'>':
        out += QStringLiteral("&gt;");
        break;
      default:
        out += c;
    }
  }
  return out;
}

QString XMLToStr(const QString& text) {
  static const std::array<std::pair<const char*, char16_t>, 5> kReferences = {{
      {"&quot;", u'"'},
      {"&amp;", u'&'},
      {"&apos;", u'\''},
      {"&lt;", u'<'},
      {"&gt;", u'>'},
  }};
  QString out;
  out.reserve(text.size());
  qsizetype i = 0;
  while (i < text.size()) {
    if (text[i] == u'&') {
      bool matched = false;
      for (const auto& [reference, c] : kReferences) {
        const QLatin1String r(reference);
        // Names match case-insensitively, so ‹&AMP;› becomes ‹&›. A numeric or unknown reference,
        // or a lone '&', is copied unchanged.
        if (QStringView(text).sliced(i).startsWith(r, Qt::CaseInsensitive)) {
          out += QChar(c);
          i += r.size();
          matched = true;
          break;
        }
      }
      if (matched) continue;
    }
    out += text[i];
    ++i;
  }
  return out;
}

}  // namespace velmo::xml
