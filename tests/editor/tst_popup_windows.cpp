// Popup windows on the offscreen platform: their look, their switch and buttons, and which
// windows a showing's "die" closes.

#include <QAccessible>
#include <QLabel>
#include <QMessageBox>
#include <QPushButton>
#include <QWindow>
#include <QtTest>
#include <memory>

#include "host/PopupWindows.h"
#include "vok.h"

namespace {

// Wraps a copy of the spec under the "open" verb; make_shared copies the spec, so a later change
// to the caller's spec does not reach an action that has already been built.
vok::PopupAction open_action(const vok::PopupSpec& spec) {
    return {"open", std::make_shared<vok::PopupSpec>(spec)};
}

// Only the title is set, so each other field keeps PopupSpec's defaults; the die tests tell the
// windows apart by this title alone.
vok::PopupAction open_titled(const std::string& title) {
    vok::PopupSpec spec;
    spec.title = title;
    return open_action(spec);
}

// A "die" carries no spec at all, only the verb.
vok::PopupAction die_action() {
    return {"die", nullptr};
}

// Closes every message box that comes up, remembering what each showed.
class BoxWatcher : public QObject {
public:
    // One record per box caught; parent is compared with the main widget to check that boxes
    // belong to the editor window, and ok_text stays empty when the box has no Ok button.
    struct Seen {
        QString title;
        QString text;
        Qt::TextFormat format;
        QWidget* parent;
        QString ok_text;
    };
    // Appended in the order the boxes were caught, so its size is the number of boxes shown while
    // the watcher lived.
    QList<Seen> seen;

    // Polls every 10 ms instead of waiting for a signal: a box shown with exec() runs its own
    // event loop, and the timer keeps firing inside that loop, so the box is recorded and accepted
    // and the call that showed it can return.
    BoxWatcher() {
        _timer.setInterval(10);
        connect(&_timer, &QTimer::timeout, this, [this] {
            // Only a QMessageBox that is the active modal widget is caught; other modal windows
            // are left alone.
            if (auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget())) {
                QAbstractButton* ok = box->button(QMessageBox::Ok);
                seen.append({box->windowTitle(), box->text(), box->textFormat(), box->parentWidget(),
                             ok != nullptr ? ok->text() : QString()});
                // Accepting closes the box, so the next tick does not record the same box twice.
                box->accept();
            }
        });
        // Watching starts at construction and ends when the watcher goes out of scope, because the
        // timer is a member; a test creates it just before the clicks it wants to observe.
        _timer.start();
    }

private:
    QTimer _timer;
};

// findChildren searches recursively, so this returns every push button in the window: the switch
// button, the spec's buttons and the "确定" row alike.
QList<QPushButton*> buttons_of(QWidget* window) {
    return window->findChildren<QPushButton*>();
}

// Returns the first button whose text matches exactly, or nullptr when none does.
QPushButton* button_named(QWidget* window, const QString& text) {
    for (QPushButton* button : buttons_of(window)) {
        if (button->text() == text) {
            return button;
        }
    }
    return nullptr;
}

// The accessible names of the window's descendants with the given role, in tree order.
void collect_names(QAccessibleInterface* node, QAccessible::Role role, QStringList& names) {
    // Depth-first, with each node before its own children, which gives tree order; children of a
    // matching node are searched too.
    for (int i = 0; i < node->childCount(); ++i) {
        QAccessibleInterface* child = node->child(i);
        if (child->role() == role) {
            names << child->text(QAccessible::Name);
        }
        collect_names(child, role, names);
    }
}

}  // namespace

// Each test gets a fresh main widget from init; popups are looked up as its direct children, so
// destroying it in cleanup also takes every popup left open.
class TestPopupWindows : public QObject {
    Q_OBJECT

private slots:
    // The main widget must be shown and exposed before popups open, because a test compares each
    // popup's transient parent with the main widget's window handle.
    void init();
    void cleanup();

    void spec_without_tags_opens_the_default_window();
    void window_size_data();
    void window_size();
    void lines_show_as_plain_text_in_their_styles();
    void message_button_shows_the_box_each_press();
    void switch_flips_between_its_texts();
    void die_closes_the_last_window_of_its_showing_data();
    void die_closes_the_last_window_of_its_showing();
    void die_never_reaches_an_earlier_showing();
    void close_control_destroys_the_window();
    void windows_are_reachable_by_assistive_tools();

private:
    // The popups still on screen, in the order they were opened.
    QList<QWidget*> open_popups() const;

    // Owned here, so cleanup can end its life by resetting the pointer.
    std::unique_ptr<QWidget> _main;
    // Built in init with the main widget as its argument; every test drives it through
    // _show_popups.
    PopupWindows* _popups = nullptr;
};

