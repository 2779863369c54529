// The stage in the editor window, on the offscreen platform: what a run leaves on the
// stage, clicks on its buttons, click and touch bodies and their messages.

#include <QAccessible>
#include <QPushButton>
#include <QTextBlock>
#include <QtTest>
#include <memory>

#include "run/BodyRunner.h"
#include "code/CodeEditor.h"
#include "run/Console.h"
#include "run/RunController.h"
#include "stage/StageView.h"
#include "temp_settings.h"
#include "window/VOKEditor.h"
#include "vok.h"

namespace {

// Upper bound in milliseconds for a whole program run to end; each helper that waits on the runner
// gives up after this and reports failure.
constexpr int RUN_TIMEOUT_MS = 20000;
// Text expected after the line prefix when a move names an object that is not on the stage; the
// click-body and touch-body error tests both build their expected console line from it, so a
// wording change needs one edit here.
const QString MOVE_MISSING =
    QStringLiteral("Entity missing. 实体缺失（找不到这东西）。 找不到名为 'zzz' 的按钮，无法移动");

// The colour of the console line that reads `text`; invalid when there is none.
QColor line_colour(Console* console, const QString& text) {
    // Scans the console's blocks in order and stops at the first exact match, so when a line
    // repeats the colour of its earliest copy is returned.
    for (QTextBlock block = console->document()->begin(); block.isValid(); block = block.next()) {
        if (block.text() == text) {
            QTextCursor cursor(block);
            // A cursor's charFormat is the format of the character before it, so the cursor steps
            // past the first character to read that character's colour rather than the block's
            // start.
            cursor.movePosition(QTextCursor::NextCharacter);
            return cursor.charFormat().foreground().color();
        }
    }
    // An invalid colour never equals a real one, so a QCOMPARE on a line that was never printed
    // fails instead of passing by accident.
    return QColor();
}

// Every accessible object under `iface` as (role, name, disabled), as a screen reader walks it.
void walk_accessible(QAccessibleInterface* iface, QList<std::tuple<int, QString, bool>>& seen, int depth = 0) {
    // Null children are skipped, and the depth cap of 40 bounds the recursion on a very deep or
    // looping accessibility tree.
    if (iface == nullptr || depth > 40) {
        return;
    }
    // The role goes in as an int and the disabled flag as a bool so that tests can look for a
    // whole entry with QList::contains.
    seen << std::make_tuple(int(iface->role()), iface->text(QAccessible::Name), bool(iface->state().disabled));
    for (int i = 0; i < iface->childCount(); ++i) {
        walk_accessible(iface->child(i), seen, depth + 1);
    }
}

// Lists names in the iteration order of the run's widget map; the tests compare against ordered
// lists, so their expected order must be that order.
QStringList drawn_names(StageView* stage) {
    QStringList names;
    for (const auto& [name, widget] : stage->run().widgets()) {
        names << QString::fromStdString(name);
    }
    return names;
}

}  // namespace

// Each slot gets a new editor window from init, and cleanup destroys it, so no stage, console or
// run state is carried from one test to the next.
class TestStageClicks : public QObject {
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void default_program_click_prints_in_green();
    void click_while_running_is_ignored();
    void click_without_body();
    void click_body_error_keeps_its_line();
    void click_body_hiding_an_object_redraws();
    void click_body_slides_after_it_ends();
    void preliminary_buttons_while_running();
    void run_slides_after_drawing();
    void touch_body_error();
    void run_opens_its_popups_after_drawing();
    void stage_objects_reachable_from_the_window();
    void click_body_opens_its_popup_when_it_ends();
    void touch_body_slide_animates();

private:
    // Declared before the window, so it is constructed first and destroyed after it; the window
    // lives its whole life while it exists.
    TempSettings _settings;
    std::unique_ptr<VOKEditor> _window;

    // Returns whether the run ended within RUN_TIMEOUT_MS; callers wrap it in QVERIFY.
    bool _run(const QString& program);
    // Null when the stage drew no widget under that name, for example one that is hidden.
    QPushButton* _widget(const std::string& name) const;
    QStringList _console() const { return _window->output->lines(); }
};

// Showing the window starts its default program; waiting for that run to end gives each test an
// idle runner and the default program's objects, which default_program_click_prints_in_green
// relies on.
void TestStageClicks::init() {
    _window = std::make_unique<VOKEditor>();
    _window->show();
    QVERIFY(QTest::qWaitForWindowExposed(_window.get()));
    // The default program runs at once.
    QVERIFY(QTest::qWaitFor([this] { return !_window->runner->running(); }, RUN_TIMEOUT_MS));
}

