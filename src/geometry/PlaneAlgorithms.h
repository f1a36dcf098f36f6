#pragma once
// Stateless plane algorithms on plain coordinates: model metres (negated
// national grid, so real values are around -600000 / -1100000) or integer
// page pixels for line clipping. The geometry classes, the drawing device,
// the quadtree and the topology engine all delegate here.
//
// Results: functions with one result return it; functions with several
// results return a small struct. The two-value helpers (Swap, Order, SwapInc)
// work in place on references.

#include "geometry/GeoTypes.h"

#include <algorithm>
#include <concepts>
#include <cstdint>
#include <span>
#include <type_traits>

namespace velmo {

// ---- basic helpers --------------------------------------------------------

void Swap(double& a, double& b);
// Swaps when a > b, so that a <= b afterwards.
void Order(double& a, double& b);
// Makes (min, max) increasing; the same as Order, named for bound pairs.
void SwapInc(double& min, double& max);

double Distance(double x1, double y1, double x2, double y2);
inline double Distance(TDoubleCoord a, TDoubleCoord b) {
  return Distance(a.X, a.Y, b.X, b.Y);
}

// Exact equality of both coordinates.
bool EqualPoints(double x1, double y1, double x2, double y2);

// |dx| <= t, |dy| <= t and the distance <= t.
bool InTolerance(double x1, double y1, double x2, double y2, double t);

// Rectangles given by two opposite corners each, in any order. They overlap
// unless one lies more than t beyond the other in X or in Y.
bool RectanglesOverlay(TDoubleCoord a1, TDoubleCoord a2, TDoubleCoord b1, TDoubleCoord b2,
                       double t);

// v rounded half away from zero to a multiple of 10^d (d = -2: centimetres),
// with a small bias (1e-9 of a step) towards the away-from-zero neighbour.
double Simple_RoundTo(double v, int d);

// ---- angles (radians) -----------------------------------------------------

// Mathematical direction of (dx, dy), anticlockwise from +X, in (0, 2*pi]:
// the +X direction and the zero vector give exactly 2*pi.
double ATan2M(double dx, double dy);
// Bearing of (dx, dy), clockwise from +Y. 2*pi for the zero vector.
double ATan2G(double dx, double dy);
// a reduced into [0, 2*pi).
double NormUhel(double a);
// NormUhel(a) in degrees, [0, 360).
double DejStupne(double a);

// ---- points and segments --------------------------------------------------

// The point at distance L from (x1, y1) towards (x2, y2); (x2, y2) itself
// when L is not below the segment length or the segment has no length. With
// k != 0 both coordinates are rounded to the nearest multiple of k, ties to
// even.
TDoubleCoord GiveAbscPointByLength(double x1, double y1, double x2, double y2, double L, double k);

// Foot of the perpendicular from M to the line AB. A line whose X (or Y)
// difference is below 1e-9 counts as vertical (horizontal).
TDoubleCoord DejPatuKolmice(TDoubleCoord A, TDoubleCoord B, TDoubleCoord M);

// P lies in the bounding box of A and B, with 1e-4 of slack on every side.
bool BodJeMeziBody(TDoubleCoord P, TDoubleCoord A, TDoubleCoord B);

// P lies on the segment AB: inside its box (BodJeMeziBody) and within 1e-9
// of the line, measured in Y (in X for a vertical segment).
bool BodLeziNaUsecce(TDoubleCoord P, TDoubleCoord A, TDoubleCoord B);

struct TBodUsecka {
  TDoubleCoord Foot;       // foot of the perpendicular from P to the line AB
  bool OnSegment = false;  // BodJeMeziBody(Foot, A, B)
  double Distance = 0.0;   // |P - Foot|
};
TBodUsecka DejVztahyBod_Usecka(TDoubleCoord P, TDoubleCoord A, TDoubleCoord B);

// Intersection of the lines through segment 1 (A1-B1) and segment 2 (A2-B2).
// Parallel also covers lines whose crossing lies beyond 1e20 and collinear
// lines; then Yp and Xp are NaN and both Inside flags are false. Inside1 and
// Inside2 tell whether the crossing lies on the segment, ends included
// (judged along X, or along Y for a vertical segment).
struct TPrusecik {
  double Yp = 0.0;
  double Xp = 0.0;
  bool Parallel = false;
  bool Inside1 = false;
  bool Inside2 = false;
};
// Arguments are (Y, X) pairs in the surveying order; the result does not
// depend on which axis is called which, so (x, y) pairs may be passed too.
TPrusecik PrusecikUsecek(double Ya1, double Xa1, double Yb1, double Xb1, double Ya2, double Xa2,
                         double Yb2, double Xb2);

// ---- vertex sequences -----------------------------------------------------

// A vertex source: vertex i of a sequence, 0 <= i < count. Lets the geometry
// classes hand their coordinate children in without copying them.
template <class F>
concept VertexSource =
    std::invocable<F&, int> && std::convertible_to<std::invoke_result_t<F&, int>, TDoubleCoord>;

namespace detail {
// Slack of BodJeMeziBody on every side of the box.
inline constexpr double kBoxSlack = 1e-4;

// Whether the ray from p towards X = 1e20 crosses the edge a-b (both
// intersection flags of PrusecikUsecek).
bool RayCrossesEdge(TDoubleCoord a, TDoubleCoord b, TDoubleCoord p);
}  // namespace detail

// Even-odd point-in-polygon test over an implicitly closed ring. Fewer than
// three vertices: false. A point on the boundary (BodLeziNaUsecce) is
// outside. Vertices and edges lying on the ray are resolved by runs: a run
// of vertices on the ray counts as one crossing exactly when the ring leaves
// it to the other side than it came from.
template <VertexSource F>
bool InsideTest(F&& vertexAt, int count, TDoubleCoord point) {
  if (count < 3) return false;
  const auto onRay = [&point](const TDoubleCoord& c) { return c.Y == point.Y && c.X >= point.X; };
  const auto above = [&point](const TDoubleCoord& c) { return c.Y > point.Y; };

  const TDoubleCoord first = vertexAt(0);
  const bool firstOnRay = onRay(first);
  // A ring starting on the ray starts inside a run whose entry side is known
  // only at the end of the walk: its exit is kept until then.
  bool runOpen = firstOnRay;
  bool startRunOpen = firstOnRay;
  bool runFromAbove = false;
  bool haveExit = false;
  bool exitAbove = false;
  bool haveBeforeStart = false;
  bool beforeStartAbove = false;
  int crossings = 0;

  TDoubleCoord prev = first;
  for (int i = 1; i <= count; ++i) {
    const TDoubleCoord cur = i < count ? static_cast<TDoubleCoord>(vertexAt(i)) : first;
    // Most edges lie wholly above or below the point, beyond the slack of
    // BodJeMeziBody: such an edge neither holds the point nor crosses the ray.
    // This is the Y half of that box test, taken first as the most selective.
    const double loY = std::min(prev.Y, cur.Y);
    const double hiY = std::max(prev.Y, cur.Y);
    if ((point.Y < loY && !(loY - point.Y < detail::kBoxSlack)) ||
        (point.Y > hiY && !(point.Y - hiY < detail::kBoxSlack))) {
      runOpen = false;
      if (firstOnRay) {
        haveBeforeStart = true;
        beforeStartAbove = above(cur);
      }
      prev = cur;
      continue;
    }
    if (BodLeziNaUsecce(point, prev, cur)) return false;
    const bool curOnRay = onRay(cur);
    const bool cannotCross = (prev.X < point.X && cur.X < point.X) ||
                             (prev.Y > point.Y && cur.Y > point.Y) ||
                             (prev.Y < point.Y && cur.Y < point.Y);
    if (cannotCross) {
      runOpen = false;
    } else {
      bool crossing = detail::RayCrossesEdge(prev, cur, point);
      if (curOnRay) {
        crossing = false;
        if (!runOpen) {
          runOpen = true;
          runFromAbove = above(prev);
        }
      } else if (runOpen) {
        runOpen = false;
        if (startRunOpen) {
          startRunOpen = false;
          haveExit = true;
          exitAbove = above(cur);
          crossing = false;
        } else if (above(cur) == runFromAbove) {
          crossing = false;
        }
      }
      if (crossing) ++crossings;
    }
    if (firstOnRay && !curOnRay) {
      haveBeforeStart = true;
      beforeStartAbove = above(cur);
    }
    prev = cur;
  }
  if (haveExit && haveBeforeStart && exitAbove != beforeStartAbove) ++crossings;
  return crossings % 2 == 1;
}

bool InsideTest(std::span<const TDoubleCoord> ring, TDoubleCoord point);

// Signed trapezoid sum over a ring including the closing edge:
// sum of (x_i - x_(i-1)) * (y_i + y_(i-1)) / 2. Positive for a clockwise ring
// in the X-east/Y-north plane, negative for an anticlockwise one; 0 for no
// vertices.
template <VertexSource F>
double TrapezoidArea(F&& vertexAt, int count) {
  if (count <= 0) return 0.0;
  const TDoubleCoord first = vertexAt(0);
  // Over a closed ring the heights may be taken relative to any level; taking
  // them relative to the first vertex keeps grid magnitudes (10^6) out of the
  // products, so the sum does not cancel away its precision.
  double sum = 0.0;
  TDoubleCoord prev = first;
  for (int i = 1; i <= count; ++i) {
    const TDoubleCoord cur = i < count ? static_cast<TDoubleCoord>(vertexAt(i)) : first;
    sum += (cur.X - prev.X) * ((cur.Y - first.Y) + (prev.Y - first.Y));
    prev = cur;
  }
  return 0.5 * sum;
}
double TrapezoidArea(std::span<const TDoubleCoord> ring);

// The same sum over an open chain, without the closing edge; 0 with fewer
// than two vertices. The lines around a face add up to the face's area, so
// the heights stay absolute: every line must be measured from the same level.
template <VertexSource F>
double TrapezoidChainArea(F&& vertexAt, int count) {
  if (count < 2) return 0.0;
  double sum = 0.0;
  TDoubleCoord prev = vertexAt(0);
  for (int i = 1; i < count; ++i) {
    const TDoubleCoord cur = vertexAt(i);
    sum += (cur.X - prev.X) * (cur.Y + prev.Y);
    prev = cur;
  }
  return 0.5 * sum;
}
double TrapezoidChainArea(std::span<const TDoubleCoord> chain);

// Area of a polygon with holes: the outer ring's sign with the holes'
// absolute areas taken off its magnitude, whatever the rings' orientations.
double AreaWithHoles(double outerArea, std::span<const double> holeAreas);

// Sum of the distances between consecutive vertices (no closing edge).
template <VertexSource F>
double PolylineLength(F&& vertexAt, int count) {
  double length = 0.0;
  if (count < 2) return length;
  TDoubleCoord prev = vertexAt(0);
  for (int i = 1; i < count; ++i) {
    const TDoubleCoord cur = vertexAt(i);
    length += Distance(prev, cur);
    prev = cur;
  }
  return length;
}
double PolylineLength(std::span<const TDoubleCoord> chain);

// ---- line clipping on page pixels ------------------------------------------

struct TPagePoint {
  int x = 0;
  int y = 0;

