/*
 * Registers the persistence layer's classes with the class registry, framework classes first,
 * inside one std::call_once so repeated or concurrent calls register each class once.
 */
#include "persistence/Registration.h"

#include "framework/ClassRegistry.h"
#include "framework/Registration.h"
#include "persistence/ModelLoader.h"
#include "persistence/ModelSaver.h"
#include "persistence/OldFormat.h"
#include "persistence/SchemaModel.h"
#include "persistence/XmlTools.h"
#include "persistence/XsdLoad.h"

#include <mutex>

namespace velmo {

void RegisterPersistenceClasses() {
  static std::once_flag once;
  // If the lambda throws, std::call_once leaves the flag unset and the next call runs the whole
  // registration again, framework classes included.
  std::call_once(once, [] {
    RegisterFrameworkClasses();
    RegisterVelmoClass(&TSaver::staticClass());
    RegisterVelmoClass(&TLoader::staticClass());
    RegisterVelmoClass(&TSave::staticClass());
    RegisterVelmoClass(&TLoad::staticClass());
    // XML documents and schema models.
    RegisterVelmoClass(&TXML_NodeElement::staticClass());
    RegisterVelmoClass(&TXML_FileElement::staticClass());
    RegisterVelmoClass(&TXMLLoader::staticClass());
    RegisterVelmoClass(&TXMLLoad::staticClass());
    RegisterVelmoClass(&TXSDLoad::staticClass());
    RegisterVelmoClass(&TXMLSaver::staticClass());
    RegisterVelmoClass(&TXMLSave::staticClass());
    RegisterVelmoClass(&TDTDModel::staticClass());
    RegisterVelmoClass(&TDTDModelElement::staticClass());
    RegisterVelmoClass(&Txs_Type::staticClass());
    RegisterVelmoClass(&TDTDElements::staticClass());
    RegisterVelmoClass(&Txs_Attributes::staticClass());
    RegisterVelmoClass(&Txs_Attribute::staticClass());
    RegisterVelmoClass(&Txs_AttributeType::staticClass());
    RegisterVelmoClass(&Txs_SimpleTypes::staticClass());
    RegisterVelmoClass(&Txs_Union::staticClass());
    RegisterVelmoClass(&Txs_Restriction::staticClass());
  });
}

}  // namespace velmo
