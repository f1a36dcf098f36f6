#pragma once
// WGS84 positions (GPS) to the national grid S-JTSK: a seven-parameter datum
// shift to the Bessel ellipsoid and the Křovák projection, both closed form.
// Only this direction exists.

#include "geometry/GeoTypes.h"

#include <optional>

namespace velmo {

// The traditional S-JTSK pair: Y grows westwards, X southwards, both
// positive in the country. Model coordinates are (-Y, -X).
struct TMapCoord {
  double Y = 0.0;
  double X = 0.0;
  friend bool operator==(const TMapCoord&, const TMapCoord&) = default;
};

struct TMapResult {
  TMapCoord Coord;  // (0, 0) on failure
  bool Ok = false;
};

// The window of the transformation, limits included.
inline constexpr double kWgsMinLatitude = 40.0;
inline constexpr double kWgsMaxLatitude = 60.0;
inline constexpr double kWgsMinLongitude = 5.0;
inline constexpr double kWgsMaxLongitude = 25.0;

// Degrees of WGS84. Fails, with (0, 0), for a position outside the window
// (or not a number) and when a step fails arithmetically.
[[nodiscard]] TMapResult WGS84toJTSK(double latitude, double longitude);

// Replaces a WGS84 position (degrees, metres) by the Bessel position of the
// same point; false, leaving the values, when they are not finite numbers
// or the result is not. The altitude never takes part in the grid position.
bool WGS84toBessel(double& latitude, double& longitude, double& altitude);
bool WGS84toBessel(double& latitude, double& longitude);

// The Křovák projection of a Bessel position (degrees); false when a step
// fails (a logarithm of a non-positive number, say).
[[nodiscard]] TMapResult BesseltoJTSK(double latitude, double longitude);

// The model point (-Y, -X) of a WGS84 position; nothing when the position
// cannot be transformed, never model (0, 0).
[[nodiscard]] std::optional<TDoubleCoord> WGS84toModel(double latitude, double longitude);

}  // namespace velmo
