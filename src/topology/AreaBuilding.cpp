/*
 * Builds polygon areas from lines in two stages. TClearLines extracts the input's lines, plus
 * optional fixed lines, and joins them within a snap distance. TAreasFromClearLines loads the
 * lines into a quadtree, creates and connects nodes, prunes single lines, then has
 * TCreateAreasForQTree run TCreateAreaForBranch on each unvisited branch of each leaf to trace a
 * closed face. TSubAreasLinear sorts the faces by absolute area, attaches each outline to the
 * smallest larger non-outline area that encloses it, and drops the outlines; label points are
 * placed last. Each step releases its previous run's result through FreeElement before registering
 * a new one with AddElement.
 */
#include "topology/AreaBuilding.h"

#include "framework/ClassBuilder.h"
#include "geometry/LabelPlacer.h"
#include "platform/Services.h"
#include "topology/ClassCast.h"

#include <algorithm>
#include <cmath>
#include <stdexcept>

namespace velmo {

namespace {

// Above this many children a step shows progress; smaller inputs run without it.
constexpr int kProgressChildren = 100;

}  // namespace

// ---- TClearLines ---------------------------------------------------------------------------

void TClearLines::SetSnapDistance(double v) {
  // Zero, negative, NaN or infinite distances fall back to kDefaultSnapDistance; for example, 0 or
  // -3 both give the default.
  FSnapDistance = (v > 0 && std::isfinite(v)) ? v : kDefaultSnapDistance;
}

void TClearLines::DoIt() {
  auto* input = ClassCast<TRectEntity>(GetInput());
  if (input == nullptr) return;
  // Passing the field through the setter again sanitises a value stored in FSnapDistance directly,
  // before it is copied into the join tool's field.
  SetSnapDistance(FSnapDistance);
  auto all = Create<TPolyLineString>();
  Owned<TPolyLineString> fixed;
  try {
    TEntity* fixedLines = GetFixedLines();
    // Fixed lines are extracted only from a non-empty entity; otherwise fixed stays null and the
    // join gets no fixed lines.
    if (fixedLines != nullptr && fixedLines->ElementsCount() > 0) {
      fixed = Create<TPolyLineString>();
      auto finder = Create<THledacLinii>(QStringLiteral("Extrakce Geom. linií FIX"));
      finder->SetInput(fixedLines);
      finder->SetOutput(fixed.get());
      finder->DoIt();
    }
    auto finder = Create<THledacLinii>(QStringLiteral("Extrakce Geom. linií"));
    finder->GaugeSetModulo(10);
    finder->SetInput(input);
    finder->SetOutput(all.get());
    finder->DoIt();
  } catch (const std::exception&) {
    ShowMessage(QStringLiteral("Chyba při hledání linií"));
    // An extraction failure leaves this tool without an output.
    return;
  }
  try {
    auto join = Create<TJoinLines>();
    join->SetFixedLines(fixed.get());
    join->FSnapDistance = FSnapDistance;
    join->FCompareOnlyDifferentSource = false;
    join->FSelfTest = FSelfTest;
    join->FOnlyEnds = FOnlyEnds;
    join->SetInput(all.get());
    join->DoIt();
  } catch (const std::exception&) {
    // A join failure is only reported: the output below is still set.
    ShowMessage(QStringLiteral("Chyba při spojování linií"));
  }
  // The output is the input entity itself, not the extracted line string.
  SetOutput(input);
}

// ---- TCreateAreaForBranch
// ------------------------------------------------------------------------

void TCreateAreaForBranch::DoIt() {
  // The output and the previous run's area are released first, so every early return below leaves
  // no output and FArea null.
  SetOutput(nullptr);
  if (TPolyLineAreaElement* old = FArea.get()) FreeElement(old);
  FArea = nullptr;
  auto* b0 = ClassCast<TNodeBranch>(GetInput());
  // Only a branch with a line and a node, no area on its right and no irregular mark can start a
  // face.
  if (b0 == nullptr || b0->GetLine() == nullptr || b0->GetNode() == nullptr ||
      b0->GetRightArea() != nullptr || b0->FNotRegularArea)
    return;
  double value = 0;
  bool ok = false;
  int count = 0;
  // value receives the signed area and count the number of lines; they are checked against
  // kMinArea and kMaxLines next.
  b0->GiveRightAreaPropertyAndSet(value, ok, count, true);
  // The marks stay on a face that failed, so it is not tried again from
  // another of its branches.
  if (!ok || count >= kMaxLines || !(std::abs(value) > kMinArea)) return;
  // The sign decides the kind: -12.5 makes an outline element flagged as a hole, while 12.5 makes
  // a regular face.
  const bool outline = value < 0;
  // An outline is no face: its branches keep their marks instead of a link
  // to it, so they are neither walked again nor lead to a hole.
  if (!outline) b0->FNotRegularArea = false;
  // The walk below takes the same steps as the one that summed the value.
  TNode* next = nullptr;
  TNodeBranch* b = b0->GetNextNodeBranchRight(next);
  // A branch with no successor cannot close a face.
  if (b == nullptr) return;
  auto area = Create<TPolyLineAreaElement>();
  area->AddPolyLine(b0->GetLine(), b0->FLineBegin);
  std::vector<TNodeBranch*> linked;
  if (outline) {
    area->FIsHole = true;
  } else {
    b0->SetRightArea(area.get());
    linked.push_back(b0);
  }
  // added counts the polylines; the walk stops at 10000 even if it has not come back to b0.
  int added = 1;
  while (b != b0 && b != nullptr && added < 10000) {
    if (!outline) {
      b->FNotRegularArea = false;
      b->SetRightArea(area.get());
      linked.push_back(b);
    }
    area->AddPolyLine(b->GetLine(), b->FLineBegin);
    ++added;
    b = b->GetNextNodeBranchRight(next);
    platform::processPendingEvents();
  }
  // A null successor or the cap leaves b != b0, so the partial face is discarded.
  if (!(std::abs(value) > kMinArea) || b != b0) {
    // No area after all: the branches lose the link and keep their marks.
    for (TNodeBranch* l : linked) {
      l->SetRightArea(nullptr);
      l->FNotRegularArea = true;
    }
    return;
  }
  if (value < 0) area->FIsHole = true;
  // FFixedArea keeps the size, while FAreaValue keeps the sign.
  area->FFixedArea = std::abs(value);
  FAreaValue = value;
  FArea = area.get();
  // The area is registered with this tool before the local holder gives it up through release.
  AddElement(area.get());
  SetOutput(area.release());
}

// ---- TCreateAreasForQTree
// -------------------------------------------------------------------------

void TCreateAreasForQTree::DoIt() {
  if (ClassCast<TOwnerEntity>(GetInput()) == nullptr) return;
  if (TRectEntityQTree* old = FUkladacPloch.get()) FreeElement(old);
  auto tree = Create<TRectEntityQTree>();
  FUkladacPloch = tree.get();
  AddElement(tree.get());
  SetOutput(tree.release());
  auto branchTool = Create<TCreateAreaForBranch>();
  // FBranchTool points at the local tool only while the leaves are walked, and is reset
  // afterwards.
  FBranchTool = branchTool.get();
  FAreaCount = 0;
  // The base DoIt walks the quadtree leaves, calling Process for each.
  TProchazecListuQTreeGauge::DoIt();
  FBranchTool = nullptr;
}

void TCreateAreasForQTree::Process(TElement* element) {
  TProchazecListuQTree::Process(element);
  GaugeSet(FPocetListu);
  TCreateAreaForBranch* tool = FBranchTool.get();
  TRectEntityQTree* tree = FUkladacPloch.get();
  TOwnerEntity* nodes = LeafNodes(ClassCast<TSpaceLineBegEndCell>(element));
  // A leaf without nodes, or a call outside DoIt, where no tool or tree is set, does nothing.
  if (tool == nullptr || tree == nullptr || nodes == nullptr) return;
  // One face that fails (an area beyond the index) does not cost the others
  // of the leaf; the leaf reports once.
  bool failed = false;
  for (TElement* item : nodes->Elements()) {
    auto* node = ClassCast<TNode>(item);
    if (node == nullptr) continue;
    // Branches are read from index 0 until Branch returns null.
    for (int i = 0;; ++i) {
      TNodeBranch* b = node->Branch(i);
      if (b == nullptr) break;
      // Branches that already bound a face or carry the irregular mark are skipped, so each face
      // is traced from only one of its branches.
      if (b->GetLine() == nullptr || b->GetRightArea() != nullptr || b->FNotRegularArea) continue;
      try {
        tool->SetInput(b);
        tool->DoIt();
        platform::processPendingEvents();
        // Only a traced face yields an output, outlines included; each one goes into the area tree
        // and is counted.
        if (auto* area = ClassCast<TPolyLineAreaElement>(tool->GetOutput())) {
          tree->SetNextRectEntity(area);
          ++FAreaCount;
        }
      } catch (const std::exception&) {
        failed = true;
      }
    }
  }
  if (failed) ShowMessage(QStringLiteral("Chyba v CreateAreaForQtree"));
}

// ---- TSortAreasByAbsWholeArea
// -----------------------------------------------------------------------

int TSortAreasByAbsWholeArea::CompareElements(TElement* e1, TElement* e2) {
  // Orders by absolute whole area, ascending: |-5| against 3 gives 1. Any pair with a non-area
  // element compares as -1.
  auto* a = ClassCast<TAreaElement>(e1);
  auto* b = ClassCast<TAreaElement>(e2);
  if (a == nullptr || b == nullptr) return -1;
  const double x = std::abs(a->GetWholeArea());
  const double y = std::abs(b->GetWholeArea());
  if (x > y) return 1;
  if (x == y) return 0;
  return -1;
}

// ---- TSubAreasLinear
// ---------------------------------------------------------------------------------

void TSubAreasLinear::DoIt() {
  auto* tree = ClassCast<TEntity>(GetInput());
  if (TAreaString* old = FResult.get()) FreeElement(old);
  // The result is created and made the output before the input check, so a null input yields an
  // empty string.
  auto result = Create<TAreaString>();
  TAreaString* out = result.get();
  FResult = out;
  AddElement(out);
  SetOutput(result.release());
  if (tree == nullptr) return;
  {
    auto finder = Create<THledacPloch>();
    // Holes are needed as candidates for the matching below and are removed at the end.
    finder->FIncludeHoles = true;
    finder->SetInput(tree);
    finder->SetOutput(out);
    finder->DoIt();
  }
  const int count = out->ElementsCount();
  const bool progress = count > kProgressChildren;
  if (progress) StartProgress(QStringLiteral("Holes"), 0, count);
  SetProgressText(QStringLiteral("Whole areas"));
  // Each area's size once: the sort compares them many times.
  std::vector<std::pair<double, TAreaElement*>> bySize;
  bySize.reserve(static_cast<size_t>(count));
  for (int i = 0; i < count; ++i) {
    auto* area = static_cast<TAreaElement*>(out->Get(i));
    // IsDone is cleared so each hole is matched at most once in this run.
    area->SetIsDone(false);
    bySize.emplace_back(std::abs(area->GetWholeArea()), area);
    if (i % 10 == 0) {
      if (progress) SetProgress(i);
      platform::processPendingEvents();
    }
  }
  SetProgressText(QStringLiteral("Sort"));
  // Ascending and stable: equal sizes keep the finder's order, and every area larger than a hole
  // lies after it.
  std::stable_sort(bySize.begin(), bySize.end(),
                   [](const auto& x, const auto& y) { return x.first < y.first; });
  // The result string is rewritten in sorted order.
  for (int i = 0; i < count; ++i) out->Put(i, bySize[static_cast<size_t>(i)].second);
  // The candidates' bounds side by side: every hole scans the larger areas.
  std::vector<TDoubleRect> bounds;
  bounds.reserve(bySize.size());
  for (const auto& [size, area] : bySize) bounds.push_back(area->BoundsIfAny());
  SetProgressText(QStringLiteral("Process holes"));
  for (int v = 0; v < count; ++v) {
    if (v % 10 == 0) {
      if (progress) SetProgress(v);
      platform::processPendingEvents();
    }
    TAreaElement* h = bySize[static_cast<size_t>(v)].second;
    if (!h->FIsHole || h->GetIsDone()) continue;
    h->SetIsDone(true);
    const TDoubleRect hr = h->GetDoubleRect();
    const T2DCoordinate* first = h->GetCoordElement(0);
    if (first == nullptr) continue;
    // Only larger areas are scanned, smallest first, so the first match is the smallest enclosing
    // area.
    for (int w = v + 1; w < count; ++w) {
      const TDoubleRect& pr = bounds[static_cast<size_t>(w)];
      // The cheap bounds containment test runs before the geometric tests.
      if (!(hr.MinX >= pr.MinX && hr.MaxX <= pr.MaxX && hr.MinY >= pr.MinY && hr.MaxY <= pr.MaxY))
        continue;
      TAreaElement* p = bySize[static_cast<size_t>(w)].second;
      if (p->FIsHole) continue;
      if (!h->IsIsolatedFrom(p)) continue;
      // The hole's first coordinate must lie inside the candidate.
      if (!p->XYIsInside(first->FX, first->FY)) continue;
      p->AddHole(h);
      break;
    }
  }
  SetProgressText(QStringLiteral("Remove holes"));
  // Removing backwards keeps the indices that are still to be visited valid.
  for (int i = out->ElementsCount() - 1; i >= 0; --i) {
    auto* area = static_cast<TAreaElement*>(out->Get(i));
    // The fixed size set when a face was traced is cleared on every element.
    area->FFixedArea = 0;
    if (area->FIsHole) out->RemoveElementIndex(i);
  }
  if (progress) EndProgress();
}

// ---- TAreasFromClearLines
// ------------------------------------------------------------------------------

void TAreasFromClearLines::SetQTree(TSpaceLineBegEndCell* tree) {
  TSpaceLineBegEndCell* old = FQTree.get();
  // Setting the same tree again changes nothing; a new tree is registered before the old one is
  // released.
  if (old == tree) return;
  if (tree != nullptr) AddElement(tree);
  FQTree = tree;
  if (old != nullptr) FreeElement(old);
}

void TAreasFromClearLines::DoIt() {
  auto* input = ClassCast<TRectEntity>(GetInput());
  if (input == nullptr) return;
  // Progress runs over seven stages, each marked by done() below.
  const bool progress = input->ElementsCount() > kProgressChildren;
  if (progress) StartProgress(QStringLiteral("Tvorba ploch"), 0, 7);
  const auto step = [&](const QString& text) {
    if (progress) SetProgressText(text);
  };
  const auto done = [&](int position) {
    if (progress) SetProgress(position);
  };
  if (!input->IsValid()) {
    // No lines, no areas: an empty result, not an error.
    auto empty = Create<TAreaString>();
    if (TAreaString* old = FResult.get()) FreeElement(old);
    FResult = empty.get();
    AddElement(empty.get());
    SetOutput(empty.release());
    if (progress) EndProgress();
    return;
  }
  step(QStringLiteral("Načítání linií do QTREE"));
  {
    auto reader = Create<TReadLinesIntoQTree>(QStringLiteral("Načítání linií do QTREE"));
    reader->SetInput(input);
    reader->DoIt();
    // The reader's tree is taken over through SetQTree while the reader still exists.
    SetQTree(reader->QTree());
  }
  done(1);
  TSpaceLineBegEndCell* tree = QTree();
  step(QStringLiteral("Vytváření uzlů v QTREE"));
  {
    auto put = Create<TPutNodesIntoQTree>(QStringLiteral("Vytváření uzlů v QTREE"));
    put->SetInput(tree);
    put->DoIt();
  }
  done(2);
  step(QStringLiteral("Zapojování uzlů v QTree"));
  {
    auto connect = Create<TNodesConector>(QStringLiteral("Zapojování uzlů v QTree"));
    // Nodes are connected without joining different lines or deleting pseudo-nodes, with at most
    // 200 coordinates per line.
    connect->FJoinDifferentLines = false;
    connect->FDeletePseudoNodes = false;
    connect->FMaxCoordsCount = 200;
    connect->SetInput(tree);
    connect->DoIt();
  }
  done(3);
  {
    auto prune = Create<TRemoveSingleLinesInQTree>();
    prune->SetInput(tree);
    prune->DoIt();
  }
  step(QStringLiteral("Rušení QTree vazeb na linie"));
  {
    auto drop =
        Create<TDeleteDirectRelationsToLinesInQTree>(QStringLiteral("Rušení QTree vazeb na linie"));
    drop->SetInput(tree);
    drop->DoIt();
  }
  done(4);
  step(QStringLiteral("Tvorba ploch v QTree"));
  // The face tool lives until the end of DoIt, because its output tree feeds the hole step.
  Owned<TCreateAreasForQTree> faces =
      Create<TCreateAreasForQTree>(QStringLiteral("Tvorba ploch v QTree"));
  faces->SetInput(tree);
  faces->DoIt();
  done(5);
  step(QStringLiteral("Tvorba Enkláv v QTree"));
  auto holes = Create<TSubAreasLinear>(QStringLiteral("Tvorba Enkláv v QTree"));
  holes->SetInput(faces->GetOutput());
  holes->DoIt();
  // If the output is not an area string, result is null and label placement is skipped.
  auto* result = ClassCast<TAreaString>(holes->GetOutput());
  if (TAreaString* old = FResult.get()) FreeElement(old);
  FResult = result;
  if (result != nullptr) AddElement(result);
  done(6);
  step(QStringLiteral("Tvorba popisových bodů ploch"));
  if (result != nullptr) {
    auto placer = Create<TMultiAreaPointPlacer>();
    placer->SetInput(result);
    placer->DoIt();
  }
  done(7);
  step(QStringLiteral("OK."));
  SetOutput(result);
  if (progress) EndProgress();
  // The area tree goes with its tool; outlines that became nobody's hole
  // go with it.
}

// ---- TCreateAreasFromLinesTool
// -------------------------------------------------------------------------

TCreateAreasFromLinesTool::TCreateAreasFromLinesTool() {
  // The order matters: ClearLines reads tool 0 and AreasFromClearLines reads tool 1.
  AddTool(Create<TClearLines>().release());
  AddTool(Create<TAreasFromClearLines>().release());
}

TClearLines* TCreateAreasFromLinesTool::ClearLines() {
  // Returns null when tool 0 is not a TClearLines.
  return ClassCast<TClearLines>(GetTool(0));
}

TAreasFromClearLines* TCreateAreasFromLinesTool::AreasFromClearLines() {
  return ClassCast<TAreasFromClearLines>(GetTool(1));
}

// ---- class tables
// ---------------------------------------------------------------------------------------

VELMO_DEFINE_CLASS(TClearLines, "T_AreMak", b) {
  using T = TClearLines;
  // SnapDistance reads the field but writes through the setter, so invalid values become the
  // default.
  b.prop("FixedLines", &T::GetFixedLines, &T::SetFixedLines)
      .prop(
          "SnapDistance", [](T& t) { return t.FSnapDistance; }, &T::SetSnapDistance)
      .prop("SelfTest", &T::FSelfTest, &T::FSelfTest)
      .prop("OnlyEnds", &T::FOnlyEnds, &T::FOnlyEnds);
}

VELMO_DEFINE_CLASS(TAreasFromClearLines, "T_AreMak", b) {}

VELMO_DEFINE_CLASS(TCreateAreasForQTree, "T_AreMak", b) {
  // Read-only: no setter is given.
  b.prop("UkladacPloch", &TCreateAreasForQTree::UkladacPloch, nullptr).never();
}

VELMO_DEFINE_CLASS(TCreateAreaForBranch, "T_AreMak", b) {
  // The signed area of the last traced face, read-only.
  b.prop(
       "AreaValue", [](TCreateAreaForBranch& t) { return t.FAreaValue; }, nullptr)
      .never();
}

VELMO_DEFINE_CLASS(TSubAreasLinear, "T_AreMak", b) {}
VELMO_DEFINE_CLASS(TSortAreasByAbsWholeArea, "T_AreMak", b) {}
VELMO_DEFINE_CLASS(TCreateAreasFromLinesTool, "T_AreMak", b) {}

}  // namespace velmo
