#include "models/ForestSelector.h"

#include "framework/ClassBuilder.h"
#include "framework/ClassRegistry.h"
#include "framework/World.h"

namespace velmo {

namespace {

// The rectangle's own test, reading the rectangle once.
bool BoxContains(TRectEntity& entity, double x, double y) {
  const TRectangle* r = entity.GetRect();
  return r->MinX() <= x && x <= r->MaxX() && r->MinY() <= y && y <= r->MaxY();
}

// Clears the busy bit however the search ends.
class BusyScope {
 public:
  explicit BusyScope(TTool& tool) : tool_(tool) { tool_.SetBusy(true); }
  ~BusyScope() { tool_.SetBusy(false); }
  BusyScope(const BusyScope&) = delete;
  BusyScope& operator=(const BusyScope&) = delete;

 private:
  TTool& tool_;
};

}  // namespace

TForestModelSelector::TForestModelSelector() {
  TForestModelSelector::FindInput();
}

void TForestModelSelector::FindInput() {
  TWorld* world = World();
  if (world == nullptr) return;
  auto* data =
      dynamic_cast<TEntity*>(world->GetObjectModel()->FindElementName(QStringLiteral("Data")));
  if (data == nullptr) return;
  if (auto* model = dynamic_cast<Tgis_ForestModel*>(
          data->FindElementClass(Tgis_ForestModel::staticClass()))) {
    SetForestModel(model);
  }
}

void TForestModelSelector::SetForestModel(Tgis_ForestModel* model) {
  if (model == GetForestModel()) return;
  FForestModel = model;
  SetActualFrame(nullptr);
}

QString TForestModelSelector::GetFrameClassName() const {
  return FFrameClass != nullptr ? FFrameClass->name : QString();
}

void TForestModelSelector::SetFrameClassName(const QString& name) {
  FFrameClass = GetVelmoClass(name);
}

QString TForestModelSelector::GetReferenceFrameClassName() const {
  return FReferenceFrameClass != nullptr ? FReferenceFrameClass->name : QString();
}

void TForestModelSelector::SetReferenceFrameClassName(const QString& name) {
  FReferenceFrameClass = GetVelmoClass(name);
}

void TForestModelSelector::SetActualFrame(Tgis_ForestUnit* unit) {
  FActualFrame = unit;
  SetOutput(unit);
}

void TForestModelSelector::SetActualLHC(Tgis_LHC* unit) {
  FActualLHC = unit;
  SetActualLS(nullptr);
}
void TForestModelSelector::SetActualLS(Tgis_LS* unit) {
  FActualLS = unit;
  SetActualOddeleni(nullptr);
}
void TForestModelSelector::SetActualOddeleni(Tgis_Oddeleni* unit) {
  FActualOddeleni = unit;
  SetActualDilec(nullptr);
}
void TForestModelSelector::SetActualDilec(Tgis_Dilec* unit) {
  FActualDilec = unit;
  SetActualPorost(nullptr);
}
void TForestModelSelector::SetActualPorost(Tgis_Porost* unit) {
  FActualPorost = unit;
  SetActualSkupina(nullptr);
}
void TForestModelSelector::SetActualSkupina(Tgis_PorostniSkupina* unit) {
  FActualSkupina = unit;
}

Tgis_ForestUnit* TForestModelSelector::FindAt(double x, double y) {
  FX = x;
  FY = y;
  DoIt();
  return GetActualFrame();
}

void TForestModelSelector::DoIt() {
  Tgis_ForestModel* model = GetForestModel();
  if (GetBusy() || model == nullptr || FFrameClass == nullptr) return;
  const double x = FX;
  const double y = FY;
  // A tap still inside the unit found last keeps it without a new search.
  if (Tgis_ForestUnit* previous = GetActualFrame()) {
    if (BoxContains(*previous, x, y) && previous->IsHitByXY(x, y, 0.0)) return;
  }
  BusyScope busy(*this);
  SetActualFrame(nullptr);
  FActualReferenceFrame = nullptr;
  for (TElement* child : model->Elements()) {
    auto* unit = dynamic_cast<Tgis_ItemsForestUnit*>(child);
    if (unit == nullptr) continue;
    if (&unit->classInfo() != FReferenceFrameClass && !BoxContains(*unit, x, y)) continue;
    if (Tgis_ForestUnit* hit = Search(*unit)) {
      SetActualFrame(hit);
      return;
    }
  }
  FActualReferenceFrame = nullptr;
}

Tgis_ForestUnit* TForestModelSelector::Search(Tgis_ItemsForestUnit& unit) {
  const std::span<TElement* const> members = unit.Members();
  if (members.empty()) return nullptr;
  if (&unit.classInfo() == FReferenceFrameClass) FActualReferenceFrame = &unit;
  const ClassInfo* memberClass = unit.ItemClass();
  const bool membersAreReference = memberClass == FReferenceFrameClass;
  const bool membersAreFrames = memberClass == FFrameClass;
  const double x = FX;
  const double y = FY;
  for (TElement* e : members) {
    auto* member = dynamic_cast<Tgis_ForestUnit*>(e);
    if (member == nullptr) continue;
    if (!membersAreReference && !BoxContains(*member, x, y)) continue;
    if (membersAreFrames) {
      if (member->IsHitByXY(x, y, 0.0)) return member;
      continue;
    }
    auto* items = dynamic_cast<Tgis_ItemsForestUnit*>(member);
    if (items == nullptr) return nullptr;
    if (Tgis_ForestUnit* hit = Search(*items)) return hit;
  }
  return nullptr;
}

VELMO_DEFINE_CLASS(TFrameSelector, "e_LHCModel", b) {
  b.prop("X", &TFrameSelector::FX, &TFrameSelector::FX)
      .prop("Y", &TFrameSelector::FY, &TFrameSelector::FY);
}

VELMO_DEFINE_CLASS(TForestModelSelector, "e_LHCModel", b) {
  using S = TForestModelSelector;
  b.prop("ForestModel", &S::GetForestModel, &S::SetForestModel)
      .never()
      .prop("FrameClassName", &S::GetFrameClassName, &S::SetFrameClassName)
      .never()
      .prop("ReferenceFrameClassName", &S::GetReferenceFrameClassName,
            &S::SetReferenceFrameClassName)
      .never()
      .prop("ActualFrame", &S::GetActualFrame, &S::SetActualFrame)
      .never()
      .prop("ActualReferenceFrame", &S::GetActualReferenceFrame, &S::SetActualReferenceFrame)
      .never()
      .prop("ActualLHC", &S::GetActualLHC, &S::SetActualLHC)
      .never()
      .prop("ActualLS", &S::GetActualLS, &S::SetActualLS)
      .never()
      .prop("ActualOddeleni", &S::GetActualOddeleni, &S::SetActualOddeleni)
      .never()
      .prop("ActualDilec", &S::GetActualDilec, &S::SetActualDilec)
      .never()
      .prop("ActualPorost", &S::GetActualPorost, &S::SetActualPorost)
      .never()
      .prop("ActualSkupina", &S::GetActualSkupina, &S::SetActualSkupina)
      .never();
}

}  // namespace velmo
