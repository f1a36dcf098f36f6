// How long a redraw of a map-server layer holds the user-interface thread
// without letting it run its events, with a server on loopback that answers
// at once and one that answers after 50 ms (a mobile network's round trip).
//
// The drawing is synchronous: requests run on the UI thread inside the
// drawing walk. The counters say, per redraw:
//   - block_max_ms: the longest stretch without an event-pump call (what
//     the user feels as a frozen screen; the goal is at most 100 ms);
//   - redraw_ms: the whole redraw;
//   - requests: HTTP requests made.
// Two ways of pumping are measured side by side:
//   - between/...: events run only between requests (after each piece or
//     tile), so a request blocks for its whole round trip;
//   - waiting/...: events also run every 10 ms while a request waits for
//     the network (the HTTP client's wait hook).
// The reference, decode_draw, is the floor of any redraw step: decoding
// one tile of the same bytes and drawing it with plain QPainter.
//
// The layer: WMTS with 256 x 256 JPEG tiles at 5 m per pixel, and WMS with
// the default 1000-pixel limit; the view is 1280 x 800 pixels (24 tiles
// and the capabilities, or 2 map pieces), every redraw with an empty tile cache.

#include "mapservices/Registration.h"
#include "mapservices/WmsLayer.h"

#include "platform/QPainterCanvas.h"
#include "platform/Services.h"

#include "LoopbackHttpServer.h"

#include <benchmark/benchmark.h>

#include <QBuffer>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QImage>
#include <QPainter>
#include <QTemporaryDir>

#include <algorithm>
#include <atomic>

