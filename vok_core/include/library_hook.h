#pragma once
// A host's hook around user library code, which may end the whole process: the host gets
// the chance to keep unsaved work safe first.

#include <functional>

namespace vok {

// The hook is called on the thread that is about to run user library code (a module
// loading, or its parse_line or execute), before that code runs. It runs under a lock, so
// it must not run programs or parse; an empty hook removes it.
void set_before_library_code(std::function<void()> hook);

}  // namespace vok
