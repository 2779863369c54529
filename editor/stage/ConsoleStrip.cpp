// The last printed lines over the bottom of the stage in full-stage mode.
#include "stage/ConsoleStrip.h"

#include <QEvent>
#include <QMouseEvent>

#include "look/Theme.h"

ConsoleStrip::ConsoleStrip(QWidget* stage_viewport) : QLabel(stage_viewport) {
    setObjectName(QStringLiteral("console_strip"));
    setAccessibleName(QStringLiteral("最近的输出"));
    setTextFormat(Qt::PlainText);
    setFont(theme::mono_font(10));
    setAlignment(Qt::AlignLeft | Qt::AlignBottom);
    setWordWrap(false);
    setToolTip(QStringLiteral("点一下就收起"));
    setStyleSheet(QStringLiteral("QLabel { background: rgba(0, 0, 0, 150); color: #f0f0f0; padding: 4px 8px; }"));
    // Watching the viewport lets eventFilter move the strip whenever the stage is resized.
    stage_viewport->installEventFilter(this);
    _place();
}

void ConsoleStrip::add_line(const QString& text) {
    // A printed text with line breaks shows as its lines.
    _lines.append(text.split(QLatin1Char('\n')));
    // With LINES at 3, adding a two-line text to three held lines drops the two oldest, leaving
    // one old line and the two new ones.
    while (_lines.size() > LINES) {
        _lines.removeFirst();
    }
    setText(_lines.join(QLatin1Char('\n')));
    _place();
}

void ConsoleStrip::clear_lines() {
    _lines.clear();
    setText(QString());
    _place();
}

bool ConsoleStrip::eventFilter(QObject* watched, QEvent* event) {
    if (watched == parentWidget() && event->type() == QEvent::Resize) {
        _place();
    }
    return QLabel::eventFilter(watched, event);
}

void ConsoleStrip::mousePressEvent(QMouseEvent* event) {
    // add_line never calls show, so new lines arrive hidden until something else shows the strip.
    hide();
    event->accept();
}

void ConsoleStrip::_place() {
    QWidget* stage = parentWidget();
    // Room for LINES lines plus 8 pixels for the 4px top and bottom padding. The strip spans the
    // full width at the stage's bottom edge, raised above its siblings.
    const int height = fontMetrics().lineSpacing() * LINES + 8;
    setGeometry(0, stage->height() - height, stage->width(), height);
    raise();
}
