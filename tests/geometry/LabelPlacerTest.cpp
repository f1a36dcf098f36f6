// The label point of areas: simple shapes, the edge table, the ray of the
// last resort with its message, and random stand groups with holes checked
// by the area's own inside test and by GEOS.

#include "geometry/LabelPlacer.h"

#include "framework/Message.h"

#include "GeosOracle.h"
#include "PolygonGenerators.h"
#include "ShapeTestSupport.h"
#include "TestSupport.h"

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <random>

namespace velmo::test {
namespace {

constexpr TDoubleCoord kO{-650000.0, -1150000.0};

std::vector<TDoubleCoord> At(std::initializer_list<std::pair<double, double>> offsets) {
  std::vector<TDoubleCoord> ring;
  for (const auto& [x, y] : offsets) ring.push_back({kO.X + x, kO.Y + y});
  return ring;
}

// Places the label of an area with a fresh placer.
void Place(TAreaElement* area) {
  auto placer = Create<TAreaPointPlacer>();
  placer->SetInput(area);
  placer->DoIt();
  EXPECT_EQ(placer->GetOutput(), area);
}

// The protocol texts (kind 8) sent while it lives (with no world taking
// the messages first).
class ProtocolTexts {
 public:
  ProtocolTexts() {
    token_ = platform::messageBus().subscribe([this](const void*, platform::BusMessage& m) {
      const auto* wrapped = dynamic_cast<VelmoBusMessage*>(&m);
      if (wrapped == nullptr) return;
      const auto* text = dynamic_cast<const TVelmoTextMessage*>(wrapped->message());
      if (text != nullptr && text->FMessage == tm::Protocol) texts.push_back(text->FMessageText);
    });
  }
  ~ProtocolTexts() { platform::messageBus().unsubscribe(token_); }
  ProtocolTexts(const ProtocolTexts&) = delete;
  ProtocolTexts& operator=(const ProtocolTexts&) = delete;
  std::vector<QString> texts;

