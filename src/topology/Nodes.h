#pragma once
// The planar graph of loose lines: a node at every line end and, at each
// node, the lines leaving it as branches sorted by direction, so that a
// walk can always take the next line on its right. A node owns its branches
// and its coordinate and lists the lines ending at it without owning them;
// because a line lists its nodes among its owners, a line leads to its nodes.

#include "geometry/Geometry.h"

#include <limits>

namespace velmo {

class TNode;

// One line leaving one node.
class TNodeBranch : public TElement {
  VELMO_CLASS(TNodeBranch, TElement)

 public:
  TNodeBranch() = default;
  TNodeBranch(TPolyLineElement* line, bool lineBegin) : FLineBegin(lineBegin), FLine(line) {}

  bool FLineBegin = false;       // the line leaves with its first vertex
  bool FNotRegularArea = false;  // passed by a face walk

  TPolyLineElement* GetLine() const { return line_ != nullptr ? line_ : FLine.get(); }
  void SetLine(TPolyLineElement* line) {
    FLine = line;
    line_ = nullptr;
  }
  // GetLine() == line for a live line, told without a cast.
  bool IsOfLine(const TPolyLineElement* line) const { return FLine.refersTo(line); }
  TAreaElement* GetRightArea() const { return FRightArea.get(); }
  void SetRightArea(TAreaElement* area) { FRightArea = area; }
  TNode* GetNode() const { return FNode.get(); }
  void SetNode(TNode* node) { FNode = node; }

  // Direction of the first segment seen from this end, in (0, 2π]
  // anticlockwise from east; 0 without a line (or a segment).
  double GetAngle();
  // The second vertex seen from this end; 0 without one.
  double GetX2();
  double GetY2();
  // The same line seen from its other end: the first node among the line's
  // owners with a branch for the other end that is not this branch.
  void GiveLineSecondNodeBranch(TNode*& node, TNodeBranch*& branch);
  TAreaElement* GetLeftArea();
  // One step of a face walk: the branch after the far end's branch
  // anticlockwise around the far node, the sharpest right turn.
  TNodeBranch* GetNextNodeBranchRight(TNode*& nextNode);
  // Walks the face on the right of this branch, summing the lines' sub-areas
  // (positive clockwise: a bounded face). ok is false when the walk broke
  // off, ran 10000 steps or met a branch marked before; setMarks marks every
  // branch passed.
  void GiveRightAreaPropertyAndSet(double& areaValue, bool& ok, int& count, bool setMarks);

 private:
  WeakRef<TAreaElement> FRightArea;
  WeakRef<TNode> FNode;
  WeakRef<TPolyLineElement> FLine;
  // The line itself while the node that made this branch lists it: a line
  // leaving the node's list (destroyed lines leave every list of their
  // owners first) or the branch leaving the node clears it, so the walks
  // need not look the reference up at every step.
  friend class TNode;
  TPolyLineElement* line_ = nullptr;
  // The last direction asked for and its angle (NaN: none yet).
  double angleDx_ = std::numeric_limits<double>::quiet_NaN();
  double angleDy_ = std::numeric_limits<double>::quiet_NaN();
  double angle_ = 0.0;
};

class TNode : public TRectEntity {
  VELMO_CLASS(TNode, TRectEntity)

 public:
  TNode() = default;

  // The node's branch for that end of the line, added in angle order when
  // new; the line is listed once. Null (after a message) on failure.
  TNodeBranch* AddLine(TPolyLineElement* line, bool aBegin);
  // Before the first child that is no branch or has a strictly greater
  // angle: equal angles keep their order of arrival.
  void AddBranchSorted(TNodeBranch* branch);
  TNodeBranch* GetBranchOfLine(const TPolyLineElement* line, bool aBegin);
  TNodeBranch* GetBranchOfLineSimp(const TPolyLineElement* line);
  TPolyLineElement* GetLine(const TPolyLineElement* line);
  int32_t GetBranchCount();
  // The anticlockwise neighbour (after b, wrapping to the first) and the
  // clockwise one (before b, wrapping to the last); null when b is not a
  // branch of this node.
  TNodeBranch* GetNextBranchLeft(const TNodeBranch* b);
  TNodeBranch* GetNextBranchRight(const TNodeBranch* b);
  // Branch i (in angle order), or null.
  TNodeBranch* Branch(int index);

  // A line or branch leaving the list forgets the lines held by branches.
  void RemoveElement(TElement* element) override;
  void RemoveElementIndex(int index) override;
  void FreeElement(TElement* element) override;
  void FreeElementIndex(int index) override;
  void Put(int index, TElement* element) override;
  void FreeAll() override;

  T2DCoordinate* Coord() const { return FCoord; }
  double GetX() const { return FCoord ? FCoord->FX : 0.0; }
  double GetY() const { return FCoord ? FCoord->FY : 0.0; }
  void SetX(double x);
  void SetY(double y);

  // Closer than |tolerance| to the node.
  bool IsHitByXY(double x, double y, double tolerance) override;
  bool IsHit(const TCoordinate* c, double tolerance) override;

 protected:
  void BeforeDestruction() override;

 private:
  // Plain list operations that would change the node behind its back.
  using TEntity::Clear;
  using TEntity::ExchangeElements;
  using TEntity::ExchangeElementsIndex;
  using TEntity::FastFreeAll;
  using TEntity::HardFreeAll;
  void Forget(const TElement* element);
  void ForgetAt(int index);
  T2DCoordinate* FCoord = nullptr;
};

// The first owner of the line that is a node with a branch for that end.
void GiveNodeBranchForLine(TPolyLineElement* line, bool aBegin, TNode*& node, TNodeBranch*& branch);

}  // namespace velmo
