#pragma once
// Geometry elements (a shape plus identity and attributes: UUID, time stamp,
// user, properties), the records of deleted elements, the layer collections
// that hold them, and the field notes and points of the user layers.

#include "framework/Sorting.h"
#include "geometry/Geometry.h"

namespace velmo {

class TProperties;

class TStringListElement;

// The identifier of the current user: the UID of the global world, empty
// without a world.
QString CurrentUserID();

// ---- geometry elements --------------------------------------------------------

// A shape with identity. The shape is the element's one TGeometry child; the
// rectangle, the reference point and the hit tests are the shape's while
// there is one.
class TGeometryElement : public TRectEntity {
  VELMO_CLASS(TGeometryElement, TRectEntity)

 public:
  TGeometryElement() = default;

  double FTimeStamp = 0.0;  // date-time
  QString FUUID;
  QString FUID;

  virtual int32_t GetSpaceID() { return -1; }
  virtual int32_t GetGroup() { return -1; }
  virtual void SetGroup(int32_t) {}
  virtual bool GetMultiElement() { return false; }
  // The class of the shape that holds several parts; null when the element
  // is no multi-element.
  virtual TElementClass GetMultiElementClass() { return nullptr; }
  // The own shape was divided: a copy of this element takes the new part.
  virtual void on_tm_DivideGeometry(TVelmoMessage& message, bool& handled);
  // Completes a copy made by division (attributes that are children).
  virtual void AfterCopy(TGeometryElement* copy);
  virtual void AddGeometry(TGeometry* geometry);
  virtual TGeometry* GetSimpleGeometryByXY(double x, double y, double tolerance);

  // The first TGeometry child, found on first use.
  TGeometry* GetGeometry();
  // Frees the current shape; a new one replaces the element's own
  // rectangle and reference point.
  void SetGeometry(TGeometry* geometry);
  bool GetNoGeometry() { return GetGeometry() == nullptr; }
  void SetNewUUID(bool create);
  QString GetTimeStampString() const { return DateTimeAsText(FTimeStamp); }
  double GetAngle();
  void SetAngle(double angle);
  int32_t GetGIndex();
  void SetGIndex(int32_t index);
  void SetLabelRelX(double v) { GetRefCoordinate()->FX = v; }
  void SetLabelRelY(double v) { GetRefCoordinate()->FY = v; }

  void SetMinX(double v) override;
  void SetMinY(double v) override;
  TRectangle* GetRect() override;
  TDoubleRect BoundsIfAny() override;
  TDoubleCoord RelRefIfAny() override;
  void SetRect(TRectangle* rect) override;
  T2DCoordinate* GetRefCoordinate() override;
  void SetRefCoordinate(T2DCoordinate* c) override;
  bool IsOverRegionEx(double minX, double minY, double maxX, double maxY) override;
  // False without a shape.
  bool IsHitByXY(double x, double y, double tolerance) override;
  // Collects the children only when there is no shape.
  void Update() override;
  void ResetAndUpdate() override;
  // "GEOMETRY" (any letter case) names the shape.
  TElement* FindElementName(const QString& name) override;
  void HandleMessage(TVelmoMessage& message, bool& handled) override;

 private:
  // The shape found last; trusted only while it is still a child.
  TElement* FGeometry = nullptr;
};

// A geometry element with attributes in a TProperties child; by-name access
// falls back to them.
class TPropertyGeometryElement : public TGeometryElement {
  VELMO_CLASS(TPropertyGeometryElement, TGeometryElement)

 public:
  TPropertyGeometryElement() = default;

  TProperties* GetProperties();
  // Exchanges the properties child.
  void SetProperties(TProperties* properties);
  void AfterCopy(TGeometryElement* copy) override;

  // Own published properties first. Reading falls back to the properties
  // when the own text is empty; writing goes to them when the name is no
  // published property of the element.
  bool HasPropertyByName(const QString& name) override;
  QString GetPropertyStringByName(const QString& name) override;
  void SetPropertyStringByName(const QString& name, const QString& value) override;
  double GetPropertyFloatByName(const QString& name) override;
  void SetPropertyFloatByName(const QString& name, double value) override;
  int32_t GetPropertyLongIntByName(const QString& name) override;
  void SetPropertyLongIntByName(const QString& name, int32_t value) override;
  int64_t GetPropertyIntByName(const QString& name) override;
  void SetPropertyIntByName(const QString& name, int64_t value) override;
  bool GetPropertyBooleanByName(const QString& name) override;
  void SetPropertyBooleanByName(const QString& name, bool value) override;

 private:
  bool IsOwnProperty(const QString& name) const;
  // The properties to read from: none when the own text answers.
  TProperties* FallbackFor(const QString& name);
  TElement* FProperties = nullptr;
};

// The record of a deleted element: its name is the deleted UUID.
class TGeometryElementRIP : public TOwnerElement {
  VELMO_CLASS(TGeometryElementRIP, TOwnerElement)

 public:
  TGeometryElementRIP() = default;
  explicit TGeometryElementRIP(const QString& uuid) : TOwnerElement(uuid) {}

  QString FUID;
  double FTimeStamp = 0.0;

