#pragma once
// Finding the forest unit under a point: a walk down the hierarchy that
// enters only the units whose bounding box holds the point and tests the
// shapes of the units of the wanted class.

#include "framework/Tool.h"
#include "models/ForestModel.h"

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

 private:
  Tgis_ForestUnit* Search(Tgis_ItemsForestUnit& unit);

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
};

}  // namespace velmo
