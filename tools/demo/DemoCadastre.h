#pragma once
// The cadastre of the demo unit: four cadastral areas in strips from west
// to east, parcel groups that the stands lie on (mostly one per
// sub-compartment, so several stands share one), parcels with parts, a few
// parcels split between two groups, owners shared by many parcels and one
// OLH person per area. A few stand groups lie on a parcel group of their own
// besides their stand's.
//
// Besides the model, the generator keeps its own list of the links it made,
// written as a text file next to the model, so that readers of the model
// can be checked against what was meant rather than against themselves.

#include "models/Cadastre.h"
#include "models/ForestModel.h"

#include <QByteArray>
#include <QString>

#include <cstdint>
#include <vector>

namespace velmo::demo {

// One link as the generator made it: a stand (psk empty) or a stand group
// lying on parcel group `group` of cadastral area `ku`.
struct StandParcelLink {
  int32_t odd = 0;
  QString dil;
  QString por;
  QString psk;
  int32_t ku = 0;
  int32_t group = 0;
};

struct DemoCadastre {
  Owned<Tgis_ParcelModel> model;
  Owned<Tgis_Majitele> owners;
  Owned<TGis_OLHs> olhs;
  std::vector<StandParcelLink> links;
  int areas = 0;
  int groups = 0;
  int parcels = 0;
  int parts = 0;
  int splitParcels = 0;
};

// The cadastre under the stands of `forest`, the same for the same seed.
// The forest model must outlive the cadastre's links or be freed first;
// either order is safe.
DemoCadastre BuildDemoCadastre(Tgis_ForestModel& forest, uint64_t seed);

// The links, one line each: "ODD DIL POR PSK KU SKUPAR" apart by tabs,
// "-" for a stand as a whole.
QByteArray LinksText(const std::vector<StandParcelLink>& links);

// The file that holds forest and cadastre together, as the data model of
// a project does: an entity "DATA" with the forest model "LHC", the parcel
// model "PARCELY", the owners "MAJITELE" and the OLH persons "OLH". The
// forest model stays the caller's.
bool SaveDataModel(Tgis_ForestModel& forest, DemoCadastre& cadastre, const QString& path,
                   QString* error);

}  // namespace velmo::demo
