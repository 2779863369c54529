// The editor window on the offscreen platform: its widgets and texts, runs and the
// console, colouring in the editor, the completion popup and full-stage mode.

#include <QAccessible>
#include <QLabel>
#include <QListWidget>
#include <QMessageBox>
#include <QPushButton>
#include <QScrollBar>
#include <QTextBlock>
#include <QTreeWidget>
#include <QWheelEvent>
#include <QWindow>
#include <QtTest>
#include <map>
#include <memory>

#include "CodeEditor.h"
#include "CompletionPopup.h"
#include "Console.h"
#include "LineNumberArea.h"
#include "ProjectPanel.h"
#include "RunController.h"
#include "StageView.h"
#include "VOKEditor.h"
#include "temp_settings.h"
#include "vok.h"

namespace {

// Drives a full VOKEditor window, plus a bare CodeEditor, Console and ProjectPanel, through Qt
// Test. It checks widget texts and accessible names, console lines and their colours after runs,
// and colouring tags and how they move with edits. It also covers the completion popup's keys and
// clicks, coupled scrolling and full-stage mode. Most tests start with open_window, so their
// console checks begin after the construction-time run has ended; runs are awaited through
// runner->running(), bounded by RUN_TIMEOUT_MS. console_colours and tag_runs turn the console and
// the editor tags into lists and strings that QCOMPARE can check.
constexpr int RUN_TIMEOUT_MS = 20000;

// Status lines the console is expected to show: START opens every run, FINISHED and SUCCEEDED
// close a clean one, FAILED closes one whose program did not parse, and STILL_RUNNING answers
// run_code while a run is in progress.
const QString START = QStringLiteral("⏳ 运行中...");
const QString FAILED = QStringLiteral("❌ 运行出错");
const QString FINISHED = QStringLiteral("✓ 程序运行完毕");
const QString SUCCEEDED = QStringLiteral("✅ 运行成功");
const QString STILL_RUNNING = QStringLiteral("⚠️ 程序还在运行中，请稍候");

// The version is converted using its explicit size rather than a terminating null; the title,
// toolbar label and status bar all embed this same string.
QString version() {
    return QString::fromUtf8(vok::VOK_VERSION.data(), static_cast<qsizetype>(vok::VOK_VERSION.size()));
}

// The colour each console line shows in (the colour of its first character).
QList<QColor> console_colours(Console* console) {
    QList<QColor> colours;
    for (QTextBlock block = console->document()->begin(); block.isValid(); block = block.next()) {
        // An empty block has no character whose format could be read, so it gets an invalid
        // QColor; this keeps each list index equal to its block number, e.g. the blank line in
        // {START, "", FINISHED, SUCCEEDED} stays at index 1.
        if (block.text().isEmpty()) {
            colours << QColor();
            continue;
        }
        QTextCursor cursor(block);
        // A cursor reports the format of the character before it, so stepping one character
        // forward makes charFormat() describe the block's first character.
        cursor.movePosition(QTextCursor::NextCharacter);
        colours << cursor.charFormat().foreground().color();
    }
    return colours;
}

std::unique_ptr<VOKEditor> open_window() {
    auto window = std::make_unique<VOKEditor>();
    // The default program runs at once; let it end before a test starts its own runs.
    if (!QTest::qWaitFor([&] { return !window->runner->running(); }, RUN_TIMEOUT_MS)) {
        // A timeout only logs a warning; the window is still returned and the test carries on.
        qWarning("the default program did not finish");
    }
    return window;
}

// Replaces the editor text, starts a run and waits until the runner no longer reports running;
// returns false after RUN_TIMEOUT_MS, which is why callers wrap it in QVERIFY.
bool run_to_end(VOKEditor& window, const QString& program) {
    window.editor->set_program_text(program);
    window.run_code();
    return QTest::qWaitFor([&] { return !window.runner->running(); }, RUN_TIMEOUT_MS);
}

QString accessible_name(QWidget* widget) {
    // Yields an empty string when Qt has no accessible interface for the widget, so the name
    // comparison fails instead of dereferencing null.
    QAccessibleInterface* iface = QAccessible::queryAccessibleInterface(widget);
    return iface != nullptr ? iface->text(QAccessible::Name) : QString();
}

// Every accessible name reachable from the window, as a screen reader walks it.
void collect_accessible_names(QAccessibleInterface* iface, QStringList& names, int depth = 0) {
    // The depth limit of 40 bounds the recursion; names are trimmed, and the expected names are
    // trimmed too, so leading blanks in a widget's name do not matter.
    if (iface == nullptr || depth > 40) {
        return;
    }
    names << iface->text(QAccessible::Name).trimmed();
    for (int i = 0; i < iface->childCount(); ++i) {
        collect_accessible_names(iface->child(i), names, depth + 1);
    }
}

// Returns the first toolbar button whose text equals `text` exactly, or nullptr; if two buttons
// share a text, findChildren order decides.
QPushButton* toolbar_button(VOKEditor& window, const QString& text) {
    for (QPushButton* button : window._toolbar->findChildren<QPushButton*>()) {
        if (button->text() == text) {
            return button;
        }
    }
    return nullptr;
}

void type_into(CodeEditor* editor, const QString& text) {
    QTest::keyClicks(editor, text);
}

// The tags of the whole text as runs of one tag: "2:kw_print[0,5)" for the first five
// characters of line 2.
QString tag_runs(const CodeEditor& editor) {
    // Lines count from 1 and columns from 0, as tag_at expects; untagged stretches form runs too
    // but are not written out.
    QStringList runs;
    const QStringList lines = editor.program_text().split(QLatin1Char('\n'));
    for (int line = 1; line <= lines.size(); ++line) {
        const int length = static_cast<int>(lines[line - 1].size());
        int column = 0;
        while (column < length) {
            const std::optional<Tag> tag = editor.tag_at(line, column);
            int end = column + 1;
            // Optionals are compared, so an untagged gap also forms one run; e.g. kw_print on
            // columns 0..4 and nothing on 5..7 give runs [0,5) and [5,8), and only the first is
            // printed.
            while (end < length && editor.tag_at(line, end) == tag) {
                ++end;
            }
            if (tag) {
                runs << QStringLiteral("%1:%2[%3,%4)")
                            .arg(line)
                            .arg(QString::fromLatin1(tag_info(*tag).name))
                            .arg(column)
                            .arg(end);
            }
            column = end;
        }
    }
    return runs.join(QLatin1Char(' '));
}

// A bare editor holding `program` with one colouring pass done, shown and focused.
std::unique_ptr<CodeEditor> coloured_editor(const QString& program) {
    auto editor = std::make_unique<CodeEditor>();
    editor->set_program_text(program);
    // The colouring pass is run directly, so tests start from tagged text without waiting for a
    // scheduled pass.
    editor->_highlight_code();
    editor->show();
    editor->setFocus();
    return editor;
}

void place_cursor(CodeEditor& editor, int line, int column) {
    // The line is 1-based like tag_at; the column is added to the block's start position with no
    // check that it stays inside that line.
    QTextCursor cursor(editor.document()->findBlockByNumber(line - 1));
    cursor.setPosition(cursor.position() + column);
    editor.setTextCursor(cursor);
}

// The colour of a button's face, away from its text.
QColor face_colour(QPushButton* button) {
    // grab() paints the button in its current state, so hover and pressed looks show up in the
    // sampled pixel.
    return button->grab().toImage().pixelColor(1, 1);
}

}  // namespace

