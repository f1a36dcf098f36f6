#pragma once
// The cadastre: cadastral areas (katastrální území) with their parcels,
// parcel parts and groups of parcels, parcel owners and OLH persons.
//
// Membership is kept by the element tree alone. A parcel is listed by its
// area's Tgis_KParcely and, when it belongs to a group as a whole, also by
// that group's Tgis_Parcely; a part is a child of its parcel and, while the
// parcel is split between groups, also of its own group's Tgis_ParCasti. An
// owner (Tgis_Majitel) or OLH person lists the elements assigned to it as
// children. Every relation is therefore read from an element's owner
// entities; no element keeps a pointer to another that the tree does not
// show.
//
// Parcel groups carry the links to the forest model: "SKP_Porosty" lists
// the stands lying on the group, "SKP_Skupiny" the stand groups that lie on
// it individually.

#include "geometry/GeometryElements.h"
#include "models/CadastreIndex.h"

#include <QString>

#include <cstdint>
#include <functional>

namespace velmo {

class TForest_ParcelConnectionEntity;
class TForest_ParcelDetailConnectionEntity;
class Tgis_Porost;
class Tgis_PorostniSkupina;

class Tgis_Katastr;
class Tgis_SkupinaParcel;
class Tgis_Parcela;
class Tgis_ParcelaCast;
class Tgis_KParcely;
class Tgis_SkupinyParcel;
class Tgis_Parcely;
class Tgis_ParCasti;
class Tgis_Majitel;
class TGis_OLH;

// "ANO" / "NE".
QString YesNoText(bool value);
// An empty text changes nothing; otherwise true exactly when the upper-cased
// text begins with "A".
void SetFromYesNoText(bool& flag, const QString& text);

// A parcel's look-up key: number, sub-number and former area code.
struct ParcelKey {
  int32_t parcis = 0;
  int32_t parpod = 0;
  int32_t kod = 0;
  bool operator==(const ParcelKey&) const = default;
};
struct ParcelKeyHash {
  size_t operator()(const ParcelKey& k) const noexcept {
    const uint64_t a = (static_cast<uint64_t>(static_cast<uint32_t>(k.parcis)) << 32) |
                       static_cast<uint32_t>(k.parpod);
    return std::hash<uint64_t>()(a) ^ (std::hash<int32_t>()(k.kod) * 0x9E3779B97F4A7C15ULL);
  }
};

// Parcels by number and sub-number, and by those with the former area code.
class ParcelNumberIndex {
 public:
  void clear();
  void add(TElement* child);
  // kod < 0 matches any code.
  Tgis_Parcela* find(int32_t parcis, int32_t parpod, int32_t kod) const;

 private:
  FirstMatchIndex<ParcelKey, ParcelKeyHash> FAnyCode;
  FirstMatchIndex<ParcelKey, ParcelKeyHash> FWithCode;
};

// ---- collections ---------------------------------------------------------------

// The collections report fixed names; writing a name has no effect.
class Tgis_KParcely : public IndexedChildren<TAreaCollection> {
  VELMO_CLASS(Tgis_KParcely, TAreaCollection)

 public:
  Tgis_KParcely() = default;
  QString GetName() const override { return QStringLiteral("PARCELY K"); }
  void SetName(const QString&) override {}
  bool StoreName() const override { return false; }

  // The first parcel with that number and sub-number and, unless kod < 0,
  // that former area code.
  Tgis_Parcela* FindParcela(int32_t parcis, int32_t parpod, int32_t kod);

 protected:
  void ClearIndex() override;
  void IndexChild(TElement* child) override;

 private:
  ParcelNumberIndex FByNumber;
};

class Tgis_SkupinyParcel : public IndexedChildren<TAreaCollection> {
  VELMO_CLASS(Tgis_SkupinyParcel, TAreaCollection)

 public:
  Tgis_SkupinyParcel() = default;
  QString GetName() const override { return QStringLiteral("Skupiny parcel"); }
  void SetName(const QString&) override {}
  bool StoreName() const override { return false; }

