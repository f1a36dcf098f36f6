#pragma once
// The raster stand map of the demo: tiles of 500 × 500 pixels drawn with
// the drawing device at three pixel sizes (coarsest first, each half the
// one before), named "P" + pixel size + "_" + column + "-" + row + ".png"
// with row 0 at the south, and the tile description "MapTiles.xml" beside
// them.

#include "DemoForest.h"

#include <QString>

#include <functional>
#include <vector>

namespace velmo::demo {

inline constexpr int kTilePixels = 500;

struct TileLevel {
  QString id;         // "P" + pixel size
  int pixelSize = 1;  // model units per pixel
  int minX = 0;       // lower-left corner of column 0, row 0
  int minY = 0;
  int tileSize = 500;  // model units
  int columns = 0;
  int rows = 0;
};

// The levels covering the unit's extent widened by 100 on every side: the
// finest pixel size is the smallest power of two at which at most 16
// tiles cover the longer side.
std::vector<TileLevel> TileLevelsFor(const TDoubleRect& extent);

struct TileSetResult {
  bool ok = false;
  QString error;
  std::vector<TileLevel> levels;
  QStringList files;  // tile files and the description, in writing order
};

using ProgressText = std::function<void(const QString&)>;

// Draws the tiles of the stand map into `directory` (created when missing;
// tiles of an earlier run that this one does not write are removed) and
// writes its "MapTiles.xml" naming the set `name` stored in the
// subdirectory `dirName`. With `threads` above 1 that many threads encode
// and write the tiles while the next are drawn (the bytes are the same).
// Labels need a QGuiApplication (fonts); without one the tiles carry no
// labels.
TileSetResult WriteStandMapTiles(const DemoForest& forest, const QString& directory,
                                 const QString& name, const QString& dirName, int threads,
                                 const ProgressText& progress = {});

// The "MapTiles.xml" text of a tile set, and the map element the map
// directory's "Tiles.xml" lists for it.
QByteArray MapTilesXml(const QString& name, const QString& dirName,
                       const std::vector<TileLevel>& levels);
QByteArray TilesListXml(const QString& name, const QString& dirName,
                        const std::vector<TileLevel>& levels);

}  // namespace velmo::demo
