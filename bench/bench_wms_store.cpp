// A WMS layer stored offline from the loopback MapProxy: tiles and bytes per
// second of the store, beside the floor of one plain `curl` process fetching
// the same GetMap addresses one after another in the same run.
//
// The peer: VELMO_PEER_URL names a running one, else tests/peers/mapproxy
// is started here (run from the source tree).

#include "framework/Locale.h"
#include "mapservices/Registration.h"
#include "mapservices/StoreWms.h"
#include "mapservices/WmsLayer.h"

#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>

#include <cstdio>
#include <memory>

namespace {

using namespace velmo;

// Set by main before the benchmarks run, from VELMO_PEER_URL or the started peer; Layer() reads
// it, so no layer may be built earlier.
QString gUrl;

// The same box for the store, the curl floor and the warm-up; only the store directory differs
// between callers.
WmsStoreSettings Settings(const QString& dir) {
  WmsStoreSettings s;
  s.minX = -671000;
  s.minY = -1119000;
  s.maxX = -668000;
  s.maxY = -1117000;
  s.storeDirectory = dir;
  s.tileName = QStringLiteral("czgrid");
  return s;
}

Owned<Tgis_WMSLayer> Layer() {
  auto layer = Create<Tgis_WMSLayer>(QStringLiteral("czgrid"));
  layer->FURL = gUrl;
  layer->FVersion = QStringLiteral("1.3.0");
  layer->FLayers = QStringLiteral("czgrid");
  layer->FEPSG = 5514;
  return layer;
}

// The layer is built once and reused, while each iteration stores into a fresh temporary
// directory, so no tile from an earlier pass is on disk. Tiles and bytes add up over all
// iterations.
void BM_store(benchmark::State& state) {
  auto layer = Layer();
  int64_t tiles = 0;
  int64_t bytes = 0;
  for (auto _ : state) {
    QTemporaryDir dir;
    const WmsStoreSettings s = Settings(dir.path());
    auto tool = Create<TStoreWMStoTile>();
    tool->SetMinX(s.minX);
    tool->SetMinY(s.minY);
    tool->SetMaxX(s.maxX);
    tool->SetMaxY(s.maxY);
    tool->SetStoreDirectory(s.storeDirectory);
    tool->SetTileName(s.tileName);
    tool->SetInput(layer.get());
    tool->DoIt();
    // The first failure ends the benchmark without setting the counters.
    if (tool->GetError() != 0) {
      state.SkipWithError(tool->ErrorText().toStdString().c_str());
      return;
    }
    tiles += tool->LastCounts().stored;
    bytes += tool->LastCounts().bytes;
  }
  // kIsRate divides by elapsed time: 150 tiles stored over 1.5 s of real time reports 100 tiles/s.
  state.counters["tiles/s"] =
      benchmark::Counter(static_cast<double>(tiles), benchmark::Counter::kIsRate);
  state.counters["bytes/s"] =
      benchmark::Counter(static_cast<double>(bytes), benchmark::Counter::kIsRate);
}

// The floor: the same GetMap addresses fetched by one `curl` process, one
// after another, into files.
void BM_curl_floor(benchmark::State& state) {
  auto layer = Layer();
  const WmsStorePlan plan = PlanWmsStore(Settings(QStringLiteral("/tmp")), false);
  QTemporaryDir dir;
  // One curl config holds a url and an output line per planned tile, each box requested at 500 x
  // 500 pixels, so a single process fetches them all in order.
  const QString config = dir.filePath(QStringLiteral("curl.cfg"));
  {
    QFile f(config);
    if (!f.open(QIODevice::WriteOnly)) return;
    for (size_t i = 0; i < plan.tiles.size(); ++i) {
      const WmsStoreTile& t = plan.tiles[i];
      f.write("url = \"" + layer->GetMapUrl(t.minX, t.minY, t.maxX, t.maxY, 500, 500) + "\"\n");
      // Outputs are named by tile index so the loop below can sum their sizes; each iteration
      // overwrites them.
      f.write("output = \"" + dir.filePath(QString::number(i)).toUtf8() + "\"\n");
    }
  }
  int64_t tiles = 0;
  int64_t bytes = 0;
  for (auto _ : state) {
    QProcess curl;
    // -s silences progress and -f makes HTTP errors give a nonzero exit code, which the check
    // below treats as failure, as it does a run longer than 120 s.
    curl.start(QStringLiteral("curl"), {QStringLiteral("-sf"), QStringLiteral("--config"), config});
    if (!curl.waitForFinished(120000) || curl.exitCode() != 0) {
      state.SkipWithError("curl failed");
      return;
    }
    tiles += static_cast<int64_t>(plan.tiles.size());
    for (size_t i = 0; i < plan.tiles.size(); ++i)
      bytes += QFileInfo(dir.filePath(QString::number(i))).size();
  }
  state.counters["tiles/s"] =
      benchmark::Counter(static_cast<double>(tiles), benchmark::Counter::kIsRate);
  state.counters["bytes/s"] =
      benchmark::Counter(static_cast<double>(bytes), benchmark::Counter::kIsRate);
}

// Real time, because the work waits on the network and, for curl, on another process whose CPU
// time this one does not see.
BENCHMARK(BM_store)->Name("store_51_tiles")->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_curl_floor)->Name("curl_floor_51_tiles")->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

int main(int argc, char** argv) {
  QCoreApplication app(argc, argv);
  velmo::setDecimalSeparator(QChar(u'.'));
  velmo::RegisterMapServicesClasses();
  QTemporaryDir peerDir;
  std::unique_ptr<QProcess> peer;
  gUrl = qEnvironmentVariable("VELMO_PEER_URL");
  // Without a given URL the peer script is started, and its first output line must be "READY
  // <port>"; reading stops at a newline or after 60 s without output.
  if (gUrl.isEmpty()) {
    peer = std::make_unique<QProcess>();
    peer->setStandardErrorFile(QProcess::nullDevice());
    peer->start(QStringLiteral("/bin/bash"),
                {QStringLiteral("tests/peers/mapproxy/run.sh"),
                 peerDir.filePath(QStringLiteral("peer")), QStringLiteral("900")});
    QByteArray line;
    while (!line.contains('\n') && peer->waitForReadyRead(60000))
      line += peer->readAllStandardOutput();
    if (!line.startsWith("READY ")) {
      std::fprintf(stderr,
                   "the map peer did not start (MapProxy installed? run from the source tree)\n");
      return 1;
    }
    gUrl = QStringLiteral("http://127.0.0.1:") + QString::fromLatin1(line.mid(6).trimmed()) +
           QStringLiteral("/service");
  }
  // Warm the peer's rendering once, so both sides meet the same server.
  {
    QTemporaryDir warm;
    auto layer = Layer();
    auto tool = Create<TStoreWMStoTile>();
    const WmsStoreSettings s = Settings(warm.path());
    tool->SetMinX(s.minX);
    tool->SetMinY(s.minY);
    tool->SetMaxX(s.maxX);
    tool->SetMaxY(s.maxY);
    tool->SetStoreDirectory(s.storeDirectory);
    tool->SetTileName(s.tileName);
    tool->SetInput(layer.get());
    // Its errors are not checked; the stored tiles vanish with the temporary directory.
    tool->DoIt();
  }
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  // Only a peer started here is stopped, with up to 5 s to exit.
  if (peer) {
    peer->terminate();
    peer->waitForFinished(5000);
  }
  return 0;
}
