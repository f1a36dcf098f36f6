/*
 * Walkers traverse element trees and build a line topology from them. Each walker steers the base
 * walk of TProchazecObjektu: QGoInside picks the containers to enter, and QProcessBefore picks the
 * elements handed to Process. The gauge variants first run a marker or counter walker over the
 * same input, which clears IsDone flags and counts items; they show progress only above 100 items.
 * Each topology step reads what the step before left: TReadLinesIntoQTree files both ends of every
 * line into a TSpaceLineBegEndCell tree, TPutNodesIntoQTree builds a NODES list of TNode objects
 * in each leaf, TNodesConector links branches to the nodes at the other line ends and can merge
 * lines through two-branch nodes, and the last leaf walkers prune single-branch nodes or drop the
 * leaves' line lists. IsDone on lines and areas is the shared state that keeps an element reached
 * through several owners from being handled twice.
 */
#include "topology/Walkers.h"

#include "framework/ClassBuilder.h"
#include "geometry/GeometryElements.h"
#include "platform/Services.h"
#include "topology/ClassCast.h"

#include <cmath>
#include <stdexcept>

namespace velmo {

namespace {

// The node matching window in coordinate units: two line ends closer than this on both axes share
// one node.
constexpr double kNodeTolerance = 0.0001;
// A walk over this many items or fewer runs without a progress display.
constexpr int kProgressThreshold = 100;

bool IsLine(TElement* e) {
  return ClassCast<TPolyLineElement>(e) != nullptr;
}

// A property of a line, or of the geometry element whose shape it is.
QString LineProperty(TPolyLineElement* line, const QString& name) {
  // The line's own property wins. Otherwise the first owning geometry element that has the
  // property answers, and an empty string means none did.
  if (line->HasPropertyByName(name)) return line->GetPropertyStringByName(name);
  for (int i = 0; i < line->GetOwnersCount(); ++i) {
    auto* owner = ClassCast<TGeometryElement>(line->GetOwnerEntity(i));
    if (owner != nullptr && owner->HasPropertyByName(name))
      return owner->GetPropertyStringByName(name);
  }
  return {};
}

bool RectIsZero(double a, double b, double c, double d) {
  // Exact zero on all four bounds means no search rectangle was set, and the finders then accept
  // every element.
  return a == 0.0 && b == 0.0 && c == 0.0 && d == 0.0;
}

}  // namespace

TOwnerEntity* LeafNodes(TSpaceLineBegEndCell* leaf) {
  if (leaf == nullptr) return nullptr;
  // Only a plain owner entity named exactly "NODES" counts; rect entities, such as the leaf's line
  // lists, are skipped even under that name.
  for (TElement* item : leaf->Elements()) {
    auto* e = ClassCast<TOwnerEntity>(item);
    if (e != nullptr && ClassCast<TRectEntity>(item) == nullptr &&
        e->GetName() == QStringLiteral("NODES"))
      return e;
  }
  return nullptr;
}

// ---- TProchazecObjektu -------------------------------------------------------------

void TProchazecObjektu::GaugeSet(int32_t n) {
  // With modulo 10 the bar moves at n = 10, 20 and 30 but not at 23. Events are processed on every
  // call, so the UI stays responsive between updates.
  if (FModulo <= 1 || n % FModulo == 0) SetProgress(n);
  platform::processPendingEvents();
}

void TProchazecObjektu::GaugeMaxValue(int32_t n) {
  SetMaxProgress(n);
  platform::processPendingEvents();
}

// ---- lines ---------------------------------------------------------------------------

bool TProchazecLinii::QGoInside(TElement* element) {
  // Lines are processed rather than entered, so their coordinates are never walked; any other
  // owner entity is a container to search.
  return ClassCast<TOwnerEntity>(element) != nullptr && !IsLine(element);
}

bool TProchazecLinii::QProcessBefore(TElement* element) {
  return IsLine(element);
}

void TProchazecLinii::Process(TElement*) {
  ++FPocetLinii;
}

void TOznacLinie::Process(TElement* element) {
  TProchazecLinii::Process(element);
  // Clearing IsDone on every line gives the next walk a fresh start, so that walk can tell a line
  // it reaches again through another owner by IsDone being true.
  static_cast<TPolyLineElement*>(element)->SetIsDone(false);
}

void TProchazecLiniiGauge::DoIt() {
  FPocetLinii = 0;
  // The marker is a separate walker over the same input, so its count does not touch this walker's
  // state.
  auto marker = Create<TOznacLinie>();
  marker->SetInput(GetInput());
  marker->DoIt();
  // For example, 80 lines run silently, while 150 lines open a progress display from 0 to 150.
  if (marker->FPocetLinii > kProgressThreshold) StartProgress(GetName(), 0, marker->FPocetLinii);
  TProchazecLinii::DoIt();
  EndProgress();
}

void THledacLinii::SetRect(double minX, double minY, double maxX, double maxY) {
  FMinX = minX;
  FMinY = minY;
  FMaxX = maxX;
  FMaxY = maxY;
}

void THledacLinii::DoIt() {
  // An output that is already a line list is reused and filled further; otherwise a new list is
  // created, owned by this walker and made its output.
  auto* result = ClassCast<TPolyLineString>(GetOutput());
  if (result == nullptr) {
    auto created = Create<TPolyLineString>();
    result = created.get();
    AddElement(created.release());
    SetOutput(result);
  }
  FNalezeneLinie = result;
  TProchazecLiniiGauge::DoIt();
}

void THledacLinii::Process(TElement* element) {
  TProchazecLinii::Process(element);
  GaugeSet(FPocetLinii);
  auto* line = static_cast<TPolyLineElement*>(element);
  // A line already collected through another owner is skipped, so the result holds each line once.
  if (line->GetIsDone()) return;
  TPolyLineString* result = FNalezeneLinie.get();
  if (result != nullptr &&
      (RectIsZero(FMinX, FMinY, FMaxX, FMaxY) || line->IsOverRegion(FMinX, FMinY, FMaxX, FMaxY)))
    AddRectEntityAndUpdateRect(*result, line);
  line->SetIsDone(true);
}

// ---- areas ---------------------------------------------------------------------------

void TProchazecPloch::DoIt() {
  // Cleared before the walk so entries from an earlier run cannot block entering, and after it so
  // no pointers into the walked tree are kept.
  entered_.clear();
  TProchazecObjektu::DoIt();
  entered_.clear();
}

void TProchazecPloch::GoInside(TElement* element) {
  // A container reached a second time through another owner is not walked again in this run.
  if (!entered_.insert(element).second) return;
  TProchazecObjektu::GoInside(element);
}

bool TProchazecPloch::QGoInside(TElement* element) {
  // An area built from lines holds lines only.
  return ClassCast<TOwnerEntity>(element) != nullptr && !IsLine(element) &&
         ClassCast<TPolyLineAreaElement>(element) == nullptr;
}

bool TProchazecPloch::QProcessBefore(TElement* element) {
  return ClassCast<TAreaElement>(element) != nullptr;
}

void TProchazecPloch::Process(TElement*) {
  ++FPocetPloch;
}

void TOznacPlochy::Process(TElement* element) {
  TProchazecPloch::Process(element);
  static_cast<TAreaElement*>(element)->SetIsDone(false);
}

void TProchazecPlochGauge::DoIt() {
  FPocetPloch = 0;
  auto marker = Create<TOznacPlochy>();
  marker->SetInput(GetInput());
  marker->DoIt();
  if (marker->FPocetPloch > kProgressThreshold) StartProgress(GetName(), 0, marker->FPocetPloch);
  // Set after the marker has run, so this thinning of progress updates to every tenth count
  // applies to the walk below.
  GaugeSetModulo(10);
  TProchazecPloch::DoIt();
  EndProgress();
}

void THledacPloch::SetRect(double minX, double minY, double maxX, double maxY) {
  FMinX = minX;
  FMinY = minY;
  FMaxX = maxX;
  FMaxY = maxY;
}

void THledacPloch::DoIt() {
  // Without an entity input nothing is walked and no output is created.
  if (ClassCast<TEntity>(GetInput()) == nullptr) return;
  auto* result = ClassCast<TAreaString>(GetOutput());
  if (result == nullptr) {
    auto created = Create<TAreaString>();
    result = created.get();
    AddElement(created.release());
    SetOutput(result);
  }
  FAreaString = result;
  TProchazecPlochGauge::DoIt();
}

void THledacPloch::Process(TElement* element) {
  auto* area = static_cast<TAreaElement*>(element);
  // Holes are dropped before counting, so while IncludeHoles is false they are neither counted nor
  // get IsDone set.
  if (area->FIsHole && !FIncludeHoles) return;
  TProchazecPloch::Process(element);
  if (area->GetIsDone()) return;
  TAreaString* result = FAreaString.get();
  if (result != nullptr &&
      (RectIsZero(FMinX, FMinY, FMaxX, FMaxY) || area->IsOverRegion(FMinX, FMinY, FMaxX, FMaxY)))
    AddRectEntityAndUpdateRect(*result, area);
  area->SetIsDone(true);
}

// ---- reading line ends into cells ------------------------------------------------------

void TReadLinesIntoQTree::DoIt() {
  TElement* input = GetInput();
  // The first parameter, when one is given, is the source that is walked; the input is walked only
  // otherwise.
  TElement* source = GetNoParameters() ? input : GetParameter(0);
  // A rerun frees the previous tree first, so the walker never holds two.
  if (TSpaceLineBegEndCell* old = FQTree.get()) FreeElement(old);
  auto created = Create<TSpaceLineBegEndCell>();
  created->SetName(QStringLiteral("QTREE"));
  TSpaceLineBegEndCell* tree = created.get();
  AddElement(created.release());
  FQTree = tree;
  try {
    auto* rect = ClassCast<TRectEntity>(source);
    // A source that is not a valid rect entity goes to the handler below and leaves the new tree
    // empty.
    if (rect == nullptr || !rect->IsValid()) throw std::runtime_error("no valid source");
    // The root cell covers the source's rectangle.
    tree->SetByDoubleRect(rect->GetDoubleRect());
    GaugeSetModulo(10);
    // The walk goes over the source, which may be a parameter.
    SetInput(source);
    // Both the marker run and the counting walk inside read GetInput(), so the swap must come
    // before this call and be undone after it.
    TProchazecLiniiGauge::DoIt();
    SetInput(input);
  } catch (const std::exception&) {
    // The input is restored on the failure path too, so a later run starts from the caller's
    // input.
    SetInput(input);
    EndProgress();
    ShowMessage(QStringLiteral("Error: Načítač linií do QTree"));
  }
  // The tree becomes the output even after a failure, in which case it may be empty.
  SetOutput(tree);
}

void TReadLinesIntoQTree::Process(TElement* element) {
  TProchazecLinii::Process(element);
  auto* line = static_cast<TPolyLineElement*>(element);
  TSpaceLineBegEndCell* tree = FQTree.get();
  // A line without a segment has no direction at its ends: it cannot be a
  // branch of a node.
  if (tree == nullptr || line->GetIsDone() || line->GetCoordsCount() < 2) return;
  // Each line is filed twice: once for its begin point and once for its end point.
  tree->AddLine(line, true);
  tree->AddLine(line, false);
  line->SetIsDone(true);
  // Skipped lines do not advance the progress.
  GaugeSet(FPocetLinii);
}

// ---- leaves of the begin/end cell tree ----------------------------------------------------

bool TProchazecListuQTree::QGoInside(TElement* element) {
  auto* cell = ClassCast<TSpaceLineBegEndCell>(element);
  // Only inner cells are entered; leaf cells, marked by FIsLast, are processed instead.
  return cell != nullptr && !cell->FIsLast;
}

bool TProchazecListuQTree::QProcessBefore(TElement* element) {
  auto* cell = ClassCast<TSpaceLineBegEndCell>(element);
  return cell != nullptr && cell->FIsLast;
}

void TProchazecListuQTree::Process(TElement*) {
  ++FPocetListu;
}

void TProchazecListuQTreeGauge::DoIt() {
  auto counter = Create<TProchazecListuQTree>();
  counter->SetInput(GetInput());
  counter->DoIt();
  // The counter walk fixes the progress maximum before FPocetListu restarts at zero for the real
  // walk.
  if (counter->FPocetListu > kProgressThreshold) StartProgress(GetName(), 0, counter->FPocetListu);
  FPocetListu = 0;
  TProchazecListuQTree::DoIt();
  EndProgress();
}

// ---- nodes -------------------------------------------------------------------------------

void TPutLinesIntoNodes::DoIt() {
  auto* leaf = ClassCast<TSpaceLineBegEndCell>(GetInput());
  // Only a leaf cell has line lists to turn into nodes; any other input is ignored.
  if (leaf == nullptr || !leaf->FIsLast) return;
  FLeaf = leaf;
  // An existing NODES list is extended; a missing one is created on the first line in Process.
  FNodes = LeafNodes(leaf);
  FPutBothEnds = true;
  TProchazecLinii::DoIt();
}

bool TPutLinesIntoNodes::QGoInside(TElement* element) {
  // Enters the leaf's rect entities, such as its BEGINS and ENDS lists, but never a line.
  return ClassCast<TRectEntity>(element) != nullptr && !IsLine(element);
}

void TPutLinesIntoNodes::GoInside(TElement* element) {
  // The flags are saved and restored around the descent, so after leaving a BEGINS or ENDS list
  // the walk returns to the mode of the enclosing list.
  const bool both = FPutBothEnds;
  const bool begin = FPutBegin;
  FPutBothEnds = true;
  // Under BEGINS only the begin point of each line goes into a node, and under ENDS only its end
  // point; any other container puts both ends.
  if (auto* list = ClassCast<TPolyLineString>(element)) {
    if (list->GetName() == QStringLiteral("BEGINS")) {
      FPutBothEnds = false;
      FPutBegin = true;
    } else if (list->GetName() == QStringLiteral("ENDS")) {
      FPutBothEnds = false;
      FPutBegin = false;
    }
  }
  TProchazecLinii::GoInside(element);
  FPutBothEnds = both;
  FPutBegin = begin;
}

TNode* TPutLinesIntoNodes::FindNode(double x, double y) {
  TOwnerEntity* nodes = FNodes.get();
  if (nodes == nullptr) return nullptr;
  // A linear scan in which the first node within the tolerance wins: a node at (10, 5) takes an
  // end at (10.00005, 5), while an end at (10.0002, 5) gets a new node.
  for (TElement* item : nodes->Elements()) {
    auto* node = ClassCast<TNode>(item);
    if (node != nullptr && node->Coord() != nullptr &&
        std::abs(node->GetX() - x) < kNodeTolerance && std::abs(node->GetY() - y) < kNodeTolerance)
      return node;
  }
  return nullptr;
}

TNode* TPutLinesIntoNodes::PutIntoNodes(TPolyLineElement* line, bool aBegin) {
  TOwnerEntity* nodes = FNodes.get();
  // Orientation picks the first coordinate from either the begin or the end of the line.
  const T2DCoordinate* end = line ? line->GetOrientedCoordElement(0, aBegin) : nullptr;
  if (nodes == nullptr || end == nullptr) return nullptr;
  TNode* node = FindNode(end->FX, end->FY);
  // With no node near this point yet, one is created in the leaf's list, and the line becomes its
  // first branch.
  if (node == nullptr) {
    auto created = Create<TNode>();
    node = created.get();
    nodes->AddElement(created.release());
  }
  node->AddLine(line, aBegin);
  return node;
}

void TPutLinesIntoNodes::Process(TElement* element) {
  auto* line = static_cast<TPolyLineElement*>(element);
  // Called once per line, so long leaves keep the UI responsive.
  platform::processPendingEvents();
  if (FNodes.get() == nullptr) {
    TSpaceLineBegEndCell* leaf = FLeaf.get();
    if (leaf == nullptr) return;
    auto created = Create<TOwnerEntity>(QStringLiteral("NODES"));
    FNodes = created.get();
    leaf->AddElement(created.release());
  }
  if (FPutBothEnds || FPutBegin) PutIntoNodes(line, true);
  if (FPutBothEnds || !FPutBegin) PutIntoNodes(line, false);
  line->SetIsDone(true);
  TProchazecLinii::Process(element);
}

void TPutNodesIntoQTree::Process(TElement* element) {
  TProchazecListuQTree::Process(element);
  GaugeSet(FPocetListu);
  auto putter = Create<TPutLinesIntoNodes>();
  // A fresh putter per leaf starts with no flags or nodes left over from the previous leaf.
  putter->SetInput(element);
  putter->DoIt();
}

// ---- connecting nodes ------------------------------------------------------------------------

void TNodeConector::DoIt() {
  // freed_ tells the caller whether this run removed the node.
  freed_ = false;
  auto* node = ClassCast<TNode>(GetInput());
  if (node == nullptr) return;
  try {
    // A node with exactly two branches joins its two lines into one when that is allowed and
    // possible; the node is then removed and no links are made.
    if (FDeletePseudoNode && node->GetBranchCount() == 2 && OKJoinLinesInPseudoNode(node)) {
      TEntity* owner = node->GetOwnersCount() > 0 ? node->GetOwnerEntity(0) : nullptr;
      if (owner != nullptr) {
        owner->FreeElement(node);
      } else {
        // A node without an owner is destroyed directly.
        DestroyElement(node);
      }
      freed_ = true;
      return;
    }
    for (int i = 0;; ++i) {
      TNodeBranch* b = node->Branch(i);
      if (b == nullptr) break;
      // Branches that are already linked, for instance by an earlier run at the far node, are left
      // alone.
      if (b->GetNode() != nullptr) continue;
      TNode* other = nullptr;
      TNodeBranch* otherBranch = nullptr;
      b->GiveLineSecondNodeBranch(other, otherBranch);
      // Links go both ways; a line end that has no node gets a null node and stays unlinked.
      b->SetNode(other);
      if (otherBranch != nullptr) otherBranch->SetNode(node);
    }
  } catch (const std::exception&) {
    ShowMessage(QStringLiteral("TNodeConector.Process: Chyba"));
  }
}

bool TNodeConector::OKJoinLinesInPseudoNode(TNode* node) {
  if (node == nullptr) return false;
  const auto items = node->Elements();
  // Only the first two children are taken as the branches.
  if (items.size() < 2) return false;
  auto* b1 = ClassCast<TNodeBranch>(items[0]);
  auto* b2 = ClassCast<TNodeBranch>(items[1]);
  if (b1 == nullptr || b2 == nullptr) return false;
  TPolyLineElement* l1 = b1->GetLine();
  TPolyLineElement* l2 = b2->GetLine();
  // A line whose two ends both meet at this node cannot be joined with itself.
  if (l1 == nullptr || l2 == nullptr || l1 == l2) return false;
  // Lines made of lines keep their vertices in their parts: not joined here.
  if (ClassCast<TMultiPolyLineElement>(l1) != nullptr ||
      ClassCast<TMultiPolyLineElement>(l2) != nullptr)
    return false;
  const int n1 = l1->GetCoordsCount();
  const int n2 = l2->GetCoordsCount();
  if (n1 < 2 || n2 < 2) return false;
  // The shared vertex is counted once: lines of 5 and 4 coordinates give 8, so a MaxCoordsCount of
  // 7 refuses the join; 0 or less means no limit.
  if (FMaxCoordsCount > 0 && n1 + n2 - 1 > FMaxCoordsCount) return false;
  TNode* farNode1 = nullptr;
  TNodeBranch* far1 = nullptr;
  TNode* farNode2 = nullptr;
  TNodeBranch* far2 = nullptr;
  b1->GiveLineSecondNodeBranch(farNode1, far1);
  b2->GiveLineSecondNodeBranch(farNode2, far2);
  if (b1 == far2) return false;
  // Both far ends must be nodes of the graph, or their links could not be
  // kept.
  if (farNode1 == nullptr || far1 == nullptr || farNode2 == nullptr || far2 == nullptr)
    return false;
  // When neither line has a kind, both read as 0 and match, since toInt gives 0 for an empty text.
  if (!FJoinDifferentLines && LineProperty(l1, QStringLiteral("Druh")).toInt() !=
                                  LineProperty(l2, QStringLiteral("Druh")).toInt())
    return false;
  try {
    // FLineBegin tells whether each line touches this node with its begin; coordinates are read in
    // that orientation, so index 0 is the shared point.
    const bool l1Begin = b1->FLineBegin;
    const bool l2Begin = b2->FLineBegin;
    T2DCoordinate* shared1 = l1->GetOrientedCoordElement(0, l1Begin);
    T2DCoordinate* shared2 = l2->GetOrientedCoordElement(0, l2Begin);
    std::vector<T2DCoordinate*> moving;
    moving.reserve(static_cast<size_t>(n2));
    // The vertices are collected first and moved afterwards, so removing them from l2 cannot shift
    // the oriented indices that are still to be read.
    for (int i = 1; i < n2; ++i) {
      if (T2DCoordinate* c = l2->GetOrientedCoordElement(i, l2Begin)) moving.push_back(c);
    }
    for (T2DCoordinate* c : moving) {
      l2->RemoveElement(c);
      if (l1Begin) {
        // Inserting at 0 reverses the order, which is what l1 needs: l1 = A-B-C with the node at A
        // and l2 = A-D-E give E-D-A-B-C.
        l1->InsertElement(0, c);
      } else {
        // At l1's end the vertices append in order: l1 = C-B-A and l2 = A-D-E give C-B-A-D-E.
        l1->AddElement(c);
      }
    }
    // l2's node point is freed unless it is the very object l1 uses; in that case it is only
    // unlinked from l2.
    if (shared2 != nullptr && shared2 != shared1) {
      l2->FreeElement(shared2);
    } else if (shared2 != nullptr) {
      l2->RemoveElement(shared2);
    }
    l1->RecalculateRect();
    l1->CalculateLabelProps();
    // The far end of the second line becomes the first line's new end.
    farNode2->FreeElement(far2);
    l2->FreeAll();
    DestroyElement(l2);
    // The far node gets a branch for l1 on the same side as at this node, since that end of l1 now
    // lies where l2 ended; that branch and far1 are then linked to each other's nodes.
    TNodeBranch* moved = farNode2->AddLine(l1, l1Begin);
    if (moved != nullptr) moved->SetNode(farNode1);
    far1->SetNode(farNode2);
    return true;
  } catch (const std::exception& ex) {
    // Any exception ends the join with a message naming l1's number, and the node is kept.
    ShowMessage(QStringLiteral("Chyba při spojování v pseudouzlu linie č.") +
                LineProperty(l1, QStringLiteral("Cislo")) + QStringLiteral(": ") +
                QString::fromUtf8(ex.what()));
    return false;
  }
}

void TNodesConector::Process(TElement* element) {
  TProchazecListuQTree::Process(element);
  GaugeSet(FPocetListu);
  try {
    TOwnerEntity* nodes = LeafNodes(ClassCast<TSpaceLineBegEndCell>(element));
    if (nodes == nullptr) return;
    auto conector = Create<TNodeConector>();
    // Each leaf gets a fresh connector that carries this walker's settings; DeletePseudoNodes here
    // becomes DeletePseudoNode there.
    conector->FJoinDifferentLines = FJoinDifferentLines;
    conector->FDeletePseudoNode = FDeletePseudoNodes;
    conector->FMaxCoordsCount = FMaxCoordsCount;
    int i = 0;
    // An index walk is used because a join frees the node: with nodes N0, N1 and N2, freeing N1 at
    // i = 1 moves N2 to index 1, and N2 is handled next.
    while (i < nodes->ElementsCount()) {
      const int before = nodes->ElementsCount();
      conector->SetInput(nodes->Get(i));
      conector->DoIt();
      // A node joined away leaves its place to the next one.
      if (nodes->ElementsCount() == before) ++i;
    }
  } catch (const std::exception&) {
    ShowMessage(QStringLiteral("TNodesConector.Process: Chyba"));
  }
}

void TRemoveSingleLinesInQTree::Process(TElement* element) {
  TProchazecListuQTree::Process(element);
  GaugeSet(FPocetListu);
  try {
    TOwnerEntity* nodes = LeafNodes(ClassCast<TSpaceLineBegEndCell>(element));
    if (nodes == nullptr) return;
    // The scan runs backwards so that freeing node i leaves the indices still to visit unchanged;
    // the check below skips an index if the list shrinks by more than one.
    for (int i = nodes->ElementsCount() - 1; i >= 0; --i) {
      if (i >= nodes->ElementsCount()) continue;
      auto* node = ClassCast<TNode>(nodes->Get(i));
      // Only dangling ends count, that is, nodes with exactly one branch.
      if (node == nullptr || node->GetBranchCount() != 1) continue;
      TNodeBranch* branch = node->Branch(0);
      if (branch->GetLine() != nullptr) {
        TNode* other = nullptr;
        TNodeBranch* otherBranch = nullptr;
        branch->GiveLineSecondNodeBranch(other, otherBranch);
        // The line's branch at its other node is dropped as well, which can leave that node with a
        // single branch; it is removed in this pass only if the scan still reaches it.
        if (other != nullptr && otherBranch != nullptr) other->FreeElement(otherBranch);
      }
      nodes->FreeElement(node);
    }
  } catch (const std::exception&) {
    ShowMessage(QStringLiteral("Chyba v CreateAreaForQtree"));
  }
}

void TDeleteDirectRelationsToLinesInQTree::Process(TElement* element) {
  TProchazecListuQTree::Process(element);
  GaugeSet(FPocetListu);
  if (auto* leaf = ClassCast<TSpaceLineBegEndCell>(element)) leaf->FreeLineLists();
}

// ---- class tables -------------------------------------------------------------------------

VELMO_DEFINE_CLASS(TProchazecObjektu, "T_Topol", b) {
  // GaugeCaption and Protocol can only be written.
  b.prop("GaugeCaption", nullptr, &TProchazecObjektu::SetGaugeCaption)
      .never()
      .prop("Protocol", nullptr, &TProchazecObjektu::SetProtocol)
      .never();
}

VELMO_DEFINE_CLASS(TProchazecLinii, "T_Topol", b) {}
VELMO_DEFINE_CLASS(TOznacLinie, "T_Topol", b) {}
VELMO_DEFINE_CLASS(TProchazecLiniiGauge, "T_Topol", b) {}
VELMO_DEFINE_CLASS(TProchazecPloch, "T_Topol", b) {}
VELMO_DEFINE_CLASS(TOznacPlochy, "T_Topol", b) {}
VELMO_DEFINE_CLASS(TProchazecPlochGauge, "T_Topol", b) {}
VELMO_DEFINE_CLASS(THledacLinii, "T_Topol", b) {}

VELMO_DEFINE_CLASS(THledacPloch, "T_Topol", b) {
  // The area finder's one published setting, read and written directly.
  b.prop("IncludeHoles", &THledacPloch::FIncludeHoles, &THledacPloch::FIncludeHoles);
}

VELMO_DEFINE_CLASS(TReadLinesIntoQTree, "T_Topol", b) {}

VELMO_DEFINE_CLASS(TProchazecListuQTree, "T_Topol", b) {
  // LeavesCount reads the count of the last walk and cannot be written.
  b.prop(
       "LeavesCount", [](TProchazecListuQTree& t) { return t.FPocetListu; }, nullptr)
      .never();
}

VELMO_DEFINE_CLASS(TProchazecListuQTreeGauge, "T_Topol", b) {}
VELMO_DEFINE_CLASS(TPutLinesIntoNodes, "T_Topol", b) {}
VELMO_DEFINE_CLASS(TPutNodesIntoQTree, "T_Topol", b) {}

VELMO_DEFINE_CLASS(TNodeConector, "T_Topol", b) {
  using C = TNodeConector;
  // The connector publishes its three join settings; TNodesConector below publishes the same ones
  // and hands them to each connector it creates.
  b.prop("JoinDifferentLines", &C::FJoinDifferentLines, &C::FJoinDifferentLines)
      .prop("DeletePseudoNode", &C::FDeletePseudoNode, &C::FDeletePseudoNode)
      .prop("MaxCoordsCount", &C::FMaxCoordsCount, &C::FMaxCoordsCount);
}

VELMO_DEFINE_CLASS(TNodesConector, "T_Topol", b) {
  using C = TNodesConector;
  b.prop("JoinDifferentLines", &C::FJoinDifferentLines, &C::FJoinDifferentLines)
      .prop("DeletePseudoNodes", &C::FDeletePseudoNodes, &C::FDeletePseudoNodes)
      .prop("MaxCoordsCount", &C::FMaxCoordsCount, &C::FMaxCoordsCount);
}

VELMO_DEFINE_CLASS(TRemoveSingleLinesInQTree, "T_Topol", b) {}
VELMO_DEFINE_CLASS(TDeleteDirectRelationsToLinesInQTree, "T_Topol", b) {}

}  // namespace velmo
