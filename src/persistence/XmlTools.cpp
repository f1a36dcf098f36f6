/*
 * Reads XML text into element trees and writes element trees back out as XML. Reading runs
 * TXMLLoader::DoIt, which gets the text from a string input, from bytes set on it, or from a
 * size-bounded file read, decodes it, and passes it to XmlParser. XmlParser feeds each start tag,
 * attribute, text run and declaration to overridable hooks; TXMLLoad's overrides build a
 * TXML_FileElement of TXML_NodeElement nodes. Writing runs TXMLSaver::DoIt: Start picks the
 * encoding and opens a device or a QSaveFile, the header and root are buffered and encoded, and
 * Finish commits or cancels. After the first Fail every later write does nothing, and the one-call
 * Read/Write functions at the end wrap both paths.
 */
#include "persistence/XmlTools.h"

#include "framework/ClassBuilder.h"
#include "framework/TextUtils.h"
#include "framework/Values.h"
#include "persistence/SchemaModel.h"

#include "platform/Services.h"

#include <QBuffer>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QSaveFile>
#include <QSet>

#include <algorithm>
#include <array>
#include <vector>

namespace velmo {

namespace {

// Line end used in every written line and between a reported message and its line number.
const QString kCrLf = QStringLiteral("\r\n");
// Characters collected before they are encoded and written.
constexpr qsizetype kFlushChars = qsizetype(1) << 16;
// Source characters between two progress reports.
constexpr qsizetype kProgressStep = qsizetype(1) << 16;
// Sources up to this size report no progress.
constexpr qint64 kQuietSourceBytes = 256;

// Adds surrounding double quotes without escaping anything inside them.
QString quoted(const QString& text) {
  return u'"' + text + u'"';
}

// Only the four XML white space characters count as blank; a no-break space or any other character
// counts as text.
bool isBlank(QChar c) {
  return c == u' ' || c == u'\t' || c == u'\n' || c == u'\r';
}

bool whiteSpaceOnly(QStringView text) {
  return std::all_of(text.begin(), text.end(), isBlank);
}

// Values from 0x10000 upward become a surrogate pair; 0x1F600, for example, becomes D83D followed
// by DE00. Callers pass only values that have passed the 0x10FFFF and XML character checks.
void appendCode(QString& out, char32_t c) {
  if (c >= 0x10000) {
    out += QChar(QChar::highSurrogate(c));
    out += QChar(QChar::lowSurrogate(c));
  } else {
    out += QChar(static_cast<char16_t>(c));
  }
}

}  // namespace

// ---- the reader's parser ---------------------------------------------------

// Reads one source text into the tool's hooks. Single pass, no recursion:
// the open elements are a stack whose depth is bounded.
class XmlParser {
 public:
  // The text is viewed, not copied, so it must outlive the parser. byteSize is the size of the
  // source in bytes and scales progress reports.
  XmlParser(TXMLLoader& tool, QStringView text, qint64 byteSize)
      : tool_(tool), s_(text), n_(text.size()), byteSize_(byteSize) {}

  // Each round copies character data up to the next '<' into the innermost frame and then
  // dispatches the markup there. The loop stops at the end of the text, on cancel, or when the
  // depth limit is hit.
  void run() {
    // Progress is reported only for sources above 256 bytes, and only while the tool has progress
    // running; DoIt starts it above the same threshold.
    reportProgress_ = byteSize_ > kQuietSourceBytes && tool_.GetInProgress();
    // The bottom frame holds the tool's output element, so text outside any element lands there.
    // endTag never pops this frame.
    stack_.push_back(Frame{tool_.GetOutput(), {}, false});
    while (pos_ < n_ && !stop_) {
      progress();
      const qsizetype lt = s_.indexOf(u'<', pos_);
      const qsizetype end = lt < 0 ? n_ : lt;
      if (end > pos_) characterData(stack_.back(), pos_, end);
      pos_ = end;
      // With no '<' left, everything up to the end has already gone in as character data.
      if (lt < 0) break;
      markup();
    }
    // What the open elements read up to the end stays theirs.
    while (!stack_.empty()) {
      // Innermost first, so each unclosed element still receives the text it read.
      flush(stack_.back());
      stack_.pop_back();
    }
    // Sub-elements that could not be attached to an entity parent are kept here. Only those still
    // without holders and owners are destroyed, so any that a hook kept survive.
    for (TElement* orphan : orphans_) {
      if (orphan->HolderCount() == 0 && orphan->GetOwnersCount() == 0) DestroyElement(orphan);
    }
    // After the parse FLineNo is the number of the last line of the text.
    tool_.FLineNo = lineAt(n_);
    // Messages past the cap were only counted, and that count is reported once here.
    if (hidden_ > 0) {
      tool_.Report(
          QStringLiteral("Další chyby při načítání XML (%1) nebyly zobrazeny.").arg(hidden_));
    }
  }

 private:
  // element receives the text and may be null, in which case text is discarded. text collects
  // until the next flush. visible turns true on a non-blank character, a reference, a literal '<'
  // or CDATA. Text that stays invisible, such as indentation between tags, is never handed to the
  // tool.
  struct Frame {
    TElement* element;
    QString text;
    bool visible;
  };

  // The position is clamped to the end of the text, so asking past it gives an empty view and
  // false.
  bool startsAt(qsizetype at, QLatin1String what) const {
    return s_.sliced(std::min(at, n_)).startsWith(what);
  }

  void skipBlanks() {
    while (pos_ < n_ && isBlank(s_[pos_])) ++pos_;
  }

  int32_t lineAt(qsizetype pos) {
    if (pos < lineScan_) {
      lineScan_ = 0;
      line_ = 1;
    }
    for (qsizetype i = lineScan_; i < pos; ++i) {
      const QChar c = s_[i];
      if (c == u'\n' || (c == u'\r' && (i + 1 >= n_ || s_[i + 1] != u'\n'))) ++line_;
    }
    lineScan_ = pos;
    return line_;
  }

  // Only the first kMaxShownMessages messages are reported. Each one gets the line of the current
  // position appended after a CRLF.
  void message(const QString& text) {
    if (shown_ >= TXMLLoader::kMaxShownMessages) {
      ++hidden_;
      return;
    }
    ++shown_;
    tool_.Report(text + kCrLf + QStringLiteral("řádek č.") + QString::number(lineAt(pos_)));
  }

