#pragma once
// The gutter left of the code editor: the numbers of the lines in view, drawn level with
// the editor's lines and scrolled together with it line for line. Only the numbers in view
// are drawn, so a text of a million lines costs the gutter nothing more than one of ten;
// the numbers as text (for screen readers, the range in view as the description) are
// made when asked for.
//
// A strip left of the numbers holds the breakpoints' red dots and the arrow of the line a
// watched program rests at; a click there (or on a number) asks for a dot on that line.

#include <QAbstractScrollArea>
#include <QString>
#include <functional>
#include <set>
#include <vector>

class QPainter;

class LineNumberArea : public QAbstractScrollArea {
    Q_OBJECT

public:
    // A line in view: its number (1-based) and its top and height in the viewport.
    struct Row {
        int number;
        int top;
        int height;
    };

    explicit LineNumberArea(QWidget* parent = nullptr);

    // The numbers 1 to `count`.
    void set_line_count(int count);
    int line_count() const { return _count; }
    // Where the numbered view's lines stand; until set, rows of the font's height from
    // the scroll position down.
    void set_rows_source(std::function<std::vector<Row>()> rows);

    // The numbers in "Consolas" at this size; the gutter stays four digits wide.
    void set_font_points(int points);
    // Space kept empty under the numbers, as high as the editor's sideways scrollbar, so
    // both views hold the same number of lines and scroll alike.
    void set_bottom_margin(int pixels);
    // The numbers of faulty lines (1-based) show in red.
    void set_marked_lines(const std::set<int>& lines);
    const std::set<int>& marked_lines() const { return _marked; }
    // The lines (1-based) with a breakpoint's red dot.
    void set_breakpoint_lines(const std::set<int>& lines);
    const std::set<int>& breakpoint_lines() const { return _breakpoints; }
    // The line a watched program rests at gets an arrow; 0: none.
    void set_arrow_line(int line);
    int arrow_line() const { return _arrow; }

    // The numbers 1 to the count, each followed by a line end.
    QString toPlainText() const;
    // The rows in view, as drawn.
    std::vector<Row> rows() const;
    // The number drawn at a point of the viewport, or an empty text.
    QString number_at(const QPoint& point) const;
    // How many numbers the last paint drew.
    int numbers_painted() const { return _painted; }

signals:
    // The user clicked the gutter beside line `line` (1-based).
    void line_clicked(int line);

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void scrollContentsBy(int dx, int dy) override;

private:
    void _fit_width();

    void _describe_range();
    // The width of the strip for dots and the arrow.
    int _strip_width() const;
    void _paint_strip(QPainter& painter, const Row& row) const;

    int _count = 0;
    int _painted = 0;
    std::set<int> _marked;
    std::set<int> _breakpoints;
    int _arrow = 0;
    std::function<std::vector<Row>()> _rows;
};