// On a timeout it only warns and still destroys the window, so one slow body does not fail the
// test that caused it.
void TestStageClicks::cleanup() {
    // Let the bodies and slides of the test end before the window goes.
    if (!QTest::qWaitFor([this] { return !_window->runner->running() && !_window->bodies->touch_running(); },
                         5000)) {
        qWarning("a body was still running at the end of the test");
    }
    _window.reset();
}

// Replaces the whole program text, starts the run, and processes events until the runner is idle.
bool TestStageClicks::_run(const QString& program) {
    _window->editor->set_program_text(program);
    _window->run_code();
    return QTest::qWaitFor([this] { return !_window->runner->running(); }, RUN_TIMEOUT_MS);
}

QPushButton* TestStageClicks::_widget(const std::string& name) const {
    const auto& widgets = _window->stage->run().widgets();
    const auto it = widgets.find(name);
    return it == widgets.end() ? nullptr : it->second;
}

// No run of its own: it clicks the button left on the stage by the default program that init
// waited for.
void TestStageClicks::default_program_click_prints_in_green() {
    QPushButton* hello = _widget("hello");
    QVERIFY(hello != nullptr);
    QCOMPARE(hello->text(), QStringLiteral("你好"));
    QTest::mouseClick(hello, Qt::LeftButton);
    const QString line = QStringLiteral("你点了我！");
    // The click body runs asynchronously, so the console is polled for up to 5 s instead of
    // checked right after the click.
    QTRY_VERIFY_WITH_TIMEOUT(_console().contains(line), 5000);
    QCOMPARE(line_colour(_window->output, line), QColor(QStringLiteral("#6a9955")));
    // Lets the click's own run finish so cleanup does not have to wait for it.
    QTRY_VERIFY(!_window->runner->running());
}

// The wait(1) keeps the run going while the clicks arrive; the second button has no body and would
// otherwise print the no-body note.
void TestStageClicks::click_while_running_is_ignored() {
    _window->editor->set_program_text(
        QStringLiteral("/being/\n/bot/b/txt/\"b\"\n    print(\"clicked\")\nwait(1)\n/bot/nobody/txt/\"n\"/x=50"));
    _window->run_code();
    // Checked right after run_code, before any events are processed, so the run is certain to
    // still be in progress.
    QVERIFY(_window->runner->running());
    // The buttons the program declares are there already, but take no clicks yet.
    QPushButton* early = _widget("b");
    QVERIFY(early != nullptr);
    QTest::mouseClick(early, Qt::LeftButton);
    QTest::mouseClick(_widget("nobody"), Qt::LeftButton);
    // Even after the run has ended, neither the body's print nor the no-body note may appear: both
    // clicks were dropped.
    QVERIFY(QTest::qWaitFor([this] { return !_window->runner->running(); }, RUN_TIMEOUT_MS));
    QVERIFY(!_console().contains(QStringLiteral("clicked")));
    QVERIFY(!_console().contains(QStringLiteral("[bot nobody] 没有事件块")));

    // The same button, clicked once the run is idle, does run its body, which shows that the first
    // click was ignored only because of the run.
    QTest::mouseClick(_widget("b"), Qt::LeftButton);
    QTRY_VERIFY_WITH_TIMEOUT(_console().contains(QStringLiteral("clicked")), 5000);
}

void TestStageClicks::click_without_body() {
    // The trailing newline ends the program right after the button, so the button has no body.
    QVERIFY(_run(QStringLiteral("/being/\n/bot/empty/txt/\"空\"\n")));
    QTest::mouseClick(_widget("empty"), Qt::LeftButton);
    const QString note = QStringLiteral("[bot empty] 没有事件块");
    // No wait: the note must already be the last console line when mouseClick returns, and no run
    // is started for it.
    QCOMPARE(_console().last(), note);
    QCOMPARE(line_colour(_window->output, note), QColor(QStringLiteral("#888888")));
    QVERIFY(!_window->runner->running());
}

