#pragma once
// Registration of the persistence layer's classes with the class registry.
// Registers the framework's classes first; calling it again does nothing.

namespace velmo {

void RegisterPersistenceClasses();

}  // namespace velmo
