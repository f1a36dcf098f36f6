#pragma once
// The forest model: the root of one forest management unit's hierarchy
// (its direct children are Tgis_LHC units), with a cursor per level that
// the application's unit pickers drive, look-ups and creation by number or
// name, bottom-up bounding boxes and sorting.

#include "models/ForestUnits.h"

#include <QString>
#include <QStringList>

#include <vector>

namespace velmo {

class Tgis_ForestModel : public TRectEntity {
  VELMO_CLASS(Tgis_ForestModel, TRectEntity)

 public:
  Tgis_ForestModel() = default;

  // With AutoCreate, writing a cursor number or name creates what is
  // missing; otherwise it only looks up.
  bool FAutoCreate = false;

  // ---- cursors; setting one clears every level below it ----
  Tgis_LHC* GetActualLHC() const { return FActualLHC.get(); }
  Tgis_LS* GetActualLS() const { return FActualLS.get(); }
  Tgis_Oddeleni* GetActualOddeleni() const { return FActualOddeleni.get(); }
  Tgis_Dilec* GetActualDilec() const { return FActualDilec.get(); }
  Tgis_Porost* GetActualPorost() const { return FActualPorost.get(); }
  Tgis_PorostniSkupina* GetActualSkupina() const { return FActualSkupina.get(); }
  void SetActualLHC(Tgis_LHC* unit);
  void SetActualLS(Tgis_LS* unit);
  void SetActualOddeleni(Tgis_Oddeleni* unit);
  void SetActualDilec(Tgis_Dilec* unit);
  void SetActualPorost(Tgis_Porost* unit);
  void SetActualSkupina(Tgis_PorostniSkupina* unit);

  // ---- cursor numbers and names (-1 / 0 / empty without a cursor) ----
  int32_t GetLHC_Cislo() const;
  int32_t GetLS_Cislo() const;
  int32_t GetOddeleni_Cislo() const;
  int32_t GetLHC_ROK() const;
  QString GetDilec_Name() const;
  QString GetPorost_Name() const;
  QString GetSkupina_Name() const;
  // The creating variant with AutoCreate, the look-up otherwise.
  void SetLHC_Cislo(int32_t number);
  void SetLS_Cislo(int32_t number);
  void SetOddeleni_Cislo(int32_t number);
  void SetDilec_Name(const QString& name);
  void SetPorost_Name(const QString& name);
  void SetSkupina_Name(const QString& name);

  // ---- look-ups: the match becomes current (or none, see each) ----
  Tgis_LHC* GetLHCCislo(int32_t number);
  Tgis_LS* GetLSCislo(int32_t number);
  // Searches the current beat; without one, or when the current beat has no
  // such compartment, the beats of the current unit in order (the beat
  // found becomes current too).
  Tgis_Oddeleni* GetOddeleniCislo(int32_t number);
  Tgis_Dilec* GetDilecName(const QString& name);
  Tgis_Porost* GetPorostName(const QString& name);
  Tgis_PorostniSkupina* GetSkupinaName(const QString& name);

  // ---- look-up, and creation under the parent cursor when not found ----
  Tgis_LHC* CreateLHCCislo(int32_t number);
  Tgis_LS* CreateLSCislo(int32_t number);
  Tgis_Oddeleni* CreateOddeleniCislo(int32_t number);
  Tgis_Dilec* CreateDilecName(const QString& name);
  Tgis_Porost* CreatePorostName(const QString& name);
  Tgis_PorostniSkupina* CreateSkupinaName(const QString& name);

  // The whole path found or created in one call.
  Tgis_Porost* CreatePorost(int32_t lhc, int32_t ls, int32_t odd, const QString& dil,
                            const QString& por);
  Tgis_PorostniSkupina* CreateSkupina(int32_t lhc, int32_t ls, int32_t odd, const QString& dil,
                                      const QString& por, const QString& psk);

  // Compartments of the current unit: their number, and a new entity
  // "ODDS" listing them (the caller frees it).
  int32_t GetOddCount();
  Owned<TOwnerEntity> FindOdds();

  // Any value: the boxes of every unit bottom-up, then the model's own.
  void SetUpdateAll(bool);
  // Any value: orders units by number, sub-compartments and stands by
  // name and groups by age class.
  void SetSort(bool);

  // Fills every cache that reading the model would otherwise fill on
  // first use (member collections, shapes, rectangles and reference
  // points, saved areas), so that afterwards any number of threads may
  // read the model and look stand groups up at the same time, as long as
  // nobody changes it.
  void PrepareForReaders();

  // The first Tgis_LHC child, or null.
  Tgis_LHC* FirstLHC();

 private:
  WeakRef<Tgis_LHC> FActualLHC;
  WeakRef<Tgis_LS> FActualLS;
  WeakRef<Tgis_Oddeleni> FActualOddeleni;
  WeakRef<Tgis_Dilec> FActualDilec;
  WeakRef<Tgis_Porost> FActualPorost;
  WeakRef<Tgis_PorostniSkupina> FActualSkupina;
};

// Calls fn for every stand group of the model in hierarchy order (units,
// beats, compartments, sub-compartments, stands, groups).
template <class Fn>
void ForEachStandGroup(Tgis_ForestModel& model, Fn&& fn) {
  for (TElement* l : model.Elements()) {
    auto* lhc = dynamic_cast<Tgis_LHC*>(l);
    if (lhc == nullptr) continue;
    for (TElement* b : lhc->Members()) {
      auto* ls = dynamic_cast<Tgis_LS*>(b);
      if (ls == nullptr) continue;
      for (TElement* o : ls->Members()) {
        auto* odd = dynamic_cast<Tgis_Oddeleni*>(o);
        if (odd == nullptr) continue;
        for (TElement* d : odd->Members()) {
          auto* dil = dynamic_cast<Tgis_Dilec*>(d);
          if (dil == nullptr) continue;
          for (TElement* p : dil->Members()) {
            auto* por = dynamic_cast<Tgis_Porost*>(p);
            if (por == nullptr) continue;
            for (TElement* g : por->Members()) {
              if (auto* group = dynamic_cast<Tgis_PorostniSkupina*>(g)) fn(*group);
            }
          }
        }
      }
    }
  }
}

// The label of a stand group as the field application shows it (JPRL):
// compartment number, sub-compartment, stand, a blank, group ("12A1 1a").
QString StandGroupLabel(Tgis_PorostniSkupina& group);

struct ForestModelLoadResult {
  ForestModelLoadResult() = default;
  ForestModelLoadResult(ForestModelLoadResult&&) = default;
  ForestModelLoadResult& operator=(ForestModelLoadResult&&) = default;
  ForestModelLoadResult(const ForestModelLoadResult&) = delete;
  ForestModelLoadResult& operator=(const ForestModelLoadResult&) = delete;
  ~ForestModelLoadResult() { reset(); }

  Owned<Tgis_ForestModel> model;  // null on failure
  QString error;
  QStringList warnings;
  // Elements of the file no list holds that a property refers to; freed
  // after the model.
  std::vector<WeakRef<TElement>> unheld;
  bool ok() const { return model != nullptr; }
  void reset();
};

// Loads a forest model file and readies it for readers on any thread
// (PrepareForReaders). A file whose root is no forest model is an error.
ForestModelLoadResult LoadForestModel(const QString& path);

}  // namespace velmo
