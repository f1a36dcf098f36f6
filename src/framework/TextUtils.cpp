#include "framework/TextUtils.h"

#include "framework/Locale.h"

#include <QCoreApplication>
#include <QFileInfo>

#include <algorithm>
#include <array>
#include <charconv>
#include <cmath>
#include <limits>
#include <mutex>
#include <string>
#include <system_error>

namespace velmo {

// ---- CharSet ------------------------------------------------------------

CharSet::CharSet(std::initializer_list<char16_t> chars) {
  for (const char16_t c : chars) add(c);
}

CharSet CharSet::range(char16_t from, char16_t to) {
  CharSet set;
  for (unsigned c = from; c <= to && c < 256; ++c) set.bits_.set(c);
  return set;
}

CharSet& CharSet::add(char16_t c) {
  if (c < 256) bits_.set(c);
  return *this;
}

CharSet& CharSet::add(const CharSet& other) {
  bits_ |= other.bits_;
  return *this;
}

namespace {

constexpr QChar kNul(u'\0');

bool isBlank(QChar c) {
  return c == u' ' || c == u'\t';
}

bool isAsciiDigit(QChar c) {
  return c >= u'0' && c <= u'9';
}

int hexValue(QChar c) {
  const char16_t u = c.unicode();
  if (u >= u'0' && u <= u'9') return u - u'0';
  if (u >= u'a' && u <= u'f') return u - u'a' + 10;
  if (u >= u'A' && u <= u'F') return u - u'A' + 10;
  return -1;
}

// Text without the blanks (space, tab) on both ends.
QStringView trimBlanks(QStringView s) {
  qsizetype b = 0;
  qsizetype e = s.size();
  while (b < e && isBlank(s[b])) ++b;
  while (e > b && isBlank(s[e - 1])) --e;
  return s.sliced(b, e - b);
}

QString asciiToQString(const char* first, const char* last) {
  return QString::fromLatin1(first, last - first);
}

// Writes the decimal digits of a finite, non-zero double rounded to at most
// 15 significant digits: the shortest round-trip digits when there are no
// more than 15 of them, otherwise the value rounded to 15. Trailing zeros
// are removed. exponent: the decimal exponent of the first digit.
void significantDigits(double magnitude, std::string& digits, int& exponent) {
  std::array<char, 64> buf{};
  auto res =
      std::to_chars(buf.data(), buf.data() + buf.size(), magnitude, std::chars_format::scientific);
  const auto mantissaDigits = [&](const char* end) {
    int count = 0;
    for (const char* p = buf.data(); p != end && *p != 'e'; ++p) {
      if (*p >= '0' && *p <= '9') ++count;
    }
    return count;
  };
  if (mantissaDigits(res.ptr) > 15) {
    res = std::to_chars(buf.data(), buf.data() + buf.size(), magnitude,
                        std::chars_format::scientific, 14);
  }
  digits.clear();
  const char* p = buf.data();
  for (; p != res.ptr && *p != 'e'; ++p) {
    if (*p >= '0' && *p <= '9') digits.push_back(*p);
  }
  exponent = 0;
  if (p != res.ptr) {
    ++p;  // 'e'
    if (p != res.ptr && *p == '+') ++p;
    std::from_chars(p, res.ptr, exponent);
  }
  while (digits.size() > 1 && digits.back() == '0') digits.pop_back();
}

std::string formatInt(uint64_t magnitude) {
  std::array<char, 24> buf{};
  const auto res = std::to_chars(buf.data(), buf.data() + buf.size(), magnitude);
  return {buf.data(), res.ptr};
}

// Bounds for the padded formatters: enough for any real use, and no caller
// can ask for gigabytes of blanks by a wrong argument.
constexpr int kMaxWidth = 1024;
constexpr int kMaxPrecision = 100;

// The root directory is the process-wide setting the embedding application
// may change while workers resolve paths, hence the lock.
struct RootDirectory {
  std::mutex mutex;
  QString path;
};

RootDirectory& rootDirectoryState() {
  static RootDirectory state;
  return state;
}

QString withTrailingSeparator(QString dir) {
  if (!dir.endsWith(u'/') && !dir.endsWith(u'\\')) dir.append(u'/');
  return dir;
}

}  // namespace

// ---- number formatting --------------------------------------------------

// The general format: digits as significantDigits() gives them (at most 15
// significant, no trailing zeros). With the decimal exponent e of the first
// digit, -5 <= e < 15 prints in fixed notation ("0.00001", "123.5",
// "100000000000000"); anything else prints as mantissa, "E" and the exponent
// without leading zeros or "+" ("1E15", "1.5E-7"). Negative zero prints as
// "0"; non-finite values as "NAN", "INF" and "-INF", which parseFloat reads
// back.
QString formatFloat(double value) {
  return formatFloat(value, decimalSeparator());
}

QString formatFloat(double value, QChar decimalSeparator) {
  if (std::isnan(value)) return QStringLiteral("NAN");
  if (std::isinf(value)) return value < 0 ? QStringLiteral("-INF") : QStringLiteral("INF");
  if (value == 0) return QStringLiteral("0");

  std::string digits;
  int exponent = 0;
  significantDigits(std::fabs(value), digits, exponent);

  QString out;
  out.reserve(32);
  if (value < 0) out.append(u'-');
  const auto appendDigits = [&out](std::string_view d) {
    for (const char c : d) out.append(QLatin1Char(c));
  };
  const std::string_view d(digits);
  if (exponent >= -5 && exponent < 15) {
    if (exponent < 0) {
      out.append(u'0');
      out.append(decimalSeparator);
      out.append(QString(-exponent - 1, u'0'));
      appendDigits(d);
    } else {
      const auto intDigits = static_cast<std::size_t>(exponent) + 1;
      if (d.size() <= intDigits) {
        appendDigits(d);
        out.append(QString(static_cast<qsizetype>(intDigits - d.size()), u'0'));
      } else {
        appendDigits(d.substr(0, intDigits));
        out.append(decimalSeparator);
        appendDigits(d.substr(intDigits));
      }
    }
  } else {
    appendDigits(d.substr(0, 1));
    if (d.size() > 1) {
      out.append(decimalSeparator);
      appendDigits(d.substr(1));
    }
    out.append(u'E');
    if (exponent < 0) out.append(u'-');
    const std::string e = formatInt(static_cast<uint64_t>(std::abs(exponent)));
    appendDigits(e);
  }
  return out;
}

// ---- number parsing -----------------------------------------------------

std::optional<double> parseFloat(const QString& text, QChar decimalSeparator) {
  const QStringView t = trimBlanks(text);
  if (t.isEmpty()) return std::nullopt;

  std::string ascii;
  ascii.reserve(static_cast<std::size_t>(t.size()));
  for (const QChar c : t) {
    if (c == decimalSeparator) {
      ascii.push_back('.');
    } else if (c == u'.' || c.unicode() >= 128 || c == u'(' || c.unicode() == 0) {
      // A "." that is not the separator would be a thousands separator;
      // "(" only serves the "nan(...)" form nobody writes.
      return std::nullopt;
    } else {
      ascii.push_back(static_cast<char>(c.unicode()));
    }
  }

  const char* first = ascii.data();
  const char* last = ascii.data() + ascii.size();
  // from_chars knows no "+"; one leading "+" is allowed, "+-1" is not.
  if (*first == '+') {
    ++first;
    if (first == last || *first == '-' || *first == '+') return std::nullopt;
  }
  double value = 0;
  const auto res = std::from_chars(first, last, value, std::chars_format::general);
  // Out of range (overflow, or a non-zero text that would become zero) is no
  // number of this system either.
  if (res.ec != std::errc() || res.ptr != last) return std::nullopt;
  return value;
}

std::optional<double> parseFloatTolerant(const QString& text) {
  const QChar sep = decimalSeparator();
  if (auto v = parseFloat(text, sep)) return v;
  QString swapped = text;
  SwapChars(swapped, u'.', u',');
  if (swapped == text) return std::nullopt;
  return parseFloat(swapped, sep);
}

std::optional<int64_t> parseInt64(const QString& text) {
  const QStringView t = trimBlanks(text);
  if (t.isEmpty()) return std::nullopt;
  std::string ascii;
  ascii.reserve(static_cast<std::size_t>(t.size()));
  for (const QChar c : t) {
    if (c.unicode() >= 128 || c.unicode() == 0) return std::nullopt;
    ascii.push_back(static_cast<char>(c.unicode()));
  }
  const char* first = ascii.data();
  const char* last = ascii.data() + ascii.size();
  if (*first == '+') {
    ++first;
    if (first == last || *first == '-' || *first == '+') return std::nullopt;
  }
  int64_t value = 0;
  const auto res = std::from_chars(first, last, value, 10);
  if (res.ec != std::errc() || res.ptr != last) return std::nullopt;
  return value;
}

// A sign applies to hexadecimal digits as to decimal ones: "-$1F" is -31,
// and hexadecimal values are magnitudes like decimal ones, so "$FFFFFFFFFFFFFFFF"
// does not fit (it is not read as the bit pattern of -1).
std::optional<int64_t> parseLeadingInt64(const QString& text, bool* complete) {
  if (complete) *complete = false;
  const qsizetype n = text.size();
  qsizetype i = 0;
  while (i < n && isBlank(text[i])) ++i;
  bool negative = false;
  if (i < n && (text[i] == u'+' || text[i] == u'-')) {
    negative = text[i] == u'-';
    ++i;
  }

  int base = 10;
  if (i < n && (text[i] == u'$' || text[i] == u'x' || text[i] == u'X')) {
    base = 16;
    ++i;
  } else if (i + 2 < n && text[i] == u'0' && (text[i + 1] == u'x' || text[i + 1] == u'X') &&
             hexValue(text[i + 2]) >= 0) {
    // "0x" only counts as a prefix when a hexadecimal digit follows; "0xg"
    // is the number 0 followed by other text.
    base = 16;
    i += 2;
  }

  // The magnitude may reach 2^63 for the most negative value.
  constexpr uint64_t kLimit = uint64_t(std::numeric_limits<int64_t>::max()) + 1;
  uint64_t magnitude = 0;
  qsizetype digitCount = 0;
  while (i < n) {
    const int d = base == 16 ? hexValue(text[i]) : (isAsciiDigit(text[i]) ? hexValue(text[i]) : -1);
    if (d < 0) break;
    if (magnitude > (kLimit - static_cast<uint64_t>(d)) / static_cast<uint64_t>(base)) {
      return std::nullopt;
    }
    magnitude = magnitude * static_cast<uint64_t>(base) + static_cast<uint64_t>(d);
    ++digitCount;
    ++i;
  }
  if (digitCount == 0) return std::nullopt;
  if (!negative && magnitude == kLimit) return std::nullopt;
  if (complete) *complete = i == n;
  if (negative)
    return magnitude == kLimit ? std::numeric_limits<int64_t>::min()
                               : -static_cast<int64_t>(magnitude);
  return static_cast<int64_t>(magnitude);
}

// ---- string helpers -----------------------------------------------------

QString BezVnejsichMezer(const QString& s) {
  const auto outer = [](QChar c) { return c == u' ' || c == kNul; };
  qsizetype b = 0;
  qsizetype e = s.size();
  while (b < e && outer(s[b])) ++b;
  while (e > b && outer(s[e - 1])) --e;
  return s.sliced(b, e - b);
}

bool StringAsTwoParams(const QString& s, QChar delimiter, QString& p1, QString& p2) {
  const qsizetype at = s.indexOf(delimiter);
  if (at < 0) {
    p1 = BezVnejsichMezer(s);
    p2.clear();
    return false;
  }
  p1 = BezVnejsichMezer(s.left(at));
  p2 = BezVnejsichMezer(s.sliced(at + 1));
  return true;
}

bool StringAsParameter(const QString& s, QString& name, QString& value) {
  return StringAsTwoParams(s, u'=', name, value);
}

// A start before the text counts as 1 and one beyond its end as the end, so
// the result and the position never point outside the text.
QString ReadToDelimiter(const QString& s, const CharSet& set, int start, QChar& delimiter,
                        int& position) {
  delimiter = kNul;
  if (s.isEmpty()) {
    position = start;
    return {};
  }
  const qsizetype n = s.size();
  const qsizetype from = std::clamp<qsizetype>(start, 1, n + 1);
  qsizetype i = from;
  while (i <= n && !set.contains(s[i - 1])) ++i;
  if (i <= n) delimiter = s[i - 1];
  position = static_cast<int>(std::min<qsizetype>(i + 1, std::numeric_limits<int>::max()));
  return s.sliced(from - 1, i - from);
}

QString ReadToDelimiterWithoutWS(const QString& s, const CharSet& set, int start, QChar& delimiter,
                                 int& position) {
  return BezVnejsichMezer(ReadToDelimiter(s, set, start, delimiter, position));
}

bool StringIsFloat(const QString& s) {
  return parseFloatTolerant(s.left(127)).has_value();
}

double StrToExtended(const QString& s) {
  return parseFloatTolerant(s).value_or(0.0);
}

void SwapChars(QString& s, QChar c1, QChar c2) {
  for (QChar& c : s) {
    if (c == c1) {
      c = c2;
      return;
    }
    if (c == c2) {
      c = c1;
      return;
    }
  }
}

bool ChangeCharInString(QString& s, QChar oldChar, QChar newChar, bool all) {
  if (s.isEmpty() || oldChar == kNul || oldChar == newChar) return false;
  bool changed = false;
  for (QChar& c : s) {
    if (c == oldChar) {
      c = newChar;
      changed = true;
      if (!all) break;
    }
  }
  return changed;
}

// Directories end in "/" here; a trailing "\" of a path written on the
// older platform is accepted as an ending too.
QString CheckBackSlash(QString& s) {
  if (s.isEmpty()) return QStringLiteral("/");
  s = withTrailingSeparator(s);
  return s;
}

QString ExecPath() {
  QString dir;
  if (QCoreApplication::instance() != nullptr) {
    dir = QCoreApplication::applicationDirPath();
  } else {
    dir = QFileInfo(QStringLiteral("/proc/self/exe")).canonicalFilePath();
    dir = QFileInfo(dir).absolutePath();
  }
  return withTrailingSeparator(dir);
}

// "/..." is absolute here, as are drive paths ("C:...") and network paths
// ("\\server\...") of files written on the older platform.
bool IsRelativePath(const QString& path) {
  if (path.contains(u':')) return false;
  if (path.startsWith(u'/')) return false;
  if (path.startsWith(QLatin1String("\\\\"))) return false;
  return true;
}

QString GetAbsolutePath(const QString& relative) {
  const QString root = rootDirectory();
  QString base = root.isEmpty() ? ExecPath() : withTrailingSeparator(root);
  if (relative.isEmpty()) return base;
  if (IsRelativePath(relative)) return base + relative;
  return relative;
}

QString GetAbsolutePath(const QString& root, const QString& relative) {
  if (root.isEmpty()) return GetAbsolutePath(relative);
  QString base = withTrailingSeparator(root);
  if (relative.isEmpty()) return base;
  if (IsRelativePath(relative)) return base + relative;
  return relative;
}

QString GetValidFileName(const QString& s) {
  QString out = s;
  for (QChar& c : out) {
    const char16_t u = c.unicode();
    const bool valid = u == u'-' || u == u'.' || u == u'_' || (u >= u'0' && u <= u'9') ||
                       (u >= u'A' && u <= u'Z') || (u >= u'a' && u <= u'z');
    if (!valid) c = u'_';
  }
  return out;
}

QString BoolToStr(bool b) {
  return b ? QStringLiteral("TRUE") : QStringLiteral("FALSE");
}

bool StrToBool(const QString& s) {
  return !s.isEmpty() && (s[0] == u'T' || s[0] == u't');
}

QString IntToStrZ(int64_t value, int width, bool zero) {
  width = std::clamp(width, 0, kMaxWidth);
  const uint64_t magnitude =
      value < 0 ? uint64_t(0) - static_cast<uint64_t>(value) : static_cast<uint64_t>(value);
  QString digits = QString::fromLatin1(formatInt(magnitude));
  if (zero) {
    if (digits.size() < width) digits.prepend(QString(width - digits.size(), u'0'));
    if (value < 0) digits.prepend(u'-');
    return digits;
  }
  if (value < 0) digits.prepend(u'-');
  return digits.rightJustified(width, u' ');
}

QString DoubleToStr(double value, int width, int precision) {
  width = std::clamp(width, 0, kMaxWidth);
  precision = std::clamp(precision, 0, kMaxPrecision);
  QString out;
  if (std::isnan(value)) {
    out = QStringLiteral("NAN");
  } else if (std::isinf(value)) {
    out = value < 0 ? QStringLiteral("-INF") : QStringLiteral("INF");
  } else {
    // The largest double has 309 integer digits.
    std::array<char, 320 + kMaxPrecision> buf{};
    const auto res = std::to_chars(buf.data(), buf.data() + buf.size(), value,
                                   std::chars_format::fixed, precision);
    const char* first = buf.data();
    // "-0.00" for a value that rounds to zero says nothing a "0.00" does not.
    if (*first == '-' && std::all_of(first + 1, static_cast<const char*>(res.ptr),
                                     [](char c) { return c == '0' || c == '.'; })) {
      ++first;
    }
    out = asciiToQString(first, res.ptr);
    const QChar sep = decimalSeparator();
    if (sep != u'.') out.replace(u'.', sep);
  }
  return out.rightJustified(width, u' ');
}

// ---- root directory -----------------------------------------------------

QString rootDirectory() {
  RootDirectory& state = rootDirectoryState();
  const std::lock_guard lock(state.mutex);
  return state.path;
}

void setRootDirectory(const QString& directory) {
  RootDirectory& state = rootDirectoryState();
  const std::lock_guard lock(state.mutex);
  state.path = directory;
}

}  // namespace velmo