  // Runs at most once per 65536 characters. The character position is scaled to bytes and rounded
  // down to a multiple of 256: at character 65536 of 131072 with 200000 bytes, 100000 becomes
  // 99840. Only a larger value is reported, and pending events are processed so the interface can
  // respond and the break request can be seen.
  void progress() {
    if (!reportProgress_ || pos_ < nextProgress_) return;
    nextProgress_ = pos_ + kProgressStep;
    const qint64 bytes = n_ > 0 ? qint64(double(pos_) / double(n_) * double(byteSize_)) : 0;
    const auto position = static_cast<int32_t>(std::min<qint64>(bytes & ~qint64(255), INT32_MAX));
    if (position > tool_.FLastPosition) {
      tool_.FLastPosition = position;
      tool_.SetProgress(position);
      platform::processPendingEvents();
    }
    // A break request ends the parse at the next round and records the cancel error.
    if (tool_.GetBreakWork()) {
      stop_ = true;
      tool_.FError = TXMLLoader::kErrorCancelled;
    }
  }

  // Text goes to the tool only when visible and the element exists. The frame is reset either way,
  // so each run of text between tags is a separate call.
  void flush(Frame& frame) {
    if (frame.visible && frame.element != nullptr) tool_.SetElementText(frame.element, frame.text);
    frame.text.clear();
    frame.visible = false;
  }

  // A reference at `at` (the "&"), decoded into out; the length read, or 0
  // when the text there is no reference (it then stays as written).
  qsizetype reference(qsizetype at, qsizetype limit, QString& out) const {
    // At least one character must follow the '&' inside the limit.
    if (at + 1 >= limit) return 0;
    if (s_[at + 1] == u'#') {
      // Only a lowercase 'x' marks hexadecimal, so "&#X41;" is kept as written.
      const bool hex = at + 2 < limit && s_[at + 2] == u'x';
      qsizetype q = at + (hex ? 3 : 2);
      char32_t value = 0;
      bool overflow = false;
      const qsizetype digitsFrom = q;
      while (q < limit) {
        const char16_t c = s_[q].unicode();
        int digit = -1;
        if (c >= u'0' && c <= u'9') {
          digit = c - u'0';
        } else if (hex && c >= u'a' && c <= u'f') {
          digit = c - u'a' + 10;
        } else if (hex && c >= u'A' && c <= u'F') {
          digit = c - u'A' + 10;
        }
        if (digit < 0) break;
        // Once past 0x10FFFF, digits are still consumed but no longer added, so the whole
        // reference is rejected: "&#1114112;" gives 0x110000 and returns 0.
        if (!overflow) {
          value = value * (hex ? 16 : 10) + static_cast<char32_t>(digit);
          if (value > 0x10FFFF) overflow = true;
        }
        ++q;
      }
      // No digits, no ';' before the limit, overflow, or a code XML does not allow all return 0,
      // and the caller keeps the '&' literally. "&#65;" passes, appends 'A' and returns 5.
      if (q == digitsFrom || q >= limit || s_[q] != u';' || overflow || !xml::isXmlChar(value)) {
        return 0;
      }
      appendCode(out, value);
      return q + 1 - at;
    }
    // Only the five predefined entities are known, and matching is case-sensitive; "&nbsp;" or
    // "&AMP;" stays as written.
    static const std::array<std::pair<QLatin1String, char16_t>, 5> kEntities = {{
        {QLatin1String("amp;"), u'&'},
        {QLatin1String("lt;"), u'<'},
        {QLatin1String("gt;"), u'>'},
        {QLatin1String("quot;"), u'"'},
        {QLatin1String("apos;"), u'\''},
    }};
    const QStringView rest = s_.sliced(at + 1, limit - at - 1);
    for (const auto& [name, c] : kEntities) {
      if (rest.startsWith(name)) {
        out += QChar(c);
        // The stored name includes the ';', and the '&' adds one more, so "&amp;" reads as 5
        // characters.
        return name.size() + 1;
      }
    }
    return 0;
  }

  void characterData(Frame& frame, qsizetype from, qsizetype to) {
    // A frame without an element belongs to a tag the tool created no element for, so its text is
    // dropped.
    if (frame.element == nullptr) return;
    const QStringView segment = s_.sliced(from, to - from);
    // Text with no reference and no carriage return is appended in one piece.
    if (!segment.contains(u'&') && !segment.contains(u'\r')) {
      frame.text += segment;
      if (!frame.visible) frame.visible = !whiteSpaceOnly(segment);
      return;
    }
    for (qsizetype i = from; i < to; ++i) {
      const QChar c = s_[i];
      // CRLF and a lone CR both become one '\n'.
      if (c == u'\r') {
        if (i + 1 < to && s_[i + 1] == u'\n') continue;
        frame.text += u'\n';
        continue;
      }
      if (c == u'&') {
        const qsizetype length = reference(i, to, frame.text);
        if (length > 0) {
          // A decoded reference makes the text visible even when it is blank, so "&#32;" alone is
          // kept as one space. The saver writes blank-only text this way.
          frame.visible = true;
          // Advances to the ';'; the loop's own increment then moves past it.
          i += length - 1;
          continue;
        }
      }
      frame.text += c;
      if (!isBlank(c)) frame.visible = true;
    }
  }

  // Tab, LF, CR and CRLF each become one space before references are decoded, so a literal line
  // break turns into a space while "&#10;" still gives a real line feed. Values without such
  // characters are copied unchanged.
  QString attributeValue(qsizetype from, qsizetype to) const {
    const QStringView raw = s_.sliced(from, to - from);
    bool plain = true;
    for (const QChar c : raw) {
      if (c == u'&' || c == u'\t' || c == u'\n' || c == u'\r') {
        plain = false;
        break;
      }
    }
    if (plain) return raw.toString();
    QString out;
    out.reserve(raw.size());
    for (qsizetype i = from; i < to; ++i) {
      const QChar c = s_[i];
      if (c == u'\r') {
        if (i + 1 < to && s_[i + 1] == u'\n') continue;
        out += u' ';
      } else if (c == u'\t' || c == u'\n') {
        out += u' ';
      } else if (c == u'&') {
        const qsizetype length = reference(i, to, out);
        if (length > 0) {
          i += length - 1;
        } else {
          out += c;
        }
      } else {
        out += c;
      }
    }
    return out;
  }

  // A '<' that cannot start markup is kept as text and makes the frame visible.
  void literalLess() {
    Frame& frame = stack_.back();
    if (frame.element != nullptr) {
      frame.text += u'<';
      frame.visible = true;
    }
    ++pos_;
  }

  // A '<' at the very end, or one followed by a blank, '<', '>', '=' or a quote, is text. A '<!'
  // that is neither a comment nor CDATA is skipped as a declaration.
  void markup() {
    if (pos_ + 1 >= n_) {
      literalLess();
      return;
    }
    const QChar c = s_[pos_ + 1];
    if (c == u'!') {
      if (startsAt(pos_, QLatin1String("<!--"))) {
        comment();
      } else if (startsAt(pos_, QLatin1String("<![CDATA["))) {
        cdata();
      } else {
        declaration();
      }
    } else if (c == u'?') {
      processingInstruction();
    } else if (c == u'/') {
      endTag();
    } else if (isBlank(c) || c == u'<' || c == u'>' || c == u'=' || c == u'"' || c == u'\'') {
      literalLess();
    } else {
      startTag();
    }
  }

