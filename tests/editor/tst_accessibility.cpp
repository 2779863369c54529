// What a screen reader finds in the window: a frame, a status bar that reads its text,
// named scrollbars in the dark look, a completion list that leaves no row behind when
// it closes, and long program lines that scroll sideways with the gutter in step.

#include <QAccessible>
#include <QHeaderView>
#include <QLabel>
#include <QListWidget>
#include <QScrollBar>
#include <QTextBlock>
#include <QtTest>
#include <memory>

#include "code/CodeEditor.h"
#include "code/CompletionPopup.h"
#include "run/Console.h"
#include "code/LineNumberArea.h"
#include "run/RunController.h"
#include "window/VOKEditor.h"
#include "temp_settings.h"
#include "window_fixture.h"

namespace {

// Every check below goes through Qt's accessibility layer, the same interface a screen reader
// queries, rather than reading the widget directly.
QAccessibleInterface* accessible(QWidget* widget) {
    return QAccessible::queryAccessibleInterface(widget);
}

}  // namespace

class TestAccessibility : public QObject {
    Q_OBJECT

private slots:
    void window_is_a_frame();
    void status_bar_reads_its_text();
    void scroll_bars_named_data();
    void scroll_bars_named();
    void every_scroll_bar_has_a_name();
    void scroll_bars_are_dark();
    void closed_completion_list_keeps_no_row();
    void long_lines_scroll_sideways();

private:
    // Constructed with the test object, before any slot opens a window, so no window here reads or
    // writes the user's real settings.
    TempSettings _settings;
};

void TestAccessibility::window_is_a_frame() {
    auto window = open_window();
    QCOMPARE(accessible(window.get())->role(), QAccessible::Window);
    // The window's accessible name must follow its title, so a reader announces the same text the
    // title bar shows.
    QCOMPARE(accessible(window.get())->text(QAccessible::Name), window->windowTitle());
    // The panes inside it are panels, not frames of their own.
    QCOMPARE(accessible(window->_left_frame)->role(), QAccessible::Pane);
    QCOMPARE(accessible(window->_right_frame)->role(), QAccessible::Pane);
}

void TestAccessibility::status_bar_reads_its_text() {
    auto window = open_window();
    QAccessibleInterface* bar = accessible(window->status_bar);
    QCOMPARE(bar->role(), QAccessible::StatusBar);
    QCOMPARE(bar->text(QAccessible::Description), QStringLiteral("状态栏"));
    // A freshly opened window holds a five-line program, so the name ends with the count 5; on
    // failure the message shows the whole name read.
    QVERIFY2(bar->text(QAccessible::Name).endsWith(QStringLiteral("  |  行数: 5")),
             qPrintable(bar->text(QAccessible::Name)));
    QCOMPARE(bar->text(QAccessible::Name), window->status_bar->text());
    // Two lines, "/being/" and the print, so the same interface must now report 2 without being
    // fetched again.
    window->editor->set_program_text(QStringLiteral("/being/\nprint(\"a\")"));
    QVERIFY(bar->text(QAccessible::Name).endsWith(QStringLiteral("  |  行数: 2")));
}

// Each row names a scroll area by its object name, then the accessible names expected for its
// vertical and horizontal bars; scroll_bars_named runs once per row.
void TestAccessibility::scroll_bars_named_data() {
    QTest::addColumn<QString>("area");
    QTest::addColumn<QString>("vertical");
    QTest::addColumn<QString>("horizontal");
    QTest::addRow("editor") << "editor"
                            << "代码滚动条"
                            << "代码横向滚动条";
    QTest::addRow("console") << "output"
                             << "输出滚动条"
                             << "输出横向滚动条";
    QTest::addRow("gutter") << "line_numbers"
                            << "行号滚动条"
                            << "行号横向滚动条";
    QTest::addRow("project tree") << "project_tree"
                                  << "项目滚动条"
                                  << "项目横向滚动条";
    QTest::addRow("stage") << "stage"
                           << "舞台滚动条"
                           << "舞台横向滚动条";
}

void TestAccessibility::scroll_bars_named() {
    QFETCH(QString, area);
    QFETCH(QString, vertical);
    QFETCH(QString, horizontal);
    auto window = open_window();
    // A null here means no child carries that object name.
    auto* scroll_area = window->findChild<QAbstractScrollArea*>(area);
    QVERIFY(scroll_area != nullptr);
    QCOMPARE(accessible(scroll_area->verticalScrollBar())->text(QAccessible::Name), vertical);
    QCOMPARE(accessible(scroll_area->horizontalScrollBar())->text(QAccessible::Name), horizontal);
}

