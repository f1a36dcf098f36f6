#pragma once
// Line joining: lines drawn by hand or taken from several layers almost
// meet. Each line in turn is compared with the lines already cleaned: its
// vertices are drawn onto nearby vertices and segments within the snap
// distance, both sides get vertices where they touch or cross, the lines are
// cut at every such point, and a piece of the new line lying on an existing
// segment is dropped in favour of the existing line (whose owners hear of it
// through the division message).
//
// The engine works on a list of segments ("abscissas"): first every segment
// of the new line, then, line by line, the segments of cleaned lines near
// it. A chain of small tools rewrites that list.

#include "framework/Tool.h"
#include "topology/QTree.h"
#include "topology/Registers.h"
#include "topology/Walkers.h"

#include <vector>

namespace velmo {

// One segment of a line: vertex i to vertex i + 1.
class TTopLinAbscissa : public TOwnerElement {
  VELMO_CLASS(TTopLinAbscissa, TOwnerElement)

 public:
  TTopLinAbscissa() = default;
  TTopLinAbscissa(TPolyLineElement* line, int32_t index)
      : FAbscIndex(index), FLin(line), line_(line) {}

  int32_t FAbscIndex = 0;
  bool FSwap = false;
  bool FIsNewEnd = false;  // the line is cut at this segment's first vertex
  bool FIsNew = false;     // the first vertex was inserted by the joining
  bool FIsDeleted = false;
  bool FFixedBegin = false;
  bool FFixedEnd = false;

  TPolyLineElement* GetLine() const { return FLin.get(); }
  void SetLine(TPolyLineElement* line) {
    FLin = line;
    line_ = line;
  }
  TTopLinAbscissa* GetNewAbscissa() const { return FNewAbscissa.get(); }
  void SetNewAbscissa(TTopLinAbscissa* a) { FNewAbscissa = a; }
  // The line's integer property "Cislo"; -1 without a line.
  int32_t GetLineNo();

  // The two vertices (0 without a line). Writing moves the line's vertex.
  TDoubleCoord P1() const;
  TDoubleCoord P2() const;
  TDoubleCoord P(bool atEnd) const { return atEnd ? P2() : P1(); }
  void SetP(bool atEnd, TDoubleCoord p);
  double GetX1() const { return P1().X; }
  double GetY1() const { return P1().Y; }
  double GetX2() const { return P2().X; }
  double GetY2() const { return P2().Y; }
  void SetX1(double v);
  void SetY1(double v);
  void SetX2(double v);
  void SetY2(double v);
  TDoubleRect Box() const;
  double GetXmin() const { return Box().MinX; }
  double GetYmin() const { return Box().MinY; }
  double GetXmax() const { return Box().MaxX; }
  double GetYmax() const { return Box().MaxY; }
  double GetLength() const;
  bool IsFirst() const { return FAbscIndex == 0; }
  bool IsLast() const;
  bool IsMargin() const { return IsFirst() || IsLast(); }
  bool IsFixed(bool atEnd) const { return atEnd ? FFixedEnd : FFixedBegin; }
  void SetFixed(bool atEnd) { (atEnd ? FFixedEnd : FFixedBegin) = true; }

  // Moves that end onto (x, y) when it lies within s of it.
  bool JoinToPoint(bool atEnd, double x, double y, double s);
  // The other segment's chosen end, when this end is free and within s of
  // it; distance is |this end, that point|.
  bool IsJoinedPoint(bool atEnd, const TTopLinAbscissa& other, bool otherEnd, double s,
                     double& distance, TDoubleCoord& point) const;
  bool JoinToAbscPoint(bool atEnd, const TTopLinAbscissa& other, bool otherEnd, double s);
  // The foot of this segment's free end on the other segment, when it lies
  // on it nearer than s (and the end is not already one of its vertices).
  bool IsJoinToAbsc(bool atEnd, const TTopLinAbscissa& other, double s, double& distance,
                    TDoubleCoord& foot) const;
  // The same, moving the end onto the foot and fixing it.
  bool JoinToAbsc(bool atEnd, const TTopLinAbscissa& other, double s, TDoubleCoord& foot);

  struct TPointRelation {
    bool Near = false;
    bool Danger = false;  // the foot lies nearer to one of this segment's ends
    TDoubleCoord P;
    TDoubleCoord F;
  };
  // The other segment's chosen end against this segment.
  TPointRelation RelationToPoint(const TTopLinAbscissa& other, bool otherEnd, double s) const;
  // Inserts the vertex (x, y) after this segment's first one; the new
  // segment (IsNew) follows this one. The caller lists it.
  Owned<TTopLinAbscissa> CreateDividedWith(double x, double y);
  bool IsOverRectangle(double xmin, double ymin, double xmax, double ymax, double t) const;
  // Same two vertices, in the same order or reversed (exact equality).
  bool IsIdenticalTo(const TTopLinAbscissa& other, bool* reversed = nullptr) const;
  void RemoveFromLine();

