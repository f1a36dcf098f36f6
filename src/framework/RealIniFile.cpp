/*
 * Keeps an INI file as a vector of parsed lines, each holding its original text. load decodes the
 * bytes, takes the line ending from the first break and splits the text into lines, which
 * parseLine classifies as section header, key or other. Lookups walk the vector comparing names
 * case-insensitively. Writes either rewrite the first matching key line or insert new lines,
 * setting modified_. serialise joins each line's text with eol_ and encodes the result in the
 * detected encoding. UpdateFile writes it through QSaveFile, but only when something changed and
 * no load error was recorded.
 */
#include "framework/RealIniFile.h"

#include "framework/Cp1250.h"
#include "framework/TextUtils.h"

#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <QStringDecoder>

#include <limits>
#include <optional>

namespace velmo {

namespace {

// Only space and tab count as blanks; any other whitespace stays part of names and values.
bool isBlank(QChar c) {
  return c == u' ' || c == u'\t';
}

QString trimBlanks(const QString& s) {
  qsizetype b = 0;
  qsizetype e = s.size();
  while (b < e && isBlank(s[b])) ++b;
  while (e > b && isBlank(s[e - 1])) --e;
  return s.sliced(b, e - b);
}

bool hasLineBreak(const QString& s) {
  return s.contains(u'\n') || s.contains(u'\r');
}

bool sameName(const QString& a, const QString& b) {
  return a.compare(b, Qt::CaseInsensitive) == 0;
}

bool validSection(const QString& section) {
  const QString t = trimBlanks(section);
  // A bracket anywhere in the name would make the header parse differently on the next load.
  return !t.isEmpty() && !t.contains(u'[') && !t.contains(u']') && !hasLineBreak(t);
}

bool validKey(const QString& key) {
  const QString t = trimBlanks(key);
  // A key starting with ";" or "#" would read back as a comment, one starting with "[" as a
  // section, and an "=" would split the key.
  return !t.isEmpty() && !t.contains(u'=') && !hasLineBreak(t) && !t.startsWith(u';') &&
         !t.startsWith(u'#') && !t.startsWith(u'[');
}

}  // namespace

TRealIniFile::TRealIniFile(const QString& fileName) : fileName_(fileName) {
  load();
}

TRealIniFile::~TRealIniFile() {
  // UpdateFile's result cannot leave a destructor, so callers that must know whether saving worked
  // call UpdateFile themselves first.
  if (modified_) UpdateFile();
}

void TRealIniFile::setEncoding(Encoding encoding) {
  if (encoding_ == encoding) return;
  encoding_ = encoding;
  // Switching encoding drops the BOM and marks the object modified, so the next UpdateFile
  // rewrites the file even when no line changed.
  bom_ = false;
  modified_ = true;
}

void TRealIniFile::load() {
  QFile file(fileName_);
  // A missing file is not an error. The object starts with no lines and the member defaults:
  // UTF-8, no BOM, CRLF.
  if (!file.exists()) return;
  if (QFileInfo(fileName_).isDir() || !file.open(QIODevice::ReadOnly)) {
    loadError_ = QStringLiteral("cannot open ") + fileName_;
    return;
  }
  // Read one byte more than allowed: size() means nothing for devices and
  // pipes, the read itself bounds what we take.
  const QByteArray bytes = file.read(kMaxFileSize + 1);
  // Exactly kMaxFileSize bytes are accepted, one more is refused. Any loadError_ later blocks
  // UpdateFile.
  if (bytes.size() > kMaxFileSize) {
    loadError_ = QStringLiteral("file too large: ") + fileName_;
    return;
  }
  if (file.error() != QFileDevice::NoError) {
    loadError_ = QStringLiteral("cannot read ") + fileName_;
    return;
  }

  QString text;
  // Stateless: a sequence cut off at the end of the file is an error too.
  QStringDecoder utf8(QStringConverter::Utf8, QStringConverter::Flag::Stateless);
  text = utf8.decode(bytes);
  // A single invalid sequence anywhere sends the whole file to Windows-1250.
  if (!utf8.hasError()) {
    encoding_ = Encoding::Utf8;
    // bom_ records the BOM so that serialise can prepend it again.
    bom_ = bytes.startsWith("\xEF\xBB\xBF");
  } else {
    encoding_ = Encoding::Cp1250;
    bom_ = false;
    // Undefined bytes as C1 controls, so lines we do not touch are written
    // back byte for byte.
    text = fromCp1250(bytes, Cp1250Undefined::ControlCharacter);
  }

  const qsizetype lf = text.indexOf(u'\n');
  const qsizetype cr = text.indexOf(u'\r');
  // The ending comes from the first break: CRLF when a CR sits directly before the first LF, LF
  // when no CR comes earlier, otherwise CR. In "a\rb\nc", lf is 3 and cr is 1, so CR wins. Text
  // without any break keeps CRLF.
  if (lf >= 0 && cr == lf - 1) {
    eol_ = QStringLiteral("\r\n");
  } else if (lf >= 0 && (cr < 0 || lf < cr)) {
    eol_ = QStringLiteral("\n");
  } else if (cr >= 0) {
    eol_ = QStringLiteral("\r");
  }

  qsizetype start = 0;
  const qsizetype n = text.size();
  // CR, LF and CRLF each end one line, and a break at the very end adds no empty line: "a\r\nb\n"
  // gives "a" and "b". Mixed endings are all written back as eol_.
  while (start < n) {
    qsizetype end = start;
    while (end < n && text[end] != u'\n' && text[end] != u'\r') ++end;
    lines_.push_back(parseLine(text.sliced(start, end - start)));
    if (end < n && text[end] == u'\r' && end + 1 < n && text[end + 1] == u'\n') ++end;
    start = end + 1;
  }
}

TRealIniFile::Line TRealIniFile::parseLine(const QString& text) {
  Line line;
  line.text = text;
  const QString t = trimBlanks(text);
  // Blank and comment lines stay Other, keeping only their text.
  if (t.isEmpty() || t.startsWith(u';') || t.startsWith(u'#')) return line;
  if (t.startsWith(u'[')) {
    const qsizetype close = t.indexOf(u']');
    // A "[" line without "]" stays Other, and the early return stops it from becoming a key even
    // if it holds "=". Text after "]" is ignored.
    if (close > 0) {
      line.kind = Kind::Section;
      line.name = trimBlanks(t.sliced(1, close - 1));
    }
    return line;
  }
  const qsizetype eq = t.indexOf(u'=');
  // A line starting with "=" has no key and stays Other.
  if (eq > 0) {
    const QString key = trimBlanks(t.left(eq));
    if (!key.isEmpty()) {
      line.kind = Kind::Key;
      line.name = key;
      // Everything after the first "=" is the value, so "a=b=c" has the value "b=c".
      line.value = trimBlanks(t.sliced(eq + 1));
    }
  }
  return line;
}

qsizetype TRealIniFile::sectionEnd(qsizetype header) const {
  qsizetype i = header + 1;
  const auto n = static_cast<qsizetype>(lines_.size());
  while (i < n && lines_[static_cast<std::size_t>(i)].kind != Kind::Section) ++i;
  return i;
}

qsizetype TRealIniFile::findSection(const QString& section) const {
  const QString name = trimBlanks(section);
  for (std::size_t i = 0; i < lines_.size(); ++i) {
    if (lines_[i].kind == Kind::Section && sameName(lines_[i].name, name)) {
      return static_cast<qsizetype>(i);
    }
  }
  return -1;
}

qsizetype TRealIniFile::findKey(const QString& section, const QString& key) const {
  const QString sectionName = trimBlanks(section);
  const QString keyName = trimBlanks(key);
  bool inSection = false;
  for (std::size_t i = 0; i < lines_.size(); ++i) {
    const Line& line = lines_[i];
    // inSection turns on again at every header of the same name, so keys in later duplicate
    // sections are found too, the first occurrence in file order winning.
    if (line.kind == Kind::Section) {
      inSection = sameName(line.name, sectionName);
    } else if (inSection && line.kind == Kind::Key && sameName(line.name, keyName)) {
      return static_cast<qsizetype>(i);
    }
  }
  return -1;
}

QString TRealIniFile::ReadString(const QString& section, const QString& key,
                                 const QString& defaultValue) const {
  const qsizetype i = findKey(section, key);
  return i < 0 ? defaultValue : lines_[static_cast<std::size_t>(i)].value;
}

bool TRealIniFile::WriteString(const QString& section, const QString& key, const QString& value) {
  if (!validSection(section) || !validKey(key) || hasLineBreak(value)) return false;
  // Values are stored trimmed, so a read returns the written value without its surrounding blanks.
  const QString v = trimBlanks(value);
  const qsizetype i = findKey(section, key);
  if (i >= 0) {
    Line& line = lines_[static_cast<std::size_t>(i)];
    // Writing the current value leaves the file unmodified.
    if (line.value == v) return true;
    line.value = v;
    // The key keeps the spelling it has in the file.
    line.text = line.name + u'=' + v;
    modified_ = true;
    return true;
  }

  Line line;
  line.kind = Kind::Key;
  line.name = trimBlanks(key);
  line.value = v;
  line.text = line.name + u'=' + v;
  const qsizetype header = findSection(section);
  if (header < 0) {
    // A new section goes at the end of the file, preceded by a blank line unless the file is empty
    // or already ends in one.
    if (!lines_.empty() && !trimBlanks(lines_.back().text).isEmpty()) lines_.push_back(Line{});
    Line head;
    head.kind = Kind::Section;
    head.name = trimBlanks(section);
    head.text = u'[' + head.name + u']';
    lines_.push_back(std::move(head));
    lines_.push_back(std::move(line));
  } else {
    // After the section's last non-blank line, so the blank line that
    // separates it from the next section stays where it is.
    qsizetype at = sectionEnd(header);
    // With lines "[A]", "k=1", "", "[B]", sectionEnd gives 3, which steps back to 2, and the key
    // lands before the blank line. Comments are not blank, so a trailing comment stays above the
    // new key. With duplicate sections, the key goes into the first one.
    while (at > header + 1 && trimBlanks(lines_[static_cast<std::size_t>(at - 1)].text).isEmpty()) {
      --at;
    }
    lines_.insert(lines_.begin() + at, std::move(line));
  }
  modified_ = true;
  return true;
}

int32_t TRealIniFile::ReadInteger(const QString& section, const QString& key,
                                  int32_t defaultValue) const {
  const qsizetype i = findKey(section, key);
  if (i < 0) return defaultValue;
  bool complete = false;
  const std::optional<int64_t> v =
      parseLeadingInt64(lines_[static_cast<std::size_t>(i)].value, &complete);
  // Partial numbers such as "12abc" and values such as "3000000000" both give the default.
  if (!v || !complete || *v < std::numeric_limits<int32_t>::min() ||
      *v > std::numeric_limits<int32_t>::max()) {
    return defaultValue;
  }
  return static_cast<int32_t>(*v);
}

bool TRealIniFile::WriteInteger(const QString& section, const QString& key, int64_t value) {
  return WriteString(section, key, QString::number(value));
}

bool TRealIniFile::ReadBool(const QString& section, const QString& key, bool defaultValue) const {
  const qsizetype i = findKey(section, key);
  if (i < 0) return defaultValue;
  const QString& v = lines_[static_cast<std::size_t>(i)].value;
  bool complete = false;
  // The number is tried first: "2" and "-1" are true, "0" is false.
  if (const std::optional<int64_t> n = parseLeadingInt64(v, &complete); n && complete) {
    return *n != 0;
  }
  for (const char* yes : {"true", "yes", "ano"}) {
    if (v.compare(QLatin1String(yes), Qt::CaseInsensitive) == 0) return true;
  }
  for (const char* no : {"false", "no", "ne"}) {
    if (v.compare(QLatin1String(no), Qt::CaseInsensitive) == 0) return false;
  }
  return defaultValue;
}

bool TRealIniFile::WriteBool(const QString& section, const QString& key, bool value) {
  return WriteString(section, key, value ? QStringLiteral("1") : QStringLiteral("0"));
}

double TRealIniFile::ReadDouble(const QString& section, const QString& key,
                                double defaultValue) const {
  const QString text = ReadString(section, key, QString());
  // An absent key and an empty value both give the default.
  if (text.isEmpty()) return defaultValue;
  if (const std::optional<double> v = parseFloat(text, QChar(u'.'))) return *v;
  // A comma where the point was expected: files written with a comma
  // decimal separator.
  const qsizetype comma = text.indexOf(u',');
  if (comma < 0) return defaultValue;
  QString swapped = text;
  swapped[comma] = u'.';
  return parseFloat(swapped, QChar(u'.')).value_or(defaultValue);
}

bool TRealIniFile::WriteDouble(const QString& section, const QString& key, double value) {
  return WriteString(section, key, formatFloat(value));
}

QStringList TRealIniFile::ReadSections() const {
  QStringList names;
  for (const Line& line : lines_) {
    if (line.kind != Kind::Section) continue;
    bool seen = false;
    // Duplicates are dropped case-insensitively, keeping the spelling of the first header.
    for (const QString& n : names) seen = seen || sameName(n, line.name);
    if (!seen) names.append(line.name);
  }
  return names;
}

QStringList TRealIniFile::ReadSection(const QString& section) const {
  const QString sectionName = trimBlanks(section);
  QStringList keys;
  bool inSection = false;
  for (const Line& line : lines_) {
    if (line.kind == Kind::Section) {
      inSection = sameName(line.name, sectionName);
    } else if (inSection && line.kind == Kind::Key &&
               !keys.contains(line.name, Qt::CaseInsensitive)) {
      keys.append(line.name);
    }
  }
  return keys;
}

QStringList TRealIniFile::ReadSectionValues(const QString& section) const {
  QStringList out;
  for (const QString& key : ReadSection(section)) {
    // Each value comes from the key's first occurrence, the same one ReadString sees.
    out.append(key + u'=' + ReadString(section, key, QString()));
  }
  return out;
}

bool TRealIniFile::SectionExists(const QString& section) const {
  return findSection(section) >= 0;
}

bool TRealIniFile::ValueExists(const QString& section, const QString& key) const {
  return findKey(section, key) >= 0;
}

void TRealIniFile::EraseSection(const QString& section) {
  // findSection runs again after each erase because erasing shifts the indices. Each erase covers
  // the header, its keys and its trailing blank and comment lines.
  for (qsizetype header = findSection(section); header >= 0; header = findSection(section)) {
    lines_.erase(lines_.begin() + header, lines_.begin() + sectionEnd(header));
    modified_ = true;
  }
}

void TRealIniFile::DeleteKey(const QString& section, const QString& key) {
  for (qsizetype i = findKey(section, key); i >= 0; i = findKey(section, key)) {
    lines_.erase(lines_.begin() + i);
    modified_ = true;
  }
}

bool TRealIniFile::WriteSection(const QString& section, const QStringList& lines) {
  // The name is checked before anything is erased, so an invalid name leaves the file untouched.
  if (!validSection(section)) return false;
  EraseSection(section);
  bool all = true;
  for (const QString& l : lines) {
    QString key;
    QString value;
    StringAsParameter(l, key, value);
    // WriteString comes first in the expression, so lines after a rejected one are still written.
    // Because the section was erased, it is recreated at the end of the file.
    all = WriteString(section, key, value) && all;
  }
  return all;
}

QByteArray TRealIniFile::serialise() const {
  QString text;
  for (const Line& line : lines_) {
    text += line.text;
    // eol_ follows every line including the last, so a file without a final break gains one on
    // rewrite.
    text += eol_;
  }
  if (encoding_ == Encoding::Cp1250) return toCp1250(text);
  QByteArray bytes = text.toUtf8();
  if (bom_) bytes.prepend("\xEF\xBB\xBF");
  return bytes;
}

bool TRealIniFile::UpdateFile() {
  if (!modified_) return true;
  // modified_ stays true after a load error, so the destructor's attempt fails the same way.
  if (!loadError_.isEmpty()) return false;
  QSaveFile file(fileName_);
  if (!file.open(QIODevice::WriteOnly)) return false;
  const QByteArray bytes = serialise();
  if (file.write(bytes) != bytes.size()) {
    // Cancelling discards the temporary file and leaves the existing file as it was.
    file.cancelWriting();
    return false;
  }
  if (!file.commit()) return false;
  // modified_ is cleared only after a successful commit, so a failed save can be retried.
  modified_ = false;
  return true;
}

}  // namespace velmo
