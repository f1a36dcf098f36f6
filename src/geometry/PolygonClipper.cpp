/*
 * Clips a polygon of page pixels to a rectangle, one border at a time. Reset takes the rectangle's
 * pixel bounds, notes which borders any vertex lies beyond, and copies the vertices into Pole2.
 * Orezavej then runs a pass only for those borders, each pass reading the previous output (swapped
 * into Pole1) and writing a new ring into Pole2. MaloMista marks an empty input or a pass that
 * outgrew its limit; later passes are then skipped and Result is empty. Reset must precede
 * Orezavej, and Result is read afterwards.
 */
#include "geometry/PolygonClipper.h"

#include "geometry/Projection.h"

namespace velmo {

TOrezavacPloch::TOrezavacPloch(const TPageRect& clip, std::span<const TPagePoint> points) {
  Reset(clip, points);
}

void TOrezavacPloch::Reset(const TPageRect& clip, std::span<const TPagePoint> points) {
  MinX = PixelOf(clip.left);
  MinY = PixelOf(clip.top);
  MaxX = PixelOf(clip.right);
  MaxY = PixelOf(clip.bottom);
  // A polygon with no vertex beyond any border runs no pass and comes back from Pole2 unchanged.
  PodMinX = PodMinY = NadMaxX = NadMaxY = false;
  for (const TPagePoint& p : points) {
    PodMinX = PodMinX || p.x < MinX;
    PodMinY = PodMinY || p.y < MinY;
    NadMaxX = NadMaxX || p.x > MaxX;
    NadMaxY = NadMaxY || p.y > MaxY;
  }
  Pole2.assign(points.begin(), points.end());
  Pole1.clear();
  MaloMista = points.empty();
}

void TOrezavacPloch::Orezavej() {
  if (MaloMista) return;
  if (PodMinX) Pass(Border::Left);
  if (!MaloMista && PodMinY) Pass(Border::Top);
  if (!MaloMista && NadMaxX) Pass(Border::Right);
  if (!MaloMista && NadMaxY) Pass(Border::Bottom);
}

void TOrezavacPloch::Pass(Border border) {
  // The last output becomes the input.
  std::swap(Pole1, Pole2);
  Pole2.clear();
  // Each pass may write at most twice its input count; reaching the limit sets MaloMista and
  // clears the output.
  MaxPocetBodu = 2 * Pole1.size();
  const int64_t bottom = static_cast<int64_t>(MaxY) + 1;
  const auto inside = [&](const TPagePoint& p) {
    switch (border) {
      case Border::Left:
        return p.x >= MinX;
      case Border::Top:
        return p.y >= MinY;
      case Border::Right:
        return p.x <= MaxX;
      case Border::Bottom:
        return p.y <= MaxY;
    }
    return true;
  };
  // The crossing of the edge pred-cur with the border: predecessor +
  // (border - predecessor) * (current - predecessor) along the other axis.
  const auto crossing = [&](const TPagePoint& pred, const TPagePoint& cur) -> TPagePoint {
    const auto along = [](double from, double to, double at, double otherFrom, double otherTo) {
      return otherFrom + (at - from) * (otherTo - otherFrom) / (to - from);
    };
    switch (border) {
      case Border::Left:
        return {MinX, PixelOf(along(pred.x, cur.x, MinX, pred.y, cur.y))};
      case Border::Right:
        return {MaxX, PixelOf(along(pred.x, cur.x, MaxX, pred.y, cur.y))};
      case Border::Top:
        return {PixelOf(along(pred.y, cur.y, MinY, pred.x, cur.x)), MinY};
      case Border::Bottom:
        return {PixelOf(along(pred.y, cur.y, static_cast<double>(bottom), pred.x, cur.x)),
                PixelOf(static_cast<double>(bottom))};
    }
    return cur;
  };
  const auto add = [&](const TPagePoint& p) {
    if (Pole2.size() >= MaxPocetBodu) {
      MaloMista = true;
      return false;
    }
    Pole2.push_back(p);
    return true;
  };
  const size_t n = Pole1.size();
  for (size_t i = 0; i < n && !MaloMista; ++i) {
    const TPagePoint& cur = Pole1[i];
    // For i = 0 the predecessor is the last vertex, so the closing edge is clipped too.
    const TPagePoint& pred = Pole1[i == 0 ? n - 1 : i - 1];
    const bool curIn = inside(cur);
    const bool predIn = inside(pred);
    // Example: a square A, B, C, D with only B outside gives A, crossing AB, crossing BC, C, D.
    if (!curIn) {
      if (predIn) add(crossing(pred, cur));
    } else {
      if (!predIn && !add(crossing(pred, cur))) break;
      add(cur);
    }
  }
  // The ring is closed explicitly when more than two points remain; this point also counts against
  // the limit.
  if (!MaloMista && Pole2.size() > 2 && !(Pole2.front() == Pole2.back())) add(Pole2.front());
  if (MaloMista) Pole2.clear();
}

std::span<const TPagePoint> TOrezavacPloch::Result() const {
  if (MaloMista) return {};
  return Pole2;
}

std::vector<TPagePoint> TOrezavacPloch::DejKopiiPoleVelikostAPocet() const {
  const auto r = Result();
  return {r.begin(), r.end()};
}

}  // namespace velmo
