#pragma once
// The gutter left of the code editor: the line numbers as read-only text, so screen
// readers can read them, scrolled together with the editor line for line.

#include <QPlainTextEdit>
#include <set>

class LineNumberArea : public QPlainTextEdit {
    Q_OBJECT

public:
    explicit LineNumberArea(QWidget* parent = nullptr);

    // Holds the numbers 1 to `count`, each followed by a line end.
    void set_line_count(int count);
    int line_count() const { return _count; }

    // The numbers in "Consolas" at this size; the gutter stays four digits wide.
    void set_font_points(int points);
    // Space kept empty under the numbers, as high as the editor's sideways scrollbar, so
    // both views hold the same number of lines and scroll alike.
    void set_bottom_margin(int pixels);
    // The numbers of faulty lines (1-based) show in red.
    void set_marked_lines(const std::set<int>& lines);
    const std::set<int>& marked_lines() const { return _marked; }

private:
    void _fit_width();
    void _show_marks();

    int _count = 0;
    std::set<int> _marked;
};
