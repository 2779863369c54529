// The variables pane "📊 变量" in the editor window: its rows after a run, sorted by name
// and kept until the next run; a list expanded to its first 200 items and a count; rows
// shown at once while stepping, a changed value lit for about a second; the pane hidden
// and shown by its button.

#include <QLabel>
#include <QPushButton>
#include <QTreeWidget>
#include <QtTest>
#include <memory>

#include "code/CodeEditor.h"
#include "run/RunController.h"
#include "temp_settings.h"
#include "watch/VariablesPane.h"
#include "watch/WatchControl.h"
#include "window/VOKEditor.h"
#include "window_fixture.h"

class TestVariablesPane : public QObject {
    Q_OBJECT

private slots:
    void init();
    void cleanup();
    void rows_after_a_run_sorted_and_kept();
    void list_expands_to_its_first_items();
    void stepping_shows_changes_at_once_and_lights_them();
    void button_hides_and_shows_the_pane();

private:
    TempSettings _settings;
    std::unique_ptr<VOKEditor> _window;

    bool _run(const QString& program);
    bool _paused_at(int line);
    QString _value(const QString& name) const;
};

void TestVariablesPane::init() {
    _settings.clear();
    _window = open_window();
}

void TestVariablesPane::cleanup() {
    if (_window && _window->runner->running()) {
        _window->stop_run();
        QTest::qWaitFor([this] { return !_window->runner->running(); }, RUN_TIMEOUT_MS);
    }
    _window.reset();
}

bool TestVariablesPane::_run(const QString& program) {
    _window->editor->set_program_text(program);
    _window->run_code();
    return QTest::qWaitFor([this] { return !_window->runner->running(); }, RUN_TIMEOUT_MS);
}

bool TestVariablesPane::_paused_at(int line) {
    const QString note = QStringLiteral("⏸ 第 %1 行").arg(line);
    return QTest::qWaitFor([&] { return _window->watcher->paused() && _window->status_bar->text() == note; },
                           RUN_TIMEOUT_MS);
}

QString TestVariablesPane::_value(const QString& name) const {
    QTreeWidgetItem* row = _window->variables->row(name);
    return row == nullptr ? QStringLiteral("<none>") : row->text(1);
}

void TestVariablesPane::rows_after_a_run_sorted_and_kept() {
    // Assigned out of order; the last two statements run after any look during the run.
    QVERIFY(_run(QStringLiteral("/being/\nzeta = 3\nbeta = 2\nalpha = \"hi\"\nbeta = 7")));
    QCOMPARE(_window->variables->names(),
             (QStringList{QStringLiteral("alpha"), QStringLiteral("beta"), QStringLiteral("ver"),
                          QStringLiteral("zeta")}));
    QCOMPARE(_value(QStringLiteral("alpha")), QStringLiteral("hi"));
    QCOMPARE(_value(QStringLiteral("beta")), QStringLiteral("7"));
    QCOMPARE(_value(QStringLiteral("zeta")), QStringLiteral("3"));
    // Named rows for assistive tools.
    QCOMPARE(_window->variables->row(QStringLiteral("beta"))->data(0, Qt::AccessibleTextRole).toString(),
             QStringLiteral("beta = 7"));
    QCOMPARE(_window->variables->table()->accessibleName(), QStringLiteral("📊 变量"));

    // Kept after the run; the next run starts afresh.
    QTest::qWait(200);
    QCOMPARE(_value(QStringLiteral("beta")), QStringLiteral("7"));
    QVERIFY(_run(QStringLiteral("/being/\nonly = 1\nonly = 2")));
    QCOMPARE(_window->variables->names(), (QStringList{QStringLiteral("only"), QStringLiteral("ver")}));
    QCOMPARE(_value(QStringLiteral("only")), QStringLiteral("2"));
}

void TestVariablesPane::list_expands_to_its_first_items() {
    QVERIFY(_run(QStringLiteral("/being/\nL = []\nfor(250):\n    /str/L/and/x\nM = [1, \"a\"]")));
    QTreeWidgetItem* big = _window->variables->row(QStringLiteral("L"));
    QVERIFY(big != nullptr);
    QCOMPARE(big->childCount(), 201);
    QCOMPARE(big->child(0)->text(0), QStringLiteral("[0]"));
    QCOMPARE(big->child(199)->text(0), QStringLiteral("[199]"));
    QCOMPARE(big->child(199)->text(1), QStringLiteral("x"));
    QCOMPARE(big->child(200)->text(0), QStringLiteral("… 共 250 项"));
    QTreeWidgetItem* small = _window->variables->row(QStringLiteral("M"));
    QCOMPARE(small->text(1), QStringLiteral("[1, 'a']"));
    QCOMPARE(small->childCount(), 2);
    QCOMPARE(small->child(1)->text(1), QStringLiteral("a"));
    _window->variables->table()->expandItem(small);
    QVERIFY(small->isExpanded());
}

void TestVariablesPane::stepping_shows_changes_at_once_and_lights_them() {
    _window->watcher->pause();
    _window->editor->set_program_text(QStringLiteral("/being/\nn = 1\nk = 5\nn = 2\nprint(n)"));
    _window->run_code();
    QVERIFY(_paused_at(2));
    _window->watcher->step();
    QVERIFY(_paused_at(3));
    // Shown as the program rests, without waiting for the gathering timer.
    QCOMPARE(_value(QStringLiteral("n")), QStringLiteral("1"));
    QCOMPARE(_value(QStringLiteral("k")), QStringLiteral("<none>"));
    _window->watcher->step();
    QVERIFY(_paused_at(4));
    QCOMPARE(_value(QStringLiteral("k")), QStringLiteral("5"));
    QVERIFY(_window->variables->flashing(QStringLiteral("k")));
    // The light goes after about a second, and a value left alone is not lit again.
    QTRY_VERIFY_WITH_TIMEOUT(!_window->variables->flashing(QStringLiteral("k")), 5000);
    QVERIFY(!_window->variables->flashing(QStringLiteral("n")));
    QCOMPARE(_window->variables->row(QStringLiteral("k"))->background(1), QBrush());
    _window->watcher->step();
    QVERIFY(_paused_at(5));
    QCOMPARE(_value(QStringLiteral("n")), QStringLiteral("2"));
    QVERIFY(_window->variables->flashing(QStringLiteral("n")));
    QVERIFY(_window->variables->row(QStringLiteral("n"))->background(1) != QBrush());
    QVERIFY(!_window->variables->flashing(QStringLiteral("k")));
    _window->watcher->resume();
    QVERIFY(QTest::qWaitFor([this] { return !_window->runner->running(); }, RUN_TIMEOUT_MS));
}

void TestVariablesPane::button_hides_and_shows_the_pane() {
    // Hidden at first, so the console keeps its width.
    QVERIFY(!_window->variables->isVisible());
    _window->variables_button->click();
    QVERIFY(_window->variables->isVisible());
    _window->variables_button->click();
    QVERIFY(!_window->variables->isVisible());
}

QTEST_MAIN(TestVariablesPane)
#include "tst_variables_pane.moc"
