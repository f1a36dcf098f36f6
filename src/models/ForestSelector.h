#pragma once
// Finding the forest unit under a point: a walk down the hierarchy that
// enters only the units whose bounding box holds the point and tests the
// shapes of the units of the wanted class.

#include "framework/Tool.h"
#include "models/ForestModel.h"

#include <cstdint>
#include <memory>
#include <vector>

namespace velmo {

// The base of point selectors: a tool holding the search point.
class TFrameSelector : public TTool {
  VELMO_CLASS(TFrameSelector, TTool)

 public:
  TFrameSelector() = default;

  double FX = 0.0;
  double FY = 0.0;

  // Finds what the selector searches; nothing here.
  virtual void FindInput() {}
  void DoIt() override {}
};

class TForestModelSelector : public TFrameSelector {
  VELMO_CLASS(TForestModelSelector, TFrameSelector)

 public:
  // Looks for its model (FindInput).
  TForestModelSelector();

  // The model in the world's object model: the element "Data", when it is
  // an entity, and its first forest model.
  void FindInput() override;
  // Runs the search at (X, Y); ActualFrame is the unit found (also the
  // output), or null.
  void DoIt() override;

  Tgis_ForestModel* GetForestModel() const { return FForestModel.get(); }
  // A different model clears ActualFrame.
  void SetForestModel(Tgis_ForestModel* model);

  // Class names resolved through the class registry; an unknown name
  // leaves no class.
  QString GetFrameClassName() const;
  void SetFrameClassName(const QString& name);
  QString GetReferenceFrameClassName() const;
  void SetReferenceFrameClassName(const QString& name);
  const ClassInfo* FrameClass() const { return FFrameClass; }
  const ClassInfo* ReferenceFrameClass() const { return FReferenceFrameClass; }
  void SetFrameClass(const ClassInfo* cls) { FFrameClass = cls; }
  void SetReferenceFrameClass(const ClassInfo* cls) { FReferenceFrameClass = cls; }

  Tgis_ForestUnit* GetActualFrame() const { return FActualFrame.get(); }
  void SetActualFrame(Tgis_ForestUnit* unit);
  Tgis_ForestUnit* GetActualReferenceFrame() const { return FActualReferenceFrame.get(); }
  void SetActualReferenceFrame(Tgis_ForestUnit* unit) { FActualReferenceFrame = unit; }

  // Cursors; setting one clears every level below it.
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

  // Sets the point and searches; the unit found, or null.
  Tgis_ForestUnit* FindAt(double x, double y);

  // A lookup index over the frames of the current model, for a model that
  // is read and no longer changed (after loading; a field survey, a GPS
  // log): the frames the walk can reach, in walk order, each with the box
  // its hit needs (its shape's box within the boxes the walk tests above
  // it), on a grid. A search with it finds what the walk finds, touching
  // only the frames whose box holds the point. It is a snapshot: build it
  // again after changing the model. A frame destroyed since is never
  // returned. Another model, frame class or reference frame class leaves
  // it unused; so does a reference frame class with members of its own
  // (its units are reported while walking). Answers whether it was built.
  bool BuildIndex();
  void DropIndex();
  bool HasIndex() const { return FIndex != nullptr; }

 private:
  struct FrameIndex;
  Tgis_ForestUnit* Search(Tgis_ItemsForestUnit& unit);
  Tgis_ForestUnit* SearchIndex(const FrameIndex& index, double x, double y) const;
  const FrameIndex* UsableIndex(const Tgis_ForestModel* model) const;

  WeakRef<Tgis_ForestModel> FForestModel;
  const ClassInfo* FFrameClass = nullptr;
  const ClassInfo* FReferenceFrameClass = nullptr;
  WeakRef<Tgis_ForestUnit> FActualFrame;
  WeakRef<Tgis_ForestUnit> FActualReferenceFrame;
  WeakRef<Tgis_LHC> FActualLHC;
  WeakRef<Tgis_LS> FActualLS;
  WeakRef<Tgis_Oddeleni> FActualOddeleni;
  WeakRef<Tgis_Dilec> FActualDilec;
  WeakRef<Tgis_Porost> FActualPorost;
  WeakRef<Tgis_PorostniSkupina> FActualSkupina;
  std::shared_ptr<const FrameIndex> FIndex;
};

}  // namespace velmo