  Tgis_SkupinaParcel* FindCislo(int32_t n);
  // Letter case ignored.
  Tgis_SkupinaParcel* FindComment(const QString& comment);

 protected:
  void ClearIndex() override;
  void IndexChild(TElement* child) override;

 private:
  FirstMatchIndex<int32_t> FByCislo;
  FirstMatchIndex<QString, TextKeyHash> FByComment;
};

class Tgis_Parcely : public IndexedChildren<TAreaCollection> {
  VELMO_CLASS(Tgis_Parcely, TAreaCollection)

 public:
  Tgis_Parcely() = default;
  QString GetName() const override { return QStringLiteral("Parcely"); }
  void SetName(const QString&) override {}
  bool StoreName() const override { return false; }

  Tgis_Parcela* FindParcela(int32_t parcis, int32_t parpod, int32_t kod);

 protected:
  void ClearIndex() override;
  void IndexChild(TElement* child) override;

 private:
  ParcelNumberIndex FByNumber;
};

class Tgis_ParCasti : public TAreaCollection {
  VELMO_CLASS(Tgis_ParCasti, TAreaCollection)

 public:
  Tgis_ParCasti() = default;
  QString GetName() const override { return QStringLiteral("Parcely_Cast"); }
  void SetName(const QString&) override {}
  bool StoreName() const override { return false; }
};

// ---- the elements ----------------------------------------------------------------

// Areas, groups, parcels and parts: multi-elements of area geometry, named
// by their number. Owner and OLH are the first owner entities of those
// classes.
class Tgis_KatastralElement : public TPropertyGeometryElement {
  VELMO_CLASS(Tgis_KatastralElement, TPropertyGeometryElement)

 public:
  Tgis_KatastralElement() = default;

  QString FaID;
  int32_t FCislo = 0;
  uint32_t FBarva = 0;
  int32_t FZnacka = 0;

  QString GetName() const override { return QString::number(FCislo); }
  void SetName(const QString&) override {}
  bool StoreName() const override { return false; }
  bool GetMultiElement() override { return true; }
  TElementClass GetMultiElementClass() override;

  // The number is a look-up key of the collections that list the element.
  void SetCislo(int32_t value);

  // The owner that applies to the element (its own at this level).
  virtual Tgis_Majitel* GetMajitel() { return OwnMajitel(); }
  virtual void SetMajitel(Tgis_Majitel* owner) { SetOwnMajitel(owner); }
  virtual bool GetSameMajitel() { return true; }
  virtual TGis_OLH* GetOLH() { return OwnOLH(); }
  virtual void SetOLH(TGis_OLH* olh) { SetOwnOLH(olh); }
  virtual bool GetSameOLH() { return true; }

  Tgis_Majitel* OwnMajitel();
  TGis_OLH* OwnOLH();
  // Leaves the old owner's children and joins the new one's (none: only
  // leaves).
  void SetOwnMajitel(Tgis_Majitel* owner);
  void SetOwnOLH(TGis_OLH* olh);

  QString GetVlastnik();
  int32_t GetMAJ_DRUH();
  QString GetMAJ_KOD();
  QString GetMAJ_Name();
  QString GetMAJ_Adresa();
  QString GetOLH_ID();
  QString GetOLH_PR_TIT();
  QString GetOLH_Name();
  QString GetOLH_Adresa();
};

// A cadastral area (katastrální území): its parcels and its parcel groups.
class Tgis_Katastr : public Tgis_KatastralElement {
  VELMO_CLASS(Tgis_Katastr, Tgis_KatastralElement)

 public:
  Tgis_Katastr() = default;

  int32_t FCislo_ = 0;
  QString FNazev;
  int32_t FORP = 0;
  QString FORP_Nazev;
  QString FKraj;
  QString FKraj_Nazev;
  QString FPoznamka;

  void SwapCislo();

