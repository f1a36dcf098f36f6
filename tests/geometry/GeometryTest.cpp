/*
 * Tests the velmo geometry elements: signed areas of plain rings, of rings with holes and of areas
 * assembled from polylines, the hex text of per-line direction bits, point-inside and hit tests
 * with tolerances, label placement along a line, formatted measures, neutral answers to bad
 * indexes and damaged vertices, restoring from stored properties, line division reported to
 * owners, and a randomized comparison with GEOS. NewLineArea cuts one ring into lines, so each
 * line-built case can be checked against the same ring as a plain area. The clockwise rings below
 * are the shared fixtures, usually shifted by kGridOrigin. ElementOracle holds a GEOS context and
 * a fixed-seed generator, so each run draws the same polygons.
 */
#include "geometry/Geometry.h"

#include "framework/ClassRegistry.h"
#include "framework/Locale.h"
#include "framework/Message.h"
#include "framework/PropertyAccess.h"
#include "framework/Tool.h"  // World.h needs TTechnology complete
#include "framework/World.h"

#include "GeosOracle.h"
#include "ShapeTestSupport.h"
#include "TestSupport.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <numbers>
#include <random>
#include <vector>

namespace velmo {
namespace {

using test::Adopt;
using test::kGridOrigin;
using test::NewShape;
using test::Reversed;
using test::Shifted;
using test::WorldScope;
// Used as an undefined coordinate, length or tolerance in cases that expect a neutral answer
// rather than a crash or a NaN result.
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr double kPi = std::numbers::pi;

using Ring = std::vector<TDoubleCoord>;

// A line-built area of the ring: line k runs over the ring's vertices from
// cuts[k] to cuts[k + 1] (the last one back to cuts[0]); lines whose bit in
// `reversed` is set store their vertices backwards and are walked from the
// end.
Owned<TPolyLineAreaElement> NewLineArea(const Ring& ring, const std::vector<int>& cuts,
                                        const std::vector<bool>& reversed) {
  // The area starts empty; each loop pass builds one line from a run of ring vertices and appends
  // it with its walk direction.
  auto area = Create<TPolyLineAreaElement>();
  const int n = static_cast<int>(ring.size());
  for (size_t k = 0; k < cuts.size(); ++k) {
    const int from = cuts[k];
    const int to = k + 1 < cuts.size() ? cuts[k + 1] : cuts[0] + n;
    Ring part;
    // The modulo brings indexes past n - 1 back to the ring's start.
    for (int i = from; i <= to; ++i) part.push_back(ring[static_cast<size_t>(i % n)]);
    // A `reversed` vector shorter than `cuts` leaves the remaining lines stored forwards; for
    // example, {true} reverses only the first line.
    const bool back = k < reversed.size() && reversed[k];
    // The second argument is the walked-forward bit. A line stored backwards gets false, so the
    // area's walk still follows the ring's order. release() gives the unique pointer up and leaves
    // the line with the area.
    area->AddPolyLine(NewShape<TPolyLineElement>(back ? Reversed(part) : part).release(), !back);
  }
  // The extent is recomputed once, after every line is in.
  area->RecalculateRect();
  return area;
}

// Listed with y upwards, these rings run clockwise, and the tests expect a positive area for that
// direction.
const Ring kUnitCw{{0, 0}, {0, 1}, {1, 1}, {1, 0}};
const Ring kSquare10Cw{{0, 0}, {0, 10}, {10, 10}, {10, 0}};
// 4 x 5 = 20 m² and 2 x 2 = 4 m²; both lie inside kSquare10Cw.
const Ring kHole4x5Cw{{3, 3}, {3, 8}, {7, 8}, {7, 3}};
const Ring kHole2x2Cw{{1, 1}, {1, 3}, {3, 3}, {3, 1}};

// ---- areas ------------------------------------------------------------------------

TEST(ShapeAreas, SignedTrapezoidSumOfPlainRings) {
  struct Case {
    const char* name;
    Ring ring;
    double area;
  };
  // Traced with the per-edge trapezoid term (x2 - x1)(y1 + y2)/2 on the unit square: the edge
  // (0,1)-(1,1) gives 1·2/2 = 1 and the other three edges give 0, so the sum is 1. Reversing the
  // ring negates every term. Fewer than three vertices, or collinear ones, leave no enclosed area.
  // A repeated closing vertex only adds a zero-length edge.
  const Case cases[] = {
      {"unit square clockwise", kUnitCw, 1.0},
      {"unit square anticlockwise", Reversed(kUnitCw), -1.0},
      {"10 m square (halved once)", kSquare10Cw, 100.0},
      {"right triangle clockwise", {{0, 0}, {0, 3}, {4, 0}}, 6.0},
      {"no vertices", {}, 0.0},
      {"one vertex", {{5, 5}}, 0.0},
      {"two vertices", {{0, 0}, {3, 4}}, 0.0},
      {"collinear vertices", {{0, 0}, {1, 1}, {2, 2}}, 0.0},
      {"closing vertex repeated", {{0, 0}, {0, 10}, {10, 10}, {10, 0}, {0, 0}}, 100.0},
  };
  // Each case runs at the origin and again shifted by kGridOrigin; the sum must not change under
  // translation.
  for (const TDoubleCoord origin : {TDoubleCoord{0, 0}, kGridOrigin}) {
    for (const Case& c : cases) {
      SCOPED_TRACE(c.name);
      auto area = NewShape<TAreaElement>(Shifted(c.ring, origin));
      // Without holes the net, whole and saved areas are all the plain ring's sum.
      EXPECT_DOUBLE_EQ(area->GetArea(), c.area);
      EXPECT_DOUBLE_EQ(area->GetWholeArea(), c.area);
      EXPECT_DOUBLE_EQ(area->GetSavedArea(), c.area);
      // A drawn polyline has the same trapezoid sum.
      auto line = NewShape<TPolyLineElement>(Shifted(c.ring, origin));
      EXPECT_DOUBLE_EQ(line->GetArea(), c.area);
      // Walking the same polyline from its end negates every trapezoid term, so the sign flips.
      EXPECT_DOUBLE_EQ(line->GetAreaFromBegin(true), c.area);
      EXPECT_DOUBLE_EQ(line->GetAreaFromBegin(false), -c.area);
    }
  }
}

// The hole's magnitude is taken off and the outer ring's sign is kept, whatever direction each
// hole runs. For example, 100 - 20 = 80, and with both holes 100 - 20 - 4 = 76.
TEST(ShapeAreas, HolesComeOffTheOuterSizeAndKeepItsSign) {
  struct Case {
    bool outerCw;
    std::vector<bool> holesCw;  // hole i: kHole4x5 (20 m²), then kHole2x2 (4 m²)
    double area;
  };
  const Case cases[] = {
      {true, {true}, 80.0},    {true, {false}, 80.0},       {false, {true}, -80.0},
      {false, {false}, -80.0}, {true, {true, false}, 76.0}, {false, {false, true}, -76.0},
      {true, {}, 100.0},       {false, {}, -100.0},
  };
  const Ring holes[] = {kHole4x5Cw, kHole2x2Cw};
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "outer cw " << c.outerCw << ", holes " << c.holesCw.size());
    // The outer square's direction alone decides the sign of every expected value.
    auto area = NewShape<TAreaElement>(
        Shifted(c.outerCw ? kSquare10Cw : Reversed(kSquare10Cw), kGridOrigin));
    for (size_t i = 0; i < c.holesCw.size(); ++i) {
      const Ring ring = c.holesCw[i] ? holes[i] : Reversed(holes[i]);
      area->AddHole(NewShape<TAreaElement>(Shifted(ring, kGridOrigin)).release());
    }
    EXPECT_DOUBLE_EQ(area->GetArea(), c.area);
    // The whole area ignores holes and is only the outer ring's signed sum.
    EXPECT_DOUBLE_EQ(area->GetWholeArea(), c.outerCw ? 100.0 : -100.0);
    // The "Area" property reads the same net value as GetArea().
    EXPECT_DOUBLE_EQ(area->GetPropertyFloatByName(QStringLiteral("Area")), c.area);
  }
  // An area is not its own hole.
  auto area = NewShape<TAreaElement>(kSquare10Cw);
  // Adding the area itself or a null pointer leaves the hole list empty, so the full 100 m²
  // remains.
  area->AddHole(area.get());
  area->AddHole(nullptr);
  EXPECT_FALSE(area->HasHoles());
  EXPECT_DOUBLE_EQ(area->GetArea(), 100.0);
}

