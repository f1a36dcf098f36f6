/*
 * Holds a schema model of DTD and XSD content: element declarations, their child and attribute
 * lists, named types, simple types, unions and restrictions, all kept as child elements and found
 * through WeakRef fields that are filled lazily. Checking a value follows the attribute's type
 * chain to a restriction, normalizes white space by the base type, then tests lengths, numeric
 * bounds, enumeration, pattern and a model-defined base type, collecting one text per failed
 * facet. Depth and step caps end every walk along type chains, so cyclic types still terminate. A
 * DTD text is parsed line by line into elements, their children and attribute names.
 */
#include "persistence/SchemaModel.h"

#include "framework/ClassBuilder.h"
#include "framework/TextUtils.h"
#include "framework/Values.h"
#include "persistence/XmlText.h"
#include "persistence/XsdRegex.h"

#include <QFile>
#include <QFileInfo>
#include <QSaveFile>

#include <cmath>
#include <typeinfo>
#include <unordered_set>
#include <vector>

namespace velmo {

namespace {

// How long a chain of types (a type's type, a union's members, a base type)
// may be before it counts as a loop.
constexpr int kMaxTypeDepth = 32;
// How many types one check may visit in all.
constexpr int kMaxTypeSteps = 4096;
// A DTD text is a few hundred lines; anything near this is not one.
constexpr qint64 kMaxDtdBytes = 16 * 1024 * 1024;

// The name an enumeration entry gets for the empty value; EnumerationContains tells it apart from
// a literal "___" by the stored value.
const QString kEmptyValueName = QStringLiteral("___");

// ---- values as the schema sees them -----------------------------------

enum class WhiteSpace { Preserve, Replace, Collapse };

// The white-space rule of a built-in base type: xs:string keeps the value
// as it is, xs:normalizedString turns tabs and line ends into blanks, every
// other built-in type also trims and collapses runs of blanks.
WhiteSpace whiteSpaceOf(const QString& base) {
  // Only the part after the prefix counts, so "xs:token" and "token" behave alike; no base at all
  // keeps the value unchanged.
  const QString local = LocalName(base);
  if (local.isEmpty() || local == u"string" || local == u"anySimpleType") {
    return WhiteSpace::Preserve;
  }
  if (local == u"normalizedString") return WhiteSpace::Replace;
  static const QStringList kCollapsed = {
      QStringLiteral("token"),
      QStringLiteral("language"),
      QStringLiteral("NMTOKEN"),
      QStringLiteral("NMTOKENS"),
      QStringLiteral("Name"),
      QStringLiteral("NCName"),
      QStringLiteral("ID"),
      QStringLiteral("IDREF"),
      QStringLiteral("IDREFS"),
      QStringLiteral("ENTITY"),
      QStringLiteral("ENTITIES"),
      QStringLiteral("boolean"),
      QStringLiteral("decimal"),
      QStringLiteral("float"),
      QStringLiteral("double"),
      QStringLiteral("integer"),
      QStringLiteral("nonPositiveInteger"),
      QStringLiteral("negativeInteger"),
      QStringLiteral("long"),
      QStringLiteral("int"),
      QStringLiteral("short"),
      QStringLiteral("byte"),
      QStringLiteral("nonNegativeInteger"),
      QStringLiteral("unsignedLong"),
      QStringLiteral("unsignedInt"),
      QStringLiteral("unsignedShort"),
      QStringLiteral("unsignedByte"),
      QStringLiteral("positiveInteger"),
      QStringLiteral("duration"),
      QStringLiteral("dateTime"),
      QStringLiteral("time"),
      QStringLiteral("date"),
      QStringLiteral("gYearMonth"),
      QStringLiteral("gYear"),
      QStringLiteral("gMonthDay"),
      QStringLiteral("gDay"),
      QStringLiteral("gMonth"),
      QStringLiteral("hexBinary"),
      QStringLiteral("base64Binary"),
      QStringLiteral("anyURI"),
      QStringLiteral("QName"),
      QStringLiteral("NOTATION"),
  };
  // A name outside the built-in list, such as a type of the model, keeps its value as it is.
  return kCollapsed.contains(local) ? WhiteSpace::Collapse : WhiteSpace::Preserve;
}

bool isXmlBlank(QChar c) {
  return c == u' ' || c == u'\t' || c == u'\n' || c == u'\r';
}

// Example: " a\t b " under Replace becomes " a  b ", under Collapse "a b". simplified() also
// collapses white space beyond the four XML blanks.
QString normalizedValue(const QString& value, WhiteSpace rule) {
  if (rule == WhiteSpace::Preserve) return value;
  QString out = value;
  for (QChar& c : out) {
    if (isXmlBlank(c)) c = u' ';
  }
  if (rule == WhiteSpace::Replace) return out;
  return out.simplified();
}

// Counts characters rather than UTF-16 units, so a surrogate pair counts once: "a" followed by one
// emoji has size 3 but counts 2.
qsizetype characterCount(const QString& value) {
  qsizetype n = 0;
  for (qsizetype i = 0; i < value.size(); ++i) {
    if (value[i].isHighSurrogate() && i + 1 < value.size() && value[i + 1].isLowSurrogate()) ++i;
    ++n;
  }
  return n;
}

// A number in the schema's lexical forms: a decimal ("-1.50", ".5") or a
// float with an exponent ("1E3"), or INF, -INF, NaN.
struct Number {
  // False for INF, -INF, NaN and any form with an exponent; those compare by value only.
  bool plainDecimal = false;  // exact comparison possible
  bool negative = false;
  QString integerDigits;   // without leading zeros
  QString fractionDigits;  // without trailing zeros
  double value = 0;
  bool nan = false;
};

// Which numbers a base type's lexical space holds.
enum class NumberForm { Integer, Decimal, Any };

NumberForm numberFormOf(const QString& base) {
  static const QStringList kIntegers = {
      QStringLiteral("integer"),
      QStringLiteral("nonPositiveInteger"),
      QStringLiteral("negativeInteger"),
      QStringLiteral("long"),
      QStringLiteral("int"),
      QStringLiteral("short"),
      QStringLiteral("byte"),
      QStringLiteral("nonNegativeInteger"),
      QStringLiteral("unsignedLong"),
      QStringLiteral("unsignedInt"),
      QStringLiteral("unsignedShort"),
      QStringLiteral("unsignedByte"),
      QStringLiteral("positiveInteger"),
  };
  const QString local = LocalName(base);
  if (kIntegers.contains(local)) return NumberForm::Integer;
  if (local == u"decimal") return NumberForm::Decimal;
  return NumberForm::Any;
}

std::optional<Number> parseNumber(const QString& text, NumberForm form) {
  const QString s = text.trimmed();
  Number n;
  // The 'N' test rejects NaN and INF for integer and decimal bases, both spellings containing that
  // letter.
  if (form != NumberForm::Any && (s.contains(u'e') || s.contains(u'E') || s.contains(u'N'))) {
    return std::nullopt;
  }
  // An integer base rejects any point, so "1.0" is not an integer here.
  if (form == NumberForm::Integer && s.contains(u'.')) return std::nullopt;
  if (s == u"NaN") {
    n.nan = true;
    return n;
  }
  if (s == u"INF" || s == u"+INF") {
    n.value = HUGE_VAL;
    return n;
  }
  if (s == u"-INF") {
    n.value = -HUGE_VAL;
    return n;
  }
  qsizetype i = 0;
  if (i < s.size() && (s[i] == u'+' || s[i] == u'-')) {
    n.negative = s[i] == u'-';
    ++i;
  }
  // Advances i past a run of digits and reports whether it found any.
  const auto digits = [&](QString& out) {
    const qsizetype from = i;
    while (i < s.size() && s[i] >= u'0' && s[i] <= u'9') ++i;
    out = s.sliced(from, i - from);
    return i > from;
  };
  QString integerPart;
  QString fractionPart;
  const bool hasInteger = digits(integerPart);
  bool hasFraction = false;
  if (i < s.size() && s[i] == u'.') {
    ++i;
    hasFraction = digits(fractionPart);
  }
  // At least one side of the point needs digits: ".5" and "5." parse, "." and "-" do not.
  if (!hasInteger && !hasFraction) return std::nullopt;
  bool exponent = false;
  if (i < s.size() && (s[i] == u'e' || s[i] == u'E')) {
    ++i;
    if (i < s.size() && (s[i] == u'+' || s[i] == u'-')) ++i;
    QString exponentDigits;
    if (!digits(exponentDigits)) return std::nullopt;
    exponent = true;
  }
  // Any character left over, such as a blank inside or a second point, makes the text no number.
  if (i != s.size()) return std::nullopt;
  // Out of a double's range the value is only a rough guide; plain
  // decimals compare by their digits.
  n.value = s.toDouble();
  n.plainDecimal = !exponent;
  qsizetype lead = 0;
  while (lead < integerPart.size() && integerPart[lead] == u'0') ++lead;
  n.integerDigits = integerPart.sliced(lead);
  qsizetype trail = fractionPart.size();
  while (trail > 0 && fractionPart[trail - 1] == u'0') --trail;
  n.fractionDigits = fractionPart.first(trail);
  // Zero loses its sign, so "-0.0" and "0" compare equal.
  if (n.integerDigits.isEmpty() && n.fractionDigits.isEmpty()) n.negative = false;
  return n;
}

// Negative, zero or positive as a is less than, equal to or greater than
// b; nullopt when they do not compare (NaN).
std::optional<int> compareNumbers(const Number& a, const Number& b) {
  if (a.nan || b.nan) return std::nullopt;
  // If either side has an exponent or is infinite, both compare as doubles.
  if (!a.plainDecimal || !b.plainDecimal) {
    if (a.value < b.value) return -1;
    if (a.value > b.value) return 1;
    return 0;
  }
  if (a.negative != b.negative) return a.negative ? -1 : 1;
  const int sign = a.negative ? -1 : 1;
  // With leading zeros stripped, more integer digits mean a larger magnitude: 12 against 9 gives
  // sizes 2 and 1, so 12 is greater.
  if (a.integerDigits.size() != b.integerDigits.size()) {
    return a.integerDigits.size() < b.integerDigits.size() ? -sign : sign;
  }
  if (const int c = a.integerDigits.compare(b.integerDigits); c != 0) return c < 0 ? -sign : sign;
  // Trailing zeros are stripped, so comparing the texts orders the fractions: "5" against "51"
  // (0.5 and 0.51) puts the prefix first, "5" against "25" puts 0.5 above 0.25.
  if (const int c = a.fractionDigits.compare(b.fractionDigits); c != 0) {
    return c < 0 ? -sign : sign;
  }
  return 0;
}

// The bound holds when both texts are numbers and compare as wanted.
bool boundHolds(const QString& value, const QString& bound, bool lower, NumberForm form) {
  // The value must fit its base's form while the bound may be any number; an unparsable value or a
  // NaN on either side fails the bound.
  const auto v = parseNumber(value, form);
  const auto b = parseNumber(bound, NumberForm::Any);
  if (!v || !b) return false;
  const auto c = compareNumbers(*v, *b);
  if (!c) return false;
  return lower ? *c >= 0 : *c <= 0;
}

template <class T>
T* findChildByName(const TEntity& entity, QStringView name) {
  for (TElement* child : entity.Elements()) {
    auto* typed = dynamic_cast<T*>(child);
    // Subclasses of T match too; the first child with that name wins.
    if (typed != nullptr && typed->GetName() == name) return typed;
  }
  return nullptr;
}

// A child list kept in a field: found among the children when the field is
// empty (a model read from a file), else created and added on first use.
template <class T>
T* childList(TEntity& owner, WeakRef<T>& field, bool create) {
  // A cached field returns at once; otherwise the first child of exactly T is adopted and cached.
  if (T* list = field.get()) return list;
  for (TElement* child : owner.Elements()) {
    if (auto* typed = dynamic_cast<T*>(child)) {
      // Only the exact class counts, so a subclass of T listed among the children is never taken
      // for the list.
      if (typeid(*typed) != typeid(T)) continue;
      field = typed;
      return typed;
    }
  }
  if (!create) return nullptr;
  // Only with create set is a new list made, added as a child and cached.
  auto* list = owner.AddElement(Create<T>());
  field = list;
  return list;
}

// The child of exactly class T (not a subclass), or null.
template <class T>
T* findOwnChild(const TEntity& owner) {
  for (TElement* child : owner.Elements()) {
    // Null children are skipped before typeid, which would throw on a null dereference.
    if (child != nullptr && typeid(*child) == typeid(T)) return static_cast<T*>(child);
  }
  return nullptr;
}

// Replaces the child a field points at: the old one is freed (unless held
// elsewhere), the new one added.
template <class T>
void exchangeChild(TEntity& owner, WeakRef<T>& field, T* element) {
  T* old = field.get();
  // Setting the same element again is a no-op, so it is never freed by its own assignment.
  if (old == element) return;
  // The field points at the new element before the old one is freed.
  field = element;
  if (old != nullptr) owner.FreeElement(old);
  // Added only when not already a child, so assigning a listed element does not list it twice.
  if (element != nullptr && owner.IndexOf(element) < 0) owner.AddElement(element);
}

}  // namespace

QString LocalName(const QString& qualifiedName) {
  const qsizetype colon = qualifiedName.indexOf(u':');
  // Only the first colon splits: "a:b:c" gives "b:c".
  return colon < 0 ? qualifiedName : qualifiedName.sliced(colon + 1);
}

TDTDModel* FindOwningModel(TElement* element) {
  TElement* e = element;
  // Follows each element's first owner, at most 64 steps; the element itself counts when it is a
  // TDTDModel.
  for (int step = 0; e != nullptr && step < 64; ++step) {
    if (auto* model = dynamic_cast<TDTDModel*>(e)) return model;
    e = e->GetOwnersCount() > 0 ? e->GetOwnerEntity(0) : nullptr;
  }
  return nullptr;
}

// ---- TDTDElements ----------------------------------------------------------

QString TDTDElements::GetName() const {
  // The name reflects only whether the list has children.
  return Elements().empty() ? QStringLiteral("EMPTY") : QStringLiteral("ELEMENTS");
}

TDTDModelElement* TDTDElements::FindElement(QStringView name) const {
  for (TElement* child : Elements()) {
    auto* e = dynamic_cast<TDTDModelElement*>(child);
    // Types share this list with element declarations; skipping Txs_Type lets an element and a
    // type of the same name coexist.
    if (e != nullptr && dynamic_cast<Txs_Type*>(e) == nullptr && e->GetName() == name) return e;
  }
  return nullptr;
}

Txs_Type* TDTDElements::FindType(QStringView name) const {
  return findChildByName<Txs_Type>(*this, name);
}

// ---- TDTDModelElement ------------------------------------------------------

void TDTDModelElement::Setxs_Type(Txs_Type* type) {
  // An element cannot be its own type. exchangeChild makes the new type a child and frees the
  // previous one.
  if (type == this) return;
  exchangeChild<Txs_Type>(*this, FType, type);
}

TDTDElements* TDTDModelElement::GetDTDElements() {
  return childList<TDTDElements>(*this, FDTDElements, true);
}

void TDTDModelElement::SetDTDElements(TDTDElements* elements) {
  exchangeChild<TDTDElements>(*this, FDTDElements, elements);
}

template <class T>
T* TDTDModelElement::OwnList() const {
  return findOwnChild<T>(*this);
}

Txs_Attributes* TDTDModelElement::OwnAttributes(bool create) {
  return childList<Txs_Attributes>(*this, FAttributes, create);
}

Txs_Attributes* TDTDModelElement::GetAttributes() {
  // Attributes live on the element at the end of the type chain and are created there when
  // missing.
  TDTDModelElement* effective = Effective();
  return effective->OwnAttributes(true);
}

void TDTDModelElement::SetAttributes(Txs_Attributes* attributes) {
  exchangeChild<Txs_Attributes>(*this, FAttributes, attributes);
}

TDTDModelElement* TDTDModelElement::Effective() {
  TDTDModelElement* e = this;
  // Follows the type chain at most kMaxTypeDepth steps, stopping at a null type or at one leading
  // back to this element. Example: A typed T1, T1 typed T2, T2 untyped gives T2.
  for (int step = 0; step < kMaxTypeDepth; ++step) {
    TDTDModelElement* next = e->FType.get();
    if (next == nullptr || next == this) return e;
    e = next;
  }
  return e;
}

bool TDTDModelElement::GetEmpty() {
  TDTDModelElement* e = Effective();
  // Looked up without creating, so asking for emptiness never adds an empty list.
  const TDTDElements* list = childList<TDTDElements>(*e, e->FDTDElements, false);
  return list == nullptr || list->Elements().empty();
}

bool TDTDModelElement::GetNoAttributes() {
  TDTDModelElement* e = Effective();
  const Txs_Attributes* list = e->OwnAttributes(false);
  return list == nullptr || list->Elements().empty();
}

TDTDModelElement* TDTDModelElement::FindDTDElement(QStringView name) {
  TDTDModelElement* e = Effective();
  // Checked first because GetDTDElements would create a missing list.
  if (e->GetEmpty()) return nullptr;
  return e->GetDTDElements()->FindElement(name);
}

void TDTDModelElement::ClearAttributes() {
  if (Txs_Attributes* list = Effective()->OwnAttributes(false)) {
    for (TElement* child : list->Elements()) {
      // Only values are cleared; the attributes stay.
      if (auto* a = dynamic_cast<Txs_Attribute*>(child)) a->FValue.clear();
    }
  }
}

// ---- Txs_Attributes --------------------------------------------------------

Txs_Attribute* Txs_Attributes::AddAttribute(const QString& name, const QString& value) {
  // Duplicate names are not checked; lookups by name find the first attribute added.
  auto attributeOwned = Create<Txs_Attribute>(name);
  auto* attribute = attributeOwned.get();
  attribute->FValue = value;
  AddElement(std::move(attributeOwned));
  return attribute;
}

Txs_Attribute* Txs_Attributes::GetAttribute(int index) {
  // Out of range, or a child that is no attribute, gives null.
  if (index < 0 || index >= ElementsCount()) return nullptr;
  return dynamic_cast<Txs_Attribute*>(Get(index));
}

Txs_Attribute* Txs_Attributes::GetAttributeByName(QStringView name) const {
  return findChildByName<Txs_Attribute>(*this, name);
}

void Txs_Attributes::SetAttributeByName(QStringView name, const QString& value) {
  // A name with no attribute changes nothing.
  if (Txs_Attribute* a = GetAttributeByName(name)) a->FValue = value;
}

// ---- Txs_Attribute ---------------------------------------------------------

Txs_Restriction* Txs_Attribute::OwnRestriction() const {
  if (Txs_Restriction* r = FRestriction.get()) return r;
  // A restriction read from a file is a child before the field is set, so the exact-class child is
  // looked up too.
  return findOwnChild<Txs_Restriction>(*this);
}

void Txs_Attribute::Setxs_AType(Txs_AttributeType* type) {
  if (type == this) return;
  exchangeChild<Txs_AttributeType>(*this, FAType, type);
}

bool Txs_Attribute::GetIsRestriction() {
  int steps = 0;
  return IsRestrictionAt(0, steps);
}

bool Txs_Attribute::IsRestrictionAt(int depth, int& steps) {
  // An own restriction counts before the type chain, unlike CheckAt, which follows the type first.
  if (OwnRestriction() != nullptr) return true;
  Txs_AttributeType* type = FAType.get();
  // steps is shared along the whole walk, so kMaxTypeSteps caps the total work, not just one
  // chain.
  if (type == nullptr || depth >= kMaxTypeDepth || ++steps > kMaxTypeSteps) return false;
  return type->IsRestrictionAt(depth + 1, steps);
}

Txs_Restriction* Txs_Attribute::GetRestriction() {
  return RestrictionAt(0);
}

Txs_Restriction* Txs_Attribute::RestrictionAt(int depth) {
  if (Txs_Restriction* own = FRestriction.get()) return own;
  // A restriction read from a model file is a child before the field knows it.
  if (auto* found = childList<Txs_Restriction>(*this, FRestriction, false)) return found;
  Txs_AttributeType* type = FAType.get();
  int steps = 0;
  // The type's restriction is taken only when the chain reports one; otherwise this attribute gets
  // an empty restriction of its own.
  if (type != nullptr && type != this && depth < kMaxTypeDepth &&
      type->IsRestrictionAt(depth + 1, steps)) {
    if (Txs_Restriction* r = type->RestrictionAt(depth + 1)) return r;
  }
  return childList<Txs_Restriction>(*this, FRestriction, true);
}

void Txs_Attribute::SetRestriction(Txs_Restriction* restriction) {
  exchangeChild<Txs_Restriction>(*this, FRestriction, restriction);
}

bool Txs_Attribute::CheckRestriction(const QString& value, QString& errors) {
  errors.clear();
  int steps = 0;
  return CheckAt(value, errors, 0, steps);
}

bool Txs_Attribute::CheckAt(const QString& value, QString& errors, int depth, int& steps) {
  // The depth cap ends a type cycle with a message and a failed check instead of unbounded
  // recursion.
  if (depth >= kMaxTypeDepth) {
    errors += QStringLiteral(" Type cycle!");
    return false;
  }
  if (++steps > kMaxTypeSteps) {
    errors += QStringLiteral(" Type too complex!");
    return false;
  }
  if (Txs_AttributeType* type = FAType.get()) {
    // A type other than this one decides alone; the attribute's own restriction is then not
    // checked.
    if (type != this) return type->CheckAt(value, errors, depth + 1, steps);
  }
  Txs_Restriction* r = FRestriction.get();
  if (r == nullptr) r = childList<Txs_Restriction>(*this, FRestriction, false);
  // Nothing restricts the value: it is accepted.
  if (r == nullptr) return true;
  return CheckOwn(*r, value, errors, depth, steps);
}

bool Txs_Attribute::CheckOwn(Txs_Restriction& r, const QString& rawValue, QString& errors,
                             int depth, int& steps) {
  bool result = true;
  // White space is normalized by the restriction's own base before any facet is tested.
  const QString value = normalizedValue(rawValue, whiteSpaceOf(r.Fbase));
  const qsizetype length = characterCount(value);
  // Facets are tested independently, so errors lists every failed one. Example: base xs:int,
  // minInclusive "1", maxLength 3, value " 0 " normalizes to "0" and fails only with "
  // minInclusive=1".
  if (r.FUse_Length && length != r.F_Length) {
    result = false;
    errors += QStringLiteral(" Length=") + QString::number(r.F_Length);
  }
  if (r.FuseminLength && length < r.FminLength) {
    result = false;
    errors += QStringLiteral(" minLength=") + QString::number(r.FminLength);
  }
  if (r.FusemaxLength && length > r.FmaxLength) {
    result = false;
    errors += QStringLiteral(" maxLength=") + QString::number(r.FmaxLength);
  }
  const NumberForm form = numberFormOf(r.Fbase);
  if (r.FUseminInclusive && !boundHolds(value, r.FminInclusive, true, form)) {
    result = false;
    errors += QStringLiteral(" minInclusive=") + r.FminInclusive;
  }
  if (r.FUsemaxInclusive && !boundHolds(value, r.FmaxInclusive, false, form)) {
    result = false;
    errors += QStringLiteral(" maxInclusive=") + r.FmaxInclusive;
  }
  // An enumeration is tested only when its list exists; without one the flag alone rejects
  // nothing.
  if (r.FuseEnumeration && r.GetEnumeration() != nullptr && !r.EnumerationContains(value)) {
    result = false;
    errors += QStringLiteral(" Enumeration! ");
  }
  if (r.FUsePattern) {
    const QRegularExpression& re = r.CompiledPattern();
    // A pattern that failed to compile rejects every value.
    if (!re.isValid() || !re.match(value).hasMatch()) {
      result = false;
      errors += QStringLiteral(" Pattern") + r.FPattern;
    }
  }
  // A base that is a simple type of the model restricts the value too.
  const QString base = LocalName(r.Fbase);
  if (!base.isEmpty()) {
    if (TDTDModel* model = FindOwningModel(this)) {
      Txs_AttributeType* baseType = model->FindSimpleType(base);
      if (baseType != nullptr && baseType != this) {
        QString baseErrors;
        // The raw value is passed so the base type applies its own white-space rule; its errors
        // are added to this attribute's errors.
        if (!baseType->CheckAt(rawValue, baseErrors, depth + 1, steps)) {
          result = false;
          errors += baseErrors;
        }
      }
    }
  }
  return result;
}

// ---- Txs_SimpleTypes -------------------------------------------------------

Txs_AttributeType* Txs_SimpleTypes::FindSimpleType(QStringView name) const {
  return findChildByName<Txs_AttributeType>(*this, name);
}

// ---- Txs_Union -------------------------------------------------------------

void Txs_Union::Setxs_AType(Txs_AttributeType* type) {
  // A null or self type is ignored. Each type set is added as a member and becomes the current
  // one; earlier members stay.
  if (type == nullptr || type == this) return;
  if (IndexOf(type) < 0) AddElement(type);
  FAType = type;
}

int Txs_Union::MemberCount() const {
  int n = 0;
  for (TElement* child : Elements()) {
    // Members are the Txs_Attribute children; other children are not counted.
    if (dynamic_cast<Txs_Attribute*>(child) != nullptr) ++n;
  }
  return n;
}

bool Txs_Union::IsRestrictionAt(int depth, int& steps) {
  if (depth >= kMaxTypeDepth) return false;
  for (TElement* child : Elements()) {
    // Counts against the shared step budget, so a wide union also ends the walk.
    if (++steps > kMaxTypeSteps) return false;
    auto* member = dynamic_cast<Txs_Attribute*>(child);
    if (member != nullptr && member != this && member->IsRestrictionAt(depth + 1, steps)) {
      return true;
    }
  }
  return false;
}

Txs_Restriction* Txs_Union::RestrictionAt(int depth) {
  Txs_AttributeType* current = FAType.get();
  // Only the current member's restriction is returned; without one, null.
  if (current == nullptr || current == this || depth >= kMaxTypeDepth) return nullptr;
  return current->RestrictionAt(depth + 1);
}

void Txs_Union::SetRestriction(Txs_Restriction* restriction) {
  Txs_AttributeType* current = FAType.get();
  // The restriction goes to the current member; with none, nothing changes.
  if (current != nullptr && current != this) current->SetRestriction(restriction);
}

bool Txs_Union::CheckAt(const QString& value, QString& errors, int depth, int& steps) {
  if (depth >= kMaxTypeDepth) {
    errors += QStringLiteral(" Type cycle!");
    return false;
  }
  QStringList memberErrors;
  bool anyMember = false;
  for (TElement* child : Elements()) {
    auto* member = dynamic_cast<Txs_Attribute*>(child);
    if (member == nullptr || member == this) continue;
    anyMember = true;
    if (steps > kMaxTypeSteps) {
      memberErrors.append(QStringLiteral(" Type too complex!"));
      break;
    }
    QString e;
    // The first member that accepts the value accepts it for the union; later members are not
    // checked.
    if (member->CheckAt(value, e, depth + 1, steps)) return true;
    memberErrors.append(e);
  }
  // A union that nobody gave a member accepts nothing, and says so.
  if (!anyMember) {
    errors += QStringLiteral(" Union without members!");
    return false;
  }
  // Every member failed: their texts are joined, e.g. " Pattern[0-9]+ or maxLength=3".
  errors += memberErrors.join(QStringLiteral(" or"));
  return false;
}

// ---- Txs_Restriction -------------------------------------------------------

void Txs_Restriction::SetPattern(const QString& pattern) {
  FPattern = pattern;
  // Stored form marks empty groups: "a|()" is kept as "a|(___)"; CompiledPattern turns it back.
  FPattern.replace(QStringLiteral("()"), QStringLiteral("(___)"));
}

void Txs_Restriction::SetEnumeration(TSortedEntity* enumeration) {
  exchangeChild<TSortedEntity>(*this, FEnumeration, enumeration);
}

void Txs_Restriction::AddEnumeration(const QString& value) {
  TSortedEntity* list = FEnumeration.get();
  if (list == nullptr) list = childList<TSortedEntity>(*this, FEnumeration, true);
  // The empty value gets a named entry but keeps its own value, and adding switches the
  // enumeration check on.
  list->AddElement(Create<TStringElement>(value.isEmpty() ? kEmptyValueName : value, value));
  FuseEnumeration = true;
}

bool Txs_Restriction::EnumerationContains(const QString& value) const {
  const TSortedEntity* list = FEnumeration.get();
  if (list == nullptr) return false;
  const QString key = value.isEmpty() ? kEmptyValueName : value;
  for (TElement* child : list->Elements()) {
    auto* entry = dynamic_cast<TStringElement*>(child);
    if (entry == nullptr || entry->FName != key) continue;
    // The entry of the empty value and the entry of a value spelled "___"
    // share their name; the value tells them apart.
    if (key != kEmptyValueName || entry->FValue == value) return true;
  }
  return false;
}

const QRegularExpression& Txs_Restriction::CompiledPattern(QString* error) {
  // Recompiled only when the pattern changed since the last call; otherwise the cached expression
  // and error are returned.
  if (!compiled_ || compiledFrom_ != FPattern) {
    compiledFrom_ = FPattern;
    compileError_.clear();
    // The stored form marks empty alternatives; the expression tests the
    // value itself, so an empty value is empty and "___" is "___".
    QString pattern = FPattern;
    pattern.replace(QStringLiteral("(___)"), QStringLiteral("()"));
    QString why;
    const std::optional<QString> pcre = xsd::PatternToPcre(pattern, &why);
    if (pcre) {
      compiled_.emplace(*pcre, QRegularExpression::UseUnicodePropertiesOption);
      if (!compiled_->isValid()) compileError_ = compiled_->errorString();
    } else {
      compiled_.emplace();
      // When the pattern cannot be translated, an invalid expression is kept, so isValid is false
      // and every check fails.
      compiled_->setPattern(QStringLiteral("("));  // an invalid expression
      compileError_ = why;
    }
  }
  if (error) *error = compileError_;
  return *compiled_;
}

// ---- TDTDModel -------------------------------------------------------------

void TDTDModel::SetTemplateDTDFileName(const QString& path) {
  FTemplateDTDFileName = GetAbsolutePath(path);
  FDTDText.clear();
  QByteArray bytes;
  // Files over kMaxDtdBytes or unreadable set the missing-file error and leave the text empty.
  if (!xml::readFileBounded(FTemplateDTDFileName, kMaxDtdBytes, bytes, nullptr)) {
    FError = kErrorMissingFile;
    return;
  }
  FError = kErrorNone;
  QString text = xml::decodeSource(bytes).text;
  // Both CRLF and lone CR become LF before splitting, so every line end style gives the same
  // lines.
  text.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
  text.replace(u'\r', u'\n');
  FDTDText = text.split(u'\n');
  // A final line end would leave an empty last line: "a\nb\n" splits into "a", "b", "" and keeps
  // "a", "b".
  if (!FDTDText.isEmpty() && FDTDText.back().isEmpty()) FDTDText.removeLast();
  ProcessDTD();
}

void TDTDModel::SetDTDFileName(const QString& path) {
  // Setting the file name writes the current DTD text to that path.
  SaveToFile(path);
}

bool TDTDModel::SaveToFile(const QString& path, QString* error) {
  // The name is kept even when the write fails.
  FDTDFileName = path;
  QSaveFile file(path);
  QByteArray bytes;
  for (const QString& line : FDTDText) {
    bytes += line.toUtf8();
    // Every line, the last included, ends with CRLF.
    bytes += "\r\n";
  }
  // QSaveFile replaces the target only on commit, so a failed write keeps the old file.
  if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size() || !file.commit()) {
    if (error) *error = file.errorString();
    return false;
  }
  return true;
}

