/*
 * Tests the plane geometry routines: swapping and ordering, distances and tolerance checks,
 * rounding, angles, points against segments, segment intersection, the point-in-polygon test,
 * signed areas and lengths, clipping of page lines to a rectangle, and the power-of-two intervals
 * and squares used for quadtree cells. Most tables loop over kOrigins, so each case runs once near
 * zero and once moved by kGridOrigin, where large coordinates leave less room for rounding. The
 * random tests check results against closed-form solutions or, for rings, against GEOS through the
 * GeosOracle helpers. Counters at the ends of those loops assert that the filters still left
 * enough real cases.
 */
#include "geometry/PlaneAlgorithms.h"

#include "GeosOracle.h"

#include <geos_c.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <bit>
#include <cmath>
#include <cstdint>
#include <map>
#include <memory>
#include <numbers>
#include <numeric>
#include <random>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

namespace velmo {
namespace {

using namespace test;  // NOLINT(google-build-using-namespace)

// Used to build the expected angles, so the tables compare against the same constant the routines
// are checked with.
constexpr double kPi = std::numbers::pi;
// Each table that loops over these runs twice. A case that fails only at the second origin points
// to lost precision or a hidden assumption about small values.
constexpr std::array<TDoubleCoord, 2> kOrigins{TDoubleCoord{0.0, 0.0}, kGridOrigin};

// ---- basic helpers --------------------------------------------------------

TEST(BasicHelpers, SwapOrderAndSwapInc) {
  double a = 5.0;
  double b = -3.0;
  // Swap exchanges the two values whatever their order, so a second call below puts them back.
  Swap(a, b);
  EXPECT_EQ(a, -3.0);
  EXPECT_EQ(b, 5.0);
  Swap(a, b);  // unconditional, unlike Order
  EXPECT_EQ(a, 5.0);

  struct Case {
    double a, b;
  };
  // The cases cover an ordered pair, a reversed pair, two equal values and a grid-sized negative.
  // Both Order and SwapInc must leave lo holding the smaller value and hi the larger.
  for (const Case c : {Case{1.0, 2.0}, Case{2.0, 1.0}, Case{-1.0, -1.0}, Case{-5.0, -650000.0}}) {
    double lo = c.a;
    double hi = c.b;
    Order(lo, hi);
    EXPECT_EQ(lo, std::min(c.a, c.b));
    EXPECT_EQ(hi, std::max(c.a, c.b));
    lo = c.a;
    hi = c.b;
    SwapInc(lo, hi);
    EXPECT_EQ(lo, std::min(c.a, c.b));
    EXPECT_EQ(hi, std::max(c.a, c.b));
  }
}

TEST(BasicHelpers, DistanceEqualPointsAndTolerance) {
  for (const TDoubleCoord o : kOrigins) {
    // A 3-4-5 triangle: the distance is exactly 5 at either origin.
    EXPECT_DOUBLE_EQ(Distance(o.X, o.Y, o.X + 3.0, o.Y - 4.0), 5.0);
    EXPECT_TRUE(EqualPoints(o.X, o.Y, o.X, o.Y));
    // The neighbouring double above o.X must already count as a different point, so EqualPoints
    // compares coordinates with no tolerance.
    EXPECT_FALSE(EqualPoints(o.X, o.Y, std::nextafter(o.X, 1e9), o.Y));
  }
  struct Case {
    double dx, dy, t;
    bool expected;
  };
  // InTolerance measures the straight distance and counts a distance equal to t as within it. In
  // (4, 4) against 4.5 each axis difference passes, but the diagonal of about 5.66 does not.
  const Case cases[] = {
      {3.0, 4.0, 5.0, true},    // distance exactly t
      {3.0, 4.0, 4.99, false},  // distance over t
      {4.0, 4.0, 4.5, false},   // both axes within t, the diagonal is not
      {0.1, -0.1, 0.2, true},  {0.0, 0.3, 0.2, false},
  };
  for (const TDoubleCoord o : kOrigins) {
    for (const Case& c : cases) {
      EXPECT_EQ(InTolerance(o.X, o.Y, o.X + c.dx, o.Y + c.dy, c.t), c.expected)
          << c.dx << ' ' << c.dy << ' ' << c.t << " at " << o.X;
    }
  }
}

TEST(BasicHelpers, RectanglesOverlayNormalisesCornersAndAppliesTolerance) {
  struct Case {
    TDoubleCoord a1, a2, b1, b2;
    double t;
    bool expected;
  };
  // a is given by its corners in reverse order on purpose.
  const TDoubleCoord a1{10, 10};
  const TDoubleCoord a2{0, 0};
  // Example of the tolerance: a ends at x = 10 and b starts at x = 11, a gap of 1, so t = 0
  // rejects the pair and t = 1 accepts it. Rectangles that only share an edge count as
  // overlapping.
  const Case cases[] = {
      {a1, a2, {11, 5}, {20, 6}, 0.0, false},    // 1 m to the right
      {a1, a2, {11, 5}, {20, 6}, 1.0, true},     // ... within tolerance
      {a1, a2, {20, 10}, {10, 0}, 0.0, true},    // sharing an edge
      {a1, a2, {0, 20}, {10, 10.5}, 0.5, true},  // 0.5 above, tolerance 0.5
      {a1, a2, {0, 20}, {10, 10.5}, 0.4, false},
      {a1, a2, {-5, -5}, {-0.5, 3}, 0.0, false},  // left of a
      {a1, a2, {2, 2}, {3, 3}, 0.0, true},        // inside a
      {a1, a2, {-5, -5}, {15, 15}, 0.0, true},    // around a
  };
  for (const TDoubleCoord o : kOrigins) {
    for (const Case& c : cases) {
      // Each corner is shifted by the same origin, so the expected answers stay the same at both
      // origins.
      EXPECT_EQ(RectanglesOverlay(Shifted(c.a1, o), Shifted(c.a2, o), Shifted(c.b1, o),
                                  Shifted(c.b2, o), c.t),
                c.expected)
          << c.b1.X << ',' << c.b1.Y << ' ' << c.b2.X << ',' << c.b2.Y << " t=" << c.t;
      // The relation is symmetric.
      EXPECT_EQ(RectanglesOverlay(Shifted(c.b1, o), Shifted(c.b2, o), Shifted(c.a1, o),
                                  Shifted(c.a2, o), c.t),
                c.expected);
    }
  }
}

// Simple_RoundTo(v, d) rounds v to a multiple of 10 to the power d: d = -1 gives tenths and d = 2
// gives hundreds. Ties go away from zero in both signs, so 2.5 becomes 3 and -2.5 becomes -3.
TEST(BasicHelpers, SimpleRoundToRoundsHalfAwayFromZero) {
  struct Case {
    double v;
    int d;
    double expected;
  };
  const Case cases[] = {
      {1.25, -1, 1.3},
      {-1.25, -1, -1.3},
      {1.24, -1, 1.2},
      {2.5, 0, 3.0},
      {-2.5, 0, -3.0},
      {2.4999, 0, 2.0},
      {1234.5, 2, 1200.0},
      {1250.0, 2, 1300.0},
      {-1250.0, 2, -1300.0},
      {1.15, -1, 1.2},  // 1.15 is stored a hair below the tie; the bias carries it
      {0.3, -1, 0.3},   // must come back as the double nearest 0.3
      {-640000.125, -2, -640000.13},
      {-1150000.004, -2, -1150000.0},
  };
  for (const Case& c : cases) {
    // The comparison is exact, so each result must be the double nearest the decimal answer. For
    // example 0.3 rounded to tenths must give back exactly 0.3, and -640000.125 to hundredths must
    // give -640000.13.
    EXPECT_EQ(Simple_RoundTo(c.v, c.d), c.expected) << c.v << " to " << c.d;
  }
}

// ---- angles ---------------------------------------------------------------

TEST(Angles, TableOfDirections) {
  struct Case {
    double dx, dy, m, g;
  };
  // Each row gives a vector and both of its angles. ATan2M runs anticlockwise from +X and gives
  // 2*pi, not 0, for +X itself. ATan2G runs clockwise from +Y and gives 0 for +Y. The zero vector
  // gives 2*pi from both.
  const Case cases[] = {
      {1, 0, 2 * kPi, kPi / 2},          {0, 1, kPi / 2, 0.0},
      {-1, 0, kPi, 3 * kPi / 2},         {0, -1, 3 * kPi / 2, kPi},
      {0, 0, 2 * kPi, 2 * kPi},          {1, 1, kPi / 4, kPi / 4},
      {-1, 1, 3 * kPi / 4, 7 * kPi / 4}, {-1, -1, 5 * kPi / 4, 5 * kPi / 4},
      {1, -1, 7 * kPi / 4, 3 * kPi / 4},
  };
  for (const Case& c : cases) {
    EXPECT_NEAR(ATan2M(c.dx, c.dy), c.m, 1e-15) << c.dx << ',' << c.dy;
    EXPECT_NEAR(ATan2G(c.dx, c.dy), c.g, 1e-15) << c.dx << ',' << c.dy;
  }
  // The exact values the callers compare against.
  EXPECT_EQ(ATan2M(1, 0), 2 * kPi);
  EXPECT_EQ(ATan2M(0, 0), 2 * kPi);
  EXPECT_EQ(ATan2G(0, 1), 0.0);
}

TEST(Angles, RandomVectorsPointWhereTheirAnglesSay) {
  std::mt19937 rng(17);
  std::uniform_real_distribution<double> coord(-1000.0, 1000.0);
  for (int i = 0; i < 2000; ++i) {
    // Every tenth vector has dx = 0, so the vertical directions, where the angle branches meet,
    // come up often.
    const double dx = i % 10 == 0 ? 0.0 : coord(rng);
    const double dy = coord(rng);
    const double len = std::hypot(dx, dy);
    const double m = ATan2M(dx, dy);
    const double g = ATan2G(dx, dy);
    // ATan2M lies in (0, 2*pi] and ATan2G in [0, 2*pi). Only the zero vector, which the random
    // draw almost never gives, takes ATan2G to 2*pi.
    ASSERT_GT(m, 0.0);
    ASSERT_LE(m, 2 * kPi);
    ASSERT_GE(g, 0.0);
    ASSERT_LT(g, 2 * kPi);
    // Anticlockwise from +X, and clockwise from +Y.
    EXPECT_NEAR(std::cos(m) * len, dx, 1e-9 * len);
    EXPECT_NEAR(std::sin(m) * len, dy, 1e-9 * len);
    EXPECT_NEAR(std::sin(g) * len, dx, 1e-9 * len);
    EXPECT_NEAR(std::cos(g) * len, dy, 1e-9 * len);
  }
}

// NormUhel brings any angle into [0, 2*pi) by whole turns, so 5*pi becomes pi and -9*pi/2 becomes
// 3*pi/2. DejStupne gives the degrees of that normalised angle.
TEST(Angles, NormUhelAndDegrees) {
  struct Case {
    double a, expected;
  };
  const Case cases[] = {
      {0.0, 0.0},
      {2 * kPi, 0.0},
      {-kPi / 2, 3 * kPi / 2},
      {5 * kPi, kPi},
      {7 * kPi / 2, 3 * kPi / 2},
      {-9 * kPi / 2, 3 * kPi / 2},
      {1.0, 1.0},
  };
  for (const Case& c : cases) {
    EXPECT_NEAR(NormUhel(c.a), c.expected, 1e-12) << c.a;
    EXPECT_NEAR(DejStupne(c.a), c.expected * 180.0 / kPi, 1e-9) << c.a;
  }
  // Tiny negative angles must land on 0, not on 2*pi (outside the range).
  for (const double a : {-1e-17, -1e-300, -2 * kPi * 1e-17}) {
    EXPECT_GE(NormUhel(a), 0.0) << a;
    EXPECT_LT(NormUhel(a), 2 * kPi) << a;
    EXPECT_LT(DejStupne(a), 360.0) << a;
  }
}

// ---- points and segments --------------------------------------------------

TEST(PointsOnSegments, GiveAbscPointByLength) {
  struct Case {
    TDoubleCoord a, b;
    double L, k;
    TDoubleCoord expected;
  };
  // GiveAbscPointByLength(ax, ay, bx, by, L, k) gives the point at distance L from A towards B. It
  // gives B when L reaches or passes the length, or when the segment has none. A k above zero
  // rounds the coordinates to multiples of k, with ties to the even multiple: 2.5 goes to 2 and
  // 3.5 to 4. With k = 0 no rounding is done.
  const Case cases[] = {
      {{0, 0}, {30, 40}, 25, 0, {15, 20}},  // half way
      {{0, 0}, {30, 40}, 5, 0, {3, 4}},
      {{0, 0}, {30, 40}, 50, 0, {30, 40}},  // exactly the length: the end
      {{0, 0}, {30, 40}, 80, 0, {30, 40}},  // beyond the segment: the end
      {{7, 7}, {7, 7}, 0, 0, {7, 7}},       // no length: the end
      {{0, 0}, {10, 0}, 2.5, 1, {2, 0}},    // ties go to the even multiple
      {{0, 0}, {10, 0}, 3.5, 1, {4, 0}},
      {{0, 0}, {10, 0}, 7.5, 5, {10, 0}},       // 1.5 steps of 5 -> 2 steps
      {{0, 0}, {30, 40}, 25.2, 0.5, {15, 20}},  // (15.12, 20.16) to halves
  };
  for (const TDoubleCoord o : kOrigins) {
    for (const Case& c : cases) {
      const TDoubleCoord a = Shifted(c.a, o);
      const TDoubleCoord b = Shifted(c.b, o);
      // On the last row, 25.2 along the 50 m segment gives (15.12, 20.16), which rounds to halves
      // as (15, 20).
      const TDoubleCoord p = GiveAbscPointByLength(a.X, a.Y, b.X, b.Y, c.L, c.k);
      const TDoubleCoord e = Shifted(c.expected, o);
      EXPECT_NEAR(p.X, e.X, 1e-9) << "L=" << c.L << " k=" << c.k << " at " << o.X;
      EXPECT_NEAR(p.Y, e.Y, 1e-9) << "L=" << c.L << " k=" << c.k << " at " << o.X;
    }
  }
}

TEST(PointsOnSegments, DejPatuKolmiceTable) {
  struct Case {
    TDoubleCoord a, b, m, expected;
  };
  // DejPatuKolmice(A, B, M) gives the foot of the perpendicular from M to the line AB, not clamped
  // to the segment. For (0,0)-(10,5) and M = (0,10): t = (0*10 + 10*5) / 125 = 0.4, so the foot is
  // (4, 2).
  const Case cases[] = {
      {{3, 0}, {3, 10}, {8, 4}, {3, 4}},          // vertical
      {{3, 0}, {3 + 1e-10, 10}, {8, 4}, {3, 4}},  // counts as vertical
      {{0, 2}, {10, 2}, {4, -7}, {4, 2}},         // horizontal
      {{0, 0}, {10, 10}, {10, 0}, {5, 5}},       {{0, 0}, {10, 5}, {0, 10}, {4, 2}},
      {{0, 0}, {10, 5}, {20, 10}, {20, 10}},  // M on the line, beyond B
  };
  for (const TDoubleCoord o : kOrigins) {
    for (const Case& c : cases) {
      const TDoubleCoord f = DejPatuKolmice(Shifted(c.a, o), Shifted(c.b, o), Shifted(c.m, o));
      const TDoubleCoord e = Shifted(c.expected, o);
      EXPECT_NEAR(f.X, e.X, 1e-8) << c.m.X << ',' << c.m.Y;
      EXPECT_NEAR(f.Y, e.Y, 1e-8) << c.m.X << ',' << c.m.Y;
    }
  }
}

TEST(PointsOnSegments, DejPatuKolmiceIsPerpendicularFootOnRandomLines) {
  std::mt19937 rng(5);
  std::uniform_real_distribution<double> local(-500.0, 500.0);
  for (int i = 0; i < 2000; ++i) {
    const TDoubleCoord a = Shifted({local(rng), local(rng)}, kGridOrigin);
    const TDoubleCoord b = Shifted({local(rng), local(rng)}, kGridOrigin);
    const TDoubleCoord m = Shifted({local(rng), local(rng)}, kGridOrigin);
    const double dx = b.X - a.X;
    const double dy = b.Y - a.Y;
    // Lines close to an axis are left to the table above. The random check covers general slopes
    // only.
    if (std::abs(dx) < 1e-3 || std::abs(dy) < 1e-3) continue;
    const TDoubleCoord f = DejPatuKolmice(a, b, m);
    const double len = std::hypot(dx, dy);
    // F lies on AB, and MF is perpendicular to AB.
    EXPECT_NEAR(((f.X - a.X) * dy - (f.Y - a.Y) * dx) / len, 0.0, 1e-7);
    EXPECT_NEAR(((m.X - f.X) * dx + (m.Y - f.Y) * dy) / len, 0.0, 1e-7);
  }
}

TEST(PointsOnSegments, BodJeMeziBodyAndBodLeziNaUsecce) {
  struct Case {
    const char* name;
    TDoubleCoord p, a, b;
    bool between, onSegment;
  };
  // BodJeMeziBody asks only whether P lies within the box spanned by A and B, with a small slack
  // past the ends: 5e-5 beyond passes and 1e-3 does not. BodLeziNaUsecce also asks that P lie on
  // the line, where it allows far less: a point 1e-8 or 1e-6 off is rejected.
  const Case cases[] = {
      {"inner point", {4, 2}, {0, 0}, {10, 5}, true, true},
      {"end point", {10, 5}, {0, 0}, {10, 5}, true, true},
      {"on the line beyond the end", {12, 6}, {0, 0}, {10, 5}, false, false},
      {"beyond the end within 1e-4", {10.00005, 5.000025}, {0, 0}, {10, 5}, true, true},
      {"1e-8 off the line", {4, 2 + 1e-8}, {0, 0}, {10, 5}, true, false},
      {"in the box, off the line", {4, 4}, {0, 0}, {10, 5}, true, false},
      {"vertical, on", {3, 5}, {3, 0}, {3, 10}, true, true},
      {"vertical, 1e-6 aside", {3.000001, 5}, {3, 0}, {3, 10}, true, false},
      {"vertical, beyond the end within 1e-4", {3, 10.00005}, {3, 0}, {3, 10}, true, true},
      {"vertical, beyond the end", {3, 10.001}, {3, 0}, {3, 10}, false, false},
      {"horizontal, reversed ends", {6, 2}, {10, 2}, {0, 2}, true, true},
  };
  for (const TDoubleCoord o : kOrigins) {
    for (const Case& c : cases) {
      const TDoubleCoord p = Shifted(c.p, o);
      const TDoubleCoord a = Shifted(c.a, o);
      const TDoubleCoord b = Shifted(c.b, o);
      EXPECT_EQ(BodJeMeziBody(p, a, b), c.between) << c.name << " at " << o.X;
      EXPECT_EQ(BodLeziNaUsecce(p, a, b), c.onSegment) << c.name << " at " << o.X;
      // Swapping A and B must not change whether a point lies on the segment.
      EXPECT_EQ(BodLeziNaUsecce(p, b, a), c.onSegment) << c.name << " reversed at " << o.X;
    }
  }
}

TEST(PointsOnSegments, DejVztahyBodUsecka) {
  struct Case {
    TDoubleCoord p;
    TDoubleCoord foot;
    bool onSegment;
    double distance;
  };
  const TDoubleCoord a{0, 0};
  const TDoubleCoord b{10, 0};
  // DejVztahyBod_Usecka gives the foot on the infinite line, whether that foot lies on the segment
  // with its ends included, and the distance to the line. For (12, -4) the distance is 4, not the
  // distance to B, though the foot is beyond B.
  const Case cases[] = {
      {{5, 3}, {5, 0}, true, 3.0},
      {{12, -4}, {12, 0}, false, 4.0},  // foot beyond B
      {{10, 2}, {10, 0}, true, 2.0},    // foot on B
      {{7, 0}, {7, 0}, true, 0.0},
  };
  for (const TDoubleCoord o : kOrigins) {
    for (const Case& c : cases) {
      const TBodUsecka r = DejVztahyBod_Usecka(Shifted(c.p, o), Shifted(a, o), Shifted(b, o));
      EXPECT_NEAR(r.Foot.X, c.foot.X + o.X, 1e-9);
      EXPECT_NEAR(r.Foot.Y, c.foot.Y + o.Y, 1e-9);
      EXPECT_EQ(r.OnSegment, c.onSegment) << c.p.X << ',' << c.p.Y;
      EXPECT_NEAR(r.Distance, c.distance, 1e-9);
    }
  }
}

// ---- segment intersection -------------------------------------------------

// Passes (x, y) points in the surveying (Y, X) argument order.
TPrusecik Intersect(TDoubleCoord a1, TDoubleCoord b1, TDoubleCoord a2, TDoubleCoord b2) {
  // PrusecikUsecek takes each point with Y first; this helper lets the tables be written as (x,
  // y).
  return PrusecikUsecek(a1.Y, a1.X, b1.Y, b1.X, a2.Y, a2.X, b2.Y, b2.X);
}

TEST(SegmentIntersection, Table) {
  struct Case {
    const char* name;
    TDoubleCoord a1, b1, a2, b2;
    bool parallel;
    TDoubleCoord point;
    bool inside1, inside2;
  };
  // Each row has the expected intersection of the two lines even when it falls outside a segment,
  // as in "beyond both", where (10, 10) is off both. Collinear segments are reported as parallel,
  // with no point to check. An intersection at an end point of a segment counts as inside it.
  const Case cases[] = {
      {"crossing", {0, 0}, {10, 10}, {0, 10}, {10, 0}, false, {5, 5}, true, true},
      {"beyond segment 2", {0, 0}, {10, 10}, {20, 0}, {30, -10}, false, {10, 10}, true, false},
      {"beyond both", {0, 0}, {1, 1}, {20, 0}, {19, 1}, false, {10, 10}, false, false},
      {"T at the end of 1", {0, 0}, {10, 0}, {10, -5}, {10, 5}, false, {10, 0}, true, true},
      {"segment 1 vertical", {2, -5}, {2, 5}, {0, 0}, {10, 10}, false, {2, 2}, true, true},
      {"segment 1 vertical, missed", {2, 3}, {2, 5}, {0, 0}, {10, 10}, false, {2, 2}, false, true},
      {"parallel", {0, 0}, {10, 5}, {0, 1}, {10, 6}, true, {}, false, false},
      {"collinear", {0, 0}, {10, 5}, {2, 1}, {4, 2}, true, {}, false, false},
      {"both vertical", {1, 0}, {1, 5}, {3, 0}, {3, 5}, true, {}, false, false},
      {"both horizontal", {0, 1}, {5, 1}, {0, 3}, {5, 3}, true, {}, false, false},
  };
  for (const TDoubleCoord o : kOrigins) {
    for (const Case& c : cases) {
      const TPrusecik r =
          Intersect(Shifted(c.a1, o), Shifted(c.b1, o), Shifted(c.a2, o), Shifted(c.b2, o));
      EXPECT_EQ(r.Parallel, c.parallel) << c.name;
      EXPECT_EQ(r.Inside1, c.inside1) << c.name;
      EXPECT_EQ(r.Inside2, c.inside2) << c.name;
      if (!c.parallel) {
        EXPECT_NEAR(r.Xp, c.point.X + o.X, 1e-8) << c.name;
        EXPECT_NEAR(r.Yp, c.point.Y + o.Y, 1e-8) << c.name;
      }
    }
  }
}

TEST(SegmentIntersection, AgreesWithParametricSolutionOnRandomSegments) {
  std::mt19937 rng(11);
  std::uniform_real_distribution<double> local(-300.0, 300.0);
  int checked = 0;
  for (int i = 0; i < 4000; ++i) {
    const TDoubleCoord a1 = Shifted({local(rng), local(rng)}, kGridOrigin);
    const TDoubleCoord b1 = Shifted({local(rng), local(rng)}, kGridOrigin);
    const TDoubleCoord a2 = Shifted({local(rng), local(rng)}, kGridOrigin);
    const TDoubleCoord b2 = Shifted({local(rng), local(rng)}, kGridOrigin);
    // a1 + t (b1 - a1) = a2 + u (b2 - a2), by Cramer's rule.
    const double rx = b1.X - a1.X, ry = b1.Y - a1.Y;
    const double sx = b2.X - a2.X, sy = b2.Y - a2.Y;
    const double den = rx * sy - ry * sx;
    // A denominator below 1 means nearly parallel lines, where the two methods may differ by more
    // than the tolerance.
    if (std::abs(den) < 1.0) continue;  // close to parallel
    const double qx = a2.X - a1.X, qy = a2.Y - a1.Y;
    const double t = (qx * sy - qy * sx) / den;
    const double u = (qx * ry - qy * rx) / den;
    // Crossings within 1e-6 of a segment end are skipped, because there rounding alone decides the
    // inside flags.
    const auto clearOf01 = [](double v) { return std::abs(v) > 1e-6 && std::abs(v - 1) > 1e-6; };
    if (!clearOf01(t) || !clearOf01(u)) continue;
    const TPrusecik r = Intersect(a1, b1, a2, b2);
    ASSERT_FALSE(r.Parallel);
    EXPECT_NEAR(r.Xp, a1.X + t * rx, 1e-6);
    EXPECT_NEAR(r.Yp, a1.Y + t * ry, 1e-6);
    // Away from the ends, inside means the parameter lies strictly between 0 and 1.
    EXPECT_EQ(r.Inside1, t > 0 && t < 1);
    EXPECT_EQ(r.Inside2, u > 0 && u < 1);
    // The axis naming does not matter: (x, y) pairs give the same point.
    const TPrusecik swapped = PrusecikUsecek(a1.X, a1.Y, b1.X, b1.Y, a2.X, a2.Y, b2.X, b2.Y);
    EXPECT_NEAR(swapped.Yp, r.Xp, 1e-6);
    EXPECT_NEAR(swapped.Xp, r.Yp, 1e-6);
    EXPECT_EQ(swapped.Inside1, r.Inside1);
    EXPECT_EQ(swapped.Inside2, r.Inside2);
    ++checked;
  }
  EXPECT_GT(checked, 1000);  // the filter above must leave real work
}

// ---- point in polygon -----------------------------------------------------

const std::vector<TDoubleCoord> kSquare{{0, 0}, {10, 0}, {10, 10}, {0, 10}};
// The diamond has a vertex on each axis, so a horizontal ray through y = 0 passes straight through
// its left and right vertices.
const std::vector<TDoubleCoord> kDiamond{{0, -1}, {1, 0}, {0, 1}, {-1, 0}};
// A notch from above: the step edge (6,2)-(3,2) lies along rows y = 2.
const std::vector<TDoubleCoord> kNotch{{0, 0}, {10, 0}, {10, 4}, {6, 4},
                                       {6, 2}, {3, 2},  {3, 6},  {0, 6}};
// A staircase: the edge (4,2)-(8,2) is entered from below and left upwards.
const std::vector<TDoubleCoord> kStairs{{0, 0}, {4, 0}, {4, 2}, {8, 2}, {8, 4}, {0, 4}};
// A spike whose apex (3, 0) touches the row y = 0 from below.
const std::vector<TDoubleCoord> kSpike{{-5, -5}, {3, 0}, {5, -5}};

TEST(InsideTest, TableUnderEveryStartVertexOrientationAndOrigin) {
  struct Case {
    const char* name;
    const std::vector<TDoubleCoord>* ring;
    TDoubleCoord p;
    bool inside;
  };
  // The answer must not depend on where the ring starts, on its direction or on the origin. Points
  // on the boundary, whether on an edge, a vertex, the notch step or the spike apex, are all
  // outside.
  const Case cases[] = {
      {"square centre", &kSquare, {5, 5}, true},
      {"square right edge", &kSquare, {10, 5}, false},
      {"square bottom edge", &kSquare, {5, 0}, false},
      {"square vertex", &kSquare, {0, 10}, false},
      {"ray along the top edge", &kSquare, {-5, 10}, false},
      {"ray along the bottom edge", &kSquare, {-5, 0}, false},
      {"left of the square", &kSquare, {-5, 5}, false},
      {"right of the square", &kSquare, {15, 5}, false},
      {"diamond centre through a vertex", &kDiamond, {0, 0}, true},
      {"diamond, ray through the right vertex", &kDiamond, {0.5, 0}, true},
      {"diamond, ray through both side vertices", &kDiamond, {-2, 0}, false},
      {"notch, run with both ends above", &kNotch, {1, 2}, true},
      {"notch, below the run", &kNotch, {1, 1}, true},
      {"in the notch", &kNotch, {4, 3}, false},
      {"notch, run starts at the point's right", &kNotch, {2, 4}, true},
      {"notch, on the step", &kNotch, {4, 2}, false},
      {"stairs, run from below to above", &kStairs, {1, 2}, true},
      {"stairs, above the run's end", &kStairs, {9, 2}, false},
      {"stairs, row of the top edge", &kStairs, {-1, 4}, false},
      {"spike, apex touches the ray", &kSpike, {0, 0}, false},
      {"spike, inside", &kSpike, {2, -1}, true},
      {"spike, apex itself", &kSpike, {3, 0}, false},
  };
  for (const Case& c : cases) {
    const std::size_t n = c.ring->size();
    for (const TDoubleCoord o : kOrigins) {
      for (const bool reversed : {false, true}) {
        for (std::size_t start = 0; start < n; ++start) {
          std::vector<TDoubleCoord> ring;
          // Rotating the ring by start moves each vertex, including each special one, into the
          // first and last places in turn.
          for (std::size_t i = 0; i < n; ++i) ring.push_back((*c.ring)[(start + i) % n]);
          if (reversed) std::reverse(ring.begin(), ring.end());
          ring = Shifted(ring, o);
          EXPECT_EQ(InsideTest(ring, Shifted(c.p, o)), c.inside)
              << c.name << ", start " << start << (reversed ? ", reversed" : "") << ", origin "
              << o.X;
        }
      }
    }
  }
}

TEST(InsideTest, DegenerateRings) {
  const TDoubleCoord p{5, 5};
  // An empty span and a two-vertex ring have no interior, so every point is outside.
  EXPECT_FALSE(InsideTest(std::span<const TDoubleCoord>{}, p));
  const std::vector<TDoubleCoord> two{{0, 0}, {10, 10}};
  EXPECT_FALSE(InsideTest(two, {5, 4}));
  // A ring that repeats its first vertex at the end answers as the open one.
  std::vector<TDoubleCoord> closed = Shifted(kNotch, kGridOrigin);
  closed.push_back(closed.front());
  for (const TDoubleCoord q : {TDoubleCoord{1, 2}, TDoubleCoord{4, 3}, TDoubleCoord{1, 1}}) {
    EXPECT_EQ(InsideTest(closed, Shifted(q, kGridOrigin)),
              InsideTest(Shifted(kNotch, kGridOrigin), Shifted(q, kGridOrigin)));
  }
  // Repeated vertices (zero-length edges) on the ray.
  const std::vector<TDoubleCoord> repeated{{0, 0}, {4, 0}, {4, 2}, {4, 2},
                                           {8, 2}, {8, 2}, {8, 4}, {0, 4}};
  EXPECT_TRUE(InsideTest(repeated, {1, 2}));
  EXPECT_FALSE(InsideTest(repeated, {9, 2}));
}

TEST(InsideTest, CallableOverloadReadsVerticesInPlace) {
  // Vertices held the way an element holds them: one object per coordinate.
  std::vector<std::unique_ptr<TDoubleCoord>> children;
  for (const TDoubleCoord& p : Shifted(kStairs, kGridOrigin))
    children.push_back(std::make_unique<TDoubleCoord>(p));
  // The callable form reads vertex i on demand from the count given. With a count of 2 only the
  // first two vertices exist, so nothing is inside.
  const auto vertexAt = [&children](int i) { return *children[static_cast<std::size_t>(i)]; };
  const int n = static_cast<int>(children.size());
  EXPECT_TRUE(InsideTest(vertexAt, n, Shifted({1, 2}, kGridOrigin)));
  EXPECT_FALSE(InsideTest(vertexAt, n, Shifted({9, 2}, kGridOrigin)));
  EXPECT_FALSE(InsideTest(vertexAt, 2, Shifted({1, 1}, kGridOrigin)));
  // TrapezoidArea and PolylineLength have callable forms too, and they must match the span forms
  // on the same vertices.
  EXPECT_DOUBLE_EQ(TrapezoidArea(vertexAt, n), TrapezoidArea(Shifted(kStairs, kGridOrigin)));
  EXPECT_DOUBLE_EQ(PolylineLength(vertexAt, n), PolylineLength(Shifted(kStairs, kGridOrigin)));
}

// ---- areas and lengths ------------------------------------------------------

TEST(Areas, TrapezoidAreaSignAndMagnitude) {
  // TrapezoidArea sums (x2 - x1) * (y2 + y1) / 2 over the edges, closing edge included, so
  // clockwise rings are positive. For the unit square only (0,1)-(1,1) adds anything: 1 * 2 / 2 =
  // 1.
  const std::vector<TDoubleCoord> unitCw{{0, 0}, {0, 1}, {1, 1}, {1, 0}};
  const std::vector<TDoubleCoord> square10Cw{{0, 0}, {0, 10}, {10, 10}, {10, 0}};
  const std::vector<TDoubleCoord> triangleCcw{{0, 0}, {4, 0}, {0, 3}};
  struct Case {
    const char* name;
    std::vector<TDoubleCoord> ring;
    double expected;
  };
  const Case cases[] = {
      {"unit square clockwise", unitCw, 1.0},
      {"unit square anticlockwise", Reversed(unitCw), -1.0},
      {"10 m square clockwise", square10Cw, 100.0},
      {"10 m square anticlockwise", Reversed(square10Cw), -100.0},
      {"triangle anticlockwise", triangleCcw, -6.0},
      {"no vertex", {}, 0.0},
      {"one vertex", {{3, 4}}, 0.0},
      {"there and back", {{3, 4}, {7, 9}}, 0.0},
  };
  for (const TDoubleCoord o : kOrigins) {
    for (const Case& c : cases) {
      const std::vector<TDoubleCoord> ring = Shifted(c.ring, o);
      EXPECT_NEAR(TrapezoidArea(ring), c.expected, 1e-9) << c.name << " at " << o.X;
      // The closing check needs a ring. With fewer than three vertices the area is 0 either way.
      if (ring.size() >= 3) {
        // Repeating the first vertex at the end adds a zero-length edge only.
        std::vector<TDoubleCoord> closed = ring;
        closed.push_back(ring.front());
        EXPECT_NEAR(TrapezoidArea(closed), c.expected, 1e-9) << c.name;
      }
    }
  }
}

TEST(Areas, ChainsAroundAFaceAddUpToItsArea) {
  // Started at (10, 0) so that the closing edge runs along X.
  std::vector<TDoubleCoord> ring = Shifted(kNotch, kGridOrigin);
  // After the rotation the ring runs (10,0), (10,4), (6,4), (6,2), (3,2), (3,6), (0,6), (0,0). Its
  // area is 10*2 + (3+4)*2 + 3*2 = 40.
  std::rotate(ring.begin(), ring.begin() + 1, ring.end());
  const double whole = TrapezoidArea(ring);
  ASSERT_NEAR(std::abs(whole), 40.0, 1e-9);
  // Cut the ring into three lines sharing their end vertices.
  const std::vector<TDoubleCoord> l1(ring.begin(), ring.begin() + 3);
  // The three pieces overlap only in a shared end vertex and together walk every edge once, the
  // closing one included, so their chain areas add up to the ring's.
  const std::vector<TDoubleCoord> l2(ring.begin() + 2, ring.begin() + 6);
  std::vector<TDoubleCoord> l3(ring.begin() + 5, ring.end());
  l3.push_back(ring.front());
  EXPECT_NEAR(TrapezoidChainArea(l1) + TrapezoidChainArea(l2) + TrapezoidChainArea(l3), whole,
              1e-6);
  // A line walked against its direction contributes the opposite value.
  EXPECT_DOUBLE_EQ(TrapezoidChainArea(Reversed(l2)), -TrapezoidChainArea(l2));
  // Without the closing edge the chain misses exactly that edge's trapezoid.
  const TDoubleCoord last = ring.back();
  const TDoubleCoord first = ring.front();
  // The closing edge's trapezoid is zero only when its ends lie on y = 0. The ASSERT_NE below
  // confirms that the shifted ring gives it a nonzero value to miss.
  const double closing = (first.X - last.X) * (first.Y + last.Y) / 2.0;
  ASSERT_NE(closing, 0.0);
  EXPECT_NEAR(TrapezoidChainArea(ring), whole - closing, 1e-6);
  EXPECT_EQ(TrapezoidChainArea(std::vector<TDoubleCoord>{ring.front()}), 0.0);
}

TEST(Areas, AreaWithHolesKeepsTheOuterSign) {
  struct Case {
    double outer;
    std::vector<double> holes;
    double expected;
  };
  // AreaWithHoles subtracts each hole's magnitude and keeps the outer ring's sign, whatever the
  // sign of each hole: -100 with holes -20 and 5 gives -75.
  const Case cases[] = {
      {100, {-20}, 80},      {100, {20}, 80}, {-100, {20}, -80},
      {-100, {-20, 5}, -75}, {100, {}, 100},  {0, {}, 0},
  };
  for (const Case& c : cases)
    EXPECT_DOUBLE_EQ(AreaWithHoles(c.outer, c.holes), c.expected) << c.outer;
}

TEST(Areas, PolylineLength) {
  for (const TDoubleCoord o : kOrigins) {
    // PolylineLength has no closing edge: the 10 m square walks three sides, 30 m.
    EXPECT_NEAR(PolylineLength(Shifted({{0, 0}, {3, 4}, {3, 10}}, o)), 11.0, 1e-9);
    // No closing edge.
    EXPECT_NEAR(PolylineLength(Shifted(kSquare, o)), 30.0, 1e-9);
    EXPECT_EQ(PolylineLength(Shifted({{3, 4}}, o)), 0.0);
  }
}

// ---- line clipping ----------------------------------------------------------

const TPageRect kPage{0.0F, 0.0F, 100.0F, 50.0F};

TEST(Clipping, RegionCodes) {
  struct Case {
    TPagePoint p;
    int code;
  };
  // The region code is a set of bits: 1 for left of the rectangle, 2 for right, 4 for y above its
  // top and 8 for y below its bottom. A corner region sets two bits, as in 9 for left and below.
  // Points on the border get 0.
  const Case cases[] = {
      {{50, 25}, 0}, {{0, 0}, 0},   {{100, 50}, 0}, {{-1, 25}, 1},  {{101, 25}, 2},
      {{50, 51}, 4}, {{50, -1}, 8}, {{-1, -1}, 9},  {{101, 51}, 6}, {{-1, 51}, 5},
  };
  for (const Case& c : cases)
    EXPECT_EQ(Zjisteni_kodu_oblasti(kPage, c.p), c.code) << c.p.x << ',' << c.p.y;
}

TEST(Clipping, RelRegionLine) {
  struct Case {
    TPagePoint a, b;
    bool fullyInside, clipped;
  };
  // RelRegionLine reports FullyInside when both codes are 0. It rejects a line, with both flags
  // false, when the codes share a bit. Otherwise the line is Clipped: for (-10,-10)-(110,40) the
  // codes 9 and 2 share no bit.
  const Case cases[] = {
      {{10, 10}, {90, 40}, true, false},    {{10, 10}, {150, 40}, false, true},
      {{-10, 10}, {-5, 40}, false, false},   // both left: rejected
      {{-10, 10}, {110, 40}, false, true},   // left and right
      {{-10, -10}, {110, 40}, false, true},  // no common bit
      {{-10, 60}, {50, 70}, false, false},   // both below
  };
  for (const Case& c : cases) {
    const TRegionLine r = RelRegionLine(kPage, c.a, c.b);
    EXPECT_EQ(r.FullyInside, c.fullyInside)
        << c.a.x << ',' << c.a.y << ' ' << c.b.x << ',' << c.b.y;
    EXPECT_EQ(r.Clipped, c.clipped) << c.a.x << ',' << c.a.y << ' ' << c.b.x << ',' << c.b.y;
  }
}

TEST(Clipping, UpravaPoradiVrcholuPutsTheOutsideEndFirst) {
  TDoubleCoord a{1, 2};
  TDoubleCoord b{3, 4};
  int ca = 0;
  int cb = 5;
  // Uprava_poradi_vrcholu puts the end with a nonzero code first and swaps the codes with the
  // ends, so the outside end is cut off first.
  Uprava_poradi_vrcholu(a, b, ca, cb);
  EXPECT_EQ(a, (TDoubleCoord{3, 4}));
  EXPECT_EQ(ca, 5);
  EXPECT_EQ(cb, 0);
  Uprava_poradi_vrcholu(a, b, ca, cb);  // already outside first: unchanged
  EXPECT_EQ(a, (TDoubleCoord{3, 4}));
  EXPECT_EQ(ca, 5);
}

TEST(Clipping, ClipLineTable) {
  struct Case {
    const char* name;
    TPageRect rect;
    TPagePoint a, b;
    bool visible;
    TPagePoint ea, eb;  // expected ends, in either order
  };
  // The clipped ends are whole pixels. On the diagonal (-10,-10)-(110,50) the slope is 0.5, so y =
  // 0 at x = 10 and x = 100 at y = 45. On (-10,0)-(20,5) the line reaches x = 0 at y of about
  // 1.67, which rounds to 2. A rectangle between pixels shrinks to the whole pixels inside it, and
  // one with none inside hides every line.
  const Case cases[] = {
      {"wholly left", kPage, {-20, 10}, {-5, 40}, false, {}, {}},
      {"inside", kPage, {10, 10}, {90, 40}, true, {10, 10}, {90, 40}},
      {"horizontal through", kPage, {-50, 25}, {150, 25}, true, {0, 25}, {100, 25}},
      {"vertical through", kPage, {30, -10}, {30, 80}, true, {30, 0}, {30, 50}},
      {"diagonal through two borders", kPage, {-10, -10}, {110, 50}, true, {10, 0}, {100, 45}},
      {"end rounded on the border", kPage, {-10, 0}, {20, 5}, true, {0, 2}, {20, 5}},
      {"passes the corner outside", kPage, {-10, 5}, {5, -10}, false, {}, {}},
      {"rectangle between pixels",
       {0.5F, 0.5F, 99.5F, 49.5F},
       {-50, 25},
       {150, 25},
       true,
       {1, 25},
       {99, 25}},
      {"rectangle without a whole pixel",
       {10.2F, 10.2F, 10.8F, 10.8F},
       {0, 0},
       {20, 20},
       false,
       {},
       {}},
  };
  for (const Case& c : cases) {
    const TClipResult r = ClipLine(c.rect, c.a, c.b);
    EXPECT_EQ(r.Visible, c.visible) << c.name;
    if (!c.visible) continue;
    // The clipper may return the ends in either order.
    const bool same = (r.P1 == c.ea && r.P2 == c.eb) || (r.P1 == c.eb && r.P2 == c.ea);
    EXPECT_TRUE(same) << c.name << ": got (" << r.P1.x << ',' << r.P1.y << ")-(" << r.P2.x << ','
                      << r.P2.y << ')';
  }
}

TEST(Clipping, RandomSegmentsEndInsideAndOnTheirLine) {
  std::mt19937 rng(23);
  std::uniform_int_distribution<int> coord(-300, 400);
  for (int i = 0; i < 3000; ++i) {
    const TPagePoint a{coord(rng), coord(rng)};
    const TPagePoint b{coord(rng), coord(rng)};
    const TClipResult r = ClipLine(kPage, a, b);
    const TRegionLine rel = RelRegionLine(kPage, a, b);
    // ClipLine must agree with RelRegionLine where RelRegionLine decides: lines fully inside stay
    // visible and rejected lines stay hidden. Lines it marks Clipped may come out either way.
    if (rel.FullyInside) {
      EXPECT_TRUE(r.Visible);
    }
    if (!rel.FullyInside && !rel.Clipped) {
      EXPECT_FALSE(r.Visible);
    }
    if (!r.Visible) continue;
    for (const TPagePoint e : {r.P1, r.P2}) {
      EXPECT_EQ(Zjisteni_kodu_oblasti(kPage, e), 0);
      // Within rounding (a pixel) of the original line.
      const double cross = static_cast<double>(b.x - a.x) * (e.y - a.y) -
                           static_cast<double>(b.y - a.y) * (e.x - a.x);
      EXPECT_LE(std::abs(cross) / std::hypot(b.x - a.x, b.y - a.y), 1.0);
    }
  }
}

// ---- quadtree normalisation -------------------------------------------------

bool IsPowerOfTwo(std::int64_t v) {
  // Zero and negative values are not powers of two, so they are never accepted as an edge.
  return v > 0 && std::has_single_bit(static_cast<std::uint64_t>(v));
}

TEST(Normalisation, TruncDownTruncUpAndPowers) {
  struct TruncCase {
    double x;
    std::int64_t down, up;
  };
  // The table pins the exact integers both functions return, for fractional, whole, zero,
  // grid-sized and very large inputs. DejNormMin below relies on TruncDown, which steps whole
  // negative values one further down.
  const TruncCase truncs[] = {
      {2.5, 2, 3},
      {3.0, 3, 4},
      {0.0, 0, 0},
      {-2.5, -3, -2},
      {-3.0, -4, -3},
      {-650000.25, -650001, -650000},
      {1e30, 4503599627370496, 4503599627370497},
  };
  for (const TruncCase& c : truncs) {
    EXPECT_EQ(TruncDown(c.x), c.down) << c.x;
    EXPECT_EQ(TruncUp(c.x), c.up) << c.x;
  }
  struct PowCase {
    std::int64_t n, p;
  };
  // DejNejblizsiVyssiMocninu gives the smallest power of two strictly above n, and 1 for n of 0 or
  // less: 4 gives 8 and 1024 gives 2048. DejNormMinHranu does the same for a real length, so 9.5
  // gives 16.
  const PowCase pows[] = {{-5, 1}, {0, 1}, {1, 2},       {2, 4},
                          {3, 4},  {4, 8}, {1000, 1024}, {1024, 2048}};
  for (const PowCase& c : pows) EXPECT_EQ(DejNejblizsiVyssiMocninu(c.n), c.p) << c.n;
  EXPECT_EQ(DejNormMinHranu(9.5), 16);
  EXPECT_EQ(DejNormMinHranu(0.0), 1);
}

TEST(Normalisation, DejNormMinTable) {
  struct Case {
    std::int64_t h;
    double x;
    std::int64_t start;
  };
  // DejNormMin(h, x) is TruncDown(x / h) * h. For 1024 and -650000.3 the quotient is about
  // -634.77, which truncates down to -635, giving -650240. For 16 and -16.0 the whole quotient -1
  // steps down to -2, giving -32.
  const Case cases[] = {
      {16, 0.5, 0},     {16, 15.5, 0},  {16, 15.0, 0},
      {16, 16.0, 16},   {16, 17.2, 16}, {16, -0.5, -16},
      {16, -16.0, -32}, {1, 2.5, 2},    {1024, -650000.3, -650240},
      {2, 15.5, 14},
  };
  for (const Case& c : cases) EXPECT_EQ(DejNormMin(c.h, c.x), c.start) << c.h << ' ' << c.x;
  // With h = 0 only the bound is checked: the result must not lie above x.
  EXPECT_LE(DejNormMin(0, 2.6), 2.6);
}

TEST(Normalisation, VratNormCtverecOfTheSmallRectangle) {
  // A 9.5 by 2.5 rectangle needs an edge of 16, and 0 is the multiple of 16 at or below 0.5.
  const TNormSquare s = VratNormCtverec(0.5, 0.5, 10, 3);
  EXPECT_EQ(s.QXmin, 0);
  EXPECT_EQ(s.QYmin, 0);
  EXPECT_EQ(s.Hrana, 16);
  // Just below a multiple of the edge: the square must start below, not at
  // the next multiple (which would leave the whole rectangle outside).
  const TNormSquare u = VratNormCtverec(15.5, 15.5, 15.9, 15.9);
  EXPECT_LE(u.QXmin, 15);
  EXPECT_LE(u.QYmin, 15);
  EXPECT_GE(u.QXmin + u.Hrana, 16);
  // Corners in any order give the same square.
  const TNormSquare t = VratNormCtverec(10, 3, 0.5, 0.5);
  EXPECT_EQ(t.QXmin, s.QXmin);
  EXPECT_EQ(t.QYmin, s.QYmin);
  EXPECT_EQ(t.Hrana, s.Hrana);
}

// Random ranges of the kinds the quadtree meets: grid values (negative),
// small positive ones, ranges across zero, whole and fractional bounds,
// points and long ranges.
class RangeSource {
 public:
  // A fixed seed keeps every run drawing the same ranges.
  explicit RangeSource(unsigned seed) : rng_(seed) {}
  // Kinds 0 and 1 draw lower bounds around the two grid axes, kind 2 small positive ones and kind
  // 3 ones around zero. Lengths are zero, up to 300, or up to 20000 for long ranges. Each bound
  // may get a fractional part.
  std::pair<double, double> Next() {
    const int kind = Pick(0, 3);
    double lo = 0.0;
    if (kind == 0) lo = Pick(-660000, -590000);
    if (kind == 1) lo = Pick(-1200000, -1100000);
    if (kind == 2) lo = Pick(0, 3000);
    if (kind == 3) lo = Pick(-40, 40);
    const int lengthKind = Pick(0, 3);
    double length = lengthKind == 0 ? 0.0 : Pick(0, lengthKind == 3 ? 20000 : 300);
    if (Pick(0, 1) == 1) lo += Fraction();
    if (Pick(0, 1) == 1 && length > 0) length += Fraction();
    return {lo, lo + length};
  }
  // Both bounds can be drawn.
  int Pick(int a, int b) { return std::uniform_int_distribution<int>(a, b)(rng_); }

