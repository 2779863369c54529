#include "host/PopupWindows.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QMessageBox>
#include <QPushButton>
#include <QVBoxLayout>
#include <algorithm>

#include "look/Theme.h"
#include "look/message_boxes.h"

namespace {

constexpr int DEFAULT_WIDTH = 240;
constexpr int DEFAULT_HEIGHT = 300;
// A window side the display protocol can still carry; a program asking for more gets this much.
constexpr int LARGEST_SIDE = 32767;

QString from_utf8(const std::string& text) {
    return QString::fromStdString(text);
}

int side_or(const std::optional<vok::Int>& asked, int fallback) {
    if (!asked) {
        return fallback;
    }
    return static_cast<int>(std::clamp<vok::Int>(*asked, 1, LARGEST_SIDE));
}

// Program text is always plain text: a "<b>" in a popup line shows as written.
QLabel* plain_label(const QString& text, const QString& colour, int points) {
    auto* label = new QLabel(text);
    label->setTextFormat(Qt::PlainText);
    label->setFont(theme::ui_font(points));
    label->setStyleSheet(QStringLiteral("QLabel { color: %1; background: #1e1e1e; }").arg(colour));
    label->setAccessibleName(text);
    return label;
}

QPushButton* flat_button(const QString& text, const QString& background, const QString& padding) {
    auto* button = new QPushButton(text);
    button->setFlat(true);
    button->setStyleSheet(QStringLiteral("QPushButton { background: %1; color: #fff; border: none; padding: %2; }")
                              .arg(background, padding));
    button->setAccessibleName(text);
    return button;
}

// A widget with a fixed gap above and below it, as the popup's rows are spaced.
void add_spaced(QBoxLayout* layout, QWidget* widget, int gap, Qt::Alignment alignment = {}) {
    layout->addSpacing(gap);
    layout->addWidget(widget, 0, alignment);
    layout->addSpacing(gap);
}

}  // namespace

PopupWindows::PopupWindows(QWidget* main_window) : QObject(main_window), _main_window(main_window) {}

void PopupWindows::_show_popups(const vok::PopupList& popups) {
    std::vector<QPointer<QWidget>> opened;
    show_popups_in(popups, opened);
}

void PopupWindows::show_popups_in(const vok::PopupList& popups, std::vector<QPointer<QWidget>>& opened) {
    const vok::PopupSpec no_tags;
    for (const vok::PopupAction& action : popups) {
        if (action.action == "die") {
            _close_last(opened);
        } else {
            // An action that carries no popup record of its own stands for one with every default.
            opened.emplace_back(_open_popup(action.spec ? *action.spec : no_tags));
        }
    }
}

void PopupWindows::_close_last(std::vector<QPointer<QWidget>>& opened) {
    if (opened.empty()) {
        return;
    }
    QPointer<QWidget> last = opened.back();
    opened.pop_back();
    if (last) {
        last->close();
    }
}

QWidget* PopupWindows::_open_popup(const vok::PopupSpec& spec) {
    // A dialog-type window of the editor, not modal: the window manager sees it as the
    // editor's transient (a plain child window it does not) and keeps it above the editor.
    auto* window = new QWidget(_main_window, Qt::Dialog);
    window->setObjectName(QStringLiteral("vok_popup"));
    window->setAttribute(Qt::WA_DeleteOnClose);
    const QString title = spec.title.empty() ? QStringLiteral("VOK 弹窗") : from_utf8(spec.title);
    window->setWindowTitle(title);
    window->setAccessibleName(title);
    window->setStyleSheet(QStringLiteral("#vok_popup { background: #1e1e1e; }"));

    auto* layout = new QVBoxLayout(window);
    layout->setContentsMargins(16, 14, 16, 14);
    layout->setSpacing(0);
    // The window keeps the size the program asked for, whatever its contents would like.
    layout->setSizeConstraint(QLayout::SetNoConstraint);
    _add_lines(layout, spec);
    if (spec.toggle) {
        _add_switch(layout, *spec.toggle);
    }
    layout->addStretch(1);
    _add_buttons(layout, spec);

    window->resize(side_or(spec.width, DEFAULT_WIDTH), side_or(spec.height, DEFAULT_HEIGHT));
    window->show();
    window->activateWindow();
    return window;
}

void PopupWindows::_add_lines(QBoxLayout* layout, const vok::PopupSpec& spec) {
    for (const vok::PopupLine& line : spec.lines) {
        const bool secondary = line.kind == "txt2";
        QLabel* label =
            plain_label(from_utf8(line.text), secondary ? QStringLiteral("#9ca3af") : QStringLiteral("#e2e8f0"),
                        secondary ? 12 : 14);
        label->setAlignment(Qt::AlignLeft | Qt::AlignTop);
        add_spaced(layout, label, 3);
    }
}

void PopupWindows::_add_switch(QBoxLayout* layout, const vok::PopupToggle& toggle) {
    const QString hide = from_utf8(toggle.hide);
    const QString show = from_utf8(toggle.show);
    QLabel* label = plain_label(hide, QStringLiteral("#fbbf24"), 12);
    label->setObjectName(QStringLiteral("vok_popup_switch"));
    add_spaced(layout, label, 6, Qt::AlignHCenter);

    QPushButton* button = flat_button(QStringLiteral("切换"), QStringLiteral("#374151"), QStringLiteral("2px 8px"));
    button->setFont(theme::ui_font(9));
    add_spaced(layout, button, 4, Qt::AlignHCenter);
    connect(button, &QPushButton::clicked, label, [label, hide, show, showing = false]() mutable {
        showing = !showing;
        label->setText(showing ? show : hide);
        label->setAccessibleName(label->text());
    });
}

void PopupWindows::_add_buttons(QBoxLayout* layout, const vok::PopupSpec& spec) {
    std::vector<vok::PopupButton> buttons = spec.buttons;
    if (buttons.empty()) {
        buttons.push_back({"确定", std::nullopt});
    }
    auto* row = new QHBoxLayout;
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(6);
    for (const vok::PopupButton& record : buttons) {
        QPushButton* button =
            flat_button(from_utf8(record.text), QStringLiteral("#10b981"), QStringLiteral("4px 14px"));
        button->setFont(theme::ui_font(11));
        if (record.click) {
            const QString message = from_utf8(*record.click);
            connect(button, &QPushButton::clicked, this, [this, message] { _show_message(message); });
        }
        row->addWidget(button);
    }
    row->addStretch(1);
    layout->addSpacing(10);
    layout->addLayout(row);
    layout->addSpacing(10);
}

// Waits until the user dismisses it. Made on the heap: if the editor goes away meanwhile,
// the box goes with it and exec() returns safely.
void PopupWindows::_show_message(const QString& message) {
    auto* box =
        new QMessageBox(QMessageBox::Information, QStringLiteral("VOK"), message, QMessageBox::Ok, _main_window);
    box->setTextFormat(Qt::PlainText);
    name_ok_button(*box);
    box->setAttribute(Qt::WA_DeleteOnClose);
    box->exec();
}
