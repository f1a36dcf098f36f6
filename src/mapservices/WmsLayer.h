#pragma once
// Background maps from map servers. A WMS layer is drawn from map images
// requested for the part of the screen to fill, split into pieces no larger
// than the server allows; a WMTS layer from pre-cut tiles of the matrix set
// its server's capabilities describe, kept in a cache on disk.

#include "mapservices/Interpret.h"
#include "mapservices/TileCache.h"
#include "mapservices/TileMatrix.h"

#include "platform/HttpClient.h"

#include <QByteArray>
#include <QString>

#include <functional>
#include <memory>

namespace velmo {

class Tgis_WMSLayer : public TOwnerEntity {
  VELMO_CLASS(Tgis_WMSLayer, TOwnerEntity)

 public:
  // Error codes.
  static constexpr int32_t kNoError = 0;
  static constexpr int32_t kCapabilitiesRequestFailed = 1;
  static constexpr int32_t kCapabilitiesNotXml = 2;
  static constexpr int32_t kNotCapabilities = 3;
  static constexpr int32_t kTileNotImage = 11;
  // A tile request got no answer (refused, timed out, too large a body).
  static constexpr int32_t kTileTransferFailed = 12;
  static constexpr int32_t kLayerNotOffered = 15;
  // A map request got no answer or an error status.
  static constexpr int32_t kMapRequestFailed = 21;
  // A map answer is not an image (a server exception, a damaged image).
  static constexpr int32_t kMapNotImage = 22;

  // Default limit of a map request's side, and the reference system sent
  // without a code of the layer's own.
  static constexpr int32_t kDefaultMaxSide = 1000;
  static constexpr int32_t kDefaultEPSG = 102067;
  static constexpr int64_t kMaxCapabilitiesBytes = int64_t{16} * 1024 * 1024;

  using TOwnerEntity::TOwnerEntity;

  QString FURL;
  QString FVersion;
  QString FLayers;
  QString FComment;
  QString FLibraryName;
  int32_t FMaxWidth = 0;
  int32_t FMaxHeight = 0;
  double FMinScale = 0.0;
  double FMaxScale = 0.0;
  bool FPNG = false;
  QString FPNGFormat;
  bool FTransparent = false;
  int32_t FEPSG = 0;
  bool FWMTS = false;
  QString FLayer;
  QString FTileMatrixSetName;
  bool FLoadTileMatrixOnly = false;
  int32_t FError = kNoError;
  // Servers with a certificate that cannot be checked (a self-signed one
  // inside an organisation) are reached only when this is set; each
  // drawing then says so in a protocol text.
  bool FAcceptAnyCertificate = false;

  // The link of the matrix set drawn: the first link child, looked up once.
  TGis_VelmoTilesMatrixSetLink* GetTileMatrixSetLink();
  void SetTileMatrixSetLink(TGis_VelmoTilesMatrixSetLink* link);

  // True reads the capabilities of a WMTS layer through the installed HTTP
  // client; on a WMS layer it only clears Error.
  void SetLoadInfo(bool value);
  // Reads a capabilities answer (the outcome of a request made elsewhere).
  void ApplyCapabilities(const platform::HttpResponse& response);
  // Reads a capabilities document.
  void ReadCapabilities(const QByteArray& document);

  // The requests, byte for byte. Values are percent-encoded where they
  // hold characters that would change the query's structure.
  QByteArray CapabilitiesUrl() const;
  // GetMap of the model rectangle at the pixel size.
  QByteArray GetMapUrl(double minX, double minY, double maxX, double maxY, int32_t width,
                       int32_t height) const;
  QByteArray GetTileUrl(const QString& matrixSet, const QString& matrixId, int64_t row,
                        int64_t column) const;
  // "crs" for versions above 1.2, else "srs".
  QString ReferenceSystemKey() const;
  QString ReferenceSystem() const;

  // The request the layer's settings make of a URL.
  platform::HttpRequest Request(const QByteArray& url) const;

 private:
  WeakRef<TGis_VelmoTilesMatrixSetLink> FTileMatrixSetLink;
  bool FLinkLookedUp = false;
};

// Percent-encodes everything in a query value but letters, digits and
// "-._~:,/!$'()*;@".
QByteArray EncodeQueryValue(const QString& value);

// A text that may stand as one file name inside a directory: separators,
// drive colons, control characters and "%" percent-encoded, "." and ".."
// encoded whole, over-long names shortened with a hash. Different texts
// give different names.
QString SafeFileNamePart(const QString& text);

class Tgis_WMSLayerInterpret : public TRectInterpret {
  VELMO_CLASS(Tgis_WMSLayerInterpret, TRectInterpret)

 public:
  Tgis_WMSLayerInterpret() = default;

  QString FStoreDirectory;
  bool FShortStore = false;
  double FLastX = 0.0;
  double FLastY = 0.0;
  double FLastScale = 0.0;

  void SetStoreDirectory(const QString& directory) { FStoreDirectory = directory; }
  void SetShortStore(bool value) { FShortStore = value; }

  // What the walks since the last BeforeDoIt did.
  struct Counts {
    int requests = 0;      // HTTP requests made
    int drawn = 0;         // images drawn (pieces or tiles)
    int fromCache = 0;     // tiles drawn from the disk cache
    int skipped = 0;       // tiles the server answered with an error status
    bool broken = false;   // a break stopped the walk
    bool tooMany = false;  // the view needed more tiles than MaxTiles
  };
  const Counts& LastCounts() const { return counts_; }

  // The HTTP client (the installed one when not set).
  void SetHttpClient(std::shared_ptr<platform::HttpClient> client) { http_ = std::move(client); }
  // Time-out of each request.
  void SetTimeoutMs(int ms) { timeoutMs_ = ms; }
  // While a request waits for the network the user interface runs its
  // events (and may ask for a break) every few milliseconds; off, it runs
  // them only between requests.
  void SetPumpWhileWaiting(bool on) { pumpWhileWaiting_ = on; }
  // Decoded tiles shared between redraws.
  void SetTileCache(std::shared_ptr<TileCache> cache) { cache_ = std::move(cache); }
  void SetMaxTiles(int64_t count) { maxTiles_ = count; }

  // The directory the layer's tiles are cached in (created by drawing).
  QString TileDirectory(const Tgis_WMSLayer& layer) const;
  // The cache file of a tile in that directory.
  static QString TileFileName(const QString& matrixId, int64_t column, int64_t row, bool png,
                              bool shortStore);
  // The matrix drawn at the projection's scale: the first whose tiles are
  // not stretched, else the last; null when a child of the set is not a
  // matrix before that.
  static TGis_VelmoTilesMatrix* ChooseMatrix(TGis_VelmoTilesMatrixSet& set,
                                             const TPageProjection& projection);

  bool QGoInside(TElement* element) override;
  bool IsItsClass(TElement* element) override;
  void BeforeDoIt() override;
  void Process(TElement* element) override;

 private:
  platform::HttpResponse Fetch(const Tgis_WMSLayer& layer, const QByteArray& url, int64_t maxBytes);
  void DrawWms(Tgis_WMSLayer& layer);
  void DrawWmts(Tgis_WMSLayer& layer);
  // Between requests: the user interface's turn; false when the layer,
  // the device or the walk is gone.
  bool Breathe(const WeakRef<Tgis_WMSLayer>& layer);

  std::shared_ptr<platform::HttpClient> http_;
  std::shared_ptr<TileCache> cache_;
  int timeoutMs_ = 15000;
  bool pumpWhileWaiting_ = true;
  int64_t maxTiles_ = 2000;
  Counts counts_;
};

}  // namespace velmo
