/*
 * Registers every geometry-layer class with the framework's class registry, once per process,
 * after the layers beneath it. One function wraps all the registrations in std::call_once, so
 * callers may invoke it repeatedly and from several threads. The persistence layer's registration
 * runs first, inside the same block.
 */
#include "geometry/Registration.h"

#include "framework/ClassRegistry.h"
#include "geometry/Coordinates.h"
#include "geometry/Geometry.h"
#include "geometry/GeometryElements.h"
#include "geometry/LabelPlacer.h"
#include "geometry/Palette.h"
#include "geometry/Projection.h"
#include "geometry/RectEntity.h"
#include "persistence/Registration.h"

#include <mutex>

namespace velmo {

// Returns only after registration has finished; concurrent first callers block in std::call_once
// until the one running the lambda completes.
void RegisterGeometryClasses() {
  // Function-local static, so one flag serves the whole program and any later call does nothing.
  static std::once_flag once;
  std::call_once(once, [] {
    // Geometry sits above persistence, which registers the framework.
    RegisterPersistenceClasses();
    // Each call passes the class's static descriptor. Derived classes such as TDrawRectangle and
    // TText come before their base TRectEntity, so this order does not follow inheritance.
    RegisterVelmoClass(&T2DCoordinate::staticClass());
    RegisterVelmoClass(&T3DCoordinate::staticClass());
    RegisterVelmoClass(&TRectangle::staticClass());
    RegisterVelmoClass(&TDrawRectangle::staticClass());
    RegisterVelmoClass(&TText::staticClass());
    RegisterVelmoClass(&TRectEntity::staticClass());
    RegisterVelmoClass(&TSelectedElement::staticClass());
    // Shapes.
    RegisterVelmoClass(&TGeometry::staticClass());
    RegisterVelmoClass(&TPointElement::staticClass());
    RegisterVelmoClass(&TTextElement::staticClass());
    RegisterVelmoClass(&TPolyElement::staticClass());
    RegisterVelmoClass(&TPolyLineElement::staticClass());
    RegisterVelmoClass(&TAreaElement::staticClass());
    RegisterVelmoClass(&TPolyLineAreaElement::staticClass());
    RegisterVelmoClass(&TMultiPolyLineElement::staticClass());
    RegisterVelmoClass(&TMultiAreaElement::staticClass());
    RegisterVelmoClass(&THolesEntity::staticClass());
    RegisterVelmoClass(&TGeometryString::staticClass());
    RegisterVelmoClass(&TPointString::staticClass());
    RegisterVelmoClass(&TTextString::staticClass());
    RegisterVelmoClass(&TPolyLineString::staticClass());
    RegisterVelmoClass(&TAreaString::staticClass());
    // Geometry elements, layers, notes.
    RegisterVelmoClass(&TGeometryElement::staticClass());
    RegisterVelmoClass(&TPropertyGeometryElement::staticClass());
    RegisterVelmoClass(&TGeometryElementRIP::staticClass());
    RegisterVelmoClass(&TGeometryElementCollection::staticClass());
    RegisterVelmoClass(&TPointCollection::staticClass());
    RegisterVelmoClass(&TPolyLineCollection::staticClass());
    RegisterVelmoClass(&TTextCollection::staticClass());
    RegisterVelmoClass(&TAreaCollection::staticClass());
    RegisterVelmoClass(&TComplicatedGECollection::staticClass());
    RegisterVelmoClass(&Tgis_Note::staticClass());
    RegisterVelmoClass(&Tgis_PointElement::staticClass());
    // Page projection, palette, label placement.
    RegisterVelmoClass(&T_Page::staticClass());
    RegisterVelmoClass(&TProjection::staticClass());
    RegisterVelmoClass(&TPageProjection::staticClass());
    RegisterVelmoClass(&TRGB_Color::staticClass());
    RegisterVelmoClass(&TColorPalette::staticClass());
    // A new class must be added inside this lambda, because calls after the first return without
    // running it.
    RegisterVelmoClass(&TMultiAreaPointPlacer::staticClass());
  });
}

}  // namespace velmo
