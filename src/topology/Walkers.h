#pragma once
// Walkers that collect lines and areas from any element tree, and the tools
// that build the planar graph of loose lines inside a begin/end cell tree:
// read both ends of every line into the cells, turn the ends of each leaf
// into nodes, link every branch with the node at its line's other end
// (joining lines through nodes where only two meet, when asked), prune
// lines that end nowhere and drop the end lists.
//
// Marks: IsDone on lines and areas is working state; every gauge walker
// clears it below its input first, so the marks of one tool never leak into
// the next.

#include "framework/Tool.h"
#include "topology/Nodes.h"
#include "topology/QTree.h"

#include <unordered_set>

namespace velmo {

class TProchazecObjektu : public TRecursor {
  VELMO_CLASS(TProchazecObjektu, TRecursor)

 public:
  using TRecursor::TRecursor;

  int32_t FModulo = 0;

  // Sends the progress position (every Modulo-th one when set) and lets the
  // user interface run its pending events.
  void GaugeSet(int32_t n);
  void GaugeMaxValue(int32_t n);
  void GaugeShow() {}
  void GaugeHide() {}
  void GaugeSetModulo(int32_t m) { FModulo = m; }
  void SetGaugeCaption(const QString& caption) { SetProgressText(caption); }
  void SetProtocol(const QString&) {}
};

class TProchazecLinii : public TProchazecObjektu {
  VELMO_CLASS(TProchazecLinii, TProchazecObjektu)

 public:
  using TProchazecObjektu::TProchazecObjektu;

  int32_t FPocetLinii = 0;

  // Into every owner entity that is not a line.
  bool QGoInside(TElement* element) override;
  bool QProcessBefore(TElement* element) override;
  // Counts; subclasses do their work and call it.
  void Process(TElement* element) override;
};

// Counts and clears the done marks of the lines.
class TOznacLinie : public TProchazecLinii {
  VELMO_CLASS(TOznacLinie, TProchazecLinii)

 public:
  using TProchazecLinii::TProchazecLinii;
  void Process(TElement* element) override;
};

// Clears the marks first and shows progress above 100 lines.
class TProchazecLiniiGauge : public TProchazecLinii {
  VELMO_CLASS(TProchazecLiniiGauge, TProchazecLinii)

 public:
  using TProchazecLinii::TProchazecLinii;
  void DoIt() override;
};

class TProchazecPloch : public TProchazecObjektu {
  VELMO_CLASS(TProchazecPloch, TProchazecObjektu)

 public:
  using TProchazecObjektu::TProchazecObjektu;

  int32_t FPocetPloch = 0;

  void DoIt() override;
  bool QGoInside(TElement* element) override;
  // Once a walk: an entity listed in many cells of an area tree would be
  // walked through again from each, to the same areas.
  void GoInside(TElement* element) override;
  bool QProcessBefore(TElement* element) override;
  void Process(TElement* element) override;

 private:
  std::unordered_set<const TElement*> entered_;
};

class TOznacPlochy : public TProchazecPloch {
  VELMO_CLASS(TOznacPlochy, TProchazecPloch)

 public:
  using TProchazecPloch::TProchazecPloch;
  void Process(TElement* element) override;
};

class TProchazecPlochGauge : public TProchazecPloch {
  VELMO_CLASS(TProchazecPlochGauge, TProchazecPloch)

 public:
  using TProchazecPloch::TProchazecPloch;
  void DoIt() override;
};

// Collects every line below the input once, all of them for a rectangle of
// zeros, else those over the rectangle.
class THledacLinii : public TProchazecLiniiGauge {
  VELMO_CLASS(THledacLinii, TProchazecLiniiGauge)

 public:
  using TProchazecLiniiGauge::TProchazecLiniiGauge;

  double FMinX = 0;
  double FMinY = 0;
  double FMaxX = 0;
  double FMaxY = 0;

  void SetRect(double minX, double minY, double maxX, double maxY);
  TPolyLineString* NalezeneLinie() const { return FNalezeneLinie.get(); }
  void DoIt() override;
  void Process(TElement* element) override;

 private:
  WeakRef<TPolyLineString> FNalezeneLinie;
};

// Collects every area below the input once (holes only when asked).
class THledacPloch : public TProchazecPlochGauge {
  VELMO_CLASS(THledacPloch, TProchazecPlochGauge)

 public:
  using TProchazecPlochGauge::TProchazecPlochGauge;

  bool FIncludeHoles = false;
  double FMinX = 0;
  double FMinY = 0;
  double FMaxX = 0;
  double FMaxY = 0;

  void SetRect(double minX, double minY, double maxX, double maxY);
  TAreaString* AreaString() const { return FAreaString.get(); }
  void DoIt() override;
  void Process(TElement* element) override;

