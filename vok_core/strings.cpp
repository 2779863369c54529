/*
 * Provides a string read that recognises no text at all, always returning nothing instead of a
 * value or an error.
 */
#include "expressions.h"
#include "families.h"

namespace vok {

std::optional<EvalResult> _eval_str_read(std::string_view, const Env&) { return std::nullopt; }

}  // namespace vok
