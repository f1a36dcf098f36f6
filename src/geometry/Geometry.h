#pragma once
// The shapes: points, texts, polylines, polygons with holes, areas bounded by
// lines shared with their neighbours, and multi-part shapes. Every shape is a
// rectangle entity whose children are its vertices or its parts; its
// reference point is where its label goes. Lengths are metres and areas
// square metres of the national grid (both axes negated).
//
// The arithmetic is done by the plane algorithms, reading the vertex children
// in place.

#include "geometry/PlaneAlgorithms.h"
#include "geometry/RectEntity.h"

#include <QString>
#include <vector>

namespace velmo {

class TVelmoMessage;
class TPolyLineElement;
class TAreaElement;
class THolesEntity;

// Message kind: a geometry was divided. Sender: the divided geometry; data:
// the newly created part.
inline constexpr int tm_DivideGeometry = 64;

// A new GUID in the braced text form.
QString CreateUUID();
// A stored date-time (days since 1899-12-30, local time) as date and time
// text, "d.M.yyyy H:mm:ss"; empty for 0 and for values that are no date.
QString DateTimeAsText(double dateTime);
// |area| / 10 000 with at most two decimals and the locale's separator,
// followed by " ha".
QString FormatHectares(double area);
// A length with at most one decimal and the locale's separator, followed by
// " m ".
QString FormatLength(double length);

// A point on a polyline and the direction a label there should take.
struct TPointProps {
  double X = 0.0;
  double Y = 0.0;
  double Angle = 0.0;
};

// The orientation bits of the lines of a line-built shape: the bit of child i
// is set when the line is walked in its own vertex order. Kept as a text
// whose characters carry eight bits each in their low byte.
class TLineOrigins {
 public:
  bool Get(int index) const;
  // Lengthens the text as needed; negative indexes are ignored.
  void Set(int index, bool fromBegin);
  // Opens a place for a new line at index: the bits from there move up.
  void Insert(int index, bool fromBegin);
  // Closes the place of a removed line: the bits after it move down.
  void Remove(int index);
  void Clear() { bits_.clear(); }
  const QString& Raw() const { return bits_; }
  // Two upper-case hexadecimal digits per character, in order.
  QString Hex() const;
  // Parses pairs of digits (an odd last digit is ignored, an invalid pair
  // reads as 0) and rebuilds the text.
  void SetHex(const QString& hex);

 private:
  QString bits_;
};

// ---- TGeometry -------------------------------------------------------------

class TGeometry : public TRectEntity {
  VELMO_CLASS(TGeometry, TRectEntity)

 public:
  TGeometry() = default;

  double FAngle = 0.0;  // radians: label angle; also the divide direction mark
  int32_t FGIndex = 0;
  double FTimeStamp = 0.0;  // date-time
  QString FUUID;
  QString FUID;  // user identifier

  virtual void on_tm_DivideGeometry(TVelmoMessage& message, bool& handled);
  // The geometry itself when hit, else null; multi-shapes answer with a part.
  virtual TGeometry* GetSimpleGeometryByXY(double x, double y, double tolerance);

  void HandleMessage(TVelmoMessage& message, bool& handled) override;
  // A point shape: the reference point lies closer than |tolerance|.
  bool IsHitByXY(double x, double y, double tolerance) override;

  // The done mark lives in the element identifier, so walks and saving
  // overwrite it and it never reaches a model file.
  bool GetIsDone() const { return FID != -1; }
  void SetIsDone(bool done) { FID = done ? 0 : -1; }
  QString GetTimeStampString() const { return DateTimeAsText(FTimeStamp); }
  // True when none of the child geometries is also owned by `bigger`.
  bool IsIsolatedFrom(const TEntity* bigger);

  // The label point relative to the extent. A shape's extent is where its
  // vertices are, so placing the label never moves it.
  void SetLabelRelX(double v) { GetRefCoordinate()->FX = v; }
  void SetLabelRelY(double v) { GetRefCoordinate()->FY = v; }
};

// A point: its rectangle is always the point itself.
class TPointElement : public TGeometry {
  VELMO_CLASS(TPointElement, TGeometry)

