#pragma once
// The demo data directory, written from code: the system models, a demo
// project (project file, forest model, raster stand map) of a forest
// management unit in S-JTSK around 49.5 N 15.5 E. The same seed and size
// give the same bytes.
//
// Layout under the chosen directory (the application's public directory):
//   map/system/PSYMB.vlm, map/system/Zn.vlm   system models
//   demo/Demo.vpx                             the project file
//   demo/Demo_DET.vlm                         the forest model
//   demo/LHC_612345_2021.s3db, ciselniky.s3db the management book and code lists
//   demo/ULT_Dreviny.txt, HT_*.txt            the volume tables (the
//                                             application reads them from
//                                             its documents directory)
//   demo/Demo_DATA.vlm                        forest and cadastre together
//   demo/Demo_KN.txt                          the generator's stand-parcel links
//   demo/Map/Tiles.xml                        the map list
//   demo/Map/porosty/MapTiles.xml, P*_*-*.png the stand map tiles

#include "BookData.h"
#include "DemoForest.h"
#include "DemoTiles.h"

#include "topology/TopolKinds.h"

#include <QString>
#include <QStringList>

#include <cstdint>

namespace velmo::demo {

inline constexpr int kDefaultGroups = 1500;
inline constexpr uint64_t kDefaultSeed = 1;

struct DemoOptions {
  QString directory;
  int groups = kDefaultGroups;
  uint64_t seed = kDefaultSeed;
  // Threads that write the map tiles besides the drawing one; 0 for one
  // per processor, 1 for none (the output is the same).
  int threads = 0;
};

struct DemoResult {
  bool ok = false;
  QString error;
  QString projectFile;  // absolute
  QString forestModelFile;
  QString bookDatabaseFile;  // the management book of the unit
  QString dataModelFile;     // forest and cadastre
  QString cadastreLinksFile;
  QStringList files;  // every file written, absolute, in writing order
  int tiles = 0;
  // The unit's make-up.
  int beats = 0;
  int compartments = 0;
  int subCompartments = 0;
  int stands = 0;
  int groups = 0;
  int groupsWithHoles = 0;
  int multiPartGroups = 0;
  int64_t vertices = 0;
  double hectares = 0.0;
  // The cadastre's make-up.
  int cadastralAreas = 0;
  int parcelGroups = 0;
  int parcels = 0;
  int parcelParts = 0;
  int splitParcels = 0;
  int owners = 0;
};

// Writes the whole demo. Progress texts (one line each) go to `progress`.
DemoResult GenerateDemoProject(const DemoOptions& options, const ProgressText& progress = {});

// The management-book keys of every stand group of the model in hierarchy
// order: compartment number, sub-compartment, stand and group names, area
// in hectares.
std::vector<BookStandGroup> BookKeys(Tgis_ForestModel& model);

// The system models alone (also used by tests).
Owned<TOwnerEntity> MakePointSymbols();
Owned<TTopolDruhy> MakeKindCatalogue();

}  // namespace velmo::demo
