#pragma once
// The GEOS oracle of the geometry tests and benchmarks: RAII handles for the
// C API, polygons built from rings, and random holes that keep a polygon
// valid.

#include "PolygonGenerators.h"

#include "geometry/Geometry.h"

#include <geos_c.h>

#include <cmath>
#include <memory>
#include <numbers>
#include <random>
#include <utility>
#include <vector>

namespace velmo::test {

class GeosContext {
 public:
  GeosContext() : handle_(GEOS_init_r()) {}
  ~GeosContext() { GEOS_finish_r(handle_); }
  GeosContext(const GeosContext&) = delete;
  GeosContext& operator=(const GeosContext&) = delete;
  [[nodiscard]] GEOSContextHandle_t get() const { return handle_; }

 private:
  GEOSContextHandle_t handle_;
};

struct GeomDeleter {
  GEOSContextHandle_t ctx;
  void operator()(GEOSGeometry* g) const { GEOSGeom_destroy_r(ctx, g); }
};
using GeomPtr = std::unique_ptr<GEOSGeometry, GeomDeleter>;

struct PreparedDeleter {
  GEOSContextHandle_t ctx;
  void operator()(const GEOSPreparedGeometry* g) const { GEOSPreparedGeom_destroy_r(ctx, g); }
};
using PreparedPtr = std::unique_ptr<const GEOSPreparedGeometry, PreparedDeleter>;

inline GEOSGeometry* MakeRing(GEOSContextHandle_t ctx, const std::vector<TDoubleCoord>& ring) {
  const auto n = static_cast<unsigned>(ring.size());
  GEOSCoordSequence* seq = GEOSCoordSeq_create_r(ctx, n + 1, 2);
  for (unsigned i = 0; i <= n; ++i) {
    const TDoubleCoord& p = ring[i % n];
    GEOSCoordSeq_setXY_r(ctx, seq, i, p.X, p.Y);
  }
  return GEOSGeom_createLinearRing_r(ctx, seq);
}

// A shape's vertices as a closed GEOS ring (the first vertex repeated).
inline GEOSGeometry* RingOfShape(GEOSContextHandle_t ctx, TPolyElement& shape) {
  const int n = shape.GetCoordsCount();
  GEOSCoordSequence* seq = GEOSCoordSeq_create_r(ctx, static_cast<unsigned>(n + 1), 2);
  for (int i = 0; i <= n; ++i) {
    const T2DCoordinate* c = shape.GetCoordElement(i % n);
    GEOSCoordSeq_setXY_r(ctx, seq, static_cast<unsigned>(i), c->FX, c->FY);
  }
  return GEOSGeom_createLinearRing_r(ctx, seq);
}

// An area of the model with its holes as a GEOS polygon, a multi-area as a
// multipolygon of its parts; the caller owns the geometry.
inline GEOSGeometry* PolygonOfArea(GEOSContextHandle_t ctx, TAreaElement& area) {
  std::vector<GEOSGeometry*> holes;
  if (THolesEntity* h = area.Holes()) {
    for (TElement* e : h->Elements())
      holes.push_back(RingOfShape(ctx, *static_cast<TAreaElement*>(e)));
  }
  return GEOSGeom_createPolygon_r(ctx, RingOfShape(ctx, area), holes.data(),
                                  static_cast<unsigned>(holes.size()));
}
inline GEOSGeometry* GeometryOfArea(GEOSContextHandle_t ctx, TAreaElement& area) {
  if (dynamic_cast<TMultiAreaElement*>(&area) == nullptr) return PolygonOfArea(ctx, area);
  std::vector<GEOSGeometry*> parts;
  for (TElement* e : area.Elements())
    parts.push_back(PolygonOfArea(ctx, *static_cast<TAreaElement*>(e)));
  return GEOSGeom_createCollection_r(ctx, GEOS_MULTIPOLYGON, parts.data(),
                                     static_cast<unsigned>(parts.size()));
}

inline GeomPtr MakePolygon(GEOSContextHandle_t ctx, const std::vector<TDoubleCoord>& outer,
                           const std::vector<std::vector<TDoubleCoord>>& holes = {}) {
  GEOSGeometry* shell = MakeRing(ctx, outer);
  std::vector<GEOSGeometry*> rings;
  for (const auto& h : holes) rings.push_back(MakeRing(ctx, h));
  return GeomPtr(
      GEOSGeom_createPolygon_r(ctx, shell, rings.data(), static_cast<unsigned>(rings.size())),
      GeomDeleter{ctx});
}

inline bool IsValid(GEOSContextHandle_t ctx, const GEOSGeometry* g) {
  return GEOSisValid_r(ctx, g) == 1;
}

// Up to `tries` random holes inside the outer ring's box, each kept only when
// the polygon stays valid with it.
inline std::vector<std::vector<TDoubleCoord>> RandomValidHoles(
    GEOSContextHandle_t ctx, std::mt19937& rng, const std::vector<TDoubleCoord>& outer, int tries) {
  const TDoubleRect box = Bounds(outer);
  std::vector<std::vector<TDoubleCoord>> holes;
  std::uniform_real_distribution<double> hx(box.MinX, box.MaxX);
  std::uniform_real_distribution<double> hy(box.MinY, box.MaxY);
  for (int k = 0; k < tries; ++k) {
    std::vector<std::vector<TDoubleCoord>> candidate = holes;
    candidate.push_back(RandomHole(rng, std::floor(hx(rng)), std::floor(hy(rng))));
    if (IsValid(ctx, MakePolygon(ctx, outer, candidate).get())) holes = std::move(candidate);
  }
  return holes;
}

// A stand-group outline of the given number of vertices with up to
// `holes` holes shaped like small stand groups (3-12 vertices, up to 15 % of
// the outline's width), each kept only when the polygon stays valid with it.
struct StandGroupWithHoles {
  std::vector<TDoubleCoord> outer;
  std::vector<std::vector<TDoubleCoord>> holes;
};

inline StandGroupWithHoles RandomStandGroupWithHoles(GEOSContextHandle_t ctx, std::mt19937& rng,
                                                     int vertices, int holes) {
  StandGroupWithHoles g;
  g.outer = StandGroup(rng, vertices);
  const TDoubleRect box = Bounds(g.outer);
  std::uniform_real_distribution<double> x(box.MinX, box.MaxX);
  std::uniform_real_distribution<double> y(box.MinY, box.MaxY);
  std::uniform_real_distribution<double> radius(2.0, 0.15 * (box.MaxX - box.MinX));
  std::uniform_real_distribution<double> wobble(0.5, 1.0);
  for (int k = 0; k < holes; ++k) {
    const double cx = x(rng);
    const double cy = y(rng);
    const double r = radius(rng);
    const int n = std::uniform_int_distribution<int>(3, 12)(rng);
    std::vector<TDoubleCoord> hole;
    for (int i = 0; i < n; ++i) {
      const double a = 2.0 * std::numbers::pi * i / n;
      const double rr = r * wobble(rng);
      hole.push_back({std::round((cx + rr * std::cos(a)) * 100.0) / 100.0,
                      std::round((cy + rr * std::sin(a)) * 100.0) / 100.0});
    }
    std::vector<std::vector<TDoubleCoord>> candidate = g.holes;
    candidate.push_back(std::move(hole));
    if (IsValid(ctx, MakePolygon(ctx, g.outer, candidate).get())) g.holes = std::move(candidate);
  }
  return g;
}

}  // namespace velmo::test