// Qt Test fixture: each private slot is one test, and a slot named X_data supplies the rows for
// slot X; the _settings member is built before the first slot runs and destroyed after the last.
class TestEditorWindow : public QObject {
    Q_OBJECT

private slots:
    void window_title_and_size();
    void toolbar_texts_in_order();
    void widgets_and_names_data();
    void widgets_and_names();
    void accessible_tree_reaches_every_widget();
    void default_program_shown_and_run();
    void missing_initial_file_falls_back_to_default();
    void parse_error_console();
    void still_running_warning();
    void print_colours_data();
    void print_colours();
    void printed_lines_in_console_colours();
    void program_text_is_plain_text();
    void live_output_before_closing_lines();
    void console_is_read_only();
    void empty_editor_gutter_and_status();
    void highlighting_in_the_editor();
    void highlighting_waits_300ms_after_typing();
    void red_line_from_parse();
    void tags_follow_edits_data();
    void tags_follow_edits();
    void tab_and_return_without_popup();
    void tab_keeps_the_selection_data();
    void tab_keeps_the_selection();
    void project_button_faces_data();
    void project_button_faces();
    void popup_opens_under_the_cursor();
    void popup_keys_data();
    void popup_keys();
    void popup_key_call_written_once();
    void popup_click_accepts_clicked_row();
    void popup_closes_on_other_keys();
    void wheel_rule_data();
    void wheel_rule();
    void scrolling_coupled();
    void gutter_lines_level_with_editor_lines();
    void full_stage_mode();
    void escape_in_normal_mode_changes_nothing();
    void closing_ends_event_loop_while_running();

private:
    TempSettings _settings;
};

// Checked without showing the window: the title, the 900x650 size and the window palette are
// already set once construction ends.
void TestEditorWindow::window_title_and_size() {
    auto window = open_window();
    QCOMPARE(window->windowTitle(), QStringLiteral("VOK 编辑器 v%1 — Vivid Open Kit").arg(version()));
    QCOMPARE(window->size(), QSize(900, 650));
    QCOMPARE(window->palette().color(QPalette::Window), QColor("#1e1e1e"));
}

void TestEditorWindow::toolbar_texts_in_order() {
    auto window = open_window();
    window->show();
    // Waiting for exposure lets layouts settle, so the heights and x positions read below are the
    // real ones.
    QVERIFY(QTest::qWaitForWindowExposed(window.get()));
    QCOMPARE(window->_toolbar->height(), 36);

    QStringList labels;
    QList<QLabel*> found = window->_toolbar->findChildren<QLabel*>();
    // Sorting by x checks the on-screen order from left to right, not the order in which the
    // labels were created.
    std::sort(found.begin(), found.end(), [](QLabel* a, QLabel* b) { return a->x() < b->x(); });
    for (QLabel* label : found) {
        labels << label->text();
    }
    QCOMPARE(labels, (QStringList{"VOK", QStringLiteral("v%1 · 生动开放套件").arg(version()), "未命名.ovk"}));

    QList<QPushButton*> buttons = window->_toolbar->findChildren<QPushButton*>();
    // Some buttons sit in rows of their own within the toolbar; place them all in its frame.
    const auto toolbar_x = [&](QPushButton* button) { return button->mapTo(window->_toolbar, QPoint()).x(); };
    std::sort(buttons.begin(), buttons.end(),
              [&](QPushButton* a, QPushButton* b) { return toolbar_x(a) < toolbar_x(b); });
    QStringList texts;
    for (QPushButton* button : buttons) {
        texts << button->text();
        // Every toolbar button must show a pointing-hand cursor and have an accessible name equal
        // to its visible text.
        QCOMPARE(button->cursor().shape(), Qt::PointingHandCursor);
        QCOMPARE(button->accessibleName(), button->text());
    }
    QCOMPARE(texts, (QStringList{"📚 示例", "🎬 一键运行", "▶ 运行", "⏹ 停止", "💾 保存", "📂 打开", "🔄 检查更新", "📜 更新日志"}));
    // The buttons sit at the right end, the last one 2 pixels from the edge.
    QCOMPARE(buttons.back()->geometry().right(), window->width() - 1 - 2);
}

void TestEditorWindow::widgets_and_names_data() {
    QTest::addColumn<QString>("object");
    QTest::addColumn<QString>("name");

    // Each row gives a widget's objectName and the accessible name a screen reader should announce
    // for it.
    QTest::addRow("editor") << "editor"
                            << "代码编辑器";
    QTest::addRow("gutter") << "line_numbers"
                            << "行号";
    QTest::addRow("console") << "output"
                             << "输出";
    QTest::addRow("stage") << "stage"
                           << "舞台";
    QTest::addRow("project tree") << "project_tree"
                                  << "项目";
    QTest::addRow("scrollbar") << "editor_scrollbar"
                               << "代码滚动条";
    QTest::addRow("refresh button") << "refresh_project_button"
                                    << "刷新项目";
    QTest::addRow("folder button") << "choose_project_button"
                                   << "📂 选择项目文件夹";
}

void TestEditorWindow::widgets_and_names() {
    QFETCH(QString, object);
    QFETCH(QString, name);
    auto window = open_window();
    auto* widget = window->findChild<QWidget*>(object);
    // findChild searches recursively by objectName; the object name is printed when it is not
    // found.
    QVERIFY2(widget != nullptr, qPrintable(object));
    QCOMPARE(accessible_name(widget), name);
}

void TestEditorWindow::accessible_tree_reaches_every_widget() {
    auto window = open_window();
    window->show();
    QVERIFY(QTest::qWaitForWindowExposed(window.get()));
    QStringList names;
    // The walk starts at the window's own accessible interface and descends through every child.
    collect_accessible_names(QAccessible::queryAccessibleInterface(window.get()), names);
    // Two expected names carry leading blanks; both sides are trimmed before comparing, so only
    // the visible words have to match.
    for (const char* name : {"代码编辑器", "行号", "输出", "舞台", "项目", "🎬 一键运行", "▶ 运行", "💾 保存",
                             "📂 打开", "🔄 检查更新", "📜 更新日志", "   代码编辑器", "  📋 输出"}) {
        QVERIFY2(names.contains(QString::fromUtf8(name).trimmed()), name);
    }
}

