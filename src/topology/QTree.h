#pragma once
// The quadtree: cells are squares with integer corners and power-of-two
// edges, so growing the root never re-indexes what is already in it. A cell
// lists its four sub-cells or, in a leaf, the indexed elements; elements are
// only listed, and an element across several leaves is listed in each. The
// owner bookkeeping makes a cell unlink, never destroy, an element that
// something else still holds.
//
// The begin/end cell is a second, simpler structure: line end points in
// cells halved at their centre.

#include "framework/Tool.h"
#include "geometry/Geometry.h"

#include <array>
#include <cstdint>
#include <memory>
#include <span>
#include <vector>

namespace velmo {

class TQTree : public TRectEntity {
  VELMO_CLASS(TQTree, TRectEntity)

 public:
  TQTree() = default;

  int32_t FLevel = 0;
  int32_t FQWidth = 0;
  int32_t FQMinWidth = 1;  // kept for stored files; the algorithms ignore it
  int32_t FMaxLeafCount = 0;

  // ---- virtual operations, in slot order ----
  // The capacity of a leaf: MaxLeafCount when positive, else the class's own.
  virtual int MaxCountInCell();
  // Lists the element in this leaf when it belongs here; true when listed.
  virtual bool AddDirectlyEx(TElement* element);
  // The rectangle the element is indexed by; false for elements the tree
  // does not index.
  virtual bool GiveElementRectangle(TElement* element, TDoubleRect& rect) = 0;
  // The element's box meets the rectangle (edges included).
  virtual bool ElementIsOverRectangle(TElement* element, const TDoubleRect& rect);
  // Indexes the new part of a divided geometry.
  virtual void on_tm_DivideGeometry(TVelmoMessage& message, bool& handled);

  // ---- the square ----
  int32_t GetQXMin() const { return FQXMin; }
  int32_t GetQYMin() const { return FQYMin; }
  void SetQXMin(int32_t x);
  void SetQYMin(int32_t y);
  // Also sets MaxX = MinX + width and MaxY = MinY + width.
  void SetQWidth(int32_t width);
  // The power-of-two square aligned to its edge that covers the rectangle.
  // False (and nothing changed) when that square is beyond 32-bit corners.
  bool SetForRectangle(double xmin, double ymin, double xmax, double ymax);
  // Grows the root to cover the rectangle, keeping every cell aligned; the
  // old tree hangs unchanged below the new root. Raises std::runtime_error
  // "Chyba při rozšiřování QTree" when the subdivision loses the old square.
  void ExtendQuad(double xmin, double ymin, double xmax, double ymax);

  // ---- adding ----
  // By the element's rectangle; parts outside the square are not indexed.
  void Add(TElement* element);
  // Grows the square first when needed.
  void Extend(TElement* element);
  void AddRectElement(TElement* element, const TDoubleRect& rect);
  // Lists the element when its rectangle overlaps the square.
  bool AddDirectly(TElement* element);
  void MakeNewQTreeAndMove();

  // ---- tests on the square ----
  bool IsOverRectangle(const TDoubleRect& r) const {
    const double x0 = FQXMin;
    const double y0 = FQYMin;
    return !(x0 > r.MaxX || x0 + FQWidth < r.MinX || y0 > r.MaxY || y0 + FQWidth < r.MinY);
  }
  bool RectangleIsIn(const TDoubleRect& r) const;
  // The lower and left edges are excluded, the upper and right included.
  bool XYIsIn(double x, double y) const;
  // The square (qx, qy, w) lies in this cell, and this cell is at least w wide.
  bool IsIn(int64_t qx, int64_t qy, int64_t w) const;
  bool HasLeafOverRectangle(const TDoubleRect& r);
  bool HasElementOverRectangle(const TDoubleRect& r);
  // The box around every box the leaves keep for their items; false when
  // there is none or some leaf asks its items at query time. No query
  // answers an element unless it meets this box.
  bool KeptBounds(TDoubleRect& bounds);

