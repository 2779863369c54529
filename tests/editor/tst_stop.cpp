// Stop: the switch on its own (a sleeper woken at once), and in the editor window: a
// program asleep in wait(3600), one waiting for an input answer, and click bodies doing
// either, each ended long before its wait would have with "⏹ 已停止", the stage keeping what was declared
// and the editor ready for the next run.

#include <QElapsedTimer>
#include <QInputDialog>
#include <QPointer>
#include <QPushButton>
#include <QTemporaryDir>
#include <QtTest>
#include <future>
#include <memory>

#include "run/BodyRunner.h"
#include "code/CodeEditor.h"
#include "run/Console.h"
#include "host/HostServices.h"
#include "run/RunController.h"
#include "stage/StageView.h"
#include "run/StopControl.h"
#include "host/StopSwitch.h"
#include "temp_settings.h"
#include "window/VOKEditor.h"

namespace {

constexpr int RUN_TIMEOUT_MS = 20000;
// How soon after Stop what runs must have ended: far below the waits it cuts short (an
// hour), far above what a busy machine adds to the few milliseconds it takes when idle.
constexpr qint64 STOP_LIMIT_MS = 5000;
// How long a program is left in its wait before it is stopped.
constexpr int SETTLE_MS = 150;
const QString STOPPED = QStringLiteral("⏹ 已停止");

}  // namespace

class TestStop : public QObject {
    Q_OBJECT

private slots:
    void switch_wakes_a_sleeper();
    void switch_lets_a_sleep_run_its_time();

    void init();
    void cleanup();
    void stop_enabled_only_while_running();
    void stop_ends_wait_data();
    void stop_ends_wait();
    void stop_closes_input_dialog();
    void stop_ends_an_endless_library();
    void stop_ends_click_body_data();
    void stop_ends_click_body();

private:
    TempSettings _settings;
    std::unique_ptr<VOKEditor> _window;

    bool _windowless() const;
    QStringList _console() const { return _window->output->lines(); }
    QInputDialog* _input_dialog() const;
};

// ---------------------------------------------------------------------------------------
// The switch alone.

void TestStop::switch_wakes_a_sleeper() {
    StopSwitch stop;
    QElapsedTimer slept;
    slept.start();
    auto sleeper = std::async(std::launch::async, [&stop] { stop.sleep(3600); });
    QTest::qSleep(50);
    QElapsedTimer woken;
    woken.start();
    stop.stop();
    QVERIFY(sleeper.wait_for(std::chrono::milliseconds(STOP_LIMIT_MS)) == std::future_status::ready);
    QVERIFY(woken.elapsed() < STOP_LIMIT_MS);
    QVERIFY(stop.stopped());
    QVERIFY(stop.flag()->load());
    // Stopped, a sleep ends at once; reset, it sleeps again.
    slept.restart();
    stop.sleep(3600);
    QVERIFY(slept.elapsed() < STOP_LIMIT_MS);
    stop.reset();
    QVERIFY(!stop.flag()->load());
}

void TestStop::switch_lets_a_sleep_run_its_time() {
    StopSwitch stop;
    QElapsedTimer slept;
    slept.start();
    stop.sleep(0.2);
    QVERIFY(slept.elapsed() >= 195);
    QVERIFY(!stop.stopped());
}

// ---------------------------------------------------------------------------------------
// In the editor window.

bool TestStop::_windowless() const {
    return QByteArray(QTest::currentTestFunction()).startsWith("switch_");
}

void TestStop::init() {
    if (_windowless()) {
        return;
    }
    _window = std::make_unique<VOKEditor>();
    _window->show();
    _window->activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(_window.get()));
    QVERIFY(QTest::qWaitFor([this] { return !_window->runner->running(); }, RUN_TIMEOUT_MS));
}

void TestStop::cleanup() {
    if (_window) {
        _window->stop_run();
        if (!QTest::qWaitFor([this] { return !_window->stopper->busy(); }, 5000)) {
            qWarning("something was still running at the end of the test");
        }
    }
    _window.reset();
}

QInputDialog* TestStop::_input_dialog() const {
    const auto dialogs = _window->findChildren<QInputDialog*>(RunController::INPUT_DIALOG_NAME);
    for (QInputDialog* dialog : dialogs) {
        if (dialog->isVisible()) {
            return dialog;
        }
    }
    return nullptr;
}