 private:
  // The vertex at index, read straight from the line's children: the
  // comparison checked every vertex of every line in the list before the
  // joiners run, and lines are only freed after them.
  const T2DCoordinate* Vertex(int index) const;

  WeakRef<TTopLinAbscissa> FNewAbscissa;
  WeakRef<TPolyLineElement> FLin;
  // The same line for the geometric reads of the joiners, which run many
  // times per entry; GetLine is the safe way everywhere else.
  TPolyLineElement* line_ = nullptr;
};

// The working list: the new line's segments, then groups of old segments.
class TLinesAbscEntity : public TEntity {
  VELMO_CLASS(TLinesAbscEntity, TEntity)

 public:
  TLinesAbscEntity() = default;

  TPolyLineElement* NewLine() const { return FNewLine.get(); }
  void SetNewLine(TPolyLineElement* line) {
    FNewLine = line;
    newCount_ = -1;
  }

  TTopLinAbscissa* GetAbsc(int k);
  TPolyLineElement* GetLine(int k);
  int32_t GetIndex(int k);
  bool ContainLine(const TPolyLineElement* line);
  // The number of leading entries of the new line.
  int NewCount();
  int GetLastAbscIndexForSameLine(int k);
  // Frees the vertex at entry k's index and the entry; later entries of the
  // same line move down by one.
  void DeleteAbsc(int k);
  // Later entries of the same line move up by one.
  void InsertAbsc(int k, TTopLinAbscissa* entry);
  struct TEndProps {
    bool EntityEnd = false;
    bool PhysicalEnd = false;
    bool LogicalEnd = false;
  };
  TEndProps GiveEndProps(int k);
  bool IsChanged();

  using TEntity::AddElement;
  using TEntity::InsertElement;
  // The list's own changes keep the count of the new line's entries.
  void AddElement(TElement* element) override;
  void InsertElement(int index, TElement* element) override;
  void FreeElementIndex(int index) override;

 private:
  WeakRef<TPolyLineElement> FNewLine;
  int newCount_ = -1;
};

// Cleaned lines: the rectangle-entity tree with leaves of 128, deaf to
// division messages (pieces are added to it directly).
class TQTreeTopLin : public TRectEntityQTree {
  VELMO_CLASS(TQTreeTopLin, TRectEntityQTree)

 public:
  TQTreeTopLin() = default;
  int MaxCountInCell() override;
  void on_tm_DivideGeometry(TVelmoMessage& message, bool& handled) override;
};

// Segments by their bounding boxes, leaves of 32.
class TQTreeTopLinAbsc : public TQTree {
  VELMO_CLASS(TQTreeTopLinAbsc, TQTree)

 public:
  TQTreeTopLinAbsc() = default;
  int MaxCountInCell() override;
  bool GiveElementRectangle(TElement* element, TDoubleRect& rect) override;
  bool ElementIsOverRectangle(TElement* element, const TDoubleRect& rect) override;
  void on_tm_DivideGeometry(TVelmoMessage& message, bool& handled) override;
};

// An old point and its foot on a new segment.
class TAbscPoint : public TElement {
  VELMO_CLASS(TAbscPoint, TElement)

 public:
  TAbscPoint() = default;
  double FX = 0;
  double FY = 0;
  double FPataX = 0;
  double FPataY = 0;
  TPolyLineElement* GetLine() const { return FLine.get(); }
  void SetLine(TPolyLineElement* line) { FLine = line; }

 private:
  WeakRef<TPolyLineElement> FLine;
};

// Old points along one new segment, by the distance of their feet from its
// first vertex.
class TPointsLine : public TEntity {
  VELMO_CLASS(TPointsLine, TEntity)

 public:
  TPointsLine() = default;
  double FStartX = 0;
  double FStartY = 0;
  void AddSorted(TAbscPoint* point);
};

// A tool that may append its findings to a protocol file.
class TProtocolTool : public TTool {
  VELMO_CLASS(TProtocolTool, TTool)

 public:
  using TTool::TTool;
  QString FProtocol;
  bool FUseProtocol = false;
  int32_t FProtocoledLine = 0;

  void AddToProtocol(const QString& text);
  void CopyProtocolSettings(const TProtocolTool& from);
};

// A list holding one entry per segment of the input line.
class TCreateLinesAbscEntity : public TTool {
  VELMO_CLASS(TCreateLinesAbscEntity, TTool)

 public:
  using TTool::TTool;
  void DoIt() override;

