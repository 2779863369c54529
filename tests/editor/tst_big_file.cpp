// A big program file in the editor: read and laid out on a worker while the window goes on,
// then whole, clean and editable; nothing is typed into or saved from a text about to be
// replaced; a text with many marked faults is replaced without the marks' cursors following
// every line laid in.

#include <QTemporaryDir>
#include <QTextBlock>
#include <QtTest>
#include <memory>

#include "code/CodeEditor.h"
#include "run/Console.h"
#include "look/ElidedLabel.h"
#include "files/FileManager.h"
#include "window/VOKEditor.h"
#include "file_helpers.h"
#include "stall_watch.h"
#include "temp_settings.h"
#include "window_helpers.h"

using namespace window_test;

namespace {

constexpr int LOAD_TIMEOUT_MS = 120000;

// `count` lines of a program, each different, joined with "\n".
QByteArray big_program(int count) {
    QByteArray bytes("/being/\n");
    for (int i = 1; i < count; ++i) {
        bytes += "print(\"第 " + QByteArray::number(i) + " 行\")";
        if (i + 1 < count) {
            bytes += '\n';
        }
    }
    return bytes;
}

bool wait_until_open(VOKEditor& window) {
    return QTest::qWaitFor([&] { return !window.editor->loading(); }, LOAD_TIMEOUT_MS);
}

}  // namespace

class TestBigFile : public QObject {
    Q_OBJECT

private slots:
    void opens_without_holding_the_window();
    void opened_text_is_whole_clean_and_editable();
    void nothing_typed_or_saved_while_opening();
    void marks_are_gone_before_a_new_text_is_laid_in();

private:
    TempSettings _settings;
    QTemporaryDir _folder;
};

// Four hundred thousand lines were laid out on the window thread: seconds without an event.
void TestBigFile::opens_without_holding_the_window() {
    auto window = open_window();
    QVERIFY(show_and_wait(*window));
    const QString path = _folder.filePath(QStringLiteral("stall.ovk"));
    write_file(path, big_program(400000));
    QTest::qWait(50);
    StallWatch stalls;
    QVERIFY(window->files->_load_ovk(path));
    QVERIFY(window->editor->loading());
    QVERIFY(wait_until_open(*window));
    const qint64 longest_gap = stalls.longest_ms();
    // A few hundred milliseconds to swap the laid-out text in on a loaded machine; the whole
    // layout took well over a second on an idle one.
    QVERIFY2(longest_gap < 1000, qPrintable(QStringLiteral("the window thread stood still %1 ms").arg(longest_gap)));
    QCOMPARE(window->editor->document()->blockCount(), 400000);
}

void TestBigFile::opened_text_is_whole_clean_and_editable() {
    auto window = open_window();
    const QString path = _folder.filePath(QStringLiteral("whole.ovk"));
    const QByteArray bytes = big_program(30000);
    write_file(path, bytes);
    QVERIFY(window->files->_load_ovk(path));
    QVERIFY(wait_until_open(*window));
    CodeEditor* editor = window->editor;
    QCOMPARE(editor->program_text(), QString::fromUtf8(bytes));
    QCOMPARE(window->files->current_file(), QFileInfo(path).absoluteFilePath());
    QVERIFY(!window->files->modified());
    QCOMPARE(window->file_label->text(), QStringLiteral("whole.ovk"));
    QVERIFY(!editor->isReadOnly());
    QVERIFY(!editor->document()->isUndoAvailable());
    QCOMPARE(editor->font().family(), editor->document()->defaultFont().family());
    QCOMPARE(editor->document()->defaultTextOption().tabStopDistance(), editor->tabStopDistance());

    // Typed, then undone: the load itself is no step to undo.
    QVERIFY(editor->select_line(2));
    QTest::keyClick(editor, Qt::Key_End);
    QTest::keyClicks(editor, QStringLiteral("x"));
    QVERIFY(window->files->modified());
    QCOMPARE(editor->document()->findBlockByNumber(1).text(), QStringLiteral("print(\"第 1 行\")x"));
    editor->undo();
    QVERIFY(!editor->document()->isUndoAvailable());
    QCOMPARE(editor->program_text(), QString::fromUtf8(bytes));
    QVERIFY(!window->files->modified());

    // The colours come for the new text, and a save writes the very bytes read.
    QVERIFY(QTest::qWaitFor([&] { return !editor->colouring_pending() && !editor->highlight_pending(); }, LOAD_TIMEOUT_MS));
    QCOMPARE(editor->tag_at(2, 0), std::optional<Tag>(Tag::kw_print));
    write_file(path, QByteArray("changed by hand"));
    window->files->_reload_if_changed();
    QVERIFY(wait_until_open(*window));
    QCOMPARE(editor->program_text(), QStringLiteral("changed by hand"));
    const QString copy = _folder.filePath(QStringLiteral("copy.ovk"));
    write_file(copy, bytes);
    QVERIFY(window->files->_load_ovk(copy));
    QVERIFY(wait_until_open(*window));
    QVERIFY(window->files->save_file());
    QCOMPARE(read_file(copy), bytes);
}

