// Breakpoints in the editor window: a click in the gutter sets and clears a red dot; a run
// pauses before a dotted statement, in the main program and in a click body; dots follow
// their lines as lines are inserted or removed above them and are kept per file; the
// resting line has an arrow in the gutter.

#include <QFile>
#include <QLabel>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTextBlock>
#include <QTextCursor>
#include <QtTest>
#include <memory>

#include "code/CodeEditor.h"
#include "code/LineNumberArea.h"
#include "files/FileManager.h"
#include "run/Console.h"
#include "run/RunController.h"
#include "stage/StageRun.h"
#include "stage/StageView.h"
#include "temp_settings.h"
#include "watch/Breakpoints.h"
#include "watch/WatchControl.h"
#include "window/VOKEditor.h"
#include "window_fixture.h"

namespace {

const QString FOUR_PRINTS = QStringLiteral(
    "/being/\n"
    "print(\"a\")\n"
    "print(\"b\")\n"
    "print(\"c\")\n"
    "print(\"d\")");

}  // namespace

// Each slot begins after init and ends with cleanup, so it gets a fresh window and cleared
// settings.
class TestBreakpoints : public QObject {
    Q_OBJECT

private slots:
    void init();
    void cleanup();
    void gutter_click_sets_and_clears_a_dot();
    void main_run_pauses_at_a_dot_with_an_arrow();
    void click_body_pauses_at_a_dot();
    void dots_follow_their_lines_data();
    void dots_follow_their_lines();
    void dots_are_kept_per_file();

private:
    TempSettings _settings;
    std::unique_ptr<VOKEditor> _window;

    void _click_gutter(int line);
    bool _paused_at(int line);
    bool _run_ended();
    bool _printed(const QString& text) const { return _window->output->lines().contains(text); }
    QPushButton* _button(const std::string& name) const;
};

// The settings are cleared before the window is opened, so no slot starts from what an earlier
// slot stored.
void TestBreakpoints::init() {
    _settings.clear();
    _window = open_window();
}

// A slot that ends while paused at a dot leaves the run going, so it is stopped, and its end
// awaited for up to RUN_TIMEOUT_MS, before the window is released.
void TestBreakpoints::cleanup() {
    if (_window && _window->runner->running()) {
        _window->stop_run();
        QTest::qWaitFor([this] { return !_window->runner->running(); }, RUN_TIMEOUT_MS);
    }
    _window.reset();
}

// Only rows in view can be clicked. The click lands at x 4, in the strip left of the numbers,
// halfway down the row. If the line is not in view, QFAIL records the failure and returns from
// this helper.
void TestBreakpoints::_click_gutter(int line) {
    LineNumberArea* gutter = _window->line_numbers;
    for (const LineNumberArea::Row& row : gutter->rows()) {
        if (row.number == line) {
            QTest::mouseClick(gutter->viewport(), Qt::LeftButton, {}, QPoint(4, row.top + row.height / 2));
            return;
        }
    }
    QFAIL("line not in view");
}

// All three signs must hold at the same time before RUN_TIMEOUT_MS runs out: the watcher is
// paused, the status bar reads the note for that line, and the gutter arrow is on it.
bool TestBreakpoints::_paused_at(int line) {
    const QString note = QStringLiteral("⏸ 第 %1 行").arg(line);
    return QTest::qWaitFor(
        [&] {
            return _window->watcher->paused() && _window->status_bar->text() == note &&
                   _window->line_numbers->arrow_line() == line;
        },
        RUN_TIMEOUT_MS);
}

bool TestBreakpoints::_run_ended() {
    return QTest::qWaitFor([this] { return !_window->runner->running(); }, RUN_TIMEOUT_MS);
}

// Looks the widget up by name among the stage run's widgets and gives nullptr when no widget has
// that name.
QPushButton* TestBreakpoints::_button(const std::string& name) const {
    const auto& widgets = _window->stage->run().widgets();
    const auto it = widgets.find(name);
    return it == widgets.end() ? nullptr : it->second;
}

void TestBreakpoints::gutter_click_sets_and_clears_a_dot() {
    _window->editor->set_program_text(FOUR_PRINTS);
    _click_gutter(3);
    QCOMPARE(_window->line_numbers->breakpoint_lines(), (std::set<int>{3}));
    _click_gutter(5);
    QCOMPARE(_window->breakpoints->lines(), (std::set<int>{3, 5}));
    _click_gutter(3);
    QCOMPARE(_window->line_numbers->breakpoint_lines(), (std::set<int>{5}));
    QCOMPARE(_window->breakpoints->lines(), (std::set<int>{5}));
    // The dot is painted red in the strip left of the numbers.
    const QImage gutter = _window->line_numbers->viewport()->grab().toImage();
    for (const LineNumberArea::Row& row : _window->line_numbers->rows()) {
        // Each row is sampled at x 4 + height/2 - 2 on its middle line. Strong red with little
        // green counts as a dot, and this must be so on row 5 only.
        const QColor centre = gutter.pixelColor(QPoint(4 + row.height / 2 - 2, row.top + row.height / 2));
        QCOMPARE(centre.red() > 200 && centre.green() < 60, row.number == 5);
    }
}

