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
constexpr double kSqrtK = 1.003419163966574838;  // sqrt(k)

bool InWindow(double latitude, double longitude) {
  // Written so that NaN falls outside.
  return latitude >= kWgsMinLatitude && latitude <= kWgsMaxLatitude &&
         longitude >= kWgsMinLongitude && longitude <= kWgsMaxLongitude;
}

// The chain is written so that it stays several times cheaper than a general
// pipeline while giving the values of the plain formulas up to rounding
// (within a micrometre over the window); the library's transcendental
// functions are left for positions far outside the country:
// - inside the window, the sines and cosines of the position are those of
//   the window's middle turned by at most ten degrees, by series;
// - the datum shift is one 3x3 matrix with the scale folded in, applied to
//   the direction before N's root is known; Bowring's fraction is kept as a
//   numerator and denominator, without dividing;
// - sines and cosines of an angle known by its tangent come from square
//   roots; the Bessel latitude goes on as its tangent num / den;
// - the Bessel longitude is the WGS84 one turned by the datum shift's small
//   angle, whose sine the geocentric vector gives;
// - angles that differ from a known one by a small multiple of itself
//   (alpha V, n D) are turned by that small angle, by series;
// - the conformal sphere's t = k ((1 + s) / (1 - s))^alpha ((1 - e s) /
//   (1 + e s))^(alpha e) is k Q^2 exp(sigma), with Q = (1 + s) / cos B the
//   tangent of 45 degrees plus half the latitude and sigma small; ln Q and
//   ln((1 - e s) / (1 + e s)) are atanh series;
// - the oblique aspect's cos S cos D comes from the rotation of the sphere
//   directly, not as a root of a difference (which, near D = 90 degrees,
//   would magnify the rounding of the constants sin Uq and cos Uq);
// - the cone's rho e^(i eps) = rho0 zeta^n with zeta = (cos S cos D + i cos S
//   sin D) / (1 + sin S), taken as zeta times zeta^(n - 1), whose modulus and
//   turn are close to one: atanh and atan series around points inside the
//   country, and exp and sin/cos series.

// sin and cos of an angle of at most a few hundredths of a radian, to the
// last bit of a double (kSmallTurn).
struct SmallTurn {
  double sin;
  double cos;
};
SmallTurn Turn(double d) {
  // To d^9 and d^10; the powers of d^2 summed pairwise (Estrin), which
  // shortens the chain of dependent operations.
  constexpr double s1 = -1.0 / 6, s2 = 1.0 / 120, s3 = -1.0 / 5040, s4 = 1.0 / 362880;
  constexpr double c1 = -1.0 / 2, c2 = 1.0 / 24, c3 = -1.0 / 720, c4 = 1.0 / 40320,
                   c5 = -1.0 / 3628800;
  const double y = d * d;
  const double y2 = y * y;
  return {d * ((1.0 + s1 * y) + y2 * ((s2 + s3 * y) + y2 * s4)),
          (1.0 + c1 * y) + y2 * ((c2 + c3 * y) + y2 * (c4 + c5 * y))};
}
// The same for an angle of at most a thousandth of a radian (to d^3 and
// d^4; what is left is below the last bit of a sine or cosine turned by
// it).
constexpr double kTinyTurn = 1e-3;
SmallTurn TinyTurn(double d) {
  const double y = d * d;
  return {d * (1.0 - y * (1.0 / 6)), 1.0 - y * (0.5 - y * (1.0 / 24))};
}
constexpr double kSmallTurn = 0.05;

