// Watching a program think in the editor window: paused before its first statement or in
// the middle, one statement per step, then on to the end; the resting line lit and named
// in the status bar; Stop while paused; slow motion taking its pace per statement and
// remembered; F6 and F7.

#include <QElapsedTimer>
#include <QLabel>
#include <QPushButton>
#include <QSettings>
#include <QSlider>
#include <QtTest>
#include <memory>

#include "code/CodeEditor.h"
#include "run/Console.h"
#include "run/RunController.h"
#include "temp_settings.h"
#include "watch/WatchControl.h"
#include "window/VOKEditor.h"
#include "window_fixture.h"

namespace {

// How soon after Stop a paused run must have ended: far above the few milliseconds it
// takes, far below forever.
constexpr qint64 STOP_LIMIT_MS = 5000;
const QString STOPPED = QStringLiteral("⏹ 已停止");

const QString FOUR_PRINTS = QStringLiteral(
    "/being/\n"
    "print(\"a\")\n"
    "print(\"b\")\n"
    "print(\"c\")\n"
    "print(\"d\")");

}  // namespace

class TestWatch : public QObject {
    Q_OBJECT

private slots:
    void init();
    void cleanup();
    void paused_before_first_statement_steps_one_then_goes_on();
    void pause_in_the_middle_waits_for_the_next_statement();
    void stop_while_paused_ends_the_run_at_once();
    void error_after_steps_leaves_its_line_red_and_no_band();
    void slow_motion_takes_its_pace_per_statement();
    void keys_pause_step_and_go_on();

private:
    TempSettings _settings;
    std::unique_ptr<VOKEditor> _window;

    void _start(const QString& program);
    // Waits until the run rests paused at `line`.
    bool _paused_at(int line);
    bool _run_ended();
    QStringList _console() const { return _window->output->lines(); }
    bool _printed(const QString& text) const { return _console().contains(text); }
};

void TestWatch::init() {
    _settings.clear();
    _window = open_window();
}

void TestWatch::cleanup() {
    if (_window && _window->runner->running()) {
        _window->stop_run();
        QTest::qWaitFor([this] { return !_window->runner->running(); }, RUN_TIMEOUT_MS);
    }
    _window.reset();
}

void TestWatch::_start(const QString& program) {
    _window->editor->set_program_text(program);
    _window->run_code();
}

bool TestWatch::_paused_at(int line) {
    const QString note = QStringLiteral("⏸ 第 %1 行").arg(line);
    return QTest::qWaitFor(
        [&] {
            return _window->watcher->paused() && _window->status_bar->text() == note &&
                   _window->editor->current_line() == line;
        },
        RUN_TIMEOUT_MS);
}

bool TestWatch::_run_ended() {
    return QTest::qWaitFor([this] { return !_window->runner->running(); }, RUN_TIMEOUT_MS);
}

void TestWatch::paused_before_first_statement_steps_one_then_goes_on() {
    WatchControl& watch = *_window->watcher;
    // Paused with nothing running: the next run stops before its first statement.
    watch.pause();
    QVERIFY(watch.step_button()->isEnabled());
    _start(FOUR_PRINTS);
    QVERIFY(_paused_at(2));
    QVERIFY(!_printed(QStringLiteral("a")));
    QVERIFY(!watch.pause_button()->isEnabled());
    QVERIFY(watch.resume_button()->isEnabled());

    // One step runs exactly one statement.
    watch.step();
    QVERIFY(_paused_at(3));
    QVERIFY(_printed(QStringLiteral("a")));
    QVERIFY(!_printed(QStringLiteral("b")));
    watch.step();
    QVERIFY(_paused_at(4));
    QVERIFY(_printed(QStringLiteral("b")));
    QVERIFY(!_printed(QStringLiteral("c")));

    watch.resume();
    QVERIFY(_run_ended());
    QVERIFY(_printed(QStringLiteral("c")));
    QVERIFY(_printed(QStringLiteral("d")));
    QCOMPARE(_window->editor->current_line(), 0);
    QVERIFY(!_window->status_bar->text().startsWith(QStringLiteral("⏸")));
    QVERIFY(watch.pause_button()->isEnabled());
    QVERIFY(!watch.step_button()->isEnabled());

    // The next run goes at full speed: the pause was for the run that ended.
    _start(FOUR_PRINTS);
    QVERIFY(_run_ended());
    QVERIFY(_printed(QStringLiteral("d")));
}

