#pragma once
// The embedded Python interpreter as the library search uses it. The interpreter starts
// on first use; each call into it takes the GIL and gives it back when done, so a parse on
// the window thread and a run on its worker may both use libraries at the same time.

#include <filesystem>
#include <string>

namespace vok {

// Loads the file (source or compiled) as the module vok_lib_<name>, which runs its code
// once, and registers it as the library <name>. False when the module fails to load.
bool _load_library_file(const std::string& name, const std::filesystem::path& file);

// Imports the module lib.<name> through the interpreter's own module search path and
// registers it as the library <name>. False when there is no such module or it fails.
bool _import_library_module(const std::string& name);

}  // namespace vok
