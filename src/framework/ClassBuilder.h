#pragma once
// The typed builder of a class's property table.
//
// A published class is declared once in its header with
// VELMO_CLASS(TFoo, TBar) and gets one table in its source:
//
//   VELMO_DEFINE_CLASS(TFoo, "Unit", b) {
//     b.prop("Width", &TFoo::FWidth, &TFoo::SetWidth)
//         .prop("Label", &TFoo::GetLabel, nullptr).never();
//   }
//
// The published name and parent come from the declaration, and the build
// fails when TFoo does not derive from TBar or lacks a declaration of its
// own. Value types are deduced from the member or accessor (getter and setter
// must agree), and an integer type no property kind can hold does not
// compile. Every accessor checks, before it touches an instance, that the
// instance belongs to the declaring class, so access by index can never cast
// an object to a class it is not.

#include "framework/Object.h"

#include <QChar>

#include <concepts>
#include <functional>
#include <new>
#include <string>
#include <tuple>
#include <type_traits>
#include <utility>

namespace velmo {

template <class T>
class OwnedField;
template <class T>
class SharedField;

namespace detail {

template <class V>
concept ObjectPointer =
    std::is_pointer_v<V> && std::derived_from<std::remove_cv_t<std::remove_pointer_t<V>>, VObject>;

// Signature traits of member functions and call operators.
template <class F>
struct Signature;
template <class R, class C, class... A>
struct Signature<R (C::*)(A...)> {
  using Result = R;
  using Args = std::tuple<A...>;
};
template <class R, class C, class... A>
struct Signature<R (C::*)(A...) const> : Signature<R (C::*)(A...)> {};
template <class R, class C, class... A>
struct Signature<R (C::*)(A...) noexcept> : Signature<R (C::*)(A...)> {};
template <class R, class C, class... A>
struct Signature<R (C::*)(A...) const noexcept> : Signature<R (C::*)(A...)> {};

template <class F>
concept CallOperator = requires {
  &F::operator();
};

// The value type a getter yields; void for none.
template <class T, class G>
struct GetterValue {
  using type = std::remove_cvref_t<std::invoke_result_t<G, T&>>;
};
template <class T>
struct GetterValue<T, std::nullptr_t> {
  using type = void;
};
template <class T, class M, class C>
requires(!std::is_function_v<M>) struct GetterValue<T, M C::*> {
  using type = std::remove_cv_t<M>;
};

// The value type a setter takes; void for none.
template <class T, class S>
struct SetterValue;
template <class T>
struct SetterValue<T, std::nullptr_t> {
  using type = void;
};
template <class T, class S>
requires std::is_member_object_pointer_v<S>
struct SetterValue<T, S> {
  using type = typename GetterValue<T, S>::type;
};
template <class T, class S>
requires std::is_member_function_pointer_v<S>
struct SetterValue<T, S> {
  using Args = typename Signature<S>::Args;
  static_assert(std::tuple_size_v<Args> == 1, "a setter takes exactly one value");
  using type = std::remove_cvref_t<std::tuple_element_t<0, Args>>;
};
template <class T, class S>
requires CallOperator<S>
struct SetterValue<T, S> {
  using Args = typename Signature<decltype(&S::operator())>::Args;
  static_assert(std::tuple_size_v<Args> == 2, "a setter callable takes (instance, value)");
  using type = std::remove_cvref_t<std::tuple_element_t<1, Args>>;
};

// Fields holding elements (weak references, owned and shared fields) are
// published as the plain object reference they read as.
template <class V>
struct Published {
  using type = V;
  static constexpr bool owning = false;
};
template <class E>
struct Published<WeakRef<E>> {
  using type = E*;
  static constexpr bool owning = false;
};
template <class E>
struct Published<OwnedField<E>> {
  using type = E*;
  static constexpr bool owning = true;
};
template <class E>
struct Published<SharedField<E>> {
  using type = E*;
  static constexpr bool owning = true;
};

template <class F>
decltype(auto) publishedValue(F&& field) {
  using Field = std::remove_cvref_t<F>;
  if constexpr (std::is_same_v<typename Published<Field>::type, Field>) {
    return std::forward<F>(field);
  } else {
    return field.get();
  }
}

// Stores a value in a field the way its type says: an owned field takes the
// element over, a shared field becomes one of its owners.
template <class Field, class V>
void assignField(Field& field, V value) {
  if constexpr (requires { field.adopt(value); }) {
    field.adopt(value);
  } else if constexpr (Published<Field>::owning) {
    field.reset(value);
  } else {
    field = std::move(value);
  }
}

template <class T, class G, class S>
struct PropertyValue {
  using Got = typename Published<typename GetterValue<T, G>::type>::type;
  using Taken = typename Published<typename SetterValue<T, S>::type>::type;
  static_assert(!std::is_void_v<Got> || !std::is_void_v<Taken>,
                "a property needs a getter or a setter");
  static_assert(std::is_void_v<Got> || std::is_void_v<Taken> || std::is_same_v<Got, Taken>,
                "getter and setter of a property disagree on its value type");
  using type = std::conditional_t<std::is_void_v<Got>, Taken, Got>;
};

template <class V>
constexpr TypeKind kindOf() {
  if constexpr (std::is_same_v<V, bool>) {
    return TypeKind::tkEnumeration;
  } else if constexpr (std::is_same_v<V, char>) {
    return TypeKind::tkChar;
  } else if constexpr (std::is_same_v<V, QChar> || std::is_same_v<V, char16_t>) {
    return TypeKind::tkWChar;
  } else if constexpr (std::is_enum_v<V>) {
    return TypeKind::tkEnumeration;
  } else if constexpr (std::is_integral_v<V>) {
    // The 32-bit kind holds every integer type up to 32 bits (unsigned ones as
    // bit patterns, colours among them); 64-bit signed integers have a kind
    // of their own. Anything else would be cut silently.
    static_assert(sizeof(V) <= 4 || (sizeof(V) == 8 && std::is_signed_v<V>),
                  "no property kind holds this integer type; use int32_t or int64_t");
    return sizeof(V) <= 4 ? TypeKind::tkInteger : TypeKind::tkInt64;
  } else if constexpr (std::is_floating_point_v<V>) {
    return TypeKind::tkFloat;
  } else if constexpr (std::is_same_v<V, QString>) {
    return TypeKind::tkUString;
  } else if constexpr (ObjectPointer<V>) {
    return TypeKind::tkClass;
  } else if constexpr (std::is_same_v<V, MethodValue>) {
    return TypeKind::tkMethod;
  } else {
    static_assert(sizeof(V) == 0, "unsupported property type");
  }
}

template <class V>
PropValue toPropValue(const V& v) {
  if constexpr (std::is_same_v<V, bool>) {
    return int64_t{v ? 1 : 0};
  } else if constexpr (std::is_same_v<V, char>) {
    return QString(QChar(static_cast<unsigned char>(v)));
  } else if constexpr (std::is_same_v<V, QChar>) {
    return QString(v);
  } else if constexpr (std::is_same_v<V, char16_t>) {
    return QString(QChar(v));
  } else if constexpr (std::is_enum_v<V> || std::is_integral_v<V>) {
    return static_cast<int64_t>(v);
  } else if constexpr (std::is_floating_point_v<V>) {
    return static_cast<double>(v);
  } else if constexpr (std::is_same_v<V, QString>) {
    return v;
  } else if constexpr (ObjectPointer<V>) {
    return static_cast<VObject*>(const_cast<std::remove_cv_t<std::remove_pointer_t<V>>*>(v));
  } else {
    return v;  // MethodValue
  }
}

// An integer as the ordinal type of a property.
template <class V>
V ordinalFrom(int64_t i) {
  if constexpr (std::is_integral_v<V>) {
    // A 32-bit field takes either reading of its 32 bits (colours are stored
    // as signed integers); a narrower one only what it can hold.
    const bool fits = std::in_range<V>(i) ||
                      (sizeof(V) == 4 && (std::in_range<int32_t>(i) || std::in_range<uint32_t>(i)));
    if (!fits) throw PropertyError("value " + std::to_string(i) + " does not fit the property");
  }
  return static_cast<V>(i);
}

// Whether a property of type V has the typed paths for plain numbers.
template <class V>
inline constexpr bool kRealValue = std::is_floating_point_v<V>;
template <class V>
inline constexpr bool kIntegerValue = std::is_integral_v<V> && !std::is_same_v<V, bool> &&
                                      !std::is_same_v<V, char> && !std::is_same_v<V, char16_t>;

template <class V>
V fromPropValue(const PropValue& pv) {
  if constexpr (std::is_same_v<V, bool>) {
    if (const auto* i = std::get_if<int64_t>(&pv)) return *i != 0;
    return false;
  } else if constexpr (std::is_same_v<V, char>) {
    if (const auto* s = std::get_if<QString>(&pv)) {
      return s->isEmpty() ? '\0' : static_cast<char>(s->at(0).unicode() & 0xFF);
    }
    if (const auto* i = std::get_if<int64_t>(&pv)) return static_cast<char>(*i & 0xFF);
    return '\0';
  } else if constexpr (std::is_same_v<V, QChar> || std::is_same_v<V, char16_t>) {
    if (const auto* s = std::get_if<QString>(&pv)) return s->isEmpty() ? V() : V(s->at(0));
    if (const auto* i = std::get_if<int64_t>(&pv)) return V(static_cast<char16_t>(*i));
    return V();
  } else if constexpr (std::is_enum_v<V> || std::is_integral_v<V>) {
    if (const auto* i = std::get_if<int64_t>(&pv)) return ordinalFrom<V>(*i);
    if (const auto* d = std::get_if<double>(&pv)) {
      // Out-of-range and non-finite doubles would be undefined behaviour.
      if (*d >= -9.2e18 && *d <= 9.2e18) return static_cast<V>(static_cast<int64_t>(*d));
    }
    return V{};
  } else if constexpr (std::is_floating_point_v<V>) {
    if (const auto* d = std::get_if<double>(&pv)) return static_cast<V>(*d);
    if (const auto* i = std::get_if<int64_t>(&pv)) return static_cast<V>(*i);
    return V{};
  } else if constexpr (std::is_same_v<V, QString>) {
    if (const auto* s = std::get_if<QString>(&pv)) return *s;
    return QString();
  } else if constexpr (ObjectPointer<V>) {
    using C = std::remove_cv_t<std::remove_pointer_t<V>>;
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

// Throws the PropertyError of a property of declared used on o.
[[noreturn]] void throwNotAnInstance(const ClassInfo& declared, const VObject& o);

// The instance as the declaring class, after checking that it is one. Small
// enough to be inlined into every accessor: a model's load and save go
// through it millions of times.
template <class T>
T& declaredInstance(VObject& o) {
  const ClassInfo& declared = T::staticClass();
  if (!o.classInfo().inheritsFrom(declared)) [[unlikely]] {
    throwNotAnInstance(declared, o);
  }
  return static_cast<T&>(o);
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
            [predicate](VObject& o) { return (detail::declaredInstance<C>(o).*predicate)(); }};
  }
  template <class C, class V>
  requires std::same_as<V, bool>
  static Stored by(V C::*field) {
    return {StoredRule::Predicate,
            [field](VObject& o) { return detail::declaredInstance<C>(o).*field; }};
  }
};

template <class T>
class ClassBuilder {
 public:
  explicit ClassBuilder(const char* unit) {
    static_assert(std::is_same_v<typename T::VelmoSelf, T>,
                  "the class lacks its own VELMO_CLASS declaration");
    static_assert(std::is_base_of_v<typename T::VelmoParent, T>,
                  "the declared parent is not a base of the class");
    info_.name = QString::fromLatin1(T::kVelmoClassName);
    info_.parent = &T::VelmoParent::staticClass();
    info_.unitName = QString::fromLatin1(unit);
    info_.instanceSize = sizeof(T);
    info_.instanceAlignment = alignof(T);
    info_.cppType = &typeid(T);
    info_.properties = info_.parent->properties;
    if constexpr (!std::is_abstract_v<T> && requires { new T(); }) {
      info_.factory = []() -> VObject* {
        return new T();
      };  // NOLINT(cppcoreguidelines-owning-memory)
      if constexpr (alignof(T) <= 16) {
        info_.construct = [](void* memory) -> VObject* { return new (memory) T(); };
      }
    }
  }