void TestWatch::pause_in_the_middle_waits_for_the_next_statement() {
    _start(QStringLiteral("/being/\nprint(\"a\")\nwait(1)\nprint(\"b\")\nprint(\"c\")"));
    QVERIFY(QTest::qWaitFor([this] { return _printed(QStringLiteral("a")); }, RUN_TIMEOUT_MS));
    // Asked during the wait: the program rests before the statement after it.
    _window->watcher->pause();
    QVERIFY(_paused_at(4));
    QVERIFY(!_printed(QStringLiteral("b")));
    _window->watcher->resume();
    QVERIFY(_run_ended());
    QVERIFY(_printed(QStringLiteral("c")));
}

void TestWatch::stop_while_paused_ends_the_run_at_once() {
    _window->watcher->pause();
    _start(FOUR_PRINTS);
    QVERIFY(_paused_at(2));
    QElapsedTimer stopped;
    stopped.start();
    _window->stop_run();
    QVERIFY(QTest::qWaitFor([this] { return !_window->runner->running(); }, STOP_LIMIT_MS));
    QVERIFY(stopped.elapsed() < STOP_LIMIT_MS);
    QVERIFY(_printed(STOPPED));
    QVERIFY(!_printed(QStringLiteral("a")));
    QCOMPARE(_window->editor->current_line(), 0);
    QVERIFY(!_window->watcher->paused());
}

void TestWatch::error_after_steps_leaves_its_line_red_and_no_band() {
    _window->watcher->pause();
    _start(QStringLiteral("/being/\nprint(\"a\")\nwait(4000)\nprint(\"b\")"));
    QVERIFY(_paused_at(2));
    _window->watcher->step();
    QVERIFY(_paused_at(3));
    _window->watcher->step();
    QVERIFY(_run_ended());
    QCOMPARE(_window->editor->current_line(), 0);
    QCOMPARE(_window->editor->marked_lines(), (std::set<int>{3}));
    QVERIFY(!_printed(QStringLiteral("b")));
}

void TestWatch::slow_motion_takes_its_pace_per_statement() {
    _window->watcher->set_slow_seconds(0.2);
    QCOMPARE(_window->watcher->slow_slider()->value(), 2);
    QElapsedTimer ran;
    ran.start();
    _start(FOUR_PRINTS);
    // Slowed, each statement's line is lit in its turn.
    QVERIFY(QTest::qWaitFor([this] { return _window->editor->current_line() == 3; }, RUN_TIMEOUT_MS));
    QVERIFY(_run_ended());
    // Four statements at 200 ms each: bounded from below only, the machine may be slow.
    QVERIFY2(ran.elapsed() >= 4 * 200, qPrintable(QString::number(ran.elapsed())));
    QVERIFY(_printed(QStringLiteral("d")));
    QCOMPARE(_window->editor->current_line(), 0);

    // Remembered: a new window starts at the same pace.
    _window.reset();
    _window = open_window();
    QCOMPARE(_window->watcher->slow_seconds(), 0.2);
    QCOMPARE(_window->watcher->slow_slider()->value(), 2);
    _window->watcher->slow_slider()->setValue(0);
    QCOMPARE(QSettings(QStringLiteral("VOK"), QStringLiteral("VOKEditor")).value("watch/slow_seconds").toDouble(), 0.0);
}

void TestWatch::keys_pause_step_and_go_on() {
    _window.reset();
    _window = open_active_window();
    QTest::keyClick(_window.get(), Qt::Key_F6);
    _start(FOUR_PRINTS);
    QVERIFY(_paused_at(2));
    QTest::keyClick(_window.get(), Qt::Key_F7);
    QVERIFY(_paused_at(3));
    QVERIFY(_printed(QStringLiteral("a")));
    QVERIFY(!_printed(QStringLiteral("b")));
    QTest::keyClick(_window.get(), Qt::Key_F6);
    QVERIFY(_run_ended());
    QVERIFY(_printed(QStringLiteral("d")));
}

QTEST_MAIN(TestWatch)
#include "tst_watch.moc"
