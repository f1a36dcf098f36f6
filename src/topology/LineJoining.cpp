/*
 * Snaps polylines to one another within a snap distance and cuts them where they meet, so that
 * every meeting point becomes a shared vertex and a line end. TJoinLines hands each input line to
 * TLinComparator, which lists the line's segments as TTopLinAbscissa entries in a TLinesAbscEntity
 * and appends the segments of lines already in the line tree that lie near it. It then runs the
 * joiners in a fixed order: zero-length segments, end to end point, new point to old segment, new
 * segment to old point, and segment to segment crossings. The joiners move vertices in place and
 * set flags on the entries (new end, deleted, new); TSaveChangedLines then cuts every flagged line
 * into pieces, announces them to the line's owners and puts them into the tree. The list keeps the
 * new line's entries first, followed by the entries of each other line together and in vertex
 * order, and every inserted or removed vertex must shift the indexes of the later entries of the
 * same line.
 */
#include "topology/LineJoining.h"

#include "framework/ClassBuilder.h"
#include "framework/ClassRegistry.h"
#include "framework/Message.h"
#include "geometry/PlaneAlgorithms.h"
#include "platform/Services.h"
#include "topology/ClassCast.h"
#include "topology/Registers.h"

#include <QFile>
#include <QTextStream>

#include <algorithm>
#include <cmath>
#include <map>
#include <stdexcept>
#include <unordered_set>

