// Keys typed on the stage: the text each key press adds, what the stage records while it
// has the keyboard and what it leaves alone, the reads that empty the buffer, and the
// caret that shows while the stage takes the keys.

#include <QGraphicsItem>
#include <QGraphicsScene>
#include <QPushButton>
#include <QtTest>
#include <memory>

#include "code/CodeEditor.h"
#include "run/Console.h"
#include "host/HostServices.h"
#include "run/RunController.h"
#include "stage/StageCaret.h"
#include "stage/StageView.h"
#include "temp_settings.h"
#include "window/VOKEditor.h"
#include "host/key_names.h"

namespace {

// Upper bound, in milliseconds, for a run to end before a check fails.
constexpr int RUN_TIMEOUT_MS = 20000;

// One key press as the window system delivers it: the key, the modifiers held and the
// text it produced.
struct Stroke {
    // The Qt key, or a plain code point when no Qt key names it.
    Qt::Key key;
    Qt::KeyboardModifiers modifiers;
    // Empty for keys that produce no text, such as arrows and modifiers.
    QString text;
};
using Strokes = QList<Stroke>;

Stroke plain(Qt::Key key, const QString& text) {
    // A stroke with no modifiers held.
    return {key, Qt::NoModifier, text};
}

// The caret items on the stage's canvas.
QList<QGraphicsItem*> caret_items(StageView* stage) {
    QList<QGraphicsItem*> found;
    for (QGraphicsItem* item : stage->scene()->items()) {
        // Caret items are recognised by the marker "caret" in data slot 0; counting them shows
        // whether a caret is drawn and that only one is.
        if (item->data(0).toString() == QLatin1String("caret")) {
            found << item;
        }
    }
    return found;
}

}  // namespace

// Needed so Stroke and Strokes can serve as QTest data columns and be fetched with QFETCH.
Q_DECLARE_METATYPE(Stroke)
Q_DECLARE_METATYPE(Strokes)

class TestKeyCapture : public QObject {
    Q_OBJECT

private slots:
    // Without a window.
    void key_text_data();
    // Runs with no window; init returns early for it.
    void key_text();

    // In the editor window.
    void init();
    // The window is destroyed after each test, so every test starts with a fresh window and
    // default run.
    void cleanup();
    void stage_records_typed_keys_data();
    void stage_records_typed_keys();
    void editor_typing_is_not_recorded();
    void read_empties_the_buffer();
    void program_reads_keys_typed_on_the_stage();
    void run_end_stops_listening();
    void caret_at_click_point_and_gone_after_editor_click();
    void caret_where_a_stage_button_was_clicked();
    void caret_blinks();
    void caret_drawn_again_after_run_clears_stage();

private:
    TempSettings _settings;
    // Made in init for every window test.
    std::unique_ptr<VOKEditor> _window;

    void _type(const Strokes& strokes);
    void _click_stage(QPoint at);
    bool _run(const QString& program);
    // The runner's HostServices, whose key buffer the tests read directly.
    HostServices& _services() { return *_window->runner->services(); }
};

// ---------------------------------------------------------------------------------------
// The text of one key press.

