/*
 * Builds the bar that offers a recovery copy back, and moves the keyboard to and from it. offer
 * fills the elided label and shows the bar. The two buttons only emit restore_chosen or
 * discard_chosen, so hiding the bar is left to the caller's withdraw. F6 calls take_keyboard,
 * which records the focused widget outside the bar in _return_to before taking focus. Escape and
 * withdraw call give_keyboard_back, which prefers _return_to over _home; both are QPointers, so a
 * deleted widget reads as null.
 */
#include "files/RecoveryBar.h"

#include <QApplication>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QPushButton>
#include <QShortcut>

#include "look/ElidedLabel.h"
#include "look/Theme.h"

namespace {

const QString UNSAVED_NOTE = QStringLiteral("有上次没保存的修改");
const QString KEYS_NOTE = QStringLiteral("按 F6 到这里，Tab 选择按钮，空格键按下，Esc 回到代码");

}  // namespace

RecoveryBar::RecoveryBar(QWidget* home, QWidget* parent) : QFrame(parent), _home(home) {
    setObjectName(QStringLiteral("recovery_bar"));
    setAttribute(Qt::WA_StyledBackground);
    // A warm stripe on the left sets it apart from the headers; a blue frame while the
    // keyboard is on it.
    setStyleSheet(QStringLiteral("#recovery_bar { background: #332b00; border-left: 3px solid #cca700; }"
                                 "#recovery_bar:focus { border: 1px solid #007acc; border-left: 3px solid #cca700; }"
                                 "#recovery_bar QLabel { color: #d4d4d4; }"));
    setFocusPolicy(Qt::StrongFocus);
    setAccessibleDescription(KEYS_NOTE);

    _message = new ElidedLabel(this);
    _message->setFont(theme::mono_font(9));
    // An ignored horizontal policy lets the row squeeze the label, rather than letting a long file
    // name push the buttons out of the window.
    _message->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    _restore = make_button(QStringLiteral("恢复"), QStringLiteral("打开这个程序，换上没保存的修改"));
    _discard = make_button(QStringLiteral("不要了"), QStringLiteral("删掉这份没保存的修改"));
    connect(_restore, &QPushButton::clicked, this, &RecoveryBar::restore_chosen);
    connect(_discard, &QPushButton::clicked, this, &RecoveryBar::discard_chosen);

    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(8, 3, 4, 3);
    row->setSpacing(4);
    row->addWidget(_message, 1);
    row->addWidget(_restore);
    row->addWidget(_discard);

    // Live only while the bar shows.
    auto* reach = new QShortcut(QKeySequence(Qt::Key_F6), this);
    reach->setContext(Qt::WindowShortcut);
    connect(reach, &QShortcut::activated, this, &RecoveryBar::take_keyboard);
    // The bar starts hidden; only offer shows it.
    hide();
}

QPushButton* RecoveryBar::make_button(const QString& text, const QString& description) {
    auto* button = new QPushButton(text, this);
    button->setAccessibleName(text);
    button->setAccessibleDescription(description);
    button->setToolTip(description);
    button->setFont(theme::mono_font(9));
    button->setStyleSheet(theme::standard_button_style() +
                          QStringLiteral(" QPushButton { padding: 2px 10px; }"
                                         " QPushButton:focus { border: 1px solid #007acc; }"));
    button->setCursor(Qt::PointingHandCursor);
    button->setFlat(true);
    // Neither answer may be given by Enter: only a click or a deliberate space bar.
    button->setAutoDefault(false);
    button->setDefault(false);
    button->setFocusPolicy(Qt::TabFocus);
    return button;
}

void RecoveryBar::offer(const QString& name, const QString& detail) {
    _message->set_full_text(QStringLiteral("「%1」").arg(name), UNSAVED_NOTE);
    // message() reads the label's accessible name, so the bar and its label announce the same full
    // offer.
    setAccessibleName(message());
    setToolTip(detail);
    _message->setToolTip(detail);
    show();
}

void RecoveryBar::withdraw() {
    // Focus is tested before hide(), because hiding the bar moves the focus away from it and its
    // buttons; the keyboard is returned only if it was here.
    const bool had_keyboard = isAncestorOf(QApplication::focusWidget()) || hasFocus();
    hide();
    if (had_keyboard) {
        give_keyboard_back();
    }
}

QString RecoveryBar::message() const {
    return _message->accessibleName();
}

void RecoveryBar::take_keyboard() {
    // A hidden bar never takes focus, so F6 does nothing until offer has run.
    if (!isVisible()) {
        return;
    }
    QWidget* focus = QApplication::focusWidget();
    // A second F6 while the keyboard is already in the bar keeps the earlier target, instead of
    // recording the bar or one of its buttons.
    if (focus != this && !isAncestorOf(focus)) {
        _return_to = focus;
    }
    setFocus(Qt::ShortcutFocusReason);
}

void RecoveryBar::give_keyboard_back() {
    // _return_to is not cleared after use, so a later Escape or withdraw goes to the same widget;
    // when it was never set or has been deleted, _home is used.
    QWidget* target = _return_to != nullptr ? _return_to.data() : _home.data();
    if (target != nullptr) {
        target->setFocus(Qt::OtherFocusReason);
    }
}

void RecoveryBar::keyPressEvent(QKeyEvent* event) {
    if (event->key() == Qt::Key_Escape) {
        give_keyboard_back();
        return;
    }
    // Other keys keep QFrame's handling.
    QFrame::keyPressEvent(event);
}
