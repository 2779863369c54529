// The popup tag reader and the popup block reader over any text. The tag reader must
// always move forward and keep its positions inside the body, or a block would never end.

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>

namespace {

void fail(const char* what) {
    std::fprintf(stderr, "popup reader broke its promise: %s\n", what);
    std::abort();
}

void read_every_tag(std::string_view body) {
    size_t pos = 0;
    while (auto tag = vok::_pop_next_tag(body, pos)) {
        if (tag->value_start > tag->value_end || tag->value_end > tag->after || tag->after > body.size()) {
            fail("a tag's positions out of order or past the body");
        }
        if (tag->value_start <= pos || tag->after <= pos) {
            fail("a tag that does not move the scan forward");
        }
        if (std::find(vok::POPUP_TAGS.begin(), vok::POPUP_TAGS.end(), tag->name) == vok::POPUP_TAGS.end()) {
            fail("a tag name outside the known tags");
        }
        if (tag->after >= body.size()) {
            break;
        }
        pos = tag->after;
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    read_every_tag(text);
    // As written, and as the one statement a block becomes.
    (void)vok::_parse_popup(text, 1);
    (void)vok::_parse_popup("{pop}" + std::string(text) + "{pop}", 1);
    return 0;
}