// exp(d) by its series to the last bit: for |d| up to 0.06 (to d^11) and,
// shorter, up to 0.03 (to d^8); beyond by the library. The powers of d^2
// are summed pairwise (Estrin), which shortens the chain of dependent
// operations.
double ExpSmall(double d) {
  if (!(std::abs(d) <= 0.06)) [[unlikely]]
    return std::exp(d);
  const double y = d * d;
  const double y2 = y * y;
  const double y4 = y2 * y2;
  constexpr double c2 = 1.0 / 2, c3 = 1.0 / 6, c4 = 1.0 / 24, c5 = 1.0 / 120, c6 = 1.0 / 720,
                   c7 = 1.0 / 5040, c8 = 1.0 / 40320, c9 = 1.0 / 362880, c10 = 1.0 / 3628800,
                   c11 = 1.0 / 39916800;
  const double even = (1.0 + c2 * y) + y2 * (c4 + c6 * y) + y4 * (c8 + c10 * y);
  const double odd = (1.0 + c3 * y) + y2 * (c5 + c7 * y) + y4 * (c9 + c11 * y);
  return even + d * odd;
}
double ExpTiny(double d) {
  if (!(std::abs(d) <= 0.03)) [[unlikely]]
    return ExpSmall(d);
  const double y = d * d;
  const double y2 = y * y;
  constexpr double c2 = 1.0 / 2, c3 = 1.0 / 6, c4 = 1.0 / 24, c5 = 1.0 / 120, c6 = 1.0 / 720,
                   c7 = 1.0 / 5040, c8 = 1.0 / 40320;
  const double even = (1.0 + c2 * y) + y2 * ((c4 + c6 * y) + y2 * c8);
  const double odd = (1.0 + c3 * y) + y2 * (c5 + c7 * y);
  return even + d * odd;
}

// atanh(z) / z = 1 + z^2/3 + z^4/5 + ... and atan(z) / z = 1 - z^2/3 + ...
// of y = z^2, to z^20: within a unit or two of the last bit for |z| up to
// kSeriesZ.
constexpr double kSeriesZ = 0.235;
template <int Sign>
double OddSeries(double y) {
  constexpr double c1 = Sign / 3.0, c2 = 1.0 / 5, c3 = Sign / 7.0, c4 = 1.0 / 9, c5 = Sign / 11.0,
                   c6 = 1.0 / 13, c7 = Sign / 15.0, c8 = 1.0 / 17, c9 = Sign / 19.0, c10 = 1.0 / 21;
  const double y2 = y * y;
  const double y4 = y2 * y2;
  const double y8 = y4 * y4;
  return ((1.0 + c1 * y) + y2 * (c2 + c3 * y)) + y4 * ((c4 + c5 * y) + y2 * (c6 + c7 * y)) +
         y8 * ((c8 + c9 * y) + y2 * c10);
}
double AtanhOverZ(double y) {
  return OddSeries<1>(y);
}
double AtanOverZ(double y) {
  return OddSeries<-1>(y);
}

// sin and cos of c + d, for an angle c given by its sine and cosine and
// |d| up to ten degrees, by the series of d to the last bit (to d^13).
SmallTurn TurnFrom(double sinC, double cosC, double d) {
  const double y = d * d;
  const double y2 = y * y;
  const double y4 = y2 * y2;
  constexpr double s1 = -1.0 / 6, s2 = 1.0 / 120, s3 = -1.0 / 5040, s4 = 1.0 / 362880,
                   s5 = -1.0 / 39916800, s6 = 1.0 / 6227020800;
  constexpr double c1 = -1.0 / 2, c2 = 1.0 / 24, c3 = -1.0 / 720, c4 = 1.0 / 40320,
                   c5 = -1.0 / 3628800, c6 = 1.0 / 479001600;
  const double sinD = d * ((1.0 + s1 * y) + y2 * (s2 + s3 * y) + y4 * ((s4 + s5 * y) + y2 * s6));
  const double cosD = (1.0 + c1 * y) + y2 * (c2 + c3 * y) + y4 * ((c4 + c5 * y) + y2 * c6);
  return {sinC * cosD + cosC * sinD, cosC * cosD - sinC * sinD};
}

// The middle of the window, 50 N 15 E.
constexpr double kMidLatitude = 50.0;
constexpr double kMidLongitude = 15.0;
constexpr double kSinMidLat = 0.766044443118978035;
constexpr double kCosMidLat = 0.642787609686539326;
constexpr double kSinMidLon = 0.258819045102520762;
constexpr double kCosMidLon = 0.965925826289068287;
static_assert(kWgsMaxLatitude - kMidLatitude <= 10.0 && kMidLatitude - kWgsMinLatitude <= 10.0 &&
              kWgsMaxLongitude - kMidLongitude <= 10.0 && kMidLongitude - kWgsMinLongitude <= 10.0);

