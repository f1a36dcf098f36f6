// Map server layers without a network: the requests byte for byte, the
// splitting of a screen into map requests, capabilities documents and the
// names of cached tiles.

#include "mapservices/WmsLayer.h"

#include "framework/ValueLists.h"

#include "TileSetSupport.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QUrlQuery>

namespace velmo {
namespace {

using test::View;

// Only the URL and the name are set; each test fills in the fields it checks.
Owned<Tgis_WMSLayer> Layer(const char* url = "http://127.0.0.1:8080/service") {
  auto layer = Create<Tgis_WMSLayer>(QStringLiteral("podklad"));
  layer->FURL = QString::fromUtf8(url);
  return layer;
}

TEST(WmsRequests, GetMapByteForByte) {
  struct Case {
    const char* version;
    int32_t epsg;
    bool png;
    const char* pngFormat;
    bool transparent;
    const char* layers;
    const char* want;
  };
  // Rules the cases expect: version 1.3.0 sends crs and every other version srs; an EPSG of 0 or
  // below sends EPSG:102067; a non-empty PNG format replaces image/png and is percent-encoded;
  // transparency adds TRANSPARENT and BGCOLOR; layer names are percent-encoded; the box keeps its
  // half unit while whole numbers print without decimals.
  const Case cases[] = {
      {"1.3.0", 5514, false, "", false, "czgrid",
       "http://127.0.0.1:8080/service?service=wms&version=1.3.0&request=Getmap&layers=czgrid"
       "&styles=&crs=EPSG:5514&bbox=-669550,-1117850.5,-669450,-1117750&width=20&height=10"
       "&format=image/jpeg"},
      {"1.1.1", 0, true, "", false, "a,b",
       "http://127.0.0.1:8080/service?service=wms&version=1.1.1&request=Getmap&layers=a,b"
       "&styles=&srs=EPSG:102067&bbox=-669550,-1117850.5,-669450,-1117750&width=20&height=10"
       "&format=image/png"},
      {"", -5, true, "image/png; mode=8bit", true, "x",
       "http://127.0.0.1:8080/service?service=wms&version=&request=Getmap&layers=x"
       "&styles=&srs=EPSG:102067&bbox=-669550,-1117850.5,-669450,-1117750&width=20&height=10"
       "&format=image/png;%20mode%3D8bit&TRANSPARENT=true&BGCOLOR=0xFFFEFF"},
      // A third character that is no digit counts as 1.
      {"1.x", 5514, false, "", false, "ortofoto & mapa#1",
       "http://127.0.0.1:8080/service?service=wms&version=1.x&request=Getmap"
       "&layers=ortofoto%20%26%20mapa%231&styles=&srs=EPSG:5514"
       "&bbox=-669550,-1117850.5,-669450,-1117750&width=20&height=10&format=image/jpeg"},
      {"2.0", 5514, false, "", false, "l",
       "http://127.0.0.1:8080/service?service=wms&version=2.0&request=Getmap&layers=l&styles="
       "&srs=EPSG:5514&bbox=-669550,-1117850.5,-669450,-1117750&width=20&height=10"
       "&format=image/jpeg"},
  };
  for (const Case& c : cases) {
    auto layer = Layer();
    layer->FVersion = QString::fromUtf8(c.version);
    layer->FEPSG = c.epsg;
    layer->FPNG = c.png;
    layer->FPNGFormat = QString::fromUtf8(c.pngFormat);
    layer->FTransparent = c.transparent;
    layer->FLayers = QString::fromUtf8(c.layers);
    // The arguments are the box corners in model units followed by the image width and height in
    // pixels, as the bbox, width and height of the wanted texts show.
    EXPECT_EQ(QString::fromUtf8(layer->GetMapUrl(-669550, -1117850.5, -669450, -1117750, 20, 10)),
              QString::fromUtf8(c.want));
  }
}

TEST(WmsRequests, GetTileAndCapabilitiesByteForByte) {
  auto layer = Layer();
  layer->FVersion = QStringLiteral("1.0.0");
  layer->FLayer = QStringLiteral("czgrid");
  layer->FPNG = true;
  // The third argument goes to TileRow and the fourth to TileCol.
  EXPECT_EQ(layer->GetTileUrl(QStringLiteral("sjtsk"), QStringLiteral("04"), 6, 8),
            QByteArray("http://127.0.0.1:8080/service?service=WMTS&request=GetTile&version=1.0.0"
                       "&layer=czgrid&style=default&format=image/png&TileMatrixSet=sjtsk"
                       "&TileMatrix=04&TileRow=6&TileCol=8"));
  layer->FPNG = false;
  layer->FLayer = QStringLiteral("a&b");
  // The layer is percent-encoded, while the set and matrix identifiers keep their colon, dots and
  // slash; with FPNG false the format is image/jpeg.
  EXPECT_EQ(layer->GetTileUrl(QStringLiteral("EPSG:5514"), QStringLiteral("../5"), 0, 12),
            QByteArray("http://127.0.0.1:8080/service?service=WMTS&request=GetTile&version=1.0.0"
                       "&layer=a%26b&style=default&format=image/jpeg&TileMatrixSet=EPSG:5514"
                       "&TileMatrix=../5&TileRow=0&TileCol=12"));
  EXPECT_EQ(layer->CapabilitiesUrl(),
            QByteArray("http://127.0.0.1:8080/service?service=WMTS&version=1.0.0"
                       "&request=GetCapabilities"));
}

// Answers every map request with an image of the size asked, in one colour
// per request, and keeps the requests.
class FakeServer final : public platform::HttpClient {
 public:
  // Reads width and height from the query and answers with a PNG of exactly that size, so every
  // piece the splitting asks for can be drawn.
  platform::HttpResponse get(const platform::HttpRequest& request) override {
    urls.push_back(request.url);
    const QUrlQuery query(QUrl::fromEncoded(request.url).query());
    const int w = query.queryItemValue(QStringLiteral("width")).toInt();
    const int h = query.queryItemValue(QStringLiteral("height")).toInt();
    platform::HttpResponse response;
    response.outcome = platform::HttpResponse::Outcome::Done;
    response.status = 200;
    QImage image(w, h, QImage::Format_RGB32);
    // The red channel grows by 10 with each request, so each piece gets its own colour.
    image.fill(qRgb(10 * static_cast<int>(urls.size()), 100, 200));
    QBuffer buffer(&response.body);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return response;
  }
  std::vector<QByteArray> urls;
};

TEST(WmsDrawing, ScreenSplitIntoRequestsNoLargerThanTheLimits) {
  struct Case {
    int width, height, maxWidth, maxHeight;
    int columns, rows;
  };
  // Each expected count is the smallest power of two whose share fits the limit, which is 1000
  // when none is set: 2500 / 2 = 1250 is too wide and 2500 / 4 = 625 fits; 801 / 2 = 400.5 exceeds
  // 400, so 4 columns; 1201 / 4 = 300.25 exceeds 300, so 8 rows.
  const Case cases[] = {
      {2500, 800, 0, 0, 4, 1},      // 625 pixels each
      {1000, 1000, 0, 0, 1, 1},     // exactly the limit
      {801, 1201, 400, 300, 4, 8},  // odd sizes: the last piece is cut
  };
  for (const Case& c : cases) {
    View view(c.width, c.height, -670000, -1118000, 5.0);
    auto layer = Layer();
    layer->FVersion = QStringLiteral("1.3.0");
    layer->FEPSG = 5514;
    layer->FPNG = true;
    layer->FMaxWidth = c.maxWidth;
    layer->FMaxHeight = c.maxHeight;
    auto server = std::make_shared<FakeServer>();
    auto interpret = Create<Tgis_WMSLayerInterpret>();
    interpret->SetHttpClient(server);
    interpret->Reset(view.device.get());
    interpret->SetInput(layer.get());
    interpret->DoIt();
    EXPECT_EQ(layer->FError, 0);
    ASSERT_EQ(server->urls.size(), static_cast<size_t>(c.columns * c.rows)) << c.width;
    // Pieces cover the screen without gaps: every pixel is painted, and
    // the model rectangles of neighbouring pieces meet.
    int64_t area = 0;
    double minX = 1e300, maxX = -1e300;
    for (const QByteArray& url : server->urls) {
      const QUrlQuery q(QUrl::fromEncoded(url).query());
      const int w = q.queryItemValue(QStringLiteral("width")).toInt();
      const int h = q.queryItemValue(QStringLiteral("height")).toInt();
      // No piece may be larger than the layer's limit, or than 1000 pixels when the limit is 0.
      EXPECT_LE(w, c.maxWidth > 0 ? c.maxWidth : 1000);
      EXPECT_LE(h, c.maxHeight > 0 ? c.maxHeight : 1000);
      area += int64_t{w} * h;
      const QStringList box = q.queryItemValue(QStringLiteral("bbox")).split(u',');
      ASSERT_EQ(box.size(), 4);
      minX = std::min(minX, box[0].toDouble());
      maxX = std::max(maxX, box[2].toDouble());
      EXPECT_NEAR((box[2].toDouble() - box[0].toDouble()) / w, 5.0, 1e-6);
      EXPECT_NEAR((box[3].toDouble() - box[1].toDouble()) / h, 5.0, 1e-6);
    }
    // The summed pixel area equals the screen's area, and the outermost x edges match the screen's
    // edges at 5 units per pixel.
    EXPECT_EQ(area, int64_t{c.width} * c.height);
    EXPECT_NEAR(minX, -670000, 1e-6);
    EXPECT_NEAR(maxX, -670000 + 5.0 * c.width, 1e-6);
    // Both the top-left and the bottom-right pixel are painted, so the pieces reach both opposite
    // corners of the screen.
    EXPECT_NE(view.Pixel(c.width - 1, c.height - 1), View::kBackground);
    EXPECT_NE(view.Pixel(0, 0), View::kBackground);
  }
}

// EXPECT_TRUE is used rather than ASSERT_TRUE because gtest's fatal assertions compile only in
// functions that return void; a file that failed to open reads as an empty document.
Owned<Tgis_WMSLayer> FromFixture(const QString& layerName, bool matrixOnly) {
  QFile file(QStringLiteral(VELMO_TEST_DATA "/mapservices/wmts_capabilities.xml"));
  EXPECT_TRUE(file.open(QIODevice::ReadOnly));
  auto layer = Layer();
  layer->FWMTS = true;
  layer->FLayer = layerName;
  layer->FLoadTileMatrixOnly = matrixOnly;
  layer->ReadCapabilities(file.readAll());
  return layer;
}

TEST(WmtsCapabilities, DocumentReadIntoSetsLinksAndLimits) {
  auto layer = FromFixture(QStringLiteral("orto"), false);
  EXPECT_EQ(layer->FError, 0);
  EXPECT_EQ(layer->FVersion, QStringLiteral("1.0.0"));
  EXPECT_EQ(layer->FComment, QStringLiteral("Ortofoto [?]"));
  EXPECT_EQ(layer->FEPSG, 5514);
  auto* sets = dynamic_cast<TEntity*>(layer->FindElementName(QStringLiteral("_TileMatrixSetList")));
  ASSERT_NE(sets, nullptr);
  ASSERT_EQ(sets->ElementsCount(), 1);  // the mercator set is not in the national grid
  auto* set = dynamic_cast<TGis_VelmoTilesMatrixSet*>(sets->Get(0));
  ASSERT_NE(set, nullptr);
  EXPECT_EQ(set->GetName(), QStringLiteral("jtsk"));
  auto* m = set->GetTileMatrix(0);
  ASSERT_NE(m, nullptr);
  EXPECT_EQ(m->GetMatrix_ID(), QStringLiteral("1"));
  EXPECT_DOUBLE_EQ(m->MinX(), -925000.5);  // decimal comma read tolerantly
  EXPECT_DOUBLE_EQ(m->MaxY(), -920000);
  // 10 columns of 256 pixels at scale denominator 10000 with a 0.00028 pixel size span 10 × 256 ×
  // 10000 × 0.00028 = 7168 units east of MinX.
  EXPECT_DOUBLE_EQ(m->MaxX(), -925000.5 + 10 * 256 * 10000 * 0.00028);
  EXPECT_EQ(m->FMatrixHeight, 0);  // unreadable
  // Without a readable height the matrix has no depth, so MinY equals MaxY.
  EXPECT_DOUBLE_EQ(m->MinY(), -920000);
  EXPECT_FALSE(m->Problem().isEmpty());  // a matrix without rows is never walked

  auto* names =
      dynamic_cast<TStringListElement*>(layer->FindElementName(QStringLiteral("_Layers")));
  ASSERT_NE(names, nullptr);
  ASSERT_EQ(names->ElementsCount(), 2);
  // The name joins the identifier and the title with ~~; the string holds the title alone.
  EXPECT_EQ(names->GetNameAtIndex(0), QStringLiteral("orto~~Ortofoto ČR"));
  EXPECT_EQ(names->GetString(0), QStringLiteral("Ortofoto ČR"));
  auto* list = dynamic_cast<TEntity*>(layer->FindElementName(QStringLiteral("_LayersList")));
  ASSERT_NE(list, nullptr);
  auto* orto = dynamic_cast<TEntity*>(list->FindElementName(QStringLiteral("orto")));
  auto* merc = dynamic_cast<TEntity*>(list->FindElementName(QStringLiteral("merc")));
  ASSERT_NE(orto, nullptr);
  ASSERT_NE(merc, nullptr);
  EXPECT_EQ(merc->ElementsCount(), 0);  // its only link named a set not kept
  ASSERT_EQ(orto->ElementsCount(), 1);
  auto* link = dynamic_cast<TGis_VelmoTilesMatrixSetLink*>(orto->Get(0));
  ASSERT_NE(link, nullptr);
  EXPECT_EQ(link->GetMatrixSet(), set);
  ASSERT_NE(link->GetLimits(), nullptr);
  EXPECT_EQ(link->GetLimits()->GetName(), QStringLiteral("Limits - jtsk"));
  TGis_VelmoTilesMatrixLimits* limits = link->GetLimits()->GetTileMatrixLimits(0);
  ASSERT_NE(limits, nullptr);
  EXPECT_EQ(limits->GetName(), QStringLiteral("1"));
  EXPECT_EQ(limits->FMinTileRow, 2);
  EXPECT_EQ(limits->FMaxTileRow, 5);
  EXPECT_EQ(limits->FMinTileCol, 3);
  EXPECT_EQ(limits->FMaxTileCol, 0);

  // Read again: the lists are replaced, not appended to.
  QFile again(QStringLiteral(VELMO_TEST_DATA "/mapservices/wmts_capabilities.xml"));
  ASSERT_TRUE(again.open(QIODevice::ReadOnly));
  layer->ReadCapabilities(again.readAll());
  EXPECT_EQ(sets->ElementsCount(), 1);
  EXPECT_EQ(names->ElementsCount(), 2);
  EXPECT_EQ(list->ElementsCount(), 2);
}

TEST(WmtsCapabilities, ErrorsAndTheLinkForDrawing) {
  auto orto = FromFixture(QStringLiteral("orto"), true);
  EXPECT_EQ(orto->FError, 0);
  // With FLoadTileMatrixOnly set, only what drawing needs is read: the link to jtsk, but no layer
  // names and no comment.
  ASSERT_NE(orto->GetTileMatrixSetLink(), nullptr);
  EXPECT_EQ(orto->GetTileMatrixSetLink()->GetName(), QStringLiteral("jtsk"));
  EXPECT_EQ(orto->FindElementName(QStringLiteral("_Layers")), nullptr);
  EXPECT_TRUE(orto->FComment.isEmpty());

  // A layer whose only set was dropped counts as not offered, the same as a layer that is absent.
  EXPECT_EQ(FromFixture(QStringLiteral("merc"), true)->FError, Tgis_WMSLayer::kLayerNotOffered);
  EXPECT_EQ(FromFixture(QStringLiteral("none"), true)->FError, Tgis_WMSLayer::kLayerNotOffered);

  // Truncated and binary bodies are not XML; well-formed XML that is no capabilities document gets
  // its own code; a WMS 1.1.1 capabilities root reads without error.
  const std::pair<const char*, int32_t> bodies[] = {
      {"", Tgis_WMSLayer::kCapabilitiesNotXml},
      {"<Capabilities><Contents>", Tgis_WMSLayer::kCapabilitiesNotXml},
      {"\x89PNG\r\n\x1a\n", Tgis_WMSLayer::kCapabilitiesNotXml},
      {"<?xml version=\"1.0\"?><ExceptionReport/>", Tgis_WMSLayer::kNotCapabilities},
      {"<WMT_MS_Capabilities version=\"1.1.1\"/>", 0},
  };
  for (const auto& [body, code] : bodies) {
    auto layer = Layer();
    layer->ReadCapabilities(QByteArray(body));
    EXPECT_EQ(layer->FError, code) << body;
  }
  auto layer = Layer();
  platform::HttpResponse failed;
  failed.outcome = platform::HttpResponse::Outcome::Done;
  failed.status = 404;
  failed.body = "<Capabilities/>";
  // A 404 status fails the request even though its body is well-formed XML.
  layer->ApplyCapabilities(failed);
  EXPECT_EQ(layer->FError, Tgis_WMSLayer::kCapabilitiesRequestFailed);
}

TEST(WmtsCache, FileNamesStayInTheirDirectory) {
  // The last two flags choose the ending: png and short give .p, png alone .png, short alone .j,
  // neither .jpg.
  EXPECT_EQ(Tgis_WMSLayerInterpret::TileFileName(QStringLiteral("5"), 3, 7, true, true),
            QStringLiteral("5-3-7.p"));
  EXPECT_EQ(Tgis_WMSLayerInterpret::TileFileName(QStringLiteral("04"), 8, 6, true, false),
            QStringLiteral("04-8-6.png"));
  EXPECT_EQ(Tgis_WMSLayerInterpret::TileFileName(QStringLiteral("04"), 8, 6, false, true),
            QStringLiteral("04-8-6.j"));
  EXPECT_EQ(Tgis_WMSLayerInterpret::TileFileName(QStringLiteral("04"), 8, 6, false, false),
            QStringLiteral("04-8-6.jpg"));
  const QString hostile[] = {QStringLiteral(".."),        QStringLiteral("."),
                             QStringLiteral("../../etc"), QStringLiteral("a\\..\\b"),
                             QStringLiteral("C:x"),       QStringLiteral("x\ny"),
                             QStringLiteral(""),          QStringLiteral("name."),
                             QString(500, u'a'),          QStringLiteral("%2E%2E")};
  QStringList seen;
  // Each hostile text must map to a safe part of at most 120 characters that no other text maps
  // to, so %2E%2E and .. must stay apart.
  for (const QString& text : hostile) {
    const QString part = SafeFileNamePart(text);
    EXPECT_TRUE(IsSafeTileNamePart(part)) << part.toStdString();
    EXPECT_LE(part.size(), 120);
    EXPECT_FALSE(seen.contains(part)) << part.toStdString();  // no two texts share a name
    seen.append(part);
  }
  EXPECT_EQ(SafeFileNamePart(QStringLiteral("04")), QStringLiteral("04"));
  // Plain names pass unchanged, while a colon becomes %3A.
  EXPECT_EQ(SafeFileNamePart(QStringLiteral("EPSG:5514:3")), QStringLiteral("EPSG%3A5514%3A3"));

  QTemporaryDir dir;
  auto interpret = Create<Tgis_WMSLayerInterpret>();
  interpret->SetStoreDirectory(dir.path());
  // The URL, the layer name and the layer identifier all carry path steps; after cleanPath
  // resolves the .. steps, the tile directory must still lie under wmsoffline in the store, in
  // both store modes.
  auto layer = Layer("http://a/../b");
  layer->SetName(QStringLiteral(".."));
  layer->FLayer = QStringLiteral("../../x");
  for (bool shortStore : {true, false}) {
    interpret->SetShortStore(shortStore);
    const QString tiles = QDir::cleanPath(interpret->TileDirectory(*layer));
    EXPECT_TRUE(tiles.startsWith(QDir(dir.path()).filePath(QStringLiteral("wmsoffline/"))))
        << tiles.toStdString();
  }
}

}  // namespace
}  // namespace velmo
