// The completion popup in the window: where it opens, the keys that move and accept it,
// a click on a row, and the keys that close it.

#include <QListWidget>
#include <QtTest>
#include <memory>

#include "CompletionPopup.h"

#include "window_helpers.h"
#include "temp_settings.h"

using namespace window_test;

class TestCompletionPopup : public QObject {
    Q_OBJECT

private slots:
    void popup_opens_under_the_cursor();
    void popup_keys_data();
    void popup_keys();
    void popup_key_call_written_once();
    void popup_click_accepts_clicked_row();
    void popup_closes_on_other_keys();

private:
    TempSettings _settings;
};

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
    QVERIFY(editor->suggest_pending());
    QTRY_VERIFY_WITH_TIMEOUT(editor->suggest_shown(), 2000);
    QCOMPARE(editor->suggest_prefix(), QStringLiteral("/b"));
    CompletionPopup* popup = editor->suggest_popup();
    QCOMPARE(popup->row_count(), 2);
    QCOMPARE(popup->current_row(), 0);
    QCOMPARE(popup->list()->item(0)->text(), QStringLiteral("/being/    · 程序入口"));
    QCOMPARE(popup->list()->item(1)->text(), QStringLiteral("/bot/A/txt/\"A\"/x=0/y=0    · 按钮"));
    const QRect caret = editor->cursorRect();
    QCOMPARE(popup->pos(), editor->viewport()->mapToGlobal(QPoint(caret.left(), caret.top() + caret.height() + 2)));
    QVERIFY(popup->isWindow());
    QVERIFY(popup->windowFlags() & Qt::FramelessWindowHint);
    QVERIFY(popup->windowFlags() & Qt::WindowDoesNotAcceptFocus);
    QCOMPARE(popup->list()->focusPolicy(), Qt::NoFocus);
    // The editor keeps the keyboard.
    QCOMPARE(QApplication::focusWidget(), editor);
}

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
    for (int key : keys) {
        QTest::keyClick(editor, static_cast<Qt::Key>(key));
    }
    QCOMPARE(editor->program_text(), text);
    QCOMPARE(editor->suggest_shown(), shown);
    QCOMPARE(editor->textCursor().position(), static_cast<int>(text.size()));
}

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
    const QRect third = list->visualItemRect(list->item(2));
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, third.center());
    QCOMPARE(editor->program_text(), QStringLiteral("if A:"));
    QVERIFY(!editor->suggest_shown());

    // A click into the editor closes the popup.
    QTest::keyClick(editor, Qt::Key_Return);
    type_into(editor, QStringLiteral("/b"));
    QTRY_VERIFY_WITH_TIMEOUT(editor->suggest_shown(), 2000);
    QTest::mouseClick(editor->viewport(), Qt::LeftButton, {}, QPoint(5, 5));
    QVERIFY(!editor->suggest_shown());
}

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
    QTest::qWait(300);
    QVERIFY(!editor->suggest_shown());
}

QTEST_MAIN(TestCompletionPopup)
#include "tst_completion_popup.moc"