 private:
  WeakRef<TLinesAbscEntity> FList;
};

// A segment tree over the input list's new line.
class TCreateLinQTreeAbsc : public TTool {
  VELMO_CLASS(TCreateLinQTreeAbsc, TTool)

 public:
  using TTool::TTool;
  void DoIt() override;

 private:
  WeakRef<TQTreeTopLinAbsc> FTree;
};

// Adds the segments of cleaned lines near the new line to the list.
class TAddLinesIntoLinesAbscEntity : public TTool {
  VELMO_CLASS(TAddLinesIntoLinesAbscEntity, TTool)

 public:
  using TTool::TTool;
  double FTolerance = 0;
  bool FCompareOnlyDifferentSource = false;

  TLinesAbscEntity* GetLinesAbsc() const { return FLinesAbsc.get(); }
  void SetLinesAbsc(TLinesAbscEntity* v) { FLinesAbsc = v; }
  TQTreeTopLinAbsc* GetQTreeAbsc() const { return FQTreeAbsc.get(); }
  void SetQTreeAbsc(TQTreeTopLinAbsc* v) { FQTreeAbsc = v; }
  TObjectRegister* GetRefContainer() const { return FRefContainer.get(); }
  void SetRefContainer(TObjectRegister* v) { FRefContainer = v; }
  // Input: the line tree.
  void DoIt() override;

 private:
  WeakRef<TLinesAbscEntity> FLinesAbsc;
  WeakRef<TQTreeTopLinAbsc> FQTreeAbsc;
  WeakRef<TObjectRegister> FRefContainer;
};

// What every joiner shares (each publishes the settings it uses); input
// the list.
class TJoinerTool : public TProtocolTool {
 public:
  using TProtocolTool::TProtocolTool;
  double FSnapDistance = 0;
  bool FOnlyEnds = false;
  bool FSelfTest = false;

 protected:
  TLinesAbscEntity* List() const { return dynamic_cast<TLinesAbscEntity*>(GetInput()); }
  // Progress over the new line's entries when the list is long.
  void BeginSteps(const QString& caption);
  void Step(int i, const QString& prefix);
  void EndSteps();
  // The first candidate position of entry i.
  int FirstCandidate(int i);
  bool Overlaps(const TDoubleRect& a, const TTopLinAbscissa& b, double t) const;

 private:
  bool steps_ = false;
};

class TDeleteZeroAbscInFirstLine : public TJoinerTool {
  VELMO_CLASS(TDeleteZeroAbscInFirstLine, TProtocolTool)

 public:
  using TJoinerTool::TJoinerTool;
  void DoIt() override;
};

// New vertices onto old vertices.
class TPoinPointJoiner : public TJoinerTool {
  VELMO_CLASS(TPoinPointJoiner, TProtocolTool)

 public:
  using TJoinerTool::TJoinerTool;
  void DoIt() override;
};

// New vertices onto old segments.
class TNewPointOldAbscJoiner : public TJoinerTool {
  VELMO_CLASS(TNewPointOldAbscJoiner, TProtocolTool)

 public:
  using TJoinerTool::TJoinerTool;
  bool FDivideOldLine = true;
  void DoIt() override;
};

// Old vertices onto new segments.
class TNewAbscOldPointJoiner : public TJoinerTool {
  VELMO_CLASS(TNewAbscOldPointJoiner, TProtocolTool)

 public:
  using TJoinerTool::TJoinerTool;
  void DoIt() override;
};

// Segment against segment: shared vertices, crossings and coinciding
// segments.
class TAbscAbscJoiner : public TJoinerTool {
  VELMO_CLASS(TAbscAbscJoiner, TProtocolTool)

 public:
  using TJoinerTool::TJoinerTool;
  void DoIt() override;

 private:
  // Cuts the line of entry k at p: flags the entry starting there, or
  // divides the segment; answers how many entries were inserted.
  int CutAt(TLinesAbscEntity& list, int k, TDoubleCoord p);
};

// Compares the input line with the line tree; the output is the list.
class TLinComparator : public TProtocolTool {
  VELMO_CLASS(TLinComparator, TProtocolTool)

 public:
  using TProtocolTool::TProtocolTool;
  double FSnapDistance = 0;
  bool FOnlyEnds = false;
  bool FSelfTest = false;
  bool FCompareOnlyDifferentSource = false;

  TQTreeTopLin* GetQTree() const { return FQTree.get(); }
  void SetQTree(TQTreeTopLin* v) { FQTree = v; }
  TObjectRegister* GetRefContainer() const { return FRefContainer.get(); }
  void SetRefContainer(TObjectRegister* v) { FRefContainer = v; }
  TLinesAbscEntity* List() const { return FList.get(); }
  void DoIt() override;