  // The collections, found among the children on first use; the Check
  // forms create a missing one.
  Tgis_SkupinyParcel* GetSkupinyParcel();
  Tgis_KParcely* GetParcely();
  Tgis_SkupinyParcel* CheckSkupinyParcel();
  Tgis_KParcely* CheckParcely();
  void SetSkupinyParcel(Tgis_SkupinyParcel* collection);
  void SetParcely(Tgis_KParcely* collection);
  void SetNextSkupinaParcel(Tgis_SkupinaParcel* group);
  void SetNextParcela(Tgis_Parcela* parcel);

  Tgis_Parcela* GetParcelaCislo(int32_t parcis, int32_t parpod, int32_t kod);
  Tgis_Parcela* CreateParcelaCislo(int32_t parcis, int32_t parpod, int32_t kod,
                                   Tgis_SkupinaParcel* group);
  Tgis_SkupinaParcel* GetSkupinaParcelCislo(int32_t n);
  Tgis_SkupinaParcel* CreateSkupinaParcelCislo(int32_t n);
  Tgis_SkupinaParcel* GetSkupinaParcelComment(const QString& comment);
  Tgis_SkupinaParcel* CreateSkupinaParcelComment(const QString& comment);

 private:
  WeakRef<Tgis_SkupinyParcel> FSkupinyParcel;
  WeakRef<Tgis_KParcely> FParcely;
};

// What groups, parcels and parts share: the recorded area and the values
// of their cadastral area.
class Tgis_ParcelaElement : public Tgis_KatastralElement {
  VELMO_CLASS(Tgis_ParcelaElement, Tgis_KatastralElement)

 public:
  Tgis_ParcelaElement() = default;

  double FVymera = 0.0;
  int32_t FKATPAR_KOD = 0;
  uint8_t FKVAL_P = 0;
  QString FTEL_ID;

  // Square metres of the own area geometry; 0 without one.
  virtual double GetPlocha();
  double GetPlocha_ha() { return GetPlocha() / 10000.0; }
  void AddVymera(double value) { FVymera += value; }

  virtual Tgis_Katastr* GetKatastr() { return nullptr; }
  virtual void SetKatastr(Tgis_Katastr*) {}
  virtual Tgis_SkupinaParcel* GetSkupinaParcel() { return nullptr; }
  virtual int32_t GetSKUPAR_CIS();
  virtual void SetSKUPAR_CIS(int32_t) {}
  virtual QString GetSKUPAR_Comment();
  virtual void SetSKUPAR_Comment(const QString&) {}
  virtual bool GetMultiparcela() { return false; }
  virtual double GetMultiVymera() { return 0.0; }

  int32_t GetKU_KOD();
  int32_t GetKU_KOD_();
  QString GetKU_Nazev();
  int32_t GetORP();
  QString GetORP_Nazev();
  QString GetKraj();
  QString GetKraj_Nazev();
  QString GetKU_Poznamka();
  Tgis_Majitel* GetKUMajitel();
  TGis_OLH* GetKUOLH();
  bool GetIsKUMajitel() { return GetKUMajitel() != nullptr; }
  bool GetIsKUOLH() { return GetKUOLH() != nullptr; }
};

// A group of parcels (skupina parcel): the parcels it holds as a whole, the
// parts it holds individually and the links to the stands on it.
class Tgis_SkupinaParcel : public Tgis_ParcelaElement {
  VELMO_CLASS(Tgis_SkupinaParcel, Tgis_ParcelaElement)

 public:
  Tgis_SkupinaParcel() = default;

  QString FComment;

  void SetComment(const QString& comment);

  Tgis_Katastr* GetKatastr() override;
  Tgis_SkupinaParcel* GetSkupinaParcel() override { return this; }
  int32_t GetSKUPAR_CIS() override { return FCislo; }
  void SetSKUPAR_CIS(int32_t value) override { SetCislo(value); }
  QString GetSKUPAR_Comment() override { return FComment; }
  void SetSKUPAR_Comment(const QString& value) override { SetComment(value); }