  // A class that must not be created by name.
  ClassBuilder& abstract() {
    info_.factory = nullptr;
    info_.construct = nullptr;
    return *this;
  }

  // A published property. G: data member pointer, getter member function,
  // callable (T&) -> V, or nullptr for write-only. S: data member pointer,
  // setter member function, callable (T&, V), or nullptr for read-only.
  template <class G, class S>
  ClassBuilder& prop(const char* name, G getter, S setter) {
    using V = typename detail::PropertyValue<T, G, S>::type;
    PropertyInfo p;
    p.name = QString::fromLatin1(name);
    p.kind = detail::kindOf<V>();
    p.declaringClass = ClassRef(&T::staticClass);
    if constexpr (std::is_same_v<V, bool>) p.enumType = &booleanEnum();
    if constexpr (detail::ObjectPointer<V>) {
      p.propClass = ClassRef(&std::remove_cv_t<std::remove_pointer_t<V>>::staticClass);
    }
    if constexpr (std::is_member_object_pointer_v<G>) {
      p.ownsValue = detail::Published<typename detail::GetterValue<T, G>::type>::owning;
    }
    if constexpr (!std::is_null_pointer_v<G>) {
      auto value = [getter](VObject& o) {
        return static_cast<V>(
            detail::publishedValue(std::invoke(getter, detail::declaredInstance<T>(o))));
      };
      p.get = [value](VObject& o) -> PropValue { return detail::toPropValue<V>(value(o)); };
      if constexpr (detail::kRealValue<V>) {
        p.getReal = [value](VObject& o) { return static_cast<double>(value(o)); };
      } else if constexpr (detail::kIntegerValue<V>) {
        p.getInteger = [value](VObject& o) { return static_cast<int64_t>(value(o)); };
      }
    }
    if constexpr (!std::is_null_pointer_v<S>) {
      auto assign = [setter](VObject& o, auto&& v) {
        if constexpr (std::is_member_object_pointer_v<S>) {
          detail::assignField(detail::declaredInstance<T>(o).*setter, std::forward<decltype(v)>(v));
        } else {
          std::invoke(setter, detail::declaredInstance<T>(o), std::forward<decltype(v)>(v));
        }
      };
      p.set = [assign](VObject& o, const PropValue& v) { assign(o, detail::fromPropValue<V>(v)); };
      if constexpr (detail::kRealValue<V>) {
        p.setReal = [assign](VObject& o, double v) { assign(o, static_cast<V>(v)); };
      } else if constexpr (detail::kIntegerValue<V>) {
        p.setInteger = [assign](VObject& o, int64_t v) { assign(o, detail::ordinalFrom<V>(v)); };
      }
    }
    return add(std::move(p));
  }

