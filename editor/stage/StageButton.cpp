/*
 * A flat button painted by hand: it fills its whole rectangle with either the normal or the
 * pressed colour, draws an optional icon on the left, then draws the label centred in what is
 * left. `set_fills` must run before the colours mean anything, since it also derives the greyed
 * label colour from the fill. `sizeHint` and `paintEvent` use the same padding and gap, so the
 * content fits its hinted size.
 */
#include "stage/StageButton.h"

#include <QPainter>

#include "look/Theme.h"
#include "stage/stage_model.h"

namespace {

constexpr int PAD_X = 6;
constexpr int PAD_Y = 3;
constexpr int IMAGE_GAP = 4;
const QColor LABEL{Qt::white};

}  // namespace

StageButton::StageButton(QWidget* parent) : QPushButton(parent) {
    setFont(theme::mono_font(9, true));
    setFlat(true);
    setFocusPolicy(Qt::NoFocus);
    setIconSize(QSize(48, 48));
    // Safe to declare opaque because `paintEvent` fills every pixel of `rect()` before drawing
    // anything else.
    setAttribute(Qt::WA_OpaquePaintEvent);
}

void StageButton::set_fills(const QColor& fill, const QColor& pressed_fill) {
    _fill = fill;
    _pressed_fill = pressed_fill;
    // An item's label is greyed, yet still read well on its fill.
    _greyed_label = QColor(QString::fromStdString(stage::greyed_label(fill.name().toStdString())));
    update();
}

QSize StageButton::sizeHint() const {
    const QFontMetrics metrics(font());
    int width = metrics.horizontalAdvance(text());
    int height = metrics.height();
    if (!icon().isNull()) {
        // The gap is added only when there is a label to keep apart from the image.
        width += iconSize().width() + (text().isEmpty() ? 0 : IMAGE_GAP);
        height = qMax(height, iconSize().height());
    }
    // Example: label 40 by 14 with no icon gives 52 by 20 (6 pixels each side, 3 above and below).
    return {width + 2 * PAD_X, height + 2 * PAD_Y};
}

void StageButton::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    // `isDown` covers the press held with the mouse, so the pressed fill shows only while held.
    painter.fillRect(rect(), isDown() ? _pressed_fill : _fill);
    QRect content = rect().adjusted(PAD_X, PAD_Y, -PAD_X, -PAD_Y);
    if (!icon().isNull()) {
        const QSize side = iconSize();
        // The image is centred vertically in the padded content, at its left edge.
        const QRect image_box(content.left(), content.top() + (content.height() - side.height()) / 2, side.width(),
                              side.height());
        // The picture keeps its colours on an item too; only the label is greyed.
        icon().paint(&painter, image_box, Qt::AlignCenter);
        // `right()` is inclusive, so `+ 1` starts the label just past the image, then the gap.
        content.setLeft(image_box.right() + 1 + IMAGE_GAP);
    }
    // Disabled buttons, which are items, get the greyed label; enabled ones stay white.
    painter.setPen(isEnabled() ? LABEL : _greyed_label);
    painter.setFont(font());
    painter.drawText(content, Qt::AlignCenter | Qt::TextSingleLine, text());
}