  Tgis_Parcely* GetParcely();
  Tgis_ParCasti* GetParCasti();
  TForest_ParcelConnectionEntity* GetPorosty();
  TForest_ParcelDetailConnectionEntity* GetSkupiny();
  Tgis_Parcely* CheckParcely();
  Tgis_ParCasti* CheckParCasti();
  void SetParcely(Tgis_Parcely* collection);
  void SetParCasti(Tgis_ParCasti* collection);
  void SetPorosty(TForest_ParcelConnectionEntity* link);
  void SetSkupiny(TForest_ParcelDetailConnectionEntity* link);
  void SetNextParcela(Tgis_Parcela* parcel);
  void SetNextParCast(Tgis_ParcelaCast* part);
  void SetNextPorost(Tgis_Porost* stand);
  void SetNextSkupina(Tgis_PorostniSkupina* group);
  // Frees both link entities; the stands stay in the forest model.
  void Disconnect();
  void SetDisconnect(bool value) {
    if (value) Disconnect();
  }
  bool GetForestConnected() { return !GetNoPorosty() || !GetNoSkupiny(); }
  bool GetNoParcela();
  bool GetNoParcast();
  bool GetNoPorosty();
  bool GetNoSkupiny();
  int32_t GetLV();
  int32_t GetLVc();

  Tgis_Majitel* GetMajitel() override;
  void SetMajitel(Tgis_Majitel* owner) override;
  bool GetSameMajitel() override;
  TGis_OLH* GetOLH() override;
  void SetOLH(TGis_OLH* olh) override;
  bool GetSameOLH() override;

  // Within the parcels held as a whole; the former area code must match.
  Tgis_Parcela* GetParcelaCislo(int32_t parcis, int32_t parpod, int32_t kod);
  Tgis_Parcela* CreateParcelaCislo(int32_t parcis, int32_t parpod, int32_t kod);
  void RemoveParcela(TElement* element);
  void RemoveParCast(TElement* element);
  void RemovePorost(TElement* element);
  void RemoveSkupina(TElement* element);
  // The first member of the parts held individually, else the first part
  // of the first parcel held as a whole.
  Tgis_ParcelaCast* GetFirstParCast();

 private:
  TEntity* LinkEntity(const ClassInfo& cls);
  WeakRef<Tgis_Parcely> FParcely;
  WeakRef<Tgis_ParCasti> FParCasti;
};

// A parcel: number (negative for a building plot), sub-number and its parts
// as children.
class Tgis_Parcela : public Tgis_ParcelaElement {
  VELMO_CLASS(Tgis_Parcela, Tgis_ParcelaElement)

 public:
  Tgis_Parcela() = default;

  int32_t FKATUZE_KOD_PUV = 0;
  int32_t FPARPOD = 0;
  int32_t FLV = 0;
  int32_t FKultura = 0;
  bool FParZar = false;
  bool FPUPFL = false;
  bool FPK = false;

  // "Cislo" or "Cislo/PARPOD".
  QString GetName() const override;
  void SetName(const QString& name) override;
  void SetPARPOD(int32_t value);
  void SetKATUZE_KOD_PUV(int32_t value);
  int32_t GetPARCISAbs() const;
  uint8_t GetPAR_SKU_KN() const;
  void SetPAR_SKU_KN(uint8_t kind);

  Tgis_Katastr* GetKatastr() override;
  void SetKatastr(Tgis_Katastr* area) override;
  Tgis_SkupinaParcel* GetSkupinaParcel() override;
  void SetSkupinaParcel(Tgis_SkupinaParcel* group);
  int32_t GetSKUPAR_CIS() override;
  QString GetSKUPAR_Comment() override;
  double GetPlocha() override;
  bool GetMultiparcela() override { return PartCount() >= 2; }
  double GetMultiVymera() override;

  Tgis_Majitel* GetMajitel() override;
  void SetMajitel(Tgis_Majitel* owner) override;
  bool GetSameMajitel() override;
  TGis_OLH* GetOLH() override;
  void SetOLH(TGis_OLH* olh) override;
  bool GetSameOLH() override;

  // The parts, in child order.
  std::vector<Tgis_ParcelaCast*> Parts() const;
  int PartCount() const;

