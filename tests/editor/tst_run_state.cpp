// A run shows that it runs: the run button says "⏳ 运行中" and stops looking pressable
// from the start of a run to its end, then is the run button again.

#include <QAccessible>
#include <QPushButton>
#include <QtTest>
#include <memory>

#include "code/CodeEditor.h"
#include "run/Console.h"
#include "run/RunButton.h"
#include "run/RunController.h"
#include "window/VOKEditor.h"
#include "temp_settings.h"
#include "window_fixture.h"

namespace {

// The colour of a button's face, away from its text.
QColor face_colour(QPushButton* button) {
    return button->grab().toImage().pixelColor(1, 1);
}

QString accessible_name(QWidget* widget) {
    return QAccessible::queryAccessibleInterface(widget)->text(QAccessible::Name);
}

}  // namespace

class TestRunState : public QObject {
    Q_OBJECT

private slots:
    void button_during_and_after_a_run();
    void button_after_a_failed_run();
    void pressing_it_while_running_still_warns();

private:
    TempSettings _settings;
};

void TestRunState::button_during_and_after_a_run() {
    auto window = open_window();
    RunButton* button = window->_run_button;
    QCOMPARE(button->text(), QStringLiteral("▶ 运行"));
    QCOMPARE(button->cursor().shape(), Qt::PointingHandCursor);
    QCOMPARE(face_colour(button), QColor("#0e6b27"));
    const QRect idle_place = button->geometry();

    window->editor->set_program_text(QStringLiteral("/being/\nwait(0.5)\nprint(\"done\")"));
    QTest::mouseClick(button, Qt::LeftButton);
    QVERIFY(window->runner->running());
    QCOMPARE(button->text(), QStringLiteral("⏳ 运行中"));
    QCOMPARE(accessible_name(button), QStringLiteral("⏳ 运行中"));
    QCOMPARE(button->cursor().shape(), Qt::ArrowCursor);
    QCOMPARE(face_colour(button), QColor("#2d4a35"));
    // Pressed, it keeps its face: nothing to press while the program runs.
    button->setDown(true);
    QCOMPARE(face_colour(button), QColor("#2d4a35"));
    button->setDown(false);
    // The toolbar does not shift under the pointer.
    QCOMPARE(button->geometry(), idle_place);
    // Still running a quarter second later, inside the wait.
    QTest::qWait(250);
    QVERIFY(window->runner->running());
    QCOMPARE(button->text(), QStringLiteral("⏳ 运行中"));

    QVERIFY(QTest::qWaitFor([&] { return !window->runner->running(); }, RUN_TIMEOUT_MS));
    QCOMPARE(window->output->lines(), (QStringList{"⏳ 运行中...", "done", "", "✓ 程序运行完毕", "✅ 运行成功"}));
    QCOMPARE(button->text(), QStringLiteral("▶ 运行"));
    QCOMPARE(accessible_name(button), QStringLiteral("▶ 运行"));
    QCOMPARE(button->cursor().shape(), Qt::PointingHandCursor);
    QCOMPARE(face_colour(button), QColor("#0e6b27"));
    QCOMPARE(button->geometry(), idle_place);
}

void TestRunState::button_after_a_failed_run() {
    auto window = open_window();
    window->editor->set_program_text(QStringLiteral("print(\"no entry line\")"));
    window->run_code();
    QCOMPARE(window->_run_button->text(), QStringLiteral("⏳ 运行中"));
    QVERIFY(QTest::qWaitFor([&] { return !window->runner->running(); }, RUN_TIMEOUT_MS));
    QCOMPARE(window->output->lines().back(), QStringLiteral("❌ 运行出错"));
    QCOMPARE(window->_run_button->text(), QStringLiteral("▶ 运行"));
}

void TestRunState::pressing_it_while_running_still_warns() {
    auto window = open_window();
    window->editor->set_program_text(QStringLiteral("/being/\nwait(0.3)"));
    QTest::mouseClick(window->_run_button, Qt::LeftButton);
    QTest::mouseClick(window->_run_button, Qt::LeftButton);
    QCOMPARE(window->output->lines(), (QStringList{"⏳ 运行中...", "⚠️ 程序还在运行中，请稍候"}));
    QCOMPARE(window->_run_button->text(), QStringLiteral("⏳ 运行中"));
    QVERIFY(QTest::qWaitFor([&] { return !window->runner->running(); }, RUN_TIMEOUT_MS));
    QCOMPARE(window->_run_button->text(), QStringLiteral("▶ 运行"));
}

QTEST_MAIN(TestRunState)
#include "tst_run_state.moc"