 public:
  TPointElement() = default;
  TPointElement(double x, double y);

  void SetMinX(double v) override;
  void SetMinY(double v) override;
};

class TTextElement : public TGeometry {
  VELMO_CLASS(TTextElement, TGeometry)

 public:
  TTextElement() = default;
  QString FText;

  bool IsHitByXY(double x, double y, double tolerance) override;
};

// ---- vertex shapes ----------------------------------------------------------

// A shape whose children are its vertices (T2DCoordinate).
class TPolyElement : public TGeometry {
  VELMO_CLASS(TPolyElement, TGeometry)

 public:
  TPolyElement() = default;

  virtual int GetCoordsCount();
  // Vertex i, or null when i is out of range or the child is no coordinate.
  virtual T2DCoordinate* GetCoordElement(int index);
  // Whether vertex i is child i, so a vertex loop may read the child list
  // itself (false for shapes built from lines).
  virtual bool VerticesAreChildren() const { return true; }
  // Sum of the distances between consecutive vertices (no closing edge).
  virtual double GetLength();
  // Signed trapezoid sum over the vertices including the closing edge:
  // positive for a clockwise ring, negative for an anticlockwise one.
  virtual double GetArea();
  // Only line-built shapes take lines; the base ignores them.
  virtual void AddPolyLine(TPolyLineElement* line, bool aBegin);

  // Vertex i counted from the beginning, or from the end when !aBegin.
  T2DCoordinate* GetOrientedCoordElement(int index, bool aBegin);
  TDoubleCoord GetOrientedCoord(int index, bool aBegin);
  double GetX(int index);
  double GetY(int index);
  void SetX(int index, double v);
  void SetY(int index, double v);
  // Append or insert a vertex; the rectangle grows to hold it. InsertXY
  // ignores an index outside 0…count and then answers null.
  T2DCoordinate* AddXY(double x, double y);
  T2DCoordinate* InsertXY(int index, double x, double y);
  // The rectangle of the vertices.
  void RecalculateRect();
  // Length of the last segment; 0 with fewer than two vertices.
  double GetLastLength();
  // The point at distance L along the vertices and the direction of its
  // segment turned by a right angle.
  TPointProps GivePointPropsForLength(double L);
  TPointProps GiveLabelProps();
  // Puts the reference point at half the length (the rectangle stays) and
  // the label angle into Angle.
  void CalculateLabelProps();
  void SetRecalculateLabelProps(bool) { CalculateLabelProps(); }

 protected:
  // The vertex sequence as the plane algorithms see it. Line-built shapes
  // walk their lines instead of their children.
  virtual double RingArea();
  virtual bool RingContains(TDoubleCoord p);
  virtual bool RingTouches(TDoubleCoord p);
  virtual double ChainLength();
};

class TPolyLineElement : public TPolyElement {
  VELMO_CLASS(TPolyLineElement, TPolyElement)

 public:
  TPolyLineElement() = default;

  // A vertex within tolerance, or a segment whose perpendicular foot lies on
  // it closer than the tolerance.
  bool IsHitByXY(double x, double y, double tolerance) override;
  // Some segment's box overlaps the region (boundary included).
  bool IsOverRegionEx(double minX, double minY, double maxX, double maxY) override;
  // The trapezoid ring sum over the vertices in the given direction.
  double GetAreaFromBegin(bool aBegin);
  // The trapezoid sum without the closing edge, in the given direction; the
  // lines around a face add up to its area.
  double GetSubAreaValue(bool fromBegin);
};

class TAreaElement : public TPolyElement {
  VELMO_CLASS(TAreaElement, TPolyElement)

 public:
  TAreaElement() = default;

  double FSavedArea = 0.0;
  bool FIsHole = false;
  uint8_t FFixedAreaIndex = 0;
  double FFixedArea = 0.0;