bool TDTDModel::HasDTDElements() const {
  // Used as the stored predicate: reading the list through its getter would create it.
  return findOwnChild<TDTDElements>(*this) != nullptr;
}

bool TDTDModel::HasSimpleTypes() const {
  return findOwnChild<Txs_SimpleTypes>(*this) != nullptr;
}

TDTDElements* TDTDModel::GetDTDElements() {
  return childList<TDTDElements>(*this, FDTDElements, true);
}

void TDTDModel::SetDTDElements(TDTDElements* elements) {
  exchangeChild<TDTDElements>(*this, FDTDElements, elements);
}

Txs_SimpleTypes* TDTDModel::Getxs_SimpleTypes() {
  return childList<Txs_SimpleTypes>(*this, FSimpleTypes, true);
}

void TDTDModel::Setxs_SimpleTypes(Txs_SimpleTypes* types) {
  exchangeChild<Txs_SimpleTypes>(*this, FSimpleTypes, types);
}

TDTDModelElement* TDTDModel::GetDTDElement(const QString& name) {
  TDTDModelElement* actual = FActual.get();
  // FActual caches the last element looked up, so repeated lookups of one name skip the list
  // search; a cached type never counts.
  if (actual == nullptr || dynamic_cast<Txs_Type*>(actual) != nullptr ||
      actual->GetName() != name) {
    TDTDElements* list = GetDTDElements();
    actual = list->FindElement(name);
    if (actual == nullptr) {
      actual = list->AddElement(Create<TDTDModelElement>(name));
    }
    FActual = actual;
  }
  // The first element asked for, created or found, becomes the root when none is set.
  if (FRootElement.get() == nullptr) FRootElement = actual;
  return actual;
}