void TestStageClicks::click_body_error_keeps_its_line() {
    QVERIFY(_run(QStringLiteral("/being/\n/bot/a/txt/\"a\"\n    print(\"one\")\n    /m/zzz/x=1/y=1\n    print(\"two\")\n")));
    QTest::mouseClick(_widget("a"), Qt::LeftButton);
    const QString error = QStringLiteral("[第 4 行] ") + MOVE_MISSING;
    QTRY_VERIFY_WITH_TIMEOUT(_console().contains(error), 5000);
    // The last two lines are "one" and the error, so the body stopped at the failing move and
    // "two" was never printed.
    QCOMPARE(_console().mid(_console().size() - 2), (QStringList{QStringLiteral("one"), error}));
    QCOMPARE(line_colour(_window->output, error), QColor(QStringLiteral("#f44747")));
    QTRY_VERIFY(!_window->runner->running());
    // A failing click body leaves its button drawn.
    QVERIFY(_widget("a") != nullptr);
}

void TestStageClicks::click_body_hiding_an_object_redraws() {
    // The click body of a hides b, which is drawn at x=100 so the two do not overlap.
    QVERIFY(_run(QStringLiteral("/being/\n/bot/a/txt/\"a\"\n    /h/b/h/\n/bot/b/txt/\"b\"/x=100\n")));
    QCOMPARE(drawn_names(_window->stage), (QStringList{"a", "b"}));
    QTest::mouseClick(_widget("a"), Qt::LeftButton);
    // The redraw after the body runs removes b's widget; polled because the body runs after the
    // click returns.
    QTRY_COMPARE_WITH_TIMEOUT(drawn_names(_window->stage), (QStringList{"a"}), 5000);
}

void TestStageClicks::click_body_slides_after_it_ends() {
    // The body slides a to x=60, waits, then prints; the slide is checked to complete only after
    // the body has ended.
    QVERIFY(_run(QStringLiteral("/being/\nimport sm\n/bot/a/txt/\"a\"\n    /sm/a/x=60/y=0\n    wait(0.2)\n"
                                "    print(\"slid\")\n")));
    QTest::mouseClick(_widget("a"), Qt::LeftButton);
    QTRY_VERIFY_WITH_TIMEOUT(_console().contains(QStringLiteral("slid")), 5000);
    // a is the only object, so the front record is a's.
    QTRY_COMPARE_WITH_TIMEOUT(_window->stage->run().records()->front()->x, 60.0, 5000);
    // After the slide a's widget centre lies more than 40 px right of the stage centre, which is
    // where x=0 is drawn.
    QTRY_VERIFY(_widget("a")->geometry().center().x() > _window->stage->width() / 2 + 40);
}

// While the run waits, the stage already shows the declared button a but not the item box; the
// item appears only once the run ends, and then disabled.
void TestStageClicks::preliminary_buttons_while_running() {
    _window->editor->set_program_text(
        QStringLiteral("/being/\n/bot/a/txt/\"A\"/x=-50\n/p/box/txt/\"箱\"/x=50\nwait(0.5)\n"));
    _window->run_code();
    QVERIFY(_window->runner->running());
    QCOMPARE(drawn_names(_window->stage), (QStringList{"a"}));
    QVERIFY(QTest::qWaitFor([this] { return !_window->runner->running(); }, RUN_TIMEOUT_MS));
    QTRY_COMPARE(drawn_names(_window->stage), (QStringList{"a", "box"}));
    QVERIFY(!_widget("box")->isEnabled());
}

void TestStageClicks::run_slides_after_drawing() {
    // a starts at x=0, the relative move adds 10, and the slide then targets x=100, y=50.
    QVERIFY(_run(QStringLiteral("/being/\nimport sm\nimport xym\n/bot/a/txt/\"a\"/x=0/y=0\n/xym/a/x+10\n"
                                "/sm/a/x=100/y=50\nwait(0.1)\n")));
    // The relative move applies at once; the slide then plays from there.
    vok::StageObjectPtr a = _window->stage->run().records()->front();
    // a holds the record itself, so its fields can be read again as the slide advances.
    QTRY_COMPARE_WITH_TIMEOUT(a->x, 100.0, 5000);
    QCOMPARE(a->y, 50.0);
}

void TestStageClicks::touch_body_error() {
    QVERIFY(_run(QStringLiteral("/being/\nimport sm\n/p/t/txt/\"t\"/x=0/y=0\n/e/t/e/#/m/zzz/x=1/y=1\n"
                                "/bot/m/txt/\"m\"/x=100/y=0\n/sm/m/x=0/y=0\n")));
    // Same line-numbered text as a click-body error, with a prefix that marks it as coming from a
    // touch body.
    const QString error = QStringLiteral("触碰事件错误: [第 4 行] ") + MOVE_MISSING;
    QTRY_VERIFY_WITH_TIMEOUT(_console().contains(error), 5000);
    QCOMPARE(line_colour(_window->output, error), QColor(QStringLiteral("#f44747")));
}

