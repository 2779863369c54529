#include "code/LineNumberArea.h"

#include <QFontMetrics>
#include <QMouseEvent>
#include <QPaintEvent>
#include <QPainter>
#include <QScrollBar>
#include <algorithm>

#include "look/Accessibility.h"
#include "look/Theme.h"

namespace {

// The space left and right of the numbers.
constexpr int MARGIN = 4;
const QColor BACKGROUND(0x25, 0x25, 0x26);
const QColor NUMBER(0x55, 0x55, 0x55);
const QColor MARKED_NUMBER(0xf4, 0x47, 0x47);
const QColor BREAKPOINT(0xe5, 0x14, 0x00);
const QColor ARROW(0xff, 0xcc, 0x00);

}  // namespace

LineNumberArea::LineNumberArea(QWidget* parent) : QAbstractScrollArea(parent) {
    setObjectName(QStringLiteral("line_numbers"));
    setAccessibleName(QStringLiteral("行号"));
    setFocusPolicy(Qt::NoFocus);
    setFrameShape(QFrame::NoFrame);
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setContextMenuPolicy(Qt::NoContextMenu);
    name_scroll_bars(this, QStringLiteral("行号"));
    QPalette colours = viewport()->palette();
    colours.setColor(QPalette::Base, BACKGROUND);
    colours.setColor(QPalette::Window, BACKGROUND);
    viewport()->setPalette(colours);
    viewport()->setAutoFillBackground(true);
    // The strip below the numbers, level with the editor's scroll bar, is the area's own.
    setStyleSheet(QStringLiteral("#line_numbers { background: #252526; }"));
    verticalScrollBar()->setSingleStep(1);
    set_font_points(11);
    set_line_count(1);
}

void LineNumberArea::set_font_points(int points) {
    setFont(theme::mono_font(points));
    _fit_width();
    viewport()->update();
}

void LineNumberArea::_fit_width() {
    // Four characters wide, more when the last number has more digits, so that it never
    // touches the text; plus the margin on both sides.
    const int digits = std::max(4, static_cast<int>(QString::number(_count).size()));
    setFixedWidth(_strip_width() + QFontMetrics(font()).horizontalAdvance(QLatin1Char('0')) * digits + 2 * MARGIN);
}

int LineNumberArea::_strip_width() const {
    // As wide as a dot is high, so that the dot fills its line.
    return QFontMetrics(font()).height();
}

void LineNumberArea::set_bottom_margin(int pixels) {
    setViewportMargins(0, 0, 0, pixels);
}

void LineNumberArea::set_rows_source(std::function<std::vector<Row>()> rows) {
    _rows = std::move(rows);
    viewport()->update();
}

void LineNumberArea::set_line_count(int count) {
    if (count == _count) {
        return;
    }
    _count = count;
    _fit_width();
    // One step a line, as the editor's own bar: the top line is the bar's value.
    verticalScrollBar()->setRange(0, std::max(0, count - 1));
    viewport()->update();
}

void LineNumberArea::set_marked_lines(const std::set<int>& lines) {
    if (lines != _marked) {
        _marked = lines;
        viewport()->update();
    }
}

void LineNumberArea::set_breakpoint_lines(const std::set<int>& lines) {
    if (lines != _breakpoints) {
        _breakpoints = lines;
        viewport()->update();
    }
}

void LineNumberArea::set_arrow_line(int line) {
    if (line != _arrow) {
        _arrow = line;
        viewport()->update();
    }
}

void LineNumberArea::mousePressEvent(QMouseEvent* event) {
    // Mouse events reach the area from its viewport, in the viewport's coordinates.
    if (event->button() != Qt::LeftButton) {
        QAbstractScrollArea::mousePressEvent(event);
        return;
    }
    const QString number = number_at(event->position().toPoint());
    if (!number.isEmpty()) {
        emit line_clicked(number.toInt());
    }
    event->accept();
}

QString LineNumberArea::toPlainText() const {
    QString numbers;
    numbers.reserve(static_cast<qsizetype>(_count) * 8);
    for (int n = 1; n <= _count; ++n) {
        numbers += QString::number(n);
        numbers += QLatin1Char('\n');
    }
    return numbers;
}

std::vector<LineNumberArea::Row> LineNumberArea::rows() const {
    if (_rows) {
        return _rows();
    }
    std::vector<Row> rows;
    const int height = QFontMetrics(font()).height();
    for (int number = verticalScrollBar()->value() + 1, top = MARGIN;
         number <= _count && top < viewport()->height(); ++number, top += height) {
        rows.push_back({number, top, height});
    }
    return rows;
}

QString LineNumberArea::number_at(const QPoint& point) const {
    for (const Row& row : rows()) {
        if (point.y() >= row.top && point.y() < row.top + row.height) {
            return QString::number(row.number);
        }
    }
    return {};
}

void LineNumberArea::paintEvent(QPaintEvent* event) {
    QPainter painter(viewport());
    // Painted here rather than left to the palette: the window's style sheet would fill it white.
    painter.fillRect(event->rect(), BACKGROUND);
    painter.setPen(NUMBER);
    painter.setFont(font());
    QFont bold = font();
    bold.setBold(true);
    _painted = 0;
    const QRect dirty = event->rect();
    for (const Row& row : rows()) {
        if (row.top > dirty.bottom() || row.top + row.height < dirty.top()) {
            continue;
        }
        // The numbers of faulty lines show in bold red.
        const bool marked = _marked.count(row.number) != 0;
        painter.setPen(marked ? MARKED_NUMBER : NUMBER);
        painter.setFont(marked ? bold : font());
        _paint_strip(painter, row);
        const int left = _strip_width() + MARGIN;
        painter.drawText(QRect(left, row.top, viewport()->width() - left - MARGIN, row.height),
                         Qt::AlignLeft | Qt::AlignTop, QString::number(row.number));
        ++_painted;
    }
    _describe_range();
}

void LineNumberArea::_paint_strip(QPainter& painter, const Row& row) const {
    const int size = std::min(_strip_width(), row.height) - 4;
    const QRect box(MARGIN / 2 + 2, row.top + (row.height - size) / 2, size, size);
    const bool dot = _breakpoints.count(row.number) != 0;
    const bool arrow = row.number == _arrow;
    if (!dot && !arrow) {
        return;
    }
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    if (dot) {
        painter.setBrush(BREAKPOINT);
        painter.drawEllipse(box);
    }
    if (arrow) {
        // A yellow arrow pointing at the text, over the dot when both are there.
        const QPolygon shape({QPoint(box.left() + 1, box.top() + 1), QPoint(box.right(), box.center().y()),
                              QPoint(box.left() + 1, box.bottom())});
        painter.setBrush(ARROW);
        painter.drawPolygon(shape);
    }
    painter.restore();
}

void LineNumberArea::scrollContentsBy(int, int) {
    viewport()->update();
}

void LineNumberArea::_describe_range() {
    // Screen readers hear which numbers are in view: "1-40".
    const std::vector<Row> in_view = rows();
    const QString range = in_view.empty() ? QString()
                                          : QStringLiteral("%1-%2").arg(in_view.front().number).arg(in_view.back().number);
    if (accessibleDescription() != range) {
        setAccessibleDescription(range);
    }
}
