/*
 * Registers the model layer's classes with the class registry exactly once per process, after the
 * topology layer's classes. The forest model's classes come first, then the cadastre's, then the
 * projects, the catalogue and the layer descriptions.
 */
#include "models/Registration.h"

#include "framework/ClassRegistry.h"
#include "models/Cadastre.h"
#include "models/CadastreCatalogue.h"
#include "models/ForestModel.h"
#include "models/ForestSelector.h"
#include "models/ForestUnits.h"
#include "models/ProjectCatalogue.h"
#include "topology/Registration.h"

#include <mutex>

namespace velmo {

void RegisterModelClasses() {
  // std::call_once runs the lambda only once, even when several threads call this at the same
  // time. If the lambda throws, the flag stays unset and the next call tries again.
  static std::once_flag once;
  std::call_once(once, [] {
    // The topology layer is registered first, so its classes are known before any model class.
    RegisterTopologyClasses();
    // The forest model, in the order of its class tree.
    RegisterVelmoClass(&Tgis_ForestUnit::staticClass());
    RegisterVelmoClass(&Tgis_ItemsForestUnit::staticClass());
    RegisterVelmoClass(&Tgis_CisloForestUnit::staticClass());
    RegisterVelmoClass(&Tgis_LHC::staticClass());
    RegisterVelmoClass(&Tgis_LS::staticClass());
    RegisterVelmoClass(&Tgis_Oddeleni::staticClass());
    RegisterVelmoClass(&Tgis_Dilec::staticClass());
    RegisterVelmoClass(&Tgis_Porost::staticClass());
    RegisterVelmoClass(&Tgis_PorostniSkupina::staticClass());
    RegisterVelmoClass(&Tgis_Etaz::staticClass());
    RegisterVelmoClass(&Tgis_ForestModel::staticClass());
    RegisterVelmoClass(&Tgis_ForestModelCollection::staticClass());
    RegisterVelmoClass(&Tgis_LSCollection::staticClass());
    RegisterVelmoClass(&Tgis_OddeleniCollection::staticClass());
    RegisterVelmoClass(&Tgis_DilecCollection::staticClass());
    RegisterVelmoClass(&Tgis_PorostCollection::staticClass());
    RegisterVelmoClass(&Tgis_PorostniSkupinaCollection::staticClass());
    RegisterVelmoClass(&Tgis_UserCollection::staticClass());
    RegisterVelmoClass(&Tgis_TezbaCollection::staticClass());
    RegisterVelmoClass(&Tgis_Taxator::staticClass());
    RegisterVelmoClass(&Tgis_Taxator_Collection::staticClass());
    RegisterVelmoClass(&TForest_ParcelConnectionEntity::staticClass());
    RegisterVelmoClass(&TForest_ParcelDetailConnectionEntity::staticClass());
    RegisterVelmoClass(&Tgis_UserAreaElement::staticClass());
    RegisterVelmoClass(&TTEZPlocha::staticClass());
    RegisterVelmoClass(&TSRFPlocha::staticClass());
    RegisterVelmoClass(&TTEZBod::staticClass());
    RegisterVelmoClass(&TSRFBod::staticClass());
    RegisterVelmoClass(&Tgis_LT::staticClass());
    RegisterVelmoClass(&TPersonElement::staticClass());
    RegisterVelmoClass(&TPerson_Collection::staticClass());
    RegisterVelmoClass(&TFrameSelector::staticClass());
    RegisterVelmoClass(&TForestModelSelector::staticClass());
    // The cadastre.
    RegisterVelmoClass(&Tgis_ParcelModel::staticClass());
    // The cadastre group runs through the cadastral repository classes at its end.
    RegisterVelmoClass(&Tgis_Katastr::staticClass());
    RegisterVelmoClass(&Tgis_SkupinyParcel::staticClass());
    RegisterVelmoClass(&Tgis_Parcely::staticClass());
    RegisterVelmoClass(&Tgis_KParcely::staticClass());
    RegisterVelmoClass(&Tgis_ParCasti::staticClass());
    RegisterVelmoClass(&Tgis_SkupinaParcel::staticClass());
    RegisterVelmoClass(&Tgis_Parcela::staticClass());
    RegisterVelmoClass(&Tgis_ParcelaCast::staticClass());
    RegisterVelmoClass(&Tgis_Majitel::staticClass());
    RegisterVelmoClass(&Tgis_Majitele::staticClass());
    RegisterVelmoClass(&TGis_OLH::staticClass());
    RegisterVelmoClass(&TGis_OLHs::staticClass());
    RegisterVelmoClass(&TVelmo01KatastrRepository::staticClass());
    RegisterVelmoClass(&TVelmo01KRElement::staticClass());
    // Projects, the project catalogue and the layer descriptions.
    RegisterVelmoClass(&TVelmoProject::staticClass());
    // TVELMOLHCProject follows its base class TVelmoProject.
    RegisterVelmoClass(&TVELMOLHCProject::staticClass());
    RegisterVelmoClass(&TVelmo01Projects::staticClass());
    // TVelmo01Info comes before the two entry classes derived from it.
    RegisterVelmoClass(&TVelmo01Info::staticClass());
    RegisterVelmoClass(&TVelmo01LHCInfo::staticClass());
    RegisterVelmoClass(&TVelmo01KatastrInfo::staticClass());
    // The two container classes follow the entry classes they hold.
    RegisterVelmoClass(&TVelmo01LHCEntity::staticClass());
    RegisterVelmoClass(&TVelmo01KatastrEntity::staticClass());
    RegisterVelmoClass(&TVelmo01LayerInfo::staticClass());
    // TVelmo01UserLayerInfo comes before the attribute-set class that its GetPropertiesInfo
    // searches for.
    RegisterVelmoClass(&TVelmo01UserLayerInfo::staticClass());
    RegisterVelmoClass(&TVelmo01PropertiesInfo::staticClass());
    RegisterVelmoClass(&TVelmo01PropertiesSetInfo::staticClass());
    // TVelmo01Property is registered last, after the other layer-description classes.
    RegisterVelmoClass(&TVelmo01Property::staticClass());
  });
}

}  // namespace velmo
