/*
 * Handles "velmo wms": "store" as the first argument passes the rest to wmsStoreCommand. Otherwise
 * the first two arguments are the server URL and layer, and the options configure a Tgis_WMSLayer.
 * Without --out, only a WMTS layer is allowed, and its loaded capabilities are described. With
 * --out and --rect, the layer is drawn through Tgis_WMSLayerInterpret onto a canvas and saved as a
 * PNG, with tiles cached in --store or in a temporary directory. The exit code is 3 when the
 * server does not offer the layer in EPSG:5514, 1 for other failures, and a usage error for bad
 * arguments.
 */
#include "WmsCommand.h"

#include "Output.h"
#include "StoreCommand.h"

#include "framework/TextUtils.h"
#include "mapservices/WmsLayer.h"

#include "platform/QPainterCanvas.h"

#include <QDir>
#include <QSaveFile>
#include <QTemporaryDir>

#include <array>
#include <optional>

namespace velmo::cli {

namespace {

QString number(double v) {
  return formatFloat(v, u'.');
}

// Accepts either a decimal point or a decimal comma; the result is empty when neither parses.
std::optional<double> parseNumber(const QString& text) {
  const QString t = text.trimmed();
  if (auto v = parseFloat(t, u'.')) return v;
  return parseFloat(t, u',');
}

// Turns a layer error code into readable text; a code not listed is printed as "error N".
QString errorText(int32_t code) {
  switch (code) {
    case Tgis_WMSLayer::kCapabilitiesRequestFailed:
      return QStringLiteral("the capabilities request failed");
    case Tgis_WMSLayer::kCapabilitiesNotXml:
      return QStringLiteral("the capabilities are not an XML document");
    case Tgis_WMSLayer::kNotCapabilities:
      return QStringLiteral("the answer is not a capabilities document");
    case Tgis_WMSLayer::kTileNotImage:
      return QStringLiteral("a tile is not an image");
    case Tgis_WMSLayer::kTileTransferFailed:
      return QStringLiteral("a tile request got no answer");
    case Tgis_WMSLayer::kLayerNotOffered:
      return QStringLiteral("the server does not offer the layer in EPSG:5514");
    case Tgis_WMSLayer::kMapRequestFailed:
      return QStringLiteral("a map request failed");
    case Tgis_WMSLayer::kMapNotImage:
      return QStringLiteral("a map answer is not an image");
    default:
      return QStringLiteral("error %1").arg(code);
  }
}

int describe(Tgis_WMSLayer& layer) {
  layer.SetLoadInfo(true);
  // FError is checked right after SetLoadInfo(true), and a nonzero value stops before anything is
  // printed.
  if (layer.FError != 0) {
    printError(QStringLiteral("wms: %1: %2").arg(layer.FURL, errorText(layer.FError)));
    return 1;
  }
  printOut(QStringLiteral("version: %1\ncomment: %2\n").arg(layer.FVersion, layer.FComment));
  // Matrix sets and layers are read from the child elements named _TileMatrixSetList and
  // _LayersList. A list that is absent becomes an empty span, so its loop prints nothing.
  auto* sets = dynamic_cast<TEntity*>(layer.FindElementName(QStringLiteral("_TileMatrixSetList")));
  auto* layers = dynamic_cast<TEntity*>(layer.FindElementName(QStringLiteral("_LayersList")));
  for (TElement* s : sets != nullptr ? sets->Elements() : std::span<TElement* const>{}) {
    auto* set = dynamic_cast<TGis_VelmoTilesMatrixSet*>(s);
    // Children that are not matrix sets are skipped.
    if (set == nullptr) continue;
    printOut(QStringLiteral("matrix set %1 (EPSG:%2)\n").arg(set->GetName()).arg(set->FEPSG));
    for (int i = 0; i < set->ElementsCount(); ++i) {
      TGis_VelmoTilesMatrix* m = set->GetTileMatrix(i);
      if (m == nullptr) continue;
      printOut(QStringLiteral("  %1: scale %2, %3 x %4 tiles of %5 x %6 px, %7 %8 %9 %10\n")
                   .arg(m->GetMatrix_ID(), number(m->FScale))
                   .arg(m->FMatrixWidth)
                   .arg(m->FMatrixHeight)
                   .arg(number(m->FTileWidth), number(m->FTileHeight), number(m->MinX()),
                        number(m->MinY()), number(m->MaxX()), number(m->MaxY())));
    }
  }
  for (TElement* l : layers != nullptr ? layers->Elements() : std::span<TElement* const>{}) {
    auto* entry = dynamic_cast<TEntity*>(l);
    if (entry == nullptr) continue;
    QStringList links;
    // The names of a layer's children are listed; an empty list is printed as having no matrix set
    // in EPSG:5514.
    for (TElement* link : entry->Elements()) links.append(link->GetName());
    printOut(QStringLiteral("layer %1: %2\n")
                 .arg(entry->GetName(), links.isEmpty()
                                            ? QStringLiteral("no matrix set in EPSG:5514")
                                            : links.join(QStringLiteral(", "))));
  }
  return 0;
}

}  // namespace

int wmsCommand(const QStringList& args) {
  // "store" is recognised only as the first argument, and the arguments after it are passed on
  // unchanged.
  if (!args.isEmpty() && args[0] == u"store") return wmsStoreCommand(args.mid(1));
  if (args.size() < 2) return usageError(QStringLiteral("wms: URL and LAYER wanted"));
  auto layer = Create<Tgis_WMSLayer>(QStringLiteral("velmo"));
  layer->FURL = args[0];
  QString out;
  QString store;
  int width = 800;
  int height = 600;
  int timeoutMs = 15000;
  std::optional<std::array<double, 4>> rect;
  // Options start after URL and LAYER. An option that lacks its values falls through to
  // "unexpected argument".
  for (int i = 2; i < args.size(); ++i) {
    const QString& a = args[i];
    const auto value = [&](int n) { return i + n < args.size(); };
    if (a == u"--wmts") {
      layer->FWMTS = true;
    } else if (a == u"--png") {
      layer->FPNG = true;
    } else if (a == u"--transparent") {
      layer->FTransparent = true;
    } else if (a == u"--insecure") {
      layer->FAcceptAnyCertificate = true;
    } else if (a == u"--version" && value(1)) {
      layer->FVersion = args[++i];
    } else if (a == u"--epsg" && value(1)) {
      bool ok = false;
      layer->FEPSG = args[++i].toInt(&ok);
      if (!ok) return usageError(QStringLiteral("wms: --epsg wants a number"));
    } else if (a == u"--max" && value(2)) {
      bool okW = false;
      bool okH = false;
      // --max accepts any two integers; only their parsing is checked.
      layer->FMaxWidth = args[++i].toInt(&okW);
      layer->FMaxHeight = args[++i].toInt(&okH);
      if (!okW || !okH) return usageError(QStringLiteral("wms: --max wants two numbers"));
    } else if (a == u"--rect" && value(4)) {
      std::array<double, 4> r{};
      for (double& v : r) {
        const auto parsed = parseNumber(args[++i]);
        if (!parsed) return usageError(QStringLiteral("wms: --rect wants four numbers"));
        v = *parsed;
      }
      // Written as !(max > min), this also refuses equal bounds, so "0 0 0 10" fails on X.
      if (!(r[2] > r[0]) || !(r[3] > r[1])) {
        return usageError(QStringLiteral("wms: --rect wants MINX MINY MAXX MAXY"));
      }
      rect = r;
    } else if (a == u"--size" && value(1)) {
      const QStringList wh = args[++i].split(u'x');
      bool okW = false;
      bool okH = false;
      if (wh.size() == 2) {
        width = wh[0].toInt(&okW);
        height = wh[1].toInt(&okH);
      }
      if (!okW || !okH || width < 1 || height < 1 || width > 16384 || height > 16384) {
        return usageError(QStringLiteral("wms: --size wants WIDTHxHEIGHT, 1 to 16384 each"));
      }
    } else if (a == u"--out" && value(1)) {
      out = args[++i];
    } else if (a == u"--store" && value(1)) {
      store = args[++i];
    } else if (a == u"--timeout" && value(1)) {
      bool ok = false;
      timeoutMs = args[++i].toInt(&ok);
      if (!ok || timeoutMs < 1) return usageError(QStringLiteral("wms: --timeout wants ms"));
    } else {
      return usageError(QStringLiteral("wms: unexpected argument '%1'").arg(a));
    }
  }
  // The layer name is stored only after the loop, because --wmts may come after other options, and
  // it decides whether FLayer or FLayers receives the name.
  if (layer->FWMTS) {
    layer->FLayer = args[1];
  } else {
    layer->FLayers = args[1];
  }
  if (layer->FAcceptAnyCertificate) {
    printError(QStringLiteral("wms: warning: the certificate of %1 is not checked").arg(args[0]));
  }
  // Without --out, a WMS layer is a usage error, while a WMTS layer is described.
  if (out.isEmpty()) {
    if (!layer->FWMTS) return usageError(QStringLiteral("wms: a WMS layer is drawn: --out"));
    return describe(*layer);
  }
  if (!rect) return usageError(QStringLiteral("wms: --out wants --rect MINX MINY MAXX MAXY"));
  // A WMS layer with no --version gets 1.3.0; a WMTS layer keeps whatever was set.
  if (!layer->FWMTS && layer->FVersion.isEmpty()) layer->FVersion = QStringLiteral("1.3.0");

  // Tiles are cached where asked, else only for this run.
  QTemporaryDir scratch;
  // The QTemporaryDir is created in either case, but it is used only when --store is not given,
  // and it is removed when the function returns.
  if (store.isEmpty()) store = scratch.path();
  // The store directory and any missing parents are created before drawing.
  QDir().mkpath(store);

  platform::QPainterCanvas canvas(width, height);
  auto device = Create<TCanvasDevice>();
  device->SetCanvas(&canvas);
  device->GetPage()->SetColor(0xFFFFFFFF);
  // The requested rectangle is fitted to the canvas, and the scale this produces is the one
  // printed at the end.
  device->GetProjection()->ChangeProjectionByRect((*rect)[0], (*rect)[1], (*rect)[2], (*rect)[3]);
  device->Clear();
  auto interpret = Create<Tgis_WMSLayerInterpret>();
  interpret->SetStoreDirectory(store);
  interpret->SetShortStore(true);
  interpret->SetTimeoutMs(timeoutMs);
  interpret->Reset(device.get());
  interpret->SetInput(layer.get());
  interpret->DoIt();
  const auto& counts = interpret->LastCounts();
  // The layer error is checked before anything is written, so a failed request produces no PNG.
  // kLayerNotOffered alone gives exit code 3.
  if (layer->FError != 0) {
    printError(QStringLiteral("wms: %1: %2").arg(layer->FURL, errorText(layer->FError)));
    return layer->FError == Tgis_WMSLayer::kLayerNotOffered ? 3 : 1;
  }
  QSaveFile file(out);
  // QSaveFile replaces the target only on commit, so a failed save leaves any existing file
  // untouched.
  if (!file.open(QIODevice::WriteOnly) || !canvas.image().save(&file, "PNG") || !file.commit()) {
    printError(QStringLiteral("wms: cannot write %1: %2").arg(out, file.errorString()));
    return 1;
  }
  printOut(QStringLiteral("%1: scale %2, %3 requests, %4 images drawn, %5 from the cache, %6 "
                          "skipped\n")
               .arg(out, number(device->GetProjection()->GetScale()))
               .arg(counts.requests)
               .arg(counts.drawn)
               .arg(counts.fromCache)
               .arg(counts.skipped));
  return 0;
}

}  // namespace velmo::cli
