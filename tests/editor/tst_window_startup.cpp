// The editor window as it starts: its title, toolbar, widgets and their names, the default
// program shown and run, a missing first file, full-stage mode and closing while a run goes on.

#include <QAccessible>
#include <QLabel>
#include <QMessageBox>
#include <QPushButton>
#include <QWindow>
#include <QtTest>
#include <algorithm>
#include <memory>

#include "look/ElidedLabel.h"
#include "code/LineNumberArea.h"
#include "files/ProjectPanel.h"
#include "stage/StageView.h"

#include "window_helpers.h"
#include "temp_settings.h"

using namespace window_test;

namespace {

// Returns an empty string when Qt gives no accessibility interface for the widget, so that case
// fails the name comparison instead of dereferencing null.
QString accessible_name(QWidget* widget) {
    QAccessibleInterface* iface = QAccessible::queryAccessibleInterface(widget);
    return iface != nullptr ? iface->text(QAccessible::Name) : QString();
}

// Every accessible name reachable from the window, as a screen reader walks it.
void collect_accessible_names(QAccessibleInterface* iface, QStringList& names, int depth = 0) {
    // The depth cap of 40 ends the walk on a tree that loops or nests very deep. A null child ends
    // only its own branch.
    if (iface == nullptr || depth > 40) {
        return;
    }
    // Names are trimmed so labels padded with leading spaces still match the trimmed strings the
    // test looks for.
    names << iface->text(QAccessible::Name).trimmed();
    for (int i = 0; i < iface->childCount(); ++i) {
        collect_accessible_names(iface->child(i), names, depth + 1);
    }
}

// Returns the first toolbar button whose text matches exactly, or nullptr when none does. Callers
// check for null before clicking.
QPushButton* toolbar_button(VOKEditor& window, const QString& text) {
    for (QPushButton* button : window._toolbar->findChildren<QPushButton*>()) {
        if (button->text() == text) {
            return button;
        }
    }
    return nullptr;
}

// The colour of a button's face, away from its text.
QColor face_colour(QPushButton* button) {
    // grab() renders the button in its current state, hover and pressed included. Pixel (1,1) sits
    // just inside the edge, where the background shows rather than the centred text.
    return button->grab().toImage().pixelColor(1, 1);
}

}  // namespace

class TestWindowStartup : public QObject {
    Q_OBJECT

private slots:
    void window_title_and_size();
    void toolbar_texts_in_order();
    void widgets_and_names_data();
    void widgets_and_names();
    void accessible_tree_reaches_every_widget();
    void default_program_shown_and_run();
    void missing_initial_file_falls_back_to_default();
    void project_button_faces_data();
    void project_button_faces();
    void full_stage_mode();
    void escape_in_normal_mode_changes_nothing();
    void closing_ends_event_loop_while_running();

private:
    TempSettings _settings;
};

void TestWindowStartup::window_title_and_size() {
    auto window = open_window();
    // The title takes its number from version(), the same source the toolbar label and status bar
    // use.
    QCOMPARE(window->windowTitle(), QStringLiteral("VOK 编辑器 v%1 — Vivid Open Kit").arg(version()));
    QCOMPARE(window->size(), QSize(900, 650));
    QCOMPARE(window->palette().color(QPalette::Window), QColor("#1e1e1e"));
}

void TestWindowStartup::toolbar_texts_in_order() {
    auto window = open_window();
    window->show();
    // Waits until the window is on screen so layouts have run and the toolbar's height and child
    // positions are final.
    QVERIFY(QTest::qWaitForWindowExposed(window.get()));
    QCOMPARE(window->_toolbar->height(), 36);

    QStringList labels;
    QList<QLabel*> found = window->_toolbar->findChildren<QLabel*>();
    // findChildren returns widgets in creation order, not screen order, so the labels are sorted
    // by x to read them left to right.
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
        // Every toolbar button must show the pointing-hand cursor and expose its visible text as
        // its accessible name.
        QCOMPARE(button->cursor().shape(), Qt::PointingHandCursor);
        QCOMPARE(button->accessibleName(), button->text());
    }
    QCOMPARE(texts, (QStringList{"📚 示例", "🎬 一键运行", "▶ 运行", "⏹ 停止", "📄 新建", "💾 保存", "📂 打开", "🔄 检查更新", "📜 更新日志"}));
    // The buttons sit at the right end, the last one 2 pixels from the edge.
    QCOMPARE(buttons.back()->geometry().right(), window->width() - 1 - 2);
}