void TestKeyCapture::key_text_data() {
    QTest::addColumn<QString>("produced");
    QTest::addColumn<int>("qt_key");
    QTest::addColumn<Qt::KeyboardModifiers>("modifiers");
    // The window system's native key code, 0 when there is none.
    QTest::addColumn<uint>("native_keysym");
    QTest::addColumn<QString>("expected");

    // No modifiers.
    const Qt::KeyboardModifiers none;
    QTest::addRow("letter") << "a" << int(Qt::Key_A) << none << 0u << "a";
    QTest::addRow("shifted letter") << "B" << int(Qt::Key_B) << Qt::KeyboardModifiers(Qt::ShiftModifier) << 0u
                                    << "B";
    QTest::addRow("blank bar") << " " << int(Qt::Key_Space) << none << 0u << " ";
    QTest::addRow("digit") << "7" << int(Qt::Key_7) << none << 0u << "7";
    QTest::addRow("punctuation") << "!" << int(Qt::Key_Exclam) << none << 0u << "!";
    QTest::addRow("symbol") << "+" << int(Qt::Key_Plus) << none << 0u << "+";
    // The key code here is the character's own code point.
    QTest::addRow("Chinese character") << "中" << 0x4e2d << none << 0u << "中";
    // A letter with a combining mark comes through as its whole produced text, with no Qt key.
    QTest::addRow("letter with combining mark") << "e\u0301" << 0 << none << 0u << "e\u0301";
    // Return and keypad Enter produce the same "\r" and are told apart only by the Qt key.
    QTest::addRow("Return") << "\r" << int(Qt::Key_Return) << none << 0u << "[Return]";
    QTest::addRow("keypad Enter") << "\r" << int(Qt::Key_Enter) << none << 0u << "[KP_Enter]";
    QTest::addRow("BackSpace") << "\b" << int(Qt::Key_Backspace) << none << 0u << "[BackSpace]";
    QTest::addRow("Tab") << "\t" << int(Qt::Key_Tab) << none << 0u << "[Tab]";
    QTest::addRow("Escape") << "\x1b" << int(Qt::Key_Escape) << none << 0u << "[Escape]";
    QTest::addRow("Up") << "" << int(Qt::Key_Up) << none << 0u << "[Up]";
    QTest::addRow("Page Down") << "" << int(Qt::Key_PageDown) << none << 0u << "[Next]";
    QTest::addRow("F5") << "" << int(Qt::Key_F5) << none << 0u << "[F5]";
    // Control combinations are named by their letter, lower case without Shift and upper case with
    // it, not by the control character produced.
    QTest::addRow("Ctrl+C") << "\x03" << int(Qt::Key_C) << Qt::KeyboardModifiers(Qt::ControlModifier) << 0u
                            << "[c]";
    QTest::addRow("Ctrl+Shift+C") << "\x03" << int(Qt::Key_C)
                                  << Qt::KeyboardModifiers(Qt::ControlModifier | Qt::ShiftModifier) << 0u << "[C]";
    // A native code given alongside the Qt key yields the same name.
    QTest::addRow("Ctrl+C from X11") << "\x03" << int(Qt::Key_C) << Qt::KeyboardModifiers(Qt::ControlModifier)
                                     << 0x63u << "[c]";
    // With Qt key 0 the native code alone names the key.
    QTest::addRow("Down from X11") << "" << 0 << none << 0xff54u << "[Down]";
    // Other kinds of space are no blanks: they are named.
    QTest::addRow("no-break space") << "\u00a0" << 0 << none << 0xa0u << "[nobreakspace]";
    // Modifier keys pressed alone add nothing, except AltGr, Super and Shift Lock, which are
    // named.
    QTest::addRow("Shift alone") << "" << int(Qt::Key_Shift) << Qt::KeyboardModifiers(Qt::ShiftModifier) << 0u
                                 << "";
    QTest::addRow("right Shift from X11") << "" << int(Qt::Key_Shift) << Qt::KeyboardModifiers(Qt::ShiftModifier)
                                          << 0xffe2u << "";
    QTest::addRow("Control alone") << "" << int(Qt::Key_Control) << none << 0u << "";
    QTest::addRow("Alt alone") << "" << int(Qt::Key_Alt) << none << 0u << "";
    QTest::addRow("Caps Lock") << "" << int(Qt::Key_CapsLock) << none << 0u << "";
    QTest::addRow("AltGr") << "" << int(Qt::Key_AltGr) << none << 0u << "[ISO_Level3_Shift]";
    QTest::addRow("Super from X11") << "" << int(Qt::Key_Meta) << none << 0xffebu << "[Super_L]";
    QTest::addRow("right Super from X11") << "" << int(Qt::Key_Super_R) << none << 0xffecu << "[Super_R]";
    QTest::addRow("Shift Lock from X11") << "" << 0 << none << 0xffe6u << "[Shift_Lock]";
    QTest::addRow("right Control from X11") << "" << int(Qt::Key_Control) << none << 0xffe4u << "";
    QTest::addRow("left Alt from X11") << "" << int(Qt::Key_Alt) << none << 0xffe9u << "";
    // An unknown key with no text adds nothing.
    QTest::addRow("unknown key") << "" << int(Qt::Key_unknown) << none << 0u << "";
}

