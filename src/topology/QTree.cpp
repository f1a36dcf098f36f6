/*
 * A quadtree of squares with integer corners that indexes elements by their boxes, plus a
 * midpoint-split tree of line ends and two tools that fill and search the quadtree. A leaf lists
 * elements and keeps boxes_, a copy of their boxes in step with its list; an inner cell lists four
 * sub-cells, place k shifted by half the width in x when bit 0 is set and in y when bit 1 is set.
 * AddRectElement and Extend push an element down into every leaf its box meets, and they split a
 * full leaf. ExtendQuad grows a root so that the old square becomes a descendant. TQTreeWalker
 * answers rectangle queries by walking the cells directly or, after repeated queries at a root,
 * through a flat QueryIndex that is rebuilt whenever the shared generation counter has moved on.
 */
#include "topology/QTree.h"

#include "framework/ClassBuilder.h"
#include "framework/Message.h"
#include "geometry/PlaneAlgorithms.h"
#include "platform/Services.h"
#include "topology/ClassCast.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <limits>
#include <span>
#include <stdexcept>
#include <typeinfo>

namespace velmo {

namespace {

// True when v fits an int32_t. Corners, the width and the far edges min+width are all checked this
// way before any of them is stored, so a stored square's far edge also fits in int32_t.
bool FitsInt32(int64_t v) {
  return v >= std::numeric_limits<int32_t>::min() && v <= std::numeric_limits<int32_t>::max();
}

// Rounds to the nearest integer, with halves going away from zero, so 2.5 gives 3. NaN, infinities
// and anything outside int32_t give 0 instead of an undefined cast; 3e9 gives 0.
int32_t ToInt32(double v) {
  if (!std::isfinite(v)) return 0;
  const double r = std::round(v);
  if (r < std::numeric_limits<int32_t>::min() || r > std::numeric_limits<int32_t>::max()) return 0;
  return static_cast<int32_t>(r);
}

// The text of every runtime_error thrown when a square cannot be set or grown.
const QString kExtendError = QStringLiteral("Chyba při rozšiřování QTree");

}  // namespace

// ---- TQTree -----------------------------------------------------------------

int TQTree::MaxCountInCell() {
  // A leaf splits only once its count goes above this value (see AddRectElement); the base class
  // returns the field exactly as stored.
  return FMaxLeafCount;
}

// A hook that subclasses override to choose their own overlap test; the base forwards to
// AddDirectly.
bool TQTree::AddDirectlyEx(TElement* element) {
  return AddDirectly(element);
}

// Lists the element in this cell only, and only when it gives a rectangle that meets the square.
// No split and no descent happen here.
bool TQTree::AddDirectly(TElement* element) {
  TDoubleRect r;
  if (!GiveElementRectangle(element, r) || !IsOverRectangle(r)) return false;
  List(element, r);
  return true;
}

// Appends the element together with its box, so that boxes_[i] belongs to Elements()[i]. If the
// boxes were out of step, they are rebuilt before the new pair is appended.
void TQTree::List(TElement* element, const TDoubleRect& rect) {
  // A cell listed as an element would turn the leaf into an inner cell.
  if (element == nullptr || ClassCast<TQTree>(element) != nullptr) return;
  const auto items = Elements();
  if (!boxesValid_ || boxes_.size() != items.size()) {
    // Someone else changed the list: take the boxes afresh. An element the
    // tree does not index gets a box that meets nothing.
    boxes_.clear();
    for (TElement* e : items) {
      TDoubleRect r{1, 1, 0, 0};
      if (e == nullptr || !GiveElementRectangle(e, r)) r = {1, 1, 0, 0};
      boxes_.push_back({e, r});
    }
    boxesValid_ = true;
  }
  // The base AddElement is called rather than this class's AddElement, whose ListChanged would
  // mark the freshly rebuilt boxes invalid.
  TRectEntity::AddElement(element);
  boxes_.push_back({element, rect});
  Changed();
}

// An addition made from outside brings no box with it, so the boxes and the cached sub-cells are
// dropped.
void TQTree::AddElement(TElement* element) {
  ListChanged();
  TRectEntity::AddElement(element);
}
void TQTree::InsertElement(int index, TElement* element) {
  ListChanged();
  TRectEntity::InsertElement(index, element);
}
// Goes through Removing so that a leaf losing one known item can keep the boxes of the rest.
void TQTree::RemoveElement(TElement* element) {
  Removing(IndexOf(element), element, [&] { TRectEntity::RemoveElement(element); });
}
// The element is looked up before removal so Removing can check that the box at this place was its
// box. An index out of range gives null, and the boxes are then dropped whenever the count
// changes.
void TQTree::RemoveElementIndex(int index) {
  const auto items = Elements();
  TElement* element = index >= 0 && static_cast<size_t>(index) < items.size()
                          ? items[static_cast<size_t>(index)]
                          : nullptr;
  Removing(index, element, [&] { TRectEntity::RemoveElementIndex(index); });
}
void TQTree::FreeElement(TElement* element) {
  Removing(IndexOf(element), element, [&] { TRectEntity::FreeElement(element); });
}
void TQTree::FreeElementIndex(int index) {
  const auto items = Elements();
  TElement* element = index >= 0 && static_cast<size_t>(index) < items.size()
                          ? items[static_cast<size_t>(index)]
                          : nullptr;
  Removing(index, element, [&] { TRectEntity::FreeElementIndex(index); });
}

// Runs the base removal and then fixes boxes_. The boxes were in step before and exactly one item
// left from place at, and that place's box belonged to element: only that box is erased. A leaf of
// 5 items losing place 2 keeps 4 boxes in step. Any other change in count drops the boxes; a
// removal that took nothing keeps them.
template <class F>
void TQTree::Removing(int at, const TElement* element, F&& remove) {
  // A leaf losing one item (a line destroyed while listed) keeps the boxes
  // of the others instead of asking every element for its box again.
  const size_t before = Elements().size();
  // The sub-cell cache is cleared before the removal, so a removed cell can never again be
  // recognised by pointer in IsLeafOf or SubCellOf.
  subCells_ = {};
  Changed();
  remove();
  const size_t after = Elements().size();
  if (!boxesValid_ || boxes_.size() != before) {
    boxesValid_ = false;
  } else if (after + 1 == before && at >= 0 && static_cast<size_t>(at) < before &&
             boxes_[static_cast<size_t>(at)].element == element) {
    boxes_.erase(boxes_.begin() + at);
  } else if (after != before) {
    boxesValid_ = false;
  }
}
// Replacing a slot changes which element sits at an index, so neither the boxes nor the cached
// sub-cells can be trusted after it.
void TQTree::Put(int index, TElement* element) {
  ListChanged();
  TRectEntity::Put(index, element);
}
// Drops every cache that depends on the list: the boxes and the remembered sub-cells.
void TQTree::ListChanged() {
  boxesValid_ = false;
  subCells_ = {};
  Changed();
}

// The boxes count as valid afterwards only if the list really ended up empty; a base that kept
// items leaves them marked out of step.
void TQTree::FreeAll() {
  subCells_ = {};
  Changed();
  TRectEntity::FreeAll();
  boxes_.clear();
  boxesValid_ = Elements().empty();
}

// A closed overlap test on the element's own rectangle, so touching edges count as meeting.
// Elements that are no TRectEntity never meet anything.
bool TQTree::ElementIsOverRectangle(TElement* element, const TDoubleRect& rect) {
  auto* e = ClassCast<TRectEntity>(element);
  if (e == nullptr) return false;
  const TRectangle* r = e->GetRect();
  return !(r->MinX() > rect.MaxX || r->MaxX() < rect.MinX || r->MinY() > rect.MaxY ||
           r->MaxY() < rect.MinY);
}

// The message carries the element in FData. It is added inside the current square without growing
// it, and the message counts as handled only when the element gives a rectangle.
void TQTree::on_tm_DivideGeometry(TVelmoMessage& message, bool& handled) {
  TElement* part = message.FData.get();
  TDoubleRect r;
  if (part == nullptr || !GiveElementRectangle(part, r)) return;
  AddRectElement(part, r);
  handled = true;
}

// The base class gets the message first; tm_DivideGeometry is taken here only if the base left it
// unhandled.
void TQTree::HandleMessage(TVelmoMessage& message, bool& handled) {
  TRectEntity::HandleMessage(message, handled);
  if (!handled && message.FMessage == tm_DivideGeometry) on_tm_DivideGeometry(message, handled);
}

// The entity's rectangle mirrors the integer square. The far edges are summed in double, so
// min+width cannot overflow int32.
void TQTree::SyncRect() {
  TRectangle* r = GetRect();
  r->SetMinX(FQXMin);
  r->SetMinY(FQYMin);
  r->SetMaxX(static_cast<double>(FQXMin) + FQWidth);
  r->SetMaxY(static_cast<double>(FQYMin) + FQWidth);
  Changed();
}

// Sets the corner alone and resyncs the rectangle. Sub-cells and listed elements are neither moved
// nor re-checked, and the same holds for the two setters below.
void TQTree::SetQXMin(int32_t x) {
  FQXMin = x;
  SyncRect();
}

void TQTree::SetQYMin(int32_t y) {
  FQYMin = y;
  SyncRect();
}

void TQTree::SetQWidth(int32_t width) {
  FQWidth = width;
  SyncRect();
}

// The value goes through ToInt32, so a NaN or out-of-range minimum sets the corner to 0.
void TQTree::SetMinX(double v) {
  SetQXMin(ToInt32(v));
}

void TQTree::SetMinY(double v) {
  SetQYMin(ToInt32(v));
}

// Takes the normalised square that VratNormCtverec gives for the rectangle. If any part of it
// would leave int32, it returns false and leaves the tree unchanged.
bool TQTree::SetForRectangle(double xmin, double ymin, double xmax, double ymax) {
  const TNormSquare sq = VratNormCtverec(xmin, ymin, xmax, ymax);
  if (!FitsInt32(sq.QXmin) || !FitsInt32(sq.QYmin) || !FitsInt32(sq.Hrana) ||
      !FitsInt32(sq.QXmin + sq.Hrana) || !FitsInt32(sq.QYmin + sq.Hrana)) {
    return false;
  }
  FQXMin = static_cast<int32_t>(sq.QXmin);
  FQYMin = static_cast<int32_t>(sq.QYmin);
  FQWidth = static_cast<int32_t>(sq.Hrana);
  SyncRect();
  return true;
}

// Grows the square to cover the rectangle and keeps everything already in it. The old square must
// turn up unchanged as a chain of sub-cells of the new one, and the old children are hung at the
// end of that chain. Every failure throws kExtendError.
void TQTree::ExtendQuad(double xmin, double ymin, double xmax, double ymax) {
  const TDoubleRect wanted{std::min(xmin, xmax), std::min(ymin, ymax), std::max(xmin, xmax),
                           std::max(ymin, ymax)};
  // A rectangle already inside the square changes nothing.
  if (RectangleIsIn(wanted)) return;
  // A square of no width holds nothing worth keeping, so it is simply set for the rectangle.
  if (FQWidth <= 0) {
    if (!SetForRectangle(wanted.MinX, wanted.MinY, wanted.MaxX, wanted.MaxY))
      throw std::runtime_error(kExtendError.toStdString());
    return;
  }
  const TNormExtension ex = VratNormRozsireni2D(FQXMin, FQWidth, wanted.MinX, wanted.MaxX);
  const TNormExtension ey = VratNormRozsireni2D(FQYMin, FQWidth, wanted.MinY, wanted.MaxY);
  // Cells are squares, so both axes take the larger of the two widths and keep their own minimum.
  const int64_t width = std::max(ex.Qwidth, ey.Qwidth);
  if (!FitsInt32(ex.Qmin) || !FitsInt32(ey.Qmin) || !FitsInt32(width) ||
      !FitsInt32(ex.Qmin + width) || !FitsInt32(ey.Qmin + width)) {
    throw std::runtime_error(kExtendError.toStdString());
  }
  const int64_t oldX = FQXMin;
  const int64_t oldY = FQYMin;
  const int64_t oldW = FQWidth;
  // A leaf has no cells to rebuild, so a root leaf just takes the new square and its listed
  // elements stay where they are.
  if (IsLeaf()) {
    // A leaf below the root keeps its square: its parent fixed it.
    if (FLevel != 0) return;
    FQXMin = static_cast<int32_t>(ex.Qmin);
    FQYMin = static_cast<int32_t>(ey.Qmin);
    FQWidth = static_cast<int32_t>(width);
    SyncRect();
    return;
  }
  // Find the chain of quadrants down to the old square before anything
  // changes, so a failure leaves the tree as it was.
  std::vector<int> path;
  {
    int64_t qx = ex.Qmin;
    int64_t qy = ey.Qmin;
    int64_t w = width;
    // Halves the new square down to the old width, and at each level picks the quadrant that
    // wholly holds the old square. With a new square (0,0,8) and an old one (4,0,2): at h=4, k=1
    // at (4,0) holds it; at h=2, k=0 at (4,0) holds it. The path is [1,0] and the loop ends at
    // (4,0,2).
    while (w > oldW) {
      const int64_t h = w / 2;
      int picked = -1;
      for (int k = 0; k < 4 && picked < 0; ++k) {
        const int64_t cx = qx + (k & 1) * h;
        const int64_t cy = qy + ((k >> 1) & 1) * h;
        if (oldX >= cx && oldY >= cy && oldX + oldW <= cx + h && oldY + oldW <= cy + h && h >= oldW)
          picked = k;
      }
      if (picked < 0 || h <= 0) throw std::runtime_error(kExtendError.toStdString());
      path.push_back(picked);
      qx += (picked & 1) * h;
      qy += ((picked >> 1) & 1) * h;
      w = h;
    }
    // The chain has to land exactly on the old square, or the old children could not keep their
    // own squares under it.
    if (qx != oldX || qy != oldY || w != oldW) throw std::runtime_error(kExtendError.toStdString());
  }
  // Detach the old children: the list only unlinks them, and they are
  // re-listed below before anything could free them.
  std::vector<TElement*> old(Elements().begin(), Elements().end());
  for (TElement* child : old) RemoveElement(child);
  FQXMin = static_cast<int32_t>(ex.Qmin);
  FQYMin = static_cast<int32_t>(ey.Qmin);
  FQWidth = static_cast<int32_t>(width);
  SyncRect();
  TQTree* current = this;
  // At each level four fresh cells are made and listed, and the walk descends into the one on the
  // path.
  for (int picked : path) {
    auto cells = current->CreateSubQTrees();
    TQTree* next = cells[static_cast<size_t>(picked)].get();
    for (auto& c : cells) current->AddElement(c.release());
    current = next;
  }
  // The deepest new cell has the old square, so the old children keep the places and squares that
  // SubCellOf checks them against.
  for (TElement* child : old) current->AddElement(child);
}

// Makes four cells of this object's own class, each half the width, one level deeper, with the
// same leaf limit and sharing the generation counter. A parent (10,20,8) gives (10,20), (14,20),
// (10,24) and (14,24), all of width 4. The cells are not listed: the caller does that.
std::array<Owned<TQTree>, 4> TQTree::CreateSubQTrees() {
  std::array<Owned<TQTree>, 4> cells;
  const int32_t h = FQWidth / 2;
  for (int k = 0; k < 4; ++k) {
    // The class of a cell is always a cell class; only an abstract one
    // creates nothing.
    cells[static_cast<size_t>(k)].reset(dynamic_cast<TQTree*>(classInfo().create()));
    TQTree* cell = cells[static_cast<size_t>(k)].get();
    if (cell == nullptr) throw std::runtime_error("TQTree: cells of this class cannot be created");
    cell->FLevel = FLevel + 1;
    cell->FMaxLeafCount = FMaxLeafCount;
    cell->generation_ = generation_;
    cell->FQXMin = FQXMin + (k & 1) * h;
    cell->FQYMin = FQYMin + ((k >> 1) & 1) * h;
    cell->FQWidth = h;
    cell->SyncRect();
  }
  return cells;
}

// Adds without growing the square; an element whose box misses the square, or that gives no box,
// is silently left out.
void TQTree::Add(TElement* element) {
  TDoubleRect r;
  if (GiveElementRectangle(element, r)) AddRectElement(element, r);
}

// Grows the square first (a square of width 0 is set from scratch) and adds the element only if
// that worked, since a failure throws before AddRectElement runs.
void TQTree::Extend(TElement* element) {
  TDoubleRect r;
  if (!GiveElementRectangle(element, r)) return;
  if (FQWidth == 0) {
    if (!SetForRectangle(r.MinX, r.MinY, r.MaxX, r.MaxY))
      throw std::runtime_error(kExtendError.toStdString());
  } else {
    ExtendQuad(r.MinX, r.MinY, r.MaxX, r.MaxY);
  }
  AddRectElement(element, r);
}

// Recursive: the element lands in every leaf its box meets, so one element can be listed in
// several leaves.
void TQTree::AddRectElement(TElement* element, const TDoubleRect& rect) {
  if (!IsOverRectangle(rect)) return;
  if (IsLeaf()) {
    AddDirectlyEx(element);
    // A leaf splits when it goes above the limit and its width is at least 2, so each half keeps a
    // width of at least 1. With a limit of 64, the 65th element splits the leaf.
    if (FQWidth >= 2 && static_cast<int>(Elements().size()) > MaxCountInCell())
      MakeNewQTreeAndMove();
    return;
  }
  for (int k = 0; k < 4; ++k) {
    TQTree* cell = SubCell(k);
    if (cell == nullptr) continue;
    try {
      cell->AddRectElement(element, rect);
    } catch (const std::exception&) {  // NOLINT(bugprone-empty-catch)
      // One child failing does not keep the element from the others.
    }
  }
}

// Each listed element is offered to all four new cells through AddDirectlyEx, which keeps it where
// it meets. AddDirectlyEx never splits, so a new cell may hold more than the limit until the next
// add reaches it. The list is then emptied and the four cells take its place, which makes this
// cell inner.
void TQTree::MakeNewQTreeAndMove() {
  auto cells = CreateSubQTrees();
  const std::vector<TElement*> items(Elements().begin(), Elements().end());
  for (TElement* e : items) {
    for (auto& c : cells) c->AddDirectlyEx(e);
  }
  FreeAll();
  for (auto& c : cells) AddElement(c.release());
}

// Closed containment: a rectangle lying on the square's edge is inside.
bool TQTree::RectangleIsIn(const TDoubleRect& r) const {
  const double x0 = FQXMin;
  const double y0 = FQYMin;
  return r.MinX >= x0 && r.MaxX <= x0 + FQWidth && r.MinY >= y0 && r.MaxY <= y0 + FQWidth;
}

// Half-open on each axis, (x0, x0+w]. A point on an edge shared by two neighbours belongs to only
// one of them: with x0=0 and w=4, x=4 is in and x=0 is not.
bool TQTree::XYIsIn(double x, double y) const {
  const double x0 = FQXMin;
  const double y0 = FQYMin;
  return x0 < x && x <= x0 + FQWidth && y0 < y && y <= y0 + FQWidth;
}

// Computed in int64, so qx+w and the far edges cannot overflow.
bool TQTree::IsIn(int64_t qx, int64_t qy, int64_t w) const {
  return FQWidth >= w && qx >= FQXMin && qy >= FQYMin && qx + w <= int64_t{FQXMin} + FQWidth &&
         qy + w <= int64_t{FQYMin} + FQWidth;
}

bool TQTree::IsLeaf() const {
  return IsLeafOf(Elements());
}

// Decided from the first item only. An empty list is a leaf. The cached first sub-cell and the
// first cached box give quick answers; after that, an item of this exact class means inner, and
// otherwise the cell is a leaf unless the item casts to TQTree.
bool TQTree::IsLeafOf(std::span<TElement* const> items) const {
  if (items.empty()) return true;
  const TElement* first = items.front();
  // Quick answers for the usual cases: a cell of this class, or an element
  // this leaf listed itself (never a cell).
  if (first == subCells_[0]) return false;
  if (boxesValid_ && !boxes_.empty() && boxes_.front().element == first) return true;
  if (&first->classInfo() == &classInfo()) return false;
  return ClassCast<TQTree>(const_cast<TElement*>(first)) == nullptr;
}

TQTree* TQTree::SubCell(int index) const {
  return SubCellOf(Elements(), index);
}

// The item at place index counts as a sub-cell only if it is a TQTree of half the width at that
// quadrant's corner: for a parent (0,0,8), place 3 needs (4,4,4). An accepted item is cached in
// subCells_, so later calls answer with a pointer comparison.
TQTree* TQTree::SubCellOf(std::span<TElement* const> items, int index) const {
  if (index < 0 || index >= 4 || static_cast<size_t>(index) >= items.size()) return nullptr;
  TElement* item = items[static_cast<size_t>(index)];
  if (item == subCells_[static_cast<size_t>(index)]) return static_cast<TQTree*>(item);
  TQTree* cell =
      &item->classInfo() == &classInfo() ? static_cast<TQTree*>(item) : ClassCast<TQTree>(item);
  if (cell == nullptr) return nullptr;
  const int32_t h = FQWidth / 2;
  if (h < 1 || cell->FQWidth != h) return nullptr;
  if (cell->FQXMin != FQXMin + (index & 1) * h || cell->FQYMin != FQYMin + ((index >> 1) & 1) * h)
    return nullptr;
  subCells_[static_cast<size_t>(index)] = item;
  return cell;
}

// Depth-first in place order. Items of an inner cell that are no sub-cell are never reached.
template <class F>
void TQTree::ForEachLeaf(F&& f) {
  if (IsLeaf()) {
    f(*this);
    return;
  }
  for (int k = 0; k < 4; ++k) {
    if (TQTree* cell = SubCell(k)) cell->ForEachLeaf(f);
  }
}

// Only the leaves are emptied; the inner structure and the squares stay as they are.
void TQTree::Empty() {
  ForEachLeaf([](TQTree& leaf) { leaf.FreeAll(); });
}

// Summed in int64 and capped at INT32_MAX. An element listed in several leaves is counted once for
// each of them.
int32_t TQTree::GetElements_Count() {
  int64_t n = 0;
  ForEachLeaf([&n](TQTree& leaf) { n += static_cast<int64_t>(leaf.Elements().size()); });
  return static_cast<int32_t>(std::min<int64_t>(n, std::numeric_limits<int32_t>::max()));
}

int32_t TQTree::GetLeavesCount() {
  int32_t n = 0;
  ForEachLeaf([&n](TQTree&) { ++n; });
  return n;
}

// True when some leaf's square meets r, whether or not that leaf holds anything.
bool TQTree::HasLeafOverRectangle(const TDoubleRect& r) {
  bool found = false;
  ForEachLeaf([&](TQTree& leaf) { found = found || leaf.IsOverRectangle(r); });
  return found;
}

// A plain walker with no tolerance; the call counts as a query toward building the index.
bool TQTree::HasElementOverRectangle(const TDoubleRect& r) {
  TQTreeWalker walker;
  return walker.GetFirstElementForRectangle(this, r.MinX, r.MinY, r.MaxX, r.MaxY, 0.0) != nullptr;
}

// The union of the cached boxes of all leaves. It fails when any leaf's boxes are out of step or
// any box is reversed or NaN.
bool TQTree::KeptBounds(TDoubleRect& bounds) {
  constexpr double inf = std::numeric_limits<double>::infinity();
  TDoubleRect u{inf, inf, -inf, -inf};
  bool kept = true;
  ForEachLeaf([&](TQTree& leaf) {
    const auto items = leaf.Elements();
    if (!leaf.boxesValid_ || leaf.boxes_.size() != items.size()) {
      kept = false;
      return;
    }
    for (size_t i = 0; i < items.size() && kept; ++i) {
      const TDoubleRect& b = leaf.boxes_[i].box;
      // Only plain boxes make a plain bound; reversed or NaN ones meet
      // queries no bound could tell.
      kept = leaf.boxes_[i].element == items[i] && b.MinX <= b.MaxX && b.MinY <= b.MaxY;
      u.MinX = std::min(u.MinX, b.MinX);
      u.MinY = std::min(u.MinY, b.MinY);
      u.MaxX = std::max(u.MaxX, b.MaxX);
      u.MaxY = std::max(u.MaxY, b.MaxY);
    }
  });
  // !(MinX <= MaxX) also catches a tree without boxes, where the union stays at +inf and -inf.
  if (!kept || !(u.MinX <= u.MaxX)) return false;
  bounds = u;
  return true;
}

// The first owner that is a cell is taken as the parent, and selfIndex is this cell's place in its
// list. A root gives null and -1.
TQTree* TQTree::GetPaterAndSelfIndex(int& selfIndex) {
  selfIndex = -1;
  for (int i = 0; i < GetOwnersCount(); ++i) {
    if (auto* cell = ClassCast<TQTree>(GetOwnerEntity(i))) {
      selfIndex = cell->IndexOf(this);
      return cell;
    }
  }
  return nullptr;
}

// ---- TRectEntityQTree ---------------------------------------------------------

int TRectEntityQTree::MaxCountInCell() {
  // A limit of 0 or less means the default of 64.
  return FMaxLeafCount > 0 ? FMaxLeafCount : 64;
}

// Every TRectEntity gives its own double rectangle; other elements and cells give none and are
// never indexed.
bool TRectEntityQTree::GiveElementRectangle(TElement* element, TDoubleRect& rect) {
  // Cells are never indexed: a cell in a leaf would make it look inner.
  auto* e = ClassCast<TRectEntity>(element);
  if (e == nullptr || ClassCast<TQTree>(element) != nullptr) return false;
  rect = e->GetDoubleRect();
  return true;
}

// Uses the element's own IsOverRegionEx against the square instead of plain box overlap, and lists
// it with its current rectangle.
bool TRectEntityQTree::AddDirectlyEx(TElement* element) {
  auto* e = ClassCast<TRectEntity>(element);
  if (e == nullptr || ClassCast<TQTree>(element) != nullptr) return false;
  const double x0 = GetQXMin();
  const double y0 = GetQYMin();
  if (!e->IsOverRegionEx(x0, y0, x0 + FQWidth, y0 + FQWidth)) return false;
  List(element, e->GetDoubleRect());
  return true;
}

// The write-only NextRectEntity property lands here: each assignment grows the tree as needed and
// adds the entity.
void TRectEntityQTree::SetNextRectEntity(TRectEntity* element) {
  if (element != nullptr) Extend(element);
}

// ---- the query index ------------------------------------------------------------

const TQTree::QueryIndex* TQTree::IndexForQuery() {
  // The counter is made on the first query if no cell has shared one yet.
  if (!generation_) generation_ = std::make_shared<uint64_t>(1);
  const uint64_t now = *generation_;
  if (index_ && index_->builtAt == now) return index_.get();
  if (queriedAt_ != now) {
    queriedAt_ = now;
    queries_ = 0;
  }
  if (queries_ < kQueriesBeforeIndex) {
    ++queries_;
    return nullptr;
  }
  // The old index is dropped first, so a failed build leaves none behind.
  index_.reset();
  // Only a root is indexed: the counter it shares is the whole tree's.
  int self = -1;
  auto index = std::make_unique<QueryIndex>();
  // A cell with a parent gets no index of its own, and a failure anywhere in the tree makes the
  // whole build fail.
  if (GetPaterAndSelfIndex(self) != nullptr || IndexCell(*index, 0, generation_) == kFailed) {
    queries_ = std::numeric_limits<int>::min();
    return nullptr;
  }
  // Adopting the counter changed nothing the index depends on.
  index->builtAt = *generation_;
  queriedAt_ = index->builtAt;
  index_ = std::move(index);
  return index_.get();
}

// Flattens the tree in preorder. Each node records its square and whether it is a leaf. A leaf
// copies its boxes and elements into the shared arrays; an inner node keeps, for each place, the
// node to enter and that node's square.
int32_t TQTree::IndexCell(QueryIndex& index, int depth,
                          const std::shared_ptr<uint64_t>& generation) {
  // A cell listed twice could hang in another tree that would not see its
  // changes.
  if (depth > 0 && GetOwnersCount() != 1) return kFailed;
  // Every indexed cell adopts the root's counter, so the whole tree shares one generation.
  generation_ = generation;
  const auto items = Elements();
  const auto self = static_cast<int32_t>(index.nodes.size());
  IndexNode node{};
  node.cell = this;
  node.x0 = FQXMin;
  node.y0 = FQYMin;
  node.x1 = static_cast<double>(FQXMin) + FQWidth;
  node.y1 = static_cast<double>(FQYMin) + FQWidth;
  node.child = {kNoNode, kNoNode, kNoNode, kNoNode};
  node.grid = kNoGrid;
  node.leaf = IsLeafOf(items);
  index.nodes.push_back(node);
  if (node.leaf) {
    // A copied entry is trusted only for an element that tells this leaf
    // when it goes (its owners list the leaf): any other element makes the
    // leaf be walked as it is.
    const bool kept = boxesValid_ && boxes_.size() == items.size();
    IndexNode& n = index.nodes[static_cast<size_t>(self)];
    n.begin = static_cast<uint32_t>(index.boxes.size());
    n.count = static_cast<uint32_t>(items.size());
    for (size_t i = 0; i < items.size(); ++i) {
      TElement* e = items[i];
      if (!kept || boxes_[i].element != e || (e != nullptr && !e->IsMyOwner(this))) {
        n.live = true;
        // Entries this leaf had already copied are cut back off, so the arrays stay contiguous for
        // the begin offsets of later leaves.
        index.boxes.resize(n.begin);
        index.elements.resize(n.begin);
        break;
      }
      index.boxes.push_back(boxes_[i].box);
      index.elements.push_back(e);
    }
    // Only a copied leaf can get a grid; a live leaf is scanned through its own list.
    if (!n.live) index.AddGrid(n);
    return self;
  }
  // Stops at the walker's stack depth, so walking the index never needs more stack than the walker
  // has.
  if (depth >= TQTreeWalker::kMaxDepth) return self;
  for (int k = 0; k < 4; ++k) {
    TQTree* cell = SubCellOf(items, k);
    if (cell == nullptr) continue;
    const int32_t child = cell->IndexCell(index, depth + 1, generation);
    if (child == kFailed) return kFailed;
    // The node entered may be a deeper descendant. n is fetched again because pushing nodes in the
    // recursive call may have moved the vector's storage.
    const int32_t entered = Entered(index, child);
    IndexNode& n = index.nodes[static_cast<size_t>(self)];
    n.child[static_cast<size_t>(k)] = entered;
    if (entered >= 0) {
      const TQTree* target = index.nodes[static_cast<size_t>(entered)].cell;
      // The stored square is the target's own square, so the parent tests the smaller square
      // before it descends.
      n.square[static_cast<size_t>(k)] = {target->FQXMin, target->FQYMin, target->FQWidth};
    }
  }
  return self;
}

namespace {

// The grid column (or row) of a coordinate: monotonic, clamped to the grid,
// so an item and a query that meet share a grid square even outside the
// leaf.
int GridPlace(double v, double origin, double scale, int side) {
  const double c = (v - origin) * scale;
  if (!(c >= 0)) return 0;
  if (c >= side) return side - 1;
  return static_cast<int>(c);
}

}  // namespace

// Builds a grid of kGridSide columns and kGridSide rows, each holding a 64-bit mask, for a leaf of
// kGridFrom to 64 copied items. Item i sets bit i in every column and every row its box spans.
// Both scales come from the x width, which is right because cells are squares.
void TQTree::QueryIndex::AddGrid(IndexNode& leaf) {
  leaf.grid = kNoGrid;
  if (leaf.count < kGridFrom || leaf.count > 64 || !(leaf.x1 > leaf.x0)) return;
  leaf.grid = static_cast<uint32_t>(masks.size());
  leaf.scale = kGridSide / (leaf.x1 - leaf.x0);
  // The masks of all leaves share one vector; leaf.grid is this leaf's offset into it, columns
  // first and rows after them.
  masks.resize(masks.size() + 2 * kGridSide, 0);
  uint64_t* columns = masks.data() + leaf.grid;
  uint64_t* rows = columns + kGridSide;
  for (uint32_t i = 0; i < leaf.count; ++i) {
    const TDoubleRect& b = boxes[leaf.begin + i];
    const uint64_t bit = uint64_t{1} << i;
    // A box that is no plain box (reversed, NaN) is tried by every query.
    const bool plain = b.MinX <= b.MaxX && b.MinY <= b.MaxY;
    const int cx0 = plain ? GridPlace(b.MinX, leaf.x0, leaf.scale, kGridSide) : 0;
    const int cx1 = plain ? GridPlace(b.MaxX, leaf.x0, leaf.scale, kGridSide) : kGridSide - 1;
    const int cy0 = plain ? GridPlace(b.MinY, leaf.y0, leaf.scale, kGridSide) : 0;
    const int cy1 = plain ? GridPlace(b.MaxY, leaf.y0, leaf.scale, kGridSide) : kGridSide - 1;
    for (int c = cx0; c <= cx1; ++c) columns[c] |= bit;
    for (int r = cy0; r <= cy1; ++r) rows[r] |= bit;
  }
}

// ORs the columns and the rows the query spans and ANDs the two results. What is left is every
// item whose column span and row span both meet the query's; each one still gets an exact box test
// in NextIndexed.
uint64_t TQTree::QueryIndex::Candidates(const IndexNode& leaf, double minX, double minY,
                                        double maxX, double maxY) const {
  if (!(minX <= maxX && minY <= maxY)) return ~uint64_t{0};  // as the plain scan would
  const int cx0 = GridPlace(minX, leaf.x0, leaf.scale, kGridSide);
  const int cx1 = GridPlace(maxX, leaf.x0, leaf.scale, kGridSide);
  const int cy0 = GridPlace(minY, leaf.y0, leaf.scale, kGridSide);
  const int cy1 = GridPlace(maxY, leaf.y0, leaf.scale, kGridSide);
  const uint64_t* columns = masks.data() + leaf.grid;
  const uint64_t* rows = columns + kGridSide;
  uint64_t x = 0;
  uint64_t y = 0;
  for (int c = cx0; c <= cx1; ++c) x |= columns[c];
  for (int r = cy0; r <= cy1; ++r) y |= rows[r];
  return x & y;
}

// Follows a chain of single children down to the first node that branches or is a leaf. A node
// with no children, or an empty copied leaf, gives kNoNode, so it is never entered.
int32_t TQTree::Entered(const QueryIndex& index, int32_t node) {
  // An empty leaf answers nothing, and a cell with one part to enter
  // answers what that part answers: the walk goes straight there.
  while (node >= 0) {
    const IndexNode& n = index.nodes[static_cast<size_t>(node)];
    if (n.leaf) return n.count == 0 && !n.live ? kNoNode : node;
    int32_t only = kNoNode;
    int parts = 0;
    for (int32_t c : n.child) {
      if (c >= 0) {
        only = c;
        ++parts;
      }
    }
    if (parts != 1) return parts == 0 ? kNoNode : node;
    node = only;
  }
  return kNoNode;
}

// ---- TQTreeWalker -------------------------------------------------------------

bool TQTreeWalker::QGoInside(TQTree* cell) {
  return cell->IsOverRectangle(widened_);
}

// Resets the whole walk and returns the first hit; GetNextElement then gives the rest. The
// tolerance widens the query on every side: (0,0,10,10) with tolerance 1 becomes (-1,-1,11,11). An
// element listed in several of the leaves reached is returned once for each of them.
TElement* TQTreeWalker::GetFirstElementForRectangle(TQTree* tree, double xmin, double ymin,
                                                    double xmax, double ymax, double tolerance) {
  FXmin = xmin;
  FYmin = ymin;
  FXmax = xmax;
  FYmax = ymax;
  FTolerance = tolerance;
  widened_ = {xmin - tolerance, ymin - tolerance, xmax + tolerance, ymax + tolerance};
  depth_ = 0;
  FActualQTree = nullptr;
  FIndex = 0;
  index_ = nullptr;
  node_ = -1;
  // The plain walker's own descent test is the square test, which the
  // walk can do on the parent's numbers (a sub-cell is only entered where a
  // split put it) before it touches the child at all.
  squareTest_ = typeid(*this) == typeid(TQTreeWalker);
  if (tree == nullptr || !tree->IsOverRectangle(widened_)) return nullptr;
  FActualQTree = tree;
  // A walker that decides the descent itself walks the cells.
  index_ = squareTest_ ? tree->IndexForQuery() : nullptr;
  if (index_ != nullptr) {
    node_ = 0;
    leaf_ = index_->nodes.front().leaf;
  } else {
    leaf_ = tree->IsLeaf();
  }
  return GetNextElement();
}

TElement* TQTreeWalker::GetNextElement() {
  return index_ != nullptr ? NextIndexed() : NextLive();
}

// Goes on from FIndex and skips null items. A cached box answers when it belongs to the same
// element; otherwise the element is asked.
TElement* TQTreeWalker::NextInLeaf(TQTree* cell) {
  const TDoubleRect& w = widened_;
  const auto items = cell->Elements();
  const auto& boxes = cell->boxes_;
  const bool kept = cell->boxesValid_ && boxes.size() == items.size();
  while (FIndex >= 0 && static_cast<size_t>(FIndex) < items.size()) {
    const auto i = static_cast<size_t>(FIndex);
    TElement* e = items[i];
    ++FIndex;
    if (e == nullptr) continue;
    if (kept && boxes[i].element == e) {
      const TDoubleRect& b = boxes[i].box;
      if (!(b.MinX > w.MaxX || b.MaxX < w.MinX || b.MinY > w.MaxY || b.MaxY < w.MinY)) return e;
    } else if (cell->ElementIsOverRectangle(e, w)) {
      return e;
    }
  }
  return nullptr;
}

// A stack machine: stack_ keeps, for each depth, the parent cell and the place that was entered.
// In a leaf, FIndex is the next item; in an inner cell, it is the next place.
TElement* TQTreeWalker::NextLive() {
  // The steps of Step, fused: each cell's list is fetched once per visit.
  const TDoubleRect& w = widened_;
  while (FActualQTree != nullptr) {
    TQTree* cell = FActualQTree;
    if (leaf_) {
      if (TElement* e = NextInLeaf(cell)) return e;
    } else if (depth_ < kMaxDepth) {
      const auto items = cell->Elements();
      bool entered = false;
      const int32_t h = cell->FQWidth / 2;
      // Only the first four places can hold sub-cells.
      const int places = static_cast<int>(std::min<size_t>(items.size(), 4));
      while (!entered && FIndex >= 0 && FIndex < places) {
        if (squareTest_) {
          // The square a split put at this place; a child elsewhere is no
          // sub-cell and is passed over as SubCellOf would.
          const double x0 = static_cast<double>(cell->FQXMin) + (FIndex & 1) * h;
          const double y0 = static_cast<double>(cell->FQYMin) + ((FIndex >> 1) & 1) * h;
          // A width below 2 gives h=0, which can have no sub-cells.
          if (h < 1 || x0 > w.MaxX || x0 + h < w.MinX || y0 > w.MaxY || y0 + h < w.MinY) {
            ++FIndex;
            continue;
          }
        }
        TQTree* child = cell->SubCellOf(items, FIndex);
        // With the square test already passed only the sub-cell check is left; otherwise the
        // subclass's QGoInside decides.
        if (child != nullptr && (squareTest_ || QGoInside(child))) {
          stack_[static_cast<size_t>(depth_)] = {cell, FIndex, -1};
          ++depth_;
          FActualQTree = child;
          FIndex = 0;
          leaf_ = child->IsLeaf();
          entered = true;
        } else {
          ++FIndex;
        }
      }
      if (entered) continue;
    }
    // This cell is done: back to the parent, after the child we came from.
    if (depth_ == 0) {
      FActualQTree = nullptr;
      break;
    }
    --depth_;
    FActualQTree = stack_[static_cast<size_t>(depth_)].cell;
    FIndex = stack_[static_cast<size_t>(depth_)].index + 1;
    leaf_ = false;
  }
  return nullptr;
}

// The same walk over the flat nodes. Here a negative FIndex means the node is done. Each stack
// entry also keeps the node index to come back to.
TElement* TQTreeWalker::NextIndexed() {
  // Plain numbers in the loops: nothing they read changes under them.
  const double minX = widened_.MinX;
  const double minY = widened_.MinY;
  const double maxX = widened_.MaxX;
  const double maxY = widened_.MaxY;
  const TQTree::IndexNode* nodes = index_->nodes.data();
  const TDoubleRect* boxes = index_->boxes.data();
  TElement* const* elements = index_->elements.data();
  while (node_ >= 0) {
    const TQTree::IndexNode& n = nodes[node_];
    if (n.leaf) {
      if (n.live) {
        if (TElement* e = NextInLeaf(n.cell)) return e;
      } else {
        const TDoubleRect* box = boxes + n.begin;
        const uint32_t from = FIndex < 0 ? n.count : static_cast<uint32_t>(FIndex);
        if (n.grid != TQTree::kNoGrid) {
          // The items in the grid squares the query meets, in list order;
          // found once per visit of the leaf, a return keeps the rest.
          if (from == 0) {
            candidates_ = index_->Candidates(n, minX, minY, maxX, maxY);
            // Only the leaf's own bits are kept: with 10 items, the low 10 bits.
            candidates_ &= n.count >= 64 ? ~uint64_t{0} : (uint64_t{1} << n.count) - 1;
          }
          // Drops the items before from. A shift by 64 is undefined, so from=64 gives an empty
          // mask instead.
          uint64_t candidates = candidates_ & (from >= 64 ? 0 : ~uint64_t{0} << from);
          while (candidates != 0) {
            // The lowest set bit comes first, which keeps the items in list order.
            const auto i = static_cast<uint32_t>(std::countr_zero(candidates));
            candidates &= candidates - 1;
            const TDoubleRect& b = box[i];
            if (b.MinX > maxX || b.MaxX < minX || b.MinY > maxY || b.MaxY < minY) continue;
            if (TElement* e = elements[n.begin + i]) {
              FIndex = static_cast<int>(i) + 1;
              candidates_ = candidates;
              return e;
            }
          }
        } else {
          for (uint32_t i = from; i < n.count; ++i) {
            const TDoubleRect& b = box[i];
            if (b.MinX > maxX || b.MaxX < minX || b.MinY > maxY || b.MaxY < minY) continue;
            if (TElement* e = elements[n.begin + i]) {
              FIndex = static_cast<int>(i) + 1;
              return e;
            }
          }
        }
      }
    } else if (depth_ < kMaxDepth) {
      // A negative FIndex means every place of this node has been tried.
      int k = FIndex < 0 ? 4 : FIndex;
      for (; k < 4; ++k) {
        if (n.child[static_cast<size_t>(k)] < 0) continue;
        const TQTree::IndexNode::Square& q = n.square[static_cast<size_t>(k)];
        const double x0 = q.x0;
        const double y0 = q.y0;
        // Stops at the first child whose stored square meets the query.
        if (!(x0 > maxX || x0 + q.width < minX || y0 > maxY || y0 + q.width < minY)) break;
      }
      if (k < 4) {
        stack_[static_cast<size_t>(depth_)] = {n.cell, k, node_};
        ++depth_;
        node_ = n.child[static_cast<size_t>(k)];
        const TQTree::IndexNode& child = nodes[node_];
        FActualQTree = child.cell;
        FIndex = 0;
        leaf_ = child.leaf;
        continue;
      }
    }
    if (depth_ == 0) {
      node_ = -1;
      FActualQTree = nullptr;
      break;
    }
    --depth_;
    node_ = stack_[static_cast<size_t>(depth_)].node;
    FActualQTree = stack_[static_cast<size_t>(depth_)].cell;
    FIndex = stack_[static_cast<size_t>(depth_)].index + 1;
    leaf_ = false;
  }
  return nullptr;
}

// One manual step: it pops to the parent, pushes into a sub-cell that QGoInside accepts, or moves
// on to the next item or place. It never tests elements; the caller reads FActualQTree and FIndex
// itself.
void TQTreeWalker::Step() {
  if (FActualQTree == nullptr) return;
  // A step by hand leaves the index: the walk goes on over the cells.
  if (index_ != nullptr) {
    index_ = nullptr;
    leaf_ = FActualQTree->IsLeaf();
  }
  if (FIndex < 0 || static_cast<size_t>(FIndex) >= FActualQTree->Elements().size()) {
    if (depth_ == 0) {
      FActualQTree = nullptr;
      return;
    }
    --depth_;
    FActualQTree = stack_[static_cast<size_t>(depth_)].cell;
    FIndex = stack_[static_cast<size_t>(depth_)].index + 1;
    leaf_ = false;  // it had a sub-cell to come back from
    return;
  }
  if (!leaf_ && depth_ < kMaxDepth) {
    TQTree* child = FActualQTree->SubCell(FIndex);
    if (child != nullptr && QGoInside(child)) {
      stack_[static_cast<size_t>(depth_)] = {FActualQTree, FIndex, -1};
      ++depth_;
      FActualQTree = child;
      FIndex = 0;
      leaf_ = child->IsLeaf();
      return;
    }
  }
  ++FIndex;
}

// ---- TSpaceRect -----------------------------------------------------------------

void TSpaceRect::PrepareQTree() {
  const double x0 = MinX();
  const double y0 = MinY();
  const double x1 = MaxX();
  const double y1 = MaxY();
  HX = (x0 + x1) / 2;
  HY = (y0 + y1) / 2;
  struct Quarter {
    const char16_t* name;
    double minX, minY, maxX, maxY;
    WeakRef<TSpaceRect>* field;
  };
  const Quarter quarters[4] = {{u"LEVY DOLNI", x0, y0, HX, HY, &FLBQ},
                               {u"LEVY HORNI", x0, HY, HX, y1, &FLUQ},
                               {u"PRAVY DOLNI", HX, y0, x1, HY, &FRBQ},
                               {u"PRAVY HORNI", HX, HY, x1, y1, &FRUQ}};
  std::array<Owned<TSpaceRect>, 4> cells;
  for (size_t k = 0; k < 4; ++k) {
    cells[k].reset(dynamic_cast<TSpaceRect*>(classInfo().create()));
    TSpaceRect* cell = cells[k].get();
    if (cell == nullptr)
      throw std::runtime_error("TSpaceRect: cells of this class cannot be created");
    cell->SetName(QString::fromUtf16(quarters[k].name));
    cell->SetByDoubleRect({quarters[k].minX, quarters[k].minY, quarters[k].maxX, quarters[k].maxY});
    cell->FIsLast = true;
  }
  // The fields and the list change only after all four cells exist, so a failed creation leaves
  // this cell as it was.
  for (size_t k = 0; k < 4; ++k) {
    *quarters[k].field = cells[k].get();
    AddElement(cells[k].release());
  }
  FIsLast = false;
}

// A point on the split line goes right or up: with HX=5, x=5 picks a right quarter. A last cell
// has no quarters and gives null.
TSpaceRect* TSpaceRect::ChildFor(double x, double y) const {
  if (FIsLast) return nullptr;
  if (x < HX) return y < HY ? FLBQ.get() : FLUQ.get();
  return y < HY ? FRBQ.get() : FRUQ.get();
}

// ---- TSpaceLineBegEndCell -------------------------------------------------------

TPolyLineString* TSpaceLineBegEndCell::List(bool begins) {
  WeakRef<TPolyLineString>& field = begins ? FLineBegins : FLineEnds;
  if (TPolyLineString* list = field.get()) return list;
  auto list = Create<TPolyLineString>();
  list->SetName(begins ? QStringLiteral("BEGINS") : QStringLiteral("ENDS"));
  field = list.get();
  AddElement(list.get());
  return list.release();
}

void TSpaceLineBegEndCell::FreeLineLists() {
  if (TPolyLineString* b = FLineBegins.get()) FreeElement(b);
  if (TPolyLineString* e = FLineEnds.get()) FreeElement(e);
  FLineBegins = nullptr;
  FLineEnds = nullptr;
}

// A last cell counts both of its lists; an inner cell sums the quarters that are cells of this
// class.
int32_t TSpaceLineBegEndCell::GetCount() {
  if (FIsLast) {
    int n = 0;
    if (TPolyLineString* b = FLineBegins.get()) n += b->ElementsCount();
    if (TPolyLineString* e = FLineEnds.get()) n += e->ElementsCount();
    return n;
  }
  int32_t n = 0;
  for (TSpaceRect* c : {LBQ(), LUQ(), RBQ(), RUQ()}) {
    if (auto* cell = ClassCast<TSpaceLineBegEndCell>(c)) n += cell->GetCount();
  }
  return n;
}

// Each line goes to the quarter that holds the line's vertex at that end, as GetOrientedCoord(0,
// begins) gives it. The old lists are freed once everything has moved.
void TSpaceLineBegEndCell::SplitAndMove() {
  // The moves below cannot fail once the cells exist: lines only change lists.
  PrepareQTree();
  for (bool begins : {true, false}) {
    TPolyLineString* list = begins ? FLineBegins.get() : FLineEnds.get();
    if (list == nullptr) continue;
    for (TElement* item : list->Elements()) {
      auto* line = ClassCast<TPolyLineElement>(item);
      if (line == nullptr) continue;
      const TDoubleCoord p = line->GetOrientedCoord(0, begins);
      if (auto* cell = ClassCast<TSpaceLineBegEndCell>(ChildFor(p.X, p.Y)))
        AddRectEntityAndUpdateRect(*cell->List(begins), line);
    }
  }
  FreeLineLists();
}

// Descends by ChildFor to a last cell. A last cell that already holds kSplitCount ends and is at
// least kMinSplitSize wide and high is split, and the same cell is tried again, now as an inner
// cell.
bool TSpaceLineBegEndCell::AddLineXY(TPolyLineElement* line, double x, double y, bool aBegin) {
  if (line == nullptr) return false;
  TSpaceLineBegEndCell* cell = this;
  for (;;) {
    if (cell->FIsLast) {
      const bool splittable = cell->GetRect()->GetWidth() >= kMinSplitSize &&
                              cell->GetRect()->GetHeight() >= kMinSplitSize;
      if (cell->GetCount() >= kSplitCount && splittable) {
        cell->SplitAndMove();
        continue;
      }
      AddRectEntityAndUpdateRect(*cell->List(aBegin), line);
      return true;
    }
    auto* child = ClassCast<TSpaceLineBegEndCell>(cell->ChildFor(x, y));
    if (child == nullptr) {
      // An inner cell without its quarters (read from a file): keep the end here.
      AddRectEntityAndUpdateRect(*cell->List(aBegin), line);
      return true;
    }
    cell = child;
  }
}

// The point is the line's vertex at that end. A missing line, a missing vertex or any thrown
// exception is shown as a message and gives false.
bool TSpaceLineBegEndCell::AddLine(TPolyLineElement* line, bool aBegin) {
  try {
    const T2DCoordinate* c = line ? line->GetOrientedCoordElement(0, aBegin) : nullptr;
    if (c == nullptr) throw std::runtime_error("no vertex");
    return AddLineXY(line, c->FX, c->FY, aBegin);
  } catch (const std::exception&) {
    ShowMessage(QStringLiteral("Error: TSpaceLineBegEndCell.AddLine"));
    return false;
  }
}

// ---- tools ------------------------------------------------------------------------

void TAddEntityToQTree::DoIt() {
  TTool::DoIt();
  auto* input = dynamic_cast<TEntity*>(GetInput());
  if (GetOutput() == nullptr) {
    auto tree = Create<TRectEntityQTree>();
    tree->SetName(QStringLiteral("REQT"));
    AddElement(tree.get());
    SetOutput(tree.release());
  }
  auto* tree = dynamic_cast<TRectEntityQTree*>(GetOutput());
  if (tree == nullptr || input == nullptr || input->ElementsCount() == 0) return;
  const int last = input->GetLastIndex();
  // Progress is updated every m items, m = max(last/30, 10): last=3000 gives 100, last=90 gives
  // 10.
  const int m = std::max(last / 30, 10);
  StartProgress(QStringLiteral("Tvorba QTree"), 0, last);
  SetProgressText(QStringLiteral("Bude se ukládat ") + input->GetPropertyStringByName("Count") +
                  QStringLiteral(" elementů"));
  try {
    for (int i = 0; i < input->ElementsCount(); ++i) {
      if (auto* e = ClassCast<TRectEntity>(input->Get(i)); e != nullptr && e->IsValid())
        tree->SetNextRectEntity(e);
      if (i % m == 0) {
        SetProgress(i);
        platform::processPendingEvents();
      }
    }
    SetProgressText(QStringLiteral("OK."));
  } catch (const std::exception& ex) {
    ShowMessage(QString::fromUtf8(ex.what()));
  }
  EndProgress();
}

// The busy flag stops a second run while one is going on. The descent follows XYIsIn, which is
// half-open, to the one leaf holding the point. The output is the first element in that leaf's
// list hit within the tolerance, or null.
void TFindRectEntityInQTreeByXY::DoIt() {
  if (GetBusy()) return;
  SetBusy(true);
  SetOutput(nullptr);
  TQTree* cell = dynamic_cast<TRectEntityQTree*>(GetInput());
  if (cell != nullptr && cell->XYIsIn(FX, FY)) {
    while (cell != nullptr && !cell->IsLeaf()) {
      TQTree* next = nullptr;
      for (int k = 0; k < 4 && next == nullptr; ++k) {
        TQTree* sub = cell->SubCell(k);
        if (sub != nullptr && sub->XYIsIn(FX, FY)) next = sub;
      }
      cell = next;
    }
    if (cell != nullptr) {
      for (TElement* item : cell->Elements()) {
        auto* e = ClassCast<TRectEntity>(item);
        if (e != nullptr && e->IsHitByXY(FX, FY, FTolerance)) {
          SetOutput(e);
          break;
        }
      }
    }
  }
  SetBusy(false);
}

// ---- class tables -------------------------------------------------------------------

VELMO_DEFINE_CLASS(TQTree, "E_QTree", b) {
  // TQTree itself is abstract, so splitting needs a concrete cell class such as TRectEntityQTree;
  // for an abstract one CreateSubQTrees throws.
  b.abstract()
      .prop("Level", &TQTree::FLevel, &TQTree::FLevel)
      .prop("IsLeaf", &TQTree::IsLeaf, nullptr)
      .never()
      .prop("QXMin", &TQTree::GetQXMin, &TQTree::SetQXMin)
      .prop("QYMin", &TQTree::GetQYMin, &TQTree::SetQYMin)
      .prop(
          "QWidth", [](TQTree& t) { return t.FQWidth; }, &TQTree::SetQWidth)
      .prop("QMinWidth", &TQTree::FQMinWidth, &TQTree::FQMinWidth)
      .def(1)
      .prop("Elements_Count", &TQTree::GetElements_Count, nullptr)
      .never()
      .prop("LeavesCount", &TQTree::GetLeavesCount, nullptr)
      .never()
      .prop("MaxLeafCount", &TQTree::FMaxLeafCount, &TQTree::FMaxLeafCount);
}

VELMO_DEFINE_CLASS(TRectEntityQTree, "E_QTree", b) {
  // NextRectEntity can only be set; each assignment runs SetNextRectEntity.
  b.prop("NextRectEntity", nullptr, &TRectEntityQTree::SetNextRectEntity).never();
}

VELMO_DEFINE_CLASS(TSpaceRect, "E_QTree", b) {
  b.prop("Last", &TSpaceRect::FIsLast, &TSpaceRect::FIsLast);
}

VELMO_DEFINE_CLASS(TSpaceLineBegEndCell, "E_QTree", b) {
  b.prop("Count", &TSpaceLineBegEndCell::GetCount, nullptr).never();
}

VELMO_DEFINE_CLASS(TAddEntityToQTree, "E_QTree", b) {}

VELMO_DEFINE_CLASS(TFindRectEntityInQTreeByXY, "E_QTree", b) {
  // The point and the tolerance that DoIt searches with.
  b.prop("X", &TFindRectEntityInQTreeByXY::FX, &TFindRectEntityInQTreeByXY::FX)
      .prop("Y", &TFindRectEntityInQTreeByXY::FY, &TFindRectEntityInQTreeByXY::FY)
      .prop("Tolerance", &TFindRectEntityInQTreeByXY::FTolerance,
            &TFindRectEntityInQTreeByXY::FTolerance);
}

}  // namespace velmo
