// Line joining: the snapping and cutting cases one by one, noding of random
// line sets against GEOS, and what a real snap distance may change.

#include "GeosOracle.h"
#include "QTreeTestSupport.h"
#include "TopologyTestSupport.h"

#include "topology/LineJoining.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <random>

namespace velmo {
namespace {

using test::GeomDeleter;
using test::GeomPtr;
using test::NewLine;

std::vector<TDoubleCoord> Points(TPolyLineElement& line) {
  std::vector<TDoubleCoord> out;
  for (int i = 0; i < line.GetCoordsCount(); ++i) out.push_back(line.GetOrientedCoord(i, true));
  return out;
}

std::vector<TPolyLineElement*> Lines(TEntity& model) {
  std::vector<TPolyLineElement*> out;
  for (TElement* e : model.Elements()) {
    if (auto* l = dynamic_cast<TPolyLineElement*>(e)) out.push_back(l);
  }
  return out;
}

// Joins the lines of the model (a line string, which takes the pieces in)
// and answers the joining tool, which holds the tree of cleaned lines.
Owned<TJoinLines> Join(TPolyLineString& model, double snap, bool selfTest = true,
                       bool onlyEnds = false) {
  model.ResetAndUpdate();
  auto join = Create<TJoinLines>();
  join->FSnapDistance = snap;
  join->FSelfTest = selfTest;
  join->FOnlyEnds = onlyEnds;
  join->SetInput(&model);
  join->DoIt();
  return join;
}

bool HasEnd(TPolyLineElement& line, TDoubleCoord p) {
  const TDoubleCoord a = line.GetOrientedCoord(0, true);
  const TDoubleCoord b = line.GetOrientedCoord(0, false);
  return (a.X == p.X && a.Y == p.Y) || (b.X == p.X && b.Y == p.Y);
}

TEST(LineJoining, EndsCloserThanTheSnapDistanceCoincide) {
  auto model = Create<TPolyLineString>();
  TPolyLineElement* a = NewLine(*model, {{0, 0}, {10, 0}});
  TPolyLineElement* b = NewLine(*model, {{10.005, 0.002}, {20, 5}});
  Join(*model, 0.01);
  ASSERT_EQ(model->ElementsCount(), 2);
  // The later line (processed first) stays; the other one's end moves.
  EXPECT_EQ(b->GetOrientedCoord(0, true).X, 10.005);
  EXPECT_EQ(a->GetOrientedCoord(0, false).X, 10.005);
  EXPECT_EQ(a->GetOrientedCoord(0, false).Y, 0.002);
}

TEST(LineJoining, EndShortOfASegmentMovesToTheFootAndCutsTheOtherLine) {
  auto model = Create<TPolyLineString>();
  NewLine(*model, {{5, 0.005}, {5, 10}});  // processed second
  NewLine(*model, {{0, 0}, {10, 0}});      // processed first
  auto join = Join(*model, 0.01);
  const std::vector<TPolyLineElement*> lines = Lines(*model);
  ASSERT_EQ(lines.size(), 3u);
  for (TPolyLineElement* l : lines) EXPECT_TRUE(HasEnd(*l, {5, 0})) << l->GetCoordsCount();
  EXPECT_EQ(join->QTree()->GetElements_Count() > 0, true);
}

TEST(LineJoining, CrossingLinesAreCutIntoFourMeetingInOnePoint) {
  auto model = Create<TPolyLineString>();
  NewLine(*model, {{0, 0}, {10, 10}});
  NewLine(*model, {{0, 10}, {10, 0}});
  Join(*model, 0.01);
  const std::vector<TPolyLineElement*> lines = Lines(*model);
  ASSERT_EQ(lines.size(), 4u);
  for (TPolyLineElement* l : lines) {
    EXPECT_EQ(l->GetCoordsCount(), 2);
    EXPECT_TRUE(HasEnd(*l, {5, 5}));
  }
}

// The owners of the new line hear of the existing piece that stands for
// the covered part; the existing line is cut at the new line's ends.
TEST(LineJoining, ALineOverAnExistingOneIsDroppedForIt) {
  auto old = Create<TPolyLineString>();
  TPolyLineElement* existing = NewLine(*old, {{0, 0}, {4, 0}, {6, 0}, {10, 0}});
  auto drawn = Create<TPolyLineString>();
  NewLine(*drawn, {{4, 0}, {6, 0}, {6, 5}});
  auto all = Create<TPolyLineString>();
  all->AddElement(existing);
  all->AddElement(drawn->Get(0));
  auto join = Create<TJoinLines>();
  join->FSnapDistance = 0.01;
  join->FSelfTest = true;
  auto fixed = Create<TPolyLineString>();
  fixed->AddElement(existing);
  join->SetFixedLines(fixed.get());
  all->ResetAndUpdate();
  join->SetInput(all.get());
  join->DoIt();
  // The old line in three pieces, the new one reduced to its own leg plus
  // the shared piece announced to its owner.
  std::vector<std::pair<double, double>> spans;
  for (TPolyLineElement* l : Lines(*old))
    spans.emplace_back(l->GetOrientedCoord(0, true).X, l->GetOrientedCoord(0, false).X);
  std::sort(spans.begin(), spans.end());
  EXPECT_EQ(spans, (std::vector<std::pair<double, double>>{{0, 4}, {4, 6}, {6, 10}}));
  const std::vector<TPolyLineElement*> mine = Lines(*drawn);
  ASSERT_EQ(mine.size(), 2u);
  int shared = 0;
  for (TPolyLineElement* l : mine) {
    if (old->IndexOf(l) >= 0) {
      ++shared;
      EXPECT_EQ(l->GetOrientedCoord(0, true).X, 4);
      EXPECT_EQ(l->GetOrientedCoord(0, false).X, 6);
    } else {
      EXPECT_TRUE(HasEnd(*l, {6, 0}));
      EXPECT_TRUE(HasEnd(*l, {6, 5}));
    }
  }
  EXPECT_EQ(shared, 1);
}

bool HasVertex(TEntity& model, TDoubleCoord p) {
  for (TPolyLineElement* l : Lines(model)) {
    for (const TDoubleCoord& q : Points(*l)) {
      if (q.X == p.X && q.Y == p.Y) return true;
    }
  }
  return false;
}

TEST(LineJoining, OnlyEndsKeepsInteriorVerticesAndShortSegmentsAreDropped) {
  const std::vector<TDoubleCoord> zig{{0, 0}, {5, 0.995}, {9.995, 0}, {9.999, 0.001}};
  for (const bool onlyEnds : {true, false}) {
    auto model = Create<TPolyLineString>();
    // The straight line is the last child: it is cleaned first, and the
    // zigzag is compared with it.
    NewLine(*model, zig);
    NewLine(*model, {{0, 1}, {10, 1}});
    Join(*model, 0.01, true, onlyEnds);
    if (onlyEnds) {
      bool whole = false;
      for (TPolyLineElement* l : Lines(*model)) whole = whole || Points(*l) == zig;
      EXPECT_TRUE(whole);
      EXPECT_EQ(model->ElementsCount(), 2);
    } else {
      // The middle vertex went onto the straight line and cut both; the
      // segment shorter than the snap distance lost its first vertex.
      EXPECT_TRUE(HasVertex(*model, {5, 1}));
      EXPECT_FALSE(HasVertex(*model, {5, 0.995}));
      EXPECT_FALSE(HasVertex(*model, {9.995, 0}));
      EXPECT_EQ(model->ElementsCount(), 4);
    }
  }
}

TEST(LineJoining, DegenerateAndHostileLinesAreLeftAloneWithAProtocolText) {
  QTemporaryDir dir;
  auto model = Create<TPolyLineString>();
  TPolyLineElement* good = NewLine(*model, {{0, 0}, {10, 0}});
  TPolyLineElement* point = NewLine(*model, {{5, 0}});
  TPolyLineElement* zero = NewLine(*model, {{5, 0}, {5, 0}, {5, 0}});
  const double nan = std::numeric_limits<double>::quiet_NaN();
  TPolyLineElement* bad = NewLine(*model, {{4, -1}, {4, 1}, {nan, 3}});
  TPolyLineElement* huge = NewLine(*model, {{6, -1}, {6, 1}, {1e300, 3}});
  auto join = Create<TJoinLines>();
  join->FSnapDistance = 0.01;
  join->FUseProtocol = true;
  join->SetProtocol(dir.filePath(QStringLiteral("protocol.txt")));
  model->ResetAndUpdate();
  join->SetInput(model.get());
  join->DoIt();
  // Nothing of the sound line moved for the bad ones.
  EXPECT_EQ(Points(*good), (std::vector<TDoubleCoord>{{0, 0}, {10, 0}}));
  EXPECT_EQ(point->GetCoordsCount(), 1);
  EXPECT_EQ(zero->GetCoordsCount(), 3);
  EXPECT_EQ(bad->GetCoordsCount(), 3);
  EXPECT_EQ(huge->GetCoordsCount(), 3);
  std::set<TElement*> inTree = test::QueryAll(*join->QTree(), {-10, -10, 20, 20}, 0);
  EXPECT_EQ(inTree, (std::set<TElement*>{good}));
  QFile protocol(dir.filePath(QStringLiteral("protocol.txt")));
  ASSERT_TRUE(protocol.open(QIODevice::ReadOnly));
  const QString text = QString::fromUtf8(protocol.readAll());
  EXPECT_EQ(text.count(QStringLiteral("Chyba při komparaci linie č.")), 2) << text.toStdString();
}

// ---- random line sets -------------------------------------------------------------------

struct RandomSet {
  std::vector<std::vector<TDoubleCoord>> lines;
};

RandomSet MakeRandomSet(uint32_t seed, int count, double size) {
  std::mt19937 rng(seed);
  std::uniform_real_distribution<double> pos(0, size);
  std::uniform_int_distribution<int> vertices(2, 5);
  std::uniform_real_distribution<double> step(-size / 4, size / 4);
  RandomSet set;
  for (int i = 0; i < count; ++i) {
    std::vector<TDoubleCoord> line{{pos(rng), pos(rng)}};
    const int n = vertices(rng);
    while (static_cast<int>(line.size()) < n) {
      const TDoubleCoord& p = line.back();
      line.push_back({p.X + step(rng), p.Y + step(rng)});
    }
    set.lines.push_back(std::move(line));
  }
  return set;
}

GeomPtr GeosLines(GEOSContextHandle_t ctx, const std::vector<std::vector<TDoubleCoord>>& lines) {
  std::vector<GEOSGeometry*> parts;
  for (const auto& l : lines) {
    GEOSCoordSequence* seq = GEOSCoordSeq_create_r(ctx, static_cast<unsigned>(l.size()), 2);
    for (size_t i = 0; i < l.size(); ++i)
      GEOSCoordSeq_setXY_r(ctx, seq, static_cast<unsigned>(i), l[i].X, l[i].Y);
    parts.push_back(GEOSGeom_createLineString_r(ctx, seq));
  }
  return GeomPtr(GEOSGeom_createCollection_r(ctx, GEOS_MULTILINESTRING, parts.data(),
                                             static_cast<unsigned>(parts.size())),
                 GeomDeleter{ctx});
}

std::vector<std::vector<TDoubleCoord>> Coords(TEntity& model) {
  std::vector<std::vector<TDoubleCoord>> out;
  for (TPolyLineElement* l : Lines(model)) out.push_back(Points(*l));
  return out;
}

// Distinct end points, each within 1e-9 of one kept before.
std::vector<TDoubleCoord> DistinctEnds(const std::vector<std::vector<TDoubleCoord>>& lines) {
  std::vector<TDoubleCoord> out;
  for (const auto& l : lines) {
    for (const TDoubleCoord& p : {l.front(), l.back()}) {
      bool known = false;
      for (const TDoubleCoord& q : out) known = known || Distance(p, q) <= 1e-9;
      if (!known) out.push_back(p);
    }
  }
  return out;
}

double TotalLength(const std::vector<std::vector<TDoubleCoord>>& lines) {
  double sum = 0;
  for (const auto& l : lines) sum += PolylineLength(l);
  return sum;
}

// With a snap distance far below any distance in the set, joining is
// noding: the lines are cut exactly where GEOS cuts them.
TEST(LineJoining, TinySnapNodesRandomLinesAsGeosDoes) {
  test::GeosContext geos;
  GEOSContextHandle_t ctx = geos.get();
  for (uint32_t seed : {1u, 2u, 3u, 4u, 5u}) {
    const RandomSet set = MakeRandomSet(seed, 40, 1000);
    auto model = Create<TPolyLineString>();
    for (const auto& l : set.lines) NewLine(*model, l);
    Join(*model, 1e-7);
    const auto ours = Coords(*model);
    GeomPtr noded(GEOSNode_r(ctx, GeosLines(ctx, set.lines).get()), GeomDeleter{ctx});
    ASSERT_NE(noded, nullptr);
    std::vector<std::vector<TDoubleCoord>> reference;
    for (int i = 0; i < GEOSGetNumGeometries_r(ctx, noded.get()); ++i) {
      const GEOSCoordSequence* seq =
          GEOSGeom_getCoordSeq_r(ctx, GEOSGetGeometryN_r(ctx, noded.get(), i));
      unsigned n = 0;
      GEOSCoordSeq_getSize_r(ctx, seq, &n);
      std::vector<TDoubleCoord> l(n);
      for (unsigned k = 0; k < n; ++k) GEOSCoordSeq_getXY_r(ctx, seq, k, &l[k].X, &l[k].Y);
      reference.push_back(std::move(l));
    }
    const std::vector<TDoubleCoord> a = DistinctEnds(ours);
    const std::vector<TDoubleCoord> b = DistinctEnds(reference);
    EXPECT_EQ(a.size(), b.size()) << seed;
    for (const TDoubleCoord& p : a) {
      double best = 1e300;
      for (const TDoubleCoord& q : b) best = std::min(best, Distance(p, q));
      EXPECT_LE(best, 1e-9) << seed << " " << p.X << " " << p.Y;
    }
    EXPECT_EQ(ours.size(), reference.size()) << seed;
    EXPECT_NEAR(TotalLength(ours), TotalLength(reference), 1e-6) << seed;
  }
}

// A real snap distance on lines that nearly meet: every vertex stays within
// the snap distance of where it was, and the union of the lines stays
// within the snap distance of the union drawn.
TEST(LineJoining, RealSnapMovesNothingFurtherThanTheSnapDistance) {
  test::GeosContext geos;
  GEOSContextHandle_t ctx = geos.get();
  constexpr double kSnap = 0.5;
  for (uint32_t seed : {11u, 12u, 13u}) {
    RandomSet set = MakeRandomSet(seed, 30, 200);
    // Lines that start near another line's vertex, and close to its segments.
    std::mt19937 rng(seed);
    std::uniform_real_distribution<double> jitter(-0.3, 0.3);
    for (size_t i = 0; i + 1 < set.lines.size(); i += 2) {
      const TDoubleCoord v = set.lines[i + 1][1];
      set.lines[i].front() = {v.X + jitter(rng), v.Y + jitter(rng)};
    }
    auto model = Create<TPolyLineString>();
    for (const auto& l : set.lines) NewLine(*model, l);
    Join(*model, kSnap);
    const auto ours = Coords(*model);
    std::vector<TDoubleCoord> before;
    for (const auto& l : set.lines) before.insert(before.end(), l.begin(), l.end());
    std::vector<TDoubleCoord> after;
    for (const auto& l : ours) after.insert(after.end(), l.begin(), l.end());
    // Each vertex drawn has a vertex within the snap distance afterwards.
    for (const TDoubleCoord& p : before) {
      double best = 1e300;
      for (const TDoubleCoord& q : after) best = std::min(best, Distance(p, q));
      EXPECT_LE(best, kSnap + 1e-9) << seed;
    }
    GeomPtr a(GEOSUnaryUnion_r(ctx, GeosLines(ctx, set.lines).get()), GeomDeleter{ctx});
    GeomPtr b(GEOSUnaryUnion_r(ctx, GeosLines(ctx, ours).get()), GeomDeleter{ctx});
    double hausdorff = 0;
    ASSERT_EQ(GEOSHausdorffDistanceDensify_r(ctx, a.get(), b.get(), 0.1, &hausdorff), 1);
    EXPECT_LE(hausdorff, kSnap + 1e-9) << seed;
    EXPECT_GE(ours.size(), set.lines.size()) << seed;
  }
}

TEST(LineJoining, ExtractorGathersLinesOfAreasAndHolesOnceOrAsCopies) {
  auto model = Create<TOwnerEntity>();
  auto areaOwned = Create<TPolyLineAreaElement>();
  auto* area = areaOwned.get();
  auto lines = Create<TPolyLineString>();
  TPolyLineElement* a = NewLine(*lines, {{0, 0}, {10, 0}, {10, 10}});
  TPolyLineElement* b = NewLine(*lines, {{10, 10}, {0, 10}, {0, 0}});
  area->AddPolyLine(a, true);
  area->AddPolyLine(b, true);
  auto* hole = Create<TPolyLineAreaElement>().release();
  TPolyLineElement* h = NewLine(*lines, {{2, 2}, {3, 2}, {3, 3}, {2, 2}});
  hole->AddPolyLine(h, true);
  area->AddHole(hole);
  model->AddElement(std::move(areaOwned));
  model->AddElement(lines.get());
  for (bool copy : {false, true}) {
    auto extractor = Create<TLineExtractor>();
    extractor->FCopyLines = copy;
    extractor->SetInput(model.get());
    extractor->DoIt();
    auto* out = dynamic_cast<TEntity*>(extractor->GetOutput());
    ASSERT_NE(out, nullptr);
    ASSERT_EQ(out->ElementsCount(), 3);
    for (int i = 0; i < 3; ++i) {
      auto* l = static_cast<TPolyLineElement*>(out->Get(i));
      EXPECT_EQ(l == a || l == b || l == h, !copy);
    }
    EXPECT_EQ(Points(*static_cast<TPolyLineElement*>(out->Get(0))), Points(*a));
  }
  auto wrong = Create<TLineExtractor>();
  auto notEntity = Create<TNodeBranch>();
  wrong->SetInput(model.get());
  wrong->SetOutput(notEntity.get());
  wrong->DoIt();  // only a protocol text
  EXPECT_EQ(wrong->GetOutput(), notEntity.get());
}

}  // namespace
}  // namespace velmo
