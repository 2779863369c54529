// The input statement in the editor: the "VOK 输入" dialog shown on the window thread
// while the program's thread waits, and what the program gets for each way it closes.

#include <QInputDialog>
#include <QPushButton>
#include <QtTest>
#include <memory>

#include "code/CodeEditor.h"
#include "run/Console.h"
#include "run/RunController.h"
#include "temp_settings.h"
#include "window/VOKEditor.h"
#include "dialog_helpers.h"

namespace {

constexpr int RUN_TIMEOUT_MS = 20000;

}  // namespace

class TestInput : public QObject {
    Q_OBJECT

private slots:
    void answers_data();
    void answers();

private:
    TempSettings _settings;
};

void TestInput::answers_data() {
    QTest::addColumn<QString>("how");
    QTest::addColumn<QString>("stored");

    QTest::addRow("typed and accepted") << "accept" << "小明 42";
    QTest::addRow("cancelled") << "cancel" << "";
    QTest::addRow("closed") << "close" << "";
}

void TestInput::answers() {
    QFETCH(QString, how);
    QFETCH(QString, stored);
    VOKEditor window;
    QVERIFY(QTest::qWaitFor([&] { return !window.runner->running(); }, RUN_TIMEOUT_MS));
    window.show();

    QString title;
    QString prompt;
    bool modal = false;
    QStringList buttons;
    when_modal([&](QWidget* dialog) {
        auto* input = qobject_cast<QInputDialog*>(dialog);
        QVERIFY(input != nullptr);
        title = input->windowTitle();
        prompt = input->labelText();
        modal = input->isModal() && input->parentWidget() == &window;
        for (QPushButton* button : input->findChildren<QPushButton*>()) {
            buttons << button->text();
        }
        input->setTextValue(QStringLiteral("小明 42"));
        if (how == "accept") {
            input->accept();
        } else if (how == "cancel") {
            input->reject();
        } else {
            input->close();
        }
    });
    window.editor->set_program_text(
        QStringLiteral("/being/\nprint(\"开始\")\nname = input(\"你叫什么名字？<b>\")\nprint(name)\nprint(\"还在运行\")"));
    window.run_code();
    QVERIFY(QTest::qWaitFor([&] { return !window.runner->running(); }, RUN_TIMEOUT_MS));

    QCOMPARE(title, QStringLiteral("VOK 输入"));
    QCOMPARE(prompt, QStringLiteral("你叫什么名字？<b>"));
    QVERIFY(modal);
    buttons.sort();
    QCOMPARE(buttons, (QStringList{"取消", "确定"}));
    // The program got the answer (empty text when there was none) and went on to its end.
    QCOMPARE(window.output->lines(), (QStringList{"⏳ 运行中...", "开始", stored, "还在运行", "", "✓ 程序运行完毕",
                                                  "✅ 运行成功"}));
}

QTEST_MAIN(TestInput)
#include "tst_input.moc"
