#include "geometry/Wgs84.h"

#include <cmath>
#include <numbers>

namespace velmo {

namespace {

constexpr double kDegToRad = std::numbers::pi / 180.0;
constexpr double kRadToDeg = 180.0 / std::numbers::pi;

// WGS84 ellipsoid.
constexpr double kWgsA = 6378137.0;
constexpr double kWgsBA = 0.9966471893352525;  // b / a
constexpr double kWgsE2 = 1.0 - kWgsBA * kWgsBA;

// The datum shift to S-JTSK: scale, rotations (radians) and translation.
constexpr double kM = 0.999996457;
constexpr double kWx = 2.423200589058494e-5;
constexpr double kWy = 7.692829566373672e-6;
constexpr double kWz = 2.55065325768538e-5;
constexpr double kDx = -570.69;
constexpr double kDy = -85.69;
constexpr double kDz = -462.84;

// Bessel 1841 ellipsoid.
constexpr double kBesA = 6377397.15508;
constexpr double kBesBA = 0.9966572268184174;  // b / a
constexpr double kBesE2 = 1.0 - kBesBA * kBesBA;
constexpr double kBesAB = 1.0033539847919968;  // a / b

// The Křovák projection.
constexpr double kE = 0.081696831215303;
constexpr double kAlpha = 1.000597498371542;
constexpr double kK = 1.00685001861538;
constexpr double kSinUq = 0.863499969506341;
constexpr double kCosUq = 0.504348889819882;
constexpr double kSinVq = 0.420215144586493;
constexpr double kCosVq = 0.907424504992097;
constexpr double kN = 0.97992470462083;
constexpr double kRho0 = 12310230.12797036;

bool InWindow(double latitude, double longitude) {
  // Written so that NaN falls outside.
  return latitude >= kWgsMinLatitude && latitude <= kWgsMaxLatitude &&
         longitude >= kWgsMinLongitude && longitude <= kWgsMaxLongitude;
}

// The steps are written with trigonometric identities where they save a
// function call, so the chain stays several times cheaper than a general
// pipeline: sines and cosines of an angle known by its tangent come from
// square roots; the Bessel latitude goes on as its tangent (its sine is all
// the projection needs); the Bessel longitude is the WGS84 one plus the
// datum shift's small turn, whose sine the geocentric vector gives; an angle
// that differs from a known one by a small multiple of itself (alpha V,
// n D) is turned by that small angle, whose sine and cosine are short
// series; (1 + s)^2 / (1 - s^2) is (1 + s) / (1 - s), and the two powers of
// steps 1 and 2 share one exponential. The values are those of the plain
// formulas up to rounding.

// sin and cos of an angle of at most a few hundredths of a radian, to the
// last bit of a double.
struct SmallTurn {
  double sin;
  double cos;
};
SmallTurn Turn(double d) {
  constexpr double k3 = 1.0 / 6.0, k5 = 1.0 / 20.0, k7 = 1.0 / 42.0, k9 = 1.0 / 72.0;
  constexpr double k2 = 1.0 / 2.0, k4 = 1.0 / 12.0, k6 = 1.0 / 30.0, k8 = 1.0 / 56.0;
  const double d2 = d * d;
  return {d * (1.0 - d2 * k3 * (1.0 - d2 * k5 * (1.0 - d2 * k7 * (1.0 - d2 * k9)))),
          1.0 - d2 * k2 * (1.0 - d2 * k4 * (1.0 - d2 * k6 * (1.0 - d2 * k8)))};
}
constexpr double kSmallTurn = 0.05;

// sin and cos of k a, from those of a and a itself; for k near 1.
SmallTurn Scaled(double a, double sinA, double cosA, double k) {
  const double d = (k - 1.0) * a;
  if (std::abs(d) > kSmallTurn) return {std::sin(k * a), std::cos(k * a)};
  const SmallTurn t = Turn(d);
  return {sinA * t.cos + cosA * t.sin, cosA * t.cos - sinA * t.sin};
}

struct BesselPosition {
  // The tangent of the latitude (t of Bowring's formula) as num / den,
  // den > 0.
  double num = 0.0;
  double den = 1.0;
  double tanB() const { return num / den; }
  double sinB() const { return num / std::sqrt(num * num + den * den); }
  double L = 0.0;  // longitude, radians
  double sinL = 0.0;
  double cosL = 1.0;
  double p = 0.0;  // distance from the axis (for the height)
};

// WGS84 (radians, metres) to Bessel; false when the result is no number.
bool ToBessel(double B, double L, double H, BesselPosition& out) {
  // Geodetic to geocentric on WGS84.
  const double sinB = std::sin(B);
  const double cosB = std::cos(B);
  const double sinL0 = std::sin(L);
  const double cosL0 = std::cos(L);
  const double N = kWgsA / std::sqrt(1.0 - kWgsE2 * sinB * sinB);
  const double x = (N + H) * cosB * cosL0;
  const double y = (N + H) * cosB * sinL0;
  const double z = ((1.0 - kWgsE2) * N + H) * sinB;

  // Seven-parameter shift.
  const double x2 = (x + kWz * y - kWy * z) * kM + kDx;
  const double y2 = (-kWz * x + y + kWx * z) * kM + kDy;
  const double z2 = (kWy * x - kWx * y + z) * kM + kDz;

  // Geocentric to geodetic on Bessel (Bowring): theta = arctan(z' a/b / p),
  // taken as its sine and cosine.
  const double pp = x2 * x2 + y2 * y2;
  const double p = std::sqrt(pp);
  const double invP = 1.0 / p;
  const double w = z2 * kBesAB;
  const double m = 1.0 / std::sqrt(pp + w * w);
  const double cosT = p * m;
  const double sinT = w * m;
  // B = arctan(num / den), kept as the fraction.
  out.num = z2 + kBesE2 * kBesAB * kBesA * sinT * sinT * sinT;
  out.den = p - kBesE2 * kBesA * cosT * cosT * cosT;
  // L = 2 arctan(y' / (p + x')): the WGS84 longitude turned by the angle
  // whose sine is the cross product of the two directions.
  out.sinL = y2 * invP;
  out.cosL = x2 * invP;
  const double u = out.sinL * cosL0 - out.cosL * sinL0;
  const double u2 = u * u;
  out.L = std::abs(u) < kSmallTurn ? L + u * (1.0 + u2 * (1.0 / 6.0 + u2 * (3.0 / 40.0)))
                                   : std::atan2(y2, x2);
  out.p = p;
  return std::isfinite(out.num) && out.den > 0.0 && std::isfinite(out.den) &&
         std::isfinite(out.L) && std::isfinite(out.sinL) && std::isfinite(out.cosL);
}

double BesselHeight(const BesselPosition& b) {
  const double t = b.tanB();
  return std::sqrt(1.0 + t * t) * (b.p - kBesA / std::sqrt(1.0 + (1.0 - kBesE2) * t * t));
}

// The Křovák projection of a Bessel position given by the sine of its
// latitude and its longitude (radians, with its sine and cosine).
TMapResult Krovak(double s, double L, double sinL, double cosL) {
  // 1-2. The conformal sphere: t = k ((1 + s) / (1 - s) q^e)^alpha with
  // q = (1 - e s) / (1 + e s); the quotients go into the logarithms.
  const double es = kE * s;
  if (!(s > -1.0 && s < 1.0) || !(es > -1.0 && es < 1.0)) return {};
  const double t =
      kK *
      std::exp(kAlpha * (std::log((1.0 + s) / (1.0 - s)) + kE * std::log((1.0 - es) / (1.0 + es))));
  // sin U = (t - 1) / (t + 1), cos U = sqrt(1 - sin^2 U) = 2 sqrt(t) / (t + 1).
  const double inv = 1.0 / (t + 1.0);
  const double sinU = (t - 1.0) * inv;
  const double cosU = 2.0 * std::sqrt(t) * inv;

  // 3-5. The oblique aspect; V = alpha L.
  const SmallTurn v = Scaled(L, sinL, cosL, kAlpha);
  const double cosDV = kCosVq * v.cos + kSinVq * v.sin;
  const double sinDV = kSinVq * v.cos - kCosVq * v.sin;
  const double sinS = kSinUq * sinU + kCosUq * cosU * cosDV;
  // cos S, and sin D = a / cos S, cos D = g / cos S with a = sin dV cos U.
  const double c2 = 1.0 - sinS * sinS;
  const double a = sinDV * cosU;
  const double g2 = c2 - a * a;
  if (!(c2 > 0.0) || !(g2 > 0.0)) return {};
  const double cosS = std::sqrt(c2);
  const double g = std::sqrt(g2);
  const double invCosS = 1.0 / cosS;
  // eps = n arctan(sin D / cos D).
  const SmallTurn eps = Scaled(std::atan(a / g), a * invCosS, g * invCosS, kN);

  // 6-7. The cone: rho = rho0 ((1 + sin S) / cos S)^-n.
  const double rho = kRho0 * std::exp(-kN * std::log((1.0 + sinS) * invCosS));
  const TMapCoord c{rho * eps.sin, rho * eps.cos};
  if (!std::isfinite(c.Y) || !std::isfinite(c.X)) return {};
  return {c, true};
}

}  // namespace

bool WGS84toBessel(double& latitude, double& longitude, double& altitude) {
  if (!std::isfinite(latitude) || !std::isfinite(longitude) || !std::isfinite(altitude))
    return false;
  BesselPosition b;
  if (!ToBessel(latitude * kDegToRad, longitude * kDegToRad, altitude, b)) return false;
  const double H = BesselHeight(b);
  if (!std::isfinite(H)) return false;
  latitude = std::atan2(b.num, b.den) * kRadToDeg;
  longitude = b.L * kRadToDeg;
  altitude = H;
  return true;
}

bool WGS84toBessel(double& latitude, double& longitude) {
  double altitude = 0.0;
  return WGS84toBessel(latitude, longitude, altitude);
}

TMapResult BesseltoJTSK(double latitude, double longitude) {
  const double L = longitude * kDegToRad;
  return Krovak(std::sin(latitude * kDegToRad), L, std::sin(L), std::cos(L));
}

TMapResult WGS84toJTSK(double latitude, double longitude) {
  if (!InWindow(latitude, longitude)) return {};
  BesselPosition b;
  if (!ToBessel(latitude * kDegToRad, longitude * kDegToRad, 0.0, b)) return {};
  // The sine of the latitude whose tangent is t.
  return Krovak(b.sinB(), b.L, b.sinL, b.cosL);
}

std::optional<TDoubleCoord> WGS84toModel(double latitude, double longitude) {
  const TMapResult r = WGS84toJTSK(latitude, longitude);
  if (!r.Ok) return std::nullopt;
  return TDoubleCoord{-r.Coord.Y, -r.Coord.X};
}

}  // namespace velmo
