// A child's slips, as the window shows them: a hint after the error for Chinese
// punctuation or a missing colon, the one-click rewrite of that punctuation, and the mark
// on the line of every diagnostic in the code editor and its gutter.

#include <QTextBlock>
#include <QtTest>
#include <memory>
#include <set>

#include "code/CodeEditor.h"
#include "run/Console.h"
#include "code/LineNumberArea.h"
#include "run/RunController.h"
#include "window/VOKEditor.h"
#include "temp_settings.h"
#include "window_fixture.h"

namespace {

const QString SIGNAL = QStringLiteral("Signal unknown. 未知信号（这是啥？）。 ");

// Sets the text, starts a run and waits until the runner reports it is idle. It returns false if
// the run has not ended within RUN_TIMEOUT_MS, so callers wrap it in QVERIFY and a hung run fails
// the test instead of blocking it.
bool run_to_end(VOKEditor& window, const QString& program) {
    window.editor->set_program_text(program);
    window.run_code();
    return QTest::qWaitFor([&] { return !window.runner->running(); }, RUN_TIMEOUT_MS);
}

// The middle of the fix action on console line `line` (0-based), in the viewport.
QPoint fix_action_centre(Console* console, int line) {
    // Each console row is one text block, so row n of the output is block n.
    const QTextBlock block = console->document()->findBlockByNumber(line);
    // The offset of the action text within its row. The cursor placed below counts from the
    // block's start plus this offset.
    const int at = static_cast<int>(block.text().indexOf(Console::FIX_TEXT));
    QTextCursor middle(block);
    // Three characters past the action's start puts the caret inside the action text rather than
    // on its left edge. The centre of that caret rectangle is then a point on the action at the
    // row's vertical middle.
    middle.setPosition(block.position() + at + 3);
    return console->cursorRect(middle).center();
}

// The lines (1-based) that carry a red wave in the editor.
std::set<int> waved_lines(const CodeEditor& editor) {
    // A std::set, so two marks on one line give one entry and the comparison ignores order.
    std::set<int> lines;
    for (const QTextEdit::ExtraSelection& mark : editor.extraSelections()) {
        // Other extra selections the editor keeps are skipped; only wave-underlined ones count as
        // diagnostic marks.
        if (mark.format.underlineStyle() == QTextCharFormat::WaveUnderline) {
            lines.insert(mark.cursor.block().blockNumber() + 1);
        }
    }
    return lines;
}

// The gutter numbers drawn in a colour of their own.
std::set<int> marked_numbers(const LineNumberArea& gutter) {
    // Returns the gutter's marks in the same std::set<int> form as waved_lines, so the tests
    // compare editor, waves and gutter against one expected value.
    return gutter.marked_lines();
}

using Lines = std::set<int>;

}  // namespace

// Each private slot is one test function. A slot ending in _data supplies rows to the slot of the
// same name without that suffix.
class TestFaultHints : public QObject {
    Q_OBJECT

private slots:
    void hint_after_the_error_data();
    void hint_after_the_error();
    void the_fix_rewrites_the_line_in_one_undo_step();
    void a_click_beside_the_fix_changes_nothing();
    void every_diagnostic_line_is_marked_after_a_run_data();
    void every_diagnostic_line_is_marked_after_a_run();
    void the_background_parse_marks_its_lines();
    void a_run_mark_goes_when_its_line_changes();

private:
    // As a member it lives for the whole test object, so every test function runs while it exists.
    TempSettings _settings;
};

