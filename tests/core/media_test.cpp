// Input, keys and music: their forms and import checks, and what they do with and
// without the host's services.

#include <gtest/gtest.h>

#include <iostream>
#include <sstream>
#include <stdexcept>

#include "statements/families.h"
#include "helpers.h"

namespace vok {
namespace {

using test::diagnostics;
using test::program;
using test::texts;

// The diagnostic a key statement gets when no import vok-key line comes before it.
const std::string NEEDS_KEY = "Library missing. 库缺失（没导入模块）。 键盘检测需要先 import vok-key（在上一行加 import vok-key）";

// Joining kind and text lets one string comparison check both the type and the value of a
// variable; an unset name gives "<missing>".
std::string text_of(const RunResult& r, const std::string& name) {
    const Value* v = r.env->find(name);
    if (!v) {
        return "<missing>";
    }
    return std::string(kind_name(*v)) + ":" + to_text(*v);
}

TEST(MediaParse, KeyStatementsNeedTheImportOnALineAbove) {
    const std::pair<const char*, std::vector<Diag>> cases[] = {
        {"open key", {{2, NEEDS_KEY}}},
        {"die key", {{2, NEEDS_KEY}}},
        {"k = <key>", {{2, NEEDS_KEY}}},
        {"open key\nimport vok-key\nopen key", {{2, NEEDS_KEY}}},  // the import below does not count
        {"import VOK-Key\nopen key\nk=<key>\ndie key", {}},
        {"if 1=2:\n    import vok-key\nopen key", {}},  // read top to bottom, whatever the blocks
        {"a = input(\"名字？\")\nb=input( \"\" ) ", {}},  // input needs no import
        // bodies and #-groups take the key statements without the import
        {"open key # k = <key> # die key", {}},
        {"/def/(f)#open key#k=<key>\ndef f", {}},
        {"Open key", {{2, "Signal unknown. 未知信号（这是啥？）。 Open key"}}},
        {"open  key", {{2, "Signal unknown. 未知信号（这是啥？）。 open  key"}}},
    };
    for (const auto& [body, errors] : cases) {
        EXPECT_EQ(diagnostics(program(body)), errors) << body;
    }
}

TEST(MediaParse, InputAndKeyReadAreNoOrdinaryAssignments) {
    ParseResult r = parse(program("import vok-key\na = input(\"x\")\nb=<key>\nc = input(\"x\") + 1"));
    ASSERT_TRUE(r.ok());
    // The tree has one node per body line, so tree[1] is the first input line.
    ASSERT_EQ(r.tree.size(), 4u);
    EXPECT_EQ(r.tree[1]->type, NodeKind::INPUT);
    EXPECT_EQ(r.tree[1]->more().prompt, "x");
    EXPECT_EQ(r.tree[2]->type, NodeKind::KEY_READ);
    // With "+ 1" after it, input(...) is only part of an expression, and the line is an ordinary
    // assignment.
    EXPECT_EQ(r.tree[3]->type, NodeKind::ASSIGN);
}

// The music forms only; anything else is left to the jump form.
TEST(MediaParse, MusicForms) {
    struct Case {
        const char* text;
        // A null action marks a line the music recogniser must decline.
        const char* action;  // null: declined
        std::optional<std::string> file = std::nullopt;
        std::optional<Value> value = std::nullopt;
    };
    const Case cases[] = {
        {"/m/\"歌.mp3\"/m/", "play", "歌.mp3"},
        {"/m/\"\"/m/", "play", ""},
        {"/m/\"a\"/m/b\"/m/", "play", "a\"/m/b"},
        {"/m/v=50/m/", "volume", std::nullopt, Value{Int{50}}},
        {"/m/v = ٧/m/", "volume", std::nullopt, Value{Int{7}}},
        {"/m/s=1.5/m/", "speed", std::nullopt, Value{1.5}},
        {"/m/s= 2/m/", "speed", std::nullopt, Value{2.0}},
        {"/m/die/m/", "die"},
        {"/m/V=5/m/", nullptr},
        {"/m/v=-1/m/", nullptr},
        {"/m/s=1./m/", nullptr},
        {"/m/Die/m/", nullptr},
        {"/m/\"a.mp3\"/m/ ", nullptr},
        {"/m/ball/x=1/y=2", nullptr},
        {"m/\"a\"/m/", nullptr},
    };
    for (const auto& c : cases) {
        // The line number passed in must come back on the node unchanged.
        Recognition r = _parse_music_stmt(c.text, 9);
        if (!c.action) {
            // Declining leaves the line to the other forms, such as the jump form.
            EXPECT_FALSE(r.took()) << c.text;
            continue;
        }
        ASSERT_EQ(r.outcome, Recognition::Outcome::node) << c.text;
        EXPECT_EQ(r.node->type, NodeKind::MUSIC);
        EXPECT_EQ(r.node->line, 9);
        EXPECT_EQ(r.node->more().action, c.action) << c.text;
        EXPECT_EQ(r.node->more().file, c.file) << c.text;
        EXPECT_EQ(r.node->value, c.value) << c.text;
    }
}

TEST(MediaParse, AMusicLineOfNoFormIsAJumpOrAnError) {
    // The hint names both the jump form and the music form.
    const std::string hint = "（正确写法: /m/名字/x=N/y=M 或音乐 /m/\"歌.mp3\"/m/）";
    EXPECT_EQ(diagnostics(program("/m/V=5/m/")),
              (std::vector<Diag>{{2, "Syntax noise detected. 检测到语法噪音（多余的符号）。 /m/V=5/m/" + hint}}));
    ParseResult r = parse(program("/m/\"a.mp3\"/m/ ^song^\n/m/die/m/ # /m/v=1/m/"));
    ASSERT_TRUE(r.ok());
    EXPECT_EQ(r.tree[0]->type, NodeKind::MUSIC);
    EXPECT_EQ(r.tree[0]->more().file, "a.mp3");
    // The "#" splits the second line into a MULTI node, whose second part is the volume statement.
    ASSERT_EQ(r.tree[1]->type, NodeKind::MULTI);
    EXPECT_EQ(r.tree[1]->body[1]->more().action, "volume");
}

TEST(MediaRun, MusicWithoutAHostPrintsForPlayAndPause) {
    std::vector<std::string> live;
    HostCallbacks host;
    // host.print receives each text as it is printed; the second argument is ignored here.
    host.print = [&live](const std::string& text, std::optional<int>) { live.push_back(text); };
    RunResult r = run_vok(program("/m/\"歌.mp3\"/m/\n/m/v=50/m/\n/m/s=1.5/m/\n/m/die/m/\nprint(\"x\") # /m/\"b.ogg\"/m/"), host);
    // With no host.music, only play and die print a line; volume and speed print nothing. The play
    // inside the "#" group prints after "x".
    const std::vector<std::string> expected = {"[音乐] 播放 歌.mp3（CLI 无音频）", "[音乐] 暂停", "x",
                                               "[音乐] 播放 b.ogg（CLI 无音频）"};
    EXPECT_TRUE(r.errors.empty());
    EXPECT_EQ(texts(r.output), expected);
    EXPECT_EQ(live, expected);
    for (const auto& record : r.output) {
        // These printed lines carry no color.
        EXPECT_EQ(record.color, std::nullopt);
    }
}

TEST(MediaRun, MusicGoesToTheHostAndItsFailuresAreIgnored) {
    std::vector<std::string> calls;
    HostCallbacks host;
    // The callback records each action with its file and value, and throws on volume.
    host.music = [&calls](const std::string& action, const MusicData& data) {
        std::string call = action;
        if (data.file) {
            call += " file=" + *data.file;
        }
        if (data.value) {
            call += std::string(" ") + kind_name(*data.value) + "=" + to_text(*data.value);
        }
        calls.push_back(call);
        if (action == "volume") {
            throw std::runtime_error("no mixer");
        }
    };
    RunResult r = run_vok(program("/m/\"a.mp3\"/m/\n/m/v=80/m/\n/m/s=2/m/\n/m/die/m/\nprint(\"after\")"), host);
    EXPECT_TRUE(r.errors.empty());
    EXPECT_EQ(texts(r.output), std::vector<std::string>{"after"});
    // The throw on volume did not stop the run: speed, die and the print still happened, and no
    // error was recorded. The speed 2 reaches the host as the real 2.0.
    EXPECT_EQ(calls, (std::vector<std::string>{"play file=a.mp3", "volume int=80", "speed real=2.0", "die"}));
}

TEST(MediaRun, InputThroughTheHost) {
    std::vector<std::string> prompts;
    HostCallbacks host;
    // Each prompt is recorded; "fail" throws as if the dialog were closed, and every other prompt
    // gets "42".
    host.input = [&prompts](const std::string& prompt) -> std::string {
        prompts.push_back(prompt);
        if (prompt == "fail") {
            throw std::runtime_error("dialog closed");
        }
        return "42";
    };
    RunResult r = run_vok(program("n=1\na = input(\"str n\")\nb = input(\"fail\")\nprint(\"went on\")\nc=input(\"\")"), host);
    EXPECT_TRUE(r.errors.empty());
    // "str n" reaches the host as written, without being filled in with n.
    EXPECT_EQ(prompts, (std::vector<std::string>{"str n", "fail", ""}));  // prompts are shown as written
    EXPECT_EQ(text_of(r, "a"), "text:42");                                 // digits stay text
    // A failed input stores empty text and the run goes on.
    EXPECT_EQ(text_of(r, "b"), "text:");
    EXPECT_EQ(texts(r.output), std::vector<std::string>{"went on"});
}

// Swaps the console streams for strings while a test runs.
struct ConsoleScope {
    // in is built from typed before the body runs, so its buffer can be handed to std::cin at
    // once.
    explicit ConsoleScope(const std::string& typed) : in(typed) {
        old_in = std::cin.rdbuf(in.rdbuf());
        old_out = std::cout.rdbuf(out.rdbuf());
    }
    // Restoring the old buffers puts the real console back; clearing std::cin resets the
    // end-of-input state left by reading past the typed text.
    ~ConsoleScope() {
        std::cin.rdbuf(old_in);
        std::cout.rdbuf(old_out);
        std::cin.clear();
    }
    std::istringstream in;
    std::ostringstream out;
    std::streambuf* old_in;
    std::streambuf* old_out;
};

TEST(MediaRun, InputFromTheConsoleWithoutAHost) {
    const char* source = "a = input(\"名字？\")\nb = input(\"年龄？\")\nc = input(\"more？\")\nprint(\"done\")";
    RunResult r;
    std::string shown;
    {
        // The "\r" before the line break is dropped, so a gets "小明" and not "小明\r".
        ConsoleScope console("小明\r\n7");
        r = run_vok(program(source));
        // The output must be read before the scope ends and std::cout gets its own buffer back.
        shown = console.out.str();
    }
    EXPECT_TRUE(r.errors.empty());
    // Prompts are printed as written, with no line break after them.
    EXPECT_EQ(shown, "名字？年龄？more？");
    EXPECT_EQ(text_of(r, "a"), "text:小明");
    EXPECT_EQ(text_of(r, "b"), "text:7");
    EXPECT_EQ(text_of(r, "c"), "text:");  // the end of input
    EXPECT_EQ(texts(r.output), std::vector<std::string>{"done"});
}

struct KeyHost {
    int starts = 0;
    int stops = 0;
    std::string typed;
    // Without a reader, key_read stays unset, so the core's own buffer is used.
    HostCallbacks callbacks(bool with_reader) {
        HostCallbacks host;
        host.key_start = [this] { ++starts; };
        host.key_stop = [this] { ++stops; };
        if (with_reader) {
            // std::exchange hands back the typed keys and empties them, so a second read gets "".
            host.key_read = [this] { return std::exchange(typed, ""); };
        }
        return host;
    }
};

TEST(MediaRun, KeyCaptureOpensOnceAndAlwaysCloses) {
    KeyHost keys;
    keys.typed = "ab";
    RunResult r = run_vok(program("import vok-key\nopen key\nopen key\nk=<key>\nj=<key>\ndie key\ndie key\nopen key"),
                          keys.callbacks(true));
    EXPECT_TRUE(r.errors.empty());
    // The second "open key" starts nothing because capture is already open, and the last "open
    // key" starts it again, making 2 starts.
    EXPECT_EQ(keys.starts, 2);
    EXPECT_EQ(keys.stops, 2);
    EXPECT_EQ(text_of(r, "k"), "text:ab");
    EXPECT_EQ(text_of(r, "j"), "text:");
    EXPECT_EQ(text_of(r, "_vokkey"), "bool:True");
    // _vokkey records the import and _key_open the capture state; both stay in the environment
    // after the run.
    EXPECT_EQ(text_of(r, "_key_open"), "bool:True");

    // The environment outlives the run: capture left open stays open for event bodies.
    ParseResult body = parse(program("import vok-key\nopen key\ndie key"));
    ASSERT_TRUE(body.ok());
    OutputList output;
    StageList objects;
    // "open key" while _key_open is still True starts nothing; run_handler returns no diagnostic
    // on success.
    EXPECT_FALSE(run_handler({body.tree[1]}, *r.env, output, objects));
    EXPECT_EQ(keys.starts, 2);
    // "die key" then "open key" reach the host once each, raising both counts to 3.
    EXPECT_FALSE(run_handler({body.tree[2], body.tree[1]}, *r.env, output, objects));
    EXPECT_EQ(keys.starts, 3);
    EXPECT_EQ(keys.stops, 3);
}

TEST(MediaRun, KeysWithoutAReaderUseTheCoresBuffer) {
    // A read needs no open capture; opening empties the buffer.
    RunResult r = run_vok(program("import vok-key\na=<key>\nb=<key>"), {}, {{"_key_buf", std::string("xy")}});
    EXPECT_EQ(text_of(r, "a"), "text:xy");
    EXPECT_EQ(text_of(r, "b"), "text:");

    // Opening capture empties _key_buf, so the read that follows gets "".
    r = run_vok(program("import vok-key\nopen key\na=<key>"), {}, {{"_key_buf", std::string("xy")}});
    EXPECT_EQ(text_of(r, "a"), "text:");

    // A key read in a "#" group needs no import, and with no import _vokkey is never set.
    r = run_vok(program("k=<key> # print(\"no import needed here\")"));
    EXPECT_TRUE(r.errors.empty());
    EXPECT_EQ(text_of(r, "k"), "text:");
    EXPECT_EQ(text_of(r, "_vokkey"), "<missing>");
}

TEST(MediaRun, AFailingKeyServiceEndsTheRun) {
    HostCallbacks host;
    host.key_start = [] { throw std::runtime_error("no keyboard"); };
    RunResult r = run_vok(program("import vok-key\nprint(\"before\")\nopen key\nprint(\"after\")"), host);
    // A throw from key_start ends the run with a single runtime error at line -1 carrying the
    // exception's text; "after" is never printed.
    EXPECT_EQ(r.errors, (std::vector<Diag>{{-1, "Signal unknown. 未知信号（这是啥？）。 运行时错误: no keyboard"}}));
    EXPECT_EQ(texts(r.output), std::vector<std::string>{"before"});

    // Resetting the host drops key_start, so only key_stop can fail in the next run.
    host = {};
    host.key_stop = [] { throw std::runtime_error("stuck"); };
    // "die key" calls key_stop even though this run never opened capture, and its throw ends the
    // run before the print.
    r = run_vok(program("import vok-key\ndie key\nprint(\"after\")"), host);
    EXPECT_EQ(r.errors, (std::vector<Diag>{{-1, "Signal unknown. 未知信号（这是啥？）。 运行时错误: stuck"}}));
    EXPECT_TRUE(r.output.empty());
}

}  // namespace
}  // namespace vok
