// User library modules are not supported in this build: every search fails, so an import
// of any name but a registered one reports the library-missing diagnostic.

#include "libraries.h"

namespace vok {

bool search_user_library(const std::string&) { return false; }

}  // namespace vok
