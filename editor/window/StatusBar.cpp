#include "window/StatusBar.h"

StatusBar::StatusBar(QWidget* parent) : QLabel(parent) {
    setObjectName(QStringLiteral("status_bar"));
    setTextFormat(Qt::PlainText);
    // The name read out is the text shown; this says what it is.
    setAccessibleDescription(QStringLiteral("状态栏"));
}
