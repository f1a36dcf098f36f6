#include "persistence/StoredProperties.h"

#include <variant>

namespace velmo {

namespace {

bool storedFor(TElement& element, const PropertyInfo& property) {
  try {
    return property.isStoredFor(element);
  } catch (...) {
    // A predicate that cannot answer does not get its property written.
    return false;
  }
}

// The low 32 bits of an ordinal: sets are bit masks of up to 32 elements and
// are carried as unsigned values.
int32_t low32(int64_t value) {
  return static_cast<int32_t>(static_cast<uint32_t>(value));
}

// The entry of a float or integer property read through its typed getter,
// with the answers the PropValue path gives: the file holds a model's
// coordinates by the million. Null when the property has no typed getter;
// an empty entry when the file holds none.
std::optional<std::optional<StoredEntry>> plainNumber(TElement& element,
                                                      const PropertyInfo& property, bool keepZero) {
  StoredEntry entry;
  if (property.kind == TypeKind::tkFloat && property.getReal) {
    try {
      entry.real = property.getReal(element);
    } catch (...) {
      return std::optional<StoredEntry>();
    }
    // NaN compares unequal to zero and is written.
    if (entry.real == 0.0 && !keepZero) return std::optional<StoredEntry>();
    entry.kind = StoredEntry::Kind::Float;
    return std::optional<StoredEntry>(std::move(entry));
  }
  const bool ordinal = property.kind == TypeKind::tkInteger ||
                       property.kind == TypeKind::tkEnumeration || property.kind == TypeKind::tkSet;
  if (ordinal && property.getInteger) {
    try {
      entry.integer = low32(property.getInteger(element));
    } catch (...) {
      return std::optional<StoredEntry>();
    }
    if (entry.integer == 0 && !keepZero) return std::optional<StoredEntry>();
    entry.kind = StoredEntry::Kind::Integer;
    return std::optional<StoredEntry>(std::move(entry));
  }
  return std::nullopt;
}

// What the file can hold of a property for any instance, before its stored
// rule is asked.
bool storable(const PropertyInfo& property) {
  if (!property.hasGetter() || !property.hasSetter() || !property.storedAtClassLevel()) {
    return false;
  }
  switch (property.kind) {
    case TypeKind::tkInteger:
    case TypeKind::tkEnumeration:
    case TypeKind::tkSet:
    case TypeKind::tkChar:
    case TypeKind::tkFloat:
    case TypeKind::tkString:
    case TypeKind::tkUString:
    case TypeKind::tkClass:
      return true;
    default:
      return false;
  }
}

// storedEntry of a storable property.
std::optional<StoredEntry> storableEntry(TElement& element, const PropertyInfo& property,
                                         bool keepZero) {
  if (!storedFor(element, property)) return std::nullopt;
  if (auto number = plainNumber(element, property, keepZero)) return *number;

  PropValue value;
  try {
    value = property.get(element);
  } catch (...) {
    if (property.kind == TypeKind::tkClass) {
      StoredEntry failed;
      failed.kind = StoredEntry::Kind::FailedReference;
      return failed;
    }
    return std::nullopt;
  }

  StoredEntry entry;
  switch (property.kind) {
    case TypeKind::tkInteger:
    case TypeKind::tkEnumeration:
    case TypeKind::tkSet: {
      const auto* ordinal = std::get_if<int64_t>(&value);
      if (ordinal == nullptr || (low32(*ordinal) == 0 && !keepZero)) return std::nullopt;
      entry.kind = StoredEntry::Kind::Integer;
      entry.integer = low32(*ordinal);
      return entry;
    }
    case TypeKind::tkChar: {
      entry.kind = StoredEntry::Kind::Char;
      const auto* text = std::get_if<QString>(&value);
      entry.text = text && !text->isEmpty() ? text->left(1) : QString(QChar(u'\0'));
      return entry;
    }
    case TypeKind::tkFloat: {
      const auto* real = std::get_if<double>(&value);
      // NaN compares unequal to zero and is written.
      if (real == nullptr || (*real == 0.0 && !keepZero)) return std::nullopt;
      entry.kind = StoredEntry::Kind::Float;
      entry.real = *real;
      return entry;
    }
    case TypeKind::tkString:
    case TypeKind::tkUString: {
      const auto* text = std::get_if<QString>(&value);
      if (text == nullptr || (text->isEmpty() && !keepZero)) return std::nullopt;
      entry.kind = StoredEntry::Kind::String;
      entry.text = *text;
      return entry;
    }
    case TypeKind::tkClass: {
      const auto* object = std::get_if<VObject*>(&value);
      auto* referenced = object ? dynamic_cast<TElement*>(*object) : nullptr;
      if (referenced == nullptr) return std::nullopt;
      entry.kind = StoredEntry::Kind::Reference;
      entry.element = referenced;
      return entry;
    }
    default:
      return std::nullopt;
  }
}

std::vector<bool> NonZeroOnAFreshInstance(const ClassInfo& cls) {
  std::vector<bool> flags(static_cast<size_t>(cls.propertyCount()), false);
  Owned<TElement> fresh;
  try {
    fresh.reset(dynamic_cast<TElement*>(cls.create()));
  } catch (...) {
  }
  if (fresh) {
    for (int i = 0; i < cls.propertyCount(); ++i) {
      const PropertyInfo& p = cls.properties[static_cast<size_t>(i)];
      if (p.kind == TypeKind::tkClass || p.kind == TypeKind::tkChar || !storable(p)) continue;
      try {
        flags[static_cast<size_t>(i)] = storableEntry(*fresh, p, false).has_value();
      } catch (...) {
      }
    }
  }
  return flags;
}

}  // namespace

std::optional<StoredEntry> storedEntry(TElement& element, const PropertyInfo& property,
                                       bool keepZero) {
  if (!storable(property)) return std::nullopt;
  return storableEntry(element, property, keepZero);
}

std::optional<StoredEntry> storedEntry(TElement& element, const StorableProperty& property) {
  return storableEntry(element, *property.property, property.keepZero);
}

bool LeadsNowhere(const ClassInfo& cls) {
  return !cls.inheritsFrom(TEntity::staticClass()) && cls.storedReferences.empty();
}

std::span<const StorableProperty> StorableProperties::of(const ClassInfo& cls) {
  if (&cls == lastClass_) return *lastProperties_;
  auto it = cache_.find(&cls);
  if (it == cache_.end()) {
    const std::vector<bool> keepZero = NonZeroOnAFreshInstance(cls);
    std::vector<StorableProperty> properties;
    for (int i = 0; i < cls.propertyCount(); ++i) {
      const PropertyInfo& p = cls.properties[static_cast<size_t>(i)];
      if (storable(p)) properties.push_back({i, &p, keepZero[static_cast<size_t>(i)]});
    }
    it = cache_.emplace(&cls, std::move(properties)).first;
  }
  lastClass_ = &cls;
  lastProperties_ = &it->second;
  return it->second;
}

}  // namespace velmo
