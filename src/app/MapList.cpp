/*
 * Builds the list of drawable raster maps for one map directory. It first reads entries from the
 * directory's list file, then scans each immediate subdirectory for its own description. Every
 * candidate passes through Accept, which records the candidate's problems and drops it when it has
 * no readable level. Subdirectories are matched to listed maps by a normalised, case-insensitive
 * directory key, so a match replaces the listed map in place.
 */
#include "app/MapList.h"

#include "app/ProjectFile.h"
#include "mapservices/TileMatrix.h"

#include <QDir>
#include <QDomDocument>
#include <QDomElement>
#include <QFileInfo>

namespace velmo {

namespace {

// Normalises a directory so paths can be compared as text. For example, "/data/maps/./x" and
// "/data/maps/x/" both become "/data/maps/x/", because cleanPath drops the trailing slash and the
// code adds exactly one back.
QString DirectoryKey(const QString& directory) {
  QString d = QDir::cleanPath(QDir::fromNativeSeparators(directory));
  if (!d.endsWith(u'/')) d += u'/';
  return d;
}

}  // namespace

void TMapList::Clear() {
  // The problems go too, so Problems() only ever describes the latest LoadMap.
  maps_.clear();
  problems_.clear();
  mapDirectory_.clear();
}

TGis_VelmoTilesLayer* TMapList::Map(int index) const {
  // Out-of-range indexes, including those on an empty list, give null rather than failing.
  if (index < 0 || index >= Count()) return nullptr;
  return maps_[static_cast<size_t>(index)].get();
}

QStringList TMapList::Names() const {
  QStringList names;
  for (const auto& map : maps_) names << map->FMapName;
  return names;
}

int TMapList::MapsDirExists(const QString& directory) const {
  const QString key = DirectoryKey(directory);
  for (int i = 0; i < Count(); ++i) {
    if (DirectoryKey(maps_[static_cast<size_t>(i)]->GetMapDir())
            .compare(key, Qt::CaseInsensitive) == 0) {
      return i;
    }
  }
  return -1;
}

void TMapList::LoadMap(const QString& directory, const Progress& progress) {
  if (directory.isEmpty()) return;
  // The old maps are gone even if the new directory turns out to hold none.
  Clear();
  mapDirectory_ = DirectoryKey(directory);
  ReadList(progress);
  CheckMapDirectory(progress);
}

Owned<TGis_VelmoTilesLayer> TMapList::Accept(Owned<TGis_VelmoTilesLayer> layer, bool isNew,
                                             const Progress& progress) {
  // "Příprava" is reported for a map that is added, and "Oprava" for one that replaces an existing
  // entry.
  if (progress) {
    progress((isNew ? QStringLiteral("Příprava mapy ") : QStringLiteral("Oprava mapy ")) +
             layer->FMapName);
  }
  const QString tileDir = layer->GetMapDir();
  for (const QString& p : layer->Problems()) problems_ << tileDir + QStringLiteral(": ") + p;
  // A layer is refused unless its read ended in kRead and it holds at least one element. Its
  // problems are kept either way.
  if (layer->FError != TGis_VelmoTilesLayer::kRead || layer->ElementsCount() == 0) {
    problems_ << tileDir + QStringLiteral(": map \"%1\" has no usable tile level; left out")
                               .arg(layer->FMapName.left(80));
    return {};
  }
  return layer;
}

void TMapList::ReadList(const Progress& progress) {
  const QString listPath = mapDirectory_ + QStringLiteral("Tiles.xml");
  // A directory without a list file is not a problem. Only its subdirectories are then looked at.
  if (!QFileInfo::exists(listPath)) return;
  if (progress) progress(QStringLiteral("Čtení mapového souboru ..."));
  QDomDocument document;
  QString error;
  // The size limit stops an oversized file from being parsed. A failed read leaves one problem
  // line and no listed maps.
  if (!ReadDomDocument(listPath, kMaxListBytes, document, &error)) {
    problems_ << listPath + QStringLiteral(": ") + error;
    return;
  }
  // Every child element counts as an entry, whatever its tag name.
  for (QDomElement map = document.documentElement().firstChildElement(); !map.isNull();
       map = map.nextSiblingElement()) {
    // The tiles lie in a subdirectory of the map directory, never outside.
    const QString dir = map.firstChildElement(QStringLiteral("dir")).text().trimmed();
    if (!IsSafeTileNamePart(dir)) {
      problems_ << listPath + QStringLiteral(": tile directory \"%1\" refused").arg(dir.left(80));
      continue;
    }
    auto layer = Create<TGis_VelmoTilesLayer>();
    layer->SetMapDir(mapDirectory_ + dir + u'/');
    layer->ReadMapElement(map);
    if (auto accepted = Accept(std::move(layer), true, progress)) {
      maps_.push_back(std::move(accepted));
    }
  }
}

void TMapList::CheckMapDirectory(const Progress& progress) {
  if (progress) progress(QStringLiteral("Kontrola mapových složek ..."));
  const QDir root(mapDirectory_);
  // In the order the file system lists them, as the maps of the same
  // device always came.
  const QStringList subdirectories =
      root.entryList(QDir::Dirs | QDir::NoDotAndDotDot, QDir::Unsorted);
  for (const QString& sub : subdirectories) {
    const QString tileDir = mapDirectory_ + sub + u'/';
    // Subdirectories without a description file are skipped silently.
    if (!QFileInfo(tileDir + QStringLiteral("MapTiles.xml")).isFile()) continue;
    // The index is looked up before Accept runs. Accept never changes maps_, so the index stays
    // valid.
    const int existing = MapsDirExists(tileDir);
    auto read = Create<TGis_VelmoTilesLayer>();
    read->SetMapDir(tileDir);
    read->SetReadDefinition(false);
    auto layer = Accept(std::move(read), existing < 0, progress);
    // A description that cannot be drawn does not replace one that can.
    if (!layer) continue;
    if (existing >= 0) {
      // Replacing in place keeps the map's position, so ActualMap indexes keep pointing at the
      // same map.
      maps_[static_cast<size_t>(existing)] = std::move(layer);
    } else {
      maps_.push_back(std::move(layer));
    }
  }
}

}  // namespace velmo
