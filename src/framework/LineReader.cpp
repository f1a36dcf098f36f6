/*
 * Implements the line scanner's cursor moves and reads: skipping, plain and quoted text, integers,
 * reals, a four-character encoded real and booleans, all from a 1-based position. Every move goes
 * through at() and advanceUntil(), which stop at length + 1, so the cursor stays within 1 ...
 * length + 1. A failed read sets the sticky error, and NovyString is the only method here that
 * clears it.
 */
#include "framework/LineReader.h"

#include <algorithm>
#include <limits>
#include <optional>

namespace velmo {

namespace {

constexpr QChar kNul(u'\0');
constexpr QChar kApostrophe(u'\'');

bool isAsciiDigit(QChar c) {
  return c >= u'0' && c <= u'9';
}
bool isSign(QChar c) {
  return c == u'+' || c == u'-';
}

}  // namespace

// The bound is tested before at(), so at() only ever sees a real character; if stop never holds,
// the cursor ends at length + 1, e.g. at 3 on "ab".
template <typename Stop>
void TCtiRadekClass::advanceUntil(Stop stop) {
  while (ukazovatko_ <= length() && !stop(at(ukazovatko_))) ++ukazovatko_;
}

// Call this before reading a new line: an error left from the previous line would otherwise keep
// most reads empty.
void TCtiRadekClass::NovyString(const QString& text) {
  obsah_ = text;
  ukazovatko_ = 1;
  chybaCteni_ = false;
}

void TCtiRadekClass::StepVl() {
  if (ukazovatko_ <= 1) {
    chybaCteni_ = true;
    return;
  }
  --ukazovatko_;
}

void TCtiRadekClass::StepVp() {
  if (ukazovatko_ > length()) {
    chybaCteni_ = true;
    return;
  }
  ++ukazovatko_;
}

// Out-of-range targets are clamped, not flagged: JdiNa(0) lands on 1, JdiNa(99) on a 5-character
// line lands on 6, and the error flag is left unchanged.
void TCtiRadekClass::JdiNa(int pos) {
  ukazovatko_ = std::clamp(pos, 1, length() + 1);
}

QChar TCtiRadekClass::DejChar() {
  if (chybaCteni_) return kNul;
  if (ukazovatko_ > length()) {
    chybaCteni_ = true;
    return kNul;
  }
  return at(ukazovatko_++);
}

QChar TCtiRadekClass::AktualniZnak() const {
  return ukazovatko_ <= length() ? at(ukazovatko_) : kNul;
}

void TCtiRadekClass::PreskocMezery() {
  advanceUntil([](QChar c) { return c != u' '; });
}

void TCtiRadekClass::PreskocMnozinu(const CharSet& set) {
  advanceUntil([&set](QChar c) { return !set.contains(c); });
}

void TCtiRadekClass::JdiNaMnozinu(const CharSet& set) {
  advanceUntil([&set](QChar c) { return set.contains(c); });
}

// If c is absent, the cursor stops at length + 1 and no error is set.
void TCtiRadekClass::JdiZaZnak(QChar c) {
  advanceUntil([c](QChar x) { return x == c; });
  if (ukazovatko_ <= length()) ++ukazovatko_;
}

QString TCtiRadekClass::DejString(int n) {
  if (chybaCteni_ || n <= 0) return {};
  // On a 5-character line with the cursor at 4, available is 2, so DejString(10) returns the last
  // two characters and leaves the cursor at 6 without an error.
  const int available = length() + 1 - ukazovatko_;
  const int take = std::min(n, available);
  QString out = obsah_.sliced(ukazovatko_ - 1, take);
  ukazovatko_ += take;
  return out;
}

// The stop character is excluded and the cursor is left on it, so the caller must step past it.
QString TCtiRadekClass::DejStringPoZnak(QChar c) {
  if (chybaCteni_) return {};
  const int from = ukazovatko_;
  advanceUntil([c](QChar x) { return x == c; });
  return obsah_.sliced(from - 1, ukazovatko_ - from);
}

QString TCtiRadekClass::DejStringPoMnozinu(const CharSet& set) {
  if (chybaCteni_) return {};
  const int from = ukazovatko_;
  JdiNaMnozinu(set);
  return obsah_.sliced(from - 1, ukazovatko_ - from);
}

// Doubled apostrophes stand for one: for ab''c' the result is ab'c. Without a closing apostrophe
// the text runs to the end of the line and no error is set.
QString TCtiRadekClass::DejStringPoApostrof() {
  if (chybaCteni_) return {};
  QString out;
  while (ukazovatko_ <= length()) {
    const QChar c = at(ukazovatko_);
    if (c == kApostrophe) {
      if (ukazovatko_ + 1 <= length() && at(ukazovatko_ + 1) == kApostrophe) {
        out.append(kApostrophe);
        ukazovatko_ += 2;
        continue;
      }
      break;  // the closing apostrophe; the cursor stays on it
    }
    out.append(c);
    ++ukazovatko_;
  }
  return out;
}

QString TCtiRadekClass::DejParametrStr(bool& quoted) {
  quoted = false;
  const QChar first = DejChar();
  // With the error already set (or set now at the end of the line) there is
  // no parameter; stepping back would only walk the cursor backwards on
  // every further call.
  if (chybaCteni_) return {};
  if (first == kApostrophe) {
    quoted = true;
    QString text = DejStringPoApostrof();
    // Steps past the closing apostrophe; after unterminated text the cursor is already past the
    // end, so this sets the error.
    StepVp();
    return text;
  }
  // Unquoted: step back onto the character DejChar consumed, then read up to the next blank.
  StepVl();
  return DejStringPoZnak(u' ');
}

QString TCtiRadekClass::DejStringMeziApostrofy() {
  // With no apostrophe left, the cursor reaches length + 1, the next StepVp sets the error and the
  // result is empty.
  JdiNaMnozinu(CharSet{u'\''});
  StepVp();
  QString text = DejStringPoApostrof();
  StepVp();
  return text;
}

int32_t TCtiRadekClass::DejInteger() {
  if (chybaCteni_) return 0;
  // Anything before the first sign or digit is skipped; signs are then accepted only before the
  // first digit, so "x -12a" yields -12.
  advanceUntil([](QChar c) { return isSign(c) || isAsciiDigit(c); });
  const int from = ukazovatko_;
  bool digitSeen = false;
  while (ukazovatko_ <= length()) {
    const QChar c = at(ukazovatko_);
    if (isAsciiDigit(c)) {
      digitSeen = true;
    } else if (!isSign(c) || digitSeen) {
      break;
    }
    ++ukazovatko_;
  }
  // A value that parses but lies outside the int32 range sets the error and gives 0.
  const std::optional<int64_t> value = parseInt64(obsah_.sliced(from - 1, ukazovatko_ - from));
  if (!value || *value < std::numeric_limits<int32_t>::min() ||
      *value > std::numeric_limits<int32_t>::max()) {
    chybaCteni_ = true;
    return 0;
  }
  return static_cast<int32_t>(*value);
}

int32_t TCtiRadekClass::DejLongInt() {
  return DejInteger();
}

double TCtiRadekClass::DejReal() {
  if (chybaCteni_) return 0;
  const auto numberChar = [](QChar c) { return isSign(c) || c == u'.' || isAsciiDigit(c); };
  advanceUntil(numberChar);
  const int from = ukazovatko_;
  // Takes the longest run of signs, points and digits; the decimal point is always '.', whatever
  // the regional setting.
  advanceUntil([&](QChar c) { return !numberChar(c); });
  const std::optional<double> value =
      parseFloat(obsah_.sliced(from - 1, ukazovatko_ - from), QChar(u'.'));
  if (!value) {
    chybaCteni_ = true;
    return 0;
  }
  return *value;
}

double TCtiRadekClass::DejExtended() {
  return DejReal();
}

// Four characters, each a base-64 digit (code - 63), the first the most
// significant; the value is in tenths.
double TCtiRadekClass::DejDekodovanyReal() {
  if (chybaCteni_) return 0;
  // Four characters must remain. Four '@' characters (digit 1 each) give 64^3 + 64^2 + 64 + 1 =
  // 266305, i.e. 26630.5; the largest value, 64^4 - 1, fits in int32.
  if (ukazovatko_ + 3 > length()) {
    chybaCteni_ = true;
    return 0;
  }
  int32_t value = 0;
  for (int k = 0; k < 4; ++k) {
    const char16_t c = at(ukazovatko_ + k).unicode();
    if (c < 63 || c > 126) {
      chybaCteni_ = true;
      return 0;
    }
    value = value * 64 + (c - 63);
  }
  ukazovatko_ += 4;
  return value / 10.0;
}

bool TCtiRadekClass::DejBoolean() {
  // Unlisted characters are skipped, so " true" gives true, while " yes" runs off the end, sets
  // the error and gives false.
  while (!chybaCteni_) {
    const QChar c = DejChar().toUpper();
    switch (c.unicode()) {
      case u'1':
      case u'A':
      case u'T':
        return true;
      case u'0':
      case u'F':
      case u'N':
        return false;
      default:
        break;
    }
  }
  return false;
}

}  // namespace velmo
