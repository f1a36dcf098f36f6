#include "persistence/Registration.h"

#include "framework/ClassRegistry.h"
#include "framework/Registration.h"
#include "persistence/ModelLoader.h"
#include "persistence/ModelSaver.h"
#include "persistence/OldFormat.h"

#include <mutex>

namespace velmo {

void RegisterPersistenceClasses() {
  static std::once_flag once;
  std::call_once(once, [] {
    RegisterFrameworkClasses();
    RegisterVelmoClass(&TSaver::staticClass());
    RegisterVelmoClass(&TLoader::staticClass());
    RegisterVelmoClass(&TSave::staticClass());
    RegisterVelmoClass(&TLoad::staticClass());
  });
}

}  // namespace velmo
