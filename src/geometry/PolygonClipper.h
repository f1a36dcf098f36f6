#pragma once
// The polygon clipper of the drawing device: Sutherland-Hodgman on integer
// pixels against an axis-parallel rectangle, one pass per border that some
// input point exceeds (left, top, right, bottom in that order).

#include "geometry/PlaneAlgorithms.h"

#include <span>
#include <vector>

namespace velmo {

class TOrezavacPloch {
 public:
  // The clip rectangle (rounded to whole pixels) and the points of a ring;
  // records which borders the points exceed. An empty ring sets MaloMista.
  TOrezavacPloch(const TPageRect& clip, std::span<const TPagePoint> points);
  // Starts over with another ring (the buffers are kept).
  void Reset(const TPageRect& clip, std::span<const TPagePoint> points);

  // Clips against the borders recorded. A crossing lies on the border for
  // the left, top and right borders and one pixel beyond it (MaxY + 1) for
  // the bottom, so a fill reaches the last row. Each pass closes its output
  // ring (appends the first point) when it has more than two points.
  void Orezavej();
  // The clipped ring; empty when MaloMista.
  std::span<const TPagePoint> Result() const;
  std::vector<TPagePoint> DejKopiiPoleVelikostAPocet() const;

  int32_t MinX = 0;
  int32_t MinY = 0;
  int32_t MaxX = 0;
  int32_t MaxY = 0;
  bool PodMinX = false;
  bool PodMinY = false;
  bool NadMaxX = false;
  bool NadMaxY = false;
  bool MaloMista = false;  // the output outgrew its room: the result is empty

 private:
  enum class Border { Left, Top, Right, Bottom };
  void Pass(Border border);

  std::vector<TPagePoint> Pole1;  // input of a pass
  std::vector<TPagePoint> Pole2;  // output of a pass
  size_t MaxPocetBodu = 0;        // room of the output
};

}  // namespace velmo
