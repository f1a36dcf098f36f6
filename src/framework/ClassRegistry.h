#pragma once
// The class registry: creation by class name and the published-property
// metadata of every registered class, as elements that savers, loaders and
// dialogs can walk.

#include "framework/Element.h"

#include <QHash>
#include <stdexcept>

namespace velmo {

class TVelmoClassProperty;

// Raised by TVelmoClasses::FindClass for an unregistered name.
class EClassNotFound : public std::runtime_error {
 public:
  explicit EClassNotFound(const QString& text)
      : std::runtime_error(text.toStdString()), text_(text) {}
  const QString& text() const { return text_; }

 private:
  QString text_;
};

// One registry entry: a class and its property descriptors in index order.
class TVelmoClass : public TOwnerEntity {
  VELMO_CLASS(TVelmoClass, TOwnerEntity)

 public:
  TVelmoClass() = default;

  TElementClass FElementClass = nullptr;
  std::vector<const PropertyInfo*> FPropList;
  int32_t FPropCount = 0;

  virtual bool GetPropertyStored(int index);
  virtual void ShowProperties();
  virtual int PropertyIndex(const QString& name);

  void SetElementClass(TElementClass cls);
  TElementClass ElementClass() const { return FElementClass; }
  QString GetElementClassName() const;
  QString GetAncestorClassName() const;
  int32_t GetPropCount() const { return FPropCount; }
  QString GetUnitName() const;
  QString GetPropertyName(int index) const;
  TypeKind GetPropertyTypeKind(int index) const;
  const PropertyInfo* GetPropInfo(int index) const;
  bool GetPropertyIsReadOnly(int index) const;
  bool GetPropertyIsWriteOnly(int index) const;
  bool GetPropertyIsReadOrWriteOnly(int index) const;
  TElementClass GetPropertyClass(int index) const;
  bool IsClassName(const QString& name) const;
  // Reports stored object properties whose class is not an element class.
  void SelfCHeck();
};

// Describes one property of a class entry; the model loader also uses it to
// map a stored property onto the current class.
class TVelmoClassProperty : public TNameElement {
  VELMO_CLASS(TVelmoClassProperty, TNameElement)

 public:
  TVelmoClassProperty() = default;

  const PropertyInfo* FPropInfo = nullptr;
  int32_t FIndex = 0;
  int32_t FTrueIndex = -1;
  bool FLostProperty = false;
  uint8_t FLostTypeKind = 0;
  bool FTypeMishmash = false;

  void SetPropInfo(const PropertyInfo* info);
  uint8_t GetTypeKind() const;
};

// A class entry bound to one element, for work by property index.
class TVelmoInstance : public TVelmoClass {
  VELMO_CLASS(TVelmoInstance, TVelmoClass)

 public:
  TVelmoInstance() = default;
  explicit TVelmoInstance(TElement* instance) { SetInstance(instance); }

  void SetInstance(TElement* instance);
  TElement* Instance() const { return FInstance.get(); }
  bool GetPropertyStored(int index) override;
  bool GetPropertyValue(int index, PropValue& value);
  bool SetPropertyValue(int index, const PropValue& value);
  // A new instance of the class with every stored, writable property copied
  // (element references shared, children not copied).
  Owned<TElement> CreateInstanceCopy();

 private:
  WeakRef<TElement> FInstance;  // reads null once the element is gone
};

// The registry: entries sorted by name, ASCII case-insensitively, and found
// through a hash index of the ASCII upper-cased names. Look-ups write
// nothing, so once registration is over any thread may look classes up.
class TVelmoClasses : public TOwnerEntity {
  VELMO_CLASS(TVelmoClasses, TOwnerEntity)

 public:
  TVelmoClasses() = default;

  TVelmoClass* FActualClass = nullptr;
  bool FShowProperties = false;
  bool FSortByName = false;
  int32_t FIndex = 0;

  virtual void AddVelmoClass(TVelmoClass* entry);
  virtual TVelmoClass* AddClass(TElementClass cls);
  virtual TVelmoClass* GetVelmoClassByName(const QString& name);
  virtual TElementClass GetClass(const QString& name);
  // Raises EClassNotFound ("Velmo nenašel třídu " + name).
  virtual TElementClass FindClass(const QString& name);
  int FindIndex(const QString& name, int& nearestRight);

  void SetSortByName(bool) {}
  // Entry `index` in sorted order.
  TVelmoClass* Entry(int index);

 private:
  void InsertSorted(TVelmoClass* entry);
  // The first entry registered under each ASCII upper-cased name. An entry
  // that left the registry by a generic entity operation is caught by the
  // weak reference and the membership check of the look-up.
  QHash<QString, WeakRef<TVelmoClass>> byName_;
};

// The process-wide registry (null before the first registration).
TVelmoClasses* VelmoClasses();
void RegisterVelmoClass(TElementClass cls);
TElementClass GetVelmoClass(const QString& name);
Owned<TElement> CreateElementCopy(TElement* element);

}  // namespace velmo