void TestStageClicks::run_opens_its_popups_after_drawing() {
    // Filled with the drawn names at the moment the popup window is first seen visible.
    QStringList drawn_when_opened;
    bool opened = false;
    // The popup window shows once the stage holds the run's objects (an item is drawn only
    // when the run has ended).
    QTimer watcher;
    // A zero-interval timer fires on each pass of the event loop, so the popup is caught at about
    // the moment it shows.
    connect(&watcher, &QTimer::timeout, this, [&] {
        for (QWidget* top : QApplication::topLevelWidgets()) {
            // The flag keeps only the first sighting, so later passes cannot overwrite the
            // snapshot.
            if (!opened && top->isVisible() && top->windowTitle() == QStringLiteral("窗口")) {
                opened = true;
                drawn_when_opened = drawn_names(_window->stage);
            }
        }
    });
    watcher.start(0);
    QVERIFY(_run(QStringLiteral("/being/\nimport pop\n/p/box/txt/\"箱\"\n{pop}<ti>窗口<ti><txt>你好<txt>{pop}\n")));
    QTRY_VERIFY(opened);
    // The item box must already be on the stage when the popup first shows.
    QCOMPARE(drawn_when_opened, (QStringList{"box"}));
}

void TestStageClicks::stage_objects_reachable_from_the_window() {
    QVERIFY(_run(QStringLiteral("/being/\n/bot/go/txt/\"出发\"\n/p/box/txt/\"宝箱\"/x=80\n")));
    QList<std::tuple<int, QString, bool>> seen;
    // Starts at the editor window itself, so the stage buttons count only if they can be reached
    // from the top of the window's accessibility tree.
    walk_accessible(QAccessible::queryAccessibleInterface(_window.get()), seen);
    // The button declared with /bot/ must be reachable as an enabled button, and the /p/ item as a
    // disabled one.
    QVERIFY(seen.contains(std::make_tuple(int(QAccessible::Button), QStringLiteral("出发"), false)));
    QVERIFY(seen.contains(std::make_tuple(int(QAccessible::Button), QStringLiteral("宝箱"), true)));
}

void TestStageClicks::click_body_opens_its_popup_when_it_ends() {
    // The popup is opened inside the click body, not by the main program.
    QVERIFY(_run(QStringLiteral("/being/\nimport pop\n/bot/b/txt/\"b\"\n    {pop}<ti>点开<ti><txt>你好<txt>{pop}\n")));
    QVERIFY(_widget("b") != nullptr);
    QTest::mouseClick(_widget("b"), Qt::LeftButton);
    // QTRY re-evaluates its whole expression at each retry, so the lambda is called again each
    // time and scans the top-level windows afresh.
    QTRY_VERIFY_WITH_TIMEOUT(
        [] {
            for (QWidget* top : QApplication::topLevelWidgets()) {
                if (top->isVisible() && top->windowTitle() == QStringLiteral("点开")) {
                    return true;
                }
            }
            return false;
        }(),
        5000);
}

void TestStageClicks::touch_body_slide_animates() {
    // Samples of t's x, taken every 5 ms while t's record exists.
    QList<double> seen;
    QTimer watcher;
    connect(&watcher, &QTimer::timeout, this, [&] {
        if (const vok::StageObjectPtr t = _window->stage->run().record_named("t")) {
            seen << t->x;
        }
    });
    watcher.start(5);
    // m is drawn at x=150 and slides to 0,0 onto t; t's touch handler slides t to x=200.
    QVERIFY(_run(QStringLiteral("/being/\nimport sm\n/p/t/txt/\"t\"/x=0/y=0\n/e/t/e/#sm:/m/t/x=200/y=0\n"
                                "/bot/m/txt/\"m\"/x=150/y=0\n/sm/m/x=0/y=0\n")));
    QTRY_COMPARE_WITH_TIMEOUT(_window->stage->run().record_named("t")->x, 200.0, 5000);
    // At least one sample strictly between 0 and 200 shows that t moved through intermediate
    // frames instead of jumping.
    QVERIFY(std::any_of(seen.begin(), seen.end(), [](double x) { return x > 0 && x < 200; }));
}

QTEST_MAIN(TestStageClicks)
#include "tst_stage_clicks.moc"
