/*
 * Serialises the forest model's stand groups into a GeoJSON feature collection and writes it to a
 * file. StandGroupsGeoJson visits each group through ForEachStandGroup and writes its properties.
 * It then turns the group's area geometry into rings: RingOf reads vertices, PolygonsOf splits
 * multi-areas into parts and assigns their holes, and AppendRing fixes orientation and closes each
 * ring. The JSON is built by hand, with numbers going through AppendDouble and text through
 * AppendString. ExportStandGroupsGeoJson builds the whole byte array in memory before it opens the
 * file.
 */
#include "models/ForestExport.h"

#include <QSaveFile>

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <vector>

namespace velmo {

namespace {

using Ring = std::vector<TDoubleCoord>;

void AppendDouble(QByteArray& out, double v) {
  // JSON has no literal for NaN or infinity, so such values are written as null.
  if (!std::isfinite(v)) {
    out += "null";
    return;
  }
  // -0.0 compares equal to 0.0, and assigning the positive zero drops the sign, so the value
  // prints as "0".
  if (v == 0.0) v = 0.0;  // no "-0"
  char buffer[32];
  // to_chars with no format gives the shortest text that reads back as the same double; 32 bytes
  // hold the longest such text.
  const auto result = std::to_chars(buffer, buffer + sizeof buffer, v);
  out.append(buffer, static_cast<qsizetype>(result.ptr - buffer));
}

void AppendString(QByteArray& out, const QString& text) {
  out += '"';
  for (const QChar c : text) {
    const char16_t u = c.unicode();
    if (u == u'"') {
      out += "\\\"";
    } else if (u == u'\\') {
      out += "\\\\";
    } else if (u < 0x20) {
      char buffer[8];
      std::snprintf(buffer, sizeof buffer, "\\u%04X", static_cast<unsigned>(u));
      out += buffer;
    } else {
      out += QString(c).toUtf8();
    }
  }
  out += '"';
}

// Twice the signed area (positive anticlockwise with X east, Y north).
double SignedArea2(const Ring& ring) {
  double sum = 0.0;
  // This is the shoelace sum, where (i + 1) % n wraps the last vertex back to the first. For
  // example, the square (0,0),(1,0),(1,1),(0,1) gives 0+1+1+0 = 2.
  for (size_t i = 0, n = ring.size(); i < n; ++i) {
    const TDoubleCoord& a = ring[i];
    const TDoubleCoord& b = ring[(i + 1) % n];
    sum += a.X * b.Y - b.X * a.Y;
  }
  return sum;
}

// The vertices of a shape with the closing vertex dropped; empty when fewer
// than three remain or one is no number.
Ring RingOf(TPolyElement& shape) {
  Ring ring;
  const int count = shape.GetCoordsCount();
  ring.reserve(static_cast<size_t>(count));
  for (int i = 0; i < count; ++i) {
    const T2DCoordinate* c = shape.GetCoordElement(i);
    // One missing or non-finite vertex discards the whole ring rather than leaving a gap.
    if (c == nullptr || !std::isfinite(c->FX) || !std::isfinite(c->FY)) return {};
    ring.push_back({c->FX, c->FY});
  }
  // A shape that repeats its first vertex at the end loses that copy, so a closed triangle stored
  // as four vertices becomes three.
  if (ring.size() > 1 && ring.front() == ring.back()) ring.pop_back();
  if (ring.size() < 3) return {};
  return ring;
}

struct PolygonRings {
  Ring outer;
  std::vector<Ring> holes;
};

// Whether p lies inside the ring (crossing count; boundary either way).
bool Inside(const Ring& ring, TDoubleCoord p) {
  bool inside = false;
  // j trails i by one and starts at the last vertex, so each edge (ring[j], ring[i]) is tested
  // once, including the closing edge.
  for (size_t i = 0, j = ring.size() - 1; i < ring.size(); j = i++) {
    const TDoubleCoord& a = ring[i];
    const TDoubleCoord& b = ring[j];
    // The first test requires the edge to straddle p's height, which also keeps b.Y - a.Y nonzero
    // in the division. The second test checks that the crossing lies right of p.
    if ((a.Y > p.Y) != (b.Y > p.Y) && p.X < (b.X - a.X) * (p.Y - a.Y) / (b.Y - a.Y) + a.X)
      inside = !inside;
  }
  return inside;
}

std::vector<Ring> HolesOf(TAreaElement& area) {
  std::vector<Ring> holes;
  THolesEntity* entity = area.Holes();
  if (entity == nullptr) return holes;
  for (TElement* e : entity->Elements()) {
    auto* hole = dynamic_cast<TAreaElement*>(e);
    // A hole entity that lists the area itself is skipped, so the outline is not written as its
    // own hole.
    if (hole == nullptr || hole == &area) continue;
    Ring ring = RingOf(*hole);
    if (!ring.empty()) holes.push_back(std::move(ring));
  }
  return holes;
}

std::vector<PolygonRings> PolygonsOf(TAreaElement& area) {
  std::vector<PolygonRings> polygons;
  // A multi-area recurses into its area parts, so nested multi-areas flatten into one list of
  // polygons.
  if (dynamic_cast<TMultiAreaElement*>(&area) != nullptr) {
    for (TElement* e : area.Elements()) {
      auto* part = dynamic_cast<TAreaElement*>(e);
      if (part == nullptr) continue;
      for (PolygonRings& p : PolygonsOf(*part)) polygons.push_back(std::move(p));
    }
    // The multi-area's own holes go to the part that holds them.
    for (Ring& hole : HolesOf(area)) {
      for (PolygonRings& p : polygons) {
        if (Inside(p.outer, hole.front())) {
          p.holes.push_back(std::move(hole));
          break;
        }
      }
    }
    return polygons;
  }
  Ring outer = RingOf(area);
  // An unreadable outline drops the area together with its holes.
  if (outer.empty()) return polygons;
  polygons.push_back({std::move(outer), HolesOf(area)});
  return polygons;
}

// A closed ring in the orientation GeoJSON asks for: outer rings
// anticlockwise, holes clockwise.
void AppendRing(QByteArray& out, Ring ring, bool outer) {
  // A ring whose orientation disagrees with its role is reversed. A ring of zero area counts as
  // clockwise, so an outer one is reversed.
  const bool anticlockwise = SignedArea2(ring) > 0.0;
  if (anticlockwise != outer) std::reverse(ring.begin(), ring.end());
  out += '[';
  // Running i up to size() repeats vertex 0 at the end, closing the ring as GeoJSON requires.
  for (size_t i = 0; i <= ring.size(); ++i) {
    const TDoubleCoord& p = ring[i % ring.size()];
    if (i > 0) out += ',';
    out += '[';
    AppendDouble(out, p.X);
    out += ',';
    AppendDouble(out, p.Y);
    out += ']';
  }
  out += ']';
}

void AppendPolygon(QByteArray& out, const PolygonRings& polygon) {
  out += '[';
  AppendRing(out, polygon.outer, true);
  for (const Ring& hole : polygon.holes) {
    out += ',';
    AppendRing(out, hole, false);
  }
  out += ']';
}

void AppendGeometry(QByteArray& out, TAreaElement* area) {
  const std::vector<PolygonRings> polygons =
      area != nullptr ? PolygonsOf(*area) : std::vector<PolygonRings>();
  // With no area or no readable polygon, the geometry is null, but the feature is still written
  // and counted.
  if (polygons.empty()) {
    out += "null";
  } else if (polygons.size() == 1) {
    out += R"({"type":"Polygon","coordinates":)";
    AppendPolygon(out, polygons.front());
    out += '}';
  } else {
    out += R"({"type":"MultiPolygon","coordinates":[)";
    for (size_t i = 0; i < polygons.size(); ++i) {
      if (i > 0) out += ',';
      AppendPolygon(out, polygons[i]);
    }
    out += "]}";
  }
}

}  // namespace

QByteArray StandGroupsGeoJson(Tgis_ForestModel& model, int* features) {
  QByteArray out;
  out += R"({"type":"FeatureCollection","name":"JPRL",)";
  out += R"("crs":{"type":"name","properties":{"name":"urn:ogc:def:crs:EPSG::5514"}},)";
  out += "\"features\":[\n";
  int count = 0;
  ForEachStandGroup(model, [&](Tgis_PorostniSkupina& group) {
    // A separator goes before every feature but the first, so count also serves as the
    // first-feature test.
    if (count > 0) out += ",\n";
    ++count;
    Tgis_Dilec* dil = group.Get_Dilec();
    Tgis_Porost* por = group.Get_Porost();
    out += R"({"type":"Feature","properties":{"JPRL":)";
    AppendString(out, StandGroupLabel(group));
    out += R"(,"LHC":)";
    out += QByteArray::number(group.GetLHC());
    out += R"(,"ODD":)";
    out += QByteArray::number(group.GetOddeleni());
    out += R"(,"DIL":)";
    AppendString(out, dil != nullptr ? dil->GetName() : QString());
    out += R"(,"POR":)";
    AppendString(out, por != nullptr ? por->GetName() : QString());
    out += R"(,"PSK":)";
    AppendString(out, group.GetName());
    out += R"(,"PLOCHA":)";
    AppendDouble(out, group.GetPlocha());
    out += R"(},"geometry":)";
    AppendGeometry(out, group.AreaGeometry());
    out += '}';
  });
  out += "\n]}\n";
  // The count includes groups written with a null geometry.
  if (features != nullptr) *features = count;
  return out;
}

GeoJsonExportResult ExportStandGroupsGeoJson(Tgis_ForestModel& model, const QString& path) {
  GeoJsonExportResult result;
  const QByteArray bytes = StandGroupsGeoJson(model, &result.features);
  QSaveFile file(path);
  // QSaveFile writes to a temporary file, so the target stays as it was on any failure.
  if (!file.open(QIODevice::WriteOnly)) {
    result.error = file.errorString();
    return result;
  }
  // A short write reports the error without calling commit; an uncommitted QSaveFile leaves the
  // target unchanged.
  if (file.write(bytes) != bytes.size() || !file.commit()) {
    result.error = file.errorString();
    return result;
  }
  result.ok = true;
  return result;
}

}  // namespace velmo
