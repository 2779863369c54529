// Errors lead to their line: a click on a console line "[第 <n> 行] ..." written as an
// error selects line n of the program and gives the editor the keyboard.

#include <QTextBlock>
#include <QtTest>
#include <memory>

#include "code/CodeEditor.h"
#include "run/Console.h"
#include "run/RunController.h"
#include "window/VOKEditor.h"
#include "temp_settings.h"
#include "window_fixture.h"

namespace {

// Sets the program, starts the run and spins the event loop until the runner stops or
// RUN_TIMEOUT_MS passes. It returns false on timeout, so the caller's QVERIFY fails instead of
// hanging.
bool run_to_end(VOKEditor& window, const QString& program) {
    window.editor->set_program_text(program);
    window.run_code();
    return QTest::qWaitFor([&] { return !window.runner->running(); }, RUN_TIMEOUT_MS);
}

// The middle of console line `line` (0-based), in the console's viewport.
QPoint console_line_centre(Console* console, int line) {
    // x is a fixed 10 pixels so the point falls just inside the text. y is the centre of the caret
    // rectangle at the start of the block, so a wrapped line is hit on its first visual row.
    const QTextBlock block = console->document()->findBlockByNumber(line);
    return QPoint(10, console->cursorRect(QTextCursor(block)).center().y());
}

// The editor's selection as "line:start-end" (line 1-based, columns within the line).
QString selection(const CodeEditor& editor) {
    const QTextCursor cursor = editor.textCursor();
    const QTextBlock block = editor.document()->findBlock(cursor.selectionStart());
    return QStringLiteral("%1:%2-%3")
        .arg(block.blockNumber() + 1)
        .arg(cursor.selectionStart() - block.position())
        .arg(cursor.selectionEnd() - block.position());
}

}  // namespace

class TestConsoleErrors : public QObject {
    Q_OBJECT

private slots:
    void click_data();
    void click();
    void a_drag_selects_text_and_goes_nowhere();
    void a_line_gone_since_goes_nowhere();
    void pointer_shows_a_hand_over_error_lines();
    void error_line_at_data();
    void error_line_at();

private:
    TempSettings _settings;
};

// The clicked column is a 0-based console line. Only lines logged as errors that start with "[第 n
// 行] " select line n of the program and focus the editor. Printed output with the same text, the
// start note and the closing line leave the selection at "1:0-0" and the focus on the console.
void TestConsoleErrors::click_data() {
    QTest::addColumn<QString>("program");
    QTest::addColumn<QStringList>("console");
    QTest::addColumn<int>("clicked");
    QTest::addColumn<QString>("selected");
    QTest::addColumn<bool>("editor_focused");

    const QString parse_error = QStringLiteral("/being/\nprint(\"a\")\n这不是语句\nprint(\"b\")");
    const QString run_error = QStringLiteral("/being/\nprint(\"a\")\nprint(x)");
    const QString printed = QStringLiteral("/being/\nprint(\"[第 2 行] 看起来像错误\")c=31\nprint(\"c\")");
    const QStringList parse_console{
        "⏳ 运行中...",
        "[第 3 行] 名字不能用中文（公告规则：变量名/按钮名/函数名只能字母开头，由字母、数字、下划线组成）: 这不是语句",
        "❌ 运行出错"};
    const QStringList run_console{"⏳ 运行中...", "a",
                                  "[第 3 行] Entity missing. 实体缺失（找不到这东西）。 变量 'x' 未定义", "❌ 运行出错"};
    const QStringList printed_console{"⏳ 运行中...", "[第 2 行] 看起来像错误", "c", "", "✓ 程序运行完毕", "✅ 运行成功"};

    // Nothing selected: the insertion point at the start, as set_program_text leaves it.
    QTest::addRow("parse error") << parse_error << parse_console << 1 << "3:0-5" << true;
    // The whole program line is selected: "print(x)" has 8 characters, giving "3:0-8", and "这不是语句"
    // has 5, giving "3:0-5" above.
    QTest::addRow("run-time error after output") << run_error << run_console << 2 << "3:0-8" << true;
    QTest::addRow("the closing line names no line") << run_error << run_console << 3 << "1:0-0" << false;
    QTest::addRow("printed output is not an error") << printed << printed_console << 1 << "1:0-0" << false;
    QTest::addRow("the start note") << run_error << run_console << 0 << "1:0-0" << false;
}

