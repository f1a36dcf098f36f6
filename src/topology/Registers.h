#pragma once
// Object registers: numbered stores of geometry objects. A register holds
// block registers by name; a block register holds one object register per
// object type ("B" point, "T" text, "L" polyline, "P" area, "X" other); an
// object register keeps, in slot k of its child list, the object owner of
// the objects registered under number k: the undivided object first, then
// the pieces it was divided into. Topology objects and their attribute
// tables find an object's number, block and row through them.

#include "framework/Dataset.h"
#include "framework/Tool.h"
#include "geometry/GeometryElements.h"

#include <cstdint>

namespace velmo {

class TBlockRegister;
class TObjectOwner;
class TObjectRegister;

// Object numbers a register accepts.
inline constexpr int32_t kFirstObjectNumber = 1;
inline constexpr int32_t kLastObjectNumber = 500000;
inline bool IsValidObjectNumber(int64_t n) {
  return n >= kFirstObjectNumber && n <= kLastObjectNumber;
}

// The object-type letter of a geometry: "B" point, "T" text, "L" polyline,
// "P" area, "X" any other geometry, " " (a blank) for none.
char ObjectTypeOfGeometry(const TElement* geometry);

class TRegister : public TRectEntity {
  VELMO_CLASS(TRegister, TRectEntity)

 public:
  using TRectEntity::TRectEntity;

  // The block register of that name (letter case ignored), or null.
  TBlockRegister* GetBlockRegister(const QString& name);
  // That block register, or a new element of the class named className,
  // named with the name and added; null when the class does not make a
  // block register.
  TBlockRegister* GetAndCreateBlockRegister(const QString& name, const QString& className);
};

class TBlockRegister : public TRectEntity {
  VELMO_CLASS(TBlockRegister, TRectEntity)

 public:
  using TRectEntity::TRectEntity;

  // The object register of that type, created and added on first use.
  virtual TObjectRegister* GetObjectRegister(char type);
  // The object register of that type, or null; nothing is created.
  TObjectRegister* FindObjectRegister(char type);

  // Registers a geometry element under its number in the register of its
  // geometry's type and widens the block's rectangle by it. Anything that
  // is not a geometry element is ignored. False when nothing was registered.
  bool RegisterObject(TElement* element);
  // The same; the types are tested in the order area, polyline, text, point.
  bool RegisterLogicObject(TElement* element);
  TGeometryElement* GetObject(char type, int32_t number);
  void RemoveObject(char type, int32_t number);

 protected:
  // A new, empty object register for GetObjectRegister.
  virtual TObjectRegister* NewObjectRegister();

 private:
  bool RegisterAs(char type, TElement* element);
};

class TObjectRegister : public TRectEntity {
  VELMO_CLASS(TObjectRegister, TRectEntity)

 public:
  using TRectEntity::TRectEntity;

  // Registers the element under its space number when that lies in
  // 1…500000; false otherwise.
  bool RegisterObject(TElement* element);
  // Puts the element into slot `number`, appending empty owners up to it,
  // and widens the rectangle. A null element or a number outside 1…500000
  // changes nothing and answers false.
  bool SetObject(int32_t number, TElement* element);
  // The undivided object of slot `number` when it is a geometry element.
  TGeometryElement* GetObject(int32_t number);
  // Frees every object of slot `number`; the slot stays.
  void RemoveObject(int32_t number);
  virtual TObjectOwner* CreateObjectOwner();
  // The name of the block register holding this register; empty without.
  QString GetBlockName();
  TBlockRegister* GetBlockRegister();

  // The attribute table of the register's objects, or null.
  virtual TDatasetElement* GetDBF();
  // Adopts the table (the previous one is freed).
  void SetDBF(Owned<TDatasetElement> table);

 protected:
  void BeforeDestruction() override;
  TDatasetElement* DBFField() const { return FDBF.get(); }