  friend bool operator==(const TPagePoint&, const TPagePoint&) = default;
};

// Page rectangle; Y grows downwards, so top < bottom.
struct TPageRect {
  float left = 0.0F;
  float top = 0.0F;
  float right = 0.0F;
  float bottom = 0.0F;
};

// Region codes: 1 left of, 2 right of, 4 below (y > bottom), 8 above (y < top).
inline constexpr int kRegionLeft = 1;
inline constexpr int kRegionRight = 2;
inline constexpr int kRegionBottom = 4;
inline constexpr int kRegionTop = 8;
int Zjisteni_kodu_oblasti(const TPageRect& rect, TPagePoint p);

struct TRegionLine {
  bool FullyInside = false;  // both ends inside
  bool Clipped = false;      // neither fully inside nor trivially rejected
};
TRegionLine RelRegionLine(const TPageRect& rect, TPagePoint p1, TPagePoint p2);

// Makes the first end the one outside the rectangle: swaps the ends and their
// codes when the first code is 0.
void Uprava_poradi_vrcholu(TDoubleCoord& p1, TDoubleCoord& p2, int& code1, int& code2);

// Cohen-Sutherland clipping. An end moved to the border lands on the nearest
// whole pixel inside it. The ends may come back swapped; only the drawn
// segment is preserved, not its direction.
struct TClipResult {
  TPagePoint P1;
  TPagePoint P2;
  bool Visible = false;
};
TClipResult ClipLine(const TPageRect& rect, TPagePoint p1, TPagePoint p2);

// ---- quadtree normalisation (integer squares, power-of-two edges) -----------

// TruncDown goes down from negative values and towards zero from positive
// ones; TruncUp goes up from positive values and towards zero from negative
// ones. A whole number moves one step outward too: TruncDown(-3) = -4,
// TruncUp(3) = 4. Values beyond +-2^52 are clamped there (NaN gives 0); the
// normalisation below assumes inputs within that range.
std::int64_t TruncDown(double x);
std::int64_t TruncUp(double x);

// The smallest power of two strictly greater than n; 1 for n <= 0.
std::int64_t DejNejblizsiVyssiMocninu(std::int64_t n);

// Start of an interval of edge h at x: a multiple of h, never above x. For
// x > 0 the nearest such multiple; for x <= 0 it steps further down (up to a
// whole edge more), which VratNormHranuProUsecku makes up for by doubling.
std::int64_t DejNormMin(std::int64_t h, double x);

// Edge for a length: DejNejblizsiVyssiMocninu(TruncUp(length)).
std::int64_t DejNormMinHranu(double length);

struct TNormInterval {
  std::int64_t Start = 0;
  std::int64_t Edge = 0;
};
// A power-of-two interval [Start, Start + Edge] covering [min, max].
TNormInterval VratNormHranuProUsecku(double min, double max);

struct TNormSquare {
  std::int64_t QXmin = 0;
  std::int64_t QYmin = 0;
  std::int64_t Hrana = 0;
};
// A square with integer corner and power-of-two edge covering the rectangle.
TNormSquare VratNormCtverec(double xmin, double ymin, double xmax, double ymax);

// Extends [Qmin, Qmin + Qwidth] to cover [min, max]: the start moves down by
// whole multiples of Qwidth and the width grows by a power of two, so the old
// interval stays one cell of the new one. Qmin = Qwidth = 0 starts afresh.
struct TNormExtension {
  std::int64_t Qmin = 0;
  std::int64_t Qwidth = 0;
};
TNormExtension VratNormRozsireni2D(std::int64_t Qmin, std::int64_t Qwidth, double min, double max);

}  // namespace velmo
