#include "ToolClasses.h"

#include "dbftables/Registration.h"
#include "mapservices/Registration.h"
#include "models/Registration.h"

namespace velmo::cli {

void RegisterToolClasses() {
  // Each layer's registration also registers the layers below it.
  RegisterDbfTableClasses();
  RegisterMapServicesClasses();
  RegisterModelClasses();
}

}  // namespace velmo::cli
