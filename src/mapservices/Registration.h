#pragma once

namespace velmo {

// Registers the map services' classes (and every layer below them), once.
void RegisterMapServicesClasses();

}  // namespace velmo
