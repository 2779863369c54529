// Editor benchmark, not a timed test:
//  1. a program printing 100000 lines: time from run start until the last line is in the
//     console and until the closing lines, and how long the window thread went without
//     handling events meanwhile (a 1 ms timer measures the gaps);
//  2. the colouring pass over a 5000-line program, whole and in its steps;
//  3. the colouring pass over lines of an unusual shape: 500,000 blanks, and one line
//     holding 100,000 keywords;
//  4. one printed line without blanks, at two lengths: time until it is in the console and
//     painted, and the longest gap between events meanwhile;
//  5. a big file, at two sizes: time to open it, then a key typed and the pass after the
//     pause, with the longest gap between events until the colours are back.
//
// Arguments pick sections: "print", "console", "colouring", "odd", "long-line", "big-file"
// (none: all of them).

#include <QApplication>
#include <QElapsedTimer>
#include <QKeyEvent>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QPlainTextEdit>
#include <QTemporaryDir>
#include <QTextCursor>
#include <QTimer>
#include <sys/resource.h>

#include <algorithm>
#include <cstdio>
#include <vector>

#include "code/CodeEditor.h"
#include "files/FileManager.h"
#include "run/Console.h"
#include "run/RunController.h"
#include "window/VOKEditor.h"
#include "code/highlighting.h"
#include "vok.h"

