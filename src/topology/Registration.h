#pragma once

namespace velmo {

// Registers the topology layer's classes (and every layer below it), once.
void RegisterTopologyClasses();

}  // namespace velmo
