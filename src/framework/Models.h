#pragma once
// Descriptive elements: element and tool models (how to configure an element
// or a tool: property values, links, sub-elements, sub-tools), inheritance
// models (trees of registered classes ordered by inheritance), the system
// register, and an element reporting the machine's memory status.

#include "framework/Element.h"

namespace velmo {

class TStringListElement;
class TElementModel;

// ---- element and tool models -------------------------------------------------

// The model of one property: its value and its links. The links live in a
// child named "LINKS".
class TPropertyModel : public TOwnerEntity {
  VELMO_CLASS(TPropertyModel, TOwnerEntity)

 public:
  using TOwnerEntity::TOwnerEntity;

  QString FAlias;
  QString FValue;
  bool FLinkOnly = false;

  TOwnerEntity* GetLinks();   // find or create
  TOwnerEntity* FindLinks();  // null when missing
  bool GetNoLinks();
  // Add a source (or destination) link holding the element.
  void SetNewSourceLink(TElement* element);
  void SetNewDestinationLink(TElement* element);
  // Establishes every link of this model.
  void LinkAll();

  // The instance of the nearest element model among the owners.
  virtual TElement* GetInstance();
};

// The property models of an element model. By-name reading answers the
// identity number of the property model of that name and by-name writing
// sets its value; both create the property model when it is missing.
class TModelProperties : public TOwnerEntity {
  VELMO_CLASS(TModelProperties, TOwnerEntity)

 public:
  using TOwnerEntity::TOwnerEntity;

  TPropertyModel* FindOrCreatePropertyModel(const QString& name);
  QString GetPropertyStringByName(const QString& name) override;
  void SetPropertyStringByName(const QString& name, const QString& value) override;
};

class TElementModel : public TPropertyModel {
  VELMO_CLASS(TElementModel, TPropertyModel)

 public:
  using TPropertyModel::TPropertyModel;

  QString FElementClassName;
  QString FAttachToPropertyName;
  QString FComment;
  int32_t FImageIndex = 0;

  // Children "PROPERTIES", "ELEMENTS" and "IMAGES": Get* finds or creates,
  // Find* answers null when missing.
  TModelProperties* GetModelProperties();
  TModelProperties* FindModelProperties();
  TOwnerEntity* GetModelElements();
  TOwnerEntity* FindModelElements();
  TStringListElement* GetImages();
  TStringListElement* FindImages();
  bool GetNoModelProperties();
  bool GetNoModelElements();
  bool GetNoImages();
  TPropertyModel* GetLastPropertyModel();

  void SetNewPropertyName(const QString& name);
  void SetNewElementName(const QString& name);
  void SetNewImage(const QString& name);

  // Among the owners, the first named like this model whose class is
  // ElementClassName (both compared case-insensitively).
  TElement* GetInstance() override;
};

class TToolModel : public TElementModel {
  VELMO_CLASS(TToolModel, TElementModel)

 public:
  using TElementModel::TElementModel;

  bool FDynamicTool = false;
  QString FShortCut;

  // Child "TOOLS" holding tool models.
  TOwnerEntity* GetModelTools();
  TOwnerEntity* FindModelTools();
  bool GetNoModelTools();
  TToolModel* GetLastToolModel();
  void SetNewToolName(const QString& name);
};

// A link holds one element as its only child. For a source link that element
// is the source and the property model owning the link the destination; a
// destination link swaps the roles.
class TModelLink : public TOwnerEntity {
  VELMO_CLASS(TModelLink, TOwnerEntity)

 public:
  using TOwnerEntity::TOwnerEntity;

  TElement* LinkedElement();
  // The property model whose "LINKS" holds this link.
  TPropertyModel* OwningModel();
  virtual void Link();
  void LinkTo(TElement* element);

 protected:
  static void Connect(TElement* source, TElement* destination);
};

class TSourceModelLink : public TModelLink {
  VELMO_CLASS(TSourceModelLink, TModelLink)

 public:
  using TModelLink::TModelLink;
  void Link() override;
};

class TDestinationModelLink : public TModelLink {
  VELMO_CLASS(TDestinationModelLink, TModelLink)

 public:
  using TModelLink::TModelLink;
  void Link() override;
};

// ---- inheritance models ------------------------------------------------------

class TModelItems : public TOwnerEntity {
  VELMO_CLASS(TModelItems, TOwnerEntity)

