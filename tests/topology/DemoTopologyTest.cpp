// The quadtree and the node graph over the demo unit: its stand groups and
// the boundaries between them, with brute force and GEOS noding as the
// references.

#include "DemoForest.h"
#include "DemoProject.h"
#include "GeosOracle.h"
#include "QTreeTestSupport.h"
#include "TopologyTestSupport.h"

#include "topology/Walkers.h"

#include <gtest/gtest.h>

#include <cmath>
#include <map>
#include <random>
#include <set>

namespace velmo {
namespace {

using test::GeomDeleter;
using test::GeomPtr;

// The demo forest is built once in SetUpTestSuite and released in TearDownTestSuite, so every test
// of the suite reads the same groups and boundaries through the static forest_.
class DemoTopology : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    forest_ = std::make_unique<demo::DemoForest>(
        demo::BuildDemoForest(demo::kDefaultGroups, demo::kDefaultSeed));
  }
  static void TearDownTestSuite() { forest_.reset(); }

  // The pointers point into the model owned by forest_ and stay valid only until TearDownTestSuite
  // resets it.
  static std::vector<Tgis_PorostniSkupina*> Groups() {
    std::vector<Tgis_PorostniSkupina*> out;
    ForEachStandGroup(*forest_->model, [&](Tgis_PorostniSkupina& g) { out.push_back(&g); });
    return out;
  }

  // The boundaries as lines of one model whose box covers them.
  static Owned<TRectEntity> BoundaryLines() {
    auto model = Create<TRectEntity>(QStringLiteral("BOUNDARIES"));
    for (const demo::Boundary& b : forest_->boundaries) test::NewLine(*model, b.points);
    model->ResetAndUpdate();
    return model;
  }

  static std::unique_ptr<demo::DemoForest> forest_;
};

std::unique_ptr<demo::DemoForest> DemoTopology::forest_;

// A group is kept in a leaf when its own exact test meets the cell (by parts
// for a group of several parts), and a query answers it when its box meets
// the widened query: every group whose exact test meets the query is
// answered, and nothing whose box misses it.
TEST_F(DemoTopology, GroupQueriesAgreeWithABruteForceScan) {
  const std::vector<Tgis_PorostniSkupina*> groups = Groups();
  // The brute-force scan below is only a reference if the model holds exactly the number of groups
  // the forest reports.
  ASSERT_EQ(static_cast<int>(groups.size()), forest_->groups);
  auto tree = Create<TRectEntityQTree>();
  for (Tgis_PorostniSkupina* g : groups) tree->SetNextRectEntity(g);
  // More than 16 leaves shows the tree really split, so queries cross several cells and not one
  // root leaf.
  EXPECT_GT(tree->GetLeavesCount(), 16);
  const TDoubleRect ext = forest_->extent;
  std::mt19937 rng(7);
  // Query corners reach 50 beyond the extent, so some queries fall partly or wholly outside every
  // group.
  std::uniform_real_distribution<double> x(ext.MinX - 50, ext.MaxX + 50);
  std::uniform_real_distribution<double> y(ext.MinY - 50, ext.MaxY + 50);
  std::uniform_real_distribution<double> size(0, 600);
  int64_t answered = 0;
  for (int q = 0; q < 400; ++q) {
    const double x0 = x(rng);
    const double y0 = y(rng);
    // Even-numbered queries are points of zero size; odd ones are rectangles up to 600 on each
    // side.
    const bool point = q % 2 == 0;
    const TDoubleRect query{x0, y0, point ? x0 : x0 + size(rng), point ? y0 : y0 + size(rng)};
    // The tree widens the query by 5.0 itself; the brute-force checks below use the same widened
    // rectangle w.
    const std::set<TElement*> found = test::QueryAll(*tree, query, 5.0);
    const TDoubleRect w = test::Widen(query, 5.0);
    size_t within = 0;
    for (Tgis_PorostniSkupina* g : groups) {
      const bool got = found.count(g) > 0;
      if (g->IsOverRegionEx(w.MinX, w.MinY, w.MaxX, w.MaxY)) {
        ASSERT_TRUE(got) << q;
      }
      if (got) {
        ASSERT_TRUE(test::BoxesMeet(g->GetDoubleRect(), w)) << q;
      }
      within += got ? 1 : 0;
    }
    // Every found element that is one of the groups was counted, so equality means the tree
    // answered nothing besides groups.
    ASSERT_EQ(within, found.size());
    answered += static_cast<int64_t>(found.size());
  }
  // More than one answer per query on average keeps the test from passing on mostly empty results.
  EXPECT_GT(answered, 400);
}

TEST_F(DemoTopology, BoundaryQueriesLieBetweenSegmentAndLineBoxes) {
  Owned<TRectEntity> lines = BoundaryLines();
  auto tree = Create<TRectEntityQTree>();
  for (TElement* e : lines->Elements()) tree->Extend(e);
  // Crossing lines are listed in every leaf they pass.
  EXPECT_GT(tree->GetElements_Count(), lines->ElementsCount());
  const TDoubleRect ext = forest_->extent;
  std::mt19937 rng(8);
  std::uniform_real_distribution<double> x(ext.MinX, ext.MaxX);
  std::uniform_real_distribution<double> y(ext.MinY, ext.MaxY);
  std::uniform_real_distribution<double> size(0, 300);
  // Here corners stay inside the extent; each random corner is checked both as a rectangle up to
  // 300 wide and as a point.
  for (int q = 0; q < 200; ++q) {
    const double x0 = x(rng);
    const double y0 = y(rng);
    test::ExpectQueryBetweenBounds(*tree, *lines, {x0, y0, x0 + size(rng), y0 + size(rng)}, 5.0);
    test::ExpectQueryBetweenBounds(*tree, *lines, {x0, y0, x0, y0}, 5.0);
  }
}