TDTDModelElement* TDTDModel::FindDTDElement(const QString& name) {
  TDTDModelElement* actual = FActual.get();
  if (actual != nullptr && dynamic_cast<Txs_Type*>(actual) == nullptr &&
      actual->GetName() == name) {
    return actual;
  }
  const TDTDElements* list = childList<TDTDElements>(*this, FDTDElements, false);
  actual = list ? list->FindElement(name) : nullptr;
  // The cache takes the result even when nothing was found.
  FActual = actual;
  return actual;
}

Txs_Type* TDTDModel::GetType(const QString& name) {
  TDTDElements* list = GetDTDElements();
  // Types go into the element list, found or created by name; FindElement never returns them.
  Txs_Type* type = list->FindType(name);
  if (type == nullptr) {
    type = list->AddElement(Create<Txs_Type>(name));
  }
  return type;
}

Txs_Type* TDTDModel::FindType(const QString& name) {
  const TDTDElements* list = childList<TDTDElements>(*this, FDTDElements, false);
  return list ? list->FindType(name) : nullptr;
}

Txs_AttributeType* TDTDModel::AddSimleType(const QString& name) {
  Txs_SimpleTypes* types = Getxs_SimpleTypes();
  Txs_AttributeType* type = types->FindSimpleType(name);
  if (type == nullptr) {
    type = types->AddElement(Create<Txs_AttributeType>(name));
  }
  return type;
}

