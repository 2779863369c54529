#include "look/ElidedLabel.h"

#include <QEvent>
#include <QFontMetrics>

namespace {
const QString ELLIPSIS = QStringLiteral("…");
}

ElidedLabel::ElidedLabel(QWidget* parent) : QLabel(parent) {
    setTextFormat(Qt::PlainText);
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Preferred);
}

void ElidedLabel::set_full_text(const QString& text, const QString& suffix) {
    _text = text;
    _suffix = suffix;
    setAccessibleName(text + suffix);
    // Whole at first; shortened, if need be, once the layout has given the label its new
    // width.
    setText(text + suffix);
    setToolTip(QString());
    updateGeometry();
    if (isVisible()) {
        QMetaObject::invokeMethod(this, &ElidedLabel::_fit, Qt::QueuedConnection);
    }
}

QSize ElidedLabel::sizeHint() const {
    const QSize hint = QLabel::sizeHint();
    const int margins = contentsMargins().left() + contentsMargins().right();
    return {fontMetrics().horizontalAdvance(_text + _suffix) + margins, hint.height()};
}

QSize ElidedLabel::minimumSizeHint() const {
    const QSize hint = QLabel::minimumSizeHint();
    const int margins = contentsMargins().left() + contentsMargins().right();
    return {fontMetrics().horizontalAdvance(ELLIPSIS + _suffix) + margins, hint.height()};
}

void ElidedLabel::resizeEvent(QResizeEvent* event) {
    QLabel::resizeEvent(event);
    _fit();
}

void ElidedLabel::changeEvent(QEvent* event) {
    QLabel::changeEvent(event);
    if (event->type() == QEvent::FontChange) {
        updateGeometry();
        _fit();
    }
}

void ElidedLabel::showEvent(QShowEvent* event) {
    QLabel::showEvent(event);
    _fit();
}

void ElidedLabel::_fit() {
    // Until the label is on screen, no layout has given it a width: the text stays whole.
    if (!isVisible()) {
        setText(_text + _suffix);
        setToolTip(QString());
        return;
    }
    const QFontMetrics metrics = fontMetrics();
    const int room = contentsRect().width() - metrics.horizontalAdvance(_suffix);
    const QString shown = metrics.elidedText(_text, Qt::ElideMiddle, room);
    // Setting the text of a QLabel asks its layout again; only a change is worth that.
    if (text() != shown + _suffix) {
        setText(shown + _suffix);
    }
    setToolTip(shown == _text ? QString() : _text);
}