 private:
  WeakRef<TQTreeTopLin> FQTree;
  WeakRef<TObjectRegister> FRefContainer;
  WeakRef<TLinesAbscEntity> FList;
  // The chain of tools, made once and run for every line compared.
  Owned<TCreateLinesAbscEntity> create_;
  Owned<TCreateLinQTreeAbsc> segments_;
  Owned<TAddLinesIntoLinesAbscEntity> add_;
  Owned<TDeleteZeroAbscInFirstLine> zero_;
  Owned<TPoinPointJoiner> pointPoint_;
  Owned<TNewPointOldAbscJoiner> pointSegment_;
  Owned<TNewAbscOldPointJoiner> segmentPoint_;
  Owned<TAbscAbscJoiner> segmentSegment_;
};

// Divides segments longer than MaxOutputAbscLength.
class TDivideAbscs : public TProtocolTool {
  VELMO_CLASS(TDivideAbscs, TProtocolTool)

 public:
  using TProtocolTool::TProtocolTool;
  double FMaxOutputAbscLength = 0;
  double FRoundKoef = 0;
  bool FDivideLines = false;
  void DoIt() override;
};

// Cuts the changed lines of the list into pieces and puts them, or the
// unchanged new line, into the line tree.
class TSaveChangedLines : public TProtocolTool {
  VELMO_CLASS(TSaveChangedLines, TProtocolTool)

 public:
  using TProtocolTool::TProtocolTool;
  double FMinLength = 0;
  bool FSetLinesLabelPoint = true;
  TEntity* GetNewLines() const { return FNewLines.get(); }
  void SetNewLines(TEntity* v) { FNewLines = v; }
  TQTreeTopLin* GetQTree() const { return FQTree.get(); }
  void SetQTree(TQTreeTopLin* v) { FQTree = v; }
  void DoIt() override;

 private:
  // Entries from..to of one line; false when it stays whole.
  bool SaveInPieces(TLinesAbscEntity& list, int from, int to);
  Owned<TVelmoMessage> message_;
  WeakRef<TEntity> FNewLines;
  WeakRef<TQTreeTopLin> FQTree;
};

// Cleans every line among the input's children against the lines cleaned
// before it; the output is the tree of cleaned lines.
class TJoinLines : public TTool {
  VELMO_CLASS(TJoinLines, TTool)

 public:
  using TTool::TTool;
  double FSnapDistance = 0;
  double FMinLength = 0;
  bool FOnlyEnds = false;
  bool FSelfTest = false;
  bool FPrepocitavatPopBodyLinii = true;
  bool FCompareOnlyDifferentSource = false;
  double FMaxOutputAbscLength = 0;
  double FRoundKoef = 0;
  bool FDivideOutputLines = false;
  QString FProtocol;
  bool FUseProtocol = false;
  int32_t FProtocoledLine = 0;

  TEntity* GetFixedLines() const { return FFixedLines.get(); }
  void SetFixedLines(TEntity* v) { FFixedLines = v; }
  // Stores the name and empties (or creates) the file.
  void SetProtocol(const QString& name);
  TQTreeTopLin* QTree() const { return FQTree.get(); }
  void DoIt() override;
  void Process(TPolyLineElement* line);

 private:
  WeakRef<TEntity> FFixedLines;
  WeakRef<TQTreeTopLin> FQTree;
  // The comparing and saving tools, one of each for the whole run.
  Owned<TLinComparator> comparator_;
  Owned<TSaveChangedLines> saver_;
};

// Gathers the lines of any element tree (holes of areas included),
// optionally as copies.
class TLineExtractor : public TRecursor {
  VELMO_CLASS(TLineExtractor, TRecursor)

 public:
  using TRecursor::TRecursor;
  bool FCopyLines = false;
  bool FNoDuplicates = true;
  int32_t FMaxLevel = 0;

  void DoIt() override;
  bool QGoInside(TElement* element) override;
  bool QProcessBefore(TElement* element) override;
  void Process(TElement* element) override;
  void GoInside(TElement* element) override;

 private:
  Owned<TEntity> FFirstLines;
  std::vector<TElement*> seen_;
  bool FInHole = false;
};

// The object register of the first registered geometry element among the
// line's owners; null when there is none.
TObjectRegister* LineObjectRegister(TPolyLineElement* line);

// Tells the line's owners (by the division message) that a piece stands for
// part of it. A message kept by the caller is reused (creating one reads
// the clock, which costs more than the rest of the announcement).
void AnnounceDivision(TPolyLineElement* divided, TPolyLineElement* piece,
                      Owned<TVelmoMessage>* reuse = nullptr);

}  // namespace velmo
