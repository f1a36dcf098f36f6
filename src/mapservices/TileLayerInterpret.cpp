/*
 * Draws the tiles of one level of a read tile layer over the device's view. Process checks the
 * layer and the view, and lets ChooseLevel pick the level by how wide its tiles come out at the
 * projection's scale. It copies the level's geometry, works out the first column and row that can
 * touch the view and how many tiles that would take, and refuses views that need more than
 * MaxTiles. It then walks columns from the west, and each column's rows from the south, fetching
 * each overlapping tile through the cache when one is set and drawing it or the missing-tile
 * picture. After each tile read from disk it lets events run, and it stops if the layer, the level
 * or the device has gone.
 */
#include "mapservices/TileLayerInterpret.h"

#include "mapservices/DrawTile.h"

#include "framework/ClassBuilder.h"

#include "platform/Services.h"

#include <cmath>
#include <limits>

namespace velmo {

namespace {

// JPEG and PNG always (the tiles of a stored map are one or the other
// whatever their extension says); another usual type when the extension
// names it.
platform::ImageLimits LimitsForExtension(const QString& ext) {
  platform::ImageLimits limits;
  const QString named = platform::ImageFormatOfExtension(ext);
  // The format named by the extension is added once, only when the limits do not list it already.
  if (!named.isEmpty() && !limits.formats.contains(named)) limits.formats.append(named);
  return limits;
}

}  // namespace

TGis_VelmoTilesMatrix* TGis_VelmoTilesLayerInterpret::ChooseLevel(TGis_VelmoTilesLayer& layer,
                                                                  const TProjection& projection) {
  // Written as !(MultX > 0) so that NaN is refused along with zero and negative values.
  if (!(projection.MultX > 0.0) || !std::isfinite(projection.MultX)) return nullptr;
  TGis_VelmoTilesMatrix* last = nullptr;
  for (int i = 0; i < layer.ElementsCount(); ++i) {
    auto* level = dynamic_cast<TGis_VelmoTilesMatrix*>(layer.Get(i));
    // A non-level child gives null rather than being skipped.
    if (level == nullptr) return nullptr;
    last = level;
    // Tile width in model units over MultX gives its width in pixels. A 1000-unit tile at MultX 2
    // comes out 500 pixels wide and is chosen; at MultX 1 it is 1000 pixels, so a later level is
    // tried. Truncation lets 500.9 pixels count as 500.
    const double pixels = std::trunc(level->ModelTileWidth() / projection.MultX);
    if (pixels <= kMaxTilePixels) return level;
  }
  // No level is narrow enough: the last one in child order is drawn.
  return last;
}

bool TGis_VelmoTilesLayerInterpret::QGoInside(TElement*) {
  // The interpreter does not descend into the layer's levels.
  return false;
}

bool TGis_VelmoTilesLayerInterpret::IsItsClass(TElement* element) {
  return dynamic_cast<TGis_VelmoTilesLayer*>(element) != nullptr;
}

void TGis_VelmoTilesLayerInterpret::BeforeDoIt() {
  // Reset once per run; Process only adds, so the counts cover every layer drawn in the run.
  counts_ = {};
}

void TGis_VelmoTilesLayerInterpret::Process(TElement* element) {
  auto* layer = dynamic_cast<TGis_VelmoTilesLayer*>(element);
  // A layer whose last reading failed is not drawn.
  if (layer == nullptr || layer->FError != TGis_VelmoTilesLayer::kRead) return;
  if (GetDevice() == nullptr || GetDevice()->GetProjection() == nullptr) return;
  const TDoubleRect view = View();
  // Non-finite, empty or inverted views draw nothing.
  if (!std::isfinite(view.MinX) || !std::isfinite(view.MinY) || !std::isfinite(view.MaxX) ||
      !std::isfinite(view.MaxY) || view.MaxX <= view.MinX || view.MaxY <= view.MinY) {
    return;
  }
  TGis_VelmoTilesMatrix* level = ChooseLevel(*layer, *GetDevice()->GetProjection());
  if (level == nullptr || !level->Problem().isEmpty()) return;

  // Everything the walk needs is copied: events let through between tiles
  // may re-read or free the layer, which then ends the walk.
  const WeakRef<TGis_VelmoTilesLayer> layerAlive(layer);
  const WeakRef<TGis_VelmoTilesMatrix> levelAlive(level);
  const QString mapDir = layer->GetMapDir();
  const QString prefix = mapDir + level->GetMatrix_ID() + u'_';
  const QString suffix = u'.' + layer->FExt;
  const platform::ImageLimits limits = LimitsForExtension(layer->FExt);
  const double tileWidth = level->ModelTileWidth();
  const double tileHeight = level->ModelTileHeight();
  const double overX = level->FOverX;
  const double overY = level->FOverY;
  const double stepX = level->StepX();
  const double stepY = level->StepY();
  const int64_t columns = level->FMatrixWidth;
  const int64_t rows = level->FMatrixHeight;

  // The first column and row that can overlap the view.
  double firstX = level->MinX();
  int64_t c0 = 0;
  if (view.MinX > firstX) {
    // With MinX 0, a step of 1000 and view.MinX 3500, three columns are skipped and the walk
    // starts at column 3, x 3000. A skip of at least columns means the view lies east of the
    // level.
    const double skip = std::trunc((view.MinX - firstX) / stepX);
    if (skip >= static_cast<double>(columns)) return;
    c0 = static_cast<int64_t>(skip);
    firstX += static_cast<double>(c0) * stepX;
  }
  double firstY = level->MinY();
  int64_t r0 = 0;
  if (view.MinY > firstY) {
    const double skip = std::trunc((view.MinY - firstY) / stepY);
    if (skip >= static_cast<double>(rows)) return;
    r0 = static_cast<int64_t>(skip);
    firstY += static_cast<double>(r0) * stepY;
  }
  // How many tiles the walk would visit, before it visits any.
  const double wantColumns =
      std::min(static_cast<double>(columns - c0), std::floor((view.MaxX - firstX) / stepX) + 1.0);
  const double wantRows =
      std::min(static_cast<double>(rows - r0), std::floor((view.MaxY - firstY) / stepY) + 1.0);
  // The negated test also refuses NaN.
  if (!(wantColumns > 0.0) || !(wantRows > 0.0)) return;
  // For example, 120 columns by 100 rows, 12,000 tiles, exceeds the default 10,000: one protocol
  // text and nothing drawn.
  if (wantColumns * wantRows > static_cast<double>(maxTiles_)) {
    counts_.tooMany = true;
    PostTextMsg(tm::Protocol,
                QStringLiteral("%1: level \"%2\" needs %3 tiles for this view; not drawn")
                    .arg(mapDir, level->GetMatrix_ID())
                    .arg(wantColumns * wantRows, 0, 'f', 0),
                nullptr);
    return;
  }

  double x0 = firstX;
  for (int64_t c = c0; c < columns; ++c) {
    const double x1 = x0 + tileWidth;
    double y0 = firstY;
    for (int64_t r = r0; r < rows; ++r) {
      const double y1 = y0 + tileHeight;
      // Strict comparisons: a tile that only touches the view's edge is not fetched.
      if (view.MaxX > x0 && view.MaxY > y0 && view.MinX < x1 && view.MinY < y1) {
        // The break is checked before each fetch of an overlapping tile.
        if (GetBreakWork()) {
          counts_.broken = true;
          return;
        }
        const QString path = prefix + QString::number(c) + u'-' + QString::number(r) + suffix;
        // Without a cache every tile is read from disk, so events run after each one.
        const TileLookup tile = cache_ ? cache_->Fetch(path, limits) : LoadTile(path, limits);
        if (tile.read) ++counts_.read;
        TDevice* device = GetDevice();
        const platform::Bitmap* picture =
            tile.state == TileLookup::State::Decoded ? tile.bitmap.get() : nullptr;
        switch (tile.state) {
          case TileLookup::State::Missing:
            ++counts_.missing;
            // With no missing-tile picture the place is left as it was.
            picture = missingTile_.get();
            break;
          case TileLookup::State::Bad:
            ++counts_.bad;
            // A bad tile answered from the cache is not posted again, so each read of a bad file
            // posts one text.
            if (tile.read) {
              PostTextMsg(tm::Protocol,
                          QStringLiteral("%1: tile not drawn: %2").arg(path, tile.error), nullptr);
            }
            break;
          case TileLookup::State::Decoded:
            ++counts_.drawn;
            break;
        }
        if (picture != nullptr && device != nullptr) {
          // Passed as west, north, east, south of the tile.
          StretchDrawOverModelRect(*device, x0, y1, x1, y0, *picture);
        }
        if (tile.read) {
          // Reading and decoding take long enough for the user to want
          // the screen meanwhile (and perhaps to stop the drawing).
          platform::processPendingEvents();
          // The locals copied above stay valid; only the device is asked for again.
          if (layerAlive.get() == nullptr || levelAlive.get() == nullptr ||
              GetDevice() == nullptr) {
            return;
          }
        }
      }
      // The next row starts the overlap below the top of this one; once a row starts north of the
      // view, the rest of the column is skipped.
      y0 = y1 - overY;
      if (view.MaxY < y0) break;
    }
    // The same for columns: the walk ends at the first column starting east of the view.
    x0 = x1 - overX;
    if (view.MaxX < x0) break;
  }
}

// Registered under its name with no properties.
VELMO_DEFINE_CLASS(TGis_VelmoTilesLayerInterpret, "i_TileLayer", b) {}

}  // namespace velmo
