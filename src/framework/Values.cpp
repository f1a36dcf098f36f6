/*
 * Implements the value element classes declared with this file: the do-nothing defaults of
 * TTypeElement, each class's conversions, and the class tables that publish them as properties. A
 * few local helpers do the range-checked work. truncatedInt64 and truncatedInt32 turn doubles into
 * integers, wholeInt32 reads text as an integer, and asciiUpper upper-cases names. Every
 * conversion that would cross a range or fail to parse either returns zero or leaves the stored
 * value as it was. RegisterValueClasses hands the class of every value, list and
 * dynamic-properties element to the registry in one call.
 */
#include "framework/Values.h"

#include "framework/ClassBuilder.h"
#include "framework/ClassRegistry.h"
#include "framework/DynamicProperties.h"
#include "framework/LineReader.h"
#include "framework/Locale.h"
#include "framework/Registration.h"
#include "framework/TextUtils.h"
#include "framework/ValueLists.h"

#include <array>
#include <charconv>
#include <cmath>
#include <limits>
#include <optional>
#include <string_view>

namespace velmo {

namespace {

// The value truncated toward zero, when it has an integer part that fits
// 64 bits.
std::optional<int64_t> truncatedInt64(double value) {
  // Infinities and NaN have no integer part, and converting them to an integer type would be
  // undefined, so they are turned away before any arithmetic.
  if (!std::isfinite(value)) return std::nullopt;
  const double t = std::trunc(value);
  // -2^63 is representable; 2^63 is the first value beyond the range.
  if (t < -9223372036854775808.0 || t >= 9223372036854775808.0) return std::nullopt;
  // Here t is integral and inside the range, so the cast is exact; for example, -3.9 becomes -3.
  return static_cast<int64_t>(t);
}

std::optional<int32_t> truncatedInt32(double value) {
  // Reuses the 64-bit check and then narrows. For example, 3e9 truncates to 3000000000, which is
  // above 2147483647, so the result is nullopt rather than a wrapped value.
  const auto t = truncatedInt64(value);
  if (!t || *t < std::numeric_limits<int32_t>::min() || *t > std::numeric_limits<int32_t>::max()) {
    return std::nullopt;
  }
  return static_cast<int32_t>(*t);
}

// The whole text as a decimal integer that fits 32 bits.
std::optional<int32_t> wholeInt32(const QString& text) {
  // A text whose number does not fit 32 bits is refused, not wrapped; for example, "2147483648"
  // gives nullopt.
  const auto value = parseInt64(text);
  if (!value || *value < std::numeric_limits<int32_t>::min() ||
      *value > std::numeric_limits<int32_t>::max()) {
    return std::nullopt;
  }
  return static_cast<int32_t>(*value);
}

QString asciiUpper(const QString& s) {
  QString out = s;
  // Only a to z change, each by subtracting 32 ('a' 97 becomes 'A' 65). Letters outside ASCII,
  // such as "é", stay as they are, unlike with QString::toUpper.
  for (QChar& c : out) {
    if (c >= u'a' && c <= u'z') c = QChar(static_cast<char16_t>(c.unicode() - 32));
  }
  return out;
}

// The live handle of an element as the number a value element shows for a
// reference (0 for null).
int64_t handleNumber(const TElement* element) {
  return element ? static_cast<int64_t>(element->liveHandle()) : 0;
}

}  // namespace

const EnumType& typeEnum() {
  // Built once, on the first call. The names follow the order of TType's enumerators, so a name's
  // index equals the enumerator's value.
  static const EnumType type{
      QStringLiteral("TType"),
      {QStringLiteral("_Boolean"), QStringLiteral("_Char"), QStringLiteral("_Byte"),
       QStringLiteral("_Float"), QStringLiteral("_String"), QStringLiteral("_Integer"),
       QStringLiteral("_Pointer"), QStringLiteral("_Other")}};
  return type;
}

// ---- TTypeElement ----------------------------------------------------------

TType TTypeElement::GetType() const {
  // A plain TTypeElement reports _Other; every value class in this file overrides this getter.
  return TType::_Other;
}
QString TTypeElement::GetTypeAsString() const {
  return {};
}
uint8_t TTypeElement::GetAsByte() const {
  return 0;
}
void TTypeElement::SetAsByte(uint8_t) {}
int32_t TTypeElement::GetAsInteger() const {
  return 0;
}
void TTypeElement::SetAsInteger(int32_t) {}
int64_t TTypeElement::GetAsNativeInt() const {
  return 0;
}
void TTypeElement::SetAsNativeInt(int64_t) {}
QChar TTypeElement::GetAsChar() const {
  return {};
}
void TTypeElement::SetAsChar(QChar) {}
QString TTypeElement::GetAsString() const {
  return {};
}
void TTypeElement::SetAsString(const QString&) {}
double TTypeElement::GetAsFloat() const {
  return 0;
}
void TTypeElement::SetAsFloat(double) {}
bool TTypeElement::GetAsBoolean() const {
  return false;
}
void TTypeElement::SetAsBoolean(bool) {}
TElement* TTypeElement::GetAsPointer() const {
  return nullptr;
}
void TTypeElement::SetAsPointer(TElement*) {}
QString TTypeElement::GetUpperName() const {
  // Works on GetName, so any class that changes the name changes the upper name too.
  return asciiUpper(GetName());
}
Owned<TTypeElement> TTypeElement::SelfCopy() const {
  // Null means the base class has no value to copy; each value class returns a fresh element of
  // its own class.
  return nullptr;
}

// ---- TBooleanElement -------------------------------------------------------

QString TBooleanElement::GetTypeAsString() const {
  return QStringLiteral("boolean");
}

QString TBooleanElement::GetAsString() const {
  return FValue ? QStringLiteral("true") : QStringLiteral("false");
}

void TBooleanElement::SetAsString(const QString& value) {
  // The comparison ignores case, so "true" and "True" both set the value. Any other text, such as
  // "1" or "yes", leaves the value unchanged.
  const QString upper = value.toUpper();
  if (upper == u"TRUE") {
    FValue = true;
  } else if (upper == u"FALSE") {
    FValue = false;
  }
}

Owned<TTypeElement> TBooleanElement::SelfCopy() const {
  return Create<TBooleanElement>(FName, FValue);
}

// ---- TCharElement ----------------------------------------------------------

QString TCharElement::GetTypeAsString() const {
  return QStringLiteral("char");
}

uint8_t TCharElement::GetAsByte() const {
  // Only the low 8 bits of the UTF-16 code are kept; for example, U+0141 gives 0x41.
  return static_cast<uint8_t>(FValue.unicode() & 0xFF);
}

void TCharElement::SetAsByte(uint8_t value) {
  FValue = QChar(static_cast<char16_t>(value));
}

void TCharElement::SetAsInteger(int32_t value) {
  // Only 1 to 255 are taken, so 0 and larger codes leave the character unchanged. SetAsByte, by
  // contrast, can store NUL.
  if (value > 0 && value < 256) FValue = QChar(static_cast<char16_t>(value));
}

void TCharElement::SetAsNativeInt(int64_t value) {
  if (value > 0 && value < 256) FValue = QChar(static_cast<char16_t>(value));
}

QString TCharElement::GetAsString() const {
  return FValue.isNull() ? QString() : QString(FValue);
}

void TCharElement::SetAsString(const QString& value) {
  // Only the first character is kept; an empty text changes nothing.
  if (!value.isEmpty()) FValue = value.at(0);
}

Owned<TTypeElement> TCharElement::SelfCopy() const {
  return Create<TCharElement>(FName, FValue);
}

// ---- TByteElement ----------------------------------------------------------

QString TByteElement::GetTypeAsString() const {
  return QStringLiteral("byte");
}

void TByteElement::SetAsInteger(int32_t value) {
  // Keeps the low byte: 300 gives 44, and -1 gives 255.
  FValue = static_cast<uint8_t>(value & 0xFF);
}

void TByteElement::SetAsNativeInt(int64_t value) {
  FValue = static_cast<uint8_t>(value & 0xFF);
}

void TByteElement::SetAsChar(QChar value) {
  FValue = static_cast<uint8_t>(value.unicode() & 0xFF);
}

QString TByteElement::GetAsString() const {
  return QString::number(FValue);
}

void TByteElement::SetAsString(const QString& value) {
  // A text that does not parse changes nothing; a parsed number is masked, so "260" gives 4.
  if (const auto number = parseInt64(value)) FValue = static_cast<uint8_t>(*number & 0xFF);
}

void TByteElement::SetAsFloat(double value) {
  if (!std::isfinite(value)) return;
  // The remainder of an integral double by 256 is exact at any magnitude.
  double low = std::fmod(std::trunc(value), 256.0);
  // fmod keeps the sign of its first argument. For example, -1.5 truncates to -1, fmod gives -1,
  // and adding 256 stores 255, which matches the integer setters' low byte.
  if (low < 0) low += 256.0;
  FValue = static_cast<uint8_t>(low);
}

Owned<TTypeElement> TByteElement::SelfCopy() const {
  return Create<TByteElement>(FName, FValue);
}

// ---- TFloatElement ---------------------------------------------------------

QString TFloatElement::GetTypeAsString() const {
  return QStringLiteral("float");
}

int32_t TFloatElement::GetAsInteger() const {
  // Out-of-range values, infinities and NaN read as 0 instead of wrapping.
  return truncatedInt32(FValue).value_or(0);
}

int64_t TFloatElement::GetAsNativeInt() const {
  return truncatedInt64(FValue).value_or(0);
}

QString TFloatElement::GetAsString() const {
  return ScientificText(FValue);
}

void TFloatElement::SetAsString(const QString& value) {
  FValue = StrToExtended(value);
}

Owned<TTypeElement> TFloatElement::SelfCopy() const {
  return Create<TFloatElement>(FName, FValue);
}

QString TFloatElement::ScientificText(double value) {
  // 23 characters: the sign position, one digit, ".", 14 digits, "E", the exponent sign and four
  // exponent digits (1+1+1+14+1+1+4).
  constexpr int kWidth = 23;
  if (std::isnan(value)) return QStringLiteral("Nan").rightJustified(kWidth, u' ');
  if (std::isinf(value)) {
    return (value > 0 ? QStringLiteral("+Inf") : QStringLiteral("-Inf"))
        .rightJustified(kWidth, u' ');
  }
  // 15 significant digits, correctly rounded from the exact binary value:
  // "d.ddddddddddddddde±xx[x]".
  std::array<char, 48> buf{};
  // Precision 14 gives 14 digits after the point, so 15 significant digits. The magnitude is
  // printed and the sign is written separately below, which lets the sign column be a blank. The
  // result always fits in 48 characters.
  const auto res = std::to_chars(buf.data(), buf.data() + buf.size(), std::fabs(value),
                                 std::chars_format::scientific, 14);
  const std::string_view text(buf.data(), static_cast<size_t>(res.ptr - buf.data()));
  // A finite value printed in scientific format always contains 'e', so the search finds it.
  const size_t e = text.find('e');
  const std::string_view mantissa = text.substr(0, e);
  const char* expFirst = text.data() + e + 1;
  // from_chars does not accept a leading '+', so it is skipped; a '-' is read as part of the
  // number.
  if (*expFirst == '+') ++expFirst;
  int exponent = 0;
  std::from_chars(expFirst, text.data() + text.size(), exponent);

  QString out;
  out.reserve(kWidth);
  // For -0.0 the test is false, so the sign column is a blank. For example, -1234.5 becomes
  // "-1.23450000000000E+0003".
  out.append(value < 0 ? u'-' : u' ');
  for (const char c : mantissa) out.append(QLatin1Char(c));
  out.append(u'E');
  out.append(exponent < 0 ? u'-' : u'+');
  // The exponent is padded to four digits; double exponents stay within three digits, for example
  // "0308" or "-0324".
  out.append(QString::number(std::abs(exponent)).rightJustified(4, u'0'));
  return out;
}

// ---- TStringElement --------------------------------------------------------

QString TStringElement::GetTypeAsString() const {
  return QStringLiteral("string");
}

int32_t TStringElement::GetAsInteger() const {
  // Partial or oversized numbers read as 0, not as their leading digits.
  return wholeInt32(FValue).value_or(0);
}

int64_t TStringElement::GetAsNativeInt() const {
  return parseInt64(FValue).value_or(0);
}

double TStringElement::GetAsFloat() const {
  return StrToExtended(FValue);
}

void TStringElement::SetAsFloat(double value) {
  FValue = formatFloat(value);
}

bool TStringElement::GetAsBoolean() const {
  // The numeric reading comes first, so "0" and "0,0" are false and "2.5" is true. Only text that
  // is not a number reaches the word test.
  if (const auto number = parseFloatTolerant(FValue)) return *number != 0;
  const QString upper = FValue.toUpper();
  return upper == u"TRUE" || upper == u"ANO";
}

void TStringElement::SetAsBoolean(bool value) {
  // Writes the capitals that GetAsBoolean recognises, so the value reads back unchanged.
  FValue = value ? QStringLiteral("TRUE") : QStringLiteral("FALSE");
}

Owned<TTypeElement> TStringElement::SelfCopy() const {
  return Create<TStringElement>(FName, FValue);
}

QString TStringElement::GetNameIsValue() const {
  return GetName() + u'=' + FValue;
}

void TStringElement::SetNameIsValue(const QString& text) {
  QString name;
  QString value;
  // The checks come in this order, so "=x" changes nothing, "abc" sets only the value and keeps
  // the old name, and "a=b" sets both.
  StringAsParameter(text, name, value);
  if (name.isEmpty()) return;
  if (value.isEmpty()) {
    FValue = name;
    return;
  }
  SetName(name);
  FValue = value;
}

int64_t TStringElement::GetLongInt(int64_t defaultValue, bool& ok) const {
  bool complete = false;
  // The leading integer is returned even when text follows it; for example, "12abc" gives 12 with
  // ok false.
  const auto value = parseLeadingInt64(FValue, &complete);
  ok = value.has_value() && complete;
  return value.value_or(defaultValue);
}

bool TStringElement::GetBoolean(bool, bool& ok) const {
  // ok is always true and the default is ignored; the answer follows GetAsBoolean.
  ok = true;
  return GetAsBoolean();
}

double TStringElement::GetDouble(double, bool& ok) const {
  // Unlike GetAsFloat, this reads only the locale's separator. On failure it returns 0, not
  // defaultValue.
  const auto value = parseFloat(FValue, decimalSeparator());
  ok = value.has_value();
  return value.value_or(0.0);
}

void TStringElement::SetDouble(double value) {
  FValue = formatFloat(value);
}

TIntegerListElement* TStringElement::CreateIntegerList() const {
  TCtiRadekClass reader(FValue);
  Owned<TIntegerListElement> list = Create<TIntegerListElement>();
  // Each successful read consumes at least one character, so the loop ends.
  while (true) {
    // A value from a read that set the DosloKChybe flag is dropped; the loop stops there, so only
    // the integers before the first failure are kept.
    const int32_t value = reader.DejInteger();
    if (reader.DosloKChybe()) break;
    // AddInteger applies the new list's Sorted and Duplicates flags, which are false by default,
    // so values are appended in text order, repeats included.
    list->AddInteger(value);
  }
  // Returning here lets Owned destroy the empty list. Otherwise release passes ownership to the
  // caller, who must free the list.
  if (list->ElementsCount() == 0) return nullptr;
  return list.release();
}

// ---- TPathElement ----------------------------------------------------------

Owned<TTypeElement> TPathElement::SelfCopy() const {
  // Created as a TPathElement, so the copy keeps the path class rather than becoming a plain
  // string.
  return Create<TPathElement>(FName, FValue);
}

// ---- TIntegerElement -------------------------------------------------------

QString TIntegerElement::GetTypeAsString() const {
  return QStringLiteral("integer");
}

void TIntegerElement::SetAsNativeInt(int64_t value) {
  // Going through uint32_t keeps the low 32 bits with defined wrapping: 2^32+5 gives 5, and
  // 0xFFFFFFFF gives -1.
  FValue = static_cast<int32_t>(static_cast<uint32_t>(value));
}

void TIntegerElement::SetAsString(const QString& value) {
  if (const auto number = wholeInt32(value)) FValue = *number;
}

void TIntegerElement::SetAsFloat(double value) {
  if (const auto t = truncatedInt32(value)) FValue = *t;
}

void TIntegerElement::SetAsPointer(TElement* value) {
  // The handle is cut to its low 32 bits in the same way, so the number cannot be turned back into
  // the element.
  FValue = static_cast<int32_t>(static_cast<uint32_t>(handleNumber(value)));
}

Owned<TTypeElement> TIntegerElement::SelfCopy() const {
  return Create<TIntegerElement>(FName, FValue);
}

// ---- TPointerElement -------------------------------------------------------

QString TPointerElement::GetTypeAsString() const {
  return QStringLiteral("pointer");
}

int32_t TPointerElement::GetAsInteger() const {
  // The same low-32-bit cut as in TIntegerElement::SetAsPointer, so both integer views of a handle
  // agree.
  return static_cast<int32_t>(static_cast<uint32_t>(handleNumber(FValue.get())));
}

int64_t TPointerElement::GetAsNativeInt() const {
  return handleNumber(FValue.get());
}

QString TPointerElement::GetAsString() const {
  return QString::number(handleNumber(FValue.get()));
}

Owned<TTypeElement> TPointerElement::SelfCopy() const {
  // The copy refers weakly to the same element and does not own it; the class name is copied
  // alongside.
  auto copy = Create<TPointerElement>(FName, FValue.get());
  copy->FClassName = FClassName;
  return copy;
}

// ---- class tables ----------------------------------------------------------

VELMO_DEFINE_CLASS(TTypeElement, "E_type", b) {
  // Typ has no setter, so it is read-only, as are TypeAsString and UpperName. Text is a second
  // name bound to AsString's getter and setter.
  b.enumeration("Typ", typeEnum(), &TTypeElement::GetType, nullptr)
      .never()
      .prop("TypeAsString", &TTypeElement::GetTypeAsString, nullptr)
      .never()
      .prop("AsByte", &TTypeElement::GetAsByte, &TTypeElement::SetAsByte)
      .never()
      .prop("AsInteger", &TTypeElement::GetAsInteger, &TTypeElement::SetAsInteger)
      .never()
      .prop("AsNativeInt", &TTypeElement::GetAsNativeInt, &TTypeElement::SetAsNativeInt)
      .never()
      .prop("AsChar", &TTypeElement::GetAsChar, &TTypeElement::SetAsChar)
      .never()
      .prop("AsString", &TTypeElement::GetAsString, &TTypeElement::SetAsString)
      .never()
      .prop("AsFloat", &TTypeElement::GetAsFloat, &TTypeElement::SetAsFloat)
      .never()
      .prop("AsBoolean", &TTypeElement::GetAsBoolean, &TTypeElement::SetAsBoolean)
      .never()
      .prop("Text", &TTypeElement::GetAsString, &TTypeElement::SetAsString)
      .never()
      .prop("UpperName", &TTypeElement::GetUpperName, nullptr)
      .never();
}

VELMO_DEFINE_CLASS(TBooleanElement, "E_type", b) {
  // Value is bound straight to the field, so reading and writing it bypass the conversion methods.
  b.prop("Value", &TBooleanElement::FValue, &TBooleanElement::FValue);
}

VELMO_DEFINE_CLASS(TCharElement, "E_type", b) {
  b.prop("Value", &TCharElement::FValue, &TCharElement::FValue);
}

VELMO_DEFINE_CLASS(TByteElement, "E_type", b) {
  b.prop("Value", &TByteElement::FValue, &TByteElement::FValue);
}

VELMO_DEFINE_CLASS(TFloatElement, "E_type", b) {
  b.prop("Value", &TFloatElement::FValue, &TFloatElement::FValue);
}

VELMO_DEFINE_CLASS(TStringElement, "E_type", b) {
  // Value writes through SetValue. NameIsValue uses the split rules of SetNameIsValue, so writing
  // it can rename the element.
  b.prop("Value", &TStringElement::FValue, &TStringElement::SetValue)
      .prop("NameIsValue", &TStringElement::GetNameIsValue, &TStringElement::SetNameIsValue)
      .never();
}

// Adds no properties; a path element publishes what TStringElement publishes.
VELMO_DEFINE_CLASS(TPathElement, "E_type", b) {}

VELMO_DEFINE_CLASS(TIntegerElement, "E_type", b) {
  b.prop("Value", &TIntegerElement::FValue, &TIntegerElement::FValue);
}

VELMO_DEFINE_CLASS(TPointerElement, "E_type", b) {
  // Reading _Element gives null once the referenced element is destroyed; writing replaces the
  // weak reference and never takes ownership.
  b.prop("aClassName", &TPointerElement::FClassName, &TPointerElement::FClassName)
      .prop(
          "_Element", [](TPointerElement& e) { return e.FValue.get(); },
          [](TPointerElement& e, TElement* target) { e.FValue = target; });
}

void RegisterValueClasses() {
  // Besides the value classes, this also registers the list classes and the dynamic-properties
  // classes.
  RegisterVelmoClass(&TTypeElement::staticClass());
  RegisterVelmoClass(&TBooleanElement::staticClass());
  RegisterVelmoClass(&TCharElement::staticClass());
  RegisterVelmoClass(&TByteElement::staticClass());
  RegisterVelmoClass(&TFloatElement::staticClass());
  RegisterVelmoClass(&TStringElement::staticClass());
  RegisterVelmoClass(&TPathElement::staticClass());
  RegisterVelmoClass(&TIntegerElement::staticClass());
  RegisterVelmoClass(&TPointerElement::staticClass());
  RegisterVelmoClass(&TIntegerListElement::staticClass());
  RegisterVelmoClass(&TStringListElement::staticClass());
  RegisterVelmoClass(&TPropertyList::staticClass());
  RegisterVelmoClass(&TProperties::staticClass());
  RegisterVelmoClass(&TDynamicProperties::staticClass());
  RegisterVelmoClass(&TDynamicPropertiesSet::staticClass());
  RegisterVelmoClass(&TDynamicPropertiesSetHeader::staticClass());
  RegisterVelmoClass(&TDynamicPropertiesSetRows::staticClass());
  RegisterVelmoClass(&TDynamicPropertiesSetRow::staticClass());
}

}  // namespace velmo
