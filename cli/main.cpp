// vok: runs or checks a VOK program in a console.
//
//   vok run [--json] [--trace] [--no-sleep] [--color=auto|always|never] [--memory-limit MIB] [--click NAME]... [--touch NAME]... FILE
//   vok check [--json] FILE
//
// Exit status: 0 when nothing went wrong, 1 when the program (or one of its events) had
// a parse or run error, 2 for a wrong command line or a file that cannot be read as UTF-8.

#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <iostream>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "hints.h"
#include "json_report.h"
#include "step_trace.h"
#include "vok.h"

namespace {

constexpr int EXIT_CLEAN = 0;
constexpr int EXIT_PROGRAM_ERROR = 1;
constexpr int EXIT_USAGE = 2;

constexpr std::string_view USAGE =
    "usage: vok run [--json] [--trace] [--no-sleep] [--color=auto|always|never] [--memory-limit MIB]\n"
    "               [--click NAME]... [--touch NAME]... FILE\n"
    "       vok check [--json] FILE\n";

constexpr std::string_view HELP =
    "\n"
    "  run                 parse and run FILE, printing its output while it runs\n"
    "  check               only parse FILE and report its diagnostics\n"
    "  --json              print one JSON object with everything the run produced\n"
    "  --trace             print one JSON line per statement on standard error: its line\n"
    "                      and the variables it set ({\"line\":3,\"set\":{\"a\":\"1\"}})\n"
    "  --no-sleep          wait statements do not pause\n"
    "  --color=WHEN        colour printed lines: auto (on a terminal, unless NO_COLOR is set),\n"
    "                      always or never\n"
    "  --memory-limit MIB  end the run with an error once it holds more than MIB mebibytes\n"
    "                      (default 1024)\n"
    "  --click NAME        after the run, click the stage object NAME (repeatable)\n"
    "  --touch NAME        after the run, run the touch body of NAME (repeatable)\n"
    "\n"
    "Exit status: 0 without errors, 1 after a parse or run error, 2 for usage or file problems.\n";

enum class ColorMode { automatic, always, never };

struct EventRequest {
    std::string name;
    std::string kind;  // "click" or "touch"
};

struct Options {
    std::string command;  // "run" or "check"
    bool json = false;
    bool trace = false;
    bool no_sleep = false;
    std::size_t memory_limit = vok::DEFAULT_MEMORY_LIMIT;
    ColorMode color = ColorMode::automatic;
    std::vector<EventRequest> events;
    std::string file;
};

struct UsageError {
    std::string message;  // empty: the usage alone says it
};

void write_to(std::FILE* stream, std::string_view text) {
    std::fwrite(text.data(), 1, text.size(), stream);
    std::fflush(stream);
}

int usage_error(const UsageError& error) {
    if (!error.message.empty()) {
        write_to(stderr, "vok: " + error.message + "\n");
    }
    write_to(stderr, std::string(USAGE) + "Try 'vok --help' for more.\n");
    return EXIT_USAGE;
}

// ---------------------------------------------------------------------------------------
// The command line.

std::optional<ColorMode> color_mode(std::string_view word) {
    if (word == "auto") {
        return ColorMode::automatic;
    }
    if (word == "always") {
        return ColorMode::always;
    }
    if (word == "never") {
        return ColorMode::never;
    }
    return std::nullopt;
}

// Reads the value of an option written as `--opt VALUE` or `--opt=VALUE`.
std::optional<std::string> option_value(std::string_view arg, std::string_view option, int argc, char** argv,
                                        int& i) {
    if (arg.size() > option.size() && arg[option.size()] == '=') {
        return std::string(arg.substr(option.size() + 1));
    }
    if (i + 1 < argc) {
        return std::string(argv[++i]);
    }
    return std::nullopt;
}

bool is_option(std::string_view arg, std::string_view option) {
    return arg == option || (arg.starts_with(option) && arg.size() > option.size() && arg[option.size()] == '=');
}

// A number of mebibytes, 1 to 1,000,000.
std::optional<std::size_t> positive_mib(const std::string& word) {
    if (word.empty() || word.size() > 7 || word.find_first_not_of("0123456789") != std::string::npos) {
        return std::nullopt;
    }
    const std::size_t mib = std::stoul(word);
    if (mib < 1 || mib > 1000000) {
        return std::nullopt;
    }
    return mib;
}

// One option of `run` or `check`; nothing when it is fine, the complaint otherwise.
std::optional<UsageError> take_option(std::string_view arg, int argc, char** argv, int& i, Options& opts) {
    const bool run = opts.command == "run";
    if (arg == "--json") {
        opts.json = true;
    } else if (run && arg == "--trace") {
        opts.trace = true;
    } else if (run && arg == "--no-sleep") {
        opts.no_sleep = true;
    } else if (run && is_option(arg, "--color")) {
        auto word = option_value(arg, "--color", argc, argv, i);
        auto mode = word ? color_mode(*word) : std::nullopt;
        if (!mode) {
            return UsageError{"--color takes auto, always or never"};
        }
        opts.color = *mode;
    } else if (run && is_option(arg, "--memory-limit")) {
        auto word = option_value(arg, "--memory-limit", argc, argv, i);
        auto mib = word ? positive_mib(*word) : std::nullopt;
        if (!mib) {
            return UsageError{"--memory-limit takes a whole number of mebibytes, at least 1"};
        }
        opts.memory_limit = *mib << 20;
    } else if (run && (is_option(arg, "--click") || is_option(arg, "--touch"))) {
        std::string kind = arg.starts_with("--click") ? "click" : "touch";
        auto name = option_value(arg, "--" + kind, argc, argv, i);
        if (!name || name->empty()) {
            return UsageError{"--" + kind + " needs the name of a stage object"};
        }
        opts.events.push_back({*name, kind});
    } else {
        return UsageError{"unknown option for '" + opts.command + "': " + std::string(arg)};
    }
    return std::nullopt;
}

std::optional<UsageError> parse_args(int argc, char** argv, Options& opts) {
    if (argc < 2) {
        return UsageError{};
    }
    opts.command = argv[1];
    if (opts.command != "run" && opts.command != "check") {
        return UsageError{"unknown command: " + opts.command};
    }
    std::vector<std::string> files;
    bool options_done = false;
    for (int i = 2; i < argc; ++i) {
        std::string_view arg = argv[i];
        if (!options_done && arg == "--") {
            options_done = true;
        } else if (!options_done && arg.size() > 1 && arg.starts_with('-')) {
            if (auto problem = take_option(arg, argc, argv, i, opts)) {
                return problem;
            }
        } else {
            files.emplace_back(arg);
        }
    }
    if (files.size() != 1) {
        return UsageError{files.empty() ? "no program file given" : "give exactly one program file"};
    }
    opts.file = files.front();
    return std::nullopt;
}

// ---------------------------------------------------------------------------------------
// The program file.

// The 1-based line of the first byte that is not UTF-8, for the message.
size_t first_bad_line(std::string_view text) {
    size_t line = 1;
    for (size_t i = 0; i < text.size();) {
        size_t start = i;
        char32_t cp = vok::next_code_point(text, i);
        // A replacement character that was not written as one marks a broken sequence.
        if (cp == 0xFFFD && text.substr(start, i - start) != "\xEF\xBF\xBD") {
            return line;
        }
        if (cp == U'\n') {
            ++line;
        }
    }
    return line;
}

// The program text, or nothing after telling on stderr why the file cannot be used.
std::optional<std::string> read_program(const std::string& path) {
    std::unique_ptr<std::FILE, int (*)(std::FILE*)> file(std::fopen(path.c_str(), "rb"), &std::fclose);
    if (!file) {
        write_to(stderr, "vok: cannot read '" + path + "': " + std::strerror(errno) + "\n");
        return std::nullopt;
    }
    std::string text;
    char buf[65536];
    size_t got = 0;
    while ((got = std::fread(buf, 1, sizeof buf, file.get())) > 0) {
        text.append(buf, got);
    }
    if (std::ferror(file.get())) {
        // Reading a folder lands here (EISDIR), as does any failing device.
        write_to(stderr, "vok: cannot read '" + path + "': " + std::strerror(errno) + "\n");
        return std::nullopt;
    }
    if (text.starts_with("\xEF\xBB\xBF")) {
        text.erase(0, 3);
    }
    if (!vok::is_valid_utf8(text)) {
        write_to(stderr, "vok: '" + path + "' is not UTF-8 text (line " + std::to_string(first_bad_line(text)) +
                             "); save it as UTF-8 and try again\n");
        return std::nullopt;
    }
    return text;
}

// ---------------------------------------------------------------------------------------
// Host services.

// Ctrl+C asks the running program to stop; the core ends it as a user interrupt. A second
// Ctrl+C, while the first is still being honoured, ends the process the ordinary way.
static_assert(std::atomic<bool>::is_always_lock_free, "the interrupt flag is set from a signal handler");
std::atomic<bool>* g_interrupt = nullptr;

void on_interrupt(int) {
    if (g_interrupt == nullptr || g_interrupt->exchange(true)) {
        std::signal(SIGINT, SIG_DFL);
        std::raise(SIGINT);
    }
}

void install_interrupt(const std::shared_ptr<std::atomic<bool>>& flag) {
    g_interrupt = flag.get();
    struct sigaction action {};
    action.sa_handler = on_interrupt;
    sigemptyset(&action.sa_mask);
    // No SA_RESTART: a read of standard input that Ctrl+C breaks gives up at once.
    action.sa_flags = 0;
    sigaction(SIGINT, &action, nullptr);
}

// Library code may end the process in a way the core cannot turn into a run error (a C
// library's exit(), say). The run then did not finish: the status says so, and stderr why,
// instead of a silent 0.
std::atomic<bool> g_run_under_way{false};

void on_exit_during_run() {
    if (g_run_under_way.load()) {
        std::fflush(nullptr);  // what the program printed before goes out first
        static constexpr char message[] = "vok: 语法库在程序运行时结束了进程，运行没有完成\n";
        [[maybe_unused]] const ssize_t written = ::write(STDERR_FILENO, message, sizeof message - 1);
        std::_Exit(EXIT_PROGRAM_ERROR);
    }
}

bool use_colour(ColorMode mode) {
    switch (mode) {
    case ColorMode::always: return true;
    case ColorMode::never: return false;
    case ColorMode::automatic: break;
    }
    const char* no_color = std::getenv("NO_COLOR");
    return isatty(STDOUT_FILENO) == 1 && (no_color == nullptr || *no_color == '\0');
}

// One answer per line of standard input; the prompt goes to stderr so that stdout holds
// nothing but the report.
std::string answer_from_stdin(const std::string& prompt) {
    write_to(stderr, prompt + "\n");
    std::string line;
    if (!std::getline(std::cin, line)) {
        return {};
    }
    while (!line.empty() && (line.back() == '\r' || line.back() == '\n')) {
        line.pop_back();
    }
    return line;
}

// A pause first lets out the lines printed before it, then sleeps in short slices so that
// Ctrl+C ends it promptly.
void pause_after_flush(double seconds, const std::atomic<bool>& interrupt) {
    using clock = std::chrono::steady_clock;
    std::fflush(stdout);
    const auto until = clock::now() + std::chrono::duration_cast<clock::duration>(std::chrono::duration<double>(seconds));
    for (auto now = clock::now(); now < until && !interrupt.load(); now = clock::now()) {
        std::this_thread::sleep_for(std::min<clock::duration>(until - now, std::chrono::milliseconds(10)));
    }
}

vok::HostCallbacks make_host(const Options& opts) {
    vok::HostCallbacks host;
    host.interrupt = std::make_shared<std::atomic<bool>>(false);
    host.memory_limit = opts.memory_limit;
    install_interrupt(host.interrupt);
    if (opts.no_sleep) {
        host.sleep = [](double) {};
    }
    if (opts.json) {
        host.input = answer_from_stdin;
        return host;
    }
    // Plain mode shows each line on a terminal as it is printed. Into a pipe or a file the
    // lines go in blocks, as with other tools, and what is held goes out before a pause,
    // before input is read (the core's console flushes its prompt) and when the run ends.
    // The lines are not kept for a report either, so a program may print without end.
    host.keep_output = false;
    const bool colour = use_colour(opts.color);
    const bool terminal = isatty(STDOUT_FILENO) == 1;
    host.print = [colour, terminal](const std::string& text, std::optional<int> color) {
        if (colour) {
            const std::string shown = vok::Color::apply(text, color);
            std::fwrite(shown.data(), 1, shown.size(), stdout);
        } else {
            std::fwrite(text.data(), 1, text.size(), stdout);
        }
        std::fputc('\n', stdout);
        if (terminal) {
            std::fflush(stdout);
        }
    };
    if (!opts.no_sleep) {
        host.sleep = [interrupt = host.interrupt](double seconds) { pause_after_flush(seconds, *interrupt); };
    }
    return host;
}

// ---------------------------------------------------------------------------------------
// The commands.

std::string diag_line(const vok::Diag& diag) {
    if (diag.line <= 0) {
        return diag.message + "\n";
    }
    return "[第 " + std::to_string(diag.line) + " 行] " + diag.message + "\n";
}

// Errors follow the program's own output, also when both streams go to one place. A
// diagnostic whose line shows a beginner's slip is followed by its hint.
void report_plain(const std::vector<vok::Diag>& errors, std::string_view source) {
    std::fflush(stdout);
    const std::vector<std::optional<std::string>> hints = vok::diagnostic_hints(errors, source);
    for (size_t i = 0; i < errors.size(); ++i) {
        write_to(stderr, diag_line(errors[i]));
        if (hints[i]) {
            write_to(stderr, *hints[i] + "\n");
        }
    }
}

std::vector<vok::cli::EventRun> run_events(const Options& opts, vok::RunResult& run, std::string_view source,
                                           vok::cli::StepTrace& trace) {
    // A program that did not parse leaves no stage or environment; its events then find
    // nothing to run and still get their (empty) entries.
    if (!run.stage) {
        run.stage = std::make_shared<vok::StageList>();
    }
    if (!run.env) {
        run.env = std::make_shared<vok::Env>();
    }
    std::vector<vok::cli::EventRun> events;
    for (const EventRequest& request : opts.events) {
        vok::ButtonEventResult result = vok::run_button_event(request.name, request.kind, *run.stage, *run.env);
        trace.finish(*run.env);
        if (!opts.json && result.error) {
            report_plain({*result.error}, source);
        }
        events.push_back({request.name, request.kind, std::move(result)});
    }
    return events;
}

// In JSON mode standard output carries the report alone. Anything else that writes there
// while the program runs (a user library's own print) goes to standard error instead:
// the report keeps a copy of the original descriptor and standard output becomes stderr.
std::FILE* take_report_stream() {
    std::fflush(stdout);
    const int report = ::dup(STDOUT_FILENO);
    if (report < 0) {
        return stdout;
    }
    std::FILE* stream = ::fdopen(report, "w");
    if (stream == nullptr || ::dup2(STDERR_FILENO, STDOUT_FILENO) < 0) {
        if (stream != nullptr) {
            std::fclose(stream);
        } else {
            ::close(report);
        }
        return stdout;
    }
    return stream;
}

int run_command(const Options& opts, const std::string& source) {
    std::FILE* report_stream = opts.json ? take_report_stream() : stdout;
    std::atexit(on_exit_during_run);
    g_run_under_way = true;
    vok::cli::StepTrace trace(stderr);
    vok::HostCallbacks host = make_host(opts);
    if (opts.trace) {
        vok::cli::attach_trace(host, trace);
    }
    vok::RunResult run = vok::run_vok(source, host);
    if (run.env) {
        trace.finish(*run.env);
    }
    if (!opts.json) {
        report_plain(run.errors, source);
    }
    std::vector<vok::cli::EventRun> events = run_events(opts, run, source, trace);
    g_run_under_way = false;
    bool failed = !run.errors.empty();
    for (const auto& event : events) {
        failed = failed || event.result.error.has_value();
    }
    if (opts.json) {
        // The lines of a report stop at a quarter of the memory limit; the rest are counted.
        vok::cli::write_run_report(report_stream, run, events, opts.memory_limit / 4);
        std::fflush(report_stream);
    }
    if (report_stream != stdout) {
        std::fclose(report_stream);
    }
    return failed ? EXIT_PROGRAM_ERROR : EXIT_CLEAN;
}

int check_command(const Options& opts, const std::string& source) {
    vok::ParseResult parsed = vok::parse(source);
    if (opts.json) {
        write_to(stdout, vok::cli::check_report(parsed.errors) + "\n");
    } else {
        report_plain(parsed.errors, source);
    }
    return parsed.ok() ? EXIT_CLEAN : EXIT_PROGRAM_ERROR;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc == 2) {
        std::string_view only = argv[1];
        if (only == "--help" || only == "-h" || only == "help") {
            write_to(stdout, std::string(USAGE) + std::string(HELP));
            return EXIT_CLEAN;
        }
        if (only == "--version") {
            write_to(stdout, "vok " + std::string(vok::VOK_VERSION) + "\n");
            return EXIT_CLEAN;
        }
    }
    Options opts;
    if (auto problem = parse_args(argc, argv, opts)) {
        return usage_error(*problem);
    }
    std::optional<std::string> source = read_program(opts.file);
    if (!source) {
        return EXIT_USAGE;
    }
    return opts.command == "run" ? run_command(opts, *source) : check_command(opts, *source);
}