void TestEditorWindow::default_program_shown_and_run() {
    auto window = open_window();
    QCOMPARE(window->editor->program_text(), QString::fromUtf8(DEFAULT_CODE));
    // The default program fills five blocks, so the editor, the gutter and the status bar all
    // report 5.
    QCOMPARE(window->editor->document()->blockCount(), 5);
    QCOMPARE(window->line_numbers->toPlainText(), QStringLiteral("1\n2\n3\n4\n5\n"));
    QCOMPARE(window->status_bar->text(), QStringLiteral("VOK v%1  |  行数: 5").arg(version()));
    QCOMPARE(window->file_label->text(), QStringLiteral("未命名.ovk"));

    // The console holds exactly one run of the default program. It only declares a button
    // (its print waits for a click), so the run prints nothing and succeeds.
    QCOMPARE(window->output->lines(), (QStringList{START, "", FINISHED, SUCCEEDED}));
    // Index 1 is the blank separator line and has no colour, so only the status lines at 0, 2 and
    // 3 are checked.
    const QList<QColor> colours = console_colours(window->output);
    QCOMPARE(colours[0], QColor("#888888"));
    QCOMPARE(colours[2], QColor("#6a9955"));
    QCOMPARE(colours[3], QColor("#6a9955"));
}

void TestEditorWindow::missing_initial_file_falls_back_to_default() {
    QString box_title;
    QString box_text;
    // The error box is modal; read it and close it from the event loop it runs.
    QTimer::singleShot(200, [&] {
        // If no modal box is open after 200 ms, nothing is read, and the title and text
        // comparisons below fail.
        if (auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget())) {
            box_title = box->windowTitle();
            box_text = box->text();
            box->accept();
        }
    });
    const QString path = QStringLiteral("/nonexistent/程序.ovk");
    // Constructed with a path that cannot exist: the window must show the box, load DEFAULT_CODE
    // and still start the default run.
    VOKEditor window(path);
    QVERIFY(QTest::qWaitFor([&] { return !window.runner->running(); }, RUN_TIMEOUT_MS));
    QCOMPARE(box_title, QStringLiteral("无法打开文件"));
    QCOMPARE(box_text, QStringLiteral("找不到该文件：\n") + path);
    QCOMPARE(window.editor->program_text(), QString::fromUtf8(DEFAULT_CODE));
    QCOMPARE(window.output->lines().front(), START);
}

void TestEditorWindow::parse_error_console() {
    auto window = open_window();
    const QString program = QStringLiteral("print(\"no entry line\")");
    QVERIFY(run_to_end(*window, program));
    const QStringList expected{
        START, QStringLiteral("[第 1 行] Genesis not found. 找不到创世纪（起源）。 第 1 行必须写 /being/ 作为程序入口"),
        FAILED};
    QCOMPARE(window->output->lines(), expected);
    const QList<QColor> colours = console_colours(window->output);
    QCOMPARE(colours[1], QColor("#f44747"));
    QCOMPARE(colours[2], QColor("#f44747"));
    // A program that fails to parse puts no items on the stage.
    QCOMPARE(window->stage->scene()->items().size(), 0);
}

void TestEditorWindow::still_running_warning() {
    auto window = open_window();
    // Counting run_started proves that the second run_code call below started no second run.
    QSignalSpy started(window->runner, &RunController::run_started);
    window->editor->set_program_text(QStringLiteral("/being/\nprint(\"a\")"));
    window->run_code();
    // The run is still in progress right after run_code returns, which is the state the second
    // call needs.
    QVERIFY(window->runner->running());
    window->run_code();
    QCOMPARE(started.count(), 1);
    QCOMPARE(window->output->lines(), (QStringList{START, STILL_RUNNING}));
    // The warning line uses the same grey as START in the default-program test.
    QCOMPARE(console_colours(window->output)[1], QColor("#888888"));
    QVERIFY(QTest::qWaitFor([&] { return !window->runner->running(); }, RUN_TIMEOUT_MS));
    // The warning stays; the run's own lines follow it.
    QCOMPARE(window->output->lines(), (QStringList{START, STILL_RUNNING, "a", "", FINISHED, SUCCEEDED}));
}

void TestEditorWindow::print_colours_data() {
    QTest::addColumn<int>("colour");  // -1: no colour
    QTest::addColumn<QString>("shown");

    QTest::addRow("none") << -1 << "#d4d4d4";
    QTest::addRow("0") << 0 << "#d4d4d4";
    // Codes 30 and 37 show the same colour; 0, 29, 38 and no code at all fall back to the plain
    // text colour.
    QTest::addRow("30") << 30 << "#c0c0c0";
    QTest::addRow("31") << 31 << "#f44747";
    QTest::addRow("32") << 32 << "#6a9955";
    QTest::addRow("33") << 33 << "#dcdcaa";
    QTest::addRow("34") << 34 << "#569cd6";
    QTest::addRow("35") << 35 << "#c586c0";
    QTest::addRow("36") << 36 << "#4ec9b0";
    QTest::addRow("37") << 37 << "#c0c0c0";
    QTest::addRow("38 has no tag") << 38 << "#d4d4d4";
    QTest::addRow("29 has no tag") << 29 << "#d4d4d4";
}

void TestEditorWindow::print_colours() {
    QFETCH(int, colour);
    QFETCH(QString, shown);
    Console console;
    // A negative row value becomes std::nullopt, the no-colour case; every other value is passed
    // on as the code.
    console._append_output(QStringLiteral("text"), colour < 0 ? std::nullopt : std::optional<int>(colour));
    QCOMPARE(console.lines(), QStringList{"text"});
    QCOMPARE(console_colours(&console).front(), QColor(shown));
}

void TestEditorWindow::printed_lines_in_console_colours() {
    auto window = open_window();
    // A c=31 or c=36 after a print sets that line's colour; the middle print has none and shows in
    // the plain colour.
    QVERIFY(run_to_end(*window, QStringLiteral("/being/\nprint(\"red\")c=31\nprint(\"plain\")\nprint(\"cyan\")c=36")));
    QCOMPARE(window->output->lines(), (QStringList{START, "red", "plain", "cyan", "", FINISHED, SUCCEEDED}));
    const QList<QColor> colours = console_colours(window->output);
    QCOMPARE(colours[1], QColor("#f44747"));
    QCOMPARE(colours[2], QColor("#d4d4d4"));
    QCOMPARE(colours[3], QColor("#4ec9b0"));
    // Indices 5 and 6 are FINISHED and SUCCEEDED; the blank line sits between them and "cyan" at
    // index 4.
    QCOMPARE(colours[5], QColor("#6a9955"));
    QCOMPARE(colours[6], QColor("#6a9955"));
}

