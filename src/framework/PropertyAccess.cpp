/*
 * Reads and writes an object's published properties as text, by index or by name. The index
 * functions check the instance and the index against the class info's property count, then pass
 * the property record to FillWithData or SetPropByString. FillWithData calls the property's getter
 * and turns the resulting variant into text with PropValueToText, mapping any exception to an
 * error text. SetPropByString parses the text according to the property kind and calls the setter,
 * catching any exception and reporting it through the platform's user message service. Object
 * references travel as live handles, resolved back through resolveLiveHandle.
 */
#include "framework/PropertyAccess.h"

#include "framework/TextUtils.h"

#include "platform/Services.h"

namespace velmo {

// A null instance counts as having no properties, so every range check below rejects it.
int GetPropCount(const VObject* instance) {
  return instance ? instance->classInfo().propertyCount() : 0;
}

int GetPropIndex(const VObject* instance, const QString& name) {
  // An empty name is rejected without a lookup.
  if (instance == nullptr || name.isEmpty()) return -1;
  return instance->classInfo().propertyIndex(name);
}

QString GetPropName(const VObject* instance, int index) {
  // An index out of range gives empty text, the same as a property without a getter.
  if (instance == nullptr || index < 0 || index >= GetPropCount(instance)) return {};
  return instance->classInfo().properties[static_cast<size_t>(index)].name;
}

QString GetPropString(VObject* instance, int index) {
  if (instance == nullptr || index < 0 || index >= GetPropCount(instance)) return {};
  return FillWithData(instance, instance->classInfo().properties[static_cast<size_t>(index)]);
}

QString GetPropStringByName(VObject* instance, const QString& name) {
  // An unknown name gives -1, which GetPropString's range check turns into empty text, so it
  // cannot be told apart from an empty value.
  return GetPropString(instance, GetPropIndex(instance, name));
}

void SetPropString(VObject* instance, int index, const QString& text) {
  if (instance == nullptr || index < 0 || index >= GetPropCount(instance)) return;
  SetPropByString(instance, instance->classInfo().properties[static_cast<size_t>(index)], text);
}

bool SetPropStringByName(VObject* instance, const QString& name, const QString& text) {
  // False only for an unknown name. True does not mean the text was accepted, because
  // SetPropByString swallows its own failures.
  const int index = GetPropIndex(instance, name);
  if (index < 0) return false;
  SetPropString(instance, index, text);
  return true;
}

QString MethodToString(const MethodValue& method) {
  // Only whether a function is assigned shows; the second field is always 0.
  return method.function ? QStringLiteral("1;0") : QStringLiteral("0;0");
}

namespace {

// These kinds get "Err Ord Value" on failure. tkInt64 is not among them, so its failures read "Err
// Value".
bool isOrdinalKind(TypeKind kind) {
  return kind == TypeKind::tkInteger || kind == TypeKind::tkChar ||
         kind == TypeKind::tkEnumeration || kind == TypeKind::tkSet || kind == TypeKind::tkWChar;
}

int64_t ordinalOf(const PropValue& value) {
  // Any other alternative throws. FillWithData's second try block catches it.
  if (const auto* i = std::get_if<int64_t>(&value)) return *i;
  throw PropertyError("not an ordinal value");
}

QString characterText(const PropValue& value) {
  const auto* s = std::get_if<QString>(&value);
  // A leading null character counts as no character.
  if (s == nullptr || s->isEmpty() || s->at(0).isNull()) return {};
  return s->left(1);
}

}  // namespace

QString PropValueToText(const PropertyInfo& p, const PropValue& value) {
  switch (p.kind) {
    case TypeKind::tkInteger:
    case TypeKind::tkInt64:
      return QString::number(ordinalOf(value));
    case TypeKind::tkChar:
    case TypeKind::tkWChar:
      return characterText(value);
    case TypeKind::tkEnumeration: {
      const int64_t ordinal = ordinalOf(value);
      // An ordinal inside the name list gives its name; otherwise the number, so ordinal 5 with
      // three names gives "5".
      if (p.enumType && ordinal >= 0 && ordinal < static_cast<int64_t>(p.enumType->values.size())) {
        return p.enumType->values[static_cast<size_t>(ordinal)];
      }
      return QString::number(ordinal);
    }
    case TypeKind::tkSet:
      // The set is shown as a 32-bit pattern: a stored -1 reads "4294967295".
      return QString::number(static_cast<uint32_t>(ordinalOf(value)));
    case TypeKind::tkFloat: {
      const auto* d = std::get_if<double>(&value);
      return d ? formatFloat(*d) : QStringLiteral("Err Value");
    }
    case TypeKind::tkString:
    case TypeKind::tkUString: {
      const auto* s = std::get_if<QString>(&value);
      return s ? *s : QString();
    }
    case TypeKind::tkClass: {
      const auto* o = std::get_if<VObject*>(&value);
      // A null object, or a variant holding something else, reads as handle 0.
      return QString::number(o && *o ? (*o)->liveHandle() : 0);
    }
    case TypeKind::tkMethod: {
      const auto* m = std::get_if<MethodValue>(&value);
      return m ? MethodToString(*m) : QString();
    }
    default:
      // Any other kind reads as empty text.
      return {};
  }
}

QString FillWithData(VObject* instance, const PropertyInfo& p) {
  if (instance == nullptr || !p.hasGetter()) return {};
  PropValue value;
  try {
    // The getter and the conversion are caught separately, so a failing getter gives empty text
    // for class and method kinds, while a failing conversion gives "Err Value".
    value = p.get(*instance);
  } catch (...) {
    if (isOrdinalKind(p.kind)) return QStringLiteral("Err Ord Value");
    if (p.kind == TypeKind::tkClass || p.kind == TypeKind::tkMethod) return {};
    return QStringLiteral("Err Value");
  }
  try {
    return PropValueToText(p, value);
  } catch (...) {
    return isOrdinalKind(p.kind) ? QStringLiteral("Err Ord Value") : QStringLiteral("Err Value");
  }
}

namespace {

// Integer text of a 32-bit property: the whole text must be a valid integer
// that fits 32 bits (signed, or unsigned for fields kept as bit patterns).
int64_t integerFromText(const QString& text) {
  const auto value = parseInt64(text);
  // The accepted range runs from INT32_MIN to UINT32_MAX: "4294967295" is kept, while "4294967296"
  // and unparsable text both store 0 rather than leaving the value alone.
  if (!value || *value < INT32_MIN || *value > static_cast<int64_t>(UINT32_MAX)) return 0;
  return *value;
}

// The ordinal named by a text: a whole integer, or an enumeration value's
// name compared case-insensitively. nullopt when the text names nothing.
std::optional<int64_t> ordinalFromText(const PropertyInfo& p, const QString& text) {
  bool complete = false;
  const auto number = parseLeadingInt64(text, &complete);
  // A number counts only when parseLeadingInt64 reports it complete; otherwise the trimmed text is
  // looked up as an enumeration name.
  if (number && complete) return number;
  if (p.enumType) {
    const int ordinal = p.enumType->ordinalOf(text.trimmed());
    if (ordinal >= 0) return ordinal;
  }
  return std::nullopt;
}

}  // namespace

void SetPropByString(VObject* instance, const PropertyInfo& p, const QString& text) {
  // Without a setter the call does nothing and reports nothing.
  if (instance == nullptr || !p.hasSetter()) return;
  try {
    switch (p.kind) {
      case TypeKind::tkInteger:
        p.set(*instance, integerFromText(text));
        break;
      case TypeKind::tkChar:
        // Empty text stores a null character. Otherwise only the low 8 bits of the first UTF-16
        // unit are kept, so U+0141 becomes U+0041.
        p.set(*instance, text.isEmpty()
                             ? QString(QChar(u'\0'))
                             : QString(QChar(static_cast<char16_t>(text.at(0).unicode() & 0xFF))));
        break;
      case TypeKind::tkEnumeration: {
        // An unknown name leaves the value unchanged rather than storing an
        // ordinal outside the enumeration.
        if (const auto ordinal = ordinalFromText(p, text)) p.set(*instance, *ordinal);
        break;
      }
      case TypeKind::tkSet: {
        bool complete = false;
        const auto number = parseLeadingInt64(text, &complete);
        if (number && complete) {
          // Numbers are cut to 32 bits and stored non-negative: "-1" stores 4294967295.
          p.set(*instance, static_cast<int64_t>(static_cast<uint32_t>(*number)));
        } else if (p.enumType) {
          // A single element's name is the set holding just that element.
          const int ordinal = p.enumType->ordinalOf(text.trimmed());
          // Ordinal 3 stores 8. Ordinals of 32 and above cannot fit the 32-bit mask and are
          // ignored.
          if (ordinal >= 0 && ordinal < 32) p.set(*instance, int64_t{1} << ordinal);
        }
        break;
      }
      case TypeKind::tkFloat:
        // Empty or unparsable text stores 0.0.
        p.set(*instance, text.isEmpty() ? 0.0 : parseFloatTolerant(text).value_or(0.0));
        break;
      case TypeKind::tkString:
      case TypeKind::tkLString:
      case TypeKind::tkUString:
        p.set(*instance, text);
        break;
      case TypeKind::tkClass: {
        // Only the live-object table turns text into an object; anything it
        // does not know is null.
        const auto handle = parseInt64(text);
        VObject* object =
            handle && *handle > 0 ? resolveLiveHandle(static_cast<uint64_t>(*handle)) : nullptr;
        p.set(*instance, object);
        break;
      }
      case TypeKind::tkMethod:
        // Methods are never set from text.
        break;
      case TypeKind::tkWChar:
        p.set(*instance, text.isEmpty() ? QString(QChar(u'\0')) : text.left(1));
        break;
      case TypeKind::tkInt64:
        // Unparsable text stores 0.
        p.set(*instance, parseInt64(text).value_or(0));
        break;
      default:
        break;
    }
  } catch (...) {
    // Exceptions from the parsing helpers and from the setter both end here; nothing is rethrown.
    platform::userMessages().showMessage(QStringLiteral("Error filling property ") + p.name +
                                         QStringLiteral(" by string ") + text);
  }
}

}  // namespace velmo
