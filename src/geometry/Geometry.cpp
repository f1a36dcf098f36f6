#include "geometry/Geometry.h"

#include "framework/ClassBuilder.h"
#include "framework/Locale.h"
#include "framework/Message.h"
#include "framework/TextUtils.h"
#include "platform/Services.h"

#include <QDate>
#include <QDateTime>
#include <QUuid>

#include <algorithm>
#include <cmath>
#include <limits>
#include <numbers>
#include <typeinfo>
#include <utility>
#include <vector>

namespace velmo {

namespace {

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr double kHalfPi = std::numbers::pi / 2.0;

// Slack of the point-on-segment test; a hole's rectangle is widened by it
// before it is trusted to exclude a point.
constexpr double kEdgeSlack = 1e-4;

bool Finite(TDoubleCoord c) {
  return std::isfinite(c.X) && std::isfinite(c.Y);
}

// A child as a coordinate: the plain class is recognised by the address of
// its type record, without a cast walk, which matters in the vertex loops.
// (Another address, such as a subclass's, takes the full cast.)
T2DCoordinate* AsCoordinate(TElement* e) {
  if (e == nullptr) return nullptr;
  if (&typeid(*e) == &typeid(T2DCoordinate)) return static_cast<T2DCoordinate*>(e);
  return ClassCast<T2DCoordinate>(e);
}

void ShowAreaError() {
  platform::userMessages().showMessage(QStringLiteral("GetCalculatedArea Error"));
}

// ---- vertex sequences read in place -----------------------------------------
// A reader answers vertex i of a sequence; a child that is no coordinate, or
// a coordinate that is no number, gives NaN and marks the reader bad, so the
// callers can tell a damaged shape from a real result.

class CheckedReader {
 public:
  bool Bad() const { return bad_; }

 protected:
  TDoubleCoord Checked(const T2DCoordinate* c) {
    if (c != nullptr) {
      const TDoubleCoord p{c->FX, c->FY};
      if (Finite(p)) return p;
    }
    bad_ = true;
    return {kNaN, kNaN};
  }

 private:
  bool bad_ = false;
};

class ChildVertices : public CheckedReader {
 public:
  explicit ChildVertices(std::span<TElement* const> items) : items_(items) {}
  int Count() const { return static_cast<int>(std::min<size_t>(items_.size(), INT32_MAX)); }
  TDoubleCoord operator()(int i) { return Checked(AsCoordinate(items_[static_cast<size_t>(i)])); }

 private:
  std::span<TElement* const> items_;
};

// Coordinate children checked for their class only: a value that is no
// number shows in the sums as a result that is no number.
class TypedChildVertices {
 public:
  explicit TypedChildVertices(std::span<TElement* const> items) : items_(items) {}
  TDoubleCoord operator()(int i) {
    if (const T2DCoordinate* c = AsCoordinate(items_[static_cast<size_t>(i)]))
      return {c->FX, c->FY};
    bad_ = true;
    return {kNaN, kNaN};
  }
  bool Bad() const { return bad_; }

 private:
  std::span<TElement* const> items_;
  bool bad_ = false;
};

// Coordinate children read without checks, for a list that
// AllFiniteCoordinates passed just before: checks inside the point-in-polygon
// loop cost several times the test itself, one pass ahead of it does not.
class ValidatedChildVertices {
 public:
  explicit ValidatedChildVertices(std::span<TElement* const> items) : items_(items) {}
  TDoubleCoord operator()(int i) const {
    const auto* c = static_cast<const T2DCoordinate*>(items_[static_cast<size_t>(i)]);
    return {c->FX, c->FY};
  }

 private:
  std::span<TElement* const> items_;
};

// Every child is a coordinate holding numbers.
bool AllFiniteCoordinates(std::span<TElement* const> items) {
  for (TElement* e : items) {
    const T2DCoordinate* c = AsCoordinate(e);
    if (c == nullptr || !std::isfinite(c->FX) || !std::isfinite(c->FY)) return false;
  }
  return true;
}

// Vertex i of a shape: straight from the child list where vertex i is child
// i, through the shape's virtual access otherwise (a shape built from lines).
class VertexAccess {
 public:
  explicit VertexAccess(TPolyElement& shape)
      : shape_(shape),
        children_(shape.VerticesAreChildren() ? shape.Elements() : std::span<TElement* const>{}) {}
  // i within 0…GetCoordsCount()−1.
  T2DCoordinate* operator()(int i) const {
    return children_.empty() ? shape_.GetCoordElement(i)
                             : AsCoordinate(children_[static_cast<size_t>(i)]);
  }

 private:
  TPolyElement& shape_;
  std::span<TElement* const> children_;
};

// The vertices of a shape in either direction.
class ShapeVertices : public CheckedReader {
 public:
  ShapeVertices(TPolyElement& shape, bool fromBegin)
      : vertex_(shape), count_(shape.GetCoordsCount()), fromBegin_(fromBegin) {}
  int Count() const { return count_; }
  TDoubleCoord operator()(int i) { return Checked(vertex_(fromBegin_ ? i : count_ - 1 - i)); }

 private:
  VertexAccess vertex_;
  int count_;
  bool fromBegin_;
};

// The boundary of a line-built shape: every polyline child gives its
// vertices in its walking direction without its last one, where the next
// line starts. Reading forward costs O(1) per vertex; a jump back restarts
// the walk.
class LineWalk : public CheckedReader {
 public:
  LineWalk(std::span<TElement* const> lines, const TLineOrigins& bits)
      : lines_(lines), bits_(bits) {}

  int Count() const {
    int64_t total = 0;
    for (TElement* e : lines_) total += Contribution(e);
    return static_cast<int>(std::min<int64_t>(total, INT32_MAX));
  }

  T2DCoordinate* ElementAt(int i) {
    if (i < 0 || !Seek(i)) return nullptr;
    const int j = i - start_;
    const int k = forward_ ? j : vertices_ - 1 - j;
    if (plain_) return AsCoordinate(plainItems_[static_cast<size_t>(k)]);
    return line_->GetCoordElement(k);
  }