  // ---- structure ----
  // A leaf unless the first child is a cell.
  bool IsLeaf() const;
  // Child i when it is the cell a split of this one puts there (quarter
  // width, at its quadrant); null otherwise. Only such cells are entered,
  // so a tree read from a file cannot make a walk loop or run deep.
  TQTree* SubCell(int index) const;
  // Every leaf empties its list (elements still held elsewhere are only
  // unlinked); the cells stay.
  void Empty();
  // An element in several leaves counts once per leaf.
  int32_t GetElements_Count();
  int32_t GetLeavesCount();
  // The parent cell (the first owner that is a cell) and this cell's
  // position in it; null and -1 at the root.
  TQTree* GetPaterAndSelfIndex(int& selfIndex);

  void SetMinX(double v) override;
  void SetMinY(double v) override;
  void HandleMessage(TVelmoMessage& message, bool& handled) override;
  using TEntity::AddElement;
  using TEntity::InsertElement;
  // Changes of the child list by anyone else drop the leaf's kept boxes.
  void AddElement(TElement* element) override;
  void InsertElement(int index, TElement* element) override;
  void RemoveElement(TElement* element) override;
  void RemoveElementIndex(int index) override;
  void FreeElement(TElement* element) override;
  void FreeElementIndex(int index) override;
  void Put(int index, TElement* element) override;
  void FreeAll() override;

 protected:
  // Four new cells of this class, half as wide, one level down.
  std::array<Owned<TQTree>, 4> CreateSubQTrees();
  // Lists the element in this leaf together with the rectangle it is
  // indexed by.
  void List(TElement* element, const TDoubleRect& rect);

 private:
  // Plain list operations that would change a cell behind its back.
  using TEntity::Clear;
  using TEntity::ExchangeElements;
  using TEntity::ExchangeElementsIndex;
  using TEntity::FastFreeAll;
  using TEntity::HardFreeAll;

  friend class TQTreeWalker;
  // IsLeaf and SubCell over the child list already at hand.
  bool IsLeafOf(std::span<TElement* const> items) const;
  TQTree* SubCellOf(std::span<TElement* const> items, int index) const;
  template <class F>
  void ForEachLeaf(F&& f);
  void SyncRect();
  int32_t FQXMin = 0;
  int32_t FQYMin = 0;
  // A leaf keeps the rectangle each element was indexed by beside its list,
  // so a query tests plain numbers instead of asking every element for its
  // box. An element is indexed by the box it had when it was listed (its
  // leaves were chosen by it too): one that moves must be listed again.
  // Entries are trusted only while the list still holds the same element at
  // the same place; anything else is asked for its box.
  struct ListedBox {
    const TElement* element;
    TDoubleRect box;
  };
  std::vector<ListedBox> boxes_;
  bool boxesValid_ = true;
  // Children found to be this cell's sub-cells, trusted while they stay at
  // their places (any change of the list through this cell forgets them).
  mutable std::array<const TElement*, 4> subCells_{};
  void ListChanged();
  // Runs a removal of the item at (the first place of the element), keeping
  // the boxes in step when exactly that item went.
  template <class F>
  void Removing(int at, const TElement* element, F&& remove);

