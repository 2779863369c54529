/*
 * Shows completion suggestions as a floating list of text rows, without ever taking keyboard focus
 * from the editor. set_items fills the list and selects row 0, show_at places and raises it, and
 * close_popup hides and empties it. While it is open, the editor moves the selection with move_up
 * and move_down and reads current_row. Clicks come back through row_clicked as row indexes. The
 * size is fixed once, from the list font's metrics, when the popup is built.
 */
#include "code/CompletionPopup.h"

#include <QFontMetrics>
#include <QListWidget>
#include <QVBoxLayout>

#include "look/Accessibility.h"
#include "look/Theme.h"

CompletionPopup::CompletionPopup(QWidget* parent)
    // A tooltip-type window is placed by no window manager and is never activated, so
    // the keyboard stays with the editor.
    : QWidget(parent, Qt::ToolTip | Qt::FramelessWindowHint | Qt::WindowDoesNotAcceptFocus),
      _suggest_list(new QListWidget(this)) {
    setObjectName(QStringLiteral("suggest"));
    // Showing the popup leaves the editor's window active, so typing keeps going to the editor.
    setAttribute(Qt::WA_ShowWithoutActivating);
    setFocusPolicy(Qt::NoFocus);
    setStyleSheet(QStringLiteral("CompletionPopup { background: #252526; }"));

    _suggest_list->setObjectName(QStringLiteral("suggest_list"));
    _suggest_list->setAccessibleName(QStringLiteral("补全建议"));
    // The list refuses focus as well, so clicking a row does not pull focus away from the editor.
    _suggest_list->setFocusPolicy(Qt::NoFocus);
    _suggest_list->setFont(theme::mono_font(10));
    _suggest_list->setSelectionMode(QAbstractItemView::SingleSelection);
    _suggest_list->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    name_scroll_bars(_suggest_list, QStringLiteral("补全"));
    _suggest_list->setStyleSheet(
        QStringLiteral("QListWidget { background: #2d2d2d; color: #d4d4d4; border: 1px solid #3c3c3c; outline: none; }"
                       " QListWidget::item { border: none; padding: 0px 2px; }"
                       " QListWidget::item:selected { background: #094771; color: white; }"));

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(_suggest_list);

    // 36 characters wide and 8 rows high, the frame included.
    const QFontMetrics metrics(_suggest_list->font());
    // The extra 2 covers the 1px list border on each side, and the 4 covers each row's 2px side
    // padding; with a '0' 8px wide and rows 15px high, the size is 8*36+6 = 294 by 15*8+4 = 124.
    setFixedSize(metrics.horizontalAdvance(QLatin1Char('0')) * 36 + 2 + 4, metrics.height() * 8 + 2 + 2);

    // A single click or a double click both report the row's index through the same signal.
    connect(_suggest_list, &QListWidget::itemClicked, this,
            [this](QListWidgetItem* item) { emit row_clicked(_suggest_list->row(item)); });
    connect(_suggest_list, &QListWidget::itemDoubleClicked, this,
            [this](QListWidgetItem* item) { emit row_clicked(_suggest_list->row(item)); });
}

void CompletionPopup::set_items(const std::vector<Suggestion>& items) {
    _suggest_list->clear();
    for (const Suggestion& item : items) {
        _suggest_list->addItem(suggestion_row_text(item));
    }
    // An empty list is left with no current row, so current_row reports -1.
    if (!items.empty()) {
        _suggest_list->setCurrentRow(0);
    }
}

void CompletionPopup::show_at(const QPoint& global_pos) {
    move(global_pos);
    show();
    raise();
}

void CompletionPopup::close_popup() {
    hide();
    _suggest_list->clear();
}

int CompletionPopup::current_row() const {
    return _suggest_list->currentRow();
}

int CompletionPopup::row_count() const {
    return _suggest_list->count();
}

void CompletionPopup::move_up() {
    // Treating -1 as row 0 means that with no current row, move_up does nothing.
    const int row = std::max(current_row(), 0);
    if (row > 0) {
        _suggest_list->setCurrentRow(row - 1);
    }
}

void CompletionPopup::move_down() {
    const int row = std::max(current_row(), 0);
    // On an empty list row_count()-1 is -1, so nothing moves.
    if (row < row_count() - 1) {
        _suggest_list->setCurrentRow(row + 1);
    }
}