void TestEditorWindow::program_text_is_plain_text() {
    auto window = open_window();
    // The markup and the entity must come back verbatim, so the console shows printed text as is
    // rather than as rich text.
    QVERIFY(run_to_end(*window, QStringLiteral("/being/\nprint(\"<b>x</b> &amp;\")")));
    QCOMPARE(window->output->lines()[1], QStringLiteral("<b>x</b> &amp;"));
}

void TestEditorWindow::live_output_before_closing_lines() {
    auto window = open_window();
    // line_printed carries a flag as its second argument; every emitted line must have it set to
    // true.
    QSignalSpy printed(window->runner, &RunController::line_printed);
    QVERIFY(run_to_end(*window, QStringLiteral("/being/\nprint(\"one\")\nprint(\"two\")\nprint(\"three\")")));
    QCOMPARE(printed.count(), 3);
    for (const QList<QVariant>& line : printed) {
        QVERIFY2(line.at(1).toBool(), "a printed line arrived after its run had ended");
    }
    QCOMPARE(window->output->lines(), (QStringList{START, "one", "two", "three", "", FINISHED, SUCCEEDED}));
    // The console is scrolled to its end.
    QCOMPARE(window->output->verticalScrollBar()->value(), window->output->verticalScrollBar()->maximum());
}

void TestEditorWindow::console_is_read_only() {
    auto window = open_window();
    window->show();
    QVERIFY(QTest::qWaitForWindowExposed(window.get()));
    const QStringList before = window->output->lines();
    // Keys typed into the focused console must leave its lines unchanged.
    QVERIFY(window->output->isReadOnly());
    window->output->setFocus();
    QTest::keyClicks(window->output, QStringLiteral("typed"));
    QCOMPARE(window->output->lines(), before);
}

void TestEditorWindow::empty_editor_gutter_and_status() {
    auto window = open_window();
    // Empty text still has one block, so the gutter shows "1" and the status bar one line;
    // update_line_numbers is called directly so the gutter reflects the new text before the
    // checks.
    window->editor->set_program_text(QString());
    window->editor->update_line_numbers();
    QCOMPARE(window->line_numbers->toPlainText(), QStringLiteral("1\n"));
    QCOMPARE(window->status_bar->text(), QStringLiteral("VOK v%1  |  行数: 1").arg(version()));
    window->editor->_highlight_code();
    QVERIFY(!window->editor->tag_at(1, 0).has_value());
}

void TestEditorWindow::highlighting_in_the_editor() {
    auto window = open_window();
    window->editor->set_program_text(QStringLiteral(
        "/being/\nprint(str A)\nprint(\"str\")\n    /bot/A/txt/\"A\"/x=0/y=0\n/def/(A)#\n/sm/A/x=0/y=0"));
    window->editor->_highlight_code();
    // A probe with a nullptr tag requires the character to have no tag at all.
    struct Probe {
        int line;
        int column;
        const char* tag;  // nullptr: no tag
    };
    const Probe probes[] = {
        {1, 0, "kw_entry"}, {1, 6, "kw_entry"}, {2, 0, "kw_print"}, {2, 4, "kw_print"}, {2, 5, nullptr},
        {2, 6, "kw_str"},   {2, 8, "kw_str"},   {2, 9, nullptr},    {3, 0, "kw_print"}, {3, 7, nullptr},
        {4, 3, nullptr},    {4, 4, "kw_bot"},   {4, 8, "kw_bot"},   {4, 9, nullptr},    {5, 5, "kw_def"},
        {5, 6, nullptr},    {6, 4, "kw_move"},  {6, 5, nullptr},
    };
    for (const Probe& probe : probes) {
        const std::optional<Tag> tag = window->editor->tag_at(probe.line, probe.column);
        const QString actual = tag ? QString::fromLatin1(tag_info(*tag).name) : QStringLiteral("none");
        const QString expected = probe.tag != nullptr ? QString::fromLatin1(probe.tag) : QStringLiteral("none");
        QVERIFY2(actual == expected, qPrintable(QStringLiteral("line %1 column %2: %3, expected %4")
                                                    .arg(probe.line)
                                                    .arg(probe.column)
                                                    .arg(actual, expected)));
    }
    // Undo is not burdened by colouring: the text change is the only undo step.
    QVERIFY(!window->editor->document()->isUndoAvailable());
}

void TestEditorWindow::highlighting_waits_300ms_after_typing() {
    auto window = open_window();
    window->show();
    QVERIFY(QTest::qWaitForWindowExposed(window.get()));
    window->editor->set_program_text(QString());
    window->editor->setFocus();
    // Typing only schedules a pass: straight after the keys the pass is pending and "wait" has no
    // tag yet.
    type_into(window->editor, QStringLiteral("wait"));
    QVERIFY(window->editor->highlight_pending());
    QVERIFY(!window->editor->tag_at(1, 0).has_value());
    // QTRY polls for up to 2 s until the delayed pass has run; after that the word carries
    // kw_wait.
    QTRY_VERIFY_WITH_TIMEOUT(!window->editor->highlight_pending(), 2000);
    QCOMPARE(window->editor->tag_at(1, 0), std::optional<Tag>(Tag::kw_wait));
    QCOMPARE(window->status_bar->text(), QStringLiteral("VOK v%1  |  行数: 1").arg(version()));
}

void TestEditorWindow::red_line_from_parse() {
    auto window = open_window();
    const QString program = QStringLiteral("/being/\nthis is no statement\n/bot/A/txt/\"A\"/zz=1/x=0/y=0");
    window->editor->set_program_text(program);
    window->editor->_highlight_code();
    // Only lines the parser calls unrecognisable are red, end to end: the button with the
    // unknown attribute zz is; the line no statement form matches is not, and the entry
    // line keeps its colour.
    QCOMPARE(tag_runs(*window->editor), QStringLiteral("1:kw_entry[0,7) 3:kw_err[0,27)"));
}