  Tgis_ParcelaCast* CreateParCast();
  Tgis_ParcelaCast* GetParCastByXY(double x, double y);
  Tgis_ParcelaCast* GetParcastPKCislo(int32_t pkcis, int32_t pkpod, bool gp, bool useGP);
  Tgis_ParcelaCast* GetNextParcastPKCislo(Tgis_ParcelaCast* after, int32_t pkcis, int32_t pkpod,
                                          bool gp, bool useGP);
  Tgis_ParcelaCast* CreateParcastPKCislo(int32_t pkcis, int32_t pkpod);
  Tgis_ParcelaCast* GetParcastPKCisloDil(int32_t pkcis, int32_t pkpod, int32_t dil, bool gp,
                                         bool useGP);
  Tgis_ParcelaCast* GetNextParcastPKCisloDil(Tgis_ParcelaCast* after, int32_t pkcis, int32_t pkpod,
                                             int32_t dil, bool gp, bool useGP);
  Tgis_ParcelaCast* CreateParcastPKCisloDil(int32_t pkcis, int32_t pkpod, int32_t dil);
  Tgis_ParcelaCast* GetParcastDil(int32_t dil, bool gp, bool useGP);
  Tgis_ParcelaCast* GetNextParcastDil(Tgis_ParcelaCast* after, int32_t dil, bool gp, bool useGP);
  Tgis_ParcelaCast* CreateParcastDil(int32_t dil);

 private:
  Tgis_ParcelaCast* FindPart(Tgis_ParcelaCast* after,
                             const std::function<bool(Tgis_ParcelaCast&)>& match);
};

// A part of a parcel (díl), with its numbers in the older land register.
class Tgis_ParcelaCast : public Tgis_ParcelaElement {
  VELMO_CLASS(Tgis_ParcelaCast, Tgis_ParcelaElement)

 public:
  Tgis_ParcelaCast() = default;

  int32_t FLVC = 0;
  int32_t FKulturaC = 0;
  bool FParZar = false;
  bool FPUPFLc = false;
  int32_t FPKCIS = 0;
  int32_t FPKPOD = 0;
  int32_t FPK_Dil = 0;
  int32_t FSuperID = 0;
  bool FGP = false;
  bool FNEP = false;
  QString FZmena;
  QString FPoznamka;
  int32_t FATR_PUV = 0;

  // The parcel's name, then "." and the part's position when the parcel is
  // split; "?" without parcel.
  QString GetName() const override;
  void SetName(const QString& name) override;

  Tgis_Parcela* GetParcela() const;
  void SetParcela(Tgis_Parcela* parcel);
  // The group whose parts collection lists the part itself.
  Tgis_SkupinaParcel* IndividualSkupina() const;
  // Its own group, else its parcel's.
  Tgis_SkupinaParcel* GetSkupinaParcel() override;
  void SetSkupinaParcel(Tgis_SkupinaParcel* group);

  int32_t GetLV();
  void SetLV(int32_t value);
  int32_t GetKATUZE_KOD_PUV();
  int32_t GetPARCIS();
  void SetPARCIS(int32_t value);
  int32_t GetPARCISAbs();
  int32_t GetPARPOD();
  void SetPARPOD(int32_t value);
  int32_t GetKultura();
  void SetKultura(int32_t value);
  bool GetPUPFL();
  void SetPUPFL(bool value);
  QString GetPUPFL_Text() { return YesNoText(GetPUPFL()); }
  void SetPUPFL_Text(const QString& text);
  double GetPAR_Vymera();
  void SetPAR_Vymera(double value);
  bool GetMultiparcela() override;
  double GetMultiVymera() override;
  Tgis_Katastr* GetKatastr() override;
  void SetKatastr(Tgis_Katastr* area) override;
  uint8_t GetPAR_SKU_KN();
  void SetPAR_SKU_KN(uint8_t kind);
  int32_t GetSKUPAR_CIS() override;
  QString GetSKUPAR_Comment() override;
  QString GetParName();
  QString GetParNameAbs();
  QString GetParNameAbsDTTO();
  QString GetPKName() const;
  void SetPKName(const QString& text);
  QString GetPKNameDtto() const;
  int32_t GetPARCAST() const;
  bool GetPK() const { return FPKCIS > 0; }
  void SetPK(bool value);

