// Map server layers against a real server on loopback (MapProxy over a
// synthetic raster whose colour encodes the position).

#include "mapservices/WmsLayer.h"

#include "MapPeer.h"
#include "TileSetSupport.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDir>
#include <QDirIterator>
#include <QProcess>

#include <cmath>

namespace velmo {
namespace {

using test::View;

// The raster's colour at a model point: red grows to the east, green to
// the north, blue is 128.
QRgb RasterColour(double x, double y) {
  // Red rises from 0 at x -680000 to 255 at x -660000, and green from 0 at y -1125000 to 255 at y
  // -1110000, both rounded. At the first probe (-669500, -1117800), red is 255·10500/20000 =
  // 133.875 → 134 and green is 255·7200/15000 = 122.4 → 122.
  return qRgb(static_cast<int>(std::lround(255.0 * (x + 680000.0) / 20000.0)),
              static_cast<int>(std::lround(255.0 * (y + 1125000.0) / 15000.0)), 128);
}

// A 400 x 300 view at 5 m per pixel, its bottom-left at (-671000,
// -1119000), and two points of it away from the raster's grid and labels.
constexpr int kWidth = 400;
// 400 by 300 pixels at 5 m cover 2000 m by 1500 m, so the view's top edge lies at -1119000 + 1500
// = -1117500; the velmo test passes the same corners with --rect.
constexpr int kHeight = 300;
// A pixel of the view, with px counted from the left and py from the top, paired with the model
// point it shows.
struct Probe {
  int px, py;
  double x, y;
};
// Each point is the pixel offset times 5 m from the left edge -671000 and the top edge -1117500.
// (300, 60) gives -671000 + 1500 = -669500 and -1117500 − 300 = -1117800. (50, 250) gives -670750
// and -1118750.
constexpr Probe kProbes[] = {{300, 60, -669500, -1117800}, {50, 250, -670750, -1118750}};

// Checks every probe pixel of a drawn view against the raster colour, allowing a difference of 8
// as test::Near measures it; `what` labels any failure.
void ExpectRasterAt(View& view, const char* what) {
  for (const Probe& p : kProbes) {
    const QRgb got = view.Pixel(p.px, p.py);
    EXPECT_TRUE(test::Near(got, RasterColour(p.x, p.y), 8))
        << what << ": pixel (" << p.px << "," << p.py << ") is " << test::Hex(got) << ", want "
        << test::Hex(RasterColour(p.x, p.y));
  }
}

// Gives a layer named "peer" with only the server URL set; each test then sets version, layers,
// format, EPSG code and limits directly on the fields.
Owned<Tgis_WMSLayer> PeerLayer(const QString& url) {
  auto layer = Create<Tgis_WMSLayer>(QStringLiteral("peer"));
  layer->FURL = url;
  return layer;
}

// The outcome of one drawing: the interpreter's request, draw, cache and skip counts, plus the
// layer's FError afterwards, which is 0 on success.
struct Drawn {
  Tgis_WMSLayerInterpret::Counts counts;
  int32_t error = 0;
};

// Builds a fresh interpreter for each call with the given tile store and a 10 s timeout, binds it
// to the view's device with Reset and then to the layer, and runs it. Calls that share a store let
// a later drawing read tiles an earlier one saved.
Drawn Draw(View& view, Tgis_WMSLayer& layer, const QString& store, bool shortStore = false) {
  auto interpret = Create<Tgis_WMSLayerInterpret>();
  interpret->SetStoreDirectory(store);
  interpret->SetShortStore(shortStore);
  interpret->SetTimeoutMs(10000);
  interpret->Reset(view.device.get());
  interpret->SetInput(&layer);
  interpret->DoIt();
  return {interpret->LastCounts(), layer.FError};
}

TEST(WmsPeer, MapsWholeAndInPiecesPutTheRasterWhereItIs) {
  VELMO_NEED_MAP_PEER(url);
  struct Case {
    const char* what;
    const char* version;
    int32_t epsg;
    bool png;
    int32_t maxWidth, maxHeight;
    int requests;
  };
  // Drawn whole, the map is one request. With limits of 128 by 100, the 400 by 300 view is fetched
  // in 16 pieces, and every piece must be drawn.
  const Case cases[] = {
      {"1.3.0 PNG whole", "1.3.0", 5514, true, 0, 0, 1},
      {"1.1.1 JPEG in pieces", "1.1.1", 5514, false, 128, 100, 16},
      // The default reference system (the peer takes 102067 as 5514).
      {"1.1.1 PNG default EPSG", "1.1.1", 0, true, 0, 0, 1},
  };
  QTemporaryDir store;
  // Each case gets its own view and layer, so pixels and settings never carry over between cases;
  // only the store directory is shared.
  for (const Case& c : cases) {
    View view(kWidth, kHeight, -671000, -1119000, 5.0);
    auto layer = PeerLayer(url);
    layer->FVersion = QString::fromUtf8(c.version);
    layer->FLayers = QStringLiteral("czgrid");
    layer->FEPSG = c.epsg;
    layer->FPNG = c.png;
    layer->FMaxWidth = c.maxWidth;
    layer->FMaxHeight = c.maxHeight;
    const Drawn d = Draw(view, *layer, store.path());
    EXPECT_EQ(d.error, 0) << c.what;
    EXPECT_EQ(d.counts.requests, c.requests) << c.what;
    // Requests and draws must match, so no fetched piece may go undrawn.
    EXPECT_EQ(d.counts.drawn, c.requests) << c.what;
    ExpectRasterAt(view, c.what);
  }
}

TEST(WmsPeer, ServerRefusalsAreErrorsNotSuccess) {
  VELMO_NEED_MAP_PEER(url);
  struct Case {
    const char* what;
    const char* version;
    const char* layers;
    int32_t error;
  };
  // The error code tells a failed HTTP answer apart from a status 200 answer that carries no
  // image; in both cases nothing is drawn.
  const Case cases[] = {
      // The peer answers an empty version with status 500.
      {"empty version", "", "czgrid", Tgis_WMSLayer::kMapRequestFailed},
      // ... and an unknown layer with an XML exception and status 200.
      {"unknown layer", "1.3.0", "nothing", Tgis_WMSLayer::kMapNotImage},
  };
  QTemporaryDir store;
  for (const Case& c : cases) {
    View view(kWidth, kHeight, -671000, -1119000, 5.0);
    auto layer = PeerLayer(url);
    layer->FVersion = QString::fromUtf8(c.version);
    layer->FLayers = QString::fromUtf8(c.layers);
    layer->FEPSG = 5514;
    const Drawn d = Draw(view, *layer, store.path());
    EXPECT_EQ(d.error, c.error) << c.what;
    EXPECT_EQ(d.counts.drawn, 0) << c.what;
    // (200, 150) is the centre of the view, which keeps the background colour when the drawing
    // fails.
    EXPECT_EQ(view.Pixel(200, 150), View::kBackground) << c.what;
  }
}

TEST(WmtsPeer, CapabilitiesReadIntoTheServersMatrices) {
  VELMO_NEED_MAP_PEER(url);
  auto layer = PeerLayer(url);
  layer->FWMTS = true;
  // Writing "True" to LoadInfo reads the server's capabilities into the layer; the checks below
  // read the results straight after this call.
  layer->SetPropertyStringByName(QStringLiteral("LoadInfo"), QStringLiteral("True"));
  ASSERT_EQ(layer->FError, 0);
  EXPECT_EQ(layer->FVersion, QStringLiteral("1.0.0"));
  EXPECT_EQ(layer->FComment, QStringLiteral("S-JTSK test WMTS [Synthetic raster in EPSG:5514 "
                                            "for client tests]"));
  auto* sets = dynamic_cast<TEntity*>(layer->FindElementName(QStringLiteral("_TileMatrixSetList")));
  ASSERT_NE(sets, nullptr);
  auto* set =
      dynamic_cast<TGis_VelmoTilesMatrixSet*>(sets->FindElementName(QStringLiteral("sjtsk")));
  ASSERT_NE(set, nullptr);
  struct Want {
    const char* id;
    double res;
    int columns, rows;
  };
  // Each matrix halves the previous resolution while the columns double. For 02, 20 m × 256 × 4 =
  // 20480 gives MaxX -659520, and 20 × 256 × 3 = 15360 gives MinY -1125360, which covers the whole
  // raster.
  const Want want[] = {{"00", 80, 1, 1}, {"01", 40, 2, 2},  {"02", 20, 4, 3},
                       {"03", 10, 8, 6}, {"04", 5, 16, 12}, {"05", 2.5, 32, 24}};
  ASSERT_EQ(set->ElementsCount(), 6);
  for (int i = 0; i < 6; ++i) {
    TGis_VelmoTilesMatrix* m = set->GetTileMatrix(i);
    ASSERT_NE(m, nullptr);
    const Want& w = want[i];
    EXPECT_EQ(m->GetMatrix_ID(), QString::fromUtf8(w.id));
    // FScale is the WMTS scale denominator, the resolution divided by the standard 0.28 mm pixel;
    // for matrix 04, 5 / 0.00028 ≈ 17857.14.
    EXPECT_NEAR(m->FScale, w.res / 0.00028, 1e-6) << w.id;
    EXPECT_EQ(m->FTileWidth, 256);
    EXPECT_EQ(m->FMatrixWidth, w.columns) << w.id;
    EXPECT_EQ(m->FMatrixHeight, w.rows) << w.id;
    EXPECT_NEAR(m->MinX(), -680000, 1e-6);
    EXPECT_NEAR(m->MaxY(), -1110000, 1e-6);
    EXPECT_NEAR(m->MaxX(), -680000 + w.res * 256 * w.columns, 1e-6) << w.id;
    EXPECT_NEAR(m->MinY(), -1110000 - w.res * 256 * w.rows, 1e-6) << w.id;
  }
  // Both layers link the set; no limits are given.
  auto* list = dynamic_cast<TEntity*>(layer->FindElementName(QStringLiteral("_LayersList")));
  ASSERT_NE(list, nullptr);
  for (const char* name : {"czgrid", "czgrid_jpeg"}) {
    auto* entry = dynamic_cast<TEntity*>(list->FindElementName(QString::fromUtf8(name)));
    ASSERT_NE(entry, nullptr) << name;
    // A layer entry's first child is its matrix-set link, and that link must point at the very set
    // object found above.
    auto* link = dynamic_cast<TGis_VelmoTilesMatrixSetLink*>(entry->Get(0));
    ASSERT_NE(link, nullptr);
    EXPECT_EQ(link->GetMatrixSet(), set);
    EXPECT_EQ(link->GetLimits(), nullptr);
  }

  // A second layer asks for a name the capabilities don't list, so drawing must report
  // kLayerNotOffered and draw nothing.
  auto missing = PeerLayer(url);
  missing->FWMTS = true;
  missing->FLayer = QStringLiteral("ortofoto");
  QTemporaryDir store;
  View view(kWidth, kHeight, -671000, -1119000, 5.0);
  const Drawn d = Draw(view, *missing, store.path());
  EXPECT_EQ(d.error, Tgis_WMSLayer::kLayerNotOffered);
  EXPECT_EQ(d.counts.drawn, 0);
}

TEST(WmtsPeer, TilesDrawnCachedAndDrawnAgainFromTheCache) {
  VELMO_NEED_MAP_PEER(url);
  struct Case {
    const char* layer;
    bool png;
    bool shortStore;
    const char* file;
  };
  const Case cases[] = {{"czgrid", true, false, "04-8-6.png"},
                        {"czgrid_jpeg", false, true, "04-8-6.j"}};
  for (const Case& c : cases) {
    // Each case gets a new store, so the first drawing starts with an empty cache and the file
    // count covers only this case's tiles.
    QTemporaryDir store;
    auto layer = PeerLayer(url);
    layer->FWMTS = true;
    layer->FLayer = QString::fromUtf8(c.layer);
    layer->FPNG = c.png;
    layer->FVersion = QStringLiteral("1.0.0");
    View first(kWidth, kHeight, -671000, -1119000, 5.0);
    const Drawn d = Draw(first, *layer, store.path(), c.shortStore);
    EXPECT_EQ(d.error, 0) << c.layer;
    // Matrix 04 (5 m per pixel): columns 7-8, rows 5-7, and the
    // capabilities read first.
    EXPECT_EQ(d.counts.drawn, 6) << c.layer;
    // Tiles are 256 × 5 = 1280 m. The view spans 9000 to 11000 m east of -680000, so columns
    // 9000/1280 ≈ 7.03 to 8.59, and 7500 to 9000 m below -1110000, so rows 5.86 to 7.03. That
    // makes 2 × 3 = 6 tiles, plus one capabilities request, for 7.
    EXPECT_EQ(d.counts.requests, 7) << c.layer;
    ExpectRasterAt(first, c.layer);
    QStringList files;
    // Collects the bare names of all files in the store and its subdirectories, so the folder
    // layout of the tiles doesn't matter.
    QDirIterator it(store.path(), QDir::Files, QDirIterator::Subdirectories);
    while (it.hasNext()) files.append(QFileInfo(it.next()).fileName());
    EXPECT_EQ(files.size(), 6) << c.layer;
    // The expected file is a tile of matrix 04 inside the view; with the short store, the JPEG
    // tile's name ends in ".j".
    EXPECT_TRUE(files.contains(QString::fromUtf8(c.file))) << files.join(u' ').toStdString();

    View again(kWidth, kHeight, -671000, -1119000, 5.0);
    // The same layer object and store with a fresh view: no request is made at all, capabilities
    // included, all 6 tiles come from the cache, and the raster lands on the same pixels.
    const Drawn cached = Draw(again, *layer, store.path(), c.shortStore);
    EXPECT_EQ(cached.counts.requests, 0) << c.layer;
    EXPECT_EQ(cached.counts.fromCache, 6) << c.layer;
    ExpectRasterAt(again, c.layer);
  }
}

TEST(WmtsPeer, AFormatTheLayerLacksSkipsItsTilesSilently) {
  VELMO_NEED_MAP_PEER(url);
  QTemporaryDir store;
  auto layer = PeerLayer(url);
  layer->FWMTS = true;
  layer->FLayer = QStringLiteral("czgrid");
  layer->FPNG = false;  // the layer offers PNG only: status 400
  layer->FVersion = QStringLiteral("1.0.0");
  View view(kWidth, kHeight, -671000, -1119000, 5.0);
  // Each of the 6 tiles the server refuses counts as skipped, not as an error, so FError stays 0.
  // No refused answer is stored, which leaves the store empty.
  const Drawn d = Draw(view, *layer, store.path());
  EXPECT_EQ(d.error, 0);
  EXPECT_EQ(d.counts.skipped, 6);
  EXPECT_EQ(d.counts.drawn, 0);
  EXPECT_EQ(view.Pixel(300, 60), View::kBackground);
  QDirIterator it(store.path(), QDir::Files, QDirIterator::Subdirectories);
  EXPECT_FALSE(it.hasNext());
}

// velmo wms draws through the same classes: the picture of a WMTS layer and
// of a WMS layer, and "not found" for a layer the server lacks.
TEST(WmsPeer, VelmoDrawsALayerIntoAPicture) {
  VELMO_NEED_MAP_PEER(url);
  // velmo is looked for at ../tools/velmo/velmo relative to the test binary's directory, and the
  // test is skipped when no executable is found there.
  const QString velmo =
      QDir(QCoreApplication::applicationDirPath()).filePath(QStringLiteral("../tools/velmo/velmo"));
  if (!QFileInfo(velmo).isExecutable()) GTEST_SKIP() << "velmo is not built";
  QTemporaryDir dir;
  const QString out = dir.filePath(QStringLiteral("map.png"));
  // This rect at 400x300 gives 2000/400 = 5 m per pixel across and 1500/300 = 5 m down, the same
  // view as View, so kProbes apply to the written picture.
  const QStringList view = {QStringLiteral("--out"),    out,
                            QStringLiteral("--rect"),   QStringLiteral("-671000"),
                            QStringLiteral("-1119000"), QStringLiteral("-669000"),
                            QStringLiteral("-1117500"), QStringLiteral("--size"),
                            QStringLiteral("400x300")};
  struct Case {
    QStringList args;
    int status;
  };
  // The first case draws WMTS PNG tiles and the second a WMS map in EPSG 5514; a layer the server
  // lacks must exit with status 3.
  const Case cases[] = {
      {QStringList{url, QStringLiteral("czgrid"), QStringLiteral("--wmts"),
                   QStringLiteral("--png")} +
           view,
       0},
      {QStringList{url, QStringLiteral("czgrid"), QStringLiteral("--epsg"),
                   QStringLiteral("5514")} +
           view,
       0},
      {QStringList{url, QStringLiteral("ortofoto"), QStringLiteral("--wmts")} + view, 3},
  };
  for (const Case& c : cases) {
    // The output is removed before each case, so a picture left by an earlier case can't pass the
    // check that a failing run writes none.
    QFile::remove(out);
    QProcess process;
    process.start(velmo, QStringList{QStringLiteral("wms")} + c.args);
    // A run that hasn't finished within 60 s ends the test here.
    ASSERT_TRUE(process.waitForFinished(60000));
    EXPECT_EQ(process.exitCode(), c.status) << process.readAllStandardError().toStdString();
    if (c.status != 0) {
      EXPECT_FALSE(QFileInfo::exists(out));
      continue;
    }
    QImage image(out);
    ASSERT_EQ(image.size(), QSize(400, 300));
    for (const Probe& p : kProbes) {
      EXPECT_TRUE(test::Near(image.pixel(p.px, p.py), RasterColour(p.x, p.y), 8))
          << test::Hex(image.pixel(p.px, p.py));
    }
  }
}

}  // namespace
}  // namespace velmo
