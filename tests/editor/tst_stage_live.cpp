// The live stage in the editor window, on the offscreen platform: with the switch on the
// stage mirrors a run while it runs and clicks run at the program's rests; with it off
// the stage waits for the end, as before.

#include <QApplication>
#include <QCheckBox>
#include <QPushButton>
#include <QtTest>
#include <memory>

#include "run/BodyRunner.h"
#include "code/CodeEditor.h"
#include "stage/ConsoleStrip.h"
#include "run/Console.h"
#include "stage/LiveStage.h"
#include "run/RunController.h"
#include "stage/StageRun.h"
#include "stage/StageView.h"
#include "window/VOKEditor.h"
#include "temp_settings.h"
#include "vok.h"

namespace {

// Upper bound in milliseconds for a run to end; a run still going after it counts as a failure.
constexpr int RUN_TIMEOUT_MS = 20000;

QStringList drawn_names(StageView* stage) {
    QStringList names;
    for (const auto& [name, widget] : stage->run().widgets()) {
        names << QString::fromStdString(name);
    }
    return names;
}

// True when any visible top-level window carries exactly this title.
bool popup_open(const QString& title) {
    for (QWidget* top : QApplication::topLevelWidgets()) {
        if (top->isVisible() && top->windowTitle() == title) {
            return true;
        }
    }
    return false;
}

}  // namespace

// init turns the live switch on for every test; tests about the switch being off turn it off
// themselves before starting a run.
class TestStageLive : public QObject {
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void switch_is_remembered_and_off_by_default();
    void objects_appear_during_the_run();
    void jump_and_hide_show_before_the_end();
    void slide_in_a_loop_animates_between_waits();
    void popup_opens_before_the_end();
    void var_label_shows_the_current_value();
    void click_during_wait_runs_before_the_end();
    void click_while_computing_waits_for_a_rest();
    void switch_off_keeps_the_stage_for_the_end();
    void switch_off_hints_once_at_a_wait_with_objects();
    void full_stage_shows_the_last_three_lines();

private:
    TempSettings _settings;
    std::unique_ptr<VOKEditor> _window;

    void _start(const QString& program);
    bool _wait_for_end() const;
    // The tests compare the result with nullptr before using it when the object may not be drawn
    // yet.
    QPushButton* _widget(const std::string& name) const { return _window->stage->run().widget(name); }
    // Returns -1000 when there is no record, a value below every range the tests check, so a
    // missing object never counts as a frame between two targets.
    double _x_of(const std::string& name) const;
    QStringList _console() const { return _window->output->lines(); }
};

void TestStageLive::init() {
    // Clears remembered settings first so that a switch state saved by an earlier test does not
    // carry into this one.
    _settings.clear();
    _window = std::make_unique<VOKEditor>();
    _window->show();
    QVERIFY(QTest::qWaitForWindowExposed(_window.get()));
    QVERIFY(QTest::qWaitFor([this] { return !_window->runner->running(); }, RUN_TIMEOUT_MS));
    // Turned on only after the default program's run has ended, so that run is not affected.
    _window->live_switch->setChecked(true);
}

// Waits only on the main runner; tests that end in a long wait press stop first so this does not
// take seconds.
void TestStageLive::cleanup() {
    if (!_wait_for_end()) {
        qWarning("the run was still going at the end of the test");
    }
    _window.reset();
}

// QVERIFY inside this void helper returns from the helper only; the failure is still recorded, but
// the calling test goes on.
void TestStageLive::_start(const QString& program) {
    _window->editor->set_program_text(program);
    _window->run_code();
    QVERIFY(_window->runner->running());
}

bool TestStageLive::_wait_for_end() const {
    return QTest::qWaitFor([this] { return !_window->runner->running(); }, RUN_TIMEOUT_MS);
}

double TestStageLive::_x_of(const std::string& name) const {
    const vok::StageObjectPtr record = _window->stage->run().record_named(name);
    return record ? record->x : -1000;
}