  // An enumeration property whose value type is an enum or integer ordinal.
  template <class G, class S>
  ClassBuilder& enumeration(const char* name, const EnumType& type, G getter, S setter) {
    using V = typename detail::PropertyValue<T, G, S>::type;
    static_assert(std::is_enum_v<V> || std::is_integral_v<V>,
                  "an enumeration property carries an enum or an integer ordinal");
    prop(name, getter, setter);
    auto& p = current();
    p.kind = TypeKind::tkEnumeration;
    p.enumType = &type;
    return *this;
  }

  // A set property carried as a bit mask (bit k = the value of ordinal k).
  template <class G, class S>
  ClassBuilder& set(const char* name, const EnumType& elements, G getter, S setter) {
    using V = typename detail::PropertyValue<T, G, S>::type;
    static_assert(std::is_same_v<V, uint32_t>, "a set property is a uint32_t bit mask");
    prop(name, getter, setter);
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
    p.declaringClass = ClassRef(&T::staticClass);
    p.get = [](VObject&) -> PropValue { return std::monostate{}; };
    p.stored = StoredRule::Never;
    return add(std::move(p));
  }

  // Modifiers of the property added last.
  ClassBuilder& stored(const Stored& rule) {
    auto& p = current();
    p.stored = rule.rule;
    p.storedWhen = rule.when;
    return *this;
  }
  ClassBuilder& never() { return stored(Stored::never()); }
  // The instance owns the element the property holds (an accessor over an
  // owned or shared field, or a setter that adopts what it is given).
  ClassBuilder& owning() {
    auto& p = current();
    if (p.kind != TypeKind::tkClass) throw std::logic_error("owning applies to object properties");
    p.ownsValue = true;
    return *this;
  }
  ClassBuilder& def(int64_t value) {
    current().defaultValue = value;
    return *this;
  }
  // A text property kept in one of the older string kinds of the file format.
  ClassBuilder& stringKind(TypeKind k) {
    auto& p = current();
    if (p.kind != TypeKind::tkUString || !isStringKind(k)) {
      throw std::logic_error("stringKind applies to text properties and string kinds only");
    }
    p.kind = k;
    return *this;
  }