  // The query index: a tree queried again and again without changing is
  // walked over flat copies of its squares and leaf boxes instead of the
  // cells themselves. Every cell of the tree counts its changes in one
  // counter shared with the root (cells made by a split share their
  // parent's; building the index adopts the rest), so every change made
  // through a cell's own operations retires the index. An element leaves a
  // list behind the cell's back only when destroyed, and one whose owners
  // list the leaf tells the leaf first; a leaf holding any other element is
  // walked as it is. TEntity's plain list operations that skip the cell's
  // own (Clear, ExchangeElements, HardFreeAll, FastFreeAll) are not for
  // cells and are hidden below; the squares are read through the cells'
  // setters (FQWidth written directly is not seen).
  struct IndexNode {
    TQTree* cell;
    double x0, y0, x1, y1;
    // The node to enter for each place; -1 where nothing is answered. A
    // cell with a single part to enter links straight to that part.
    std::array<int32_t, 4> child;
    // The squares of the nodes linked there, so a visit reads one node.
    struct Square {
      int32_t x0, y0, width;
    };
    std::array<Square, 4> square;
    uint32_t begin;  // first item of a leaf in boxes and elements
    uint32_t count;  // items of a leaf
    uint32_t grid;   // its grid in masks, or kNoGrid
    double scale;    // grid squares per metre
    bool leaf;
    bool live;  // a leaf walked as it is
  };
  // A leaf of kGridFrom to 64 items gets a grid of kGridSide columns and
  // as many rows over its square, each with a bit for every item whose box
  // reaches into it: a query tests only the items that reach into both a
  // column and a row it meets (their boxes' grid squares meet the query's),
  // still in list order.
  static constexpr int kGridSide = 16;
  static constexpr uint32_t kGridFrom = 9;
  static constexpr uint32_t kNoGrid = UINT32_MAX;
  struct QueryIndex {
    uint64_t builtAt = 0;
    std::vector<IndexNode> nodes;  // the root first
    // The leaves' lists: the boxes apart, so a scan reads only them.
    std::vector<TDoubleRect> boxes;
    std::vector<TElement*> elements;
    std::vector<uint64_t> masks;
    void AddGrid(IndexNode& leaf);
    // The items of the leaf's grid squares that the rectangle meets; every
    // item whose box meets it is among them.
    uint64_t Candidates(const IndexNode& leaf, double minX, double minY, double maxX,
                        double maxY) const;
  };
  static constexpr int32_t kNoNode = -1;
  static constexpr int32_t kFailed = -2;
  // Queries of an unchanged tree walk the cells until this many have been
  // made, so a tree changed between queries never pays for an index.
  static constexpr int kQueriesBeforeIndex = 32;
  std::shared_ptr<uint64_t> generation_;
  std::unique_ptr<QueryIndex> index_;
  uint64_t queriedAt_ = 0;
  int queries_ = 0;
  void Changed() {
    if (generation_) ++*generation_;
  }
  // The index for a query starting at this cell, or null to walk the cells.
  const QueryIndex* IndexForQuery();
  // Appends this cell's subtree and answers its node, or kFailed when the
  // tree cannot be indexed.
  int32_t IndexCell(QueryIndex& index, int depth, const std::shared_ptr<uint64_t>& generation);
  // The node a walk enters for this node (see IndexNode::child).
  static int32_t Entered(const QueryIndex& index, int32_t node);
};

// The quadtree of rectangle entities: a leaf keeps an element when the
// element's own exact test (segment boxes for polylines) meets the cell.
class TRectEntityQTree : public TQTree {
  VELMO_CLASS(TRectEntityQTree, TQTree)

 public:
  TRectEntityQTree() = default;

  int MaxCountInCell() override;
  bool AddDirectlyEx(TElement* element) override;
  bool GiveElementRectangle(TElement* element, TDoubleRect& rect) override;

  // Extend with a rectangle entity; other elements are ignored.
  void SetNextRectEntity(TRectEntity* element);
};

// The enumerator of region queries. It walks the cells depth first in child
// order without recursion and without allocating: the cells it came through
// are kept in a fixed stack (cells are entered only where a split would
// have put them, so the depth is bounded by the 32-bit width).
class TQTreeWalker {
 public:
  TQTreeWalker() = default;
  TQTreeWalker(const TQTreeWalker&) = delete;
  TQTreeWalker& operator=(const TQTreeWalker&) = delete;
  virtual ~TQTreeWalker() = default;

  double FXmin = 0;
  double FYmin = 0;
  double FXmax = 0;
  double FYmax = 0;
  double FTolerance = 0;
  TQTree* FActualQTree = nullptr;
  int FIndex = 0;

  // Whether to descend into a cell: it meets the widened query.
  virtual bool QGoInside(TQTree* cell);

  // Null when the query widened by the tolerance misses the root.
  TElement* GetFirstElementForRectangle(TQTree* tree, double xmin, double ymin, double xmax,
                                        double ymax, double tolerance);
  // The next element of an overlapping leaf whose box meets the widened
  // query; an element listed in several leaves comes once per leaf.
  TElement* GetNextElement();
  // One step of the walk: up when the cell is done (resuming after the
  // child it came from), down into an overlapping child, or to the next
  // position.
  void Step();
  // The query widened by the tolerance.
  const TDoubleRect& Widened() const { return widened_; }

