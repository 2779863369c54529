#pragma once
// The completion popup: a borderless list under the insertion point that never takes
// the keyboard focus. The editor keeps the focus and drives the list with its own keys;
// what the rows are and what accepting does is decided outside (completion.h).

#include <QWidget>
#include <vector>

#include "code/completion.h"

class QListWidget;

class CompletionPopup : public QWidget {
    Q_OBJECT

public:
    explicit CompletionPopup(QWidget* parent);

    // Fills the list, one row per item, and highlights the first row.
    void set_items(const std::vector<Suggestion>& items);
    // Shows the popup with its top-left corner at `global_pos`, in front of other windows.
    void show_at(const QPoint& global_pos);
    // Hides the popup and empties the list, so no row is left current for screen readers.
    void close_popup();

    int current_row() const;
    int row_count() const;
    // One row up or down; nothing on the first or last row.
    void move_up();
    void move_down();

    QListWidget* list() const { return _suggest_list; }

signals:
    // A click or double click on a row: accept that row.
    void row_clicked(int row);

private:
    QListWidget* _suggest_list;
};
