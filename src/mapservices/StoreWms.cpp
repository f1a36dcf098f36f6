/*
 * Stores a WMS layer offline as a tile pyramid. PlanWmsStore turns the settings into levels and
 * tiles, WmsStoreDescription writes their MapTiles.xml, and TStoreWMStoTile::Run fetches each tile
 * not already complete on disk and writes it through QSaveFile. Run builds requests from a copy of
 * the layer's fields in a layer of its own, so WmsStoreJob can run it on its own thread while the
 * caller's element stays untouched. The break flag is polled between tiles and while a request
 * waits. The outcome comes back as an error code with text.
 */
#include "mapservices/StoreWms.h"

#include "framework/ClassBuilder.h"
#include "framework/Locale.h"
#include "framework/TextUtils.h"
#include "mapservices/DrawTile.h"
#include "mapservices/WmsLayer.h"
#include "persistence/XmlDocument.h"
#include "persistence/XmlTools.h"

#include "platform/ImageDecoder.h"
#include "platform/Services.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QSaveFile>

#include <cmath>

namespace velmo {

namespace {

// Tiles larger than this are neither read back from disk nor accepted from the server.
constexpr int64_t kMaxTileBytes = int64_t{16} * 1024 * 1024;
constexpr int kMaxLevels = 64;

// Numbers of the description and the tile names: the general decimal form
// of the current number format.
QString Number(double v) {
  return formatFloat(v);
}

QString WholeNumber(double v) {
  return QString::number(static_cast<qlonglong>(std::nearbyint(v)));
}

// Tiles from a start up to (not including) the end, a step apart; -1 when
// there would be more than the limit.
int64_t CountSteps(double start, double end, double step, int64_t limit) {
  // An empty or reversed range, or a NaN bound, gives no tiles.
  if (!(start < end)) return 0;
  const double estimate = std::ceil((end - start) / step);
  // The limit is checked on the estimate before any counting, so a tiny step cannot make the loops
  // run long; a NaN estimate fails here too.
  if (!(estimate <= static_cast<double>(limit) + 1.0)) return -1;
  // n starts one below the estimate, and the two loops settle on the number of starts below end.
  // For 0 to 1000 in steps of 250, ceil gives 4 and n starts at 3. The second loop then reaches 4,
  // because 750 < 1000 but 1000 is not.
  auto n = static_cast<int64_t>(std::max(0.0, estimate - 1.0));
  while (n > 0 && !(start + static_cast<double>(n - 1) * step < end)) --n;
  while (start + static_cast<double>(n) * step < end) ++n;
  return n <= limit ? n : -1;
}

}  // namespace

WmsStorePlan PlanWmsStore(const WmsStoreSettings& s, bool png) {
  WmsStorePlan plan;
  plan.extension = png ? QStringLiteral("png") : QStringLiteral("j");
  const auto finite = [](double v) { return std::isfinite(v); };
  if (!finite(s.minX) || !finite(s.minY) || !finite(s.maxX) || !finite(s.maxY) ||
      !finite(s.overX) || !finite(s.overY) || !finite(s.minPixelSize)) {
    plan.error = QStringLiteral("a value of the store is not a number");
    return plan;
  }
  if (!(s.maxX > s.minX) || !(s.maxY > s.minY)) {
    plan.error = QStringLiteral("the rectangle has no area");
    return plan;
  }
  // Coordinates beyond a billion in magnitude are refused.
  if (std::max(std::abs(s.minX), std::abs(s.maxX)) > 1e9 ||
      std::max(std::abs(s.minY), std::abs(s.maxY)) > 1e9) {
    plan.error = QStringLiteral("the rectangle lies outside any grid");
    return plan;
  }
  if (s.minPixelSize < 0.0) {
    plan.error = QStringLiteral("the pixel size is negative");
    return plan;
  }
  // The overlap is counted in pixels of a tile side and must be smaller than the side, which keeps
  // each step positive.
  if (s.overX < 0.0 || s.overY < 0.0 || s.overX >= kStoreTileSide || s.overY >= kStoreTileSide) {
    plan.error =
        QStringLiteral("the overlap is not between 0 and the tile's %1 pixels").arg(kStoreTileSide);
    return plan;
  }
  // The tile name becomes a directory under the store directory, so SafeFileNamePart must leave it
  // unchanged.
  if (s.tileName.isEmpty() || s.tileName != SafeFileNamePart(s.tileName)) {
    plan.error =
        QStringLiteral("the tile name \"%1\" cannot stand as a directory name").arg(s.tileName);
    return plan;
  }
  // A pixel size of zero stands for one model unit per pixel.
  const double finest = s.minPixelSize == 0.0 ? 1.0 : s.minPixelSize;
  // The description keeps tile sizes in whole model units; tiles of another
  // size would drift from where the tile layer puts them.
  const double finestTile = kStoreTileSide * finest;
  if (!(finestTile >= 1.0) || std::abs(finestTile - std::nearbyint(finestTile)) > 1e-9) {
    plan.error = QStringLiteral("the pixel size %1 makes tiles that are not whole model units")
                     .arg(Number(finest));
    return plan;
  }
  const double extent = std::max(s.maxX - s.minX, s.maxY - s.minY);
  // The pixel size is doubled from the finest until two tiles of the coarsest level span the
  // longer side. The levels then halve back down, so every pixel size is the finest times a power
  // of two.
  double p = finest;
  while (extent > kStoreTileSide * p * 2) p *= 2;

  // Every level shares one origin, 100 units below and left of the rectangle and rounded to whole
  // units for the description.
  const double x0 = std::nearbyint(s.minX - 100.0);
  const double y0 = std::nearbyint(s.minY - 100.0);
  int64_t total = 0;
  // Levels run from coarsest to finest, so plan index 0 is the coarsest.
  for (int level = 0;; ++level) {
    if (level >= kMaxLevels) {
      plan.error = QStringLiteral("too many levels");
      return plan;
    }
    WmsStoreLevel l;
    l.pixelSize = p;
    l.id = u'P' + Number(p);
    l.originX = x0;
    l.originY = y0;
    l.tileSize = kStoreTileSide * p;
    l.overX = s.overX * p;
    l.overY = s.overY * p;
    const double stepX = l.tileSize - l.overX;
    const double stepY = l.tileSize - l.overY;
    l.columns = CountSteps(x0, s.maxX, stepX, kMaxStoreTiles);
    l.rows = CountSteps(y0, s.maxY, stepY, kMaxStoreTiles);
    // The new count is compared with the room left under the limit, so the sum is never formed
    // past it. A failed plan is left with no levels and no tiles.
    if (l.columns < 0 || l.rows < 0 || l.columns * l.rows > kMaxStoreTiles - total) {
      plan.error = QStringLiteral("the store needs more than %1 tiles").arg(kMaxStoreTiles);
      plan.levels.clear();
      plan.tiles.clear();
      return plan;
    }
    total += l.columns * l.rows;
    plan.levels.push_back(l);
    // The loop ends after the level whose pixel size has come down to the finest.
    if (!(p > finest)) break;
    p /= 2;
  }
  plan.tiles.reserve(static_cast<size_t>(total));
  for (size_t i = 0; i < plan.levels.size(); ++i) {
    const WmsStoreLevel& l = plan.levels[i];
    const double stepX = l.tileSize - l.overX;
    const double stepY = l.tileSize - l.overY;
    for (int64_t c = 0; c < l.columns; ++c) {
      for (int64_t r = 0; r < l.rows; ++r) {
        WmsStoreTile t;
        t.level = static_cast<int>(i);
        t.column = c;
        t.row = r;
        // Tiles advance by the tile size less the overlap, so neighbours share that much model
        // distance. Names take the form <id>_<column>-<row>.<extension>.
        t.minX = l.originX + static_cast<double>(c) * stepX;
        t.minY = l.originY + static_cast<double>(r) * stepY;
        t.maxX = t.minX + l.tileSize;
        t.maxY = t.minY + l.tileSize;
        t.fileName =
            l.id + u'_' + QString::number(c) + u'-' + QString::number(r) + u'.' + plan.extension;
        plan.tiles.push_back(std::move(t));
      }
    }
  }
  return plan;
}

QByteArray WmsStoreDescription(const WmsStorePlan& plan, const QString& tileName, QString* error) {
  auto file = Create<TXML_FileElement>();
  file->SetHeader(
      QStringLiteral("<?xml version=\"1.0\" encoding=\"Windows-1250\" standalone=\"yes\"?>"));
  TXML_NodeElement* map = file->NewNode(QStringLiteral("map"));
  map->NewNode(QStringLiteral("dir"), tileName);
  map->NewNode(QStringLiteral("name"), tileName);
  map->NewNode(QStringLiteral("ext"), plan.extension);
  TXML_NodeElement* set = map->NewNode(QStringLiteral("TileMatrixSet"));
  // The overlaps take a decimal point even where the number format uses a comma; the other values
  // are whole and need none.
  const auto dotted = [](double v) { return Number(v).replace(u',', u'.'); };
  for (const WmsStoreLevel& l : plan.levels) {
    TXML_NodeElement* m = set->NewNode(QStringLiteral("TileMatrix"));
    m->NewNode(QStringLiteral("ID"), l.id);
    m->NewNode(QStringLiteral("MinX"), WholeNumber(l.originX));
    m->NewNode(QStringLiteral("MinY"), WholeNumber(l.originY));
    m->NewNode(QStringLiteral("TileWidth"), WholeNumber(l.tileSize));
    m->NewNode(QStringLiteral("TileHeight"), WholeNumber(l.tileSize));
    m->NewNode(QStringLiteral("OverX"), dotted(l.overX));
    m->NewNode(QStringLiteral("OverY"), dotted(l.overY));
    m->NewNode(QStringLiteral("MatrixWidth"), QString::number(l.columns));
    m->NewNode(QStringLiteral("MatrixHeight"), QString::number(l.rows));
  }
  return WriteXmlBytes(file.get(), error);
}

bool IsCompleteTile(const QByteArray& bytes) {
  if (bytes.startsWith("\xFF\xD8")) {
    // Some writers pad after the end marker; nothing but padding may follow.
    qsizetype end = bytes.size();
    while (end > 2 && (bytes[end - 1] == '\0' || bytes[end - 1] == '\n' || bytes[end - 1] == '\r'))
      --end;
    // end >= 4 leaves room for both the start and end markers, so a file holding only FF D8 is not
    // whole.
    return end >= 4 && bytes[end - 2] == '\xFF' && bytes[end - 1] == '\xD9';
  }
  if (bytes.startsWith("\x89PNG\r\n\x1A\n")) {
    static const QByteArray kEnd("\0\0\0\0IEND\xAE\x42\x60\x82", 12);
    // A PNG must be longer than its signature plus the final IEND chunk, and must end with that
    // chunk.
    return bytes.size() > 8 + 12 && bytes.endsWith(kEnd);
  }
  // Any other format counts as whole when it decodes.
  return platform::DecodeImage(bytes, MapImageLimits()).bitmap != nullptr;
}

// ---- TStoreWMStoTile ----------------------------------------------------------------------

QString TStoreWMStoTile::FailureMessage(const QString& layerName) {
  return QStringLiteral("Při ukládání wms ") + layerName + QStringLiteral("došlo k chybě!");
}

QString TStoreWMStoTile::OutputDirectory() const {
  return QDir(settings_.storeDirectory).filePath(settings_.tileName);
}

void TStoreWMStoTile::SetBreak(bool value) {
  // The flag is atomic, so a break can reach a Run on another thread; the base's break is set as
  // well.
  breakRequested_.store(value);
  TTool::SetBreak(value);
}

TStoreWMStoTile::LayerCopy TStoreWMStoTile::CopyOf(const Tgis_WMSLayer& layer) {
  LayerCopy c;
  c.name = layer.GetName();
  c.url = layer.FURL;
  c.version = layer.FVersion;
  c.layers = layer.FLayers;
  c.pngFormat = layer.FPNGFormat;
  c.png = layer.FPNG;
  c.transparent = layer.FTransparent;
  c.epsg = layer.FEPSG;
  c.acceptAnyCertificate = layer.FAcceptAnyCertificate;
  return c;
}

bool TStoreWMStoTile::Fail(int32_t code, const QString& text) {
  SetError(code);
  errorText_ = text;
  return false;
}

void TStoreWMStoTile::DoIt() {
  auto* layer = dynamic_cast<Tgis_WMSLayer*>(GetInput());
  if (layer == nullptr) {
    Fail(kNoLayer, QStringLiteral("the input is not a WMS layer"));
    return;
  }
  // Only the caller's layer error is cleared; the store's own outcome stays in this tool's error
  // code and text.
  layer->FError = Tgis_WMSLayer::kNoError;
  Run(CopyOf(*layer));
}

void TStoreWMStoTile::Run(const LayerCopy& copy) {
  // Counters, error text and error code start afresh, with kStored as the code until a step fails.
  counts_ = {};
  errorText_.clear();
  SetError(kStored);
  // The requests are built by a layer of the worker's own, never by the
  // caller's element.
  auto layer = Create<Tgis_WMSLayer>(copy.name);
  layer->FURL = copy.url;
  layer->FVersion = copy.version;
  layer->FLayers = copy.layers;
  layer->FPNGFormat = copy.pngFormat;
  layer->FPNG = copy.png;
  layer->FTransparent = copy.transparent;
  layer->FEPSG = copy.epsg;
  layer->FAcceptAnyCertificate = copy.acceptAnyCertificate;

  const WmsStorePlan plan = PlanWmsStore(settings_, copy.png);
  if (!plan.ok()) {
    Fail(kBadSettings, plan.error);
    return;
  }
  counts_.tiles = static_cast<int64_t>(plan.tiles.size());
  const QString dir = OutputDirectory();
  // mkpath also succeeds when the directory already exists.
  if (!QDir().mkpath(dir)) {
    Fail(kCannotWrite, QStringLiteral("cannot create %1").arg(dir));
    return;
  }
  QString xmlError;
  const QByteArray description = WmsStoreDescription(plan, settings_.tileName, &xmlError);
  QSaveFile descriptionFile(QDir(dir).filePath(QStringLiteral("MapTiles.xml")));
  // QSaveFile replaces the description only on commit, so a failed write leaves any earlier
  // description in place.
  if (description.isEmpty() || !descriptionFile.open(QIODevice::WriteOnly) ||
      descriptionFile.write(description) != description.size() || !descriptionFile.commit()) {
    Fail(kCannotWrite, QStringLiteral("cannot write %1: %2")
                           .arg(descriptionFile.fileName(),
                                xmlError.isEmpty() ? descriptionFile.errorString() : xmlError));
    return;
  }

  // An HTTP client set on the tool is used in place of the shared one.
  const std::shared_ptr<platform::HttpClient> client = http_ ? http_ : platform::httpClient();
  const platform::ImageLimits limits = MapImageLimits();
  StartProgress(QStringLiteral("Ukládání ") + settings_.tileName + QStringLiteral(" offline"), 0,
                static_cast<int32_t>(counts_.tiles));
  int32_t done = 0;
  const auto finish = [this] { EndProgress(); };
  for (const WmsStoreTile& tile : plan.tiles) {
    const QString path = QDir(dir).filePath(tile.fileName);
    QFile existing(path);
    if (existing.exists()) {
      // A tile written by this store is whole; anything else in its place
      // (a file cut short, a server's error document) is fetched again.
      if (existing.size() <= kMaxTileBytes && existing.open(QIODevice::ReadOnly) &&
          IsCompleteTile(existing.readAll())) {
        ++counts_.present;
        SetProgress(++done);
        continue;
      }
      existing.close();
    }
    // Events are pumped between tiles only when the store does not run on a worker thread.
    if (!onWorker_) platform::processPendingEvents();
    if (Broken()) {
      finish();
      Fail(kBroken, QStringLiteral("stopped"));
      return;
    }
    platform::HttpRequest request = layer->Request(layer->GetMapUrl(
        tile.minX, tile.minY, tile.maxX, tile.maxY, kStoreTileSide, kStoreTileSide));
    request.timeoutMs = timeoutMs_;
    // The connection timeout never exceeds the whole request's timeout.
    request.connectTimeoutMs = std::min(timeoutMs_, request.connectTimeoutMs);
    request.maxBodyBytes = kMaxTileBytes;
    const bool pump = !onWorker_;
    // Polled while the request waits; it pumps events off the worker and reports whether a break
    // was asked.
    request.whileWaiting = [this, pump] {
      if (pump) platform::processPendingEvents();
      return Broken();
    };
    ++counts_.requested;
    const platform::HttpResponse response = client->get(request);
    // The break is checked again after the answer, so a break that arrives with a finished
    // response still stops before the tile is written.
    if (response.outcome == platform::HttpResponse::Outcome::Aborted || Broken()) {
      finish();
      Fail(kBroken, QStringLiteral("stopped"));
      return;
    }
    if (!response.success()) {
      finish();
      Fail(kTransferFailed,
           QStringLiteral("tile %1: %2").arg(tile.fileName, platform::describe(response)));
      return;
    }
    const platform::DecodedImage image = platform::DecodeImage(response.body, limits);
    // An answer must both decode and end whole, so one that decodes but is cut short is refused
    // too.
    if (!image.bitmap || !IsCompleteTile(response.body)) {
      finish();
      // A server's exception says why in its text, between the tags.
      static const QRegularExpression tags(QStringLiteral("<[^>]*>"));
      // For the message, the first 2000 bytes are stripped of tags, whitespace is collapsed, and
      // the result is cut to 200 characters.
      const QString start = QString::fromUtf8(response.body.left(2000))
                                .replace(tags, QStringLiteral(" "))
                                .simplified()
                                .left(200);
      Fail(kNotImage,
           QStringLiteral("tile %1: the answer is not an image (%2): %3")
               .arg(tile.fileName,
                    image.error.isEmpty() ? QStringLiteral("cut short") : image.error, start));
      return;
    }
    // The tile is written only through commit, so a failed tile leaves no partial file, and a
    // later run fetches it again.
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(response.body) != response.body.size() ||
        !file.commit()) {
      finish();
      Fail(kCannotWrite, QStringLiteral("cannot write %1: %2").arg(path, file.errorString()));
      return;
    }
    ++counts_.stored;
    counts_.bytes += response.body.size();
    SetProgress(++done);
  }
  // Each exit after StartProgress calls finish, so the progress is always ended.
  finish();
}

