/*
 * Registers the map services' classes once per process, after the topology classes they build on.
 * call_once keeps repeated or concurrent calls from registering anything twice, and a call made
 * while another is running waits until that one ends.
 */
#include "mapservices/Registration.h"

#include "framework/ClassRegistry.h"
#include "mapservices/Interpret.h"
#include "mapservices/StoreWms.h"
#include "mapservices/TileLayer.h"
#include "mapservices/TileLayerInterpret.h"
#include "mapservices/TileMatrix.h"
#include "mapservices/WmsLayer.h"
#include "topology/Registration.h"

#include <mutex>

namespace velmo {

void RegisterMapServicesClasses() {
  static std::once_flag once;
  std::call_once(once, [] {
    // This runs inside the once-guard, so the topology classes are registered before the first
    // map-services class, however often this function is called.
    RegisterTopologyClasses();
    // Interpreters.
    RegisterVelmoClass(&TInterpret::staticClass());
    // Tile pyramids and tile layers.
    RegisterVelmoClass(&TGis_VelmoTilesMatrix::staticClass());
    RegisterVelmoClass(&TGis_VelmoTilesMatrixSet::staticClass());
    RegisterVelmoClass(&TGis_VelmoTilesMatrixSetLink::staticClass());
    RegisterVelmoClass(&TGis_VelmoTilesMatrixSetLimits::staticClass());
    RegisterVelmoClass(&TGis_VelmoTilesMatrixLimits::staticClass());
    RegisterVelmoClass(&TGis_VelmoTilesLayer::staticClass());
    RegisterVelmoClass(&TGis_VelmoTilesLayerInterpret::staticClass());
    // Map servers.
    RegisterVelmoClass(&Tgis_WMSLayer::staticClass());
    RegisterVelmoClass(&Tgis_WMSLayerInterpret::staticClass());
    // Storing map servers offline.
    RegisterVelmoClass(&TStoreWMStoTile::staticClass());
  });
}

}  // namespace velmo
