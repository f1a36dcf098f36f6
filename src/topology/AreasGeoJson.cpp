/*
 * Reads lines from GeoJSON text, turns them into polyline elements, builds areas from them with
 * TCreateAreasFromLinesTool and writes the areas back as a GeoJSON FeatureCollection.
 * ReadGeoJsonLines walks down through features and geometries into plain coordinate lists, counts
 * what it passes over and stops at the first malformed part. BuildAreasGeoJson feeds those lists
 * to the tool, then writes each area's outer ring and hole rings, turned to GeoJSON's winding,
 * together with its area and label point. The whole output is built in memory and written through
 * QSaveFile, so the target file is either replaced whole or left as it was.
 */
#include "topology/AreasGeoJson.h"

#include "topology/AreaBuilding.h"

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSaveFile>

#include <algorithm>
#include <cmath>
#include <span>

namespace velmo {

namespace {

// A file of lines larger than this is no editor's drawing.
constexpr qint64 kMaxInputBytes = 256LL * 1024 * 1024;

// Only the first two numbers are read, so a third one such as a height is passed over; a position
// that is too short, holds no numbers or holds numbers that are not finite is refused.
bool ReadPosition(const QJsonValue& v, TDoubleCoord& p) {
  if (!v.isArray()) return false;
  const QJsonArray a = v.toArray();
  if (a.size() < 2 || !a.at(0).isDouble() || !a.at(1).isDouble()) return false;
  p = {a.at(0).toDouble(), a.at(1).toDouble()};
  return std::isfinite(p.X) && std::isfinite(p.Y);
}

// The error names the index of the bad position within its line, so the caller can point at it;
// any line shorter than two positions is refused after all positions have been read.
bool ReadLine(const QJsonValue& v, std::vector<TDoubleCoord>& line, QString& error) {
  if (!v.isArray()) {
    error = QStringLiteral("coordinates are no array");
    return false;
  }
  const QJsonArray a = v.toArray();
  line.clear();
  line.reserve(static_cast<size_t>(a.size()));
  for (qsizetype i = 0; i < a.size(); ++i) {
    TDoubleCoord p;
    if (!ReadPosition(a.at(i), p)) {
      error = QStringLiteral("position %1 is no pair of finite numbers").arg(i);
      return false;
    }
    line.push_back(p);
  }
  if (line.size() < 2) {
    error = QStringLiteral("a line needs two positions");
    return false;
  }
  return true;
}

// With depth 1 each part of the array is one line, as in MultiLineString or the rings of a
// Polygon; with depth 2 each part is itself an array of lines, as in the polygons of a
// MultiPolygon. Polygon rings are taken as lines just as they stand, with their repeated closing
// position.
bool ReadLines(const QJsonValue& v, int depth, TGeoJsonLines& out, QString& error) {
  if (!v.isArray()) {
    error = QStringLiteral("coordinates are no array");
    return false;
  }
  for (const auto& part : v.toArray()) {
    if (depth > 1) {
      if (!ReadLines(part, depth - 1, out, error)) return false;
      continue;
    }
    std::vector<TDoubleCoord> line;
    if (!ReadLine(part, line, error)) return false;
    out.lines.push_back(std::move(line));
  }
  return true;
}

// A missing or unknown type, and any geometry whose type is not a line or polygon type, counts as
// skipped rather than as an error, so a file that mixes points with lines still gives its lines.
bool ReadGeometry(const QJsonObject& g, TGeoJsonLines& out, QString& error) {
  const QString type = g.value(QStringLiteral("type")).toString();
  const QJsonValue coordinates = g.value(QStringLiteral("coordinates"));
  if (type == u"LineString") {
    std::vector<TDoubleCoord> line;
    if (!ReadLine(coordinates, line, error)) return false;
    out.lines.push_back(std::move(line));
    return true;
  }
  if (type == u"MultiLineString" || type == u"Polygon")
    return ReadLines(coordinates, 1, out, error);
  if (type == u"MultiPolygon") return ReadLines(coordinates, 2, out, error);
  if (type == u"GeometryCollection") {
    for (const auto& part : g.value(QStringLiteral("geometries")).toArray()) {
      // Collections inside collections are not followed: no deep recursion
      // on hostile input.
      if (part.isObject() &&
          part.toObject().value(QStringLiteral("type")).toString() != u"GeometryCollection") {
        if (!ReadGeometry(part.toObject(), out, error)) return false;
      } else {
        ++out.skipped;
      }
    }
    return true;
  }
  ++out.skipped;
  return true;
}

// Up to 15 significant digits are written, so a coordinate such as -743210.123456 comes out whole.
void AppendNumber(QByteArray& out, double v) {
  out += QByteArray::number(v, 'g', 15);
}

// The ring is taken by value because it may be reversed here. The sum is twice the signed area,
// taken relative to the first vertex; it is positive for an anticlockwise ring. For the square
// (0,0),(1,0),(1,1),(0,1) it comes to 2, so the ring is kept as an outer ring and reversed as a
// hole. Callers pass only rings of at least three vertices.
void AppendRing(QByteArray& out, std::vector<TDoubleCoord> ring, bool outer) {
  // GeoJSON's order: outer rings anticlockwise, holes clockwise.
  double twice = 0;
  for (size_t i = 0; i < ring.size(); ++i) {
    const TDoubleCoord& a = ring[i];
    const TDoubleCoord& b = ring[(i + 1) % ring.size()];
    twice += (a.X - ring[0].X) * (b.Y - ring[0].Y) - (b.X - ring[0].X) * (a.Y - ring[0].Y);
  }
  if ((twice > 0) != outer) std::reverse(ring.begin(), ring.end());
  out += '[';
  // The loop runs one position past the end and writes the first vertex again, which closes the
  // ring as GeoJSON requires.
  for (size_t i = 0; i <= ring.size(); ++i) {
    const TDoubleCoord& p = ring[i % ring.size()];
    if (i > 0) out += ',';
    out += '[';
    AppendNumber(out, p.X);
    out += ',';
    AppendNumber(out, p.Y);
    out += ']';
  }
  out += ']';
}

// Elements that are not coordinates are passed over; a closing vertex equal to the first one is
// dropped, so AppendRing never writes the closing position twice.
std::vector<TDoubleCoord> RingOf(TAreaElement& area) {
  std::vector<TDoubleCoord> ring;
  const int n = area.GetCoordsCount();
  for (int i = 0; i < n; ++i) {
    if (const T2DCoordinate* c = area.GetCoordElement(i)) ring.push_back({c->FX, c->FY});
  }
  // A line-built ring repeats no vertex; a plain one may close itself.
  if (ring.size() > 1 && ring.front().X == ring.back().X && ring.front().Y == ring.back().Y)
    ring.pop_back();
  return ring;
}

}  // namespace

// On any failure ok stays false and the lines read so far are cleared, so a caller never builds
// areas from part of a file.
TGeoJsonLines ReadGeoJsonLines(const QByteArray& bytes) {
  TGeoJsonLines out;
  QJsonParseError parseError;
  const QJsonDocument doc = QJsonDocument::fromJson(bytes, &parseError);
  if (parseError.error != QJsonParseError::NoError) {
    out.error = QStringLiteral("not JSON at offset %1: %2")
                    .arg(parseError.offset)
                    .arg(parseError.errorString());
    return out;
  }
  if (!doc.isObject()) {
    out.error = QStringLiteral("not a GeoJSON object");
    return out;
  }
  const QJsonObject root = doc.object();
  const QString type = root.value(QStringLiteral("type")).toString();
  QString error;
  if (type == u"FeatureCollection") {
    const QJsonValue features = root.value(QStringLiteral("features"));
    if (!features.isArray()) {
      out.error = QStringLiteral("a FeatureCollection without features");
      return out;
    }
    const QJsonArray list = features.toArray();
    for (qsizetype i = 0; i < list.size(); ++i) {
      // An entry that is not an object gives an empty object, so its geometry is missing and it
      // counts as skipped; so does a feature whose geometry is null.
      const QJsonValue g = list.at(i).toObject().value(QStringLiteral("geometry"));
      if (!g.isObject()) {
        ++out.skipped;
        continue;
      }
      if (!ReadGeometry(g.toObject(), out, error)) {
        out.error = QStringLiteral("feature %1: %2").arg(i).arg(error);
        out.lines.clear();
        return out;
      }
    }
  } else if (type == u"Feature") {
    const QJsonValue g = root.value(QStringLiteral("geometry"));
    // A single Feature whose geometry is null or missing gives ok with no lines.
    if (g.isObject() && !ReadGeometry(g.toObject(), out, error)) {
      out.error = error;
      out.lines.clear();
      return out;
    }
  } else if (!ReadGeometry(root, out, error)) {
    out.error = error;
    out.lines.clear();
    return out;
  }
  out.ok = true;
  return out;
}

TAreasGeoJsonResult BuildAreasGeoJson(const QString& in, const QString& out, double snap) {
  TAreasGeoJsonResult result;
  QFile file(in);
  if (!file.open(QIODevice::ReadOnly)) {
    result.error = QStringLiteral("cannot read: %1").arg(file.errorString());
    return result;
  }
  // The size is checked before reading, and the read is capped at the same limit.
  if (file.size() > kMaxInputBytes) {
    result.error = QStringLiteral("larger than %1 bytes").arg(kMaxInputBytes);
    return result;
  }
  const TGeoJsonLines read = ReadGeoJsonLines(file.read(kMaxInputBytes));
  if (!read.ok) {
    result.error = read.error;
    return result;
  }
  result.lines = static_cast<int>(read.lines.size());
  result.skipped = read.skipped;

  // Each coordinate list becomes its own polyline element with its rectangle recalculated;
  // ResetAndUpdate is called once, after every line has been added.
  auto lines = Create<TPolyLineString>();
  for (const auto& l : read.lines) {
    auto lineOwned = Create<TPolyLineElement>();
    auto* line = lineOwned.get();
    for (const TDoubleCoord& p : l) line->AddXY(p.X, p.Y);
    line->RecalculateRect();
    lines->AddElement(std::move(lineOwned));
  }
  lines->ResetAndUpdate();
  auto tool = Create<TCreateAreasFromLinesTool>();
  tool->ClearLines()->SetSnapDistance(snap);
  tool->SetInput(lines.get());
  tool->DoIt();
  // When the output is not an area string, the loop below runs over an empty span and an empty
  // FeatureCollection is still written.
  auto* areas = dynamic_cast<TAreaString*>(tool->GetOutput());

  QByteArray json;
  json += R"({"type":"FeatureCollection",)";
  // The crs member names EPSG:5514, the model's own coordinates, in which the lines were read.
  json += R"("crs":{"type":"name","properties":{"name":"urn:ogc:def:crs:EPSG::5514"}},)";
  json += R"("features":[)";
  bool first = true;
  for (TElement* e : areas ? areas->Elements() : std::span<TElement* const>{}) {
    auto* area = dynamic_cast<TAreaElement*>(e);
    if (area == nullptr) continue;
    const std::vector<TDoubleCoord> outer = RingOf(*area);
    // An area with fewer than three distinct vertices cannot form a polygon and is left out; holes
    // below three vertices are dropped in the same way.
    if (outer.size() < 3) continue;
    if (!first) json += ',';
    first = false;
    json += R"({"type":"Feature","geometry":{"type":"Polygon","coordinates":[)";
    AppendRing(json, outer, true);
    int holes = 0;
    if (THolesEntity* h = area->Holes()) {
      for (TElement* he : h->Elements()) {
        auto* hole = dynamic_cast<TAreaElement*>(he);
        const std::vector<TDoubleCoord> ring = hole ? RingOf(*hole) : std::vector<TDoubleCoord>{};
        if (ring.size() < 3) continue;
        json += ',';
        AppendRing(json, ring, false);
        ++holes;
      }
    }
    json += R"(]},"properties":{"area":)";
    // The area is written as GetArea gives it, with its sign; the hole count includes only the
    // holes actually written.
    AppendNumber(json, area->GetArea());
    json += R"(,"holes":)";
    json += QByteArray::number(holes);
    json += R"(,"labelX":)";
    AppendNumber(json, area->GetRefX());
    json += R"(,"labelY":)";
    AppendNumber(json, area->GetRefY());
    json += "}}";
    ++result.areas;
  }
  json += "]}\n";

  QSaveFile save(out);
  if (!save.open(QIODevice::WriteOnly) || save.write(json) != json.size() || !save.commit()) {
    result.error = QStringLiteral("cannot write %1: %2").arg(out, save.errorString());
    return result;
  }
  result.ok = true;
  return result;
}

}  // namespace velmo
