#pragma once
// The gutter left of the code editor: the line numbers as read-only text, so screen
// readers can read them, scrolled together with the editor line for line.

#include <QPlainTextEdit>

class LineNumberArea : public QPlainTextEdit {
    Q_OBJECT

public:
    explicit LineNumberArea(QWidget* parent = nullptr);

    // Holds the numbers 1 to `count`, each followed by a line end.
    void set_line_count(int count);
    int line_count() const { return _count; }

private:
    int _count = 0;
};
