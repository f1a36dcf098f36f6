// Building areas from lines: the small cases of faces, holes, dangles and
// gaps, hostile lines, and the demo unit's boundaries against GEOS
// polygonize.

#include "DemoForest.h"
#include "DemoProject.h"
#include "GeosOracle.h"
#include "QTreeTestSupport.h"
#include "TopologyTestSupport.h"

#include "topology/AreaBuilding.h"
#include "topology/AreasGeoJson.h"

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <tuple>

namespace velmo {
namespace {

using test::GeomDeleter;
using test::GeomPtr;
using test::NewLine;

// Keeps the tool next to the areas read from its output. The areas pointer is null when the output
// is not a TAreaString, which the tests check before using it.
struct Built {
  Owned<TCreateAreasFromLinesTool> tool;
  TAreaString* areas = nullptr;
};

// Cleans the lines with the given snap distance, then builds areas from them. The gap cases below
// are measured against the default 0.01: ends 0.005 off still join, an end 0.02 off does not.
Built BuildAreas(TPolyLineString& lines, double snap = 0.01) {
  lines.ResetAndUpdate();
  Built b;
  b.tool = Create<TCreateAreasFromLinesTool>();
  b.tool->ClearLines()->SetSnapDistance(snap);
  b.tool->SetInput(&lines);
  b.tool->DoIt();
  b.areas = dynamic_cast<TAreaString*>(b.tool->GetOutput());
  return b;
}

// Sorts the areas in ascending order, so the expected lists in the cases need not follow the order
// the builder gives.
std::vector<double> SortedAreas(TAreaString& areas) {
  std::vector<double> out;
  for (TElement* e : areas.Elements()) out.push_back(static_cast<TAreaElement*>(e)->GetArea());
  std::sort(out.begin(), out.end());
  return out;
}

// Returns zero when the area has no hole collection at all.
int HoleCount(TAreaElement& a) {
  return a.Holes() ? a.Holes()->ElementsCount() : 0;
}

// Adds four separate lines, each running from one corner to the next: up, right, down, left from
// (x, y). Neighbouring sides share their end points exactly, so the lines meet only at the
// corners.
void Square(TPolyLineString& lines, double x, double y, double side) {
  NewLine(lines, {{x, y}, {x, y + side}});
  NewLine(lines, {{x, y + side}, {x + side, y + side}});
  NewLine(lines, {{x + side, y + side}, {x + side, y}});
  NewLine(lines, {{x + side, y}, {x, y}});
}

TEST(AreaBuilding, ASquareGivesOneClockwiseAreaOfItsLines) {
  auto lines = Create<TPolyLineString>();
  Square(*lines, 0, 0, 1);
  Built b = BuildAreas(*lines);
  ASSERT_NE(b.areas, nullptr);
  ASSERT_EQ(b.areas->ElementsCount(), 1);
  auto* area = dynamic_cast<TPolyLineAreaElement*>(b.areas->Get(0));
  ASSERT_NE(area, nullptr);
  EXPECT_NEAR(area->GetArea(), 1.0, 1e-12);
  EXPECT_FALSE(area->FIsHole);
  EXPECT_EQ(area->FFixedArea, 0);
  ASSERT_EQ(area->ElementsCount(), 4);
  for (TElement* l : area->Elements()) EXPECT_GE(lines->IndexOf(l), 0);  // the very lines
  // Its label point lies inside it; the branches link their right faces.
  EXPECT_TRUE(area->XYIsInside(area->GetRefX(), area->GetRefY()));
  // Walks the quad tree depth first with an explicit stack. Inner cells push their four quadrants.
  // Leaves give their nodes, and each branch at a node is checked for which area lies on its
  // right.
  TSpaceLineBegEndCell* tree = b.tool->AreasFromClearLines()->QTree();
  ASSERT_NE(tree, nullptr);
  int linked = 0;
  std::vector<TSpaceLineBegEndCell*> cells{tree};
  while (!cells.empty()) {
    TSpaceLineBegEndCell* c = cells.back();
    cells.pop_back();
    if (!c->FIsLast) {
      for (TSpaceRect* q : {c->LBQ(), c->LUQ(), c->RBQ(), c->RUQ()})
        cells.push_back(static_cast<TSpaceLineBegEndCell*>(q));
      continue;
    }
    if (TOwnerEntity* nodes = LeafNodes(c)) {
      for (TElement* n : nodes->Elements()) {
        for (int k = 0; k < static_cast<TNode*>(n)->GetBranchCount(); ++k) {
          TAreaElement* right = static_cast<TNode*>(n)->Branch(k)->GetRightArea();
          EXPECT_TRUE(right == nullptr || right == area);  // never the outline
          linked += right == area ? 1 : 0;
        }
      }
    }
  }
  // The single area must be the right face of exactly four branches, as many as the square has
  // sides.
  EXPECT_EQ(linked, 4);
}

// Each case draws lines and gives the expected areas in ascending order. Diagonal: two triangles
// of 0.5. Ring in a ring: 9 inside, and 100 - 9 = 91 outside. Dangle: the open line adds no face.
// Crossing: the bowtie crosses itself at (2,2), where it has no vertex, and gives two triangles
// with base 4 and height 2, each of area 4.
TEST(AreaBuilding, FacesHolesDanglesAndGaps) {
  struct Case {
    const char* name;
    std::function<void(TPolyLineString&)> draw;
    std::vector<double> areas;
  };
  const std::vector<Case> cases{
      {"diagonal",
       [](TPolyLineString& l) {
         Square(l, 0, 0, 1);
         NewLine(l, {{0, 0}, {1, 1}});
       },
       {0.5, 0.5}},
      {"ring in a ring",
       [](TPolyLineString& l) {
         Square(l, 0, 0, 10);
         Square(l, 2, 2, 3);
       },
       {9, 91}},
      {"dangle",
       [](TPolyLineString& l) {
         Square(l, 0, 0, 10);
         NewLine(l, {{0, 5}, {3, 5}, {4, 6}});
       },
       {100}},
      {"crossing without vertices",
       [](TPolyLineString& l) {
         NewLine(l, {{0, 0}, {4, 4}, {0, 4}, {4, 0}, {0, 0}});
       },
       {4, 4}},
      {"gap within the snap distance",
       [](TPolyLineString& l) {
         NewLine(l, {{0, 0}, {0, 10}, {10, 10}});
         NewLine(l, {{10.005, 9.998}, {10, 0}, {0.004, 0.003}});
       },
       {}},  // checked below: one area near 100
      {"gap beyond the snap distance",
       [](TPolyLineString& l) {
         NewLine(l, {{0, 0}, {0, 10}, {10, 10}});
         NewLine(l, {{10.02, 10}, {10, 0}, {0, 0}});
       },
       {}},
      {"no lines", [](TPolyLineString&) {}, {}},
  };
  for (const Case& c : cases) {
    auto lines = Create<TPolyLineString>();
    c.draw(*lines);
    Built b = BuildAreas(*lines);
    ASSERT_NE(b.areas, nullptr) << c.name;
    const std::vector<double> got = SortedAreas(*b.areas);
    // This case has an empty expected list and is checked here instead. Snapping moves the loose
    // ends by up to about 0.005, so the area is near 100 but not exact, hence the 0.2 tolerance.
    if (std::string(c.name) == "gap within the snap distance") {
      ASSERT_EQ(got.size(), 1u);
      EXPECT_NEAR(got[0], 100, 0.2);
      continue;
    }
    ASSERT_EQ(got.size(), c.areas.size()) << c.name;
    for (size_t i = 0; i < got.size(); ++i) EXPECT_NEAR(got[i], c.areas[i], 1e-9) << c.name;
  }
}

// Three nested squares give three faces, listed as (area, hole count, whole area). The island
// gives (1, 0, 1). The inner face is 9 - 1 = 8 with the island as its hole, whole 9. The outer
// face is 100 - 9 = 91 with the inner outline as its hole, whole 100.
TEST(AreaBuilding, AnOuterRingGetsTheInnerOutlineAsAHole) {
  auto lines = Create<TPolyLineString>();
  Square(*lines, 0, 0, 10);
  Square(*lines, 2, 2, 3);
  Square(*lines, 3, 3, 1);  // an island inside the inner ring's face
  Built b = BuildAreas(*lines);
  std::vector<std::tuple<double, int, double>> got;
  for (TElement* e : b.areas->Elements()) {
    auto* a = static_cast<TAreaElement*>(e);
    // Values are rounded to three decimals so the tuples can be compared exactly.
    got.emplace_back(std::round(a->GetArea() * 1000) / 1000, HoleCount(*a),
                     std::round(a->GetWholeArea() * 1000) / 1000);
  }
  std::sort(got.begin(), got.end());
  EXPECT_EQ(got,
            (std::vector<std::tuple<double, int, double>>{{1, 0, 1}, {8, 1, 9}, {91, 1, 100}}));
}

// Lines no area can be built of, among lines that make one.
TEST(AreaBuilding, HostileLinesNeitherCrashNorSpoilTheRest) {
  auto lines = Create<TPolyLineString>();
  Square(*lines, 0, 0, 2);
  const double nan = std::numeric_limits<double>::quiet_NaN();
  const double inf = std::numeric_limits<double>::infinity();
  // Adds degenerate lines: a single point, repeated points, NaN and infinite coordinates,
  // coordinates far out, an empty polyline and a point element among the lines. Only the 2 × 2
  // square among them is expected to give a known area.
  NewLine(*lines, {{1, 1}});
  NewLine(*lines, {{1, 1}, {1, 1}, {1, 1}});
  NewLine(*lines, {{0.5, 0.5}, {nan, 0.5}, {1.5, 0.5}});
  NewLine(*lines, {{0.5, 1.5}, {1.5, 1.5}, {inf, -inf}});
  NewLine(*lines, {{3, 3}, {1e15, 3}, {1e15, 1e15}, {3, 3}});
  NewLine(*lines, {{-5e8, -5e8}, {5e8, -5e8}, {0, 5e8}, {-5e8, -5e8}});
  lines->AddElement(Create<TPolyLineElement>());
  lines->AddElement(Create<TPointElement>(1.0, 1.0));
  Built b = BuildAreas(*lines);
  ASSERT_NE(b.areas, nullptr);
  bool square = false;
  for (TElement* e : b.areas->Elements()) {
    const double a = static_cast<TAreaElement*>(e)->GetArea();
    EXPECT_TRUE(std::isfinite(a));
    // Records whether any area is the square's 4, while the check above requires every area to be
    // finite.
    square = square || std::abs(a - 4) < 1e-9;
  }
  EXPECT_TRUE(square);
}

// ---- the demo unit ----------------------------------------------------------------------

class DemoAreas : public ::testing::Test {
 protected:
  // Builds the demo forest once for the whole suite, from the default group count and seed, and
  // shares it among the suite's tests. It is released in TearDownTestSuite.
  static void SetUpTestSuite() {
    forest_ = std::make_unique<demo::DemoForest>(
        demo::BuildDemoForest(demo::kDefaultGroups, demo::kDefaultSeed));
  }
  static void TearDownTestSuite() { forest_.reset(); }
  static std::unique_ptr<demo::DemoForest> forest_;
};

std::unique_ptr<demo::DemoForest> DemoAreas::forest_;

// The defaulted ordering compares area first, then hole count, then hole area. Sorting both lists
// therefore pairs faces by size.
struct Face {
  double area;
  int holes;
  double holeArea;
  auto operator<=>(const Face&) const = default;
};

// The faces GEOS polygonize finds in the same lines have the sizes and the
// holes of the areas built, faces of at most 0.001 m² aside.
TEST_F(DemoAreas, AreasOfTheBoundariesMatchGeosPolygonize) {
  auto lines = Create<TPolyLineString>();
  for (const demo::Boundary& bd : forest_->boundaries) NewLine(*lines, bd.points);
  Built b = BuildAreas(*lines);
  ASSERT_NE(b.areas, nullptr);
  // The boundaries meet only at their ends: cleaning changed nothing.
  EXPECT_EQ(lines->ElementsCount(), static_cast<int>(forest_->boundaries.size()));
  std::vector<Face> ours;
  for (TElement* e : b.areas->Elements()) {
    auto* a = static_cast<TAreaElement*>(e);
    double holeArea = 0;
    if (a->Holes() != nullptr) {
      // Hole areas are summed as absolute values, because GEOS reports the unsigned area of the
      // reference rings.
      for (TElement* h : a->Holes()->Elements())
        holeArea += std::abs(static_cast<TAreaElement*>(h)->GetWholeArea());
    }
    EXPECT_GT(a->GetWholeArea(), 0);
    ours.push_back({std::abs(a->GetArea()), HoleCount(*a), holeArea});
  }

  test::GeosContext geos;
  GEOSContextHandle_t ctx = geos.get();
  std::vector<GeomPtr> owned;
  std::vector<const GEOSGeometry*> parts;
  for (const demo::Boundary& bd : forest_->boundaries) {
    // Each boundary becomes a two-dimensional GEOS line string. The vector named owned keeps the
    // geometries alive while parts lends their raw pointers to the polygonize call.
    GEOSCoordSequence* seq = GEOSCoordSeq_create_r(ctx, static_cast<unsigned>(bd.points.size()), 2);
    for (size_t i = 0; i < bd.points.size(); ++i)
      GEOSCoordSeq_setXY_r(ctx, seq, static_cast<unsigned>(i), bd.points[i].X, bd.points[i].Y);
    owned.emplace_back(GEOSGeom_createLineString_r(ctx, seq), GeomDeleter{ctx});
    parts.push_back(owned.back().get());
  }
  GeomPtr polygons(GEOSPolygonize_r(ctx, parts.data(), static_cast<unsigned>(parts.size())),
                   GeomDeleter{ctx});
  ASSERT_NE(polygons, nullptr);
  std::vector<Face> reference;
  for (int i = 0; i < GEOSGetNumGeometries_r(ctx, polygons.get()); ++i) {
    const GEOSGeometry* p = GEOSGetGeometryN_r(ctx, polygons.get(), i);
    double area = 0;
    GEOSArea_r(ctx, p, &area);
    // The comparison is `<=`, so a face of exactly kMinArea is dropped as well.
    if (area <= TCreateAreaForBranch::kMinArea) continue;
    const int holes = GEOSGetNumInteriorRings_r(ctx, p);
    double holeArea = 0;
    for (int k = 0; k < holes; ++k) {
      // The interior ring is cloned, because creating a polygon takes ownership of its shell while
      // the ring still belongs to p. Wrapping the ring as a polygon lets GEOSArea_r measure it.
      GeomPtr ring(GEOSGeom_createPolygon_r(
                       ctx, GEOSGeom_clone_r(ctx, GEOSGetInteriorRingN_r(ctx, p, k)), nullptr, 0),
                   GeomDeleter{ctx});
      double a = 0;
      GEOSArea_r(ctx, ring.get(), &a);
      holeArea += a;
    }
    reference.push_back({area, holes, holeArea});
  }
  ASSERT_EQ(ours.size(), reference.size());
  std::sort(ours.begin(), ours.end());
  std::sort(reference.begin(), reference.end());
  int withHoles = 0;
  for (size_t i = 0; i < ours.size(); ++i) {
    // The tolerance is relative, with a floor of 1e-6 for small faces. For example, an area of
    // 2500 allows a difference of 0.0025.
    EXPECT_NEAR(ours[i].area, reference[i].area, 1e-6 * std::max(1.0, reference[i].area)) << i;
    EXPECT_EQ(ours[i].holes, reference[i].holes) << i;
    EXPECT_NEAR(ours[i].holeArea, reference[i].holeArea,
                1e-6 * std::max(1.0, reference[i].holeArea))
        << i;
    withHoles += ours[i].holes > 0 ? 1 : 0;
  }
  // Guards against a vacuous match: at least as many faces with holes as the forest reports, and
  // more faces than half its groups.
  EXPECT_GE(withHoles, forest_->groupsWithHoles);
  EXPECT_GT(static_cast<int>(ours.size()), forest_->groups / 2);
}

}  // namespace
}  // namespace velmo