// The datum shift: x' = R x + T, R's rows, with the scale folded in.
constexpr double kMWx = kM * kWx;
constexpr double kMWy = kM * kWy;
constexpr double kMWz = kM * kWz;
constexpr double kRx[3] = {kM, kMWz, -kMWy};
constexpr double kRy[3] = {-kMWz, kM, kMWx};
constexpr double kRz[3] = {kMWy, -kMWx, kM};

struct BesselPosition {
  // The tangent of the latitude (t of Bowring's formula) as num / den,
  // den > 0, both scaled alike.
  double num = 0.0;
  double den = 1.0;
  double L = 0.0;  // longitude, radians
  double sinL = 0.0;
  double cosL = 1.0;
  double p = 0.0;  // distance from the axis in metres (for the height)
};

// WGS84 (radians, metres, with the sines and cosines) to Bessel; false when
// the result is no number. Lengths after the shift are in units of the
// Bessel semi-major axis.
bool ToBessel(double sinB, double cosB, double L, double sinL0, double cosL0, double H,
              BesselPosition& out) {
  // Geodetic to geocentric on WGS84, and the seven-parameter shift: x' = R
  // ((N + H) cos B cos L, (N + H) cos B sin L, ((1 - e^2) N + H) sin B) + T
  // = N (R c) + H (R c') + T; R c and R c' do not wait for N's root.
  constexpr double kUnit = 1.0 / kBesA;
  const double cx = cosB * cosL0;
  const double cy = cosB * sinL0;
  const double cz = (1.0 - kWgsE2) * sinB;
  const double N = kWgsA * kUnit / std::sqrt(1.0 - kWgsE2 * sinB * sinB);
  const double h = H * kUnit;
  const double x2 = N * (kRx[0] * cx + kRx[1] * cy + kRx[2] * cz) +
                    h * (kRx[0] * cx + kRx[1] * cy + kRx[2] * sinB) + kDx * kUnit;
  const double y2 = N * (kRy[0] * cx + kRy[1] * cy + kRy[2] * cz) +
                    h * (kRy[0] * cx + kRy[1] * cy + kRy[2] * sinB) + kDy * kUnit;
  const double z2 = N * (kRz[0] * cx + kRz[1] * cy + kRz[2] * cz) +
                    h * (kRz[0] * cx + kRz[1] * cy + kRz[2] * sinB) + kDz * kUnit;

  // Geocentric to geodetic on Bessel (Bowring): theta = arctan(z' a/b / p),
  // cos theta = p / sqrt(q), sin theta = w / sqrt(q) with w = z' a/b and
  // q = p^2 + w^2. B = arctan(num / den) with num = z' + e^2 (a/b) a
  // sin^3 theta, den = p - e^2 a cos^3 theta, kept as the fraction and
  // both multiplied by q^(3/2), which saves the division.
  const double pp = x2 * x2 + y2 * y2;
  const double p = std::sqrt(pp);
  const double invP = 1.0 / p;
  const double w = z2 * kBesAB;
  const double q = pp + w * w;
  const double q3 = q * std::sqrt(q);
  out.num = z2 * q3 + kBesE2 * kBesAB * w * w * w;
  out.den = p * q3 - kBesE2 * p * pp;
  // L = 2 arctan(y' / (p + x')): the WGS84 longitude turned by the angle
  // whose sine is the cross product of the two directions.
  out.sinL = y2 * invP;
  out.cosL = x2 * invP;
  const double u = out.sinL * cosL0 - out.cosL * sinL0;
  const double u2 = u * u;
  out.L = std::abs(u) < kSmallTurn ? L + u * (1.0 + u2 * (1.0 / 6.0 + u2 * (3.0 / 40.0)))
                                   : std::atan2(y2, x2);
  out.p = p * kBesA;
  return std::isfinite(out.num) && out.den > 0.0 && std::isfinite(out.den) &&
         std::isfinite(out.L) && std::isfinite(out.sinL) && std::isfinite(out.cosL);
}

