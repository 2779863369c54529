// The 示例 drop-down: what it lists, where it finds the examples, and that choosing one
// opens an unsaved copy while the example file stays as it was.

#include <QAction>
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QApplication>
#include <QLabel>
#include <QMessageBox>
#include <QPushButton>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QtTest>

#include "code/CodeEditor.h"
#include "look/ElidedLabel.h"
#include "files/ExamplesMenu.h"
#include "window/VOKEditor.h"

namespace {

// Returns the text of every action, in menu order. The tests compare whole lists, so both the
// order and the count of entries are checked.
QStringList entries(QMenu& menu) {
    QStringList texts;
    for (QAction* action : menu.actions()) {
        texts << action->text();
    }
    return texts;
}

// Returns the first action whose text ends with the file name in parentheses, which is how a
// titled entry shows its file, or null when none does. An untitled entry shows only the bare file
// name, so this helper does not find it.
QAction* entry_for(QMenu& menu, const QString& file) {
    for (QAction* action : menu.actions()) {
        if (action->text().endsWith(QStringLiteral("(%1)").arg(file))) {
            return action;
        }
    }
    return nullptr;
}

// Returns the file's whole contents, or an empty array when the file cannot be opened, so a
// missing file compares as empty instead of stopping the helper.
QByteArray bytes_of(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// QVERIFY returns only from this void helper. A failed open ends the helper, but the calling test
// carries on and fails at its own later checks.
void write_file(const QString& path, const QByteArray& bytes) {
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write(bytes);
}

}  // namespace

class TestExamplesMenu : public QObject {
    Q_OBJECT

private slots:
    void lists_every_shipped_example_by_its_title();
    void lists_only_programs_and_falls_back_to_the_file_name();
    void an_empty_folder_says_so();
    void an_example_added_later_shows_when_the_menu_opens();
    void finds_the_copy_beside_the_program_first();
    void reads_utf8_only();
    void choosing_opens_an_unsaved_copy_data();
    void choosing_opens_an_unsaved_copy();
    void an_unreadable_example_changes_nothing();
};

// Uses the examples folder in the source tree. Entries are sorted by file name, and each shows its
// title, two blanks, then the file name in parentheses.
void TestExamplesMenu::lists_every_shipped_example_by_its_title() {
    ExamplesMenu menu(QStringLiteral(VOK_SOURCE_EXAMPLES));
    const QStringList want{
        QStringLiteral("点金币小游戏  (button_game.ovk)"),
        QStringLiteral("接金币（实时舞台）  (coin_game.ovk)"),
        QStringLiteral("彩虹颜色  (colours.ovk)"),
        QStringLiteral("自己做函数  (functions.ovk)"),
        QStringLiteral("你好，VOK  (hello.ovk)"),
        QStringLiteral("读键盘  (keys.ovk)"),
        QStringLiteral("如果和循环  (loops.ovk)"),
        QStringLiteral("放音乐  (music.ovk)"),
        QStringLiteral("弹窗小测验  (popup_quiz.ovk)"),
        QStringLiteral("自己写的库 shout  (shout.ovk)"),
        QStringLiteral("小猫吃鱼（滑动和触碰）  (slide_game.ovk)"),
        QStringLiteral("变量和加减法  (variables.ovk)"),
        QStringLiteral("玩文字和列表  (words.ovk)"),
    };
    QCOMPARE(entries(menu), want);
}

void TestExamplesMenu::lists_only_programs_and_falls_back_to_the_file_name() {
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    write_file(dir.filePath(QStringLiteral("b.ovk")), "\xEF\xBB\xBF/being/\r\n^ 示例：带标题 ^\r\nprint(\"b\")\r\n");
    write_file(dir.filePath(QStringLiteral("a.ovk")), "/being/\n^ 没有标题的注释 ^\nprint(\"a\")\n");
    // A title further down than the top few lines is a comment like any other.
    write_file(dir.filePath(QStringLiteral("c.ovk")), "/being/\n\n\n\n\n\n^ 示例：太靠下 ^\n");
    write_file(dir.filePath(QStringLiteral("notes.txt")), "not a program");
    write_file(dir.filePath(QStringLiteral("ding.wav")), "RIFF");
    QVERIFY(QDir(dir.path()).mkdir(QStringLiteral("lib")));
    write_file(dir.filePath(QStringLiteral("lib/inner.ovk")), "/being/\n");

    ExamplesMenu menu(dir.path());
    // The order a, b, c follows the file names, not the order the files were written (b, a, c).
    QCOMPARE(entries(menu), (QStringList{QStringLiteral("a.ovk"), QStringLiteral("带标题  (b.ovk)"),
                                         QStringLiteral("c.ovk")}));
}

void TestExamplesMenu::an_empty_folder_says_so() {
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    // An empty folder, an empty path and a path that does not exist each give the same single,
    // disabled placeholder entry.
    for (const QString& folder : {dir.path(), QString(), dir.filePath(QStringLiteral("missing"))}) {
        ExamplesMenu menu(folder);
        QCOMPARE(entries(menu), QStringList{QStringLiteral("（没有找到示例）")});
        QVERIFY(!menu.actions().first()->isEnabled());
    }
}

void TestExamplesMenu::an_example_added_later_shows_when_the_menu_opens() {
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    ExamplesMenu menu(dir.path());
    write_file(dir.filePath(QStringLiteral("new.ovk")), "/being/\n^ 示例：新来的 ^\n");
    // Emitting aboutToShow acts as opening the menu. The folder is read again at that point,
    // because new.ovk was written after the menu was built.
    emit menu.aboutToShow();
    QCOMPARE(entries(menu), QStringList{QStringLiteral("新来的  (new.ovk)")});
}

void TestExamplesMenu::finds_the_copy_beside_the_program_first() {
    // The build puts a copy of the examples beside this test, as it does beside the editor.
    const QString beside = QCoreApplication::applicationDirPath() + QStringLiteral("/examples");
    // The folder found is the copy beside the binary, not the one in the source tree. That copy
    // also holds the files that are not programs, including the lib subfolder.
    QCOMPARE(ExamplesMenu::find_examples_folder(), beside);
    QVERIFY(QFile::exists(beside + QStringLiteral("/ding.wav")));
    QVERIFY(QFile::exists(beside + QStringLiteral("/lib/shout.py")));
}

void TestExamplesMenu::reads_utf8_only() {
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    // A leading byte-order mark is dropped from the text. A file containing a byte that is not
    // valid UTF-8, or a missing file, gives no text at all rather than a guessed decoding.
    write_file(dir.filePath(QStringLiteral("bom.ovk")), "\xEF\xBB\xBF/being/\nprint(\"好\")");
    write_file(dir.filePath(QStringLiteral("latin1.ovk")), "/being/\nprint(\"\xE9\")\n");
    QCOMPARE(ExamplesMenu::read_example(dir.filePath(QStringLiteral("bom.ovk"))),
             std::optional<QString>(QStringLiteral("/being/\nprint(\"好\")")));
    QCOMPARE(ExamplesMenu::read_example(dir.filePath(QStringLiteral("latin1.ovk"))), std::nullopt);
    QCOMPARE(ExamplesMenu::read_example(dir.filePath(QStringLiteral("missing.ovk"))), std::nullopt);
}

void TestExamplesMenu::choosing_opens_an_unsaved_copy_data() {
    QTest::addColumn<QString>("file");
    QTest::addColumn<QString>("first_lines");
    // Each row names a shipped example and the lines it starts with, which confirms that the right
    // file was loaded.
    QTest::addRow("hello") << QStringLiteral("hello.ovk") << QStringLiteral("/being/\n^ 示例：你好，VOK ^\n");
    QTest::addRow("button game") << QStringLiteral("button_game.ovk")
                                 << QStringLiteral("/being/\n^ 示例：点金币小游戏 ^\n");
}

void TestExamplesMenu::choosing_opens_an_unsaved_copy() {
    QFETCH(QString, file);
    QFETCH(QString, first_lines);
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString own = dir.filePath(QStringLiteral("mine.ovk"));
    write_file(own, "/being/\nprint(\"mine\")\n");

    VOKEditor window;
    // The window first holds a saved file of its own, so the test can show that choosing an
    // example lets go of that file without changing it.
    QVERIFY(window._load_ovk(own));
    QCOMPARE(window.current_file, own);

    auto* button = window.findChild<QPushButton*>(QStringLiteral("examples_button"));
    QVERIFY(button != nullptr);
    QCOMPARE(button->text(), QStringLiteral("📚 示例"));
    // The button is found by its object name. Because it takes no focus, clicking it leaves the
    // keyboard focus where it was.
    QCOMPARE(button->focusPolicy(), Qt::NoFocus);
    QVERIFY(button->menu() != nullptr);
    QAction* entry = entry_for(*button->menu(), file);
    QVERIFY(entry != nullptr);

    // The menu loads from the copy beside the test binary, so that copy's bytes are the ones to
    // compare against.
    const QString example = QCoreApplication::applicationDirPath() + QStringLiteral("/examples/") + file;
    const QByteArray before = bytes_of(example);
    entry->trigger();

    QVERIFY(window.editor->toPlainText().startsWith(first_lines));
    // Comparing bytes shows the editor kept the file's characters and line ends exactly as they
    // were.
    QCOMPARE(window.editor->toPlainText().toUtf8(), before);
    QVERIFY(window.current_file.isEmpty());
    QCOMPARE(window.file_label->text(), file + QStringLiteral("（示例）"));
    // With no undo step after loading, undo cannot bring back the program that was open before.
    QVERIFY(!window.editor->document()->isUndoAvailable());

    // Typing into the copy leaves the example itself alone.
    window.editor->insertPlainText(QStringLiteral("print(\"changed\")\n"));
    QCOMPARE(bytes_of(example), before);
    QCOMPARE(bytes_of(own), QByteArray("/being/\nprint(\"mine\")\n"));
}

void TestExamplesMenu::an_unreadable_example_changes_nothing() {
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString own = dir.filePath(QStringLiteral("mine.ovk"));
    const QString broken = dir.filePath(QStringLiteral("latin1.ovk"));
    write_file(own, "/being/\nprint(\"mine\")\n");
    // The lone byte written into latin1.ovk is not valid UTF-8, so read_example refuses the file,
    // as reads_utf8_only shows.
    write_file(broken, "/being/\nprint(\"\xE9\")\n");

    VOKEditor window;
    QVERIFY(window._load_ovk(own));
    QString box_title;
    QString box_text;
    // open_example waits inside its modal box. This zero-delay timer fires within that box's event
    // loop, records the title and text, and accepts the box so the call returns. If no box
    // appears, both strings stay empty and the comparisons below fail.
    QTimer::singleShot(0, [&] {
        if (auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget())) {
            box_title = box->windowTitle();
            box_text = box->text();
            box->accept();
        }
    });
    window.open_example(broken);

    QCOMPARE(box_title, QStringLiteral("无法打开示例"));
    QCOMPARE(box_text, QStringLiteral("无法读取该示例：\n") + broken);
    // None of the window's state changed: the same text, the same current file and the same label.
    QCOMPARE(window.editor->toPlainText(), QStringLiteral("/being/\nprint(\"mine\")\n"));
    QCOMPARE(window.current_file, own);
    QCOMPARE(window.file_label->text(), QStringLiteral("mine.ovk"));
}

// QTEST_MAIN creates the application object that the widget tests need and runs each private slot
// as a test. The _data slot feeds its rows to choosing_opens_an_unsaved_copy.
QTEST_MAIN(TestExamplesMenu)
#include "tst_examples_menu.moc"