  // An unterminated comment swallows the rest of the text.
  void comment() {
    const qsizetype end = s_.indexOf(QLatin1String("-->"), pos_ + 4);
    pos_ = end < 0 ? n_ : end + 3;
  }

  // Nine is the length of "<![CDATA[". The content is taken verbatim except for line-end folding,
  // and it makes the frame visible even when empty. Without "]]>" the CDATA runs to the end of the
  // text.
  void cdata() {
    const qsizetype from = pos_ + 9;
    const qsizetype end = s_.indexOf(QLatin1String("]]>"), from);
    const qsizetype to = end < 0 ? n_ : end;
    Frame& frame = stack_.back();
    if (frame.element != nullptr) {
      for (qsizetype i = from; i < to; ++i) {
        const QChar c = s_[i];
        if (c == u'\r') {
          if (i + 1 < to && s_[i + 1] == u'\n') continue;
          frame.text += u'\n';
        } else {
          frame.text += c;
        }
      }
      frame.visible = true;
    }
    pos_ = end < 0 ? n_ : end + 3;
  }

  // "<!DOCTYPE ...>" and the like: skipped whole, internal subset included.
  void declaration() {
    // Starts after "<!". Quotes hide brackets and '>', bracket depth tracks an internal subset,
    // and comments inside are skipped whole, so only a '>' at depth 0 outside quotes ends the
    // declaration.
    qsizetype i = pos_ + 2;
    int depth = 0;
    QChar quote;
    while (i < n_) {
      const QChar c = s_[i];
      if (!quote.isNull()) {
        if (c == quote) quote = QChar();
      } else if (c == u'"' || c == u'\'') {
        quote = c;
      } else if (c == u'[') {
        ++depth;
      } else if (c == u']') {
        if (depth > 0) --depth;
      } else if (c == u'<' && startsAt(i, QLatin1String("<!--"))) {
        const qsizetype end = s_.indexOf(QLatin1String("-->"), i + 4);
        i = end < 0 ? n_ : end + 3;
        continue;
      } else if (c == u'>' && depth == 0) {
        pos_ = i + 1;
        return;
      }
      ++i;
    }
    pos_ = n_;
  }

  // Only a target of "xml", in any case, reaches the tool; other processing instructions are
  // skipped. The header is rebuilt from the words split on white space, so "<?xml
  // version=\"1.0\"\n?>" becomes "<?xml version=\"1.0\" ?>". Blanks inside quoted values are
  // folded the same way.
  void processingInstruction() {
    const qsizetype from = pos_ + 2;
    const qsizetype end = s_.indexOf(QLatin1String("?>"), from);
    const qsizetype to = end < 0 ? n_ : end;
    qsizetype targetEnd = from;
    while (targetEnd < to && !isBlank(s_[targetEnd])) ++targetEnd;
    const QStringView target = s_.sliced(from, targetEnd - from);
    if (target.compare(QLatin1String("xml"), Qt::CaseInsensitive) == 0) {
      // Runs of white space become one blank, as the words are joined.
      QString header = QStringLiteral("<?xml");
      QString rest = s_.sliced(targetEnd, to - targetEnd).toString();
      // "?>" is appended only when present, so an unterminated declaration is passed on without
      // it.
      if (end >= 0) rest += QStringLiteral("?>");
      const QStringList words =
          rest.split(QRegularExpression(QStringLiteral("[ \\t\\r\\n]+")), Qt::SkipEmptyParts);
      for (const QString& word : words) header += u' ' + word;
      tool_.SetXMLHeader(header);
    }
    pos_ = end < 0 ? n_ : end + 2;
  }

  // The name in an end tag is not compared with any open element: any end tag closes the innermost
  // one. At the top level it only flushes the output's text. The name, the blanks after it and one
  // '>' are skipped.
  void endTag() {
    flush(stack_.back());
    if (stack_.size() > 1) stack_.pop_back();
    qsizetype i = pos_ + 2;
    while (i < n_ && !isBlank(s_[i]) && s_[i] != u'>' && s_[i] != u'<') ++i;
    while (i < n_ && isBlank(s_[i])) ++i;
    if (i < n_ && s_[i] == u'>') ++i;
    pos_ = i;
  }

  static bool endsName(QChar c) { return isBlank(c) || c == u'/' || c == u'>' || c == u'<'; }
  static bool endsAttributeName(QChar c) {
    return endsName(c) || c == u'=' || c == u'"' || c == u'\'';
  }

  // Tells whether this attribute name already appeared in the current start tag. The first 32
  // names use a linear search, and after that all of them move into a set. The views point into
  // the source text and are cleared for each tag.
  bool seenBefore(QStringView name) {
    if (seenSet_.isEmpty() && seen_.size() < 32) {
      const bool found = std::find(seen_.begin(), seen_.end(), name) != seen_.end();
      if (!found) seen_.push_back(name);
      return found;
    }
    if (seenSet_.isEmpty()) {
      for (const QStringView v : seen_) seenSet_.insert(v);
    }
    if (seenSet_.contains(name)) return true;
    seenSet_.insert(name);
    return false;
  }

