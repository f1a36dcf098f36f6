/*
 * Reads and decodes tile files under a size cap, and keeps the results in a least-recently-used
 * list bounded by a byte budget. Fetch finds a path through a hash that points into a list ordered
 * most recently used first. A hit whose file size and modification time still match moves to the
 * front; any other entry for the path is dropped and the file is read again. Missing files are
 * never kept, while bad tiles are kept like decoded ones.
 */
#include "mapservices/TileCache.h"

#include <QFile>
#include <QFileInfo>

#include <algorithm>

namespace velmo {

namespace {

// What a tile remembered as bad or missing costs: the entry itself.
constexpr int64_t kEntryCost = 256;

// A file that does not exist gives Missing with read false; from here on the file counts as read,
// so the state is Bad until a decode succeeds.
TileLookup ReadTile(const QFileInfo& info, const platform::ImageLimits& limits) {
  TileLookup out;
  if (!info.exists()) return out;
  out.state = TileLookup::State::Bad;
  out.read = true;
  if (!info.isFile()) {
    out.error = QStringLiteral("not a file");
    return out;
  }
  if (info.size() > kMaxTileFileBytes) {
    out.error = QStringLiteral("file larger than %1 bytes").arg(kMaxTileFileBytes);
    return out;
  }
  QFile file(info.filePath());
  if (!file.open(QIODevice::ReadOnly)) {
    out.error = file.errorString();
    return out;
  }
  // Asking for the limit would allocate it: ask for what the file holds,
  // and one byte more to notice a file that grew beyond the limit.
  const QByteArray bytes = file.read(std::min<qint64>(file.size(), kMaxTileFileBytes) + 1);
  // The file may have grown since its size was checked. If file.size() is already above
  // 33,554,432, the read asks for 33,554,433 bytes and lands here.
  if (bytes.size() > kMaxTileFileBytes) {
    out.error = QStringLiteral("file larger than %1 bytes").arg(kMaxTileFileBytes);
    return out;
  }
  platform::DecodedImage decoded = platform::DecodeImage(bytes, limits);
  if (!decoded.bitmap) {
    out.error = decoded.error;
    return out;
  }
  out.state = TileLookup::State::Decoded;
  out.bitmap = std::move(decoded.bitmap);
  return out;
}

}  // namespace

TileLookup LoadTile(const QString& path, const platform::ImageLimits& limits) {
  return ReadTile(QFileInfo(path), limits);
}

TileCache::TileCache(int64_t budgetBytes) : budget_(std::max<int64_t>(budgetBytes, 0)) {}

TileLookup TileCache::Fetch(const QString& path, const platform::ImageLimits& limits) {
  const QFileInfo info(path);
  // Looked up before the existence check so that a vanished file also drops its entry.
  const auto found = index_.constFind(path);
  if (!info.exists()) {
    if (found != index_.constEnd()) Erase(found.value());
    return {};
  }
  const int64_t size = info.size();
  const QDateTime modified = info.lastModified();
  if (found != index_.constEnd()) {
    const List::iterator it = found.value();
    if (it->fileSize == size && it->modified == modified) {
      ++hits_;
      entries_.splice(entries_.begin(), entries_, it);
      TileLookup tile = it->tile;
      // A hit is not a read: the interpreter neither counts it, posts its error again, nor lets
      // events run for it.
      tile.read = false;
      return tile;
    }
    Erase(it);
  }
  ++reads_;
  TileLookup tile = ReadTile(info, limits);
  int64_t cost = kEntryCost;
  if (tile.bitmap) {
    // Four bytes per pixel: a 500 x 500 tile costs 256 + 1,000,000 = 1,000,256 bytes, so the
    // default budget holds 134 of them.
    cost += int64_t{tile.bitmap->width()} * tile.bitmap->height() * 4;
  }
  // A tile larger than the whole budget is drawn but not kept.
  if (cost <= budget_) {
    entries_.push_front(Entry{path, size, modified, tile, cost});
    index_.insert(path, entries_.begin());
    bytes_ += cost;
    Trim();
  }
  return tile;
}

void TileCache::Erase(List::iterator it) {
  // Keeps bytes_ and the index in step with the list; it must get an iterator into entries_.
  bytes_ -= it->cost;
  index_.remove(it->path);
  entries_.erase(it);
}

void TileCache::Trim() {
  while (bytes_ > budget_ && !entries_.empty()) Erase(std::prev(entries_.end()));
}

void TileCache::Clear() {
  // Hits and reads are not reset.
  entries_.clear();
  index_.clear();
  bytes_ = 0;
}

void TileCache::SetBudget(int64_t bytes) {
  // A negative budget counts as 0, which empties the cache.
  budget_ = std::max<int64_t>(bytes, 0);
  Trim();
}

}  // namespace velmo