// Each row pairs an objectName, looked up with findChild, with the accessible name that widget
// must report.
void TestWindowStartup::widgets_and_names_data() {
    QTest::addColumn<QString>("object");
    QTest::addColumn<QString>("name");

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

void TestWindowStartup::widgets_and_names() {
    QFETCH(QString, object);
    QFETCH(QString, name);
    auto window = open_window();
    // findChild searches the whole widget tree by objectName, so the widget may sit at any depth
    // under the window.
    auto* widget = window->findChild<QWidget*>(object);
    QVERIFY2(widget != nullptr, qPrintable(object));
    QCOMPARE(accessible_name(widget), name);
}

// Walks the accessibility tree down from the window. This proves each name below is reachable the
// way assistive tools see it, not only set on a widget.
void TestWindowStartup::accessible_tree_reaches_every_widget() {
    auto window = open_window();
    window->show();
    QVERIFY(QTest::qWaitForWindowExposed(window.get()));
    QStringList names;
    collect_accessible_names(QAccessible::queryAccessibleInterface(window.get()), names);
    // Entries with leading spaces are trimmed before the lookup, to match the trimmed names the
    // walk collects.
    for (const char* name : {"代码编辑器", "行号", "输出", "舞台", "项目", "🎬 一键运行", "▶ 运行", "💾 保存",
                             "📂 打开", "🔄 检查更新", "📜 更新日志", "   代码编辑器", "  📋 输出"}) {
        QVERIFY2(names.contains(QString::fromUtf8(name).trimmed()), name);
    }
}

// Opening a window loads the default program and runs it once, so the console is checked as soon
// as open_window returns.
void TestWindowStartup::default_program_shown_and_run() {
    auto window = open_window();
    QCOMPARE(window->editor->program_text(), QString::fromUtf8(DEFAULT_CODE));
    // Five blocks are five lines. The gutter prints each number followed by a newline, and the
    // status bar shows the same count.
    QCOMPARE(window->editor->document()->blockCount(), 5);
    QCOMPARE(window->line_numbers->toPlainText(), QStringLiteral("1\n2\n3\n4\n5\n"));
    QCOMPARE(window->status_bar->text(), QStringLiteral("VOK v%1  |  行数: 5").arg(version()));
    QCOMPARE(window->file_label->text(), QStringLiteral("未命名.ovk"));

    // The console holds exactly one run of the default program. It only declares a button
    // (its print waits for a click), so the run prints nothing and succeeds.
    QCOMPARE(window->output->lines(), (QStringList{START, "", FINISHED, SUCCEEDED}));
    // Colours are indexed like the console lines: 0 is the start line, and 2 and 3 are the
    // finished and succeeded lines. Index 1, the blank line, is not checked.
    const QList<QColor> colours = console_colours(window->output);
    QCOMPARE(colours[0], QColor("#888888"));
    QCOMPARE(colours[2], QColor("#6a9955"));
    QCOMPARE(colours[3], QColor("#6a9955"));
}

void TestWindowStartup::missing_initial_file_falls_back_to_default() {
    QString box_title;
    QString box_text;
    // The error box is modal; read it and close it from the event loop it runs.
    QTimer::singleShot(200, [&] {
        // If no modal box is up when the timer fires, nothing is read, and the title and text
        // comparisons below fail instead of the test hanging.
        if (auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget())) {
            box_title = box->windowTitle();
            box_text = box->text();
            box->accept();
        }
    });
    const QString path = QStringLiteral("/nonexistent/程序.ovk");
    // The window is built on the stack with a path that cannot exist. After the error box, it
    // falls back to the default program and runs it, as a new window would.
    VOKEditor window(path);
    // Waits for that fallback run to end before the console is checked.
    QVERIFY(QTest::qWaitFor([&] { return !window.runner->running(); }, RUN_TIMEOUT_MS));
    QCOMPARE(box_title, QStringLiteral("无法打开文件"));
    QCOMPARE(box_text, QStringLiteral("找不到该文件：\n") + path);
    QCOMPARE(window.editor->program_text(), QString::fromUtf8(DEFAULT_CODE));
    QCOMPARE(window.output->lines().front(), START);
}

