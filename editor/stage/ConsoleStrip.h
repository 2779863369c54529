#pragma once
// The last few printed lines over the bottom of the stage, for full-stage mode where the
// console is out of sight: a translucent strip of plain text, hidden by a click on it.

#include <QLabel>
#include <QStringList>

class ConsoleStrip : public QLabel {
    Q_OBJECT

public:
    static constexpr int LINES = 3;

    // Stands over the bottom of `stage_viewport` and follows its size.
    explicit ConsoleStrip(QWidget* stage_viewport);

    // A printed line: the oldest of LINES goes.
    void add_line(const QString& text);
    void clear_lines();
    const QStringList& lines() const { return _lines; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;

private:
    void _place();

    QStringList _lines;
};
