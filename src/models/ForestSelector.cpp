/*
 * Finds the forest unit whose shape holds a point, either by walking the model's hierarchy or
 * through a prebuilt index of that walk. DoIt keeps the last hit while the point still hits it;
 * otherwise it marks the tool busy, clears the result, and uses the index when UsableIndex accepts
 * it, falling back to the recursive Search otherwise. BuildIndex records each reachable frame in
 * walk order, with the box its hit needs, plus stop records for members the walk cannot enter;
 * BuildGrid then buckets the records so that SearchIndex scans only one cell. The cursor setters
 * form a chain in which each clears the level below it.
 */
#include "models/ForestSelector.h"

#include "framework/ClassBuilder.h"
#include "framework/ClassRegistry.h"
#include "framework/World.h"

#include <algorithm>
#include <cmath>

namespace velmo {

namespace {

// The rectangle's own test, reading the rectangle once.
bool BoxContains(TRectEntity& entity, double x, double y) {
  // Both ends are inclusive, so a point lying exactly on an edge counts as inside.
  const TRectangle* r = entity.GetRect();
  return r->MinX() <= x && x <= r->MaxX() && r->MinY() <= y && y <= r->MaxY();
}

// Clears the busy bit however the search ends.
class BusyScope {
 public:
  // While the bit is set DoIt returns at once, so a search re-entered during this one does nothing
  // and keeps the previous result.
  explicit BusyScope(TTool& tool) : tool_(tool) { tool_.SetBusy(true); }
  ~BusyScope() { tool_.SetBusy(false); }
  BusyScope(const BusyScope&) = delete;
  BusyScope& operator=(const BusyScope&) = delete;

 private:
  TTool& tool_;
};

bool Contains(const TDoubleRect& r, double x, double y) {
  return r.MinX <= x && x <= r.MaxX && r.MinY <= y && y <= r.MaxY;
}

// The result is inverted when the boxes do not overlap: X ranges [0,10] and [20,30] give MinX 20
// and MaxX 10, which HoldsPoints rejects.
TDoubleRect Intersection(const TDoubleRect& a, const TDoubleRect& b) {
  return {std::max(a.MinX, b.MinX), std::max(a.MinY, b.MinY), std::min(a.MaxX, b.MaxX),
          std::min(a.MaxY, b.MaxY)};
}

// Holds at least one point (NaN and inverted boxes hold none).
bool HoldsPoints(const TDoubleRect& r) {
  // Any comparison with NaN is false, so a box with a NaN edge fails here.
  return r.MinX <= r.MaxX && r.MinY <= r.MaxY;
}

TDoubleRect BoxOf(TRectEntity& entity) {
  const TRectangle* r = entity.GetRect();
  return {r->MinX(), r->MinY(), r->MaxX(), r->MaxY()};
}

// Used as the bounds of the unbounded box given to units of the reference class, and as the
// starting extremes in BuildGrid.
constexpr double kEverywhere = 1e300;

}  // namespace

// What a walk over the hierarchy would reach, in its order. A frame is
// found at a point inside its box when its shape is hit there. A stop
// record stands for a member the walk cannot enter: at a point inside its
// box the walk leaves that member's unit, so the records up to `skipTo`
// are out of reach.
struct TForestModelSelector::FrameIndex {
  struct Record {
    TDoubleRect box;
    // A stop record has no frame; skipTo is the only thing it carries.
    Tgis_ForestUnit* frame = nullptr;  // null for a stop
    // Checked through resolveLiveHandle at search time, so a frame destroyed after the build is
    // skipped.
    uint64_t handle = 0;               // the frame's live handle
    // For a stop, the index one past the last record of its unit; zero for frames.
    uint32_t skipTo = 0;
  };
  const Tgis_ForestModel* model = nullptr;
  const ClassInfo* frameClass = nullptr;
  const ClassInfo* referenceClass = nullptr;
  std::vector<Record> records;
  // A grid over the records' boxes: cell c holds the records whose box
  // reaches into it, in walk order: cells[start[c]] up to cells[start[c + 1]].
  double minX = 0.0;
  double minY = 0.0;
  // Stay 1.0 when the grid falls back to a single cell; Column and Row return 0 then and never
  // divide by them.
  double cellWidth = 1.0;
  double cellHeight = 1.0;
  int columns = 0;
  int rows = 0;
  // columns * rows + 1 offsets into cells; empty until BuildGrid runs on at least one record.
  std::vector<uint32_t> start;
  std::vector<uint32_t> cells;