// The columns are the expected face colours at rest, under the pointer and pressed. Both buttons
// must reach the same pressed colour from different resting faces.
void TestWindowStartup::project_button_faces_data() {
    QTest::addColumn<QString>("object");
    QTest::addColumn<QString>("rest");
    QTest::addColumn<QString>("hovered");
    QTest::addColumn<QString>("pressed");

    // Only the standard look changes under the pointer.
    QTest::addRow("refresh") << "refresh_project_button" << "#252526" << "#252526" << "#4e4e4e";
    QTest::addRow("choose folder") << "choose_project_button" << "#3c3c3c" << "#4e4e4e" << "#4e4e4e";
}

void TestWindowStartup::project_button_faces() {
    QFETCH(QString, object);
    QFETCH(QString, rest);
    QFETCH(QString, hovered);
    QFETCH(QString, pressed);
    // A ProjectPanel shown on its own, outside any editor window, is enough to check its buttons.
    ProjectPanel panel;
    panel.show();
    QVERIFY(QTest::qWaitForWindowExposed(&panel));
    auto* button = panel.findChild<QPushButton*>(object);
    QVERIFY(button != nullptr);
    QCOMPARE(face_colour(button), QColor(rest));
    QTest::mouseMove(button);
    // The hover from mouseMove arrives asynchronously, so QTRY_VERIFY waits until the button
    // reports the pointer before grabbing it.
    QTRY_VERIFY(button->underMouse());
    QCOMPARE(face_colour(button), QColor(hovered));
    // setDown paints the pressed state without emitting a click, so the refresh or folder action
    // never runs.
    button->setDown(true);
    QCOMPARE(face_colour(button), QColor(pressed));
}