 private:
  WeakRef<TAreaString> FAreaString;
};

// Puts both ends of every line below the source into a new begin/end cell
// tree "QTREE" over the source's rectangle; the tree is the output and a
// child of the tool.
class TReadLinesIntoQTree : public TProchazecLiniiGauge {
  VELMO_CLASS(TReadLinesIntoQTree, TProchazecLiniiGauge)

 public:
  using TProchazecLiniiGauge::TProchazecLiniiGauge;

  TSpaceLineBegEndCell* QTree() const { return FQTree.get(); }
  void DoIt() override;
  void Process(TElement* element) override;

 private:
  WeakRef<TSpaceLineBegEndCell> FQTree;
};

// Visits the leaves of a begin/end cell tree.
class TProchazecListuQTree : public TProchazecObjektu {
  VELMO_CLASS(TProchazecListuQTree, TProchazecObjektu)

 public:
  using TProchazecObjektu::TProchazecObjektu;

  int32_t FPocetListu = 0;

  bool QGoInside(TElement* element) override;
  bool QProcessBefore(TElement* element) override;
  void Process(TElement* element) override;
};

// Counts the leaves first and shows progress above 100; each leaf's
// processing counts one step.
class TProchazecListuQTreeGauge : public TProchazecListuQTree {
  VELMO_CLASS(TProchazecListuQTreeGauge, TProchazecListuQTree)

 public:
  using TProchazecListuQTree::TProchazecListuQTree;
  void DoIt() override;
};

// Turns the line ends of one leaf into nodes ("NODES", a child of the leaf);
// ends closer than 0.0001 in both axes share a node.
class TPutLinesIntoNodes : public TProchazecLinii {
  VELMO_CLASS(TPutLinesIntoNodes, TProchazecLinii)

 public:
  using TProchazecLinii::TProchazecLinii;

  bool FPutBothEnds = true;
  bool FPutBegin = true;

  TOwnerEntity* Nodes() const { return FNodes.get(); }
  TNode* FindNode(double x, double y);
  TNode* PutIntoNodes(TPolyLineElement* line, bool aBegin);

  void DoIt() override;
  bool QGoInside(TElement* element) override;
  void GoInside(TElement* element) override;
  void Process(TElement* element) override;

 private:
  WeakRef<TOwnerEntity> FNodes;
  WeakRef<TSpaceLineBegEndCell> FLeaf;
};

class TPutNodesIntoQTree : public TProchazecListuQTreeGauge {
  VELMO_CLASS(TPutNodesIntoQTree, TProchazecListuQTreeGauge)

 public:
  using TProchazecListuQTreeGauge::TProchazecListuQTreeGauge;
  void Process(TElement* element) override;
};

// Links the branches of one node with the nodes at their lines' other ends,
// or joins the two lines of a node where only they meet.
class TNodeConector : public TTool {
  VELMO_CLASS(TNodeConector, TTool)

 public:
  using TTool::TTool;

  bool FJoinDifferentLines = false;
  bool FDeletePseudoNode = false;
  int32_t FMaxCoordsCount = 0;

  // Frees the input node when it was joined away.
  void DoIt() override;
  // Joins the two lines meeting at the node into the first; false (and
  // nothing changed where the checks failed) when they are not joined.
  bool OKJoinLinesInPseudoNode(TNode* node);
  // Whether the last DoIt freed its node.
  bool NodeFreed() const { return freed_; }

 private:
  bool freed_ = false;
};

class TNodesConector : public TProchazecListuQTreeGauge {
  VELMO_CLASS(TNodesConector, TProchazecListuQTreeGauge)

 public:
  using TProchazecListuQTreeGauge::TProchazecListuQTreeGauge;

  bool FJoinDifferentLines = false;
  bool FDeletePseudoNodes = false;
  int32_t FMaxCoordsCount = 0;

  void Process(TElement* element) override;
};

// Prunes line ends that meet nothing.
class TRemoveSingleLinesInQTree : public TProchazecListuQTreeGauge {
  VELMO_CLASS(TRemoveSingleLinesInQTree, TProchazecListuQTreeGauge)

 public:
  using TProchazecListuQTreeGauge::TProchazecListuQTreeGauge;
  void Process(TElement* element) override;
};

// Drops the end lists of every leaf (the lines are only unlinked).
class TDeleteDirectRelationsToLinesInQTree : public TProchazecListuQTreeGauge {
  VELMO_CLASS(TDeleteDirectRelationsToLinesInQTree, TProchazecListuQTreeGauge)

 public:
  using TProchazecListuQTreeGauge::TProchazecListuQTreeGauge;
  void Process(TElement* element) override;
};

// The "NODES" entity of a begin/end leaf, or null.
TOwnerEntity* LeafNodes(TSpaceLineBegEndCell* leaf);

}  // namespace velmo