void TestBreakpoints::main_run_pauses_at_a_dot_with_an_arrow() {
    _window->editor->set_program_text(FOUR_PRINTS);
    _click_gutter(4);
    _window->run_code();
    QVERIFY(_paused_at(4));
    QVERIFY(_printed(QStringLiteral("b")));
    QVERIFY(!_printed(QStringLiteral("c")));
    _window->watcher->resume();
    QVERIFY(_run_ended());
    QVERIFY(_printed(QStringLiteral("d")));
    // Once the run has ended, an arrow line of 0 means no arrow is drawn.
    QCOMPARE(_window->line_numbers->arrow_line(), 0);

    // The dot holds for the next run too.
    _window->run_code();
    QVERIFY(_paused_at(4));
    _window->watcher->resume();
    QVERIFY(_run_ended());
}

void TestBreakpoints::click_body_pauses_at_a_dot() {
    _window->editor->set_program_text(QStringLiteral(
        "/being/\n/bot/b/txt/\"b\"\n    print(\"one\")\n    print(\"two\")\nprint(\"main\")"));
    _click_gutter(4);
    _window->run_code();
    QVERIFY(_run_ended());
    QVERIFY(_printed(QStringLiteral("main")));
    QTest::mouseClick(_button("b"), Qt::LeftButton);
    QVERIFY(_paused_at(4));
    QVERIFY(_printed(QStringLiteral("one")));
    QVERIFY(!_printed(QStringLiteral("two")));
    _window->watcher->resume();
    // The body's end is awaited by polling for "two" and for the arrow to clear, rather than
    // through _run_ended.
    QTRY_VERIFY_WITH_TIMEOUT(_printed(QStringLiteral("two")), RUN_TIMEOUT_MS);
    QTRY_COMPARE_WITH_TIMEOUT(_window->line_numbers->arrow_line(), 0, RUN_TIMEOUT_MS);
}

void TestBreakpoints::dots_follow_their_lines_data() {
    QTest::addColumn<int>("at_line");    // where the edit goes (1-based line, column 0)
    QTest::addColumn<QString>("typed");  // what is typed there
    QTest::addColumn<int>("dot_after");  // the line the dot on line 4 is on afterwards
    QTest::addRow("line inserted above") << 2 << QStringLiteral("print(\"new\")\n") << 5;
    QTest::addRow("two lines inserted above") << 1 << QStringLiteral("\n\n") << 6;
    QTest::addRow("line break at the dotted line's start") << 4 << QStringLiteral("\n") << 5;
    QTest::addRow("text typed on the line below") << 5 << QStringLiteral("\n") << 4;
    QTest::addRow("typing within the dotted line") << 4 << QStringLiteral("x") << 4;
}

void TestBreakpoints::dots_follow_their_lines() {
    QFETCH(int, at_line);
    QFETCH(QString, typed);
    QFETCH(int, dot_after);
    _window->editor->set_program_text(FOUR_PRINTS);
    _click_gutter(4);
    // The cursor sits at column 0 of block at_line - 1, and insertText edits the document
    // directly, without key events.
    QTextCursor cursor(_window->editor->document()->findBlockByNumber(at_line - 1));
    cursor.insertText(typed);
    QCOMPARE(_window->breakpoints->lines(), (std::set<int>{dot_after}));
    QCOMPARE(_window->line_numbers->breakpoint_lines(), (std::set<int>{dot_after}));
}

void TestBreakpoints::dots_are_kept_per_file() {
    QTemporaryDir folder;
    QVERIFY(folder.isValid());
    const QString first = folder.filePath(QStringLiteral("first.ovk"));
    const QString second = folder.filePath(QStringLiteral("second.ovk"));
    for (const QString& path : {first, second}) {
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(FOUR_PRINTS.toUtf8());
    }
    QVERIFY(_window->files->_load_ovk(first));
    _click_gutter(3);
    QVERIFY(_window->files->_load_ovk(second));
    QCOMPARE(_window->breakpoints->lines(), std::set<int>{});
    _click_gutter(5);
    QVERIFY(_window->files->_load_ovk(first));
    QCOMPARE(_window->breakpoints->lines(), (std::set<int>{3}));
    QVERIFY(_window->files->_load_ovk(second));
    QCOMPARE(_window->breakpoints->lines(), (std::set<int>{5}));
    // A run of the file shown pauses at its own dot only.
    _window->run_code();
    QVERIFY(_paused_at(5));
    QVERIFY(_printed(QStringLiteral("c")));
    _window->watcher->resume();
    QVERIFY(_run_ended());
}

QTEST_MAIN(TestBreakpoints)
#include "tst_breakpoints.moc"