void TestStageLive::switch_is_remembered_and_off_by_default() {
    // The fresh window is built in an inner scope so it is destroyed before the second one reads
    // the settings back.
    _settings.clear();
    {
        VOKEditor fresh;
        QVERIFY(!fresh.live_switch->isChecked());
        QVERIFY(!fresh.live->live());
        QCOMPARE(fresh.live_switch->focusPolicy(), Qt::StrongFocus);
        QCOMPARE(fresh.live_switch->accessibleName(), QStringLiteral("⚡ 实时舞台"));
        // Switched on in the first window; the second window starting with it checked shows that
        // the state was kept.
        fresh.live_switch->setChecked(true);
    }
    VOKEditor again;
    QVERIFY(again.live_switch->isChecked());
    QVERIFY(again.live->live());
}

void TestStageLive::objects_appear_during_the_run() {
    // The 3 s wait at the end keeps the run going while the stage is checked.
    _start(QStringLiteral("/being/\n/bot/a/txt/\"A\"/x=-50\nwait(0.3)\n/p/box/txt/\"箱\"/x=50\nwait(3)\n"));
    // Nothing before its declaration runs: no preliminary buttons on a live stage.
    QCOMPARE(drawn_names(_window->stage), QStringList());
    // Both objects appear within 2.5 s, well before the final wait ends.
    QTRY_COMPARE_WITH_TIMEOUT(drawn_names(_window->stage), (QStringList{"a", "box"}), 2500);
    QVERIFY(_window->runner->running());
    QVERIFY(!_widget("box")->isEnabled());
    // Stops the run early so cleanup does not wait out the 3 s.
    _window->stop_button->click();
}

void TestStageLive::jump_and_hide_show_before_the_end() {
    // a is moved to x=50, y=20, then shifted by 10, and b is hidden, all before the final 3 s
    // wait.
    _start(QStringLiteral("/being/\nimport xym\n/bot/a/txt/\"a\"/x=0/y=0\n/bot/b/txt/\"b\"/x=100\nwait(0.2)\n"
                          "/m/a/x=50/y=20\n/xym/a/x+10\n/h/b/h/\nwait(3)\n"));
    // 60 is the jump to 50 plus the relative 10.
    QTRY_COMPARE_WITH_TIMEOUT(_x_of("a"), 60.0, 2500);
    QTRY_COMPARE(drawn_names(_window->stage), QStringList{"a"});
    QVERIFY(_window->runner->running());
    _window->stop_button->click();
}

void TestStageLive::slide_in_a_loop_animates_between_waits() {
    QList<double> seen;
    QTimer watcher;
    // Samples a's x every 5 ms while the run goes on.
    connect(&watcher, &QTimer::timeout, this, [&] { seen << _x_of("a"); });
    watcher.start(5);
    // The loop runs twice: cx becomes 60, then 120, with a slide to cx and a half-second wait each
    // time.
    _start(QStringLiteral("/being/\nimport sm\ncx = 0\n/bot/a/txt/\"a\"/x=0/y=0\nfor(2):\n    cx = cx + 60\n"
                          "    sm:/m/a/x=cx/y=0\n    wait(0.5)\nwait(3)\n"));
    // 120 is the second loop target, reached while the final wait still holds the run.
    QTRY_COMPARE_WITH_TIMEOUT(_x_of("a"), 120.0, 3000);
    QVERIFY(_window->runner->running());
    // Frames between the targets were drawn: the slides played, they did not jump.
    QVERIFY(std::any_of(seen.begin(), seen.end(), [](double x) { return x > 0 && x < 60; }));
    QVERIFY(std::any_of(seen.begin(), seen.end(), [](double x) { return x > 60 && x < 120; }));
    _window->stop_button->click();
}