void TestKeyCapture::key_text() {
    QFETCH(QString, produced);
    QFETCH(int, qt_key);
    QFETCH(Qt::KeyboardModifiers, modifiers);
    QFETCH(uint, native_keysym);
    QFETCH(QString, expected);
    // key_text returns a std::string, converted here for comparison.
    QCOMPARE(QString::fromStdString(::key_text(produced, qt_key, modifiers, native_keysym)), expected);
}

// ---------------------------------------------------------------------------------------
// The editor window.

void TestKeyCapture::init() {
    // key_text has no window, so it gets none.
    if (QTest::currentTestFunction() == QLatin1String("key_text")) {
        return;
    }
    _window = std::make_unique<VOKEditor>();
    _window->show();
    // The window must be active for key events to reach the focused widget.
    _window->activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(_window.get()));
    // The default program runs at once.
    QVERIFY(QTest::qWaitFor([this] { return !_window->runner->running(); }, RUN_TIMEOUT_MS));
}

void TestKeyCapture::cleanup() {
    _window.reset();
}

void TestKeyCapture::_type(const Strokes& strokes) {
    // Through the window, as the window system delivers keys, to whatever has the focus.
    for (const Stroke& stroke : strokes) {
        // Keys go to the window handle and on to whichever widget has the focus, so the focus
        // decides whether stage or editor sees them.
        QTest::sendKeyEvent(QTest::Click, _window->windowHandle(), stroke.key, stroke.text, stroke.modifiers);
    }
}

void TestKeyCapture::_click_stage(QPoint at) {
    // Clicking the stage's viewport gives the stage the focus and places the caret; the point is
    // in viewport coordinates.
    QTest::mouseClick(_window->stage->viewport(), Qt::LeftButton, Qt::NoModifier, at);
}

// Replaces the program and runs it; false means the run did not end within the timeout.
bool TestKeyCapture::_run(const QString& program) {
    _window->editor->set_program_text(program);
    _window->run_code();
    return QTest::qWaitFor([this] { return !_window->runner->running(); }, RUN_TIMEOUT_MS);
}

void TestKeyCapture::stage_records_typed_keys_data() {
    QTest::addColumn<Strokes>("strokes");
    QTest::addColumn<QString>("recorded");

    // Shift+B records the capital letter it produced; Return is named.
    QTest::addRow("a, Shift+B, Return") << Strokes{plain(Qt::Key_A, "a"), {Qt::Key_B, Qt::ShiftModifier, "B"},
                                                   plain(Qt::Key_Return, "\r")}
                                        << "aB[Return]";
    QTest::addRow("Shift alone") << Strokes{{Qt::Key_Shift, Qt::ShiftModifier, ""}} << "";
    QTest::addRow("blank bar") << Strokes{plain(Qt::Key_A, "a"), plain(Qt::Key_Space, " "), plain(Qt::Key_B, "b")}
                               << "a b";
    QTest::addRow("Ctrl+C") << Strokes{{Qt::Key_C, Qt::ControlModifier, "\x03"}} << "[c]";
    QTest::addRow("arrows and BackSpace") << Strokes{plain(Qt::Key_Left, ""), plain(Qt::Key_Backspace, "\b")}
                                          << "[Left][BackSpace]";
    // Tab stays on the stage: the second key is recorded too.
    QTest::addRow("Tab, Shift+Tab, a") << Strokes{plain(Qt::Key_Tab, "\t"), {Qt::Key_Backtab, Qt::ShiftModifier, ""},
                                                  plain(Qt::Key_A, "a")}
                                       << "[Tab][ISO_Left_Tab]a";
    QTest::addRow("Super_L") << Strokes{plain(Qt::Key_Super_L, "")} << "[Super_L]";
}