void TestConsoleErrors::click() {
    QFETCH(QString, program);
    QFETCH(QStringList, console);
    QFETCH(int, clicked);
    QFETCH(QString, selected);
    QFETCH(bool, editor_focused);
    auto window = open_active_window();
    QVERIFY(run_to_end(*window, program));
    QCOMPARE(window->output->lines(), console);
    // The console takes focus first, so editor_focused being false shows the click did not move
    // the focus.
    window->output->setFocus();
    QTRY_VERIFY(window->output->hasFocus());
    QTest::mouseClick(window->output->viewport(), Qt::LeftButton, {}, console_line_centre(window->output, clicked));
    QCOMPARE(selection(*window->editor), selected);
    QCOMPARE(window->editor->hasFocus(), editor_focused);
    // The console and the program are as they were.
    QCOMPARE(window->output->lines(), console);
    QCOMPARE(window->editor->program_text(), program);
}

void TestConsoleErrors::a_drag_selects_text_and_goes_nowhere() {
    auto window = open_active_window();
    QVERIFY(run_to_end(*window, QStringLiteral("/being/\nprint(\"a\")\nprint(x)")));
    const QPoint centre = console_line_centre(window->output, 2);
    QWidget* view = window->output->viewport();
    // A press at x 4 and a release at x 80 on the same error line make a drag. The drag selects
    // console text instead of acting as a click.
    QTest::mousePress(view, Qt::LeftButton, {}, QPoint(4, centre.y()));
    QTest::mouseMove(view, QPoint(80, centre.y()));
    QTest::mouseRelease(view, Qt::LeftButton, {}, QPoint(80, centre.y()));
    QVERIFY(window->output->textCursor().hasSelection());
    QCOMPARE(selection(*window->editor), QStringLiteral("1:0-0"));
}

void TestConsoleErrors::a_line_gone_since_goes_nowhere() {
    auto window = open_active_window();
    QVERIFY(run_to_end(*window, QStringLiteral("/being/\nprint(\"a\")\nprint(x)")));
    // The child deleted the failing line after the run.
    window->editor->set_program_text(QStringLiteral("/being/\nprint(\"a\")"));
    QTest::mouseClick(window->output->viewport(), Qt::LeftButton, {}, console_line_centre(window->output, 2));
    QCOMPARE(selection(*window->editor), QStringLiteral("1:0-0"));
}

void TestConsoleErrors::pointer_shows_a_hand_over_error_lines() {
    auto window = open_active_window();
    QVERIFY(run_to_end(*window, QStringLiteral("/being/\nprint(\"a\")\nprint(x)")));
    QWidget* view = window->output->viewport();
    const Qt::CursorShape text_pointer = view->cursor().shape();
    QVERIFY(text_pointer != Qt::PointingHandCursor);
    QTest::mouseMove(view, console_line_centre(window->output, 2));
    QTRY_COMPARE(view->cursor().shape(), Qt::PointingHandCursor);
    QTest::mouseMove(view, console_line_centre(window->output, 1));
    QTRY_COMPARE(view->cursor().shape(), text_pointer);
}

// error_line_at returns n only when the line's tag is "error" and its text starts with "[第 n 行]"
// followed by a blank. Every other case gives 0, including an error with no line number.
void TestConsoleErrors::error_line_at_data() {
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("tag");
    QTest::addColumn<int>("line");

    QTest::addRow("error naming line 12") << "[第 12 行] Entity missing."
                                          << "error" << 12;
    QTest::addRow("error without a line") << "运行时错误: boom"
                                          << "error" << 0;
    QTest::addRow("same text as info") << "[第 12 行] Entity missing."
                                       << "info" << 0;
    QTest::addRow("same text printed in red") << "[第 12 行] Entity missing."
                                              << "c31" << 0;
    QTest::addRow("no blank after the bracket") << "[第 12 行]x"
                                                << "error" << 0;
    QTest::addRow("not at the start") << "see [第 12 行] x"
                                      << "error" << 0;
}

void TestConsoleErrors::error_line_at() {
    QFETCH(QString, text);
    QFETCH(QString, tag);
    QFETCH(int, line);
    Console console;
    console._log(QStringLiteral("⏳ 运行中..."), QStringLiteral("info"));
    console._log(text, tag);
    QCOMPARE(console.error_line_at(1), line);
    QCOMPARE(console.error_line_at(0), 0);
    QCOMPARE(console.error_line_at(7), 0);
}

QTEST_MAIN(TestConsoleErrors)
#include "tst_console_errors.moc"
