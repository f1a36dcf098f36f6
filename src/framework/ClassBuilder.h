#pragma once
// The typed builder of a class's property table. Accessors are data member
// pointers, member functions or callables taking the object; the value type
// decides the type kind and the conversion to and from PropValue.
//
//   const ClassInfo& TFoo::staticClass() {
//     static const ClassInfo info = ClassBuilder<TFoo>("TFoo", &TBar::staticClass(), "Unit")
//         .prop<int32_t>("Width", &TFoo::FWidth, &TFoo::SetWidth)
//         .prop<QString>("Label", &TFoo::GetLabel, nullptr).never()
//         .build();
//     return info;
//   }

#include "framework/Object.h"

#include <QChar>

#include <concepts>
#include <functional>
#include <type_traits>

namespace velmo {

namespace detail {

template <class V>
struct PropTraits;

template <class V>
concept ObjectPointer =
    std::is_pointer_v<V> && std::derived_from<std::remove_pointer_t<V>, VObject>;

template <class V>
constexpr TypeKind kindOf() {
  if constexpr (std::is_same_v<V, bool>)
    return TypeKind::tkEnumeration;
  else if constexpr (std::is_same_v<V, char>)
    return TypeKind::tkChar;
  else if constexpr (std::is_same_v<V, QChar>)
    return TypeKind::tkWChar;
  else if constexpr (std::is_same_v<V, int64_t>)
    return TypeKind::tkInt64;
  else if constexpr (std::is_enum_v<V>)
    return TypeKind::tkEnumeration;
  else if constexpr (std::is_integral_v<V>)
    return TypeKind::tkInteger;
  else if constexpr (std::is_floating_point_v<V>)
    return TypeKind::tkFloat;
  else if constexpr (std::is_same_v<V, QString>)
    return TypeKind::tkUString;
  else if constexpr (ObjectPointer<V>)
    return TypeKind::tkClass;
  else if constexpr (std::is_same_v<V, MethodValue>)
    return TypeKind::tkMethod;
  else
    static_assert(sizeof(V) == 0, "unsupported property type");
}

template <class V>
PropValue toPropValue(const V& v) {
  if constexpr (std::is_same_v<V, bool>)
    return int64_t{v ? 1 : 0};
  else if constexpr (std::is_same_v<V, char>)
    return QString(QChar(static_cast<unsigned char>(v)));
  else if constexpr (std::is_same_v<V, QChar>)
    return QString(v);
  else if constexpr (std::is_enum_v<V>)
    return static_cast<int64_t>(v);
  else if constexpr (std::is_integral_v<V>)
    return static_cast<int64_t>(v);
  else if constexpr (std::is_floating_point_v<V>)
    return static_cast<double>(v);
  else if constexpr (std::is_same_v<V, QString>)
    return v;
  else if constexpr (ObjectPointer<V>)
    return static_cast<VObject*>(const_cast<std::remove_const_t<std::remove_pointer_t<V>>*>(v));
  else
    return v;  // MethodValue
}

template <class V>
V fromPropValue(const PropValue& pv) {
  if constexpr (std::is_same_v<V, bool>) {
    if (const auto* i = std::get_if<int64_t>(&pv)) return *i != 0;
    return false;
  } else if constexpr (std::is_same_v<V, char>) {
    if (const auto* s = std::get_if<QString>(&pv))
      return s->isEmpty() ? '\0' : static_cast<char>(s->at(0).unicode() & 0xFF);
    if (const auto* i = std::get_if<int64_t>(&pv)) return static_cast<char>(*i & 0xFF);
    return '\0';
  } else if constexpr (std::is_same_v<V, QChar>) {
    if (const auto* s = std::get_if<QString>(&pv)) return s->isEmpty() ? QChar() : s->at(0);
    if (const auto* i = std::get_if<int64_t>(&pv)) return QChar(static_cast<char16_t>(*i));
    return QChar();
  } else if constexpr (std::is_enum_v<V> || std::is_integral_v<V>) {
    if (const auto* i = std::get_if<int64_t>(&pv)) return static_cast<V>(*i);
    if (const auto* d = std::get_if<double>(&pv)) return static_cast<V>(static_cast<int64_t>(*d));
    return V{};
  } else if constexpr (std::is_floating_point_v<V>) {
    if (const auto* d = std::get_if<double>(&pv)) return static_cast<V>(*d);
    if (const auto* i = std::get_if<int64_t>(&pv)) return static_cast<V>(*i);
    return V{};
  } else if constexpr (std::is_same_v<V, QString>) {
    if (const auto* s = std::get_if<QString>(&pv)) return *s;
    return QString();
  } else if constexpr (ObjectPointer<V>) {
    using C = std::remove_pointer_t<V>;
    const auto* o = std::get_if<VObject*>(&pv);
    if (!o || !*o) return nullptr;
    auto* typed = dynamic_cast<C*>(*o);
    if (!typed) {
      throw PropertyError("object of class " + (*o)->className().toStdString() + " is not a " +
                          C::staticClass().name.toStdString());
    }
    return typed;
  } else {
    if (const auto* m = std::get_if<MethodValue>(&pv)) return *m;
    return MethodValue{};
  }
}

}  // namespace detail

// The stored rule of a property.
struct Stored {
  StoredRule rule = StoredRule::Always;
  std::function<bool(VObject&)> when;