// Each row gives the program, every expected console row in order, the row index of the hint (-1
// when there is none), and the 1-based editor line the fix rewrites (0 when no rewrite is
// offered).
void TestFaultHints::hint_after_the_error_data() {
    QTest::addColumn<QString>("program");
    QTest::addColumn<QStringList>("console");
    QTest::addColumn<int>("hint_row");
    QTest::addColumn<int>("fix_line");

    // Rows that offer a rewrite end their hint with two spaces and then the action text; the click
    // tests find that same text by indexOf.
    const QString fix = QStringLiteral("  ") + Console::FIX_TEXT;
    QTest::addRow("full-width parentheses")
        << QStringLiteral("/being/\nprint（\"得分了\"）")
        << QStringList{"⏳ 运行中...", "[第 2 行] " + SIGNAL + "print（\"得分了\"）",
                       "💡 第 2 行有中文标点「（」，VOK 只认英文标点「(」" + fix, "❌ 运行出错"}
        << 2 << 2;
    QTest::addRow("Chinese quotes")
        << QStringLiteral("/being/\nprint(\"a\")\nprint(“你好”)")
        << QStringList{"⏳ 运行中...", "[第 3 行] " + SIGNAL + "print(“你好”)",
                       "💡 第 3 行有中文标点「“」，VOK 只认英文标点「\"」" + fix, "❌ 运行出错"}
        << 2 << 3;
    // The colon hint sits at row 2 but carries no action text, so fix_line is 0 and every row must
    // report 0 from fix_line_at.
    QTest::addRow("if without its colon: no rewrite offered")
        << QStringLiteral("/being/\na = 1\nif a = 1\n    print(\"one\")")
        << QStringList{"⏳ 运行中...", "[第 3 行] " + SIGNAL + "if a = 1", "💡 第 3 行的 if 后面要有冒号 :",
                       "❌ 运行出错"}
        << 2 << 0;
    // The program prints first, so its output takes row 1, the run-time error row 2 and the hint
    // row 3.
    QTest::addRow("run-time error")
        << QStringLiteral("/being/\nprint(\"开始\")\na = “你好”")
        << QStringList{"⏳ 运行中...", "开始", "[第 3 行] 变量 '“你好”' 未定义",
                       "💡 第 3 行有中文标点「“」，VOK 只认英文标点「\"」" + fix, "❌ 运行出错"}
        << 3 << 3;
    // The full-width colon is inside quotes, so no hint is given. With hint_row -1 no row matches,
    // and every row must report 0.
    QTest::addRow("punctuation inside quotes is text")
        << QStringLiteral("/being/\nprint(\"得分：1\")\nprint(x)")
        << QStringList{"⏳ 运行中...", "得分：1", "[第 3 行] Entity missing. 实体缺失（找不到这东西）。 变量 'x' 未定义",
                       "❌ 运行出错"}
        << -1 << 0;
}

void TestFaultHints::hint_after_the_error() {
    QFETCH(QString, program);
    QFETCH(QStringList, console);
    QFETCH(int, hint_row);
    QFETCH(int, fix_line);
    auto window = open_window();
    QVERIFY(run_to_end(*window, program));
    // The whole console is compared row by row, so an extra or missing row fails here.
    QCOMPARE(window->output->lines(), console);
    for (int row = 0; row < console.size(); ++row) {
        // Only the hint row may lead to a fix line; every other row, including the error row, must
        // give 0.
        QCOMPARE(window->output->fix_line_at(row), row == hint_row ? fix_line : 0);
    }
    // The error line above still leads to its line; the hint is no error line.
    if (hint_row > 0) {
        // Guarded by hint_row > 0, so the row above the hint is a real row. The -1 case skips this
        // check.
        QVERIFY(window->output->error_line_at(hint_row - 1) > 0);
        QCOMPARE(window->output->error_line_at(hint_row), 0);
    }
}