void TestPopupWindows::init() {
    _main = std::make_unique<QWidget>();
    _main->resize(800, 600);
    _main->show();
    QVERIFY(QTest::qWaitForWindowExposed(_main.get()));
    _popups = new PopupWindows(_main.get());
}

// Resetting the pointer deletes the main widget along with its child widgets, so no popup survives
// into the next test.
void TestPopupWindows::cleanup() {
    _main.reset();
}

// Only direct children named "vok_popup" count, and only while visible, so a popup that has been
// closed but not yet deleted already drops out; the order is the order of the main widget's
// children.
QList<QWidget*> TestPopupWindows::open_popups() const {
    QList<QWidget*> windows;
    for (QWidget* child : _main->findChildren<QWidget*>(QStringLiteral("vok_popup"), Qt::FindDirectChildrenOnly)) {
        if (child->isVisible()) {
            windows << child;
        }
    }
    return windows;
}

// Opens two windows in one call, one from an empty spec and one from a null spec, and expects both
// to look identical.
void TestPopupWindows::spec_without_tags_opens_the_default_window() {
    // An "open" carrying no popup record at all counts as a record without tags.
    _popups->_show_popups({open_action({}), {"open", nullptr}});
    const QList<QWidget*> windows = open_popups();
    QCOMPARE(windows.size(), 2);
    for (QWidget* window : windows) {
        QVERIFY(window->isWindow());
        QCOMPARE(window->windowTitle(), QStringLiteral("VOK 弹窗"));
        QCOMPARE(window->size(), QSize(240, 300));
        QCOMPARE(window->findChildren<QLabel*>().size(), 0);
        const QList<QPushButton*> buttons = buttons_of(window);
        QCOMPARE(buttons.size(), 1);
        QCOMPARE(buttons[0]->text(), QStringLiteral("确定"));
        QCOMPARE(window->windowModality(), Qt::NonModal);
        // Kept above the editor: transient for its window.
        QCOMPARE(window->windowHandle()->transientParent(), _main->windowHandle());
        // Of a type the window manager keeps above its owner, as the input dialog is.
        QCOMPARE(window->windowType(), Qt::Dialog);
    }
    // The newest window has the keyboard focus.
    QTRY_COMPARE(QApplication::activeWindow(), windows.last());

    // The default "确定" button neither shows a box nor closes its window; the 60 ms wait gives the
    // watcher several ticks to catch a box if one came up.
    BoxWatcher watcher;
    buttons_of(windows[0])[0]->click();
    QTest::qWait(60);
    QVERIFY(watcher.seen.isEmpty());
    QVERIFY(windows[0]->isVisible());
}

// A 0 in a row leaves that field unset, so each axis falls back to its own default: for "only a
// width" the window is 300 wide and keeps the default height of 300.
void TestPopupWindows::window_size_data() {
    QTest::addColumn<int>("width");  // 0: the popup record gives none
    QTest::addColumn<int>("height");
    QTest::addColumn<int>("lines");
    QTest::addColumn<QSize>("size");

    QTest::addRow("defaults") << 0 << 0 << 0 << QSize(240, 300);
    QTest::addRow("200 wide, 400 high") << 200 << 400 << 0 << QSize(200, 400);
    QTest::addRow("only a width") << 300 << 0 << 0 << QSize(300, 300);
    // More lines than fit: the window keeps its size and the lines are cut off.
    QTest::addRow("too much text for the default size") << 0 << 0 << 30 << QSize(240, 300);
    // Three lines in a 60 by 50 window still leave it at exactly 60 by 50; the size from the spec
    // wins over the content.
    QTest::addRow("small window") << 60 << 50 << 3 << QSize(60, 50);
}

void TestPopupWindows::window_size() {
    QFETCH(int, width);
    QFETCH(int, height);
    QFETCH(int, lines);
    QFETCH(QSize, size);

    vok::PopupSpec spec;
    // Only positive values are written, so a zero row leaves the spec's own default untouched.
    if (width > 0) {
        spec.width = width;
    }
    if (height > 0) {
        spec.height = height;
    }
    for (int i = 0; i < lines; ++i) {
        // Each line is a pair of text and style name; the same long line in style "txt" is
        // repeated "lines" times.
        spec.lines.push_back({"一行很长很长很长很长很长很长很长很长很长很长的字", "txt"});
    }
    // One showing with a single "open" must give exactly one window, and its widget size is
    // compared.
    _popups->_show_popups({open_action(spec)});
    QCOMPARE(open_popups().size(), 1);
    QCOMPARE(open_popups()[0]->size(), size);
}