  // Collects the records of a unit's members, as Search walks them.
  void Collect(Tgis_ItemsForestUnit& unit, const TDoubleRect& within) {
    // Mirrors Search member by member: boxes narrow as the walk descends, frames become hit
    // records, and non-container members become stops.
    const std::span<TElement* const> members = unit.Members();
    const ClassInfo* memberClass = unit.ItemClass();
    const bool membersAreReference = memberClass == referenceClass;
    const bool membersAreFrames = memberClass == frameClass;
    // Positions of this unit's stops; their skipTo can only be set once all later members have
    // been collected.
    std::vector<size_t> stops;
    for (TElement* e : members) {
      auto* member = e != nullptr && e->isInstanceOf(Tgis_ForestUnit::staticClass())
                         ? static_cast<Tgis_ForestUnit*>(e)
                         : nullptr;
      if (member == nullptr) continue;
      // Search never box-tests members of the reference class, so the region passes through
      // unchanged.
      const TDoubleRect box = membersAreReference ? within : Intersection(within, BoxOf(*member));
      // The walk can never enter this member at any point, so leaving it out changes no result.
      if (!HoldsPoints(box)) continue;
      if (membersAreFrames) {
        // A shape is hit only inside its own box.
        TGeometry* shape = member->GetGeometry();
        if (shape == nullptr) continue;
        const TDoubleRect hit = Intersection(box, BoxOf(*shape));
        // Records are pushed in walk order, which SearchIndex's skipping relies on.
        if (HoldsPoints(hit)) records.push_back({hit, member, member->liveHandle(), 0});
        continue;
      }
      // At a point inside this box, Search returns null from the whole unit instead of moving on
      // to the next member.
      if (!member->isInstanceOf(Tgis_ItemsForestUnit::staticClass())) {
        stops.push_back(records.size());
        records.push_back({box, nullptr, 0, 0});
        continue;
      }
      Collect(*static_cast<Tgis_ItemsForestUnit*>(member), box);
    }
    // Example: if a stop is record 5 and the unit's frames become records 6 and 7, records.size()
    // is 8 here, so record 5 gets skipTo 8 and hides 6 and 7.
    for (size_t stop : stops) records[stop].skipTo = static_cast<uint32_t>(records.size());
  }

  void BuildGrid() {
    // With no records the grid stays empty; SearchIndex checks records.empty() before touching
    // start.
    if (records.empty()) return;
    TDoubleRect bounds{kEverywhere, kEverywhere, -kEverywhere, -kEverywhere};
    for (const Record& r : records) {
      bounds.MinX = std::min(bounds.MinX, r.box.MinX);
      bounds.MinY = std::min(bounds.MinY, r.box.MinY);
      bounds.MaxX = std::max(bounds.MaxX, r.box.MaxX);
      bounds.MaxY = std::max(bounds.MaxY, r.box.MaxY);
    }
    const double width = bounds.MaxX - bounds.MinX;
    const double height = bounds.MaxY - bounds.MinY;
    // About one record a cell; boxes of odd sizes (or none at all) fall
    // back to one cell, which is the plain list.
    const int side = std::clamp(
        static_cast<int>(std::ceil(std::sqrt(static_cast<double>(records.size())))), 1, 4096);
    // A stop carrying the unbounded reference box spans about 2e300, which is past the 1e15 limit,
    // so everything goes into one cell.
    const bool gridded = std::isfinite(width) && std::isfinite(height) && width > 0.0 &&
                         height > 0.0 && width < 1e15 && height < 1e15;
    columns = gridded ? side : 1;
    rows = gridded ? side : 1;
    minX = bounds.MinX;
    minY = bounds.MinY;
    cellWidth = gridded ? width / columns : 1.0;
    cellHeight = gridded ? height / rows : 1.0;
    std::vector<std::vector<uint32_t>> lists(static_cast<size_t>(columns) * rows);
    for (size_t i = 0; i < records.size(); ++i) {
      const TDoubleRect& b = records[i].box;
      const int c0 = Column(std::max(b.MinX, minX));
      const int c1 = Column(std::min(b.MaxX, bounds.MaxX));
      const int r0 = Row(std::max(b.MinY, minY));
      const int r1 = Row(std::min(b.MaxY, bounds.MaxY));
      // A record is listed in every cell its box reaches; because i rises, each cell's list stays
      // in walk order.
      for (int row = r0; row <= r1; ++row) {
        for (int column = c0; column <= c1; ++column)
          lists[static_cast<size_t>(row) * columns + column].push_back(static_cast<uint32_t>(i));
      }
    }
    start.reserve(lists.size() + 1);
    start.push_back(0);
    // Flattens the per-cell lists into one array; cell c then spans cells[start[c]] up to
    // cells[start[c + 1]].
    for (const auto& list : lists) {
      cells.insert(cells.end(), list.begin(), list.end());
      start.push_back(static_cast<uint32_t>(cells.size()));
    }
    // Together with minX and minY, these let SearchIndex reject points outside every record box
    // before computing a cell.
    maxX = bounds.MaxX;
    maxY = bounds.MaxY;
  }

  // Example: minX 0, cellWidth 25, x 60 gives column 2; x equal to maxX gives columns, which the
  // clamp brings back to columns - 1.
  int Column(double x) const {
    if (columns <= 1) return 0;
    return std::clamp(static_cast<int>((x - minX) / cellWidth), 0, columns - 1);
  }
  int Row(double y) const {
    if (rows <= 1) return 0;
    return std::clamp(static_cast<int>((y - minY) / cellHeight), 0, rows - 1);
  }

  double maxX = 0.0;
  double maxY = 0.0;
};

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
  FIndex.reset();
  SetActualFrame(nullptr);
}

