// The demo project: generated once for the suite (default size), then
// checked the way its users meet it — the application's readers, the velmo
// commands, GEOS as the independent point-in-polygon, GDAL for the export.

#include "DemoProject.h"

#include "GeosOracle.h"
#include "TestSupport.h"

#include "geometry/Wgs84.h"
#include "models/ForestSelector.h"
#include "persistence/ModelFile.h"
#include "platform/Sqlite.h"
#include "records/ManagementBook.h"
#include "records/VolumeTables.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QCryptographicHash>
#include <QDir>
#include <QDirIterator>
#include <QDomDocument>
#include <QFile>
#include <QImage>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <algorithm>
#include <cmath>
#include <map>
#include <memory>
#include <random>
#include <set>
#include <tuple>

namespace velmo {
namespace {

using test::GeomDeleter;
using test::GeomPtr;

struct ProcessRun {
  int status = -1;
  QByteArray out;
  QByteArray err;
};

// Runs a program to completion and captures what it printed. Waits up to 30 s for it to start and
// up to 10 minutes for it to finish. Any input is written first, and stdin is then closed so that
// a program reading it sees the end of input.
ProcessRun RunProgram(const QString& program, const QStringList& args,
                      const QByteArray& input = {}) {
  QProcess process;
  process.start(program, args);
  ProcessRun run;
  // If the program does not start within 30 s, the default run is returned: status -1 and empty
  // output.
  if (!process.waitForStarted(30000)) return run;
  if (!input.isEmpty()) process.write(input);
  // Stdin is closed even when there is no input, so a program reading from "-" gets end of file
  // instead of waiting.
  process.closeWriteChannel();
  process.waitForFinished(600000);
  // A crash or kill gives -1, so it can never pass for an exit code such as 0.
  run.status = process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
  // Both streams are read only after the process has ended, from what Qt buffered while it ran.
  run.out = process.readAllStandardOutput();
  run.err = process.readAllStandardError();
  return run;
}

// The velmo binary is looked up relative to the test executable's own directory, so moving either
// one in the build tree breaks every velmo test.
QString VelmoPath() {
  return QDir(QCoreApplication::applicationDirPath())
      .filePath(QStringLiteral("../tools/velmo/velmo"));
}

ProcessRun Velmo(const QStringList& args, const QByteArray& input = {}) {
  return RunProgram(VelmoPath(), args, input);
}

// Every file under a directory, relative path to bytes' hash.
std::map<QString, QByteArray> Digests(const QString& root) {
  std::map<QString, QByteArray> out;
  QDirIterator it(root, QDir::Files, QDirIterator::Subdirectories);
  while (it.hasNext()) {
    const QString path = it.next();
    QFile file(path);
    // A file that cannot be opened is skipped, so it drops out of the comparison instead of
    // failing it.
    if (!file.open(QIODevice::ReadOnly)) continue;
    // Keys are relative to the root, so two directories with the same content give equal maps
    // whatever their absolute paths; each value is the SHA-256 of the whole file.
    out[QDir(root).relativeFilePath(path)] =
        QCryptographicHash::hash(file.readAll(), QCryptographicHash::Sha256);
  }
  return out;
}

// Copies a shape's vertices, in stored order, into plain coordinate pairs.
std::vector<TDoubleCoord> Vertices(TPolyElement& shape) {
  std::vector<TDoubleCoord> out;
  for (int i = 0; i < shape.GetCoordsCount(); ++i) {
    const T2DCoordinate* c = shape.GetCoordElement(i);
    out.push_back({c->FX, c->FY});
  }
  return out;
}

// Plain polygons of a group's geometry: each with its outer ring and holes.
struct PolygonRings {
  // Vertices of the outer ring, as the shape stores them.
  std::vector<TDoubleCoord> outer;
  // One vertex list per hole, in the order the holes entity lists them.
  std::vector<std::vector<TDoubleCoord>> holes;
};
// Splits a group's area into its polygons. A multi-area gives one entry per child element; any
// other area is one polygon. Each part's holes come from its holes entity, and a part without one
// gets an empty hole list.
std::vector<PolygonRings> Polygons(TAreaElement& area) {
  std::vector<PolygonRings> out;
  std::vector<TAreaElement*> parts;
  if (dynamic_cast<TMultiAreaElement*>(&area) != nullptr) {
    // Every child of a multi-area is taken as an area part.
    for (TElement* e : area.Elements()) parts.push_back(dynamic_cast<TAreaElement*>(e));
  } else {
    parts.push_back(&area);
  }
  for (TAreaElement* part : parts) {
    PolygonRings p;
    p.outer = Vertices(*part);
    if (THolesEntity* holes = part->Holes()) {
      for (TElement* h : holes->Elements())
        p.holes.push_back(Vertices(*dynamic_cast<TAreaElement*>(h)));
    }
    out.push_back(std::move(p));
  }
  return out;
}

// Builds the GEOS counterpart of a group's area. A single polygon is returned as is, and several
// become one multipolygon, so the result can be compared with the model's own tests.
GeomPtr ToGeos(GEOSContextHandle_t ctx, TAreaElement& area) {
  std::vector<PolygonRings> polygons = Polygons(area);
  if (polygons.size() == 1) return test::MakePolygon(ctx, polygons[0].outer, polygons[0].holes);
  std::vector<GEOSGeometry*> parts;
  for (const PolygonRings& p : polygons)
    parts.push_back(test::MakePolygon(ctx, p.outer, p.holes).release());
  return GeomPtr(GEOSGeom_createCollection_r(ctx, GEOS_MULTIPOLYGON, parts.data(),
                                             static_cast<unsigned>(parts.size())),
                 GeomDeleter{ctx});
}

// ---- the default demo, once for the suite -------------------------------------------

class DemoUnit : public ::testing::Test {
 protected:
  // Generates the default demo project once, into a temporary directory that every test of the
  // suite shares. The forest model is loaded only if generation succeeded. A failure is not
  // reported here; SetUp reports it in each test.
  static void SetUpTestSuite() {
    dir_ = std::make_unique<QTemporaryDir>();
    demo::DemoOptions options;
    options.directory = dir_->path();
    options.threads = 1;  // this suite starts no threads
    result_ = std::make_unique<demo::DemoResult>(demo::GenerateDemoProject(options));
    if (result_->ok)
      loaded_ = std::make_unique<ForestModelLoadResult>(LoadForestModel(result_->forestModelFile));
  }
  // Releases in reverse order of creation: the loaded model, then the result, and last the
  // temporary directory, which deletes the files on disk.
  static void TearDownTestSuite() {
    loaded_.reset();
    result_.reset();
    dir_.reset();
  }
  // Every test stops at once when generation or loading failed, so no test touches a missing
  // model. loaded_ is null when generation failed, which is why the message checks it before
  // reading its error.
  void SetUp() override {
    ASSERT_TRUE(result_->ok) << result_->error.toStdString();
    ASSERT_TRUE(loaded_ && loaded_->ok()) << (loaded_ ? loaded_->error.toStdString() : "");
  }