Txs_AttributeType* TDTDModel::FindSimpleType(QStringView name) {
  const Txs_SimpleTypes* types = childList<Txs_SimpleTypes>(*this, FSimpleTypes, false);
  return types ? types->FindSimpleType(name) : nullptr;
}

void TDTDModel::BeforeDestruction() {
  // Keep the first link to every entity reached from the model and drop
  // the others that run between the model's own elements.
  std::unordered_set<const TElement*> reached{this};
  std::vector<TEntity*> stack{this};
  std::vector<std::pair<TEntity*, TElement*>> extraLinks;
  while (!stack.empty()) {
    TEntity* entity = stack.back();
    stack.pop_back();
    for (TElement* child : entity->Elements()) {
      if (child == nullptr) continue;
      if (!reached.insert(child).second) {
        extraLinks.emplace_back(entity, child);
        continue;
      }
      if (auto* childEntity = dynamic_cast<TEntity*>(child)) stack.push_back(childEntity);
    }
  }
  for (const auto& [entity, child] : extraLinks) {
    // Checked again because removing an earlier link may already have dropped this one.
    if (entity->IndexOf(child) >= 0) entity->RemoveElement(child);
  }
  // After this each reached element is listed by one entity only when the base class runs.
  TOwnerEntity::BeforeDestruction();
}

