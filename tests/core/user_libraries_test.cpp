// User library modules: real Python modules written to a temporary folder that becomes
// the working directory, found by the search, loaded once, and called with the run's own
// data. The registry is process-wide, so every test uses library names of its own.

#include <gtest/gtest.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <future>
#include <iostream>
#include <latch>
#include <sstream>
#include <thread>

#include "helpers.h"
#include "libraries/libraries.h"
#include "user_library_fixture.h"

namespace vok {
namespace {

namespace fs = std::filesystem;
using test::missing_library;
using test::program;
using test::texts;
using test::UserLib;

// `origin` prints where the module came from: its ORIGIN, its own file and its name.
std::string origin_module(const std::string& origin) {
    // parse_line returns a pair: a mapping for the one line `origin` and None otherwise, with no
    // message either way. execute adds three records without a colour: the ORIGIN constant, the
    // module's `__file__` and its `__name__`. Together they show which copy was loaded, from which
    // path and under what module name.
    return "ORIGIN = '" + origin + "'\n"
           "def parse_line(text, line, sm):\n"
           "    return ({'type': 'ORIGIN'} if text == 'origin' else None), None\n"
           "def execute(node, env, registry, moves, output):\n"
           "    output.append((ORIGIN, None))\n"
           "    output.append((__file__, None))\n"
           "    output.append((__name__, None))\n";
}

// The helper returns a value, so it uses EXPECT: gtest's ASSERT macros only work in functions that
// return void. A failure is still recorded against the calling test.
std::vector<std::string> run_origin(const std::string& name) {
    RunResult r = run_vok(program("import " + name + "\norigin"));
    // The ternary reads errors[0] only when there is an error, so a passing run never indexes an
    // empty vector.
    EXPECT_TRUE(r.errors.empty()) << (r.errors.empty() ? "" : r.errors[0].message);
    return texts(r.output);
}

// ---------------------------------------------------------------------------------------
// The search.

TEST_F(UserLib, FolderPrefersTheSourceFileToTheCompiledOne) {
    // The registry is process-wide and serves a name it has already loaded, so each case asks
    // fresh for a name no earlier test has used.
    const std::string both = fresh("both");
    write_lib(both, origin_module("source"));
    // Each copy is made from a module whose ORIGIN differs. The first output record then tells
    // whether the .py or the .pyc file was loaded.
    compile("both.py", origin_module("compiled"), "lib/" + both + ".pyc");
    const std::string compiled_only = fresh("pyconly");
    compile("pyconly.py", origin_module("compiled"), "lib/" + compiled_only + ".pyc");

    // The source file wins. Its `__file__` is compared in canonical form under the working
    // folder's lib directory, and the module is named "vok_lib_" followed by the library name.
    EXPECT_EQ(run_origin(both), (std::vector<std::string>{"source", (fs::canonical(dir_) / "lib" / (both + ".py")).string(), "vok_lib_" + both}));
    // With no .py beside it, the search still loads the compiled file.
    EXPECT_EQ(run_origin(compiled_only).at(0), "compiled");
}

TEST_F(UserLib, ArchivePrefersTheCompiledMemberAndRemovesItsTemporaryFile) {
    const std::string both = fresh("zboth");
    const std::string source_only = fresh("zsource");
    write("src/source.py", origin_module("source"));
    compile("compiled.py", origin_module("compiled"), "build/compiled.pyc");
    // Each pair is an archive member name and the file on disk it is taken from. `both` gets both
    // a .py and a .pyc member; `source_only` gets only the .py.
    zip("app.zip", {{"lib/" + both + ".py", "src/source.py"},
                    {"lib/" + both + ".pyc", "build/compiled.pyc"},
                    {"lib/" + source_only + ".py", "src/source.py"}});

    // In an archive the compiled member wins over the source, the opposite of the folder rule
    // checked above.
    for (const auto& [name, origin] : {std::pair{both, "compiled"}, std::pair{source_only, "source"}}) {
        const std::vector<std::string> out = run_origin(name);
        ASSERT_EQ(out.size(), 3u) << name;
        EXPECT_EQ(out[0], origin) << name;
        // The second record is the module's `__file__`. For an archive member it names a file that
        // must no longer exist once the run is over.
        EXPECT_FALSE(fs::exists(out[1])) << "temporary file left behind: " << out[1];
    }
}

// This test is the counterpart of the next one. A module that fails inside app.zip lets the search
// go on to assets/app.zip, whereas a failing module in the lib folder ends the search.
TEST_F(UserLib, AFailingArchivePassesOnToTheAssetsArchive) {
    const std::string name = fresh("zassets");
    write("src/broken.py", "raise RuntimeError('broken')\n");
    write("src/good.py", origin_module("assets"));
    zip("app.zip", {{"lib/" + name + ".py", "src/broken.py"}});
    zip("assets/app.zip", {{"lib/" + name + ".py", "src/good.py"}});

    // Only the assets archive holds a module that loads, so its ORIGIN must come first in the
    // output.
    EXPECT_EQ(run_origin(name).at(0), "assets");
}

TEST_F(UserLib, AModuleFailingToLoadEndsTheSearchWithTheMissingLibraryDiagnostic) {
    // The three failures are an exception at import, a syntax error (the `def` lacks its colon)
    // and sys.exit, which raises SystemExit.
    const char* failures[] = {
        "raise RuntimeError('not today')\n",
        "def parse_line(text, line, sm)\n    return None, None\n",  // a syntax error
        "import sys\nsys.exit(3)\n",
    };
    for (const char* failure : failures) {
        const std::string name = fresh("fails");
        write_lib(name, failure);
        // A working module in the next place must not be reached.
        write("src/" + name + ".py", "open('reached-" + name + "', 'w').close()\n");
        zip("app.zip", {{"lib/" + name + ".py", "src/" + name + ".py"}});

        ParseResult r = parse(program("import " + name));
        ASSERT_EQ(r.errors.size(), 1u) << failure;
        // The failed load is reported as the plain missing-library diagnostic at the import line,
        // not as the module's own error.
        EXPECT_EQ(r.errors[0], (Diag{2, missing_library(name)})) << failure;
        EXPECT_FALSE(fs::exists(dir_ / ("reached-" + name))) << failure;
        // Nothing is registered for a failed load, so a later parse searches again.
        EXPECT_EQ(get_lib(name), nullptr);
    }
}

TEST_F(UserLib, ALibraryAddedWhileTheProcessRunsIsFoundByTheNextParse) {
    const std::string name = fresh("later");
    const std::string source = program("import " + name);
    // A failed search is not remembered. Once the file exists, the very next parse of the same
    // source finds it.
    ASSERT_EQ(parse(source).errors, (std::vector<Diag>{{2, missing_library(name)}}));

    write_lib(name, origin_module("added"));
    EXPECT_TRUE(parse(source).ok());
    EXPECT_EQ(run_origin(name).at(0), "added");
}

TEST_F(UserLib, TheModuleSearchPathIsAskedForLibDotName) {
    const std::string helper = fresh("pathhelper");
    const std::string name = fresh("onpath");
    // Loading the helper runs its top-level code, which puts pkgroot first on sys.path for the
    // rest of the process.
    write_lib(helper, "import sys, os\nsys.path.insert(0, os.path.join(os.getcwd(), 'pkgroot'))\n");
    write("pkgroot/lib/" + name + ".py", origin_module("package"));

    // The helper must be imported before run_origin, so that pkgroot is already on sys.path when
    // `name` is searched.
    ASSERT_TRUE(parse(program("import " + helper)).ok());
    const std::vector<std::string> out = run_origin(name);
    ASSERT_EQ(out.size(), 3u);
    EXPECT_EQ(out[0], "package");
    // A module found through sys.path keeps the package name "lib." plus the library name, rather
    // than the "vok_lib_" prefix a folder module gets.
    EXPECT_EQ(out[2], "lib." + name);
}

TEST_F(UserLib, AModuleIsLoadedOnceAndServesEveryLaterProgram) {
    const std::string name = fresh("once");
    // Every import of this module appends a line to loads.txt. CALLS is module state, so it counts
    // executes across separate runs.
    write_lib(name,
              "import os\n"
              "with open(os.path.join(os.getcwd(), 'loads.txt'), 'a') as f:\n"
              "    f.write('loaded\\n')\n"
              "CALLS = 0\n"
              "def parse_line(text, line, sm):\n"
              "    return ({'type': 'COUNT'} if text == 'count' else None), None\n"
              "def execute(node, env, registry, moves, output):\n"
              "    global CALLS\n"
              "    CALLS += 1\n"
              "    output.append((str(CALLS), None))\n");
    const std::string source = program("import " + name + "\ncount");
    EXPECT_EQ(texts(run_vok(source).output), std::vector<std::string>{"1"});
    // The second run prints 2, which shows it reused the same module object, global included.
    EXPECT_EQ(texts(run_vok(source).output), std::vector<std::string>{"2"});
    // The upper-case IMPORT form is also accepted for the same library, and it must not load the
    // module again.
    EXPECT_TRUE(parse(program("IMPORT " + name)).ok());
    // One line in loads.txt means one load across two runs and an extra parse.
    EXPECT_EQ(lines_in("loads.txt"), 1u);
}

// ---------------------------------------------------------------------------------------
// Line parsers.

TEST_F(UserLib, AParserThatFailsIsPassedOverForTheStatement) {
    const std::string good = fresh("good");
    // `good` takes every line, so it is the fallback each failing library must give way to.
    write_lib(good, "def parse_line(text, line, sm):\n"
                    "    return {'type': 'GOOD'}, None\n"
                    "def execute(node, env, registry, moves, output):\n"
                    "    output.append(('good', None))\n");
    // Each body either raises or returns something the host refuses. The bodies cover a non-pair,
    // a pair of the wrong length, field values it cannot hold and a non-text field name.
    const char* failing_bodies[] = {
        "raise ValueError('no')",
        "return {'type': 'BAD'}",                       // a mapping, not a pair
        "return None",                                  // not a pair
        "return ({'type': 'BAD'}, None, None)",         // three items
        "return ({'type': 'BAD', 'x': object()}, None)",  // a value VOK cannot hold
        "return ({'type': 'BAD', 'x': {'a': 1}}, None)",
        "return ({1: 'BAD'}, None)",                    // a field name that is not text
    };
    for (const char* body : failing_bodies) {
        const std::string bad = fresh("bad");
        // The bad library is imported first, so it is asked about `hello` before `good` is.
        write_lib(bad, std::string("def parse_line(text, line, sm):\n    ") + body + "\n"
                       "def execute(node, env, registry, moves, output):\n"
                       "    output.append(('bad', None))\n");
        RunResult r = run_vok(program("import " + bad + "\nimport " + good + "\nhello"));
        // A refused parser result produces no diagnostic: the line simply passes to the next
        // library.
        EXPECT_TRUE(r.errors.empty()) << body;
        EXPECT_EQ(texts(r.output), std::vector<std::string>{"good"}) << body;
    }
}

TEST_F(UserLib, AMessageFromADecliningParserBecomesTheLinesSignalDiagnostic) {
    const std::string picky = fresh("picky");
    // Lines starting with `frob` are declined with a message. text[5:] drops "frob " and keeps the
    // rest.
    write_lib(picky, "def parse_line(text, line, sm):\n"
                     "    if text.startswith('frob'):\n"
                     "        return None, '不认识 ' + text[5:]\n"
                     "    return None, None\n");
    // The message is appended in full-width brackets to the line's text in an ERR_SIGNAL
    // diagnostic, which sits on the `frob` line.
    EXPECT_EQ(parse(program("import " + picky + "\nfrob x")).errors,
              (std::vector<Diag>{{3, compose(ERR_SIGNAL, "frob x（不认识 x）")}}));

    // A later library that takes the line wins over the earlier one's message.
    const std::string taker = fresh("taker");
    // An empty mapping still counts as taking the line, which is enough to override picky's
    // message.
    write_lib(taker, "def parse_line(text, line, sm):\n    return {}, None\n");
    EXPECT_TRUE(parse(program("import " + picky + "\nimport " + taker + "\nfrob x")).ok());
}

TEST_F(UserLib, AParsersMappingBecomesTheNodeItsExecutorReadsByName) {
    const std::string name = fresh("fields");
    write_lib(name,
              "def parse_line(text, line, sm):\n"
              "    if text != 'make':\n"
              "        return None, None\n"
              "    return {'type': 'MADE', 'line': 40, 'name': 'n', 'delta': -3, 'extra': [1, 'a', [True]],\n"
              "            'ratio': 0.5, 'flag': False, 'gone': None, 'sm': sm}, None\n"
              "def execute(node, env, registry, moves, output):\n"
              "    assert node.name == node['name'] == 'n'\n"
              "    assert node.missing is None and 'gone' not in node\n"
              "    output.append((' '.join(repr(v) for v in (node.type, node.line, node.lib, node.delta,\n"
              "                   node.extra, node.ratio, node.flag, node.sm)), None))\n");
    // `import sm` comes first, so the parser's sm argument should arrive as true, which the last
    // item of the output confirms.
    ParseResult parsed = parse(program("import sm\nimport " + name + "\nmake"));
    ASSERT_TRUE(parsed.ok());
    // The third node is `make`, following the two import nodes.
    const Node& node = *parsed.tree.at(2);
    EXPECT_EQ(node.type_name(), "MADE");
    EXPECT_EQ(node.line, 40);
    // delta is stored as a whole number in node.more(), not among lib_fields.
    EXPECT_EQ(node.more().delta, Int{-3});
    EXPECT_EQ(node.more().lib_fields->count("gone"), 0u);
    EXPECT_TRUE(is_bool(node.more().lib_fields->at("flag")));
    // A nested Python list arrives as a VOK list, whose text uses Python-style quoting.
    EXPECT_EQ(to_text(node.more().lib_fields->at("extra")), "[1, 'a', [True]]");

    RunResult r = run_vok(program("import sm\nimport " + name + "\nmake"));
    ASSERT_TRUE(r.errors.empty()) << r.errors[0].message;
    // node.lib carries the library's name. The trailing True is node.sm, and a missing field such
    // as node.missing reads as None.
    EXPECT_EQ(texts(r.output), std::vector<std::string>{"'MADE' 40 '" + name + "' -3 [1, 'a', [True]] 0.5 False True"});
}

// ---------------------------------------------------------------------------------------
// Executors.

StageObjectPtr stage_object(const std::string& name, double x, double y) {
    // Only name and position are set; every other field of the record keeps its default.
    auto record = std::make_shared<StageObject>();
    record->name = name;
    record->x = x;
    record->y = y;
    return record;
}

TEST_F(UserLib, AnExecutorChangesTheRunsOwnData) {
    const std::string name = fresh("act");
    write_lib(name,
              "def parse_line(text, line, sm):\n"
              "    return ({'type': 'ACT'} if text == 'act' else None), None\n"
              "def execute(node, env, registry, moves, output):\n"
              "    seen = ' '.join(type(env[k]).__name__ for k in ('i', 'r', 't', 'l', 'b'))\n"
              "    env['i'] += 1\n"
              "    env['l'].append('added')\n"
              "    env['made'] = [1, 2.5, 'x']\n"
              "    env['flag'] = True\n"
              "    env['word'] = env['t'] + '字'\n"
              "    del env['gone']\n"
              "    ball = next(r for r in registry if r['name'] == 'ball')\n"
              "    ball['x'] += 10\n"
              "    ball['hidden'] = True\n"
              "    moves.append({'name': 'ball', 'x': 5, 'y': -5, 'smooth': True, 'duration': 1.5})\n"
              "    moves.append({'name': 'box', 'x': 1.9, 'y': 2})\n"
              "    output.append(('done', 32))\n"
              "    output.append(seen)\n");
    ParseResult parsed = parse(program("import " + name + "\nact"));
    ASSERT_TRUE(parsed.ok());

    Env env;
    // Each value type is seeded so the executor can report it and change it in place.
    env.set("i", Int{41});
    env.set("r", 0.5);
    env.set("t", std::string("文"));
    const ListPtr list = make_list({Int{1}});
    env.set("l", list);
    env.set("b", false);
    env.set("gone", Int{0});
    const StageObjectPtr ball = stage_object("ball", -20, 30);
    StageList objects{stage_object("box", 0, 0), ball};
    OutputList output;
    MoveList moves;
    // Calling _run_nodes directly lets the test pass in the env, the stage list and the move list,
    // then inspect them afterwards.
    const Outcome result = _run_nodes(parsed.tree, env, output, objects, nullptr, &moves);
    ASSERT_FALSE(result) << result->message;

    EXPECT_EQ(to_text(*env.find("i")), "42");
    // Appending in Python changes the very list the env already held.
    EXPECT_EQ(std::get<ListPtr>(*env.find("l")), list) << "the same list, not a copy";
    EXPECT_EQ(to_text(list), "[1, 'added']");
    EXPECT_EQ(to_text(*env.find("made")), "[1, 2.5, 'x']");
    EXPECT_EQ(*env.find("flag"), Value{true});
    EXPECT_EQ(to_text(*env.find("word")), "文字");
    // `del env['gone']` removes the variable entirely, so find returns null.
    EXPECT_EQ(env.find("gone"), nullptr);
    EXPECT_EQ(ball->x, -10.0);
    EXPECT_TRUE(ball->hidden);
    ASSERT_EQ(moves.size(), 2u);
    EXPECT_EQ(moves[0].name, "ball");
    EXPECT_EQ(moves[0].x, 5);
    EXPECT_EQ(moves[0].y, -5);
    EXPECT_TRUE(moves[0].smooth);
    EXPECT_TRUE(moves[0].has_duration);
    EXPECT_EQ(moves[0].duration, 1.5);
    // The 1.9 given for box arrives as 1. A move without 'smooth' or 'duration' gets smooth false
    // and no duration.
    EXPECT_EQ(moves[1].x, 1);
    EXPECT_FALSE(moves[1].smooth);
    EXPECT_FALSE(moves[1].has_duration);
    // A (text, colour) tuple keeps its colour. A bare string becomes a record with no colour.
    EXPECT_EQ(output, (OutputList{{"done", 32}, {"int float str List bool", std::nullopt}}));
}

TEST_F(UserLib, AnExecutorsResultIsTheStatementsResult) {
    struct Case {
        const char* body;
        std::vector<Diag> errors;
    };
    // The cases map execute's result to the run's errors. A text is an error on the statement's
    // own line, and a (line, text) pair chooses the line. An exception becomes a runtime error
    // with line -1 that reads "Type: message", or just the type when there is no message.
    const Case cases[] = {
        {"return None", {}},
        {"return ''", {}},
        {"return 'tired'", {{3, "tired"}}},
        {"return (9, 'elsewhere')", {{9, "elsewhere"}}},
        {"raise ValueError('boom')", {{-1, runtime_error_message("ValueError: boom")}}},
        {"raise KeyError", {{-1, runtime_error_message("KeyError")}}},
        {"raise SystemExit(3)", {{-1, runtime_error_message("SystemExit: 3")}}},
        {"raise ValueError(__import__('functools').reduce(lambda d, _: [d], range(100000), []))",
         {{-1, runtime_error_message("ValueError")}}},
        {"env['x'] = None", {{-1, runtime_error_message("TypeError: a VOK value is an int, a float, a str, a bool or a list, not NoneType")}}},
    };
    for (const Case& c : cases) {
        const std::string name = fresh("result");
        write_lib(name, std::string("def parse_line(text, line, sm):\n    return {}, None\n"
                                    "def execute(node, env, registry, moves, output):\n    ") + c.body + "\n");
        // print("after") follows `go`, so output tells whether the run went on past the statement.
        RunResult r = run_vok(program("import " + name + "\ngo\nprint(\"after\")"));
        EXPECT_EQ(r.errors, c.errors) << c.body;
        // The run prints "after" exactly when the statement raised no error. Any error ends the
        // run there.
        EXPECT_EQ(r.output.empty(), !c.errors.empty()) << c.body;
    }
}

TEST_F(UserLib, TheEnvironmentOffersTheObjectListAndTheHostsServices) {
    const std::string name = fresh("hosted");
    write_lib(name,
              "def parse_line(text, line, sm):\n"
              "    return ({'type': 'HOST'} if text == 'host' else None), None\n"
              "def execute(node, env, registry, moves, output):\n"
              "    env['_print_cb']('live', 31)\n"
              "    env['_print_cb']('plain')\n"
              "    env['__buttons__'].append({'name': 'made', 'x': 5, 'clickable': False})\n"
              "    env['input_offered'] = '_input_cb' in env\n");
    HostCallbacks host;
    std::vector<OutputRecord> printed;
    host.print = [&printed](const std::string& text, std::optional<int> color) { printed.push_back({text, color}); };
    RunResult r = run_vok(program("import " + name + "\nhost"), host);
    ASSERT_TRUE(r.errors.empty()) << r.errors[0].message;
    EXPECT_EQ(printed, (OutputList{{"live", 31}, {"plain", std::nullopt}}));
    // What `_print_cb` sends goes only to the host; it never becomes an output record.
    EXPECT_TRUE(r.output.empty()) << "a host service is not an output record";
    ASSERT_EQ(r.stage->size(), 1u);
    EXPECT_EQ(r.stage->at(0)->name, "made");
    EXPECT_EQ(r.stage->at(0)->x, 5.0);
    EXPECT_FALSE(r.stage->at(0)->clickable);
    EXPECT_EQ(*r.env->find("input_offered"), Value{false});
}

// Registers another entry under `move` for one test and puts the previous one back.
class MoveLibraryScope {
public:
    // The current `move` entry is saved, possibly null, before the library's parser, executor and
    // module are registered under `move`.
    explicit MoveLibraryScope(const LibEntryPtr& entry) : previous_(get_lib("move")) {
        register_lib("move", entry->parser, entry->executor, entry->module);
    }
    ~MoveLibraryScope() {
        // When the scope ends, the saved entry is put back. If there was no entry before, only the
        // bare name is registered.
        if (previous_) {
            register_lib("move", previous_->parser, previous_->executor, previous_->module);
        } else {
            register_lib("move");
        }
    }

private:
    LibEntryPtr previous_;
};

TEST_F(UserLib, AMoveLibraryTakesOverMovesWithTheFourArgumentCall) {
    const std::string name = fresh("mover");
    // This module has no parse_line, and its execute takes four arguments with no output list:
    // that is the form used for moves.
    write_lib(name,
              "def execute(node, env, registry, moves):\n"
              "    env['seen'] = [node.type, node.name, node.x, node.y, node.smooth, node.duration]\n"
              "    moves.append({'name': node.name, 'x': node.x, 'y': 0, 'smooth': node.smooth})\n");
    // load_lib must run first, because get_lib only returns an entry for a library that has been
    // loaded.
    ASSERT_TRUE(load_lib(name));
    MoveLibraryScope scope(get_lib(name));

    auto move = make_node(NodeKind::MOVE, 4);
    move->name = "ball";
    // The node's x and y go to the library as raw values. The text "height" is passed as it is,
    // not looked up as a variable.
    move->edit_more().x = Value{Int{7}};
    move->edit_more().y = Value{std::string("height")};
    move->smooth = true;
    move->edit_more().duration = 2.0;
    const StageObjectPtr ball = stage_object("ball", 0, 0);
    StageList objects{ball};
    Env env;
    OutputList output;
    MoveList moves;
    const Outcome result = _run_nodes({move}, env, output, objects, nullptr, &moves);
    ASSERT_FALSE(result) << result->message;

    EXPECT_EQ(to_text(*env.find("seen")), "['MOVE', 'ball', 7, 'height', True, 2.0]");
    ASSERT_EQ(moves.size(), 1u);
    EXPECT_EQ(moves[0].x, 7);
    EXPECT_TRUE(moves[0].smooth);
    // The ball's position is unchanged, which shows the library replaced the built-in move rather
    // than running after it.
    EXPECT_EQ(ball->x, 0.0) << "the built-in move did not run";
}

// Waits for a thread of the test, or ends the whole test program when it hangs.
template <typename T>
T wait_or_abort(std::future<T>& f) {
    // A future from std::async blocks in its destructor. A hung thread would therefore also hang
    // the test's end, so the test program aborts after 60 seconds instead.
    if (f.wait_for(std::chrono::seconds(60)) != std::future_status::ready) {
        std::cerr << "user library threads deadlocked\n";
        std::abort();
    }
    return f.get();
}

// ---------------------------------------------------------------------------------------
// Library nodes of the core's own kinds.

// `make KIND field=value ...` becomes a node of that kind with those fields (counts and
// colours whole numbers, the rest texts); its executor says it ran.
constexpr const char* CORE_KIND_LIBRARY =
    "def parse_line(text, line, sm):\n"
    "    parts = text.split()\n"
    "    if len(parts) < 2 or parts[0] != 'make':\n"
    "        return None, None\n"
    "    node = {'type': parts[1]}\n"
    "    for part in parts[2:]:\n"
    "        key, value = part.split('=', 1)\n"
    "        node[key] = int(value) if key in ('count', 'color') else value\n"
    "    return node, None\n"
    "def execute(node, env, registry, moves, output):\n"
    "    output.append(('ran ' + node.type, None))\n";

std::string lacks(const std::string& lib, const std::string& kind, const std::string& field) {
    // lacks builds the runtime-error text expected when a library node of a core kind is missing a
    // field that its kind needs.
    return runtime_error_message("语法库 \"" + lib + "\" 给出的 " + kind + " 语句缺少字段 \"" + field + "\"");
}

// Every kind, bare: a kind that cannot run without a field ends the run naming it; every
// other kind runs as itself (or is refused as its own statement would be).
TEST_F(UserLib, ABareNodeOfEachCoreKindRunsOrNamesTheFieldItLacks) {
    const std::string lib = fresh("corekind");
    write_lib(lib, CORE_KIND_LIBRARY);
    // A missing name field reads as the empty name, so printing it reports an undefined variable
    // ''.
    const std::string undefined_blank = compose(ERR_ENTITY, "变量 '' 未定义");
    struct Case {
        std::string kind;
        std::vector<Diag> errors;
        // Each program prints "before" and then runs `make KIND`. An empty expected output marks a
        // kind that is refused before anything runs.
        std::vector<std::string> output = {"before"};
    };
    const Case cases[] = {
        {"ASSIGN", {{4, lacks(lib, "ASSIGN", "name")}}},
        {"BM_RAND", {{4, lacks(lib, "BM_RAND", "name")}}},
        {"PRINT", {{4, undefined_blank}}},
        {"PRINT_C", {{4, compose(ERR_TYPE, "色号 0 超出范围（可用 30-37）")}}},
        {"IF", {{4, lacks(lib, "IF", "condition")}}},
        {"ELSE", {{4, compose(ERR_SYNTAX, "else 没有对应的 if")}}, {}},
        {"FOR_N", {{4, lacks(lib, "FOR_N", "count")}}},
        {"FOR_C", {{4, lacks(lib, "FOR_C", "condition")}}},
        {"WAIT", {}},
        {"FUNC_DEF", {{4, lacks(lib, "FUNC_DEF", "name")}}},
        {"FUNC_CALL", {{4, lacks(lib, "FUNC_CALL", "name")}}},
        {"MULTI", {}},
        {"STR_LEN", {{4, "变量 '' 未定义"}}},
        {"STR_CHAR", {{4, "变量 '' 未定义"}}},
        {"STR_ABOUT", {{4, "变量 '' 未定义"}}},
        {"STR_UPPER", {{4, "变量 '' 未定义"}}},
        {"STR_LOWER", {{4, "变量 '' 未定义"}}},
        {"STR_APPEND", {{4, "变量 '' 未定义"}}},
        {"STR_SETAT", {{4, "变量 '' 未定义"}}},
        {"BUTTON", {}},
        {"ITEM", {}},
        {"BOTLIGHT", {}},
        {"HIDE", {{4, compose(ERR_ENTITY, "找不到名为 '' 的东西，无法隐藏（/h/ 只能隐藏已声明的按钮）")}}, {}},
        {"SHOW", {{4, compose(ERR_GHOST, "找不到名为 '' 的东西，无法显示（/L/ 只能显示已声明的按钮）")}}, {}},
        {"MOVE", {{4, compose(ERR_ENTITY, "找不到名为 '' 的按钮，无法移动")}}},
        {"TOUCH", {{4, compose(ERR_ENTITY, "找不到名为 '' 的东西，无法绑定触碰事件（/e/ 要写在按钮/物品声明之后）")}}, {}},
        {"XY_MOVE", {}, {"before", "ran XY_MOVE"}},
        {"POPUP", {}},
        {"DIE_POP", {}},
        {"IMPORT_SM", {}},
        {"IMPORT_BOTLIGHT", {}},
        {"IMPORT_POP", {}},
        {"IMPORT_BM", {}},
        {"IMPORT_VOKIF", {}},
        {"IMPORT_VOKKEY", {}},
        {"IMPORT_LIB", {}},
        {"LIB_NODE", {}, {"before", "ran LIB_NODE"}},
        {"INPUT", {{4, lacks(lib, "INPUT", "name")}}},
        {"OPEN_KEY", {}},
        {"DIE_KEY", {}},
        {"KEY_READ", {{4, lacks(lib, "KEY_READ", "name")}}},
        {"MUSIC", {}},
        {"BLOCK", {}},
    };
    // The count check relies on BLOCK being the last NodeKind. A kind added without a row fails
    // here.
    ASSERT_EQ(std::size(cases), static_cast<size_t>(NodeKind::BLOCK) + 1) << "a row for every kind";
    for (const Case& c : cases) {
        // kind_from_name must know every name, so a misspelt row fails instead of testing nothing.
        ASSERT_TRUE(kind_from_name(c.kind)) << c.kind;
        RunResult r = run_vok(program("import " + lib + "\nprint(\"before\")\nmake " + c.kind));
        EXPECT_EQ(r.errors, c.errors) << c.kind;
        EXPECT_EQ(texts(r.output), c.output) << c.kind;
    }
}

TEST_F(UserLib, ANodeOfACoreKindWithItsFieldsRunsAsThatKind) {
    const std::string lib = fresh("corefields");
    write_lib(lib, CORE_KIND_LIBRARY);
    HostCallbacks host;
    // INPUT name=b gives no prompt, so b receives "!", the last line printed.
    host.input = [](const std::string& prompt) { return prompt + "!"; };
    RunResult r = run_vok(program("import " + lib + "\n"
                                  "make FUNC_DEF name=f\n"
                                  "make FOR_N count=2\n"
                                  "    make FUNC_CALL name=f\n"
                                  "    print(\"loop\")\n"
                                  "make ASSIGN name=a value=5\n"
                                  "make INPUT name=b\n"
                                  "make KEY_READ name=k\n"
                                  "make IF condition=a=5\n"
                                  "    print(str a)\n"
                                  "print(str b)"),
                          host);
    ASSERT_EQ(r.errors, std::vector<Diag>{});
    // FOR_N count=2 calls f and prints "loop" twice. Then a is 5, and the IF on a=5 prints it.
    EXPECT_EQ(texts(r.output), (std::vector<std::string>{"loop", "loop", "5", "!"}));
    // KEY_READ leaves an empty text when no key has been read.
    EXPECT_EQ(*r.env->find("k"), Value{std::string()});

    // A library's definition takes no parameters, so a call that passes one is refused.
    EXPECT_EQ(run_vok(program("import " + lib + "\nmake FUNC_DEF name=g\ndef g /a=1")).errors,
              (std::vector<Diag>{{4, compose(ERR_ARG, "函数 'g' 没有参数 'a'（可用参数: 无）")}}));
}

// ---------------------------------------------------------------------------------------
// What library code cannot do to the process.

// The calls that would end or replace the process end the run instead, wherever the
// library makes them; a statement after them does not run.
TEST_F(UserLib, ProcessExitsInLibraryCodeEndTheRunNotTheProcess) {
    struct Case {
        const char* call;
        const char* shown;
    };
    // `shown` is how the refused call appears in the message. posix._exit is reported as os._exit,
    // and os.execl as the os.execv call it passes its arguments to.
    const Case cases[] = {
        {"os._exit(3)", "os._exit(3)"},
        {"os._exit(0)", "os._exit(0)"},
        {"__import__('posix')._exit(4)", "os._exit(4)"},
        {"os.abort()", "os.abort()"},
        {"os.execv('/bin/true', ['true'])", "os.execv('/bin/true', ['true'])"},
        {"os.execl('/bin/true', 'true')", "os.execv('/bin/true', ('true',))"},
    };
    for (const Case& c : cases) {
        const std::string name = fresh("quitter");
        write_lib(name, std::string("import os\n"
                                    "def parse_line(text, line, sm):\n"
                                    "    return ({'type': 'QUIT'} if text == 'quit' else None), None\n"
                                    "def execute(node, env, registry, moves, output):\n"
                                    "    ") + c.call + "\n");
        RunResult r = run_vok(program("import " + name + "\nquit\nprint(\"after\")"));
        EXPECT_EQ(r.errors, (std::vector<Diag>{{-1, runtime_error_message(std::string("SystemExit: ") + c.shown +
                                                                          " 会关掉整个 VOK，语法库里不能用")}}))
            << c.call;
        // print("after") never runs, so the exit ended the run as an error.
        EXPECT_TRUE(r.output.empty()) << c.call;
    }

    // In a parser the library is passed over; in the module's own code the import fails.
    const std::string parser = fresh("quitparse");
    write_lib(parser, "import os\ndef parse_line(text, line, sm):\n    os._exit(5)\n");
    // A parser that exits counts as one that failed, so `hello` is left unclaimed and reported as
    // a signal.
    EXPECT_EQ(parse(program("import " + parser + "\nhello")).errors, (std::vector<Diag>{{3, compose(ERR_SIGNAL, "hello")}}));
    const std::string loader = fresh("quitload");
    write_lib(loader, "import os\nos._exit(6)\n");
    // Exiting in module code makes the load fail, which gives the missing-library diagnostic.
    EXPECT_EQ(parse(program("import " + loader)).errors, (std::vector<Diag>{{2, missing_library(loader)}}));
}

// A child process the library forks itself still ends as asked.
TEST_F(UserLib, AForkedChildOfALibraryStillEndsWithExit) {
    const std::string name = fresh("forker");
    write_lib(name, "import os\n"
                    "def parse_line(text, line, sm):\n"
                    "    return ({'type': 'FORK'} if text == 'fork' else None), None\n"
                    "def execute(node, env, registry, moves, output):\n"
                    "    pid = os.fork()\n"
                    "    if pid == 0:\n"
                    "        os._exit(7)\n"
                    "    output.append((str(os.waitstatus_to_exitcode(os.waitpid(pid, 0)[1])), None))\n");
    RunResult r = run_vok(program("import " + name + "\nfork"));
    ASSERT_EQ(r.errors, std::vector<Diag>{});
    EXPECT_EQ(texts(r.output), std::vector<std::string>{"7"});
}

// Stop (the host's flag, set from another thread) ends a library's execute that would
// run for ever, also one that catches the interrupt, and the run ends as stopped.
TEST_F(UserLib, StopEndsALibrarysEndlessExecute) {
    const char* endless[] = {
        "    while True:\n        pass\n",
        "    while True:\n        try:\n            while True:\n                pass\n        except BaseException:\n            pass\n",
        "    import time\n    while True:\n        time.sleep(0.001)\n",
    };
    for (const char* body : endless) {
        const std::string name = fresh("spinner");
        write_lib(name, std::string("def parse_line(text, line, sm):\n"
                                    "    return ({'type': 'SPIN'} if text == 'spin' else None), None\n"
                                    "def execute(node, env, registry, moves, output):\n"
                                    "    env['_print_cb']('spinning')\n") + body);
        std::promise<void> spinning;
        HostCallbacks host;
        host.interrupt = std::make_shared<std::atomic<bool>>(false);
        // The print callback fulfils the promise once execute has begun. Setting the flag before
        // that point would test a different case.
        host.print = [&spinning](const std::string&, std::optional<int>) { spinning.set_value(); };
        auto run = std::async(std::launch::async, [&] { return run_vok(program("import " + name + "\nspin\nprint(\"after\")"), host); });
        spinning.get_future().wait();
        // The flag is set only after execute is running, so the stop has to reach code that is
        // already inside the endless loop.
        host.interrupt->store(true);
        RunResult r = wait_or_abort(run);
        EXPECT_EQ(r.errors, (std::vector<Diag>{{-1, "用户中断 (Ctrl+C)"}})) << body;
        // The stopped run records no output and never reaches print("after").
        EXPECT_TRUE(r.output.empty()) << body;
    }
}

// ---------------------------------------------------------------------------------------
// Threads.

TEST_F(UserLib, TwoThreadsImportingANewLibraryAtOnceLoadItOnce) {
    const std::string name = fresh("race");
    // Sleeping at import keeps the first load going long enough for the second thread to arrive
    // during it.
    write_lib(name,
              "import os, time\n"
              "time.sleep(0.3)\n"
              "with open(os.path.join(os.getcwd(), 'loads.txt'), 'a') as f:\n"
              "    f.write('loaded\\n')\n"
              "def parse_line(text, line, sm):\n"
              "    return ({'type': 'RACE'} if text == 'race' else None), None\n");
    const std::string source = program("import " + name + "\nrace");
    // The latch releases both parses together, so both import the new library at the same moment.
    std::latch start(2);
    auto parse_at_once = [&] {
        start.arrive_and_wait();
        return parse(source).ok();
    };
    auto a = std::async(std::launch::async, parse_at_once);
    auto b = std::async(std::launch::async, parse_at_once);
    EXPECT_TRUE(wait_or_abort(a));
    EXPECT_TRUE(wait_or_abort(b));
    // A single line in loads.txt means the module's top-level code ran once between the two
    // threads.
    EXPECT_EQ(lines_in("loads.txt"), 1u);
}

// A run waiting on a host service (an input dialog answered by the window thread) must
// not keep the window thread's parse out of the interpreter.
TEST_F(UserLib, AHostServiceCalledFromALibraryLetsOtherThreadsParse) {
    const std::string name = fresh("asker");
    write_lib(name,
              "def parse_line(text, line, sm):\n"
              "    return ({'type': 'ASK'} if text == 'ask' else None), None\n"
              "def execute(node, env, registry, moves, output):\n"
              "    env['answer'] = env['_input_cb']('名字？')\n");
    const std::string source = program("import " + name + "\nask");
    std::promise<void> asking;
    std::promise<bool> window_parsed;
    HostCallbacks host;
    // The callback is stored in a std::function, which must be copyable, so it holds a shared
    // future. It signals that the run is asking, then waits for the window thread's parse.
    host.input = [&asking, parsed = window_parsed.get_future().share()](const std::string& prompt) {
        asking.set_value();
        // The answer ends with 好 only if the parse succeeded while the run was blocked inside this
        // service.
        return parsed.get() ? prompt + "好" : std::string("no");
    };
    auto run = std::async(std::launch::async, [&] { return run_vok(source, host); });
    auto window = std::async(std::launch::async, [&] {
        asking.get_future().wait();
        // This parse runs while the other thread's library code is waiting on input. If the parse
        // were kept out, neither thread would finish, and wait_or_abort would end the test
        // program.
        window_parsed.set_value(parse(source).ok());
    });
    wait_or_abort(window);
    RunResult r = wait_or_abort(run);
    ASSERT_TRUE(r.errors.empty()) << r.errors[0].message;
    // The value the host returned reaches the library and is stored as the run's `answer`.
    EXPECT_EQ(to_text(*r.env->find("answer")), "名字？好");
}

}  // namespace
}  // namespace vok