  QString GetTimeStampString() const { return DateTimeAsText(FTimeStamp); }
};

// The sorted list of deleted-element records of a layer. The layer owns it
// without listing it as a child; it travels inline with the DeletedUUIDs
// property.
class TDeletedUUIDs {
 public:
  explicit TDeletedUUIDs(TEntity* owner) : list_(owner) {}
  TSortedEntity* Get() const { return list_.get(); }
  bool HasEntries() const;
  TSortedEntity* GetOrCreate();
  void Add(const QString& uuid);
  // Only a sorted entity is taken. One without owners (handed over, as the
  // model loader does) is adopted; the entries of an owned one are copied.
  void Set(TSortedEntity* list);
  // The list is leaving the owner (being freed or removed): true when
  // `element` was the list.
  bool Forget(TEntity& owner, TElement* element);
  void Release() { list_.reset(); }
  void MarkInline();

 private:
  SharedField<TSortedEntity> list_;
};

// ---- layers ---------------------------------------------------------------------

// What the layer classes share: the records of the elements deleted from
// them. It publishes no class of its own: the layers built on it keep
// TRectEntity as their parent in the class tables.
class TDeletedUUIDsKeeper : public TRectEntity {
 public:
  using TRectEntity::TRectEntity;

  TSortedEntity* GetDeletedUUIDs() const { return FDeletedUUIDs.Get(); }
  void SetDeletedUUIDs(TSortedEntity* list) { FDeletedUUIDs.Set(list); }
  bool HasDeletedUUIDs() const { return FDeletedUUIDs.HasEntries(); }
  // Ignored for an empty text.
  void AddDeletedUUID(const QString& uuid) { FDeletedUUIDs.Add(uuid); }

  void ResetIDs() override;
  void RemoveElement(TElement* element) override;

 protected:
  void BeforeDestruction() override;

 private:
  TDeletedUUIDs FDeletedUUIDs{this};
};

class TGeometryElementCollection : public TDeletedUUIDsKeeper {
  VELMO_CLASS(TGeometryElementCollection, TRectEntity)

 public:
  TGeometryElementCollection() = default;

  bool FUseColor = false;
  bool FUseSymbol = false;
  uint32_t FColor = 0;
  int32_t FSymbol = 0;

  // Adds the new part (a copy of a divided element) as a further child.
  virtual void on_tm_DivideGeometry(TVelmoMessage& message, bool& handled);

  void HandleMessage(TVelmoMessage& message, bool& handled) override;
};

class TPointCollection : public TGeometryElementCollection {
  VELMO_CLASS(TPointCollection, TGeometryElementCollection)
 public:
  TPointCollection() = default;
};

class TPolyLineCollection : public TGeometryElementCollection {
  VELMO_CLASS(TPolyLineCollection, TGeometryElementCollection)
 public:
  TPolyLineCollection() = default;
};

class TTextCollection : public TGeometryElementCollection {
  VELMO_CLASS(TTextCollection, TGeometryElementCollection)
 public:
  TTextCollection() = default;
};

class TAreaCollection : public TGeometryElementCollection {
  VELMO_CLASS(TAreaCollection, TGeometryElementCollection)
 public:
  TAreaCollection() = default;
};

// A node of the user-layer tree: a layer or one of its sub-collections.
class TComplicatedGECollection : public TDeletedUUIDsKeeper {
  VELMO_CLASS(TComplicatedGECollection, TRectEntity)

 public:
  TComplicatedGECollection() = default;
  explicit TComplicatedGECollection(const QString& name) : TDeletedUUIDsKeeper(name) {}

  bool FEnabled = false;
  QString FText;
  QString FObjectType;
  int32_t FSymbol = 0;
  int32_t FUseSymbol = 0;
  uint32_t FColor = 0;
  bool FUseColor = false;
  bool FVisible = false;
  int32_t FRestriction = 0;
  int32_t FGroup = 0;
  bool FModified = false;

  // The child layer of that name (letter case ignored), created when
  // missing with ObjectType = the name's first letter in upper case. A child
  // of that name but of another class is replaced by a layer that takes
  // over its elements. Null for an empty name.
  TComplicatedGECollection* GetLayer(const QString& name);
  TComplicatedGECollection* CheckLayer(const QString& name) { return GetLayer(name); }
  // Child i, null out of range.
  TElement* GetLayers(int index);
  void SetLayer(int, TElement*) {}
};

// ---- notes and points of the user layers -------------------------------------------

// A field note: a point with a text, photo and recording file names (string
// lists named "IMG" and "AUD") and attributes.
class Tgis_Note : public TPointElement {
  VELMO_CLASS(Tgis_Note, TPointElement)

 public:
  Tgis_Note() = default;
  Tgis_Note(double x, double y) : TPointElement(x, y) {}

  QString FText;

  using TEntity::AddElement;
  using TEntity::InsertElement;
  // An element that is already a child is not added again.
  void AddElement(TElement* element) override;

  TStringListElement* GetImages();
  TStringListElement* GetAudios();
  // Exchange the list child (it is named "IMG" / "AUD").
  void SetImages(TStringListElement* list);
  void SetAudios(TStringListElement* list);
  // The lists, created when missing.
  TStringListElement* CheckImages();
  TStringListElement* CheckAudios();
  bool GetNoImages();
  bool GetNoAudios();
  TProperties* GetProperties();
  void SetProperties(TProperties* properties);

 private:
  TStringListElement* FindList(const QString& name);
  void ExchangeList(const QString& name, TStringListElement* list);
};

// A point object of a user layer with its symbol and colour.
class Tgis_PointElement : public TPointElement {
  VELMO_CLASS(Tgis_PointElement, TPointElement)

 public:
  Tgis_PointElement() = default;
  Tgis_PointElement(double x, double y) : TPointElement(x, y) {}

  int32_t FSymbol = 0;
  QString FComment;
  uint32_t FColor = 0;
  int32_t FStatus = 0;
  int32_t FGroup = 0;
};

}  // namespace velmo
