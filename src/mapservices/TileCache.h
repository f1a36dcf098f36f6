#pragma once
// Decoded map tiles kept between redraws. A redraw of a screen full of tiles
// decodes tens of images; kept decoded, the next redraw only draws them. The
// cache is bounded by the pixel memory it holds and forgets the tiles used
// longest ago. A tile whose file changed (size or modification time) is read
// again, so tiles being stored meanwhile show up; a tile that could not be
// decoded is remembered as such until its file changes.
//
// One cache belongs to one thread (the user-interface thread that draws).

#include "platform/ImageDecoder.h"

#include <QDateTime>
#include <QHash>
#include <QString>

#include <cstdint>
#include <list>
#include <memory>

namespace velmo {

// One tile file, looked up.
struct TileLookup {
  enum class State : uint8_t { Missing, Bad, Decoded };
  State state = State::Missing;
  // Set when decoded.
  std::shared_ptr<const platform::Bitmap> bitmap;
  // Why a bad tile is bad.
  QString error;
  // The file was read and decoded by this look-up (not taken from a cache).
  bool read = false;
};

// Tile files larger than this are bad tiles, not read.
inline constexpr int64_t kMaxTileFileBytes = int64_t{32} * 1024 * 1024;

// Reads and decodes one tile file, without a cache.
TileLookup LoadTile(const QString& path, const platform::ImageLimits& limits);

class TileCache {
 public:
  // 128 MB: about 130 decoded tiles of 500 x 500 pixels, two or three full
  // screens of a tablet.
  static constexpr int64_t kDefaultBudgetBytes = int64_t{128} * 1024 * 1024;

  explicit TileCache(int64_t budgetBytes = kDefaultBudgetBytes);
  TileCache(const TileCache&) = delete;
  TileCache& operator=(const TileCache&) = delete;

  TileLookup Fetch(const QString& path, const platform::ImageLimits& limits);

  void Clear();
  // Forgets tiles until the held memory fits the new budget.
  void SetBudget(int64_t bytes);
  int64_t Budget() const { return budget_; }
  int64_t Bytes() const { return bytes_; }
  int Count() const { return static_cast<int>(entries_.size()); }

  // Look-ups answered from the cache, and files read.
  int64_t Hits() const { return hits_; }
  int64_t Reads() const { return reads_; }

 private:
  struct Entry {
    QString path;
    int64_t fileSize = 0;
    QDateTime modified;
    TileLookup tile;
    int64_t cost = 0;
  };
  using List = std::list<Entry>;

  void Erase(List::iterator it);
  void Trim();

  int64_t budget_;
  int64_t bytes_ = 0;
  int64_t hits_ = 0;
  int64_t reads_ = 0;
  // Most recently used first.
  List entries_;
  QHash<QString, List::iterator> index_;
};

}  // namespace velmo
