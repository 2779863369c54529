// The completion popup in the window: where it opens, the keys that move and accept it,
// a click on a row, and the keys that close it.

#include <QListWidget>
#include <QtTest>
#include <memory>

#include "code/CompletionPopup.h"

#include "window_helpers.h"
#include "temp_settings.h"

using namespace window_test;

// Each slot opens its own window. _settings lives as long as the test object, so every slot runs
// with the same TempSettings in place.
class TestCompletionPopup : public QObject {
    Q_OBJECT

private slots:
    void popup_opens_under_the_cursor();
    void popup_keys_data();
    void popup_keys();
    void popup_key_call_written_once();
    void popup_click_accepts_clicked_row();
    void popup_closes_on_other_keys();
    void line_end_right_after_typing_data();
    void line_end_right_after_typing();

private:
    TempSettings _settings;
};

// The window is shown and activated first because the popup is a separate top-level window, placed
// in global coordinates taken from the editor's viewport.
void TestCompletionPopup::popup_opens_under_the_cursor() {
    auto window = open_window();
    window->show();
    window->activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(window.get()));
    CodeEditor* editor = window->editor;
    editor->set_program_text(QStringLiteral("/being/\n"));
    editor->moveCursor(QTextCursor::End);
    editor->setFocus();
    type_into(editor, QStringLiteral("/b"));
    // Right after typing, the check is only pending. The popup shows later, so the test polls for
    // up to 2000 ms instead of asserting at once.
    QVERIFY(editor->suggest_pending());
    QTRY_VERIFY_WITH_TIMEOUT(editor->suggest_shown(), 2000);
    QCOMPARE(editor->suggest_prefix(), QStringLiteral("/b"));
    CompletionPopup* popup = editor->suggest_popup();
    QCOMPARE(popup->row_count(), 2);
    QCOMPARE(popup->current_row(), 0);
    QCOMPARE(popup->list()->item(0)->text(), QStringLiteral("/being/    · 程序入口"));
    QCOMPARE(popup->list()->item(1)->text(), QStringLiteral("/bot/A/txt/\"A\"/x=0/y=0    · 按钮"));
    const QRect caret = editor->cursorRect();
    // The popup's top-left is the caret's bottom-left plus 2 pixels, mapped from viewport to
    // global coordinates. For example, a caret with top 20 and height 16 puts the popup at
    // viewport y 38.
    QCOMPARE(popup->pos(), editor->viewport()->mapToGlobal(QPoint(caret.left(), caret.top() + caret.height() + 2)));
    QVERIFY(popup->isWindow());
    QVERIFY(popup->windowFlags() & Qt::FramelessWindowHint);
    // The window flags, together with the list's NoFocus policy below, let the popup show without
    // taking the keyboard from the editor.
    QVERIFY(popup->windowFlags() & Qt::WindowDoesNotAcceptFocus);
    QCOMPARE(popup->list()->focusPolicy(), Qt::NoFocus);
    // The editor keeps the keyboard.
    QCOMPARE(QApplication::focusWidget(), editor);
}

// Each row types some text, waits for the popup, presses keys, and then expects the program text
// and whether the popup is still open. Down stops at the last row and Up at the first. Escape
// closes the popup and leaves the typed text. Return and Tab both accept the current row.
void TestCompletionPopup::popup_keys_data() {
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QList<int>>("keys");
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("shown");

    using K = QList<int>;
    QTest::addRow("Return accepts the first row") << "/b" << K{Qt::Key_Return} << "/being/" << false;
    QTest::addRow("Tab accepts") << "/b" << K{Qt::Key_Tab} << "/being/" << false;
    QTest::addRow("Down then Return") << "/b" << K{Qt::Key_Down, Qt::Key_Return} << "/bot/A/txt/\"A\"/x=0/y=0" << false;
    QTest::addRow("Down twice then Return takes the third row")
        << "i" << K{Qt::Key_Down, Qt::Key_Down, Qt::Key_Return} << "if A:" << false;
    QTest::addRow("Down stops on the last row")
        << "/b" << K{Qt::Key_Down, Qt::Key_Down, Qt::Key_Down, Qt::Key_Return} << "/bot/A/txt/\"A\"/x=0/y=0" << false;
    QTest::addRow("Up on the first row changes nothing") << "/b" << K{Qt::Key_Up, Qt::Key_Return} << "/being/" << false;
    QTest::addRow("Escape closes") << "/b" << K{Qt::Key_Escape} << "/b" << false;
    QTest::addRow("arrows keep it open") << "/b" << K{Qt::Key_Down, Qt::Key_Up} << "/b" << true;
    QTest::addRow("upper-case L") << "/L" << K{Qt::Key_Return} << "/L/A/L/" << false;
    QTest::addRow("lower-case l") << "/l" << K{Qt::Key_Return} << "/L/A/L/" << false;
    QTest::addRow("else offers else:") << "else" << K{Qt::Key_Tab} << "else:" << false;
}