void TDTDModel::ProcessDTD() {
  // Root, cache and element list are reset, so a new DTD text replaces the old model rather than
  // adding to it.
  FRootElement = nullptr;
  FActual = nullptr;
  SetDTDElements(Create<TDTDElements>().release());
  for (const QString& line : FDTDText) {
    if (line.isEmpty()) continue;
    const qsizetype bang = line.indexOf(u'!');
    // Only lines whose text before the first '!' is, after BezVnejsichMezer, exactly "<" are
    // declarations; others are skipped.
    if (bang < 0 || BezVnejsichMezer(line.left(bang)) != u"<") continue;
    qsizetype pos = bang + 1;
    const auto readWord = [&] {
      const qsizetype from = pos;
      while (pos < line.size() && line[pos] != u' ' && line[pos] != u'\t') ++pos;
      return line.sliced(from, pos - from);
    };
    const auto skipBlanks = [&] {
      while (pos < line.size() && (line[pos] == u' ' || line[pos] == u'\t')) ++pos;
    };
    const QString keyword = readWord();
    // Comment lines, "<!-- ...", declare nothing.
    if (keyword.startsWith(QLatin1String("--"))) continue;
    skipBlanks();
    QString name = readWord();
    if (name.isEmpty()) continue;
    // A declaration written without a blank before its end: "<!ELEMENT a>".
    if (name.endsWith(u'>')) name.chop(1);
    // Every declaration's name gets an element, so an ATTLIST before its ELEMENT still finds one.
    TDTDModelElement* e = GetDTDElement(name);
    skipBlanks();
    if (pos >= line.size()) continue;
    // Content models on one line: "<!ELEMENT a (b,c*)>" reads "b" ended by ',', then "c" ended by
    // '*', then skips to ')' and stops, giving a the children b and c.
    if (keyword == u"ELEMENT" && line[pos] == u'(') {
      ++pos;
      while (pos < line.size()) {
        const qsizetype from = pos;
        while (pos < line.size() && !QStringView(u")*+,?").contains(line[pos])) ++pos;
        const QString child = BezVnejsichMezer(line.sliced(from, pos - from));
        if (pos >= line.size()) break;
        const QChar end = line[pos];
        ++pos;
        if (!child.isEmpty()) {
          TDTDModelElement* c = GetDTDElement(child);
          TDTDElements* children = e->GetDTDElements();
          // A name listed twice is added once.
          if (children->IndexOf(c) < 0) children->AddElement(c);
        }
        if (end == u'*' || end == u'+' || end == u'?') {
          while (pos < line.size() && line[pos] != u')' && line[pos] != u',') ++pos;
          if (pos >= line.size()) break;
          const QChar next = line[pos];
          ++pos;
          if (next == u')') break;
        } else if (end == u')') {
          break;
        }
      }
    } else if (keyword == u"ATTLIST") {
      // Only the first attribute name of the line is read, and it gets an empty value: "<!ATTLIST
      // a id CDATA #IMPLIED>" adds "id" to a.
      const QString attribute = readWord();
      if (!attribute.isEmpty()) e->GetAttributes()->AddAttribute(attribute, QString());
    }
  }
}

