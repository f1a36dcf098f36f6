#pragma once

namespace velmo {

// Registers the geometry layer's classes (and every layer below it), once.
void RegisterGeometryClasses();

}  // namespace velmo