// The triangle has legs 30 and 40, so its area is 30 · 40 / 2 = 600.
TEST(ShapeAreas, LineBuiltAreaMeasuresItsBoundaryWalk) {
  // A triangle of three lines, each walked in either direction.
  const Ring triangle = Shifted({{0, 0}, {0, 30}, {40, 0}}, kGridOrigin);
  auto plain = NewShape<TAreaElement>(triangle);
  // The three low bits of mask give every one of the 8 combinations of line directions.
  for (int mask = 0; mask < 8; ++mask) {
    SCOPED_TRACE(mask);
    auto area =
        NewLineArea(triangle, {0, 1, 2}, {(mask & 1) != 0, (mask & 2) != 0, (mask & 4) != 0});
    // The shared end vertices are counted once, so the three lines yield three vertices in ring
    // order. Index 3 is out of range and gives null.
    EXPECT_EQ(area->GetCoordsCount(), 3);
    for (int i = 0; i < 3; ++i) {
      ASSERT_NE(area->GetCoordElement(i), nullptr);
      EXPECT_EQ(area->GetCoordElement(i)->AsDoubleCoord(), triangle[static_cast<size_t>(i)]);
    }
    EXPECT_EQ(area->GetCoordElement(3), nullptr);
    // The whole area comes from the walk, not from the first child.
    EXPECT_DOUBLE_EQ(area->GetWholeArea(), 600.0);
    EXPECT_DOUBLE_EQ(area->GetArea(), plain->GetArea());

    // The no-hole copy closes its ring: it gets four vertices, the last repeating the first, with
    // the same area and extent.
    auto copy = Adopt(area->CreateAreaElementNoHole());
    ASSERT_EQ(copy->GetCoordsCount(), 4);
    EXPECT_EQ(copy->GetCoordElement(3)->AsDoubleCoord(), copy->GetCoordElement(0)->AsDoubleCoord());
    EXPECT_DOUBLE_EQ(copy->GetArea(), 600.0);
    EXPECT_EQ(copy->GetDoubleRect(), area->GetDoubleRect());
    // The copies are new vertices, not the lines' own.
    EXPECT_NE(copy->GetCoordElement(0), area->GetCoordElement(0));
  }
}

TEST(ShapeAreas, LineBuiltHolesAndTheirCopies) {
  // The outer ring is two lines, the second reversed. The first hole is a reversed ring in three
  // lines and the second a plain area, so mixed hole kinds are summed together.
  auto area = NewLineArea(Shifted(kSquare10Cw, kGridOrigin), {0, 2}, {false, true});
  area->AddHole(
      NewLineArea(Shifted(Reversed(kHole4x5Cw), kGridOrigin), {0, 1, 3}, {true, false, false})
          .release());
  area->AddHole(NewShape<TAreaElement>(Shifted(kHole2x2Cw, kGridOrigin)).release());
  // The fixed area and its index are plain fields here; the copy below must carry both.
  area->FFixedArea = 12.5;
  area->FFixedAreaIndex = 3;
  EXPECT_DOUBLE_EQ(area->GetArea(), 76.0);
  auto copy = Adopt(area->CreateAreaElement());
  EXPECT_DOUBLE_EQ(copy->GetArea(), 76.0);
  EXPECT_EQ(copy->Holes()->ElementsCount(), 2);
  EXPECT_EQ(copy->FFixedArea, 12.5);
  EXPECT_EQ(copy->FFixedAreaIndex, 3);
  // (5, 5) lies in the 4 x 5 hole, so it is outside. (8.5, 5) lies between that hole and the outer
  // edge.
  EXPECT_FALSE(copy->XYIsInside(kGridOrigin.X + 5, kGridOrigin.Y + 5));
  EXPECT_TRUE(copy->XYIsInside(kGridOrigin.X + 8.5, kGridOrigin.Y + 5));
}

// ---- orientation bits --------------------------------------------------------------

TEST(LineOrigins, HexTextOfTheBits) {
  struct Case {
    std::vector<int> bits;
    const char* hex;
  };
  // Bits are packed eight per byte, bit 0 lowest, and each byte is written as two upper-case hex
  // digits. For example, {0, 1, 9} gives byte 0 = 0x03 and byte 1 = 0x02, so "0302". The text ends
  // at the byte holding the highest written bit.
  const Case cases[] = {
      {{}, ""},
      {{0, 1, 9}, "0302"},
      {{7}, "80"},
      {{8}, "0001"},
      {{0, 1, 2, 3, 4, 5, 6, 7}, "FF"},
      {{23}, "000080"},
  };
  for (const Case& c : cases) {
    TLineOrigins bits;
    for (const int b : c.bits) bits.Set(b, true);
    EXPECT_EQ(bits.Hex(), QString::fromLatin1(c.hex));
    TLineOrigins back;
    back.SetHex(bits.Hex());
    // Bits past the text's length read as false, so 40 positions cover every case.
    for (int i = 0; i < 40; ++i) {
      const bool want = std::find(c.bits.begin(), c.bits.end(), i) != c.bits.end();
      EXPECT_EQ(back.Get(i), want) << c.hex << " bit " << i;
    }
  }
  struct Parse {
    const char* text;
    const char* hex;
  };
  // Parsing reads whole digit pairs. A trailing odd digit is dropped, lower-case digits are
  // accepted and written back upper-case, and a pair that is not hex reads as 00.
  const Parse parses[] = {{"03020", "0302"}, {"ff", "FF"}, {"zz02", "0002"}, {"1", ""}, {"", ""}};
  for (const Parse& p : parses) {
    TLineOrigins bits;
    bits.SetHex(QString::fromLatin1(p.text));
    EXPECT_EQ(bits.Hex(), QString::fromLatin1(p.hex)) << p.text;
  }
  TLineOrigins bits;
  // A negative index is ignored on write and reads false.
  bits.Set(-1, true);
  EXPECT_FALSE(bits.Get(-1));
  EXPECT_EQ(bits.Hex(), QString());
  bits.Set(12, false);  // writing lengthens the text, even a clear bit
  EXPECT_EQ(bits.Hex(), QStringLiteral("0000"));
}

// Bits 0 and 1 make byte 0x03. Bits 9 and 11 are bits 1 and 3 of the second byte, 0x02 | 0x08 =
// 0x0A, so the text is "030A".
TEST(LineOrigins, BitsFollowTheLinesThroughListChanges) {
  // Twelve lines; bit i set for i in {0, 1, 9, 11}.
  auto area = Create<TPolyLineAreaElement>();
  std::vector<TPolyLineElement*> lines;
  for (int i = 0; i < 12; ++i) {
    auto* line =
        NewShape<TPolyLineElement>(Shifted({{double(i), 0}, {double(i + 1), 0}}, kGridOrigin))
            .release();
    lines.push_back(line);
    area->AddPolyLine(line, i == 0 || i == 1 || i == 9 || i == 11);
  }
  EXPECT_EQ(area->GetLinesOriginesHex(), QStringLiteral("030A"));
  EXPECT_EQ(area->GetPropertyStringByName(QStringLiteral("LinesOriginesHex")),
            QStringLiteral("030A"));
  // HasLine matches a line only together with the direction it is walked in.
  EXPECT_TRUE(area->HasLine(lines[9], true));
  EXPECT_FALSE(area->HasLine(lines[9], false));
  EXPECT_FALSE(area->HasLine(lines[2], true));

  // Reads every position's bit and checks that HasLine agrees with it for the line stored at that
  // position.
  const auto bitsOf = [&area]() {
    std::vector<bool> bits;
    for (int i = 0; i < area->ElementsCount(); ++i) {
      const bool set = area->GetLineOrigin(i);
      EXPECT_EQ(area->HasLine(dynamic_cast<TPolyLineElement*>(area->Get(i)), set), true);
      bits.push_back(set);
    }
    return bits;
  };
  const std::vector<bool> before = bitsOf();

  // Insert a walked-forward line at 3: the bits from 3 on move up.
  auto* inserted = NewShape<TPolyLineElement>(Shifted({{50, 0}, {51, 0}}, kGridOrigin)).release();
  // Inserting shifts the bits at and after the insertion point up by one, like the lines
  // themselves.
  area->InsertPolyLine(3, inserted, true);
  std::vector<bool> expected = before;
  expected.insert(expected.begin() + 3, true);
  EXPECT_EQ(bitsOf(), expected);
  // Out of range: nothing (and the line stays the caller's).
  auto stray = NewShape<TPolyLineElement>({{0, 0}, {1, 1}});
  // Both indexes are outside 0…count, so the list and bits stay as they were. stray is still freed
  // by its own pointer.
  area->InsertPolyLine(99, stray.get(), true);
  area->InsertPolyLine(-1, stray.get(), true);
  EXPECT_EQ(bitsOf(), expected);

  // Every way a line leaves the list takes its bit along.
  area->RemoveElement(lines[0]);
  expected.erase(expected.begin());
  EXPECT_EQ(bitsOf(), expected);
  area->FreeElementIndex(0);  // lines[1]
  expected.erase(expected.begin());
  EXPECT_EQ(bitsOf(), expected);
  area->FreeElement(inserted);  // at 1 now
  expected.erase(expected.begin() + 1);
  EXPECT_EQ(bitsOf(), expected);
  area->RemoveElementIndex(area->IndexOf(lines[11]));
  expected.pop_back();
  EXPECT_EQ(bitsOf(), expected);

  // A line shared with a neighbour and freed there leaves this area too.
  auto neighbour = Create<TPolyLineAreaElement>();
  // The line now has two owners, so destroying it must reach both lists.
  neighbour->AddPolyLine(lines[9], false);
  const int place = area->IndexOf(lines[9]);
  DestroyElement(lines[9]);
  expected.erase(expected.begin() + place);
  EXPECT_EQ(bitsOf(), expected);
  EXPECT_EQ(neighbour->ElementsCount(), 0);
  // lines[0] and lines[11] were only detached, not freed, so the test frees them itself.
  DestroyElement(lines[0]);
  DestroyElement(lines[11]);
}

