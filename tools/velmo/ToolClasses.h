#pragma once
// Every class the command-line tool knows: the registrations of every layer
// it links, in layer order. The model-file fuzz target registers the same,
// so that what it throws at the loader meets every setter a file can reach.

namespace velmo::cli {

void RegisterToolClasses();

}  // namespace velmo::cli