void TestFaultHints::the_fix_rewrites_the_line_in_one_undo_step() {
    // The window is made active so that the focus check after the click can hold.
    auto window = open_active_window();
    const QString program = QStringLiteral("/being/\nprint（“得分，了”） ^注释：不改^\nprint(\"a：b\")");
    QVERIFY(run_to_end(*window, program));
    QCOMPARE(window->output->fix_line_at(2), 2);
    QTest::mouseClick(window->output->viewport(), Qt::LeftButton, {}, fix_action_centre(window->output, 2));
    QCOMPARE(window->editor->program_text(),
             QStringLiteral("/being/\nprint(\"得分，了\") ^注释：不改^\nprint(\"a：b\")"));
    QCOMPARE(window->editor->textCursor().blockNumber(), 1);
    QVERIFY(window->editor->hasFocus());
    // The line is fixed: it is no longer marked, and the program runs.
    QTRY_COMPARE(window->editor->marked_lines(), Lines{});
    // QTRY retries until the waves are gone or its timeout passes, so the marks may clear after
    // the click returns.
    QTRY_COMPARE(waved_lines(*window->editor), Lines{});
    // A single undo restores the whole original program, so the rewrite of every character on the
    // line was one edit step. Redo brings it back before the fixed program runs to success.
    window->editor->undo();
    QCOMPARE(window->editor->program_text(), program);
    window->editor->redo();
    QVERIFY(run_to_end(*window, window->editor->program_text()));
    QCOMPARE(window->output->lines().back(), QStringLiteral("✅ 运行成功"));
}

void TestFaultHints::a_click_beside_the_fix_changes_nothing() {
    auto window = open_active_window();
    const QString program = QStringLiteral("/being/\nprint（\"x\"）");
    QVERIFY(run_to_end(*window, program));
    // Taken before any click, while row 2 still holds the hint with its action.
    const QPoint action = fix_action_centre(window->output, 2);
    QWidget* view = window->output->viewport();
    // On the hint's words, and far right of the action on the same line.
    QTextCursor words(window->output->document()->findBlockByNumber(2));
    // Four characters into the hint row lands on its words, left of the action.
    words.movePosition(QTextCursor::NextCharacter, QTextCursor::MoveAnchor, 4);
    QTest::mouseClick(view, Qt::LeftButton, {}, window->output->cursorRect(words).center());
    // Four pixels from the viewport's right edge, at the action's height: the same row but past
    // the end of the action.
    QTest::mouseClick(view, Qt::LeftButton, {}, QPoint(view->width() - 4, action.y()));
    // Neither click outside the action changed the program.
    QCOMPARE(window->editor->program_text(), program);
    // A second click after the fix finds nothing left to change.
    QTest::mouseClick(view, Qt::LeftButton, {}, action);
    // The first click at the action rewrote the line. This second one finds nothing to change and
    // adds no edit, as the single undo below shows: it returns straight to the original.
    QTest::mouseClick(view, Qt::LeftButton, {}, action);
    QCOMPARE(window->editor->program_text(), QStringLiteral("/being/\nprint(\"x\")"));
    QVERIFY(window->editor->document()->isUndoAvailable());
    window->editor->undo();
    QCOMPARE(window->editor->program_text(), program);
}

// Each row gives a program and the 1-based lines every marking view must show after a run.
void TestFaultHints::every_diagnostic_line_is_marked_after_a_run_data() {
    QTest::addColumn<QString>("program");
    QTest::addColumn<Lines>("marked");

    // Two faulty lines in one program are both marked, not only the first one reported.
    QTest::addRow("unknown lines") << QStringLiteral("/being/\nprint（\"a\"）\nprint(\"ok\")\nif a = 1") << Lines{2, 4};
    QTest::addRow("a Chinese name") << QStringLiteral("/being/\n得分 = 1") << Lines{2};
    QTest::addRow("a missing indentation") << QStringLiteral("/being/\nif 1=1:\nprint(\"x\")") << Lines{3};
    QTest::addRow("a run-time error") << QStringLiteral("/being/\nprint(\"a\")\nprint(x)") << Lines{3};
    QTest::addRow("a missing entry line") << QStringLiteral("print(\"a\")") << Lines{1};
    // A clean run leaves all three views empty.
    QTest::addRow("no error") << QStringLiteral("/being/\nprint(\"a\")") << Lines{};
}

