/*
 * Registers the dBase table layer's element classes with the class registry, once per process.
 */
#include "dbftables/Registration.h"

#include "dbftables/TableCreation.h"
#include "dbftables/TopolRegisters.h"
#include "framework/ClassRegistry.h"
#include "topology/Registration.h"

#include <mutex>

namespace velmo {

void RegisterDbfTableClasses() {
  static std::once_flag once;
  // call_once runs the body only on the first call, even when calls overlap; the topology classes
  // are registered before this layer's.
  std::call_once(once, [] {
    RegisterTopologyClasses();
    RegisterVelmoClass(&TFieldDefElement::staticClass());
    RegisterVelmoClass(&TTopolObjectOwner::staticClass());
    RegisterVelmoClass(&TTopolObjectRegister::staticClass());
    RegisterVelmoClass(&TTopolBlockRegister::staticClass());
  });
}

}  // namespace velmo
