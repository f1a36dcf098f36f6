/*
 * Converts an XML Schema pattern into an anchored Perl-compatible pattern. Translator parses the
 * schema grammar by recursive descent: regExp, branch, piece and atom for structure, and escape
 * and charClassExpr for classes. Every class or escape is first built as a CodeSet of Unicode
 * scalar-value ranges. appendSet then writes that set out as explicit hexadecimal code points.
 * Category and name-character sets are computed once by scanning all code points with Qt's
 * character data, and are cached in function-local statics. A Translator holds its position and
 * its first error, so each conversion uses a fresh one.
 */
#include "persistence/XsdRegex.h"

#include "persistence/XmlText.h"

#include <QChar>

#include <algorithm>
#include <array>
#include <utility>
#include <vector>

namespace velmo::xsd {

namespace {

// Highest Unicode code point; complements and full scans stop here.
constexpr char32_t kMaxCode = 0x10FFFF;
// PCRE in UTF mode refuses surrogate code points; no value holds them.
constexpr char32_t kSurrogateFirst = 0xD800;
constexpr char32_t kSurrogateLast = 0xDFFF;
// Repeat counts beyond this are refused by the engine.
constexpr int kMaxRepeat = 65535;

// A set of code points as sorted, disjoint, non-adjacent ranges.
class CodeSet {
 public:
  using Range = std::pair<char32_t, char32_t>;

  // Appends without merging; ranges() merges lazily. A reversed pair such as (5, 3) is dropped
  // silently.
  void add(char32_t from, char32_t to) {
    if (from > to) return;
    ranges_.emplace_back(from, to);
    normalized_ = false;
  }
  void add(char32_t c) { add(c, c); }
  void add(const CodeSet& other) {
    for (const Range& r : other.ranges()) add(r.first, r.second);
  }

  // Normalizes on first read after any add, so callers always see sorted, merged ranges.
  const std::vector<Range>& ranges() const {
    normalize();
    return ranges_;
  }
  bool empty() const { return ranges().empty(); }

  // Emits the gaps between the normalized ranges within 0..kMaxCode, skipping surrogates. Example:
  // {0x41–0x5A} gives 0–0x40, 0x5B–0xD7FF and 0xE000–0x10FFFF.
  CodeSet complement() const {
    CodeSet out;
    char32_t next = 0;
    for (const Range& r : ranges()) {
      // The test r.first > next keeps r.first - 1 from underflowing when the set starts at 0.
      if (r.first > next) out.addOutsideSurrogates(next, r.first - 1);
      next = r.second + 1;
    }
    // When the last range ends at kMaxCode, next is 0x110000 and no tail is added.
    if (next <= kMaxCode) out.addOutsideSurrogates(next, kMaxCode);
    return out;
  }

  // Walks both normalized lists in order, cutting each range of this set around the overlapping
  // ranges of other. Example: a–z minus {a, e, i, o, u} gives b–d, f–h, j–n, p–t and v–z.
  CodeSet minus(const CodeSet& other) const {
    CodeSet out;
    const auto& sub = other.ranges();
    size_t k = 0;
    for (const Range& r : ranges()) {
      char32_t from = r.first;
      const char32_t to = r.second;
      while (k < sub.size() && sub[k].second < from) ++k;
      // j scans ahead from k for this range only; k keeps its place, because a subtrahend range
      // can also cover the next range.
      size_t j = k;
      while (from <= to) {
        if (j >= sub.size() || sub[j].first > to) {
          out.add(from, to);
          break;
        }
        if (sub[j].first > from) out.add(from, sub[j].first - 1);
        // The subtrahend covers the rest of this range, so nothing is left to add.
        if (sub[j].second >= to) break;
        from = sub[j].second + 1;
        ++j;
      }
    }
    return out;
  }

  // Splits a range around D800–DFFF. Example: (0xD000, 0xE100) becomes 0xD000–0xD7FF and
  // 0xE000–0xE100.
  void addOutsideSurrogates(char32_t from, char32_t to) {
    if (from < kSurrogateFirst) add(from, std::min<char32_t>(to, kSurrogateFirst - 1));
    if (to > kSurrogateLast) add(std::max<char32_t>(from, kSurrogateLast + 1), to);
  }

