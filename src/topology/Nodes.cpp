/*
 * Keeps the nodes of a line graph. Each node holds one coordinate, the lines meeting there, and
 * one branch per line end, with the branches kept in ascending order of angle. A branch finds the
 * node at its line's other end through the line's owners. A face is walked by going from that far
 * node to the branch that follows the arriving one. The node clears a branch's cached line pointer
 * whenever it removes, frees or overwrites an element, so a branch never keeps a line the node has
 * let go.
 */
#include "topology/Nodes.h"

#include "framework/ClassBuilder.h"
#include "platform/Services.h"
#include "topology/ClassCast.h"

#include <cmath>
#include <stdexcept>

namespace velmo {

namespace {
// Upper bound on the branches walked around one face. It ends a walk that never comes back to its
// start branch.
constexpr int kMaxFaceSteps = 10000;
}  // namespace

// ---- TNodeBranch -----------------------------------------------------------------

double TNodeBranch::GetAngle() {
  // Direction of the line's first segment as seen from this end. It is 0 when the line, or either
  // of its first two vertices, is missing.
  TPolyLineElement* line = GetLine();
  if (line == nullptr) return 0.0;
  const T2DCoordinate* a = line->GetOrientedCoordElement(0, FLineBegin);
  const T2DCoordinate* b = line->GetOrientedCoordElement(1, FLineBegin);
  if (a == nullptr || b == nullptr) return 0.0;
  const double dx = b->FX - a->FX;
  const double dy = b->FY - a->FY;
  // Sorting a node's branches asks again and again while its lines stand.
  if (!(dx == angleDx_ && dy == angleDy_)) {
    // The angle is worked out again only when the segment's difference vector has changed, for
    // example when a vertex has moved since the last call.
    angle_ = ATan2M(dx, dy);
    angleDx_ = dx;
    angleDy_ = dy;
  }
  return angle_;
}

// Far vertex of the first segment from this end, or 0 when there is no line or vertex.
double TNodeBranch::GetX2() {
  TPolyLineElement* line = GetLine();
  const T2DCoordinate* c = line ? line->GetOrientedCoordElement(1, FLineBegin) : nullptr;
  return c ? c->FX : 0.0;
}

double TNodeBranch::GetY2() {
  TPolyLineElement* line = GetLine();
  const T2DCoordinate* c = line ? line->GetOrientedCoordElement(1, FLineBegin) : nullptr;
  return c ? c->FY : 0.0;
}

// Looks through the line's owners for a node that holds a branch at the opposite end
// (!FLineBegin). On an exception both outputs come back null and a message is shown.
void TNodeBranch::GiveLineSecondNodeBranch(TNode*& node, TNodeBranch*& branch) {
  node = nullptr;
  branch = nullptr;
  try {
    TPolyLineElement* line = GetLine();
    if (line == nullptr) return;
    for (int i = 0; i < line->GetOwnersCount(); ++i) {
      auto* owner = ClassCast<TNode>(line->GetOwnerEntity(i));
      if (owner == nullptr) continue;
      TNodeBranch* other = owner->GetBranchOfLine(line, !FLineBegin);
      if (other != nullptr && other != this) {
        node = owner;
        branch = other;
        return;
      }
    }
  } catch (const std::exception&) {
    node = nullptr;
    branch = nullptr;
    ShowMessage(QStringLiteral("TNodeBranch.GiveLineSecondNodeBranch: Chyba"));
  }
}

// Read as the right area of the branch at the line's other end. It is null when no such branch is
// found.
TAreaElement* TNodeBranch::GetLeftArea() {
  TNode* node = nullptr;
  TNodeBranch* other = nullptr;
  GiveLineSecondNodeBranch(node, other);
  return other ? other->GetRightArea() : nullptr;
}

// Goes to the far node and takes the branch that follows the arriving one in that node's angle
// order. nextNode is still set when that node has no branch to give back.
TNodeBranch* TNodeBranch::GetNextNodeBranchRight(TNode*& nextNode) {
  TNodeBranch* other = nullptr;
  GiveLineSecondNodeBranch(nextNode, other);
  if (nextNode == nullptr || other == nullptr) return nullptr;
  return nextNode->GetNextBranchLeft(other);
}

// Sums GetSubAreaValue around the face until it returns to this branch, and count gives the
// branches passed. For a triangle this → b2 → b3 → this, count is 3 and areaValue is the sum of
// the three sub-area values. With setMarks, each branch passed is marked, so a later walk from
// another branch of the same face stops at a mark.
void TNodeBranch::GiveRightAreaPropertyAndSet(double& areaValue, bool& ok, int& count,
                                              bool setMarks) {
  ok = true;
  count = 1;
  bool met = false;
  if (setMarks) FNotRegularArea = true;
  TPolyLineElement* line = GetLine();
  // A branch that is not part of a connected graph has no face to walk.
  if (line == nullptr || GetNode() == nullptr) {
    ok = false;
    return;
  }
  areaValue = line->GetSubAreaValue(FLineBegin);
  TNode* next = nullptr;
  TNodeBranch* b = GetNextNodeBranchRight(next);
  if (b == nullptr) {
    ok = false;
    return;
  }
  while (b != this && count < kMaxFaceSteps && !met) {
    if (b->FNotRegularArea) {
      met = true;
    } else if (setMarks) {
      b->FNotRegularArea = true;
    }
    if (TPolyLineElement* l = b->GetLine()) areaValue += l->GetSubAreaValue(b->FLineBegin);
    b = b->GetNextNodeBranchRight(next);
    if (b == nullptr) {
      ok = false;
      return;
    }
    ++count;
    // Lets the platform handle pending events during a walk that may run up to kMaxFaceSteps
    // steps.
    platform::processPendingEvents();
  }
  // A walk ended by the step bound or by an already marked branch does not count as a closed face.
  if (count >= kMaxFaceSteps || met) ok = false;
}

// ---- TNode ------------------------------------------------------------------------

void TNode::BeforeDestruction() {
  // The node's own coordinate is destroyed before the base teardown.
  DestroyElement(FCoord);
  FCoord = nullptr;
  TRectEntity::BeforeDestruction();
}

// Clears line_ on a branch that is the element itself, or whose line is the element. A null
// element is ignored.
void TNode::Forget(const TElement* element) {
  if (element == nullptr) return;
  for (TElement* item : Elements()) {
    auto* b = ClassCast<TNodeBranch>(item);
    if (b != nullptr && (b == element || b->line_ == element)) b->line_ = nullptr;
  }
}

// An index out of range forgets nothing.
void TNode::ForgetAt(int index) {
  const auto items = Elements();
  if (index >= 0 && static_cast<size_t>(index) < items.size())
    Forget(items[static_cast<size_t>(index)]);
}

// Each removal path forgets first, while the element is still listed.
void TNode::RemoveElement(TElement* element) {
  Forget(element);
  TRectEntity::RemoveElement(element);
}
void TNode::RemoveElementIndex(int index) {
  ForgetAt(index);
  TRectEntity::RemoveElementIndex(index);
}
void TNode::FreeElement(TElement* element) {
  Forget(element);
  TRectEntity::FreeElement(element);
}
void TNode::FreeElementIndex(int index) {
  ForgetAt(index);
  TRectEntity::FreeElementIndex(index);
}
// The element being overwritten at index is forgotten before it is replaced.
void TNode::Put(int index, TElement* element) {
  ForgetAt(index);
  TRectEntity::Put(index, element);
}
// Every branch drops its line before everything is freed.
void TNode::FreeAll() {
  for (TElement* item : Elements()) {
    if (auto* b = ClassCast<TNodeBranch>(item)) b->line_ = nullptr;
  }
  TRectEntity::FreeAll();
}

// The first line added sets the node's coordinate and rectangle from its end. A repeated (line,
// end) pair gives back the existing branch. A line with both ends here gets two branches but is
// listed once.
TNodeBranch* TNode::AddLine(TPolyLineElement* line, bool aBegin) {
  try {
    const T2DCoordinate* end = line ? line->GetOrientedCoordElement(0, aBegin) : nullptr;
    if (end == nullptr) throw std::runtime_error("no line end");
    if (FCoord == nullptr) {
      FCoord = Create<T2DCoordinate>(end->FX, end->FY).release();
      GetRect()->UpdateByXY(end->FX, end->FY);
    }
    if (TNodeBranch* existing = GetBranchOfLine(line, aBegin)) return existing;
    auto branch = Create<TNodeBranch>(line, aBegin);
    TNodeBranch* raw = branch.get();
    AddBranchSorted(raw);
    // The branch now sits in the node's elements, so the local holder lets go of it.
    static_cast<void>(branch.release());
    if (GetLine(line) == nullptr) AddRectEntityAndUpdateRect(*this, line);
    // Listed now, so the node will tell the branch when the line goes.
    if (GetLine(line) != nullptr && IndexOf(raw) >= 0) raw->line_ = line;
    return raw;
  } catch (const std::exception&) {
    ShowMessage(QStringLiteral("Error: TNode.AddLine"));
    return nullptr;
  }
}

// Inserts before the first element that is either not a branch or has a larger angle, and a tie
// goes after the branches already there. For branches at 0.5 and 2.0, a new branch at 1.0 goes to
// index 1.
void TNode::AddBranchSorted(TNodeBranch* branch) {
  if (branch == nullptr) return;
  const double angle = branch->GetAngle();
  const auto items = Elements();
  for (size_t i = 0; i < items.size(); ++i) {
    auto* b = ClassCast<TNodeBranch>(items[i]);
    if (b == nullptr || b->GetAngle() > angle) {
      InsertElement(static_cast<int>(i), branch);
      return;
    }
  }
  AddElement(branch);
}

// Matches both line and end. GetBranchOfLineSimp below accepts either end.
TNodeBranch* TNode::GetBranchOfLine(const TPolyLineElement* line, bool aBegin) {
  if (line == nullptr) return nullptr;
  for (TElement* item : Elements()) {
    auto* b = ClassCast<TNodeBranch>(item);
    if (b != nullptr && b->FLineBegin == aBegin && b->IsOfLine(line)) return b;
  }
  return nullptr;
}

TNodeBranch* TNode::GetBranchOfLineSimp(const TPolyLineElement* line) {
  if (line == nullptr) return nullptr;
  for (TElement* item : Elements()) {
    auto* b = ClassCast<TNodeBranch>(item);
    if (b != nullptr && b->IsOfLine(line)) return b;
  }
  return nullptr;
}

// Gives back the line itself only when it is among the node's elements.
TPolyLineElement* TNode::GetLine(const TPolyLineElement* line) {
  if (line == nullptr) return nullptr;
  for (TElement* item : Elements()) {
    if (item == line) return const_cast<TPolyLineElement*>(line);
  }
  return nullptr;
}

int32_t TNode::GetBranchCount() {
  int32_t n = 0;
  for (TElement* item : Elements()) {
    if (ClassCast<TNodeBranch>(item) != nullptr) ++n;
  }
  return n;
}

// The index counts branches only and skips the lines.
TNodeBranch* TNode::Branch(int index) {
  int n = 0;
  for (TElement* item : Elements()) {
    if (auto* b = ClassCast<TNodeBranch>(item)) {
      if (n == index) return b;
      ++n;
    }
  }
  return nullptr;
}

// The branch after b in angle order, wrapping round: with A, B, C, the branch after C is A. It is
// null when b is not here, and with one branch it is b itself.
TNodeBranch* TNode::GetNextBranchLeft(const TNodeBranch* b) {
  TNodeBranch* first = nullptr;
  bool found = false;
  for (TElement* item : Elements()) {
    auto* branch = ClassCast<TNodeBranch>(item);
    if (branch == nullptr) continue;
    if (first == nullptr) first = branch;
    if (found) return branch;
    if (branch == b) found = true;
  }
  return found ? first : nullptr;
}

// The branch before b, wrapping round to the last one: with A, B, C, the branch before A is C.
TNodeBranch* TNode::GetNextBranchRight(const TNodeBranch* b) {
  TNodeBranch* previous = nullptr;
  TNodeBranch* last = nullptr;
  bool found = false;
  for (TElement* item : Elements()) {
    auto* branch = ClassCast<TNodeBranch>(item);
    if (branch == nullptr) continue;
    if (branch == b && !found) {
      found = true;
      if (previous != nullptr) return previous;
    }
    previous = branch;
    last = branch;
  }
  return found ? last : nullptr;
}

void TNode::SetX(double x) {
  if (FCoord != nullptr) FCoord->FX = x;
}

void TNode::SetY(double y) {
  if (FCoord != nullptr) FCoord->FY = y;
}

// A hit is strictly nearer than |tolerance|, so a negative tolerance acts as its absolute value.
// It is false without a coordinate.
bool TNode::IsHitByXY(double x, double y, double tolerance) {
  if (FCoord == nullptr) return false;
  return std::hypot(FCoord->FX - x, FCoord->FY - y) < std::abs(tolerance);
}

bool TNode::IsHit(const TCoordinate* c, double tolerance) {
  return c != nullptr && IsHitByXY(c->GetX(), c->GetY(), tolerance);
}

// The first owner node that has a branch at that end of the line. Both outputs are null when there
// is none.
void GiveNodeBranchForLine(TPolyLineElement* line, bool aBegin, TNode*& node,
                           TNodeBranch*& branch) {
  node = nullptr;
  branch = nullptr;
  if (line == nullptr) return;
  for (int i = 0; i < line->GetOwnersCount(); ++i) {
    auto* owner = ClassCast<TNode>(line->GetOwnerEntity(i));
    if (owner == nullptr) continue;
    if (TNodeBranch* b = owner->GetBranchOfLine(line, aBegin)) {
      node = owner;
      branch = b;
      return;
    }
  }
}

// ---- class tables -------------------------------------------------------------------

VELMO_DEFINE_CLASS(TNodeBranch, "E_node", b) {
  using B = TNodeBranch;
  // Angle, X2, Y2 and LeftArea are derived values with no setter. LineBegin, Line, RightArea and
  // NotRegularArea can be written.
  b.prop("Angle", &B::GetAngle, nullptr)
      .never()
      .prop("LineBegin", &B::FLineBegin, &B::FLineBegin)
      .prop("Line", &B::GetLine, &B::SetLine)
      .prop("X2", &B::GetX2, nullptr)
      .never()
      .prop("Y2", &B::GetY2, nullptr)
      .never()
      .prop("RightArea", &B::GetRightArea, &B::SetRightArea)
      .prop("LeftArea", &B::GetLeftArea, nullptr)
      .never()
      .prop("NotRegularArea", &B::FNotRegularArea, &B::FNotRegularArea);
}

// BranchCount is counted from the elements and cannot be set. X and Y write into the node's
// coordinate, and they do nothing when it is missing.
VELMO_DEFINE_CLASS(TNode, "E_node", b) {
  b.prop("BranchCount", &TNode::GetBranchCount, nullptr)
      .never()
      .prop("X", &TNode::GetX, &TNode::SetX)
      .prop("Y", &TNode::GetY, &TNode::SetY);
}

}  // namespace velmo
