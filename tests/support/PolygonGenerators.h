#pragma once
// Polygons for the geometry tests and benchmarks: random lattice polygons
// (stars and column polygons placed in the negated national grid) with query
// points on their vertices, along their edges and around them, holes for
// them, stand-group outlines, and small ring helpers.

#include "geometry/GeoTypes.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <map>
#include <numbers>
#include <numeric>
#include <random>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

namespace velmo::test {

// A model origin in the middle of the country (negated national grid).
inline constexpr TDoubleCoord kGridOrigin{-640000.0, -1150000.0};

inline TDoubleCoord Shifted(TDoubleCoord p, TDoubleCoord o) {
  return {p.X + o.X, p.Y + o.Y};
}

inline std::vector<TDoubleCoord> Shifted(const std::vector<TDoubleCoord>& ring, TDoubleCoord o) {
  std::vector<TDoubleCoord> out;
  out.reserve(ring.size());
  for (const TDoubleCoord& p : ring) out.push_back(Shifted(p, o));
  return out;
}

inline std::vector<TDoubleCoord> Reversed(std::vector<TDoubleCoord> ring) {
  std::reverse(ring.begin(), ring.end());
  return ring;
}

inline std::string DescribeRing(const std::vector<TDoubleCoord>& ring) {
  std::ostringstream s;
  s.precision(17);
  for (const TDoubleCoord& p : ring) s << '(' << p.X << ' ' << p.Y << ')';
  return s.str();
}

// The bounding box of a ring that is not empty.
inline TDoubleRect Bounds(const std::vector<TDoubleCoord>& ring) {
  TDoubleRect box{ring[0].X, ring[0].Y, ring[0].X, ring[0].Y};
  for (const TDoubleCoord& p : ring) {
    box.MinX = std::min(box.MinX, p.X);
    box.MaxX = std::max(box.MaxX, p.X);
    box.MinY = std::min(box.MinY, p.Y);
    box.MaxY = std::max(box.MaxY, p.Y);
  }
  return box;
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

// How large the random lattice rings grow: the radius and point count of the
// large stars and the column count of the column polygons (small stars are
// always 2-8 wide with 3-20 points, columns 1-8 high).
struct LatticeRingSizes {
  int largeStarRadius;
  int largeStarPoints;
  int columns;
};

// A small star, a large star or a column polygon, chosen at random.
inline std::vector<Lattice> RandomLatticeRing(std::mt19937& rng, const LatticeRingSizes& sizes) {
  std::uniform_int_distribution<int> kind(0, 2);
  switch (kind(rng)) {
    case 0:
      return StarPolygon(rng, std::uniform_int_distribution<int>(2, 8)(rng),
                         std::uniform_int_distribution<int>(3, 20)(rng));
    case 1:
      return StarPolygon(rng, std::uniform_int_distribution<int>(10, sizes.largeStarRadius)(rng),
                         std::uniform_int_distribution<int>(3, sizes.largeStarPoints)(rng));
    default:
      return ColumnPolygon(rng, std::uniform_int_distribution<int>(1, sizes.columns)(rng),
                           std::uniform_int_distribution<int>(1, 8)(rng));
  }
}

// The lattice spread by a factor, which leaves room for holes between the
// vertices.
inline std::vector<Lattice> Spread(std::vector<Lattice> lattice, std::int64_t factor) {
  for (Lattice& p : lattice) {
    p[0] *= factor;
    p[1] *= factor;
  }
  return lattice;
}

// An irregular stand-group outline: radius wandering between 40 % and 100 %
// of a base radius of 40-250 m, jittered angles, rounded to centimetres, in
// the negated national grid.
inline std::vector<TDoubleCoord> StandGroup(std::mt19937& rng, int vertices) {
  std::uniform_real_distribution<double> unit(0.0, 1.0);
  const double cx = -650000.0 + 50000.0 * unit(rng);
  const double cy = -1180000.0 + 80000.0 * unit(rng);
  const double base = 40.0 + 210.0 * unit(rng);
  std::vector<TDoubleCoord> ring;
  double r = 0.7;
  for (int i = 0; i < vertices; ++i) {
    const double angle = -2.0 * std::numbers::pi * (i + 0.8 * unit(rng)) / vertices;  // clockwise
    r = std::clamp(r + 0.15 * (unit(rng) - 0.5), 0.4, 1.0);
    ring.push_back({std::round((cx + base * r * std::cos(angle)) * 100.0) / 100.0,
                    std::round((cy + base * r * std::sin(angle)) * 100.0) / 100.0});
  }
  return ring;
}

}  // namespace velmo::test
