// Any text through `parse`: it must come back with a tree or a sorted list of diagnostics,
// each on a line of the text, never a crash.

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string_view>

namespace {

void fail(const char* what) {
    std::fprintf(stderr, "parse broke its promise: %s\n", what);
    std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string_view source(reinterpret_cast<const char*>(data), size);
    const vok::ParseResult result = vok::parse(source);

    if (!result.errors.empty() && !result.tree.empty()) {
        fail("a tree together with diagnostics");
    }
    const long lines = static_cast<long>(std::count(source.begin(), source.end(), '\n')) + 1;
    for (const vok::Diag& d : result.errors) {
        if (d.line < 1 || d.line > lines) {
            fail("a diagnostic outside the text's lines");
        }
        if (d.message.empty()) {
            fail("a diagnostic without a message");
        }
    }
    const auto by_line = [](const vok::Diag& a, const vok::Diag& b) { return a.line < b.line; };
    if (!std::is_sorted(result.errors.begin(), result.errors.end(), by_line)) {
        fail("diagnostics out of line order");
    }
    return 0;
}
