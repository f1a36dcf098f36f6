#pragma once
// Typed value elements: one element class per value type, each holding one
// value and converting it to and from the other types, so that a single
// setting, code or attribute can be named, found by name, saved in a model
// file and edited through the generic property machinery.
//
// Conversions a class does not define fall back to the inherited defaults of
// TTypeElement: getters answer zero, false, the empty text or null, setters
// do nothing.
//
// Object references never travel as numbers: where a value element would
// show an address, it shows the object's live handle, and no number or text
// is ever turned back into an object here.

#include "framework/Element.h"

#include <QChar>
#include <QString>

#include <cstdint>

namespace velmo {

class TIntegerListElement;

// The value names the model files store; the leading underscore is theirs.
// NOLINTNEXTLINE(bugprone-reserved-identifier)
enum class TType : uint8_t { _Boolean, _Char, _Byte, _Float, _String, _Integer, _Pointer, _Other };
const EnumType& typeEnum();  // the value names of TType

class TTypeElement : public TOwnerElement {
  VELMO_CLASS(TTypeElement, TOwnerElement)

 public:
  using TOwnerElement::TOwnerElement;

  virtual TType GetType() const;
  virtual QString GetTypeAsString() const;
  virtual uint8_t GetAsByte() const;
  virtual void SetAsByte(uint8_t value);
  virtual int32_t GetAsInteger() const;
  virtual void SetAsInteger(int32_t value);
  virtual int64_t GetAsNativeInt() const;
  virtual void SetAsNativeInt(int64_t value);
  virtual QChar GetAsChar() const;
  virtual void SetAsChar(QChar value);
  virtual QString GetAsString() const;
  virtual void SetAsString(const QString& value);
  virtual double GetAsFloat() const;
  virtual void SetAsFloat(double value);
  virtual bool GetAsBoolean() const;
  virtual void SetAsBoolean(bool value);
  virtual TElement* GetAsPointer() const;
  virtual void SetAsPointer(TElement* value);
  // The name with ASCII letters upper-cased.
  virtual QString GetUpperName() const;
  // A new element of the same class with the same name and value (not held
  // by any entity: hand it to one or destroy it), or null.
  virtual Owned<TTypeElement> SelfCopy() const;
};

class TBooleanElement : public TTypeElement {
  VELMO_CLASS(TBooleanElement, TTypeElement)

 public:
  TBooleanElement() = default;
  explicit TBooleanElement(bool value) : FValue(value) {}
  TBooleanElement(const QString& name, bool value) : TTypeElement(name), FValue(value) {}

  bool FValue = false;

  TType GetType() const override { return TType::_Boolean; }
  QString GetTypeAsString() const override;
  uint8_t GetAsByte() const override { return FValue ? 1 : 0; }
  void SetAsByte(uint8_t value) override { FValue = value != 0; }
  QString GetAsString() const override;
  void SetAsString(const QString& value) override;
  bool GetAsBoolean() const override { return FValue; }
  void SetAsBoolean(bool value) override { FValue = value; }
  Owned<TTypeElement> SelfCopy() const override;
};

class TCharElement : public TTypeElement {
  VELMO_CLASS(TCharElement, TTypeElement)

 public:
  TCharElement() = default;
  explicit TCharElement(QChar value) : FValue(value) {}
  TCharElement(const QString& name, QChar value) : TTypeElement(name), FValue(value) {}

  QChar FValue;

  TType GetType() const override { return TType::_Char; }
  QString GetTypeAsString() const override;
  uint8_t GetAsByte() const override;
  void SetAsByte(uint8_t value) override;
  int32_t GetAsInteger() const override { return FValue.unicode(); }
  void SetAsInteger(int32_t value) override;
  int64_t GetAsNativeInt() const override { return FValue.unicode(); }
  void SetAsNativeInt(int64_t value) override;
  QChar GetAsChar() const override { return FValue; }
  void SetAsChar(QChar value) override { FValue = value; }
  // The one character; the NUL character reads as the empty text, as in the
  // property's own text form.
  QString GetAsString() const override;
  void SetAsString(const QString& value) override;
  Owned<TTypeElement> SelfCopy() const override;
};

class TByteElement : public TTypeElement {
  VELMO_CLASS(TByteElement, TTypeElement)