 public:
  using TOwnerEntity::TOwnerEntity;
};

// A node of a tree of registered classes: every item's items are its nearest
// registered descendants.
class TInheritanceModel : public TOwnerEntity {
  VELMO_CLASS(TInheritanceModel, TOwnerEntity)

 public:
  using TOwnerEntity::TOwnerEntity;

  TElementClass GetClass() const { return FClass; }
  // Also names the model after the class.
  void SetClass(TElementClass cls);
  QString GetClassName() const;
  // The registry's class of that name (none for an unregistered name).
  void SetClassName(const QString& name);

  TModelItems* GetItems();   // child "ITEMS", find or create
  TModelItems* FindItems();  // null when missing
  TInheritanceModel* GetItem(int index);
  int ItemsCount();
  void AddItem(TInheritanceModel* item);
  bool GetNoItems();

  // True when this model has no class or the class inherits from it.
  bool ItsMyClass(TElementClass cls) const;
  // The deepest item whose class is an ancestor of the class.
  TInheritanceModel* GetItemForClass(TElementClass cls);
  TInheritanceModel* GetItemForClassName(const QString& name);
  virtual void SetNextItem(TInheritanceModel* item);

 private:
  TElementClass FClass = nullptr;
};

// Manages one inheritance tree. Error: 1 class not in the tree, 2 class not
// registered, 3 no actual item.
class TInheritanceModelEntity : public TInheritanceModel {
  VELMO_CLASS(TInheritanceModelEntity, TInheritanceModel)

 public:
  using TInheritanceModel::TInheritanceModel;

  int32_t FError = 0;

  QString GetItemClassName() const;
  // A name that is not a registered descendant of TInheritanceModel gives
  // TInheritanceModel.
  void SetItemClassName(const QString& name);
  TElementClass GetItemClass() const { return FItemClass; }
  void SetItemClass(TElementClass cls);

  TInheritanceModel* GetActualItem() const { return FActualItem.get(); }
  int32_t GetError() const { return FError; }

  void SetNewClassName(const QString& name);
  void SetActualClassName(const QString& name);
  void SetFindClassName(const QString& name);
  void SetDeleteAI();
  // The actual item's class name, or "NIL" (and Error 3) without one.
  QString GetActualClassName();

 private:
  void FreeActualItem();
  TElementClass FItemClass = &TInheritanceModel::staticClass();
  WeakRef<TInheritanceModel> FActualItem;
};

// ---- system register ---------------------------------------------------------

// Presentation data of one registered class.
class TRegisterClassModel : public TInheritanceModel {
  VELMO_CLASS(TRegisterClassModel, TInheritanceModel)

 public:
  using TInheritanceModel::TInheritanceModel;

  QString FAlias;
  int32_t FImageIndex = 0;
  int32_t FImageSelectedIndex = 0;
  QString FEditor;
  QString FInterpret;
  QString FSubClass;

  TOwnerEntity* GetPropertyModels();  // child "PROPERTY MODELS"
  TOwnerEntity* GetShell();           // child "SHELL"
};

class TRegisterClassModels : public TInheritanceModelEntity {
  VELMO_CLASS(TRegisterClassModels, TInheritanceModelEntity)

 public:
  TRegisterClassModels();
};

// The world's register of classes, images and cursors.
class TSystemRegister : public TOwnerEntity {
  VELMO_CLASS(TSystemRegister, TOwnerEntity)

 public:
  using TOwnerEntity::TOwnerEntity;

  TStringListElement* GetImages();         // child "IMAGES"
  TStringListElement* GetCursors();        // child "CURSORS"
  TRegisterClassModels* GetClassModels();  // child "CLASS MODELS"
};

// ---- memory status -----------------------------------------------------------

// Memory figures of the machine in KiB (MemoryLoad in percent), saturated to
// 32 bits: physical memory and available memory from the system, the
// "page file" as physical memory plus swap, "virtual" as the commit limit,
// and AlocatedMemory as the resident size of this process.
class TMemoryElement : public TOwnerElement {
  VELMO_CLASS(TMemoryElement, TOwnerElement)

 public:
  using TOwnerElement::TOwnerElement;

  struct Figures {
    uint32_t alocatedMemory = 0;
    uint32_t availMemory = 0;
    uint32_t memoryLoad = 0;
    uint32_t totalPhys = 0;
    uint32_t availPhys = 0;
    uint32_t totalPageFile = 0;
    uint32_t availPageFile = 0;
    uint32_t totalVirtual = 0;
    uint32_t availVirtual = 0;
  };
  // Read afresh on every call.
  static Figures Read();
};

}  // namespace velmo