// ---- inside and hit tests ------------------------------------------------------------

TEST(ShapeInside, BoundariesAreOutsideEverywhere) {
  struct Case {
    const char* name;
    TDoubleCoord p;
    bool inside;
  };
  // Points on the outer ring, on the hole's ring or at either ring's vertices all count as
  // outside, as does a NaN coordinate.
  const Case cases[] = {
      {"between ring and hole", {1, 1}, true},
      {"just left of the hole", {2.99, 5}, true},
      {"on the outer edge", {0, 5}, false},
      {"on an outer vertex", {10, 10}, false},
      {"inside the hole", {5, 5}, false},
      {"on the hole's edge", {3, 5}, false},
      {"on the hole's top edge", {5, 8}, false},
      {"on a hole vertex", {7, 3}, false},
      {"outside", {11, 5}, false},
      {"undefined point", {kNaN, 5}, false},
  };
  // The same cases run on a plain area with a plain, reversed hole and on a line-built area with a
  // line-built, clockwise hole, so neither construction nor hole direction may change the answers.
  for (const bool lineBuilt : {false, true}) {
    Owned<TAreaElement> area =
        lineBuilt
            ? Owned<TAreaElement>(NewLineArea(Shifted(kSquare10Cw, kGridOrigin), {0, 1, 3}, {true}))
            : NewShape<TAreaElement>(Shifted(kSquare10Cw, kGridOrigin));
    TAreaElement* hole =
        lineBuilt ? NewLineArea(Shifted(kHole4x5Cw, kGridOrigin), {1, 2}, {false, true}).release()
                  : NewShape<TAreaElement>(Shifted(Reversed(kHole4x5Cw), kGridOrigin)).release();
    area->AddHole(hole);
    for (const Case& c : cases) {
      SCOPED_TRACE(testing::Message() << c.name << (lineBuilt ? " (line-built)" : ""));
      const double x = kGridOrigin.X + c.p.X;
      const double y = kGridOrigin.Y + c.p.Y;
      EXPECT_EQ(area->XYIsInside(x, y), c.inside);
      // With a 0.001 tolerance the hit test must agree with the inside test for every case.
      EXPECT_EQ(area->IsHitByXY(x, y, 0.001), c.inside);
    }
    // The hole itself answers as a ring: its inside is inside, its edge is
    // not, and only a point inside it finds it.
    const double x = kGridOrigin.X + 5;
    const double y = kGridOrigin.Y + 5;
    // XYIsInsideNoHoles ignores holes, so the hole's centre is inside the outer ring. GetHoleByXY
    // finds the hole only from its interior, not from its edge at x = 3 and not from between the
    // rings at x = 1.
    EXPECT_TRUE(area->XYIsInsideNoHoles(x, y));
    EXPECT_EQ(area->GetHoleByXY(x, y), hole);
    EXPECT_EQ(area->GetHoleByXY(kGridOrigin.X + 3, y), nullptr);
    EXPECT_EQ(area->GetHoleByXY(kGridOrigin.X + 1, y), nullptr);
  }
}

TEST(ShapeHits, ToleranceRulesPerShape) {
  // Area 10 x 10: the tolerance square must stay within the rectangle.
  auto area = NewShape<TAreaElement>(Shifted(kSquare10Cw, kGridOrigin));
  const double ax = kGridOrigin.X;
  const double ay = kGridOrigin.Y;
  struct AreaCase {
    double x, y, t;
    bool hit;
  };
  // The ±t square around the point must fit inside the rectangle. At (9.5, 5) with t = 1 it spans
  // x 8.5…10.5 and crosses the edge at 10, while t = 0.4 keeps it within 9.1…9.9. A negative t
  // acts as its size, and t = 6 covers -1…11 and leaves.
  const AreaCase areaCases[] = {
      {5, 5, 1, true},     {5, 5, -1, true}, {9.5, 5, 1, false},  // square crosses the edge
      {9.5, 5, 0.4, true}, {5, 5, 6, false}, {5, 5, kNaN, false},
  };
  for (const AreaCase& c : areaCases) {
    EXPECT_EQ(area->IsHitByXY(ax + c.x, ay + c.y, c.t), c.hit) << c.x << ' ' << c.y << ' ' << c.t;
  }
  const T2DCoordinate tap(ax + 5, ay + 5);
  // A null coordinate is never a hit.
  EXPECT_TRUE(area->IsHit(&tap, 1));
  EXPECT_FALSE(area->IsHit(nullptr, 1));
  // A hit returns the area itself as its simple geometry, and a miss returns null.
  EXPECT_EQ(area->GetSimpleGeometryByXY(ax + 5, ay + 5, 1), area.get());
  EXPECT_EQ(area->GetSimpleGeometryByXY(ax + 9.5, ay + 5, 1), nullptr);

  // Polyline (0,0) - (10,0) - (10,10).
  auto line = NewShape<TPolyLineElement>(Shifted({{0, 0}, {10, 0}, {10, 10}}, kGridOrigin));
  struct LineCase {
    double x, y, t;
    bool hit;
  };
  const LineCase lineCases[] = {
      {5, 0.5, 1, true},       // beside the first segment
      {5, 1.5, 1, false},      // too far from it
      {-0.5, 0.5, 1, true},    // near the first vertex, before the segment
      {-1.5, 0, 1, false},     // beyond the segment's end, far from the vertex
      {10.7, 10.7, 1, true},   // vertex within tolerance (distance 0.99)
      {10.8, 10.8, 1, false},  // |dx|, |dy| within, distance 1.13 not
      {9.5, 5, -1, true},      // negative tolerance means its size
      {kNaN, 0, 1, false},
  };
  for (const LineCase& c : lineCases) {
    EXPECT_EQ(line->IsHitByXY(ax + c.x, ay + c.y, c.t), c.hit) << c.x << ' ' << c.y;
  }
  // The region (9…11, 4…6) straddles the second segment at x = 10.
  EXPECT_TRUE(line->IsOverRegionEx(ax + 9, ay + 4, ax + 11, ay + 6));
  EXPECT_TRUE(line->IsOverRegionEx(ax + 10, ay + 10, ax + 12, ay + 12));  // touching counts
  EXPECT_FALSE(line->IsOverRegionEx(ax + 2, ay + 2, ax + 8, ay + 8));     // inside the bend
  auto single = NewShape<TPolyLineElement>({{0, 0}});
  // A single vertex forms no segment, so even a region around it is not crossed.
  EXPECT_FALSE(single->IsOverRegionEx(-1, -1, 1, 1));

  // Point: distance to the reference point below |tolerance|.
  auto point = Create<TPointElement>(ax, ay);
  // (0.6, 0.6) is about 0.85 away and hits. (0.8, 0.8) is about 1.13 away and misses.
  EXPECT_TRUE(point->IsHitByXY(ax + 0.6, ay + 0.6, 1));
  EXPECT_FALSE(point->IsHitByXY(ax + 0.8, ay + 0.8, 1));
  EXPECT_FALSE(point->IsHitByXY(ax + 1, ay, 1));  // "below", not "up to"
  EXPECT_TRUE(point->IsHitByXY(ax, ay - 0.5, -1));

  // Text: its rectangle, tolerance unused.
  auto text = Create<TTextElement>();
  text->SetByDoubleRect({ax, ay, ax + 20, ay + 4});
  // The text's rectangle is closed: its corner (20, 4) is a hit with zero tolerance, and x = 20.1
  // misses even with tolerance 5.
  EXPECT_TRUE(text->IsHitByXY(ax + 20, ay + 4, 0));
  EXPECT_FALSE(text->IsHitByXY(ax + 20.1, ay + 2, 5));
}

