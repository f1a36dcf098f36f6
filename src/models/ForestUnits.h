#pragma once
// The forest management unit hierarchy: unit (LHC) → beat (LS) →
// compartment (oddělení) → sub-compartment (dílec) → stand (porost) → stand
// group (porostní skupina). Every level keeps its members in one child
// collection of the class its level prescribes; a unit finds its parent
// among its owners (the collection that lists it and that collection's
// owner), never through a stored pointer. Stand groups carry the area
// geometry; the levels above derive their boxes, areas and codes from their
// members.
//
// Surveyors (Tgis_Taxator) list the units assigned to them as children, so
// a unit's surveyor is one of its owners too. Cadastral parcel groups keep
// link entities ("SKP_Porosty", "SKP_Skupiny") of the stands and groups that
// lie on them; everything read through a parcel group is read by property
// name, so this layer needs nothing of the cadastre's classes.

#include "geometry/GeometryElements.h"
#include "topology/TopoElements.h"

#include <QString>

#include <cstdint>

namespace velmo {

class Tgis_ForestModelCollection;
class Tgis_LHC;
class Tgis_LS;
class Tgis_Oddeleni;
class Tgis_Dilec;
class Tgis_Porost;
class Tgis_PorostniSkupina;
class Tgis_Taxator;

// Drawing groups of the forest classes.
inline constexpr int32_t kStandGroupDrawingGroup = 110;
inline constexpr int32_t kHarvestAreaDrawingGroup = 135;
inline constexpr int32_t kAgeClassAreaDrawingGroup = 144;

// ---- persons -------------------------------------------------------------------

class TPersonElement : public TOwnerEntity {
  VELMO_CLASS(TPersonElement, TOwnerEntity)

 public:
  TPersonElement() = default;

  QString FFirstName;
  QString FSecondName;
  bool FSwapName = false;
  QString FComment;
  int32_t FPIN = 0;

  // Blanks and NUL characters at either end are removed.
  void SetFirstName(const QString& name);
  void SetSecondName(const QString& name);
  // First name, a blank, second name (second name first with SwapName);
  // the blank and the second part are left out when that part is empty.
  QString GetFullName() const;
  // Leading blanks trimmed, split at the first blank, the parts assigned
  // in the order SwapName gives.
  void SetFullName(const QString& name);

  QString GetName() const override { return GetFullName(); }
  void SetName(const QString& name) override { SetFullName(name); }
  bool StoreName() const override { return false; }
};

class TPerson_Collection : public TOwnerEntity {
  VELMO_CLASS(TPerson_Collection, TOwnerEntity)

 public:
  using TOwnerEntity::TOwnerEntity;
};

// A forest surveyor: its children are the units assigned to it.
class Tgis_Taxator : public TPersonElement {
  VELMO_CLASS(Tgis_Taxator, TPersonElement)

 public:
  Tgis_Taxator() = default;

  using TEntity::AddElement;
  using TEntity::InsertElement;
  // Takes forest units only, and each only once.
  void AddElement(TElement* element) override;
};

class Tgis_Taxator_Collection : public TPerson_Collection {
  VELMO_CLASS(Tgis_Taxator_Collection, TPerson_Collection)

 public:
  using TPerson_Collection::TPerson_Collection;
};

// ---- collections ---------------------------------------------------------------------

// A member collection. Each class reports a fixed name; setting a name has
// no effect.
class Tgis_ForestModelCollection : public TOwnerEntity {
  VELMO_CLASS(Tgis_ForestModelCollection, TOwnerEntity)

 public:
  Tgis_ForestModelCollection() = default;

  QString GetName() const override { return FixedName(); }
  void SetName(const QString&) override {}
  bool StoreName() const override { return false; }

 protected:
  virtual QString FixedName() const { return className(); }
};

class Tgis_LSCollection : public Tgis_ForestModelCollection {
  VELMO_CLASS(Tgis_LSCollection, Tgis_ForestModelCollection)

 public:
  Tgis_LSCollection() = default;

 protected:
  QString FixedName() const override { return QStringLiteral("LS"); }
};

class Tgis_OddeleniCollection : public Tgis_ForestModelCollection {
  VELMO_CLASS(Tgis_OddeleniCollection, Tgis_ForestModelCollection)

 public:
  Tgis_OddeleniCollection() = default;

 protected:
  QString FixedName() const override { return QStringLiteral("Oddeleni"); }
};

class Tgis_DilecCollection : public Tgis_ForestModelCollection {
  VELMO_CLASS(Tgis_DilecCollection, Tgis_ForestModelCollection)

 public:
  Tgis_DilecCollection() = default;

