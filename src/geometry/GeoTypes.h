#pragma once
// Plain coordinate records passed by value between the geometry classes and
// the plane algorithms. Model coordinates are metres of the national grid
// with both axes negated (X east, Y north), so real data is negative.

namespace velmo {

struct TDoubleCoord {
  double X = 0.0;
  double Y = 0.0;

  friend bool operator==(const TDoubleCoord&, const TDoubleCoord&) = default;
};

struct TDoubleRect {
  double MinX = 0.0;
  double MinY = 0.0;
  double MaxX = 0.0;
  double MaxY = 0.0;

  friend bool operator==(const TDoubleRect&, const TDoubleRect&) = default;
};

}  // namespace velmo
