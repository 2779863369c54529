#pragma once
// The push button that stands for a stage object: its fill, the brighter fill while
// pressed, an optional 48 by 48 image left of the label, white text (greyed when it is an
// item, which is a disabled button, yet readable on every fill). Painted directly rather than through a style sheet,
// so that two hundred of them are cheap to make, move and paint during a slide.

#include <QColor>
#include <QPushButton>

class StageButton : public QPushButton {
public:
    explicit StageButton(QWidget* parent = nullptr);

    void set_fills(const QColor& fill, const QColor& pressed_fill);

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }
    // The label colour of an item on this button's fill.
    QColor greyed_label() const { return _greyed_label; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QColor _fill;
    QColor _pressed_fill;
    QColor _greyed_label{0xa3, 0xa3, 0xa3};
};