void TestWindowStartup::full_stage_mode() {
    auto window = open_window();
    window->show();
    QVERIFY(QTest::qWaitForWindowExposed(window.get()));
    // The spy counts run_started only from here on. The startup run of the default program
    // happened earlier and is not counted.
    QSignalSpy started(window->runner, &RunController::run_started);
    const QRect stage_before = window->_right_frame->geometry();
    const QRect window_before = window->geometry();

    // The button is kept and clicked again later; it is hidden in full-stage mode, not deleted.
    QPushButton* quick = toolbar_button(*window, QStringLiteral("🎬 一键运行"));
    QVERIFY(quick != nullptr);
    QTest::mouseClick(quick, Qt::LeftButton);
    QVERIFY(window->fullscreen());
    // The toolbar is gone, so the second press has no button to land on; call it as the
    // button would.
    window->quick_run();
    // A second quick_run while in full-stage mode keeps the mode and adds no second exit button,
    // so exactly one fs_exit child exists.
    QVERIFY(window->fullscreen());
    // The run is deferred, so none has started right after entering the mode.
    QCOMPARE(started.count(), 0);
    QCOMPARE(window->findChildren<QPushButton*>(QStringLiteral("fs_exit")).size(), 1);

    QVERIFY(window->_fs_exit != nullptr);
    QCOMPARE(window->_fs_exit->text(), QStringLiteral("✖ 退出 (Esc)"));
    QCOMPARE(window->_fs_exit->pos(), QPoint(10, 10));
    QVERIFY(window->_fs_exit->isVisible());
    QVERIFY(!window->_toolbar->isVisible());
    QVERIFY(!window->_left_frame->isVisible());
    QVERIFY(!window->_project_frame->isVisible());
    QVERIFY(!window->status_bar->isVisible());
    // Once the layout settles, the stage frame fills the whole client rect, while the window's own
    // geometry stays as it was.
    QTRY_COMPARE(window->_right_frame->geometry(), window->rect());
    QCOMPARE(window->geometry(), window_before);

    // One run, 100 ms later.
    QTRY_COMPARE_WITH_TIMEOUT(started.count(), 1, 2000);
    // After the run ends, a further 200 ms wait confirms the second quick_run call queued no extra
    // run.
    QVERIFY(QTest::qWaitFor([&] { return !window->runner->running(); }, RUN_TIMEOUT_MS));
    QTest::qWait(200);
    QCOMPARE(started.count(), 1);

    // Escape anywhere in the window leaves full-stage mode.
    QTest::keyClick(window->windowHandle(), Qt::Key_Escape);
    // Leaving full-stage mode deletes the exit button, so _fs_exit is null again. The layout
    // returns: toolbar at the top, main frame just below it, status bar at the bottom, and
    // project, code and stage from left to right.
    QVERIFY(!window->fullscreen());
    QVERIFY(window->_fs_exit == nullptr);
    QTRY_COMPARE(window->_right_frame->geometry(), stage_before);
    QCOMPARE(window->_toolbar->geometry().top(), 0);
    QCOMPARE(window->_main_frame->geometry().top(), window->_toolbar->geometry().bottom() + 1);
    QCOMPARE(window->status_bar->geometry().bottom(), window->height() - 1);
    QVERIFY(window->_project_frame->geometry().right() < window->_left_frame->geometry().left());
    QVERIFY(window->_left_frame->geometry().right() < window->_right_frame->geometry().left());
    // The project panel keeps 200 pixels, and the code and stage frames share the rest equally.
    QCOMPARE(window->_project_frame->width(), 200);
    QCOMPARE(window->_left_frame->width(), window->_right_frame->width());

    // The exit button works the same way.
    QTest::mouseClick(quick, Qt::LeftButton);
    QVERIFY(window->fullscreen());
    QTest::mouseClick(window->_fs_exit, Qt::LeftButton);
    QVERIFY(!window->fullscreen());
    // Entering again by the button starts a second run, which the same spy counts.
    QVERIFY(QTest::qWaitFor([&] { return !window->runner->running() && started.count() == 2; }, RUN_TIMEOUT_MS));
}

// Escape acts only in full-stage mode. The short wait lets any queued handling finish before the
// geometries are compared.
void TestWindowStartup::escape_in_normal_mode_changes_nothing() {
    auto window = open_window();
    window->show();
    QVERIFY(QTest::qWaitForWindowExposed(window.get()));
    const QRect toolbar = window->_toolbar->geometry();
    const QRect stage = window->_right_frame->geometry();
    QTest::keyClick(window->windowHandle(), Qt::Key_Escape);
    QTest::qWait(50);
    QVERIFY(!window->fullscreen());
    QCOMPARE(window->_toolbar->geometry(), toolbar);
    QCOMPARE(window->_right_frame->geometry(), stage);
}

void TestWindowStartup::closing_ends_event_loop_while_running() {
    // The wait keeps the run going long past the close, so the window is closed while the program
    // is still running.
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
    // close() is queued to run inside the exec() started below. With Qt's default
    // quit-on-last-window-closed, closing the window is what ends that loop.
    QTimer::singleShot(0, window.get(), [&] { window->close(); });
    // This timer ends the loop with code 1 after 10 seconds, so a hang becomes a failed comparison
    // instead of a stuck test.
    QTimer::singleShot(10000, [] { QCoreApplication::exit(1); });
    // Exit code 0 shows the loop ended because the window closed, not because the safety timer
    // fired.
    QCOMPARE(QCoreApplication::exec(), 0);
    // Closing must not wait for the program's wait to finish.
    QVERIFY(clock.elapsed() < 5000);
    // The worker sleeps on, detached; nothing waits for it.
    QVERIFY(RunController::workers_alive() > 0);
}

// QTEST_MAIN creates a full QApplication, which the windows, modal boxes and pixel grabs here
// need.
QTEST_MAIN(TestWindowStartup)
#include "tst_window_startup.moc"
