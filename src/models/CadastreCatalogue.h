#pragma once
// The cadastre's entries in the project catalogue: the repository of
// cadastral areas, its items holding a cadastre model each, and the
// registration of the cadastral areas of the model currently open.

#include "geometry/RectEntity.h"

#include <QString>

#include <cstdint>

namespace velmo {

class TVelmo01KatastrRepository : public TRectEntity {
  VELMO_CLASS(TVelmo01KatastrRepository, TRectEntity)

 public:
  TVelmo01KatastrRepository() = default;
  bool FVisible = false;
};

// A repository item: a cadastre model as its child.
class TVelmo01KRElement : public TRectEntity {
  VELMO_CLASS(TVelmo01KRElement, TRectEntity)

 public:
  TVelmo01KRElement() = default;
  QString FNazev;

  bool GetEmpty() { return ElementsCount() == 0; }
  // True frees the contents of the cadastre model child, then every child;
  // false leaves the item as it is.
  void SetEmpty(bool value);
};

// What registering cadastral areas needs of the project catalogue: its
// cadastral-area entries, looked up by area number and created on demand.
// Entries publish "KatastrNumber", "SourceTyp", "SourcePath" and
// "ProjectName".
class KatastrCatalogue {
 public:
  KatastrCatalogue() = default;
  KatastrCatalogue(const KatastrCatalogue&) = delete;
  KatastrCatalogue& operator=(const KatastrCatalogue&) = delete;
  virtual ~KatastrCatalogue() = default;
  virtual TElement* GetKatastrInfo(int32_t number) = 0;
  virtual TElement* NewKatastrInfo() = 0;
};

// The file a catalogue entry's stored model name stands for inside the
// project directory; empty when the name would lead out of it (an absolute
// path, a drive, "..") or names nothing. Both "\" and "/" separate
// directories in the stored name.
QString CatalogueModelPath(const QString& projectDirectory, const QString& storedName);

// Registers every cadastral area of "PARCELY" in "DATA" of the object
// model: an area already registered under another model file has that old
// file deleted (only inside the project directory), a new area gets a new
// entry; each entry then names the area, "SHP" as the source kind, the
// source path and the model file. A missing or empty "PARCELY" changes
// nothing. Returns the number of areas registered.
int AddKatastr(TEntity* objectModel, KatastrCatalogue& catalogue, const QString& sourcePath,
               const QString& modelFileName, const QString& projectDirectory);

}  // namespace velmo
