// Zoom: the keys and Ctrl+wheel size the program text, its gutter and the console
// together, only from the editor pane, and the next window opens at the same size.

#include <QScrollBar>
#include <QSettings>
#include <QTextBlock>
#include <QWheelEvent>
#include <QtTest>
#include <memory>

#include "code/CodeEditor.h"
#include "run/Console.h"
#include "code/LineNumberArea.h"
#include "run/RunController.h"
#include "stage/StageView.h"
#include "window/VOKEditor.h"
#include "window/ZoomControl.h"
#include "temp_settings.h"
#include "window_fixture.h"

namespace {

// One key press for a data row: the key and the modifiers it is clicked with.
struct Key {
    Qt::Key key;
    Qt::KeyboardModifiers modifiers;
};

// Editor, gutter and console sizes in points, as "11/11/10".
QString sizes(const VOKEditor& window) {
    // Reads pointSize from each widget's font. One string compares all three sizes at once, and a
    // failure shows which one differs.
    return QStringLiteral("%1/%2/%3")
        .arg(window.editor->font().pointSize())
        .arg(window.line_numbers->font().pointSize())
        .arg(window.output->font().pointSize());
}

void send_wheel(QWidget* view, int delta, Qt::KeyboardModifiers modifiers) {
    const QPoint centre = view->rect().center();
    // The angle delta is vertical, and 120 is one standard wheel notch. No pixel delta is given,
    // so the widgets see only the angle.
    QWheelEvent wheel(centre, view->mapToGlobal(centre), QPoint(), QPoint(0, delta), Qt::NoButton, modifiers,
                      Qt::NoScrollPhase, false);
    // sendEvent delivers the event synchronously, so the sizes can be checked straight after.
    QApplication::sendEvent(view, &wheel);
}

}  // namespace

// Registers the key list so it can serve as a test data column.
Q_DECLARE_METATYPE(QList<Key>)

class TestZoom : public QObject {
    Q_OBJECT

private slots:
    void init();
    void starts_at_the_base_sizes();
    void keys_data();
    void keys();
    void keys_on_the_stage_stay_the_programs();
    void ctrl_wheel_data();
    void ctrl_wheel();
    void gutter_widens_and_stays_level();
    void survives_a_restart();
    void saved_level_read_data();
    void saved_level_read();

private:
    TempSettings _settings;
};

// Clears stored settings before each test, so a zoom level saved by one test does not shift the
// base sizes of the next.
void TestZoom::init() {
    _settings.clear();
}

void TestZoom::starts_at_the_base_sizes() {
    auto window = open_active_window();
    // At level 0 the editor and gutter are 11 points and the console is one point smaller, at 10.
    QCOMPARE(sizes(*window), QStringLiteral("11/11/10"));
}

void TestZoom::keys_data() {
    QTest::addColumn<QString>("focus");
    QTest::addColumn<QList<Key>>("keys");
    QTest::addColumn<QString>("expected");

    const Qt::KeyboardModifiers ctrl = Qt::ControlModifier;
    const Qt::KeyboardModifiers keypad = Qt::ControlModifier | Qt::KeypadModifier;
    using K = QList<Key>;
    // Each step in adds one point to all three sizes, so the console stays one point below the
    // editor.
    QTest::addRow("Ctrl+plus") << "editor" << K{{Qt::Key_Plus, ctrl}} << "12/12/11";
    // Ctrl+= is accepted like Ctrl+plus, so zooming in needs no Shift on layouts where + is
    // shifted.
    QTest::addRow("Ctrl+= without Shift") << "editor" << K{{Qt::Key_Equal, ctrl}} << "12/12/11";
    QTest::addRow("keypad plus") << "editor" << K{{Qt::Key_Plus, keypad}} << "12/12/11";
    QTest::addRow("twice in") << "editor" << K{{Qt::Key_Plus, ctrl}, {Qt::Key_Plus, ctrl}} << "13/13/12";
    QTest::addRow("Ctrl+minus") << "editor" << K{{Qt::Key_Minus, ctrl}} << "10/10/9";
    QTest::addRow("keypad minus") << "editor" << K{{Qt::Key_Minus, keypad}} << "10/10/9";
    QTest::addRow("Ctrl+0 goes back") << "editor" << K{{Qt::Key_Plus, ctrl}, {Qt::Key_Plus, ctrl}, {Qt::Key_0, ctrl}}
                                      << "11/11/10";
    // Six steps out would give 5/5/4, but the level stops at -4, so the sizes end at 11-4 = 7 and
    // 6.
    QTest::addRow("out stops at the smallest") << "editor" << K(6, Key{Qt::Key_Minus, ctrl}) << "7/7/6";
    // Twenty steps in would reach 31 points, but the level stops at +14, so the sizes end at 11+14
    // = 25 and 24.
    QTest::addRow("in stops at the largest") << "editor" << K(20, Key{Qt::Key_Plus, ctrl}) << "25/25/24";
    QTest::addRow("from the console") << "output" << K{{Qt::Key_Plus, ctrl}} << "12/12/11";
}