// ---- WmsStoreJob --------------------------------------------------------------------------

WmsStoreJob::WmsStoreJob(const Tgis_WMSLayer& layer, const WmsStoreSettings& settings,
                         TElement* receiver)
    : tool_(Create<TStoreWMStoTile>()),
      layer_(TStoreWMStoTile::CopyOf(layer)),
      done_(Create<TVelmoTextMessage>(tm::Done, tool_.get(), receiver, nullptr, false, QString())) {
  // onWorker_ keeps Run from pumping events on the job's thread.
  tool_->settings_ = settings;
  tool_->onWorker_ = true;
}

WmsStoreJob::~WmsStoreJob() {
  // Breaking and then joining keeps the thread from outliving the tool and the layer copy it
  // reads.
  Break();
  Wait();
}

void WmsStoreJob::SetHttpClient(std::shared_ptr<platform::HttpClient> client) {
  // The client can be replaced only before the thread starts, so it never changes under a running
  // Run.
  if (!thread_.joinable()) tool_->SetHttpClient(std::move(client));
}

void WmsStoreJob::Start() {
  // A job runs at most once: neither a started nor a finished job starts again.
  if (thread_.joinable() || finished_.load()) return;
  thread_ = std::thread([this] {
    tool_->Run(layer_);
    if (tool_->GetError() != TStoreWMStoTile::kStored) {
      // Only a failed store gives the done message a text; a stored one is sent with an empty
      // text.
      done_->FMessageText = TStoreWMStoTile::FailureMessage(layer_.name);
    }
    // The message is moved out and sent once, and finished_ is set only after sending.
    tool_->SendVelmoMsg(std::move(done_));
    finished_.store(true);
  });
}

void WmsStoreJob::Break() {
  // Break does not wait; Wait joins the thread.
  tool_->RequestBreak();
}

void WmsStoreJob::Wait() {
  if (thread_.joinable()) thread_.join();
}

VELMO_DEFINE_CLASS(TStoreWMStoTile, "T_StoreWMS", b) {}

}  // namespace velmo
