// The code editor in the window: the gutter and the status bar, colouring and its tags
// following edits, Tab, the wheel rule and the editor, gutter and scrollbar moving together.

#include <QElapsedTimer>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>
#include <QLabel>
#include <QScrollBar>
#include <QSemaphore>
#include <QThreadPool>
#include <QTextBlock>
#include <QWheelEvent>
#include <QtTest>
#include <map>
#include <memory>

#include "code/LineNumberArea.h"
#include "files/RecoveryStore.h"
#include "code/TagHighlighter.h"

#include "stall_watch.h"
#include "window_helpers.h"
#include "temp_settings.h"

using namespace window_test;

namespace {

// The tags of the whole text as runs of one tag: "2:kw_print[0,5)" for the first five
// characters of line 2.
QString tag_runs(const CodeEditor& editor) {
    QStringList runs;
    const QStringList lines = editor.program_text().split(QLatin1Char('\n'));
    for (int line = 1; line <= lines.size(); ++line) {
        const int length = static_cast<int>(lines[line - 1].size());
        int column = 0;
        while (column < length) {
            const std::optional<Tag> tag = editor.tag_at(line, column);
            int end = column + 1;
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

// Runs a colouring pass and waits for its colours; false when they did not come in time.
bool colour_now(CodeEditor& editor) {
    editor._highlight_code();
    return QTest::qWaitFor([&editor] { return !editor.colouring_pending(); }, 10000);
}

// A bare editor holding `program` with one colouring pass done, shown and focused.
std::unique_ptr<CodeEditor> coloured_editor(const QString& program) {
    auto editor = std::make_unique<CodeEditor>();
    editor->set_program_text(program);
    colour_now(*editor);
    editor->show();
    editor->setFocus();
    return editor;
}

void place_cursor(CodeEditor& editor, int line, int column) {
    QTextCursor cursor(editor.document()->findBlockByNumber(line - 1));
    cursor.setPosition(cursor.position() + column);
    editor.setTextCursor(cursor);
}

}  // namespace

class TestCodeEditor : public QObject {
    Q_OBJECT

private slots:
    void empty_editor_gutter_and_status();
    void highlighting_in_the_editor();
    void highlighting_waits_300ms_after_typing();
    void red_line_from_parse();
    void tags_follow_edits_data();
    void tags_follow_edits();
    void tab_and_return_without_popup();
    void tab_keeps_the_selection_data();
    void tab_keeps_the_selection();
    void wheel_rule_data();
    void wheel_rule();
    void scrolling_coupled();
    void gutter_lines_level_with_editor_lines();
    void gutter_widens_for_five_digits();
    void colouring_a_line_of_many_keywords();
    void a_pass_repaints_the_lines_whose_tags_changed();
    void a_big_text_is_coloured_away_from_the_window_thread();
    void a_big_text_is_numbered_in_view_only();
    void a_big_texts_recovery_copy_is_written_away_from_the_window_thread();

private:
    TempSettings _settings;
};

void TestCodeEditor::empty_editor_gutter_and_status() {
    auto window = open_window();
    window->editor->set_program_text(QString());
    window->editor->update_line_numbers();
    QCOMPARE(window->line_numbers->toPlainText(), QStringLiteral("1\n"));
    // The gutter stays as dark as the editor under the window's style sheet.
    const QImage gutter = window->line_numbers->grab().toImage();
    QCOMPARE(gutter.pixelColor(gutter.width() - 2, 2), QColor(0x25, 0x25, 0x26));
    QCOMPARE(gutter.pixelColor(gutter.width() - 2, gutter.height() - 2), QColor(0x25, 0x25, 0x26));
    QCOMPARE(window->status_bar->text(), QStringLiteral("VOK v%1  |  行数: 1").arg(version()));
    QVERIFY(colour_now(*window->editor));
    QVERIFY(!window->editor->tag_at(1, 0).has_value());
}

void TestCodeEditor::highlighting_in_the_editor() {
    auto window = open_window();
    window->editor->set_program_text(QStringLiteral(
        "/being/\nprint(str A)\nprint(\"str\")\n    /bot/A/txt/\"A\"/x=0/y=0\n/def/(A)#\n/sm/A/x=0/y=0"));
    QVERIFY(colour_now(*window->editor));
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

void TestCodeEditor::highlighting_waits_300ms_after_typing() {
    auto window = open_window();
    QVERIFY(blank_editor_on_screen(*window));
    type_into(window->editor, QStringLiteral("wait"));
    QVERIFY(window->editor->highlight_pending());
    QVERIFY(!window->editor->tag_at(1, 0).has_value());
    QTRY_VERIFY_WITH_TIMEOUT(!window->editor->highlight_pending() && !window->editor->colouring_pending(), 2000);
    QCOMPARE(window->editor->tag_at(1, 0), std::optional<Tag>(Tag::kw_wait));
    QCOMPARE(window->status_bar->text(), QStringLiteral("VOK v%1  |  行数: 1").arg(version()));
}

void TestCodeEditor::red_line_from_parse() {
    auto window = open_window();
    const QString program = QStringLiteral("/being/\nthis is no statement\n/bot/A/txt/\"A\"/zz=1/x=0/y=0");
    window->editor->set_program_text(program);
    QVERIFY(colour_now(*window->editor));
    // Only lines the parser calls unrecognisable are red, end to end: the button with the
    // unknown attribute zz is; the line no statement form matches is not, and the entry
    // line keeps its colour.
    QCOMPARE(tag_runs(*window->editor), QStringLiteral("1:kw_entry[0,7) 3:kw_err[0,27)"));
}

void TestCodeEditor::tags_follow_edits_data() {
    QTest::addColumn<QString>("program");
    QTest::addColumn<int>("line");
    QTest::addColumn<int>("column");
    // Each step types its text, or presses Return, Backspace or Delete, or undoes.
    QTest::addColumn<QStringList>("steps");
    QTest::addColumn<QString>("tags");

    QTest::addRow("typed before a keyword") << "print(\"a\")" << 1 << 0 << QStringList{"x"} << "1:kw_print[1,6)";
    QTest::addRow("typed inside a keyword") << "print(\"a\")" << 1 << 2 << QStringList{"x"}
                                            << "1:kw_print[0,2) 1:kw_print[3,6)";
    QTest::addRow("typed after a keyword") << "print(\"a\")" << 1 << 5 << QStringList{"xy"} << "1:kw_print[0,5)";
    QTest::addRow("Return splits a coloured line") << "/being/\nprint(str A)" << 2 << 6 << QStringList{"Return"}
                                                   << "1:kw_entry[0,7) 2:kw_print[0,5) 3:kw_str[0,3)";
    QTest::addRow("Return before a line moves its tags down")
        << "/being/\nwait(1)" << 2 << 0 << QStringList{"Return"} << "1:kw_entry[0,7) 3:kw_wait[0,4)";
    QTest::addRow("Backspace joins two coloured lines")
        << "/being/\nwait(1)" << 2 << 0 << QStringList{"Backspace"} << "1:kw_entry[0,7) 1:kw_wait[7,11)";
    QTest::addRow("deleted characters take their tag along")
        << "/being/\nimport move" << 2 << 0 << QStringList{"Delete", "Delete"} << "1:kw_entry[0,7) 2:kw_import[0,4)";
    QTest::addRow("undo of a line break joins the line back")
        << "/being/\nprint(1)" << 2 << 0 << QStringList{"ab", "Return", "undo"} << "1:kw_entry[0,7) 2:kw_print[2,7)";
}

void TestCodeEditor::tags_follow_edits() {
    QFETCH(QString, program);
    QFETCH(int, line);
    QFETCH(int, column);
    QFETCH(QStringList, steps);
    QFETCH(QString, tags);
    auto editor = coloured_editor(program);
    QVERIFY(QTest::qWaitForWindowExposed(editor.get()));
    place_cursor(*editor, line, column);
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

void TestCodeEditor::tab_and_return_without_popup() {
    auto window = open_window();
    CodeEditor* editor = blank_editor_on_screen(*window);
    QVERIFY(editor);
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

void TestCodeEditor::tab_keeps_the_selection_data() {
    QTest::addColumn<int>("anchor");
    QTest::addColumn<int>("position");
    QTest::addColumn<QString>("text");

    QTest::addRow("no selection") << 4 << 4 << "abc     def\nghi";
    QTest::addRow("selected forwards") << 0 << 3 << "abc     def\nghi";
    QTest::addRow("selected backwards") << 3 << 0 << "    abc def\nghi";
    QTest::addRow("selection across lines") << 2 << 9 << "abc def\ng    hi";
}

void TestCodeEditor::tab_keeps_the_selection() {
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
    QCOMPARE(editor.textCursor().position(), position + 4);
}

void TestCodeEditor::wheel_rule_data() {
    QTest::addColumn<int>("delta");
    QTest::addColumn<int>("lines");
    QTest::addRow("half a notch does nothing") << 60 << 0;
    QTest::addRow("one notch down") << -120 << 1;
    QTest::addRow("two notches down") << -240 << 2;
    QTest::addRow("one and a half notches down") << -180 << 1;
    QTest::addRow("one notch up") << 120 << -1;
}

void TestCodeEditor::wheel_rule() {
    QFETCH(int, delta);
    QFETCH(int, lines);
    auto window = open_window();
    QVERIFY(show_and_wait(*window));
    QStringList many;
    for (int i = 1; i <= 200; ++i) {
        many << QStringLiteral("print(\"%1\")").arg(i);
    }
    window->editor->set_program_text(many.join('\n'));
    window->editor->update_line_numbers();
    QScrollBar* own = window->editor->verticalScrollBar();
    own->setValue(10);
    const QPoint centre = window->editor->viewport()->rect().center();
    QWheelEvent wheel(centre, window->editor->viewport()->mapToGlobal(centre), QPoint(), QPoint(0, delta), Qt::NoButton,
                      Qt::NoModifier, Qt::NoScrollPhase, false);
    QApplication::sendEvent(window->editor->viewport(), &wheel);
    QCOMPARE(own->value(), 10 + lines);
    QCOMPARE(window->line_numbers->verticalScrollBar()->value(), 10 + lines);
    QCOMPARE(window->editor_scrollbar->value(), 10 + lines);
}

void TestCodeEditor::scrolling_coupled() {
    auto window = open_window();
    QVERIFY(show_and_wait(*window));
    QStringList many;
    for (int i = 1; i <= 300; ++i) {
        many << QStringLiteral("print(\"%1\")").arg(i);
    }
    window->editor->set_program_text(many.join('\n'));
    window->editor->update_line_numbers();
    QCOMPARE(window->editor_scrollbar->maximum(), window->editor->verticalScrollBar()->maximum());
    QVERIFY(window->editor_scrollbar->maximum() > 200);

    // The outside scrollbar moves the editor and the gutter.
    window->editor_scrollbar->setValue(42);
    QCOMPARE(window->editor->verticalScrollBar()->value(), 42);
    QCOMPARE(window->line_numbers->verticalScrollBar()->value(), 42);
    QCOMPARE(window->editor->cursorForPosition(QPoint(2, 2)).blockNumber(), 42);
    QCOMPARE(window->line_numbers->number_at(QPoint(2, 2)), QStringLiteral("43"));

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
    QCOMPARE(window->line_numbers->line_count(), 301);
    QCOMPARE(window->status_bar->text(), QStringLiteral("VOK v%1  |  行数: 301").arg(version()));
}

void TestCodeEditor::gutter_widens_for_five_digits() {
    auto window = open_window();
    LineNumberArea* gutter = window->line_numbers;
    const int digit = QFontMetrics(gutter->font()).horizontalAdvance(QLatin1Char('0'));
    window->editor->set_program_text(QStringLiteral("/being/\n") + QStringLiteral("print(1)\n").repeated(9997));
    window->editor->update_line_numbers();
    const int four_digits = gutter->width();
    QCOMPARE(gutter->line_count(), 9999);
    window->editor->set_program_text(QStringLiteral("/being/\n") + QStringLiteral("print(1)\n").repeated(9998));
    window->editor->update_line_numbers();
    QCOMPARE(gutter->line_count(), 10000);
    QCOMPARE(gutter->width(), four_digits + digit);
    window->editor->set_program_text(QStringLiteral("/being/"));
    window->editor->update_line_numbers();
    QCOMPARE(gutter->width(), four_digits);
}

void TestCodeEditor::gutter_lines_level_with_editor_lines() {
    auto window = open_window();
    QVERIFY(show_and_wait(*window));
    window->editor->set_program_text(QString::fromUtf8(DEFAULT_CODE) +
                                     QStringLiteral("\nprint(\"😀 表情\")\nprint(\"ascii only\")"));
    window->editor->update_line_numbers();
    // Every line in view has its number drawn at the line's height.
    const std::vector<LineNumberArea::Row> rows = window->line_numbers->rows();
    QCOMPARE(static_cast<int>(rows.size()), window->editor->document()->blockCount());
    QTextBlock line = window->editor->document()->begin();
    for (const LineNumberArea::Row& row : rows) {
        const int editor_top = window->editor->cursorRect(QTextCursor(line)).top();
        QVERIFY2(row.number == line.blockNumber() + 1 && editor_top == row.top,
                 qPrintable(QStringLiteral("line %1: editor %2, gutter %3 at %4")
                                .arg(line.blockNumber() + 1)
                                .arg(editor_top)
                                .arg(row.number)
                                .arg(row.top)));
        line = line.next();
    }
}

void TestCodeEditor::colouring_a_line_of_many_keywords() {
    // print(" then 100,000 times " str ": the k-th str (from 0) stands at 9 + 7k. Keywords
    // count within the first 10,000 characters: the last coloured is at 9991.
    QString line = QStringLiteral("print(\"");
    for (int i = 0; i < 100000; ++i) {
        line += QStringLiteral("\" str \"");
    }
    line += QStringLiteral("\")");
    CodeEditor editor;
    editor.set_program_text(QStringLiteral("/being/\n") + line + QStringLiteral("\nwait(1)"));
    QVERIFY(colour_now(editor));
    QCOMPARE(editor.tag_at(2, 0), std::optional<Tag>(Tag::kw_print));
    QCOMPARE(editor.tag_at(2, 9), std::optional<Tag>(Tag::kw_str));
    QCOMPARE(editor.tag_at(2, 5002), std::optional<Tag>(Tag::kw_str));
    QCOMPARE(editor.tag_at(2, 9993), std::optional<Tag>(Tag::kw_str));
    QCOMPARE(editor.tag_at(2, 9994), std::optional<Tag>());
    QCOMPARE(editor.tag_at(2, 9998), std::optional<Tag>());
    QCOMPARE(editor.tag_at(2, 700004), std::optional<Tag>());
    // The line after it is coloured as usual.
    QCOMPARE(editor.tag_at(3, 0), std::optional<Tag>(Tag::kw_wait));
}

void TestCodeEditor::a_pass_repaints_the_lines_whose_tags_changed() {
    QTextDocument document(QStringLiteral("print str\nprint str\nwait"));
    TagHighlighter highlighter(&document);
    // What each line shows once it is painted.
    const auto tag = [&](int line, int column) {
        const QTextBlock block = document.findBlockByNumber(line - 1);
        highlighter.colour_block(block);
        return TagHighlighter::shown_tag_at(block, column);
    };
    highlighter.apply({{1, 0, 5, Tag::kw_print}, {2, 0, 5, Tag::kw_print}, {3, 0, 4, Tag::kw_wait}});
    QCOMPARE(tag(1, 0), std::optional<Tag>(Tag::kw_print));
    QCOMPARE(tag(2, 0), std::optional<Tag>(Tag::kw_print));
    QCOMPARE(tag(3, 3), std::optional<Tag>(Tag::kw_wait));

    // Line 1 keeps its tag, line 2 trades it for another, line 3 loses its own.
    highlighter.apply({{1, 0, 5, Tag::kw_print}, {2, 6, 3, Tag::kw_str}});
    QCOMPARE(tag(1, 0), std::optional<Tag>(Tag::kw_print));
    QCOMPARE(tag(2, 0), std::optional<Tag>());
    QCOMPARE(tag(2, 6), std::optional<Tag>(Tag::kw_str));
    QCOMPARE(tag(3, 3), std::optional<Tag>());
}

// Two hundred thousand lines: the pass, parse included, took seconds of the window
// thread; it runs on a worker, and only lines painted take their colours.
void TestCodeEditor::a_big_text_is_coloured_away_from_the_window_thread() {
    // The editor alone: the window's other work on a changed text (the recovery copy)
    // does not count here.
    auto editor = std::make_unique<CodeEditor>();
    editor->resize(400, 300);
    editor->show();
    QVERIFY(QTest::qWaitForWindowExposed(editor.get()));
    editor->set_program_text(QStringLiteral("/being/\n") + QStringLiteral("print(1)\nwait(1)\n").repeated(100000));
    QTest::qWait(50);
    StallWatch stalls;
    editor->_highlight_code();
    QVERIFY(QTest::qWaitFor([&] { return !editor->colouring_pending(); }, 60000));
    const qint64 longest_gap = stalls.longest_ms();
    // Tens of milliseconds on an idle machine.
    QVERIFY2(longest_gap < 1000, qPrintable(QStringLiteral("the window thread stood still %1 ms").arg(longest_gap)));

    QCOMPARE(editor->tag_at(150001, 0), std::optional<Tag>(Tag::kw_wait));
    const QTextBlock far = editor->document()->findBlockByNumber(150000);
    QCOMPARE(TagHighlighter::shown_tag_at(far, 0), std::optional<Tag>());
    QVERIFY(editor->select_line(150001));
    editor->viewport()->repaint();
    QCOMPARE(TagHighlighter::shown_tag_at(far, 0), std::optional<Tag>(Tag::kw_wait));
}

// The gutter held every number as a line of text: a million lines took seconds to number
// and a second copy of the text's lines. It draws only the numbers in view.
void TestCodeEditor::a_big_text_is_numbered_in_view_only() {
    auto window = open_window();
    QVERIFY(show_and_wait(*window));
    LineNumberArea* gutter = window->line_numbers;
    QElapsedTimer clock;
    clock.start();
    gutter->set_line_count(1000000);
    // Microseconds; the text of a million numbers took over a second.
    QVERIFY2(clock.elapsed() < 500, qPrintable(QStringLiteral("%1 ms").arg(clock.elapsed())));

    window->editor->set_program_text(QStringLiteral("print(1)\n").repeated(100000));
    window->editor->update_line_numbers();
    QCOMPARE(gutter->line_count(), 100001);
    window->editor->setFocus();
    QTest::keyClick(window->editor, Qt::Key_Return);
    QCOMPARE(gutter->line_count(), 100002);
    QVERIFY(gutter->toPlainText().endsWith(QStringLiteral("\n100001\n100002\n")));
    QTest::keyClick(window->editor, Qt::Key_Backspace);
    QCOMPARE(gutter->line_count(), 100001);

    gutter->viewport()->repaint();
    const int in_view = static_cast<int>(gutter->rows().size());
    QVERIFY(in_view > 5 && in_view < 200);
    QCOMPARE(gutter->numbers_painted(), in_view);
    QCOMPARE(gutter->number_at(QPoint(2, gutter->rows().back().top + 1)), QString::number(in_view));
}

// Half a million lines: the recovery copy was encoded and written on the window thread
// at every pause in typing, a second and more. The window thread only takes the text: it
// handles its next event while the copy is still being written.
void TestCodeEditor::a_big_texts_recovery_copy_is_written_away_from_the_window_thread() {
    QTemporaryDir data_home;
    const QByteArray old_home = qgetenv("XDG_DATA_HOME");
    qputenv("XDG_DATA_HOME", data_home.path().toUtf8());
    const QString text = QStringLiteral("print(\"第 1 行的文字\")\n").repeated(500000);
    std::optional<bool> written_by_next_event;
    // The workers are held busy until the window thread's next event has looked, so that a
    // loaded machine cannot finish a worker's write first.
    QSemaphore look_taken;
    QThreadPool* workers = QThreadPool::globalInstance();
    const int busy = workers->maxThreadCount();
    for (int i = 0; i < busy; ++i) {
        workers->start([&look_taken] {
            look_taken.acquire();
            look_taken.release();
        });
    }
    {
        RecoveryStore store([&]() -> std::optional<RecoveryStore::Snapshot> {
            QTimer::singleShot(0, [&] {
                written_by_next_event = QFileInfo::exists(store.copy_path());
                look_taken.release();
            });
            return RecoveryStore::Snapshot{QString(), text};
        });
        store.schedule();
        QVERIFY(QTest::qWaitFor(
            [&] { return QFileInfo::exists(store.copy_path()) && written_by_next_event.has_value(); }, 60000));
        QVERIFY(!*written_by_next_event);
        QFile file(store.copy_path());
        QVERIFY(file.open(QIODevice::ReadOnly));
        QCOMPARE(QJsonDocument::fromJson(file.readAll()).object().value(QStringLiteral("text")).toString(), text);
    }
    qputenv("XDG_DATA_HOME", old_home);
}

QTEST_MAIN(TestCodeEditor)
#include "tst_code_editor.moc"