// ---- class tables ----------------------------------------------------------

VELMO_DEFINE_CLASS(TDTDElements, "e_XML", b) {}

VELMO_DEFINE_CLASS(TDTDModelElement, "e_XML", b) {
  using E = TDTDModelElement;
  // Computed properties are never stored; the lists are stored only when present, because their
  // getters create them.
  b.prop("Empty", &E::GetEmpty, nullptr)
      .never()
      .prop("NoAttributes", &E::GetNoAttributes, nullptr)
      .never()
      // Lists are stored when they exist: reading them creates them.
      .prop("DTDElements", &E::GetDTDElements, &E::SetDTDElements)
      .stored(Stored::by(&E::HasOwnDTDElements))
      .prop("Attributes", &E::GetAttributes, &E::SetAttributes)
      .stored(Stored::by(&E::HasOwnAttributes))
      .prop("xs_Type", &E::Getxs_Type, &E::Setxs_Type);
}

VELMO_DEFINE_CLASS(Txs_Type, "e_XML", b) {}

VELMO_DEFINE_CLASS(Txs_Attributes, "e_XML", b) {}

VELMO_DEFINE_CLASS(Txs_Attribute, "e_XML", b) {
  using A = Txs_Attribute;
  b.prop("Value", &A::FValue, &A::FValue)
      .prop("Restriction", &A::GetRestriction, &A::SetRestriction)
      .stored(Stored::by(&A::HasOwnRestriction))
      .prop("IsRestriction", &A::GetIsRestriction, nullptr)
      .never()
      .prop("xs_AType", &A::Getxs_AType, &A::Setxs_AType)
      .prop("Comment", &A::FComment, &A::FComment);
}

