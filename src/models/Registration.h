#pragma once

namespace velmo {

// Registers the model layer's classes (and every layer below it), once.
void RegisterModelClasses();

}  // namespace velmo