void TestFaultHints::every_diagnostic_line_is_marked_after_a_run() {
    QFETCH(QString, program);
    QFETCH(Lines, marked);
    auto window = open_window();
    QVERIFY(run_to_end(*window, program));
    // The editor's own list, its wave underlines and the gutter must all name the same lines.
    QCOMPARE(window->editor->marked_lines(), marked);
    QCOMPARE(waved_lines(*window->editor), marked);
    QCOMPARE(marked_numbers(*window->line_numbers), marked);
}

void TestFaultHints::the_background_parse_marks_its_lines() {
    auto window = open_active_window();
    window->editor->set_program_text(QStringLiteral("/being/\nprint(\"a\")\n"));
    window->editor->setFocus();
    QTextCursor end = window->editor->textCursor();
    end.movePosition(QTextCursor::End);
    window->editor->setTextCursor(end);
    QTest::keyClicks(window->editor, QStringLiteral("print(x y)"));
    // Nothing is marked while the child types; the pass after the pause marks the line.
    QCOMPARE(waved_lines(*window->editor), Lines{});
    // Checked at once after typing, so the waves are empty before the pause. QTRY then waits for
    // the delayed pass.
    QTRY_COMPARE(waved_lines(*window->editor), Lines{3});
    QCOMPARE(marked_numbers(*window->line_numbers), Lines{3});
    // Mended, the mark goes with the next pass.
    QTest::keyClick(window->editor, Qt::Key_Backspace);
    // Three backspaces remove "y)" and the space, leaving "print(x". The closing parenthesis typed
    // next makes it "print(x)".
    QTest::keyClick(window->editor, Qt::Key_Backspace);
    QTest::keyClick(window->editor, Qt::Key_Backspace);
    QTest::keyClicks(window->editor, QStringLiteral(")"));
    // An undefined name is reported only by a run, as the run-time rows above show, so the
    // background pass finds nothing on the mended line.
    QTRY_COMPARE(waved_lines(*window->editor), Lines{});
    QCOMPARE(marked_numbers(*window->line_numbers), Lines{});
}

void TestFaultHints::a_run_mark_goes_when_its_line_changes() {
    auto window = open_active_window();
    QVERIFY(run_to_end(*window, QStringLiteral("/being/\nprint(\"a\")\nprint(x)")));
    QCOMPARE(waved_lines(*window->editor), Lines{3});
    // A line typed above moves the mark along with its line.
    QTextCursor start(window->editor->document()->findBlockByNumber(1));
    window->editor->setTextCursor(start);
    window->editor->setFocus();
    QTest::keyClicks(window->editor, QStringLiteral("n = 1"));
    QTest::keyClick(window->editor, Qt::Key_Return);
    // Waits until neither the highlight nor the colouring work is pending, so the marks checked
    // next have settled.
    QTRY_VERIFY(!window->editor->highlight_pending() && !window->editor->colouring_pending());
    QCOMPARE(window->editor->program_text(), QStringLiteral("/being/\nn = 1\nprint(\"a\")\nprint(x)"));
    // The mark moved with its line to 4 instead of staying at 3.
    QCOMPARE(waved_lines(*window->editor), Lines{4});
    // Changing the line itself drops it.
    QTextCursor on_line(window->editor->document()->findBlockByNumber(3));
    on_line.movePosition(QTextCursor::EndOfBlock);
    window->editor->setTextCursor(on_line);
    QTest::keyClick(window->editor, Qt::Key_Space);
    QTRY_VERIFY(!window->editor->highlight_pending() && !window->editor->colouring_pending());
    // Editing the marked line drops its run mark, even though the line still names an undefined x.
    QCOMPARE(waved_lines(*window->editor), Lines{});
    // Another program takes the editor: no mark stays.
    QVERIFY(run_to_end(*window, QStringLiteral("/being/\nprint(y)")));
    QCOMPARE(waved_lines(*window->editor), Lines{2});
    window->editor->set_program_text(QStringLiteral("/being/\nprint(\"b\")"));
    // Replacing the whole program clears the run's marks at once, with no wait.
    QCOMPARE(waved_lines(*window->editor), Lines{});
}

QTEST_MAIN(TestFaultHints)
#include "tst_fault_hints.moc"
