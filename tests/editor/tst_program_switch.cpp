// Another program taking the editor: the New button and Ctrl+N after the unsaved-changes
// question, and opening a file or an example, which lets go of the previous program's
// stage (its objects, its slides, a run still going).

#include <QPushButton>
#include <QTemporaryDir>
#include <QtTest>
#include <memory>

#include "code/CodeEditor.h"
#include "run/Console.h"
#include "look/ElidedLabel.h"
#include "files/FileManager.h"
#include "run/RunController.h"
#include "stage/StageView.h"
#include "temp_settings.h"
#include "window/VOKEditor.h"
#include "dialog_helpers.h"
#include "file_helpers.h"
#include "window_fixture.h"

namespace {

QPushButton* toolbar_button(VOKEditor& window, const QString& text) {
    for (QPushButton* button : window._toolbar->findChildren<QPushButton*>()) {
        if (button->text() == text) {
            return button;
        }
    }
    return nullptr;
}

// The texts of the object widgets on the stage, whatever the name map says.
QStringList stage_texts(StageView* stage) {
    QStringList texts;
    for (QPushButton* button : stage->findChildren<QPushButton*>()) {
        texts << button->text();
    }
    return texts;
}

void run_to_end(VOKEditor& window, const QString& program) {
    window.editor->set_program_text(program);
    window.run_code();
    QVERIFY(QTest::qWaitFor([&] { return !window.runner->running(); }, RUN_TIMEOUT_MS));
}

}  // namespace

class TestProgramSwitch : public QObject {
    Q_OBJECT

private slots:
    void new_button_asks_then_starts_a_program_data();
    void new_button_asks_then_starts_a_program();
    void ctrl_n_starts_a_program();
    void opening_clears_the_stage_data();
    void opening_clears_the_stage();
    void opening_stops_slides();
    void opening_drops_the_stage_of_a_run_still_going();

private:
    TempSettings _settings;
    QTemporaryDir _dir;
};

void TestProgramSwitch::new_button_asks_then_starts_a_program_data() {
    QTest::addColumn<QString>("press");  // on the unsaved-changes question
    QTest::addColumn<QString>("text");   // the editor's text afterwards
    QTest::addRow("discard") << "不保存" << "/being/\n";
    QTest::addRow("cancel") << "取消" << "/being/\nprint(\"mine\")";
}

void TestProgramSwitch::new_button_asks_then_starts_a_program() {
    QFETCH(QString, press);
    QFETCH(QString, text);
    auto window = open_window();
    QPushButton* button = toolbar_button(*window, QStringLiteral("📄 新建"));
    QVERIFY(button != nullptr);
    // Typed, not saved.
    window->editor->set_program_text(QStringLiteral("/being/\nprint(\"mine\")"));
    window->editor->document()->setModified(true);

    BoxSeen box;
    press_on_box(box, press);
    button->click();
    QCOMPARE(box.title, QStringLiteral("保存修改"));
    QCOMPARE(window->editor->toPlainText(), text);
    if (press == QStringLiteral("不保存")) {
        QVERIFY(!window->files->modified());
        QCOMPARE(window->current_file, QString());
        QCOMPARE(window->file_label->accessibleName(), QStringLiteral("未命名.ovk"));
        // Typing goes on below the first line.
        QCOMPARE(window->editor->textCursor().position(), 8);
    }
}

void TestProgramSwitch::ctrl_n_starts_a_program() {
    const QString path = _dir.filePath("saved.ovk");
    write_file(path, "/being/\nprint(\"saved\")");
    auto window = open_active_window();
    QVERIFY(window->_load_ovk(path));
    // Nothing unsaved: no question.
    QTest::keyClick(window->editor, Qt::Key_N, Qt::ControlModifier);
    QCOMPARE(window->editor->toPlainText(), QStringLiteral("/being/\n"));
    QCOMPARE(window->current_file, QString());
    QCOMPARE(read_file(path), QByteArray("/being/\nprint(\"saved\")"));
}

void TestProgramSwitch::opening_clears_the_stage_data() {
    QTest::addColumn<QString>("how");
    QTest::addRow("file") << "file";
    QTest::addRow("example") << "example";
    QTest::addRow("new") << "new";
}

void TestProgramSwitch::opening_clears_the_stage() {
    QFETCH(QString, how);
    const QString path = _dir.filePath("other.ovk");
    write_file(path, "/being/\nprint(\"other\")");
    // The default program has run: its 你好 button stands on the stage.
    auto window = open_window();
    QCOMPARE(stage_texts(window->stage), QStringList{QStringLiteral("你好")});

    if (how == QStringLiteral("file")) {
        QVERIFY(window->_load_ovk(path));
    } else if (how == QStringLiteral("example")) {
        window->open_example(path);
        QCOMPARE(window->editor->toPlainText(), QStringLiteral("/being/\nprint(\"other\")"));
    } else {
        window->new_file();
    }
    QTRY_COMPARE(stage_texts(window->stage), QStringList{});
    QVERIFY(window->stage->run().widgets().empty());
    QVERIFY(window->stage->run().records()->empty());
    // Nothing of the old program is left for a click body to work on.
    QVERIFY(window->stage->run().env()->buttons == nullptr);
}

void TestProgramSwitch::opening_stops_slides() {
    const QString path = _dir.filePath("still.ovk");
    write_file(path, "/being/");
    auto window = open_window();
    run_to_end(*window, QStringLiteral("/being/\nimport sm\n/bot/a/txt/\"a\"/x=-200/y=0\nsm:/m/a/x=200/y=0\nwait(3)"));
    QVERIFY(!window->stage->run().records()->empty());
    const vok::StageObjectPtr slid = window->stage->run().records()->front();
    QTRY_VERIFY(slid->x > -200);

    QVERIFY(window->_load_ovk(path));
    QTRY_VERIFY(window->stage->run().widgets().empty());
    const double stopped_at = slid->x;
    QTest::qWait(300);
    QCOMPARE(slid->x, stopped_at);
    QCOMPARE(stage_texts(window->stage), QStringList{});
}

void TestProgramSwitch::opening_drops_the_stage_of_a_run_still_going() {
    const QString path = _dir.filePath("next.ovk");
    write_file(path, "/being/");
    auto window = open_window();
    window->editor->set_program_text(
        QStringLiteral("/being/\n/bot/b/txt/\"旧\"\nprint(\"等\")\nwait(30)\n/bot/c/txt/\"旧2\""));
    window->files->mark_clean();
    window->run_code();
    // Declared, and waiting.
    QTRY_VERIFY(window->output->lines().contains(QStringLiteral("等")));

    QVERIFY(window->_load_ovk(path));
    // The old run is stopped, and what it leaves is not drawn.
    QVERIFY(QTest::qWaitFor([&] { return !window->runner->running(); }, RUN_TIMEOUT_MS));
    QTest::qWait(100);
    QCOMPARE(stage_texts(window->stage), QStringList{});
    QVERIFY(window->stage->run().records()->empty());
}

QTEST_MAIN(TestProgramSwitch)
#include "tst_program_switch.moc"