void TestStageLive::popup_opens_before_the_end() {
    // The popup opens on the program's third line, before the 3 s wait.
    _start(QStringLiteral("/being/\nimport pop\n{pop}<ti>欢迎<ti><txt>你好<txt>{pop}\nwait(3)\n"));
    QTRY_VERIFY_WITH_TIMEOUT(popup_open(QStringLiteral("欢迎")), 2500);
    QVERIFY(_window->runner->running());
    _window->stop_button->click();
    // Waits for the run to end so that any popup opened at the end would also be counted.
    QVERIFY(_wait_for_end());
    // Not opened a second time when the run ends.
    int windows = 0;
    for (QWidget* top : QApplication::topLevelWidgets()) {
        windows += top->isVisible() && top->windowTitle() == QStringLiteral("欢迎") ? 1 : 0;
    }
    QCOMPARE(windows, 1);
}

void TestStageLive::var_label_shows_the_current_value() {
    // The label shows the variable score, which is set to 1 before the object is declared and to 7
    // during the run.
    _start(QStringLiteral("/being/\nscore = 1\n/p/s/txt/score\nwait(0.3)\nscore = 7\nwait(3)\n"));
    // The label must show 7 while the run is still in its final wait.
    QTRY_VERIFY_WITH_TIMEOUT(_widget("s") != nullptr && _widget("s")->text() == QStringLiteral("7"), 2500);
    QVERIFY(_window->runner->running());
    _window->stop_button->click();
}

void TestStageLive::click_during_wait_runs_before_the_end() {
    // The click lands during the 1.5 s wait, so its body runs before the run prints "end".
    _start(QStringLiteral("/being/\n/bot/b/txt/\"b\"\n    print(\"clicked\")\nwait(1.5)\nprint(\"end\")\n"));
    QTRY_VERIFY_WITH_TIMEOUT(_widget("b") != nullptr, 1000);
    QTest::mouseClick(_widget("b"), Qt::LeftButton);
    QTRY_VERIFY_WITH_TIMEOUT(_console().contains(QStringLiteral("clicked")), 1000);
    QVERIFY(_window->runner->running());
    QVERIFY(_wait_for_end());
    // The click's output comes before the run's last line, so it ran during the run and not after
    // it.
    QVERIFY(_console().indexOf(QStringLiteral("clicked")) < _console().indexOf(QStringLiteral("end")));
}

void TestStageLive::click_while_computing_waits_for_a_rest() {
    // The counting loop keeps the program busy after "busy" is printed, and the click arrives
    // during it.
    _start(QStringLiteral("/being/\n/bot/b/txt/\"b\"\n    print(\"clicked\")\nwait(0.2)\nprint(\"busy\")\n"
                          "n = 0\nfor(400000):\n    n = n + 1\nprint(\"computed\")\nwait(0.5)\n"));
    // Once "busy" is printed the loop is running or about to run.
    QTRY_VERIFY_WITH_TIMEOUT(_console().contains(QStringLiteral("busy")), 2000);
    QVERIFY(_widget("b") != nullptr);
    QTest::mouseClick(_widget("b"), Qt::LeftButton);
    QVERIFY(_wait_for_end());
    const QStringList lines = _console();
    // The click is not lost: its body runs once the loop reaches the wait that follows.
    QVERIFY(lines.contains(QStringLiteral("clicked")));
    // Never in the middle of the loop: at the rest after it.
    QVERIFY(lines.indexOf(QStringLiteral("computed")) < lines.indexOf(QStringLiteral("clicked")));
}

