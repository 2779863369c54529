// Output records reach the host through one function; texts of popups and stage objects
// get their str fragments filled in from the environment.

#include "engine/output.h"

#include <cmath>

#include "model/memory.h"
#include "base/pattern.h"
#include "base/text.h"

namespace vok {

const std::array<std::pair<int, std::string_view>, 8> Color::MAP = {{
    {30, "\x1b[30m"},
    {31, "\x1b[31m"},
    {32, "\x1b[32m"},
    {33, "\x1b[33m"},
    {34, "\x1b[34m"},
    {35, "\x1b[35m"},
    {36, "\x1b[36m"},
    {37, "\x1b[37m"},
}};

std::optional<std::string_view> Color::start(int code) {
    for (const auto& [c, seq] : MAP) {
        if (c == code) {
            return seq;
        }
    }
    return std::nullopt;
}

std::string Color::apply(std::string_view text, std::optional<int> code) {
    auto seq = code ? start(*code) : std::nullopt;
    if (!seq) {
        return std::string(text);
    }
    std::string out(*seq);
    out.append(text).append(END);
    return out;
}

namespace {

void show(const std::string& text, std::optional<int> color, const Env& env) {
    try {
        env.host.print(text, color);
    } catch (...) {
        // A host that fails to show a line does not stop the program (a kept record stays).
    }
}

}  // namespace

namespace {

// A kept record is part of what the run holds, so it is charged to the run before it is
// kept: sixty prints of a big text fill the list as surely as sixty appends.
void keep(std::string text, std::optional<int> color, OutputList& output) {
    claim_memory(sizeof(OutputRecord) + text.size());
    output.push_back({std::move(text), color});
}

}  // namespace

void _emit_output(std::string text, std::optional<int> color, Env& env, OutputList& output) {
    if (!env.host.print) {
        keep(std::move(text), color, output);
        return;
    }
    if (!env.host.keep_output) {
        show(text, color, env);
        return;
    }
    keep(std::move(text), color, output);
    show(output.back().text, color, env);
}

void _emit_output_of(const std::string& text, std::optional<int> color, Env& env, OutputList& output) {
    if (env.host.print && !env.host.keep_output) {
        show(text, color, env);
        return;
    }
    _emit_output(text, color, env, output);
}

namespace {

// One pass over the text: each match of re within its first `searched` bytes is replaced
// by what fill gives, or kept as written when fill gives nothing. The text is checked once
// and each search starts where the last match ended, so the pass is linear in the text.
// Should the pattern engine give up, the rest of the text stays as written, like a
// fragment that cannot be filled.
std::string replace_fragments(std::string_view text, size_t searched, const Regex& re,
                              const std::function<std::optional<std::string>(const Match&)>& fill) {
    const Subject subject(text.substr(0, searched));
    std::string out;
    out.reserve(text.size());
    size_t pos = 0;
    size_t from = 0;
    try {
        while (from <= searched) {
            auto m = re.search(subject, from);
            if (!m) {
                break;
            }
            out.append(text.substr(pos, m->start() - pos));
            if (auto replacement = fill(*m)) {
                // The same big value named many times grows the text by its size each time.
                claim_memory(replacement->size());
                out.append(*replacement);
            } else {
                out.append(text.substr(m->start(), m->end() - m->start()));
            }
            pos = m->end();
            from = m->end() > m->start() ? m->end() : m->end() + 1;
        }
    } catch (const RegexFailure&) {
        // Nothing more is filled in; what is left is appended below as written.
    }
    out.append(text.substr(std::min(pos, text.size())));
    return out;
}

}  // namespace

std::string _interpolate_text(std::string_view text, const Env& env) {
    if (text.find("str") == std::string_view::npos) {
        return std::string(text);
    }
    // str(inside): the inside runs to the first ")" and loses its blanks at both ends. Written
    // so that it never backtracks over a run of blanks (the inside ends on a non-blank or is
    // empty, and blanks are taken whole), which keeps long blank runs linear.
    static const Regex expression_fragment{"str\\s*+\\(\\s*+((?:[^)]*?[^)\\s])?\?)\\s*+\\)"};
    static const Regex name_fragment{"\\bstr\\s++([A-Za-z_][A-Za-z0-9_]*)\\b"};
    // Every expression fragment ends on a ")", so the search stops at the last one. Left to
    // itself, the engine would read from each "str(" past the last ")" to the end before
    // giving up, which is quadratic in a long text of "str(" with no ")" after them.
    const size_t last_close = text.rfind(')');
    const std::string first =
        last_close == std::string_view::npos
            ? std::string(text)
            : replace_fragments(text, last_close + 1, expression_fragment, [&env](const Match& m) {
                  auto v = eval_fragment(m[1], env);
                  return v ? std::optional<std::string>(to_text(*v)) : std::nullopt;
              });
    return replace_fragments(first, first.size(), name_fragment, [&env](const Match& m) {
        const Value* v = env.find(std::string(m[1]));
        return v ? std::optional<std::string>(to_text(*v)) : std::nullopt;
    });
}

Value _interpolate_text(const Value& value, const Env& env) {
    if (!is_text(value)) {
        return value;
    }
    return _interpolate_text(std::string_view(std::get<Text>(value)), env);
}

}  // namespace vok