  Tgis_Majitel* GetMajitel() override;
  TGis_OLH* GetOLH() override;
  // Writing sets the part's own owner and OLH (an area's owner still wins
  // on reading).
};

// ---- owners and OLH persons ---------------------------------------------------------

// A parcel owner; the elements it owns are its children.
class Tgis_Majitel : public TOwnerEntity {
  VELMO_CLASS(Tgis_Majitel, TOwnerEntity)

 public:
  Tgis_Majitel() = default;

  QString FCislo;
  int32_t FMAJ_DRUH = 0;
  QString FMAJ_KOD;
  QString FJmeno;
  QString FPrijmeni;
  QString FAdresa;
  QString FComment;
  bool FSwapJmeno = false;
  bool FFullNameToName = false;
  bool FAdresaToName = false;
  bool FFixMaj = false;

  QString GetName() const override;
  void SetName(const QString&) override {}
  bool StoreName() const override { return false; }

  void SetCislo(const QString& value);
  // The owner number's first digit and the rest, unless FixMaj keeps the
  // stored values.
  int32_t GetMAJ_DRUH() const;
  QString GetMAJ_KOD() const;
  QString GetFullName() const;
};

// The owners; a look-up by number makes the owner found the current one.
class Tgis_Majitele : public IndexedChildren<TOwnerEntity> {
  VELMO_CLASS(Tgis_Majitele, TOwnerEntity)

 public:
  Tgis_Majitele() = default;

  Tgis_Majitel* GetActualMajitel() const { return FActualMajitel.get(); }
  void SetActualMajitel(Tgis_Majitel* owner) { FActualMajitel = owner; }
  void SetFindMajitelCislo(const QString& cislo) { GetMajitelCislo(cislo); }
  void SetSortByCislo(bool value);

  // Letter case counts.
  Tgis_Majitel* GetMajitelCislo(const QString& cislo);
  Tgis_Majitel* CreateMajitelCislo(const QString& cislo);
  Tgis_Majitel* CreateMajitelByMajitel(Tgis_Majitel* owner);

 protected:
  void ClearIndex() override { FByCislo.clear(); }
  void IndexChild(TElement* child) override;

 private:
  FirstMatchIndex<QString, TextKeyHash> FByCislo;
  WeakRef<Tgis_Majitel> FActualMajitel;
};

// An OLH person; the elements assigned to it are its children.
class TGis_OLH : public TOwnerEntity {
  VELMO_CLASS(TGis_OLH, TOwnerEntity)

 public:
  TGis_OLH() = default;

  QString FOLH_ID;
  QString FOLH_PR_TIT;
  QString FJmeno;
  QString FPrijmeni;
  QString FAdresa;
  QString FComment;

  QString GetName() const override { return FOLH_ID; }
  void SetName(const QString&) override {}
  bool StoreName() const override { return false; }
  void SetOLH_ID(const QString& value);
  QString GetFullName() const { return FJmeno + u' ' + FPrijmeni; }
};

class TGis_OLHs : public IndexedChildren<TOwnerEntity> {
  VELMO_CLASS(TGis_OLHs, TOwnerEntity)

 public:
  TGis_OLHs() = default;

  TGis_OLH* GetActualOLH() const { return FActualOLH.get(); }
  void SetActualOLH(TGis_OLH* olh) { FActualOLH = olh; }
  // Selects the person, as FindMajitelCislo selects an owner.
  void SetFindOLH_ID(const QString& id) { GetOLH_ID(id); }

  TGis_OLH* GetOLH_ID(const QString& id);
  TGis_OLH* CreateOLH_ID(const QString& id);
  TGis_OLH* CreateOLHByOLH(TGis_OLH* olh);

 protected:
  void ClearIndex() override { FByID.clear(); }
  void IndexChild(TElement* child) override;