void TestAccessibility::every_scroll_bar_has_a_name() {
    auto window = open_window();
    // The completion list is built on first use.
    window->editor->setFocus();
    QTest::keyClicks(window->editor, QStringLiteral("/b"));
    QTRY_VERIFY_WITH_TIMEOUT(window->editor->suggest_shown(), 2000);
    const QList<QScrollBar*> bars = window->findChildren<QScrollBar*>();
    // Five areas with two bars each give ten, and the completion list brings two more, hence at
    // least 12 once the list has been built.
    QVERIFY(bars.size() >= 12);
    for (QScrollBar* bar : bars) {
        // The tree's hidden header goes with the project tree.
        if (qobject_cast<QHeaderView*>(bar->parentWidget()->parentWidget()) != nullptr) {
            continue;
        }
        QVERIFY2(!accessible(bar)->text(QAccessible::Name).isEmpty(),
                 qPrintable(bar->parentWidget()->parentWidget()->metaObject()->className() + QStringLiteral(" ") +
                            bar->parentWidget()->parentWidget()->objectName()));
    }
}

void TestAccessibility::scroll_bars_are_dark() {
    auto window = open_window();
    for (int i = 0; i < 40; ++i) {
        // Forty lines overflow the console, so its vertical bar appears; QTRY waits because layout
        // and showing happen on later event turns.
        window->output->_log(QStringLiteral("line %1").arg(i));
    }
    QScrollBar* bar = window->output->verticalScrollBar();
    QTRY_VERIFY(bar->isVisible());
    QCOMPARE(bar->width(), 12);
    // Scrolled to the end: the groove shows at the top, the slider at the bottom.
    const QImage face = bar->grab().toImage();
    // x = 6 is the middle of the 12-pixel bar; the console has scrolled to its last line, so the
    // top two rows show the groove and the bottom rows the slider.
    QCOMPARE(face.pixelColor(6, 2), QColor("#1e1e1e"));
    QCOMPARE(face.pixelColor(6, face.height() - 3), QColor("#424242"));
}

void TestAccessibility::closed_completion_list_keeps_no_row() {
    auto window = open_window();
    CodeEditor* editor = window->editor;
    // With an empty program "/b" is the only text, and the list offers exactly two entries for it.
    editor->set_program_text(QString());
    editor->setFocus();
    QTest::keyClicks(editor, QStringLiteral("/b"));
    QTRY_VERIFY_WITH_TIMEOUT(editor->suggest_shown(), 2000);
    QListWidget* list = editor->suggest_popup()->list();
    QCOMPARE(accessible(list)->childCount(), 2);
    QTest::keyClick(editor, Qt::Key_Escape);
    QVERIFY(!editor->suggest_shown());
    // No current row remains after Escape, so a reader cannot land on a row of a hidden list.
    QCOMPARE(list->currentRow(), -1);
    // Asked for afresh, so the count reflects the closed list and not the two rows seen before.
    QAccessibleInterface* closed = accessible(list);
    QCOMPARE(closed->childCount(), 0);
    // Shown again, it has its rows and its first row again.
    QTest::keyClicks(editor, QStringLiteral("e"));
    QTRY_VERIFY_WITH_TIMEOUT(editor->suggest_shown(), 2000);
    QCOMPARE(list->count(), 1);
    QCOMPARE(list->currentRow(), 0);
}

void TestAccessibility::long_lines_scroll_sideways() {
    auto window = open_window();
    CodeEditor* editor = window->editor;
    QStringList lines;
    for (int i = 1; i <= 80; ++i) {
        lines << QStringLiteral("print(\"%1\")").arg(i);
    }
    // Eighty short lines and then one of 300 characters, so moving to the end scrolls both down
    // and sideways.
    lines << QStringLiteral("print(\"%1\")").arg(QString(300, QLatin1Char('x')));
    editor->set_program_text(lines.join('\n'));
    editor->moveCursor(QTextCursor::End);
    editor->ensureCursorVisible();
    QScrollBar* sideways = editor->horizontalScrollBar();
    QTRY_VERIFY(sideways->isVisible());
    QVERIFY(sideways->value() > 0);
    QCOMPARE(accessible(sideways)->text(QAccessible::Name), QStringLiteral("代码横向滚动条"));
    // The gutter keeps as many lines in view as the editor, so the bottom lines match.
    QCOMPARE(window->line_numbers->viewport()->height(), editor->viewport()->height());
    QCOMPARE(window->editor_scrollbar->value(), editor->verticalScrollBar()->value());
    // The block at the viewport's top-left, counted from 1; above 1 proves the view really
    // scrolled down.
    const int top = editor->cursorForPosition(QPoint(2, 2)).blockNumber() + 1;
    QVERIFY(top > 1);
    QCOMPARE(window->line_numbers->number_at(QPoint(2, 2)), QString::number(top));
    // Home goes back to the line's start.
    QTest::keyClick(editor, Qt::Key_Home);
    // Home moves the cursor to column 0, and ensuring it is visible brings the sideways bar back
    // to 0.
    QCOMPARE(sideways->value(), 0);
}

QTEST_MAIN(TestAccessibility)
#include "tst_accessibility.moc"