namespace velmo {
namespace {

TEST(AreasGeoJson, HostileInputIsAnErrorNamingThePlace) {
  struct Case {
    const char* json;
    const char* error;  // empty: read, with `lines` lines
    int lines;
  };
  // An empty error means the input must read, with the given number of lines: one per polygon
  // ring, none for an empty collection. 1e400 overflows a double, so the parser rejects the whole
  // document. Feature 0 has a null geometry and is accepted; feature 1 is named in the error.
  const Case cases[] = {
      {"", "not JSON", 0},
      {"[1,2]", "not a GeoJSON object", 0},
      {R"({"type":"FeatureCollection"})", "without features", 0},
      {R"({"type":"LineString","coordinates":[[1,2]]})", "two positions", 0},
      {R"({"type":"LineString","coordinates":[[1,2],[3]]})", "position 1", 0},
      {R"({"type":"LineString","coordinates":[[1,2],["a",3]]})", "position 1", 0},
      {R"({"type":"LineString","coordinates":[[1,2],[1e400,3]]})", "not JSON", 0},
      {R"({"type":"FeatureCollection","features":[{"geometry":null},
          {"geometry":{"type":"MultiLineString","coordinates":7}}]})",
       "feature 1", 0},
      {R"({"type":"GeometryCollection","geometries":[{"type":"GeometryCollection",
          "geometries":[]},{"type":"Polygon","coordinates":[[[0,0],[1,0],[0,1],[0,0]]]}]})",
       "", 1},
      {R"({"type":"Feature","geometry":{"type":"MultiPolygon","coordinates":
          [[[[0,0],[1,0],[0,1],[0,0]],[[0.1,0.1],[0.2,0.1],[0.1,0.2],[0.1,0.1]]]]}})",
       "", 2},
  };
  for (const Case& c : cases) {
    const TGeoJsonLines r = ReadGeoJsonLines(QByteArray(c.json));
    if (std::string(c.error).empty()) {
      EXPECT_TRUE(r.ok) << c.json << " " << r.error.toStdString();
      EXPECT_EQ(static_cast<int>(r.lines.size()), c.lines) << c.json;
    } else {
      EXPECT_FALSE(r.ok) << c.json;
      EXPECT_TRUE(r.error.contains(QString::fromUtf8(c.error))) << r.error.toStdString();
      // A failed read returns no partial lines.
      EXPECT_TRUE(r.lines.empty());
    }
  }
}