 public:
  TByteElement() = default;
  explicit TByteElement(uint8_t value) : FValue(value) {}
  TByteElement(const QString& name, uint8_t value) : TTypeElement(name), FValue(value) {}

  uint8_t FValue = 0;

  TType GetType() const override { return TType::_Byte; }
  QString GetTypeAsString() const override;
  uint8_t GetAsByte() const override { return FValue; }
  void SetAsByte(uint8_t value) override { FValue = value; }
  int32_t GetAsInteger() const override { return FValue; }
  void SetAsInteger(int32_t value) override;
  int64_t GetAsNativeInt() const override { return FValue; }
  void SetAsNativeInt(int64_t value) override;
  QChar GetAsChar() const override { return QChar(static_cast<char16_t>(FValue)); }
  void SetAsChar(QChar value) override;
  QString GetAsString() const override;
  void SetAsString(const QString& value) override;
  double GetAsFloat() const override { return FValue; }
  // The low byte of the value truncated toward zero; infinities and NaN,
  // which have no integer part, are ignored.
  void SetAsFloat(double value) override;
  bool GetAsBoolean() const override { return FValue != 0; }
  void SetAsBoolean(bool value) override { FValue = value ? 1 : 0; }
  Owned<TTypeElement> SelfCopy() const override;
};

class TFloatElement : public TTypeElement {
  VELMO_CLASS(TFloatElement, TTypeElement)

 public:
  TFloatElement() = default;
  explicit TFloatElement(double value) : FValue(value) {}
  TFloatElement(const QString& name, double value) : TTypeElement(name), FValue(value) {}

  double FValue = 0;

  TType GetType() const override { return TType::_Float; }
  QString GetTypeAsString() const override;
  // Truncated toward zero; 0 for NaN, infinities and values outside the
  // target range (which have no truncated value of that size).
  int32_t GetAsInteger() const override;
  void SetAsInteger(int32_t value) override { FValue = value; }
  int64_t GetAsNativeInt() const override;
  void SetAsNativeInt(int64_t value) override { FValue = static_cast<double>(value); }
  // The fixed 23-character scientific form (ScientificText).
  QString GetAsString() const override;
  void SetAsString(const QString& value) override;
  double GetAsFloat() const override { return FValue; }
  void SetAsFloat(double value) override { FValue = value; }
  Owned<TTypeElement> SelfCopy() const override;

  // Sign position (blank or "-"), one digit, ".", 14 digits, "E", the
  // exponent's sign and four exponent digits, "." always the decimal point;
  // "+Inf", "-Inf" and "Nan" right-aligned in 23 characters.
  static QString ScientificText(double value);
};

// The text of a name=value item, for the TStringElement constructor that
// initialises the element through NameIsValue.
struct NameIsValueText {
  QString text;
};

class TStringElement : public TTypeElement {
  VELMO_CLASS(TStringElement, TTypeElement)

 public:
  TStringElement() = default;
  explicit TStringElement(const QString& value) : FValue(value) {}
  TStringElement(const QString& name, const QString& value) : TTypeElement(name), FValue(value) {}
  explicit TStringElement(const NameIsValueText& item) { SetNameIsValue(item.text); }

  QString FValue;

  TType GetType() const override { return TType::_String; }
  QString GetTypeAsString() const override;
  // The whole text as an integer; 0 unless all of it is a valid decimal
  // integer of the getter's size.
  int32_t GetAsInteger() const override;
  void SetAsInteger(int32_t value) override { FValue = QString::number(value); }
  int64_t GetAsNativeInt() const override;
  void SetAsNativeInt(int64_t value) override { FValue = QString::number(value); }
  QString GetAsString() const override { return FValue; }
  void SetAsString(const QString& value) override { FValue = value; }
  double GetAsFloat() const override;
  void SetAsFloat(double value) override;
  // A number (either decimal separator) is true when not zero; any other
  // text is true when it reads TRUE or ANO in capitals.
  bool GetAsBoolean() const override;
  void SetAsBoolean(bool value) override;
  Owned<TTypeElement> SelfCopy() const override;

