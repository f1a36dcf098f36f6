/*
 * Runs the listed modules' registration steps once per process, in fixed order; concurrent callers
 * wait, and later calls do nothing.
 */
#include "framework/Registration.h"

#include <mutex>

namespace velmo {

void RegisterFrameworkClasses() {
  static std::once_flag once;
  std::call_once(once, [] {
    RegisterElementClasses();
    RegisterClassRegistryClasses();
    RegisterValueClasses();
    RegisterWorldClasses();
    RegisterToolClasses();
    RegisterSortClasses();
    RegisterDatasetClasses();
  });
}

}  // namespace velmo