void TestCompletionPopup::popup_keys() {
    QFETCH(QString, typed);
    QFETCH(QList<int>, keys);
    QFETCH(QString, text);
    QFETCH(bool, shown);

    auto window = open_window();
    CodeEditor* editor = blank_editor_on_screen(*window);
    QVERIFY(editor);
    type_into(editor, typed);
    QTRY_VERIFY_WITH_TIMEOUT(editor->suggest_shown(), 2000);
    // Keys go to the editor, not the popup, because the popup never holds focus and the editor
    // handles the navigation keys.
    for (int key : keys) {
        QTest::keyClick(editor, static_cast<Qt::Key>(key));
    }
    QCOMPARE(editor->program_text(), text);
    QCOMPARE(editor->suggest_shown(), shown);
    // The editor starts blank, so the cursor ending at text.size() means it sits right after the
    // accepted or typed text.
    QCOMPARE(editor->textCursor().position(), static_cast<int>(text.size()));
}

// The typed "key(U" is replaced as a whole, so the result is "if key(Up)" and not "if
// key(key(Up)".
void TestCompletionPopup::popup_key_call_written_once() {
    auto window = open_window();
    CodeEditor* editor = blank_editor_on_screen(*window);
    QVERIFY(editor);
    type_into(editor, QStringLiteral("if key(U"));
    QTRY_VERIFY_WITH_TIMEOUT(editor->suggest_shown(), 2000);
    QCOMPARE(editor->suggest_popup()->row_count(), 1);
    QCOMPARE(editor->suggest_popup()->list()->item(0)->text(), QStringLiteral("key(Up)    · 按键 Up"));
    QTest::keyClick(editor, Qt::Key_Return);
    QCOMPARE(editor->program_text(), QStringLiteral("if key(Up)"));
    // Accepting colours the text.
    QTRY_COMPARE(editor->tag_at(1, 0), std::optional<Tag>(Tag::kw_ctrl));
}

void TestCompletionPopup::popup_click_accepts_clicked_row() {
    auto window = open_window();
    CodeEditor* editor = blank_editor_on_screen(*window);
    QVERIFY(editor);
    type_into(editor, QStringLiteral("i"));
    QTRY_VERIFY_WITH_TIMEOUT(editor->suggest_shown(), 2000);
    QListWidget* list = editor->suggest_popup()->list();
    // For "i" the third row is "if A:". Its rectangle is in list-viewport coordinates, which is
    // the widget the click is sent to.
    const QRect third = list->visualItemRect(list->item(2));
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, third.center());
    QCOMPARE(editor->program_text(), QStringLiteral("if A:"));
    QVERIFY(!editor->suggest_shown());

    // A click into the editor closes the popup.
    QTest::keyClick(editor, Qt::Key_Return);
    // The popup is closed at this point, so the Return goes to the editor and "/b" starts on a new
    // line.
    type_into(editor, QStringLiteral("/b"));
    QTRY_VERIFY_WITH_TIMEOUT(editor->suggest_shown(), 2000);
    // The point (5, 5) lies inside the editor's viewport, away from the popup window.
    QTest::mouseClick(editor->viewport(), Qt::LeftButton, {}, QPoint(5, 5));
    QVERIFY(!editor->suggest_shown());
}

