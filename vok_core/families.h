#pragma once
// The statement families as the parser frame and the executor see them: each family's
// source file holds its recognisers, node building and execution side by side.

#include <optional>
#include <string_view>
#include <vector>

#include "executor.h"
#include "parser.h"

namespace vok {

// Print statements and joined texts.
Recognition recognise_print(LineContext& ctx);
Outcome exec_print(Node& node, Walk& walk);
// Literal texts and variable names cut at every "and"; nothing when the text does not split.
std::optional<std::vector<ConcatPart>> _parse_concat_parts(std::string_view inside);

// Reads a run of digits as matched by \d+; saturates instead of wrapping.
Int read_digits(std::string_view digits);

}  // namespace vok