double BesselHeight(const BesselPosition& b) {
  const double t = b.num / b.den;
  return std::sqrt(1.0 + t * t) * (b.p - kBesA / std::sqrt(1.0 + (1.0 - kBesE2) * t * t));
}

// The Křovák projection of a Bessel position given by the tangent of its
// latitude as num / den (den > 0) and its longitude (radians, with its sine
// and cosine).
// Points of reference inside the country, where the series below converge
// fast: ln e = 1 for Q, zeta's squared modulus x0 with x0^((n - 1) / 2),
// and zeta's argument D0 with its cosine and sine.
constexpr double kZeta2Ref = 0.0096;
constexpr double kZetaRefPower = 1.047739339044457217;  // kZeta2Ref^((n - 1) / 2)
constexpr double kArgRef = 0.57;
constexpr double kCosArgRef = 0.841900975162268740;
constexpr double kSinArgRef = 0.539632048733969241;

// The Křovák projection of a Bessel position given by the tangent of its
// latitude as num / den (den > 0) and its longitude (radians, with its sine
// and cosine).
TMapResult Krovak(double num, double den, double L, double sinL, double cosL) {
  // 1-2. The conformal sphere. With r = sqrt(num^2 + den^2): s = sin B =
  // num / r, and Q = (1 + s) / cos B = (r + num) / den = den / (r - num),
  // the second form where the first would cancel.
  const double r = std::sqrt(num * num + den * den);
  const double inv = 1.0 / (r * den);
  const double s = num * den * inv;
  if (!(s > -1.0 && s < 1.0)) return {};
  const double Q = num >= 0.0 ? (r + num) * r * inv : den / (r - num);
  // ln Q = 1 + 2 atanh z with z = (Q - e) / (Q + e), a series near e.
  const double rn = r + num;
  const double zq = (rn - std::numbers::e * den) / (rn + std::numbers::e * den);
  const double lnQ =
      num >= 0.0 && std::abs(zq) <= kSeriesZ ? 1.0 + 2.0 * zq * AtanhOverZ(zq * zq) : std::log(Q);
  // ln((1 - e s) / (1 + e s)) = -2 atanh(e s), e s below 0.082.
  const double es = kE * s;
  const double lnE = -2.0 * es * AtanhOverZ(es * es);
  // t = k Q^(2 alpha) E^(alpha e) = k Q^2 h^2 with h = exp(sigma / 2),
  // |sigma| below 0.06 for every latitude.
  const double h = ExpTiny((kAlpha - 1.0) * lnQ + 0.5 * kAlpha * kE * lnE);
  const double qh = Q * h;
  const double t = kK * qh * qh;
  // sin U = (t - 1) / (t + 1), cos U = sqrt(1 - sin^2 U) = 2 sqrt(t) / (t +
  // 1). Everything below is linear in the two or a ratio, so the common
  // 1 / (t + 1) stays out: u1 and u2 are sin U and cos U times t + 1, and
  // so are s1, a and g.
  const double u1 = t - 1.0;
  const double u2 = 2.0 * kSqrtK * qh;

  // 3-5. The oblique aspect; V = alpha L.
  const double dv = (kAlpha - 1.0) * L;
  SmallTurn v;
  if (std::abs(dv) <= kTinyTurn) [[likely]] {
    const SmallTurn d = TinyTurn(dv);
    v = {sinL * d.cos + cosL * d.sin, cosL * d.cos - sinL * d.sin};
  } else if (std::abs(dv) <= kSmallTurn) {
    const SmallTurn d = Turn(dv);
    v = {sinL * d.cos + cosL * d.sin, cosL * d.cos - sinL * d.sin};
  } else {
    v = {std::sin(kAlpha * L), std::cos(kAlpha * L)};
  }
  const double cosDV = kCosVq * v.cos + kSinVq * v.sin;
  const double sinDV = kSinVq * v.cos - kCosVq * v.sin;
  // sin S = sin Uq sin U + cos Uq cos U cos dV; 1 + sin S times t + 1.
  const double s1 = (t + 1.0) + (kSinUq * u1 + kCosUq * u2 * cosDV);
  // cos S sin D = sin dV cos U, and cos S cos D = sqrt(cos^2 S - a^2), which
  // the rotation of the sphere gives without the difference.
  const double a = sinDV * u2;
  const double g = std::abs(kSinUq * u2 * cosDV - kCosUq * u1);
  if (!(g > 0.0) || !(s1 > 0.0)) return {};

  // 5-7. eps = n D, rho = rho0 ((1 + sin S) / cos S)^-n: rho e^(i eps) =
  // rho0 zeta^n with zeta = (g + i a) / (1 + sin S) = |zeta| e^(i D).
  const double inv1S = 1.0 / s1;
  const double zr = g * inv1S;
  const double zi = a * inv1S;
  // |zeta|^(n - 1) = x^((n - 1) / 2) with x = (a^2 + g^2) / (1 + sin S)^2:
  // x0^((n - 1) / 2) exp((n - 1) atanh z), z = (x - x0) / (x + x0).
  const double cos2S = a * a + g * g;
  const double w = kZeta2Ref * s1 * s1;
  const double zm = (cos2S - w) / (cos2S + w);
  const double modulus = std::abs(zm) <= kSeriesZ
                             ? kZetaRefPower * ExpTiny((kN - 1.0) * zm * AtanhOverZ(zm * zm))
                             : ExpSmall(0.5 * (kN - 1.0) * std::log(zr * zr + zi * zi));
  // D = D0 + atan(tau), tau the tangent of zeta's argument turned by -D0.
  const double gr = g * kCosArgRef + a * kSinArgRef;
  const double ar = a * kCosArgRef - g * kSinArgRef;
  const double tau = ar / gr;
  const double D = gr > 0.0 && std::abs(tau) <= kSeriesZ ? kArgRef + tau * AtanOverZ(tau * tau)
                                                         : std::atan(a / g);
  const SmallTurn turn = Turn((kN - 1.0) * D);
  const double f = kRho0 * modulus;
  const TMapCoord c{f * (zi * turn.cos + zr * turn.sin), f * (zr * turn.cos - zi * turn.sin)};
  if (!std::isfinite(c.Y) || !std::isfinite(c.X)) return {};
  return {c, true};
}

}  // namespace

