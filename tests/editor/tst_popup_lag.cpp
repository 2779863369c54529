// A popup that lags never eats typing: for 120 ms after the last letter the popup still
// shows rows computed for older text. Return or Tab in that time act as if no popup were
// shown; once the check has caught up they accept as usual.

#include <QtTest>
#include <memory>

#include "code/CodeEditor.h"
#include "code/CompletionPopup.h"
#include "run/RunController.h"
#include "window/VOKEditor.h"
#include "temp_settings.h"
#include "window_fixture.h"

class TestPopupLag : public QObject {
    Q_OBJECT

private slots:
    void keys_after_more_typing_data();
    void keys_after_more_typing();

private:
    TempSettings _settings;
};

void TestPopupLag::keys_after_more_typing_data() {
    QTest::addColumn<QString>("first");       // typed, then the popup is let open
    QTest::addColumn<QString>("more");        // typed at once after it
    QTest::addColumn<QString>("old_prefix");  // what the shown rows complete
    QTest::addColumn<bool>("caught_up");      // the next check runs before the key
    QTest::addColumn<int>("key");
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("shown");

    // One row: typed first, typed more, the prefix of the rows still shown, whether the
    // check caught up before the key, the key, the text after it, the popup after it.
    const auto row = [](const char* name, const char* first, const char* more, const char* old_prefix, bool caught_up,
                        Qt::Key key, const char* text, bool shown) {
        QTest::newRow(name) << QString::fromUtf8(first) << QString::fromUtf8(more) << QString::fromUtf8(old_prefix)
                            << caught_up << int(key) << QString::fromUtf8(text) << shown;
    };
    row("Return keeps what was typed", "/h", "/box/h/", "/h", false, Qt::Key_Return, "/h/box/h/\n", false);
    row("Tab keeps what was typed", "/h", "/box/h/", "/h", false, Qt::Key_Tab, "/h/box/h/    ", false);
    row("one more letter is enough", "pr", "i", "pr", false, Qt::Key_Return, "pri\n", false);
    row("after key( too", "if key(", "U", "", false, Qt::Key_Tab, "if key(U    ", false);
    row("Return once the rows caught up", "pr", "i", "pri", true, Qt::Key_Return, "print(\"A\")", false);
    row("Tab once the rows caught up", "/b", "o", "/bo", true, Qt::Key_Tab, "/bot/A/txt/\"A\"/x=0/y=0", false);
    row("arrows still move the old rows", "/b", "e", "/b", false, Qt::Key_Down, "/be", true);
}

void TestPopupLag::keys_after_more_typing() {
    QFETCH(QString, first);
    QFETCH(QString, more);
    QFETCH(QString, old_prefix);
    QFETCH(bool, caught_up);
    QFETCH(int, key);
    QFETCH(QString, text);
    QFETCH(bool, shown);

    auto window = open_window();
    CodeEditor* editor = window->editor;
    editor->set_program_text(QString());
    editor->setFocus();
    QTest::keyClicks(editor, first);
    QTRY_VERIFY_WITH_TIMEOUT(editor->suggest_shown(), 2000);
    QTest::keyClicks(editor, more);
    if (caught_up) {
        QTest::qWait(300);
    }
    QVERIFY(editor->suggest_shown());
    QCOMPARE(editor->suggest_prefix(), old_prefix);
    QTest::keyClick(editor, static_cast<Qt::Key>(key));
    QCOMPARE(editor->program_text(), text);
    QCOMPARE(editor->suggest_shown(), shown);
}

QTEST_MAIN(TestPopupLag)
#include "tst_popup_lag.moc"
