#include "geometry/Registration.h"

#include "framework/ClassRegistry.h"
#include "framework/Registration.h"
#include "geometry/Coordinates.h"
#include "geometry/RectEntity.h"

#include <mutex>

namespace velmo {

void RegisterGeometryClasses() {
  static std::once_flag once;
  std::call_once(once, [] {
    RegisterFrameworkClasses();
    RegisterVelmoClass(&T2DCoordinate::staticClass());
    RegisterVelmoClass(&T3DCoordinate::staticClass());
    RegisterVelmoClass(&TRectangle::staticClass());
    RegisterVelmoClass(&TDrawRectangle::staticClass());
    RegisterVelmoClass(&TText::staticClass());
    RegisterVelmoClass(&TRectEntity::staticClass());
    RegisterVelmoClass(&TSelectedElement::staticClass());
  });
}

}  // namespace velmo