void TestPopupWindows::lines_show_as_plain_text_in_their_styles() {
    vok::PopupSpec spec;
    spec.title = "说明";
    // The first line holds a line break and the second looks like markup; both must appear exactly
    // as written.
    spec.lines = {{"第一行\n第二行", "txt"}, {"<b>不是粗体</b>", "txt2"}};
    _popups->_show_popups({open_action(spec)});
    QWidget* window = open_popups().value(0);
    QVERIFY(window);
    QCOMPARE(window->windowTitle(), QStringLiteral("说明"));

    const QList<QLabel*> labels = window->findChildren<QLabel*>();
    QCOMPARE(labels.size(), 2);
    QCOMPARE(labels[0]->text(), QStringLiteral("第一行\n第二行"));
    QCOMPARE(labels[1]->text(), QStringLiteral("<b>不是粗体</b>"));
    for (QLabel* label : labels) {
        QCOMPARE(label->textFormat(), Qt::PlainText);
        QVERIFY(label->alignment() & Qt::AlignLeft);
        QCOMPARE(label->font().families().value(0), QStringLiteral("Microsoft YaHei"));
        // Polishing applies the style before the palette and size checks below read it.
        label->ensurePolished();
    }
    // Two lines high: the line break is kept, not folded into one line.
    QVERIFY(labels[0]->sizeHint().height() > labels[0]->fontMetrics().height() * 3 / 2);
    // The two style names differ in colour and point size: "txt" gives 14 points and "txt2" gives
    // 12.
    QCOMPARE(labels[0]->palette().color(QPalette::WindowText), QColor(0xe2, 0xe8, 0xf0));
    QCOMPARE(labels[0]->font().pointSize(), 14);
    QCOMPARE(labels[1]->palette().color(QPalette::WindowText), QColor(0x9c, 0xa3, 0xaf));
    QCOMPARE(labels[1]->font().pointSize(), 12);
    // Lines stand above the button row.
    QPushButton* ok = buttons_of(window).value(0);
    // Both rectangles are compared in their parents' coordinates, so the check shows that the last
    // line ends above the button row.
    QVERIFY(labels[1]->geometry().bottom() < ok->geometry().top());
    QCOMPARE(ok->font().pointSize(), 11);
    // The button is polished before its palette is read, as the labels were.
    ok->ensurePolished();
    QCOMPARE(ok->palette().color(QPalette::Button), QColor(0x10, 0xb9, 0x81));
}

void TestPopupWindows::message_button_shows_the_box_each_press() {
    vok::PopupSpec spec;
    // A button with a message shows it in a box on every press; one with nullopt shows nothing.
    spec.buttons = {{"打招呼", "你好<i>呀</i>"}, {"安静", std::nullopt}};
    _popups->_show_popups({open_action(spec)});
    QWidget* window = open_popups().value(0);
    QVERIFY(window);
    QCOMPARE(buttons_of(window).size(), 2);

    BoxWatcher watcher;
    button_named(window, QStringLiteral("打招呼"))->click();
    button_named(window, QStringLiteral("打招呼"))->click();
    // Two presses give two boxes, so a second press still shows the box rather than being ignored
    // after the first.
    QCOMPARE(watcher.seen.size(), 2);
    for (const BoxWatcher::Seen& box : watcher.seen) {
        QCOMPARE(box.title, QStringLiteral("VOK"));
        QCOMPARE(box.text, QStringLiteral("你好<i>呀</i>"));
        // Plain text format, so the tags in the message are shown literally instead of being
        // rendered.
        QCOMPARE(box.format, Qt::PlainText);
        QCOMPARE(box.parent, _main.get());
        QCOMPARE(box.ok_text, QStringLiteral("确定"));
    }
    button_named(window, QStringLiteral("安静"))->click();
    // The wait gives the watcher several ticks, so a box from the silent button would have been
    // caught.
    QTest::qWait(60);
    QCOMPARE(watcher.seen.size(), 2);
    // Pressing a spec button never closes the popup: the same single window is still open.
    QCOMPARE(open_popups(), QList<QWidget*>{window});
}

void TestPopupWindows::switch_flips_between_its_texts() {
    vok::PopupSpec spec;
    spec.lines = {{"灯", "txt"}};
    // A switch with two texts; it starts on the first, and each press of the "切换" button flips it.
    spec.toggle = vok::PopupToggle{"关", "开"};
    _popups->_show_popups({open_action(spec)});
    QWidget* window = open_popups().value(0);
    QVERIFY(window);
    // The switch label is found by its object name, since it is a QLabel just like the lines.
    auto* label = window->findChild<QLabel*>(QStringLiteral("vok_popup_switch"));
    QVERIFY(label);
    QPushButton* flip = button_named(window, QStringLiteral("切换"));
    QVERIFY(flip);
    label->ensurePolished();
    QCOMPARE(label->palette().color(QPalette::WindowText), QColor(0xfb, 0xbf, 0x24));

    QCOMPARE(label->text(), QStringLiteral("关"));
    flip->click();
    QCOMPARE(label->text(), QStringLiteral("开"));
    // The accessible name follows the shown text, so assistive tools read the current state.
    QCOMPARE(label->accessibleName(), QStringLiteral("开"));
    flip->click();
    QCOMPARE(label->text(), QStringLiteral("关"));
    // The switch stands under the lines, the button under its label, the "确定" row last.
    QVERIFY(window->findChildren<QLabel*>().first()->geometry().bottom() < label->geometry().top());
    QVERIFY(label->geometry().bottom() < flip->geometry().top());
    QVERIFY(flip->geometry().bottom() < button_named(window, QStringLiteral("确定"))->geometry().top());
}