 private:
  void normalize() const {
    if (normalized_) return;
    std::sort(ranges_.begin(), ranges_.end());
    std::vector<Range> merged;
    for (const Range& r : ranges_) {
      // Overlapping and adjacent ranges are merged, so (1,3) and (4,6) become (1,6); this keeps
      // the output classes minimal.
      if (!merged.empty() && r.first <= merged.back().second + 1) {
        merged.back().second = std::max(merged.back().second, r.second);
      } else {
        merged.push_back(r);
      }
    }
    ranges_ = std::move(merged);
    normalized_ = true;
  }

  // Mutable so that the const ranges() can normalize in place.
  mutable std::vector<Range> ranges_;
  // True for an empty set; add clears it.
  mutable bool normalized_ = true;
};

// Every Unicode scalar value, the base for subtractions such as wordSet.
CodeSet allCodes() {
  CodeSet s;
  s.addOutsideSurrogates(0, kMaxCode);
  return s;
}

// The general categories of every code point, one set per category.
const std::array<CodeSet, 32>& categorySets() {
  // Built once: one pass over all code points, closing a run whenever QChar::category changes.
  // Each run is added to the set indexed by that category's enum value.
  static const std::array<CodeSet, 32> sets = [] {
    std::array<CodeSet, 32> out;
    int current = -1;
    char32_t start = 0;
    for (char32_t c = 0; c <= kMaxCode; ++c) {
      // Surrogates are skipped in one jump. The open run is closed first, so no range spans the
      // gap, and the loop's ++c resumes at 0xE000.
      if (c == kSurrogateFirst) {
        if (current >= 0) out[static_cast<size_t>(current)].add(start, c - 1);
        current = -1;
        c = kSurrogateLast;
        continue;
      }
      const int category = static_cast<int>(QChar::category(c));
      if (category != current) {
        if (current >= 0) out[static_cast<size_t>(current)].add(start, c - 1);
        current = category;
        start = c;
      }
    }
    // Closes the run that reaches the last code point.
    if (current >= 0) out[static_cast<size_t>(current)].add(start, kMaxCode);
    return out;
  }();
  return sets;
}

// The set of a category name of the schema dialect ("L", "Lu", ...).
std::optional<CodeSet> categorySet(QStringView name) {
  using C = QChar::Category;
  // Maps each dialect name to one or more Qt categories. One-letter names are unions of their
  // two-letter members.
  struct Entry {
    const char* name;
    std::vector<C> categories;
  };
  static const std::vector<Entry> kEntries = {
      {"L",
       {C::Letter_Uppercase, C::Letter_Lowercase, C::Letter_Titlecase, C::Letter_Modifier,
        C::Letter_Other}},
      {"Lu", {C::Letter_Uppercase}},
      {"Ll", {C::Letter_Lowercase}},
      {"Lt", {C::Letter_Titlecase}},
      {"Lm", {C::Letter_Modifier}},
      {"Lo", {C::Letter_Other}},
      {"M", {C::Mark_NonSpacing, C::Mark_SpacingCombining, C::Mark_Enclosing}},
      {"Mn", {C::Mark_NonSpacing}},
      {"Mc", {C::Mark_SpacingCombining}},
      {"Me", {C::Mark_Enclosing}},
      {"N", {C::Number_DecimalDigit, C::Number_Letter, C::Number_Other}},
      {"Nd", {C::Number_DecimalDigit}},
      {"Nl", {C::Number_Letter}},
      {"No", {C::Number_Other}},
      {"P",
       {C::Punctuation_Connector, C::Punctuation_Dash, C::Punctuation_Open, C::Punctuation_Close,
        C::Punctuation_InitialQuote, C::Punctuation_FinalQuote, C::Punctuation_Other}},
      {"Pc", {C::Punctuation_Connector}},
      {"Pd", {C::Punctuation_Dash}},
      {"Ps", {C::Punctuation_Open}},
      {"Pe", {C::Punctuation_Close}},
      {"Pi", {C::Punctuation_InitialQuote}},
      {"Pf", {C::Punctuation_FinalQuote}},
      {"Po", {C::Punctuation_Other}},
      {"Z", {C::Separator_Space, C::Separator_Line, C::Separator_Paragraph}},
      {"Zs", {C::Separator_Space}},
      {"Zl", {C::Separator_Line}},
      {"Zp", {C::Separator_Paragraph}},
      {"S", {C::Symbol_Math, C::Symbol_Currency, C::Symbol_Modifier, C::Symbol_Other}},
      {"Sm", {C::Symbol_Math}},
      {"Sc", {C::Symbol_Currency}},
      {"Sk", {C::Symbol_Modifier}},
      {"So", {C::Symbol_Other}},
      {"C", {C::Other_Control, C::Other_Format, C::Other_PrivateUse, C::Other_NotAssigned}},
      {"Cc", {C::Other_Control}},
      {"Cf", {C::Other_Format}},
      {"Co", {C::Other_PrivateUse}},
      {"Cn", {C::Other_NotAssigned}},
      {"Cs", {}},
  };
  // Only exact names match; anything else, including block names, gives nullopt.
  for (const Entry& e : kEntries) {
    if (name != QLatin1String(e.name)) continue;
    CodeSet out;
    // "Cs" lists no categories, so it yields an empty set, which is written out as a pattern that
    // never matches.
    for (const C c : e.categories) out.add(categorySets()[static_cast<size_t>(c)]);
    return out;
  }
  return std::nullopt;
}

// Builds a range set from a per-code-point test with the same run scan as categorySets; surrogates
// are never members.
CodeSet predicateSet(bool (*predicate)(char32_t)) {
  CodeSet out;
  bool in = false;
  char32_t start = 0;
  for (char32_t c = 0; c <= kMaxCode; ++c) {
    // The predicate is never called for surrogates.
    const bool member = c < kSurrogateFirst || c > kSurrogateLast ? predicate(c) : false;
    if (member && !in) {
      start = c;
      in = true;
    } else if (!member && in) {
      out.add(start, c - 1);
      in = false;
    }
  }
  if (in) out.add(start, kMaxCode);
  return out;
}

const CodeSet& nameStartSet() {
  // Computed on first use and cached; the scan covers the whole code space.
  static const CodeSet set = predicateSet([](char32_t c) { return xml::isNameStartChar(c); });
  return set;
}

const CodeSet& nameCharSet() {
  static const CodeSet set = predicateSet([](char32_t c) { return xml::isNameChar(c); });
  return set;
}

const CodeSet& wordSet() {
  // Every code point outside the P, Z and C categories. C includes unassigned code points, so
  // those are excluded as well.
  static const CodeSet set = [] {
    CodeSet excluded = *categorySet(u"P");
    excluded.add(*categorySet(u"Z"));
    excluded.add(*categorySet(u"C"));
    return allCodes().minus(excluded);
  }();
  return set;
}

void appendCode(QString& out, char32_t c) {
  // Only ASCII letters and digits are written bare. Any other code point becomes \x{hex}, for
  // example '-' becomes \x{2d}, so no character can act as a metacharacter in the output.
  if ((c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z')) {
    out += QChar(static_cast<char16_t>(c));
    return;
  }
  out += QStringLiteral("\\x{");
  out += QString::number(static_cast<uint32_t>(c), 16);
  out += u'}';
}

// An empty set becomes (?!), which never matches. A one-code-point set is written without
// brackets. Otherwise each range is written as a bracket item.
void appendSet(QString& out, const CodeSet& set) {
  const auto& ranges = set.ranges();
  if (ranges.empty()) {
    out += QStringLiteral("(?!)");
    return;
  }
  if (ranges.size() == 1 && ranges.front().first == ranges.front().second) {
    appendCode(out, ranges.front().first);
    return;
  }
  out += u'[';
  for (const auto& [from, to] : ranges) {
    appendCode(out, from);
    if (to != from) {
      out += u'-';
      appendCode(out, to);
    }
  }
  out += u']';
}

class Translator {
 public:
  // Holds only a view of the pattern, so the text must outlive the Translator.
  explicit Translator(QStringView pattern) : p_(pattern) {}

  // Fails either when parsing fails or when input is left over. For example, "a)" stops at ')' and
  // is reported as "unexpected character at position 2", with a 1-based position.
  std::optional<QString> run(QString* error) {
    QString body;
    if (!regExp(body, 0) || pos_ != p_.size()) {
      if (error_.isEmpty()) error_ = QStringLiteral("unexpected character");
      if (error) {
        *error = error_ + QStringLiteral(" at position %1").arg(pos_ + 1);
      }
      return std::nullopt;
    }
    // Anchors with \A and \z because a schema pattern must match the whole value; the
    // non-capturing group keeps top-level alternatives inside the anchors.
    return QStringLiteral("\\A(?:") + body + QStringLiteral(")\\z");
  }

 private:
  bool atEnd() const { return pos_ >= p_.size(); }
  // Joins a valid surrogate pair into one code point and returns 0 at the end. A lone surrogate is
  // returned as its code unit.
  char32_t peek() const {
    if (atEnd()) return 0;
    const QChar c = p_[pos_];
    if (c.isHighSurrogate() && pos_ + 1 < p_.size() && p_[pos_ + 1].isLowSurrogate()) {
      return QChar::surrogateToUcs4(c, p_[pos_ + 1]);
    }
    return c.unicode();
  }
  // Reads a raw UTF-16 unit, not a joined code point; it is used only to compare against ASCII
  // punctuation. It returns 0 past the end.
  char32_t peekAt(qsizetype offset) const {
    const qsizetype at = pos_ + offset;
    return at < p_.size() ? p_[at].unicode() : 0;
  }
  char32_t take() {
    const char32_t c = peek();
    // Supplementary code points occupy two UTF-16 units.
    pos_ += c >= 0x10000 ? 2 : 1;
    return c;
  }
  // Keeps only the first message, so the innermost failure is what gets reported. It always
  // returns false so that callers can write return fail(...).
  bool fail(const char* text) {
    if (error_.isEmpty()) error_ = QString::fromUtf8(text);
    return false;
  }

  bool regExp(QString& out, int depth) {
    // The depth cap bounds recursion on inputs such as thousands of nested '('.
    if (depth > 100) return fail("groups nested too deeply");
    if (!branch(out, depth)) return false;
    while (!atEnd() && peek() == '|') {
      take();
      out += u'|';
      if (!branch(out, depth)) return false;
    }
    return true;
  }

  bool branch(QString& out, int depth) {
    // A branch stops at '|' or ')', which are left for regExp or atom to consume.
    while (!atEnd() && peek() != '|' && peek() != ')') {
      if (!piece(out, depth)) return false;
    }
    return true;
  }

  // The atom is parsed into a separate string so that its text is complete before any quantifier
  // is appended.
  bool piece(QString& out, int depth) {
    QString atomText;
    if (!atom(atomText, depth)) return false;
    out += atomText;
    if (atEnd()) return true;
    const char32_t c = peek();
    if (c == '?' || c == '*' || c == '+') {
      out += QChar(static_cast<char16_t>(take()));
    } else if (c == '{') {
      take();
      if (!quantity(out)) return false;
    } else {
      return true;
    }
    // A quantifier applies to an atom, never to another quantifier.
    if (!atEnd() && (peek() == '?' || peek() == '*' || peek() == '+' || peek() == '{')) {
      return fail("quantifier after a quantifier");
    }
    return true;
  }

  // Accumulates in 64 bits and stops as soon as the value exceeds kMaxRepeat, so "70000" fails
  // after its fifth digit instead of overflowing.
  bool number(int& value) {
    if (atEnd() || peek() < '0' || peek() > '9') return fail("number expected");
    qint64 v = 0;
    while (!atEnd() && peek() >= '0' && peek() <= '9') {
      v = v * 10 + (take() - '0');
      if (v > kMaxRepeat) return fail("repeat count too large");
    }
    value = static_cast<int>(v);
    return true;
  }

  // Accepts {n}, {n,} and {n,m} after the '{' that piece has already taken. For example, {3,1}
  // fails because max is less than min.
  bool quantity(QString& out) {
    int min = 0;
    if (!number(min)) return false;
    if (!atEnd() && peek() == '}') {
      take();
      out += QStringLiteral("{%1}").arg(min);
      return true;
    }
    // Here take() consumes the character even when it is wrong; the error position then points
    // past it.
    if (atEnd() || take() != ',') return fail("\",\" or \"}\" expected");
    if (!atEnd() && peek() == '}') {
      take();
      out += QStringLiteral("{%1,}").arg(min);
      return true;
    }
    int max = 0;
    if (!number(max)) return false;
    if (atEnd() || take() != '}') return fail("\"}\" expected");
    if (max < min) return fail("repeat range in the wrong order");
    out += QStringLiteral("{%1,%2}").arg(min).arg(max);
    return true;
  }

  bool atom(QString& out, int depth) {
    const char32_t c = peek();
    switch (c) {
      // Schema groups never capture, so each group is written as (?:…).
      case '(': {
        take();
        out += QStringLiteral("(?:");
        if (!regExp(out, depth + 1)) return false;
        if (atEnd() || take() != ')') return fail("\")\" expected");
        out += u')';
        return true;
      }
      case '[': {
        take();
        CodeSet set;
        if (!charClassExpr(set, depth)) return false;
        appendSet(out, set);
        return true;
      }
      // A dot matches everything except LF and CR, written out as the explicit complement.
      case '.': {
        take();
        CodeSet lineEnds;
        lineEnds.add('\n');
        lineEnds.add('\r');
        appendSet(out, lineEnds.complement());
        return true;
      }
      case '\\': {
        CodeSet set;
        if (!escape(set, nullptr)) return false;
        appendSet(out, set);
        return true;
      }
      case '?':
      case '*':
      case '+':
      case '{':
        return fail("quantifier without an atom");
      case '}':
      case ']':
      case ')':
        return fail("unescaped metacharacter");
      // '^' and '$' reach this branch and become \x{5e} and \x{24}, which are literals in the
      // output.
      default:
        appendCode(out, take());
        return true;
    }
  }

  // After "\": a single-character escape (its character in *single when
  // given), or a multi-character or category escape (its set).
  bool escape(CodeSet& set, char32_t* single) {
    // The caller has already checked that the current character is the backslash.
    take();  // the backslash
    if (atEnd()) return fail("escape at the end");
    const char32_t c = take();
    char32_t literal = 0;
    switch (c) {
      case 'n':
        literal = '\n';
        break;
      case 'r':
        literal = '\r';
        break;
      case 't':
        literal = '\t';
        break;
      case '\\':
      case '|':
      case '.':
      case '?':
      case '*':
      case '+':
      case '(':
      case ')':
      case '{':
      case '}':
      case '-':
      case '[':
      case ']':
      case '^':
        literal = c;
        break;
      // \s is exactly space, tab, LF and CR; \S is their complement.
      case 's':
      case 'S': {
        CodeSet s;
        for (const char32_t w : {U' ', U'\t', U'\n', U'\r'}) s.add(w);
        set = c == 's' ? s : s.complement();
        return true;
      }
      case 'i':
        set = nameStartSet();
        return true;
      case 'I':
        set = nameStartSet().complement();
        return true;
      case 'c':
        set = nameCharSet();
        return true;
      case 'C':
        set = nameCharSet().complement();
        return true;
      case 'd':
        // "Nd" is always in the table, so dereferencing the result is safe here.
        set = *categorySet(u"Nd");
        return true;
      case 'D':
        set = categorySet(u"Nd")->complement();
        return true;
      case 'w':
        set = wordSet();
        return true;
      case 'W':
        set = wordSet().complement();
        return true;
      case 'p':
      case 'P': {
        if (atEnd() || take() != '{') return fail("\"{\" expected after \\p");
        // The category name runs up to the next '}'; its contents are not checked until the table
        // lookup.
        const qsizetype start = pos_;
        while (!atEnd() && peek() != '}') take();
        if (atEnd()) return fail("\"}\" expected");
        const QStringView name = p_.sliced(start, pos_ - start);
        take();
        // Block escapes such as \p{IsBasicLatin} start with "Is" and are rejected before the
        // lookup.
        if (name.startsWith(QLatin1String("Is"))) {
          return fail("Unicode block escapes are not supported");
        }
        const std::optional<CodeSet> category = categorySet(name);
        if (!category) return fail("unknown character category");
        set = c == 'p' ? *category : category->complement();
        return true;
      }
      default:
        return fail("unknown escape");
    }
    // Only single-character escapes reach this point; multi-character escapes returned earlier
    // without writing *single.
    set = CodeSet();
    set.add(literal);
    if (single) *single = literal;
    return true;
  }

  // After "[": the class up to and including its "]".
  bool charClassExpr(CodeSet& result, int depth) {
    // Nested subtractions recurse, so they get the same depth cap as groups.
    if (depth > 100) return fail("classes nested too deeply");
    bool negate = false;
    if (!atEnd() && peek() == '^') {
      take();
      negate = true;
    }
    CodeSet set;
    bool first = true;
    while (true) {
      if (atEnd()) return fail("\"]\" expected");
      const char32_t c = peek();
      if (c == ']') {
        if (first) return fail("empty class");
        take();
        break;
      }
      if (c == '-') {
        // "-[" starts a subtraction. For example, in [a-z-[aeiou]] the inner call consumes
        // "aeiou]", and the outer ']' must follow immediately.
        if (peekAt(1) == '[') {
          if (first) return fail("subtraction from an empty class");
          take();
          take();
          CodeSet subtracted;
          if (!charClassExpr(subtracted, depth + 1)) return false;
          if (atEnd() || take() != ']') return fail("\"]\" expected after a subtraction");
          // Negation applies before subtraction: [^a-[b]] is everything except 'a', minus 'b'.
          result = (negate ? set.complement() : set).minus(subtracted);
          return true;
        }
        // A bare '-' is a literal only as the first item or just before ']'. For example, [a-b-c]
        // fails here after the range a-b.
        if (first || peekAt(1) == ']') {
          take();
          set.add('-');
          first = false;
          continue;
        }
        return fail("\"-\" inside a class");
      }
      if (c == '[') return fail("unescaped \"[\" inside a class");
      char32_t from = 0;
      if (c == '\\') {
        CodeSet escaped;
        char32_t single = 0;
        bool isSingle = false;
        {
          // 0xFFFFFFFF is not a code point, so if it is unchanged after the call, the escape was a
          // multi-character one.
          single = 0xFFFFFFFF;
          if (!escape(escaped, &single)) return false;
          isSingle = single != 0xFFFFFFFF;
        }
        // Multi-character escapes such as \d join the class as whole sets and cannot start a
        // range.
        if (!isSingle) {
          set.add(escaped);
          first = false;
          continue;
        }
        from = single;
      } else {
        from = take();
      }
      first = false;
      // A '-' starts a range only if what follows is not ']', '[' or the end of the pattern.
      if (!atEnd() && peek() == '-' && peekAt(1) != ']' && peekAt(1) != '[' && peekAt(1) != 0) {
        take();
        char32_t to = 0;
        if (peek() == '\\') {
          CodeSet escaped;
          char32_t single = 0xFFFFFFFF;
          if (!escape(escaped, &single)) return false;
          // A range end must be a single character; an escape such as \d there fails.
          if (single == 0xFFFFFFFF) return fail("a range must end in one character");
          to = single;
        } else if (peek() == '[') {
          return fail("unescaped \"[\" inside a class");
        } else {
          to = take();
        }
        if (to < from) return fail("range in the wrong order");
        set.add(from, to);
        continue;
      }
      set.add(from);
    }
    // Negation is applied to the finished set only when no subtraction returned earlier.
    result = negate ? set.complement() : set;
    return true;
  }

  // A view into the caller's pattern.
  QStringView p_;
  // Position in UTF-16 units; error messages report it 1-based.
  qsizetype pos_ = 0;
  // The first failure message; empty while parsing succeeds.
  QString error_;
};

}  // namespace

// Builds a new Translator on each call, because a Translator keeps its position and error state.
std::optional<QString> PatternToPcre(QStringView pattern, QString* error) {
  return Translator(pattern).run(error);
}

}  // namespace velmo::xsd
