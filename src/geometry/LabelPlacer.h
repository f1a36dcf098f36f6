#pragma once
// The label point of an area: a reference point inside the area, outside
// its holes and well away from the boundary. The placer rasterises the area
// with its holes onto a small private page, takes the scanline through the
// middle of the area's height and places the point in the middle of the
// widest inside span of that line; when that misses it retries on finer
// rasters and finally casts a ray through the area. The point is stored
// relative to the area's rectangle, which never moves.

#include "framework/Tool.h"
#include "geometry/Device.h"
#include "geometry/Geometry.h"

#include <vector>

namespace velmo {

// The text of the protocol message (kind 8) for a label point that even the
// ray could not put inside its area; the coordinates follow.
inline constexpr char16_t kLabelPointFailure[] = u"Chyba umístění pop.bodu u plochy \r\n";

// The crossings of the ray from (x, y) towards +X with a ring's edges, by
// the rules of the point-in-polygon test (a run of vertices on the ray
// counts once, when the ring leaves it to the other side than it came
// from), without its boundary shortcut.
struct TRayCrossings {
  double X1 = 1e20;  // the nearest crossing
  double X2 = 1e20;  // the second nearest
  int Count = 0;
};
// Over the shape's T2DCoordinate children; fewer than three vertices give
// count 0.
TRayCrossings Nearest2PointsRight(TRectEntity* polygon, double x, double y);
// Over the outline and every hole of an area together, so that the first
// two crossings bound a span inside the area and outside its holes.
TRayCrossings Nearest2PointsRightWithHoles(TAreaElement* area, double x, double y);

// A polygon of integer pixels.
class TIntegerPolygon : public TElement {
  VELMO_CLASS(TIntegerPolygon, TElement)

 public:
  TIntegerPolygon() = default;
  explicit TIntegerPolygon(std::vector<TPagePoint> points);

  int32_t FCount = 0;
  int32_t FSize = 0;
  std::vector<TPagePoint> FPoints;
};

class TPolygonList : public TEntity {
  VELMO_CLASS(TPolygonList, TEntity)

 public:
  TPolygonList() = default;
  // The vertices of all polygons.
  int GetPointsCount();
};

// The scanline edge table of the placer. One record per edge that is not
// horizontal, kept sorted by upper row, largest first; X and its change per
// row in thousandths of a pixel.
class TAnalArea : public TElement {
  VELMO_CLASS(TAnalArea, TElement)

 public:
  TAnalArea() = default;

  struct THrana {
    int32_t Radek = 0;     // the upper (larger) pixel row
    int32_t X1000 = 0;     // X at that row
    int32_t Zbyva = 0;     // rows remaining; active while above 0
    int32_t Krok1000 = 0;  // change of X per row
  };

  // The middle of the widest inside span of the row halfway up the
  // polygons; (0, 0) when there are no edges.
  TPagePoint FindCentroid(TPolygonList* polygons);

  const std::vector<THrana>& Hranice() const { return FHranice; }

 private:
  void UvodniZpracovaniPolyHranice(TPolygonList* polygons);
  void AktualizujSeznamHran(int32_t row);
  // Moves a record down by that many rows (while it has rows left).
  static void UpravHranu(THrana& h, int64_t rows);
  void NalezniPrusecikyY();

  std::vector<THrana> FHranice;
  std::vector<THrana> FNetridene;  // work buffers of the sort
  std::vector<int32_t> FRadky;
  std::vector<int32_t> FPruseciky;  // X of the crossings of the target row
  int32_t FLowestRow = 0;
  size_t FPrvniHrana = 0;     // first active record
  size_t FPosledniHrana = 0;  // one past the last active record
};

// The private page of the placer: square, at least 500 pixels, 200 000 /
// 25.4 pixels per metre; it has no canvas and draws nothing.
class TAnalDevice : public TCanvasDevice {
  VELMO_CLASS(TAnalDevice, TCanvasDevice)

 public:
  TAnalDevice() = default;

  int32_t F_PageSize = 500;

  void SetupPage() override;
};

class TAreaPointPlacer : public TTool {
  VELMO_CLASS(TAreaPointPlacer, TTool)

 public:
  TAreaPointPlacer() = default;

  // Input: an area. Output := the input. Places its label point; any
  // failure puts it at the centre of the area's rectangle.
  void DoIt() override;

  // The steps of DoIt, for an area.
  void SetPolygonPoint(TAreaElement* area);
  bool TryToFindCentroid(TAreaElement* area, int32_t pageSize);
  // Page size := size, page set up, the projection fitted to the area.
  void CreateDevice(TAreaElement* area, int32_t pageSize);
  // The outline, then every hole with vertices, as pixel polygons.
  void CreatePolygonList(TAreaElement* area);
  void FreePolygonList();

  TAnalDevice* GetDevice();
  TPolygonList* GetPolygonList();
  TAnalArea* GetAnalArea();

 private:
  void FallbackRay(TAreaElement* area);

  // The outline and the holes' outlines of an area, in model coordinates.
  void ReadRings(TAreaElement* area);

  WeakRef<TAnalDevice> FDevice;
  WeakRef<TPolygonList> FPolygonList;
  WeakRef<TAnalArea> FAnalArea;
  std::vector<TPagePoint> FScratch;
  std::vector<std::vector<TDoubleCoord>> rings_;
  // While one area tries its page sizes, its rings are read once.
  bool keepRings_ = false;
};

// Places the label point of every area of a tree (multi-areas through their
// parts); failures of single areas are passed over.
class TMultiAreaPointPlacer : public TRecursor {
  VELMO_CLASS(TMultiAreaPointPlacer, TRecursor)

 public:
  TMultiAreaPointPlacer() = default;

  int32_t FProcessAreaCount = 0;  // areas placed

  void DoIt() override;
  // Not into lines: they hold vertices, never areas.
  bool QGoInside(TElement* element) override;
  bool QProcessBefore(TElement* element) override;
  void Process(TElement* element) override;

 private:
  WeakRef<TAreaPointPlacer> FPointPlacer;
};

}  // namespace velmo