 protected:
  QString FixedName() const override { return QStringLiteral("Dilce"); }
};

class Tgis_PorostCollection : public Tgis_ForestModelCollection {
  VELMO_CLASS(Tgis_PorostCollection, Tgis_ForestModelCollection)

 public:
  Tgis_PorostCollection() = default;

 protected:
  QString FixedName() const override { return QStringLiteral("Porosty"); }
};

class Tgis_PorostniSkupinaCollection : public Tgis_ForestModelCollection {
  VELMO_CLASS(Tgis_PorostniSkupinaCollection, Tgis_ForestModelCollection)

 public:
  Tgis_PorostniSkupinaCollection() = default;

 protected:
  QString FixedName() const override { return QStringLiteral("Skupiny"); }
};

class Tgis_TezbaCollection : public Tgis_ForestModelCollection {
  VELMO_CLASS(Tgis_TezbaCollection, Tgis_ForestModelCollection)

 public:
  Tgis_TezbaCollection() = default;

 protected:
  QString FixedName() const override { return QStringLiteral("TEZ"); }
};

// User areas attached to a stand group.
class Tgis_UserCollection : public Tgis_ForestModelCollection {
  VELMO_CLASS(Tgis_UserCollection, Tgis_ForestModelCollection)

 public:
  Tgis_UserCollection() = default;

  // The smallest n >= 1 that names no element of the collection.
  int32_t FindUserID();

 protected:
  QString FixedName() const override { return QStringLiteral("USER"); }
};

// The link entities a cadastral parcel group keeps: the stands lying on it
// ("SKP_Porosty") and the stand groups lying on it individually
// ("SKP_Skupiny").
class TForest_ParcelConnectionEntity : public TOwnerEntity {
  VELMO_CLASS(TForest_ParcelConnectionEntity, TOwnerEntity)

 public:
  TForest_ParcelConnectionEntity() = default;
  QString GetName() const override { return QStringLiteral("SKP_Porosty"); }
  void SetName(const QString&) override {}
  bool StoreName() const override { return false; }
};

class TForest_ParcelDetailConnectionEntity : public TOwnerEntity {
  VELMO_CLASS(TForest_ParcelDetailConnectionEntity, TOwnerEntity)

 public:
  TForest_ParcelDetailConnectionEntity() = default;
  QString GetName() const override { return QStringLiteral("SKP_Skupiny"); }
  void SetName(const QString&) override {}
  bool StoreName() const override { return false; }
};

// ---- units ---------------------------------------------------------------------

class Tgis_ForestUnit : public TPropertyGeometryElement {
  VELMO_CLASS(Tgis_ForestUnit, TPropertyGeometryElement)

 public:
  Tgis_ForestUnit() = default;

  int32_t FZnacka = 0;
  int32_t FBarva = 0;

  bool GetMultiElement() override { return true; }
  TElementClass GetMultiElementClass() override;

  // Upward navigation; null outside the hierarchy.
  virtual Tgis_LHC* Get_LHC() { return nullptr; }
  virtual Tgis_LS* Get_LS() { return nullptr; }
  virtual Tgis_Oddeleni* Get_Oddeleni() { return nullptr; }
  virtual Tgis_Dilec* Get_Dilec() { return nullptr; }
  virtual Tgis_Porost* Get_Porost() { return nullptr; }

  // Hectares: the area geometry's area (holes taken off, multi-areas
  // summed) / 10 000; 0 without one. Units with members sum them.
  virtual double GetPlocha();
  // The recorded area of the area geometry (FixedArea, summed over the
  // parts of a multi-area); 0 without one.
  virtual double GetVymera();

  // ---- surveyors ----
  // The surveyor that owns this unit itself, or null.
  Tgis_Taxator* OwnTaxator();
  // The surveyor that applies to the unit (see the levels' overrides).
  virtual Tgis_Taxator* EffectiveTaxator() { return OwnTaxator(); }
  // The level at which the applying surveyor is assigned: "ODD", "DIL",
  // "POR", "PSK" or "?".
  virtual QString GetTaxPro() { return QStringLiteral("?"); }
  // "-" without a surveyor.
  QString GetTaxator();
  int32_t GetTaxatorPIN();
  Tgis_Taxator* Get_Taxator() { return EffectiveTaxator(); }
  // Moves the unit to the surveyor t (null: only releases it) and keeps
  // the levels around it consistent.
  void Set_Taxator(Tgis_Taxator* t);

  // The area geometry (plain or multi), or null.
  TAreaElement* AreaGeometry();