TEST(AreasGeoJson, LinesInPolygonsOut) {
  QTemporaryDir dir;
  const QString in = dir.filePath(QStringLiteral("lines.geojson"));
  const QString out = dir.filePath(QStringLiteral("areas.geojson"));
  QFile f(in);
  ASSERT_TRUE(f.open(QIODevice::WriteOnly));
  // A closed square ring, its diagonal and a point. The point is counted as skipped, and the
  // diagonal splits the square into two triangles of 50 each.
  f.write(R"({"type":"FeatureCollection","features":[
    {"type":"Feature","geometry":{"type":"LineString","coordinates":[[0,0],[0,10],[10,10],[10,0],[0,0]]}},
    {"type":"Feature","geometry":{"type":"LineString","coordinates":[[0,0],[10,10]]}},
    {"type":"Feature","geometry":{"type":"Point","coordinates":[5,5]}}]})");
  f.close();
  const TAreasGeoJsonResult r = BuildAreasGeoJson(in, out, 0.01);
  ASSERT_TRUE(r.ok) << r.error.toStdString();
  EXPECT_EQ(r.lines, 2);
  EXPECT_EQ(r.skipped, 1);
  EXPECT_EQ(r.areas, 2);
  QFile written(out);
  ASSERT_TRUE(written.open(QIODevice::ReadOnly));
  const QJsonArray features = QJsonDocument::fromJson(written.readAll())
                                  .object()
                                  .value(QStringLiteral("features"))
                                  .toArray();
  ASSERT_EQ(features.size(), 2);
  for (const QJsonValue& v : features) {
    const QJsonObject p = v.toObject().value(QStringLiteral("properties")).toObject();
    EXPECT_DOUBLE_EQ(p.value(QStringLiteral("area")).toDouble(), 50);
    const double x = p.value(QStringLiteral("labelX")).toDouble();
    const double y = p.value(QStringLiteral("labelY")).toDouble();
    // Each label point must lie inside the square and more than 0.01 off the diagonal, that is,
    // inside its own triangle.
    EXPECT_TRUE(x > 0 && x < 10 && y > 0 && y < 10 && std::abs(x - y) > 0.01);
    const QJsonArray ring = v.toObject()
                                .value(QStringLiteral("geometry"))
                                .toObject()
                                .value(QStringLiteral("coordinates"))
                                .toArray()
                                .at(0)
                                .toArray();
    // The ring holds three vertices plus the repeated first one.
    EXPECT_EQ(ring.size(), 4);  // a closed triangle
  }
  // An unreadable input leaves no output behind.
  const TAreasGeoJsonResult missing =
      BuildAreasGeoJson(dir.filePath(QStringLiteral("none")), dir.filePath(QStringLiteral("o")), 0);
  EXPECT_FALSE(missing.ok);
  EXPECT_FALSE(QFile::exists(dir.filePath(QStringLiteral("o"))));
}

}  // namespace
}  // namespace velmo