void TestZoom::keys() {
    QFETCH(QString, focus);
    QFETCH(QList<Key>, keys);
    QFETCH(QString, expected);
    auto window = open_active_window();
    window->editor->set_program_text(QStringLiteral("/being/"));
    auto* target = window->findChild<QWidget*>(focus);
    QVERIFY(target != nullptr);
    // The keys are sent to the focused widget. The console row shows zoom also works when the
    // console has focus.
    target->setFocus();
    // Focus changes are delivered through the event loop, so QTRY waits until the widget actually
    // has focus.
    QTRY_VERIFY(target->hasFocus());
    for (const Key& key : keys) {
        QTest::keyClick(target, key.key, key.modifiers);
    }
    QCOMPARE(sizes(*window), expected);
    // The keys write nothing into the program.
    QCOMPARE(window->editor->program_text(), QStringLiteral("/being/"));
}

// With the stage focused, Ctrl+plus and Ctrl+minus do not zoom, so all three sizes stay at their
// base.
void TestZoom::keys_on_the_stage_stay_the_programs() {
    auto window = open_active_window();
    window->stage->setFocus();
    QTRY_VERIFY(window->stage->hasFocus());
    QTest::keyClick(window->stage, Qt::Key_Plus, Qt::ControlModifier);
    QTest::keyClick(window->stage, Qt::Key_Minus, Qt::ControlModifier);
    QTest::keyClick(window->stage, Qt::Key_Minus, Qt::ControlModifier);
    QCOMPARE(sizes(*window), QStringLiteral("11/11/10"));
}

void TestZoom::ctrl_wheel_data() {
    QTest::addColumn<QString>("over");
    QTest::addColumn<QList<int>>("deltas");
    QTest::addColumn<QString>("expected");

    // A positive delta zooms in and a negative one zooms out, over the editor, console and gutter
    // alike.
    QTest::addRow("one notch away over the editor") << "editor" << QList<int>{120} << "12/12/11";
    QTest::addRow("one notch back over the editor") << "editor" << QList<int>{-120} << "10/10/9";
    QTest::addRow("over the console") << "output" << QList<int>{120, 120} << "13/13/12";
    QTest::addRow("over the gutter") << "line_numbers" << QList<int>{-120} << "10/10/9";
    // Two half notches add up to one and zoom once, while a lone 60 stays below a notch. Partial
    // deltas are therefore carried from one event to the next.
    QTest::addRow("half notches add up") << "editor" << QList<int>{60, 60} << "12/12/11";
    QTest::addRow("one half notch does nothing") << "editor" << QList<int>{60} << "11/11/10";
}

void TestZoom::ctrl_wheel() {
    QFETCH(QString, over);
    QFETCH(QList<int>, deltas);
    QFETCH(QString, expected);
    auto window = open_active_window();
    QStringList many;
    // 200 lines make the editor scrollable, so any scrolling caused by the wheel would show in the
    // scrollbar value.
    for (int i = 1; i <= 200; ++i) {
        many << QStringLiteral("print(\"%1\")").arg(i);
    }
    window->editor->set_program_text(many.join('\n'));
    window->editor->verticalScrollBar()->setValue(10);
    // The scroll area is found by objectName, and the event goes to its viewport, where Qt
    // delivers real wheel events.
    auto* area = window->findChild<QAbstractScrollArea*>(over);
    QVERIFY(area != nullptr);
    for (int delta : deltas) {
        send_wheel(area->viewport(), delta, Qt::ControlModifier);
    }
    QCOMPARE(sizes(*window), expected);
    // Zooming scrolls nothing; a wheel without Ctrl still scrolls and zooms nothing.
    QCOMPARE(window->editor->verticalScrollBar()->value(), 10);
    send_wheel(window->editor->viewport(), -120, Qt::NoModifier);
    // A plain notch back scrolls down, taking the scrollbar from 10 to 11.
    QCOMPARE(window->editor->verticalScrollBar()->value(), 11);
    QCOMPARE(sizes(*window), expected);
}