 private:
  Owned<TDatasetElement> FDBF;
};

class TObjectOwner : public TOwnerEntity {
  VELMO_CLASS(TObjectOwner, TOwnerEntity)

 public:
  using TOwnerEntity::TOwnerEntity;

  // The registered, undivided object (the first child), or null.
  TElement* GetFirstObject();
  // The own property text; when that is empty, the first child's.
  QString GetPropertyStringByName(const QString& name) override;
  // A divided geometry (kind 64) brings its new piece: it joins the owner.
  void HandleMessage(TVelmoMessage& message, bool& handled) override;
};

// A geometry element that knows its register. Reading a property by name
// falls back from its own and dynamic properties to the fields of its row
// in the register's attribute table; the row operations are supplied by the
// layer that keeps such tables and answer nothing here.
class TRegisteredGeometryElement : public TPropertyGeometryElement {
  VELMO_CLASS(TRegisteredGeometryElement, TPropertyGeometryElement)

 public:
  TRegisteredGeometryElement() = default;

  bool FDone = false;

  TObjectOwner* GetObjectOwner();
  TObjectRegister* GetObjectRegister();
  TBlockRegister* GetBlockRegister();
  QString GetBlockName();
  // The slot of its owner in the object register; -1 when unregistered.
  int32_t GetOrigNo();
  // The undivided object: itself when its owner holds only it (or it has
  // no owner), otherwise the owner's first child.
  TGeometryElement* GetOrigElement();
  bool IsRegistered() { return GetObjectRegister() != nullptr; }
  // A new element of the same class with every readable and writable
  // published property declared below TPropertyGeometryElement copied as
  // text (the attributes, not the shape). The caller owns it.
  Owned<TRegisteredGeometryElement> CreateDuplicate();

  // ---- the attribute row; nothing here ----
  // Positions the table on this object's row; true when found.
  virtual bool SetDBFRecord() { return false; }
  virtual bool HasDBFItem(const QString&) { return false; }
  // The field of the table's current row.
  virtual QString GetDBFFieldAsString(const QString&) { return {}; }
  virtual bool SetDBFFieldAsString(const QString&, const QString&) { return false; }
  // Writes the field of this object's own row through to the table; true
  // when it was written.
  virtual bool WriteDBFField(const QString&, const QString&) { return false; }

  // Own and dynamic properties first; then the attribute row.
  bool HasPropertyByName(const QString& name) override;
  QString GetPropertyStringByName(const QString& name) override;
  // Sets an own or existing dynamic property; otherwise, for a registered
  // element whose row has such a field, writes the field through. Setting
  // a name the element does not have changes nothing.
  void SetPropertyStringByName(const QString& name, const QString& value) override;
  // The typed forms go through the text forms, so that they reach the row.
  double GetPropertyFloatByName(const QString& name) override;
  void SetPropertyFloatByName(const QString& name, double value) override;
  int32_t GetPropertyLongIntByName(const QString& name) override;
  void SetPropertyLongIntByName(const QString& name, int32_t value) override;
  int64_t GetPropertyIntByName(const QString& name) override;
  void SetPropertyIntByName(const QString& name, int64_t value) override;
  bool GetPropertyBooleanByName(const QString& name) override;
  void SetPropertyBooleanByName(const QString& name, bool value) override;

 protected:
  // The own or dynamic property text; empty when there is none.
  QString OwnOrDynamicText(const QString& name);
  // The element has an own property or an existing dynamic one of that name.
  bool HasOwnOrDynamic(const QString& name);
};

// Finds a registered object: in the world's object model, the first
// register's block BlockName, type ObjectType, number ObjectNo.
class TRegisterObjectSelector : public TTool {
  VELMO_CLASS(TRegisterObjectSelector, TTool)

 public:
  using TTool::TTool;

  QString FBlockName;
  QString FObjectType;
  int32_t FObjectNo = 0;

  void DoIt() override;
};

}  // namespace velmo