namespace velmo {

namespace {

// The joiners report progress only when the list holds more entries than this; shorter lists run
// without a progress bar.
constexpr int kStepsThreshold = 1000;
// TJoinLines starts a progress bar only for an input of more elements than this.
constexpr int kProgressLines = 100;
// Coordinates beyond this are no map: the line tree has 32-bit corners.
constexpr double kMaxCoordinate = 1.0e9;

// Exact equality with no tolerance: it is used where the joiners have already snapped vertices to
// identical coordinates.
bool Same(TDoubleCoord a, TDoubleCoord b) {
  return a.X == b.X && a.Y == b.Y;
}

TDoubleRect BoxOf(TDoubleCoord a, TDoubleCoord b) {
  return {std::min(a.X, b.X), std::min(a.Y, b.Y), std::max(a.X, b.X), std::max(a.Y, b.Y)};
}

// Boxes meet when they overlap after each side is widened by t; touching counts. For a with X from
// 0 to 1, b with X from 1.005 to 2 and t = 0.01, the test 1 + 0.01 < 1.005 fails, so the two boxes
// meet.
bool BoxesMeet(const TDoubleRect& a, const TDoubleRect& b, double t) {
  return !(a.MinX - t > b.MaxX || a.MaxX + t < b.MinX || a.MinY - t > b.MaxY ||
           a.MaxY + t < b.MinY);
}

// Looks for the "Cislo" property on the line first, then on the first geometry owner that carries
// it; "-1" when neither has it. The text is used in messages and by GetLineNo.
QString LineNumber(TPolyLineElement* line) {
  if (line == nullptr) return QStringLiteral("-1");
  if (line->HasPropertyByName(QStringLiteral("Cislo")))
    return line->GetPropertyStringByName(QStringLiteral("Cislo"));
  for (int i = 0; i < line->GetOwnersCount(); ++i) {
    TEntity* owner = line->GetOwnerEntity(i);
    if (ClassCast<TGeometry>(owner) != nullptr && owner->HasPropertyByName(QStringLiteral("Cislo")))
      return owner->GetPropertyStringByName(QStringLiteral("Cislo"));
  }
  return QStringLiteral("-1");
}

// Projects p onto the line through a and b and clamps the parameter to the segment. A segment of
// zero length gives t = 0, which is the distance to a. For p (2,1) and segment (0,0)-(1,0), t = 2
// is clamped to 1, giving hypot(1,1) ≈ 1.414.
double PointSegmentDistance(TDoubleCoord p, TDoubleCoord a, TDoubleCoord b) {
  const double dx = b.X - a.X;
  const double dy = b.Y - a.Y;
  const double l2 = dx * dx + dy * dy;
  double t = l2 > 0 ? ((p.X - a.X) * dx + (p.Y - a.Y) * dy) / l2 : 0.0;
  t = std::clamp(t, 0.0, 1.0);
  return std::hypot(p.X - (a.X + t * dx), p.Y - (a.Y + t * dy));
}

// The cross product of o→a and o→b: positive when b lies to the left of o→a, zero when the three
// points are collinear.
double Cross(TDoubleCoord o, TDoubleCoord a, TDoubleCoord b) {
  return (a.X - o.X) * (b.Y - o.Y) - (a.Y - o.Y) * (b.X - o.X);
}

// The distance between two segments (0 when they cross or touch).
double SegmentDistance(TDoubleCoord a1, TDoubleCoord a2, TDoubleCoord b1, TDoubleCoord b2) {
  // A proper crossing needs strictly opposite signs on both segments. For a (0,0)-(2,0) and b
  // (1,-1)-(1,1) the signs are -2, 2 and 2, -2, giving 0. Touching or collinear cases fall through
  // to the four end distances, one of which is then 0.
  const double d1 = Cross(a1, a2, b1);
  const double d2 = Cross(a1, a2, b2);
  const double d3 = Cross(b1, b2, a1);
  const double d4 = Cross(b1, b2, a2);
  if (((d1 > 0 && d2 < 0) || (d1 < 0 && d2 > 0)) && ((d3 > 0 && d4 < 0) || (d3 < 0 && d4 > 0)))
    return 0.0;
  return std::min({PointSegmentDistance(a1, b1, b2), PointSegmentDistance(a2, b1, b2),
                   PointSegmentDistance(b1, a1, a2), PointSegmentDistance(b2, a1, a2)});
}

// The vertices of a line as plain coordinates.
std::vector<TDoubleCoord> VerticesOf(TPolyLineElement& line) {
  // Elements that are not coordinates are passed over. The comparator takes this snapshot of every
  // line it may move so that it can put the line back.
  std::vector<TDoubleCoord> out;
  const int n = line.GetCoordsCount();
  out.reserve(static_cast<size_t>(std::max(n, 0)));
  for (int i = 0; i < n; ++i) {
    if (const T2DCoordinate* c = line.GetCoordElement(i)) out.push_back({c->FX, c->FY});
  }
  return out;
}

// Rebuilds the line from plain coordinates with new vertex elements, which also drops any vertex
// the joiners inserted.
void SetVertices(TPolyLineElement& line, const std::vector<TDoubleCoord>& points) {
  line.FreeAll();
  for (const TDoubleCoord& p : points) line.AddXY(p.X, p.Y);
  line.RecalculateRect();
}

// Lines made of lines keep their vertices in their parts: they are not
// cut here.
bool IsPlainLine(TPolyLineElement* line) {
  return line != nullptr && ClassCast<TMultiPolyLineElement>(line) == nullptr;
}

// Every vertex finite and within the range a map can have.
bool HasSaneVertices(TPolyLineElement& line, QString& why) {
  // Reports the first bad vertex with its index; an element that is not a coordinate counts as
  // bad.
  const int n = line.GetCoordsCount();
  for (int i = 0; i < n; ++i) {
    const T2DCoordinate* c = line.GetCoordElement(i);
    if (c == nullptr) {
      why = QStringLiteral("vertex %1 is not a coordinate").arg(i);
      return false;
    }
    if (!std::isfinite(c->FX) || !std::isfinite(c->FY)) {
      why = QStringLiteral("vertex %1 is not a number").arg(i);
      return false;
    }
    if (std::abs(c->FX) > kMaxCoordinate || std::abs(c->FY) > kMaxCoordinate) {
      why = QStringLiteral("vertex %1 lies beyond %2 m").arg(i).arg(kMaxCoordinate);
      return false;
    }
  }
  return true;
}

}  // namespace

// The register of the first registered-geometry owner that has one, or nullptr. The comparator
// compares it with the line's register to skip lines of the same source.
TObjectRegister* LineObjectRegister(TPolyLineElement* line) {
  if (line == nullptr) return nullptr;
  for (int i = 0; i < line->GetOwnersCount(); ++i) {
    if (auto* g = ClassCast<TRegisteredGeometryElement>(line->GetOwnerEntity(i))) {
      if (TObjectRegister* r = g->GetObjectRegister()) return r;
    }
  }
  return nullptr;
}

void AnnounceDivision(TPolyLineElement* divided, TPolyLineElement* piece,
                      Owned<TVelmoMessage>* reuse) {
  if (divided == nullptr || piece == nullptr) return;
  // Delivered to each owner at once, as the bus would: the owners insert
  // the piece next to the divided line, which leaves the owner list alone.
  // Quadtree cells ignore the message: the line tree takes pieces in
  // directly.
  std::vector<WeakRef<TEntity>> owners;
  // Owners are gathered as weak references before any handler runs, so an owner that goes away
  // while an earlier one handles the message is passed over below instead of being used.
  for (int i = 0; i < divided->GetOwnersCount(); ++i) {
    TEntity* owner = divided->GetOwnerEntity(i);
    if (owner != nullptr && ClassCast<TQTree>(owner) == nullptr) owners.emplace_back(owner);
  }
  if (owners.empty()) return;
  Owned<TVelmoMessage> own;
  // A caller may pass its own message so that one object serves a whole run of pieces; it is
  // created on first use, and otherwise a local message lives for this one call.
  Owned<TVelmoMessage>& message = reuse != nullptr ? *reuse : own;
  if (!message) message = Create<TVelmoMessage>(tm_DivideGeometry, divided, nullptr, piece, false);
  // Every field is set again because a reused message still carries the previous sender, piece and
  // receiver.
  message->FMessage = tm_DivideGeometry;
  message->FSender = divided;
  message->FData = piece;
  message->FKillData = false;
  for (WeakRef<TEntity>& ref : owners) {
    TEntity* owner = ref.get();
    if (owner == nullptr) continue;
    message->FReceiver = owner;
    bool handled = false;
    // The handled flag is not read: every owner gets the message whatever an earlier one did.
    owner->HandleMessage(*message, handled);
  }
}

// ---- TTopLinAbscissa -------------------------------------------------------------------

int32_t TTopLinAbscissa::GetLineNo() {
  // Reads "Cislo" as an integer; text that is no number gives 0 through QString::toInt, and a
  // missing line gives -1.
  TPolyLineElement* line = GetLine();
  return line ? LineNumber(line).toInt() : -1;
}

// Bounds are checked against the line's elements; the cast treats every element of a line as a
// coordinate.
const T2DCoordinate* TTopLinAbscissa::Vertex(int index) const {
  if (line_ == nullptr) return nullptr;
  const auto items = line_->Elements();
  if (index < 0 || static_cast<size_t>(index) >= items.size()) return nullptr;
  return static_cast<const T2DCoordinate*>(items[static_cast<size_t>(index)]);
}

// A missing vertex gives a default coordinate instead of failing; P2 works the same way one vertex
// further on.
TDoubleCoord TTopLinAbscissa::P1() const {
  const T2DCoordinate* c = Vertex(FAbscIndex);
  return c ? TDoubleCoord{c->FX, c->FY} : TDoubleCoord{};
}

TDoubleCoord TTopLinAbscissa::P2() const {
  const T2DCoordinate* c = Vertex(FAbscIndex + 1);
  return c ? TDoubleCoord{c->FX, c->FY} : TDoubleCoord{};
}

// Writes into the line's vertex element itself, so the neighbouring segment, which shares that
// vertex, moves with this one.
void TTopLinAbscissa::SetP(bool atEnd, TDoubleCoord p) {
  TPolyLineElement* line = GetLine();
  T2DCoordinate* c = line ? line->GetCoordElement(FAbscIndex + (atEnd ? 1 : 0)) : nullptr;
  if (c == nullptr) return;
  c->FX = p.X;
  c->FY = p.Y;
}

void TTopLinAbscissa::SetX1(double v) {
  SetP(false, {v, GetY1()});
}
void TTopLinAbscissa::SetY1(double v) {
  SetP(false, {GetX1(), v});
}
void TTopLinAbscissa::SetX2(double v) {
  SetP(true, {v, GetY2()});
}
void TTopLinAbscissa::SetY2(double v) {
  SetP(true, {GetX2(), v});
}

TDoubleRect TTopLinAbscissa::Box() const {
  return BoxOf(P1(), P2());
}

double TTopLinAbscissa::GetLength() const {
  return Distance(P1(), P2());
}

// The last segment is the one starting at the second-to-last vertex: with 4 vertices the segments
// are 0 to 2, and index 2 is last. A segment without a line counts as last.
bool TTopLinAbscissa::IsLast() const {
  return line_ == nullptr || FAbscIndex >= static_cast<int>(line_->Elements().size()) - 2;
}

// The end moves only when the target lies within the tolerance; otherwise nothing changes and
// false is returned.
bool TTopLinAbscissa::JoinToPoint(bool atEnd, double x, double y, double s) {
  const TDoubleCoord p = P(atEnd);
  if (!InTolerance(p.X, p.Y, x, y, s)) return false;
  SetP(atEnd, {x, y});
  return true;
}

// A fixed end is never offered for a move. The point is filled in even when the tolerance test
// fails; the distance is filled in only on success.
bool TTopLinAbscissa::IsJoinedPoint(bool atEnd, const TTopLinAbscissa& other, bool otherEnd,
                                    double s, double& distance, TDoubleCoord& point) const {
  if (IsFixed(atEnd)) return false;
  const TDoubleCoord p = P(atEnd);
  point = other.P(otherEnd);
  if (!InTolerance(p.X, p.Y, point.X, point.Y, s)) return false;
  distance = Distance(p, point);
  return true;
}

// Moves the end onto the other segment's end and pins it, so no later joiner moves it again.
bool TTopLinAbscissa::JoinToAbscPoint(bool atEnd, const TTopLinAbscissa& other, bool otherEnd,
                                      double s) {
  double d = 0;
  TDoubleCoord p;
  if (!IsJoinedPoint(atEnd, other, otherEnd, s, d, p)) return false;
  SetP(atEnd, p);
  SetFixed(atEnd);
  return true;
}

// The boxes must meet within s, the end must be free, and an end that already coincides with an
// end of the other segment is left alone. The foot of the perpendicular must fall on the other
// segment, strictly closer than s.
bool TTopLinAbscissa::IsJoinToAbsc(bool atEnd, const TTopLinAbscissa& other, double s,
                                   double& distance, TDoubleCoord& foot) const {
  const TDoubleCoord a1 = P1();
  const TDoubleCoord a2 = P2();
  const TDoubleCoord b1 = other.P1();
  const TDoubleCoord b2 = other.P2();
  if (!RectanglesOverlay(a1, a2, b1, b2, s)) return false;
  if (IsFixed(atEnd)) return false;
  const TDoubleCoord p = atEnd ? a2 : a1;
  if (Same(p, b1) || Same(p, b2)) return false;
  const TBodUsecka r = DejVztahyBod_Usecka(p, b1, b2);
  if (!r.OnSegment || !(r.Distance < s)) return false;
  distance = r.Distance;
  foot = r.Foot;
  return true;
}

bool TTopLinAbscissa::JoinToAbsc(bool atEnd, const TTopLinAbscissa& other, double s,
                                 TDoubleCoord& foot) {
  double d = 0;
  if (!IsJoinToAbsc(atEnd, other, s, d, foot)) return false;
  SetP(atEnd, foot);
  SetFixed(atEnd);
  return true;
}

// Same endpoints in either direction; reversed is set only when the match holds in the opposite
// direction and not in the same one.
bool TTopLinAbscissa::IsIdenticalTo(const TTopLinAbscissa& other, bool* reversed) const {
  const TDoubleCoord a1 = P1();
  const TDoubleCoord a2 = P2();
  const TDoubleCoord b1 = other.P1();
  const TDoubleCoord b2 = other.P2();
  const bool same = Same(a1, b1) && Same(a2, b2);
  const bool back = Same(a1, b2) && Same(a2, b1);
  if (reversed != nullptr) *reversed = !same && back;
  return same || back;
}

// The default result, with Near false, comes back for an identical segment, for a point that is
// already one of this segment's ends, for the successor segment of the same line that shares a
// vertex, and for the vertex before this segment. In all these cases a cut would make nothing new.
TTopLinAbscissa::TPointRelation TTopLinAbscissa::RelationToPoint(const TTopLinAbscissa& other,
                                                                 bool otherEnd, double s) const {
  TPointRelation r;
  if (IsIdenticalTo(other)) return r;
  const TDoubleCoord a1 = P1();
  const TDoubleCoord a2 = P2();
  r.P = other.P(otherEnd);
  if (Same(r.P, a1) || Same(r.P, a2)) return r;
  if (other.GetLine() == GetLine() && other.FAbscIndex == FAbscIndex + 1) {
    const TDoubleCoord b1 = other.P1();
    const TDoubleCoord b2 = other.P2();
    if (Same(a1, b1) || Same(a1, b2) || Same(a2, b1) || Same(a2, b2)) return r;
  }
  if (FAbscIndex > 0) {
    const T2DCoordinate* before = Vertex(FAbscIndex - 1);
    if (before != nullptr && before->FX == r.P.X && before->FY == r.P.Y) return r;
  }
  const TBodUsecka rel = DejVztahyBod_Usecka(r.P, a1, a2);
  r.F = rel.Foot;
  r.Near = rel.OnSegment && rel.Distance < s;
  // Danger marks a foot closer to one of the segment's ends than the point is to the segment. With
  // s = 0.1, the segment (0,0)-(10,0) and the point (0.02,0.05), the foot is (0.02,0); 0.02 <
  // 0.05, so no cut is made there.
  r.Danger = r.Near && (Distance(r.F, a1) < rel.Distance || Distance(r.F, a2) < rel.Distance);
  return r;
}

// Inserts a vertex after this segment's start, so this segment now ends at (x,y) and the returned
// entry covers the rest with index FAbscIndex + 1. The caller must put the entry in with
// InsertAbsc, which raises the indexes of the later entries of the line. FIsNew lets the
// segment-to-segment joiner drop the vertex again when no cut falls there.
Owned<TTopLinAbscissa> TTopLinAbscissa::CreateDividedWith(double x, double y) {
  TPolyLineElement* line = GetLine();
  if (line == nullptr || line->InsertXY(FAbscIndex + 1, x, y) == nullptr)
    throw std::runtime_error("the segment cannot be divided");
  auto piece = Create<TTopLinAbscissa>(line, FAbscIndex + 1);
  piece->FIsNew = true;
  return piece;
}

bool TTopLinAbscissa::IsOverRectangle(double xmin, double ymin, double xmax, double ymax,
                                      double t) const {
  return BoxesMeet(Box(), {xmin, ymin, xmax, ymax}, t);
}

// Removes the vertex at this segment's start; the segment before it then runs straight to this
// segment's end.
void TTopLinAbscissa::RemoveFromLine() {
  TPolyLineElement* line = GetLine();
  if (line != nullptr && FAbscIndex >= 0 && FAbscIndex < line->ElementsCount())
    line->FreeElementIndex(FAbscIndex);
}

// ---- TLinesAbscEntity ----------------------------------------------------------------------

TTopLinAbscissa* TLinesAbscEntity::GetAbsc(int k) {
  if (k < 0 || k >= ElementsCount()) return nullptr;
  return static_cast<TTopLinAbscissa*>(Get(k));
}

TPolyLineElement* TLinesAbscEntity::GetLine(int k) {
  TTopLinAbscissa* a = GetAbsc(k);
  return a ? a->GetLine() : nullptr;
}

int32_t TLinesAbscEntity::GetIndex(int k) {
  TTopLinAbscissa* a = GetAbsc(k);
  return a ? a->FAbscIndex : -1;
}

bool TLinesAbscEntity::ContainLine(const TPolyLineElement* line) {
  for (int k = 0; k < ElementsCount(); ++k) {
    if (GetLine(k) == line) return true;
  }
  return false;
}

// The count of leading entries that belong to the new line is cached; -1 marks it stale. With five
// segments of the new line followed by old ones, it is 5.
int TLinesAbscEntity::NewCount() {
  if (newCount_ >= 0) return newCount_;
  TPolyLineElement* line = NewLine();
  int k = 0;
  while (line != nullptr && k < ElementsCount() && GetLine(k) == line) ++k;
  newCount_ = k;
  return k;
}

// Appending invalidates the cache: when every entry belongs to the new line, an appended new-line
// entry would raise the count.
void TLinesAbscEntity::AddElement(TElement* element) {
  newCount_ = -1;
  TEntity::AddElement(element);
}

// An insert beyond the new line's entries leaves the count as it is.
void TLinesAbscEntity::InsertElement(int index, TElement* element) {
  if (newCount_ >= 0) {
    auto* a = ClassCast<TTopLinAbscissa>(element);
    const bool ofNew = a != nullptr && a->GetLine() == NewLine() && NewLine() != nullptr;
    // Within or right after the new line's entries: it counts when it is one of them.
    if (index <= newCount_) newCount_ = ofNew ? newCount_ + 1 : -1;
  }
  TEntity::InsertElement(index, element);
}

void TLinesAbscEntity::FreeElementIndex(int index) {
  if (newCount_ >= 0 && index < newCount_) --newCount_;
  TEntity::FreeElementIndex(index);
}

// Relies on the entries of one line lying together: returns the last index of the run that starts
// at k.
int TLinesAbscEntity::GetLastAbscIndexForSameLine(int k) {
  TPolyLineElement* line = GetLine(k);
  while (k + 1 < ElementsCount() && GetLine(k + 1) == line) ++k;
  return k;
}

// The line is read before the entry leaves the list. Removing the start vertex lowers the vertex
// index of every later segment of the same line by one, so the following entries of that line are
// lowered to match.
void TLinesAbscEntity::DeleteAbsc(int k) {
  TTopLinAbscissa* a = GetAbsc(k);
  if (a == nullptr) return;
  TPolyLineElement* line = a->GetLine();
  a->RemoveFromLine();
  FreeElementIndex(k);
  for (int m = k; m < ElementsCount() && GetLine(m) == line; ++m) --GetAbsc(m)->FAbscIndex;
}

// An index past the end appends, and a negative one inserts at the front. The inserted vertex
// raises the vertex index of every later segment of the line: for entries (L,2),(L,3), dividing
// segment 2 puts the new entry (L,3) after it, and the old (L,3) becomes (L,4).
void TLinesAbscEntity::InsertAbsc(int k, TTopLinAbscissa* entry) {
  if (entry == nullptr) return;
  if (k >= ElementsCount()) {
    AddElement(entry);
    k = ElementsCount() - 1;
  } else {
    InsertElement(std::max(k, 0), entry);
    k = std::max(k, 0);
  }
  TPolyLineElement* line = entry->GetLine();
  for (int m = k + 1; m < ElementsCount() && GetLine(m) == line; ++m) ++GetAbsc(m)->FAbscIndex;
}

// Classifies what follows entry k: the end of the list or of the line's run, the line's physical
// last segment, or a logical end where the next segment starts a new piece or is deleted.
TLinesAbscEntity::TEndProps TLinesAbscEntity::GiveEndProps(int k) {
  TEndProps p;
  if (k >= ElementsCount() - 1) {
    p.EntityEnd = true;
    return p;
  }
  TTopLinAbscissa* a = GetAbsc(k);
  if (a != nullptr && a->IsLast()) {
    p.PhysicalEnd = true;
    return p;
  }
  TTopLinAbscissa* next = GetAbsc(k + 1);
  if (next != nullptr && a != nullptr && next->GetLine() == a->GetLine()) {
    p.LogicalEnd = next->FIsNewEnd || next->FIsDeleted;
  } else {
    p.EntityEnd = true;
  }
  return p;
}

bool TLinesAbscEntity::IsChanged() {
  for (int k = 0; k < ElementsCount(); ++k) {
    TTopLinAbscissa* a = GetAbsc(k);
    if (a->FIsNew || a->FIsDeleted) return true;
  }
  return false;
}

// ---- trees ---------------------------------------------------------------------------------

int TQTreeTopLin::MaxCountInCell() {
  // Each tree falls back to its own leaf size when FMaxLeafCount is not set: 128 lines here, 32
  // segments in the segment tree.
  return FMaxLeafCount > 0 ? FMaxLeafCount : 128;
}

void TQTreeTopLin::on_tm_DivideGeometry(TVelmoMessage&, bool&) {}

int TQTreeTopLinAbsc::MaxCountInCell() {
  return FMaxLeafCount > 0 ? FMaxLeafCount : 32;
}

// A segment's box is its own, with no tolerance; walkers widen it when they search.
bool TQTreeTopLinAbsc::GiveElementRectangle(TElement* element, TDoubleRect& rect) {
  auto* a = ClassCast<TTopLinAbscissa>(element);
  if (a == nullptr) return false;
  rect = a->Box();
  return true;
}

bool TQTreeTopLinAbsc::ElementIsOverRectangle(TElement* element, const TDoubleRect& rect) {
  auto* a = ClassCast<TTopLinAbscissa>(element);
  return a != nullptr && BoxesMeet(a->Box(), rect, 0.0);
}

void TQTreeTopLinAbsc::on_tm_DivideGeometry(TVelmoMessage&, bool&) {}

// ---- points along a segment -------------------------------------------------------------------

void TPointsLine::AddSorted(TAbscPoint* point) {
  if (point == nullptr) return;
  const double d = Distance(FStartX, FStartY, point->FPataX, point->FPataY);
  int at = ElementsCount();
  for (int k = 0; k < ElementsCount(); ++k) {
    auto* p = static_cast<TAbscPoint*>(Get(k));
    if (Distance(FStartX, FStartY, p->FPataX, p->FPataY) > d) {
      at = k;
      break;
    }
  }
  InsertElement(at, point);
}

// ---- TProtocolTool
// -------------------------------------------------------------------------------

void TProtocolTool::AddToProtocol(const QString& text) {
  // Opens for appending and falls back to plain writing; every text becomes one UTF-8 line.
  // Nothing is written while FUseProtocol is off.
  if (!FUseProtocol) return;
  QFile file(FProtocol);
  if (!file.open(QIODevice::Append | QIODevice::Text) &&
      !file.open(QIODevice::WriteOnly | QIODevice::Text)) {
    ShowMessage(QStringLiteral("Protocol ") + text + QStringLiteral(" open error"));
    return;
  }
  QTextStream out(&file);
  out.setEncoding(QStringConverter::Utf8);
  out << text << '\n';
}

void TProtocolTool::CopyProtocolSettings(const TProtocolTool& from) {
  FProtocol = from.FProtocol;
  FUseProtocol = from.FUseProtocol;
  FProtocoledLine = from.FProtocoledLine;
}

// ---- building the list
// ---------------------------------------------------------------------------

void TCreateLinesAbscEntity::DoIt() {
  // The list from the previous run is freed first. A line of n vertices gives n − 1 entries, one
  // per segment, so a line of fewer than two vertices gives an empty list. The list stays an
  // element of the tool, and FList lets the next run find it.
  if (TLinesAbscEntity* old = FList.get()) FreeElement(old);
  auto* line = ClassCast<TPolyLineElement>(GetInput());
  auto list = Create<TLinesAbscEntity>();
  list->SetNewLine(line);
  if (line != nullptr) {
    const int n = line->GetCoordsCount();
    for (int i = 0; i + 1 < n; ++i) list->AddElement(Create<TTopLinAbscissa>(line, i));
  }
  FList = list.get();
  AddElement(list.get());
  SetOutput(list.release());
}

// The tree spans the new line's rectangle, which bounds every segment that takes part; a rectangle
// that the index cannot hold throws. It is filled with the list's entries as they stand, before
// the other lines are added.
void TCreateLinQTreeAbsc::DoIt() {
  if (TQTreeTopLinAbsc* old = FTree.get()) FreeElement(old);
  auto* list = ClassCast<TLinesAbscEntity>(GetInput());
  auto tree = Create<TQTreeTopLinAbsc>();
  if (list != nullptr && list->NewLine() != nullptr) {
    const TDoubleRect r = list->NewLine()->GetDoubleRect();
    if (!tree->SetForRectangle(r.MinX, r.MinY, r.MaxX, r.MaxY))
      throw std::runtime_error("the line lies beyond the index");
    for (int k = 0; k < list->ElementsCount(); ++k) tree->Add(list->Get(k));
  }
  FTree = tree.get();
  AddElement(tree.get());
  SetOutput(tree.release());
}

void TAddLinesIntoLinesAbscEntity::DoIt() {
  auto* lineTree = ClassCast<TQTree>(GetInput());
  TLinesAbscEntity* list = GetLinesAbsc();
  TQTreeTopLinAbsc* segments = GetQTreeAbsc();
  if (lineTree == nullptr || list == nullptr || segments == nullptr || list->NewLine() == nullptr)
    return;
  const double t = FTolerance;
  // The new line's own box bounds every segment that can come near it.
  const TDoubleRect r = list->NewLine()->GetDoubleRect();
  // Lines already listed, at first only the new line, are never added twice; insert also rejects a
  // line that the walk meets in more than one cell.
  std::unordered_set<const TElement*> listed;
  for (int k = 0; k < list->ElementsCount(); ++k) listed.insert(list->GetLine(k));
  std::vector<TPolyLineElement*> found;
  TQTreeWalker walker;
  for (TElement* e =
           walker.GetFirstElementForRectangle(lineTree, r.MinX, r.MinY, r.MaxX, r.MaxY, t);
       e != nullptr; e = walker.GetNextElement()) {
    auto* line = ClassCast<TPolyLineElement>(e);
    if (!IsPlainLine(line) || !listed.insert(line).second) continue;
    // With the option on, lines from the same register as the new line are left out.
    if (FCompareOnlyDifferentSource && LineObjectRegister(line) == GetRefContainer()) continue;
    found.push_back(line);
  }
  // A segment takes part when its box, widened by the tolerance, meets a
  // segment's box of the new line, and it lies within twice the tolerance
  // of that segment: the new line moves by at most the tolerance, so
  // nothing farther can come within the tolerance of it or cross it.
  TQTreeWalker near;
  // A segment whose widened box misses every box the segment tree keeps
  // finds nothing there: it is passed over without a walk.
  TDoubleRect kept;
  const bool bounded = segments->KeptBounds(kept);
  for (TPolyLineElement* line : found) {
    const int n = line->GetCoordsCount();
    // A vertex that is not a coordinate skips the segments on both sides of it, while i still
    // counts vertex positions, so each entry's index stays right.
    const T2DCoordinate* prev = n > 0 ? line->GetCoordElement(0) : nullptr;
    for (int i = 0; i + 1 < n; ++i) {
      const T2DCoordinate* next = line->GetCoordElement(i + 1);
      if (prev != nullptr && next != nullptr) {
        const TDoubleCoord p1{prev->FX, prev->FY};
        const TDoubleCoord p2{next->FX, next->FY};
        const TDoubleRect b = BoxOf(p1, p2);
        bool close = false;
        const bool reaches = !bounded || BoxesMeet(b, kept, t);
        for (TElement* e = reaches ? near.GetFirstElementForRectangle(segments, b.MinX, b.MinY,
                                                                      b.MaxX, b.MaxY, t)
                                   : nullptr;
             e != nullptr && !close; e = near.GetNextElement()) {
          const auto* s = static_cast<TTopLinAbscissa*>(e);
          // With t = 0.01, a segment 0.015 from a segment of the new line is listed, and one 0.03
          // away is not.
          close = SegmentDistance(p1, p2, s->P1(), s->P2()) <= 2 * t;
        }
        // Entries are appended line by line with rising i, which keeps each line's entries
        // together and in order as the list requires.
        if (close) list->AddElement(Create<TTopLinAbscissa>(line, i));
      }
      prev = next;
    }
  }
  SetOutput(list);
}

// ---- joiners -----------------------------------------------------------------------------------

void TJoinerTool::BeginSteps(const QString& caption) {
  TLinesAbscEntity* list = List();
  steps_ = list != nullptr && list->ElementsCount() > kStepsThreshold;
  if (steps_) StartProgress(caption, 0, list->ElementsCount());
}

void TJoinerTool::Step(int i, const QString& prefix) {
  // Progress is updated on every tenth entry only; letting pending events run keeps the interface
  // responsive during a long pass.
  if (!steps_ || i % 10 != 0) return;
  SetProgress(i);
  SetProgressText(prefix + QString::number(i));
  platform::processPendingEvents();
}

void TJoinerTool::EndSteps() {
  if (!steps_) return;
  SetProgressText(QStringLiteral("OK."));
  EndProgress();
  steps_ = false;
}

// With self-test a new segment is compared with the later new segments as well as with the other
// lines; without it, only with the entries after the new line's.
int TJoinerTool::FirstCandidate(int i) {
  return FSelfTest ? i + 1 : List()->NewCount();
}

bool TJoinerTool::Overlaps(const TDoubleRect& a, const TTopLinAbscissa& b, double t) const {
  return BoxesMeet(a, b.Box(), t);
}

// Only the new line's segments are examined. Deleting a segment removes its start vertex, so the
// previous segment reaches its end, and k stays put because the next entry moves into its place.
// With s = 0.01 a segment 0.005 long goes; with s = 0 only segments whose ends are identical go.
void TDeleteZeroAbscInFirstLine::DoIt() {
  TLinesAbscEntity* list = List();
  if (list == nullptr) return;
  const double s = FSnapDistance;
  int k = 0;
  while (k < list->NewCount()) {
    TTopLinAbscissa* a = list->GetAbsc(k);
    const TDoubleCoord p1 = a->P1();
    const TDoubleCoord p2 = a->P2();
    const bool zero = Same(p1, p2) || (s > 0 && InTolerance(p1.X, p1.Y, p2.X, p2.Y, s));
    // The line keeps at least one segment: a line shorter than the snap
    // distance is not shrunk to a point.
    if (zero && list->NewCount() > 1) {
      list->DeleteAbsc(k);
    } else {
      ++k;
    }
  }
}

void TPoinPointJoiner::DoIt() {
  TLinesAbscEntity* list = List();
  if (list == nullptr) return;
  const double s = FSnapDistance;
  BeginSteps(QStringLiteral("Porovnání bodů"));
  struct Best {
    bool found = false;
    double distance = 0;
    TDoubleCoord point;
  };
  // An end of b is always a candidate; b's start counts only for a line's first segment, because
  // every other start equals the previous segment's end and would be tried twice.
  const auto consider = [&](TTopLinAbscissa& a, bool atEnd, TTopLinAbscissa& b, Best& best) {
    for (bool otherEnd : {false, true}) {
      if (!otherEnd && !b.IsFirst()) continue;
      double d = 0;
      TDoubleCoord p;
      if (a.IsJoinedPoint(atEnd, b, otherEnd, s, d, p) && (!best.found || d < best.distance))
        best = {true, d, p};
    }
  };
  for (int i = 0; i < list->NewCount(); ++i) {
    Step(i, QStringLiteral("Porovnávání nových bodů s body: "));
    TTopLinAbscissa& a = *list->GetAbsc(i);
    // A begin is tested unless only ends are wanted; an end only on the last segment, since every
    // other end is the next segment's begin.
    const bool testBegin = !FOnlyEnds || a.IsFirst();
    const bool testEnd = a.IsLast();
    const int newCount = list->NewCount();
    TDoubleRect ab = a.Box();
    // Within the new line the nearest later end is taken without pinning, so the pass that follows
    // against other lines can still move it; the box is taken again because the segment may have
    // moved.
    if (FSelfTest) {
      Best begin;
      Best end;
      for (int j = i + 1; j < newCount; ++j) {
        TTopLinAbscissa& b = *list->GetAbsc(j);
        if (!Overlaps(ab, b, s)) continue;
        if (testBegin) consider(a, false, b, begin);
        if (testEnd) consider(a, true, b, end);
      }
      if (begin.found) a.JoinToPoint(false, begin.point.X, begin.point.Y, s);
      if (end.found) a.JoinToPoint(true, end.point.X, end.point.Y, s);
      ab = a.Box();
    }
    Best begin;
    Best end;
    for (int j = newCount; j < list->ElementsCount(); ++j) {
      TTopLinAbscissa& b = *list->GetAbsc(j);
      if (!Overlaps(ab, b, s)) continue;
      if (testBegin) consider(a, false, b, begin);
      if (testEnd) consider(a, true, b, end);
    }
    // Snapping to another line pins the end, so the later joiners leave it there.
    if (begin.found && a.JoinToPoint(false, begin.point.X, begin.point.Y, s)) a.FFixedBegin = true;
    if (end.found && a.JoinToPoint(true, end.point.X, end.point.Y, s)) a.FFixedEnd = true;
  }
  EndSteps();
}

// Ends of the new line that lie near the inside of another segment are moved onto the foot of the
// perpendicular and pinned there; with FDivideOldLine the other segment gets a vertex at that
// foot.
void TNewPointOldAbscJoiner::DoIt() {
  TLinesAbscEntity* list = List();
  if (list == nullptr) return;
  const double s = FSnapDistance;
  BeginSteps(QStringLiteral("Nové body a staré úsečky"));
  for (int i = 0; i < list->NewCount(); ++i) {
    Step(i, QStringLiteral("Porovnávání nových bodů s úsečkami: "));
    TTopLinAbscissa* a = list->GetAbsc(i);
    // With only ends wanted, entries that IsMargin does not accept are passed over.
    if (FOnlyEnds && !a->IsMargin()) continue;
    TDoubleRect ab = a->Box();
    int j = FirstCandidate(i);
    while (j < list->ElementsCount()) {
      TTopLinAbscissa* b = list->GetAbsc(j);
      if (b == a || !Overlaps(ab, *b, s)) {
        ++j;
        continue;
      }
      TDoubleCoord foot;
      const bool movedBegin =
          !a->FFixedBegin && (!FOnlyEnds || a->IsFirst()) && a->JoinToAbsc(false, *b, s, foot);
      if (movedBegin) ab = a->Box();
      if (movedBegin && FDivideOldLine) {
        Owned<TTopLinAbscissa> piece = b->CreateDividedWith(foot.X, foot.Y);
        list->InsertAbsc(j + 1, piece.release());
        // b now ends at the foot: it is examined again for the end.
      }
      // The end test runs against b as it now stands, which after a division at the begin ends at
      // that foot. When the end divides b again, j skips b and the piece just made, landing on the
      // piece from the first division.
      const bool movedEnd = a->IsLast() && !a->FFixedEnd && a->JoinToAbsc(true, *b, s, foot);
      if (movedEnd) ab = a->Box();
      if (movedEnd && FDivideOldLine) {
        Owned<TTopLinAbscissa> piece = b->CreateDividedWith(foot.X, foot.Y);
        list->InsertAbsc(j + 1, piece.release());
        j += 2;
        continue;
      }
      ++j;
    }
  }
  EndSteps();
}

// The opposite of the last joiner: vertices of other lines that lie near a new segment become
// vertices of the new line. Each segment first gathers the points sorted along itself, then is
// divided at each point in turn, at the point itself rather than its foot, so the new line passes
// exactly through the old vertex.
void TNewAbscOldPointJoiner::DoIt() {
  TLinesAbscEntity* list = List();
  if (list == nullptr) return;
  const double s = FSnapDistance;
  BeginSteps(QStringLiteral("Nové úsečky - staré body"));
  for (int i = 0; i < list->NewCount(); ++i) {
    Step(i, QStringLiteral("Porovnávání nových úseček s body: "));
    TTopLinAbscissa* w = list->GetAbsc(i);
    auto points = Create<TPointsLine>();
    points->FStartX = w->GetX1();
    points->FStartY = w->GetY1();
    const TDoubleRect wb = w->Box();
    for (int j = FirstCandidate(i); j < list->ElementsCount(); ++j) {
      TTopLinAbscissa* b = list->GetAbsc(j);
      // The segment itself and its successor on the same line are skipped, since they share its
      // vertices.
      if (b == w || (b->GetLine() == w->GetLine() && b->FAbscIndex == w->FAbscIndex + 1)) continue;
      if (!Overlaps(wb, *b, s)) continue;
      for (bool otherEnd : {false, true}) {
        // Each vertex of b is tried once: its start always, its end only on the line's last
        // segment.
        if (otherEnd && !b->IsLast()) continue;
        const TTopLinAbscissa::TPointRelation r = w->RelationToPoint(*b, otherEnd, s);
        if (!r.Near || r.Danger) continue;
        auto* p = Create<TAbscPoint>().release();
        p->FX = r.P.X;
        p->FY = r.P.Y;
        p->FPataX = r.F.X;
        p->FPataY = r.F.Y;
        p->SetLine(b->GetLine());
        points->AddSorted(p);
      }
    }
    // With w (0,0)-(10,0) and old points at feet 3 and 7, w is divided at the first point, then
    // the piece after it at the second: three pieces, each after the first flagged as starting a
    // new piece of the line.
    TTopLinAbscissa* current = w;
    int at = i;
    for (int k = 0; k < points->ElementsCount(); ++k) {
      auto* p = static_cast<TAbscPoint*>(points->Get(k));
      Owned<TTopLinAbscissa> piece = current->CreateDividedWith(p->FX, p->FY);
      piece->FIsNewEnd = true;
      current = piece.get();
      list->InsertAbsc(++at, piece.release());
    }
    // The outer loop goes on after the last piece, so the pieces just made are not compared again.
    i = at;
  }
  EndSteps();
}

// Records a cut at p on entry k and returns how many entries were inserted, so that the caller can
// shift its indexes. A cut at a line's first vertex or last vertex needs no flag.
int TAbscAbscJoiner::CutAt(TLinesAbscEntity& list, int k, TDoubleCoord p) {
  TTopLinAbscissa* a = list.GetAbsc(k);
  if (Same(p, a->P1())) {
    if (!a->IsFirst()) a->FIsNewEnd = true;
    return 0;
  }
  if (Same(p, a->P2())) {
    if (a->IsLast()) return 0;
    TTopLinAbscissa* next = list.GetAbsc(k + 1);
    if (next != nullptr && next->GetLine() == a->GetLine() &&
        next->FAbscIndex == a->FAbscIndex + 1) {
      next->FIsNewEnd = true;
      return 0;
    }
    // The following segment is not listed: list it to carry the cut.
    auto entry = Create<TTopLinAbscissa>(a->GetLine(), a->FAbscIndex + 1);
    entry->FIsNewEnd = true;
    list.InsertElement(k + 1, entry.release());
    return 1;
  }
  Owned<TTopLinAbscissa> piece = a->CreateDividedWith(p.X, p.Y);
  piece->FIsNewEnd = true;
  list.InsertAbsc(k + 1, piece.release());
  return 1;
}

void TAbscAbscJoiner::DoIt() {
  TLinesAbscEntity* list = List();
  if (list == nullptr) return;
  BeginSteps(QStringLiteral("Nové a staré úsečky"));
  for (int i = 0; i < list->NewCount(); ++i) {
    Step(i, QStringLiteral("Porovnávání nových úseček s úsečkami: "));
    TTopLinAbscissa* a = list->GetAbsc(i);
    TDoubleRect ab = a->Box();
    int j = FirstCandidate(i);
    while (j < list->ElementsCount()) {
      TTopLinAbscissa* b = list->GetAbsc(j);
      // Tolerance 0: after the earlier joiners only segments that really touch or cross are left
      // to cut.
      if (b == a || !Overlaps(ab, *b, 0.0)) {
        ++j;
        continue;
      }
      const bool sameLine = b->GetLine() == a->GetLine();
      bool reversed = false;
      if (a->IsIdenticalTo(*b, &reversed)) {
        // A line retracing itself keeps both traversals: it is not dropped
        // in favour of itself.
        if (sameLine) {
          ++j;
          continue;
        }
        // The new segment is marked deleted and points at b, which stands in for it when the line
        // is saved; FSwap records that the two run in opposite directions. b is cut where the new
        // line begins or ends on it, and no further candidate is tried for this segment.
        a->FIsDeleted = true;
        a->FSwap = reversed;
        a->SetNewAbscissa(b);
        const bool cutAtBBegin = reversed ? a->IsLast() : a->IsFirst();
        const bool cutAfterB = reversed ? a->IsFirst() : a->IsLast();
        if (cutAtBBegin && !b->IsFirst()) b->FIsNewEnd = true;
        if (cutAfterB && !b->IsLast()) CutAt(*list, j, b->P2());
        break;
      }
      const TDoubleCoord a1 = a->P1();
      const TDoubleCoord a2 = a->P2();
      const TDoubleCoord b1 = b->P1();
      const TDoubleCoord b2 = b->P2();
      // Both segments start at one vertex, so both lines are cut there unless it is a line's
      // start.
      if (Same(a1, b1)) {
        if (!a->IsFirst()) a->FIsNewEnd = true;
        if (!b->IsFirst()) b->FIsNewEnd = true;
      } else if (Same(a1, b2)) {
        if (!a->IsFirst()) a->FIsNewEnd = true;
      } else if (Same(a2, b2)) {
        // Nothing: the segments after both carry the cut.
      } else if (Same(a2, b1)) {
        // A vertex that just continues the same line is no cut.
        const bool successor = sameLine && b->FAbscIndex == a->FAbscIndex + 1;
        if (!successor && !b->IsFirst()) b->FIsNewEnd = true;
      } else {
        const TPrusecik x = PrusecikUsecek(a1.X, a1.Y, a2.X, a2.Y, b1.X, b1.Y, b2.X, b2.Y);
        if (!x.Parallel && x.Inside1 && x.Inside2 && std::isfinite(x.Xp) && std::isfinite(x.Yp)) {
          // The surveying order of the arguments swaps the axes back.
          const TDoubleCoord p{x.Yp, x.Xp};
          // The cut on a may insert an entry right after i, which lies before j, so j moves by
          // that much to keep pointing at b; it then skips b and any piece cut from it. a now ends
          // at p, so its box is taken again; the rest of a is a new-line entry the outer loop
          // reaches later. For a (0,0)-(2,2) and b (0,2)-(2,0) the cut falls at (1,1).
          const int addedA = CutAt(*list, i, p);
          j += addedA;
          ab = a->Box();
          const int addedB = CutAt(*list, j, p);
          j += 1 + addedB;
          continue;
        }
      }
      ++j;
    }
  }
  // Vertices inserted where no cut arose go again.
  for (int k = 0; k < list->NewCount(); ++k) {
    TTopLinAbscissa* a = list->GetAbsc(k);
    TTopLinAbscissa* r = a->GetNewAbscissa();
    if (a->FIsDeleted && r != nullptr && r->FIsNew && !r->FIsNewEnd) a->SetNewAbscissa(nullptr);
  }
  // Index 0 is never an inserted piece, since a piece always follows the segment it was cut from.
  int k = 1;
  while (k < list->ElementsCount()) {
    TTopLinAbscissa* a = list->GetAbsc(k);
    if (a->FIsNew && !a->FIsNewEnd) {
      list->DeleteAbsc(k);
    } else {
      ++k;
    }
  }
  EndSteps();
}

// ---- the comparator
// ---------------------------------------------------------------------------------

void TLinComparator::DoIt() {
  // The list from the previous line is freed and the output cleared first, so a failed comparison
  // leaves no output and TJoinLines::Process then saves nothing.
  if (TLinesAbscEntity* old = FList.get()) FreeElement(old);
  SetOutput(nullptr);
  auto* line = ClassCast<TPolyLineElement>(GetInput());
  TQTreeTopLin* tree = GetQTree();
  if (line == nullptr || tree == nullptr) return;
  // What the lines looked like before the joiners touched them, to be put
  // back when the comparison fails half-way.
  std::vector<std::pair<WeakRef<TPolyLineElement>, std::vector<TDoubleCoord>>> before;
  try {
    QString why;
    if (!IsPlainLine(line)) throw std::runtime_error("a line made of lines is not joined");
    if (!HasSaneVertices(*line, why)) throw std::runtime_error(why.toStdString());
    // The sub-tools are made on the first line and kept for every later one.
    if (!create_) {
      create_ = Create<TCreateLinesAbscEntity>();
      segments_ = Create<TCreateLinQTreeAbsc>();
      add_ = Create<TAddLinesIntoLinesAbscEntity>();
      zero_ = Create<TDeleteZeroAbscInFirstLine>();
      pointPoint_ = Create<TPoinPointJoiner>();
      pointSegment_ = Create<TNewPointOldAbscJoiner>();
      segmentPoint_ = Create<TNewAbscOldPointJoiner>();
      segmentSegment_ = Create<TAbscAbscJoiner>();
    }
    create_->SetInput(line);
    create_->DoIt();
    auto* list = static_cast<TLinesAbscEntity*>(create_->GetOutput());
    FList = list;
    AddElement(list);  // kept when the creating tool makes the next one
    if (list->ElementsCount() > 0) {
      segments_->SetInput(list);
      segments_->DoIt();
      auto* segmentTree = static_cast<TQTreeTopLinAbsc*>(segments_->GetOutput());
      add_->FTolerance = FSnapDistance;
      add_->FCompareOnlyDifferentSource = FCompareOnlyDifferentSource;
      add_->SetRefContainer(GetRefContainer());
      add_->SetLinesAbsc(list);
      add_->SetQTreeAbsc(segmentTree);
      add_->SetInput(tree);
      add_->DoIt();
      // The segment tree has done its work.
      segments_->FreeElement(segmentTree);
    }
    // Every line taken part must be sound before anything moves.
    std::unordered_set<const TElement*> seen;
    // Each line that takes part, the new line included, is recorded once before anything moves;
    // another line with a bad vertex stops the whole comparison while nothing has yet been
    // changed.
    for (int k = 0; k < list->ElementsCount(); ++k) {
      TPolyLineElement* l = list->GetLine(k);
      if (l == nullptr || !seen.insert(l).second) continue;
      if (l != line && !HasSaneVertices(*l, why)) throw std::runtime_error(why.toStdString());
      before.emplace_back(WeakRef<TPolyLineElement>(l), VerticesOf(*l));
    }
    const auto run = [&](TProtocolTool* tool) {
      tool->CopyProtocolSettings(*this);
      tool->SetInput(list);
      tool->DoIt();
    };
    const auto zero = [&](double s) {
      zero_->FSnapDistance = s;
      run(zero_.get());
    };
    // Zero-length segments within the snap distance go first, except when only ends are joined.
    // After each joiner a pass with distance 0 removes segments whose two ends the joiner has
    // moved onto one point.
    if (list->ElementsCount() > 0 && !FOnlyEnds) zero(FSnapDistance);
    if (list->ElementsCount() > 0) {
      // Ends are snapped to ends first and pinned, so that the later joiners, which work on
      // segments, do not pull them away again.
      pointPoint_->FSnapDistance = FSnapDistance;
      pointPoint_->FOnlyEnds = FOnlyEnds;
      pointPoint_->FSelfTest = FSelfTest;
      run(pointPoint_.get());
      zero(0);
    }
    if (list->ElementsCount() > 0) {
      pointSegment_->FSnapDistance = FSnapDistance;
      pointSegment_->FOnlyEnds = FOnlyEnds;
      pointSegment_->FSelfTest = FSelfTest;
      pointSegment_->FDivideOldLine = true;
      run(pointSegment_.get());
      zero(0);
    }
    if (list->ElementsCount() > 0) {
      segmentPoint_->FSnapDistance = FSnapDistance;
      segmentPoint_->FSelfTest = FSelfTest;
      run(segmentPoint_.get());
      zero(0);
      segmentSegment_->FSelfTest = FSelfTest;
      run(segmentSegment_.get());
    }
    // The tools let go of the list, so only this comparator keeps it.
    for (TProtocolTool* tool :
         std::initializer_list<TProtocolTool*>{zero_.get(), pointPoint_.get(), pointSegment_.get(),
                                               segmentPoint_.get(), segmentSegment_.get()})
      tool->SetInput(nullptr);
    SetOutput(list);
  } catch (const std::exception& ex) {
    // Lines that still exist get their earlier vertices back, which also removes any vertex a
    // division inserted; the list is then freed and the failure goes to the protocol and to the
    // message bus.
    for (auto& [ref, points] : before) {
      if (TPolyLineElement* l = ref.get()) SetVertices(*l, points);
    }
    if (TLinesAbscEntity* list = FList.get()) FreeElement(list);
    SetOutput(nullptr);
    const QString text = QStringLiteral("Chyba při komparaci linie č.") + LineNumber(line) +
                         QStringLiteral(": ") + QString::fromUtf8(ex.what());
    AddToProtocol(text);
    PostTextMsg(tm::Protocol, text, nullptr);
  }
}

// ---- long segments
// ------------------------------------------------------------------------------------

void TDivideAbscs::DoIt() {
  auto* list = ClassCast<TLinesAbscEntity>(GetInput());
  const double m = FMaxOutputAbscLength;
  // A maximum that is zero, negative or no number leaves every segment as it is.
  if (list == nullptr || !(m > 0)) return;
  int k = 0;
  while (k < list->ElementsCount()) {
    TTopLinAbscissa* a = list->GetAbsc(k);
    const double length = a->GetLength();
    if (a->FIsDeleted || !(length > m) || !std::isfinite(length)) {
      ++k;
      continue;
    }
    // The segment is split into equal parts no longer than m. With length 25 and m 10: 25 / (2 +
    // 1) ≈ 8.333. The rest, 16.667, gives 16.667 / (1 + 1) ≈ 8.333, so three equal parts result.
    const double step = length / (std::trunc(length / m) + 1);
    const TDoubleCoord p1 = a->P1();
    const TDoubleCoord p2 = a->P2();
    const TDoubleCoord p = GiveAbscPointByLength(p1.X, p1.Y, p2.X, p2.Y, step, FRoundKoef);
    // When rounding with FRoundKoef lands the point on an end, the segment stays whole.
    if (Same(p, p1) || Same(p, p2)) {
      ++k;
      continue;
    }
    Owned<TTopLinAbscissa> piece = a->CreateDividedWith(p.X, p.Y);
    // With FDivideLines each part is flagged to start a new piece, so the saved line is cut at
    // every division.
    piece->FIsNewEnd = FDivideLines;
    list->InsertAbsc(k + 1, piece.release());
    ++k;  // the new entry is examined next
  }
}

// ---- saving
// ---------------------------------------------------------------------------------------------

bool TSaveChangedLines::SaveInPieces(TLinesAbscEntity& list, int from, int to) {
  // Works on the entries from..to, all of one line, and cuts the line into pieces at its flagged
  // vertices. Returns false when nothing needs cutting, and true after the line has been replaced
  // by its pieces and destroyed.
  TPolyLineElement* line = list.GetLine(from);
  if (line == nullptr) return false;
  const int n = line->GetCoordsCount();
  bool flagged = false;
  std::map<int, TTopLinAbscissa*> byIndex;
  std::vector<int> cuts;
  for (int k = from; k <= to; ++k) {
    TTopLinAbscissa* a = list.GetAbsc(k);
    flagged = flagged || a->FIsNew || a->FIsNewEnd || a->FIsDeleted;
    byIndex[a->FAbscIndex] = a;
    // A cut starts a piece at the first vertex of every segment flagged as a new end or deleted; a
    // deleted segment also ends its piece at its next vertex, so it stands alone as a piece.
    if ((a->FIsNewEnd || a->FIsDeleted) && a->FAbscIndex > 0) cuts.push_back(a->FAbscIndex);
    if (a->FIsDeleted && a->FAbscIndex + 1 < n - 1) cuts.push_back(a->FAbscIndex + 1);
  }
  std::sort(cuts.begin(), cuts.end());
  cuts.erase(std::unique(cuts.begin(), cuts.end()), cuts.end());
  // Duplicates and the two end vertices are dropped: with n = 6 and cuts {2,4} the bounds are 0,
  // 2, 4, 5, giving pieces 0–2, 2–4 and 4–5.
  std::erase_if(cuts, [n](int v) { return v <= 0 || v >= n - 1; });
  bool anyDeleted = false;
  for (auto& [index, a] : byIndex) anyDeleted = anyDeleted || a->FIsDeleted;
  if (!flagged || (cuts.empty() && !anyDeleted)) return false;

  TQTreeTopLin* tree = GetQTree();
  std::vector<int> bounds{0};
  bounds.insert(bounds.end(), cuts.begin(), cuts.end());
  bounds.push_back(n - 1);
  std::vector<T2DCoordinate*> coords;
  coords.reserve(static_cast<size_t>(n));
  for (TElement* e : line->Elements()) coords.push_back(static_cast<T2DCoordinate*>(e));
  if (static_cast<int>(coords.size()) != n) return false;
  std::vector<bool> taken(coords.size(), false);
  TPolyLineElement* announced = nullptr;
  for (size_t p = 0; p + 1 < bounds.size(); ++p) {
    const int a = bounds[p];
    const int b = bounds[p + 1];
    auto first = byIndex.find(a);
    // A deleted segment gives no piece of its own. Instead the line of the segment standing in for
    // it is announced as a piece of this line, so the owners list that line here; the same line is
    // not announced twice in a row.
    if (first != byIndex.end() && first->second->FIsDeleted) {
      TTopLinAbscissa* replacing = first->second->GetNewAbscissa();
      TPolyLineElement* old = replacing ? replacing->GetLine() : nullptr;
      if (old != nullptr && old != announced) {
        line->FAngle = first->second->FSwap ? 1.0 : 0.0;
        old->FGIndex = line->FGIndex;
        try {
          AnnounceDivision(line, old, &message_);
        } catch (const std::exception&) {
          ShowMessage(QStringLiteral("hopla!"));
        }
        announced = old;
      }
      continue;
    }
    Owned<TPolyLineElement> piece;
    // A line of a derived class is copied as its own class; otherwise a plain polyline is made.
    if (&line->classInfo() != &TPolyLineElement::staticClass())
      piece = OwnedCast<TPolyLineElement>(CreateElementCopy(line));
    if (!piece) piece = Create<TPolyLineElement>();
    piece->Assign(line);
    piece->SetIsDone(line->GetIsDone());
    // The pieces take the line's own vertices over (the line goes at the
    // end); only a vertex where two pieces meet is copied, so that no two
    // lines share a vertex element.
    for (int v = a; v <= b; ++v) {
      T2DCoordinate* c = coords[static_cast<size_t>(v)];
      if (v == a && taken[static_cast<size_t>(v)]) {
        piece->AddXY(c->FX, c->FY);
      } else {
        piece->AddElement(c);
        taken[static_cast<size_t>(v)] = true;
      }
    }
    // A piece no longer than FMinLength, or one whose length is no number, is dropped.
    if (!(piece->GetLength() > FMinLength)) continue;
    piece->RecalculateRect();
    piece->CalculateLabelProps();
    piece->FGIndex = line->FGIndex;
    line->FAngle = 0.0;
    TPolyLineElement* raw = piece.get();
    AnnounceDivision(line, raw, &message_);
    platform::processPendingEvents();
    // Listed by the tree (and whoever took it in); the tree keeps it alive.
    if (tree != nullptr) tree->Extend(raw);
    if (raw->GetOwnersCount() > 0) {
      static_cast<void>(piece.release());
    } else {
      continue;
    }
    // The entries of this piece are moved onto it with their indexes rebased to it: with a = 2 and
    // b = 4, segments 2 and 3 become 0 and 1 of the piece.
    for (int k = from; k <= to; ++k) {
      TTopLinAbscissa* e = list.GetAbsc(k);
      if (e->FAbscIndex >= a && e->FAbscIndex < b) {
        e->SetLine(raw);
        e->FAbscIndex -= a;
      }
    }
  }
  DestroyElement(line);
  return true;
}

void TSaveChangedLines::DoIt() {
  auto* list = ClassCast<TLinesAbscEntity>(GetInput());
  if (list == nullptr) return;
  TPolyLineElement* newLine = list->NewLine();
  try {
    const int newCount = list->NewCount();
    // Old lines first: a dropped piece of the new line announces the piece
    // of the old line that stands for it.
    int k = newCount;
    while (k < list->ElementsCount()) {
      const int last = list->GetLastAbscIndexForSameLine(k);
      SaveInPieces(*list, k, last);
      k = last + 1;
    }
    // When the new line was cut into pieces it is gone, so nothing is left to do; otherwise it
    // stays whole, when it has at least two vertices and is longer than FMinLength, and enters the
    // tree.
    if (newLine != nullptr && newCount > 0 && SaveInPieces(*list, 0, newCount - 1)) return;
    if (newLine != nullptr && newLine->GetCoordsCount() > 1 && newLine->GetLength() > FMinLength) {
      newLine->RecalculateRect();
      if (TQTreeTopLin* tree = GetQTree()) tree->Extend(newLine);
    }
  } catch (const std::exception& ex) {
    ShowMessage(QStringLiteral("Chyba při ukládání linie č. ") + LineNumber(newLine) +
                QStringLiteral(" : ") + QString::fromUtf8(ex.what()));
  }
}

// ---- TJoinLines
// -------------------------------------------------------------------------------------------

void TJoinLines::SetProtocol(const QString& name) {
  // Setting a protocol name empties that file, so each run writes a fresh protocol.
  FProtocol = name;
  QFile file(name);
  if (file.open(QIODevice::WriteOnly | QIODevice::Truncate)) file.close();
}

void TJoinLines::DoIt() {
  auto* input = ClassCast<TRectEntity>(GetInput());
  if (input == nullptr) return;
  try {
    auto marker = Create<TOznacLinie>();
    marker->SetInput(input);
    marker->DoIt();
    // A fresh line tree for each run, spanning the input's rectangle.
    if (TQTreeTopLin* old = FQTree.get()) FreeElement(old);
    auto tree = Create<TQTreeTopLin>();
    FQTree = tree.get();
    AddElement(tree.get());
    TQTreeTopLin* raw = tree.release();
    SetOutput(raw);
    if (input->IsValid()) {
      const TDoubleRect r = input->GetDoubleRect();
      raw->SetForRectangle(r.MinX, r.MinY, r.MaxX, r.MaxY);
    }
    // Fixed lines are marked done and entered into the tree, so new lines snap to them while they
    // are never joined themselves; lines with fewer than two vertices or with bad vertices stay
    // out.
    if (TEntity* fixed = GetFixedLines()) {
      for (int i = 0; i < fixed->ElementsCount(); ++i) {
        auto* line = ClassCast<TPolyLineElement>(fixed->Get(i));
        if (line == nullptr) continue;
        line->SetIsDone(true);
        QString why;
        if (line->GetCoordsCount() > 1 && HasSaneVertices(*line, why)) raw->Extend(line);
      }
    }
    const int count = input->ElementsCount();
    const bool progress = count > kProgressLines;
    if (progress) StartProgress(QStringLiteral("Spojování linií"), 0, count - 1);
    // Lines are taken from the last to the first. Splitting can shrink the input, so each index is
    // checked again; pieces carry the done mark that Process set on their line, so they are not
    // joined again.
    for (int k = count - 1; k >= 0; --k) {
      if (k >= input->ElementsCount()) continue;
      auto* line = ClassCast<TPolyLineElement>(input->Get(k));
      if (line == nullptr) continue;
      // Every tenth line: a progress report reads the clock and the time
      // zone, which costs more than comparing a short line.
      if (progress && (k % 10 == 0 || k == count - 1)) {
        const int n = line->GetCoordsCount();
        QString text = QStringLiteral("Lin ") + QString::number(k);
        if (n >= 101) {
          text += QStringLiteral(" crds: ") + QStringLiteral("%1").arg(n, 3) +
                  QStringLiteral(": ") + QStringLiteral("%1").arg(line->GetLength(), 6, 'f', 2) +
                  QStringLiteral(" m");
        }
        SetProgressText(text);
        // The bar counts up while k counts down.
        SetProgress(count - k - 1);
      }
      platform::processPendingEvents();
      if (!line->GetIsDone()) Process(line);
    }
    SetProgressText(QStringLiteral("OK."));
    if (progress) EndProgress();
  } catch (const std::exception& ex) {
    EndProgress();
    ShowMessage(QString::fromUtf8(ex.what()));
  }
}

// Joins one line against the tree: compares it, divides long segments when asked, saves the
// changed lines and frees the list.
void TJoinLines::Process(TPolyLineElement* line) {
  // A length that is no number goes on, for the comparison to reject it
  // with a protocol text.
  if (line == nullptr || line->GetLength() <= FMinLength) return;
  line->SetIsDone(true);
  TQTreeTopLin* tree = QTree();
  if (tree == nullptr) return;
  if (!comparator_) comparator_ = Create<TLinComparator>();
  TLinComparator* comparator = comparator_.get();
  comparator->FProtocol = FProtocol;
  comparator->FUseProtocol = FUseProtocol;
  comparator->FProtocoledLine = FProtocoledLine;
  comparator->FSnapDistance = FSnapDistance;
  comparator->FOnlyEnds = FOnlyEnds;
  comparator->FSelfTest = FSelfTest;
  comparator->FCompareOnlyDifferentSource = FCompareOnlyDifferentSource;
  // The line's register becomes the comparator's reference, so that with
  // CompareOnlyDifferentSource lines of the same source are left out.
  comparator->SetRefContainer(LineObjectRegister(line));
  comparator->SetQTree(tree);
  comparator->SetInput(line);
  comparator->DoIt();
  auto* list = ClassCast<TLinesAbscEntity>(comparator->GetOutput());
  // Nothing is saved when the comparison failed or when the list does not begin with this line.
  if (list == nullptr || list->ElementsCount() == 0 || list->GetLine(0) != line) return;
  if (FMaxOutputAbscLength > 0) {
    auto divide = Create<TDivideAbscs>();
    divide->FMaxOutputAbscLength = FMaxOutputAbscLength;
    divide->FRoundKoef = FRoundKoef;
    divide->FDivideLines = FDivideOutputLines;
    divide->SetInput(list);
    divide->DoIt();
  }
  if (!saver_) saver_ = Create<TSaveChangedLines>();
  TSaveChangedLines* save = saver_.get();
  save->SetQTree(tree);
  save->FMinLength = FMinLength;
  save->FProtocol = FProtocol;
  save->FUseProtocol = FUseProtocol;
  save->SetInput(list);
  save->DoIt();
  // The list goes now: its entries would keep the lines' pieces waiting.
  comparator->SetInput(nullptr);
  if (TLinesAbscEntity* used = comparator->List()) comparator->FreeElement(used);
}

// ---- TLineExtractor
// ------------------------------------------------------------------------------------------

void TLineExtractor::DoIt() {
  // The output is made on the first run and kept. Lines found while walking are collected first,
  // then given to the output either as they are or as copies with new vertices.
  if (GetOutput() == nullptr) {
    auto out = Create<TOwnerEntity>();
    AddElement(out.get());
    SetOutput(out.release());
  }
  auto* output = ClassCast<TEntity>(GetOutput());
  if (output == nullptr) {
    PostTextMsg(tm::Protocol, QStringLiteral("ERROR: LineExtractor expected TEntity at output!"),
                nullptr);
    return;
  }
  FFirstLines = Create<TEntity>();
  seen_.clear();
  FInHole = false;
  TRecursor::DoIt();
  for (TElement* e : FFirstLines->Elements()) {
    auto* line = static_cast<TPolyLineElement*>(e);
    if (!FCopyLines) {
      output->AddElement(line);
      continue;
    }
    Owned<TPolyLineElement> copied = OwnedCast<TPolyLineElement>(CreateElementCopy(line));
    if (copied == nullptr) continue;
    const int n = line->GetCoordsCount();
    for (int i = 0; i < n; ++i) {
      if (const T2DCoordinate* c = line->GetCoordElement(i)) copied->AddXY(c->FX, c->FY);
    }
    output->AddElement(std::move(copied));
  }
  FFirstLines.reset();
  seen_.clear();
}

// The walk enters entities that are not lines; the level limit holds only outside holes and only
// when FMaxLevel is above 0.
bool TLineExtractor::QGoInside(TElement* element) {
  if (ClassCast<TEntity>(element) == nullptr || ClassCast<TPolyLineElement>(element) != nullptr)
    return false;
  return FInHole || FMaxLevel <= 0 || FLevel < FMaxLevel;
}

bool TLineExtractor::QProcessBefore(TElement* element) {
  return ClassCast<TPolyLineElement>(element) != nullptr;
}

// With FNoDuplicates a line met twice, for example through two owners, is listed once; the check
// is a linear search.
void TLineExtractor::Process(TElement* element) {
  if (FFirstLines == nullptr) return;
  if (FNoDuplicates) {
    if (std::find(seen_.begin(), seen_.end(), element) != seen_.end()) return;
    seen_.push_back(element);
  }
  FFirstLines->AddElement(element);
}

// After the area's own content, the holes of a single area are walked with the hole flag set,
// which lifts the level limit there; the flag is then put back as it was, for nested walks.
void TLineExtractor::GoInside(TElement* element) {
  TRecursor::GoInside(element);
  auto* area = ClassCast<TAreaElement>(element);
  if (area == nullptr || ClassCast<TMultiAreaElement>(area) != nullptr || !area->HasHoles()) return;
  const bool was = FInHole;
  FInHole = true;
  TRecursor::GoInside(area->Holes());
  FInHole = was;
}

// ---- class tables
// ------------------------------------------------------------------------------------------------

VELMO_DEFINE_CLASS(TTopLinAbscissa, "T_LinJoi", b) {
  using A = TTopLinAbscissa;
  b.prop("Line", &A::GetLine, &A::SetLine)
      .prop("LineNo", &A::GetLineNo, nullptr)
      .never()
      .prop("Index", &A::FAbscIndex, &A::FAbscIndex)
      .prop("NewAbscissa", &A::GetNewAbscissa, &A::SetNewAbscissa)
      .prop("Swap", &A::FSwap, &A::FSwap)
      .prop("X1", &A::GetX1, &A::SetX1)
      .never()
      .prop("Y1", &A::GetY1, &A::SetY1)
      .never()
      .prop("X2", &A::GetX2, &A::SetX2)
      .never()
      .prop("Y2", &A::GetY2, &A::SetY2)
      .never()
      .prop("Xmin", &A::GetXmin, nullptr)
      .never()
      .prop("Ymin", &A::GetYmin, nullptr)
      .never()
      .prop("Xmax", &A::GetXmax, nullptr)
      .never()
      .prop("Ymax", &A::GetYmax, nullptr)
      .never()
      .prop("Length", &A::GetLength, nullptr)
      .never()
      .prop("IsMargin", &A::IsMargin, nullptr)
      .never()
      .prop("IsLast", &A::IsLast, nullptr)
      .never()
      .prop("IsFirst", &A::IsFirst, nullptr)
      .never()
      .prop("IsNewEnd", &A::FIsNewEnd, &A::FIsNewEnd)
      .prop("FixedBegin", &A::FFixedBegin, &A::FFixedBegin)
      .prop("FixedEnd", &A::FFixedEnd, &A::FFixedEnd)
      .prop("IsNew", &A::FIsNew, &A::FIsNew)
      .prop("IsDeleted", &A::FIsDeleted, &A::FIsDeleted);
}

VELMO_DEFINE_CLASS(TLinesAbscEntity, "T_LinJoi", b) {}
VELMO_DEFINE_CLASS(TQTreeTopLin, "T_LinJoi", b) {}
VELMO_DEFINE_CLASS(TQTreeTopLinAbsc, "T_LinJoi", b) {}

VELMO_DEFINE_CLASS(TAbscPoint, "T_LinJoi", b) {
  b.prop("X", &TAbscPoint::FX, &TAbscPoint::FX)
      .prop("Y", &TAbscPoint::FY, &TAbscPoint::FY)
      .prop("PataX", &TAbscPoint::FPataX, &TAbscPoint::FPataX)
      .prop("PataY", &TAbscPoint::FPataY, &TAbscPoint::FPataY)
      .prop("Line", &TAbscPoint::GetLine, &TAbscPoint::SetLine);
}

VELMO_DEFINE_CLASS(TPointsLine, "T_LinJoi", b) {
  b.prop("StartX", &TPointsLine::FStartX, &TPointsLine::FStartX)
      .prop("StartY", &TPointsLine::FStartY, &TPointsLine::FStartY);
}

VELMO_DEFINE_CLASS(TProtocolTool, "T_LinJoi", b) {
  using P = TProtocolTool;
  b.prop("Protocol", &P::FProtocol, &P::FProtocol)
      .prop("UseProtocol", &P::FUseProtocol, &P::FUseProtocol)
      .prop("ProtocoledLine", &P::FProtocoledLine, &P::FProtocoledLine);
}

VELMO_DEFINE_CLASS(TCreateLinesAbscEntity, "T_LinJoi", b) {}
VELMO_DEFINE_CLASS(TCreateLinQTreeAbsc, "T_LinJoi", b) {}

VELMO_DEFINE_CLASS(TAddLinesIntoLinesAbscEntity, "T_LinJoi", b) {
  using T = TAddLinesIntoLinesAbscEntity;
  b.prop("LinesAbsc", &T::GetLinesAbsc, &T::SetLinesAbsc)
      .prop("QTreeAbsc", &T::GetQTreeAbsc, &T::SetQTreeAbsc)
      .prop("Tolerance", &T::FTolerance, &T::FTolerance)
      .prop("CompareOnlyDifferentSource", &T::FCompareOnlyDifferentSource,
            &T::FCompareOnlyDifferentSource)
      .prop("RefContainer", &T::GetRefContainer, &T::SetRefContainer);
}

VELMO_DEFINE_CLASS(TDeleteZeroAbscInFirstLine, "T_LinJoi", b) {
  using T = TDeleteZeroAbscInFirstLine;
  b.prop(
      "SnapDistance", [](T& t) { return t.FSnapDistance; },
      [](T& t, double v) { t.FSnapDistance = v; });
}

VELMO_DEFINE_CLASS(TPoinPointJoiner, "T_LinJoi", b) {
  using T = TPoinPointJoiner;
  b.prop(
       "SnapDistance", [](T& t) { return t.FSnapDistance; },
       [](T& t, double v) { t.FSnapDistance = v; })
      .prop(
          "OnlyEnds", [](T& t) { return t.FOnlyEnds; }, [](T& t, bool v) { t.FOnlyEnds = v; })
      .prop(
          "SelfTest", [](T& t) { return t.FSelfTest; }, [](T& t, bool v) { t.FSelfTest = v; });
}

VELMO_DEFINE_CLASS(TNewPointOldAbscJoiner, "T_LinJoi", b) {
  using T = TNewPointOldAbscJoiner;
  b.prop(
       "SnapDistance", [](T& t) { return t.FSnapDistance; },
       [](T& t, double v) { t.FSnapDistance = v; })
      .prop("DivideOldLine", &T::FDivideOldLine, &T::FDivideOldLine)
      .prop(
          "OnlyEnds", [](T& t) { return t.FOnlyEnds; }, [](T& t, bool v) { t.FOnlyEnds = v; })
      .prop(
          "SelfTest", [](T& t) { return t.FSelfTest; }, [](T& t, bool v) { t.FSelfTest = v; });
}

VELMO_DEFINE_CLASS(TNewAbscOldPointJoiner, "T_LinJoi", b) {
  using T = TNewAbscOldPointJoiner;
  b.prop(
       "SnapDistance", [](T& t) { return t.FSnapDistance; },
       [](T& t, double v) { t.FSnapDistance = v; })
      .prop(
          "SelfTest", [](T& t) { return t.FSelfTest; }, [](T& t, bool v) { t.FSelfTest = v; });
}

VELMO_DEFINE_CLASS(TAbscAbscJoiner, "T_LinJoi", b) {}

VELMO_DEFINE_CLASS(TLinComparator, "T_LinJoi", b) {
  using T = TLinComparator;
  b.prop("QTree", &T::GetQTree, &T::SetQTree)
      .prop("SnapDistance", &T::FSnapDistance, &T::FSnapDistance)
      .prop("OnlyEnds", &T::FOnlyEnds, &T::FOnlyEnds)
      .prop("SelfTest", &T::FSelfTest, &T::FSelfTest)
      .prop("CompareOnlyDifferentSource", &T::FCompareOnlyDifferentSource,
            &T::FCompareOnlyDifferentSource)
      .prop("RefContainer", &T::GetRefContainer, &T::SetRefContainer);
}

VELMO_DEFINE_CLASS(TDivideAbscs, "T_LinJoi", b) {
  using T = TDivideAbscs;
  b.prop("MaxOutputAbscLength", &T::FMaxOutputAbscLength, &T::FMaxOutputAbscLength)
      .prop("RoundKoef", &T::FRoundKoef, &T::FRoundKoef)
      .prop("DivideLines", &T::FDivideLines, &T::FDivideLines);
}

VELMO_DEFINE_CLASS(TSaveChangedLines, "T_LinJoi", b) {
  using T = TSaveChangedLines;
  b.prop("NewLines", &T::GetNewLines, &T::SetNewLines)
      .prop("QTree", &T::GetQTree, &T::SetQTree)
      .prop("MinLength", &T::FMinLength, &T::FMinLength)
      .prop("SetLinesLabelPoint", &T::FSetLinesLabelPoint, &T::FSetLinesLabelPoint);
}

// Protocol is set through SetProtocol, so setting it by name also empties the protocol file.
VELMO_DEFINE_CLASS(TJoinLines, "T_LinJoi", b) {
  using T = TJoinLines;
  b.prop("SnapDistance", &T::FSnapDistance, &T::FSnapDistance)
      .prop("MinLength", &T::FMinLength, &T::FMinLength)
      .prop("OnlyEnds", &T::FOnlyEnds, &T::FOnlyEnds)
      .prop("SelfTest", &T::FSelfTest, &T::FSelfTest)
      .prop("PrepocitavatPopBodyLinii", &T::FPrepocitavatPopBodyLinii,
            &T::FPrepocitavatPopBodyLinii)
      .prop("CompareOnlyDifferentSource", &T::FCompareOnlyDifferentSource,
            &T::FCompareOnlyDifferentSource)
      .prop("MaxOutputAbscLength", &T::FMaxOutputAbscLength, &T::FMaxOutputAbscLength)
      .prop("RoundKoef", &T::FRoundKoef, &T::FRoundKoef)
      .prop("DivideOutputLines", &T::FDivideOutputLines, &T::FDivideOutputLines)
      .prop(
          "Protocol", [](T& t) { return t.FProtocol; }, &T::SetProtocol)
      .prop("UseProtocol", &T::FUseProtocol, &T::FUseProtocol)
      .prop("ProtocoledLine", &T::FProtocoledLine, &T::FProtocoledLine)
      .prop("FixedLines", &T::GetFixedLines, &T::SetFixedLines);
}

VELMO_DEFINE_CLASS(TLineExtractor, "T_LinJoi", b) {
  using T = TLineExtractor;
  b.prop("CopyLines", &T::FCopyLines, &T::FCopyLines)
      .prop("NoDuplicates", &T::FNoDuplicates, &T::FNoDuplicates)
      .prop("MaxLevel", &T::FMaxLevel, &T::FMaxLevel);
}

}  // namespace velmo