VELMO_DEFINE_CLASS(Txs_AttributeType, "e_XML", b) {}

VELMO_DEFINE_CLASS(Txs_SimpleTypes, "e_XML", b) {}

VELMO_DEFINE_CLASS(Txs_Union, "e_XML", b) {}

VELMO_DEFINE_CLASS(Txs_Restriction, "e_XML", b) {
  using R = Txs_Restriction;
  b.prop("base", &R::Fbase, &R::Fbase)
      .prop("UsePattern", &R::FUsePattern, &R::FUsePattern)
      .prop("Pattern", &R::GetPattern, &R::SetPattern)
      .prop("UseminInclusive", &R::FUseminInclusive, &R::FUseminInclusive)
      .prop("minInclusive", &R::FminInclusive, &R::FminInclusive)
      .prop("UsemaxInclusive", &R::FUsemaxInclusive, &R::FUsemaxInclusive)
      .prop("maxInclusive", &R::FmaxInclusive, &R::FmaxInclusive)
      .prop("Use_Length", &R::FUse_Length, &R::FUse_Length)
      .prop("_Length", &R::F_Length, &R::F_Length)
      .prop("useminLength", &R::FuseminLength, &R::FuseminLength)
      .prop("minLength", &R::FminLength, &R::FminLength)
      .prop("usemaxLength", &R::FusemaxLength, &R::FusemaxLength)
      .prop("maxLength", &R::FmaxLength, &R::FmaxLength)
      .prop("useEnumeration", &R::FuseEnumeration, &R::FuseEnumeration)
      .prop("Enumeration", &R::GetEnumeration, &R::SetEnumeration);
}

VELMO_DEFINE_CLASS(TDTDModel, "e_XML", b) {
  using M = TDTDModel;
  b  // Plain paths: a model read from a file must not read or write
     // other files on its own.
      .prop("TemplateDTDFileName", &M::FTemplateDTDFileName, &M::FTemplateDTDFileName)
      .prop("DTDFileName", &M::FDTDFileName, &M::FDTDFileName)
      .prop("Error", &M::FError, &M::FError)
      .prop("DTDElements", &M::GetDTDElements, &M::SetDTDElements)
      .stored(Stored::by(&M::HasDTDElements))
      .prop("RootElement", &M::GetRootElement, &M::SetRootElement)
      .prop("xs_SimpleTypes", &M::Getxs_SimpleTypes, &M::Setxs_SimpleTypes)
      .stored(Stored::by(&M::HasSimpleTypes));
}

}  // namespace velmo