 private:
  FirstMatchIndex<QString, TextKeyHash> FByID;
  WeakRef<TGis_OLH> FActualOLH;
};

// ---- the model --------------------------------------------------------------------

// The root: the cadastral areas as children, a cursor over area, group,
// parcel and part, and numbered access through that cursor for import
// scripts.
class Tgis_ParcelModel : public IndexedChildren<TRectEntity> {
  VELMO_CLASS(Tgis_ParcelModel, TRectEntity)

 public:
  Tgis_ParcelModel() = default;

  int32_t FVersion = 0;
  bool FAutoCreate = false;
  bool FFullTest = false;

  Tgis_Katastr* GetActualKatastr() const { return FActualKatastr.get(); }
  Tgis_SkupinaParcel* GetActualSkupinaParcel() const { return FActualSkupinaParcel.get(); }
  Tgis_Parcela* GetActualParcela() const { return FActualParcela.get(); }
  Tgis_ParcelaCast* GetActualParCast() const { return FActualParCast.get(); }
  // Each level clears the levels below it.
  void SetActualKatastr(Tgis_Katastr* area);
  void SetActualSkupinaParcel(Tgis_SkupinaParcel* group);
  void SetActualParcela(Tgis_Parcela* parcel);
  void SetActualParCast(Tgis_ParcelaCast* part) { FActualParCast = part; }

  int32_t GetKatastr_Cislo();
  void SetKatastr_Cislo(int32_t n);
  int32_t GetSkupinaParcel_Cislo();
  void SetSkupinaParcel_Cislo(int32_t n);
  QString GetSkupinaParcel_Comment();
  void SetSkupinaParcel_Comment(const QString& comment);
  QString GetParcela_CisloPodlomeni();
  void SetParcela_CisloPodlomeni(const QString& text);
  QString GetParCastPK_CisloPodlomeni();
  void SetParCastPK_CisloPodlomeni(const QString& text);

  void UpdateAll();
  void Sort();
  void Disconnect();

  Tgis_Katastr* GetKatastrCislo(int32_t n);
  Tgis_Katastr* CreateKatastrCislo(int32_t n);
  Tgis_SkupinaParcel* GetSkupinaParcelCislo(int32_t n);
  Tgis_SkupinaParcel* CreateSkupinaParcelCislo(int32_t n);
  Tgis_SkupinaParcel* GetSkupinaParcelComment(const QString& comment);
  Tgis_SkupinaParcel* CreateSkupinaParcelComment(const QString& comment);
  Tgis_Parcela* GetParcelaCislo(int32_t parcis, int32_t parpod, int32_t kod);
  Tgis_Parcela* CreateParcelaCislo(int32_t parcis, int32_t parpod, int32_t kod);
  Tgis_ParcelaCast* CreateParCast();
  Tgis_ParcelaCast* GetParCastPKCislo(int32_t pkcis, int32_t pkpod, bool gp, bool useGP);
  Tgis_ParcelaCast* CreateParCastPKCislo(int32_t pkcis, int32_t pkpod);
  Tgis_ParcelaCast* GetParCastPKCisloDil(int32_t pkcis, int32_t pkpod, int32_t dil, bool gp,
                                         bool useGP);
  Tgis_ParcelaCast* CreateParCastPKCisloDil(int32_t pkcis, int32_t pkpod, int32_t dil);
  Tgis_ParcelaCast* GetParCastDil(int32_t dil, bool gp, bool useGP);
  Tgis_ParcelaCast* CreateParCastDil(int32_t dil);

  // The areas, in child order.
  std::vector<Tgis_Katastr*> Katastry() const;

  void FreeAll() override;

 protected:
  void ClearIndex() override { FByCislo.clear(); }
  void IndexChild(TElement* child) override;

 private:
  Tgis_ParcelaCast* PartResult(Tgis_ParcelaCast* part);

  FirstMatchIndex<int32_t> FByCislo;
  WeakRef<Tgis_Katastr> FActualKatastr;
  WeakRef<Tgis_SkupinaParcel> FActualSkupinaParcel;
  WeakRef<Tgis_Parcela> FActualParcela;
  WeakRef<Tgis_ParcelaCast> FActualParCast;
};

}  // namespace velmo