  TDoubleCoord operator()(int i) { return Checked(ElementAt(i)); }

 private:
  static int Contribution(TElement* e) {
    auto* line = dynamic_cast<TPolyLineElement*>(e);
    if (line == nullptr) return 0;
    return std::max(0, line->GetCoordsCount() - 1);
  }

  // Makes the line holding traversal index i current.
  bool Seek(int i) {
    if (next_ < 0 || i < start_) {
      next_ = 0;
      start_ = 0;
      length_ = 0;
    }
    while (i >= start_ + length_) {
      if (next_ >= static_cast<int>(lines_.size())) return false;
      start_ += length_;
      Enter(next_++);
    }
    return true;
  }

  void Enter(int index) {
    line_ = dynamic_cast<TPolyLineElement*>(lines_[static_cast<size_t>(index)]);
    forward_ = bits_.Get(index);
    plain_ = line_ != nullptr && typeid(*line_) == typeid(TPolyLineElement);
    if (plain_) {
      plainItems_ = line_->Elements();
      vertices_ = static_cast<int>(plainItems_.size());
    } else {
      vertices_ = line_ != nullptr ? line_->GetCoordsCount() : 0;
    }
    length_ = std::max(0, vertices_ - 1);
  }

  std::span<TElement* const> lines_;
  const TLineOrigins& bits_;
  int next_ = -1;   // index of the next line to enter
  int start_ = 0;   // traversal index of the current line's first vertex
  int length_ = 0;  // vertices the current line contributes
  TPolyLineElement* line_ = nullptr;
  bool forward_ = true;
  bool plain_ = false;
  std::span<TElement* const> plainItems_;
  int vertices_ = 0;
};

// A trapezoid sum over the vertices. A damaged vertex is a failure: the
// user is told and the chain sum over the edges before it comes back.
template <class Reader, class Sum>
double GuardedArea(Reader reader, int count, Sum sum) {
  Reader probe = reader;
  Reader chain = reader;
  const double area = sum(reader, count);
  if (!reader.Bad()) return area;
  ShowAreaError();
  int valid = 0;
  while (valid < count) {
    probe(valid);
    if (probe.Bad()) break;
    ++valid;
  }
  return TrapezoidChainArea(chain, valid);
}

// Over the ring, closing edge included.
template <class Reader>
double GuardedRingArea(Reader reader, int count) {
  return GuardedArea(reader, count, [](Reader& r, int n) { return TrapezoidArea(r, n); });
}

// Over the chain, without the closing edge.
template <class Reader>
double GuardedChainArea(Reader reader, int count) {
  return GuardedArea(reader, count, [](Reader& r, int n) { return TrapezoidChainArea(r, n); });
}

// Point in polygon; a damaged ring contains nothing.
template <class Reader>
bool GuardedContains(Reader reader, int count, TDoubleCoord p) {
  if (!Finite(p)) return false;
  const bool inside = InsideTest(reader, count, p);
  return inside && !reader.Bad();
}

// The point lies on some edge of the ring, closing edge included.
template <class Reader>
bool RingTouchesPoint(Reader reader, int count, TDoubleCoord p) {
  if (count <= 0 || !Finite(p)) return false;
  const TDoubleCoord first = reader(0);
  TDoubleCoord prev = first;
  for (int i = 1; i <= count; ++i) {
    const TDoubleCoord cur = i < count ? reader(i) : first;
    if (BodLeziNaUsecce(p, prev, cur)) return true;
    prev = cur;
  }
  return false;
}

void WidenByVertices(TRectangle* rect, TElement* e, int depth) {
  if (T2DCoordinate* c = AsCoordinate(e)) {
    rect->UpdateByCoordinate(c);
    return;
  }
  // Lines of line-built shapes hold the vertices one level down; a cycle of
  // shapes listing each other must not recurse for ever.
  auto* shape = dynamic_cast<TPolyElement*>(e);
  if (shape == nullptr || depth > 16) return;
  for (TElement* child : shape->Elements()) WidenByVertices(rect, child, depth + 1);
}

// A plain area with copies of the coordinate children of `source`.
TAreaElement* CopyPlainArea(TAreaElement& source) {
  auto* copy = Create<TAreaElement>().release();
  for (TElement* e : source.Elements()) {
    if (T2DCoordinate* c = AsCoordinate(e)) copy->AddElement(c->CreateDuplicate());
  }
  copy->SetRect(source.GetRect()->CreateDuplicate());
  copy->GetRefCoordinate()->FX = source.GetRelRefX();
  copy->GetRefCoordinate()->FY = source.GetRelRefY();
  copy->FFixedArea = source.FFixedArea;
  copy->FFixedAreaIndex = source.FFixedAreaIndex;
  return copy;
}

// Calls f on every child of `shape` that is a Part, the shape itself
// excepted, until f answers false.
template <class Part, class F>
void ForEachPart(TEntity& shape, F&& f) {
  for (TElement* e : shape.Elements()) {
    auto* part = dynamic_cast<Part*>(e);
    if (part != nullptr && part != &shape) {
      if (!f(*part)) return;
    }
  }
}

template <class Part, class F>
double SumOverParts(TEntity& shape, F&& value) {
  double sum = 0.0;
  ForEachPart<Part>(shape, [&](Part& part) {
    sum += value(part);
    return true;
  });
  return sum;
}

// Some part passes the test (the parts after it are not asked).
template <class Part, class F>
bool AnyPart(TEntity& shape, F&& test) {
  bool found = false;
  ForEachPart<Part>(shape, [&](Part& part) {
    found = test(part);
    return !found;
  });
  return found;
}

// The first part's answer that is a hit.
template <class Part>
TGeometry* PartHitByXY(TEntity& shape, double x, double y, double tolerance) {
  TGeometry* hit = nullptr;
  ForEachPart<Part>(shape, [&](Part& part) {
    hit = part.GetSimpleGeometryByXY(x, y, tolerance);
    return hit == nullptr;
  });
  return hit;
}

template <class Part>
bool PartOverRegion(TEntity& shape, double minX, double minY, double maxX, double maxY) {
  return AnyPart<Part>(shape,
                       [&](Part& part) { return part.IsOverRegionEx(minX, minY, maxX, maxY); });
}

QString FormatTrimmed(double value, int decimals) {
  if (!std::isfinite(value)) return formatFloat(value);
  QString text = QString::number(value, 'f', decimals);
  if (text.contains(u'.')) {
    while (text.endsWith(u'0')) text.chop(1);
    if (text.endsWith(u'.')) text.chop(1);
  }
  if (text == u"-0") text = QStringLiteral("0");
  text.replace(u'.', decimalSeparator());
  return text;
}

}  // namespace

// ---- free helpers --------------------------------------------------------------

QString CreateUUID() {
  return QUuid::createUuid().toString(QUuid::WithBraces);
}

QString DateTimeAsText(double dateTime) {
  // Beyond ±3 000 000 days there is no calendar date to show.
  if (!std::isfinite(dateTime) || dateTime == 0.0 || std::abs(dateTime) > 3.0e6) return {};
  double days = std::floor(dateTime);
  auto ms = static_cast<qint64>(std::llround((dateTime - days) * 86'400'000.0));
  if (ms >= 86'400'000) {
    days += 1.0;
    ms -= 86'400'000;
  }
  const QDate date = QDate(1899, 12, 30).addDays(static_cast<qint64>(days));
  const QTime time = QTime::fromMSecsSinceStartOfDay(static_cast<int>(ms));
  return QDateTime(date, time).toString(QStringLiteral("d.M.yyyy H:mm:ss"));
}

QString FormatHectares(double area) {
  return FormatTrimmed(std::abs(area) / 10000.0, 2) + QStringLiteral(" ha");
}

QString FormatLength(double length) {
  return FormatTrimmed(length, 1) + QStringLiteral(" m ");
}

// ---- TLineOrigins --------------------------------------------------------------

bool TLineOrigins::Get(int index) const {
  if (index < 0) return false;
  const qsizetype c = index / 8;
  if (c >= bits_.size()) return false;
  return (bits_.at(c).unicode() & (1U << (index % 8))) != 0;
}

void TLineOrigins::Set(int index, bool fromBegin) {
  if (index < 0) return;
  const qsizetype c = index / 8;
  if (c >= bits_.size()) bits_.append(QString(c + 1 - bits_.size(), QChar(u'\0')));
  unsigned byte = bits_.at(c).unicode() & 0xFFU;
  const unsigned mask = 1U << (index % 8);
  byte = fromBegin ? (byte | mask) : (byte & ~mask);
  bits_[c] = QChar(static_cast<char16_t>(byte));
}

void TLineOrigins::Insert(int index, bool fromBegin) {
  if (index < 0) return;
  const int total = static_cast<int>(bits_.size()) * 8;
  if (index >= total) {
    Set(index, fromBegin);
    return;
  }
  // The last bit moves into a new character only when it is set.
  const bool grows = Get(total - 1);
  for (int i = total - 1; i > index; --i) Set(i, Get(i - 1));
  if (grows) Set(total, true);
  Set(index, fromBegin);
}

void TLineOrigins::Remove(int index) {
  const int total = static_cast<int>(bits_.size()) * 8;
  if (index < 0 || index >= total) return;
  for (int i = index; i < total - 1; ++i) Set(i, Get(i + 1));
  Set(total - 1, false);
}

QString TLineOrigins::Hex() const {
  static constexpr char16_t kDigits[] = u"0123456789ABCDEF";
  QString hex;
  hex.reserve(bits_.size() * 2);
  for (const QChar c : bits_) {
    const unsigned byte = c.unicode() & 0xFFU;
    hex.append(QChar(kDigits[byte >> 4]));
    hex.append(QChar(kDigits[byte & 0xFU]));
  }
  return hex;
}

void TLineOrigins::SetHex(const QString& hex) {
  const auto digit = [](QChar c) -> int {
    const char16_t u = c.unicode();
    if (u >= u'0' && u <= u'9') return u - u'0';
    if (u >= u'A' && u <= u'F') return u - u'A' + 10;
    if (u >= u'a' && u <= u'f') return u - u'a' + 10;
    return -1;
  };
  bits_.clear();
  bits_.reserve(hex.size() / 2);
  for (qsizetype i = 0; i + 1 < hex.size(); i += 2) {
    const int hi = digit(hex.at(i));
    const int lo = digit(hex.at(i + 1));
    const int byte = hi < 0 || lo < 0 ? 0 : hi * 16 + lo;
    bits_.append(QChar(static_cast<char16_t>(byte)));
  }
}

// ---- TGeometry -------------------------------------------------------------------

void TGeometry::on_tm_DivideGeometry(TVelmoMessage&, bool&) {}

TGeometry* TGeometry::GetSimpleGeometryByXY(double x, double y, double tolerance) {
  return IsHitByXY(x, y, tolerance) ? this : nullptr;
}

void TGeometry::HandleMessage(TVelmoMessage& message, bool& handled) {
  TRectEntity::HandleMessage(message, handled);
  if (!handled && message.FMessage == tm_DivideGeometry) on_tm_DivideGeometry(message, handled);
}

bool TGeometry::IsHitByXY(double x, double y, double tolerance) {
  return Distance(x, y, GetRefX(), GetRefY()) < std::abs(tolerance);
}

bool TGeometry::IsIsolatedFrom(const TEntity* bigger) {
  for (TElement* child : Elements()) {
    if (dynamic_cast<TGeometry*>(child) != nullptr && child->IsMyOwner(bigger)) return false;
  }
  return true;
}

TPointElement::TPointElement(double x, double y) {
  SetMinX(x);
  SetMinY(y);
}

void TPointElement::SetMinX(double v) {
  TGeometry::SetMinX(v);
  SetMaxX(v);
}

void TPointElement::SetMinY(double v) {
  TGeometry::SetMinY(v);
  SetMaxY(v);
}

bool TTextElement::IsHitByXY(double x, double y, double) {
  return PointIsInside(x, y);
}

// ---- TPolyElement ----------------------------------------------------------------

int TPolyElement::GetCoordsCount() {
  return static_cast<int>(std::min<size_t>(Elements().size(), INT32_MAX));
}

T2DCoordinate* TPolyElement::GetCoordElement(int index) {
  const auto items = Elements();
  if (index < 0 || static_cast<size_t>(index) >= items.size()) return nullptr;
  return AsCoordinate(items[static_cast<size_t>(index)]);
}

double TPolyElement::GetLength() {
  return ChainLength();
}
double TPolyElement::GetArea() {
  return RingArea();
}
void TPolyElement::AddPolyLine(TPolyLineElement*, bool) {}

double TPolyElement::RingArea() {
  const auto items = Elements();
  if (items.empty() || AsCoordinate(items.front()) == nullptr) return 0.0;
  const ChildVertices vertices(items);
  // Checking every value for a number inside the sum would cost more than
  // the sum; a damaged value shows in the result and is looked for then.
  TypedChildVertices typed(items);
  const double area = TrapezoidArea(typed, vertices.Count());
  if (!typed.Bad() && std::isfinite(area)) return area;
  return GuardedRingArea(vertices, vertices.Count());
}

bool TPolyElement::RingContains(TDoubleCoord p) {
  const auto items = Elements();
  // A damaged ring contains nothing.
  if (!Finite(p) || !AllFiniteCoordinates(items)) return false;
  const ChildVertices vertices(items);
  return InsideTest(ValidatedChildVertices(items), vertices.Count(), p);
}

bool TPolyElement::RingTouches(TDoubleCoord p) {
  const ChildVertices vertices(Elements());
  return RingTouchesPoint(vertices, vertices.Count(), p);
}

double TPolyElement::ChainLength() {
  ChildVertices vertices(Elements());
  return PolylineLength(vertices, vertices.Count());
}

T2DCoordinate* TPolyElement::GetOrientedCoordElement(int index, bool aBegin) {
  const int count = GetCoordsCount();
  if (index < 0 || index >= count) return nullptr;
  return GetCoordElement(aBegin ? index : count - 1 - index);
}

TDoubleCoord TPolyElement::GetOrientedCoord(int index, bool aBegin) {
  const T2DCoordinate* c = GetOrientedCoordElement(index, aBegin);
  return c ? TDoubleCoord{c->FX, c->FY} : TDoubleCoord{};
}

double TPolyElement::GetX(int index) {
  const T2DCoordinate* c = GetCoordElement(index);
  return c ? c->FX : 0.0;
}

double TPolyElement::GetY(int index) {
  const T2DCoordinate* c = GetCoordElement(index);
  return c ? c->FY : 0.0;
}

void TPolyElement::SetX(int index, double v) {
  if (T2DCoordinate* c = GetCoordElement(index)) c->FX = v;
}

void TPolyElement::SetY(int index, double v) {
  if (T2DCoordinate* c = GetCoordElement(index)) c->FY = v;
}

T2DCoordinate* TPolyElement::AddXY(double x, double y) {
  auto* c = Create<T2DCoordinate>(x, y).release();
  AddAndUpdateRect(c);
  return c;
}

T2DCoordinate* TPolyElement::InsertXY(int index, double x, double y) {
  if (index < 0 || index > static_cast<int>(Elements().size())) return nullptr;
  auto* c = InsertElement(index, Create<T2DCoordinate>(x, y));
  if (IndexOf(c) < 0) {
    DestroyElement(c);
    return nullptr;
  }
  UpdateRect(c);
  return c;
}

void TPolyElement::RecalculateRect() {
  TRectangle* rect = GetRect();
  rect->Reset();
  for (TElement* child : Elements()) WidenByVertices(rect, child, 0);
}

double TPolyElement::GetLastLength() {
  const int count = GetCoordsCount();
  if (count < 2) return 0.0;
  const T2DCoordinate* a = GetCoordElement(count - 2);
  const T2DCoordinate* b = GetCoordElement(count - 1);
  if (a == nullptr || b == nullptr) return 0.0;
  return Distance(a->FX, a->FY, b->FX, b->FY);
}

TPointProps TPolyElement::GivePointPropsForLength(double L) {
  const int count = GetCoordsCount();
  if (count <= 0) return {};
  ShapeVertices vertex(*this, true);
  const TDoubleCoord last = vertex(count - 1);
  if (count == 1 || L >= GetLength()) return {last.X, last.Y, 0.0};
  // A negative or undefined distance starts at the first vertex rather
  // than before it.
  if (!(L > 0.0)) L = 0.0;
  double walked = 0.0;
  TDoubleCoord prev = vertex(0);
  for (int i = 1; i < count; ++i) {
    const TDoubleCoord cur = vertex(i);
    const double segment = Distance(prev, cur);
    if (L < walked + segment) {
      const TDoubleCoord p = GiveAbscPointByLength(prev.X, prev.Y, cur.X, cur.Y, L - walked, 0.0);
      return {p.X, p.Y, ATan2M(cur.X - prev.X, cur.Y - prev.Y) + kHalfPi};
    }
    walked += segment;
    prev = cur;
  }
  return {last.X, last.Y, 0.0};
}

TPointProps TPolyElement::GiveLabelProps() {
  return GivePointPropsForLength(GetLength() / 2.0);
}

void TPolyElement::CalculateLabelProps() {
  const TPointProps p = GiveLabelProps();
  SetAbsRefX(p.X);
  SetAbsRefY(p.Y);
  FAngle = p.Angle;
}

// ---- TPolyLineElement -------------------------------------------------------------

bool TPolyLineElement::IsHitByXY(double x, double y, double tolerance) {
  const double t = std::abs(tolerance);
  const TDoubleCoord p{x, y};
  if (!Finite(p) || !(t >= 0.0)) return false;
  const int count = GetCoordsCount();
  for (int i = 0; i < count; ++i) {
    const T2DCoordinate* c = GetCoordElement(i);
    if (c != nullptr && InTolerance(x, y, c->FX, c->FY, t)) return true;
  }
  for (int i = 1; i < count; ++i) {
    const T2DCoordinate* a = GetCoordElement(i - 1);
    const T2DCoordinate* b = GetCoordElement(i);
    if (a == nullptr || b == nullptr) continue;
    const TBodUsecka r = DejVztahyBod_Usecka(p, {a->FX, a->FY}, {b->FX, b->FY});
    if (r.OnSegment && r.Distance < t) return true;
  }
  return false;
}

bool TPolyLineElement::IsOverRegionEx(double minX, double minY, double maxX, double maxY) {
  const int count = GetCoordsCount();
  if (count < 2) return false;
  for (int i = 1; i < count; ++i) {
    const T2DCoordinate* a = GetCoordElement(i - 1);
    const T2DCoordinate* b = GetCoordElement(i);
    if (a == nullptr || b == nullptr) continue;
    const bool apart = std::min(a->FX, b->FX) > maxX || std::max(a->FX, b->FX) < minX ||
                       std::min(a->FY, b->FY) > maxY || std::max(a->FY, b->FY) < minY;
    if (!apart) return true;
  }
  return false;
}

double TPolyLineElement::GetAreaFromBegin(bool aBegin) {
  const ShapeVertices vertices(*this, aBegin);
  return GuardedRingArea(vertices, vertices.Count());
}

double TPolyLineElement::GetSubAreaValue(bool fromBegin) {
  const ShapeVertices vertices(*this, fromBegin);
  return GuardedChainArea(vertices, vertices.Count());
}

// ---- TAreaElement ---------------------------------------------------------------

double TAreaElement::GetFixedArea() {
  return FFixedArea;
}
uint8_t TAreaElement::GetFixedAreaIndex() {
  return FFixedAreaIndex;
}
bool TAreaElement::GetSameFAI() {
  return true;
}

bool TAreaElement::XYIsInsideNoHoles(double x, double y) {
  return RingContains({x, y});
}
bool TAreaElement::XYIsOnOutline(double x, double y) {
  return RingTouches({x, y});
}

double TAreaElement::GetWholeArea() {
  // Written only when it changed: once settled, reading an area writes
  // nothing, so a finished model may be read by several threads.
  const double area = RingArea();
  if (!(FSavedArea == area)) FSavedArea = area;
  return area;
}

double TAreaElement::GetArea() {
  const double whole = GetWholeArea();
  THolesEntity* entity = FHoles.get();
  if (entity == nullptr || entity->NoElements()) return whole;
  std::vector<double> holes;
  for (TElement* e : entity->Elements()) {
    auto* hole = dynamic_cast<TAreaElement*>(e);
    if (hole != nullptr && hole != this) holes.push_back(hole->GetWholeArea());
  }
  return AreaWithHoles(whole, holes);
}

bool TAreaElement::IsHitByXY(double x, double y, double tolerance) {
  const double t = std::abs(tolerance);
  return RegionIsInside(x - t, y - t, x + t, y + t) && XYIsInside(x, y);
}

bool TAreaElement::PointInHole(double x, double y) {
  THolesEntity* entity = FHoles.get();
  if (entity == nullptr) return false;
  for (TElement* e : entity->Elements()) {
    auto* hole = dynamic_cast<TAreaElement*>(e);
    if (hole == nullptr || hole == this) continue;
    // A valid rectangle excludes far points cheaply; an unset one proves
    // nothing, so such a hole is tested in full.
    TRectangle* r = hole->GetRect();
    if (r->IsValid() && (x < r->MinX() - kEdgeSlack || x > r->MaxX() + kEdgeSlack ||
                         y < r->MinY() - kEdgeSlack || y > r->MaxY() + kEdgeSlack)) {
      continue;
    }
    // Boundaries are outside everywhere: a point on a hole's edge is not in
    // the area either.
    if (hole->XYIsInsideNoHoles(x, y) || hole->XYIsOnOutline(x, y)) return true;
  }
  return false;
}

bool TAreaElement::XYIsInside(double x, double y) {
  return XYIsInsideNoHoles(x, y) && !PointInHole(x, y);
}

TAreaElement* TAreaElement::GetHoleByXY(double x, double y) {
  THolesEntity* entity = FHoles.get();
  if (entity == nullptr) return nullptr;
  for (TElement* e : entity->Elements()) {
    auto* hole = dynamic_cast<TAreaElement*>(e);
    if (hole != nullptr && hole != this && hole->PointIsInside(x, y) &&
        hole->XYIsInsideNoHoles(x, y)) {
      return hole;
    }
  }
  return nullptr;
}

THolesEntity* TAreaElement::GetHoles() {
  if (!FHoles) SetHoles(Create<THolesEntity>().release());
  return FHoles.get();
}

bool TAreaElement::HasHoles() const {
  const THolesEntity* entity = FHoles.get();
  return entity != nullptr && !entity->Elements().empty();
}

void TAreaElement::SetHoles(THolesEntity* holes) {
  // The area is one of the owners of its holes entity without listing it:
  // the last area to let go of a shared entity frees it.
  FHoles.reset(holes);
  if (holes != nullptr) holes->SetOwnerArea(this);
}

void TAreaElement::AddHole(TAreaElement* hole) {
  if (hole == nullptr || hole == this) return;
  GetHoles()->AddAndUpdateRect(hole);
  hole->FIsHole = true;
}

TAreaElement* TAreaElement::GetHoleOwnerArea() {
  if (!FIsHole) return nullptr;
  auto* holes = dynamic_cast<THolesEntity*>(FindOwnerClass(THolesEntity::staticClass()));
  return holes ? holes->GetOwnerArea() : nullptr;
}

void TAreaElement::ResetIDs() {
  TPolyElement::ResetIDs();
  THolesEntity* entity = FHoles.get();
  if (entity == nullptr) return;
  if (!entity->Visited()) entity->ResetIDs();
  // The holes entity is no child: the saver writes it inline with the
  // area's Holes property.
  entity->FID = -2;
}

void TAreaElement::RemoveElement(TElement* element) {
  if (FHoles.forget(element)) {
    // The holes entity is leaving (usually being freed): it is no child.
    element->RemoveOwner(this);
    return;
  }
  TPolyElement::RemoveElement(element);
}

void TAreaElement::BeforeDestruction() {
  FHoles.reset();
  TPolyElement::BeforeDestruction();
}

// ---- TLinesWithOrigins ------------------------------------------------------------

template <class Base>
int TLinesWithOrigins<Base>::GetCoordsCount() {
  return LineWalk(this->Elements(), FLinesOrigines).Count();
}

template <class Base>
T2DCoordinate* TLinesWithOrigins<Base>::GetCoordElement(int index) {
  LineWalk walk(this->Elements(), FLinesOrigines);
  return walk.ElementAt(index);
}

template <class Base>
void TLinesWithOrigins<Base>::AddPolyLine(TPolyLineElement* line, bool aBegin) {
  if (line == nullptr || line == static_cast<TElement*>(this)) return;
  this->AddAndUpdateRect(line);
  FLinesOrigines.Set(this->ElementsCount() - 1, aBegin);
}

template <class Base>
void TLinesWithOrigins<Base>::InsertPolyLine(int index, TPolyLineElement* line, bool aBegin) {
  if (line == nullptr || line == static_cast<TElement*>(this) || index < 0 ||
      index > this->ElementsCount()) {
    return;
  }
  const int before = this->ElementsCount();
  InsertElement(index, line);
  if (this->ElementsCount() == before) return;
  FLinesOrigines.Set(index, aBegin);
  this->UpdateRect(line);
}

template <class Base>
bool TLinesWithOrigins<Base>::HasLine(const TPolyLineElement* line, bool aBegin) const {
  const auto items = this->Elements();
  for (size_t i = 0; i < items.size(); ++i) {
    if (items[i] == line && line != nullptr && FLinesOrigines.Get(static_cast<int>(i)) == aBegin)
      return true;
  }
  return false;
}

template <class Base>
void TLinesWithOrigins<Base>::InsertElement(int index, TElement* element) {
  const int before = this->ElementsCount();
  Base::InsertElement(index, element);
  if (this->ElementsCount() > before) FLinesOrigines.Insert(index, false);
}

template <class Base>
template <class Change>
void TLinesWithOrigins<Base>::RemoveBitAfter(int index, Change&& change) {
  const int before = this->ElementsCount();
  change();
  if (index >= 0 && this->ElementsCount() < before) FLinesOrigines.Remove(index);
}

// An area's holes entity leaves through RemoveElement too; it is no child,
// the list stays as it is and so do the bits.
template <class Base>
void TLinesWithOrigins<Base>::RemoveElement(TElement* element) {
  RemoveBitAfter(this->IndexOf(element), [&] { Base::RemoveElement(element); });
}

template <class Base>
void TLinesWithOrigins<Base>::RemoveElementIndex(int index) {
  RemoveBitAfter(index, [&] { Base::RemoveElementIndex(index); });
}

template <class Base>
void TLinesWithOrigins<Base>::FreeElement(TElement* element) {
  RemoveBitAfter(this->IndexOf(element), [&] { Base::FreeElement(element); });
}

template <class Base>
void TLinesWithOrigins<Base>::FreeElementIndex(int index) {
  RemoveBitAfter(index, [&] { Base::FreeElementIndex(index); });
}

// Division of a line: the new piece goes next to every place the divided
// line is walked (a line walked twice gets it twice), with the divided
// line's direction, reversed when the divider marked the piece as running
// against it.
template <class Base>
void TLinesWithOrigins<Base>::on_tm_DivideGeometry(TVelmoMessage& message, bool& handled) {
  auto* sender = dynamic_cast<TPolyLineElement*>(message.FSender.get());
  auto* piece = dynamic_cast<TPolyLineElement*>(message.FData.get());
  if (sender == nullptr || piece == nullptr || piece == sender) return;
  const auto items = this->Elements();
  std::vector<int> places;
  for (size_t i = 0; i < items.size(); ++i) {
    if (items[i] == sender) places.push_back(static_cast<int>(i));
  }
  if (places.empty()) return;
  handled = true;
  // A line listed twice reports to this shape twice; the piece is in place
  // after the first report.
  if (this->IndexOf(piece) >= 0) return;
  for (size_t i = places.size(); i-- > 0;) {
    const int place = places[i];
    const bool walked = FLinesOrigines.Get(place);
    const bool pieceBit = sender->FAngle != 0.0 ? !walked : walked;
    InsertPolyLine(walked ? place : place + 1, piece, pieceBit);
  }
}

template <class Base>
double TLinesWithOrigins<Base>::RingArea() {
  const LineWalk walk(this->Elements(), FLinesOrigines);
  return GuardedRingArea(walk, walk.Count());
}

template <class Base>
bool TLinesWithOrigins<Base>::RingContains(TDoubleCoord p) {
  const LineWalk walk(this->Elements(), FLinesOrigines);
  return GuardedContains(walk, walk.Count(), p);
}

template <class Base>
bool TLinesWithOrigins<Base>::RingTouches(TDoubleCoord p) {
  const LineWalk walk(this->Elements(), FLinesOrigines);
  return RingTouchesPoint(walk, walk.Count(), p);
}

template <class Base>
double TLinesWithOrigins<Base>::ChainLength() {
  LineWalk walk(this->Elements(), FLinesOrigines);
  return PolylineLength(walk, walk.Count());
}

template class TLinesWithOrigins<TAreaElement>;
template class TLinesWithOrigins<TPolyLineElement>;

// ---- TPolyLineAreaElement -----------------------------------------------------------

namespace {
// The outline of a line-built area vertex by vertex: every line in its
// walking direction, each further line without the vertex where the previous
// one ended, so the closing vertex repeats the first.
template <class Visit>
void ForEachOutlineVertex(TPolyLineAreaElement& area, Visit&& visit) {
  const auto lines = area.Elements();
  bool first = true;
  for (size_t k = 0; k < lines.size(); ++k) {
    auto* line = ClassCast<TPolyLineElement>(lines[k]);
    if (line == nullptr) continue;
    const int count = line->GetCoordsCount();
    if (count <= 0) continue;
    const bool forward = area.FLinesOrigines.Get(static_cast<int>(k));
    const VertexAccess vertex(*line);
    for (int j = first ? 0 : 1; j < count; ++j) {
      if (T2DCoordinate* c = vertex(forward ? j : count - 1 - j)) visit(*c);
    }
    first = false;
  }
}
}  // namespace

std::vector<TDoubleCoord> TPolyLineAreaElement::OutlineVertices() {
  std::vector<TDoubleCoord> ring;
  ring.reserve(static_cast<size_t>(std::max(GetCoordsCount(), 0)));
  ForEachOutlineVertex(*this, [&](const T2DCoordinate& c) { ring.push_back({c.FX, c.FY}); });
  return ring;
}

TAreaElement* TPolyLineAreaElement::CreateAreaElementNoHole() {
  auto* area = Create<TAreaElement>().release();
  ForEachOutlineVertex(*this, [&](T2DCoordinate& c) { area->AddElement(c.CreateDuplicate()); });
  area->SetRect(GetRect()->CreateDuplicate());
  area->GetRefCoordinate()->FX = GetRelRefX();
  area->GetRefCoordinate()->FY = GetRelRefY();
  return area;
}

TAreaElement* TPolyLineAreaElement::CreateAreaElement() {
  TAreaElement* area = CreateAreaElementNoHole();
  area->FFixedArea = FFixedArea;
  area->FFixedAreaIndex = FFixedAreaIndex;
  if (THolesEntity* holes = Holes()) {
    for (TElement* e : holes->Elements()) {
      if (auto* lineHole = dynamic_cast<TPolyLineAreaElement*>(e)) {
        if (lineHole != this) area->AddHole(lineHole->CreateAreaElementNoHole());
      } else if (auto* plainHole = dynamic_cast<TAreaElement*>(e)) {
        // A plain hole is copied as well: the copy must not lose area.
        if (dynamic_cast<TMultiAreaElement*>(plainHole) == nullptr)
          area->AddHole(CopyPlainArea(*plainHole));
      }
    }
  }
  return area;
}

// ---- TMultiPolyLineElement -----------------------------------------------------------

double TMultiPolyLineElement::GetLength() {
  return SumOverParts<TPolyLineElement>(*this,
                                        [](TPolyLineElement& line) { return line.GetLength(); });
}

bool TMultiPolyLineElement::IsHitByXY(double x, double y, double tolerance) {
  return AnyPart<TGeometry>(*this,
                            [&](TGeometry& part) { return part.IsHitByXY(x, y, tolerance); });
}

bool TMultiPolyLineElement::IsOverRegionEx(double minX, double minY, double maxX, double maxY) {
  return PartOverRegion<TGeometry>(*this, minX, minY, maxX, maxY);
}

TGeometry* TMultiPolyLineElement::GetSimpleGeometryByXY(double x, double y, double tolerance) {
  return PartHitByXY<TGeometry>(*this, x, y, tolerance);
}

// ---- TMultiAreaElement -----------------------------------------------------------------

double TMultiAreaElement::GetFixedArea() {
  return SumOverParts<TAreaElement>(*this, [](TAreaElement& part) { return part.GetFixedArea(); });
}

uint8_t TMultiAreaElement::GetFixedAreaIndex() {
  uint8_t index = 0;
  ForEachPart<TAreaElement>(*this, [&index](TAreaElement& part) {
    index = part.GetFixedAreaIndex();
    return false;
  });
  return index;
}

bool TMultiAreaElement::GetSameFAI() {
  const uint8_t whole = GetFixedAreaIndex();
  return !AnyPart<TAreaElement>(
      *this, [whole](TAreaElement& part) { return part.GetFixedAreaIndex() != whole; });
}

bool TMultiAreaElement::XYIsInsideNoHoles(double x, double y) {
  return AnyPart<TAreaElement>(*this,
                               [&](TAreaElement& part) { return part.XYIsInsideNoHoles(x, y); });
}

bool TMultiAreaElement::XYIsOnOutline(double x, double y) {
  return AnyPart<TAreaElement>(*this, [&](TAreaElement& part) { return part.XYIsOnOutline(x, y); });
}

bool TMultiAreaElement::XYIsInside(double x, double y) {
  const bool inside =
      AnyPart<TAreaElement>(*this, [&](TAreaElement& part) { return part.XYIsInside(x, y); });
  return inside && !PointInHole(x, y);
}

double TMultiAreaElement::GetWholeArea() {
  const double area =
      SumOverParts<TAreaElement>(*this, [](TAreaElement& part) { return part.GetWholeArea(); });
  if (!(FSavedArea == area)) FSavedArea = area;
  return area;
}

double TMultiAreaElement::GetArea() {
  return SumOverParts<TAreaElement>(*this, [](TAreaElement& part) { return part.GetArea(); });
}

double TMultiAreaElement::GetLength() {
  return SumOverParts<TAreaElement>(*this, [](TAreaElement& part) { return part.GetLength(); });
}

bool TMultiAreaElement::IsHitByXY(double x, double y, double tolerance) {
  const double t = std::abs(tolerance);
  if (!RegionIsInside(x - t, y - t, x + t, y + t)) return false;
  return GetSimpleGeometryByXY(x, y, tolerance) != nullptr;
}

bool TMultiAreaElement::IsOverRegionEx(double minX, double minY, double maxX, double maxY) {
  return PartOverRegion<TAreaElement>(*this, minX, minY, maxX, maxY);
}

TGeometry* TMultiAreaElement::GetSimpleGeometryByXY(double x, double y, double tolerance) {
  return PartHitByXY<TAreaElement>(*this, x, y, tolerance);
}

// ---- TGeometryString -------------------------------------------------------------------

void TGeometryString::on_tm_DivideGeometry(TVelmoMessage& message, bool& handled) {
  auto* piece = dynamic_cast<TGeometry*>(message.FData.get());
  if (piece == nullptr || piece == this) return;
  if (IndexOf(piece) < 0) AddElement(piece);
  handled = true;
}

bool TGeometryString::IsHitByXY(double x, double y, double tolerance) {
  return GetSimpleGeometryByXY(x, y, tolerance) != nullptr;
}

bool TGeometryString::IsOverRegionEx(double minX, double minY, double maxX, double maxY) {
  return PartOverRegion<TGeometry>(*this, minX, minY, maxX, maxY);
}

TGeometry* TGeometryString::GetSimpleGeometryByXY(double x, double y, double tolerance) {
  // The list's own reference point is no place of its own: only the parts
  // can be hit.
  return PartHitByXY<TGeometry>(*this, x, y, tolerance);
}

// ---- class tables ------------------------------------------------------------------------

VELMO_DEFINE_CLASS(TGeometry, "e_Geometry", b) {
  using G = TGeometry;
  b  // The label point is stored relative to the extent; setting it
     // leaves the extent in place, so loading restores both exactly.
      .prop("RelRefX", &G::GetRelRefX, &G::SetLabelRelX)
      .prop("RelRefY", &G::GetRelRefY, &G::SetLabelRelY)
      .prop("UUID", &G::FUUID, &G::FUUID)
      .prop("TimeStamp", &G::FTimeStamp, &G::FTimeStamp)
      .prop("TimeStampString", &G::GetTimeStampString, nullptr)
      .never()
      .prop("UID", &G::FUID, &G::FUID)
      .prop("IsDone", &G::GetIsDone, &G::SetIsDone)
      .never()
      .prop("Angle", &G::FAngle, &G::FAngle)
      .prop("GIndex", &G::FGIndex, &G::FGIndex);
}

VELMO_DEFINE_CLASS(TPointElement, "e_Geometry", b) {}

VELMO_DEFINE_CLASS(TTextElement, "e_Geometry", b) {
  b.prop("Text", &TTextElement::FText, &TTextElement::FText);
}

VELMO_DEFINE_CLASS(TPolyElement, "e_Geometry", b) {
  using P = TPolyElement;
  b.prop("CoordsCount", &P::GetCoordsCount, nullptr)
      .never()
      .prop("Length", &P::GetLength, nullptr)
      .never()
      .prop("LastLength", &P::GetLastLength, nullptr)
      .never()
      .prop("Area", &P::GetArea, nullptr)
      .never()
      .prop("RecalculateLabelProps", nullptr, &P::SetRecalculateLabelProps)
      .never();
}

VELMO_DEFINE_CLASS(TPolyLineElement, "e_Geometry", b) {}

VELMO_DEFINE_CLASS(TAreaElement, "e_Geometry", b) {
  using A = TAreaElement;
  b  // The holes entity is no child: it travels inline with this
     // property (see ResetIDs).
      .prop("Holes", &A::Holes, &A::SetHoles)
      .owning()
      .stored(Stored::by(&A::HasHoles))
      .prop("IsHole", &A::FIsHole, &A::FIsHole)
      .prop("HoleOwnerArea", &A::GetHoleOwnerArea, nullptr)
      .never()
      .prop("WholeArea", &A::GetWholeArea, nullptr)
      .never()
      .prop("SavedArea", &A::GetSavedArea, nullptr)
      .never()
      .prop("SameFAI", &A::GetSameFAI, nullptr)
      .never()
      .prop("FixedArea", &A::GetFixedArea, &A::SetFixedArea)
      .prop("FixedAreaIndex", &A::GetFixedAreaIndex, &A::SetFixedAreaIndex);
}

// A shape built from lines publishes its base's properties and the
// orientation bits.
VELMO_DEFINE_CLASS(TPolyLineAreaElement, "e_Geometry", b) {
  b.prop("LinesOriginesHex", &TPolyLineAreaElement::GetLinesOriginesHex,
         &TPolyLineAreaElement::SetLinesOriginesHex);
}

VELMO_DEFINE_CLASS(TMultiPolyLineElement, "e_Geometry", b) {
  b.prop("LinesOriginesHex", &TMultiPolyLineElement::GetLinesOriginesHex,
         &TMultiPolyLineElement::SetLinesOriginesHex);
}

VELMO_DEFINE_CLASS(TMultiAreaElement, "e_Geometry", b) {}

VELMO_DEFINE_CLASS(THolesEntity, "e_Geometry", b) {
  b.prop("OwnerArea", &THolesEntity::GetOwnerArea, nullptr).never();
}

VELMO_DEFINE_CLASS(TGeometryString, "e_Geometry", b) {}

VELMO_DEFINE_CLASS(TPointString, "e_Geometry", b) {}

VELMO_DEFINE_CLASS(TTextString, "e_Geometry", b) {}

VELMO_DEFINE_CLASS(TPolyLineString, "e_Geometry", b) {}

VELMO_DEFINE_CLASS(TAreaString, "e_Geometry", b) {}

}  // namespace velmo