  ClassInfo build() {
    for (int i = 0; i < info_.propertyCount(); ++i) {
      PropertyInfo& p = info_.properties[static_cast<size_t>(i)];
      p.index = i;
      if (p.kind == TypeKind::tkClass && p.hasGetter() && p.hasSetter() && p.storedAtClassLevel()) {
        info_.storedReferences.push_back(i);
      }
    }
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

// The table of T, built once by its staticClass(). Kept out of line, so
// that staticClass() stays small enough to be inlined into the checked
// accessors of its source file, which ask it at every property access.
template <class T>
[[gnu::noinline]] ClassInfo BuildClassInfo(const char* unit) {
  ClassBuilder<T> builder(unit);
  T::velmoDescribe(builder);
  return builder.build();
}

}  // namespace velmo

// The one table of a published class, in its source file:
//   VELMO_DEFINE_CLASS(TFoo, "Unit", b) { b.prop(...); }
#define VELMO_DEFINE_CLASS(Class, Unit, builder)                                 \
  const ::velmo::ClassInfo& Class::staticClass() {                               \
    static const ::velmo::ClassInfo info = ::velmo::BuildClassInfo<Class>(Unit); \
    return info;                                                                 \
  }                                                                              \
  /* NOLINTNEXTLINE(bugprone-macro-parentheses): a type argument */              \
  void Class::velmoDescribe([[maybe_unused]] ::velmo::ClassBuilder<Class>& builder)