namespace {

using velmo::Create;
using velmo::test::HttpAnswer;

QByteArray Jpeg(int w, int h) {
  QImage image(w, h, QImage::Format_RGB32);
  for (int y = 0; y < h; ++y) {
    for (int x = 0; x < w; ++x) image.setPixel(x, y, qRgb(x * 255 / w, y * 255 / h, 128));
  }
  QByteArray bytes;
  QBuffer buffer(&bytes);
  buffer.open(QIODevice::WriteOnly);
  image.save(&buffer, "JPEG", 85);
  return bytes;
}

const QByteArray kCapabilities =
    "<?xml version=\"1.0\"?><Capabilities xmlns=\"http://www.opengis.net/wmts/1.0\" "
    "xmlns:ows=\"http://www.opengis.net/ows/1.1\" version=\"1.0.0\"><Contents>"
    "<Layer><ows:Identifier>l</ows:Identifier><TileMatrixSetLink><TileMatrixSet>s"
    "</TileMatrixSet></TileMatrixSetLink></Layer><TileMatrixSet><ows:Identifier>s"
    "</ows:Identifier><ows:SupportedCRS>EPSG:5514</ows:SupportedCRS><TileMatrix>"
    "<ows:Identifier>04</ows:Identifier><ScaleDenominator>17857.142857142855"
    "</ScaleDenominator><TopLeftCorner>-680000 -1110000</TopLeftCorner><TileWidth>256"
    "</TileWidth><TileHeight>256</TileHeight><MatrixWidth>16</MatrixWidth><MatrixHeight>12"
    "</MatrixHeight></TileMatrix></TileMatrixSet></Contents></Capabilities>";

struct Server {
  std::atomic<int> delayMs{0};
  QByteArray tile = Jpeg(256, 256);
  QByteArray piece = Jpeg(640, 400);
  velmo::test::LoopbackHttpServer http{[this](const QByteArray& target) {
    if (target.contains("GetCapabilities")) {
      return HttpAnswer{200, "application/xml", kCapabilities, delayMs.load()};
    }
    return HttpAnswer{200, "image/jpeg", target.contains("GetTile") ? tile : piece, delayMs.load()};
  }};
};

Server& TheServer() {
  static Server server;
  return server;
}

void Redraw(benchmark::State& state, bool wmts) {
  const int latency = static_cast<int>(state.range(0));
  const bool pumpWhileWaiting = state.range(1) != 0;
  Server& server = TheServer();
  server.delayMs = latency;
  platform::QPainterCanvas canvas(1280, 800);
  auto device = Create<velmo::TCanvasDevice>();
  device->SetCanvas(&canvas);
  device->GetProjection()->ChangeProjectionByRect(-673000, -1120000, -666600, -1116000);
  QElapsedTimer clock;
  qint64 last = 0;
  qint64 worst = 0;
  double worstRedraw = 0.0;
  double sumRedraw = 0.0;
  int requests = 0;
  platform::setEventPump([&] {
    const qint64 now = clock.nsecsElapsed();
    worst = std::max(worst, now - last);
    last = now;
  });
  for (auto _ : state) {
    QTemporaryDir store;
    auto layer = Create<velmo::Tgis_WMSLayer>(QStringLiteral("bench"));
    layer->FURL = QString::fromLatin1(server.http.Url());
    layer->FWMTS = wmts;
    layer->FLayer = QStringLiteral("l");
    layer->FLayers = QStringLiteral("l");
    layer->FVersion = QStringLiteral("1.3.0");
    layer->FEPSG = 5514;
    auto interpret = Create<velmo::Tgis_WMSLayerInterpret>();
    interpret->SetStoreDirectory(store.path());
    interpret->SetPumpWhileWaiting(pumpWhileWaiting);
    device->Clear();
    interpret->Reset(device.get());
    interpret->SetInput(layer.get());
    clock.start();
    last = 0;
    interpret->DoIt();
    const qint64 end = clock.nsecsElapsed();
    worst = std::max(worst, end - last);
    worstRedraw = std::max(worstRedraw, end / 1e6);
    sumRedraw += end / 1e6;
    requests = interpret->LastCounts().requests;
    if (layer->FError != 0 || interpret->LastCounts().drawn == 0) {
      state.SkipWithError("the layer was not drawn");
      break;
    }
  }
  platform::setEventPump(nullptr);
  state.counters["block_max_ms"] = static_cast<double>(worst) / 1e6;
  state.counters["redraw_ms"] =
      sumRedraw / static_cast<double>(std::max<int64_t>(state.iterations(), 1));
  state.counters["requests"] = requests;
}

void BM_wmts_between(benchmark::State& state) {
  Redraw(state, true);
}
void BM_wms_between(benchmark::State& state) {
  Redraw(state, false);
}

void BM_decode_draw(benchmark::State& state) {
  const QByteArray tile = TheServer().tile;
  QImage target(1280, 800, QImage::Format_ARGB32_Premultiplied);
  for (auto _ : state) {
    QImage image = QImage::fromData(tile, "JPEG");
    QPainter painter(&target);
    painter.drawImage(QRect(100, 100, 256, 256), image);
    benchmark::DoNotOptimize(image.bits());
  }
}

}  // namespace

// Arguments: injected latency (ms), pumping while a request waits (0/1).
BENCHMARK(BM_wmts_between)
    ->Name("wmts")
    ->ArgNames({"latency_ms", "pump_waiting"})
    ->Args({0, 0})
    ->Args({0, 1})
    ->Args({50, 0})
    ->Args({50, 1})
    ->Unit(benchmark::kMillisecond)
    ->Iterations(3);
BENCHMARK(BM_wms_between)
    ->Name("wms")
    ->ArgNames({"latency_ms", "pump_waiting"})
    ->Args({0, 0})
    ->Args({0, 1})
    ->Args({50, 0})
    ->Args({50, 1})
    ->Unit(benchmark::kMillisecond)
    ->Iterations(3);
BENCHMARK(BM_decode_draw)->Name("decode_draw")->Unit(benchmark::kMillisecond);

int main(int argc, char** argv) {
  QCoreApplication app(argc, argv);
  velmo::RegisterMapServicesClasses();
  // The image plugins load on the first decoding (tens of milliseconds,
  // once per process, long before any map server is asked in the
  // application): not part of a redraw.
  QImage::fromData(TheServer().tile, "JPEG");
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