void TestEditorWindow::tags_follow_edits_data() {
    QTest::addColumn<QString>("program");
    QTest::addColumn<int>("line");
    QTest::addColumn<int>("column");
    // Each step types its text, or presses Return, Backspace or Delete, or undoes.
    QTest::addColumn<QStringList>("steps");
    QTest::addColumn<QString>("tags");

    // print is tagged on columns 0..4; an x typed at column 0 shifts the run to [1,6), while one
    // typed at column 2 splits it into [0,2) and [3,6) around the untagged x.
    QTest::addRow("typed before a keyword") << "print(\"a\")" << 1 << 0 << QStringList{"x"} << "1:kw_print[1,6)";
    QTest::addRow("typed inside a keyword") << "print(\"a\")" << 1 << 2 << QStringList{"x"}
                                            << "1:kw_print[0,2) 1:kw_print[3,6)";
    // Characters typed at column 5, just after the tagged run, stay untagged.
    QTest::addRow("typed after a keyword") << "print(\"a\")" << 1 << 5 << QStringList{"xy"} << "1:kw_print[0,5)";
    QTest::addRow("Return splits a coloured line") << "/being/\nprint(str A)" << 2 << 6 << QStringList{"Return"}
                                                   << "1:kw_entry[0,7) 2:kw_print[0,5) 3:kw_str[0,3)";
    QTest::addRow("Return before a line moves its tags down")
        << "/being/\nwait(1)" << 2 << 0 << QStringList{"Return"} << "1:kw_entry[0,7) 3:kw_wait[0,4)";
    QTest::addRow("Backspace joins two coloured lines")
        << "/being/\nwait(1)" << 2 << 0 << QStringList{"Backspace"} << "1:kw_entry[0,7) 1:kw_wait[7,11)";
    // Two Deletes at the start of "import move" remove two tagged characters, so the import run
    // shrinks from six characters to [0,4).
    QTest::addRow("deleted characters take their tag along")
        << "/being/\nimport move" << 2 << 0 << QStringList{"Delete", "Delete"} << "1:kw_entry[0,7) 2:kw_import[0,4)";
    // "ab" shifts print's tag to [2,7); undo then removes only the line break, so one line
    // "abprint(1)" remains with the tag still at [2,7).
    QTest::addRow("undo of a line break joins the line back")
        << "/being/\nprint(1)" << 2 << 0 << QStringList{"ab", "Return", "undo"} << "1:kw_entry[0,7) 2:kw_print[2,7)";
}

void TestEditorWindow::tags_follow_edits() {
    QFETCH(QString, program);
    QFETCH(int, line);
    QFETCH(int, column);
    QFETCH(QStringList, steps);
    QFETCH(QString, tags);
    auto editor = coloured_editor(program);
    QVERIFY(QTest::qWaitForWindowExposed(editor.get()));
    place_cursor(*editor, line, column);
    // A step naming a key is sent as that key, "undo" calls undo(), and anything else is typed
    // character by character.
    const std::map<QString, Qt::Key> keys{
        {"Return", Qt::Key_Return}, {"Backspace", Qt::Key_Backspace}, {"Delete", Qt::Key_Delete}};
    for (const QString& step : steps) {
        if (step == QStringLiteral("undo")) {
            editor->undo();
        } else if (keys.count(step) != 0) {
            QTest::keyClick(editor.get(), keys.at(step));
        } else {
            QTest::keyClicks(editor.get(), step);
        }
    }
    // Between passes the tags stay on the characters they were given.
    QVERIFY(editor->highlight_pending());
    QCOMPARE(tag_runs(*editor), tags);
}

void TestEditorWindow::tab_and_return_without_popup() {
    auto window = open_window();
    window->show();
    QVERIFY(QTest::qWaitForWindowExposed(window.get()));
    CodeEditor* editor = window->editor;
    editor->set_program_text(QString());
    editor->setFocus();
    // Without a popup, Tab inserts four spaces, and Return and Shift+Return each insert a plain
    // line break without copying the indentation.
    QTest::keyClick(editor, Qt::Key_Tab);
    QCOMPARE(editor->program_text(), QStringLiteral("    "));
    QTest::keyClick(editor, Qt::Key_Return);
    QCOMPARE(editor->program_text(), QStringLiteral("    \n"));
    QTest::keyClick(editor, Qt::Key_Return, Qt::ShiftModifier);
    QCOMPARE(editor->program_text(), QStringLiteral("    \n\n"));
    QCOMPARE(editor->document()->blockCount(), 3);
    QCOMPARE(window->line_numbers->toPlainText(), QStringLiteral("1\n2\n3\n"));
    // Up moves the insertion point when no popup is shown.
    QTest::keyClick(editor, Qt::Key_Up);
    QCOMPARE(editor->textCursor().blockNumber(), 1);
    QVERIFY(!editor->suggest_shown());
}

void TestEditorWindow::tab_keeps_the_selection_data() {
    QTest::addColumn<int>("anchor");
    QTest::addColumn<int>("position");
    QTest::addColumn<QString>("text");

    // Positions count across the whole document, where "abc def\nghi" has its line break at 7.
    // Four blanks go in at the cursor position and the selected text stays: after the existing
    // space at 4, after "abc" at 3, at 0 for a backward selection, and after "g" at 9.
    QTest::addRow("no selection") << 4 << 4 << "abc     def\nghi";
    QTest::addRow("selected forwards") << 0 << 3 << "abc     def\nghi";
    QTest::addRow("selected backwards") << 3 << 0 << "    abc def\nghi";
    QTest::addRow("selection across lines") << 2 << 9 << "abc def\ng    hi";
}

void TestEditorWindow::tab_keeps_the_selection() {
    QFETCH(int, anchor);
    QFETCH(int, position);
    QFETCH(QString, text);
    CodeEditor editor;
    editor.set_program_text(QStringLiteral("abc def\nghi"));
    editor.show();
    editor.setFocus();
    QTextCursor cursor(editor.document());
    cursor.setPosition(anchor);
    cursor.setPosition(position, QTextCursor::KeepAnchor);
    editor.setTextCursor(cursor);
    QTest::keyClick(&editor, Qt::Key_Tab);
    // Four blanks at the insertion point, which ends after them; nothing selected is lost.
    QCOMPARE(editor.program_text(), text);
    // The cursor ends after the inserted blanks, so it sits at position + 4 whatever the anchor
    // was.
    QCOMPARE(editor.textCursor().position(), position + 4);
}

void TestEditorWindow::project_button_faces_data() {
    QTest::addColumn<QString>("object");
    QTest::addColumn<QString>("rest");
    QTest::addColumn<QString>("hovered");
    QTest::addColumn<QString>("pressed");

    // Only the standard look changes under the pointer.
    QTest::addRow("refresh") << "refresh_project_button" << "#252526" << "#252526" << "#4e4e4e";
    QTest::addRow("choose folder") << "choose_project_button" << "#3c3c3c" << "#4e4e4e" << "#4e4e4e";
}

void TestEditorWindow::project_button_faces() {
    QFETCH(QString, object);
    QFETCH(QString, rest);
    QFETCH(QString, hovered);
    QFETCH(QString, pressed);
    ProjectPanel panel;
    panel.show();
    QVERIFY(QTest::qWaitForWindowExposed(&panel));
    auto* button = panel.findChild<QPushButton*>(object);
    QVERIFY(button != nullptr);
    // Sampled at rest, then after the pointer moves in, then with setDown(true) holding the
    // pressed look without any release.
    QCOMPARE(face_colour(button), QColor(rest));
    QTest::mouseMove(button);
    QTRY_VERIFY(button->underMouse());
    QCOMPARE(face_colour(button), QColor(hovered));
    button->setDown(true);
    QCOMPARE(face_colour(button), QColor(pressed));
}