  virtual double GetFixedArea();
  virtual uint8_t GetFixedAreaIndex();
  virtual bool GetSameFAI();
  // Point in polygon over the outer ring; a boundary point is outside.
  virtual bool XYIsInsideNoHoles(double x, double y);
  // The signed area of the outer ring (also kept as SavedArea).
  virtual double GetWholeArea();
  // The point lies on the outer ring (within the point-on-segment tolerance).
  virtual bool XYIsOnOutline(double x, double y);

  // The outer ring's sign with the holes' absolute areas taken off its size.
  double GetArea() override;
  // The tolerance square lies in the rectangle and the point inside.
  bool IsHitByXY(double x, double y, double tolerance) override;
  void ResetIDs() override;
  void RemoveElement(TElement* element) override;

  void SetFixedArea(double v) { FFixedArea = v; }
  void SetFixedAreaIndex(uint8_t v) { FFixedAreaIndex = v; }
  // The holes entity, created on first use.
  THolesEntity* GetHoles();
  // The holes entity or null; never creates it.
  THolesEntity* Holes() const { return FHoles.get(); }
  bool HasHoles() const;
  // Adopts the entity (shared owners keep it alive until the last releases
  // it) and makes this area its owner area.
  void SetHoles(THolesEntity* holes);
  void AddHole(TAreaElement* hole);
  // The first hole whose rectangle holds the point and that contains it.
  TAreaElement* GetHoleByXY(double x, double y);
  // Inside the outer ring and neither inside a hole nor on a hole's edge.
  virtual bool XYIsInside(double x, double y);
  // For a hole: the area whose holes entity lists it.
  TAreaElement* GetHoleOwnerArea();
  double GetSavedArea() const { return FSavedArea; }

 protected:
  void BeforeDestruction() override;
  // The point lies inside one of the holes or on a hole's edge.
  bool PointInHole(double x, double y);

 private:
  SharedField<THolesEntity> FHoles{this};
};

// ---- line-built shapes --------------------------------------------------------

// What a shape built from lines adds to its base: its children are
// polylines, each walked in its own direction or against it (the
// orientation bits), and every change of the child list keeps the bits in
// step with the lines. It publishes no class of its own: each shape built on
// it keeps its base as its parent in the class tables.
template <class Base>
class TLinesWithOrigins : public Base {
 public:
  TLineOrigins FLinesOrigines;

  // Each line contributes its vertices without its last one.
  int GetCoordsCount() override;
  T2DCoordinate* GetCoordElement(int index) override;
  bool VerticesAreChildren() const override { return false; }
  void AddPolyLine(TPolyLineElement* line, bool aBegin) override;
  void on_tm_DivideGeometry(TVelmoMessage& message, bool& handled) override;
  using TEntity::AddElement;
  using TEntity::InsertElement;
  // Child list changes keep the orientation bits in step with the lines.
  void InsertElement(int index, TElement* element) override;
  void RemoveElement(TElement* element) override;
  void RemoveElementIndex(int index) override;
  void FreeElement(TElement* element) override;
  void FreeElementIndex(int index) override;

  void InsertPolyLine(int index, TPolyLineElement* line, bool aBegin);
  bool HasLine(const TPolyLineElement* line, bool aBegin) const;
  bool GetLineOrigin(int index) const { return FLinesOrigines.Get(index); }
  void SetLineOrigin(int index, bool aBegin) { FLinesOrigines.Set(index, aBegin); }
  QString GetLinesOriginesHex() const { return FLinesOrigines.Hex(); }
  void SetLinesOriginesHex(const QString& hex) { FLinesOrigines.SetHex(hex); }

 protected:
  double RingArea() override;
  bool RingContains(TDoubleCoord p) override;
  bool RingTouches(TDoubleCoord p) override;
  double ChainLength() override;

