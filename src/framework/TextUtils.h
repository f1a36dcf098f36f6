#pragma once
// String helpers, tolerant number parsing and formatting. Every property text
// of the system goes through these conversions, so they are exact
// (std::to_chars / std::from_chars) and independent of the C locale; only the
// decimal separator follows the regional settings (framework/Locale.h).
// Positions are 1-based where the API speaks of positions.

#include <QChar>
#include <QString>
#include <QStringList>

#include <bitset>
#include <cstdint>
#include <optional>

namespace velmo {

// A set of 8-bit character codes; a character above 255 is never a member.
class CharSet {
 public:
  CharSet() = default;
  CharSet(std::initializer_list<char16_t> chars);
  static CharSet range(char16_t from, char16_t to);
  CharSet& add(char16_t c);
  CharSet& add(const CharSet& other);
  bool contains(QChar c) const { return c.unicode() < 256 && bits_.test(c.unicode()); }

 private:
  std::bitset<256> bits_;
};

// ---- number formatting --------------------------------------------------

// General format: the shortest text that reads back as the same double,
// limited to 15 significant digits, with the given decimal separator
// (default: the locale's). Exponent form "1E20" / "1.5E-7" for very large or
// small magnitudes; "INF", "-INF" and "NAN" for non-finite values.
QString formatFloat(double value);
QString formatFloat(double value, QChar decimalSeparator);

// ---- number parsing -----------------------------------------------------

// The whole text (outer blanks allowed) as a float with the given decimal
// separator; no thousands separators. nullopt when it is not a number.
std::optional<double> parseFloat(const QString& text, QChar decimalSeparator);

// The tolerant float parser: locale separator first, then with the first
// "." or "," swapped for the other. nullopt when both fail.
std::optional<double> parseFloatTolerant(const QString& text);

// The whole text as a decimal 64-bit integer (optional sign, no blanks
// inside, outer blanks allowed). nullopt when not entirely valid or out of
// range.
std::optional<int64_t> parseInt64(const QString& text);

// The leading integer of a text: leading blanks skipped, an optional sign,
// then decimal digits, or hexadecimal digits after "$", "x" or "0x". Parsing
// stops at the first other character and keeps what was read ("12abc" gives
// 12). complete (when given) tells whether the whole text was consumed.
// nullopt when no digit was read or the value does not fit 64 bits.
std::optional<int64_t> parseLeadingInt64(const QString& text, bool* complete = nullptr);

// ---- string helpers (the framework's own vocabulary) --------------------

QString BezVnejsichMezer(const QString& s);
bool StringAsParameter(const QString& s, QString& name, QString& value);
bool StringAsTwoParams(const QString& s, QChar delimiter, QString& p1, QString& p2);
QString ReadToDelimiter(const QString& s, const CharSet& set, int start, QChar& delimiter,
                        int& position);
QString ReadToDelimiterWithoutWS(const QString& s, const CharSet& set, int start, QChar& delimiter,
                                 int& position);
bool StringIsFloat(const QString& s);
double StrToExtended(const QString& s);
void SwapChars(QString& s, QChar c1, QChar c2);
bool ChangeCharInString(QString& s, QChar oldChar, QChar newChar, bool all);
QString CheckBackSlash(QString& s);
QString ExecPath();
bool IsRelativePath(const QString& path);
QString GetAbsolutePath(const QString& relative);
QString GetAbsolutePath(const QString& root, const QString& relative);
QString GetValidFileName(const QString& s);
QString BoolToStr(bool b);
bool StrToBool(const QString& s);
QString IntToStrZ(int64_t value, int width, bool zero);
QString DoubleToStr(double value, int width, int precision);

// The process-wide root directory that relative paths resolve against
// (empty: the executable's directory).
QString rootDirectory();
void setRootDirectory(const QString& directory);

}  // namespace velmo