void TestEditorWindow::popup_opens_under_the_cursor() {
    auto window = open_window();
    window->show();
    window->activateWindow();
    // Activation is awaited, not just exposure, because the test checks at the end which widget
    // holds the focus.
    QVERIFY(QTest::qWaitForWindowActive(window.get()));
    CodeEditor* editor = window->editor;
    editor->set_program_text(QStringLiteral("/being/\n"));
    editor->moveCursor(QTextCursor::End);
    editor->setFocus();
    type_into(editor, QStringLiteral("/b"));
    // Right after typing, the popup is only scheduled; QTRY waits up to 2 s for it to appear.
    QVERIFY(editor->suggest_pending());
    QTRY_VERIFY_WITH_TIMEOUT(editor->suggest_shown(), 2000);
    QCOMPARE(editor->suggest_prefix(), QStringLiteral("/b"));
    CompletionPopup* popup = editor->suggest_popup();
    QCOMPARE(popup->row_count(), 2);
    QCOMPARE(popup->current_row(), 0);
    QCOMPARE(popup->list()->item(0)->text(), QStringLiteral("/being/    · 程序入口"));
    QCOMPARE(popup->list()->item(1)->text(), QStringLiteral("/bot/A/txt/\"A\"/x=0/y=0    · 按钮"));
    const QRect caret = editor->cursorRect();
    // The popup's top-left sits 2 pixels below the caret rectangle, mapped to global coordinates
    // because the popup is its own top-level window.
    QCOMPARE(popup->pos(), editor->viewport()->mapToGlobal(QPoint(caret.left(), caret.top() + caret.height() + 2)));
    QVERIFY(popup->isWindow());
    QVERIFY(popup->windowFlags() & Qt::FramelessWindowHint);
    QVERIFY(popup->windowFlags() & Qt::WindowDoesNotAcceptFocus);
    QCOMPARE(popup->list()->focusPolicy(), Qt::NoFocus);
    // The editor keeps the keyboard.
    QCOMPARE(QApplication::focusWidget(), editor);
}

void TestEditorWindow::popup_keys_data() {
    // Each row types a prefix into an empty editor, waits for the popup and presses the keys. It
    // then checks the final text, whether the popup is still shown, and that the cursor ends at
    // the end of the text.
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QList<int>>("keys");
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("shown");

    using K = QList<int>;
    QTest::addRow("Return accepts the first row") << "/b" << K{Qt::Key_Return} << "/being/" << false;
    QTest::addRow("Tab accepts") << "/b" << K{Qt::Key_Tab} << "/being/" << false;
    QTest::addRow("Down then Return") << "/b" << K{Qt::Key_Down, Qt::Key_Return} << "/bot/A/txt/\"A\"/x=0/y=0" << false;
    QTest::addRow("Down twice then Return takes the third row")
        << "i" << K{Qt::Key_Down, Qt::Key_Down, Qt::Key_Return} << "if A:" << false;
    // "/b" offers two rows, so a third Down stays on the second row and Return accepts it.
    QTest::addRow("Down stops on the last row")
        << "/b" << K{Qt::Key_Down, Qt::Key_Down, Qt::Key_Down, Qt::Key_Return} << "/bot/A/txt/\"A\"/x=0/y=0" << false;
    QTest::addRow("Up on the first row changes nothing") << "/b" << K{Qt::Key_Up, Qt::Key_Return} << "/being/" << false;
    QTest::addRow("Escape closes") << "/b" << K{Qt::Key_Escape} << "/b" << false;
    QTest::addRow("arrows keep it open") << "/b" << K{Qt::Key_Down, Qt::Key_Up} << "/b" << true;
    // Both cases of the letter offer the same template, /L/A/L/.
    QTest::addRow("upper-case L") << "/L" << K{Qt::Key_Return} << "/L/A/L/" << false;
    QTest::addRow("lower-case l") << "/l" << K{Qt::Key_Return} << "/L/A/L/" << false;
    // Tab also accepts when the typed word differs from its template only by the trailing colon.
    QTest::addRow("else offers else:") << "else" << K{Qt::Key_Tab} << "else:" << false;
}

void TestEditorWindow::popup_keys() {
    QFETCH(QString, typed);
    QFETCH(QList<int>, keys);
    QFETCH(QString, text);
    QFETCH(bool, shown);

    auto window = open_window();
    window->show();
    QVERIFY(QTest::qWaitForWindowExposed(window.get()));
    CodeEditor* editor = window->editor;
    editor->set_program_text(QString());
    editor->setFocus();
    type_into(editor, typed);
    QTRY_VERIFY_WITH_TIMEOUT(editor->suggest_shown(), 2000);
    for (int key : keys) {
        // Each int is cast back to Qt::Key and sent to the editor, which handles the popup keys
        // itself because the popup never takes focus.
        QTest::keyClick(editor, static_cast<Qt::Key>(key));
    }
    QCOMPARE(editor->program_text(), text);
    QCOMPARE(editor->suggest_shown(), shown);
    // The cursor must end after the accepted text, e.g. at 7 for /being/.
    QCOMPARE(editor->textCursor().position(), static_cast<int>(text.size()));
}

void TestEditorWindow::popup_key_call_written_once() {
    auto window = open_window();
    window->show();
    QVERIFY(QTest::qWaitForWindowExposed(window.get()));
    CodeEditor* editor = window->editor;
    editor->set_program_text(QString());
    editor->setFocus();
    // Accepting replaces only "key(U", so "if " stays in front of the inserted key(Up).
    type_into(editor, QStringLiteral("if key(U"));
    QTRY_VERIFY_WITH_TIMEOUT(editor->suggest_shown(), 2000);
    QCOMPARE(editor->suggest_popup()->row_count(), 1);
    QCOMPARE(editor->suggest_popup()->list()->item(0)->text(), QStringLiteral("key(Up)    · 按键 Up"));
    QTest::keyClick(editor, Qt::Key_Return);
    QCOMPARE(editor->program_text(), QStringLiteral("if key(Up)"));
    // Accepting colours the text at once.
    QCOMPARE(editor->tag_at(1, 0), std::optional<Tag>(Tag::kw_ctrl));
}