// ---- label point -------------------------------------------------------------------

TEST(LabelPoint, PointAtALengthAlongTheVertices) {
  auto line = NewShape<TPolyLineElement>(Shifted({{0, 0}, {10, 0}, {10, 10}}, kGridOrigin));
  struct Case {
    double L;
    TDoubleCoord p;
    double angle;
  };
  // The line is 10 + 10 = 20 long. Along the first segment the expected angle is 2π + π/2, along
  // the second π, and past the end the last vertex with angle 0. A length of exactly 10 already
  // belongs to the second segment.
  const Case cases[] = {
      {20, {10, 10}, 0},  // the total length: the last vertex
      {25, {10, 10}, 0},
      {0, {0, 0}, 2 * kPi + kPi / 2},
      {5, {5, 0}, 2 * kPi + kPi / 2},
      {10, {10, 0}, kPi},  // the second segment starts there
      {15, {10, 5}, kPi},
      {-3, {0, 0}, 2 * kPi + kPi / 2},  // before the start: the start
      {kNaN, {0, 0}, 2 * kPi + kPi / 2},
  };
  for (const Case& c : cases) {
    const TPointProps props = line->GivePointPropsForLength(c.L);
    EXPECT_DOUBLE_EQ(props.X, kGridOrigin.X + c.p.X) << c.L;
    EXPECT_DOUBLE_EQ(props.Y, kGridOrigin.Y + c.p.Y) << c.L;
    EXPECT_DOUBLE_EQ(props.Angle, c.angle) << c.L;
  }
  // An empty line yields an all-zero result, and a single vertex yields that vertex.
  auto empty = Create<TPolyLineElement>();
  const TPointProps none = empty->GivePointPropsForLength(3);
  EXPECT_EQ(none.X, 0.0);
  EXPECT_EQ(none.Y, 0.0);
  EXPECT_EQ(none.Angle, 0.0);
  auto one = NewShape<TPolyLineElement>({kGridOrigin});
  EXPECT_EQ(one->GivePointPropsForLength(3).X, kGridOrigin.X);

  // The label goes half way; the rectangle stays where the vertices are.
  const TDoubleRect rect = line->GetDoubleRect();
  // Half of the 20 m length lands on the corner (10, 0) with the second segment's angle π. RelRefX
  // is 1.0 because x = 10 is the rectangle's right edge.
  line->SetPropertyStringByName(QStringLiteral("RecalculateLabelProps"), QStringLiteral("True"));
  EXPECT_EQ(line->GetDoubleRect(), rect);
  EXPECT_DOUBLE_EQ(line->GetRefX(), kGridOrigin.X + 10);
  EXPECT_DOUBLE_EQ(line->GetRefY(), kGridOrigin.Y);
  EXPECT_DOUBLE_EQ(line->FAngle, kPi);
  EXPECT_DOUBLE_EQ(line->GetRelRefX(), 1.0);
  // Writing the relative label point leaves the extent alone too.
  line->SetPropertyFloatByName(QStringLiteral("RelRefY"), 0.5);
  EXPECT_EQ(line->GetDoubleRect(), rect);
  EXPECT_DOUBLE_EQ(line->GetRefY(), kGridOrigin.Y + 5);
  EXPECT_EQ(line->GetVertAllign(), QStringLiteral("CENTER"));
}

TEST(Measures, LengthsAndTheirTexts) {
  // The segments are 5 (3-4-5 triangle) and 6 long, so the total is 11 and the last segment 6.
  auto line = NewShape<TPolyLineElement>(Shifted({{0, 0}, {3, 4}, {3, 10}}, kGridOrigin));
  EXPECT_DOUBLE_EQ(line->GetLength(), 11.0);
  EXPECT_DOUBLE_EQ(line->GetLastLength(), 6.0);
  EXPECT_EQ(line->GetPropertyStringByName(QStringLiteral("CoordsCount")), QStringLiteral("3"));
  auto single = NewShape<TPolyLineElement>({{1, 1}});
  EXPECT_EQ(single->GetLength(), 0.0);
  EXPECT_EQ(single->GetLastLength(), 0.0);
  // Chain sums of the lines around a face add up to the face's area.
  auto a = NewShape<TPolyLineElement>(Shifted({{0, 0}, {0, 10}, {10, 10}}, kGridOrigin));
  auto b = NewShape<TPolyLineElement>(Shifted({{0, 0}, {10, 0}, {10, 10}}, kGridOrigin));
  EXPECT_NEAR(a->GetSubAreaValue(true) + b->GetSubAreaValue(false), 100.0, 1e-6);
  EXPECT_NEAR(a->GetSubAreaValue(false) + b->GetSubAreaValue(true), -100.0, 1e-6);

  struct Text {
    double value;
    QChar separator;
    const char* hectares;
    const char* length;
  };
  // Hectares are value / 10000 rounded to two decimals with trailing zeros dropped, and the sign
  // is dropped: -25000 gives "2.5 ha", and 149.99 gives 0.014999 → "0,01 ha". Lengths keep the
  // sign, round to one decimal, drop ".0" and end with a space, so 149.99 becomes "150 m ".
  const Text texts[] = {
      {12345.678, u'.', "1.23 ha", "12345.7 m "},
      {-25000, u'.', "2.5 ha", "-25000 m "},
      {0, u',', "0 ha", "0 m "},
      {149.99, u',', "0,01 ha", "150 m "},
      {10000, u',', "1 ha", "10000 m "},
      {0.04, u'.', "0 ha", "0 m "},
  };
  for (const Text& t : texts) {
    setDecimalSeparator(t.separator);
    EXPECT_EQ(FormatHectares(t.value), QString::fromUtf8(t.hectares)) << t.value;
    EXPECT_EQ(FormatLength(t.value), QString::fromUtf8(t.length)) << t.value;
  }
  // The separator is global state, so it is set back for the tests that follow.
  setDecimalSeparator(u'.');
}

// ---- robustness -----------------------------------------------------------------------

TEST(Robustness, IndexesOutOfRangeAnswerNeutrally) {
  auto line = NewShape<TPolyLineElement>(Shifted({{0, 0}, {10, 0}}, kGridOrigin));
  // Out-of-range reads return 0 or null, and an out-of-range oriented coordinate returns (0, 0).
  // Index 0 walked backwards is the last vertex, x = 10.
  EXPECT_EQ(line->GetX(-1), 0.0);
  EXPECT_EQ(line->GetY(2), 0.0);
  EXPECT_EQ(line->GetCoordElement(-1), nullptr);
  EXPECT_EQ(line->GetCoordElement(2), nullptr);
  EXPECT_EQ(line->GetOrientedCoordElement(2, false), nullptr);
  EXPECT_EQ(line->GetOrientedCoord(5, true), (TDoubleCoord{0, 0}));
  EXPECT_EQ(line->GetOrientedCoord(0, false).X, kGridOrigin.X + 10);
  // Out-of-range writes are ignored; the line still has two vertices below.
  line->SetX(2, 99);
  line->SetY(-1, 99);
  // Insertion accepts only an index from 0 up to the vertex count minus one. Index 1 inserts
  // between the two vertices, and the extent grows to include the new lower y.
  EXPECT_EQ(line->InsertXY(-1, 0, 0), nullptr);
  EXPECT_EQ(line->InsertXY(3, 0, 0), nullptr);
  EXPECT_EQ(line->GetCoordsCount(), 2);
  ASSERT_NE(line->InsertXY(1, kGridOrigin.X + 5, kGridOrigin.Y - 5), nullptr);
  EXPECT_EQ(line->GetY(1), kGridOrigin.Y - 5);
  EXPECT_EQ(line->MinY(), kGridOrigin.Y - 5);  // the rectangle grew

  // Two lines of three vertices each, sharing two ends, give four ring vertices, so index 4 is out
  // of range.
  auto area = NewLineArea(Shifted(kSquare10Cw, kGridOrigin), {0, 2}, {false, true});
  EXPECT_EQ(area->GetCoordElement(4), nullptr);
  EXPECT_EQ(area->GetCoordElement(-1), nullptr);
  EXPECT_EQ(area->GetLineOrigin(-3), false);
  // A line without vertices contributes nothing (not minus one).
  area->AddPolyLine(Create<TPolyLineElement>().release(), true);
  EXPECT_EQ(area->GetCoordsCount(), 4);
  EXPECT_DOUBLE_EQ(area->GetArea(), 100.0);
  // The copy closes the ring, so it has the four vertices plus a repeat of the first.
  auto copy = Adopt(area->CreateAreaElementNoHole());
  EXPECT_EQ(copy->GetCoordsCount(), 5);
}

