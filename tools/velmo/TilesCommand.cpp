/*
 * Opens a raster tile set directory through its MapTiles.xml description and then does one of
 * three things: prints the description, prints it and reads every tile, or draws a view of the set
 * into a PNG. Options come after the directory. Giving any of --render, --size, --center or
 * --scale selects drawing, and then the description and --check are skipped. The layer is created
 * and read once in tilesCommand and passed by reference to describe, checkTiles or render.
 */
#include "TilesCommand.h"

#include "Output.h"

#include "framework/TextUtils.h"
#include "mapservices/TileLayerInterpret.h"

#include "platform/QPainterCanvas.h"

#include <QSaveFile>

#include <optional>

namespace velmo::cli {

namespace {

// Numbers are always printed with a decimal point.
QString number(double v) {
  return formatFloat(v, u'.');
}

// Accepts either a decimal point or a decimal comma; the result is empty when neither parses.
std::optional<double> parseNumber(const QString& text) {
  const QString t = text.trimmed();
  if (auto v = parseFloat(t, u'.')) return v;
  return parseFloat(t, u',');
}

void describe(TGis_VelmoTilesLayer& layer) {
  printOut(QStringLiteral("name: %1\next: %2\n").arg(layer.FMapName, layer.FExt));
  // The extent line appears only when the set has at least one level.
  if (layer.ElementsCount() > 0) {
    printOut(QStringLiteral("extent: %1 %2 %3 %4\n")
                 .arg(number(layer.MinX()), number(layer.MinY()), number(layer.MaxX()),
                      number(layer.MaxY())));
  }
  printOut(QStringLiteral("levels: %1\n").arg(layer.ElementsCount()));
  for (int i = 0; i < layer.ElementsCount(); ++i) {
    TGis_VelmoTilesMatrix* level = layer.GetLevel(i);
    // A level that GetLevel does not return is skipped, both here and in checkTiles.
    if (level == nullptr) continue;
    printOut(
        QStringLiteral("  %1: %2 x %3 tiles of %4 x %5, overlap %6 x %7, from %8 %9 to %10 %11\n")
            .arg(level->GetMatrix_ID())
            .arg(level->FMatrixWidth)
            .arg(level->FMatrixHeight)
            .arg(number(level->FTileWidth), number(level->FTileHeight), number(level->FOverX),
                 number(level->FOverY), number(level->MinX()), number(level->MinY()),
                 number(level->MaxX()))
            .arg(number(level->MaxY())));
  }
}

// Reads every tile of every level; 1 when a tile is damaged.
int checkTiles(TGis_VelmoTilesLayer& layer) {
  // The format named by the file extension is added to the accepted formats when it is not already
  // there, so LoadTile will decode tiles of that format.
  platform::ImageLimits limits;
  const QString named = platform::ImageFormatOfExtension(layer.FExt);
  if (!named.isEmpty() && !limits.formats.contains(named)) limits.formats.append(named);
  bool anyDamaged = false;
  for (int i = 0; i < layer.ElementsCount(); ++i) {
    TGis_VelmoTilesMatrix* level = layer.GetLevel(i);
    if (level == nullptr) continue;
    int64_t missing = 0;
    int64_t damaged = 0;
    // The count is taken in 64 bits: 50000 by 50000 tiles gives 2.5e9, which is beyond int32.
    const int64_t count = int64_t{level->FMatrixWidth} * level->FMatrixHeight;
    // Every column and row of the matrix is visited, including cells whose file does not exist.
    for (int32_t c = 0; c < level->FMatrixWidth; ++c) {
      for (int32_t r = 0; r < level->FMatrixHeight; ++r) {
        const QString path = layer.TileFileName(*level, c, r);
        const TileLookup tile = LoadTile(path, limits);
        // Missing tiles are counted and reported, but only damaged tiles make the exit code 1.
        if (tile.state == TileLookup::State::Missing) {
          ++missing;
        } else if (tile.state == TileLookup::State::Bad) {
          ++damaged;
          printOut(QStringLiteral("  damaged: %1: %2\n").arg(path, tile.error));
        }
      }
    }
    printOut(QStringLiteral("%1: %2 tiles, %3 missing, %4 damaged\n")
                 .arg(level->GetMatrix_ID())
                 .arg(count)
                 .arg(missing)
                 .arg(damaged));
    // A single damaged tile in any level makes the whole check return 1.
    anyDamaged = anyDamaged || damaged > 0;
  }
  return anyDamaged ? 1 : 0;
}

// Options for drawing one view. A center or scale left unset takes its value from the projection
// fitted to the whole layer extent.
struct RenderOptions {
  QString out;
  int width = 1920;
  int height = 1200;
  std::optional<double> centerX;
  std::optional<double> centerY;
  std::optional<double> scale;
};

int render(TGis_VelmoTilesLayer& layer, const RenderOptions& o) {
  // A set with no levels cannot be drawn, so this is an error with exit code 1.
  if (layer.ElementsCount() == 0) {
    printError(QStringLiteral("tiles: %1 has no level to draw").arg(layer.GetMapDir()));
    return 1;
  }
  platform::QPainterCanvas canvas(o.width, o.height);
  auto device = Create<TCanvasDevice>();
  device->SetCanvas(&canvas);
  device->GetPage()->SetColor(0xFFFFFFFF);
  TPageProjection* projection = device->GetProjection();
  // The projection is first fitted to the layer extent, and then any given center or scale
  // replaces the fitted one. For example, giving only --scale keeps the center of the extent.
  projection->ChangeProjectionByRect(layer.MinX(), layer.MinY(), layer.MaxX(), layer.MaxY());
  projection->ChangeProjection(o.centerX.value_or(projection->GetCenterX()),
                               o.centerY.value_or(projection->GetCenterY()),
                               o.scale.value_or(projection->GetScale()));
  // The device is cleared after the page color is set to opaque white, so tiles that are missing
  // or not drawn leave white areas.
  device->Clear();
  auto interpret = Create<TGis_VelmoTilesLayerInterpret>();
  interpret->Reset(device.get());
  interpret->SetInput(&layer);
  interpret->DoIt();
  const auto& counts = interpret->LastCounts();

  // QSaveFile writes to a temporary file and replaces the target only on commit, so a failed save
  // leaves any existing file untouched.
  QSaveFile file(o.out);
  if (!file.open(QIODevice::WriteOnly) || !canvas.image().save(&file, "PNG") || !file.commit()) {
    printError(QStringLiteral("tiles: cannot write %1: %2").arg(o.out, file.errorString()));
    return 1;
  }
  // The suffix appears only when the interpreter flagged tooMany; otherwise an empty string is
  // filled in.
  printOut(QStringLiteral("%1: scale %2, %3 tiles drawn, %4 missing, %5 damaged%6\n")
               .arg(o.out, number(projection->GetScale()))
               .arg(counts.drawn)
               .arg(counts.missing)
               .arg(counts.bad)
               .arg(counts.tooMany ? QStringLiteral(", too many tiles for this view") : QString()));
  return 0;
}

}  // namespace

int tilesCommand(const QStringList& args) {
  // The first argument is always the directory; options are read from the second argument on.
  if (args.isEmpty()) return usageError(QStringLiteral("tiles: no directory given"));
  bool check = false;
  std::optional<RenderOptions> renderOptions;
  for (int i = 1; i < args.size(); ++i) {
    const QString& a = args[i];
    // value(n) is true when n more arguments follow the current one.
    const auto value = [&](int n) -> bool { return i + n < args.size(); };
    if (a == u"--check") {
      check = true;
    } else if (a == u"--render" && value(1)) {
      // Each drawing option creates the render options on first use; a later check then requires
      // --render to have been given.
      if (!renderOptions) renderOptions.emplace();
      renderOptions->out = args[++i];
    } else if (a == u"--size" && value(1)) {
      if (!renderOptions) renderOptions.emplace();
      // "800x600" splits into two parts. Any other shape leaves both flags false and ends in the
      // usage error.
      const QStringList wh = args[++i].split(u'x');
      bool okW = false;
      bool okH = false;
      if (wh.size() == 2) {
        renderOptions->width = wh[0].toInt(&okW);
        renderOptions->height = wh[1].toInt(&okH);
      }
      if (!okW || !okH || renderOptions->width < 1 || renderOptions->height < 1 ||
          renderOptions->width > 16384 || renderOptions->height > 16384) {
        return usageError(QStringLiteral("tiles: --size wants WIDTHxHEIGHT, 1 to 16384 each"));
      }
    } else if (a == u"--center" && value(2)) {
      if (!renderOptions) renderOptions.emplace();
      renderOptions->centerX = parseNumber(args[++i]);
      renderOptions->centerY = parseNumber(args[++i]);
      if (!renderOptions->centerX || !renderOptions->centerY) {
        return usageError(QStringLiteral("tiles: --center wants two numbers"));
      }
    } else if (a == u"--scale" && value(1)) {
      if (!renderOptions) renderOptions.emplace();
      renderOptions->scale = parseNumber(args[++i]);
      // The test is written as !(scale > 0) so that a NaN would fail it too.
      if (!renderOptions->scale || !(*renderOptions->scale > 0.0)) {
        return usageError(QStringLiteral("tiles: --scale wants a positive number"));
      }
    } else {
      return usageError(QStringLiteral("tiles: unexpected argument '%1'").arg(a));
    }
  }
  // --size, --center or --scale without --render leaves the output path empty, which is refused
  // here.
  if (renderOptions && renderOptions->out.isEmpty()) {
    return usageError(QStringLiteral("tiles: --size, --center and --scale go with --render"));
  }

  auto layer = Create<TGis_VelmoTilesLayer>();
  layer->SetMapDir(args[0]);
  layer->SetReadDefinition(false);
  // A missing description and any other state besides kRead get different messages, and both exit
  // with 1.
  if (layer->FError == TGis_VelmoTilesLayer::kDescriptionMissing) {
    printError(QStringLiteral("tiles: %1MapTiles.xml does not exist").arg(layer->GetMapDir()));
    return 1;
  }
  if (layer->FError != TGis_VelmoTilesLayer::kRead) {
    printError(QStringLiteral("tiles: %1MapTiles.xml cannot be read").arg(layer->GetMapDir()));
    return 1;
  }
  // Drawing returns directly, so --check together with --render is not run.
  if (renderOptions) return render(*layer, *renderOptions);
  describe(*layer);
  return check ? checkTiles(*layer) : 0;
}

}  // namespace velmo::cli
