// Any text through the interpolation of stage and popup texts, against an environment
// holding one value of every kind. Interpolation never fails: it must always give a text.

#include <cstdint>
#include <string>
#include <string_view>

namespace {

// Never destroyed: the list that holds itself would otherwise show as a leak at exit.
const vok::Env& make_env() {
    vok::Env& env = *new vok::Env;
    env.set("n", vok::Int{5});
    env.set("big", vok::Int{9223372036854775807});
    env.set("x", 2.5);
    env.set("s", std::string("文字 str n"));
    env.set("ok", true);
    env.set("zero", vok::Int{0});
    auto inner = vok::make_list({vok::Int{1}, std::string("a")});
    env.set("lst", vok::make_list({vok::Int{1}, 2.0, std::string("b"), inner, false}));
    auto self = vok::make_list();
    self->items.push_back(self);  // a list that holds itself
    env.set("loop", self);
    return env;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const vok::Env& env = make_env();
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    (void)vok::_interpolate_text(text, env);
    (void)vok::_interpolate_text(vok::Value(std::string(text)), env);
    return 0;
}
