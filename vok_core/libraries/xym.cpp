// /xym/<name>/<axis><sign><digits>: a step along one axis. A y step is subtracted, so
// /xym/ball/y-50 lifts the ball on the stage.

#include "libraries/xym.h"

#include <cmath>
#include <limits>

#include "base/pattern.h"

namespace vok {

LibParse _xym_parse_line(const std::string& text, int line, bool) {
    static const Regex xym_re{"^/xym/([A-Za-z_][A-Za-z0-9_]*)/(x|y)\\s*([+-])\\s*(\\d+)\\s*$"};
    if (!text.starts_with("/xym/")) {
        return {};
    }
    auto m = xym_re.search(text);
    if (!m) {
        return {std::nullopt, XYM_FORMAT_HINT};
    }
    // A step too large for a whole number stops at the stage's edge like any other.
    const Int digits = int_from_digits((*m)[4]).value_or(std::numeric_limits<Int>::max());
    LibMapping fields{
        {"type", std::string("XY_MOVE")},
        {"line", Int{line}},
        {"name", std::string((*m)[1])},
        {"axis", std::string((*m)[2])},
        {"delta", (*m)[3] == "-" ? -digits : digits},
    };
    return {std::move(fields), {}};
}

Outcome _xym_execute(Node& node, Env&, StageList& registry, MoveList& moves, OutputList*) {
    const std::string name = node.name.value_or("");
    for (const auto& record : registry) {
        if (!record || record->name != name) {
            continue;
        }
        const double delta = static_cast<double>(node.more().delta.value_or(0));
        if (node.more().axis.value_or("x") == "x") {
            record->x = _clamp(std::trunc(record->x + delta), double{X_MIN}, double{X_MAX});
        } else {
            record->y = _clamp(std::trunc(record->y - delta), double{Y_MIN}, double{Y_MAX});
        }
        moves.push_back({record->name, static_cast<Int>(record->x), static_cast<Int>(record->y), false, std::nullopt, false});
        return std::nullopt;
    }
    return fail(ERR_ENTITY, "找不到名为 '" + name + "' 的按钮/物品，无法移动");
}

}  // namespace vok
