// Map server layers against a server that misbehaves: error statuses,
// exceptions in place of images, damaged, slow, endless and late answers,
// identifiers that try to leave the cache directory. None may crash the
// drawing, hang it beyond the time-out, report success, or leave a file
// outside the cache.

#include "mapservices/WmsLayer.h"

#include "LoopbackHttpServer.h"
#include "TileSetSupport.h"

#include <gtest/gtest.h>

#include <QDirIterator>
#include <QElapsedTimer>

namespace velmo {
namespace {

using test::HttpAnswer;
using test::View;

// A minimal WMTS capabilities document with one layer linked to set s, which has one matrix of 16
// by 12 tiles of 256 pixels; the scale denominator times the standard 0.00028 pixel size gives 5
// units per pixel, the scale of the views below. Both identifiers are HTML-escaped, so hostile
// ones still give well-formed XML.
QByteArray Capabilities(const QString& matrixId, const QString& layer) {
  return QStringLiteral(
             "<?xml version=\"1.0\"?><Capabilities xmlns=\"http://www.opengis.net/wmts/1.0\" "
             "xmlns:ows=\"http://www.opengis.net/ows/1.1\" version=\"1.0.0\"><Contents>"
             "<Layer><ows:Identifier>%2</ows:Identifier><TileMatrixSetLink><TileMatrixSet>s"
             "</TileMatrixSet></TileMatrixSetLink></Layer>"
             "<TileMatrixSet><ows:Identifier>s</ows:Identifier><ows:SupportedCRS>EPSG:5514"
             "</ows:SupportedCRS><TileMatrix><ows:Identifier>%1</ows:Identifier>"
             "<ScaleDenominator>17857.142857142855</ScaleDenominator>"
             "<TopLeftCorner>-680000 -1110000</TopLeftCorner><TileWidth>256</TileWidth>"
             "<TileHeight>256</TileHeight><MatrixWidth>16</MatrixWidth>"
             "<MatrixHeight>12</MatrixHeight></TileMatrix></TileMatrixSet></Contents>"
             "</Capabilities>")
      .arg(matrixId.toHtmlEscaped(), layer.toHtmlEscaped())
      .toUtf8();
}

// 256 pixels square, the tile size the capabilities declare.
QByteArray GoodPng() {
  return test::SolidImage(qRgb(200, 100, 50), "PNG", 256);
}

// Every file under the root, relative to it.
QStringList FilesUnder(const QString& root) {
  // Hidden files are listed too, and the paths are relative to the root so the prefix checks below
  // compare against fixed texts.
  QStringList files;
  QDirIterator it(root, QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
  while (it.hasNext()) files.append(QDir(root).relativeFilePath(it.next()));
  return files;
}

// The expected FError for each protocol, 0 meaning no error; tilesKept is compared only for WMTS.
struct Fault {
  const char* what;
  HttpAnswer answer;
  int32_t wmtsError;
  int32_t wmsError;
  int tilesKept;  // cache files written by the WMTS drawing
};

TEST(WmsFaultThreads, MisbehavingServersGiveErrorsWithinTheTimeOut) {
  const QByteArray png = GoodPng();
  constexpr int kTimeoutMs = 1000;
  HttpAnswer slow{200, "image/png", png, 0, 40, false, false};
  HttpAnswer endless{200, "image/png", png, 0, 0, true, false};
  HttpAnswer late{200, "image/png", png, 4000, 0, false, false};
  // The view of 400 by 300 pixels at 5 units spans x -671000..-669000 and y -1119000..-1117500;
  // with tiles of 1280 units from the corner (-680000, -1110000), read as x then y, that is
  // columns 7..8 and rows 5..7, the six tiles the good case keeps. The 500 status is expected to
  // give no WMTS error code.
  const Fault faults[] = {
      {"status 500", {500, "text/plain", "internal error"}, 0, Tgis_WMSLayer::kMapRequestFailed, 0},
      {"XML exception with 200",
       {200, "application/vnd.ogc.se_xml",
        "<?xml version=\"1.0\"?><ServiceExceptionReport><ServiceException code=\"InvalidSRS\"/>"
        "</ServiceExceptionReport>"},
       Tgis_WMSLayer::kTileNotImage,
       Tgis_WMSLayer::kMapNotImage,
       0},
      {"<?wms body",
       {200, "image/png", "<?wms error?>"},
       Tgis_WMSLayer::kTileNotImage,
       Tgis_WMSLayer::kMapNotImage,
       0},
      {"half an image",
       {200, "image/png", png.left(png.size() / 2)},
       Tgis_WMSLayer::kTileNotImage,
       Tgis_WMSLayer::kMapNotImage,
       0},
      {"connection closed early",
       {200, "image/png", png.left(100), 0, 0, false, true},
       Tgis_WMSLayer::kTileTransferFailed,
       Tgis_WMSLayer::kMapRequestFailed,
       0},
      {"slow drip", slow, Tgis_WMSLayer::kTileTransferFailed, Tgis_WMSLayer::kMapRequestFailed, 0},
      {"endless body", endless, Tgis_WMSLayer::kTileTransferFailed,
       Tgis_WMSLayer::kMapRequestFailed, 0},
      {"answer after the time-out", late, Tgis_WMSLayer::kTileTransferFailed,
       Tgis_WMSLayer::kMapRequestFailed, 0},
      {"good tiles", {200, "image/png", png}, 0, 0, 6},
  };
  // Each fault runs under both protocols, each time with its own server, temporary directory and
  // interpreter, so no cached tile carries over from one run to the next.
  for (const Fault& f : faults) {
    for (const bool wmts : {true, false}) {
      // Capabilities requests always get the good document, so only tile and map requests meet the
      // fault.
      test::LoopbackHttpServer server([&](const QByteArray& target) {
        if (target.contains("GetCapabilities")) {
          return HttpAnswer{200, "application/xml", Capabilities(QStringLiteral("04"), "l")};
        }
        return f.answer;
      });
      QTemporaryDir root;
      const QString store = root.filePath(QStringLiteral("store"));
      QDir().mkpath(store);
      auto layer = Create<Tgis_WMSLayer>(QStringLiteral("fault"));
      layer->FURL = QString::fromLatin1(server.Url());
      layer->FWMTS = wmts;
      layer->FLayer = QStringLiteral("l");
      // FLayer names the layer in tile requests and FLayers in map requests, so setting both lets
      // one layer serve either protocol.
      layer->FLayers = QStringLiteral("l");
      layer->FPNG = true;
      layer->FVersion = wmts ? QStringLiteral("1.0.0") : QStringLiteral("1.3.0");
      layer->FEPSG = 5514;
      View view(400, 300, -671000, -1119000, 5.0);
      auto interpret = Create<Tgis_WMSLayerInterpret>();
      interpret->SetStoreDirectory(store);
      interpret->SetTimeoutMs(kTimeoutMs);
      interpret->Reset(view.device.get());
      interpret->SetInput(layer.get());
      QElapsedTimer clock;
      clock.start();
      interpret->DoIt();
      // Only DoIt is timed, so server start-up and layer setup do not count toward the bound.
      const qint64 ms = clock.elapsed();
      const std::string what = std::string(f.what) + (wmts ? " (WMTS)" : " (WMS)");
      EXPECT_EQ(layer->FError, wmts ? f.wmtsError : f.wmsError) << what;
      // One request at most runs into the time-out; the drawing ends there.
      EXPECT_LT(ms, kTimeoutMs + 1500) << what;
      // Whatever the fault, files may appear only in the directory named after the layer, under
      // wmsoffline in the store.
      const QStringList files = FilesUnder(root.path());
      for (const QString& file : files) {
        EXPECT_TRUE(file.startsWith(QStringLiteral("store/wmsoffline/fault/")))
            << what << file.toStdString();
      }
      if (wmts) {
        // A failing answer must leave no file behind; the good case keeps one file per drawn tile,
        // six.
        EXPECT_EQ(files.size(), f.tilesKept) << what;
      }
    }
  }
}

// The server supplies hostile matrix and layer identifiers and the layer itself has a hostile
// name; the store sits two levels deep in the temporary root, so a path that climbed one or two
// levels would still land inside the root, where FilesUnder sees it and the prefix check fails.
TEST(WmsFaultThreads, IdentifiersFromTheServerNeverLeaveTheCache) {
  const QByteArray png = GoodPng();
  const std::pair<const char*, const char*> ids[] = {
      {"../../../evil", "../../x"},
      {"..\\..\\evil", "a/b\\c:d"},
      {"..", "."},
      {"/etc/passwd", "C:\\Windows"},
  };
  for (const auto& [matrixText, layerText] : ids) {
    // Named copies: clang 14 cannot capture structured bindings in a lambda.
    const QString matrixId = QString::fromUtf8(matrixText);
    const QString layerId = QString::fromUtf8(layerText);
    test::LoopbackHttpServer server([&](const QByteArray& target) {
      if (target.contains("GetCapabilities")) {
        return HttpAnswer{200, "application/xml", Capabilities(matrixId, layerId)};
      }
      return HttpAnswer{200, "image/png", png};
    });
    QTemporaryDir root;
    const QString store = root.filePath(QStringLiteral("a/b/store"));
    QDir().mkpath(store);
    auto layer = Create<Tgis_WMSLayer>(QStringLiteral("../../up"));
    layer->FURL = QString::fromLatin1(server.Url());
    layer->FWMTS = true;
    layer->FLayer = layerId;
    layer->FPNG = true;
    layer->FVersion = QStringLiteral("1.0.0");
    View view(400, 300, -671000, -1119000, 5.0);
    // The short and long store modes give different file endings, .p against .png as TileFileName
    // shows, so the two runs together must leave twelve distinct files.
    for (const bool shortStore : {true, false}) {
      auto interpret = Create<Tgis_WMSLayerInterpret>();
      interpret->SetStoreDirectory(store);
      interpret->SetShortStore(shortStore);
      interpret->SetTimeoutMs(5000);
      interpret->Reset(view.device.get());
      interpret->SetInput(layer.get());
      interpret->DoIt();
      // Hostile identifiers must not stop the drawing: all six tiles of the view are expected.
      EXPECT_EQ(layer->FError, 0) << matrixText;
      EXPECT_EQ(interpret->LastCounts().drawn, 6) << matrixText;
    }
    const QStringList files = FilesUnder(root.path());
    EXPECT_EQ(files.size(), 12) << matrixText;
    for (const QString& file : files) {
      EXPECT_TRUE(file.startsWith(QStringLiteral("a/b/store/wmsoffline/"))) << file.toStdString();
    }
    // The server was asked for exactly the identifiers it gave.
    const QByteArray encoded = EncodeQueryValue(matrixId);
    bool asked = false;
    for (const QByteArray& t : server.Targets())
      asked |= t.contains("&TileMatrix=" + encoded + '&');
    EXPECT_TRUE(asked) << matrixText;
  }
}

// The answer comes after 5000 ms while the time-out is 20000 ms, so only the break can end the
// wait within 1500 ms.
TEST(WmsFaultThreads, ABreakStopsARequestThatWaits) {
  test::LoopbackHttpServer server([](const QByteArray&) {
    return HttpAnswer{200, "image/png", GoodPng(), 5000};
  });
  auto layer = Create<Tgis_WMSLayer>(QStringLiteral("slow"));
  layer->FURL = QString::fromLatin1(server.Url());
  layer->FVersion = QStringLiteral("1.3.0");
  layer->FEPSG = 5514;
  View view(400, 300, -671000, -1119000, 5.0);
  auto interpret = Create<Tgis_WMSLayerInterpret>();
  interpret->SetTimeoutMs(20000);
  interpret->Reset(view.device.get());
  interpret->SetInput(layer.get());
  QElapsedTimer clock;
  clock.start();
  // The user taps "stop" while the request waits.
  int pumped = 0;
  test::PumpScope pump([&] {
    // The first pump call returns at once; any later call made after 100 ms sets the break.
    if (++pumped == 1) return;
    if (clock.elapsed() > 100) interpret->SetBreak(true);
  });
  interpret->DoIt();
  EXPECT_LT(clock.elapsed(), 1500);
  // A break ends the drawing without an error code, and the counts mark it as broken.
  EXPECT_TRUE(interpret->LastCounts().broken);
  EXPECT_EQ(layer->FError, 0);
  EXPECT_GT(pumped, 5);  // the user interface ran while the request waited
}

// Events let through while a tile request waits may free the layer (a
// project closed meanwhile): the walk ends at the next check, touching
// nothing of it.
TEST(WmsFaultThreads, ALayerFreedWhileItsTileLoadsEndsTheWalk) {
  // Tile and map answers are delayed by 30 ms, so the pump runs while each request waits.
  test::LoopbackHttpServer server([](const QByteArray& target) {
    if (target.contains("GetCapabilities")) {
      return HttpAnswer{200, "application/xml", Capabilities(QStringLiteral("04"), "l")};
    }
    return HttpAnswer{200, "image/png", GoodPng(), 30};
  });
  QTemporaryDir store;
  for (const bool wmts : {true, false}) {
    auto layer = Create<Tgis_WMSLayer>(QStringLiteral("freed"));
    layer->FURL = QString::fromLatin1(server.Url());
    layer->FWMTS = wmts;
    layer->FLayer = QStringLiteral("l");
    layer->FLayers = QStringLiteral("l");
    layer->FPNG = true;
    layer->FVersion = QStringLiteral("1.3.0");
    layer->FEPSG = 5514;
    View view(400, 300, -671000, -1119000, 5.0);
    auto interpret = Create<Tgis_WMSLayerInterpret>();
    interpret->SetStoreDirectory(store.path());
    interpret->SetMaxTiles(100);
    interpret->Reset(view.device.get());
    interpret->SetInput(layer.get());
    int pumped = 0;
    test::PumpScope pump([&] {
      // The third pump call destroys the layer while the interpreter still holds the raw pointer
      // it was given; the walk is then expected to stop, leave the interpreter idle and send at
      // most two requests.
      if (++pumped == 3) layer.reset();
    });
    interpret->DoIt();
    EXPECT_EQ(layer, nullptr);
    EXPECT_FALSE(interpret->GetBusy());
    EXPECT_LE(interpret->LastCounts().requests, 2) << (wmts ? "WMTS" : "WMS");
  }
}

}  // namespace
}  // namespace velmo