// Damaged input must produce one captured message and a partial or neutral result instead of an
// abort.
TEST(Robustness, DamagedVerticesAreReportedNotComputed) {
  test::CapturedMessages messages;
  // A child that is no coordinate in the middle of the ring.
  auto area = NewShape<TAreaElement>(Shifted(kSquare10Cw, kGridOrigin));
  // A name element in the vertex list breaks the ring after its third vertex.
  area->InsertElement(3, Create<TNameElement>(QStringLiteral("stray")));
  const double partial = area->GetArea();
  ASSERT_EQ(messages.texts().size(), 1u);
  EXPECT_EQ(messages.texts()[0], QStringLiteral("GetCalculatedArea Error"));
  // What was summed before the damaged vertex: the edges (0,0)-(0,10)-(10,10).
  EXPECT_DOUBLE_EQ(partial, 10.0 * (kGridOrigin.Y + 10.0));
  EXPECT_FALSE(area->XYIsInside(kGridOrigin.X + 5, kGridOrigin.Y + 5));
  // The length of a damaged ring is NaN, while the inside test answers false.
  EXPECT_TRUE(std::isnan(area->GetLength()));

  // A vertex that is no number.
  messages.clear();
  auto nan = NewShape<TAreaElement>(Shifted({{0, 0}, {0, 10}, {10, 10}, {10, 0}}, kGridOrigin));
  // The NaN y goes on the vertex (10, 0). The expected finite sum, 0.5 · 10 · (2Y + 20), equals
  // the single edge (0,10)-(10,10), and one message is captured.
  nan->SetY(3, kNaN);
  const double sum = nan->GetArea();
  EXPECT_EQ(messages.texts().size(), 1u);
  EXPECT_TRUE(std::isfinite(sum));
  EXPECT_DOUBLE_EQ(sum, 0.5 * (10.0 * (2 * kGridOrigin.Y + 20.0)));
  EXPECT_FALSE(nan->XYIsInside(kGridOrigin.X + 5, kGridOrigin.Y + 5));

  // The first child no coordinate: no ring at all, silently 0.
  messages.clear();
  // The first child is a polyline, not a coordinate, so no ring is read. The area is 0 and nothing
  // is reported.
  auto lines = Create<TAreaElement>();
  lines->AddElement(Create<TPolyLineElement>());
  lines->AddXY(0, 0);
  EXPECT_EQ(lines->GetWholeArea(), 0.0);
  EXPECT_TRUE(messages.texts().empty());
}

TEST(Robustness, LargeShapesStayLinear) {
  // A 200 000-vertex circle as plain vertices and as 2 000 lines.
  constexpr int kVertices = 200000;
  constexpr double kRadius = 500.0;
  Ring ring;
  for (int i = 0; i < kVertices; ++i) {
    // The negative angle runs the circle clockwise, so its area is positive.
    const double a = -2.0 * kPi * i / kVertices;  // clockwise
    ring.push_back({kGridOrigin.X + kRadius * std::cos(a), kGridOrigin.Y + kRadius * std::sin(a)});
  }
  auto plain = NewShape<TAreaElement>(ring);
  std::vector<int> cuts;
  // A cut every 100 vertices gives 2 000 lines; every third one is stored reversed.
  for (int i = 0; i < kVertices; i += 100) cuts.push_back(i);
  std::vector<bool> reversed(cuts.size());
  for (size_t k = 0; k < reversed.size(); k += 3) reversed[k] = true;
  auto built = NewLineArea(ring, cuts, reversed);
  EXPECT_EQ(built->GetCoordsCount(), kVertices);
  // The 200 000-gon's area lies within 1e-3 of πr². The line-built walk visits the same vertices
  // in the same order, so its sum must be bit-for-bit equal.
  EXPECT_NEAR(plain->GetArea(), kPi * kRadius * kRadius, 1e-3);
  EXPECT_DOUBLE_EQ(built->GetArea(), plain->GetArea());
  // (10, -20) is near the centre. The corner point (r, r) lies outside the circle.
  EXPECT_TRUE(built->XYIsInside(kGridOrigin.X + 10, kGridOrigin.Y - 20));
  EXPECT_FALSE(built->XYIsInside(kGridOrigin.X + kRadius, kGridOrigin.Y + kRadius));
  // The walk is the ring's vertex sequence, so the measures agree.
  EXPECT_DOUBLE_EQ(built->GetLength(), plain->GetLength());
}

// ---- shape classes ----------------------------------------------------------------------

TEST(ShapeClasses, PointRectangleIsAlwaysThePoint) {
  auto point = Create<TPointElement>();
  // Writing MinX and MinY moves the point, and its rectangle collapses onto it.
  point->SetPropertyFloatByName(QStringLiteral("MinX"), kGridOrigin.X);
  point->SetPropertyFloatByName(QStringLiteral("MinY"), kGridOrigin.Y);
  EXPECT_EQ(point->GetDoubleRect(),
            (TDoubleRect{kGridOrigin.X, kGridOrigin.Y, kGridOrigin.X, kGridOrigin.Y}));
  EXPECT_EQ(point->GetRefX(), kGridOrigin.X);
}

TEST(ShapeClasses, IsDoneLivesInTheIdentifier) {
  auto line = Create<TPolyLineElement>();
  // The flag is stored in FID: done sets 0 and not done sets -1.
  EXPECT_EQ(line->GetPropertyStringByName(QStringLiteral("IsDone")), QStringLiteral("False"));
  line->SetPropertyBooleanByName(QStringLiteral("IsDone"), true);
  EXPECT_EQ(line->FID, 0);
  EXPECT_TRUE(line->GetIsDone());
  line->SetIsDone(false);
  EXPECT_EQ(line->FID, -1);
  // A walk numbers the element and so marks it done: the mark is no data.
  line->ResetID();
  EXPECT_TRUE(line->GetIsDone());
  // IsDone is not stored at class level, so it is no part of the stored data.
  const int index = line->classInfo().propertyIndex(u"IsDone");
  EXPECT_FALSE(line->classInfo().properties[static_cast<size_t>(index)].storedAtClassLevel());
}

TEST(ShapeClasses, HolesEntityIsSharedByOwnersAndFreedByTheLast) {
  auto area = NewShape<TAreaElement>(Shifted(kSquare10Cw, kGridOrigin));
  auto* hole = NewShape<TAreaElement>(Shifted(kHole4x5Cw, kGridOrigin)).release();
  area->AddHole(hole);
  // Adding a hole creates a holes entity that knows its owner area. The hole gets FIsHole and a
  // link back to that owner, and the entity's extent is the hole's.
  THolesEntity* holes = area->Holes();
  ASSERT_NE(holes, nullptr);
  EXPECT_EQ(holes->GetOwnerArea(), area.get());
  EXPECT_TRUE(hole->FIsHole);
  EXPECT_EQ(hole->GetHoleOwnerArea(), area.get());
  EXPECT_EQ(area->GetHoleOwnerArea(), nullptr);
  EXPECT_EQ(holes->GetDoubleRect(), hole->GetDoubleRect());

  // A copy by stored properties shares the holes entity.
  auto copy = OwnedCast<TAreaElement>(CreateElementCopy(area.get()));
  ASSERT_NE(copy, nullptr);
  EXPECT_EQ(copy->Holes(), holes);
  for (const TDoubleCoord& p : kSquare10Cw) copy->AddXY(kGridOrigin.X + p.X, kGridOrigin.Y + p.Y);
  area.reset();
  EXPECT_EQ(copy->Holes(), holes);
  EXPECT_DOUBLE_EQ(copy->GetArea(), 80.0);

  // A walk marks the holes entity for writing in place.
  copy->ResetID();
  EXPECT_EQ(holes->FID, -2);
  EXPECT_TRUE(hole->Visited());

  // Freeing the entity elsewhere leaves the area without holes.
  DestroyElement(holes);
  EXPECT_EQ(copy->Holes(), nullptr);
  EXPECT_DOUBLE_EQ(copy->GetArea(), 100.0);
  // Setting a new entity makes the copy its owner, and null removes it.
  copy->SetHoles(Create<THolesEntity>().release());
  EXPECT_EQ(copy->Holes()->GetOwnerArea(), copy.get());
  copy->SetHoles(nullptr);
  EXPECT_EQ(copy->Holes(), nullptr);
}