// A save while the file opened was half laid out could write the old text over it, or a
// part of the new one.
void TestBigFile::nothing_typed_or_saved_while_opening() {
    auto window = open_window();
    QVERIFY(show_and_wait(*window));
    const QString small = _folder.filePath(QStringLiteral("small.ovk"));
    write_file(small, QByteArray("/being/\nprint(1)"));
    QVERIFY(window->files->_load_ovk(small));
    window->editor->moveCursor(QTextCursor::End);
    window->editor->textCursor().insertText(QStringLiteral("\nprint(2)"));
    const QString big = _folder.filePath(QStringLiteral("big.ovk"));
    const QByteArray bytes = big_program(200000);
    write_file(big, bytes);

    // The old text's changes were let go (as after "不保存").
    QVERIFY(window->files->_load_ovk(big));
    QVERIFY(window->editor->loading());
    QVERIFY(!window->findChild<QLabel*>(QStringLiteral("loading_note"))->isHidden());
    window->editor->setFocus();
    QTest::keyClicks(window->editor, QStringLiteral("abc"));
    QTest::keyClick(window->editor, Qt::Key_Tab);
    QVERIFY(!window->files->save_file());
    QVERIFY(window->output->lines().join(u'\n').contains(QStringLiteral("文件还在打开")));
    QCOMPARE(read_file(small), QByteArray("/being/\nprint(1)"));
    QCOMPARE(read_file(big), bytes);

    QVERIFY(wait_until_open(*window));
    QVERIFY(window->findChild<QLabel*>(QStringLiteral("loading_note"))->isHidden());
    QCOMPARE(window->editor->program_text(), QString::fromUtf8(bytes));
    QVERIFY(!window->files->modified());
    QCOMPARE(window->file_label->text(), QStringLiteral("big.ovk"));
    QVERIFY(window->files->save_file());
    QCOMPARE(read_file(big), bytes);
}

// Each marked line held cursors that every line laid in moved: a million lines after a text
// with two thousand marks took minutes.
void TestBigFile::marks_are_gone_before_a_new_text_is_laid_in() {
    CodeEditor editor;
    QString faulty = QStringLiteral("/being/\n");
    for (int i = 0; i < 50; ++i) {
        faulty += QStringLiteral("if\n");
    }
    editor.set_program_text(faulty);
    editor._highlight_code();
    QVERIFY(QTest::qWaitFor([&] { return !editor.colouring_pending(); }, LOAD_TIMEOUT_MS));
    QVERIFY(!editor.marked_lines().empty());
    QVERIFY(!editor.extraSelections().isEmpty());
    int selections_while_laid_in = -1;
    connect(editor.document(), &QTextDocument::contentsChange, &editor, [&] {
        selections_while_laid_in = static_cast<int>(editor.extraSelections().size());
    });
    editor.set_program_text(QStringLiteral("/being/\nprint(1)\nprint(2)"));
    QCOMPARE(selections_while_laid_in, 0);
    QVERIFY(editor.marked_lines().empty());
}

QTEST_MAIN(TestBigFile)
#include "tst_big_file.moc"
