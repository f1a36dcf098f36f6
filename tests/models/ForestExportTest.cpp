/*
 * Tests the GeoJSON export of stand groups: each test builds a forest model, exports it to a file
 * and parses the file back to check the feature count, attribute values and geometry. The first
 * test covers a polygon with a hole, a group with two parts and a group with no geometry. The
 * second checks that a failed write is reported through the result, with an error message.
 */
#include "models/ForestExport.h"

#include "ForestTestSupport.h"
#include "TestSupport.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>

namespace velmo {
namespace {

using test::Ring;
using test::Square;
using test::SquareGroup;

// Twice the signed area of a closed GeoJSON ring, positive anticlockwise.
double Shoelace(const QJsonArray& ring) {
  double sum = 0.0;
  // Summing the cross product of each point with the next relies on the ring repeating its first
  // point at the end; for the unit square (0,0),(1,0),(1,1),(0,1),(0,0) the sum is 2.
  for (qsizetype i = 0; i + 1 < ring.size(); ++i) {
    const QJsonArray a = ring[i].toArray();
    const QJsonArray b = ring[i + 1].toArray();
    sum += a[0].toDouble() * b[1].toDouble() - b[0].toDouble() * a[1].toDouble();
  }
  return sum;
}

TEST(ForestExport, StandGroupsBecomeFeaturesWithHolesAndParts) {
  auto model = Create<Tgis_ForestModel>();
  Tgis_PorostniSkupina* holed = SquareGroup(*model, 12, QStringLiteral("A"), QStringLiteral("1"),
                                            QStringLiteral("1a"), -700000.25, -1100000.5, 100);
  // A 20-unit hole inside the 100-unit square, so the net area checked below is 10000 minus 400,
  // which is 9600.
  holed->AreaGeometry()->AddHole(Square(-699960.25, -1099960.5, 20));
  Tgis_PorostniSkupina* parts = SquareGroup(*model, 12, QStringLiteral("A"), QStringLiteral("1"),
                                            QStringLiteral("2\"x"), -699800, -1100000, 50);
  // A second, disjoint ring added to the same group, which turns its exported geometry into a
  // MultiPolygon of two polygons.
  parts->AddGeometry(Ring({{-699600, -1100000}, {-699600, -1099950}, {-699550, -1099950}}));
  // A stand group without any geometry must still produce a feature, which is why three features
  // are expected.
  model->CreateSkupinaName(QStringLiteral("3"));  // no geometry

  QTemporaryDir dir;
  const QString path = dir.filePath(QStringLiteral("jprl.geojson"));
  const GeoJsonExportResult result = ExportStandGroupsGeoJson(*model, path);
  ASSERT_TRUE(result.ok) << result.error.toStdString();
  EXPECT_EQ(result.features, 3);
  QFile file(path);
  ASSERT_TRUE(file.open(QIODevice::ReadOnly));
  QJsonParseError error{};
  const QJsonDocument document = QJsonDocument::fromJson(file.readAll(), &error);
  ASSERT_EQ(error.error, QJsonParseError::NoError) << error.errorString().toStdString();
  const QJsonArray features = document.object()[QStringLiteral("features")].toArray();
  ASSERT_EQ(features.size(), 3);

  const QJsonObject first = features[0].toObject();
  const QJsonObject props = first[QStringLiteral("properties")].toObject();
  // JPRL joins ODD, DIL and POR with no separator, then puts a space before PSK.
  EXPECT_EQ(props[QStringLiteral("JPRL")].toString(), QStringLiteral("12A1 1a"));
  EXPECT_EQ(props[QStringLiteral("ODD")].toInt(), 12);
  EXPECT_EQ(props[QStringLiteral("DIL")].toString(), QStringLiteral("A"));
  EXPECT_EQ(props[QStringLiteral("POR")].toString(), QStringLiteral("1"));
  EXPECT_EQ(props[QStringLiteral("PSK")].toString(), QStringLiteral("1a"));
  EXPECT_EQ(props[QStringLiteral("LHC")].toInt(), 612345);
  // The net area of 9600 divided by 10000 gives the expected 0.96.
  EXPECT_DOUBLE_EQ(props[QStringLiteral("PLOCHA")].toDouble(), 0.96);
  const QJsonObject polygon = first[QStringLiteral("geometry")].toObject();
  EXPECT_EQ(polygon[QStringLiteral("type")].toString(), QStringLiteral("Polygon"));
  const QJsonArray rings = polygon[QStringLiteral("coordinates")].toArray();
  ASSERT_EQ(rings.size(), 2);
  const QJsonArray outer = rings[0].toArray();
  ASSERT_EQ(outer.size(), 5);  // closed
  EXPECT_EQ(outer.first(), outer.last());
  // Exact coordinates, outer ring anticlockwise, hole clockwise.
  EXPECT_EQ(outer[0].toArray()[0].toDouble(), -700000.25);
  EXPECT_GT(Shoelace(outer), 0.0);
  EXPECT_LT(Shoelace(rings[1].toArray()), 0.0);
  // The outer ring's sum is positive and the hole's is negative, so halving their total gives the
  // net area.
  EXPECT_DOUBLE_EQ((Shoelace(outer) + Shoelace(rings[1].toArray())) / 2.0, 9600.0);

  const QJsonObject second = features[1].toObject();
  // The embedded quote checks that PSK survives JSON escaping and parsing unchanged.
  EXPECT_EQ(second[QStringLiteral("properties")].toObject()[QStringLiteral("PSK")].toString(),
            QStringLiteral("2\"x"));
  const QJsonObject multi = second[QStringLiteral("geometry")].toObject();
  EXPECT_EQ(multi[QStringLiteral("type")].toString(), QStringLiteral("MultiPolygon"));
  EXPECT_EQ(multi[QStringLiteral("coordinates")].toArray().size(), 2);

  // The geometry member is present but null for the group created without a ring.
  EXPECT_TRUE(features[2].toObject()[QStringLiteral("geometry")].isNull());
}

// An export to a path whose directory does not exist must come back with ok false and a non-empty
// message.
TEST(ForestExport, AnUnwritablePathIsReported) {
  auto model = Create<Tgis_ForestModel>();
  const GeoJsonExportResult result =
      ExportStandGroupsGeoJson(*model, QStringLiteral("/nonexistent/dir/out.geojson"));
  EXPECT_FALSE(result.ok);
  EXPECT_FALSE(result.error.isEmpty());
}

}  // namespace
}  // namespace velmo
