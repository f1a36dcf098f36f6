#include "topology/Registration.h"

#include "framework/ClassRegistry.h"
#include "geometry/Registration.h"
#include "topology/Registers.h"
#include "topology/TopoElements.h"
#include "topology/TopolKinds.h"

#include <mutex>

namespace velmo {

void RegisterTopologyClasses() {
  static std::once_flag once;
  std::call_once(once, [] {
    RegisterGeometryClasses();
    // Object registers (the object register and the object owner are
    // created by the block registers, never by name).
    RegisterVelmoClass(&TRegister::staticClass());
    RegisterVelmoClass(&TBlockRegister::staticClass());
    RegisterVelmoClass(&TRegisteredGeometryElement::staticClass());
    RegisterVelmoClass(&TRegisterObjectSelector::staticClass());
    // Topology element kinds.
    RegisterVelmoClass(&TTopoLElement::staticClass());
    RegisterVelmoClass(&TTopolPointElement::staticClass());
    RegisterVelmoClass(&TTopolExportPointElement::staticClass());
    RegisterVelmoClass(&TTopolTextElement::staticClass());
    RegisterVelmoClass(&TTopolLineElement::staticClass());
    RegisterVelmoClass(&TTopolAreaElement::staticClass());
    RegisterVelmoClass(&TTopolExportAreaElement::staticClass());
    RegisterVelmoClass(&TTopolDruh::staticClass());
    RegisterVelmoClass(&TTopolDruhCollection::staticClass());
    RegisterVelmoClass(&TTopolDruhy::staticClass());
  });
}

}  // namespace velmo
