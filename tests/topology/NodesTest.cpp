#include "topology/Nodes.h"

#include "topology/TopoElements.h"
#include "topology/Walkers.h"

#include "QTreeTestSupport.h"
#include "TestSupport.h"
#include "TopologyTestSupport.h"

#include <gtest/gtest.h>

#include <cmath>
#include <map>
#include <numbers>
#include <random>

namespace velmo {
namespace {

using test::NewLine;
constexpr double kPi = std::numbers::pi;

// A model whose rectangle covers its lines, as the line reader wants it.
Owned<TRectEntity> NewModel() {
  return Create<TRectEntity>(QStringLiteral("MODEL"));
}

struct Graph {
  Owned<TReadLinesIntoQTree> reader = Create<TReadLinesIntoQTree>();
  TSpaceLineBegEndCell* tree = nullptr;
  std::vector<TNode*> nodes;

  void Collect() {
    nodes.clear();
    std::vector<TSpaceLineBegEndCell*> cells{tree};
    while (!cells.empty()) {
      TSpaceLineBegEndCell* c = cells.back();
      cells.pop_back();
      if (!c->FIsLast) {
        for (TSpaceRect* q : {c->LBQ(), c->LUQ(), c->RBQ(), c->RUQ()})
          cells.push_back(dynamic_cast<TSpaceLineBegEndCell*>(q));
        continue;
      }
      if (TOwnerEntity* n = LeafNodes(c))
        for (TElement* e : n->Elements()) nodes.push_back(dynamic_cast<TNode*>(e));
    }
  }
  TNode* NodeAt(double x, double y) {
    for (TNode* n : nodes)
      if (std::abs(n->GetX() - x) < 1e-3 && std::abs(n->GetY() - y) < 1e-3) return n;
    return nullptr;
  }
};

// Reads the lines, makes the nodes and connects them.
Graph BuildGraph(TRectEntity& model, bool joinPseudoNodes = false, bool joinDifferent = false,
                 int maxCoords = 0) {
  model.ResetAndUpdate();
  Graph g;
  g.reader->SetInput(&model);
  g.reader->DoIt();
  g.tree = g.reader->QTree();
  EXPECT_EQ(g.reader->GetOutput(), g.tree);
  auto put = Create<TPutNodesIntoQTree>();
  put->SetInput(g.tree);
  put->DoIt();
  auto connect = Create<TNodesConector>();
  connect->FDeletePseudoNodes = joinPseudoNodes;
  connect->FJoinDifferentLines = joinDifferent;
  connect->FMaxCoordsCount = maxCoords;
  connect->SetInput(g.tree);
  connect->DoIt();
  g.Collect();
  return g;
}

TEST(Nodes, EndsCloserThanATenthOfAMillimetreShareANode) {
  auto model = NewModel();
  NewLine(*model, {{0, 0}, {10, 10}});
  NewLine(*model, {{10.00005, 10.00005}, {20, 0}});
  NewLine(*model, {{30, 30}, {40, 40}});
  NewLine(*model, {{40.0001, 40}, {50, 30}});
  Graph g = BuildGraph(*model);
  TNode* shared = g.NodeAt(10, 10);
  ASSERT_NE(shared, nullptr);
  EXPECT_EQ(shared->GetBranchCount(), 2);
  EXPECT_EQ(shared->ElementsCount(), 4);  // two branches, then the two lines
  // The node sits where the first end was put.
  EXPECT_TRUE(shared->GetX() == 10.0 || shared->GetX() == 10.00005);
  EXPECT_EQ(g.nodes.size(), 7u);
  int single = 0;
  for (TNode* n : g.nodes) single += n->GetBranchCount() == 1 ? 1 : 0;
  EXPECT_EQ(single, 6);
}

TEST(Nodes, BranchesInAngleOrderAndTheirNeighbours) {
  auto model = NewModel();
  TPolyLineElement* west = NewLine(*model, {{0, 0}, {-5, 0}});
  TPolyLineElement* east = NewLine(*model, {{7, 0}, {0, 0}});
  TPolyLineElement* north = NewLine(*model, {{0, 0}, {0, 3}, {4, 4}});
  auto node = Create<TNode>();
  TNodeBranch* bw = node->AddLine(west, true);
  TNodeBranch* be = node->AddLine(east, false);
  TNodeBranch* bn = node->AddLine(north, true);
  EXPECT_EQ(node->AddLine(north, true), bn);  // the same end again
  ASSERT_EQ(node->GetBranchCount(), 3);
  EXPECT_DOUBLE_EQ(bn->GetAngle(), kPi / 2);
  EXPECT_DOUBLE_EQ(bw->GetAngle(), kPi);
  EXPECT_DOUBLE_EQ(be->GetAngle(), 2 * kPi);
  EXPECT_EQ(node->Branch(0), bn);
  EXPECT_EQ(node->Branch(1), bw);
  EXPECT_EQ(node->Branch(2), be);
  EXPECT_EQ(node->GetNextBranchLeft(be), bn);
  EXPECT_EQ(node->GetNextBranchRight(bn), be);
  EXPECT_EQ(node->GetNextBranchLeft(bn), bw);
  EXPECT_EQ(node->GetNextBranchRight(bw), bn);
  EXPECT_DOUBLE_EQ(bn->GetX2(), 0.0);
  EXPECT_DOUBLE_EQ(bn->GetY2(), 3.0);
  // The angle follows the line when its vertex moves after a sort.
  north->GetCoordElement(1)->FX = -3.0;
  north->GetCoordElement(1)->FY = 0.0;
  EXPECT_DOUBLE_EQ(bn->GetAngle(), kPi);
  north->GetCoordElement(1)->FX = 0.0;
  north->GetCoordElement(1)->FY = 3.0;
  EXPECT_DOUBLE_EQ(bn->GetAngle(), kPi / 2);
  EXPECT_EQ(node->GetBranchOfLine(east, true), nullptr);
  EXPECT_EQ(node->GetBranchOfLineSimp(east), be);
  EXPECT_EQ(node->GetPropertyStringByName("BranchCount"), QStringLiteral("3"));
  EXPECT_TRUE(node->IsHitByXY(0.5, 0, 0.6));
  EXPECT_FALSE(node->IsHitByXY(0.5, 0, -0.4));
  // Lines follow the branches and widen the node's box.
  EXPECT_EQ(node->ElementsCount(), 6);
  EXPECT_DOUBLE_EQ(node->MinX(), -5.0);
  EXPECT_DOUBLE_EQ(node->MaxX(), 7.0);
  auto stranger = Create<TNodeBranch>(west, false);
  EXPECT_EQ(node->GetNextBranchLeft(stranger.get()), nullptr);
  // The node only lists the lines: freeing it leaves them to the model.
  node.reset();
  EXPECT_EQ(north->GetOwnersCount(), 1);
  // A single branch is its own neighbour.
  auto lone = Create<TNode>();
  TNodeBranch* only = lone->AddLine(west, true);
  EXPECT_EQ(lone->GetNextBranchLeft(only), only);
  EXPECT_EQ(lone->GetNextBranchRight(only), only);
}

TEST(Nodes, ClosedLineMeetsItselfInOneNode) {
  auto model = NewModel();
  TPolyLineElement* ring = NewLine(*model, {{0, 0}, {10, 0}, {10, 10}, {0, 0}});
  Graph g = BuildGraph(*model);
  ASSERT_EQ(g.nodes.size(), 1u);
  TNode* node = g.nodes[0];
  ASSERT_EQ(node->GetBranchCount(), 2);
  EXPECT_EQ(node->ElementsCount(), 3);  // the line is listed once
  TNodeBranch* a = node->Branch(0);
  TNodeBranch* b = node->Branch(1);
  EXPECT_EQ(a->GetLine(), ring);
  EXPECT_EQ(b->GetLine(), ring);
  EXPECT_NE(a->FLineBegin, b->FLineBegin);
  TNode* other = nullptr;
  TNodeBranch* far = nullptr;
  a->GiveLineSecondNodeBranch(other, far);
  EXPECT_EQ(other, node);
  EXPECT_EQ(far, b);
  b->GiveLineSecondNodeBranch(other, far);
  EXPECT_EQ(far, a);
  EXPECT_EQ(a->GetNode(), node);
  EXPECT_EQ(b->GetNode(), node);
  // Joining is refused for a line closed on its node.
  auto joiner = Create<TNodeConector>();
  joiner->FDeletePseudoNode = true;
  EXPECT_FALSE(joiner->OKJoinLinesInPseudoNode(node));
  EXPECT_EQ(ring->GetCoordsCount(), 4);
}

TEST(Nodes, BranchesLoseTheirLineWhenItGoesOrLeavesTheNode) {
  auto model = NewModel();
  TPolyLineElement* a = NewLine(*model, {{0, 0}, {10, 0}});
  TPolyLineElement* b = NewLine(*model, {{0, 0}, {0, 10}});
  TPolyLineElement* c = NewLine(*model, {{0, 0}, {-10, 0}});
  auto node = Create<TNode>();
  TNodeBranch* ba = node->AddLine(a, true);
  TNodeBranch* bb = node->AddLine(b, true);
  TNodeBranch* bc = node->AddLine(c, true);
  ASSERT_TRUE(ba && bb && bc);
  // Destroyed by its model: the branch reads no line, the node no longer
  // finds a branch of it, and the other lines stay.
  DestroyElement(a);
  EXPECT_EQ(ba->GetLine(), nullptr);
  EXPECT_EQ(node->GetBranchOfLine(b, true), bb);
  EXPECT_EQ(bb->GetLine(), b);
  // Taken off the node's list, the line still lives: the branch reads it
  // through its reference.
  node->RemoveElement(b);
  EXPECT_EQ(bb->GetLine(), b);
  DestroyElement(b);
  EXPECT_EQ(bb->GetLine(), nullptr);
  // A branch set to another line reads that one.
  TPolyLineElement* d = NewLine(*model, {{0, 0}, {5, 5}});
  bc->SetLine(d);
  EXPECT_EQ(bc->GetLine(), d);
  EXPECT_EQ(node->GetBranchOfLine(c, true), nullptr);
}

// The square (0,0)-(10,10) with its four sides drawn in every direction.
TEST(Nodes, FaceWalkAroundASquareFromEveryBranch) {
  const std::vector<std::pair<TDoubleCoord, TDoubleCoord>> sides{
      {{0, 0}, {10, 0}}, {{10, 0}, {10, 10}}, {{10, 10}, {0, 10}}, {{0, 10}, {0, 0}}};
  for (int mask = 0; mask < 16; ++mask) {
    SCOPED_TRACE(mask);
    auto model = NewModel();
    for (int k = 0; k < 4; ++k) {
      auto [a, b] = sides[static_cast<size_t>(k)];
      if ((mask >> k) & 1) std::swap(a, b);
      NewLine(*model, {a, {(a.X + b.X) / 2, (a.Y + b.Y) / 2}, b});
    }
    Graph g = BuildGraph(*model);
    ASSERT_EQ(g.nodes.size(), 4u);
    int inside = 0;
    int outside = 0;
    for (TNode* n : g.nodes) {
      ASSERT_EQ(n->GetBranchCount(), 2);
      for (int i = 0; i < 2; ++i) {
        TNodeBranch* b = n->Branch(i);
        double area = 0;
        bool ok = false;
        int count = 0;
        b->GiveRightAreaPropertyAndSet(area, ok, count, false);
        EXPECT_TRUE(ok);
        EXPECT_EQ(count, 4);
        EXPECT_NEAR(std::abs(area), 100.0, 1e-9);
        // The inside is on the right of the branch leaving the corner
        // towards the square's interior, clockwise.
        const double dx = b->GetX2() - n->GetX();
        const double dy = b->GetY2() - n->GetY();
        const double rightX = n->GetX() + dx / 2 + dy / 100;
        const double rightY = n->GetY() + dy / 2 - dx / 100;
        const bool inner = rightX > 0 && rightX < 10 && rightY > 0 && rightY < 10;
        EXPECT_EQ(area > 0, inner);
        (area > 0 ? inside : outside)++;
      }
    }
    EXPECT_EQ(inside, 4);
    EXPECT_EQ(outside, 4);
    // With marks, a second walk over a marked face reports the meeting.
    TNodeBranch* start = g.nodes[0]->Branch(0);
    double area = 0;
    bool ok = false;
    int count = 0;
    start->GiveRightAreaPropertyAndSet(area, ok, count, true);
    EXPECT_TRUE(ok);
    EXPECT_TRUE(start->FNotRegularArea);
    TNode* next = nullptr;
    start->GetNextNodeBranchRight(next)->GiveRightAreaPropertyAndSet(area, ok, count, true);
    EXPECT_FALSE(ok);
  }
}

TEST(Nodes, FaceWalkNeedsAConnectedBranch) {
  auto model = NewModel();
  TPolyLineElement* line = NewLine(*model, {{0, 0}, {5, 0}});
  auto node = Create<TNode>();
  TNodeBranch* b = node->AddLine(line, true);
  double area = 7;
  bool ok = true;
  int count = 0;
  b->GiveRightAreaPropertyAndSet(area, ok, count, false);
  EXPECT_FALSE(ok);
  EXPECT_EQ(area, 7.0);
}

TEST(Nodes, PruningFreesTheFirstNodeVisitedAndTheBranchAtTheOtherEnd) {
  auto model = NewModel();
  TPolyLineElement* line = NewLine(*model, {{0, 0}, {10, 0}});
  Graph g = BuildGraph(*model);
  ASSERT_EQ(g.nodes.size(), 2u);
  WeakRef<TNode> begin = g.NodeAt(0, 0);
  WeakRef<TNode> end = g.NodeAt(10, 0);
  ASSERT_EQ(begin->Branch(0)->GetNode(), end.get());
  auto prune = Create<TRemoveSingleLinesInQTree>();
  prune->SetInput(g.tree);
  prune->DoIt();
  // Nodes are taken from the last to the first: the end node went, and the
  // branch of the line at the begin node with it.
  EXPECT_TRUE(end.expired());
  ASSERT_FALSE(begin.expired());
  EXPECT_EQ(begin->GetBranchCount(), 0);
  EXPECT_EQ(model->IndexOf(line), 0);
  // Dropping the end lists leaves the lines to the model and the nodes.
  auto drop = Create<TDeleteDirectRelationsToLinesInQTree>();
  drop->SetInput(g.tree);
  drop->DoIt();
  EXPECT_EQ(g.tree->LineBegins(), nullptr);
  EXPECT_EQ(line->GetOwnersCount(), 2);  // the model and the begin node
  g.reader.reset();
  EXPECT_EQ(line->GetOwnersCount(), 1);
}

TEST(Walkers, LineSearchCollectsEachLineOnceAndAreaSearchSkipsHoles) {
  auto model = NewModel();
  TPolyLineElement* a = NewLine(*model, {{0, 0}, {10, 0}});
  TPolyLineElement* b = NewLine(*model, {{100, 100}, {110, 100}});
  auto* group = model->AddElement(Create<TOwnerEntity>());
  group->AddElement(a);  // listed twice
  TPolyLineElement* c = NewLine(*group, {{50, 50}, {60, 60}});
  a->SetIsDone(true);  // a stale mark from an earlier tool
  auto find = Create<THledacLinii>();
  find->SetInput(model.get());
  find->DoIt();
  TPolyLineString* all = find->NalezeneLinie();
  ASSERT_NE(all, nullptr);
  EXPECT_EQ(find->GetOutput(), all);
  EXPECT_EQ(all->ElementsCount(), 3);
  EXPECT_EQ(find->FPocetLinii, 4);
  auto window = Create<THledacLinii>();
  window->SetRect(45, 45, 200, 200);
  window->SetInput(model.get());
  window->DoIt();
  ASSERT_EQ(window->NalezeneLinie()->ElementsCount(), 2);
  EXPECT_GE(window->NalezeneLinie()->IndexOf(b), 0);
  EXPECT_GE(window->NalezeneLinie()->IndexOf(c), 0);

  auto areas = NewModel();
  auto outerOwned = Create<TAreaElement>();
  auto* outer = outerOwned.get();
  for (auto [x, y] : {std::pair{0.0, 0.0}, {0, 10}, {10, 10}, {10, 0}}) outer->AddXY(x, y);
  auto holeOwned = Create<TAreaElement>();
  auto* hole = holeOwned.get();
  for (auto [x, y] : {std::pair{2.0, 2.0}, {2, 4}, {4, 4}, {4, 2}}) hole->AddXY(x, y);
  outer->AddHole(hole);
  areas->AddElement(std::move(outerOwned));
  // The holes entity is no child of its area: a layer lists the hole itself.
  areas->AddElement(std::move(holeOwned));
  auto other = Create<TAreaElement>();
  for (auto [x, y] : {std::pair{20.0, 0.0}, {20, 10}, {30, 10}}) other->AddXY(x, y);
  areas->AddElement(std::move(other));
  for (bool holes : {false, true}) {
    auto search = Create<THledacPloch>();
    search->FIncludeHoles = holes;
    search->SetInput(areas.get());
    search->DoIt();
    ASSERT_NE(search->AreaString(), nullptr);
    EXPECT_EQ(search->AreaString()->ElementsCount(), holes ? 3 : 2);
    EXPECT_EQ(search->AreaString()->IndexOf(hole) >= 0, holes);
  }
}

// Two lines through a node where only they meet become one; the cases
// cover both directions of both lines.
TEST(Nodes, PseudoNodeJoinsTheTwoLinesInEveryDirection) {
  const std::vector<TDoubleCoord> left{{0, 0}, {5, 1}, {10, 0}};
  const std::vector<TDoubleCoord> right{{10, 0}, {20, 5}, {30, 0}};
  for (int mask = 0; mask < 4; ++mask) {
    SCOPED_TRACE(mask);
    auto model = NewModel();
    auto l = left;
    auto r = right;
    if (mask & 1) std::reverse(l.begin(), l.end());
    if (mask & 2) std::reverse(r.begin(), r.end());
    WeakRef<TPolyLineElement> a = NewLine(*model, l);
    WeakRef<TPolyLineElement> b = NewLine(*model, r);
    Graph g = BuildGraph(*model, true);
    ASSERT_EQ(g.nodes.size(), 2u);
    ASSERT_EQ(model->ElementsCount(), 1);
    EXPECT_TRUE(a.expired() != b.expired());
    auto* joined = dynamic_cast<TPolyLineElement*>(model->Get(0));
    ASSERT_EQ(joined->GetCoordsCount(), 5);
    std::vector<TDoubleCoord> got;
    for (int i = 0; i < 5; ++i) got.push_back(joined->GetOrientedCoord(i, true));
    std::vector<TDoubleCoord> want{{0, 0}, {5, 1}, {10, 0}, {20, 5}, {30, 0}};
    if (got.front().X != 0) std::reverse(want.begin(), want.end());
    for (int i = 0; i < 5; ++i) {
      EXPECT_EQ(got[static_cast<size_t>(i)].X, want[static_cast<size_t>(i)].X) << i;
      EXPECT_EQ(got[static_cast<size_t>(i)].Y, want[static_cast<size_t>(i)].Y) << i;
    }
    EXPECT_DOUBLE_EQ(joined->MaxX(), 30.0);
    EXPECT_DOUBLE_EQ(joined->MaxY(), 5.0);
    // The two end nodes now lead to each other through the joined line.
    TNode* n0 = g.NodeAt(0, 0);
    TNode* n30 = g.NodeAt(30, 0);
    ASSERT_NE(n0, nullptr);
    ASSERT_NE(n30, nullptr);
    ASSERT_EQ(n0->GetBranchCount(), 1);
    ASSERT_EQ(n30->GetBranchCount(), 1);
    EXPECT_EQ(n0->Branch(0)->GetLine(), joined);
    EXPECT_EQ(n30->Branch(0)->GetLine(), joined);
    EXPECT_EQ(n0->Branch(0)->GetNode(), n30);
    EXPECT_EQ(n30->Branch(0)->GetNode(), n0);
    EXPECT_NE(n0->Branch(0)->FLineBegin, n30->Branch(0)->FLineBegin);
  }
}

TEST(Nodes, PseudoNodeIsKeptWhenTheLinesMustNotJoin) {
  struct Case {
    const char* name;
    int16_t kindA, kindB;
    bool joinDifferent;
    int maxCoords;
    bool joined;
  };
  const Case cases[] = {{"same kind", 3, 3, false, 0, true},
                        {"other kind", 3, 4, false, 0, false},
                        {"other kind allowed", 3, 4, true, 0, true},
                        {"too many vertices", 3, 3, false, 4, false},
                        {"just enough vertices", 3, 3, false, 5, true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto model = NewModel();
    for (auto [pts, kind] : {std::pair{std::vector<TDoubleCoord>{{0, 0}, {5, 1}, {10, 0}}, c.kindA},
                             {std::vector<TDoubleCoord>{{10, 0}, {20, 5}, {30, 0}}, c.kindB}}) {
      auto objectOwned = Create<TTopolLineElement>();
      auto* object = objectOwned.get();
      object->FDruh = kind;
      object->FCislo = 7;
      auto* shape = Create<TPolyLineElement>().release();
      for (const TDoubleCoord& p : pts) shape->AddXY(p.X, p.Y);
      shape->RecalculateRect();
      object->SetGeometry(shape);
      model->AddElement(std::move(objectOwned));
    }
    Graph g = BuildGraph(*model, true, c.joinDifferent, c.maxCoords);
    EXPECT_EQ(g.nodes.size(), c.joined ? 2u : 3u);
    TNode* middle = g.NodeAt(10, 0);
    EXPECT_EQ(middle == nullptr, c.joined);
    if (middle != nullptr) {
      // Kept and connected like any other node.
      ASSERT_EQ(middle->GetBranchCount(), 2);
      EXPECT_EQ(middle->Branch(0)->GetNode(), g.NodeAt(30, 0));
      EXPECT_EQ(middle->Branch(1)->GetNode(), g.NodeAt(0, 0));
    }
  }
}

// A street grid with dangling stubs: every node's degree is the number of
// line ends at its point, branches are in angle order and each branch leads
// to the node at its line's other end.
TEST(Nodes, GridOfLinesGivesThePlanarGraph) {
  test::WorldScope world;
  auto model = NewModel();
  std::mt19937 rng(11);
  std::uniform_real_distribution<double> wobble(-3, 3);
  std::map<std::pair<int, int>, int> degree;
  const int n = 30;
  auto corner = [](int i, int j) {
    return TDoubleCoord{-700000.0 + i * 97.0, -1100000.0 + j * 89.0};
  };
  auto add = [&](int i0, int j0, int i1, int j1) {
    const TDoubleCoord a = corner(i0, j0);
    const TDoubleCoord b = corner(i1, j1);
    const TDoubleCoord mid{(a.X + b.X) / 2 + wobble(rng), (a.Y + b.Y) / 2 + wobble(rng)};
    NewLine(*model, {a, mid, b});
    ++degree[{i0, j0}];
    ++degree[{i1, j1}];
  };
  for (int i = 0; i < n; ++i)
    for (int j = 0; j < n; ++j) {
      if (i + 1 < n) add(i, j, i + 1, j);
      if (j + 1 < n && (i + j) % 7 != 0) add(i, j, i, j + 1);
    }
  Graph g = BuildGraph(*model);
  EXPECT_EQ(g.nodes.size(), degree.size());
  for (auto [key, d] : degree) {
    const TDoubleCoord p = corner(key.first, key.second);
    TNode* node = g.NodeAt(p.X, p.Y);
    ASSERT_NE(node, nullptr);
    ASSERT_EQ(node->GetBranchCount(), d);
    for (int k = 0; k < d; ++k) {
      TNodeBranch* b = node->Branch(k);
      if (k > 0) {
        EXPECT_LT(node->Branch(k - 1)->GetAngle(), b->GetAngle());
      }
      TNode* far = b->GetNode();
      ASSERT_NE(far, nullptr);
      const TDoubleCoord e = b->GetLine()->GetOrientedCoord(0, !b->FLineBegin);
      EXPECT_EQ(far->GetX(), e.X);
      EXPECT_EQ(far->GetY(), e.Y);
    }
  }
  EXPECT_GT(g.tree->GetCount(), 0);
  EXPECT_FALSE(g.tree->FIsLast);
}

}  // namespace
}  // namespace velmo
