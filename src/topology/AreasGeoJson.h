#pragma once
// Areas of a set of lines for office use: lines read from GeoJSON in
// EPSG:5514 (the model's own coordinates), areas written back as GeoJSON
// polygons with their signed area and label point.

#include "geometry/GeoTypes.h"

#include <QByteArray>
#include <QString>

#include <vector>

namespace velmo {

struct TGeoJsonLines {
  bool ok = false;
  QString error;
  // Features or geometries of other kinds, passed over.
  int skipped = 0;
  std::vector<std::vector<TDoubleCoord>> lines;
};

// LineString and MultiLineString geometries (and the rings of Polygon and
// MultiPolygon ones, as closed lines) of a FeatureCollection, a Feature or
// a bare geometry. Anything malformed is an error naming where it is.
TGeoJsonLines ReadGeoJsonLines(const QByteArray& bytes);

struct TAreasGeoJsonResult {
  bool ok = false;
  QString error;
  int lines = 0;
  int areas = 0;
  int skipped = 0;
};

// Reads the lines of `in`, builds their areas with the snap distance (0.01 m
// when not above 0) and writes them to `out` (replaced whole, or not at
// all): one Polygon feature per area, properties "area" (signed, m²: positive
// for a face walked clockwise), "holes", "labelX" and "labelY".
TAreasGeoJsonResult BuildAreasGeoJson(const QString& in, const QString& out, double snap);

}  // namespace velmo