bool WGS84toBessel(double& latitude, double& longitude, double& altitude) {
  if (!std::isfinite(latitude) || !std::isfinite(longitude) || !std::isfinite(altitude))
    return false;
  const double B = latitude * kDegToRad;
  const double L = longitude * kDegToRad;
  BesselPosition b;
  if (!ToBessel(std::sin(B), std::cos(B), L, std::sin(L), std::cos(L), altitude, b)) return false;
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
  const double B = latitude * kDegToRad;
  const double L = longitude * kDegToRad;
  // The tangent of the latitude as sin B / |cos B|: a latitude beyond the
  // pole projects as its mirror, as the sine alone would give.
  const double cosB = std::abs(std::cos(B));
  if (!(cosB > 0.0)) return {};
  return Krovak(std::sin(B), cosB, L, std::sin(L), std::cos(L));
}

TMapResult WGS84toJTSK(double latitude, double longitude) {
  if (!InWindow(latitude, longitude)) return {};
  // Inside the window the sines and cosines are those of its middle turned
  // by at most ten degrees.
  const SmallTurn B = TurnFrom(kSinMidLat, kCosMidLat, (latitude - kMidLatitude) * kDegToRad);
  const SmallTurn L = TurnFrom(kSinMidLon, kCosMidLon, (longitude - kMidLongitude) * kDegToRad);
  BesselPosition b;
  if (!ToBessel(B.sin, B.cos, longitude * kDegToRad, L.sin, L.cos, 0.0, b)) return {};
  return Krovak(b.num, b.den, b.L, b.sinL, b.cosL);
}

std::optional<TDoubleCoord> WGS84toModel(double latitude, double longitude) {
  const TMapResult r = WGS84toJTSK(latitude, longitude);
  if (!r.Ok) return std::nullopt;
  return TDoubleCoord{-r.Coord.Y, -r.Coord.X};
}

}  // namespace velmo