  static Stored never() { return {StoredRule::Never, {}}; }
  static Stored always() { return {StoredRule::Always, {}}; }
  template <class C>
  static Stored by(bool (C::*predicate)() const) {
    return {StoredRule::Predicate,
            [predicate](VObject& o) { return (static_cast<C&>(o).*predicate)(); }};
  }
  template <class C, class V>
  requires std::same_as<V, bool>
  static Stored by(V C::*field) {
    return {StoredRule::Predicate, [field](VObject& o) { return static_cast<C&>(o).*field; }};
  }
};

template <class T>
class ClassBuilder {
 public:
  ClassBuilder(const char* name, const ClassInfo* parent, const char* unit) {
    info_.name = QString::fromLatin1(name);
    info_.parent = parent;
    info_.unitName = QString::fromLatin1(unit);
    info_.instanceSize = sizeof(T);
    if (parent) info_.properties = parent->properties;
    if constexpr (!std::is_abstract_v<T> && requires { new T(); }) {
      info_.factory = []() -> VObject* { return new T(); };
    }
  }

  // A class that must not be created by name.
  ClassBuilder& abstract() {
    info_.factory = nullptr;
    return *this;
  }

  // A published property. G: data member pointer, getter member function,
  // callable (T&) -> V, or nullptr for write-only. S: data member pointer,
  // setter member function, callable (T&, V), or nullptr for read-only.
  template <class V, class G, class S>
  ClassBuilder& prop(const char* name, G getter, S setter) {
    PropertyInfo p;
    p.name = QString::fromLatin1(name);
    p.kind = detail::kindOf<V>();
    if constexpr (std::is_same_v<V, bool>) p.enumType = &booleanEnum();
    if constexpr (detail::ObjectPointer<V>) {
      p.propClass = ClassRef(&std::remove_pointer_t<V>::staticClass);
    }
    if constexpr (!std::is_null_pointer_v<G>) {
      p.get = [getter](VObject& o) -> PropValue {
        return detail::toPropValue<V>(static_cast<V>(std::invoke(getter, static_cast<T&>(o))));
      };
    }
    if constexpr (!std::is_null_pointer_v<S>) {
      if constexpr (std::is_member_object_pointer_v<S>) {
        p.set = [setter](VObject& o, const PropValue& v) {
          static_cast<T&>(o).*setter = detail::fromPropValue<V>(v);
        };
      } else {
        p.set = [setter](VObject& o, const PropValue& v) {
          std::invoke(setter, static_cast<T&>(o), detail::fromPropValue<V>(v));
        };
      }
    }
    return add(std::move(p));
  }

  // An enumeration property whose value type is an enum or integer ordinal.
  template <class V, class G, class S>
  ClassBuilder& enumeration(const char* name, const EnumType& type, G getter, S setter) {
    prop<V>(name, getter, setter);
    auto& p = current();
    p.kind = TypeKind::tkEnumeration;
    p.enumType = &type;
    return *this;
  }

  // A set property carried as a bit mask (bit k = the value of ordinal k).
  template <class G, class S>
  ClassBuilder& set(const char* name, const EnumType& elements, G getter, S setter) {
    prop<uint32_t>(name, getter, setter);
    auto& p = current();
    p.kind = TypeKind::tkSet;
    p.enumType = &elements;
    return *this;
  }

  // A read-only property of a kind the text conversions do not handle (a
  // record, say); listed for completeness, never stored.
  ClassBuilder& opaque(const char* name, TypeKind k) {
    PropertyInfo p;
    p.name = QString::fromLatin1(name);
    p.kind = k;
    p.get = [](VObject&) -> PropValue { return std::monostate{}; };
    p.stored = StoredRule::Never;
    return add(std::move(p));
  }

  // Modifiers of the property added last.
  ClassBuilder& stored(Stored rule) {
    auto& p = current();
    p.stored = rule.rule;
    p.storedWhen = std::move(rule.when);
    return *this;
  }
  ClassBuilder& never() { return stored(Stored::never()); }
  ClassBuilder& def(int64_t value) {
    current().defaultValue = value;
    return *this;
  }
  ClassBuilder& kind(TypeKind k) {
    current().kind = k;
    return *this;
  }

  ClassInfo build() {
    for (int i = 0; i < info_.propertyCount(); ++i) info_.properties[i].index = i;
    return std::move(info_);
  }

 private:
  ClassBuilder& add(PropertyInfo p) {
    // A redeclared property keeps the position it has in the ancestor.
    const int existing = info_.propertyIndex(p.name);
    if (existing >= 0) {
      info_.properties[existing] = std::move(p);
      current_ = existing;
      return *this;
    }
    info_.properties.push_back(std::move(p));
    current_ = info_.propertyCount() - 1;
    return *this;
  }

  // The property the modifiers apply to: the one added or redeclared last.
  PropertyInfo& current() { return info_.properties.at(static_cast<size_t>(current_)); }

  ClassInfo info_;
  int current_ = -1;
};

}  // namespace velmo
