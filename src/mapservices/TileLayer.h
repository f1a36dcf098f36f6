#pragma once
// A raster tile set: a directory of pre-cut map images and its description
// "MapTiles.xml". The layer reads the description into its levels; the tile
// layer interpreter draws it.

#include "mapservices/TileMatrix.h"

#include <QByteArray>
#include <QStringList>

class QDomElement;

namespace velmo {

class TGis_VelmoTilesLayer : public TRectEntity {
  VELMO_CLASS(TGis_VelmoTilesLayer, TRectEntity)

 public:
  // Error codes.
  static constexpr int32_t kRead = 0;
  static constexpr int32_t kDescriptionMissing = 1;
  // Not an XML document, too large, or a tile extension that cannot stand
  // in a file name.
  static constexpr int32_t kDescriptionUnreadable = 2;

  // Descriptions larger than this are not read.
  static constexpr qint64 kMaxDescriptionBytes = qint64{8} * 1024 * 1024;

  TGis_VelmoTilesLayer() = default;

  QString FMapName;
  QString FExt;  // tile file extension without the dot
  int32_t FError = kRead;

  QString GetMapDir() const { return FMapDir; }
  // Adds a trailing path delimiter.
  void SetMapDir(const QString& directory);

  // Reads MapDir + "MapTiles.xml" (the value is handed to the freeing of the
  // old levels: true frees them the fast way). Levels that cannot be walked
  // are left out, each with a protocol text.
  void SetReadDefinition(bool fast);
  // The same from a description already in memory.
  void ReadDefinitionFrom(const QByteArray& description, bool fast = false);
  // Reads one map element (the root of "MapTiles.xml", or an entry of a
  // list of maps) in place of the current levels. False, with Error
  // kDescriptionUnreadable, when the tile extension cannot stand in a file
  // name.
  bool ReadMapElement(const QDomElement& map, bool fast = false);

  // The level at the index, or null when that child is not a level.
  TGis_VelmoTilesMatrix* GetLevel(int index);

  // The file of a tile: MapDir + level ID + "_" + column + "-" + row + "." +
  // Ext. Columns count from the level's MinX, rows from its MinY upwards.
  QString TileFileName(const TGis_VelmoTilesMatrix& level, int64_t column, int64_t row) const;

  // What the last reading left out or refused, one text each.
  const QStringList& Problems() const { return FProblems; }

 private:
  void StartReading(bool fast);
  void Refuse(const QString& text);

  QString FMapDir;
  QStringList FProblems;
};

}  // namespace velmo
