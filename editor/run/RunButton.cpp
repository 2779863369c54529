#include "run/RunButton.h"

#include <QFontMetrics>
#include <algorithm>

#include "look/Theme.h"

namespace {

const QString IDLE_TEXT = QStringLiteral("▶ 运行");
const QString RUNNING_TEXT = QStringLiteral("⏳ 运行中");

}  // namespace

RunButton::RunButton(QWidget* parent) : QPushButton(IDLE_TEXT, parent) {
    setObjectName(QStringLiteral("run_button"));
    setFont(theme::mono_font(9, true));
    setFlat(true);
    // A click runs the program and leaves the keyboard where it was (in the code).
    setFocusPolicy(Qt::NoFocus);
    // As wide as its wider text, so the toolbar does not shift when a run starts.
    const QFontMetrics metrics(font());
    const int text_width = std::max(metrics.horizontalAdvance(IDLE_TEXT), metrics.horizontalAdvance(RUNNING_TEXT));
    setMinimumWidth(text_width + 2 * 8 + 4);
    set_running(false);
}

void RunButton::set_running(bool running) {
    _running = running;
    setText(running ? RUNNING_TEXT : IDLE_TEXT);
    setAccessibleName(text());
    if (running) {
        // Muted, with no pressed colour and an ordinary pointer: nothing to press now.
        setStyleSheet(theme::button_style(QStringLiteral("#2d4a35"), QStringLiteral("#b0b0b0"),
                                          QStringLiteral("#2d4a35"), QStringLiteral("#b0b0b0"), false));
        setCursor(Qt::ArrowCursor);
    } else {
        setStyleSheet(theme::button_style(QStringLiteral("#0e6b27"), QStringLiteral("white"), QStringLiteral("#148b34"),
                                          QStringLiteral("white"), false));
        setCursor(Qt::PointingHandCursor);
    }
}