void TestStageLive::switch_off_keeps_the_stage_for_the_end() {
    // Turned off before the run, so this test covers the old behaviour: the stage changes only
    // when the run ends.
    _window->live_switch->setChecked(false);
    _start(QStringLiteral("/being/\n/bot/a/txt/\"A\"/x=-50\n    print(\"clicked\")\n/p/box/txt/\"箱\"/x=50\nwait(0.6)\n"));
    // With the switch off, the declared button is drawn as soon as the run starts.
    QCOMPARE(drawn_names(_window->stage), QStringList{"a"});
    QTest::mouseClick(_widget("a"), Qt::LeftButton);
    // Gives the stage 300 ms to change; it must not, and the click must not run.
    QTest::qWait(300);
    QCOMPARE(drawn_names(_window->stage), QStringList{"a"});
    QVERIFY(_wait_for_end());
    QTRY_COMPARE(drawn_names(_window->stage), (QStringList{"a", "box"}));
    // The click made during the run is not run later either.
    QVERIFY(!_console().contains(QStringLiteral("clicked")));
}

void TestStageLive::switch_off_hints_once_at_a_wait_with_objects() {
    // The hint text that points to the live switch.
    const QString hint = QStringLiteral("💡 打开舞台上方的「⚡ 实时舞台」，运行时就能看到角色动起来");
    _window->live_switch->setChecked(false);
    // No objects: nothing to see move, no hint.
    _start(QStringLiteral("/being/\nwait(0.1)\nprint(\"x\")\n"));
    QVERIFY(_wait_for_end());
    QVERIFY(!_console().contains(hint));
    // A run with an object and a wait shows the hint exactly once.
    _start(QStringLiteral("/being/\n/bot/a/txt/\"a\"\nwait(0.1)\n"));
    QVERIFY(_wait_for_end());
    QTRY_COMPARE(_console().count(hint), 1);
    // The same program run again; the hint is absent, so the console no longer holds the earlier
    // hint and no new one was printed.
    _start(QStringLiteral("/being/\n/bot/a/txt/\"a\"\nwait(0.1)\n"));
    QVERIFY(_wait_for_end());
    // Gives a late hint 100 ms to appear before the check.
    QTest::qWait(100);
    QVERIFY(!_console().contains(hint));
}

void TestStageLive::full_stage_shows_the_last_three_lines() {
    _window->editor->set_program_text(
        QStringLiteral("/being/\nprint(\"一\")\nprint(\"二\")\nprint(\"<b>三</b>\")\nprint(\"叮！得分：3\")\n"));
    // quick_run puts the stage into full-stage mode, where the strip of console lines is shown.
    _window->quick_run();
    QTRY_VERIFY_WITH_TIMEOUT(_console().contains(QStringLiteral("叮！得分：3")), 5000);
    QVERIFY(_wait_for_end());
    ConsoleStrip* strip = _window->console_strip;
    QVERIFY(strip != nullptr && strip->isVisible());
    // The strip holds the last three of the four lines, one per line; the markup is kept as it was
    // typed because the strip shows plain text.
    QCOMPARE(strip->text(), QStringLiteral("二\n<b>三</b>\n叮！得分：3"));
    QCOMPARE(strip->textFormat(), Qt::PlainText);
    // The strip's bottom edge is the viewport's last pixel row.
    QCOMPARE(strip->geometry().bottom(), _window->stage->viewport()->height() - 1);
    // The exit button leaves the header text free.
    auto* exit = _window->findChild<QPushButton*>(QStringLiteral("fs_exit"));
    QVERIFY(exit != nullptr);
    QLabel* header = nullptr;
    // Keeps the last label whose text starts with the stage header's prefix.
    for (QLabel* label : _window->findChildren<QLabel*>()) {
        header = label->text().startsWith(QStringLiteral("  🎯 舞台")) ? label : header;
    }
    QVERIFY(header != nullptr);
    // The first character of the header text, mapped into window coordinates, lies right of the
    // exit button's right edge.
    QVERIFY(header->mapTo(_window.get(), QPoint(header->indent(), 0)).x() > exit->geometry().right());
    QTest::mouseClick(strip, Qt::LeftButton);
    // A click on the strip hides it.
    QVERIFY(!strip->isVisible());
    // Leaves full-stage mode before cleanup.
    _window->quick_exit();
}

QTEST_MAIN(TestStageLive)
#include "tst_stage_live.moc"
