#pragma once
// Draws a raster tile set: chooses the level whose tiles come out at most
// 500 pixels wide and draws the tiles of that level that cover the view,
// column by column from the west, each column from the south.

#include "mapservices/Interpret.h"
#include "mapservices/TileCache.h"
#include "mapservices/TileLayer.h"

#include <memory>

namespace velmo {

// Tiles of the chosen level may be at most this wide on the page.
inline constexpr int32_t kMaxTilePixels = 500;

class TGis_VelmoTilesLayerInterpret : public TRectInterpret {
  VELMO_CLASS(TGis_VelmoTilesLayerInterpret, TRectInterpret)

 public:
  TGis_VelmoTilesLayerInterpret() = default;

  // What the walks since the last BeforeDoIt did.
  struct Counts {
    int drawn = 0;         // tiles drawn
    int missing = 0;       // tiles whose file does not exist
    int bad = 0;           // tiles that could not be read or decoded
    int read = 0;          // tiles read from their files (not from the cache)
    bool broken = false;   // a break stopped the walk
    bool tooMany = false;  // the view needed more tiles than MaxTiles
  };
  const Counts& LastCounts() const { return counts_; }

  // Decoded tiles shared between redraws; without one every tile is read
  // from its file each time.
  void SetTileCache(std::shared_ptr<TileCache> cache) { cache_ = std::move(cache); }
  const std::shared_ptr<TileCache>& GetTileCache() const { return cache_; }

  // Drawn in place of a tile whose file does not exist; none leaves the
  // place as it was (maps with transparent tiles).
  void SetMissingTile(std::shared_ptr<const platform::Bitmap> picture) {
    missingTile_ = std::move(picture);
  }

  // A view that needs more tiles of the chosen level than this is not drawn
  // (a level of tiles a few pixels wide would take minutes to draw).
  void SetMaxTiles(int64_t count) { maxTiles_ = count; }
  int64_t GetMaxTiles() const { return maxTiles_; }

  // The level drawn at the projection's scale: the first whose tiles come
  // out at most 500 pixels wide, else the last. Null when the layer has no
  // level, a child before the choice is not a level, or the projection has
  // no scale.
  static TGis_VelmoTilesMatrix* ChooseLevel(TGis_VelmoTilesLayer& layer,
                                            const TProjection& projection);

  bool QGoInside(TElement* element) override;
  bool IsItsClass(TElement* element) override;
  void BeforeDoIt() override;
  void Process(TElement* element) override;

 private:
  std::shared_ptr<TileCache> cache_;
  std::shared_ptr<const platform::Bitmap> missingTile_;
  int64_t maxTiles_ = 10'000;
  Counts counts_;
};

}  // namespace velmo