// The nodes of the boundaries have the degrees of the planar graph GEOS
// nodes from the same lines, and their branches in angle order.
TEST_F(DemoTopology, NodesHaveTheDegreesOfTheNodedBoundaries) {
  test::WorldScope world;
  Owned<TRectEntity> lines = BoundaryLines();
  // The three steps work on one tree in this order: the reader fills it with the lines, nodes are
  // put into its leaves, and the connector then links them.
  auto reader = Create<TReadLinesIntoQTree>();
  reader->SetInput(lines.get());
  reader->DoIt();
  TSpaceLineBegEndCell* tree = reader->QTree();
  auto put = Create<TPutNodesIntoQTree>();
  put->SetInput(tree);
  put->DoIt();
  auto connect = Create<TNodesConector>();
  connect->SetInput(tree);
  connect->DoIt();

  using Key = std::pair<int64_t, int64_t>;  // millimetres
  // Rounding to millimetres lets GEOS coordinates and ours match despite tiny floating
  // differences; for example x = 12.3456 gives the key 12346.
  auto key = [](double px, double py) {
    return Key{std::llround(px * 1000), std::llround(py * 1000)};
  };
  std::map<Key, int> ours;
  int64_t branches = 0;
  std::vector<TSpaceLineBegEndCell*> cells{tree};
  // Depth-first walk with an explicit stack: inner cells push their four quadrants, and only
  // leaves (FIsLast) hold nodes.
  while (!cells.empty()) {
    TSpaceLineBegEndCell* c = cells.back();
    cells.pop_back();
    if (!c->FIsLast) {
      for (TSpaceRect* q : {c->LBQ(), c->LUQ(), c->RBQ(), c->RUQ()})
        cells.push_back(dynamic_cast<TSpaceLineBegEndCell*>(q));
      continue;
    }
    TOwnerEntity* nodes = LeafNodes(c);
    if (nodes == nullptr) continue;
    for (TElement* e : nodes->Elements()) {
      auto* node = dynamic_cast<TNode*>(e);
      ASSERT_NE(node, nullptr);
      const int d = node->GetBranchCount();
      for (int k = 1; k < d; ++k) {
        EXPECT_LE(node->Branch(k - 1)->GetAngle(), node->Branch(k)->GetAngle());
      }
      for (int k = 0; k < d; ++k) EXPECT_NE(node->Branch(k)->GetNode(), nullptr);
      branches += d;
      // A second node on the same millimetre key would mean the boundaries were not joined at that
      // point.
      ASSERT_EQ(ours.count(key(node->GetX(), node->GetY())), 0u) << "two nodes at one point";
      ours[key(node->GetX(), node->GetY())] = d;
    }
  }
  // Each boundary has two ends and each end is one branch at some node, so the branches total
  // twice the boundary count.
  EXPECT_EQ(branches, 2 * static_cast<int64_t>(forest_->boundaries.size()));

  test::GeosContext geos;
  GEOSContextHandle_t ctx = geos.get();
  std::vector<GEOSGeometry*> parts;
  for (const demo::Boundary& b : forest_->boundaries) {
    GEOSCoordSequence* seq = GEOSCoordSeq_create_r(ctx, static_cast<unsigned>(b.points.size()), 2);
    for (size_t i = 0; i < b.points.size(); ++i)
      GEOSCoordSeq_setXY_r(ctx, seq, static_cast<unsigned>(i), b.points[i].X, b.points[i].Y);
    parts.push_back(GEOSGeom_createLineString_r(ctx, seq));
  }
  GeomPtr all(GEOSGeom_createCollection_r(ctx, GEOS_MULTILINESTRING, parts.data(),
                                          static_cast<unsigned>(parts.size())),
              GeomDeleter{ctx});
  // GEOS splits the lines where they meet, so every piece of the result ends at a node.
  GeomPtr noded(GEOSNode_r(ctx, all.get()), GeomDeleter{ctx});
  ASSERT_NE(noded, nullptr);
  std::map<Key, int> reference;
  const int pieces = GEOSGetNumGeometries_r(ctx, noded.get());
  for (int i = 0; i < pieces; ++i) {
    const GEOSGeometry* piece = GEOSGetGeometryN_r(ctx, noded.get(), i);
    const GEOSCoordSequence* seq = GEOSGeom_getCoordSeq_r(ctx, piece);
    unsigned n = 0;
    GEOSCoordSeq_getSize_r(ctx, seq, &n);
    // Only the first and last coordinate of each piece is counted, so the count at a point is its
    // degree, comparable with our branch counts.
    for (unsigned at : {0u, n - 1}) {
      double px = 0;
      double py = 0;
      GEOSCoordSeq_getXY_r(ctx, seq, at, &px, &py);
      ++reference[key(px, py)];
    }
  }
  // The pieces equal the boundaries in number only when GEOS cut none of them, that is, when
  // boundaries meet only at their ends.
  EXPECT_EQ(pieces, static_cast<int>(forest_->boundaries.size()));
  EXPECT_EQ(ours, reference);
  int junctions = 0;
  // Points of degree three or more are junctions; more than half the group count shows the graph
  // is more than loose chains.
  for (const auto& [k, d] : ours) junctions += d >= 3 ? 1 : 0;
  EXPECT_GT(junctions, forest_->groups / 2);
}

}  // namespace
}  // namespace velmo