  void SetValue(const QString& value) { FValue = value; }

  // name + "=" + value.
  QString GetNameIsValue() const;
  // Splits at the first "=" (both parts trimmed): an empty name part changes
  // nothing, an empty value part makes the name part the value, otherwise
  // name and value are both set. A text without "=" becomes the value.
  void SetNameIsValue(const QString& text);

  // The leading integer of the text (decimal, or hexadecimal after "$", "x"
  // or "0x"); ok only when the whole text is that integer. defaultValue when
  // no digit can be read.
  int64_t GetLongInt(int64_t defaultValue, bool& ok) const;
  bool GetBoolean(bool defaultValue, bool& ok) const;
  // The text read with the locale's decimal separator; 0 and ok false when
  // it is not a number.
  double GetDouble(double defaultValue, bool& ok) const;
  void SetLongInt(int64_t value) { FValue = QString::number(value); }
  void SetDouble(double value);
  // A new list of the integers read one after another from the text, or
  // null when there is none. The caller owns the list.
  TIntegerListElement* CreateIntegerList() const;
};

// A string that holds a file path.
class TPathElement : public TStringElement {
  VELMO_CLASS(TPathElement, TStringElement)

 public:
  using TStringElement::TStringElement;
  Owned<TTypeElement> SelfCopy() const override;
};

class TIntegerElement : public TTypeElement {
  VELMO_CLASS(TIntegerElement, TTypeElement)

 public:
  TIntegerElement() = default;
  explicit TIntegerElement(int32_t value) : FValue(value) {}
  TIntegerElement(const QString& name, int32_t value) : TTypeElement(name), FValue(value) {}

  int32_t FValue = 0;

  TType GetType() const override { return TType::_Integer; }
  QString GetTypeAsString() const override;
  uint8_t GetAsByte() const override { return static_cast<uint8_t>(FValue & 0xFF); }
  void SetAsByte(uint8_t value) override { FValue = value; }
  int32_t GetAsInteger() const override { return FValue; }
  void SetAsInteger(int32_t value) override { FValue = value; }
  int64_t GetAsNativeInt() const override { return FValue; }
  // The low 32 bits.
  void SetAsNativeInt(int64_t value) override;
  QString GetAsString() const override { return QString::number(FValue); }
  // Ignored unless the whole text is a decimal integer that fits.
  void SetAsString(const QString& value) override;
  double GetAsFloat() const override { return FValue; }
  // Truncated toward zero; ignored when the truncated value does not fit
  // (or for infinities and NaN).
  void SetAsFloat(double value) override;
  bool GetAsBoolean() const override { return FValue != 0; }
  void SetAsBoolean(bool value) override { FValue = value ? 1 : 0; }
  // Numbers never become references: always null.
  TElement* GetAsPointer() const override { return nullptr; }
  // Keeps the low 32 bits of the element's live handle (0 for null).
  void SetAsPointer(TElement* value) override;
  Owned<TTypeElement> SelfCopy() const override;
};

// A reference to an element it does not own; reads null once the element is
// destroyed. Its numbers and text show the element's live handle, which
// means something only inside this process; numbers and text written to it
// are ignored.
class TPointerElement : public TTypeElement {
  VELMO_CLASS(TPointerElement, TTypeElement)

 public:
  TPointerElement() = default;
  explicit TPointerElement(TElement* value) : FValue(value) {}
  TPointerElement(const QString& name, TElement* value) : TTypeElement(name), FValue(value) {}

  WeakRef<TElement> FValue;
  QString FClassName;  // a class name kept with the reference

  TType GetType() const override { return TType::_Pointer; }
  QString GetTypeAsString() const override;
  int32_t GetAsInteger() const override;
  int64_t GetAsNativeInt() const override;
  QString GetAsString() const override;
  TElement* GetAsPointer() const override { return FValue.get(); }
  void SetAsPointer(TElement* value) override { FValue = value; }
  Owned<TTypeElement> SelfCopy() const override;
};

}  // namespace velmo
