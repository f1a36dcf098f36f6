// Storing a WMS layer offline as a tile pyramid: the pyramid, its
// description read back by the tile layer, and stores against the loopback
// MapProxy (interrupted and resumed, drawn beside the online map, refused by
// a server that does not know the default reference system).

#include "mapservices/StoreWms.h"

#include "mapservices/TileLayerInterpret.h"
#include "mapservices/WmsLayer.h"

#include "platform/QtMessageBus.h"

#include "MapPeer.h"
#include "TileSetSupport.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <QSet>
#include <QTemporaryDir>
#include <QThread>

#include <chrono>
#include <cmath>

namespace velmo {
namespace {

using test::View;

// 3,000 x 2,000 m inside the peer's raster.
WmsStoreSettings Rectangle3000x2000(const QString& dir) {
  // Values sit inside the peer's raster. Everything not set here keeps its default.
  WmsStoreSettings s;
  s.minX = -671000;
  s.minY = -1119000;
  s.maxX = -668000;
  s.maxY = -1117000;
  s.storeDirectory = dir;
  s.tileName = QStringLiteral("czgrid");
  return s;
}

TEST(StoreWmsPlan, PyramidLevelsTilesAndNames) {
  // false selects JPEG tiles, as the ".j" names below show.
  WmsStorePlan plan = PlanWmsStore(Rectangle3000x2000(QStringLiteral("/tmp")), false);
  ASSERT_TRUE(plan.ok()) << plan.error.toStdString();
  struct Want {
    const char* id;
    double tile;
    int64_t columns, rows;
  };
  // 3000 > 1000 and > 2000 but not > 4000: the coarsest pixel is 4.
  const Want want[] = {{"P4", 2000, 2, 2}, {"P2", 1000, 4, 3}, {"P1", 500, 7, 5}};
  ASSERT_EQ(plan.levels.size(), 3u);
  for (size_t i = 0; i < 3; ++i) {
    const WmsStoreLevel& l = plan.levels[i];
    EXPECT_EQ(l.id, QString::fromUtf8(want[i].id));
    EXPECT_EQ(l.tileSize, want[i].tile);
    // The origin lies 100 below each minimum. Spans are then 3100 by 2100, so P4 (2000) needs 2 x
    // 2, P2 (1000) needs 4 x 3 and P1 (500) needs 7 x 5 tiles.
    EXPECT_EQ(l.originX, -671100);
    EXPECT_EQ(l.originY, -1119100);
    EXPECT_EQ(l.columns, want[i].columns) << want[i].id;
    EXPECT_EQ(l.rows, want[i].rows) << want[i].id;
  }
  // 4 + 12 + 35 = 51 tiles across the three levels.
  ASSERT_EQ(plan.tiles.size(), 4u + 12u + 35u);
  // Column-major: all rows of column 0 first; JPEG tiles end in ".j".
  EXPECT_EQ(plan.tiles[0].fileName, QStringLiteral("P4_0-0.j"));
  EXPECT_EQ(plan.tiles[1].fileName, QStringLiteral("P4_0-1.j"));
  EXPECT_EQ(plan.tiles[2].fileName, QStringLiteral("P4_1-0.j"));
  const WmsStoreTile& last = plan.tiles.back();
  EXPECT_EQ(last.fileName, QStringLiteral("P1_6-4.j"));
  // The last P1 tile is column 6, row 4: MinX -671100 + 3000, MaxY -1119100 + 2500.
  EXPECT_EQ(last.minX, -671100 + 6 * 500);
  EXPECT_EQ(last.maxY, -1119100 + 5 * 500);

  WmsStoreSettings small = Rectangle3000x2000(QStringLiteral("/tmp"));
  small.maxX = small.minX + 1000;
  small.maxY = small.minY + 1000;
  small.overX = 10;
  small.minY = -1119000.5;  // the origin rounds half to even
  small.maxY = -1118001;
  // true switches the tiles to PNG, as the name at the end shows.
  plan = PlanWmsStore(small, true);
  ASSERT_TRUE(plan.ok());
  ASSERT_EQ(plan.levels.size(), 1u);
  EXPECT_EQ(plan.levels[0].id, QStringLiteral("P1"));
  EXPECT_EQ(plan.levels[0].originY, -1119100);
  // Overlap 10 makes the step 500 - 10 = 490. The span of 1100 from -671100 to -670000 needs 3
  // steps.
  EXPECT_EQ(plan.levels[0].columns, 3);  // step 490 from -671100 below -670000
  EXPECT_EQ(plan.tiles[1].fileName, QStringLiteral("P1_0-1.png"));
  // Tiles are column-major, so index rows is the first tile of column 1, at origin + 490.
  EXPECT_EQ(plan.tiles[plan.levels[0].rows].minX, -671100 + 490);
}

TEST(StoreWmsPlan, ImpossibleSettingsAreRefusedBeforeAnyRequest) {
  struct Case {
    const char* what;
    std::function<void(WmsStoreSettings&)> change;
  };
  const Case cases[] = {
      {"no width", [](WmsStoreSettings& s) { s.maxX = s.minX; }},
      {"upside down", [](WmsStoreSettings& s) { std::swap(s.minY, s.maxY); }},
      {"not a number", [](WmsStoreSettings& s) { s.maxX = std::nan(""); }},
      {"overlap of a whole tile", [](WmsStoreSettings& s) { s.overY = 500; }},
      {"negative overlap", [](WmsStoreSettings& s) { s.overX = -1; }},
      {"negative pixel", [](WmsStoreSettings& s) { s.minPixelSize = -1; }},
      {"tiles not whole units", [](WmsStoreSettings& s) { s.minPixelSize = 0.0123; }},
      {"too many tiles", [](WmsStoreSettings& s) { s.minPixelSize = 0.002; }},
      {"no name", [](WmsStoreSettings& s) { s.tileName.clear(); }},
      {"name leaving the directory", [](WmsStoreSettings& s) { s.tileName = "../up"; }},
  };
  // Each case changes one field of valid settings and must end with an error and an empty tile
  // list.
  for (const Case& c : cases) {
    WmsStoreSettings s = Rectangle3000x2000(QStringLiteral("/tmp"));
    c.change(s);
    const WmsStorePlan plan = PlanWmsStore(s, false);
    EXPECT_FALSE(plan.ok()) << c.what;
    EXPECT_TRUE(plan.tiles.empty()) << c.what;
  }
}

TEST(StoreWmsPlan, DescriptionReadsBackAsTheTileSet) {
  QTemporaryDir dir;
  WmsStoreSettings s = Rectangle3000x2000(dir.path());
  // The name has an ampersand and a non-ASCII letter, so both escaping and encoding are exercised.
  s.tileName = QStringLiteral("Mapa & ČR");
  s.overX = 10;
  const WmsStorePlan plan = PlanWmsStore(s, false);
  ASSERT_TRUE(plan.ok()) << plan.error.toStdString();
  const QByteArray xml = WmsStoreDescription(plan, s.tileName);
  ASSERT_TRUE(
      xml.startsWith("<?xml version=\"1.0\" encoding=\"Windows-1250\" standalone=\"yes\"?>"));
  EXPECT_TRUE(xml.contains("<name>Mapa &amp; \xC8R</name>"));  // escaped, Windows-1250

  auto layer = Create<TGis_VelmoTilesLayer>();
  // The layer reads the description straight from memory, with no file involved.
  layer->ReadDefinitionFrom(xml);
  ASSERT_EQ(layer->FError, 0);
  EXPECT_EQ(layer->FMapName, s.tileName);
  // The extension stored is "j", without the dot.
  EXPECT_EQ(layer->FExt, QStringLiteral("j"));
  ASSERT_EQ(layer->ElementsCount(), 3);
  for (int i = 0; i < 3; ++i) {
    TGis_VelmoTilesMatrix* level = layer->GetLevel(i);
    ASSERT_NE(level, nullptr);
    const WmsStoreLevel& l = plan.levels[static_cast<size_t>(i)];
    EXPECT_EQ(level->GetMatrix_ID(), l.id);
    EXPECT_EQ(level->MinX(), l.originX);
    EXPECT_EQ(level->MinY(), l.originY);
    EXPECT_EQ(level->FTileWidth, l.tileSize);
    EXPECT_EQ(level->FOverX, l.overX);
    EXPECT_EQ(level->FMatrixWidth, l.columns);
    EXPECT_EQ(level->FMatrixHeight, l.rows);
    // The tile layer names the files the store writes.
    EXPECT_EQ(layer->TileFileName(*level, 1, 0),
              layer->GetMapDir() + l.id + QStringLiteral("_1-0.j"));
  }
}

TEST(StoreWmsPlan, OnlyWholeImagesAreTiles) {
  const QByteArray jpeg = test::SolidImage(qRgb(10, 200, 30), "JPEG");
  const QByteArray png = test::SolidImage(qRgb(10, 200, 30), "PNG");
  // Only complete images pass. A truncated image, a server error document or an empty answer are
  // all rejected.
  EXPECT_TRUE(IsCompleteTile(jpeg));
  EXPECT_TRUE(IsCompleteTile(png));
  EXPECT_FALSE(IsCompleteTile(jpeg.left(jpeg.size() / 2)));
  EXPECT_FALSE(IsCompleteTile(png.left(png.size() - 1)));
  EXPECT_FALSE(IsCompleteTile("<?xml version=\"1.0\"?><ServiceExceptionReport/>"));
  EXPECT_FALSE(IsCompleteTile(QByteArray()));
}

// The installed client, breaking the store after a number of requests.
class BreakingClient final : public platform::HttpClient {
 public:
  // Forwards every request to the curl client and asks the tool to break after the after-th one.
  BreakingClient(TStoreWMStoTile* tool, int after) : tool_(tool), after_(after) {}
  platform::HttpResponse get(const platform::HttpRequest& request) override {
    platform::HttpResponse r = curl_.get(request);
    // The response of the breaking request is still returned, and the tool must drop it.
    if (++count_ == after_) tool_->SetBreak(true);
    return r;
  }

