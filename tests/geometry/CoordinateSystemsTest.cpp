// WGS84 to S-JTSK against PROJ, the window of the transformation, and the
// catalogue of coordinate systems.

#include "geometry/CoordinateSystems.h"
#include "geometry/Wgs84.h"

#include "ShapeTestSupport.h"

#include <gtest/gtest.h>
#include <proj.h>

#include <cmath>
#include <limits>
#include <memory>
#include <string>
#include <vector>

namespace velmo::test {
namespace {

// The same chain as ours, parameter for parameter.
constexpr const char* kSamePipeline =
    "+proj=pipeline +step +proj=unitconvert +xy_in=deg +xy_out=rad +step +proj=cart "
    "+ellps=WGS84 +step +proj=helmert +x=-570.69 +y=-85.69 +z=-462.84 +rx=4.99821 +ry=1.58676 "
    "+rz=5.2611 +s=-3.543 +convention=coordinate_frame +step +inv +proj=cart +ellps=bessel "
    "+step +proj=krovak +lat_0=49.5 +lon_0=24.8333333333333 +alpha=30.2881397527778 +k=0.9999 "
    "+x_0=0 +y_0=0 +ellps=bessel";

struct ContextDeleter {
  void operator()(PJ_CONTEXT* c) const { proj_context_destroy(c); }
};
struct PjDeleter {
  void operator()(PJ* p) const { proj_destroy(p); }
};
using ContextPtr = std::unique_ptr<PJ_CONTEXT, ContextDeleter>;
using PjPtr = std::unique_ptr<PJ, PjDeleter>;

struct LatLon {
  double lat;
  double lon;
};

// A grid over the Czech Republic, and the edges of the window.
std::vector<LatLon> CzechGrid() {
  std::vector<LatLon> points;
  for (double lat = 48.5; lat <= 51.1 + 1e-9; lat += 0.1) {
    for (double lon = 12.0; lon <= 18.9 + 1e-9; lon += 0.1) points.push_back({lat, lon});
  }
  return points;
}

std::vector<LatLon> WindowEdges() {
  // Whole degrees, so the limits themselves are met exactly.
  std::vector<LatLon> points;
  for (int k = 0; k <= 20; ++k) {
    const double lat = kWgsMinLatitude + k;
    const double lon = kWgsMinLongitude + k;
    points.push_back({lat, kWgsMinLongitude});
    points.push_back({lat, kWgsMaxLongitude});
    points.push_back({kWgsMinLatitude, lon});
    points.push_back({kWgsMaxLatitude, lon});
  }
  return points;
}

// Runs PROJ over the points; in and out are in the operation's own axis
// order.
std::vector<PJ_COORD> Transform(PJ* op, const std::vector<LatLon>& points, bool lonFirst) {
  std::vector<PJ_COORD> coords;
  for (const LatLon& p : points) {
    coords.push_back(lonFirst ? proj_coord(p.lon, p.lat, 0, 0) : proj_coord(p.lat, p.lon, 0, 0));
  }
  proj_trans_array(op, PJ_FWD, coords.size(), coords.data());
  return coords;
}

// The worst distance between our model point and PROJ's EPSG:5514 point.
double WorstDistance(const std::vector<LatLon>& points, const std::vector<PJ_COORD>& theirs) {
  double worst = 0.0;
  for (size_t i = 0; i < points.size(); ++i) {
    const std::optional<TDoubleCoord> ours = WGS84toModel(points[i].lat, points[i].lon);
    EXPECT_TRUE(ours.has_value()) << points[i].lat << " " << points[i].lon;
    if (!ours) continue;
    const double d = std::hypot(ours->X - theirs[i].xy.x, ours->Y - theirs[i].xy.y);
    EXPECT_TRUE(std::isfinite(d));
    worst = std::max(worst, d);
  }
  return worst;
}

TEST(Wgs84, AgreesWithProjRunningTheSameChainWithinAMillimetre) {
  ContextPtr ctx(proj_context_create());
  PjPtr op(proj_create(ctx.get(), kSamePipeline));
  ASSERT_NE(op, nullptr) << proj_context_errno_string(ctx.get(), proj_context_errno(ctx.get()));
  for (const auto& points : {CzechGrid(), WindowEdges()}) {
    const std::vector<PJ_COORD> theirs = Transform(op.get(), points, true);
    EXPECT_LT(WorstDistance(points, theirs), 0.001);
  }
}

TEST(Wgs84, AgreesWithTheEpsg1623TransformationToEpsg5514) {
  ContextPtr ctx(proj_context_create());
  PjPtr wgs84(proj_create(ctx.get(), "EPSG:4326"));
  PjPtr krovak(proj_create(ctx.get(), "EPSG:5514"));
  ASSERT_NE(wgs84, nullptr);
  ASSERT_NE(krovak, nullptr);
  PJ_OPERATION_FACTORY_CONTEXT* factory = proj_create_operation_factory_context(ctx.get(), nullptr);
  ASSERT_NE(factory, nullptr);
  proj_operation_factory_context_set_spatial_criterion(ctx.get(), factory,
                                                       PROJ_SPATIAL_CRITERION_PARTIAL_INTERSECTION);
  PJ_OBJ_LIST* ops = proj_create_operations(ctx.get(), wgs84.get(), krovak.get(), factory);
  proj_operation_factory_context_destroy(factory);
  ASSERT_NE(ops, nullptr);
  // The candidate built on EPSG:1623, "S-JTSK to WGS 84 (1)".
  PjPtr chosen;
  for (int i = 0; i < proj_list_get_count(ops) && !chosen; ++i) {
    PjPtr op(proj_list_get(ctx.get(), ops, i));
    const std::string name = proj_get_name(op.get());
    if (name.find("S-JTSK to WGS 84 (1)") != std::string::npos) chosen = std::move(op);
  }
  proj_list_destroy(ops);
  ASSERT_NE(chosen, nullptr) << "PROJ offers no operation through EPSG:1623";
  // EPSG:4326 is latitude first.
  const std::vector<LatLon> points = CzechGrid();
  const std::vector<PJ_COORD> theirs = Transform(chosen.get(), points, false);
  EXPECT_LT(WorstDistance(points, theirs), 0.2);
}

TEST(Wgs84, KnownPositions) {
  struct Case {
    double lat, lon, y, x;
  };
  for (const Case& c :
       {Case{49.5, 15.5, 674238.0, 1117833.0}, Case{50.0875, 14.4214, 742799.0, 1043011.0}}) {
    const TMapResult r = WGS84toJTSK(c.lat, c.lon);
    ASSERT_TRUE(r.Ok);
    EXPECT_NEAR(r.Coord.Y, c.y, 1.0);
    EXPECT_NEAR(r.Coord.X, c.x, 1.0);
    const std::optional<TDoubleCoord> m = WGS84toModel(c.lat, c.lon);
    ASSERT_TRUE(m.has_value());
    EXPECT_EQ(m->X, -r.Coord.Y);
    EXPECT_EQ(m->Y, -r.Coord.X);
  }
  // The altitude moves the Bessel height, not the position.
  double lat = 49.5, lon = 15.5, h = 0.0;
  ASSERT_TRUE(WGS84toBessel(lat, lon, h));
  double lat2 = 49.5, lon2 = 15.5, h2 = 600.0;
  ASSERT_TRUE(WGS84toBessel(lat2, lon2, h2));
  EXPECT_NEAR(lat, lat2, 1e-7);
  EXPECT_NEAR(lon, lon2, 1e-7);
  EXPECT_NEAR(h2 - h, 600.0, 0.01);
}

// Far north in the window the oblique aspect's angle D nears 90 degrees,
// where cos D taken as the root of 1 - sin^2 D magnifies the rounding of the
// constants (sin^2 Uq + cos^2 Uq is 1 - 7e-16) to a decimetre; PROJ's
// arcsine is as noisy there. The references are the chain evaluated with 40
// digits, each pair of constants scaled to the sine and cosine of one
// angle.
TEST(Wgs84, WhereTheObliqueAngleNearsARightAngle) {
  struct Case {
    double lat, lon, x, y;
  };
  for (const Case& c : {Case{59.27, 13.595, -653391.83569189, -20611.130934693},
                        Case{59.1235, 12.034, -744518.395217796, -23485.6709197186},
                        Case{59.7529, 23.9131, -55476.873063377, -1754.709235485},
                        Case{49.5, 15.5, -674238.248569869, -1117832.51631388}}) {
    const std::optional<TDoubleCoord> m = WGS84toModel(c.lat, c.lon);
    ASSERT_TRUE(m.has_value());
    EXPECT_LT(std::hypot(m->X - c.x, m->Y - c.y), 0.001) << c.lat << " " << c.lon;
  }
}

TEST(Wgs84, OutsideTheWindowIsAFailureNeverModelZero) {
  const double nan = std::numeric_limits<double>::quiet_NaN();
  const double inf = std::numeric_limits<double>::infinity();
  for (const LatLon& p :
       {LatLon{39.999, 15.0}, LatLon{60.001, 15.0}, LatLon{50.0, 4.999}, LatLon{50.0, 25.001},
        LatLon{nan, 15.0}, LatLon{50.0, nan}, LatLon{inf, 15.0}, LatLon{-inf, -inf}}) {
    const TMapResult r = WGS84toJTSK(p.lat, p.lon);
    EXPECT_FALSE(r.Ok) << p.lat << " " << p.lon;
    EXPECT_EQ(r.Coord, (TMapCoord{0.0, 0.0}));
    EXPECT_FALSE(WGS84toModel(p.lat, p.lon).has_value());
  }
  // The limits are inside.
  for (const LatLon& p : {LatLon{60.0, 5.0}, LatLon{40.0, 25.0}}) {
    EXPECT_TRUE(WGS84toJTSK(p.lat, p.lon).Ok);
  }
  double lat = nan, lon = 15.0;
  EXPECT_FALSE(WGS84toBessel(lat, lon));
  // A Bessel latitude at the pole is an arithmetic failure of the
  // projection, not a number.
  EXPECT_FALSE(BesseltoJTSK(90.0, 15.0).Ok);
  EXPECT_FALSE(BesseltoJTSK(-90.0, 15.0).Ok);
}

TEST(CoordinateSystems, CatalogueAndConversions) {
  auto library = Create<TWCSLibrary>();
  TWCS* jtsk = library->GetWCSID(1);
  ASSERT_NE(jtsk, nullptr);
  EXPECT_EQ(library->GetWCSID(1), jtsk);
  EXPECT_EQ(jtsk->className(), QStringLiteral("TJTSK"));
  EXPECT_EQ(jtsk->GetID(), 1);
  EXPECT_EQ(jtsk->GetCoord3Name(), QStringLiteral("Vyska"));
  TWCS* gk = library->GetWCSID(2);
  ASSERT_NE(gk, nullptr);
  EXPECT_EQ(gk->className(), QStringLiteral("TGauss_Kruger"));
  EXPECT_EQ(gk->GetCoord1Name(), QStringLiteral("X"));
  EXPECT_EQ(library->GetWCSID(3), nullptr);
  EXPECT_EQ(library->ElementsCount(), 2);

  const TXYZ p{680000, 1120000, 300};
  EXPECT_EQ(jtsk->GiveICS(p), (TXYZ{-680000, -1120000, -300}));
  EXPECT_EQ(jtsk->GiveWCSFromICS(jtsk->GiveICS(p)), p);
  EXPECT_EQ(gk->GiveICS(p), p);
  auto c = Create<T3DCoordinate>(680000, 1120000, 300);
  EXPECT_EQ(jtsk->RecalculateToICS(c.get()), c.get());
  EXPECT_EQ(c->FX, -680000);
  EXPECT_EQ(c->FZ, -300);
  jtsk->RecalculateFromICS(c.get());
  EXPECT_EQ(c->FY, 1120000);

  // From WGS84 only S-JTSK converts; nothing is written otherwise.
  auto* geographic = dynamic_cast<TGeographic_WCS*>(jtsk);
  ASSERT_NE(geographic, nullptr);
  TXYZ out{1, 2, 3};
  ASSERT_TRUE(geographic->GiveWCSFromWGS84({49.5, 15.5, 400}, out));
  EXPECT_NEAR(out.X, 674238.0, 1.0);
  EXPECT_NEAR(out.Y, 1117833.0, 1.0);
  EXPECT_EQ(out.Z, 400);
  TXYZ untouched{1, 2, 3};
  EXPECT_FALSE(geographic->GiveWCSFromWGS84({10.0, 15.5, 0}, untouched));
  EXPECT_FALSE(geographic->GiveWGS84(p, untouched));
  EXPECT_FALSE(dynamic_cast<TGeographic_WCS*>(gk)->GiveWCSFromWGS84({49.5, 15.5, 0}, untouched));
  EXPECT_EQ(untouched, (TXYZ{1, 2, 3}));

  auto world = Create<TWCSWorld>();
  EXPECT_NE(world->GetColorPalette(), nullptr);
  TWCS* fromWorld = world->GetIDWCS(1);
  ASSERT_NE(fromWorld, nullptr);
  EXPECT_EQ(world->GetIDWCS(1), fromWorld);
  // A new library replaces (and frees) the old one.
  WeakRef<TWCSLibrary> old = world->GetWCSLibrary();
  world->SetWCSLibrary(Create<TWCSLibrary>().release());
  EXPECT_EQ(old.get(), nullptr);
  EXPECT_NE(world->GetIDWCS(1), nullptr);
}

}  // namespace
}  // namespace velmo::test