 protected:
  // The unit one level up through the owning collection of class
  // `collection`, when that collection's owner is of class `unit`.
  TEntity* ParentThrough(const ClassInfo& collection, const ClassInfo& unit);
  // Releases the direct members from the surveyors assigned to them.
  virtual void ClearMembersTaxators() {}
};

// A unit whose members live in one child collection of the class its
// level prescribes.
class Tgis_ItemsForestUnit : public Tgis_ForestUnit {
  VELMO_CLASS(Tgis_ItemsForestUnit, Tgis_ForestUnit)

 public:
  Tgis_ItemsForestUnit() = default;

  // The collection class and the member class of the level.
  virtual const ClassInfo* ItemsClass() const { return nullptr; }
  virtual const ClassInfo* ItemClass() const { return nullptr; }

  // The member collection, found among the children by class on first use
  // and remembered (the remembered one is trusted only while it is still a
  // child). Null when there is none.
  Tgis_ForestModelCollection* GetItems();
  // The same, created and added when missing (null for a level without a
  // collection class).
  Tgis_ForestModelCollection* CheckItems();
  bool GetNoItems();
  // The members in order (empty without a collection).
  std::span<TElement* const> Members();

  // By name, letter case ignored; the first member of that name.
  Tgis_ForestUnit* GetItemName(const QString& name);
  // A new member of the member class with that name, appended without a
  // check for duplicates.
  Tgis_ForestUnit* CreateItemName(const QString& name);

  // True: recomputes the box from the members (bottom-up) unless the unit
  // has a geometry of its own.
  void SetUpdateAll(bool update);

  double GetPlocha() override;
  double GetVymera() override;

 protected:
  void ClearMembersTaxators() override;

 private:
  TElement* FItems = nullptr;
};

// A unit identified by an integer; its name is that integer as text.
class Tgis_CisloForestUnit : public Tgis_ItemsForestUnit {
  VELMO_CLASS(Tgis_CisloForestUnit, Tgis_ItemsForestUnit)

 public:
  Tgis_CisloForestUnit() = default;

  int32_t FCislo = 0;

  QString GetName() const override { return QString::number(FCislo); }
  // Text that is no integer leaves Cislo as it is.
  void SetName(const QString& name) override;
  bool StoreName() const override { return false; }

  Tgis_ForestUnit* GetItemCislo(int32_t number);
  Tgis_ForestUnit* CreateItemCislo(int32_t number);
};

class Tgis_LHC : public Tgis_CisloForestUnit {
  VELMO_CLASS(Tgis_LHC, Tgis_CisloForestUnit)

 public:
  Tgis_LHC() = default;

  QString FNazev;
  int32_t FLHC_LCR = 0;
  int32_t FROK = 0;
  QString FLHC_TAX;

  const ClassInfo* ItemsClass() const override;
  const ClassInfo* ItemClass() const override;
  Tgis_LHC* Get_LHC() override { return this; }
};

class Tgis_LS : public Tgis_CisloForestUnit {
  VELMO_CLASS(Tgis_LS, Tgis_CisloForestUnit)

 public:
  Tgis_LS() = default;

  QString FNazev;
  int32_t FLS = 0;
  QString FLS_NAZ;

  const ClassInfo* ItemsClass() const override;
  const ClassInfo* ItemClass() const override;
  Tgis_LHC* Get_LHC() override;
  Tgis_LS* Get_LS() override { return this; }
  int32_t GetLHC();
  int32_t GetLHC_LCR();
};

class Tgis_Oddeleni : public Tgis_CisloForestUnit {
  VELMO_CLASS(Tgis_Oddeleni, Tgis_CisloForestUnit)

 public:
  Tgis_Oddeleni() = default;

  const ClassInfo* ItemsClass() const override;
  const ClassInfo* ItemClass() const override;
  Tgis_LHC* Get_LHC() override;
  Tgis_LS* Get_LS() override;
  Tgis_Oddeleni* Get_Oddeleni() override { return this; }
  QString GetTaxPro() override { return QStringLiteral("ODD"); }
  int32_t GetLHC();
  int32_t GetLHC_LCR();
  int32_t GetLS_KOD();
};

class Tgis_Dilec : public Tgis_ItemsForestUnit {
  VELMO_CLASS(Tgis_Dilec, Tgis_ItemsForestUnit)

 public:
  Tgis_Dilec() = default;