// Space ends the typed word. The popup closes, its rows are cleared and the space is inserted as
// text.
void TestCompletionPopup::popup_closes_on_other_keys() {
    auto window = open_window();
    CodeEditor* editor = blank_editor_on_screen(*window);
    QVERIFY(editor);
    type_into(editor, QStringLiteral("pr"));
    QTRY_VERIFY_WITH_TIMEOUT(editor->suggest_shown(), 2000);
    QTest::keyClick(editor, Qt::Key_Space);
    QVERIFY(!editor->suggest_shown());
    QVERIFY(editor->suggest_items().empty());
    QCOMPARE(editor->program_text(), QStringLiteral("pr "));
    // Typing a template out in full offers nothing.
    type_into(editor, QStringLiteral("/being/"));
    // A fixed pause is used here instead of QTRY because the expected state is that nothing
    // appears. It gives any deferred check time to run before the test asserts the popup stayed
    // closed.
    QTest::qWait(300);
    QVERIFY(!editor->suggest_shown());
}

namespace {

// The Linefeed key as X11 delivers it (what `xdotool type` sends for "\n"): key 0x0a with
// the text "\n", no Qt::Key_Return.
void click_linefeed(QWidget* widget) {
    // QTest::Click sends a press and then a release carrying this key code and text.
    QTest::sendKeyEvent(QTest::Click, widget, static_cast<Qt::Key>(0x0a), QStringLiteral("\n"), Qt::NoModifier);
}

}  // namespace

// first is typed at full speed. If rows_shown, the test waits for the popup; then more and the
// line end follow with no pause. When text comes after the rows were shown ("g/" after "/bein"),
// the rows are stale, so the line end must insert a newline. When the rows match the current text
// ("/b"), either line end accepts, and "print" follows on the same line.
void TestCompletionPopup::line_end_right_after_typing_data() {
    QTest::addColumn<QString>("first");      // typed first
    QTest::addColumn<bool>("rows_shown");    // the popup is let open for it
    QTest::addColumn<QString>("more");       // typed at once after it
    QTest::addColumn<bool>("linefeed");      // the line end is Linefeed, else Return
    QTest::addColumn<QString>("text");       // the text after the line end and "print"

    // "/being/" typed in full offers no rows, so the line end is an ordinary newline.
    QTest::addRow("Return after /being/") << "/being/" << false << "" << false << "/being/\nprint";
    QTest::addRow("Linefeed after /being/") << "/being/" << false << "" << true << "/being/\nprint";
    QTest::addRow("Return after the rows for /bein") << "/bein" << true << "g/" << false << "/being/\nprint";
    QTest::addRow("Linefeed after the rows for /bein") << "/bein" << true << "g/" << true << "/being/\nprint";
    // Rows that match the text as it is are a deliberate choice: either key accepts.
    QTest::addRow("Return accepts fresh rows") << "/b" << true << "" << false << "/being/print";
    QTest::addRow("Linefeed accepts fresh rows") << "/b" << true << "" << true << "/being/print";
}

// Typed at a hundred keys a second and faster: no line end is lost and none is taken by
// rows for older text.
void TestCompletionPopup::line_end_right_after_typing() {
    QFETCH(QString, first);
    QFETCH(bool, rows_shown);
    QFETCH(QString, more);
    QFETCH(bool, linefeed);
    QFETCH(QString, text);

    auto window = open_window();
    CodeEditor* editor = blank_editor_on_screen(*window);
    QVERIFY(editor);
    // keyClicks sends the characters one after another without waiting, so a deferred completion
    // check may not have run yet when the later keys arrive.
    QTest::keyClicks(editor, first);
    if (rows_shown) {
        QTRY_VERIFY_WITH_TIMEOUT(editor->suggest_shown(), 2000);
    }
    QTest::keyClicks(editor, more);
    if (linefeed) {
        click_linefeed(editor);
    } else {
        QTest::keyClick(editor, Qt::Key_Return);
    }
    QTest::keyClicks(editor, QStringLiteral("print"));
    QCOMPARE(editor->program_text(), text);
}

// QTEST_MAIN creates an application object, which these shown windows and widgets need.
QTEST_MAIN(TestCompletionPopup)
#include "tst_completion_popup.moc"