void TestEditorWindow::popup_click_accepts_clicked_row() {
    auto window = open_window();
    window->show();
    QVERIFY(QTest::qWaitForWindowExposed(window.get()));
    CodeEditor* editor = window->editor;
    editor->set_program_text(QString());
    editor->setFocus();
    type_into(editor, QStringLiteral("i"));
    QTRY_VERIFY_WITH_TIMEOUT(editor->suggest_shown(), 2000);
    QListWidget* list = editor->suggest_popup()->list();
    // visualItemRect is in the list viewport's coordinates, which is where the click is sent.
    const QRect third = list->visualItemRect(list->item(2));
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, third.center());
    QCOMPARE(editor->program_text(), QStringLiteral("if A:"));
    QVERIFY(!editor->suggest_shown());

    // A click into the editor closes the popup.
    QTest::keyClick(editor, Qt::Key_Return);
    // After the Return the cursor is on a fresh line, so "/b" opens a new popup there.
    type_into(editor, QStringLiteral("/b"));
    QTRY_VERIFY_WITH_TIMEOUT(editor->suggest_shown(), 2000);
    QTest::mouseClick(editor->viewport(), Qt::LeftButton, {}, QPoint(5, 5));
    QVERIFY(!editor->suggest_shown());
}

void TestEditorWindow::popup_closes_on_other_keys() {
    auto window = open_window();
    window->show();
    QVERIFY(QTest::qWaitForWindowExposed(window.get()));
    CodeEditor* editor = window->editor;
    editor->set_program_text(QString());
    editor->setFocus();
    type_into(editor, QStringLiteral("pr"));
    QTRY_VERIFY_WITH_TIMEOUT(editor->suggest_shown(), 2000);
    // Space is not a popup key: it closes the popup, clears the suggestions and is typed as text.
    QTest::keyClick(editor, Qt::Key_Space);
    QVERIFY(!editor->suggest_shown());
    QVERIFY(editor->suggest_items().empty());
    QCOMPARE(editor->program_text(), QStringLiteral("pr "));
    // Typing a template out in full offers nothing.
    type_into(editor, QStringLiteral("/being/"));
    // 300 ms gives a delayed popup time to open before the check that none did.
    QTest::qWait(300);
    QVERIFY(!editor->suggest_shown());
}

void TestEditorWindow::wheel_rule_data() {
    QTest::addColumn<int>("delta");
    QTest::addColumn<int>("lines");
    // Deltas are in eighths of a degree, 120 per notch; each whole notch moves one line and a
    // partial notch is dropped, so -180 gives 1 and 60 gives 0, while positive deltas scroll up.
    QTest::addRow("half a notch does nothing") << 60 << 0;
    QTest::addRow("one notch down") << -120 << 1;
    QTest::addRow("two notches down") << -240 << 2;
    QTest::addRow("one and a half notches down") << -180 << 1;
    QTest::addRow("one notch up") << 120 << -1;
}

void TestEditorWindow::wheel_rule() {
    QFETCH(int, delta);
    QFETCH(int, lines);
    auto window = open_window();
    window->show();
    QVERIFY(QTest::qWaitForWindowExposed(window.get()));
    QStringList many;
    // 200 lines make the editor scrollable, so value 10 plus or minus a couple of lines stays
    // within range.
    for (int i = 1; i <= 200; ++i) {
        many << QStringLiteral("print(\"%1\")").arg(i);
    }
    window->editor->set_program_text(many.join('\n'));
    window->editor->update_line_numbers();
    QScrollBar* own = window->editor->verticalScrollBar();
    own->setValue(10);
    const QPoint centre = window->editor->viewport()->rect().center();
    // A synthetic event with only an angle delta: no pixel delta, no buttons or modifiers, no
    // scroll phase and not inverted, sent straight to the viewport.
    QWheelEvent wheel(centre, window->editor->viewport()->mapToGlobal(centre), QPoint(), QPoint(0, delta), Qt::NoButton,
                      Qt::NoModifier, Qt::NoScrollPhase, false);
    QApplication::sendEvent(window->editor->viewport(), &wheel);
    // Afterwards all three bars must agree: the editor's own, the gutter's and the outside one.
    QCOMPARE(own->value(), 10 + lines);
    QCOMPARE(window->line_numbers->verticalScrollBar()->value(), 10 + lines);
    QCOMPARE(window->editor_scrollbar->value(), 10 + lines);
}

void TestEditorWindow::scrolling_coupled() {
    auto window = open_window();
    window->show();
    QVERIFY(QTest::qWaitForWindowExposed(window.get()));
    QStringList many;
    for (int i = 1; i <= 300; ++i) {
        many << QStringLiteral("print(\"%1\")").arg(i);
    }
    window->editor->set_program_text(many.join('\n'));
    window->editor->update_line_numbers();
    // The outside bar's range follows the editor's; with 300 lines it is larger than 200.
    QCOMPARE(window->editor_scrollbar->maximum(), window->editor->verticalScrollBar()->maximum());
    QVERIFY(window->editor_scrollbar->maximum() > 200);

    // The outside scrollbar moves the editor and the gutter.
    window->editor_scrollbar->setValue(42);
    QCOMPARE(window->editor->verticalScrollBar()->value(), 42);
    QCOMPARE(window->line_numbers->verticalScrollBar()->value(), 42);
    // The top visible editor block is 42, counted from 0, and the gutter's top line reads "43",
    // the 1-based number of that same line.
    QCOMPARE(window->editor->cursorForPosition(QPoint(2, 2)).blockNumber(), 42);
    QCOMPARE(window->line_numbers->cursorForPosition(QPoint(2, 2)).block().text(), QStringLiteral("43"));

    // The editor's own view moving (the cursor going down) moves the others.
    QTextCursor cursor = window->editor->textCursor();
    cursor.movePosition(QTextCursor::End);
    window->editor->setTextCursor(cursor);
    window->editor->ensureCursorVisible();
    const int bottom = window->editor->verticalScrollBar()->value();
    QVERIFY(bottom > 42);
    QCOMPARE(window->editor_scrollbar->value(), bottom);
    QCOMPARE(window->line_numbers->verticalScrollBar()->value(), bottom);

    // Scrolling the gutter itself cannot run past the editor.
    window->line_numbers->verticalScrollBar()->setValue(window->line_numbers->verticalScrollBar()->maximum());
    QCOMPARE(window->line_numbers->verticalScrollBar()->value(), window->editor->verticalScrollBar()->value());

    // Typing a line end keeps the gutter in step with the line count.
    window->editor->setFocus();
    QTest::keyClick(window->editor, Qt::Key_Return);
    // Return at the end makes 301 lines, yet the gutter has 302 blocks, because every number ends
    // with a line break and leaves an empty last block.
    QCOMPARE(window->line_numbers->document()->blockCount(), 302);
    QCOMPARE(window->status_bar->text(), QStringLiteral("VOK v%1  |  行数: 301").arg(version()));
}