 private:
  double Fraction() { return std::uniform_real_distribution<double>(0.0, 1.0)(rng_); }
  std::mt19937 rng_;
};

TEST(Normalisation, DejNormMinNeverStartsAboveX) {
  RangeSource source(3);
  for (int i = 0; i < 20000; ++i) {
    const double x = source.Next().first;
    // Edges run from 1 to 2^20, past the longest range the source draws.
    const std::int64_t h = std::int64_t{1} << source.Pick(0, 20);
    const std::int64_t start = DejNormMin(h, x);
    ASSERT_LE(static_cast<double>(start), x) << "h=" << h << " x=" << x;
    ASSERT_EQ(start % h, 0) << "h=" << h << " x=" << x;
  }
}

TEST(Normalisation, NormalisedIntervalsAndSquaresCoverTheirInput) {
  RangeSource source(7);
  for (int i = 0; i < 20000; ++i) {
    const auto [min, max] = source.Next();
    // The edge must be strictly longer than the range, so even a single point gets an edge of at
    // least 1 that covers it.
    const TNormInterval n = VratNormHranuProUsecku(min, max);
    ASSERT_TRUE(IsPowerOfTwo(n.Edge)) << min << ' ' << max;
    ASSERT_LE(static_cast<double>(n.Start), min) << min << ' ' << max;
    ASSERT_GE(static_cast<double>(n.Start + n.Edge), max) << min << ' ' << max;
    ASSERT_GT(static_cast<double>(n.Edge), max - min);

    const auto [ymin, ymax] = source.Next();
    // The corners are passed in swapped order, so the square must normalise them before covering
    // both ranges.
    const TNormSquare s = VratNormCtverec(max, ymax, min, ymin);  // corners swapped
    ASSERT_TRUE(IsPowerOfTwo(s.Hrana));
    ASSERT_LE(static_cast<double>(s.QXmin), min);
    ASSERT_GE(static_cast<double>(s.QXmin + s.Hrana), max);
    ASSERT_LE(static_cast<double>(s.QYmin), ymin) << ymin << ' ' << ymax;
    ASSERT_GE(static_cast<double>(s.QYmin + s.Hrana), ymax) << ymin << ' ' << ymax;
  }
}

TEST(Normalisation, ExtensionCoversAndKeepsTheOldIntervalACell) {
  RangeSource source(13);
  for (int i = 0; i < 20000; ++i) {
    const auto [min0, max0] = source.Next();
    const TNormInterval old = VratNormHranuProUsecku(min0, max0);
    const auto [min, max] = source.Next();
    // VratNormRozsireni2D(start, edge, min, max) grows an interval to cover [min, max]. The old
    // interval stays one aligned cell of the result: the new start lies a whole number of old
    // edges below the old one, and the new width is the old edge times a power of two.
    const TNormExtension e = VratNormRozsireni2D(old.Start, old.Edge, min, max);
    std::ostringstream what;
    what << "old [" << old.Start << ", +" << old.Edge << "] to " << min << ".." << max;
    ASSERT_LE(static_cast<double>(e.Qmin), min) << what.str();
    ASSERT_GE(static_cast<double>(e.Qmin + e.Qwidth), max) << what.str();
    ASSERT_LE(e.Qmin, old.Start) << what.str();
    ASSERT_EQ((old.Start - e.Qmin) % old.Edge, 0) << what.str();
    ASSERT_EQ(e.Qwidth % old.Edge, 0) << what.str();
    ASSERT_TRUE(IsPowerOfTwo(e.Qwidth / old.Edge)) << what.str();
    ASSERT_GE(e.Qmin + e.Qwidth, old.Start + old.Edge) << what.str();

    // From nothing, including a single point.
    const TNormExtension fresh =
        VratNormRozsireni2D(0, 0, min, min + (i % 2 == 0 ? 0.0 : max - min));
    ASSERT_GE(fresh.Qwidth, 1);
    ASSERT_LE(static_cast<double>(fresh.Qmin), min);
    ASSERT_GE(static_cast<double>(fresh.Qmin + fresh.Qwidth), i % 2 == 0 ? min : max);
  }
}

TEST(Normalisation, ExtensionLeavesACoveringIntervalAlone) {
  // The interval from -651264 reaches -650240, which already covers -651000.5 to -650300, so it is
  // returned as given.
  const TNormExtension e = VratNormRozsireni2D(-651264, 1024, -651000.5, -650300.0);
  EXPECT_EQ(e.Qmin, -651264);
  EXPECT_EQ(e.Qwidth, 1024);
  // Far west of a 1024 wide interval at 0: whole steps of 1024 down.
  const TNormExtension w = VratNormRozsireni2D(0, 1024, -5000.0, 10.0);
  EXPECT_EQ(w.Qmin % 1024, 0);
  EXPECT_LE(w.Qmin, -5000);
}

// ---- the GEOS oracle (GeosOracle.h) ------------------------------------------------

class GeosOracle : public ::testing::Test {
 protected:
  // One GEOS context serves every test of the fixture.
  GeosContext geos_;
  // A fixed seed makes any ring that shows a mismatch appear again on the next run.
  std::mt19937 rng_{20240611};