  // The parent's pending text is flushed first, so text before and after a child reaches the tool
  // as separate calls.
  void startTag() {
    Frame& parentFrame = stack_.back();
    flush(parentFrame);
    qsizetype p = pos_ + 1;
    while (p < n_ && !endsName(s_[p])) ++p;
    const QString name = s_.sliced(pos_ + 1, p - pos_ - 1).toString();
    // The stack includes the bottom frame, so this allows kMaxDepth open elements. Going deeper
    // reports a message, records the error and ends the whole parse.
    if (stack_.size() > static_cast<size_t>(TXMLLoader::kMaxDepth)) {
      message(QStringLiteral("CHYBA při načítání XML: prvky jsou vnořeny hlouběji než %1 úrovní")
                  .arg(TXMLLoader::kMaxDepth));
      tool_.FError = TXMLLoader::kErrorDepth;
      stop_ = true;
      return;
    }
    TElement* parent = parentFrame.element;
    // A null result makes the attributes go into a transient string list, which is handed to
    // ProcessElement and then dropped. The content then gets a frame without an element, so its
    // text is discarded and its children get a null parent.
    TElement* sub = tool_.CreateSubElement(name, parent);
    Owned<TStringListElement> transient;
    if (sub != nullptr) {
      // Only an entity parent receives the child directly; any other sub-element is tracked for
      // the cleanup at the end of run.
      if (auto* entity = dynamic_cast<TEntity*>(parent)) {
        entity->AddElement(sub);
      } else {
        orphans_.push_back(sub);
      }
    } else {
      transient = Create<TStringListElement>(name);
    }
    TElement* target = sub != nullptr ? sub : transient.get();
    seen_.clear();
    seenSet_.clear();
    bool content = false;
    pos_ = p;
    // Attributes are read until '>', "/>", the end of the text, or a '<'. A '/' not followed by
    // '>' is skipped, and a comment inside the tag is skipped too.
    while (true) {
      skipBlanks();
      if (pos_ >= n_) break;
      const QChar c = s_[pos_];
      if (c == u'>') {
        ++pos_;
        content = true;
        break;
      }
      if (c == u'/') {
        if (pos_ + 1 < n_ && s_[pos_ + 1] == u'>') {
          pos_ += 2;
          break;
        }
        ++pos_;
        continue;
      }
      if (c == u'<') {
        if (startsAt(pos_, QLatin1String("<!--"))) {
          comment();
          continue;
        }
        // A start tag left open: what follows is its content.
        content = true;
        break;
      }
      const qsizetype nameFrom = pos_;
      while (pos_ < n_ && !endsAttributeName(s_[pos_])) ++pos_;
      // A lone '=' or quote where a name should start is skipped.
      if (pos_ == nameFrom) {
        ++pos_;  // a stray "=" or quote
        continue;
      }
      const QStringView attributeName = s_.sliced(nameFrom, pos_ - nameFrom);
      skipBlanks();
      // A name without '=' is reported, and reading goes on with the next token.
      if (pos_ >= n_ || s_[pos_] != u'=') {
        missingQuote(attributeName);
        continue;
      }
      ++pos_;
      skipBlanks();
      if (pos_ < n_ && (s_[pos_] == u'"' || s_[pos_] == u'\'')) {
        const QChar quote = s_[pos_];
        const qsizetype close = s_.indexOf(quote, pos_ + 1);
        // An unclosed quote consumes the rest of the text. content stays false, so no frame is
        // pushed for this element.
        if (close < 0) {
          pos_ = n_;
          message(QStringLiteral("CHYBA při načítání atributu ") +
                  quoted(attributeName.toString()));
          break;
        }
        const QString value = attributeValue(pos_ + 1, close);
        pos_ = close + 1;
        // AddParam learns whether this is the first use of the name in the tag. The flag is reset
        // afterwards so calls made outside the parser see false.
        tool_.attributeIsNew_ = !seenBefore(attributeName);
        tool_.AddParam(target, attributeName.toString(), value);
        tool_.attributeIsNew_ = false;
      } else {
        // An unquoted value is reported and skipped without being added.
        missingQuote(attributeName);
        // The unquoted value is skipped.
        while (pos_ < n_ && !isBlank(s_[pos_]) && s_[pos_] != u'>' && s_[pos_] != u'<' &&
               !(s_[pos_] == u'/' && pos_ + 1 < n_ && s_[pos_ + 1] == u'>')) {
          ++pos_;
        }
      }
    }
    if (transient) {
      tool_.ProcessElement(transient.get());
      transient.reset();
    }
    // Self-closing tags and tags cut off by the end of the text push no frame. Other tags push one
    // even when sub is null.
    if (content) stack_.push_back(Frame{sub, {}, false});
  }

  void missingQuote(QStringView attributeName) {
    message(QStringLiteral("CHYBA při načítání atributu ") + quoted(attributeName.toString()) +
            QStringLiteral(", nenalezen úvodní apostrof nebo uvozovka"));
  }

