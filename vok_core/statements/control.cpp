// if/else, the counted loop for(n), the loop until a condition holds, and wait.

#include <chrono>
#include <cmath>
#include <thread>

#include "engine/expressions.h"
#include "statements/families.h"
#include "base/pattern.h"
#include "base/text.h"

namespace vok {
namespace {

constexpr Int MAX_PASSES = 10000;
constexpr double MAX_WAIT_SECONDS = 3600;

// How often a wait looks at the interrupt flag: a stopped program ends within this.
constexpr auto INTERRUPT_POLL = std::chrono::milliseconds(10);

void throw_if_interrupted(const Walk& walk) {
    if (walk.interrupt && walk.interrupt->load()) {
        throw RunAbort{RunAbort::Kind::interrupt, {}};
    }
}

// Sleeps in short slices so that an interrupt ends a long wait promptly. A host's own
// sleep is asked for the whole pause at once and answers the flag itself.
void pause(double seconds, const Walk& walk) {
    if (walk.env.host.sleep) {
        walk.env.host.sleep(seconds);
        throw_if_interrupted(walk);
        return;
    }
    using clock = std::chrono::steady_clock;
    const auto until = clock::now() + std::chrono::duration_cast<clock::duration>(std::chrono::duration<double>(seconds));
    while (clock::now() < until) {
        throw_if_interrupted(walk);
        const auto left = until - clock::now();
        std::this_thread::sleep_for(std::min<clock::duration>(left, INTERRUPT_POLL));
    }
    throw_if_interrupted(walk);
}

std::optional<Int> loop_count(Node& node, Walk& walk, Outcome& error) {
    if (node.count()) {
        return *node.count();
    }
    const std::string& name = *node.more().count_ref;
    Value store;
    std::string message;
    const Value* found = eval_node_ref(node, name, walk.env, store, message);
    if (!found) {
        // Digits too many for an integer are a count far above the limit, named as written.
        error = _is_too_big_integer(name) ? fail(ERR_LOOP, "for(" + name + ") 超过 10000 次上限，请用 10000 以内的次数")
                                          : fail_bare(std::move(message));
        return std::nullopt;
    }
    const Value& v = *found;
    if (!(is_int(v) || is_real(v) || is_bool(v))) {
        error = fail_bare("for(" + name + ") 不是数字，没法按次数循环");
        return std::nullopt;
    }
    double count = std::trunc(*numeric_value(v));
    if (is_int(v)) {
        return std::max<Int>(0, std::get<Int>(v));
    }
    if (std::isnan(count) || count < 0) {
        count = 0;
    }
    return count > 9.2e18 ? std::numeric_limits<Int>::max() : static_cast<Int>(count);
}

}  // namespace

// for(<digits or name>) with an optional colon
Recognition recognise_counted_loop(LineContext& ctx) {
    static const Regex for_n_re{"^for\\s*\\(\\s*(\\d+|[A-Za-z_][A-Za-z0-9_]*)\\s*\\)\\s*:?\\s*$"};
    if (!ctx.text.starts_with("for")) {
        return Recognition::declined();
    }
    auto m = for_n_re.search(ctx.text);
    if (!m) {
        return Recognition::declined();
    }
    auto node = make_node(NodeKind::FOR_N, ctx.line);
    static const Regex digits_re{"^\\d+$"};
    const auto digits = digits_re.search((*m)[1]) ? int_from_digits((*m)[1]) : std::nullopt;
    if (digits) {
        node->set_count(*digits);
    } else {
        // A name, or digits beyond what an integer holds: looked at when the loop runs,
        // which a count above the limit fails with the count as written.
        node->edit_more().count_ref = std::string((*m)[1]);
        node->set_condition_form(_compile_expr(*node->more().count_ref));
    }
    return Recognition::of(std::move(node));
}

// for <condition>: — runs its body until the condition holds
Recognition recognise_conditional_loop(LineContext& ctx) {
    static const Regex for_c_re{"^for\\s+(.+):\\s*$"};
    static const Regex digits_re{"^\\d+$"};
    if (!ctx.text.starts_with("for")) {
        return Recognition::declined();
    }
    auto m = for_c_re.search(ctx.text);
    if (!m) {
        return Recognition::declined();
    }
    const std::string_view condition = (*m)[1];
    if (digits_re.search(trim(condition))) {
        return Recognition::error(compose(ERR_SYNTAX, std::string(ctx.text) + "（计次循环要写括号，正确写法: for(" +
                                                          std::string(trim(condition)) + "):）"));
    }
    auto node = make_node(NodeKind::FOR_C, ctx.line);
    node->condition = std::string(condition);
    node->set_condition_form(_compile_expr(condition));
    return Recognition::of(std::move(node));
}

// if <condition>:
Recognition recognise_if(LineContext& ctx) {
    static const Regex if_re{"^if\\s+(.+):\\s*$"};
    if (!ctx.text.starts_with("if")) {
        return Recognition::declined();
    }
    auto m = if_re.search(ctx.text);
    if (!m) {
        return Recognition::declined();
    }
    auto node = make_node(NodeKind::IF, ctx.line);
    node->condition = std::string((*m)[1]);
    node->set_condition_form(_compile_expr(*node->condition));
    return Recognition::of(std::move(node));
}

// else:
Recognition recognise_else(LineContext& ctx) {
    if (ctx.text != "else:") {
        return Recognition::declined();
    }
    return Recognition::of(make_node(NodeKind::ELSE, ctx.line));
}

// else, with or without its colon
Recognition recognise_else_inline(LineContext& ctx) {
    if (ctx.text != "else" && ctx.text != "else:") {
        return Recognition::declined();
    }
    return Recognition::of(make_node(NodeKind::ELSE, ctx.line));
}

// wait(<seconds>) in any letter case
Recognition recognise_wait(LineContext& ctx) {
    static const Regex wait_re{"^wait\\s*\\(\\s*(\\d+(?:\\.\\d+)?)\\s*\\)\\s*$", true};
    auto m = wait_re.search(ctx.text);
    if (!m) {
        return Recognition::declined();
    }
    // Read as a real whatever its size: a huge pause is refused when it runs, not here.
    auto seconds = text_as_real((*m)[1]);
    if (!seconds) {
        return Recognition::declined();
    }
    auto node = make_node(NodeKind::WAIT, ctx.line);
    node->edit_more().seconds = *seconds;
    return Recognition::of(std::move(node));
}

Outcome exec_if(Node& node, Walk& walk) {
    std::string error;
    const std::optional<bool> holds = node_truth(node, *node.condition, walk.env, error);
    if (!holds) {
        return fail_bare(std::move(error));
    }
    const NodeList& branch = *holds ? node.body : node.more().else_body;
    return branch.empty() ? std::nullopt : _run_nodes(branch, walk);
}

Outcome exec_counted_loop(Node& node, Walk& walk) {
    Outcome error;
    auto count = loop_count(node, walk, error);
    if (!count) {
        return error;
    }
    if (*count > MAX_PASSES) {
        return fail(ERR_LOOP, "for(" + std::to_string(*count) + ") 超过 10000 次上限，请用 10000 以内的次数");
    }
    for (Int i = 0; i < *count; ++i) {
        if (Outcome r = _run_nodes(node.body, walk)) {
            return r;
        }
    }
    return std::nullopt;
}

Outcome exec_conditional_loop(Node& node, Walk& walk) {
    for (Int guard = MAX_PASSES; guard > 0; --guard) {
        std::string error;
        const std::optional<bool> holds = node_truth(node, *node.condition, walk.env, error);
        if (!holds) {
            return fail_bare(std::move(error));
        }
        if (*holds) {
            return std::nullopt;
        }
        if (Outcome body = _run_nodes(node.body, walk)) {
            return body;
        }
    }
    return fail(ERR_LOOP, "条件循环超过 10000 次自动停止（条件可能永远不成立）");
}

Outcome exec_wait(Node& node, Walk& walk) {
    if (node.consumed.value_or(false)) {
        return std::nullopt;
    }
    const double seconds = node.more().seconds.value_or(0);
    if (seconds > MAX_WAIT_SECONDS) {
        return fail(ERR_LOOP, "wait(" + real_to_text(seconds) + ") 超过 3600 秒上限，请用 3600 以内的秒数");
    }
    pause(seconds, walk);
    return std::nullopt;
}

}  // namespace vok
