#pragma once
// A one-line label that shortens its text in the middle to the width the layout gives it,
// so that a long text never widens the window. A suffix (the unsaved mark) always shows
// whole; the whole text stays the label's tip and its accessible name.

#include <QLabel>
#include <QString>

class ElidedLabel : public QLabel {
    Q_OBJECT

public:
    explicit ElidedLabel(QWidget* parent = nullptr);

    void set_full_text(const QString& text, const QString& suffix = QString());

    // As wide as the whole text when there is room, down to the suffix behind an ellipsis.
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void resizeEvent(QResizeEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    void _fit();

    QString _text;
    QString _suffix;
};
