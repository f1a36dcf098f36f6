/*
 * Tests the typed value elements. A table checks every setter against every getter for each class.
 * Other tests cover the neutral defaults of the base TTypeElement, type names and the published
 * accessor properties, SelfCopy, TFloatElement's fixed-width scientific text, TStringElement's
 * name=value and typed parsing, and TPointerElement after its target is freed. Each table row
 * holds a factory that builds an element with a known start value, one setter call, and the text
 * all eight getters must give afterwards; EveryCellOfTheTable runs them in order. target()
 * supplies one element that lives for the whole run, and expand turns the "#h" placeholders into
 * its live handle, which rows cannot spell out because it is known only at run time.
 */
#include "framework/ClassRegistry.h"
#include "framework/Locale.h"
#include "framework/PropertyAccess.h"
#include "framework/TextUtils.h"
#include "framework/ValueLists.h"
#include "framework/Values.h"

#include "TestSupport.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>

namespace velmo {
namespace {

// ---- the conversion matrix -------------------------------------------------

// An element the pointer conversions refer to; it lives for the whole run.
TElement* target() {
  // Released from its owner and held by a static, so it is never freed and its handle stays the
  // same for every row and test that compares against it.
  static TOwnerElement* const element = Create<TOwnerElement>(QStringLiteral("target")).release();
  return element;
}

using Factory = std::function<Owned<TTypeElement>()>;
using Operation = std::function<void(TTypeElement&)>;

// Each factory returns a lambda rather than an element, so every row and case builds its own fresh
// object; the released pointer is rewrapped as Owned of the base TTypeElement.
Factory Bool(bool v) {
  return [v] { return Owned<TTypeElement>(Create<TBooleanElement>(v).release()); };
}
Factory Char(char16_t v) {
  return [v] { return Owned<TTypeElement>(Create<TCharElement>(QChar(v)).release()); };
}
Factory Byte(uint8_t v) {
  return [v] { return Owned<TTypeElement>(Create<TByteElement>(v).release()); };
}
Factory Float(double v) {
  return [v] { return Owned<TTypeElement>(Create<TFloatElement>(v).release()); };
}
// The lambda captures the pointer, so the text must outlive the factory; the string literals
// passed here do.
Factory Str(const char16_t* v) {
  return
      [v] { return Owned<TTypeElement>(Create<TStringElement>(QString::fromUtf16(v)).release()); };
}
Factory Path(const char16_t* v) {
  return [v] { return Owned<TTypeElement>(Create<TPathElement>(QString::fromUtf16(v)).release()); };
}
Factory Int(int32_t v) {
  return [v] { return Owned<TTypeElement>(Create<TIntegerElement>(v).release()); };
}
// true refers to target(), false makes a pointer element with no reference.
Factory Ptr(bool toTarget) {
  return [toTarget] {
    return Owned<TTypeElement>(Create<TPointerElement>(toTarget ? target() : nullptr).release());
  };
}

// Widened to 64 bits so the full handle is compared; expand derives the 32-bit and 8-bit forms
// from it.
int64_t targetHandle() {
  return static_cast<int64_t>(target()->liveHandle());
}

// What every getter reads after the operation, as text: GetAsByte,
// GetAsInteger, GetAsNativeInt, GetAsChar (the character code), GetAsString,
// GetAsFloat (general format), GetAsBoolean ("T"/"F"), GetAsPointer
// ("target"/"null"). "#h", "#h32" and "#h8" stand for the target's live
// handle, its low 32 bits and its low byte.
struct Reads {
  // The byte read as decimal text, e.g. "44" after 300 is cut to its low byte.
  const char* byte;
  const char* integer;
  const char* native;
  // The character's UTF-16 code in decimal, "0" for the null character.
  const char* chr;
  // UTF-16 because some expected strings hold non-Latin-1 letters such as Ž.
  const char16_t* string;
  // As formatFloat prints it: "2.5", "1E20" or "NAN".
  const char* flt;
  const char* boolean;
  const char* pointer;
};

// One table cell group: what labels failures, make builds the start element, op is the single
// setter call and reads are the expected getter texts.
struct MatrixRow {
  const char* what;
  Factory make;
  Operation op;
  Reads reads;
};

// Only a whole placeholder is replaced, anything else passes unchanged. Example: with a handle of
// 4294967557 (2^32 + 261), "#h32" gives 261 and "#h8" gives 5.
QString expand(const QString& text) {
  const int64_t h = targetHandle();
  if (text == u"#h") return QString::number(h);
  // Casting through uint32_t keeps the low 32 bits and then reads them as signed, as a 32-bit
  // getter returns them.
  if (text == u"#h32") return QString::number(static_cast<int32_t>(static_cast<uint32_t>(h)));
  if (text == u"#h8") return QString::number(h & 0xFF);
  return text;
}

// Twenty spaces and "Nan" fill the same 23-character width as ScientificText.
const QString kNanText = QString(20, u' ') + QStringLiteral("Nan");

// Every cell of the conversion table, dashes included: each row starts from
// a known value (so an ignored setter shows as an unchanged value) and reads
// back every getter (so the inherited getter defaults are checked on every
// class).
const std::vector<MatrixRow>& matrix() {
  // clang-format off
  static const std::vector<MatrixRow> rows = {
      // TBooleanElement
      {"Boolean SetAsBoolean(true)", Bool(false), [](TTypeElement& e) { e.SetAsBoolean(true); }, {"1", "0", "0", "0", u"true", "0", "T", "null"}},
      {"Boolean SetAsBoolean(false)", Bool(true), [](TTypeElement& e) { e.SetAsBoolean(false); }, {"0", "0", "0", "0", u"false", "0", "F", "null"}},
      {"Boolean SetAsByte(5)", Bool(false), [](TTypeElement& e) { e.SetAsByte(5); }, {"1", "0", "0", "0", u"true", "0", "T", "null"}},
      {"Boolean SetAsByte(0)", Bool(true), [](TTypeElement& e) { e.SetAsByte(0); }, {"0", "0", "0", "0", u"false", "0", "F", "null"}},
      {"Boolean SetAsChar ignored", Bool(true), [](TTypeElement& e) { e.SetAsChar(u'F'); }, {"1", "0", "0", "0", u"true", "0", "T", "null"}},
      {"Boolean SetAsInteger ignored", Bool(true), [](TTypeElement& e) { e.SetAsInteger(0); }, {"1", "0", "0", "0", u"true", "0", "T", "null"}},
      {"Boolean SetAsNativeInt ignored", Bool(true), [](TTypeElement& e) { e.SetAsNativeInt(0); }, {"1", "0", "0", "0", u"true", "0", "T", "null"}},
      {"Boolean SetAsFloat ignored", Bool(true), [](TTypeElement& e) { e.SetAsFloat(0); }, {"1", "0", "0", "0", u"true", "0", "T", "null"}},
      {"Boolean SetAsString(True)", Bool(false), [](TTypeElement& e) { e.SetAsString(QStringLiteral("True")); }, {"1", "0", "0", "0", u"true", "0", "T", "null"}},
      {"Boolean SetAsString(fALSE)", Bool(true), [](TTypeElement& e) { e.SetAsString(QStringLiteral("fALSE")); }, {"0", "0", "0", "0", u"false", "0", "F", "null"}},
      {"Boolean SetAsString(yes) keeps true", Bool(true), [](TTypeElement& e) { e.SetAsString(QStringLiteral("yes")); }, {"1", "0", "0", "0", u"true", "0", "T", "null"}},
      {"Boolean SetAsString(yes) keeps false", Bool(false), [](TTypeElement& e) { e.SetAsString(QStringLiteral("yes")); }, {"0", "0", "0", "0", u"false", "0", "F", "null"}},
      {"Boolean SetAsPointer ignored", Bool(true), [](TTypeElement& e) { e.SetAsPointer(target()); }, {"1", "0", "0", "0", u"true", "0", "T", "null"}},

      // TCharElement ('Q' = 81)
      {"Char SetAsBoolean ignored", Char(u'Q'), [](TTypeElement& e) { e.SetAsBoolean(true); }, {"81", "81", "81", "81", u"Q", "0", "F", "null"}},
      {"Char SetAsByte(65)", Char(u'Q'), [](TTypeElement& e) { e.SetAsByte(65); }, {"65", "65", "65", "65", u"A", "0", "F", "null"}},
      {"Char SetAsByte(0)", Char(u'Q'), [](TTypeElement& e) { e.SetAsByte(0); }, {"0", "0", "0", "0", u"", "0", "F", "null"}},
      {"Char SetAsChar(Ž)", Char(u'Q'), [](TTypeElement& e) { e.SetAsChar(QChar(u'Ž')); }, {"125", "381", "381", "381", u"Ž", "0", "F", "null"}},
      {"Char SetAsInteger(65)", Char(u'Q'), [](TTypeElement& e) { e.SetAsInteger(65); }, {"65", "65", "65", "65", u"A", "0", "F", "null"}},
      {"Char SetAsInteger(255)", Char(u'Q'), [](TTypeElement& e) { e.SetAsInteger(255); }, {"255", "255", "255", "255", u"ÿ", "0", "F", "null"}},
      {"Char SetAsInteger(300) ignored", Char(u'Q'), [](TTypeElement& e) { e.SetAsInteger(300); }, {"81", "81", "81", "81", u"Q", "0", "F", "null"}},
      {"Char SetAsInteger(256) ignored", Char(u'Q'), [](TTypeElement& e) { e.SetAsInteger(256); }, {"81", "81", "81", "81", u"Q", "0", "F", "null"}},
      {"Char SetAsInteger(0) ignored", Char(u'Q'), [](TTypeElement& e) { e.SetAsInteger(0); }, {"81", "81", "81", "81", u"Q", "0", "F", "null"}},
      {"Char SetAsInteger(-65) ignored", Char(u'Q'), [](TTypeElement& e) { e.SetAsInteger(-65); }, {"81", "81", "81", "81", u"Q", "0", "F", "null"}},
      {"Char SetAsNativeInt(66)", Char(u'Q'), [](TTypeElement& e) { e.SetAsNativeInt(66); }, {"66", "66", "66", "66", u"B", "0", "F", "null"}},
      {"Char SetAsNativeInt(2^32+65) ignored", Char(u'Q'), [](TTypeElement& e) { e.SetAsNativeInt((int64_t{1} << 32) + 65); }, {"81", "81", "81", "81", u"Q", "0", "F", "null"}},
      {"Char SetAsFloat ignored", Char(u'Q'), [](TTypeElement& e) { e.SetAsFloat(65); }, {"81", "81", "81", "81", u"Q", "0", "F", "null"}},
      {"Char SetAsString(xyz)", Char(u'Q'), [](TTypeElement& e) { e.SetAsString(QStringLiteral("xyz")); }, {"120", "120", "120", "120", u"x", "0", "F", "null"}},
      {"Char SetAsString('') ignored", Char(u'Q'), [](TTypeElement& e) { e.SetAsString(QString()); }, {"81", "81", "81", "81", u"Q", "0", "F", "null"}},
      {"Char SetAsPointer ignored", Char(u'Q'), [](TTypeElement& e) { e.SetAsPointer(target()); }, {"81", "81", "81", "81", u"Q", "0", "F", "null"}},

      // TByteElement (7)
      {"Byte SetAsBoolean(true)", Byte(7), [](TTypeElement& e) { e.SetAsBoolean(true); }, {"1", "1", "1", "1", u"1", "1", "T", "null"}},
      {"Byte SetAsBoolean(false)", Byte(7), [](TTypeElement& e) { e.SetAsBoolean(false); }, {"0", "0", "0", "0", u"0", "0", "F", "null"}},
      {"Byte SetAsByte(200)", Byte(7), [](TTypeElement& e) { e.SetAsByte(200); }, {"200", "200", "200", "200", u"200", "200", "T", "null"}},
      {"Byte SetAsChar(Ž) low byte", Byte(7), [](TTypeElement& e) { e.SetAsChar(QChar(u'Ž')); }, {"125", "125", "125", "125", u"125", "125", "T", "null"}},
      {"Byte SetAsInteger(300) low byte", Byte(7), [](TTypeElement& e) { e.SetAsInteger(300); }, {"44", "44", "44", "44", u"44", "44", "T", "null"}},
      {"Byte SetAsInteger(-1) low byte", Byte(7), [](TTypeElement& e) { e.SetAsInteger(-1); }, {"255", "255", "255", "255", u"255", "255", "T", "null"}},
      {"Byte SetAsNativeInt(2^32+5) low byte", Byte(7), [](TTypeElement& e) { e.SetAsNativeInt((int64_t{1} << 32) + 5); }, {"5", "5", "5", "5", u"5", "5", "T", "null"}},
      {"Byte SetAsFloat(300.9) truncated, low byte", Byte(7), [](TTypeElement& e) { e.SetAsFloat(300.9); }, {"44", "44", "44", "44", u"44", "44", "T", "null"}},
      {"Byte SetAsFloat(-1.5) truncated, low byte", Byte(7), [](TTypeElement& e) { e.SetAsFloat(-1.5); }, {"255", "255", "255", "255", u"255", "255", "T", "null"}},
      {"Byte SetAsFloat(1e20) low byte", Byte(7), [](TTypeElement& e) { e.SetAsFloat(1e20); }, {"0", "0", "0", "0", u"0", "0", "F", "null"}},
      {"Byte SetAsFloat(NaN) ignored", Byte(7), [](TTypeElement& e) { e.SetAsFloat(std::nan("")); }, {"7", "7", "7", "7", u"7", "7", "T", "null"}},
      {"Byte SetAsString(300) low byte", Byte(7), [](TTypeElement& e) { e.SetAsString(QStringLiteral("300")); }, {"44", "44", "44", "44", u"44", "44", "T", "null"}},
      {"Byte SetAsString(3a) ignored", Byte(7), [](TTypeElement& e) { e.SetAsString(QStringLiteral("3a")); }, {"7", "7", "7", "7", u"7", "7", "T", "null"}},
      {"Byte SetAsString('') ignored", Byte(7), [](TTypeElement& e) { e.SetAsString(QString()); }, {"7", "7", "7", "7", u"7", "7", "T", "null"}},
      {"Byte SetAsPointer ignored", Byte(7), [](TTypeElement& e) { e.SetAsPointer(target()); }, {"7", "7", "7", "7", u"7", "7", "T", "null"}},

      // TFloatElement (2.5)
      {"Float SetAsBoolean ignored", Float(2.5), [](TTypeElement& e) { e.SetAsBoolean(true); }, {"0", "2", "2", "0", u" 2.50000000000000E+0000", "2.5", "F", "null"}},
      {"Float SetAsByte ignored", Float(2.5), [](TTypeElement& e) { e.SetAsByte(9); }, {"0", "2", "2", "0", u" 2.50000000000000E+0000", "2.5", "F", "null"}},
      {"Float SetAsChar ignored", Float(2.5), [](TTypeElement& e) { e.SetAsChar(u'A'); }, {"0", "2", "2", "0", u" 2.50000000000000E+0000", "2.5", "F", "null"}},
      {"Float SetAsInteger(-7)", Float(2.5), [](TTypeElement& e) { e.SetAsInteger(-7); }, {"0", "-7", "-7", "0", u"-7.00000000000000E+0000", "-7", "F", "null"}},
      {"Float SetAsNativeInt(2^40)", Float(2.5), [](TTypeElement& e) { e.SetAsNativeInt(int64_t{1} << 40); }, {"0", "0", "1099511627776", "0", u" 1.09951162777600E+0012", "1099511627776", "F", "null"}},
      {"Float SetAsFloat(-3.75) truncates toward zero", Float(2.5), [](TTypeElement& e) { e.SetAsFloat(-3.75); }, {"0", "-3", "-3", "0", u"-3.75000000000000E+0000", "-3.75", "F", "null"}},
      {"Float SetAsFloat(3e9) beyond 32 bits", Float(2.5), [](TTypeElement& e) { e.SetAsFloat(3e9); }, {"0", "0", "3000000000", "0", u" 3.00000000000000E+0009", "3000000000", "F", "null"}},
      {"Float SetAsFloat(NaN)", Float(2.5), [](TTypeElement& e) { e.SetAsFloat(std::nan("")); }, {"0", "0", "0", "0", u"                    Nan", "NAN", "F", "null"}},
      {"Float SetAsString(12,5) tolerant", Float(2.5), [](TTypeElement& e) { e.SetAsString(QStringLiteral("12,5")); }, {"0", "12", "12", "0", u" 1.25000000000000E+0001", "12.5", "F", "null"}},
      {"Float SetAsString(abc) is 0", Float(2.5), [](TTypeElement& e) { e.SetAsString(QStringLiteral("abc")); }, {"0", "0", "0", "0", u" 0.00000000000000E+0000", "0", "F", "null"}},
      {"Float SetAsPointer ignored", Float(2.5), [](TTypeElement& e) { e.SetAsPointer(target()); }, {"0", "2", "2", "0", u" 2.50000000000000E+0000", "2.5", "F", "null"}},

      // TStringElement ("s")
      {"String SetAsBoolean(true)", Str(u"s"), [](TTypeElement& e) { e.SetAsBoolean(true); }, {"0", "0", "0", "0", u"TRUE", "0", "T", "null"}},
      {"String SetAsBoolean(false)", Str(u"s"), [](TTypeElement& e) { e.SetAsBoolean(false); }, {"0", "0", "0", "0", u"FALSE", "0", "F", "null"}},
      {"String SetAsByte ignored", Str(u"s"), [](TTypeElement& e) { e.SetAsByte(5); }, {"0", "0", "0", "0", u"s", "0", "F", "null"}},
      {"String SetAsChar ignored", Str(u"s"), [](TTypeElement& e) { e.SetAsChar(u'A'); }, {"0", "0", "0", "0", u"s", "0", "F", "null"}},
      {"String SetAsInteger(-12)", Str(u"s"), [](TTypeElement& e) { e.SetAsInteger(-12); }, {"0", "-12", "-12", "0", u"-12", "-12", "T", "null"}},
      {"String SetAsNativeInt(5e9)", Str(u"s"), [](TTypeElement& e) { e.SetAsNativeInt(5000000000); }, {"0", "0", "5000000000", "0", u"5000000000", "5000000000", "T", "null"}},
      {"String SetAsFloat(0.5)", Str(u"s"), [](TTypeElement& e) { e.SetAsFloat(0.5); }, {"0", "0", "0", "0", u"0.5", "0.5", "T", "null"}},
      {"String SetAsFloat(1e20)", Str(u"s"), [](TTypeElement& e) { e.SetAsFloat(1e20); }, {"0", "0", "0", "0", u"1E20", "1E20", "T", "null"}},
      {"String SetAsString(12x)", Str(u"s"), [](TTypeElement& e) { e.SetAsString(QStringLiteral("12x")); }, {"0", "0", "0", "0", u"12x", "0", "F", "null"}},
      {"String SetAsString(0,0) is false", Str(u"s"), [](TTypeElement& e) { e.SetAsString(QStringLiteral("0,0")); }, {"0", "0", "0", "0", u"0,0", "0", "F", "null"}},
      {"String SetAsString(0.0) is false", Str(u"s"), [](TTypeElement& e) { e.SetAsString(QStringLiteral("0.0")); }, {"0", "0", "0", "0", u"0.0", "0", "F", "null"}},
      {"String SetAsString(0,25) is true", Str(u"s"), [](TTypeElement& e) { e.SetAsString(QStringLiteral("0,25")); }, {"0", "0", "0", "0", u"0,25", "0.25", "T", "null"}},
      {"String SetAsString(ano) is true", Str(u"s"), [](TTypeElement& e) { e.SetAsString(QStringLiteral("ano")); }, {"0", "0", "0", "0", u"ano", "0", "T", "null"}},
      {"String SetAsString(true) is true", Str(u"s"), [](TTypeElement& e) { e.SetAsString(QStringLiteral("true")); }, {"0", "0", "0", "0", u"true", "0", "T", "null"}},
      {"String SetAsString( 42 )", Str(u"s"), [](TTypeElement& e) { e.SetAsString(QStringLiteral(" 42 ")); }, {"0", "42", "42", "0", u" 42 ", "42", "T", "null"}},
      {"String SetAsString($1F) not decimal", Str(u"s"), [](TTypeElement& e) { e.SetAsString(QStringLiteral("$1F")); }, {"0", "0", "0", "0", u"$1F", "0", "F", "null"}},
      {"String SetAsPointer ignored", Str(u"s"), [](TTypeElement& e) { e.SetAsPointer(target()); }, {"0", "0", "0", "0", u"s", "0", "F", "null"}},
      {"Path behaves as String", Path(u"p"), [](TTypeElement& e) { e.SetAsInteger(3); }, {"0", "3", "3", "0", u"3", "3", "T", "null"}},

      // TIntegerElement (42)
      {"Integer SetAsBoolean(false)", Int(42), [](TTypeElement& e) { e.SetAsBoolean(false); }, {"0", "0", "0", "0", u"0", "0", "F", "null"}},
      {"Integer SetAsBoolean(true)", Int(42), [](TTypeElement& e) { e.SetAsBoolean(true); }, {"1", "1", "1", "0", u"1", "1", "T", "null"}},
      {"Integer SetAsByte(200)", Int(42), [](TTypeElement& e) { e.SetAsByte(200); }, {"200", "200", "200", "0", u"200", "200", "T", "null"}},
      {"Integer SetAsChar ignored", Int(42), [](TTypeElement& e) { e.SetAsChar(u'A'); }, {"42", "42", "42", "0", u"42", "42", "T", "null"}},
      {"Integer SetAsInteger(-1)", Int(42), [](TTypeElement& e) { e.SetAsInteger(-1); }, {"255", "-1", "-1", "0", u"-1", "-1", "T", "null"}},
      {"Integer SetAsNativeInt(2^32+5) low 32 bits", Int(42), [](TTypeElement& e) { e.SetAsNativeInt((int64_t{1} << 32) + 5); }, {"5", "5", "5", "0", u"5", "5", "T", "null"}},
      {"Integer SetAsNativeInt(2^31) low 32 bits", Int(42), [](TTypeElement& e) { e.SetAsNativeInt(int64_t{1} << 31); }, {"0", "-2147483648", "-2147483648", "0", u"-2147483648", "-2147483648", "T", "null"}},
      {"Integer SetAsFloat(-2.9) truncated", Int(42), [](TTypeElement& e) { e.SetAsFloat(-2.9); }, {"254", "-2", "-2", "0", u"-2", "-2", "T", "null"}},
      {"Integer SetAsFloat(3e9) does not fit, ignored", Int(42), [](TTypeElement& e) { e.SetAsFloat(3e9); }, {"42", "42", "42", "0", u"42", "42", "T", "null"}},
      {"Integer SetAsFloat(-Inf) ignored", Int(42), [](TTypeElement& e) { e.SetAsFloat(-std::numeric_limits<double>::infinity()); }, {"42", "42", "42", "0", u"42", "42", "T", "null"}},
      {"Integer SetAsString(-17)", Int(42), [](TTypeElement& e) { e.SetAsString(QStringLiteral("-17")); }, {"239", "-17", "-17", "0", u"-17", "-17", "T", "null"}},
      {"Integer SetAsString(12abc) ignored", Int(42), [](TTypeElement& e) { e.SetAsString(QStringLiteral("12abc")); }, {"42", "42", "42", "0", u"42", "42", "T", "null"}},
      {"Integer SetAsString(3000000000) ignored", Int(42), [](TTypeElement& e) { e.SetAsString(QStringLiteral("3000000000")); }, {"42", "42", "42", "0", u"42", "42", "T", "null"}},
      {"Integer SetAsPointer(target) keeps the handle", Int(42), [](TTypeElement& e) { e.SetAsPointer(target()); }, {"#h8", "#h32", "#h32", "0", u"#h32", "#h32", "T", "null"}},
      {"Integer SetAsPointer(null)", Int(42), [](TTypeElement& e) { e.SetAsPointer(nullptr); }, {"0", "0", "0", "0", u"0", "0", "F", "null"}},

      // TPointerElement
      {"Pointer SetAsPointer(target)", Ptr(false), [](TTypeElement& e) { e.SetAsPointer(target()); }, {"0", "#h32", "#h", "0", u"#h", "0", "F", "target"}},
      {"Pointer SetAsPointer(null)", Ptr(true), [](TTypeElement& e) { e.SetAsPointer(nullptr); }, {"0", "0", "0", "0", u"0", "0", "F", "null"}},
      {"Pointer SetAsBoolean ignored", Ptr(true), [](TTypeElement& e) { e.SetAsBoolean(false); }, {"0", "#h32", "#h", "0", u"#h", "0", "F", "target"}},
      {"Pointer SetAsByte ignored", Ptr(true), [](TTypeElement& e) { e.SetAsByte(0); }, {"0", "#h32", "#h", "0", u"#h", "0", "F", "target"}},
      {"Pointer SetAsChar ignored", Ptr(true), [](TTypeElement& e) { e.SetAsChar(u'A'); }, {"0", "#h32", "#h", "0", u"#h", "0", "F", "target"}},
      {"Pointer SetAsFloat ignored", Ptr(true), [](TTypeElement& e) { e.SetAsFloat(0); }, {"0", "#h32", "#h", "0", u"#h", "0", "F", "target"}},
      {"Pointer SetAsInteger(0) keeps the reference", Ptr(true), [](TTypeElement& e) { e.SetAsInteger(0); }, {"0", "#h32", "#h", "0", u"#h", "0", "F", "target"}},
      {"Pointer SetAsInteger(handle) is no reference", Ptr(false), [](TTypeElement& e) { e.SetAsInteger(static_cast<int32_t>(targetHandle())); }, {"0", "0", "0", "0", u"0", "0", "F", "null"}},
      {"Pointer SetAsNativeInt(handle) is no reference", Ptr(false), [](TTypeElement& e) { e.SetAsNativeInt(targetHandle()); }, {"0", "0", "0", "0", u"0", "0", "F", "null"}},
      {"Pointer SetAsString(handle) is no reference", Ptr(false), [](TTypeElement& e) { e.SetAsString(QString::number(targetHandle())); }, {"0", "0", "0", "0", u"0", "0", "F", "null"}},
      {"Pointer SetAsString keeps the reference", Ptr(true), [](TTypeElement& e) { e.SetAsString(QStringLiteral("0")); }, {"0", "#h32", "#h", "0", u"#h", "0", "F", "target"}},
  };
  // clang-format on
  return rows;
}

// All getters are read after every setter, so inherited getter defaults are checked on every
// class.
TEST(ValueConversions, EveryCellOfTheTable) {
  for (const MatrixRow& row : matrix()) {
    SCOPED_TRACE(row.what);
    // A fresh element per row, so no row's setter can leak into the next.
    Owned<TTypeElement> e = row.make();
    row.op(*e);
    const Reads& r = row.reads;
    // Each getter's result is turned into decimal text and compared with the expanded expectation,
    // so plain numbers and handle placeholders share one comparison; the streamed name tells which
    // getter failed.
    EXPECT_EQ(QString::number(e->GetAsByte()), expand(QString::fromLatin1(r.byte))) << "GetAsByte";
    EXPECT_EQ(QString::number(e->GetAsInteger()), expand(QString::fromLatin1(r.integer)))
        << "GetAsInteger";
    EXPECT_EQ(QString::number(e->GetAsNativeInt()), expand(QString::fromLatin1(r.native)))
        << "GetAsNativeInt";
    // Compared by UTF-16 code: 'Q' reads 81 and 'Ž' reads 381.
    EXPECT_EQ(QString::number(e->GetAsChar().unicode()), expand(QString::fromLatin1(r.chr)))
        << "GetAsChar";
    EXPECT_EQ(e->GetAsString(), expand(QString::fromUtf16(r.string))) << "GetAsString";
    // formatFloat gives general format, so a float element's 2.5 reads "2.5" here while its
    // GetAsString gives the scientific form.
    EXPECT_EQ(formatFloat(e->GetAsFloat()), expand(QString::fromLatin1(r.flt))) << "GetAsFloat";
    // The boolean is compared as "T" or "F".
    EXPECT_EQ(e->GetAsBoolean() ? "T" : "F", std::string(r.boolean)) << "GetAsBoolean";
    // Only the text "target" means target(); any other text means null.
    const TElement* expectedPointer = std::string(r.pointer) == "target" ? target() : nullptr;
    EXPECT_EQ(e->GetAsPointer(), expectedPointer) << "GetAsPointer";
  }
}

// On the base class every setter has no effect and every getter reads zero, empty, false or null.
TEST(ValueConversions, TypeElementDefaultsAreNeutral) {
  auto e = Create<TTypeElement>(QStringLiteral("x"));
  e->SetAsBoolean(true);
  e->SetAsByte(1);
  e->SetAsChar(u'a');
  e->SetAsInteger(1);
  e->SetAsNativeInt(1);
  e->SetAsFloat(1);
  e->SetAsString(QStringLiteral("1"));
  e->SetAsPointer(target());
  // The type is _Other and the type name is empty.
  EXPECT_EQ(e->GetType(), TType::_Other);
  EXPECT_EQ(e->GetTypeAsString(), QString());
  EXPECT_EQ(e->GetAsByte(), 0);
  EXPECT_EQ(e->GetAsInteger(), 0);
  EXPECT_EQ(e->GetAsNativeInt(), 0);
  EXPECT_TRUE(e->GetAsChar().isNull());
  EXPECT_EQ(e->GetAsString(), QString());
  EXPECT_EQ(e->GetAsFloat(), 0.0);
  EXPECT_FALSE(e->GetAsBoolean());
  EXPECT_EQ(e->GetAsPointer(), nullptr);
  // SelfCopy of the base class gives no copy.
  EXPECT_EQ(e->SelfCopy(), nullptr);
}

// ---- type names, published properties, copies ------------------------------

TEST(ValueElements, TypeAndTypeNamePerClass) {
  struct Case {
    Factory make;
    TType type;
    const char* typ;
    const char* name;
  };
  // TPathElement reports the string type and type name, the same as TStringElement.
  const Case cases[] = {
      {Bool(false), TType::_Boolean, "_Boolean", "boolean"},
      {Char(u'a'), TType::_Char, "_Char", "char"},
      {Byte(0), TType::_Byte, "_Byte", "byte"},
      {Float(0), TType::_Float, "_Float", "float"},
      {Str(u""), TType::_String, "_String", "string"},
      {Path(u""), TType::_String, "_String", "string"},
      {Int(0), TType::_Integer, "_Integer", "integer"},
      {Ptr(false), TType::_Pointer, "_Pointer", "pointer"},
  };
  for (const Case& c : cases) {
    Owned<TTypeElement> e = c.make();
    SCOPED_TRACE(e->className().toStdString());
    EXPECT_EQ(e->GetType(), c.type);
    EXPECT_EQ(e->GetTypeAsString(), QString::fromLatin1(c.name));
    // Typ reads the enum name with its underscore, TypeAsString the lower-case word.
    EXPECT_EQ(e->GetPropertyStringByName(QStringLiteral("Typ")), QString::fromLatin1(c.typ));
    EXPECT_EQ(e->GetPropertyStringByName(QStringLiteral("TypeAsString")),
              QString::fromLatin1(c.name));
  }
}

TEST(ValueElements, AccessorPropertiesGoThroughTheConversions) {
  auto e = Create<TIntegerElement>(QStringLiteral("Width"), 0);
  // Through AsFloat, 7.9 is cut toward zero to 7, as SetAsFloat does in the table.
  e->SetPropertyStringByName(QStringLiteral("AsFloat"), QStringLiteral("7.9"));
  EXPECT_EQ(e->FValue, 7);
  // Writing Text sets the value through the string conversion; each accessor then reads 12, and
  // AsBoolean reads "True" for a nonzero value.
  e->SetPropertyStringByName(QStringLiteral("Text"), QStringLiteral("12"));
  EXPECT_EQ(e->GetPropertyStringByName(QStringLiteral("AsString")), QStringLiteral("12"));
  EXPECT_EQ(e->GetPropertyStringByName(QStringLiteral("AsBoolean")), QStringLiteral("True"));
  EXPECT_EQ(e->GetPropertyStringByName(QStringLiteral("AsNativeInt")), QStringLiteral("12"));
  EXPECT_EQ(e->GetPropertyStringByName(QStringLiteral("Value")), QStringLiteral("12"));
  EXPECT_EQ(e->GetPropertyStringByName(QStringLiteral("UpperName")), QStringLiteral("WIDTH"));

  auto b = Create<TBooleanElement>();
  // "TRUE" is accepted regardless of case; Value reads back "True" while AsString reads lower-case
  // "true".
  b->SetPropertyStringByName(QStringLiteral("Value"), QStringLiteral("TRUE"));
  EXPECT_EQ(b->GetPropertyStringByName(QStringLiteral("Value")), QStringLiteral("True"));
  EXPECT_EQ(b->GetPropertyStringByName(QStringLiteral("AsString")), QStringLiteral("true"));

  auto c = Create<TCharElement>();
  // Only the first character of the text is kept, as the table's "xyz" gives 'x'.
  c->SetPropertyStringByName(QStringLiteral("Value"), QStringLiteral("žluť"));
  EXPECT_EQ(c->FValue, QChar(u'ž'));
}

TEST(ValueElements, UpperNameUpperCasesAsciiLettersOnly) {
  auto e = Create<TStringElement>(QStringLiteral("žluťoučký kůň 1a"), QString());
  // Only a to z are upper-cased; ž, ť, č, ý, ů, ň, the space and the digit stay as they are.
  EXPECT_EQ(e->GetUpperName(), QStringLiteral("žLUťOUčKý Kůň 1A"));
}

TEST(ValueElements, SelfCopyKeepsClassNameAndValue) {
  // One element of each class, each with a name and a value other than the default, including a
  // non-ASCII character and a negative float.
  Owned<TTypeElement> originals[] = {
      Owned<TTypeElement>(Create<TBooleanElement>(QStringLiteral("b"), true).release()),
      Owned<TTypeElement>(Create<TCharElement>(QStringLiteral("c"), QChar(u'ř')).release()),
      Owned<TTypeElement>(Create<TByteElement>(QStringLiteral("y"), 200).release()),
      Owned<TTypeElement>(Create<TFloatElement>(QStringLiteral("f"), -0.125).release()),
      Owned<TTypeElement>(
          Create<TStringElement>(QStringLiteral("s"), QStringLiteral("text")).release()),
      Owned<TTypeElement>(
          Create<TPathElement>(QStringLiteral("p"), QStringLiteral("/a/b")).release()),
      Owned<TTypeElement>(Create<TIntegerElement>(QStringLiteral("i"), -5).release()),
      Owned<TTypeElement>(Create<TPointerElement>(QStringLiteral("r"), target()).release()),
  };
  for (const auto& original : originals) {
    SCOPED_TRACE(original->className().toStdString());
    // SelfCopy returns a new element, wrapped in Owned so the test frees it.
    Owned<TTypeElement> copy(original->SelfCopy());
    ASSERT_NE(copy, nullptr);
    EXPECT_NE(copy.get(), original.get());
    // The same classInfo object shows that the copy has the original's class, not a base class.
    EXPECT_EQ(&copy->classInfo(), &original->classInfo());
    EXPECT_EQ(copy->GetName(), original->GetName());
    EXPECT_EQ(copy->GetAsString(), original->GetAsString());
    // The pointer copy refers to the same target, not a copy of it.
    EXPECT_EQ(copy->GetAsPointer(), original->GetAsPointer());
  }
}

TEST(ValueElements, SelfCopyOfUnnamedElementStaysUnnamed) {
  // Created with a value only, so it has no stored name.
  auto original = Create<TStringElement>(QStringLiteral("v"));
  Owned<TTypeElement> copy(original->SelfCopy());
  // The copy stays unnamed rather than taking an empty name.
  EXPECT_FALSE(copy->StoreName());
  EXPECT_EQ(copy->GetAsString(), QStringLiteral("v"));
}

// ---- TFloatElement's scientific text ---------------------------------------

TEST(FloatScientificText, FixedTwentyThreeCharacterForm) {
  const double inf = std::numeric_limits<double>::infinity();
  struct Case {
    double value;
    const char* text;
  };
  // Each form is 23 characters: a sign column (a space when positive, and for -0.0 too), one
  // digit, a point, 14 digits, "E", a sign and a four-digit exponent; non-finite values are
  // right-aligned as "Nan", "+Inf" or "-Inf". Example: 123.45 gives " 1.23450000000000E+0002".
  const Case cases[] = {
      {123.45, " 1.23450000000000E+0002"},
      {-123.45, "-1.23450000000000E+0002"},
      {0.0, " 0.00000000000000E+0000"},
      {-0.0, " 0.00000000000000E+0000"},
      {1.0, " 1.00000000000000E+0000"},
      {0.1, " 1.00000000000000E-0001"},
      {1e-5, " 1.00000000000000E-0005"},
      // Rounding at the 15th significant digit, from the exact binary value.
      {1.234567890123456, " 1.23456789012346E+0000"},
      {1.000000000000005, " 1.00000000000001E+0000"},  // binary value just above the half
      {1.000000000000145, " 1.00000000000014E+0000"},  // binary value just below the half
      {9.999999999999999, " 1.00000000000000E+0001"},  // carry into the exponent
      {-2.675, "-2.67500000000000E+0000"},
      // Exponents of three digits.
      {1e300, " 1.00000000000000E+0300"},
      {9.999999999999999e99, " 1.00000000000000E+0100"},
      {-1e-100, "-1.00000000000000E-0100"},
      {1.7976931348623157e308, " 1.79769313486232E+0308"},
      {-2.5e-310, "-2.50000000000002E-0310"},  // subnormal
      {5e-324, " 4.94065645841247E-0324"},
      {std::nan(""), "                    Nan"},
      {inf, "                   +Inf"},
      {-inf, "                   -Inf"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    // Called on the class, with no element.
    const QString text = TFloatElement::ScientificText(c.value);
    EXPECT_EQ(text, QString::fromLatin1(c.text));
    // The width is checked on its own so a padding error shows even when the text assertion fails.
    EXPECT_EQ(text.size(), 23);
  }
}

TEST(FloatScientificText, DecimalPointIsAlwaysAPoint) {
  // The decimal separator is ',' for this scope, yet the scientific text keeps its '.'.
  const test::SeparatorScope comma(u',');
  auto e = Create<TFloatElement>(123.45);
  const QString text = e->GetAsString();
  EXPECT_EQ(text, QStringLiteral(" 1.23450000000000E+0002"));
}

// ---- TStringElement --------------------------------------------------------

TEST(StringElement, NameIsValue) {
  struct Case {
    const char16_t* text;
    const char16_t* name;  // stored name afterwards
    const char16_t* value;
  };
  // The text splits at its first '=' and both parts are trimmed, keeping inner spaces such as "12
  // 5"; an empty name part or empty text changes nothing, an empty value part moves the name part
  // into the value and keeps the old name, and text with no '=' sets only the value.
  const Case cases[] = {
      {u"Area=12", u"Area", u"12"},
      {u"  Area  =  12 5 ", u"Area", u"12 5"},
      {u"a=b=c", u"a", u"b=c"},
      {u"=12", u"old", u"old value"},  // empty name part: nothing changes
      {u"Area=", u"old", u"Area"},     // empty value part: the name part becomes the value
      {u"Area", u"old", u"Area"},      // no "=": the text becomes the value
      {u"", u"old", u"old value"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(QString::fromUtf16(c.text).toStdString());
    // Each case starts from name "old" and value "old value", so a field left unchanged is
    // visible.
    auto e = Create<TStringElement>(QStringLiteral("old"), QStringLiteral("old value"));
    e->SetPropertyStringByName(QStringLiteral("NameIsValue"), QString::fromUtf16(c.text));
    EXPECT_EQ(e->FName, QString::fromUtf16(c.name));
    EXPECT_EQ(e->FValue, QString::fromUtf16(c.value));
  }
  auto e = Create<TStringElement>(QStringLiteral("Gain"), QStringLiteral("3"));
  // Reading the property joins name and value with '='.
  EXPECT_EQ(e->GetPropertyStringByName(QStringLiteral("NameIsValue")), QStringLiteral("Gain=3"));
}

TEST(StringElement, NameIsValueConstructor) {
  // Wrapping the text in NameIsValueText selects the constructor that parses it as name=value,
  // trimming as the property does.
  auto e = Create<TStringElement>(NameIsValueText{QStringLiteral(" Kod = 07 ")});
  EXPECT_EQ(e->FName, QStringLiteral("Kod"));
  EXPECT_EQ(e->FValue, QStringLiteral("07"));
  // TPathElement has the same constructor.
  auto p = Create<TPathElement>(NameIsValueText{QStringLiteral("Dir=/data")});
  EXPECT_EQ(p->FName, QStringLiteral("Dir"));
  EXPECT_EQ(p->FValue, QStringLiteral("/data"));
}

TEST(StringElement, TypedReadsWithOk) {
  struct Case {
    const char16_t* text;
    int64_t longInt;
    bool longOk;
    double dbl;
    bool dblOk;
  };
  // GetLongInt takes leading digits but reports ok false for "12abc", reads "$" and "0x" hex with
  // ok true, and returns the default 99 with ok false when there are no digits; GetDouble accepts
  // only the '.' form and reads 0 with ok false otherwise.
  const Case cases[] = {
      {u"12", 12, true, 12, true},
      {u"12abc", 12, false, 0, false},
      {u"$1F", 31, true, 0, false},
      {u"-0x10", -16, true, 0, false},
      {u"9000000000", 9000000000, true, 9e9, true},
      {u"12.5", 12, false, 12.5, true},
      {u"12,5", 12, false, 0, false},  // the locale's separator is "."
      {u"abc", 99, false, 0, false},
      {u"", 99, false, 0, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(QString::fromUtf16(c.text).toStdString());
    auto e = Create<TStringElement>(QString::fromUtf16(c.text));
    // ok starts opposite the expected value, so the test sees that each call writes it.
    bool ok = !c.longOk;
    const int64_t li = e->GetLongInt(99, ok);
    EXPECT_EQ(li, c.longInt);
    EXPECT_EQ(ok, c.longOk);
    ok = !c.dblOk;
    EXPECT_EQ(e->GetDouble(7, ok), c.dbl);
    EXPECT_EQ(ok, c.dblOk);
  }
  // "ANO" reads as true and reports ok.
  auto b = Create<TStringElement>(QStringLiteral("ANO"));
  bool ok = false;
  EXPECT_TRUE(b->GetBoolean(false, ok));
  EXPECT_TRUE(ok);
}

TEST(StringElement, SettersWriteDecimalAndGeneralFormat) {
  auto e = Create<TStringElement>();
  // A value beyond 32 bits is written in full decimal.
  e->SetLongInt(-9000000000);
  EXPECT_EQ(e->FValue, QStringLiteral("-9000000000"));
  // The binary sum of 0.1 and 0.2 lies just above 0.3; the general format prints it as "0.3".
  e->SetDouble(0.1 + 0.2);
  EXPECT_EQ(e->FValue, QStringLiteral("0.3"));
  // With ',' as the decimal separator, SetDouble writes "2,5"; unlike the scientific text, this
  // form follows the separator.
  const test::SeparatorScope comma(u',');
  e->SetDouble(2.5);
  EXPECT_EQ(e->FValue, QStringLiteral("2,5"));
}

TEST(StringElement, CreateIntegerListReadsIntegersOneAfterAnother) {
  struct Case {
    const char16_t* text;
    std::vector<int32_t> values;  // empty: no list
  };
  // Numbers may be split by any non-digit, and a '-' right before digits is a sign, so "5-6" gives
  // 5 and -6 and "x7" gives 7; a number beyond 32 bits ends the reading, so 9 is never read; text
  // with no number gives no list.
  const Case cases[] = {
      {u"1 2 3", {1, 2, 3}},
      {u" 10;-4, x7 ", {10, -4, 7}},
      {u"5-6", {5, -6}},
      {u"2147483647 2147483648 9", {2147483647}},  // a number that does not fit ends the reading
      {u"abc", {}},
      {u"", {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(QString::fromUtf16(c.text).toStdString());
    auto e = Create<TStringElement>(QString::fromUtf16(c.text));
    // The list is owned by the caller, or nullptr when no number was read.
    Owned<TIntegerListElement> list(e->CreateIntegerList());
    if (c.values.empty()) {
      EXPECT_EQ(list, nullptr);
      continue;
    }
    ASSERT_NE(list, nullptr);
    std::vector<int32_t> got;
    for (int i = 0; i < list->ElementsCount(); ++i) got.push_back(list->GetInteger(i));
    EXPECT_EQ(got, c.values);
  }
}

// ---- TPointerElement -------------------------------------------------------

TEST(PointerElement, FreedTargetReadsNull) {
  // The referenced element belongs to holder, so FreeElement destroys it while the pointer element
  // still refers to it.
  auto holder = Create<TOwnerEntity>();
  auto* referenced = holder->AddElement(Create<TOwnerElement>(QStringLiteral("x")));
  auto p = Create<TPointerElement>(referenced);
  EXPECT_EQ(p->GetAsPointer(), referenced);
  // _Element reads the target's live handle in decimal.
  EXPECT_EQ(p->GetPropertyStringByName(QStringLiteral("_Element")),
            QString::number(referenced->liveHandle()));
  holder->FreeElement(referenced);
  // After the free, every read sees no target: a null pointer, "0" as text, 0 as a native integer
  // and "0" from the property.
  EXPECT_EQ(p->GetAsPointer(), nullptr);
  EXPECT_EQ(p->GetAsString(), QStringLiteral("0"));
  EXPECT_EQ(p->GetAsNativeInt(), 0);
  EXPECT_EQ(p->GetPropertyStringByName(QStringLiteral("_Element")), QStringLiteral("0"));
}

TEST(PointerElement, ElementAndClassNameAreTheStoredState) {
  auto p = Create<TPointerElement>(QStringLiteral("ref"), target());
  // aClassName stores the class name text on the pointer element.
  p->SetPropertyStringByName(QStringLiteral("aClassName"), QStringLiteral("TOwnerElement"));
  // CreateElementCopy rebuilds the element from its stored state; the reference, class name and
  // name must all survive the copy.
  Owned<TElement> copy(CreateElementCopy(p.get()));
  auto* typed = dynamic_cast<TPointerElement*>(copy.get());
  ASSERT_NE(typed, nullptr);
  EXPECT_EQ(typed->GetAsPointer(), target());
  EXPECT_EQ(typed->FClassName, QStringLiteral("TOwnerElement"));
  EXPECT_EQ(typed->FName, QStringLiteral("ref"));
}

}  // namespace
}  // namespace velmo
