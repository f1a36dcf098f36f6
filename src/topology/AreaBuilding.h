#pragma once
// Building areas from lines: the lines are cleaned (joined within the snap
// distance), read into a planar graph of nodes and branches, every face is
// walked with the face on its right and becomes an area whose boundary is
// the very lines, and the outline of a group of lines lying inside a face
// becomes a hole of that face. Every area gets a label point.

#include "framework/Sorting.h"
#include "framework/Tool.h"
#include "topology/LineJoining.h"
#include "topology/Walkers.h"

namespace velmo {

// Cleans the lines below the input in place (vertices moved, pieces handed
// to the lines' containers); the output is the input.
class TClearLines : public TTool {
  VELMO_CLASS(TClearLines, TTool)

 public:
  using TTool::TTool;
  static constexpr double kDefaultSnapDistance = 0.01;

  double FSnapDistance = kDefaultSnapDistance;
  bool FSelfTest = true;
  bool FOnlyEnds = false;

  TEntity* GetFixedLines() const { return FFixedLines.get(); }
  void SetFixedLines(TEntity* v) { FFixedLines = v; }
  // 0.01 m for v <= 0 (and for what is no number).
  void SetSnapDistance(double v);
  void DoIt() override;

 private:
  WeakRef<TEntity> FFixedLines;
};

// The areas of clean lines; the output is a string of areas (a child of the
// tool: take it into an entity of your own to keep it beyond the tool).
class TAreasFromClearLines : public TTool {
  VELMO_CLASS(TAreasFromClearLines, TTool)

 public:
  using TTool::TTool;

  TSpaceLineBegEndCell* QTree() const { return FQTree.get(); }
  // Takes the tree in and frees the one held before.
  void SetQTree(TSpaceLineBegEndCell* tree);
  void DoIt() override;

 private:
  WeakRef<TSpaceLineBegEndCell> FQTree;
  WeakRef<TAreaString> FResult;
};

// Every face of the connected graph of a begin/end cell tree as an area (or
// an outline) in a new area tree.
class TCreateAreasForQTree : public TProchazecListuQTreeGauge {
  VELMO_CLASS(TCreateAreasForQTree, TProchazecListuQTreeGauge)

 public:
  using TProchazecListuQTreeGauge::TProchazecListuQTreeGauge;

  int32_t FAreaCount = 0;
  TRectEntityQTree* UkladacPloch() const { return FUkladacPloch.get(); }
  void DoIt() override;
  void Process(TElement* element) override;

 private:
  WeakRef<TRectEntityQTree> FUkladacPloch;
  WeakRef<class TCreateAreaForBranch> FBranchTool;
};

// The area on the right of one branch, or nothing.
class TCreateAreaForBranch : public TTool {
  VELMO_CLASS(TCreateAreaForBranch, TTool)

 public:
  using TTool::TTool;
  static constexpr int kMaxLines = 5000;
  static constexpr double kMinArea = 0.001;

  double FAreaValue = 0;
  void DoIt() override;

 private:
  WeakRef<TPolyLineAreaElement> FArea;
};

// Assigns each outline as a hole to the smallest area enclosing it and
// drops the outlines from the list.
class TSubAreasLinear : public TTool {
  VELMO_CLASS(TSubAreasLinear, TTool)

 public:
  using TTool::TTool;
  void DoIt() override;

 private:
  WeakRef<TAreaString> FResult;
};

// By |WholeArea|, smallest first.
class TSortAreasByAbsWholeArea : public TSortElementsByFloat {
  VELMO_CLASS(TSortAreasByAbsWholeArea, TSortElementsByFloat)

 public:
  using TSortElementsByFloat::TSortElementsByFloat;
  int CompareElements(TElement* e1, TElement* e2) override;
};

// Cleaning and area building in one: input the entity with the lines,
// output the string of areas.
class TCreateAreasFromLinesTool : public TSeqTechnology {
  VELMO_CLASS(TCreateAreasFromLinesTool, TSeqTechnology)

 public:
  TCreateAreasFromLinesTool();
  TClearLines* ClearLines();
  TAreasFromClearLines* AreasFromClearLines();
};

}  // namespace velmo