void TestEditorWindow::gutter_lines_level_with_editor_lines() {
    auto window = open_window();
    window->show();
    QVERIFY(QTest::qWaitForWindowExposed(window.get()));
    // An emoji line and an ASCII-only line are appended so that lines in different scripts are
    // compared too.
    window->editor->set_program_text(QString::fromUtf8(DEFAULT_CODE) +
                                     QStringLiteral("\nprint(\"😀 表情\")\nprint(\"ascii only\")"));
    window->editor->update_line_numbers();
    QTextBlock gutter_line = window->line_numbers->document()->begin();
    for (QTextBlock line = window->editor->document()->begin(); line.isValid(); line = line.next()) {
        // Each editor line's top is compared with the gutter line at the same index, both in their
        // own viewport coordinates.
        const int editor_top = window->editor->cursorRect(QTextCursor(line)).top();
        const int gutter_top = window->line_numbers->cursorRect(QTextCursor(gutter_line)).top();
        QVERIFY2(editor_top == gutter_top, qPrintable(QStringLiteral("line %1: editor %2, gutter %3")
                                                          .arg(line.blockNumber() + 1)
                                                          .arg(editor_top)
                                                          .arg(gutter_top)));
        gutter_line = gutter_line.next();
    }
}

void TestEditorWindow::full_stage_mode() {
    auto window = open_window();
    window->show();
    QVERIFY(QTest::qWaitForWindowExposed(window.get()));
    QSignalSpy started(window->runner, &RunController::run_started);
    // These geometries from before the mode is entered are compared again after it is left.
    const QRect stage_before = window->_right_frame->geometry();
    const QRect window_before = window->geometry();

    QPushButton* quick = toolbar_button(*window, QStringLiteral("🎬 一键运行"));
    QVERIFY(quick != nullptr);
    // The click enters full-stage mode, but the run follows on a timer, so no run has started when
    // the checks below are made.
    QTest::mouseClick(quick, Qt::LeftButton);
    QVERIFY(window->fullscreen());
    // The toolbar is gone, so the second press has no button to land on; call it as the
    // button would.
    window->quick_run();
    QVERIFY(window->fullscreen());
    QCOMPARE(started.count(), 0);
    // The repeated press must not add a second exit button.
    QCOMPARE(window->findChildren<QPushButton*>(QStringLiteral("fs_exit")).size(), 1);

    QVERIFY(window->_fs_exit != nullptr);
    QCOMPARE(window->_fs_exit->text(), QStringLiteral("✖ 退出 (Esc)"));
    QCOMPARE(window->_fs_exit->pos(), QPoint(10, 10));
    QVERIFY(window->_fs_exit->isVisible());
    QVERIFY(!window->_toolbar->isVisible());
    QVERIFY(!window->_left_frame->isVisible());
    QVERIFY(!window->_project_frame->isVisible());
    QVERIFY(!window->status_bar->isVisible());
    // The stage frame comes to fill the whole window rect, while the window itself keeps its
    // geometry.
    QTRY_COMPARE(window->_right_frame->geometry(), window->rect());
    QCOMPARE(window->geometry(), window_before);

    // One run, 100 ms later.
    QTRY_COMPARE_WITH_TIMEOUT(started.count(), 1, 2000);
    QVERIFY(QTest::qWaitFor([&] { return !window->runner->running(); }, RUN_TIMEOUT_MS));
    // The extra 200 ms confirms that the repeated press queued no second run.
    QTest::qWait(200);
    QCOMPARE(started.count(), 1);

    // Escape anywhere in the window leaves full-stage mode.
    QTest::keyClick(window->windowHandle(), Qt::Key_Escape);
    QVERIFY(!window->fullscreen());
    // Leaving the mode resets _fs_exit to nullptr.
    QVERIFY(window->_fs_exit == nullptr);
    QTRY_COMPARE(window->_right_frame->geometry(), stage_before);
    QCOMPARE(window->_toolbar->geometry().top(), 0);
    QCOMPARE(window->_main_frame->geometry().top(), window->_toolbar->geometry().bottom() + 1);
    QCOMPARE(window->status_bar->geometry().bottom(), window->height() - 1);
    // In normal layout the project panel, editor frame and stage frame run left to right, with the
    // project panel 200 pixels wide and the editor and stage frames of equal width.
    QVERIFY(window->_project_frame->geometry().right() < window->_left_frame->geometry().left());
    QVERIFY(window->_left_frame->geometry().right() < window->_right_frame->geometry().left());
    QCOMPARE(window->_project_frame->width(), 200);
    QCOMPARE(window->_left_frame->width(), window->_right_frame->width());

    // The exit button works the same way.
    QTest::mouseClick(quick, Qt::LeftButton);
    QVERIFY(window->fullscreen());
    QTest::mouseClick(window->_fs_exit, Qt::LeftButton);
    QVERIFY(!window->fullscreen());
    // Entering again started a second run; waiting until it ends and the count reaches 2 keeps
    // that run from outliving the test.
    QVERIFY(QTest::qWaitFor([&] { return !window->runner->running() && started.count() == 2; }, RUN_TIMEOUT_MS));
}

void TestEditorWindow::escape_in_normal_mode_changes_nothing() {
    auto window = open_window();
    window->show();
    QVERIFY(QTest::qWaitForWindowExposed(window.get()));
    const QRect toolbar = window->_toolbar->geometry();
    const QRect stage = window->_right_frame->geometry();
    // Sent to the window handle, as in full_stage_mode; the 50 ms wait gives any layout change
    // time to show.
    QTest::keyClick(window->windowHandle(), Qt::Key_Escape);
    QTest::qWait(50);
    QVERIFY(!window->fullscreen());
    QCOMPARE(window->_toolbar->geometry(), toolbar);
    QCOMPARE(window->_right_frame->geometry(), stage);
}

void TestEditorWindow::closing_ends_event_loop_while_running() {
    // wait(60) keeps the run going after "start" is printed, so the window is closed while the run
    // is still in progress.
    const QString program = QStringLiteral("/being/\nprint(\"start\")\nwait(60)\nprint(\"never\")");
    auto window = open_window();
    window->show();
    QVERIFY(QTest::qWaitForWindowExposed(window.get()));
    window->editor->set_program_text(program);
    window->run_code();
    QTRY_VERIFY_WITH_TIMEOUT(window->output->lines().contains(QStringLiteral("start")), RUN_TIMEOUT_MS);
    QVERIFY(window->runner->running());

    QElapsedTimer clock;
    clock.start();
    // close is queued to run inside the exec below. If closing ends the loop, exec returns 0;
    // otherwise the 10 s timer exits it with 1, which fails the comparison.
    QTimer::singleShot(0, window.get(), [&] { window->close(); });
    QTimer::singleShot(10000, [] { QCoreApplication::exit(1); });
    QCOMPARE(QCoreApplication::exec(), 0);
    // Closing must not wait for the run: the loop has to end within 5 s.
    QVERIFY(clock.elapsed() < 5000);
    // The worker sleeps on, detached; nothing waits for it.
    QVERIFY(RunController::workers_alive() > 0);
}

// QTEST_MAIN creates the application object and runs every slot in declaration order, each _data
// slot feeding its test.
QTEST_MAIN(TestEditorWindow)
#include "tst_editor_window.moc"