  std::vector<Lattice> RandomLatticeRing() {
    return test::RandomLatticeRing(rng_,
                                   {.largeStarRadius = 80, .largeStarPoints = 60, .columns = 12});
  }
};

TEST_F(GeosOracle, InsideTestAgreesWithGeosContains) {
  const GEOSContextHandle_t ctx = geos_.get();
  int polygons = 0;
  int mismatches = 0;
  // Each valid random ring is checked at many points against GEOS's prepared contains. GEOS counts
  // boundary points as not contained, matching the table above.
  for (int attempt = 0; attempt < 1500; ++attempt) {
    const std::vector<Lattice> lattice = RandomLatticeRing();
    if (lattice.size() < 3) continue;
    const std::vector<TDoubleCoord> ring = Place(rng_, lattice);
    const GeomPtr polygon = MakePolygon(ctx, ring);
    ASSERT_TRUE(polygon);
    if (!IsValid(ctx, polygon.get())) continue;  // a star with a gap over pi
    ++polygons;
    const PreparedPtr prepared(GEOSPrepare_r(ctx, polygon.get()), PreparedDeleter{ctx});
    // Every other polygon goes through the callable overload.
    const bool viaCallable = polygons % 2 == 0;
    for (const TDoubleCoord p : QueryPoints(rng_, ring)) {
      const GeomPtr point(GEOSGeom_createPointFromXY_r(ctx, p.X, p.Y), GeomDeleter{ctx});
      const char contains = GEOSPreparedContains_r(ctx, prepared.get(), point.get());
      // The GEOS C API returns 2 when the predicate fails with an error, which must not be read as
      // false.
      ASSERT_NE(contains, 2) << "GEOS failed";
      const bool ours =
          viaCallable ? InsideTest([&ring](int i) { return ring[static_cast<std::size_t>(i)]; },
                                   static_cast<int>(ring.size()), p)
                      : InsideTest(ring, p);
      // Only the first five mismatches are printed in full. The final count still includes every
      // one.
      if (ours != (contains == 1) && ++mismatches <= 5) {
        ADD_FAILURE() << "InsideTest " << ours << ", GEOS " << (contains == 1) << " for point ("
                      << std::fixed << p.X << ' ' << p.Y << ") in " << DescribeRing(ring);
      }
    }
  }
  EXPECT_EQ(mismatches, 0);
  EXPECT_GT(polygons, 1000);  // the generator must not starve the comparison
}

TEST_F(GeosOracle, SignedAreasWithHolesAgreeWithGeosArea) {
  const GEOSContextHandle_t ctx = geos_.get();
  int polygons = 0;
  int withHoles = 0;
  for (int attempt = 0; attempt < 600; ++attempt) {
    const std::vector<Lattice> lattice = RandomLatticeRing();
    if (lattice.size() < 3) continue;
    const std::vector<TDoubleCoord> outer = Place(rng_, Spread(lattice, 4));
    // Holes are only drawn inside an outer ring that GEOS accepts.
    if (!IsValid(ctx, MakePolygon(ctx, outer).get())) continue;
    const std::vector<std::vector<TDoubleCoord>> holes = RandomValidHoles(ctx, rng_, outer, 6);
    const GeomPtr polygon = MakePolygon(ctx, outer, holes);
    ++polygons;
    if (!holes.empty()) ++withHoles;

    double area = 0.0;
    ASSERT_EQ(GEOSArea_r(ctx, polygon.get(), &area), 1);
    char ccw = 0;
    const GEOSCoordSequence* shell =
        GEOSGeom_getCoordSeq_r(ctx, GEOSGetExteriorRing_r(ctx, polygon.get()));
    ASSERT_EQ(GEOSCoordSeq_isCCW_r(ctx, shell, &ccw), 1);
    // GEOS gives an unsigned area, so the sign comes from the shell's orientation: an
    // anticlockwise ring is negative under TrapezoidArea.
    const double expected = ccw != 0 ? -area : area;

    std::vector<double> holeAreas;
    // Holes are passed with whatever sign their own orientation gives, since AreaWithHoles uses
    // only their magnitude.
    for (const auto& h : holes) holeAreas.push_back(TrapezoidArea(h));
    const double ours = AreaWithHoles(TrapezoidArea(outer), holeAreas);
    EXPECT_DOUBLE_EQ(ours, expected) << DescribeRing(outer) << " with " << holes.size() << " holes";
  }
  // Both counts guard against filters that would let the comparison pass on too few polygons or on
  // none with holes.
  EXPECT_GT(polygons, 300);
  EXPECT_GT(withHoles, 100);
}

}  // namespace
}  // namespace velmo