TEST(ShapeClasses, MultiAreaSumsItsParts) {
  auto multi = Create<TMultiAreaElement>();
  // Part a nets 100 - 20 = 80 and part b, a reversed unit square, -1, so the sum is 79. The whole
  // areas give 100 - 1 = 99.
  auto* a = NewShape<TAreaElement>(Shifted(kSquare10Cw, kGridOrigin)).release();
  a->AddHole(NewShape<TAreaElement>(Shifted(kHole4x5Cw, kGridOrigin)).release());
  a->FFixedArea = 1.5;
  a->FFixedAreaIndex = 2;
  auto* b = NewShape<TAreaElement>(Shifted(Reversed(kUnitCw), {kGridOrigin.X + 20, kGridOrigin.Y}))
                .release();
  b->FFixedArea = 2.0;
  b->FFixedAreaIndex = 2;
  multi->AddAndUpdateRect(a);
  multi->AddAndUpdateRect(b);
  EXPECT_DOUBLE_EQ(multi->GetArea(), 80.0 - 1.0);
  EXPECT_DOUBLE_EQ(multi->GetWholeArea(), 100.0 - 1.0);
  // Fixed areas are summed, 1.5 + 2.0 = 3.5. The index is reported while every part has the same
  // one, and GetSameFAI turns false once b's index differs.
  EXPECT_DOUBLE_EQ(multi->GetFixedArea(), 3.5);
  EXPECT_EQ(multi->GetFixedAreaIndex(), 2);
  EXPECT_TRUE(multi->GetSameFAI());
  b->FFixedAreaIndex = 1;
  EXPECT_FALSE(multi->GetSameFAI());
  EXPECT_DOUBLE_EQ(multi->GetLength(), a->GetLength() + b->GetLength());
  const double x = kGridOrigin.X;
  const double y = kGridOrigin.Y;
  EXPECT_TRUE(multi->XYIsInside(x + 1, y + 1));
  // The multi area keeps each part's holes. x = 15 lies in the gap between the two parts.
  EXPECT_FALSE(multi->XYIsInside(x + 5, y + 5));  // a part's hole
  EXPECT_TRUE(multi->XYIsInsideNoHoles(x + 5, y + 5));
  EXPECT_TRUE(multi->XYIsInside(x + 20.5, y + 0.5));
  EXPECT_FALSE(multi->XYIsInside(x + 15, y + 0.5));
  // The hit answers with the part that was hit, not with the multi area. The hole at (5, 5) gives
  // null.
  EXPECT_EQ(multi->GetSimpleGeometryByXY(x + 20.5, y + 0.5, 0.1), b);
  EXPECT_EQ(multi->GetSimpleGeometryByXY(x + 5, y + 5, 0.1), nullptr);
  EXPECT_TRUE(multi->IsHitByXY(x + 1, y + 1, 0.5));
  // With tolerance 2 the square around (1, 1) reaches -1, outside the combined rectangle.
  EXPECT_FALSE(multi->IsHitByXY(x + 1, y + 1, 2));  // square leaves the whole rectangle
  auto empty = Create<TMultiAreaElement>();
  // An empty multi area reports index 0, "same" as true and area 0.
  EXPECT_EQ(empty->GetFixedAreaIndex(), 0);
  EXPECT_TRUE(empty->GetSameFAI());
  EXPECT_EQ(empty->GetArea(), 0.0);
}

TEST(ShapeClasses, MultiPolyLineIsItsLines) {
  auto multi = Create<TMultiPolyLineElement>();
  auto* a = NewShape<TPolyLineElement>(Shifted({{0, 0}, {10, 0}}, kGridOrigin)).release();
  auto* b = NewShape<TPolyLineElement>(Shifted({{10, 10}, {10, 0}}, kGridOrigin)).release();
  // a is walked forwards (bit 0 set) and b backwards, so the text is "01".
  multi->AddPolyLine(a, true);
  multi->AddPolyLine(b, false);
  EXPECT_DOUBLE_EQ(multi->GetLength(), 20.0);
  EXPECT_EQ(multi->GetCoordsCount(), 2);
  EXPECT_EQ(multi->GetLinesOriginesHex(), QStringLiteral("01"));
  EXPECT_TRUE(multi->IsHitByXY(kGridOrigin.X + 10.2, kGridOrigin.Y + 5, 0.5));
  // The point is 0.2 from b's segment on x = 10, so b is returned.
  EXPECT_EQ(multi->GetSimpleGeometryByXY(kGridOrigin.X + 10.2, kGridOrigin.Y + 5, 0.5), b);
  EXPECT_FALSE(multi->IsHitByXY(kGridOrigin.X + 5, kGridOrigin.Y + 5, 0.5));
  EXPECT_TRUE(multi->IsOverRegionEx(kGridOrigin.X + 9, kGridOrigin.Y + 4, kGridOrigin.X + 11,
                                    kGridOrigin.Y + 6));
  EXPECT_FALSE(multi->IsOverRegionEx(kGridOrigin.X + 2, kGridOrigin.Y + 2, kGridOrigin.X + 8,
                                     kGridOrigin.Y + 8));
  // A null entity counts as isolated. Once b also belongs to the other entity, the multi line is
  // no longer isolated from it. Removing b afterwards restores its owners before teardown.
  EXPECT_TRUE(multi->IsIsolatedFrom(nullptr));
  auto other = Create<TOwnerEntity>();
  other->AddElement(b);
  EXPECT_FALSE(multi->IsIsolatedFrom(other.get()));
  other->RemoveElement(b);
}

TEST(ShapeClasses, GeometryStringIsHitThroughItsParts) {
  auto string = Create<TPointString>();
  auto* a = Create<TPointElement>(kGridOrigin.X, kGridOrigin.Y).release();
  auto* b = Create<TPointElement>(kGridOrigin.X + 100, kGridOrigin.Y + 50).release();
  // The string's rectangle spans both points, 100 x 50.
  string->AddAndUpdateRect(a);
  string->AddAndUpdateRect(b);
  string->SetRefPosition(5);  // the middle of the list's rectangle: no point there
  // Its reference point at (50, 25) is no hit, because only the parts are tested.
  EXPECT_FALSE(string->IsHitByXY(kGridOrigin.X + 50, kGridOrigin.Y + 25, 1));
  EXPECT_EQ(string->GetSimpleGeometryByXY(kGridOrigin.X + 100.5, kGridOrigin.Y + 50, 1), b);
  EXPECT_TRUE(string->IsHitByXY(kGridOrigin.X + 0.5, kGridOrigin.Y, 1));
  EXPECT_TRUE(string->IsOverRegionEx(kGridOrigin.X + 99, kGridOrigin.Y + 49, kGridOrigin.X + 101,
                                     kGridOrigin.Y + 51));
  EXPECT_FALSE(string->IsOverRegionEx(kGridOrigin.X + 40, kGridOrigin.Y + 20, kGridOrigin.X + 60,
                                      kGridOrigin.Y + 30));
}

// ---- division ------------------------------------------------------------------------------

