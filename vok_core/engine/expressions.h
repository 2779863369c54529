#pragma once
// Conditions, counts and argument values: a short ordered list of forms, no arithmetic.

#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "model.h"
#include "model/node.h"

namespace vok {

// A value, or a message without catalogue phrases.
struct EvalResult {
    std::optional<Value> value;
    std::string error;
    bool ok() const { return value.has_value(); }
};

// `vokif_ok` is worked out from `_vokif` when absent and handed unchanged to the parts.
EvalResult eval_expr(std::string_view expr, const Env& env, std::optional<bool> vokif_ok = std::nullopt);

// An expression's forms worked out from its text alone, once; evaluating it looks only at
// the environment.
std::shared_ptr<const ExprForm> _compile_expr(std::string_view expr);
EvalResult eval_form(const ExprForm& form, const Env& env);
// The same without copying the value: it points into the environment, the form or `store`
// (valid while they are unchanged); null on failure, with the message in `error`.
const Value* eval_form_ref(const ExprForm& form, const Env& env, Value& store, std::string& error);

// The value of an expression that is a defined name or a constant, where it stands; null
// for any other expression (and for an undefined name), which takes the whole evaluation.
const Value* plain_form_value(const ExprForm& form, const Env& env);

// A node's condition or count (`expr`): evaluated through the form compiled when the tree
// was built, or from the text for a node built by hand.
EvalResult eval_node_expr(const Node& node, std::string_view expr, const Env& env);
const Value* eval_node_ref(const Node& node, std::string_view expr, const Env& env, Value& store, std::string& error);

// Whether a condition holds, as `if` and the loop until it holds see it (the truth of its
// value); nothing on failure, with the message in `error`.
std::optional<bool> form_truth(const ExprForm& form, const Env& env, std::string& error);
std::optional<bool> node_truth(const Node& node, std::string_view expr, const Env& env, std::string& error);

bool _smart_eq(const Value& a, const Value& b);
inline bool _smart_neq(const Value& a, const Value& b) { return !_smart_eq(a, b); }

// The position of the first token that begins outside quotes, or -1.
long _find_outside_quotes(std::string_view text, std::string_view token);
// Cut at every separator outside quotes; quotes stay, nothing is trimmed, at least one piece.
std::vector<std::string_view> _split_outside_quotes(std::string_view text, std::string_view sep = ",");

// Whether the text (trimmed) is a whole number, sign and digits, too big for an integer.
bool _is_too_big_integer(std::string_view text);
// What a text that is no value and no defined name means: a whole number too big for an
// integer says so; anything else is "变量 '<text>' 未定义".
std::string _not_a_value_message(std::string_view text);

// Numbers as ordering comparisons and counts see them: truth values count as 1 and 0.
std::optional<double> numeric_value(const Value& v);

}  // namespace vok
