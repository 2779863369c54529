// Editor benchmark, not a timed test:
//  1. a program printing 10000 lines: time from run start until the last line is in the
//     console and until the closing lines, and how long the window thread went without
//     handling events meanwhile (a 5 ms timer measures the gaps);
//  2. the colouring pass over a 5000-line program, whole and in its steps.

#include <QApplication>
#include <QElapsedTimer>
#include <QTimer>
#include <algorithm>
#include <cstdio>
#include <vector>

#include "CodeEditor.h"
#include "Console.h"
#include "RunController.h"
#include "VOKEditor.h"
#include "highlighting.h"
#include "vok.h"

namespace {

constexpr int PRINTED_LINES = 10000;
constexpr int PROGRAM_LINES = 5000;

bool parses(const QString& program) {
    return vok::parse(program.toStdString()).ok();
}

// The 10000 lines come from a counted loop when the core has loops, else from 10000
// print statements.
QString printing_program(bool* from_loop) {
    const QString loop = QStringLiteral("/being/\nfor(%1):\n    print(\"这是一行输出 line\")").arg(PRINTED_LINES);
    *from_loop = parses(loop);
    if (*from_loop) {
        return loop;
    }
    QStringList lines{QStringLiteral("/being/")};
    for (int i = 1; i <= PRINTED_LINES; ++i) {
        lines << QStringLiteral("print(\"这是第 %1 行输出\")").arg(i);
    }
    return lines.join('\n');
}

QString colouring_program() {
    const QStringList pattern{
        QStringLiteral("print(\"你好 str\")c=32"),
        QStringLiteral("/bot/b%1/txt/\"按钮\"/x=0/y=0"),
        QStringLiteral("    print(str A)"),
        QStringLiteral("if A > 3:"),
        QStringLiteral("    wait(1)"),
        QStringLiteral("/sm/b%1/x=10/y=20"),
        QStringLiteral("^注释 print^"),
        QStringLiteral("for(3):"),
        QStringLiteral("    print(\"x\")"),
        QStringLiteral("/def/f%1(a)#print(a)"),
    };
    QStringList lines{QStringLiteral("/being/"), QStringLiteral("import sm")};
    while (lines.size() < PROGRAM_LINES) {
        const QString line = pattern[lines.size() % pattern.size()];
        lines << (line.contains(QStringLiteral("%1")) ? line.arg(lines.size()) : line);
    }
    return lines.join('\n');
}

double median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

void bench_printing(VOKEditor& window) {
    bool from_loop = false;
    const QString program = printing_program(&from_loop);
    window.editor->set_program_text(program);

    QElapsedTimer clock;
    qint64 last_line_ms = -1;
    qint64 finished_ms = -1;
    int lines_seen = 0;
    qint64 last_tick = 0;
    qint64 longest_gap = 0;
    int ticks = 0;

    QTimer ticker;
    ticker.setInterval(5);
    QObject::connect(&ticker, &QTimer::timeout, [&] {
        const qint64 now = clock.elapsed();
        longest_gap = std::max(longest_gap, now - last_tick);
        last_tick = now;
        ++ticks;
    });
    auto printed = QObject::connect(window.runner, &RunController::line_printed, [&](const QString&, bool) {
        if (++lines_seen == PRINTED_LINES) {
            last_line_ms = clock.elapsed();
        }
    });
    auto finished = QObject::connect(window.runner, &RunController::run_finished, [&] {
        finished_ms = clock.elapsed();
        ticker.stop();
    });

    clock.start();
    ticker.start();
    window.run_code();
    while (finished_ms < 0) {
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 50);
    }
    QObject::disconnect(printed);
    QObject::disconnect(finished);

    const QStringList console = window.output->lines();
    std::printf("printing %d lines (%s)\n", PRINTED_LINES,
                from_loop ? "from a for(10000) loop" : "from 10000 print statements; the core has no loops yet");
    std::printf("  last line in the console after  %6lld ms\n", static_cast<long long>(last_line_ms));
    std::printf("  closing lines after              %6lld ms\n", static_cast<long long>(finished_ms));
    std::printf("  console lines                    %6lld (expected %d)\n", static_cast<long long>(console.size()),
                PRINTED_LINES + 4);
    std::printf("  window thread: %d timer ticks, longest gap between events %lld ms\n", ticks,
                static_cast<long long>(longest_gap));
}

void bench_colouring(VOKEditor& window) {
    const QString program = colouring_program();
    window.editor->set_program_text(program);
    constexpr int rounds = 7;
    std::vector<double> whole, parsing, spans;
    for (int i = 0; i < rounds; ++i) {
        QElapsedTimer clock;
        clock.start();
        window.editor->_highlight_code();
        whole.push_back(clock.nsecsElapsed() / 1e6);

        clock.restart();
        const std::set<int> red = lines_marked_by_parse(program);
        parsing.push_back(clock.nsecsElapsed() / 1e6);

        clock.restart();
        const std::vector<TagSpan> result = highlight_text(program, red);
        spans.push_back(clock.nsecsElapsed() / 1e6);
    }
    std::printf("colouring pass over %d lines (median of %d)\n", PROGRAM_LINES, rounds);
    std::printf("  whole pass (parse, scan, apply)  %8.1f ms\n", median(whole));
    std::printf("  of which parse                   %8.1f ms\n", median(parsing));
    std::printf("  of which line scan               %8.1f ms\n", median(spans));
}

}  // namespace

int main(int argc, char* argv[]) {
    QApplication app(argc, argv);
    VOKEditor window;
    window.show();
    while (window.runner->running()) {
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 50);
    }
    bench_printing(window);
    bench_colouring(window);
    std::fflush(stdout);
    return 0;
}