TEST(Division, PieceGoesNextToTheDividedLineWithItsDirection) {
  WorldScope world;
  struct Case {
    bool senderWalkedForward;
    double senderAngle;
    int pieceIndex;  // relative to the sender's index k
    bool pieceBit;
  };
  // The sender's walk direction decides the place: walked forwards puts the piece before it at k,
  // backwards after it at k + 1. With FAngle 1.0 instead of 0.0 the piece's bit is the opposite.
  const Case cases[] = {
      {true, 0.0, 0, true},
      {true, 1.0, 0, false},
      {false, 0.0, 1, false},
      {false, 1.0, 1, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.senderWalkedForward << ' ' << c.senderAngle);
    auto area = NewLineArea(Shifted(kSquare10Cw, kGridOrigin), {0, 1, 2, 3},
                            {false, !c.senderWalkedForward, true, false});
    auto multi = Create<TMultiPolyLineElement>();
    auto* sender = dynamic_cast<TPolyLineElement*>(area->Get(1));
    multi->AddPolyLine(sender, c.senderWalkedForward);
    sender->FAngle = c.senderAngle;
    auto* piece = NewShape<TPolyLineElement>(Shifted({{0, 10}, {5, 10}}, kGridOrigin)).release();
    // Each owner handles the division message and inserts the piece next to the sender.
    sender->SendMsgToOwners(tm_DivideGeometry, piece, false);
    ASSERT_EQ(area->ElementsCount(), 5);
    EXPECT_EQ(area->Get(1 + c.pieceIndex), piece);
    EXPECT_EQ(area->GetLineOrigin(1 + c.pieceIndex), c.pieceBit);
    // The sender keeps its bit at its new position, and the lines around keep theirs.
    EXPECT_EQ(area->GetLineOrigin(c.pieceIndex == 0 ? 2 : 1), c.senderWalkedForward);
    EXPECT_EQ(area->GetLineOrigin(0), true);  // the lines before keep their bits
    EXPECT_EQ(area->GetLineOrigin(4), true);
    ASSERT_EQ(multi->ElementsCount(), 2);
    EXPECT_EQ(multi->Get(c.pieceIndex), piece);
    EXPECT_TRUE(multi->HasLine(piece, c.pieceBit));
    // The piece ends up in both owners, like the sender.
    EXPECT_EQ(piece->GetOwnersCount(), 2);
  }
}

TEST(Division, LineWalkedTwiceGetsThePieceAtBothPlaces) {
  WorldScope world;
  // A face whose walk runs along a dangling line and back.
  auto area = Create<TPolyLineAreaElement>();
  auto* a = NewShape<TPolyLineElement>(Shifted({{0, 0}, {0, 10}}, kGridOrigin)).release();
  auto* spur = NewShape<TPolyLineElement>(Shifted({{0, 10}, {5, 5}}, kGridOrigin)).release();
  // The spur appears twice in the walk, forwards then backwards, so the area lists it as one owner
  // twice.
  auto* b = NewShape<TPolyLineElement>(Shifted({{0, 10}, {10, 10}, {0, 0}}, kGridOrigin)).release();
  area->AddPolyLine(a, true);
  area->AddPolyLine(spur, true);
  area->AddPolyLine(spur, false);
  area->AddPolyLine(b, true);
  auto* piece = NewShape<TPolyLineElement>(Shifted({{5, 5}, {8, 2}}, kGridOrigin)).release();
  // The piece goes before the forward entry with bit set and after the backward entry with bit
  // clear, at indexes 1 and 4.
  spur->SendMsgToOwners(tm_DivideGeometry, piece, false);  // two owner entries, two reports
  ASSERT_EQ(area->ElementsCount(), 6);
  EXPECT_EQ(area->Get(1), piece);
  EXPECT_TRUE(area->GetLineOrigin(1));
  EXPECT_EQ(area->Get(2), spur);
  EXPECT_EQ(area->Get(3), spur);
  EXPECT_EQ(area->Get(4), piece);
  EXPECT_FALSE(area->GetLineOrigin(4));
  EXPECT_EQ(area->Get(5), b);
}

TEST(Division, GeometryStringTakesThePieceIn) {
  WorldScope world;
  auto string = Create<TPolyLineString>();
  auto* line = NewShape<TPolyLineElement>(Shifted({{0, 0}, {10, 0}}, kGridOrigin)).release();
  string->AddElement(line);
  auto* piece = NewShape<TPolyLineElement>(Shifted({{5, 0}, {10, 0}}, kGridOrigin)).release();
  // A geometry string appends the piece right after the divided line.
  line->SendMsgToOwners(tm_DivideGeometry, piece, false);
  ASSERT_EQ(string->ElementsCount(), 2);
  EXPECT_EQ(string->Get(1), piece);
  // Other messages and foreign data change nothing.
  line->SendMsgToOwners(63, Create<TPolyLineElement>().release(), true);
  line->SendMsgToOwners(tm_DivideGeometry, nullptr, false);
  EXPECT_EQ(string->ElementsCount(), 2);
}

// ---- the stored form ----------------------------------------------------------------------

// What a model file restores: the stored properties with a non-zero value, set
// in index order on a fresh instance, then the children.
TElement* RestoreByStoredProperties(TElement* source) {
  // Builds a fresh element of the source's class and copies the readable, writable, stored
  // properties in the class's property order.
  const ClassInfo& cls = source->classInfo();
  auto* copy = dynamic_cast<TElement*>(cls.create());
  for (const PropertyInfo& p : cls.properties) {
    if (!p.hasGetter() || !p.hasSetter() || !p.isStoredFor(*source)) continue;
    const PropValue value = p.get(*source);
    // A zero number, empty text or null object is skipped, so the fresh element keeps its own
    // default for that property.
    if (const auto* d = std::get_if<double>(&value); d && *d == 0.0) continue;
    if (const auto* i = std::get_if<int64_t>(&value); i && *i == 0) continue;
    if (const auto* s = std::get_if<QString>(&value); s && s->isEmpty()) continue;
    if (const auto* o = std::get_if<VObject*>(&value); o && *o == nullptr) continue;
    p.set(*copy, value);
  }
  if (auto* entity = dynamic_cast<TEntity*>(source)) {
    // The children are the source's own elements, added to the copy, not duplicates.
    for (TElement* child : entity->Elements()) dynamic_cast<TEntity*>(copy)->AddElement(child);
  }
  return copy;
}

// Lists "name=value" for every readable property except ID, formatted by FillWithData.
std::vector<QString> PropertyTexts(TElement* e) {
  std::vector<QString> texts;
  for (const PropertyInfo& p : e->classInfo().properties) {
    if (p.hasGetter() && p.name != u"ID") {
      texts.push_back(p.name + u'=' + FillWithData(e, p));
    }
  }
  return texts;
}

TEST(StoredForm, ShapesComeBackFromTheirStoredProperties) {
  // Three lines, the first and third reversed, plus one hole, with non-zero values set on many
  // stored fields.
  auto area = NewLineArea(Shifted(kSquare10Cw, kGridOrigin), {0, 1, 3}, {true, false, true});
  area->AddHole(NewShape<TAreaElement>(Shifted(kHole4x5Cw, kGridOrigin)).release());
  // A label point off the grid values and on them, set as the placer does.
  area->SetPropertyFloatByName(QStringLiteral("RelRefY"), 0.3);
  area->SetAbsRefX(kGridOrigin.X + 3.7);
  area->FUUID = CreateUUID();
  area->FTimeStamp = 45000.25;
  area->FUID = QStringLiteral("hajny");
  area->FAngle = 1.25;
  area->FGIndex = 7;
  area->FFixedArea = 99.5;
  area->FFixedAreaIndex = 4;

  auto point = Create<TPointElement>(kGridOrigin.X - 3, kGridOrigin.Y + 2);
  point->SetRelRefX(0.5);
  auto text = Create<TTextElement>();
  text->FText = QStringLiteral("Obálka");
  text->SetByDoubleRect({kGridOrigin.X, kGridOrigin.Y, kGridOrigin.X + 30, kGridOrigin.Y + 8});
  text->SetRefPosition(5);
  auto multi = Create<TMultiPolyLineElement>();
  multi->AddPolyLine(NewShape<TPolyLineElement>(Shifted({{0, 0}, {1, 1}}, kGridOrigin)).release(),
                     false);
  multi->AddPolyLine(NewShape<TPolyLineElement>(Shifted({{1, 1}, {2, 0}}, kGridOrigin)).release(),
                     true);
  // Computes the label before the copy so the restored label values can be compared.
  multi->CalculateLabelProps();

  for (TElement* shape :
       std::initializer_list<TElement*>{area.get(), point.get(), text.get(), multi.get()}) {
    SCOPED_TRACE(shape->className().toStdString());
    Owned<TElement> back(RestoreByStoredProperties(shape));
    // Every readable property but ID must format the same after restoring.
    EXPECT_EQ(PropertyTexts(back.get()), PropertyTexts(shape));
  }
}

// ---- the GEOS oracle -------------------------------------------------------------------------

