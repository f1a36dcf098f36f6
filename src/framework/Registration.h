#pragma once
// Explicit, ordered registration of the framework's classes with the class
// registry. Each layer has one such function calling the ones below it; the
// program entry (or a test main) calls the top one once before any model is
// loaded. Calling it again does nothing.

namespace velmo {

void RegisterFrameworkClasses();

// Per-module steps, in registration order.
void RegisterElementClasses();
void RegisterClassRegistryClasses();
void RegisterValueClasses();
void RegisterWorldClasses();
void RegisterToolClasses();
void RegisterSortClasses();
void RegisterDatasetClasses();

}  // namespace velmo