void TestKeyCapture::stage_records_typed_keys() {
    QFETCH(Strokes, strokes);
    QFETCH(QString, recorded);
    _click_stage(QPoint(40, 40));
    QVERIFY(_window->stage->hasFocus());
    _type(strokes);
    QCOMPARE(QString::fromStdString(_services()._read_key_buf()), recorded);
    // Tab and Backtab left the focus on the stage.
    QVERIFY(_window->stage->hasFocus());
}

void TestKeyCapture::editor_typing_is_not_recorded() {
    // An empty program, so the q typed later lands at the very start.
    _window->editor->set_program_text(QString());
    _click_stage(QPoint(40, 40));
    _type({plain(Qt::Key_X, "x")});
    QTest::mouseClick(_window->editor->viewport(), Qt::LeftButton, Qt::NoModifier, QPoint(10, 10));
    QVERIFY(_window->editor->hasFocus());
    _type({plain(Qt::Key_Q, "q"), plain(Qt::Key_Return, "\r")});
    // The editor took the typing; the stage kept only what was typed on it.
    QVERIFY(_window->editor->program_text().startsWith(QLatin1String("q")));
    // Only the x typed while the stage had the focus was recorded.
    QCOMPARE(QString::fromStdString(_services()._read_key_buf()), QStringLiteral("x"));
}

void TestKeyCapture::read_empties_the_buffer() {
    _click_stage(QPoint(40, 40));
    _type({plain(Qt::Key_H, "h"), plain(Qt::Key_I, "i")});
    QCOMPARE(QString::fromStdString(_services()._read_key_buf()), QStringLiteral("hi"));
    // The first read emptied the buffer, so a second read right after gives nothing.
    QCOMPARE(QString::fromStdString(_services()._read_key_buf()), QString());
    _type({plain(Qt::Key_Up, "")});
    QCOMPARE(QString::fromStdString(_services()._read_key_buf()), QStringLiteral("[Up]"));
}

void TestKeyCapture::program_reads_keys_typed_on_the_stage() {
    _click_stage(QPoint(40, 40));
    _type({plain(Qt::Key_O, "o"), plain(Qt::Key_K, "k"), plain(Qt::Key_Return, "\r")});
    // Reading needs no open capture: it takes what the stage collected, then nothing.
    QVERIFY(_run(
        QStringLiteral("/being/\nimport vok-key\na=<key>\nprint(\"1:\" and a)\nb=<key>\nprint(\"2:\" and b)")));
    const QStringList lines = _window->output->lines();
    // The first read gets everything typed before the run; the second finds the buffer empty.
    QVERIFY2(lines.contains(QStringLiteral("1:ok[Return]")), qPrintable(lines.join('\n')));
    QVERIFY2(lines.contains(QStringLiteral("2:")), qPrintable(lines.join('\n')));
}

void TestKeyCapture::run_end_stops_listening() {
    _click_stage(QPoint(40, 40));
    _type({plain(Qt::Key_Z, "z")});
    // Opening capture empties the buffer; a run that never closes it stops listening when
    // it ends, and what was typed meanwhile stays for the next read.
    QVERIFY(_run(QStringLiteral("/being/\nimport vok-key\nopen key\nprint(\"open\")")));
    QVERIFY(_window->output->lines().contains(QStringLiteral("open")));
    QVERIFY(!_services().key_listening());
    // The z typed before the run was dropped when capture opened, and nothing was typed during it,
    // so the read is empty.
    QCOMPARE(QString::fromStdString(_services()._read_key_buf()), QString());
}

