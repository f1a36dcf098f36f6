#pragma once
// Schema models: which elements a document may contain, which child
// elements and attributes each has, and which values an attribute accepts.
// A model is built from a DTD text (one declaration per line) or from an
// XML Schema file (persistence/XsdLoad.h), and checks values against the
// restrictions of their types, saying in words what failed.
//
// Elements and complex types share the model's element list; they are told
// apart by class, so an element and a type of the same name are two
// entries and an element never becomes its own type. Names are compared
// exactly, as XML compares them.

#include "framework/Element.h"
#include "framework/Sorting.h"

#include <QRegularExpression>
#include <QStringList>

#include <memory>
#include <optional>

namespace velmo {

class TDTDModelElement;
class Txs_Type;
class Txs_Attributes;
class Txs_AttributeType;
class Txs_Restriction;

// The list of elements of a model or of an element's allowed children. Its
// name reads "EMPTY" when it has no children and "ELEMENTS" otherwise.
class TDTDElements : public TOwnerEntity {
  VELMO_CLASS(TDTDElements, TOwnerEntity)

 public:
  TDTDElements() = default;
  QString GetName() const override;
  void SetName(const QString&) override {}
  bool StoreName() const override { return false; }

  // An element (not a type) of exactly that name, or null.
  TDTDModelElement* FindElement(QStringView name) const;
  // A complex type of exactly that name, or null.
  Txs_Type* FindType(QStringView name) const;
};

class TDTDModelElement : public TOwnerEntity {
  VELMO_CLASS(TDTDModelElement, TOwnerEntity)

 public:
  using TOwnerEntity::TOwnerEntity;

  // The complex type the element refers to; setting it also adds the type
  // as a child. With a type, the element answers with the type's
  // attributes, emptiness and child elements.
  Txs_Type* Getxs_Type() const { return FType.get(); }
  void Setxs_Type(Txs_Type* type);
  // Its own list of allowed child elements, created as a child on first use.
  TDTDElements* GetDTDElements();
  void SetDTDElements(TDTDElements* elements);
  // The attribute list ("ATTLIST"), the type's when there is a type;
  // created as a child on first use.
  Txs_Attributes* GetAttributes();
  void SetAttributes(Txs_Attributes* attributes);

  bool GetEmpty();
  bool GetNoAttributes();
  // Whether the lists exist (asking creates nothing).
  bool HasOwnDTDElements() const { return OwnList<TDTDElements>() != nullptr; }
  bool HasOwnAttributes() const { return OwnList<Txs_Attributes>() != nullptr; }
  TDTDModelElement* FindDTDElement(QStringView name);
  bool DTDElementExists(QStringView name) { return FindDTDElement(name) != nullptr; }
  // Every attribute's value := empty.
  void ClearAttributes();

  // The element whose data answers for this one: the end of the chain of
  // types (a chain that loops ends where it would repeat).
  TDTDModelElement* Effective();

 private:
  template <class T>
  T* OwnList() const;
  Txs_Attributes* OwnAttributes(bool create);
  WeakRef<Txs_Type> FType;
  WeakRef<TDTDElements> FDTDElements;
  WeakRef<Txs_Attributes> FAttributes;
};

// A complex type.
class Txs_Type : public TDTDModelElement {
  VELMO_CLASS(Txs_Type, TDTDModelElement)

 public:
  using TDTDModelElement::TDTDModelElement;
};

class Txs_Attribute;

class Txs_Attributes : public TOwnerEntity {
  VELMO_CLASS(Txs_Attributes, TOwnerEntity)

 public:
  Txs_Attributes() : TOwnerEntity(QStringLiteral("ATTLIST")) {}

  Txs_Attribute* AddAttribute(const QString& name, const QString& value);
  // Child i when it is an attribute, else null.
  Txs_Attribute* GetAttribute(int index);
  Txs_Attribute* GetAttributeByName(QStringView name) const;
  void SetAttributeByName(QStringView name, const QString& value);
};

// An attribute, or (as Txs_AttributeType) a simple type.
class Txs_Attribute : public TOwnerEntity {
  VELMO_CLASS(Txs_Attribute, TOwnerEntity)