bool TForestModelSelector::BuildIndex() {
  // Dropped first, so any early return leaves no index and DoIt walks the hierarchy.
  FIndex.reset();
  Tgis_ForestModel* model = GetForestModel();
  if (model == nullptr || FFrameClass == nullptr) return false;
  // Units of a reference class with members are reported as the walk
  // passes them; the index passes none.
  if (FReferenceFrameClass != nullptr &&
      FReferenceFrameClass->inheritsFrom(Tgis_ItemsForestUnit::staticClass()))
    return false;
  auto index = std::make_shared<FrameIndex>();
  index->model = model;
  index->frameClass = FFrameClass;
  index->referenceClass = FReferenceFrameClass;
  // Top-level units are treated as in DoIt: units of the reference class are not bounded by their
  // own box.
  const TDoubleRect everywhere{-kEverywhere, -kEverywhere, kEverywhere, kEverywhere};
  for (TElement* child : model->Elements()) {
    if (child == nullptr || !child->isInstanceOf(Tgis_ItemsForestUnit::staticClass())) continue;
    auto* unit = static_cast<Tgis_ItemsForestUnit*>(child);
    index->Collect(*unit, &unit->classInfo() == FReferenceFrameClass
                              ? everywhere
                              : Intersection(everywhere, BoxOf(*unit)));
  }
  // Record positions and skipTo are stored as uint32_t.
  if (index->records.size() >= UINT32_MAX) return false;
  index->BuildGrid();
  FIndex = std::move(index);
  return true;
}

void TForestModelSelector::DropIndex() {
  FIndex.reset();
}

// The index keeps the classes it was built with, so changing a class name afterwards makes it
// unused rather than wrong.
const TForestModelSelector::FrameIndex* TForestModelSelector::UsableIndex(
    const Tgis_ForestModel* model) const {
  const FrameIndex* index = FIndex.get();
  if (index == nullptr || index->model != model || index->frameClass != FFrameClass ||
      index->referenceClass != FReferenceFrameClass)
    return nullptr;
  return index;
}

Tgis_ForestUnit* TForestModelSelector::SearchIndex(const FrameIndex& index, double x,
                                                   double y) const {
  if (index.records.empty() ||
      !(x >= index.minX && x <= index.maxX && y >= index.minY && y <= index.maxY))
    return nullptr;
  const size_t cell = static_cast<size_t>(index.Row(y)) * index.columns + index.Column(x);
  // Cell lists are in walk order, so once a stop holding the point is passed, every record before
  // its skipTo belongs to a unit the walk has already left.
  uint32_t skipTo = 0;
  for (uint32_t k = index.start[cell]; k < index.start[cell + 1]; ++k) {
    const uint32_t i = index.cells[k];
    if (i < skipTo) continue;
    const FrameIndex::Record& record = index.records[i];
    if (!Contains(record.box, x, y)) continue;
    if (record.frame == nullptr) {
      skipTo = std::max(skipTo, record.skipTo);
      continue;
    }
    // Still alive: its handle still names it.
    if (resolveLiveHandle(record.handle) != record.frame) continue;
    // The exact shape test runs only after the cheaper box test and the liveness check.
    if (record.frame->IsHitByXY(x, y, 0.0)) return record.frame;
  }
  return nullptr;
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
  // Setting the result also publishes it as the tool's output.
  FActualFrame = unit;
  SetOutput(unit);
}

// Clears LS, which clears Oddeleni, and so on down to Skupina, so setting LHC resets all five
// lower cursors.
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

// When DoIt returns early (busy, no model, no frame class), the previous ActualFrame is what comes
// back.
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
  // Cleared before searching so that a miss leaves null.
  SetActualFrame(nullptr);
  // The index never sets the reference frame, so after an indexed search it stays null.
  FActualReferenceFrame = nullptr;
  if (const FrameIndex* index = UsableIndex(model)) {
    if (Tgis_ForestUnit* hit = SearchIndex(*index, x, y)) SetActualFrame(hit);
    return;
  }
  for (TElement* child : model->Elements()) {
    auto* unit = dynamic_cast<Tgis_ItemsForestUnit*>(child);
    if (unit == nullptr) continue;
    // Mirrors Search: units of the reference class are entered without testing their box.
    if (&unit->classInfo() != FReferenceFrameClass && !BoxContains(*unit, x, y)) continue;
    if (Tgis_ForestUnit* hit = Search(*unit)) {
      SetActualFrame(hit);
      return;
    }
  }
  // Search may have set it on a unit it entered without finding anything, so a miss clears it
  // again.
  FActualReferenceFrame = nullptr;
}

// Depth-first in member order, returning the first hit. Entering a reference-class unit records
// it, and deeper reference-class units overwrite the record.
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
    // Leaves this unit entirely; the caller goes on with its next member, which the index models
    // with stop records.
    if (items == nullptr) return nullptr;
    if (Tgis_ForestUnit* hit = Search(*items)) return hit;
  }
  return nullptr;
}

VELMO_DEFINE_CLASS(TFrameSelector, "e_LHCModel", b) {
  // X and Y read and write the fields directly; FindAt sets the same fields before searching.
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
