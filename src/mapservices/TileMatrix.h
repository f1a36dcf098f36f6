#pragma once
// Tile pyramids: the levels of a raster tile set and the tile matrix sets of
// a tile map server, with the links and limits a server layer names. One
// set of classes serves both: a tile set's level measures its tiles in model
// units, a server's matrix in pixels with a scale denominator.

#include "geometry/RectEntity.h"

namespace velmo {

// Metres of the map per pixel at scale 1 (0.28 mm, the standard rendering
// pixel of tile map servers).
inline constexpr double kStandardPixelSize = 0.00028;

// One level of a tile pyramid. Its rectangle is the area the level covers.
class TGis_VelmoTilesMatrix : public TRectEntity {
  VELMO_CLASS(TGis_VelmoTilesMatrix, TRectEntity)

 public:
  TGis_VelmoTilesMatrix() = default;

  double FScale = 0.0;       // scale denominator (servers)
  double FTileWidth = 0.0;   // model units for tile sets, pixels for servers
  double FTileHeight = 0.0;  // likewise
  double FOverX = 0.0;       // overlap of neighbouring tiles, model units
  double FOverY = 0.0;
  int32_t FMatrixWidth = 0;   // columns
  int32_t FMatrixHeight = 0;  // rows
  bool FWMTS = false;

  // The level identifier, which is also the element's name.
  QString GetMatrix_ID() const { return FName; }
  void SetMatrix_ID(const QString& id) { SetName(id); }

  // A tile's size in model units.
  double ModelTileWidth() const;
  double ModelTileHeight() const;
  // Distance between the origins of neighbouring tiles in model units.
  double StepX() const { return ModelTileWidth() - FOverX; }
  double StepY() const { return ModelTileHeight() - FOverY; }

  // For a tile set: the rectangle from MinX, MinY, the tile size, the
  // overlap and the numbers of columns and rows.
  void SetExtentFromTiles();

  // Empty when the level can be walked; otherwise what is wrong with it
  // (sizes that are not positive numbers, an overlap not smaller than the
  // tile, a server matrix without scale, an extent that is not finite).
  QString Problem();
};

class TGis_VelmoTilesMatrixSet : public TRectEntity {
  VELMO_CLASS(TGis_VelmoTilesMatrixSet, TRectEntity)

 public:
  TGis_VelmoTilesMatrixSet() = default;

  QString FTileMatrixSet_ID;
  bool FWMTS = false;
  int32_t FEPSG = 0;

  // The child at the index when it is a level, else null.
  TGis_VelmoTilesMatrix* GetTileMatrix(int index);
};

class TGis_VelmoTilesMatrixLimits : public TOwnerEntity {
  VELMO_CLASS(TGis_VelmoTilesMatrixLimits, TOwnerEntity)

 public:
  using TOwnerEntity::TOwnerEntity;

  int32_t FMinTileRow = 0;
  int32_t FMaxTileRow = 0;
  int32_t FMinTileCol = 0;
  int32_t FMaxTileCol = 0;
};

class TGis_VelmoTilesMatrixSetLimits : public TOwnerEntity {
  VELMO_CLASS(TGis_VelmoTilesMatrixSetLimits, TOwnerEntity)

 public:
  using TOwnerEntity::TOwnerEntity;

  // The child at the index when it is a limits element, else null.
  TGis_VelmoTilesMatrixLimits* GetTileMatrixLimits(int index);
};

// A server layer's link to a matrix set, with its limits. Both are children
// of the link (the set is usually also held by the list of sets); the
// fields find them among the children on first access.
class TGis_VelmoTilesMatrixSetLink : public TOwnerEntity {
  VELMO_CLASS(TGis_VelmoTilesMatrixSetLink, TOwnerEntity)

 public:
  using TOwnerEntity::TOwnerEntity;

  TGis_VelmoTilesMatrixSet* GetMatrixSet();
  void SetMatrixSet(TGis_VelmoTilesMatrixSet* set);
  TGis_VelmoTilesMatrixSetLimits* GetLimits();
  void SetLimits(TGis_VelmoTilesMatrixSetLimits* limits);

 private:
  template <class T>
  T* FindField(WeakRef<T>& field);
  template <class T>
  void ExchangeField(WeakRef<T>& field, T* element);

  WeakRef<TGis_VelmoTilesMatrixSet> FMatrixSet;
  WeakRef<TGis_VelmoTilesMatrixSetLimits> FLimits;
};

// Whether a text may stand in a tile file name as it is: not empty, at most
// 255 characters, no path separator, drive colon or control character, and
// not "." or "..". Names built from such parts stay in their directory.
bool IsSafeTileNamePart(const QString& part);

}  // namespace velmo