  const ClassInfo* ItemsClass() const override;
  const ClassInfo* ItemClass() const override;
  Tgis_LHC* Get_LHC() override;
  Tgis_LS* Get_LS() override;
  Tgis_Oddeleni* Get_Oddeleni() override;
  Tgis_Dilec* Get_Dilec() override { return this; }
  Tgis_Taxator* EffectiveTaxator() override;
  QString GetTaxPro() override;
  // The first character of the name, a blank for an empty name.
  QChar GetDilec() const;
  int32_t GetLHC();
  int32_t GetLS_Kod();
  int16_t GetOddeleni();
};

class Tgis_Porost : public Tgis_ItemsForestUnit {
  VELMO_CLASS(Tgis_Porost, Tgis_ItemsForestUnit)

 public:
  Tgis_Porost() = default;

  uint8_t FKVAL_P = 0;
  bool FMultiKatastr = false;
  QString FKATS;
  QString FZVL_STATUT;
  QString FKAT_Poznamka;

  const ClassInfo* ItemsClass() const override;
  const ClassInfo* ItemClass() const override;
  Tgis_LHC* Get_LHC() override;
  Tgis_LS* Get_LS() override;
  Tgis_Oddeleni* Get_Oddeleni() override;
  Tgis_Dilec* Get_Dilec() override;
  Tgis_Porost* Get_Porost() override { return this; }
  Tgis_Taxator* EffectiveTaxator() override;
  QString GetTaxPro() override;

  // The first character of the name (a blank for none); writing it makes
  // the name that one character.
  QChar GetPorost() const;
  void SetPorost(QChar c);
  QChar GetDilec();
  int32_t GetLHC();
  int32_t GetLHC_LCR();
  int32_t GetLS_Kod();
  int16_t GetOddeleni();

  // Hectares: those of its own geometry when it has one, else the sum of
  // its groups'.
  double GetPlocha() override;
  // The own geometry's recorded area; without one the groups' sum.
  double GetVymera() override;

  // ---- category lists (comma-separated items compared whole) ----
  QString GetKAT() const;
  void SetKAT(const QString& value);
  void SetNextKAT(const QString& value);
  void SetNextZVL_STATUT(const QString& value);

  // ---- the parcel group the stand lies on ----
  // The owner of the "SKP_Porosty" entity that lists the stand, or null.
  TEntity* GetSkupinaParcel();
  // Leaves the old parcel group's "SKP_Porosty" and joins the new one's.
  void SetSkupinaParcel(TEntity* parcelGroup);
  TElement* GetMajitel();
  TElement* GetOLH();
  int32_t GetSK_PARC();
  int32_t GetKU_KOD();
  int32_t GetKATPAR_KOD();
  QString GetVLASTNIK();
};

class Tgis_PorostniSkupina : public Tgis_ForestUnit {
  VELMO_CLASS(Tgis_PorostniSkupina, Tgis_ForestUnit)

 public:
  Tgis_PorostniSkupina() = default;

  uint8_t FVEK_ST = 0;
  uint8_t FLVS = 0;
  uint8_t FKVAL_P = 0;   // receives written values; reading asks the geometry
  double FVymera = 0.0;  // likewise

  // The stand whose group collection lists the group.
  Tgis_Porost* Get_Porost() override;
  Tgis_LHC* Get_LHC() override;
  Tgis_LS* Get_LS() override;
  Tgis_Oddeleni* Get_Oddeleni() override;
  Tgis_Dilec* Get_Dilec() override;
  Tgis_Taxator* EffectiveTaxator() override;
  QString GetTaxPro() override;
  int32_t GetGroup() override { return kStandGroupDrawingGroup; }

  // Moves the group into the stand's group collection (created when
  // missing); null only takes it out of its stand.
  void Set_Porost(Tgis_Porost* stand);

  // The designation (the name; a user area answers its group's).
  virtual QString GetSkupina() const { return GetName(); }
  virtual void SetSkupina(const QString& name) { SetName(name); }
  // The name before its first "." (trimmed), or the whole name.
  QString GetPureSkupina() const;

  uint8_t GetKVAL_P();
  bool GetSameKVAL_P();
  double GetVymera() override;
  void SetVymera(double v) { FVymera = v; }
  double GetPlocha() override;

  // Derived from the stand; 0 or blank without one.
  QChar GetPorost();
  QChar GetDilec();
  int16_t GetOddeleni();
  int32_t GetLS_Kod();
  int32_t GetLHC();
  int32_t GetLHC_LCR();
  QString GetKATS();
  void SetKATS(const QString& v);
  QString GetKAT();
  void SetKAT(const QString& v);
  void SetNextKAT(const QString& v);
  QString GetZVL_STATUT();
  void SetZVL_STATUT(const QString& v);
  void SetNextZVL_STATUT(const QString& v);
  QString GetKAT_Poznamka();
  void SetKAT_Poznamka(const QString& v);

