#pragma once
// Storing a WMS background offline: a rectangle of the national grid cut
// into a pyramid of square 500-pixel tiles at halving pixel sizes, the
// description "MapTiles.xml" the tile layers read, and every missing tile
// fetched as a map image. Tiles already on disk are never fetched again, so
// an interrupted store resumes where it stopped.

#include "framework/Tool.h"

#include "platform/HttpClient.h"

#include <QString>
#include <QStringList>

#include <atomic>
#include <cstdint>
#include <memory>
#include <thread>
#include <vector>

namespace velmo {

class Tgis_WMSLayer;

// What is stored, in model coordinates; overlaps in pixels.
struct WmsStoreSettings {
  double minX = 0.0;
  double minY = 0.0;
  double maxX = 0.0;
  double maxY = 0.0;
  double overX = 0.0;
  double overY = 0.0;
  // The finest pixel size in model units; 0 means 1.
  double minPixelSize = 0.0;
  QString storeDirectory;
  QString tileName;
};

struct WmsStoreLevel {
  double pixelSize = 0.0;
  QString id;            // "P" + pixel size, the tile-name prefix
  double originX = 0.0;  // lower-left corner of column 0, row 0
  double originY = 0.0;
  double tileSize = 0.0;  // model units
  double overX = 0.0;     // model units
  double overY = 0.0;
  int64_t columns = 0;
  int64_t rows = 0;
};

struct WmsStoreTile {
  int level = 0;
  int64_t column = 0;
  int64_t row = 0;
  double minX = 0.0;
  double minY = 0.0;
  double maxX = 0.0;
  double maxY = 0.0;
  QString fileName;  // inside the output directory
};

struct WmsStorePlan {
  std::vector<WmsStoreLevel> levels;  // coarsest first
  std::vector<WmsStoreTile> tiles;    // level by level, each column-major
  QString extension;                  // "png" or "j"
  QString error;                      // why nothing can be stored (English)
  bool ok() const { return error.isEmpty(); }
};

// Stores larger than this many tiles are refused before any request.
inline constexpr int64_t kMaxStoreTiles = 1'000'000;
// Pixel side of every stored tile.
inline constexpr int kStoreTileSide = 500;

// The pyramid of the settings; impossible settings (no area, overlaps not
// smaller than a tile, pixel sizes whose tiles are not whole model units,
// values that are not numbers, too many tiles) give an error and no tiles.
WmsStorePlan PlanWmsStore(const WmsStoreSettings& settings, bool png);

// The bytes of "MapTiles.xml" for the plan (Windows-1250); empty with
// *error on failure.
QByteArray WmsStoreDescription(const WmsStorePlan& plan, const QString& tileName,
                               QString* error = nullptr);

// True when the bytes are a whole image: a JPEG up to its end marker, a
// PNG up to its end chunk, or another format that decodes. A file cut
// short by a crash or a full disk is not a tile.
bool IsCompleteTile(const QByteArray& bytes);

class TStoreWMStoTile : public TTool {
  VELMO_CLASS(TStoreWMStoTile, TTool)

 public:
  // Error codes (FError of the tool).
  static constexpr int32_t kStored = 0;
  static constexpr int32_t kNoLayer = 1;
  static constexpr int32_t kBadSettings = 2;
  static constexpr int32_t kCannotWrite = 3;
  static constexpr int32_t kTransferFailed = 4;
  static constexpr int32_t kNotImage = 5;
  static constexpr int32_t kBroken = 6;

  TStoreWMStoTile() = default;

  void SetMinX(double v) { settings_.minX = v; }
  void SetMinY(double v) { settings_.minY = v; }
  void SetMaxX(double v) { settings_.maxX = v; }
  void SetMaxY(double v) { settings_.maxY = v; }
  void SetOverX(double v) { settings_.overX = v; }
  void SetOverY(double v) { settings_.overY = v; }
  void SetMinPixelSize(double v) { settings_.minPixelSize = v; }
  void SetStoreDirectory(const QString& v) { settings_.storeDirectory = v; }
  void SetTileName(const QString& v) { settings_.tileName = v; }
  const WmsStoreSettings& Settings() const { return settings_; }

  // The HTTP client (the installed one when not set) and each request's
  // time-out.
  void SetHttpClient(std::shared_ptr<platform::HttpClient> client) { http_ = std::move(client); }
  void SetTimeoutMs(int ms) { timeoutMs_ = ms; }

  // Input: the Tgis_WMSLayer to store. Works on a copy of the layer's
  // request settings taken at the start; the input's Error is cleared.
  void DoIt() override;
  // Stops the download at the next check; callable from any thread.
  void SetBreak(bool value) override;
  void RequestBreak() { breakRequested_.store(true); }

  // The output directory: StoreDirectory / TileName.
  QString OutputDirectory() const;

  // What the last DoIt did.
  struct Counts {
    int64_t tiles = 0;      // tiles of the pyramid
    int64_t present = 0;    // complete tiles found on disk
    int64_t requested = 0;  // requests made
    int64_t stored = 0;     // tiles written
    int64_t bytes = 0;      // bytes of the tiles written
  };
  const Counts& LastCounts() const { return counts_; }
  // Why the last DoIt failed, for diagnostics (English); empty after success.
  const QString& ErrorText() const { return errorText_; }
  // The text the user is shown when a store of the layer fails.
  static QString FailureMessage(const QString& layerName);

  // Runs the store from a copy of the layer's request settings (for the
  // worker, which must not read the UI's elements).
  struct LayerCopy {
    QString name;
    QString url, version, layers, pngFormat;
    bool png = false;
    bool transparent = false;
    int32_t epsg = 0;
    bool acceptAnyCertificate = false;
  };
  static LayerCopy CopyOf(const Tgis_WMSLayer& layer);
  void Run(const LayerCopy& layer);

 private:
  bool Fail(int32_t code, const QString& text);
  bool Broken() const { return breakRequested_.load(); }

  WmsStoreSettings settings_;
  std::shared_ptr<platform::HttpClient> http_;
  int timeoutMs_ = 30000;
  std::atomic<bool> breakRequested_{false};
  bool onWorker_ = false;
  Counts counts_;
  QString errorText_;

  friend class WmsStoreJob;
};

// A store on a worker thread. Made, started, broken and destroyed on the UI
// thread. The worker has its own tool and its own copy of the layer's
// settings; progress reaches the main tool as the tool's progress messages
// and the end as one text message of kind tm::Done to the receiver (empty
// text: stored; else the text the user is shown). The UI reads nothing the
// worker writes until Wait has returned.
class WmsStoreJob {
 public:
  WmsStoreJob(const Tgis_WMSLayer& layer, const WmsStoreSettings& settings, TElement* receiver);
  ~WmsStoreJob();
  WmsStoreJob(const WmsStoreJob&) = delete;
  WmsStoreJob& operator=(const WmsStoreJob&) = delete;

  void SetHttpClient(std::shared_ptr<platform::HttpClient> client);
  void Start();
  void Break();
  bool Finished() const { return finished_.load(); }
  // Joins the worker; afterwards the tool may be read.
  void Wait();
  const TStoreWMStoTile& Tool() const { return *tool_; }

 private:
  Owned<TStoreWMStoTile> tool_;
  TStoreWMStoTile::LayerCopy layer_;
  // Made here, on the UI thread, with its receiver; sent by the worker.
  Owned<TVelmoTextMessage> done_;
  std::thread thread_;
  std::atomic<bool> finished_{false};
};

}  // namespace velmo
