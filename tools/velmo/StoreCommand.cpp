/*
 * Stores one layer of a WMS server as tiles on disk for the rectangle given on the command line,
 * then reports what was stored. The first seven arguments are fixed: URL, layer, MINX MINY MAXX
 * MAXY, and directory. Any options after them set either the layer (format, version, EPSG,
 * certificate) or the storing tool (pixel size, overlap, timeout). A TBarMainTool exists for the
 * whole DoIt call, and its progress handler can draw a one-line bar on stderr. The exit code is 0
 * when the tool reports kStored, 1 when it reports anything else, and a usage error for bad
 * arguments.
 */
#include "StoreCommand.h"

#include "Output.h"

#include "framework/TextUtils.h"
#include "mapservices/StoreWms.h"
#include "mapservices/WmsLayer.h"

#include "platform/Shell.h"

#include <QElapsedTimer>

#include <cstdio>
#include <optional>

namespace velmo::cli {

namespace {

// The decimal point is tried first and the decimal comma second, so both "12.5" and "12,5" read as
// 12.5. The result is empty only when neither reading succeeds.
std::optional<double> parseNumber(const QString& text) {
  const QString t = text.trimmed();
  if (auto v = parseFloat(t, u'.')) return v;
  return parseFloat(t, u',');
}

// A progress bar on a terminal, one line rewritten in place.
class TBarMainTool : public TOldMainTool {
 public:
  explicit TBarMainTool(bool bar) : TOldMainTool(nullptr, nullptr), bar_(bar) {
    SetOn_Progress_Event([this](int32_t, int32_t event, const QString& name, const QString&,
                                int32_t, int32_t maximum, int32_t position) {
      // The name and maximum are kept even when the bar is off, so that every later event is drawn
      // against the values from its own start.
      if (event == tm::ProgressStart) {
        name_ = name;
        max_ = maximum;
      }
      // With the bar off, only the start values above are recorded and nothing is written.
      if (!bar_) return;
      // The end event finishes the rewritten line, so the next output starts on a fresh line.
      if (event == tm::ProgressEnd) {
        std::fputc('\n', stderr);
        return;
      }
      const int width = 40;
      // The product is taken in 64 bits so that a large position times 40 cannot overflow. For
      // example, position 30 of maximum 120 gives 30*40/120 = 10 '#' and 30 blanks. A maximum of 0
      // draws a full bar.
      const int filled = max_ > 0 ? static_cast<int>(int64_t{position} * width / max_) : width;
      // The leading '\r' returns to the start of the line, so each event overwrites the previous
      // bar.
      std::fprintf(stderr, "\r%s [%s%s] %d/%d", name_.toLocal8Bit().constData(),
                   std::string(static_cast<size_t>(filled), '#').c_str(),
                   std::string(static_cast<size_t>(width - filled), ' ').c_str(), position, max_);
      std::fflush(stderr);
    });
  }
  TElement* GetOptions() override { return nullptr; }
  void SetOptions(TElement*) override {}

 private:
  bool bar_;
  QString name_;
  int32_t max_ = 0;
};

}  // namespace

int wmsStoreCommand(const QStringList& args) {
  if (args.size() < 7) {
    return usageError(QStringLiteral("wms store: URL LAYER MINX MINY MAXX MAXY DIR wanted"));
  }
  auto layer = Create<Tgis_WMSLayer>(QStringLiteral("velmo"));
  layer->FURL = args[0];
  layer->FLayers = args[1];
  // This is the default version; --version overrides it.
  layer->FVersion = QStringLiteral("1.3.0");
  auto tool = Create<TStoreWMStoTile>();
  double rect[4] = {};
  // The four bounds are read in MINX MINY MAXX MAXY order. A non-number stops with a usage error,
  // but the code does not check that the maximum exceeds the minimum.
  for (int i = 0; i < 4; ++i) {
    const auto v = parseNumber(args[2 + i]);
    if (!v) return usageError(QStringLiteral("wms store: '%1' is not a number").arg(args[2 + i]));
    rect[i] = *v;
  }
  tool->SetMinX(rect[0]);
  tool->SetMinY(rect[1]);
  tool->SetMaxX(rect[2]);
  tool->SetMaxY(rect[3]);
  tool->SetStoreDirectory(args[6]);
  QString name = layer->FLayers;
  bool quiet = false;
  for (int i = 7; i < args.size(); ++i) {
    const QString& a = args[i];
    // An option that needs a value but has none falls through to the "unexpected argument" branch.
    const bool more = i + 1 < args.size();
    bool ok = true;
    if (a == u"--png") {
      layer->FPNG = true;
    } else if (a == u"--transparent") {
      layer->FTransparent = true;
    } else if (a == u"--insecure") {
      layer->FAcceptAnyCertificate = true;
    } else if (a == u"--quiet") {
      quiet = true;
    } else if (a == u"--version" && more) {
      layer->FVersion = args[++i];
    } else if (a == u"--epsg" && more) {
      layer->FEPSG = args[++i].toInt(&ok);
    } else if (a == u"--name" && more) {
      name = args[++i];
    } else if (a == u"--pixel" && more) {
      const auto v = parseNumber(args[++i]);
      ok = v.has_value();
      if (ok) tool->SetMinPixelSize(*v);
    } else if (a == u"--over" && i + 2 < args.size()) {
      const auto x = parseNumber(args[++i]);
      const auto y = parseNumber(args[++i]);
      ok = x && y;
      if (ok) {
        tool->SetOverX(*x);
        tool->SetOverY(*y);
      }
    } else if (a == u"--timeout" && more) {
      const int ms = args[++i].toInt(&ok);
      // A timeout of zero or less is rejected, just like text that is not a number.
      ok = ok && ms > 0;
      if (ok) tool->SetTimeoutMs(ms);
    } else {
      return usageError(QStringLiteral("wms store: unexpected argument '%1'").arg(a));
    }
    if (!ok) return usageError(QStringLiteral("wms store: bad value after %1").arg(a));
  }
  // Without --name, the layer list from the command line names both the layer and the stored
  // tiles.
  layer->SetName(name);
  tool->SetTileName(name);
  if (layer->FAcceptAnyCertificate) {
    printError(
        QStringLiteral("wms store: warning: the certificate of %1 is not checked").arg(args[0]));
  }
  // The bar is drawn only when --quiet is absent and stderr is a terminal.
  TBarMainTool main(!quiet && platform::stderrIsTerminal());
  tool->SetInput(layer.get());
  QElapsedTimer clock;
  clock.start();
  tool->DoIt();
  // The elapsed time is in nanoseconds; dividing by 1e9 gives the seconds that are printed.
  const double seconds = static_cast<double>(clock.nsecsElapsed()) / 1e9;
  const auto& counts = tool->LastCounts();
  // Any state other than kStored counts as failure: two messages go to stderr and the exit code is
  // 1.
  if (tool->GetError() != TStoreWMStoTile::kStored) {
    printError(TStoreWMStoTile::FailureMessage(name));
    printError(QStringLiteral("wms store: %1").arg(tool->ErrorText()));
    return 1;
  }
  printOut(QStringLiteral("%1: %2 tiles, %3 already there, %4 stored (%5 bytes) in %6 s\n")
               .arg(tool->OutputDirectory())
               .arg(counts.tiles)
               .arg(counts.present)
               .arg(counts.stored)
               .arg(counts.bytes)
               .arg(formatFloat(seconds, u'.')));
  return 0;
}

}  // namespace velmo::cli
