#include "topology/QTree.h"

#include "persistence/ModelFile.h"

#include "QTreeTestSupport.h"
#include "TestSupport.h"
#include "TopologyTestSupport.h"

#include <gtest/gtest.h>

#include <random>
#include <set>
#include <vector>

namespace velmo {
namespace {

using test::ExpectQueryBetweenBounds;
using test::NewLine;

TEST(QTree, SquareFromRectangleAndItsEdges) {
  auto tree = Create<TRectEntityQTree>();
  ASSERT_TRUE(tree->SetForRectangle(0.5, 0.5, 10, 3));
  EXPECT_EQ(tree->GetQXMin(), 0);
  EXPECT_EQ(tree->GetQYMin(), 0);
  EXPECT_EQ(tree->FQWidth, 16);
  EXPECT_DOUBLE_EQ(tree->MaxX(), 16.0);
  EXPECT_DOUBLE_EQ(tree->MaxY(), 16.0);
  // Lower and left edges belong to the neighbour, upper and right to us.
  EXPECT_FALSE(tree->XYIsIn(0, 5));
  EXPECT_FALSE(tree->XYIsIn(5, 0));
  EXPECT_TRUE(tree->XYIsIn(16, 5));
  EXPECT_TRUE(tree->XYIsIn(5, 16));
  EXPECT_TRUE(tree->IsOverRectangle({16, 16, 20, 20}));
  EXPECT_FALSE(tree->IsOverRectangle({16.01, 0, 20, 20}));
  // The published properties read the same square.
  EXPECT_EQ(tree->GetPropertyStringByName("QWidth"), QStringLiteral("16"));
  EXPECT_EQ(tree->GetPropertyStringByName("IsLeaf"), QStringLiteral("True"));
}

TEST(QTree, LeafSplitsPastCapacityAndCountsCrossingElementsPerLeaf) {
  auto model = Create<TOwnerEntity>();
  auto tree = Create<TRectEntityQTree>();
  tree->SetQWidth(64);
  // A diagonal across the centre lies in all four quarters; a short line in
  // the lower-right quarter only in that one.
  TPolyLineElement* across = NewLine(*model, {{1, 1}, {63, 63}, {1, 63}});
  tree->Add(across);
  for (int i = 0; i < 63; ++i)
    tree->Add(NewLine(*model, {{40, 1.0 + i * 0.2}, {41, 1.5 + i * 0.2}}));
  ASSERT_TRUE(tree->IsLeaf());
  EXPECT_EQ(tree->GetElements_Count(), 64);
  tree->Add(NewLine(*model, {{40, 20}, {41, 21}}));  // the 65th
  ASSERT_FALSE(tree->IsLeaf());
  ASSERT_EQ(tree->ElementsCount(), 4);
  for (int k = 0; k < 4; ++k) {
    TQTree* cell = tree->SubCell(k);
    ASSERT_NE(cell, nullptr) << k;
    EXPECT_EQ(cell->FQWidth, 32);
    EXPECT_EQ(cell->FLevel, 1);
    EXPECT_TRUE(cell->IsLeaf());
    EXPECT_GE(cell->IndexOf(across), 0) << k;
  }
  // The lower-right cell got the 64 short lines and was not split further.
  EXPECT_EQ(tree->SubCell(1)->ElementsCount(), 65);
  EXPECT_EQ(tree->GetElements_Count(), 65 + 3);
  EXPECT_EQ(tree->GetLeavesCount(), 4);
  // The next one splits that cell.
  tree->Add(NewLine(*model, {{40, 22}, {41, 23}}));
  EXPECT_EQ(tree->GetLeavesCount(), 7);
}

TEST(QTree, LeafOfWidthOneNeverSplitsAndElementsAtOnePointStopAtIt) {
  auto model = Create<TOwnerEntity>();
  auto one = Create<TRectEntityQTree>();
  one->SetQWidth(1);
  for (int i = 0; i < 500; ++i) one->Add(NewLine(*model, {{0.5, 0.5}, {0.6, 0.6}}));
  EXPECT_TRUE(one->IsLeaf());
  EXPECT_EQ(one->ElementsCount(), 500);
  // A thousand lines at one spot split a 1024 m tree only down to 1 m cells.
  auto tree = Create<TRectEntityQTree>();
  tree->SetQWidth(1024);
  for (int i = 0; i < 1000; ++i) tree->Add(NewLine(*model, {{100.25, 100.25}, {100.5, 100.5}}));
  TQTreeWalker walker;
  int found = 0;
  for (TElement* e = walker.GetFirstElementForRectangle(tree.get(), 100.3, 100.3, 100.3, 100.3, 0);
       e != nullptr; e = walker.GetNextElement())
    ++found;
  EXPECT_EQ(found, 1000);
  EXPECT_LE(tree->GetLeavesCount(), 4 * 10 + 1);
}

TEST(QTree, ExtendWestKeepsTheOldCellsBelowTheNewRoot) {
  auto model = Create<TOwnerEntity>();
  auto tree = Create<TRectEntityQTree>();
  tree->SetQWidth(1024);
  std::mt19937 rng(5);
  std::uniform_real_distribution<double> at(1, 1000);
  std::vector<TPolyLineElement*> lines;
  for (int i = 0; i < 300; ++i) {
    const double x = at(rng);
    const double y = at(rng);
    lines.push_back(NewLine(*model, {{x, y}, {x + 10, y + 5}}));
    tree->Extend(lines.back());
  }
  ASSERT_FALSE(tree->IsLeaf());
  std::vector<TElement*> oldCells(tree->Elements().begin(), tree->Elements().end());
  const int oldCount = tree->GetElements_Count();

  TPolyLineElement* west = NewLine(*model, {{-5000, 10}, {-4990, 20}});
  tree->Extend(west);
  // Whole multiples of the old width, the width doubled as often as needed.
  EXPECT_EQ(tree->GetQXMin() % 1024, 0);
  EXPECT_LE(tree->GetQXMin(), -5000);
  EXPECT_EQ(tree->GetQYMin() % 1024, 0);
  EXPECT_GE(tree->FQWidth, 8192);
  EXPECT_EQ(tree->FQWidth & (tree->FQWidth - 1), 0);
  EXPECT_TRUE(tree->RectangleIsIn({-5000, 0, 1024, 1024}));
  // The old children hang unchanged under the cell of the old square.
  TQTree* cell = tree.get();
  while (cell->FQWidth > 1024) {
    TQTree* next = nullptr;
    for (int k = 0; k < 4; ++k) {
      TQTree* sub = cell->SubCell(k);
      ASSERT_NE(sub, nullptr);
      if (sub->IsIn(0, 0, 1024)) next = sub;
    }
    ASSERT_NE(next, nullptr);
    cell = next;
  }
  EXPECT_EQ(cell->GetQXMin(), 0);
  EXPECT_EQ(cell->GetQYMin(), 0);
  EXPECT_EQ(std::vector<TElement*>(cell->Elements().begin(), cell->Elements().end()), oldCells);
  EXPECT_EQ(tree->GetElements_Count(), oldCount + 1);
  ExpectQueryBetweenBounds(*tree, *model, {-6000, -100, 1100, 1100}, 0.0);
}

TEST(QTree, ExtendOfALeafRootTakesTheNewSquareWithItsElements) {
  auto model = Create<TOwnerEntity>();
  auto tree = Create<TRectEntityQTree>();
  TPolyLineElement* a = NewLine(*model, {{10, 10}, {20, 20}});
  tree->Extend(a);
  TPolyLineElement* b = NewLine(*model, {{-300, 500}, {-290, 510}});
  tree->Extend(b);
  EXPECT_TRUE(tree->IsLeaf());
  EXPECT_TRUE(tree->RectangleIsIn({-300, 10, 20, 510}));
  EXPECT_EQ(tree->ElementsCount(), 2);
}

TEST(QTree, QueriesLieBetweenSegmentBoxesAndElementBoxesOnRandomLines) {
  auto model = Create<TOwnerEntity>();
  auto tree = Create<TRectEntityQTree>();
  std::mt19937 rng(42);
  std::uniform_real_distribution<double> at(-760000, -750000);
  std::uniform_real_distribution<double> step(-60, 60);
  std::uniform_int_distribution<int> vertices(2, 12);
  for (int i = 0; i < 3000; ++i) {
    std::vector<TDoubleCoord> pts{{at(rng), at(rng) - 300000}};
    const int n = vertices(rng);
    for (int k = 1; k < n; ++k) pts.push_back({pts.back().X + step(rng), pts.back().Y + step(rng)});
    tree->Extend(NewLine(*model, pts));
  }
  EXPECT_GT(tree->GetLeavesCount(), 40);
  std::uniform_real_distribution<double> size(0, 400);
  for (int q = 0; q < 300; ++q) {
    const double x = at(rng);
    const double y = at(rng) - 300000;
    ExpectQueryBetweenBounds(*tree, *model, {x, y, x + size(rng), y + size(rng)}, 5.0);
    ExpectQueryBetweenBounds(*tree, *model, {x, y, x, y}, 5.0);
  }
  // The whole tree and a window around it answer every line.
  ExpectQueryBetweenBounds(*tree, *model, {-770000, -1070000, -740000, -1040000}, 0.0);
}

// Leaves keep the boxes their elements were indexed by; lines destroyed
// behind the tree's back or unlinked from their model must not mislead a
// query.
TEST(QTree, QueriesStayRightWhenLeavesChangeUnderTheTree) {
  auto model = Create<TOwnerEntity>();
  auto tree = Create<TRectEntityQTree>();
  tree->SetQWidth(1024);
  tree->FMaxLeafCount = 8;
  std::mt19937 rng(17);
  std::uniform_real_distribution<double> at(10, 1000);
  for (int i = 0; i < 400; ++i) {
    const double x = at(rng);
    const double y = at(rng);
    tree->Add(NewLine(*model, {{x, y}, {x + 9, y + 4}, {x + 3, y + 11}}));
  }
  // Every third line destroyed: it leaves every leaf behind the tree's back.
  for (int i = model->ElementsCount() - 1; i >= 0; i -= 3) DestroyElement(model->Get(i));
  // One freed by the model only: the tree keeps it and still answers it.
  TElement* kept = model->Get(1);
  model->FreeElement(kept);
  ASSERT_GT(kept->HolderCount(), 0);
  model->AddElement(kept);
  for (int q = 0; q < 100; ++q) {
    const double x = at(rng);
    const double y = at(rng);
    ExpectQueryBetweenBounds(*tree, *model, {x, y, x + 60, y + 60}, 2.0);
  }
  // The walk one step at a time goes back up after each sub-cell and ends.
  TQTreeWalker walker;
  ASSERT_NE(walker.GetFirstElementForRectangle(tree.get(), 0, 0, 1024, 1024, 0), nullptr);
  int steps = 0;
  while (walker.FActualQTree != nullptr && steps < 100000) {
    walker.Step();
    ++steps;
  }
  EXPECT_LT(steps, 100000);
  EXPECT_GT(steps, tree->GetLeavesCount());
}

// A walker that decides the descent itself walks the cells, never a
// tree's query index: the reference for the plain walker.
class CellWalker : public TQTreeWalker {
 public:
  bool QGoInside(TQTree* cell) override { return TQTreeWalker::QGoInside(cell); }
};

std::vector<TElement*> Walk(TQTreeWalker& walker, TQTree& tree, const TDoubleRect& q, double t) {
  std::vector<TElement*> out;
  for (TElement* e = walker.GetFirstElementForRectangle(&tree, q.MinX, q.MinY, q.MaxX, q.MaxY, t);
       e != nullptr && out.size() < 100000; e = walker.GetNextElement())
    out.push_back(e);
  return out;
}

TEST(QTree, RepeatedQueriesAnswerAsTheCellsDoThroughEveryChange) {
  auto model = Create<TOwnerEntity>();
  auto tree = Create<TRectEntityQTree>();
  tree->SetQWidth(1024);
  tree->FMaxLeafCount = 8;
  std::mt19937 rng(29);
  std::uniform_real_distribution<double> at(10, 1000);
  std::uniform_real_distribution<double> reach(1, 150);
  auto addLines = [&](int n) {
    for (int i = 0; i < n; ++i) {
      const double x = at(rng);
      const double y = at(rng);
      tree->Add(NewLine(*model, {{x, y}, {x + reach(rng), y + 4}, {x + 3, y + reach(rng)}}));
    }
  };
  // Windows, points and a query beyond the tree; the plain walker's answers
  // (its index is built after the first few dozen) equal the cells' own, in
  // order and with repeats, and lie between the brute-force bounds.
  auto check = [&] {
    TQTreeWalker plain;
    CellWalker cells;
    for (int q = 0; q < 120; ++q) {
      const double x = at(rng);
      const double y = at(rng);
      const double side = q % 3 == 0 ? 0.0 : reach(rng);
      const TDoubleRect r =
          q == 7 ? TDoubleRect{-900, -900, -800, -800} : TDoubleRect{x, y, x + side, y + side};
      const double t = q % 2 == 0 ? 5.0 : 0.0;
      ASSERT_EQ(Walk(plain, *tree, r, t), Walk(cells, *tree, r, t)) << "query " << q;
      ExpectQueryBetweenBounds(*tree, *model, r, t);
    }
  };
  addLines(400);
  check();
  // Lines destroyed while the index stands leave it with their leaves.
  for (int i = model->ElementsCount() - 1; i >= 0; i -= 3) DestroyElement(model->Get(i));
  check();
  // New lines split leaves.
  addLines(300);
  check();
  // A walk stepped by hand after the first answer goes on over the cells.
  TQTreeWalker walker;
  ASSERT_NE(walker.GetFirstElementForRectangle(tree.get(), 0, 0, 1024, 1024, 0), nullptr);
  int steps = 0;
  while (walker.FActualQTree != nullptr && steps < 100000) {
    walker.Step();
    ++steps;
  }
  EXPECT_LT(steps, 100000);
  // Emptied, the tree answers nothing.
  tree->Empty();
  TQTreeWalker plain;
  for (int q = 0; q < 40; ++q)
    EXPECT_EQ(plain.GetFirstElementForRectangle(tree.get(), 0, 0, 1024, 1024, 5), nullptr);
}

TEST(QTree, ToleranceWidensTheQueryOnEverySide) {
  auto model = Create<TOwnerEntity>();
  auto tree = Create<TRectEntityQTree>();
  tree->SetQWidth(256);
  TPolyLineElement* near = NewLine(*model, {{104.9, 50}, {120, 50}});  // 4.9 m right
  TPolyLineElement* far = NewLine(*model, {{50, 105.1}, {50, 130}});   // 5.1 m above
  tree->Add(near);
  tree->Add(far);
  TQTreeWalker walker;
  std::set<TElement*> found;
  for (TElement* e = walker.GetFirstElementForRectangle(tree.get(), 0, 0, 100, 100, 5); e;
       e = walker.GetNextElement())
    found.insert(e);
  EXPECT_EQ(found, std::set<TElement*>{near});
  // Missing the root altogether answers nothing at once.
  EXPECT_EQ(walker.GetFirstElementForRectangle(tree.get(), 300, 300, 400, 400, 5), nullptr);
}

TEST(QTree, FindByPointDescendsToTheLeafUnderThePoint) {
  test::WorldScope world;
  auto model = Create<TOwnerEntity>();
  for (int i = 0; i < 200; ++i) NewLine(*model, {{i * 5.0, 0.0}, {i * 5.0 + 1, 900.0}});
  auto add = Create<TAddEntityToQTree>();
  add->SetInput(model.get());
  add->DoIt();
  auto* tree = dynamic_cast<TRectEntityQTree*>(add->GetOutput());
  ASSERT_NE(tree, nullptr);
  EXPECT_EQ(tree->GetName(), QStringLiteral("REQT"));
  EXPECT_FALSE(tree->IsLeaf());
  auto find = Create<TFindRectEntityInQTreeByXY>();
  find->SetInput(tree);
  find->FX = 500.6;
  find->FY = 450;
  find->FTolerance = 0.2;
  find->DoIt();
  auto* hit = dynamic_cast<TPolyLineElement*>(find->GetOutput());
  ASSERT_NE(hit, nullptr);
  EXPECT_TRUE(hit->IsHitByXY(500.6, 450, 0.2));
  find->FX = 502.5;  // between two lines
  find->DoIt();
  EXPECT_EQ(find->GetOutput(), nullptr);
}

TEST(QTree, EmptyingAndFreeingUnlinkButNeverFreeTheModelsElements) {
  auto model = Create<TOwnerEntity>();
  auto tree = Create<TRectEntityQTree>();
  tree->SetQWidth(128);
  tree->FMaxLeafCount = 4;
  std::vector<WeakRef<TPolyLineElement>> lines;
  for (int i = 0; i < 40; ++i) {
    lines.emplace_back(NewLine(*model, {{1.0 + i * 3, 1}, {1.0 + i * 3, 127}}));
    tree->Add(lines.back());
  }
  // An element only the tree holds goes with it.
  auto* own = Create<TPolyLineElement>().release();
  own->AddXY(3, 3);
  own->AddXY(4, 4);
  WeakRef<TPolyLineElement> ownRef(own);
  tree->Add(own);
  ASSERT_GT(tree->GetLeavesCount(), 4);
  const int leaves = tree->GetLeavesCount();
  tree->Empty();
  EXPECT_EQ(tree->GetElements_Count(), 0);
  EXPECT_EQ(tree->GetLeavesCount(), leaves);
  EXPECT_TRUE(ownRef.expired());
  for (auto& l : lines) {
    ASSERT_FALSE(l.expired());
    EXPECT_EQ(l->GetOwnersCount(), 1);
  }
  for (auto& l : lines) tree->Add(l);
  tree.reset();
  for (auto& l : lines) {
    ASSERT_FALSE(l.expired());
    EXPECT_EQ(l->GetOwnersCount(), 1);
  }
  EXPECT_EQ(model->ElementsCount(), 40);
}

// A tree read from a file may list anything anywhere: cells at the wrong
// place, a cell inside itself, its own root. Walks end, emptying and freeing
// leave the model's lines alone.
TEST(QTree, TreeFromAHostileFileWalksEmptiesAndFreesSafely) {
  auto root = Create<TOwnerEntity>();
  auto* model = root->AddElement(Create<TOwnerEntity>(QStringLiteral("MODEL")));
  auto* tree = root->AddElement(Create<TRectEntityQTree>());
  tree->SetQWidth(256);
  tree->FMaxLeafCount = 2;
  for (int i = 0; i < 20; ++i) tree->Add(NewLine(*model, {{5.0 + i * 12, 7}, {5.0 + i * 12, 250}}));
  ASSERT_FALSE(tree->IsLeaf());
  // Damage: a leaf lists the root, an inner cell lists itself, a cell of the
  // wrong width sits in a quadrant.
  TQTree* inner = tree->SubCell(0);
  ASSERT_NE(inner, nullptr);
  inner->AddElement(inner);
  inner->AddElement(tree);
  auto bogusOwned = Create<TRectEntityQTree>();
  auto* bogus = bogusOwned.get();
  bogus->SetQWidth(5000);
  bogus->AddElement(model->Get(0));
  tree->InsertElement(2, std::move(bogusOwned));

  const QByteArray bytes = SaveModelBytes(root.get());
  ASSERT_FALSE(bytes.isEmpty());
  // Lists holding each other in memory would never be freed: undo the
  // damage here, the file keeps it.
  inner->RemoveElement(tree);
  inner->RemoveElement(inner);
  ModelLoadResult loaded = LoadModelBytes(bytes);
  ASSERT_TRUE(loaded.ok()) << describeLoadError(loaded).toStdString();
  auto* loadedRoot = dynamic_cast<TEntity*>(loaded.root.get());
  ASSERT_NE(loadedRoot, nullptr);
  auto* loadedModel = dynamic_cast<TEntity*>(loadedRoot->FindElementName("MODEL"));
  TRectEntityQTree* loadedTree = nullptr;
  for (TElement* e : loadedRoot->Elements())
    if (auto* t = dynamic_cast<TRectEntityQTree*>(e)) loadedTree = t;
  ASSERT_NE(loadedModel, nullptr);
  ASSERT_NE(loadedTree, nullptr);
  ASSERT_EQ(loadedModel->ElementsCount(), 20);
  EXPECT_EQ(loadedTree->FQWidth, 256);

  TQTreeWalker walker;
  std::set<TElement*> found;
  int steps = 0;
  for (TElement* e = walker.GetFirstElementForRectangle(loadedTree, 0, 0, 256, 256, 1);
       e != nullptr && steps < 100000; e = walker.GetNextElement(), ++steps)
    found.insert(e);
  EXPECT_LT(steps, 100000);
  EXPECT_GE(found.size(), 19u);
  // Asked again and again, the loaded tree answers as its cells do.
  CellWalker cells;
  const std::vector<TElement*> expected = Walk(cells, *loadedTree, {0, 0, 256, 256}, 1);
  for (int q = 0; q < 40; ++q) EXPECT_EQ(Walk(walker, *loadedTree, {0, 0, 256, 256}, 1), expected);
  std::vector<WeakRef<TElement>> lines(loadedModel->Elements().begin(),
                                       loadedModel->Elements().end());
  loadedTree->Empty();
  loadedRoot->FreeElement(loadedTree);
  for (auto& l : lines) EXPECT_FALSE(l.expired());
  EXPECT_EQ(loadedModel->ElementsCount(), 20);
  loaded.reset();
  for (auto& l : lines) EXPECT_TRUE(l.expired());
}

TEST(QTree, ExtendBeyondThirtyTwoBitCornersFailsWithItsMessage) {
  auto model = Create<TOwnerEntity>();
  auto tree = Create<TRectEntityQTree>();
  tree->Extend(NewLine(*model, {{0, 0}, {10, 10}}));
  const int32_t width = tree->FQWidth;
  const int32_t x = tree->GetQXMin();
  TPolyLineElement* far = NewLine(*model, {{-4e9, 0}, {-4e9 + 1, 1}});
  try {
    tree->Extend(far);
    FAIL() << "no error";
  } catch (const std::runtime_error& e) {
    EXPECT_EQ(QString::fromUtf8(e.what()), QStringLiteral("Chyba při rozšiřování QTree"));
  }
  EXPECT_EQ(tree->FQWidth, width);
  EXPECT_EQ(tree->GetQXMin(), x);
  EXPECT_EQ(tree->GetElements_Count(), 1);
}

TEST(BegEndCell, SplitsAtTheTwoHundredFiftySeventhEndAndRoutesCentreLinesUpRight) {
  auto model = Create<TOwnerEntity>();
  auto cell = Create<TSpaceLineBegEndCell>();
  cell->SetByDoubleRect({0, 0, 100, 100});
  std::mt19937 rng(3);
  std::uniform_real_distribution<double> at(1, 99);
  for (int i = 0; i < 128; ++i) {
    TPolyLineElement* l = NewLine(*model, {{at(rng), at(rng)}, {at(rng), at(rng)}});
    ASSERT_TRUE(cell->AddLine(l, true));
    ASSERT_TRUE(cell->AddLine(l, false));
  }
  EXPECT_TRUE(cell->FIsLast);
  EXPECT_EQ(cell->GetCount(), 256);
  TPolyLineElement* centre = NewLine(*model, {{50, 50}, {80, 10}});
  ASSERT_TRUE(cell->AddLine(centre, true));
  EXPECT_FALSE(cell->FIsLast);
  EXPECT_EQ(cell->GetCount(), 257);
  EXPECT_EQ(cell->LineBegins(), nullptr);
  EXPECT_EQ(cell->LineEnds(), nullptr);
  auto* upRight = dynamic_cast<TSpaceLineBegEndCell*>(cell->RUQ());
  ASSERT_NE(upRight, nullptr);
  EXPECT_EQ(upRight->GetName(), QStringLiteral("PRAVY HORNI"));
  ASSERT_NE(upRight->LineBegins(), nullptr);
  EXPECT_GE(upRight->LineBegins()->IndexOf(centre), 0);
  QStringList names;
  for (TElement* e : cell->Elements()) names << e->GetName();
  EXPECT_EQ(names, (QStringList{"LEVY DOLNI", "LEVY HORNI", "PRAVY DOLNI", "PRAVY HORNI"}));
  // Every end went to the quarter holding its point.
  for (TSpaceRect* q : {cell->LBQ(), cell->LUQ(), cell->RBQ(), cell->RUQ()}) {
    auto* leaf = dynamic_cast<TSpaceLineBegEndCell*>(q);
    for (bool begins : {true, false}) {
      TPolyLineString* list = begins ? leaf->LineBegins() : leaf->LineEnds();
      if (list == nullptr) continue;
      for (TElement* e : list->Elements()) {
        const TDoubleCoord p = static_cast<TPolyLineElement*>(e)->GetOrientedCoord(0, begins);
        EXPECT_EQ(cell->ChildFor(p.X, p.Y), q);
      }
    }
  }
  // The model still owns every line once; the cells only list them.
  EXPECT_EQ(centre->GetOwnersCount(), 2);
  cell.reset();
  EXPECT_EQ(centre->GetOwnersCount(), 1);
}

TEST(BegEndCell, ManyEndsAtOnePointStopSplittingAtTheSmallestCell) {
  auto model = Create<TOwnerEntity>();
  auto cell = Create<TSpaceLineBegEndCell>();
  cell->SetByDoubleRect({-1000, -1000, 1000, 1000});
  for (int i = 0; i < 2000; ++i) {
    TPolyLineElement* l = NewLine(*model, {{12.5, 12.5}, {12.5 + i, 40}});
    ASSERT_TRUE(cell->AddLine(l, true));
  }
  EXPECT_EQ(cell->GetCount(), 2000);
  test::CapturedMessages messages;
  auto* empty = model->AddElement(Create<TPolyLineElement>());
  EXPECT_FALSE(cell->AddLine(empty, true));
  EXPECT_EQ(messages.texts(),
            std::vector<QString>{QStringLiteral("Error: TSpaceLineBegEndCell.AddLine")});
  EXPECT_EQ(cell->GetCount(), 2000);
}

}  // namespace
}  // namespace velmo