void TestZoom::gutter_widens_and_stays_level() {
    auto window = open_active_window();
    const int narrow = window->line_numbers->width();
    const int console_height = window->output->height();
    // Level 6 adds six points to each size.
    window->zoom->set_level(6);
    QCOMPARE(sizes(*window), QStringLiteral("17/17/16"));
    // Larger digits need more room, so the gutter grows wider than it was at level 0.
    QVERIFY(window->line_numbers->width() > narrow);
    // Still ten console lines, now taller ones.
    QVERIFY(window->output->height() > console_height);
    QStringList many;
    for (int i = 1; i <= 60; ++i) {
        many << QStringLiteral("print(\"%1\")").arg(i);
    }
    window->editor->set_program_text(many.join('\n'));
    // Scrolling to the bottom of 60 lines brings a line past the first to the top of the view.
    window->editor_scrollbar->setValue(window->editor_scrollbar->maximum());
    QApplication::processEvents();
    // The first line in view has the same number in the gutter.
    const int top = window->editor->cursorForPosition(QPoint(2, 2)).blockNumber() + 1;
    QVERIFY(top > 1);
    QCOMPARE(window->line_numbers->number_at(QPoint(2, 2)), QString::number(top));
    // Each gutter row must be as tall as an editor line at the new size, or the numbers would
    // drift from their lines further down.
    QCOMPARE(window->line_numbers->rows().front().height,
             window->editor->cursorRect(QTextCursor(window->editor->document()->begin())).height());
}

void TestZoom::survives_a_restart() {
    {
        // Each window lives in its own block, so it is destroyed before the next one opens.
        auto window = open_active_window();
        window->editor->setFocus();
        QTRY_VERIFY(window->editor->hasFocus());
        QTest::keyClick(window->editor, Qt::Key_Plus, Qt::ControlModifier);
        QTest::keyClick(window->editor, Qt::Key_Plus, Qt::ControlModifier);
        QCOMPARE(sizes(*window), QStringLiteral("13/13/12"));
    }
    // The stored value is the level, not a point size: two steps in store 2 under editor/zoom.
    QCOMPARE(QSettings(QStringLiteral("VOK"), QStringLiteral("VOKEditor")).value("editor/zoom").toInt(), 2);
    {
        auto window = open_active_window();
        QCOMPARE(sizes(*window), QStringLiteral("13/13/12"));
        window->editor->setFocus();
        QTRY_VERIFY(window->editor->hasFocus());
        // Ctrl+0 resets the level to 0, which the third window then opens at.
        QTest::keyClick(window->editor, Qt::Key_0, Qt::ControlModifier);
    }
    auto window = open_active_window();
    QCOMPARE(sizes(*window), QStringLiteral("11/11/10"));
}

void TestZoom::saved_level_read_data() {
    QTest::addColumn<QVariant>("saved");
    QTest::addColumn<QString>("expected");
    // A stored -3 gives 11 - 3 = 8 points for the editor and gutter, and 7 for the console.
    QTest::addRow("three steps out") << QVariant(-3) << "8/8/7";
    // Stored levels out of range are clamped to the same limits the keys reach.
    QTest::addRow("too large") << QVariant(99) << "25/25/24";
    QTest::addRow("too small") << QVariant(-99) << "7/7/6";
    // A stored value that is not a number reads as level 0.
    QTest::addRow("not a number") << QVariant(QStringLiteral("groß")) << "11/11/10";
}

void TestZoom::saved_level_read() {
    QFETCH(QVariant, saved);
    QFETCH(QString, expected);
    // The level is written under the same organisation and application names the window reads,
    // before the window opens.
    QSettings(QStringLiteral("VOK"), QStringLiteral("VOKEditor")).setValue("editor/zoom", saved);
    auto window = open_active_window();
    QCOMPARE(sizes(*window), expected);
}

QTEST_MAIN(TestZoom)
#include "tst_zoom.moc"
