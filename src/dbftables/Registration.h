#pragma once

namespace velmo {

// Registers the dBase table layer's classes (and every layer below it), once.
void RegisterDbfTableClasses();

}  // namespace velmo
