// A hostile tile set: the input is a "MapTiles.xml" description, a NUL byte,
// and the bytes of a tile. The description is read into a tile layer; the
// tile bytes become tile (0, 0) of the first and last level, and the layer
// is drawn twice onto a small QImage, once fitted to the first level and
// once zoomed into its first tile; the bytes are also decoded as every image
// type a tile set may name. Impossible levels, absurd extents and damaged
// images must cost neither a crash nor undefined behaviour nor unbounded
// time, and no file is ever touched outside the tile directory.

#include "mapservices/Registration.h"
#include "mapservices/TileLayerInterpret.h"

#include "platform/ImageDecoder.h"
#include "platform/QPainterCanvas.h"
#include "platform/Services.h"

#include <QByteArray>
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QLoggingCategory>
#include <QTemporaryDir>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <memory>

namespace {

void check(bool condition, const char* what) {
  if (!condition) {
    std::fprintf(stderr, "fuzz_tilelayer: %s\n", what);
    std::abort();
  }
}

class Silent final : public platform::UserMessages {
 public:
  void showMessage(const QString&) override {}
  void showError(const QString&) override {}
};

QCoreApplication* app = nullptr;
QTemporaryDir* root = nullptr;

void Draw(velmo::TGis_VelmoTilesLayer& layer, const velmo::TDoubleRect& rect) {
  platform::QPainterCanvas canvas(64, 48);
  auto device = velmo::Create<velmo::TCanvasDevice>();
  device->SetCanvas(&canvas);
  device->GetProjection()->ChangeProjectionByRect(rect.MinX, rect.MinY, rect.MaxX, rect.MaxY);
  auto interpret = velmo::Create<velmo::TGis_VelmoTilesLayerInterpret>();
  // A tiny canvas needs few tiles; more would only slow the fuzzer down.
  interpret->SetMaxTiles(64);
  interpret->Reset(device.get());
  interpret->SetInput(&layer);
  interpret->DoIt();
  check(!interpret->GetBusy(), "busy after the walk");
  const auto& counts = interpret->LastCounts();
  check(counts.drawn + counts.missing + counts.bad <= 64, "more tiles than allowed");
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
  app = new QCoreApplication(*argc, *argv);  // NOLINT: lives for the whole run
  root = new QTemporaryDir();                // NOLINT: likewise
  QLoggingCategory::setFilterRules(QStringLiteral("*.warning=false"));
  velmo::RegisterMapServicesClasses();
  platform::setUserMessages(std::make_shared<Silent>());
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const QByteArray input(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size));
  const qsizetype nul = input.indexOf('\0');
  const QByteArray description = nul < 0 ? input : input.left(nul);
  const QByteArray tile = nul < 0 ? QByteArray() : input.mid(nul + 1);

  const QString dir = root->path() + QStringLiteral("/set/");
  QDir().mkpath(dir);
  auto layer = velmo::Create<velmo::TGis_VelmoTilesLayer>();
  layer->SetMapDir(dir);
  layer->ReadDefinitionFrom(description);
  check(layer->FError == 0 || layer->ElementsCount() == 0,
        "levels kept from a refused description");

  std::vector<QString> written;
  velmo::TGis_VelmoTilesMatrix* first = layer->GetLevel(0);
  velmo::TGis_VelmoTilesMatrix* last = layer->GetLevel(layer->ElementsCount() - 1);
  for (velmo::TGis_VelmoTilesMatrix* level : {first, last}) {
    if (level == nullptr) continue;
    check(level->Problem().isEmpty(), "a level that cannot be walked was read");
    const QString path = layer->TileFileName(*level, 0, 0);
    check(path.startsWith(dir) && !path.mid(dir.size()).contains(u'/'),
          "tile outside its directory");
    QFile file(path);
    if (file.open(QIODevice::WriteOnly | QIODevice::Truncate)) {
      file.write(tile);
      written.push_back(path);
    }
  }
  if (first != nullptr) {
    Draw(*layer, first->GetDoubleRect());
    Draw(*layer, {first->MinX(), first->MinY(), first->MinX() + first->ModelTileWidth(),
                  first->MinY() + first->ModelTileHeight()});
  }
  for (const QString& path : written) QFile::remove(path);

  platform::ImageLimits every;
  every.formats = {QStringLiteral("jpeg"), QStringLiteral("png"), QStringLiteral("bmp"),
                   QStringLiteral("gif"), QStringLiteral("tiff")};
  const platform::DecodedImage decoded = platform::DecodeImage(tile, every);
  if (decoded.bitmap) {
    check(decoded.bitmap->width() <= every.maxSide && decoded.bitmap->height() <= every.maxSide,
          "decoded beyond the size limit");
  }
  return 0;
}