 private:
  platform::CurlHttpClient curl_;
  TStoreWMStoTile* tool_;
  int after_;
  int count_ = 0;
};

// Collects the bbox values of the GetMap requests logged from index from onward, for comparison as
// a set.
QSet<QString> BoxesAskedSince(qsizetype from, test::MapPeer::Variant variant) {
  const QStringList log = test::MapPeer::Requests(variant);
  QSet<QString> boxes;
  static const QRegularExpression bbox(QStringLiteral("bbox=([^&]*)"));
  for (qsizetype i = from; i < log.size(); ++i) {
    if (!log[i].contains(QStringLiteral("request=Getmap"))) continue;
    boxes.insert(bbox.match(log[i]).captured(1));
  }
  return boxes;
}

// Formats a tile's box with no decimals in the bbox order, to match the logged requests.
QString BoxOf(const WmsStoreTile& t) {
  return QStringLiteral("%1,%2,%3,%4")
      .arg(t.minX, 0, 'f', 0)
      .arg(t.minY, 0, 'f', 0)
      .arg(t.maxX, 0, 'f', 0)
      .arg(t.maxY, 0, 'f', 0);
}

// epsg 0 leaves the reference system to the layer's default.
Owned<Tgis_WMSLayer> PeerLayer(const QString& url, int32_t epsg) {
  auto layer = Create<Tgis_WMSLayer>(QStringLiteral("czgrid"));
  layer->FURL = url;
  layer->FVersion = QStringLiteral("1.3.0");
  layer->FLayers = QStringLiteral("czgrid");
  layer->FEPSG = epsg;
  return layer;
}

TEST(StoreWmsPeer, InterruptedStoreResumesWithOnlyTheMissingTilesAndDrawsAsOnline) {
  VELMO_NEED_MAP_PEER(url);
  QTemporaryDir store;
  const WmsStoreSettings settings = Rectangle3000x2000(store.path());
  const WmsStorePlan plan = PlanWmsStore(settings, false);
  ASSERT_EQ(plan.tiles.size(), 51u);
  // The default reference system: the peer takes 102067 as 5514.
  auto layer = PeerLayer(url, 0);
  // Set to a non-zero error beforehand so the test can see the store reset it.
  layer->FError = 99;

  auto tool = Create<TStoreWMStoTile>();
  tool->SetMinX(settings.minX);
  tool->SetMinY(settings.minY);
  tool->SetMaxX(settings.maxX);
  tool->SetMaxY(settings.maxY);
  tool->SetStoreDirectory(settings.storeDirectory);
  tool->SetTileName(settings.tileName);
  tool->SetInput(layer.get());
  // The 25th request triggers the break.
  tool->SetHttpClient(std::make_shared<BreakingClient>(tool.get(), 25));
  tool->DoIt();
  EXPECT_EQ(layer->FError, 0);
  EXPECT_EQ(tool->GetError(), TStoreWMStoTile::kBroken);
  // The answer that came while the break was asked for is not kept.
  EXPECT_EQ(tool->LastCounts().requested, 25);
  // 25 requests went out, but the answer to the last one was dropped, leaving 24 tiles stored.
  EXPECT_EQ(tool->LastCounts().stored, 24);
  const QDir dir(tool->OutputDirectory());
  ASSERT_TRUE(dir.exists(QStringLiteral("MapTiles.xml")));

  // What a crash or an older store may have left: a tile cut short and an
  // error document under a tile's name. Neither is trusted.
  const QString cut = dir.filePath(plan.tiles[3].fileName);
  const QString xml = dir.filePath(plan.tiles[5].fileName);
  {
    QFile f(cut);
    ASSERT_TRUE(f.open(QIODevice::ReadWrite));
    ASSERT_TRUE(f.resize(f.size() / 2));
  }
  test::WriteFile(xml, "<?xml version=\"1.0\"?><ServiceExceptionReport/>");
  QSet<QString> missing;
  for (const WmsStoreTile& t : plan.tiles) {
    if (!dir.exists(t.fileName) || dir.filePath(t.fileName) == cut ||
        dir.filePath(t.fileName) == xml)
      missing.insert(BoxOf(t));
  }
  // 27 tiles never fetched plus the 2 damaged ones: 29 to fetch again.
  EXPECT_EQ(missing.size(), 51 - 24 + 2);

  const qsizetype mark = test::MapPeer::Requests().size();
  tool->SetBreak(false);
  // nullptr goes back to the tool's own HTTP client.
  tool->SetHttpClient(nullptr);
  tool->DoIt();
  EXPECT_EQ(tool->GetError(), TStoreWMStoTile::kStored) << tool->ErrorText().toStdString();
  // Of the 24 files, only the 22 undamaged ones count as present.
  EXPECT_EQ(tool->LastCounts().present, 24 - 2);
  EXPECT_EQ(tool->LastCounts().requested, missing.size());
  // The resumed run asks the alias peer for exactly the missing and damaged boxes.
  EXPECT_EQ(BoxesAskedSince(mark, test::MapPeer::Variant::Alias), missing);
  for (const WmsStoreTile& t : plan.tiles)
    EXPECT_TRUE(dir.exists(t.fileName)) << t.fileName.toStdString();
  // No partial or temporary "*.j.*" files remain.
  EXPECT_TRUE(dir.entryList({QStringLiteral("*.j.*")}, QDir::Files).isEmpty());  // no leftovers

  // A third run asks for nothing.
  const qsizetype mark2 = test::MapPeer::Requests().size();
  tool->DoIt();
  // With every tile present, no request is made and the peer's log does not grow.
  EXPECT_EQ(tool->LastCounts().requested, 0);
  EXPECT_EQ(test::MapPeer::Requests().size(), mark2);

  // The stored set through the tile layer beside the same views drawn online.
  auto tiles = Create<TGis_VelmoTilesLayer>();
  tiles->SetMapDir(dir.path());
  tiles->SetReadDefinition(false);
  ASSERT_EQ(tiles->FError, 0);
  // The offline and online views are drawn at 1, 2 and 4 m per pixel over the same window.
  for (const double upp : {1.0, 2.0, 4.0}) {
    View offline(600, 400, -670900, -1118800, upp);
    auto ti = Create<TGis_VelmoTilesLayerInterpret>();
    ti->Reset(offline.device.get());
    ti->SetInput(tiles.get());
    ti->DoIt();
    View online(600, 400, -670900, -1118800, upp);
    auto wi = Create<Tgis_WMSLayerInterpret>();
    wi->SetStoreDirectory(store.path());
    wi->Reset(online.device.get());
    wi->SetInput(layer.get());
    wi->DoIt();
    ASSERT_EQ(layer->FError, 0);
    // Inside the stored rectangle only (the view may reach past it).
    const int width = std::min(600, static_cast<int>((settings.maxX + 100 - -670900) / upp));
    const int height = std::min(400, static_cast<int>((settings.maxY - -1118800) / upp));
    int64_t sum = 0;
    int64_t far = 0;
    int64_t pixels = 0;
    // Rows are taken from the bottom of the image up, covering the part of the view that lies
    // inside the stored area.
    for (int y = 400 - height; y < 400; ++y) {
      for (int x = 0; x < width; ++x) {
        const QRgb a = offline.Pixel(x, y);
        const QRgb b = online.Pixel(x, y);
        // A background pixel means a tile is missing.
        ASSERT_NE(a, View::kBackground) << "gap at " << x << "," << y << " at " << upp;
        // The largest channel difference is taken. Its mean must stay below 3, and fewer than 1%
        // of pixels may differ by more than 24.
        const int d = std::max({std::abs(qRed(a) - qRed(b)), std::abs(qGreen(a) - qGreen(b)),
                                std::abs(qBlue(a) - qBlue(b))});
        sum += d;
        far += d > 24 ? 1 : 0;
        ++pixels;
      }
    }
    const double mean = static_cast<double>(sum) / static_cast<double>(pixels);
    EXPECT_LT(mean, 3.0) << "at " << upp << " m per pixel";
    EXPECT_LT(static_cast<double>(far) / static_cast<double>(pixels), 0.01)
        << "at " << upp << " m per pixel";
  }
}

TEST(StoreWmsPeer, ServerWithoutTheDefaultSystemFailsTheStoreAndLeavesNoTile) {
  VELMO_NEED_PLAIN_MAP_PEER(url);
  QTemporaryDir store;
  auto layer = PeerLayer(url, 0);
  auto tool = Create<TStoreWMStoTile>();
  const WmsStoreSettings s = Rectangle3000x2000(store.path());
  tool->SetMinX(s.minX);
  tool->SetMinY(s.minY);
  tool->SetMaxX(s.maxX);
  tool->SetMaxY(s.maxY);
  tool->SetStoreDirectory(s.storeDirectory);
  tool->SetTileName(s.tileName);
  tool->SetInput(layer.get());
  tool->DoIt();
  // The peer without the default system answers the first request with something that is not an
  // image, so the store stops at once.
  EXPECT_EQ(tool->GetError(), TStoreWMStoTile::kNotImage);
  EXPECT_TRUE(tool->ErrorText().contains(QStringLiteral("102067")))
      << tool->ErrorText().toStdString();
  EXPECT_EQ(tool->LastCounts().requested, 1);
  EXPECT_EQ(TStoreWMStoTile::FailureMessage(layer->GetName()),
            QStringLiteral("Při ukládání wms czgriddošlo k chybě!"));
  const QDir dir(tool->OutputDirectory());
  // The description is written before the first request, so it is the only file left.
  EXPECT_EQ(dir.entryList(QDir::Files), QStringList{QStringLiteral("MapTiles.xml")});
}

// Receives the end of a store on the UI thread.
class TEndReceiver : public TOwnerEntity {
 public:
  // Records the text of each Done message, or "?" if it has none, and whether it arrived on the
  // application's main thread.
  void HandleMessage(TVelmoMessage& message, bool& handled) override {
    if (message.FMessage != tm::Done) return;
    handled = true;
    auto* text = dynamic_cast<TVelmoTextMessage*>(&message);
    ends.push_back(text != nullptr ? text->FMessageText : QStringLiteral("?"));
    onUiThread = QThread::currentThread() == QCoreApplication::instance()->thread();
  }
  std::vector<QString> ends;
  bool onUiThread = false;
};

TEST(StoreWmsThreads, WorkerReportsProgressAndItsEndToTheUiThread) {
  VELMO_NEED_MAP_PEER(url);
  VELMO_NEED_PLAIN_MAP_PEER(plainUrl);
  auto bus = std::make_shared<platform::QtMessageBus>();
  // A Qt bus carries the worker's messages to the main thread and is uninstalled again at the end.
  platform::setMessageBus(bus);
  {
    test::TProtocolMainTool main;
    std::vector<std::pair<int32_t, int32_t>> progress;  // (event, position)
    main.SetOn_Progress_Event([&](int32_t, int32_t event, const QString&, const QString&, int32_t,
                                  int32_t,
                                  int32_t position) { progress.emplace_back(event, position); });
    struct Case {
      QString url;
      bool ok;
    };
    for (const Case& c : {Case{url, true}, Case{plainUrl, false}}) {
      progress.clear();
      QTemporaryDir store;
      auto layer = PeerLayer(c.url, 0);
      auto receiver = Create<TEndReceiver>();
      WmsStoreSettings s = Rectangle3000x2000(store.path());
      // A width of 1500 is too narrow for P4: P2 needs 2 x 3 and P1 needs 4 x 5 tiles, 6 + 20 in
      // all.
      s.maxX = s.minX + 1500;  // P2 and P1: 6 + 20 tiles
      WmsStoreJob job(*layer, s, receiver.get());
      job.Start();
      const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(60);
      // Events are processed while waiting so that progress and the end message are delivered, for
      // up to 60 s.
      while (!job.Finished() && std::chrono::steady_clock::now() < until)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
      // If the deadline passed, the bus is shut down before waiting for the worker.
      if (!job.Finished()) bus->shutdown();
      job.Wait();
      // Delivers a Done message still queued after the worker ended.
      QCoreApplication::processEvents();
      ASSERT_EQ(receiver->ends.size(), 1u);
      EXPECT_TRUE(receiver->onUiThread);
      if (c.ok) {
        EXPECT_EQ(receiver->ends[0], QString());
        EXPECT_EQ(job.Tool().LastCounts().stored, 6 + 20);
        ASSERT_FALSE(progress.empty());
        EXPECT_EQ(progress.front().first, tm::ProgressStart);
        EXPECT_EQ(progress.back().first, tm::ProgressEnd);
        // The position reported just before ProgressEnd is the full count of 26 tiles.
        EXPECT_EQ(progress[progress.size() - 2].second, 26);
      } else {
        // A failed store reports the layer's failure text instead of an empty string.
        EXPECT_EQ(receiver->ends[0], TStoreWMStoTile::FailureMessage(QStringLiteral("czgrid")));
      }
    }
  }
  platform::setMessageBus(nullptr);
}

TEST(StoreWmsThreads, BreakStopsTheWorker) {
  VELMO_NEED_MAP_PEER(url);
  QTemporaryDir store;
  // 5514 is given explicitly, not left to the default.
  auto layer = PeerLayer(url, 5514);
  WmsStoreSettings s = Rectangle3000x2000(store.path());
  WmsStoreJob job(*layer, s, nullptr);
  job.Start();
  // The break comes right after Start, so the store must end broken and short of all 51 tiles.
  job.Break();
  job.Wait();
  EXPECT_EQ(job.Tool().GetError(), TStoreWMStoTile::kBroken);
  EXPECT_LT(job.Tool().LastCounts().stored, 51);
}

}  // namespace
}  // namespace velmo