void TestKeyCapture::caret_at_click_point_and_gone_after_editor_click() {
    StageView* stage = _window->stage;
    StageCaret* caret = stage->caret();
    // No caret before the stage is first clicked.
    QVERIFY(!caret->has_caret());
    _click_stage(QPoint(120, 90));
    QVERIFY(stage->hasFocus());
    QVERIFY(caret->stage_focused());
    QVERIFY(caret->caret_on());
    // The caret stands at the click point in viewport coordinates.
    QCOMPARE(caret->caret_pos(), QPointF(120, 90));
    const QList<QGraphicsItem*> items = caret_items(stage);
    QCOMPARE(items.size(), 1);
    QVERIFY(items.first()->isVisible());
    // An upright line 11 pixels above and below the click point.
    const QRectF drawn = items.first()->mapRectToScene(items.first()->boundingRect());
    QCOMPARE(drawn.center(), QPointF(120, 90));
    // 90 minus 11 is 79 and 90 plus 11 is 101; the drawn box must reach both and stay at most 4 px
    // wide.
    QVERIFY(drawn.top() <= 79 && drawn.bottom() >= 101 && drawn.width() <= 4);

    // A second click moves it.
    _click_stage(QPoint(30, 200));
    // Still one item: moving the caret leaves no old one behind.
    QCOMPARE(caret_items(stage).size(), 1);
    QCOMPARE(caret->caret_pos(), QPointF(30, 200));

    QTest::mouseClick(_window->editor->viewport(), Qt::LeftButton, Qt::NoModifier, QPoint(10, 10));
    QVERIFY(!caret->stage_focused());
    // Clicking the editor takes the focus and removes the caret entirely, not merely hides it.
    QVERIFY(!caret->has_caret());
    QVERIFY(caret_items(stage).isEmpty());
}

void TestKeyCapture::caret_where_a_stage_button_was_clicked() {
    // A button named hello must be on the stage after the default run.
    QPushButton* hello = _window->stage->run().widget("hello");
    QVERIFY(hello != nullptr);
    QTest::mouseClick(hello, Qt::LeftButton, Qt::NoModifier, QPoint(3, 4));
    QVERIFY(_window->stage->hasFocus());
    // The click point inside the button, mapped to stage viewport coordinates, is where the caret
    // must stand.
    const QPointF expected = hello->mapTo(_window->stage->viewport(), QPoint(3, 4));
    QCOMPARE(_window->stage->caret()->caret_pos(), expected);
    const QPointF centre(_window->stage->viewport()->width() / 2, _window->stage->viewport()->height() / 2);
    // The point must not be the viewport's centre, so a caret merely placed at the centre would
    // fail.
    QVERIFY(expected != centre);
}

void TestKeyCapture::caret_blinks() {
    _click_stage(QPoint(60, 60));
    StageCaret* caret = _window->stage->caret();
    QVERIFY(caret->caret_on());
    // Shown for 500 ms, hidden for 500 ms.
    QTest::qWait(250);
    // 250 ms into the shown half the caret is still on.
    QVERIFY(caret->caret_on());
    // Within a second it turns off, its item hidden, then on again, its item shown.
    QTRY_VERIFY_WITH_TIMEOUT(!caret->caret_on(), 1000);
    QVERIFY(!caret_items(_window->stage).first()->isVisible());
    QTRY_VERIFY_WITH_TIMEOUT(caret->caret_on(), 1000);
    QVERIFY(caret_items(_window->stage).first()->isVisible());
}

void TestKeyCapture::caret_drawn_again_after_run_clears_stage() {
    _click_stage(QPoint(70, 50));
    // The run redraws the stage with its own button.
    QVERIFY(_run(QStringLiteral("/being/\n/bot/b/txt/\"b\"/x=100/y=0\nprint(\"x\")")));
    // The run's button is drawn and the caret stands where it was, with the focus.
    QVERIFY(_window->stage->hasFocus());
    // The caret is drawn once more, at the point clicked before the run, and shows at once.
    QCOMPARE(caret_items(_window->stage).size(), 1);
    QCOMPARE(_window->stage->caret()->caret_pos(), QPointF(70, 50));
    QVERIFY(_window->stage->caret()->caret_on());
}

QTEST_MAIN(TestKeyCapture)
#include "tst_key_capture.moc"
