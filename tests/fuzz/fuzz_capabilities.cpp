// A hostile map server: the input is a WMTS capabilities document, a NUL
// byte, and the body every tile request is answered with. The document is
// read for the setup screen and for drawing, and the layer is drawn onto a
// small QImage fitted to the first matrix. Absurd matrices, identifiers
// with separators and damaged tiles must cost neither a crash nor undefined
// behaviour nor unbounded time, and no file may appear outside the cache.

#include "mapservices/Registration.h"
#include "mapservices/WmsLayer.h"

#include "platform/QPainterCanvas.h"
#include "platform/Services.h"

#include <QByteArray>
#include <QCoreApplication>
#include <QDir>
#include <QDirIterator>
#include <QLoggingCategory>
#include <QTemporaryDir>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <memory>

namespace {

void check(bool condition, const char* what) {
  if (!condition) {
    std::fprintf(stderr, "fuzz_capabilities: %s\n", what);
    std::abort();
  }
}

class Silent final : public platform::UserMessages {
 public:
  void showMessage(const QString&) override {}
  void showError(const QString&) override {}
};

// Answers every request with the same body.
class Server final : public platform::HttpClient {
 public:
  platform::HttpResponse get(const platform::HttpRequest& request) override {
    platform::HttpResponse response;
    response.outcome = platform::HttpResponse::Outcome::Done;
    response.status = 200;
    response.body = request.url.contains("GetCapabilities") ? capabilities : tile;
    return response;
  }
  QByteArray capabilities;
  QByteArray tile;
};

QCoreApplication* app = nullptr;
QTemporaryDir* root = nullptr;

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
  auto server = std::make_shared<Server>();
  server->capabilities = nul < 0 ? input : input.left(nul);
  server->tile = nul < 0 ? QByteArray() : input.mid(nul + 1);

  // For the setup screen: everything the document offers.
  auto all = velmo::Create<velmo::Tgis_WMSLayer>();
  all->FWMTS = true;
  all->ReadCapabilities(server->capabilities);

  // For drawing: the first layer the document names, read on demand.
  QString first;
  if (auto* list =
          dynamic_cast<velmo::TEntity*>(all->FindElementName(QStringLiteral("_LayersList")));
      list != nullptr && list->ElementsCount() > 0) {
    first = list->Get(0)->GetName();
  }
  auto layer = velmo::Create<velmo::Tgis_WMSLayer>(QStringLiteral("fuzz"));
  layer->FURL = QStringLiteral("http://127.0.0.1:1/wmts");
  layer->FWMTS = true;
  layer->FLayer = first.isEmpty() ? QStringLiteral("x") : first;
  layer->FPNG = true;

  const QString store = root->path() + QStringLiteral("/store");
  QDir(store).removeRecursively();
  QDir().mkpath(store);
  platform::QPainterCanvas canvas(64, 48);
  auto device = velmo::Create<velmo::TCanvasDevice>();
  device->SetCanvas(&canvas);
  device->GetProjection()->ChangeProjectionByRect(-1000, -1000, 1000, 1000);
  auto interpret = velmo::Create<velmo::Tgis_WMSLayerInterpret>();
  interpret->SetHttpClient(server);
  interpret->SetStoreDirectory(store);
  interpret->SetMaxTiles(16);
  interpret->Reset(device.get());
  interpret->SetInput(layer.get());
  interpret->DoIt();  // reads the capabilities, links the matrix set
  if (velmo::TGis_VelmoTilesMatrixSetLink* link = layer->GetTileMatrixSetLink()) {
    velmo::TGis_VelmoTilesMatrixSet* set = link->GetMatrixSet();
    velmo::TGis_VelmoTilesMatrix* matrix = set != nullptr ? set->GetTileMatrix(0) : nullptr;
    if (matrix != nullptr && matrix->Problem().isEmpty()) {
      device->GetProjection()->ChangeProjectionByRect(matrix->MinX(), matrix->MinY(),
                                                      matrix->MinX() + matrix->ModelTileWidth(),
                                                      matrix->MaxY());
      interpret->Reset(device.get());
      interpret->DoIt();
    }
  }
  check(!interpret->GetBusy(), "busy after the walk");
  check(interpret->LastCounts().requests <= 17, "more requests than tiles allowed");
  QDirIterator it(root->path(), QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
  while (it.hasNext()) {
    check(it.next().startsWith(store + QStringLiteral("/wmsoffline/fuzz/")),
          "file outside the cache");
  }
  return 0;
}