void TestStop::stop_enabled_only_while_running() {
    QPushButton* stop = _window->stop_button;
    QCOMPARE(stop->text(), QStringLiteral("⏹ 停止"));
    QCOMPARE(stop->focusPolicy(), Qt::NoFocus);
    QVERIFY(!stop->isEnabled());
    // Stop with nothing running changes nothing.
    const QStringList before = _console();
    _window->stop_run();
    QCOMPARE(_console(), before);

    _window->editor->set_program_text(QStringLiteral("/being/\nwait(0.3)\nprint(\"done\")"));
    _window->run_code();
    QVERIFY(stop->isEnabled());
    QTRY_VERIFY_WITH_TIMEOUT(!_window->runner->running(), RUN_TIMEOUT_MS);
    QVERIFY(!stop->isEnabled());
    QCOMPARE(_console().last(), QStringLiteral("✅ 运行成功"));
    QVERIFY(!_console().contains(STOPPED));
}

void TestStop::stop_ends_wait_data() {
    QTest::addColumn<bool>("by_key");
    QTest::addRow("Stop button") << false;
    QTest::addRow("Ctrl+F2") << true;
}

void TestStop::stop_ends_wait() {
    QFETCH(bool, by_key);
    _window->editor->set_program_text(
        QStringLiteral("/being/\nprint(\"before\")\n/bot/early/txt/\"早\"\nwait(3600)\nprint(\"after\")\n"
                       "/bot/late/txt/\"晚\"/x=80"));
    _window->editor->setFocus();
    _window->run_code();
    QTRY_VERIFY_WITH_TIMEOUT(_console().contains(QStringLiteral("before")), RUN_TIMEOUT_MS);
    QTest::qWait(SETTLE_MS);
    QVERIFY(_window->runner->running());

    QElapsedTimer stopped;
    qint64 ended_after = -1;
    connect(_window->runner, &RunController::run_finished, this, [&] { ended_after = stopped.elapsed(); });
    stopped.start();
    if (by_key) {
        QTest::keyClick(_window->windowHandle(), Qt::Key_F2, Qt::ControlModifier);
    } else {
        QTest::mouseClick(_window->stop_button, Qt::LeftButton);
    }
    QTRY_VERIFY_WITH_TIMEOUT(ended_after >= 0, 5000);
    QVERIFY2(ended_after < STOP_LIMIT_MS, qPrintable(QString::number(ended_after)));

    // The run closes with the stop note in the info colour, not the interrupt's error.
    const QStringList lines = _console();
    QCOMPARE(lines.last(), STOPPED);
    // The first wait of a run with stage objects, the live stage off, tells how to turn it on.
    QCOMPARE(lines, (QStringList{QStringLiteral("⏳ 运行中..."), QStringLiteral("before"),
                                 QStringLiteral("💡 打开舞台上方的「⚡ 实时舞台」，运行时就能看到角色动起来"), STOPPED}));
    QVERIFY(!_window->stop_button->isEnabled());
    // The stage keeps what the program had declared before it was stopped.
    QVERIFY(_window->stage->run().widgets().count("early") == 1);
    QVERIFY(_window->stage->run().widgets().count("late") == 0);
    // The focus stayed where it was.
    QVERIFY(_window->editor->hasFocus());

    // Ready for the next run at once.
    _window->editor->set_program_text(QStringLiteral("/being/\nwait(0.05)\nprint(\"again\")"));
    _window->run_code();
    QTRY_VERIFY_WITH_TIMEOUT(!_window->runner->running(), RUN_TIMEOUT_MS);
    QCOMPARE(_console(), (QStringList{QStringLiteral("⏳ 运行中..."), QStringLiteral("again"), QString(),
                                      QStringLiteral("✓ 程序运行完毕"), QStringLiteral("✅ 运行成功")}));
}

// A user library whose execute never returns: Stop ends it as it ends a wait.
void TestStop::stop_ends_an_endless_library() {
    QTemporaryDir folder;
    const QString library = QStringLiteral("endless_%1").arg(QCoreApplication::applicationPid());
    QDir().mkpath(folder.filePath("lib"));
    QFile module(folder.filePath("lib/" + library + ".py"));
    QVERIFY(module.open(QIODevice::WriteOnly));
    module.write("def parse_line(text, line, sm):\n"
                 "    return ({'type': 'SPIN'} if text == 'spin' else None), None\n"
                 "def execute(node, env, registry, moves, output):\n"
                 "    env['_print_cb']('spinning')\n"
                 "    while True:\n"
                 "        pass\n");
    module.close();
    const QString old_cwd = QDir::currentPath();
    QDir::setCurrent(folder.path());

    _window->editor->set_program_text("/being/\nimport " + library + "\nspin\nprint(\"after\")");
    _window->run_code();
    const bool spinning = QTest::qWaitFor([this] { return _console().contains(QStringLiteral("spinning")); }, RUN_TIMEOUT_MS);
    QDir::setCurrent(old_cwd);
    QVERIFY(spinning);
    QTest::qWait(SETTLE_MS);
    QVERIFY(_window->runner->running());

    QElapsedTimer stopped;
    qint64 ended_after = -1;
    connect(_window->runner, &RunController::run_finished, this, [&] { ended_after = stopped.elapsed(); });
    stopped.start();
    QTest::mouseClick(_window->stop_button, Qt::LeftButton);
    QTRY_VERIFY_WITH_TIMEOUT(ended_after >= 0, STOP_LIMIT_MS);
    QCOMPARE(_console(), (QStringList{QStringLiteral("⏳ 运行中..."), QStringLiteral("spinning"), STOPPED}));
}