 public:
  using TOwnerEntity::TOwnerEntity;

  QString FValue;
  QString FComment;

  Txs_AttributeType* Getxs_AType() const { return FAType.get(); }
  virtual void Setxs_AType(Txs_AttributeType* type);
  // True when it has its own restriction or its type has one.
  virtual bool GetIsRestriction();
  // Its own restriction; else its type's, when the type has one; else a
  // new own restriction. Null for a union without a current member.
  virtual Txs_Restriction* GetRestriction();
  virtual void SetRestriction(Txs_Restriction* restriction);
  // Checks a value; on failure errors holds the texts of the facets that
  // failed (" Length=2", " Enumeration! ", ...). A type's answer when
  // there is a type; true when there is nothing to check.
  virtual bool CheckRestriction(const QString& value, QString& errors);

  // The own restriction, or null (never creates one).
  Txs_Restriction* OwnRestriction() const;
  bool HasOwnRestriction() const { return OwnRestriction() != nullptr; }

 protected:
  // The operations with the depth of the chain of types walked so far and
  // the steps taken in all: a chain that loops (a union among its own
  // members, a type that is its own base) or branches without end (unions
  // of unions of ...) ends with an error instead of running forever.
  virtual bool IsRestrictionAt(int depth, int& steps);
  virtual Txs_Restriction* RestrictionAt(int depth);
  virtual bool CheckAt(const QString& value, QString& errors, int depth, int& steps);
  bool CheckOwn(Txs_Restriction& r, const QString& value, QString& errors, int depth, int& steps);

  WeakRef<Txs_Restriction> FRestriction;
  WeakRef<Txs_AttributeType> FAType;
  friend class Txs_Union;
};

// A simple type.
class Txs_AttributeType : public Txs_Attribute {
  VELMO_CLASS(Txs_AttributeType, Txs_Attribute)

 public:
  using Txs_Attribute::Txs_Attribute;
};

// The model's named simple types ("SimpleTypes").
class Txs_SimpleTypes : public TOwnerEntity {
  VELMO_CLASS(Txs_SimpleTypes, TOwnerEntity)

 public:
  Txs_SimpleTypes() : TOwnerEntity(QStringLiteral("SimpleTypes")) {}
  Txs_AttributeType* FindSimpleType(QStringView name) const;
};

// A union of simple types: its children are its members; the member added
// last is the current one (xs_AType).
class Txs_Union : public Txs_AttributeType {
  VELMO_CLASS(Txs_Union, Txs_AttributeType)

 public:
  Txs_Union() = default;
  QString GetName() const override { return QStringLiteral("union"); }
  void SetName(const QString&) override {}
  bool StoreName() const override { return false; }

  void Setxs_AType(Txs_AttributeType* type) override;
  void SetRestriction(Txs_Restriction* restriction) override;

  int MemberCount() const;

 protected:
  bool IsRestrictionAt(int depth, int& steps) override;
  Txs_Restriction* RestrictionAt(int depth) override;
  bool CheckAt(const QString& value, QString& errors, int depth, int& steps) override;
};

class Txs_Restriction : public TOwnerEntity {
  VELMO_CLASS(Txs_Restriction, TOwnerEntity)

 public:
  Txs_Restriction() = default;

  QString Fbase;
  bool FUsePattern = false;
  QString FPattern;
  bool FUseminInclusive = false;
  QString FminInclusive;
  bool FUsemaxInclusive = false;
  QString FmaxInclusive;
  bool FUse_Length = false;
  int32_t F_Length = 0;
  bool FuseminLength = false;
  int32_t FminLength = 0;
  bool FusemaxLength = false;
  int32_t FmaxLength = 0;
  bool FuseEnumeration = false;