// Random lattice polygons with holes, as plain areas (coordinate children,
// holes in the holes entity) and as areas built from lines, against GEOS.
class ElementOracle : public ::testing::Test {
 protected:
  test::GeosContext geos_;
  // A fixed seed makes every run draw the same polygons, so failures repeat.
  std::mt19937 rng_{20240612};

  std::vector<test::Lattice> RandomLatticeRing() {
    return test::RandomLatticeRing(rng_,
                                   {.largeStarRadius = 60, .largeStarPoints = 40, .columns = 10});
  }

  // Cuts of a ring of n vertices into 1…5 lines at random vertices.
  std::vector<int> RandomCuts(int n) {
    std::vector<int> cuts;
    std::uniform_int_distribution<int> vertex(0, n - 1);
    const int lines = std::uniform_int_distribution<int>(1, std::min(5, n))(rng_);
    while (static_cast<int>(cuts.size()) < lines) {
      const int v = vertex(rng_);
      if (std::find(cuts.begin(), cuts.end(), v) == cuts.end()) cuts.push_back(v);
    }
    std::sort(cuts.begin(), cuts.end());
    return cuts;
  }

  std::vector<bool> RandomDirections(size_t lines) {
    std::vector<bool> reversed;
    std::uniform_int_distribution<int> coin(0, 1);
    for (size_t k = 0; k < lines; ++k) reversed.push_back(coin(rng_) == 1);
    return reversed;
  }

  // Returns a raw pointer; the caller takes it with Adopt or hands it to AddHole.
  TAreaElement* NewArea(const Ring& ring, bool lineBuilt) {
    if (!lineBuilt) return NewShape<TAreaElement>(ring).release();
    const std::vector<int> cuts = RandomCuts(static_cast<int>(ring.size()));
    return NewLineArea(ring, cuts, RandomDirections(cuts.size())).release();
  }
};

TEST_F(ElementOracle, InsideAndSignedAreaWithHolesAgreeWithGeos) {
  const GEOSContextHandle_t ctx = geos_.get();
  int polygons = 0;
  int withHoles = 0;
  int mismatches = 0;
  int boundaryPoints = 0;
  for (int attempt = 0; attempt < 700; ++attempt) {
    const std::vector<test::Lattice> lattice = RandomLatticeRing();
    // Rings with fewer than three lattice points and invalid polygons are skipped, so the coverage
    // checks at the end count only valid polygons.
    if (lattice.size() < 3) continue;
    const Ring outer = test::Place(rng_, test::Spread(lattice, 4));
    if (!test::IsValid(ctx, test::MakePolygon(ctx, outer).get())) continue;
    const std::vector<Ring> holes = test::RandomValidHoles(ctx, rng_, outer, 5);
    const test::GeomPtr polygon = test::MakePolygon(ctx, outer, holes);
    const test::PreparedPtr prepared(GEOSPrepare_r(ctx, polygon.get()), test::PreparedDeleter{ctx});
    double geosArea = 0.0;
    ASSERT_EQ(GEOSArea_r(ctx, polygon.get(), &geosArea), 1);
    char ccw = 0;
    ASSERT_EQ(
        GEOSCoordSeq_isCCW_r(
            ctx, GEOSGeom_getCoordSeq_r(ctx, GEOSGetExteriorRing_r(ctx, polygon.get())), &ccw),
        1);
    // GEOS gives the area unsigned. These elements count a clockwise outer ring as positive, so a
    // counter-clockwise ring expects the negative value.
    const double expectedArea = ccw != 0 ? -geosArea : geosArea;
    ++polygons;
    if (!holes.empty()) ++withHoles;

    // Query points on and around the outer ring and every hole.
    std::vector<TDoubleCoord> points = test::QueryPoints(rng_, outer);
    for (const Ring& h : holes) {
      const std::vector<TDoubleCoord> more = test::QueryPoints(rng_, h);
      points.insert(points.end(), more.begin(), more.end());
    }

    // Every other polygon is built from lines, and so are its holes.
    const bool lineBuilt = polygons % 2 == 0;
    auto area = Adopt(NewArea(outer, lineBuilt));
    for (const Ring& h : holes) area->AddHole(NewArea(h, lineBuilt));
    EXPECT_DOUBLE_EQ(area->GetArea(), expectedArea)
        << test::DescribeRing(outer) << " with " << holes.size() << " holes";
    for (const TDoubleCoord p : points) {
      const test::GeomPtr point(GEOSGeom_createPointFromXY_r(ctx, p.X, p.Y),
                                test::GeomDeleter{ctx});
      // Contains excludes the boundary, matching XYIsInside. Points that GEOS covers but does not
      // contain lie on a ring and are counted separately.
      const char contains = GEOSPreparedContains_r(ctx, prepared.get(), point.get());
      ASSERT_NE(contains, 2) << "GEOS failed";
      const char covers = GEOSPreparedCovers_r(ctx, prepared.get(), point.get());
      if (covers == 1 && contains != 1) ++boundaryPoints;
      const bool ours = area->XYIsInside(p.X, p.Y);
      // Only the first five mismatches are reported in detail; the final count catches the rest.
      if (ours != (contains == 1) && ++mismatches <= 5) {
        ADD_FAILURE() << "XYIsInside " << ours << ", GEOS " << (contains == 1) << " for ("
                      << std::fixed << p.X << ' ' << p.Y << ") in " << test::DescribeRing(outer)
                      << " with " << holes.size() << " holes" << (lineBuilt ? ", line-built" : "");
      }
    }
  }
  EXPECT_EQ(mismatches, 0);
  // The lower limits make sure enough polygons, holes and on-ring points were actually tested.
  EXPECT_GT(polygons, 400);
  EXPECT_GT(withHoles, 150);
  EXPECT_GT(boundaryPoints, 1000);  // the points on rings really were tested
}

TEST_F(ElementOracle, NeighboursSharingLinesCoverTheirUnion) {
  // A hole and the island that fills it share their lines, walked in
  // opposite directions: the island's area is the hole's and every point is
  // in at most one of them.
  const GEOSContextHandle_t ctx = geos_.get();
  int islands = 0;
  for (int attempt = 0; attempt < 200; ++attempt) {
    std::vector<test::Lattice> lattice = RandomLatticeRing();
    if (lattice.size() < 3) continue;
    const Ring ring = test::Place(rng_, lattice);
    const test::GeomPtr polygon = test::MakePolygon(ctx, ring);
    if (!test::IsValid(ctx, polygon.get())) continue;
    ++islands;
    const std::vector<int> cuts = RandomCuts(static_cast<int>(ring.size()));
    const std::vector<bool> reversed = RandomDirections(cuts.size());
    auto* hole = NewLineArea(ring, cuts, reversed).release();
    auto island = Create<TPolyLineAreaElement>();
    // The island walks the hole's lines in reverse order with flipped bits, which traces the same
    // boundary backwards.
    for (int k = hole->ElementsCount() - 1; k >= 0; --k) {
      island->AddPolyLine(dynamic_cast<TPolyLineElement*>(hole->Get(k)), !hole->GetLineOrigin(k));
    }
    island->RecalculateRect();
    // A 600 x 600 frame, 360 000 m², placed around the ring's first vertex, takes the line-built
    // ring as its hole.
    const Ring frame{{-300, -300}, {-300, 300}, {300, 300}, {300, -300}};
    auto outer = NewShape<TAreaElement>(Shifted(frame, ring.front()));
    outer->AddHole(hole);
    // The island's signed area is exactly the hole's negated. The frame loses the island's
    // magnitude.
    EXPECT_DOUBLE_EQ(island->GetArea(), -hole->GetArea());
    EXPECT_DOUBLE_EQ(outer->GetArea(), 360000.0 - std::abs(island->GetArea()));
    for (const TDoubleCoord p : test::QueryPoints(rng_, ring)) {
      const test::GeomPtr point(GEOSGeom_createPointFromXY_r(ctx, p.X, p.Y),
                                test::GeomDeleter{ctx});
      // The island's inside must match GEOS, and no point may be inside both the island and the
      // framed outer area.
      const bool inIsland = island->XYIsInside(p.X, p.Y);
      EXPECT_EQ(inIsland, GEOSContains_r(ctx, polygon.get(), point.get()) == 1);
      EXPECT_FALSE(inIsland && outer->XYIsInside(p.X, p.Y));
    }
  }
  EXPECT_GT(islands, 100);
}

}  // namespace
}  // namespace velmo