void TestStop::stop_closes_input_dialog() {
    _window->editor->set_program_text(
        QStringLiteral("/being/\n/bot/asked/txt/\"问\"\nname=input(\"你叫什么？\")\nprint(\"after\")"));
    _window->run_code();
    QTRY_VERIFY_WITH_TIMEOUT(_input_dialog() != nullptr, RUN_TIMEOUT_MS);
    QPointer<QInputDialog> dialog = _input_dialog();
    QCOMPARE(dialog->windowTitle(), QStringLiteral("VOK 输入"));

    QElapsedTimer stopped;
    qint64 ended_after = -1;
    connect(_window->runner, &RunController::run_finished, this, [&] { ended_after = stopped.elapsed(); });
    stopped.start();
    // The Stop key works in the dialog too, which keeps the main window from taking keys.
    QTest::keyClick(dialog->windowHandle(), Qt::Key_F2, Qt::ControlModifier);
    QTRY_VERIFY_WITH_TIMEOUT(ended_after >= 0, 5000);
    QVERIFY2(ended_after < STOP_LIMIT_MS, qPrintable(QString::number(ended_after)));
    QTRY_VERIFY(dialog.isNull() || !dialog->isVisible());
    QCOMPARE(_console().last(), STOPPED);
    QVERIFY(!_console().contains(QStringLiteral("after")));
    QVERIFY(_window->stage->run().widgets().count("asked") == 1);
}

void TestStop::stop_ends_click_body_data() {
    QTest::addColumn<QString>("waiting");
    QTest::addRow("asleep in wait(3600)") << QStringLiteral("wait(3600)");
    QTest::addRow("waiting for input") << QStringLiteral("x=input(\"?\")");
}

void TestStop::stop_ends_click_body() {
    QFETCH(QString, waiting);
    const QString program = QStringLiteral("/being/\n/bot/b/txt/\"b\"\n    print(\"clicked\")\n    %1\n"
                                           "    print(\"late\")\n/bot/other/txt/\"o\"/x=80")
                                .arg(waiting);
    _window->editor->set_program_text(program);
    _window->run_code();
    QTRY_VERIFY_WITH_TIMEOUT(!_window->runner->running(), RUN_TIMEOUT_MS);
    QVERIFY(!_window->stop_button->isEnabled());

    for (int round = 0; round < 2; ++round) {
        QTest::mouseClick(_window->stage->run().widgets().at("b"), Qt::LeftButton);
        QTRY_VERIFY_WITH_TIMEOUT(_console().count(QStringLiteral("clicked")) == round + 1, 5000);
        QTest::qWait(SETTLE_MS);
        QVERIFY(_window->stop_button->isEnabled());
        // The body let go of the stage while it waits: the window can redraw.
        QVERIFY(_window->stage->lock()->try_enter());
        _window->stage->lock()->leave();

        QElapsedTimer stopped;
        qint64 ended_after = -1;
        const auto connection = connect(_window->bodies, &BodyRunner::click_finished, this,
                                        [&] { ended_after = stopped.elapsed(); });
        stopped.start();
        _window->stop_run();
        QTRY_VERIFY_WITH_TIMEOUT(ended_after >= 0, 5000);
        disconnect(connection);
        QVERIFY2(ended_after < STOP_LIMIT_MS, qPrintable(QString::number(ended_after)));
        QCOMPARE(_console().last(), STOPPED);
        QVERIFY(!_console().contains(QStringLiteral("late")));
        QVERIFY(_input_dialog() == nullptr);
        QVERIFY(!_window->runner->running());
        QVERIFY(!_window->stop_button->isEnabled());
        // The body gave the stage back when it ended.
        QVERIFY(_window->stage->lock()->try_enter());
        _window->stage->lock()->leave();
        QVERIFY(_window->stage->run().widgets().count("other") == 1);
    }
}

QTEST_MAIN(TestStop)
#include "tst_stop.moc"