  TXMLLoader& tool_;
  // A view into the caller's text; every QStringView kept in seen_ and seenSet_ also points into
  // it.
  QStringView s_;
  qsizetype n_;
  qint64 byteSize_;
  qsizetype pos_ = 0;
  std::vector<Frame> stack_;
  std::vector<TElement*> orphans_;
  std::vector<QStringView> seen_;
  QSet<QStringView> seenSet_;
  // With line_, caches the last line-count position so repeated messages do not rescan from the
  // start.
  qsizetype lineScan_ = 0;
  int32_t line_ = 1;
  bool reportProgress_ = false;
  qsizetype nextProgress_ = 0;
  int shown_ = 0;
  int hidden_ = 0;
  bool stop_ = false;
};

// ---- TXMLTool --------------------------------------------------------------

QString TXMLTool::NumberToPropertyName(int number) {
  // 0 gives "FileName", and any other number gives "Comment", the two properties in the TXMLTool
  // class table.
  return number == 0 ? QStringLiteral("FileName") : QStringLiteral("Comment");
}

QString TXMLTool::StrToXML(const QString& text) {
  return xml::StrToXML(text);
}

QString TXMLTool::XMLToStr(const QString& text) {
  return xml::XMLToStr(text);
}

void TXMLTool::Start() {}
void TXMLTool::Finish() {}

// Every message is kept in messages_, but it is shown only when showMessages_ is set; the one-call
// functions turn showing off.
void TXMLTool::Report(const QString& text) {
  messages_.append(text);
  if (showMessages_) ShowMessage(text);
}

// Warnings are kept and also posted as protocol text messages.
void TXMLTool::Protocol(const QString& text) {
  warnings_.append(text);
  PostTextMsg(tm::Protocol, text, nullptr);
}

// Appends to the reports already held rather than replacing them.
void TXMLTool::KeepReports(const QStringList& messages, const QStringList& warnings) {
  messages_ += messages;
  warnings_ += warnings;
}

void TXMLTool::ClearReports() {
  messages_.clear();
  warnings_.clear();
}

// ---- TXMLSaver -------------------------------------------------------------

TXMLSaver::TXMLSaver() = default;
TXMLSaver::~TXMLSaver() = default;

// Header and root are written only when Start has not failed. Finish always runs, so an opened
// QSaveFile is either committed or cancelled.
void TXMLSaver::DoIt() {
  TTool::DoIt();
  ClearReports();
  FError = kErrorNone;
  Start();
  if (!failed_) SaveHeader();
  if (!failed_) SaveRootElement();
  Finish();
}

// Windows-1250 matches the fixed header written by SaveHeader; subclasses that change one must
// change the other.
xml::Encoding TXMLSaver::OutputEncoding(QString* otherName) {
  otherName->clear();
  return xml::Encoding::Windows1250;
}

// All write state is reset before the encoding is chosen. An OutputEncoding override may call
// Fail, which is why failed_ is checked right after the escaper is built.
void TXMLSaver::Start() {
  FLevel = 0;
  failed_ = false;
  replaced_ = 0;
  buffer_.clear();
  out_ = nullptr;
  encoding_ = OutputEncoding(&otherEncoding_);
  escaper_ = std::make_unique<xml::Escaper>(encoding_, otherEncoding_);
  if (failed_) return;
  // A target device, when set, takes precedence over FFileName.
  if (device_ != nullptr) {
    out_ = device_;
  } else {
    if (FFileName.isEmpty()) {
      Fail(kErrorFileName, QStringLiteral("xml FileName err!: ") + quoted(FFileName));
      return;
    }
    // QSaveFile writes to a temporary file and replaces the target only when committed.
    file_ = std::make_unique<QSaveFile>(FFileName);
    if (!file_->open(QIODevice::WriteOnly)) {
      const QString why = file_->errorString();
      file_.reset();
      Fail(kErrorWrite,
           QStringLiteral("CHYBA při ukládání souboru ") + quoted(FFileName) + kCrLf + why);
      return;
    }
    out_ = file_.get();
  }
  // UTF-16 output starts with its byte order mark, written straight to the device ahead of any
  // buffered text; other encodings get none.
  if (encoding_ == xml::Encoding::Utf16LE || encoding_ == xml::Encoding::Utf16BE) {
    const QByteArray mark =
        encoding_ == xml::Encoding::Utf16LE ? QByteArray("\xFF\xFE", 2) : QByteArray("\xFE\xFF", 2);
    if (out_->write(mark) != mark.size()) {
      Fail(kErrorWrite, QStringLiteral("CHYBA při ukládání souboru ") + quoted(FFileName) + kCrLf +
                            out_->errorString());
    }
  }
}

// The remaining buffer is flushed before the commit. On any failure cancelWriting leaves the
// target file as it was. The count of replaced characters is reported only for a successful write.
void TXMLSaver::Finish() {
  if (!failed_) Flush();
  if (file_) {
    if (!failed_ && !file_->commit()) {
      const QString why = file_->errorString();
      Fail(kErrorWrite,
           QStringLiteral("CHYBA při ukládání souboru ") + quoted(FFileName) + kCrLf + why);
    }
    if (failed_) file_->cancelWriting();
    file_.reset();
  }
  out_ = nullptr;
  buffer_.clear();
  if (replaced_ > 0 && !failed_) {
    Protocol(QStringLiteral("xml: %1 characters that XML does not allow were written as U+FFFD")
                 .arg(replaced_));
  }
}

// Only the first failure is kept, so FError and the reported message describe it. The buffer is
// cleared, and every later write does nothing.
void TXMLSaver::Fail(int32_t error, const QString& text) {
  if (failed_) return;
  failed_ = true;
  FError = error;
  buffer_.clear();
  Report(text);
}

// The name must be a valid XML name and every code point must be representable in the output
// encoding. Surrogate pairs are joined before the check, and a missing escaper counts as a
// failure.
bool TXMLSaver::CheckName(const QString& name) {
  if (failed_) return false;
  if (!xml::isXmlName(name)) {
    Fail(kErrorContent, QStringLiteral("CHYBA při ukládání XML: neplatný název ") + quoted(name));
    return false;
  }
  for (qsizetype i = 0; i < name.size(); ++i) {
    char32_t c = name[i].unicode();
    if (name[i].isHighSurrogate() && i + 1 < name.size()) {
      c = QChar::surrogateToUcs4(name[i], name[i + 1]);
      ++i;
    }
    if (!escaper_ || !escaper_->canHold(c)) {
      Fail(kErrorContent, QStringLiteral("CHYBA při ukládání XML: název ") + quoted(name) +
                              QStringLiteral(" nelze zapsat v kódování souboru"));
      return false;
    }
  }
  return true;
}

// The whole buffer is encoded at once. When encoding fails, Fail clears the buffer and nothing
// more is written.
void TXMLSaver::Flush() {
  if (failed_ || out_ == nullptr) {
    buffer_.clear();
    return;
  }
  if (buffer_.isEmpty()) return;
  QByteArray bytes;
  QString why;
  if (!xml::encodeText(buffer_, encoding_, otherEncoding_, bytes, &why)) {
    Fail(kErrorContent, QStringLiteral("CHYBA při ukládání XML: ") + why);
    return;
  }
  buffer_.clear();
  if (out_->write(bytes) != bytes.size()) {
    Fail(kErrorWrite, QStringLiteral("CHYBA při ukládání souboru ") + quoted(FFileName) + kCrLf +
                          out_->errorString());
  }
}

// Lines end in CRLF, and the buffer is flushed once it reaches 65536 characters.
void TXMLSaver::WriteLnToXML(const QString& text) {
  if (failed_) return;
  buffer_ += text;
  buffer_ += kCrLf;
  if (buffer_.size() >= kFlushChars) Flush();
}

// Unlike WriteLnToXML, this flushes on every call.
void TXMLSaver::WriteToXML(const QString& text) {
  if (failed_) return;
  buffer_ += text;
  Flush();
}

void TXMLSaver::SaveHeader() {
  WriteLnToXML(QStringLiteral("<?xml version=\"1.0\" encoding=\"Windows-1250\" ?>"));
}

// The root is written as an empty element, and only when its name passes CheckName.
void TXMLSaver::SaveRootElement() {
  if (CheckName(FRootElement)) WriteLnToXML(u'<' + FRootElement + QStringLiteral("/>"));
}

// Opens a DTD model element with its escaped attributes, and a repeated attribute name fails the
// save. An empty element is closed with "/>" at once. Any other element raises FLevel, which
// SaveDTDElementEND lowers again for the same element.
void TXMLSaver::SaveDTDElementSTART(TDTDModelElement* element) {
  if (element == nullptr || failed_) return;
  const QString name = element->GetName();
  if (!CheckName(name)) return;
  QString line = GetLevelSpace() + u'<' + name;
  if (!element->GetNoAttributes()) {
    QStringList written;
    for (TElement* child : element->GetAttributes()->Elements()) {
      const auto* attribute = dynamic_cast<const Txs_Attribute*>(child);
      if (attribute == nullptr) continue;
      const QString attributeName = attribute->GetName();
      if (!CheckName(attributeName)) return;
      if (written.contains(attributeName)) {
        Fail(kErrorContent, QStringLiteral("CHYBA při ukládání XML: atribut ") +
                                quoted(attributeName) + QStringLiteral(" se u prvku ") +
                                quoted(name) + QStringLiteral(" opakuje"));
        return;
      }
      written.append(attributeName);
      line += u' ' + attributeName + QStringLiteral("=\"");
      escaper_->appendAttribute(line, attribute->FValue, &replaced_);
      line += u'"';
    }
  }
  if (element->GetEmpty()) {
    line += u'/';
  } else {
    ++FLevel;
  }
  line += u'>';
  WriteLnToXML(line);
}

void TXMLSaver::SaveDTDElementEND(TDTDModelElement* element) {
  // Empty elements were already closed by the start call, so they write nothing here.
  if (element == nullptr || element->GetEmpty() || failed_) return;
  // The level is lowered first so the closing tag lines up with its start tag.
  --FLevel;
  WriteLnToXML(GetLevelSpace() + QStringLiteral("</") + element->GetName() + u'>');
}

// Without an actual element only the error code is set. failed_ stays false, so later writes still
// go out.
void TXMLSaver::SaveActualDTDElementSTART() {
  TDTDModelElement* actual = GetDTD()->ActualElement();
  if (actual == nullptr) {
    FError = kErrorNoActualElement;
    return;
  }
  SaveDTDElementSTART(actual);
}

void TXMLSaver::SaveActualDTDElementEND() {
  SaveDTDElementEND(GetDTD()->ActualElement());
}

// The model is found lazily: the cached one first, then an owned element of the model class, and
// otherwise a new one is created and added.
TDTDModel* TXMLSaver::GetDTD() {
  if (TDTDModel* model = FDTD.get()) return model;
  if (auto* found = dynamic_cast<TDTDModel*>(FindElementClass(TDTDModel::staticClass()))) {
    FDTD = found;
    return found;
  }
  auto* model = AddElement(Create<TDTDModel>());
  FDTD = model;
  return model;
}

// The previous model is freed, and the new one is added only if it is not already among the
// elements.
void TXMLSaver::SetDTD(TDTDModel* model) {
  TDTDModel* old = FDTD.get();
  if (old == model) return;
  FDTD = model;
  if (old != nullptr) FreeElement(old);
  if (model != nullptr && IndexOf(model) < 0) AddElement(model);
}

// Runs of blanks become that many '*', and every other character becomes '#' with its decimal
// code. Items are joined by commas, so two blanks and a tab give "**,#9".
QString TXMLSaver::GetLevelSpaceString() const {
  QStringList items;
  qsizetype blanks = 0;
  for (const QChar c : FLevelSpace) {
    if (c == u' ') {
      ++blanks;
      continue;
    }
    if (blanks > 0) items.append(QString(blanks, u'*'));
    blanks = 0;
    items.append(u'#' + QString::number(c.unicode()));
  }
  if (blanks > 0) items.append(QString(blanks, u'*'));
  return items.join(u',');
}

// An item without '#' adds one blank per character, so "**" means two blanks. "#9" and "#$09" both
// give a tab. Only the low byte is used, so "#265" also gives a tab. Codes for characters other
// than the four blanks, such as "#65", are dropped.
void TXMLSaver::SetLevelSpaceString(const QString& items) {
  FLevelSpace.clear();
  ForEachSeparatedPiece(items, u',', [this](const QString& item) {
    if (item.isEmpty()) return;
    if (!item.startsWith(u'#')) {
      FLevelSpace += QString(item.size(), u' ');
      return;
    }
    const QString rest = item.sliced(1);
    std::optional<int64_t> code;
    if (rest.startsWith(u'$')) {
      bool ok = false;
      const qlonglong v = rest.sliced(1).toLongLong(&ok, 16);
      if (ok) code = v;
    } else {
      code = parseInt64(rest);
    }
    // Not a number: hexadecimal 20, a blank.
    const char16_t c = code ? static_cast<char16_t>(*code & 0xFF) : u' ';
    // Indentation stands between tags: only XML white space keeps it
    // there; anything else would become text or break the document.
    if (c == u' ' || c == u'\t' || c == u'\n' || c == u'\r') FLevelSpace += QChar(c);
  });
}

// The unit is repeated FLevel times, and a level of zero or below gives no indentation.
QString TXMLSaver::GetLevelSpace() const {
  if (FLevel <= 0 || FLevelSpace.isEmpty()) return {};
  return FLevelSpace.repeated(FLevel);
}

// ---- TXMLSave --------------------------------------------------------------

void TXMLSave::DoIt() {
  // Before the base save runs, the input must be a TXML_FileElement, and either a file name or a
  // target device must be set. Checking here keeps a bad call from creating a file.
  ClearReports();
  FError = kErrorNone;
  if (dynamic_cast<TXML_FileElement*>(GetInput()) == nullptr) {
    FError = kErrorInput;
    Report(QStringLiteral("xml input is not valid XML element!"));
    return;
  }
  if (FFileName.isEmpty() && !HasTargetDevice()) {
    FError = kErrorFileName;
    Report(QStringLiteral("xml FileName err!: ") + quoted(FFileName));
    return;
  }
  // Leftover text from an earlier save must not prefix the new root.
  pendingLine_.clear();
  TXMLSaver::DoIt();
}

// The encoding comes from the document's stored header. No header, or one with no encoding, gives
// UTF-8. A header that does not parse, or an unknown encoding, fails the save, so Start opens
// nothing. For an encoding of type Other, its declared name is passed on to the escaper and the
// encoder.
xml::Encoding TXMLSave::OutputEncoding(QString* otherName) {
  otherName->clear();
  const auto* document = dynamic_cast<TXML_FileElement*>(GetInput());
  const QString header = document ? document->FHeader : QString();
  if (header.isEmpty()) return xml::Encoding::Utf8;
  const auto declaration = xml::parseDeclaration(header);
  if (!declaration) {
    Fail(kErrorContent,
         QStringLiteral("CHYBA při ukládání XML: hlavička není deklarace XML") + kCrLf + header);
    return xml::Encoding::Utf8;
  }
  if (declaration->encoding.isEmpty()) return xml::Encoding::Utf8;
  const std::optional<xml::Encoding> encoding = xml::encodingFromName(declaration->encoding);
  if (!encoding) {
    Fail(kErrorContent, QStringLiteral("CHYBA při ukládání XML: kódování ") +
                            quoted(declaration->encoding) + QStringLiteral(" neznám"));
    return xml::Encoding::Utf8;
  }
  if (*encoding == xml::Encoding::Other) *otherName = declaration->encoding;
  return *encoding;
}

// The stored header is written as it is; an empty header still writes an empty first line.
void TXMLSave::SaveHeader() {
  const auto* document = dynamic_cast<TXML_FileElement*>(GetInput());
  WriteLnToXML(document ? document->FHeader : QString());
}

// Starting at -1 leaves the root and its direct children unindented. Each deeper level adds two
// blanks, so a grandchild of the root gets two. This also overrides any LevelSpaceString set
// before.
void TXMLSave::SaveRootElement() {
  FLevel = -1;
  SetLevelSpaceString(QStringLiteral("**"));
  const auto* document = dynamic_cast<TXML_FileElement*>(GetInput());
  TXML_NodeElement* root = document ? document->DocumentElement() : nullptr;
  if (root == nullptr) {
    Fail(kErrorContent, QStringLiteral("CHYBA při ukládání XML: dokument nemá žádný prvek"));
    return;
  }
  SaveXMLELement(root);
}

// The root counts as depth 1 toward kMaxDepth.
void TXMLSave::SaveXMLELement(TXML_NodeElement* node) {
  SaveNode(node, 1);
}

// Depth is checked before anything is written, so a failure leaves no partial tag for this node.
void TXMLSave::SaveNode(TXML_NodeElement* node, int depth) {
  if (node == nullptr || Failed()) return;
  if (depth > kMaxDepth) {
    Fail(kErrorContent, QStringLiteral("CHYBA při ukládání XML: prvky jsou vnořeny hlouběji než "
                                       "%1 úrovní")
                            .arg(kMaxDepth));
    return;
  }
  const QString name = node->GetName();
  if (!CheckName(name)) return;
  // If the parent had text and children, its open tag and text are pending, and the first child
  // goes on that line instead of indenting.
  QString line = pendingLine_.isEmpty() ? GetLevelSpace() : std::move(pendingLine_);
  pendingLine_.clear();
  line += u'<';
  line += name;
  if (const TStringListElement* attributes = node->Attributes()) {
    std::vector<QString> written;
    QSet<QString> writtenSet;
    for (TElement* child : attributes->Elements()) {
      const auto* attribute = dynamic_cast<const TTypeElement*>(child);
      if (attribute == nullptr) continue;
      QString attributeName = attribute->FName;
      // The '@' that TXMLLoad adds to ID, NAME and VALUE is removed, so the name reads back as it
      // was written.
      if (attributeName.startsWith(u'@')) attributeName.remove(0, 1);
      if (!CheckName(attributeName)) return;
      bool repeated;
      // The first 16 names are searched linearly, and after that all of them move into a set.
      if (writtenSet.isEmpty() && written.size() < 16) {
        repeated = std::find(written.begin(), written.end(), attributeName) != written.end();
        written.push_back(attributeName);
      } else {
        if (writtenSet.isEmpty()) writtenSet = QSet<QString>(written.begin(), written.end());
        repeated = writtenSet.contains(attributeName);
        writtenSet.insert(attributeName);
      }
      if (repeated) {
        Fail(kErrorContent, QStringLiteral("CHYBA při ukládání XML: atribut ") +
                                quoted(attributeName) + QStringLiteral(" se u prvku ") +
                                quoted(name) + QStringLiteral(" opakuje"));
        return;
      }
      line += u' ';
      line += attributeName;
      line += QStringLiteral("=\"");
      Escaper().appendAttribute(line, attribute->GetAsString(), ReplacedCounter());
      line += u'"';
    }
  }
  // Only TXML_NodeElement children count as child nodes; other elements are not written.
  const bool hasNodes = std::any_of(node->Elements().begin(), node->Elements().end(),
                                    [](TElement* e) { return dynamic_cast<TXML_NodeElement*>(e); });
  const QString& text = node->FText;
  // A text of white space alone would read back as no text: it is written
  // as references.
  const bool referenceBlanks = whiteSpaceOnly(text);
  // A node without child nodes goes on one line, as "<a/>" when it has no text or "<a>text</a>"
  // when it has some.
  if (!hasNodes) {
    if (text.isEmpty()) {
      line += QStringLiteral("/>");
    } else {
      line += u'>';
      Escaper().appendText(line, text, referenceBlanks, ReplacedCounter());
      line += QStringLiteral("</");
      line += name;
      line += u'>';
    }
    WriteLnToXML(line);
    return;
  }
  line += u'>';
  if (text.isEmpty()) {
    WriteLnToXML(line);
  } else {
    // The first child follows on the same line, so that the text reads back
    // without the line end and indentation.
    Escaper().appendText(line, text, referenceBlanks, ReplacedCounter());
    pendingLine_ = std::move(line);
  }
  // A failure in a child returns at once, without a closing tag, since nothing more gets written
  // anyway.
  ++FLevel;
  for (TElement* child : node->Elements()) {
    if (auto* childNode = dynamic_cast<TXML_NodeElement*>(child)) SaveNode(childNode, depth + 1);
    if (Failed()) return;
  }
  --FLevel;
  // The closing tag gets its own line at the node's own level.
  WriteLnToXML(GetLevelSpace() + QStringLiteral("</") + name + u'>');
}

// ---- TXMLLoader ------------------------------------------------------------

void TXMLLoader::DoIt() {
  // Reports, error, progress position and line count are reset so a reused loader starts fresh.
  TTool::DoIt();
  ClearReports();
  FError = kErrorNone;
  FLastPosition = 0;
  FLineNo = 1;
  sourceEncoding_.clear();
  QString text;
  qint64 size = 0;
  // A string input is parsed as given, and its size in characters stands in for the byte size.
  if (const auto* input = dynamic_cast<const TStringElement*>(GetInput())) {
    text = input->FValue;
    size = text.size();
  } else {
    QByteArray bytes;
    if (hasSourceBytes_) {
      // Bytes set on the loader are used once. Both the bytes and the flag are cleared, so the
      // next DoIt reads the file again.
      bytes = std::move(sourceBytes_);
      sourceBytes_ = QByteArray();
      hasSourceBytes_ = false;
    } else {
      QString why;
      // The read is bounded by kMaxSourceBytes. A read failure reports the file name and the
      // reason, and nothing is parsed.
      if (!xml::readFileBounded(FFileName, kMaxSourceBytes, bytes, &why)) {
        FError = kErrorRead;
        Report(QStringLiteral("CHYBA při načítání souboru ") + quoted(FFileName) + kCrLf + why);
        return;
      }
    }
    size = bytes.size();
    xml::DecodedSource decoded = xml::decodeSource(bytes);
    // The raw bytes are released before parsing, so only the decoded text is held while the parse
    // runs.
    bytes = QByteArray();
    text = std::move(decoded.text);
    sourceEncoding_ = decoded.encodingName;
    // When the declared encoding could not be used, the text is still parsed and a warning names
    // the encoding actually used.
    if (decoded.fellBack) {
      Protocol(QStringLiteral("xml: %1: the declared encoding cannot be used; read as %2")
                   .arg(FFileName, sourceEncoding_));
    }
  }
  // The size is clamped to INT32_MAX because the progress range and FXMLSize are 32-bit.
  FXMLSize = static_cast<int32_t>(std::min<qint64>(size, INT32_MAX));
  if (size > kQuietSourceBytes) {
    StartProgress(QStringLiteral("xml"), 0, FXMLSize);
    SetProgressText(FFileName);
    platform::processPendingEvents();
  }
  // The output has to exist before parsing, since it becomes the parser's bottom frame.
  CreateOutput();
  XmlParser(*this, text, size).run();
}

// The base hooks ignore elements, text and the header. Since CreateSubElement returns null, every
// start tag reaches ProcessElement as a transient list of its attributes.
void TXMLLoader::ProcessElement(TElement*) {}

TElement* TXMLLoader::CreateSubElement(const QString&, TElement*) {
  return nullptr;
}

void TXMLLoader::SetElementText(TElement*, const QString&) {}
void TXMLLoader::SetXMLHeader(const QString&) {}

// In the base loader this fills the transient string list; other element types are ignored.
void TXMLLoader::AddParam(TElement* element, const QString& name, const QString& value) {
  if (auto* list = dynamic_cast<TStringListElement*>(element)) list->AddNameString(name, value);
}

void TXMLLoader::CreateOutput() {
  // Ownership leaves the Owned wrapper when the entity is handed to SetOutput.
  auto* output = Create<TOwnerEntity>(QStringLiteral("XML")).release();
  SetOutput(output);
}

// ---- TXMLLoad --------------------------------------------------------------

void TXMLLoad::DoIt() {
  TXMLLoader::DoIt();
}

// Every tag becomes a node. The parent is ignored here because the parser attaches the node.
TElement* TXMLLoad::CreateSubElement(const QString& name, TElement*) {
  return Create<TXML_NodeElement>(name).release();
}

void TXMLLoad::SetElementText(TElement* element, const QString& text) {
  if (auto* node = dynamic_cast<TXML_NodeElement*>(element)) node->SetText(text);
}

void TXMLLoad::SetXMLHeader(const QString& text) {
  if (auto* document = dynamic_cast<TXML_FileElement*>(GetOutput())) document->SetHeader(text);
}

// ID, NAME and VALUE, in any case, are stored with a leading '@', and the length test skips the
// comparisons for other names. The first use of a name in a tag is added, and a repeat goes
// through SetAttribute: <a id="1" id="2"> adds "@id" with 1, then sets it to 2.
void TXMLLoad::AddParam(TElement* element, const QString& name, const QString& value) {
  auto* node = dynamic_cast<TXML_NodeElement*>(element);
  if (node == nullptr) return;
  QString stored = name;
  const qsizetype n = name.size();
  if ((n == 2 || n == 4 || n == 5) &&
      (name.compare(QLatin1String("ID"), Qt::CaseInsensitive) == 0 ||
       name.compare(QLatin1String("NAME"), Qt::CaseInsensitive) == 0 ||
       name.compare(QLatin1String("VALUE"), Qt::CaseInsensitive) == 0)) {
    stored.prepend(u'@');
  }
  if (AttributeIsNew()) {
    node->GetAttributes()->AddNameString(stored, value);
  } else {
    node->SetAttribute(stored, value);
  }
}

// The output document is named after FFileName, which is empty when reading from text.
void TXMLLoad::CreateOutput() {
  SetOutput(Create<TXML_FileElement>(FFileName).release());
}

// ---- one-call reading and writing -----------------------------------------

namespace {

// Dialogs are switched off, and the document is taken out of the loader and the output cleared, so
// the result alone holds it. Messages, warnings and the source encoding are copied before the
// loader goes away.
XmlReadResult runReader(TXMLLoad& loader) {
  loader.SetShowMessages(false);
  loader.DoIt();
  XmlReadResult result;
  result.document.reset(dynamic_cast<TXML_FileElement*>(loader.GetOutput()));
  loader.SetOutput(nullptr);
  result.error = loader.GetError();
  result.messages = loader.Messages();
  result.warnings = loader.Warnings();
  result.encoding = loader.SourceEncoding();
  return result;
}

}  // namespace

// The error code and the messages in the result tell whether the read succeeded; document may hold
// what was read before a failure.
XmlReadResult ReadXmlFile(const QString& path) {
  auto loader = Create<TXMLLoad>();
  loader->SetFileName(path);
  return runReader(*loader);
}

XmlReadResult ReadXmlBytes(QByteArray bytes, const QString& sourceName) {
  auto loader = Create<TXMLLoad>();
  loader->SetFileName(sourceName);
  // The bytes are parsed instead of reading the file; sourceName only names the document and
  // appears in reports.
  loader->SetSourceBytes(std::move(bytes));
  return runReader(*loader);
}

XmlReadResult ReadXmlText(const QString& text) {
  // The input element must outlive the parse, which it does because it lives until this function
  // returns.
  auto input = Create<TStringElement>(text);
  auto loader = Create<TXMLLoad>();
  loader->SetInput(input.get());
  return runReader(*loader);
}

XmlWriteResult WriteXmlFile(TXML_FileElement* document, const QString& path) {
  auto saver = Create<TXMLSave>();
  saver->SetShowMessages(false);
  saver->SetInput(document);
  saver->SetFileName(path);
  saver->DoIt();
  XmlWriteResult result;
  // Success needs both no error code and no failure. error keeps only the first message.
  result.ok = saver->GetError() == TXMLSaver::kErrorNone && !saver->Failed();
  if (!saver->Messages().isEmpty()) result.error = saver->Messages().front();
  result.warnings = saver->Warnings();
  return result;
}

QByteArray WriteXmlBytes(TXML_FileElement* document, QString* error) {
  QBuffer buffer;
  // The buffer is the target device, so no file is touched. On success its bytes include any
  // UTF-16 byte order mark.
  buffer.open(QIODevice::WriteOnly);
  auto saver = Create<TXMLSave>();
  saver->SetShowMessages(false);
  saver->SetInput(document);
  saver->SetTargetDevice(&buffer);
  saver->DoIt();
  // On failure the result is an empty array, and the first message, if any, goes to *error.
  if (saver->GetError() != TXMLSaver::kErrorNone || saver->Failed()) {
    if (error) *error = saver->Messages().isEmpty() ? QString() : saver->Messages().front();
    return {};
  }
  return buffer.data();
}

// ---- class tables ----------------------------------------------------------

VELMO_DEFINE_CLASS(TXMLTool, "t_XML", b) {
  // The property names match the names NumberToPropertyName returns for 0 and for other numbers.
  b.prop("FileName", &TXMLTool::GetFileName, &TXMLTool::SetFileName)
      .prop("Comment", &TXMLTool::FComment, &TXMLTool::FComment);
}

VELMO_DEFINE_CLASS(TXMLSaver, "t_XML", b) {
  using S = TXMLSaver;
  b.prop("RootElement", &S::FRootElement, &S::FRootElement)
      .prop("DTD", &S::GetDTD, &S::SetDTD)
      .never()
      .prop("LevelSpaceString", &S::GetLevelSpaceString, &S::SetLevelSpaceString)
      .prop("XSD", &S::FXSD, &S::FXSD);
}

VELMO_DEFINE_CLASS(TXMLSave, "t_XML", b) {}

VELMO_DEFINE_CLASS(TXMLLoader, "t_XML", b) {
  // XMLSize has no setter, so the property can only be read.
  b.prop("XMLSize", &TXMLLoader::GetXMLSize, nullptr).never();
}

VELMO_DEFINE_CLASS(TXMLLoad, "t_XML", b) {}

}  // namespace velmo