void TestPopupWindows::die_closes_the_last_window_of_its_showing_data() {
    // Each character is one action in a single showing: a letter opens a window titled with that
    // letter, and "-" is a die.
    QTest::addColumn<QString>("actions");  // "A" opens a window titled A, "-" is a die
    QTest::addColumn<QStringList>("left");

    // A die closes the newest window still open from its own showing: "AB-" closes B and leaves A,
    // and "AB-C-" closes B, opens C, then closes C, again leaving A.
    QTest::addRow("open, open, die") << "AB-" << QStringList{"A"};
    QTest::addRow("open, die") << "A-" << QStringList{};
    // A die with no window opened before it closes nothing, and a later open is unaffected.
    QTest::addRow("die before any open") << "-A" << QStringList{"A"};
    // The third die finds no window left and does nothing.
    QTest::addRow("more dies than opens") << "AB---" << QStringList{};
    QTest::addRow("open, die, open") << "A-B" << QStringList{"B"};
    QTest::addRow("open, open, die, open, die") << "AB-C-" << QStringList{"A"};
}

void TestPopupWindows::die_closes_the_last_window_of_its_showing() {
    QFETCH(QString, actions);
    QFETCH(QStringList, left);

    vok::PopupList popups;
    for (QChar step : actions) {
        // QString(step) turns the character into a one-letter title.
        popups.push_back(step == u'-' ? die_action() : open_titled(QString(step).toStdString()));
    }
    // All actions are passed in one call, so they form one showing.
    _popups->_show_popups(popups);
    QStringList titles;
    for (QWidget* window : open_popups()) {
        titles << window->windowTitle();
    }
    QCOMPARE(titles, left);
}

void TestPopupWindows::die_never_reaches_an_earlier_showing() {
    _popups->_show_popups({open_titled("早"), open_titled("晚")});
    // A die in a later call has no windows from its own showing, so both earlier windows stay
    // open.
    _popups->_show_popups({die_action()});
    QCOMPARE(open_popups().size(), 2);
    // A user who closed the window the die would have taken leaves the die nothing to do.
    _popups->_show_popups({open_titled("新")});
    QWidget* newest = open_popups().last();
    // A QPointer turns null when its widget is deleted, so the wait below proves that closing
    // deletes the window rather than only hiding it.
    QPointer<QWidget> watched = newest;
    newest->close();
    QTRY_VERIFY(watched.isNull());
    // The two windows from the first showing are still open after the new one is gone.
    QCOMPARE(open_popups().size(), 2);
}

void TestPopupWindows::close_control_destroys_the_window() {
    _popups->_show_popups({open_titled("关我")});
    QPointer<QWidget> window = open_popups().value(0);
    QVERIFY(window);
    // close() returns true only when the close is accepted; the deletion that follows is deferred,
    // hence the QTRY wait.
    QVERIFY(window->close());
    QTRY_VERIFY(window.isNull());
    // Closing a popup leaves the main widget shown.
    QVERIFY(_main->isVisible());
}

void TestPopupWindows::windows_are_reachable_by_assistive_tools() {
    vok::PopupSpec spec;
    spec.title = "问候";
    spec.lines = {{"你好", "txt"}, {"小字", "txt2"}};
    spec.toggle = vok::PopupToggle{"关", "开"};
    spec.buttons = {{"好的", std::nullopt}, {"再见", "拜拜"}};
    _popups->_show_popups({open_action(spec)});
    QWidget* window = open_popups().value(0);
    QVERIFY(window);

    // The window's accessible name comes from the spec's title.
    QAccessibleInterface* face = QAccessible::queryAccessibleInterface(window);
    QVERIFY(face);
    QCOMPARE(face->text(QAccessible::Name), QStringLiteral("问候"));
    QStringList texts;
    collect_names(face, QAccessible::StaticText, texts);
    // The static texts come in tree order: the lines first, then the switch's current text.
    QCOMPARE(texts, (QStringList{"你好", "小字", "关"}));
    QStringList buttons;
    collect_names(face, QAccessible::Button, buttons);
    // The switch's button comes before the spec's buttons, and these two buttons replace the
    // default "确定" row.
    QCOMPARE(buttons, (QStringList{"切换", "好的", "再见"}));
}

QTEST_MAIN(TestPopupWindows)
#include "tst_popup_windows.moc"
