/*
 * Implements lists of values kept as child elements. Integer lists hold integer elements,
 * optionally sorted and free of duplicates. String lists hold string elements that each carry a
 * name and a value. Property lists copy values out of another element's properties. Separated text
 * is split by ForEachSeparatedPiece. Text files are read and written with one child per line. Name
 * look-ups ignore the case of ASCII letters only. The class tables at the end expose most of these
 * operations to the property system as setter-only properties.
 */
#include "framework/ValueLists.h"

#include "framework/ClassBuilder.h"
#include "framework/PropertyAccess.h"
#include "framework/TextUtils.h"

#include <QFile>
#include <QFileInfo>
#include <QSaveFile>

namespace velmo {

namespace {

// Only a to z are shifted, by 32, so non-ASCII letters keep their case and names that differ only
// in such letters do not match.
QString asciiUpperName(const QString& s) {
  QString out = s;
  for (QChar& c : out) {
    if (c >= u'a' && c <= u'z') c = QChar(static_cast<char16_t>(c.unicode() - 32));
  }
  return out;
}

// Callers pass null when they do not want the text.
void setError(QString* error, const QString& text) {
  if (error) *error = text;
}

}  // namespace

VELMO_DEFINE_CLASS(TStringList, "Classes", b) {}

// Empty text yields no pieces. Otherwise there is one more piece than there are separators, each
// trimmed by BezVnejsichMezer. Example: "a,,b," yields "a", "", "b" and "". An exception thrown by
// handle is swallowed per piece.
void ForEachSeparatedPiece(const QString& text, QChar separator,
                           const std::function<void(const QString&)>& handle) {
  if (text.isEmpty()) return;
  qsizetype from = 0;
  while (true) {
    const qsizetype at = text.indexOf(separator, from);
    const QString piece =
        BezVnejsichMezer(at < 0 ? text.sliced(from) : text.sliced(from, at - from));
    try {
      handle(piece);
    } catch (...) {
      // One bad piece does not spoil the others.
    }
    if (at < 0) break;
    from = at + 1;
  }
}

// ---- TIntegerListElement ---------------------------------------------------

int32_t TIntegerListElement::GetInteger(int index) {
  // An out-of-range index or a child that is not a type element yields 0, which cannot be told
  // apart from a stored 0.
  if (index < 0 || index >= ElementsCount()) return 0;
  const auto* value = dynamic_cast<TTypeElement*>(Get(index));
  return value ? value->GetAsInteger() : 0;
}

void TIntegerListElement::PutInteger(int index, int32_t value) {
  if (index < 0 || index >= ElementsCount()) return;
  if (auto* element = dynamic_cast<TTypeElement*>(Get(index))) element->SetAsInteger(value);
}

bool TIntegerListElement::ValueExists(int32_t value) {
  for (TElement* child : Elements()) {
    const auto* element = dynamic_cast<const TTypeElement*>(child);
    if (element && element->GetAsInteger() == value) return true;
  }
  return false;
}

// Unsorted lists append whatever the value. Sorted lists insert before the first larger value, so
// an equal value goes after the existing ones. Example: in 1,3,3,5 a new 3 lands at index 3.
// Without FDuplicates, a value already present is dropped.
void TIntegerListElement::AddInteger(int32_t value) {
  if (!FSorted) {
    AddElement(Create<TIntegerElement>(value));
    return;
  }
  if (!FDuplicates && ValueExists(value)) return;
  const int count = ElementsCount();
  for (int i = 0; i < count; ++i) {
    if (GetInteger(i) > value) {
      InsertElement(i, Create<TIntegerElement>(value));
      return;
    }
  }
  AddElement(Create<TIntegerElement>(value));
}

void TIntegerListElement::SetValuesString(const QString& text) {
  ForEachSeparatedPiece(text, u',', [this](const QString& piece) {
    // Pieces that do not parse, or that lie outside the int32 range, are skipped silently.
    // Example: "1, x, 4000000000, 7" adds 1 and 7.
    const auto value = parseInt64(piece);
    if (value && *value >= INT32_MIN && *value <= INT32_MAX) {
      AddInteger(static_cast<int32_t>(*value));
    }
  });
}

// ---- TStringListElement ----------------------------------------------------

QChar TStringListElement::Separator() {
  // A null separator falls back to a comma and is stored, so later calls see the comma too.
  if (FSeparator.isNull()) FSeparator = u',';
  return FSeparator;
}

// Null for an out-of-range index or for a child that is not a type element; the getters then
// return empty and the putters do nothing.
TTypeElement* TStringListElement::ValueAt(int index) {
  if (index < 0 || index >= ElementsCount()) return nullptr;
  return dynamic_cast<TTypeElement*>(Get(index));
}

QString TStringListElement::GetString(int index) {
  const TTypeElement* element = ValueAt(index);
  return element ? element->GetAsString() : QString();
}

void TStringListElement::PutString(int index, const QString& value) {
  if (TTypeElement* element = ValueAt(index)) element->SetAsString(value);
}

QString TStringListElement::GetNameAtIndex(int index) {
  if (index < 0 || index >= ElementsCount()) return {};
  const TElement* element = Get(index);
  return element ? element->GetName() : QString();
}

void TStringListElement::PutName(int index, const QString& name) {
  if (index < 0 || index >= ElementsCount()) return;
  if (TElement* element = Get(index)) element->SetName(name);
}

QString TStringListElement::GetUpperName(int index) {
  return asciiUpperName(GetNameAtIndex(index));
}

TStringElement* TStringListElement::GetSElems(int index) {
  return dynamic_cast<TStringElement*>(ValueAt(index));
}

// The old child is freed before the new one is inserted at the same index. The identity check
// keeps the element being put from being freed.
void TStringListElement::PutSElems(int index, TStringElement* element) {
  if (element == nullptr || index < 0 || index >= ElementsCount()) return;
  if (Get(index) == element) return;
  FreeElementIndex(index);
  InsertElement(index, element);
}

TStringElement* TStringListElement::AddString(const QString& value) {
  auto* element = AddElement(Create<TStringElement>(value));
  return element;
}

TStringElement* TStringListElement::AddNameString(const QString& name, const QString& value) {
  auto* element = AddElement(Create<TStringElement>(name, value));
  return element;
}

TStringElement* TStringListElement::AddName(const QString& name) {
  return AddNameString(name, QString());
}

// Text without '=' is refused with null; the split into name and value is left to the
// TStringElement constructor taking NameIsValueText.
TStringElement* TStringListElement::AddNameIsValue(const QString& text) {
  if (!text.contains(u'=')) return nullptr;
  auto* element = AddElement(Create<TStringElement>(NameIsValueText{text}));
  return element;
}

// Empty lines are skipped. Lines with '=' become name/value pairs; the others become names with an
// empty value.
void TStringListElement::AddStringList(const QStringList& lines) {
  for (const QString& line : lines) {
    if (line.isEmpty()) continue;
    if (line.contains(u'=')) {
      AddNameIsValue(line);
    } else {
      AddName(line);
    }
  }
}

void TStringListElement::AddStringList(const TStringList* list) {
  if (list) AddStringList(list->Strings);
}

// Every failure returns false, sets the error text when one is wanted, and adds nothing, because
// lines are added only at the very end.
bool TStringListElement::AddFile(const QString& path, QString* error) {
  const QFileInfo info(path);
  if (path.isEmpty() || !info.exists()) {
    setError(error, QStringLiteral("file not found: ") + path);
    return false;
  }
  // Only regular files: a pipe or device would block or never end.
  if (!info.isFile()) {
    setError(error, QStringLiteral("not a regular file: ") + path);
    return false;
  }
  QFile file(path);
  if (!file.open(QIODevice::ReadOnly)) {
    setError(error,
             QStringLiteral("cannot open ") + path + QStringLiteral(": ") + file.errorString());
    return false;
  }
  // The size is checked on what is read, not on what the directory says.
  const QByteArray bytes = file.read(kMaxFileBytes + 1);
  if (bytes.size() > kMaxFileBytes) {
    setError(error, QStringLiteral("file too large (over %1 bytes): ").arg(kMaxFileBytes) + path);
    return false;
  }
  if (file.error() != QFileDevice::NoError) {
    setError(error,
             QStringLiteral("cannot read ") + path + QStringLiteral(": ") + file.errorString());
    return false;
  }
  QByteArrayView content(bytes);
  // A UTF-8 byte order mark is dropped so that it does not become part of the first name.
  if (content.startsWith("\xEF\xBB\xBF")) content = content.sliced(3);
  // Invalid byte sequences become replacement characters.
  QStringList lines = QString::fromUtf8(content).split(u'\n');
  // A final newline leaves an empty last string; it is dropped before the lines are counted
  // against the limit.
  if (!lines.isEmpty() && lines.back().isEmpty()) lines.pop_back();
  if (lines.size() > kMaxFileLines) {
    setError(error, QStringLiteral("too many lines (over %1): ").arg(kMaxFileLines) + path);
    return false;
  }
  // Lines ending in CRLF lose the carriage return.
  for (QString& line : lines) {
    if (line.endsWith(u'\r')) line.chop(1);
  }
  AddStringList(lines);
  return true;
}

// Writes one line per child: the name alone when FSimple is set, otherwise name=value, with an
// empty value for a child that is not a type element. QSaveFile replaces the target only on
// commit, so a failed write leaves the old file in place.
bool TStringListElement::IntoFile(const QString& path, QString* error) {
  QByteArray out;
  for (TElement* child : Elements()) {
    if (child == nullptr) continue;
    QString line = child->GetName();
    if (!FSimple) {
      const auto* value = dynamic_cast<const TTypeElement*>(child);
      line += u'=' + (value ? value->GetAsString() : QString());
    }
    out += line.toUtf8();
    out += '\n';
  }
  QSaveFile file(path);
  if (!file.open(QIODevice::WriteOnly)) {
    setError(error,
             QStringLiteral("cannot write ") + path + QStringLiteral(": ") + file.errorString());
    return false;
  }
  if (file.write(out) != out.size() || !file.commit()) {
    setError(error,
             QStringLiteral("cannot write ") + path + QStringLiteral(": ") + file.errorString());
    return false;
  }
  return true;
}

// Linear search in child order, so the first matching name wins. If that child is not a
// TStringElement the answer is null, even when a later child would have matched.
TStringElement* TStringListElement::GetStringElementByName(const QString& name) {
  const QString wanted = asciiUpperName(name);
  for (TElement* child : Elements()) {
    if (child && asciiUpperName(child->GetName()) == wanted) {
      return dynamic_cast<TStringElement*>(child);
    }
  }
  return nullptr;
}

QString TStringListElement::GetStringByName(const QString& name) {
  const TStringElement* element = GetStringElementByName(name);
  return element ? element->FValue : QString();
}

// A missing entry, like a value that does not parse, gives the default 0; the ok flag is not
// looked at.
int64_t TStringListElement::GetIntegerByName(const QString& name) {
  const TStringElement* element = GetStringElementByName(name);
  if (element == nullptr) return 0;
  bool ok = false;
  return element->GetLongInt(0, ok);
}

bool TStringListElement::GetBooleanByName(const QString& name) {
  const TStringElement* element = GetStringElementByName(name);
  return element ? element->GetAsBoolean() : false;
}

double TStringListElement::GetDoubleByName(const QString& name) {
  const TStringElement* element = GetStringElementByName(name);
  if (element == nullptr) return 0;
  bool ok = false;
  return element->GetDouble(0, ok);
}

// Updates the first entry with this name, or appends a new one.
void TStringListElement::SetStringByName(const QString& name, const QString& value) {
  if (TStringElement* element = GetStringElementByName(name)) {
    element->FValue = value;
  } else {
    AddNameString(name, value);
  }
}

void TStringListElement::SetIntegerByName(const QString& name, int64_t value) {
  SetStringByName(name, QString::number(value));
}

void TStringListElement::SetDoubleByName(const QString& name, double value) {
  SetStringByName(name, formatFloat(value));
}

QString TStringListElement::GetValuesString() {
  const QChar separator = Separator();
  QStringList values;
  for (int i = 0; i < ElementsCount(); ++i) values.append(GetString(i));
  return values.join(separator);
}

// Pieces overwrite the existing values in order and extra pieces are appended; children beyond the
// last piece keep their old values. Example: a,b,c set with "x,y" becomes x,y,c.
void TStringListElement::SetValuesString(const QString& text) {
  int k = 0;
  ForEachSeparatedPiece(text, Separator(), [this, &k](const QString& piece) {
    if (k < ElementsCount()) {
      PutString(k, piece);
    } else {
      AddString(piece);
    }
    ++k;
  });
}

QString TStringListElement::GetNamesString() {
  const QChar separator = Separator();
  QStringList names;
  for (int i = 0; i < ElementsCount(); ++i) names.append(GetNameAtIndex(i));
  return names.join(separator);
}

// Unlike SetValuesString, this and SetNameIsValueString always append.
void TStringListElement::SetNamesString(const QString& text) {
  ForEachSeparatedPiece(text, Separator(), [this](const QString& piece) { AddName(piece); });
}

QString TStringListElement::GetNameIsValueString() {
  const QChar separator = Separator();
  QStringList items;
  for (int i = 0; i < ElementsCount(); ++i) items.append(GetNameAtIndex(i) + u'=' + GetString(i));
  return items.join(separator);
}

void TStringListElement::SetNameIsValueString(const QString& text) {
  ForEachSeparatedPiece(text, Separator(), [this](const QString& piece) { AddNameIsValue(piece); });
}

// Only children whose value StringAsParameter splits into a non-empty name are rewritten; the
// others are left as they are.
void TStringListElement::ParamToNames() {
  for (TElement* child : Elements()) {
    auto* element = dynamic_cast<TStringElement*>(child);
    if (element == nullptr) continue;
    QString name;
    QString value;
    if (StringAsParameter(element->FValue, name, value) && !name.isEmpty()) {
      element->SetName(name);
      element->FValue = value;
    }
  }
}

std::unique_ptr<TStringList> TStringListElement::CreateStringList() {
  auto list = std::make_unique<TStringList>();
  for (int i = 0; i < ElementsCount(); ++i) list->Strings.append(GetString(i));
  return list;
}

// A real property answers first. An empty answer falls back to the entry of the same name, so a
// property whose value is empty is shadowed by such an entry.
QString TStringListElement::GetPropertyStringByName(const QString& name) {
  const QString text = TOwnerEntity::GetPropertyStringByName(name);
  return text.isEmpty() ? GetStringByName(name) : text;
}

// Names the class knows go to the property; any other name becomes or updates an entry.
void TStringListElement::SetPropertyStringByName(const QString& name, const QString& value) {
  if (classInfo().propertyIndex(name) >= 0) {
    TOwnerEntity::SetPropertyStringByName(name, value);
  } else {
    SetStringByName(name, value);
  }
}

// ---- TPropertyList ---------------------------------------------------------

void TPropertyList::SetByElement(TElement* element) {
  // Each entry's name names a property of element, and its value is overwritten with that
  // property's text. A leading '-' on the name flips the sign of the text. Example: entry "-Width"
  // with Width "12" stores "-12"; with "-3" it stores "3".
  if (element == nullptr) return;
  for (int i = 0; i < ElementsCount(); ++i) {
    QString property = GetNameAtIndex(i);
    const bool negate = property.startsWith(u'-');
    if (negate) property.remove(0, 1);
    QString text = element->GetPropertyStringByName(property);
    if (negate) {
      if (text.startsWith(u'-')) {
        text.remove(0, 1);
      } else {
        text.prepend(u'-');
      }
    }
    PutString(i, text);
  }
}

QString TPropertyList::GetCatenation() {
  QStringList values;
  for (int i = 0; i < ElementsCount(); ++i) values.append(GetString(i));
  return values.join(FDelimiter);
}

// ---- class tables ----------------------------------------------------------

VELMO_DEFINE_CLASS(TIntegerListElement, "E_type", b) {
  // ValuesString is setter-only here, and each set appends to the list.
  b.prop("ValuesString", nullptr, &TIntegerListElement::SetValuesString).never();
}

VELMO_DEFINE_CLASS(TStringListElement, "E_type", b) {
  using L = TStringListElement;
  // Each Next* set appends one entry. LoadFromFile and SaveToFile pass no error pointer and
  // discard the result, so a failure leaves the list or the file as it was without any message.
  b.prop("NextValue", nullptr, [](L& l, const QString& s) { l.AddString(s); })
      .never()
      .prop("NextName", nullptr, [](L& l, const QString& s) { l.AddName(s); })
      .never()
      .prop("NextNameIsValue", nullptr, [](L& l, const QString& s) { l.AddNameIsValue(s); })
      .never()
      .prop("NextStringList", nullptr, [](L& l, TStringList* list) { l.AddStringList(list); })
      .never()
      .prop("NamesString", &L::GetNamesString, &L::SetNamesString)
      .never()
      .prop("ValuesString", &L::GetValuesString, &L::SetValuesString)
      .never()
      .prop("NameIsValueString", &L::GetNameIsValueString, &L::SetNameIsValueString)
      .never()
      .prop("LoadFromFile", nullptr, [](L& l, const QString& path) { l.AddFile(path); })
      .never()
      .prop("SaveToFile", nullptr, [](L& l, const QString& path) { l.IntoFile(path); })
      .never()
      .prop("Simple", &L::FSimple, &L::FSimple)
      .prop("Separator", &L::FSeparator, &L::FSeparator);
}

// Setting Element fills the values from that element's properties; Catenation can only be read,
// and joins the values with Delimiter.
VELMO_DEFINE_CLASS(TPropertyList, "E_type", b) {
  b.prop("Delimiter", &TPropertyList::FDelimiter, &TPropertyList::FDelimiter)
      .prop("Element", nullptr, &TPropertyList::SetByElement)
      .never()
      .prop("Catenation", &TPropertyList::GetCatenation, nullptr)
      .never();
}

}  // namespace velmo
