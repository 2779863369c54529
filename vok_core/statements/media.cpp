// Input, keys and music: the statements that reach the user while a program runs. Each
// calls the host's service when there is one and falls back to the console otherwise.

#include <iostream>
#include <string>

#include "statements/families.h"
#include "engine/output.h"
#include "base/pattern.h"
#include "base/text.h"

namespace vok {
namespace {

const std::string KEYS_NEED_IMPORT = "键盘检测需要先 import vok-key（在上一行加 import vok-key）";

NodePtr named(NodeKind kind, std::string_view name, int line) {
    auto node = make_node(kind, line);
    node->name = std::string(name);
    return node;
}

NodePtr music(std::string action, int line) {
    auto node = make_node(NodeKind::MUSIC, line);
    node->edit_more().action = std::move(action);
    return node;
}

// The key statements without the import check, as bodies accept them.
NodePtr key_statement(std::string_view c, int line) {
    static const Regex key_read_re{"^([A-Za-z_][A-Za-z0-9_]*)\\s*=\\s*<key>\\s*$"};
    if (c == "open key") {
        return make_node(NodeKind::OPEN_KEY, line);
    }
    if (c == "die key") {
        return make_node(NodeKind::DIE_KEY, line);
    }
    if (auto m = key_read_re.search(c)) {
        return named(NodeKind::KEY_READ, (*m)[1], line);
    }
    return nullptr;
}

// A key statement on a program line needs `import vok-key` on a line above it; bodies
// take it without.
Recognition key_statement_of(LineContext& ctx, NodeKind kind) {
    NodePtr node = key_statement(ctx.text, ctx.line);
    if (!node || node->type != kind) {
        return Recognition::declined();
    }
    if (ctx.place == ON_LINE && !ctx.imports.vokkey) {
        return Recognition::error(compose(ERR_LIB, KEYS_NEED_IMPORT));
    }
    return Recognition::of(std::move(node));
}

// The console's answer: the prompt without a line end, then one line of standard input.
std::string console_answer(const std::string& prompt) {
    std::cout << prompt << std::flush;
    std::string line;
    if (!std::getline(std::cin, line)) {
        std::cin.clear();
        return {};
    }
    if (line.ends_with('\r')) {
        line.pop_back();
    }
    return line;
}

std::string ask(const Env& env, const std::string& prompt) {
    try {
        return env.host.input ? env.host.input(prompt) : console_answer(prompt);
    } catch (...) {
        // A failing dialog or console read leaves the variable empty; the program goes on.
        return {};
    }
}

std::string key_buffer(const Env& env) {
    const Value* buf = env.find("_key_buf");
    return buf ? to_text(*buf) : std::string();
}

bool key_capture_open(const Env& env) {
    const Value* open = env.find("_key_open");
    return open && truthy(*open);
}

// Failures of the key services are not absorbed here: they end the run like any other
// unforeseen failure.
Outcome exec_keys(Node& node, Env& env) {
    switch (node.type) {
        case NodeKind::OPEN_KEY:
            if (key_capture_open(env)) {
                return std::nullopt;
            }
            env.set("_key_open", true);
            env.set("_key_buf", std::string());
            if (env.host.key_start) {
                env.host.key_start();
            }
            return std::nullopt;
        case NodeKind::KEY_READ: {
            std::string keys = env.host.key_read ? env.host.key_read() : key_buffer(env);
            env.set(*node.name, std::move(keys));
            env.set("_key_buf", std::string());
            return std::nullopt;
        }
        case NodeKind::DIE_KEY:
            env.set("_key_open", false);
            env.set("_key_buf", std::string());
            if (env.host.key_stop) {
                env.host.key_stop();
            }
            return std::nullopt;
        case NodeKind::IMPORT_VOKKEY:
            env.set("_vokkey", true);
            return std::nullopt;
        default:
            return std::nullopt;
    }
}

Outcome exec_music(Node& node, Walk& walk) {
    const std::string action = node.more().action.value_or("");
    MusicData data;
    if (action == "play") {
        data.file = node.more().file.value_or("");
    } else if (action == "volume" || action == "speed") {
        data.value = node.value;
    }
    if (walk.env.host.music) {
        try {
            walk.env.host.music(action, data);
        } catch (...) {
            // Music is a nicety: a player that fails does not stop the program.
        }
        return std::nullopt;
    }
    if (action == "play") {
        _emit_output("[音乐] 播放 " + *data.file + "（CLI 无音频）", std::nullopt, walk.env, walk.output);
    } else if (action == "die") {
        _emit_output("[音乐] 暂停", std::nullopt, walk.env, walk.output);
    }
    return std::nullopt;
}

}  // namespace

Recognition _parse_music_stmt(std::string_view c, int line) {
    static const Regex play_re{"^/m/\"(.*?)\"/m/$"};
    static const Regex volume_re{"^/m/v\\s*=\\s*(\\d+)/m/$"};
    static const Regex speed_re{"^/m/s\\s*=\\s*(\\d+(?:\\.\\d+)?)/m/$"};
    static const Regex pause_re{"^/m/die/m/$"};
    if (!c.starts_with("/m/")) {
        return Recognition::declined();
    }
    if (auto m = play_re.search(c)) {
        auto node = music("play", line);
        node->edit_more().file = std::string((*m)[1]);
        return Recognition::of(std::move(node));
    }
    if (auto m = volume_re.search(c)) {
        auto node = music("volume", line);
        node->value = Value{read_digits((*m)[1])};
        return Recognition::of(std::move(node));
    }
    if (auto m = speed_re.search(c)) {
        auto node = music("speed", line);
        node->value = Value{text_as_real((*m)[1]).value_or(0.0)};
        return Recognition::of(std::move(node));
    }
    if (pause_re.contains(c)) {
        return Recognition::of(music("die", line));
    }
    return Recognition::declined();
}

Recognition _parse_input_stmt(std::string_view c, int line) {
    static const Regex input_re{"^([A-Za-z_][A-Za-z0-9_]*)\\s*=\\s*input\\s*\\(\\s*\"([^\"]*)\"\\s*\\)\\s*$"};
    auto m = input_re.search(c);
    if (!m) {
        return Recognition::declined();
    }
    auto node = named(NodeKind::INPUT, (*m)[1], line);
    node->edit_more().prompt = std::string((*m)[2]);
    return Recognition::of(std::move(node));
}

// /m/"song.mp3"/m/, /m/v=50/m/, /m/s=1.5/m/, /m/die/m/ — anything else is left to the jump
Recognition recognise_music(LineContext& ctx) { return _parse_music_stmt(ctx.text, ctx.line); }

// name = input("prompt")
Recognition recognise_input(LineContext& ctx) { return _parse_input_stmt(ctx.text, ctx.line); }

// open key
Recognition recognise_open_key(LineContext& ctx) { return key_statement_of(ctx, NodeKind::OPEN_KEY); }

// die key
Recognition recognise_die_key(LineContext& ctx) { return key_statement_of(ctx, NodeKind::DIE_KEY); }

// name = <key>
Recognition recognise_key_read(LineContext& ctx) { return key_statement_of(ctx, NodeKind::KEY_READ); }

Outcome exec_media(Node& node, Walk& walk) {
    switch (node.type) {
        case NodeKind::INPUT:
            // Whatever is typed stays text, digits included.
            walk.env.set(*node.name, ask(walk.env, node.more().prompt.value_or("")));
            return std::nullopt;
        case NodeKind::MUSIC:
            return exec_music(node, walk);
        case NodeKind::OPEN_KEY:
        case NodeKind::KEY_READ:
        case NodeKind::DIE_KEY:
        case NodeKind::IMPORT_VOKKEY:
            return exec_keys(node, walk.env);
        default:
            return std::nullopt;
    }
}

}  // namespace vok