  // Every "()" becomes "(___)", the stored form of an empty alternative.
  void SetPattern(const QString& pattern);
  QString GetPattern() const { return FPattern; }
  TSortedEntity* GetEnumeration() const { return FEnumeration.get(); }
  void SetEnumeration(TSortedEntity* enumeration);
  // Adds an allowed value (an entry named "___" for the empty value) and
  // switches the enumeration on.
  void AddEnumeration(const QString& value);
  bool EnumerationContains(const QString& value) const;

  // The pattern as a search anchored at both ends, as XML Schema anchors
  // patterns; an invalid pattern gives an invalid expression (and why).
  const QRegularExpression& CompiledPattern(QString* error = nullptr);

 private:
  WeakRef<TSortedEntity> FEnumeration;
  // Compiled on first use, for the pattern it was compiled from.
  QString compiledFrom_;
  std::optional<QRegularExpression> compiled_;
  QString compileError_;
};

class TDTDModel : public TOwnerEntity {
  VELMO_CLASS(TDTDModel, TOwnerEntity)

 public:
  TDTDModel() = default;

  // Error: 1 = the DTD file is missing.
  enum : int32_t { kErrorNone = 0, kErrorMissingFile = 1 };

  QString FTemplateDTDFileName;
  QString FDTDFileName;
  int32_t FError = 0;

  // Resolves the path (relative to the root directory), keeps it, empties
  // the DTD text and, when the file exists, reads its lines and builds the
  // model from them; otherwise Error := 1.
  void SetTemplateDTDFileName(const QString& path);
  void LoadFromFile(const QString& path) { SetTemplateDTDFileName(path); }
  // Keeps the path and writes the DTD text to it, replacing the file
  // atomically. False (error set) when it could not be written.
  void SetDTDFileName(const QString& path);
  bool SaveToFile(const QString& path, QString* error = nullptr);

  TDTDElements* GetDTDElements();
  void SetDTDElements(TDTDElements* elements);
  TDTDModelElement* GetRootElement() const { return FRootElement.get(); }
  void SetRootElement(TDTDModelElement* element) { FRootElement = element; }
  Txs_SimpleTypes* Getxs_SimpleTypes();
  void Setxs_SimpleTypes(Txs_SimpleTypes* types);

  bool HasDTDElements() const;
  bool HasSimpleTypes() const;

  QStringList& DTDText() { return FDTDText; }
  void ProcessDTD();

  // The element of that name, found or created; it becomes the actual
  // element and, while the model has no root, the root.
  TDTDModelElement* GetDTDElement(const QString& name);
  // The same without creating (null when absent).
  TDTDModelElement* FindDTDElement(const QString& name);
  TDTDModelElement* ActualElement() const { return FActual.get(); }
  void SetActualElement(TDTDModelElement* element) { FActual = element; }
  // The complex type of that name, found or created.
  Txs_Type* GetType(const QString& name);
  Txs_Type* FindType(const QString& name);
  // The simple type of that name, found or created.
  Txs_AttributeType* AddSimleType(const QString& name);
  Txs_AttributeType* FindSimpleType(QStringView name);

 protected:
  // Elements refer to each other (an element among its own children, a
  // type holding the element that has it): before the model frees its
  // children, every such second link inside the model is dropped, so
  // each element is freed exactly once.
  void BeforeDestruction() override;

 private:
  WeakRef<TDTDElements> FDTDElements;
  WeakRef<TDTDModelElement> FRootElement;
  WeakRef<Txs_SimpleTypes> FSimpleTypes;
  WeakRef<TDTDModelElement> FActual;
  QStringList FDTDText;
};

// The model an element of it belongs to (through its owners), or null.
TDTDModel* FindOwningModel(TElement* element);

// The part of a qualified name after its first ":" (the whole name when it
// has none).
QString LocalName(const QString& qualifiedName);

}  // namespace velmo
