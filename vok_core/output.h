#pragma once
// Output records, colour codes and text interpolation.

#include <array>
#include <optional>
#include <string>
#include <string_view>

#include "model.h"

namespace vok {

struct Color {
    // Start sequences of the foreground colours 30..37.
    static const std::array<std::pair<int, std::string_view>, 8> MAP;
    static constexpr std::string_view END = "\x1b[0m";
    static std::optional<std::string_view> start(int code);
    // The text wrapped in its colour's sequences; unchanged for any other code.
    static std::string apply(std::string_view text, std::optional<int> code);
};

// The one way statements print: keep the record, then hand it to the host live.
void _emit_output(std::string text, std::optional<int> color, Env& env, OutputList& output);

// Replaces str(expression) fragments, then `str name` fragments, by the text form of
// their values. Fragments that cannot be filled stay as written; never fails.
std::string _interpolate_text(std::string_view text, const Env& env);
Value _interpolate_text(const Value& value, const Env& env);

// The small expression language inside str(...): names, numbers, quoted texts,
// unary minus, * / + -, and comparisons. Nothing when it cannot be evaluated.
std::optional<Value> eval_fragment(std::string_view expr, const Env& env);

}  // namespace vok
