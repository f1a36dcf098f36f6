#pragma once
// Stand groups as GeoJSON for the office GIS: one feature per stand group
// in hierarchy order, Polygon or MultiPolygon (with holes) in EPSG:5514,
// whose axes are the model's (east, north). Coordinates are written as the
// shortest text that reads back as the same double, so areas computed from
// the file equal the model's.

#include "models/ForestModel.h"

#include <QByteArray>
#include <QString>

namespace velmo {

struct GeoJsonExportResult {
  bool ok = false;
  QString error;
  int features = 0;  // stand groups written (with or without a geometry)
};

// The feature collection. Properties of each feature: "JPRL" (the label),
// "LHC", "ODD" (numbers), "DIL", "POR", "PSK" (names), "PLOCHA" (hectares).
// A group without an area geometry has a null geometry.
QByteArray StandGroupsGeoJson(Tgis_ForestModel& model, int* features = nullptr);

// Writes it to path; the file is replaced only once written whole.
GeoJsonExportResult ExportStandGroupsGeoJson(Tgis_ForestModel& model, const QString& path);

}  // namespace velmo
