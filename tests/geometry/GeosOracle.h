#pragma once
// The GEOS oracle of the geometry tests: RAII handles for the C API and
// generators of random lattice polygons (stars and column polygons placed in
// the negated national grid) with query points on their vertices, along
// their edges and around them.

#include "geometry/GeoTypes.h"

#include <geos_c.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <map>
#include <memory>
#include <numeric>
#include <random>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

namespace velmo::test {

// A model origin in the middle of the country (negated national grid).
inline constexpr TDoubleCoord kGridOrigin{-640000.0, -1150000.0};

inline std::string DescribeRing(const std::vector<TDoubleCoord>& ring) {
  std::ostringstream s;
  s.precision(17);
  for (const TDoubleCoord& p : ring) s << '(' << p.X << ' ' << p.Y << ')';
  return s.str();
}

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

using Lattice = std::array<std::int64_t, 2>;

// Star-shaped around the origin: one lattice point per direction, sorted by
// angle. Simple unless an angular gap exceeds pi (GEOS validity decides).
inline std::vector<Lattice> StarPolygon(std::mt19937& rng, int radius, int points) {
  std::uniform_int_distribution<int> coord(-radius, radius);
  std::map<Lattice, Lattice> byDirection;
  for (int k = 0; k < points; ++k) {
    const std::int64_t x = coord(rng);
    const std::int64_t y = coord(rng);
    if (x == 0 && y == 0) continue;
    const std::int64_t g = std::gcd(x, y);
    byDirection[{x / g, y / g}] = {x, y};
  }
  std::vector<Lattice> ring;
  for (const auto& entry : byDirection) ring.push_back(entry.second);
  std::sort(ring.begin(), ring.end(), [](const Lattice& a, const Lattice& b) {
    return std::atan2(static_cast<double>(a[1]), static_cast<double>(a[0])) <
           std::atan2(static_cast<double>(b[1]), static_cast<double>(b[0]));
  });
  return ring;
}

// An orthogonal polygon of columns whose vertical spans overlap their
// neighbours'. Equal neighbouring heights give repeated vertices and long
// runs along rows, which is what the ray rules are about.
inline std::vector<Lattice> ColumnPolygon(std::mt19937& rng, int columns, int height) {
  std::uniform_int_distribution<int> level(0, height);
  std::uniform_int_distribution<int> width(1, 3);
  std::vector<std::int64_t> xs{0};
  std::vector<std::pair<std::int64_t, std::int64_t>> spans;
  while (static_cast<int>(spans.size()) < columns) {
    std::int64_t b = level(rng);
    std::int64_t t = level(rng);
    if (b == t) continue;
    if (b > t) std::swap(b, t);
    if (!spans.empty() && std::max(b, spans.back().first) >= std::min(t, spans.back().second))
      continue;
    spans.emplace_back(b, t);
    xs.push_back(xs.back() + width(rng));
  }
  std::vector<Lattice> ring;
  for (std::size_t i = 0; i < spans.size(); ++i) {
    ring.push_back({xs[i], spans[i].second});
    ring.push_back({xs[i + 1], spans[i].second});
  }
  for (std::size_t i = spans.size(); i-- > 0;) {
    ring.push_back({xs[i + 1], spans[i].first});
    ring.push_back({xs[i], spans[i].first});
  }
  return ring;
}

// Random transposition, reflection, direction and start vertex, then placed
// at a random spot of the grid.
inline std::vector<TDoubleCoord> Place(std::mt19937& rng, std::vector<Lattice> ring) {
  std::uniform_int_distribution<int> coin(0, 1);
  const bool transpose = coin(rng) == 1;
  const std::int64_t fx = coin(rng) == 1 ? -1 : 1;
  const std::int64_t fy = coin(rng) == 1 ? -1 : 1;
  for (Lattice& p : ring) {
    if (transpose) std::swap(p[0], p[1]);
    p[0] *= fx;
    p[1] *= fy;
  }
  if (coin(rng) == 1) std::reverse(ring.begin(), ring.end());
  const auto start = std::uniform_int_distribution<std::ptrdiff_t>(
      0, static_cast<std::ptrdiff_t>(ring.size()) - 1)(rng);
  std::rotate(ring.begin(), ring.begin() + start, ring.end());
  std::uniform_int_distribution<int> offset(-20000, 20000);
  const double ox = kGridOrigin.X + offset(rng);
  const double oy = kGridOrigin.Y + offset(rng);
  std::vector<TDoubleCoord> out;
  for (const Lattice& p : ring)
    out.push_back({ox + static_cast<double>(p[0]), oy + static_cast<double>(p[1])});
  return out;
}

// Query points: every vertex, every lattice point along the edges, lattice
// points on the rows of the vertices and random lattice points around.
inline std::vector<TDoubleCoord> QueryPoints(std::mt19937& rng,
                                             const std::vector<TDoubleCoord>& ring) {
  std::vector<TDoubleCoord> points(ring.begin(), ring.end());
  double minX = ring[0].X, maxX = ring[0].X, minY = ring[0].Y, maxY = ring[0].Y;
  for (std::size_t i = 0; i < ring.size(); ++i) {
    const TDoubleCoord a = ring[i];
    const TDoubleCoord b = ring[(i + 1) % ring.size()];
    minX = std::min(minX, a.X);
    maxX = std::max(maxX, a.X);
    minY = std::min(minY, a.Y);
    maxY = std::max(maxY, a.Y);
    const auto dx = static_cast<std::int64_t>(b.X - a.X);
    const auto dy = static_cast<std::int64_t>(b.Y - a.Y);
    // Lattice steps along the edge: g divides both differences exactly.
    const std::int64_t g = std::gcd(dx, dy);
    const std::int64_t stepX = g == 0 ? 0 : dx / g;
    const std::int64_t stepY = g == 0 ? 0 : dy / g;
    for (std::int64_t j = 1; j < g; ++j) {
      points.push_back(
          {a.X + static_cast<double>(j * stepX), a.Y + static_cast<double>(j * stepY)});
    }
  }
  std::uniform_int_distribution<std::int64_t> x(static_cast<std::int64_t>(minX) - 2,
                                                static_cast<std::int64_t>(maxX) + 2);
  std::uniform_int_distribution<std::int64_t> y(static_cast<std::int64_t>(minY) - 2,
                                                static_cast<std::int64_t>(maxY) + 2);
  std::uniform_int_distribution<std::size_t> vertex(0, ring.size() - 1);
  for (int k = 0; k < 12; ++k) points.push_back({static_cast<double>(x(rng)), ring[vertex(rng)].Y});
  for (int k = 0; k < 30; ++k)
    points.push_back({static_cast<double>(x(rng)), static_cast<double>(y(rng))});
  return points;
}


// A small lattice triangle or rectangle near (cx, cy), in either orientation.
inline std::vector<TDoubleCoord> RandomHole(std::mt19937& rng, double cx, double cy) {
  std::uniform_int_distribution<int> d(0, 5);
  std::vector<TDoubleCoord> hole;
  if (d(rng) % 2 == 0) {
    const double w = 1 + d(rng) % 4;
    const double h = 1 + d(rng) % 4;
    hole = {{cx, cy}, {cx + w, cy}, {cx + w, cy + h}, {cx, cy + h}};
  } else {
    hole = {{cx + d(rng), cy + d(rng)}, {cx + d(rng), cy + d(rng)}, {cx + d(rng), cy + d(rng)}};
  }
  if (d(rng) % 2 == 0) std::reverse(hole.begin(), hole.end());
  return hole;
}

}  // namespace velmo::test