  // ---- the parcel group ----
  // The owner of the "SKP_Skupiny" entity that lists the group, else the
  // stand's parcel group.
  TEntity* GetSkupinaParcel();
  void SetSkupinaParcel(TEntity* parcelGroup);
  // Integers and texts read from the parcel group by name (0 / empty
  // without one).
  int32_t ParcelInteger(const QString& name);
  QString ParcelText(const QString& name);
  TElement* ParcelObject(const QString& name);

  // The own property (published or dynamic); when empty, the stand's.
  QString GetPropertyStringByName(const QString& name) override;

 private:
  // The parcel group whose "SKP_Skupiny" lists this group itself.
  TEntity* OwnParcelGroup();
};

class Tgis_Etaz : public Tgis_ForestUnit {
  VELMO_CLASS(Tgis_Etaz, Tgis_ForestUnit)

 public:
  Tgis_Etaz() = default;
};

// A user-drawn area attached to a stand group (through the group's
// Tgis_UserCollection); the hierarchy properties answer for that group.
class Tgis_UserAreaElement : public Tgis_PorostniSkupina {
  VELMO_CLASS(Tgis_UserAreaElement, Tgis_PorostniSkupina)

 public:
  Tgis_UserAreaElement() = default;

  int32_t FDruh = 0;
  int32_t FUserID = 0;

  QString GetName() const override { return QString::number(FUserID); }
  void SetName(const QString& name) override;
  bool StoreName() const override { return false; }
  bool GetMultiElement() override { return false; }
  int32_t GetGroup() override { return FDruh; }
  void SetGroup(int32_t group) override { FDruh = group; }

  Tgis_Porost* Get_Porost() override;
  QString GetSkupina() const override;
  void SetSkupina(const QString&) override {}

  Tgis_PorostniSkupina* Get_Skupina();
  // Leaves the previous group's collection and joins the new group's
  // (found or created); null only leaves.
  void Set_Skupina(Tgis_PorostniSkupina* group);

 protected:
  // The collection class that attaches this kind of area to a group.
  virtual const ClassInfo& AttachClass() const;
};

class TTEZPlocha : public Tgis_UserAreaElement {
  VELMO_CLASS(TTEZPlocha, Tgis_UserAreaElement)

 public:
  TTEZPlocha() = default;

  int32_t FZpusob = 0;
  int32_t FNalehavost = 0;

  // "TEZ " + Zpusob + ":" + Nalehavost.
  QString GetName() const override;
  void SetName(const QString&) override {}
  int32_t GetGroup() override { return kHarvestAreaDrawingGroup; }
  void SetGroup(int32_t) override {}

 protected:
  const ClassInfo& AttachClass() const override;
};

class TSRFPlocha : public Tgis_ForestUnit {
  VELMO_CLASS(TSRFPlocha, Tgis_ForestUnit)

 public:
  TSRFPlocha() = default;
  int32_t GetGroup() override { return kAgeClassAreaDrawingGroup; }
};

class TTEZBod : public TTopolPointElement {
  VELMO_CLASS(TTEZBod, TTopolPointElement)

 public:
  TTEZBod() = default;
  int32_t FNalehavost = 0;
};

class TSRFBod : public TTopolPointElement {
  VELMO_CLASS(TSRFBod, TTopolPointElement)

 public:
  TSRFBod() = default;
  int32_t FVEK_ST = 0;
};

// A typological map unit (forest type).
class Tgis_LT : public Tgis_ForestUnit {
  VELMO_CLASS(Tgis_LT, Tgis_ForestUnit)

 public:
  Tgis_LT() = default;

  QString FLT;
  QString FSLT;
  QString FLO_CAST;
  QString FZmena;
  QString FTVL;
  QString FPLT;
  QString FPLT_Nazev;
  QString FPCHS;
  int32_t FLES_OBL = 0;
  int32_t FUdrzba = 0;
  int32_t FCHS = 0;
  double FVymera = 0.0;

  double GetVymera() override { return FVymera; }
  // PLT up to (not including) its first "-".
  QString GetPLT_() const;
};

// Comma-separated item lists of a stand (KATS, ZVL_STATUT). Items are
// compared whole (outer blanks ignored); the stored text keeps its form.
namespace ItemList {
// The text before the first comma.
QString First(const QString& list);
bool Contains(const QString& list, const QString& item);
// Appends ",item" (or sets the list to item when empty) unless the item is
// already listed; an empty item changes nothing.
QString Append(const QString& list, const QString& item);
// Makes the item the first one: an occurrence elsewhere moves to the front.
QString MakeFirst(const QString& list, const QString& item);
}  // namespace ItemList

}  // namespace velmo