 private:
  int token_ = 0;
};

TEST(LabelPlacer, SimpleShapes) {
  {  // A square: its centre, within a pixel of the coarse raster.
    auto square = NewShape<TAreaElement>(At({{0, 0}, {0, 100}, {100, 100}, {100, 0}}));
    const TDoubleRect before = square->GetDoubleRect();
    Place(square.get());
    EXPECT_NEAR(square->GetRefX(), kO.X + 50, 0.5);
    EXPECT_NEAR(square->GetRefY(), kO.Y + 50, 0.5);
    EXPECT_EQ(square->GetDoubleRect(), before);
  }
  {  // An L: the middle row runs through the foot only (the stem is on the
     // left, 20 wide; the foot is 100 wide and 40 high, the whole 100 high).
    auto ell =
        NewShape<TAreaElement>(At({{0, 0}, {0, 100}, {20, 100}, {20, 40}, {100, 40}, {100, 0}}));
    Place(ell.get());
    EXPECT_TRUE(ell->XYIsInside(ell->GetRefX(), ell->GetRefY()));
    EXPECT_NEAR(ell->GetRefY(), kO.Y + 50, 0.5);
    EXPECT_NEAR(ell->GetRefX(), kO.X + 10, 0.5);
    // Lower the stem's top below the middle: the row crosses the foot.
    auto low =
        NewShape<TAreaElement>(At({{0, 0}, {0, 100}, {20, 100}, {20, 60}, {100, 60}, {100, 0}}));
    Place(low.get());
    EXPECT_NEAR(low->GetRefX(), kO.X + 50, 0.5);
    EXPECT_NEAR(low->GetRefY(), kO.Y + 50, 0.5);
  }
  {  // A hole in the middle: beside it, in the wider span of the row.
    auto area = NewShape<TAreaElement>(At({{0, 0}, {0, 100}, {100, 100}, {100, 0}}));
    area->AddHole(NewShape<TAreaElement>(At({{30, 30}, {50, 30}, {50, 70}, {30, 70}})).release());
    Place(area.get());
    EXPECT_TRUE(area->XYIsInside(area->GetRefX(), area->GetRefY()));
    EXPECT_NEAR(area->GetRefX(), kO.X + 75, 0.5);
    EXPECT_NEAR(area->GetRefY(), kO.Y + 50, 0.5);
  }
}

TEST(LabelPlacer, EdgeTableCountsAPassingVertexOnce) {
  // A diamond: the left and right vertices are passed straight through,
  // the top and bottom ones are turning points.
  auto list = Create<TPolygonList>();
  list->AddElement(
      Create<TIntegerPolygon>(std::vector<TPagePoint>{{50, 0}, {100, 50}, {50, 100}, {0, 50}}));
  list->AddElement(Create<TIntegerPolygon>(std::vector<TPagePoint>{{10, 10}}));
  EXPECT_EQ(list->GetPointsCount(), 5);
  auto table = Create<TAnalArea>();
  const TPagePoint centre = table->FindCentroid(list.get());
  EXPECT_EQ(centre.y, 50);
  EXPECT_NEAR(centre.x, 50, 1);
  const auto& edges = table->Hranice();
  ASSERT_EQ(edges.size(), 4u);
  // Horizontal edges make no records; nothing at all gives (0, 0).
  auto flat = Create<TPolygonList>();
  flat->AddElement(Create<TIntegerPolygon>(std::vector<TPagePoint>{{0, 5}, {10, 5}, {20, 5}}));
  EXPECT_EQ(table->FindCentroid(flat.get()), (TPagePoint{0, 0}));
  EXPECT_TRUE(table->Hranice().empty());
}

TEST(LabelPlacer, RayCrossingsFollowThePointInPolygonRules) {
  // A ray through a vertex where the boundary passes through counts once;
  // through a vertex where it turns back, twice or not at all.
  auto zig =
      NewShape<TAreaElement>(At({{0, 0}, {10, 10}, {20, 0}, {30, 10}, {40, 0}, {40, 20}, {0, 20}}));
  TRayCrossings r = Nearest2PointsRight(zig.get(), kO.X - 5, kO.Y + 10);
  EXPECT_EQ(r.Count % 2, 0);
  r = Nearest2PointsRight(zig.get(), kO.X - 5, kO.Y + 5);
  EXPECT_EQ(r.Count, 6);
  EXPECT_DOUBLE_EQ(r.X1, kO.X + 0);
  EXPECT_DOUBLE_EQ(r.X2, kO.X + 5);
  // Parity agrees with the inside test off the boundary.
  std::mt19937 rng(3);
  std::uniform_real_distribution<double> dx(-5, 45), dy(-5, 25);
  for (int i = 0; i < 500; ++i) {
    const double x = kO.X + std::round(dx(rng));
    const double y = kO.Y + std::round(dy(rng));
    if (zig->XYIsOnOutline(x, y)) continue;
    EXPECT_EQ(Nearest2PointsRight(zig.get(), x, y).Count % 2 == 1, zig->XYIsInside(x, y))
        << x - kO.X << " " << y - kO.Y;
  }
  auto two = NewShape<TAreaElement>(At({{0, 0}, {10, 10}}));
  EXPECT_EQ(Nearest2PointsRight(two.get(), kO.X - 5, kO.Y + 5).Count, 0);
  EXPECT_EQ(Nearest2PointsRight(two.get(), kO.X - 5, kO.Y + 5).X1, 1e20);
}

TEST(LabelPlacer, ThinAreasFallBackToTheRay) {
  ProtocolTexts protocol;
  // One millimetre thick and 400 m long: all its vertices fall on one row
  // of every raster, so the ray places it, at the middle of its height.
  auto sliver = NewShape<TAreaElement>(At({{0, 0}, {400, 0}, {400, 0.001}, {0, 0.001}}));
  const TDoubleRect before = sliver->GetDoubleRect();
  Place(sliver.get());
  EXPECT_TRUE(sliver->XYIsInside(sliver->GetRefX(), sliver->GetRefY()));
  EXPECT_DOUBLE_EQ(sliver->GetRefX(), kO.X + 200);
  EXPECT_NEAR(sliver->GetRefY(), kO.Y + 0.0005, 1e-6);
  EXPECT_EQ(sliver->GetDoubleRect(), before);
  EXPECT_TRUE(protocol.texts.empty());

  // No interior at all: the ray's point cannot be inside and is reported.
  auto line = NewShape<TAreaElement>(At({{0, 0}, {100, 100}, {50, 50}}));
  Place(line.get());
  EXPECT_DOUBLE_EQ(line->GetRefX(), kO.X + 50);
  EXPECT_DOUBLE_EQ(line->GetRefY(), kO.Y + 50);
  ASSERT_EQ(protocol.texts.size(), 1u);
  EXPECT_EQ(protocol.texts[0],
            QString::fromUtf16(kLabelPointFailure) + QStringLiteral("-649950 ; -1149950"));
  EXPECT_TRUE(
      protocol.texts[0].startsWith(QStringLiteral("Chyba umístění pop.bodu u plochy \r\n")));
}

TEST(LabelPlacer, LineBuiltAreasAndWalks) {
  // An area bounded by two shared lines, with a plain hole.
  auto area = Create<TPolyLineAreaElement>();
  area->AddPolyLine(NewShape<TPolyLineElement>(At({{0, 0}, {0, 100}, {100, 100}})).release(), true);
  area->AddPolyLine(NewShape<TPolyLineElement>(At({{0, 0}, {100, 0}, {100, 100}})).release(),
                    false);
  area->RecalculateRect();
  area->AddHole(NewShape<TAreaElement>(At({{30, 30}, {50, 30}, {50, 70}, {30, 70}})).release());
  Place(area.get());
  EXPECT_TRUE(area->XYIsInside(area->GetRefX(), area->GetRefY()));
  EXPECT_NEAR(area->GetRefX(), kO.X + 75, 0.5);

  // The placer reads a line-built outline in place: the same vertices as a
  // plain copy, and the same crossings of the ray, holes (plain and
  // line-built) included.
  auto* lineHole = Create<TPolyLineAreaElement>().release();
  lineHole->AddPolyLine(NewShape<TPolyLineElement>(At({{60, 20}, {60, 40}, {80, 40}})).release(),
                        true);
  lineHole->AddPolyLine(NewShape<TPolyLineElement>(At({{60, 20}, {80, 20}, {80, 40}})).release(),
                        false);
  lineHole->RecalculateRect();
  area->AddHole(lineHole);
  Owned<TAreaElement> copy(area->CreateAreaElement());
  std::vector<TDoubleCoord> copied;
  for (TElement* e : copy->Elements()) {
    if (const auto* c = dynamic_cast<const T2DCoordinate*>(e)) copied.push_back({c->FX, c->FY});
  }
  EXPECT_EQ(area->OutlineVertices(), copied);
  for (const double y : {10.0, 25.0, 30.0, 35.0, 50.0, 90.0}) {
    const TRayCrossings inPlace = Nearest2PointsRightWithHoles(area.get(), kO.X - 1, kO.Y + y);
    const TRayCrossings ofCopy = Nearest2PointsRightWithHoles(copy.get(), kO.X - 1, kO.Y + y);
    EXPECT_EQ(inPlace.Count, ofCopy.Count) << y;
    EXPECT_EQ(inPlace.X1, ofCopy.X1) << y;
    EXPECT_EQ(inPlace.X2, ofCopy.X2) << y;
  }
  EXPECT_EQ(Nearest2PointsRightWithHoles(area.get(), kO.X - 1, kO.Y + 35).Count, 6);

  // A layer with two areas and a multi-area of two parts: four placed.
  auto layer = Create<TOwnerEntity>(QStringLiteral("A"));
  std::vector<TAreaElement*> placed;
  for (int k = 0; k < 2; ++k) {
    placed.push_back(layer->AddElement(NewShape<TAreaElement>(
        At({{300.0 * k, 0}, {300.0 * k, 80}, {300.0 * k + 80, 80}, {300.0 * k + 80, 0}}))));
  }
  auto multiOwned = Create<TMultiAreaElement>();
  auto* multi = multiOwned.get();
  for (int k = 0; k < 2; ++k) {
    placed.push_back(multi->AddElement(NewShape<TAreaElement>(
        At({{1000.0 + 300 * k, 0}, {1000.0 + 300 * k, 50}, {1050.0 + 300 * k, 0}}))));
  }
  layer->AddElement(std::move(multiOwned));
  auto walker = Create<TMultiAreaPointPlacer>();
  walker->SetInput(layer.get());
  walker->DoIt();
  EXPECT_EQ(walker->FProcessAreaCount, 4);
  for (TAreaElement* a : placed) EXPECT_TRUE(a->XYIsInside(a->GetRefX(), a->GetRefY()));
  // Not an entity: nothing.
  auto point = Create<T2DCoordinate>();
  walker->SetInput(point.get());
  walker->DoIt();
  EXPECT_EQ(walker->FProcessAreaCount, 0);
}

TEST(LabelPlacer, RandomStandGroupsWithHolesGetPointsInside) {
  GeosContext geos;
  const GEOSContextHandle_t ctx = geos.get();
  std::mt19937 rng(2024);
  auto placer = Create<TAreaPointPlacer>();
  int withHoles = 0;
  for (int k = 0; k < 300; ++k) {
    const StandGroupWithHoles g =
        RandomStandGroupWithHoles(ctx, rng, std::uniform_int_distribution<int>(8, 120)(rng),
                                  std::uniform_int_distribution<int>(0, 4)(rng));
    const GeomPtr polygon = MakePolygon(ctx, g.outer, g.holes);
    if (!IsValid(ctx, polygon.get())) continue;
    auto area = NewShape<TAreaElement>(k % 2 == 0 ? g.outer : Reversed(g.outer));
    for (const auto& h : g.holes) area->AddHole(NewShape<TAreaElement>(h).release());
    withHoles += g.holes.empty() ? 0 : 1;
    const TDoubleRect before = area->GetDoubleRect();
    placer->SetInput(area.get());
    placer->DoIt();
    const double x = area->GetRefX();
    const double y = area->GetRefY();
    EXPECT_TRUE(area->XYIsInside(x, y)) << DescribeRing(g.outer);
    const GeomPtr point(GEOSGeom_createPointFromXY_r(ctx, x, y), GeomDeleter{ctx});
    EXPECT_EQ(GEOSContains_r(ctx, polygon.get(), point.get()), 1) << DescribeRing(g.outer);
    EXPECT_EQ(area->GetDoubleRect(), before);
  }
  EXPECT_GT(withHoles, 100);
}

}  // namespace
}  // namespace velmo::test