  // How deep a walk descends below the cell it starts at.
  static constexpr int kMaxDepth = 40;

 private:
  struct Frame {
    TQTree* cell;
    int index;
    int32_t node;  // the cell's node in the query index
  };
  std::array<Frame, kMaxDepth> stack_{};
  int depth_ = 0;
  bool leaf_ = false;
  bool squareTest_ = true;
  TDoubleRect widened_;
  // Walking the query index: the index and the current node.
  const TQTree::QueryIndex* index_ = nullptr;
  int32_t node_ = -1;
  uint64_t candidates_ = 0;  // of the current leaf, when it has a grid
  TElement* NextLive();
  TElement* NextIndexed();
  // The next element of the current leaf from FIndex on, asking the cell.
  TElement* NextInLeaf(TQTree* cell);
};

// A cell halved at its centre.
class TSpaceRect : public TRectEntity {
  VELMO_CLASS(TSpaceRect, TRectEntity)

 public:
  TSpaceRect() = default;
  using TRectEntity::TRectEntity;

  double HX = 0;
  double HY = 0;
  bool FIsLast = true;

  TSpaceRect* LUQ() const { return FLUQ.get(); }
  TSpaceRect* LBQ() const { return FLBQ.get(); }
  TSpaceRect* RUQ() const { return FRUQ.get(); }
  TSpaceRect* RBQ() const { return FRBQ.get(); }
  // Four leaf cells of this class around the centre; this cell stops being
  // a leaf.
  void PrepareQTree();
  // The child holding the point: left below HX, down below HY (points on
  // the centre lines go right and up). Null in a leaf.
  TSpaceRect* ChildFor(double x, double y) const;

 private:
  WeakRef<TSpaceRect> FLUQ;
  WeakRef<TSpaceRect> FLBQ;
  WeakRef<TSpaceRect> FRUQ;
  WeakRef<TSpaceRect> FRBQ;
};

// Line ends by cell: a leaf lists lines in "BEGINS" or "ENDS" by the end
// point that lies in it, and splits when it holds 256 ends.
class TSpaceLineBegEndCell : public TSpaceRect {
  VELMO_CLASS(TSpaceLineBegEndCell, TSpaceRect)

 public:
  TSpaceLineBegEndCell() = default;
  using TSpaceRect::TSpaceRect;

  static constexpr int kSplitCount = 256;
  // A cell narrower or lower than this is not split: ends that all meet in
  // one spot stay in one leaf instead of halving it for ever.
  static constexpr double kMinSplitSize = 2.0;

  TPolyLineString* LineBegins() const { return FLineBegins.get(); }
  TPolyLineString* LineEnds() const { return FLineEnds.get(); }
  // Drops the two lists (the lines are only unlinked).
  void FreeLineLists();
  // The line by its first vertex (aBegin) or its last.
  bool AddLine(TPolyLineElement* line, bool aBegin);
  bool AddLineXY(TPolyLineElement* line, double x, double y, bool aBegin);
  int32_t GetCount();

 private:
  TPolyLineString* List(bool begins);
  void SplitAndMove();
  WeakRef<TPolyLineString> FLineBegins;
  WeakRef<TPolyLineString> FLineEnds;
};

// Indexes every valid rectangle entity among the input's children into the
// output tree (a new one named "REQT" when there is none).
class TAddEntityToQTree : public TTool {
  VELMO_CLASS(TAddEntityToQTree, TTool)

 public:
  using TTool::TTool;
  void DoIt() override;
};

// The first element of the leaf under (X, Y) hit within the tolerance.
class TFindRectEntityInQTreeByXY : public TTool {
  VELMO_CLASS(TFindRectEntityInQTreeByXY, TTool)

 public:
  using TTool::TTool;
  double FX = 0;
  double FY = 0;
  double FTolerance = 0;
  void DoIt() override;
};

}  // namespace velmo