namespace {

constexpr int PRINTED_LINES = 100000;
constexpr int PROGRAM_LINES = 5000;

bool parses(const QString& program) {
    return vok::parse(program.toStdString()).ok();
}

// The lines come from two nested counted loops (a loop runs at most 10000 times) when
// the core has loops, else from one print statement each.
QString printing_program(bool* from_loop) {
    const QString loop = QStringLiteral("/being/\nfor(%1):\n    for(10000):\n        print(\"这是一行输出 line\")")
                             .arg(PRINTED_LINES / 10000);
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

QString colouring_program(int line_count = PROGRAM_LINES) {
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
    while (lines.size() < line_count) {
        const QString line = pattern[lines.size() % pattern.size()];
        lines << (line.contains(QStringLiteral("%1")) ? line.arg(lines.size()) : line);
    }
    return lines.join('\n');
}

// CPU time of the calling thread, so that other work on the machine does not count.
double thread_cpu_ms() {
    rusage usage{};
    getrusage(RUSAGE_THREAD, &usage);
    return (usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) * 1e3 + (usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e3;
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
    qint64 last_tick = 0;
    qint64 longest_gap = 0;
    qint64 longest_gap_at = 0;
    qint64 run_ended_ms = -1;
    int ticks = 0;

    // The start note, the printed lines and the empty block after the last line end.
    const int blocks_when_printed = PRINTED_LINES + 2;
    QTimer ticker;
    ticker.setInterval(1);
    QObject::connect(&ticker, &QTimer::timeout, [&] {
        const qint64 now = clock.elapsed();
        if (now - last_tick > longest_gap) {
            longest_gap = now - last_tick;
            longest_gap_at = now;
        }
        last_tick = now;
        if (run_ended_ms < 0 && !window.runner->running()) {
            run_ended_ms = now;
        }
        ++ticks;
        if (last_line_ms < 0 && window.output->document()->blockCount() >= blocks_when_printed) {
            last_line_ms = now;
        }
        if (finished_ms < 0 && !window.runner->running() && window.output->queued_lines() == 0) {
            finished_ms = now;
            ticker.stop();
        }
    });

    const double cpu_before = thread_cpu_ms();
    clock.start();
    ticker.start();
    window.run_code();
    while (finished_ms < 0) {
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 50);
    }

    const double window_cpu_ms = thread_cpu_ms() - cpu_before;
    const QStringList console = window.output->lines();
    std::printf("printing %d lines (%s)\n", PRINTED_LINES,
                from_loop ? "from a counted loop" : "from one print statement each; the core has no loops yet");
    std::printf("  last line in the console after  %6lld ms\n", static_cast<long long>(last_line_ms));
    std::printf("  closing lines written after      %6lld ms\n", static_cast<long long>(finished_ms));
    std::printf("  console lines                    %6lld (expected %d)\n", static_cast<long long>(console.size()),
                PRINTED_LINES + 4);
    if (console.size() != PRINTED_LINES + 4) {
        for (const QString& line : console.mid(0, 5)) {
            std::printf("  | %s\n", qPrintable(line));
        }
    }
    std::printf("  run ended (its closing task handled) %6lld ms\n", static_cast<long long>(run_ended_ms));
    std::printf("  window thread's CPU time meanwhile   %6.0f ms\n", window_cpu_ms);
    std::printf("  window thread: %d timer ticks, longest gap between events %lld ms (ending at %lld ms)\n", ticks,
                static_cast<long long>(longest_gap), static_cast<long long>(longest_gap_at));
}

// The console alone: the lines queued at once, then written in one go.
void bench_console_writing(VOKEditor& window) {
    Console* console = window.output;
    console->clear_output();
    QElapsedTimer clock;
    clock.start();
    for (int i = 0; i < PRINTED_LINES; ++i) {
        console->_append_output(QStringLiteral("这是一行输出 line"), i % 7 == 0 ? std::optional<int>(32) : std::nullopt);
    }
    const qint64 queued_ms = clock.elapsed();
    console->flush();
    std::printf("console alone, %d lines: queued in %lld ms, written in %lld ms more\n", PRINTED_LINES,
                static_cast<long long>(queued_ms), static_cast<long long>(clock.elapsed() - queued_ms));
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

// One pass in the editor and the line scan alone, over `program`.
void bench_odd_program(VOKEditor& window, const char* what, const QString& program) {
    window.editor->set_program_text(program);
    QElapsedTimer clock;
    clock.start();
    window.editor->_highlight_code();
    const double whole = clock.nsecsElapsed() / 1e6;
    clock.restart();
    window.editor->viewport()->repaint();
    const double first_paint = clock.nsecsElapsed() / 1e6;
    // A key typed on another line: the edit, the pass 300 ms later, and the paints.
    QTextCursor cursor(window.editor->document());
    cursor.movePosition(QTextCursor::End);
    clock.restart();
    cursor.insertText(QStringLiteral("\nwait(1)"));
    window.editor->viewport()->repaint();
    window.editor->_highlight_code();
    window.editor->viewport()->repaint();
    const double typed = clock.nsecsElapsed() / 1e6;
    clock.restart();
    const size_t spans = highlight_text(program, {}).size();
    const double scan = clock.nsecsElapsed() / 1e6;
    std::printf("  %-26s pass %7.1f ms, first paint %7.1f ms, a line typed below %7.1f ms, scan %7.1f ms, %zu tags\n",
                what, whole, first_paint, typed, scan, spans);
}

void bench_odd_lines(VOKEditor& window) {
    std::printf("colouring lines of an unusual shape\n");
    bench_odd_program(window, "a line of 500,000 blanks", QStringLiteral("/being/\n") + QString(500000, u' ') + u'x');
    QString keywords = QStringLiteral("/being/\nprint(\"");
    for (int i = 0; i < 100000; ++i) {
        keywords += QStringLiteral("\" str \"");
    }
    keywords += QStringLiteral("\")");
    bench_odd_program(window, "a line of 100,000 keywords", keywords);
}

// Measures the longest time the window thread goes without handling a 1 ms timer, while
// the event loop runs until `done` holds.
class GapWatch {
public:
    // A coarser ticker costs the window thread less of the CPU time measured beside it.
    explicit GapWatch(int interval_ms = 1) {
        _ticker.setInterval(interval_ms);
        QObject::connect(&_ticker, &QTimer::timeout, [this] { tick(); });
    }

    // Starts the clock; the work measured may begin right after.
    void start() {
        _clock.start();
        _last = 0;
        _longest = 0;
    }

    // Runs the event loop until `done` holds; returns the milliseconds since start(), or
    // since this call when start() was not called.
    template <typename Done>
    qint64 run_until(Done done) {
        if (!_clock.isValid()) {
            start();
        }
        // The work done before the loop counts as one gap.
        tick();
        _longest = 0;
        _ticker.start();
        while (!done()) {
            QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 5);
            tick();
        }
        _ticker.stop();
        return _clock.elapsed();
    }

    qint64 longest_gap() const { return _longest; }

private:
    void tick() {
        const qint64 now = _clock.elapsed();
        _longest = std::max(_longest, now - _last);
        _last = now;
    }

    QTimer _ticker;
    QElapsedTimer _clock;
    qint64 _last = 0;
    qint64 _longest = 0;
};

void bench_long_line(VOKEditor& window, int length) {
    Console* console = window.output;
    console->clear_output();
    QCoreApplication::processEvents();
    const QString line(length, u'x');
    GapWatch watch;
    const double cpu_before = thread_cpu_ms();
    watch.start();
    console->_append_output(line, std::nullopt);
    console->_log(QStringLiteral("the end"), QStringLiteral("info"));
    const qint64 written = watch.run_until([&] { return console->queued_lines() == 0; });
    QElapsedTimer clock;
    clock.start();
    console->viewport()->repaint();
    const qint64 painted = clock.elapsed();
    const double cpu = thread_cpu_ms() - cpu_before;
    const QStringList lines = console->lines();
    const bool kept = lines.size() == 2 && lines[0] == line;
    std::printf("  %8d characters: written in %6lld ms, longest gap %4lld ms, then painted in %4lld ms;"
                " window CPU %7.0f ms; text kept: %s\n",
                length, static_cast<long long>(written), static_cast<long long>(watch.longest_gap()),
                static_cast<long long>(painted), cpu, kept ? "yes" : "NO");
}

void bench_long_lines(VOKEditor& window, const QStringList& lengths) {
    std::printf("one printed line without blanks\n");
    for (const QString& length : lengths) {
        bench_long_line(window, length.toInt());
    }
}

void bench_big_file(VOKEditor& window, int line_count) {
    QTemporaryDir folder;
    const QString path = QDir(folder.path()).filePath(QStringLiteral("big.ovk"));
    {
        QFile file(path);
        file.open(QIODevice::WriteOnly);
        file.write(colouring_program(line_count).toUtf8());
    }
    QElapsedTimer clock;
    const double cpu_before = thread_cpu_ms();
    // A big file is read and laid out on a worker: opened means shown, ready for typing.
    GapWatch opening(5);
    opening.start();
    window.files->_load_ovk(path);
    const qint64 opened = opening.run_until([&] { return !window.editor->loading(); });
    const double opened_cpu = thread_cpu_ms() - cpu_before;
    GapWatch settle(5);
    const qint64 settled = settle.run_until([&] { return !window.editor->colouring_pending(); });
    const double open_cpu = thread_cpu_ms() - cpu_before;

    // A key typed at the end, then the pause: the pass runs 300 ms later, the recovery
    // copy within its interval.
    const QString copy = window.files->recovery().copy_path();
    QFile::remove(copy);
    QTextCursor cursor(window.editor->document());
    cursor.movePosition(QTextCursor::End);
    window.editor->setTextCursor(cursor);
    window.editor->setFocus();
    GapWatch typing(5);
    typing.start();
    clock.restart();
    const double typing_cpu_before = thread_cpu_ms();
    QKeyEvent press(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier, QStringLiteral("\r"));
    QKeyEvent release(QEvent::KeyRelease, Qt::Key_Return, Qt::NoModifier, QStringLiteral("\r"));
    QCoreApplication::sendEvent(window.editor, &press);
    QCoreApplication::sendEvent(window.editor, &release);
    const qint64 key_ms = clock.elapsed();
    const qint64 recoloured = typing.run_until(
        [&] { return !window.editor->highlight_pending() && !window.editor->colouring_pending(); });
    const double typing_cpu = thread_cpu_ms() - typing_cpu_before;
    // The recovery copy of the changed text follows within its interval.
    GapWatch recovery;
    recovery.start();
    const double recovery_cpu_before = thread_cpu_ms();
    const qint64 copied = recovery.run_until([&] { return QFileInfo::exists(copy); });
    const double recovery_cpu = thread_cpu_ms() - recovery_cpu_before;
    std::printf("  %8d lines: opened in %6lld ms (longest gap %4lld ms, window CPU %6.0f ms), colours in %6lld ms"
                " more (longest gap %4lld ms, window CPU %6.0f ms in all)\n",
                line_count, static_cast<long long>(opened), static_cast<long long>(opening.longest_gap()), opened_cpu,
                static_cast<long long>(settled), static_cast<long long>(settle.longest_gap()), open_cpu);
    std::printf("  %8s        Return typed in %4lld ms; pass done %6lld ms after it (longest gap %4lld ms,"
                " window CPU %6.0f ms)\n",
                "", static_cast<long long>(key_ms), static_cast<long long>(recoloured),
                static_cast<long long>(typing.longest_gap()), typing_cpu);
    std::printf("  %8s        recovery copy written %6lld ms later (longest gap %4lld ms, window CPU %6.0f ms)\n", "",
                static_cast<long long>(copied), static_cast<long long>(recovery.longest_gap()), recovery_cpu);
    // The text's steps that stay on the window thread, and Qt's own floor for opening.
    clock.restart();
    const qsizetype program_length = window.editor->program_text().size();
    const qint64 program_ms = clock.elapsed();
    clock.restart();
    const qsizetype raw_length = window.editor->document()->toRawText().size();
    const qint64 raw_ms = clock.elapsed();
    const QString text = colouring_program(line_count);
    double bare_cpu = 0;
    {
        QPlainTextEdit bare;
        const double bare_before = thread_cpu_ms();
        bare.setPlainText(text);
        bare_cpu = thread_cpu_ms() - bare_before;
    }
    std::printf("  %8s        whole text by lines %5lld ms (%lld), raw %5lld ms (%lld); a bare QPlainTextEdit's"
                " setPlainText: window CPU %6.0f ms\n",
                "", static_cast<long long>(program_ms), static_cast<long long>(program_length),
                static_cast<long long>(raw_ms), static_cast<long long>(raw_length), bare_cpu);
}

void bench_big_files(VOKEditor& window, const QStringList& sizes) {
    std::printf("a big file opened, then a line end typed\n");
    // The window's CPU time while nothing happens but the watch's own ticks, to tell apart
    // from the figures below.
    GapWatch idle(5);
    const double idle_before = thread_cpu_ms();
    idle.start();
    QElapsedTimer idle_clock;
    idle_clock.start();
    const qint64 idle_ms = idle.run_until([&] { return idle_clock.elapsed() >= 2000; });
    std::printf("  idle window: CPU %.0f ms per second while watched\n", (thread_cpu_ms() - idle_before) * 1000 / idle_ms);
    for (const QString& size : sizes) {
        bench_big_file(window, size.toInt());
    }
}

}  // namespace

int main(int argc, char* argv[]) {
    // A data folder of its own: a recovery copy left by an editor that was killed must
    // not stop the bench with its question.
    QTemporaryDir data_home;
    qputenv("XDG_DATA_HOME", data_home.path().toUtf8());
    QApplication app(argc, argv);
    std::setvbuf(stdout, nullptr, _IOLBF, 0);
    VOKEditor window;
    window.show();
    while (window.runner->running()) {
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 50);
    }
    QStringList wanted = app.arguments().mid(1);
    const auto picked = [&wanted](const char* name) {
        return wanted.isEmpty() || wanted.contains(QString::fromLatin1(name));
    };
    if (picked("print")) {
        bench_printing(window);
    }
    if (picked("console")) {
        bench_console_writing(window);
    }
    if (picked("colouring")) {
        bench_colouring(window);
    }
    if (picked("odd")) {
        bench_odd_lines(window);
    }
    if (picked("long-line")) {
        const QString lengths = qEnvironmentVariable("BENCH_LINE_LENGTHS", QStringLiteral("1048576 4194304"));
        bench_long_lines(window, lengths.split(u' '));
    }
    if (picked("big-file")) {
        const QString sizes = qEnvironmentVariable("BENCH_FILE_LINES", QStringLiteral("500000 1000000"));
        bench_big_files(window, sizes.split(u' '));
    }
    std::fflush(stdout);
    return 0;
}