 private:
  // Runs a change of the child list; the bit at `index` goes when the list
  // got shorter.
  template <class Change>
  void RemoveBitAfter(int index, Change&& change);
};

// The two shapes built on it (below) are compiled once, with the walks they use.
extern template class TLinesWithOrigins<TAreaElement>;
extern template class TLinesWithOrigins<TPolyLineElement>;

// An area whose children are boundary lines shared with its neighbours.
class TPolyLineAreaElement : public TLinesWithOrigins<TAreaElement> {
  VELMO_CLASS(TPolyLineAreaElement, TAreaElement)

 public:
  TPolyLineAreaElement() = default;

  // A new plain area with copies of the boundary vertices (the closing
  // vertex repeats the first), the same rectangle and reference point.
  TAreaElement* CreateAreaElementNoHole();
  // The vertices that copy would hold, without building it.
  std::vector<TDoubleCoord> OutlineVertices();
  // The same with the fixed area and copies of the holes.
  TAreaElement* CreateAreaElement();
};

// A polyline made of polylines, walked like the boundary of a line-built
// area.
class TMultiPolyLineElement : public TLinesWithOrigins<TPolyLineElement> {
  VELMO_CLASS(TMultiPolyLineElement, TPolyLineElement)

 public:
  TMultiPolyLineElement() = default;

  // The sum of the lengths of the polyline children.
  double GetLength() override;
  bool IsHitByXY(double x, double y, double tolerance) override;
  bool IsOverRegionEx(double minX, double minY, double maxX, double maxY) override;
  TGeometry* GetSimpleGeometryByXY(double x, double y, double tolerance) override;
};

// An area of several area parts (its children).
class TMultiAreaElement : public TAreaElement {
  VELMO_CLASS(TMultiAreaElement, TAreaElement)

 public:
  TMultiAreaElement() = default;

  double GetFixedArea() override;
  uint8_t GetFixedAreaIndex() override;
  bool GetSameFAI() override;
  bool XYIsInsideNoHoles(double x, double y) override;
  bool XYIsOnOutline(double x, double y) override;
  // Sums over the parts.
  double GetWholeArea() override;
  double GetArea() override;
  double GetLength() override;
  bool IsHitByXY(double x, double y, double tolerance) override;
  bool IsOverRegionEx(double minX, double minY, double maxX, double maxY) override;
  TGeometry* GetSimpleGeometryByXY(double x, double y, double tolerance) override;
  // Inside some part (outside that part's holes) and outside own holes.
  bool XYIsInside(double x, double y) override;
};

// The holes of one area.
class THolesEntity : public TRectEntity {
  VELMO_CLASS(THolesEntity, TRectEntity)

 public:
  THolesEntity() = default;
  TAreaElement* GetOwnerArea() const { return FOwnerArea.get(); }
  void SetOwnerArea(TAreaElement* area) { FOwnerArea = area; }

 private:
  WeakRef<TAreaElement> FOwnerArea;
};

// ---- plain lists of geometries ----------------------------------------------

class TGeometryString : public TGeometry {
  VELMO_CLASS(TGeometryString, TGeometry)

 public:
  TGeometryString() = default;
  // Takes the new part in as a further child.
  void on_tm_DivideGeometry(TVelmoMessage& message, bool& handled) override;
  // A list answers with its parts: hit when some part is hit.
  bool IsHitByXY(double x, double y, double tolerance) override;
  bool IsOverRegionEx(double minX, double minY, double maxX, double maxY) override;
  TGeometry* GetSimpleGeometryByXY(double x, double y, double tolerance) override;
};

class TPointString : public TGeometryString {
  VELMO_CLASS(TPointString, TGeometryString)
 public:
  TPointString() = default;
};

class TTextString : public TGeometryString {
  VELMO_CLASS(TTextString, TGeometryString)
 public:
  TTextString() = default;
};

class TPolyLineString : public TGeometryString {
  VELMO_CLASS(TPolyLineString, TGeometryString)
 public:
  TPolyLineString() = default;
};

class TAreaString : public TGeometryString {
  VELMO_CLASS(TAreaString, TGeometryString)
 public:
  TAreaString() = default;
};

}  // namespace velmo
