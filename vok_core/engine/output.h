#pragma once
// Output records, colour codes and text interpolation.

#include <array>
#include <optional>
#include <string>
#include <string_view>

#include "vok.h"

namespace vok {

// The one way statements print: keep the record (unless a host that shows every line asks
// for none), then hand it to the host live.
void _emit_output(std::string text, std::optional<int> color, Env& env, OutputList& output);
// The same for a text that stays where it is (a print's own words): copied only to be kept.
void _emit_output_of(const std::string& text, std::optional<int> color, Env& env, OutputList& output);

// The small expression language inside str(...): names, numbers, quoted texts,
// unary minus, * / + -, and comparisons. Nothing when it cannot be evaluated.
std::optional<Value> eval_fragment(std::string_view expr, const Env& env);

}  // namespace vok
