#pragma once
// The raster maps of a project: the map directory's list of maps
// ("Tiles.xml", one entry per map, tiles in the subdirectory the entry
// names) and every immediate subdirectory that describes its own map
// ("MapTiles.xml"). A subdirectory holding a listed map's tiles replaces
// that map's description; any other adds a map after the listed ones.
// A map without a usable tile level is left out, so every map in the list
// can be drawn.

#include "framework/Element.h"
#include "mapservices/TileLayer.h"

#include <QString>
#include <QStringList>

#include <functional>
#include <vector>

namespace velmo {

class TMapList {
 public:
  // Each progress text of the reading ("Čtení mapového souboru ...",
  // "Příprava mapy ...", "Oprava mapy ...", "Kontrola mapových složek ...").
  using Progress = std::function<void(const QString& text)>;

  // Files larger than this are not map lists.
  static constexpr qint64 kMaxListBytes = qint64{8} * 1024 * 1024;

  TMapList() = default;
  TMapList(const TMapList&) = delete;
  TMapList& operator=(const TMapList&) = delete;

  // Reads the maps of the directory in place of the current ones; nothing
  // happens for an empty directory name.
  void LoadMap(const QString& directory, const Progress& progress = {});
  void Clear();

  int Count() const { return static_cast<int>(maps_.size()); }
  // The map at the index, or null.
  TGis_VelmoTilesLayer* Map(int index) const;
  QStringList Names() const;
  // The map directory with a trailing separator (empty before LoadMap).
  const QString& MapDirectory() const { return mapDirectory_; }
  // The index of the map whose tile directory is `directory` (letter case
  // ignored), or -1.
  int MapsDirExists(const QString& directory) const;
  // What was left out while reading, one text each.
  const QStringList& Problems() const { return problems_; }

 private:
  // A map just read, or null when it has no usable level (its problems
  // are kept).
  Owned<TGis_VelmoTilesLayer> Accept(Owned<TGis_VelmoTilesLayer> layer, bool isNew,
                                     const Progress& progress);
  void ReadList(const Progress& progress);
  void CheckMapDirectory(const Progress& progress);

  QString mapDirectory_;
  std::vector<Owned<TGis_VelmoTilesLayer>> maps_;
  QStringList problems_;
};

}  // namespace velmo
