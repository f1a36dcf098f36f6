#include "geometry/PlaneAlgorithms.h"

#include <algorithm>
#include <bit>
#include <climits>
#include <cmath>
#include <limits>
#include <numbers>
#include <utility>

namespace velmo {

namespace {

constexpr double kPi = std::numbers::pi;
constexpr double kTwoPi = 2.0 * std::numbers::pi;

// Tolerances of the point/segment predicates.
constexpr double kBoxSlack = detail::kBoxSlack;
constexpr double kLineTolerance = 1e-9;
constexpr double kVerticalFoot = 1e-9;

// Thresholds of the segment intersection.
constexpr double kVerticalLine = 1e-20;
constexpr double kFarAway = 1e20;
constexpr double kSteepDifference = 1e17;

// End of the point-in-polygon ray.
constexpr double kRayEnd = 1e20;

// Largest magnitude at which every whole double is exact.
constexpr double kIntLimit = 4503599627370496.0;  // 2^52

double RoundHalfEven(double q) {
  const double r = std::round(q);
  if (std::abs(q - std::trunc(q)) == 0.5) return 2.0 * std::round(q / 2.0);
  return r;
}

std::int64_t ClampedTrunc(double x) {
  if (std::isnan(x)) return 0;
  return static_cast<std::int64_t>(std::trunc(std::clamp(x, -kIntLimit, kIntLimit)));
}

std::int64_t ClampedFloor(double x) {
  if (std::isnan(x)) return 0;
  return static_cast<std::int64_t>(std::floor(std::clamp(x, -kIntLimit, kIntLimit)));
}

int RoundToPixel(double v) {
  const double r = RoundHalfEven(v);
  if (std::isnan(r)) return 0;
  return static_cast<int>(
      std::clamp(r, static_cast<double>(INT_MIN), static_cast<double>(INT_MAX)));
}

TPagePoint RoundToPixel(TDoubleCoord p) {
  return {RoundToPixel(p.X), RoundToPixel(p.Y)};
}

bool Between(double v, double a, double b) {
  return std::min(a, b) <= v && v <= std::max(a, b);
}

}  // namespace

// ---- basic helpers --------------------------------------------------------

void Swap(double& a, double& b) {
  std::swap(a, b);
}

void Order(double& a, double& b) {
  if (a > b) std::swap(a, b);
}

void SwapInc(double& min, double& max) {
  Order(min, max);
}

double Distance(double x1, double y1, double x2, double y2) {
  const double dx = x2 - x1;
  const double dy = y2 - y1;
  return std::sqrt(dx * dx + dy * dy);
}

bool EqualPoints(double x1, double y1, double x2, double y2) {
  return x1 == x2 && y1 == y2;
}

bool InTolerance(double x1, double y1, double x2, double y2, double t) {
  return std::abs(x1 - x2) <= t && std::abs(y1 - y2) <= t && Distance(x1, y1, x2, y2) <= t;
}

bool RectanglesOverlay(TDoubleCoord a1, TDoubleCoord a2, TDoubleCoord b1, TDoubleCoord b2,
                       double t) {
  SwapInc(a1.X, a2.X);
  SwapInc(a1.Y, a2.Y);
  SwapInc(b1.X, b2.X);
  SwapInc(b1.Y, b2.Y);
  return !(b1.X > a2.X + t || a1.X > b2.X + t || b1.Y > a2.Y + t || a1.Y > b2.Y + t);
}

double Simple_RoundTo(double v, int d) {
  constexpr double kHalf = 0.500000001;
  const auto roundAway = [v](double q) {
    return v >= 0 ? std::trunc(q + kHalf) : std::trunc(q - kHalf);
  };
  if (d < 0) {
    // 10^-d is an exact double while 10^d is not (0.1): scaling by the exact
    // power keeps 0.3 at 0.3 instead of 3 * 0.1 = 0.30000000000000004.
    const double scale = std::pow(10.0, -d);
    return roundAway(v * scale) / scale;
  }
  const double step = std::pow(10.0, d);
  return roundAway(v / step) * step;
}

// ---- angles ---------------------------------------------------------------

double ATan2M(double dx, double dy) {
  double r = 0.0;
  if (dx != 0.0) {
    r = std::atan(dy / dx);
  } else if (dy > 0.0) {
    r = kPi / 2.0;
  } else if (dy < 0.0) {
    r = -kPi / 2.0;
  }
  r += dx < 0.0 ? kPi : kTwoPi;
  if (r > kTwoPi) r -= kTwoPi;
  return r;
}

double ATan2G(double dx, double dy) {
  if (dx != 0.0) {
    double r = kPi / 2.0 - std::atan(dy / dx);
    if (dx < 0.0) r += kPi;
    if (r >= kTwoPi) r -= kTwoPi;
    return r;
  }
  if (dy > 0.0) return 0.0;
  if (dy < 0.0) return kPi;
  return kTwoPi;
}

double NormUhel(double a) {
  double r = a - std::trunc(a / kTwoPi) * kTwoPi;
  if (r < 0.0) r += kTwoPi;
  // A remainder a hair below zero plus 2*pi rounds to 2*pi itself.
  if (r >= kTwoPi) r = 0.0;
  return r;
}

double DejStupne(double a) {
  return NormUhel(a) * 180.0 / kPi;
}

// ---- points and segments --------------------------------------------------

TDoubleCoord GiveAbscPointByLength(double x1, double y1, double x2, double y2, double L, double k) {
  const double dx = x2 - x1;
  const double dy = y2 - y1;
  const double d = std::sqrt(dx * dx + dy * dy);
  TDoubleCoord p{x2, y2};
  if (d > 0.0 && L < d) p = {x1 + dx * L / d, y1 + dy * L / d};
  if (k != 0.0) {
    p.X = RoundHalfEven(p.X / k) * k;
    p.Y = RoundHalfEven(p.Y / k) * k;
  }
  return p;
}

TDoubleCoord DejPatuKolmice(TDoubleCoord A, TDoubleCoord B, TDoubleCoord M) {
  if (std::abs(B.X - A.X) < kVerticalFoot) return {A.X, M.Y};
  if (std::abs(B.Y - A.Y) < kVerticalFoot) return {M.X, A.Y};
  const double k = (B.Y - A.Y) / (B.X - A.X);
  const double kp = -1.0 / k;
  // Worked with A at the origin, so grid magnitudes stay out of the products.
  const double mx = M.X - A.X;
  const double my = M.Y - A.Y;
  const double px = (-my + kp * mx) / (kp - k);
  const double py = (-mx - k * my) / (kp - k);
  return {A.X + px, A.Y + py};
}

bool BodJeMeziBody(TDoubleCoord P, TDoubleCoord A, TDoubleCoord B) {
  const auto within = [](double v, double a, double b) {
    const double lo = std::min(a, b);
    const double hi = std::max(a, b);
    return (v >= lo || lo - v < kBoxSlack) && (v <= hi || v - hi < kBoxSlack);
  };
  return within(P.X, A.X, B.X) && within(P.Y, A.Y, B.Y);
}

bool BodLeziNaUsecce(TDoubleCoord P, TDoubleCoord A, TDoubleCoord B) {
  if (!BodJeMeziBody(P, A, B)) return false;
  const double dx = B.X - A.X;
  if (std::abs(dx) < kLineTolerance) return std::abs(P.X - A.X) < kLineTolerance;
  return std::abs(P.Y - A.Y - (B.Y - A.Y) * (P.X - A.X) / dx) < kLineTolerance;
}

TBodUsecka DejVztahyBod_Usecka(TDoubleCoord P, TDoubleCoord A, TDoubleCoord B) {
  TBodUsecka r;
  r.Foot = DejPatuKolmice(A, B, P);
  r.OnSegment = BodJeMeziBody(r.Foot, A, B);
  r.Distance = Distance(P, r.Foot);
  return r;
}

TPrusecik PrusecikUsecek(double Ya1, double Xa1, double Yb1, double Xb1, double Ya2, double Xa2,
                         double Yb2, double Xb2) {
  // Relative to A1: line 1 runs through the origin (Q1 = 0).
  const double yb1 = Yb1 - Ya1;
  const double xb1 = Xb1 - Xa1;
  const double ya2 = Ya2 - Ya1;
  const double xa2 = Xa2 - Xa1;
  const double yb2 = Yb2 - Ya1;
  const double xb2 = Xb2 - Xa1;
  const bool vertical1 = std::abs(xb1) <= kVerticalLine;
  const bool vertical2 = std::abs(xb2 - xa2) <= kVerticalLine;
  const double k1 = vertical1 ? 0.0 : yb1 / xb1;
  const double k2 = vertical2 ? 0.0 : (yb2 - ya2) / (xb2 - xa2);
  const double q2 = vertical2 ? 0.0 : ya2 - k2 * xa2;

  TPrusecik r;
  double x = 0.0;
  double y = 0.0;
  if (vertical1 && vertical2) {
    r.Parallel = true;
  } else if (vertical1) {
    x = 0.0;
    y = q2;
  } else if (vertical2) {
    x = xa2;
    y = k1 * x;
  } else {
    const double d = k1 - k2;
    const double ad = std::abs(d);
    if (ad > kSteepDifference || ad * kFarAway <= std::abs(q2) ||
        ad * kFarAway <= std::abs(k1 * q2)) {
      r.Parallel = true;
    } else {
      x = q2 / d;
      y = k1 * q2 / d;
    }
  }
  if (r.Parallel) {
    r.Yp = std::numeric_limits<double>::quiet_NaN();
    r.Xp = r.Yp;
    return r;
  }
  r.Inside1 = vertical1 ? Between(y, 0.0, yb1) : Between(x, 0.0, xb1);
  r.Inside2 = vertical2 ? Between(y, ya2, yb2) : Between(x, xa2, xb2);
  r.Yp = y + Ya1;
  r.Xp = x + Xa1;
  return r;
}

// ---- vertex sequences -----------------------------------------------------

bool detail::RayCrossesEdge(TDoubleCoord a, TDoubleCoord b, TDoubleCoord p) {
  // Start the edge at an end lying on the ray's line: that vertex then is the
  // origin of the computation and its crossing comes out exact, so a vertex
  // just left of the point cannot be rounded onto the ray (or off it).
  if (b.Y == p.Y && a.Y != p.Y) std::swap(a, b);
  const TPrusecik r = PrusecikUsecek(a.Y, a.X, b.Y, b.X, p.Y, p.X, p.Y, kRayEnd);
  return !r.Parallel && r.Inside1 && r.Inside2;
}

bool InsideTest(std::span<const TDoubleCoord> ring, TDoubleCoord point) {
  if (ring.size() > static_cast<std::size_t>(INT_MAX)) return false;
  return InsideTest([ring](int i) { return ring[static_cast<std::size_t>(i)]; },
                    static_cast<int>(ring.size()), point);
}

double TrapezoidArea(std::span<const TDoubleCoord> ring) {
  return TrapezoidArea([ring](int i) { return ring[static_cast<std::size_t>(i)]; },
                       static_cast<int>(std::min<std::size_t>(ring.size(), INT_MAX)));
}

double TrapezoidChainArea(std::span<const TDoubleCoord> chain) {
  return TrapezoidChainArea([chain](int i) { return chain[static_cast<std::size_t>(i)]; },
                            static_cast<int>(std::min<std::size_t>(chain.size(), INT_MAX)));
}

double AreaWithHoles(double outerArea, std::span<const double> holeAreas) {
  double holes = 0.0;
  for (const double h : holeAreas) holes += std::abs(h);
  const double net = std::abs(outerArea) - holes;
  return outerArea < 0.0 ? -net : net;
}

double PolylineLength(std::span<const TDoubleCoord> chain) {
  return PolylineLength([chain](int i) { return chain[static_cast<std::size_t>(i)]; },
                        static_cast<int>(std::min<std::size_t>(chain.size(), INT_MAX)));
}

// ---- line clipping ----------------------------------------------------------

int Zjisteni_kodu_oblasti(const TPageRect& rect, TPagePoint p) {
  const double x = p.x;
  const double y = p.y;
  int code = 0;
  if (x < rect.left) {
    code = kRegionLeft;
  } else if (x > rect.right) {
    code = kRegionRight;
  }
  if (y > rect.bottom) {
    code |= kRegionBottom;
  } else if (y < rect.top) {
    code |= kRegionTop;
  }
  return code;
}

TRegionLine RelRegionLine(const TPageRect& rect, TPagePoint p1, TPagePoint p2) {
  const int c1 = Zjisteni_kodu_oblasti(rect, p1);
  const int c2 = Zjisteni_kodu_oblasti(rect, p2);
  TRegionLine r;
  r.FullyInside = (c1 | c2) == 0;
  r.Clipped = !r.FullyInside && (c1 & c2) == 0;
  return r;
}

void Uprava_poradi_vrcholu(TDoubleCoord& p1, TDoubleCoord& p2, int& code1, int& code2) {
  if (code1 == 0) {
    std::swap(p1, p2);
    std::swap(code1, code2);
  }
}

TClipResult ClipLine(const TPageRect& rect, TPagePoint p1, TPagePoint p2) {
  // Ends are moved onto the nearest whole pixel inside the border: a border
  // between pixels would otherwise round back outside on every pass.
  const double left = std::ceil(rect.left);
  const double right = std::floor(rect.right);
  const double top = std::ceil(rect.top);
  const double bottom = std::floor(rect.bottom);
  // Each end is moved at most once per axis; the bound only matters for a
  // rectangle that holds no whole pixel, where the ends would bounce forever.
  constexpr int kMaxSteps = 8;

  TDoubleCoord a{static_cast<double>(p1.x), static_cast<double>(p1.y)};
  TDoubleCoord b{static_cast<double>(p2.x), static_cast<double>(p2.y)};
  TClipResult r;
  for (int step = 0; step <= kMaxSteps; ++step) {
    r.P1 = RoundToPixel(a);
    r.P2 = RoundToPixel(b);
    int ca = Zjisteni_kodu_oblasti(rect, r.P1);
    int cb = Zjisteni_kodu_oblasti(rect, r.P2);
    if ((ca | cb) == 0) {
      r.Visible = true;
      return r;
    }
    if ((ca & cb) != 0 || step == kMaxSteps) break;
    Uprava_poradi_vrcholu(a, b, ca, cb);
    if ((ca & (kRegionLeft | kRegionRight)) != 0) {
      const double x = (ca & kRegionLeft) != 0 ? left : right;
      a.Y += (b.Y - a.Y) * (x - a.X) / (b.X - a.X);
      a.X = x;
    } else {
      const double y = (ca & kRegionBottom) != 0 ? bottom : top;
      if (b.X != a.X) a.X += (b.X - a.X) * (y - a.Y) / (b.Y - a.Y);
      a.Y = y;
    }
  }
  r.Visible = false;
  return r;
}

// ---- quadtree normalisation -------------------------------------------------

std::int64_t TruncDown(double x) {
  const std::int64_t t = ClampedTrunc(x);
  return x < 0.0 ? t - 1 : t;
}

std::int64_t TruncUp(double x) {
  const std::int64_t t = ClampedTrunc(x);
  return x > 0.0 ? t + 1 : t;
}

std::int64_t DejNejblizsiVyssiMocninu(std::int64_t n) {
  if (n <= 0) return 1;
  constexpr std::int64_t kLargest = std::int64_t{1} << 62;
  if (n >= kLargest) return kLargest;
  return static_cast<std::int64_t>(std::bit_ceil(static_cast<std::uint64_t>(n) + 1));
}

std::int64_t DejNormMin(std::int64_t h, double x) {
  // The start must never lie above x, or the quadtree would silently drop
  // what lies between x and the start: positive values go down to a multiple
  // of h (TruncUp would step over it), a degenerate edge down to a whole
  // number.
  if (h < 1) return ClampedFloor(x);
  if (x > 0.0) return h * (ClampedTrunc(x) / h);
  return h * (TruncDown(x) / h - 1);
}

std::int64_t DejNormMinHranu(double length) {
  return DejNejblizsiVyssiMocninu(TruncUp(length));
}

TNormInterval VratNormHranuProUsecku(double min, double max) {
  SwapInc(min, max);
  TNormInterval r;
  r.Edge = DejNormMinHranu(max - min);
  r.Start = DejNormMin(r.Edge, min);
  // The start lies less than one edge plus a metre below min and the edge
  // exceeds the length by at least a metre, so one doubling always reaches max.
  if (max > static_cast<double>(r.Start + r.Edge)) r.Edge *= 2;
  return r;
}

TNormSquare VratNormCtverec(double xmin, double ymin, double xmax, double ymax) {
  const TNormInterval x = VratNormHranuProUsecku(xmin, xmax);
  const TNormInterval y = VratNormHranuProUsecku(ymin, ymax);
  return {x.Start, y.Start, std::max(x.Edge, y.Edge)};
}

TNormExtension VratNormRozsireni2D(std::int64_t Qmin, std::int64_t Qwidth, double min, double max) {
  SwapInc(min, max);
  if (Qmin == 0 && Qwidth == 0) {
    Qmin = TruncDown(min);
    Qwidth = TruncUp(max - min);
  } else if (static_cast<double>(Qmin) <= min && max <= static_cast<double>(Qmin + Qwidth)) {
    return {Qmin, Qwidth};
  }
  // A point range gives a width of 0, which the steps below divide by.
  Qwidth = std::max<std::int64_t>(Qwidth, 1);
  std::int64_t start = Qmin;
  if (min < static_cast<double>(Qmin))
    start = Qmin - Qwidth * ((Qmin - TruncDown(min)) / Qwidth + 1);
  const std::int64_t b = TruncUp(std::max(max, static_cast<double>(Qmin + Qwidth)));
  return {start, Qwidth * DejNejblizsiVyssiMocninu((b - start) / Qwidth + 1)};
}

}  // namespace velmo