  // Valid only once SetUp's assertions have passed.
  static Tgis_ForestModel& Model() { return *loaded_->model; }
  // Collects every stand group in the order ForEachStandGroup visits them. The model owns the
  // groups, and they live until TearDownTestSuite. Tests rely on this order when they take
  // front(), every 7th or every 10th group.
  static std::vector<Tgis_PorostniSkupina*> Groups() {
    std::vector<Tgis_PorostniSkupina*> out;
    ForEachStandGroup(Model(), [&](Tgis_PorostniSkupina& g) { out.push_back(&g); });
    return out;
  }

  // Shared by all tests of the suite; created in SetUpTestSuite and dropped in TearDownTestSuite.
  static std::unique_ptr<QTemporaryDir> dir_;
  static std::unique_ptr<demo::DemoResult> result_;
  static std::unique_ptr<ForestModelLoadResult> loaded_;
};

std::unique_ptr<QTemporaryDir> DemoUnit::dir_;
std::unique_ptr<demo::DemoResult> DemoUnit::result_;
std::unique_ptr<ForestModelLoadResult> DemoUnit::loaded_;

TEST_F(DemoUnit, HasTheMakeUpOfARealUnit) {
  const demo::DemoResult& r = *result_;
  EXPECT_EQ(r.beats, 2);
  EXPECT_GE(r.compartments, 34);
  EXPECT_LE(r.compartments, 46);
  EXPECT_GE(r.stands, 480);
  EXPECT_LE(r.stands, 720);
  EXPECT_GE(r.groups, 1350);
  EXPECT_LE(r.groups, 1650);
  EXPECT_GE(r.groupsWithHoles, 3);
  EXPECT_GE(r.multiPartGroups, 3);
  const std::vector<Tgis_PorostniSkupina*> groups = Groups();
  // The loaded model must hold exactly as many groups as the generator reported.
  ASSERT_EQ(static_cast<int>(groups.size()), r.groups);
  int areaInRange = 0;
  int verticesInRange = 0;
  int holes = 0;
  int multi = 0;
  std::set<QString> labels;
  for (Tgis_PorostniSkupina* g : groups) {
    const double ha = g->GetPlocha();
    EXPECT_GT(ha, 0.1) << StandGroupLabel(*g).toStdString();
    EXPECT_LT(ha, 8.0) << StandGroupLabel(*g).toStdString();
    // This range is counted, not asserted, because only 90% of the groups must fall between 0.5
    // and 5.
    areaInRange += ha >= 0.5 && ha <= 5.0 ? 1 : 0;
    // GetVymera and GetPlocha must agree to within 0.011.
    EXPECT_NEAR(g->GetVymera(), ha, 0.011);
    size_t vertices = 0;
    for (const PolygonRings& p : Polygons(*g->AreaGeometry())) {
      vertices += p.outer.size();
      for (const auto& h : p.holes) vertices += h.size();
      // Counts polygons that have at least one hole, not holes themselves; a group with two holed
      // parts counts twice. The total is compared with groupsWithHoles below.
      holes += p.holes.empty() ? 0 : 1;
    }
    // Counts groups, one each, whose geometry is a multi-area.
    multi += dynamic_cast<TMultiAreaElement*>(g->AreaGeometry()) != nullptr ? 1 : 0;
    EXPECT_GE(vertices, 12u);
    EXPECT_LE(vertices, 400u);
    // With 1500 groups, for example, the check below needs at least 1500 * 95 / 100 = 1425 of them
    // to have 20 to 300 vertices.
    verticesInRange += vertices >= 20 && vertices <= 300 ? 1 : 0;
    labels.insert(StandGroupLabel(*g));
    // The label point lies inside the group.
    EXPECT_TRUE(g->IsHitByXY(g->GetRefX(), g->GetRefY(), 0.0)) << StandGroupLabel(*g).toStdString();
  }
  // The set has as many entries as there are groups only if no two groups share a label.
  EXPECT_EQ(labels.size(), groups.size());  // a label names one group
  // Integer division: with 1500 groups, at least 1350 must fall between 0.5 and 5.
  EXPECT_GE(areaInRange, r.groups * 9 / 10);
  EXPECT_GE(verticesInRange, r.groups * 95 / 100);
  EXPECT_EQ(holes, r.groupsWithHoles);
  EXPECT_EQ(multi, r.multiPartGroups);
  // Around 49.5 N 15.5 E.
  const TDoubleCoord centre = *WGS84toModel(49.5, 15.5);
  const TDoubleRect box = Model().GetDoubleRect();
  // The centre of the model's bounding box must lie within 2000 model units of the converted point
  // on each axis.
  EXPECT_LT(std::abs((box.MinX + box.MaxX) / 2 - centre.X), 2000.0);
  EXPECT_LT(std::abs((box.MinY + box.MaxY) / 2 - centre.Y), 2000.0);
  Tgis_LHC* lhc = Model().FirstLHC();
  ASSERT_NE(lhc, nullptr);
  EXPECT_EQ(lhc->FCislo, demo::kDemoUnitCode);
  EXPECT_EQ(lhc->FROK, demo::kDemoPlanYear);
  // The unit's area must equal the hectares the generator reported, to within 1e-6.
  EXPECT_NEAR(lhc->GetPlocha(), r.hectares, 1e-6);
  EXPECT_EQ(groups.front()->GetTaxator() == QStringLiteral("-"), false);
}

// Every edge between two vertices of a group's rings is either shared by
// exactly two rings, walked in opposite directions (neighbours, and an
// enclave with the hole it fills), or lies on the edge of the forest.
TEST_F(DemoUnit, NeighboursShareTheirBoundaryVerticesExactly) {
  using Point = std::pair<double, double>;
  // Counts each directed edge a→b over all rings of all groups, keyed by exact coordinates.
  // Neighbours match here only if their shared vertices are bit-for-bit identical.
  std::map<std::pair<Point, Point>, int> directed;
  for (Tgis_PorostniSkupina* g : Groups()) {
    for (const PolygonRings& p : Polygons(*g->AreaGeometry())) {
      std::vector<const std::vector<TDoubleCoord>*> rings{&p.outer};
      for (const auto& h : p.holes) rings.push_back(&h);
      for (const auto* ring : rings) {
        for (size_t i = 0; i < ring->size(); ++i) {
          const TDoubleCoord& a = (*ring)[i];
          // The modulo joins the last vertex back to the first, so the closing edge is counted
          // too.
          const TDoubleCoord& b = (*ring)[(i + 1) % ring->size()];
          ++directed[{{a.X, a.Y}, {b.X, b.Y}}];
        }
      }
    }
  }
  int shared = 0;
  int single = 0;
  for (const auto& [segment, count] : directed) {
    // A count above one means two rings walk the same edge in the same direction.
    ASSERT_EQ(count, 1) << "a segment walked twice in the same direction";
    // An edge whose reverse is also present is shared. Each shared pair is counted twice, once
    // from each side.
    if (directed.count({segment.second, segment.first}) != 0) {
      ++shared;
    } else {
      ++single;
    }
  }
  // The demo's own list of boundaries tells which lie on the forest edge.
  demo::DemoForest forest = demo::BuildDemoForest(demo::kDefaultGroups, demo::kDefaultSeed);
  int edgeSegments = 0;
  for (const demo::Boundary& b : forest.boundaries) {
    if (b.kind == demo::BoundaryKind::ForestEdge)
      edgeSegments += static_cast<int>(b.points.size()) - 1;
  }
  // The edges with no reverse must be exactly as many as the forest-edge segments.
  EXPECT_EQ(single, edgeSegments);
  // Shared edges are counted from both sides, so this needs more than twice as many shared
  // half-edges as edge segments.
  EXPECT_GT(shared, 2 * single);
}

// GEOS must call every group valid, and its area must equal GetPlocha times 10 000 to within 1e-6.
TEST_F(DemoUnit, EveryGroupIsAValidPolygon) {
  test::GeosContext geos;
  for (Tgis_PorostniSkupina* g : Groups()) {
    GeomPtr polygon = ToGeos(geos.get(), *g->AreaGeometry());
    // GEOS allocates the reason string, so it is freed with GEOSFree_r after the comparison.
    char* reason = GEOSisValidReason_r(geos.get(), polygon.get());
    EXPECT_STREQ(reason, "Valid Geometry") << StandGroupLabel(*g).toStdString();
    GEOSFree_r(geos.get(), reason);
    double area = 0.0;
    // GEOSArea_r returns 1 on success.
    ASSERT_EQ(GEOSArea_r(geos.get(), polygon.get(), &area), 1);
    EXPECT_NEAR(area, g->GetPlocha() * 10000.0, 1e-6);
  }
}

// 10 000 random points over the unit: the selector and GEOS agree on every
// point farther than 1 mm from every boundary, with and without the index.
TEST_F(DemoUnit, LookupsAgreeWithGeos) {
  test::GeosContext geos;
  GEOSContextHandle_t ctx = geos.get();
  const std::vector<Tgis_PorostniSkupina*> groups = Groups();
  std::vector<GeomPtr> polygons;
  std::vector<GeomPtr> boundaries;
  std::vector<test::PreparedPtr> prepared;
  // STR tree with node capacity 10. Each group is stored as index + 1, so group 0 is not a null
  // item pointer.
  GEOSSTRtree* tree = GEOSSTRtree_create_r(ctx, 10);
  for (size_t i = 0; i < groups.size(); ++i) {
    polygons.push_back(ToGeos(ctx, *groups[i]->AreaGeometry()));
    // The boundary covers the outer rings and the holes, so the distance below measures closeness
    // to any ring.
    boundaries.emplace_back(GEOSBoundary_r(ctx, polygons.back().get()), GeomDeleter{ctx});
    // Prepared geometries speed up the many containment tests against the same polygons.
    prepared.emplace_back(GEOSPrepare_r(ctx, polygons.back().get()), test::PreparedDeleter{ctx});
    GEOSSTRtree_insert_r(ctx, tree, polygons.back().get(), reinterpret_cast<void*>(i + 1));
  }
  // Two selectors on the same model: this one searches without an index, and the second builds
  // one. Both lookup paths are checked against GEOS.
  auto selector = Create<TForestModelSelector>();
  selector->SetForestModel(&Model());
  selector->SetFrameClass(&Tgis_PorostniSkupina::staticClass());
  selector->SetReferenceFrameClass(&Tgis_PorostniSkupina::staticClass());
  auto indexed = Create<TForestModelSelector>();
  indexed->SetForestModel(&Model());
  indexed->SetFrameClass(&Tgis_PorostniSkupina::staticClass());
  indexed->SetReferenceFrameClass(&Tgis_PorostniSkupina::staticClass());
  ASSERT_TRUE(indexed->BuildIndex());

  const TDoubleRect box = Model().GetDoubleRect();
  // A fixed seed gives the same 10 000 points on every run.
  std::mt19937_64 rng(20240612);
  // The box is widened by 50 on each side, so some points fall outside every group.
  std::uniform_real_distribution<double> x(box.MinX - 50.0, box.MaxX + 50.0);
  std::uniform_real_distribution<double> y(box.MinY - 50.0, box.MaxY + 50.0);
  int compared = 0;
  int inside = 0;
  int nearBoundary = 0;
  for (int k = 0; k < 10000; ++k) {
    const double px = x(rng);
    const double py = y(rng);
    // The tree is queried with a 2 mm square, so every group whose envelope comes within 1 mm of
    // the point becomes a candidate, as the closeness test needs.
    GeomPtr probe(GEOSGeom_createRectangle_r(ctx, px - 0.001, py - 0.001, px + 0.001, py + 0.001),
                  GeomDeleter{ctx});
    std::vector<size_t> candidates;
    GEOSSTRtree_query_r(
        ctx, tree, probe.get(),
        [](void* item, void* user) {
          // Subtracting 1 undoes the offset used at insertion.
          static_cast<std::vector<size_t>*>(user)->push_back(reinterpret_cast<size_t>(item) - 1);
        },
        &candidates);
    // Sorting puts the containing groups in group order, so containing.front() is the one with the
    // lowest index.
    std::sort(candidates.begin(), candidates.end());
    GeomPtr point(GEOSGeom_createPointFromXY_r(ctx, px, py), GeomDeleter{ctx});
    bool close = false;
    std::vector<size_t> containing;
    for (size_t c : candidates) {
      double distance = 0.0;
      GEOSDistance_r(ctx, boundaries[c].get(), point.get(), &distance);
      // A point within 1 mm of any candidate's boundary is ambiguous. It is counted and skipped,
      // not compared.
      if (distance < 0.001) close = true;
      if (GEOSPreparedContains_r(ctx, prepared[c].get(), point.get()) == 1) containing.push_back(c);
    }
    if (close) {
      ++nearBoundary;
      continue;
    }
    // Away from boundaries, at most one group may contain a point; two would mean overlapping
    // groups.
    ASSERT_LE(containing.size(), 1u) << "groups overlap at " << px << " " << py;
    // A point inside no group must give nullptr from both selectors.
    auto* found = dynamic_cast<Tgis_PorostniSkupina*>(selector->FindAt(px, py));
    const Tgis_PorostniSkupina* expected =
        containing.empty() ? nullptr : groups[containing.front()];
    EXPECT_EQ(found, expected) << std::fixed << px << " " << py << ": "
                               << (found ? StandGroupLabel(*found).toStdString() : "-") << " vs "
                               << (expected
                                       ? StandGroupLabel(*groups[containing.front()]).toStdString()
                                       : "-");
    EXPECT_EQ(indexed->FindAt(px, py), expected) << std::fixed << px << " " << py;
    ++compared;
    inside += expected != nullptr ? 1 : 0;
  }
  GEOSSTRtree_destroy_r(ctx, tree);
  // At most 10 of the 10 000 points may be skipped as near a boundary.
  EXPECT_GE(compared, 9990);
  EXPECT_GT(inside, 5000);  // most of the box is forest
  // Some points must fall in no group, which the 50-unit margin makes possible.
  EXPECT_LT(inside, compared);
  // The number of skipped points goes into the test report as a property.
  RecordProperty("near_boundary", nearBoundary);
}

TEST_F(DemoUnit, VelmoReadsEveryModelFileAndLocatesGroups) {
  int models = 0;
  // Only the generated .vlm files go through check and dump, and exactly four are expected.
  for (const QString& file : result_->files) {
    if (!file.endsWith(QStringLiteral(".vlm"))) continue;
    ++models;
    const ProcessRun check = Velmo({QStringLiteral("check"), file});
    EXPECT_EQ(check.status, 0) << file.toStdString() << check.err.toStdString();
    EXPECT_TRUE(check.out.startsWith("ok: ")) << check.out.toStdString();
    const ProcessRun dump = Velmo({QStringLiteral("dump"), file});
    EXPECT_EQ(dump.status, 0) << file.toStdString() << dump.err.toStdString();
    EXPECT_FALSE(dump.out.isEmpty());
  }
  EXPECT_EQ(models, 4);

  // A point per group (its label point) and some outside: one line each.
  const std::vector<Tgis_PorostniSkupina*> groups = Groups();
  QByteArray input;
  QStringList expected;
  // Every seventh group's label point, printed to three decimals, one line per point on stdin. The
  // "-" argument below makes locate read its points from stdin.
  for (size_t i = 0; i < groups.size(); i += 7) {
    input += QString::asprintf("%.3f %.3f\n", groups[i]->GetRefX(), groups[i]->GetRefY()).toUtf8();
    expected << StandGroupLabel(*groups[i]);
  }
  // The origin is expected to lie outside the model and to be answered with a "-" line.
  input += "0 0\n";
  expected << QStringLiteral("-");
  const ProcessRun lines =
      Velmo({QStringLiteral("locate"), result_->forestModelFile, QStringLiteral("-")}, input);
  EXPECT_EQ(lines.status, 0) << lines.err.toStdString();
  // Lines are compared in order, so locate must answer one line per point in input order. Empty
  // lines are dropped.
  EXPECT_EQ(QString::fromUtf8(lines.out).split(u'\n', Qt::SkipEmptyParts), expected);

  Tgis_PorostniSkupina* first = groups.front();
  const ProcessRun one =
      Velmo({QStringLiteral("locate"), result_->forestModelFile,
             QString::number(first->GetRefX(), 'f', 3), QString::number(first->GetRefY(), 'f', 3)});
  EXPECT_EQ(one.status, 0);
  EXPECT_EQ(QString::fromUtf8(one.out).trimmed(), StandGroupLabel(*first));
  const ProcessRun none = Velmo({QStringLiteral("locate"), result_->forestModelFile,
                                 QStringLiteral("0"), QStringLiteral("0")});
  // The exit codes expected: 3 when no group lies at the point (with nothing on stdout), 2 for
  // missing coordinates, and 1 for a missing file or a file that is not a forest model.
  EXPECT_EQ(none.status, 3);
  EXPECT_TRUE(none.out.isEmpty());
  EXPECT_TRUE(none.err.contains("no stand group")) << none.err.toStdString();
  const ProcessRun usage = Velmo({QStringLiteral("locate"), result_->forestModelFile});
  EXPECT_EQ(usage.status, 2);
  const ProcessRun missing =
      Velmo({QStringLiteral("locate"), dir_->filePath(QStringLiteral("none.vlm")),
             QStringLiteral("1"), QStringLiteral("2")});
  EXPECT_EQ(missing.status, 1);
  // The first generated file is expected not to be a forest model.
  const ProcessRun notForest = Velmo(
      {QStringLiteral("locate"), result_->files.front(), QStringLiteral("1"), QStringLiteral("2")});
  EXPECT_EQ(notForest.status, 1);
  EXPECT_TRUE(notForest.err.contains("not a forest model")) << notForest.err.toStdString();
}

// The export opens in GDAL with every stand group and its area.
TEST_F(DemoUnit, GeoJsonExportOpensInGdal) {
  // ogrinfo must be on PATH; without it the test fails instead of being skipped.
  const QString ogrinfo = QStandardPaths::findExecutable(QStringLiteral("ogrinfo"));
  ASSERT_FALSE(ogrinfo.isEmpty()) << "ogrinfo (gdal-bin, scripts/setup) is needed";
  const QString out = dir_->filePath(QStringLiteral("jprl.geojson"));
  const ProcessRun exported =
      Velmo({QStringLiteral("export"), result_->forestModelFile, QStringLiteral("--geojson"), out});
  ASSERT_EQ(exported.status, 0) << exported.err.toStdString();
  // Read-only and quiet, with an OGRSQL query that selects each feature's label, its stored area
  // and the geometry area GDAL computes itself.
  const ProcessRun info = RunProgram(
      ogrinfo, {QStringLiteral("-ro"), QStringLiteral("-q"), QStringLiteral("-dialect"),
                QStringLiteral("OGRSQL"), QStringLiteral("-sql"),
                QStringLiteral("SELECT JPRL, PLOCHA, OGR_GEOM_AREA AS AREA FROM JPRL"), out});
  ASSERT_EQ(info.status, 0) << info.err.toStdString();
  std::map<QString, std::pair<double, double>> gdal;  // JPRL -> (PLOCHA, geometry area)
  QString label;
  double plocha = -1.0;
  // ogrinfo prints each field on its own line as "NAME (Type) = value". The label and the stored
  // area are remembered until the AREA line, which stores all three. This relies on the field
  // order of the SELECT.
  for (const QString& line : QString::fromUtf8(info.out).split(u'\n')) {
    const QString t = line.trimmed();
    // 16 is the length of "JPRL (String) = ", and also of "PLOCHA (Real) = " on the next line; 14
    // below is the length of "AREA (Real) = ".
    if (t.startsWith(QStringLiteral("JPRL (String) = "))) label = t.mid(16);
    if (t.startsWith(QStringLiteral("PLOCHA (Real) = "))) plocha = t.mid(16).toDouble();
    if (t.startsWith(QStringLiteral("AREA (Real) = ")))
      gdal[label] = {plocha, t.mid(14).toDouble()};
  }
  const std::vector<Tgis_PorostniSkupina*> groups = Groups();
  ASSERT_EQ(gdal.size(), groups.size()) << info.out.left(2000).toStdString();
  for (Tgis_PorostniSkupina* g : groups) {
    const auto it = gdal.find(StandGroupLabel(*g));
    ASSERT_NE(it, gdal.end()) << StandGroupLabel(*g).toStdString();
    // GDAL's area must match the model geometry's area, with its sign dropped, to within 0.01. The
    // stored value must match GetPlocha to within 1e-9.
    EXPECT_NEAR(it->second.second, std::abs(g->AreaGeometry()->GetArea()), 0.01)
        << it->first.toStdString();
    EXPECT_NEAR(it->second.first, g->GetPlocha(), 1e-9);
  }
  // -so prints only the summary of layer JPRL, whose feature count must equal the number of
  // groups.
  const ProcessRun count = RunProgram(
      ogrinfo, {QStringLiteral("-ro"), QStringLiteral("-so"), out, QStringLiteral("JPRL")});
  EXPECT_TRUE(count.out.contains(QStringLiteral("Feature Count: %1").arg(groups.size()).toUtf8()));
  EXPECT_TRUE(count.out.contains("5514")) << count.out.left(3000).toStdString();
}

// The database beside the project file holds exactly the stand groups of
// the saved model, under the unit and year the model and the project file
// name (walked as the book's browser walks it); sheets of a sample build
// whole, with the model's area and stem volumes from the tables written
// with it.
TEST_F(DemoUnit, EveryStandGroupHasItsManagementBookSheet) {
  const QString projectDir = QFileInfo(result_->projectFile).absolutePath();
  Tgis_LHC* lhc = Model().FirstLHC();
  ASSERT_NE(lhc, nullptr);
  const QString unit = QString::number(lhc->FCislo);
  const QString year = QString::number(lhc->FROK);
  // The database path that SouborDB derives from the project directory, unit number and year must
  // be the file the generator reported.
  EXPECT_EQ(THospKniha::SouborDB(projectDir, unit, year), result_->bookDatabaseFile);
  const std::vector<THKJednotka> units = LoadLHC(projectDir);
  ASSERT_EQ(units.size(), 1u);
  EXPECT_EQ(units.front().Kod, unit);
  EXPECT_EQ(units.front().RokOd, year);

  auto db =
      platform::SqlDatabase::open(result_->bookDatabaseFile, platform::SqlDatabase::Mode::ReadOnly);
  ASSERT_TRUE(db.ok());
  std::set<QString> inDatabase;
  // A failed listing is recorded as a test failure, and the walk goes on with an empty list
  // instead of stopping.
  const auto codes = [](auto listed) {
    EXPECT_TRUE(listed.ok());
    return listed.ok() ? *listed : std::vector<THKKod>{};
  };
  for (const THKKod& odd : codes(LoadODD(*db))) {
    for (const THKKod& dil : codes(LoadDIL(*db, odd.ID))) {
      for (const THKKod& por : codes(LoadPOR(*db, dil.ID))) {
        for (const THKKod& psk : codes(LoadPS(*db, por.ID)))
          EXPECT_TRUE(inDatabase.insert(odd.Kod + dil.Kod + por.Kod + u' ' + psk.Kod).second);
      }
    }
  }
  const std::vector<Tgis_PorostniSkupina*> groups = Groups();
  std::set<QString> inModel;
  for (Tgis_PorostniSkupina* g : groups) inModel.insert(StandGroupLabel(*g));
  EXPECT_EQ(inDatabase, inModel);

  TObjemoveTabulky tables;
  // The test expects an empty string back when the tables are read without error.
  EXPECT_TRUE(tables.nactiTabulky(projectDir).isEmpty());
  const THospKniha book(projectDir, &tables);
  int stems = 0;
  // Every tenth group's sheet is built in full.
  for (size_t i = 0; i < groups.size(); i += 10) {
    Tgis_PorostniSkupina* g = groups[i];
    const THKVysledek r =
        book.zobrazHK(unit, year, QString::number(g->GetOddeleni()), g->Get_Dilec()->GetName(),
                      g->Get_Porost()->GetName(), g->GetName());
    ASSERT_EQ(r.Stav, THKVysledek::TStav::Hotovo) << StandGroupLabel(*g).toStdString();
    EXPECT_TRUE(r.List.Zpravy.isEmpty()) << r.List.Zpravy.join(u'\n').toStdString();
    // The sheet's area field must match GetPlocha to within 0.005.
    EXPECT_NEAR(r.List.Pole(QStringLiteral("Plocha PS")).toDouble(), g->GetPlocha(), 0.005)
        << StandGroupLabel(*g).toStdString();
    for (const THKEtaz& e : r.List.Etaze) {
      // Adds one for each row whose stem-volume cell holds a number; the bool converts to 0 or 1.
      for (const THKRadek& row : e.Radky) stems += row.S[hk::kObjemKmene].Cislo.has_value();
    }
  }
  EXPECT_GT(stems, 10);
}

// Text of the first child element with that name; empty when there is none.
QString ChildText(const QDomElement& e, const QString& name) {
  return e.firstChildElement(name).text();
}

// Integer value of a child element. A missing child or text that is not an integer, such as
// "12.5", gives 0.
int WholeNumber(const QDomElement& e, const QString& name) {
  bool ok = false;
  const int v = ChildText(e, name).toInt(&ok);
  return ok ? v : 0;
}

// The project file, the map list and the tile set, read as opening a
// project reads them.
TEST_F(DemoUnit, ProjectAndMapsReadAsTheApplicationReadsThem) {
  QFile projectFile(result_->projectFile);
  ASSERT_TRUE(projectFile.open(QIODevice::ReadOnly));
  QDomDocument project;
  ASSERT_TRUE(project.setContent(&projectFile));
  // Scans the project's top-level elements for one whose Layer child equals kind and returns its
  // child of the given name. When several match, the last one wins; when none match, the result is
  // empty.
  const auto lookup = [&](const QString& kind, const QString& child) {
    QString value;
    for (QDomElement e = project.documentElement().firstChildElement(); !e.isNull();
         e = e.nextSiblingElement()) {
      if (ChildText(e, QStringLiteral("Layer")) == kind) value = ChildText(e, child);
    }
    return value;
  };
  const QDir projectDir = QFileInfo(result_->projectFile).dir();
  // The relative File entry is resolved against the project's directory.
  EXPECT_EQ(projectDir.absoluteFilePath(lookup(QStringLiteral("Det"), QStringLiteral("File"))),
            result_->forestModelFile);
  EXPECT_EQ(lookup(QStringLiteral("Det"), QStringLiteral("rok")),
            QString::number(demo::kDemoPlanYear));
  const QDir mapDir(
      projectDir.absoluteFilePath(lookup(QStringLiteral("Map"), QStringLiteral("File"))));

  QFile tilesFile(mapDir.filePath(QStringLiteral("Tiles.xml")));
  ASSERT_TRUE(tilesFile.open(QIODevice::ReadOnly));
  QDomDocument tiles;
  ASSERT_TRUE(tiles.setContent(&tilesFile));
  QDomElement map = tiles.documentElement().firstChildElement();
  ASSERT_FALSE(map.isNull());
  // Tiles.xml must list exactly one map.
  EXPECT_TRUE(map.nextSiblingElement().isNull());
  const QDir setDir(mapDir.filePath(ChildText(map, QStringLiteral("dir"))));
  QFile setFile(setDir.filePath(QStringLiteral("MapTiles.xml")));
  ASSERT_TRUE(setFile.open(QIODevice::ReadOnly));
  QDomDocument set;
  ASSERT_TRUE(set.setContent(&setFile));
  EXPECT_EQ(set.documentElement().tagName(), QStringLiteral("map"));
  // The set's own description and the list's entry say the same.
  const auto text = [](const QDomElement& e) {
    QDomDocument d;
    d.appendChild(d.importNode(e, true));
    return d.toString();
  };
  EXPECT_EQ(text(set.documentElement()), text(map));
  EXPECT_EQ(ChildText(map, QStringLiteral("name")), QStringLiteral(u"Porostní mapa"));
  const QString ext = ChildText(map, QStringLiteral("ext"));
  EXPECT_EQ(ext, QStringLiteral("png"));

  const TDoubleRect unit = Model().GetDoubleRect();
  std::vector<int> widths;
  int files = 0;
  TDoubleCoord finestOrigin;
  for (QDomElement m = map.firstChildElement(QStringLiteral("TileMatrixSet")).firstChildElement();
       !m.isNull(); m = m.nextSiblingElement()) {
    const QString id = ChildText(m, QStringLiteral("ID"));
    const int minX = WholeNumber(m, QStringLiteral("MinX"));
    const int minY = WholeNumber(m, QStringLiteral("MinY"));
    const int width = WholeNumber(m, QStringLiteral("TileWidth"));
    const int columns = WholeNumber(m, QStringLiteral("MatrixWidth"));
    const int rows = WholeNumber(m, QStringLiteral("MatrixHeight"));
    const double overX = ChildText(m, QStringLiteral("OverX")).toDouble();
    EXPECT_EQ(WholeNumber(m, QStringLiteral("TileHeight")), width);
    // The level's extent: columns tiles of the given width, each overlapping its neighbour by
    // overX. For example, 4 columns of 1000 with overX 10 span 4000 − 3 × 10 = 3970. Rows have no
    // overlap.
    const double maxX = minX + columns * static_cast<double>(width) - (columns - 1) * overX;
    const double maxY = minY + rows * static_cast<double>(width);
    EXPECT_LE(minX, unit.MinX);
    EXPECT_LE(minY, unit.MinY);
    EXPECT_GE(maxX, unit.MaxX);
    EXPECT_GE(maxY, unit.MaxY);
    // The ID is P followed by the tile's ground width divided by kTilePixels; for example, a width
    // of 2000 at 500 pixels gives P4.
    EXPECT_EQ(id, QStringLiteral("P%1").arg(width / demo::kTilePixels));
    widths.push_back(width);
    // Overwritten at each level, so after the loop it holds the last level's origin, which the
    // halving checks below make the finest.
    finestOrigin = {static_cast<double>(minX), static_cast<double>(minY)};
    for (int c = 0; c < columns; ++c) {
      for (int r = 0; r < rows; ++r) {
        // Every tile is named id_column-row.ext, and every column/row pair of the matrix must
        // exist.
        const QString tile =
            setDir.filePath(QStringLiteral("%1_%2-%3.%4").arg(id).arg(c).arg(r).arg(ext));
        ASSERT_TRUE(QFileInfo::exists(tile)) << tile.toStdString();
        ++files;
      }
    }
  }
  ASSERT_EQ(widths.size(), 3u);  // coarsest first, each half the one before
  EXPECT_EQ(widths[0], 2 * widths[1]);
  EXPECT_EQ(widths[1], 2 * widths[2]);
  EXPECT_EQ(files, result_->tiles);
  // The directory must hold no PNG files beyond those the matrix lists.
  EXPECT_EQ(static_cast<int>(setDir.entryList({QStringLiteral("*.png")}, QDir::Files).size()),
            files);

  // A tile in the middle of the finest level: 500 × 500, drawn on.
  const int column = static_cast<int>(((unit.MinX + unit.MaxX) / 2 - finestOrigin.X) / widths[2]);
  const int row = static_cast<int>(((unit.MinY + unit.MaxY) / 2 - finestOrigin.Y) / widths[2]);
  const QImage image(setDir.filePath(
      QStringLiteral("P%1_%2-%3.png").arg(widths[2] / demo::kTilePixels).arg(column).arg(row)));
  ASSERT_FALSE(image.isNull());
  EXPECT_EQ(image.size(), QSize(demo::kTilePixels, demo::kTilePixels));
  int opaque = 0;
  int black = 0;
  // Samples every fifth pixel in each direction; a 500-pixel tile gives 100 × 100 = 10 000
  // samples, so the check below needs more than half of them opaque.
  for (int y = 0; y < image.height(); y += 5) {
    for (int x = 0; x < image.width(); x += 5) {
      const QRgb p = image.pixel(x, y);
      opaque += qAlpha(p) > 200 ? 1 : 0;
      black += qAlpha(p) > 200 && qRed(p) < 40 && qGreen(p) < 40 && qBlue(p) < 40 ? 1 : 0;
    }
  }
  EXPECT_GT(opaque, 5000);  // filled stand groups
  EXPECT_GT(black, 10);     // lines and labels
}

TEST_F(DemoUnit, SystemModelsLoadAsTheApplicationLoadsThem) {
  // The system models sit under map/system of the shared temporary directory.
  const QString system = QDir(dir_->path()).filePath(QStringLiteral("map/system"));
  ModelLoadResult symbols = LoadModelFile(QDir(system).filePath(QStringLiteral("PSYMB.vlm")));
  ASSERT_TRUE(symbols.ok()) << symbols.error.toStdString();
  auto* psymb = dynamic_cast<TOwnerEntity*>(symbols.root.get());
  ASSERT_NE(psymb, nullptr);
  // Symbol "1" of PSYMB must have a child "G" that is not empty and holds only polylines.
  auto* cross = dynamic_cast<TEntity*>(psymb->FindElementName(QStringLiteral("1")));
  ASSERT_NE(cross, nullptr);
  auto* g = dynamic_cast<TEntity*>(cross->FindElementName(QStringLiteral("G")));
  ASSERT_NE(g, nullptr);
  EXPECT_GT(g->ElementsCount(), 0);
  for (TElement* line : g->Elements()) EXPECT_NE(dynamic_cast<TPolyLineElement*>(line), nullptr);
  // Releases the symbol model before the next file is loaded.
  symbols.reset();

  QString error;
  Owned<TTopolDruhy> kinds =
      LoadTopolDruhy(QDir(system).filePath(QStringLiteral("Zn.vlm")), &error);
  ASSERT_NE(kinds, nullptr) << error.toStdString();
  // Each of the collections B, L and P must exist and hold more than three kinds.
  for (const char* type : {"B", "L", "P"}) {
    TTopolDruhCollection* collection = kinds->FindCollection(QString::fromLatin1(type));
    ASSERT_NE(collection, nullptr) << type;
    EXPECT_GT(collection->ElementsCount(), 3) << type;
  }
  EXPECT_NE(kinds->GetP()->FindDruhKod(135), nullptr);
}

// ---- determinism --------------------------------------------------------------------

TEST(DemoThreads, TheSameSeedGivesTheSameBytes) {
  QTemporaryDir a;
  QTemporaryDir b;
  QTemporaryDir c;
  demo::DemoOptions options;
  // A small project of 200 groups with seed 7 is generated twice, once on one thread and once on
  // three.
  options.groups = 200;
  options.seed = 7;
  options.directory = a.path();
  options.threads = 1;
  ASSERT_TRUE(demo::GenerateDemoProject(options).ok);
  options.directory = b.path();
  options.threads = 3;  // tiles written by three threads: the same bytes
  ASSERT_TRUE(demo::GenerateDemoProject(options).ok);
  const auto first = Digests(a.path());
  EXPECT_GT(first.size(), 10u);
  // Every file, by relative path and hash, must be identical whatever the thread count.
  EXPECT_EQ(first, Digests(b.path()));
  options.directory = c.path();
  options.seed = 8;
  ASSERT_TRUE(demo::GenerateDemoProject(options).ok);
  const auto other = Digests(c.path());
  // Another seed must change the forest model's bytes but leave the system file Zn.vlm identical,
  // because it does not depend on the seed.
  EXPECT_NE(first.at(QStringLiteral("demo/Demo_DET.vlm")),
            other.at(QStringLiteral("demo/Demo_DET.vlm")));
  EXPECT_EQ(first.at(QStringLiteral("map/system/Zn.vlm")),
            other.at(QStringLiteral("map/system/Zn.vlm")));
}

// One command writes the project into a directory of the user's choice
// (velmo writes the tiles on several threads).
TEST(DemoCommandThreads, OneCommandWritesTheProject) {
  QTemporaryDir dir;
  // The target path contains a space, so velmo must handle one in its argument.
  const QString target = QDir(dir.path()).filePath(QStringLiteral("my data"));
  const ProcessRun first =
      Velmo({QStringLiteral("demo"), target, QStringLiteral("--groups"), QStringLiteral("150"),
             QStringLiteral("--seed"), QStringLiteral("3")});
  ASSERT_EQ(first.status, 0) << first.err.toStdString();
  const QString project = QDir(target).filePath(QStringLiteral("demo/Demo.vpx"));
  // The project path is printed with the platform's native separators.
  EXPECT_TRUE(first.out.contains(("project: " + QDir::toNativeSeparators(project)).toUtf8()))
      << first.out.toStdString();
  EXPECT_TRUE(first.out.contains("wrote demo/Demo_DET.vlm"));
  EXPECT_TRUE(first.out.contains("wrote demo/LHC_612345_2021.s3db")) << first.out.toStdString();
  EXPECT_TRUE(QFileInfo::exists(project));
  const auto before = Digests(target);
  // Again over the same directory: the same bytes, nothing left over.
  const ProcessRun again =
      Velmo({QStringLiteral("demo"), target, QStringLiteral("--seed"), QStringLiteral("3"),
             QStringLiteral("--groups"), QStringLiteral("150")});
  ASSERT_EQ(again.status, 0);
  EXPECT_EQ(Digests(target), before);
  // Each of these must exit with 2: a missing target, a group count of 5, --seed without a value,
  // and an unknown option.
  for (const QStringList& bad :
       {QStringList{QStringLiteral("demo")},
        QStringList{QStringLiteral("demo"), target, QStringLiteral("--groups"),
                    QStringLiteral("5")},
        QStringList{QStringLiteral("demo"), target, QStringLiteral("--seed")},
        QStringList{QStringLiteral("demo"), target, QStringLiteral("--frobnicate")}}) {
    EXPECT_EQ(Velmo(bad).status, 2) << bad.join(u' ').toStdString();
  }
}

}  // namespace
}  // namespace velmo
