#pragma once
// The variables pane "📊 变量": one row per program variable with its value's text form,
// sorted by name, so a variable that appears takes its place among the others. A list
// expands to its items (the first 200, then "… 共 N 项"). A value that changed is lit for
// about a second. At full speed the changes that arrive are gathered and shown at most
// 20 times a second; when the program rests they are shown at once. After a run the pane
// keeps the last values until the next run starts.

#include <QHash>
#include <QStringList>
#include <QTimer>
#include <QWidget>
#include <chrono>

#include "var_changes.h"

class QTreeWidget;
class QTreeWidgetItem;

class VariablesPane : public QWidget {
    Q_OBJECT

public:
    explicit VariablesPane(QWidget* parent = nullptr);

    // Changes seen by the program; shown within 50 ms, or at once when `now`.
    void take(const vok::VarChanges& changes, bool now);
    // A new run: the rows go.
    void clear();

    QTreeWidget* table() const { return _table; }
    // The names in the rows, top to bottom.
    QStringList names() const;
    // The row of variable `name`, or none.
    QTreeWidgetItem* row(const QString& name) const;
    // Whether the row of `name` is lit as just changed.
    bool flashing(const QString& name) const;

private:
    void _show_pending();
    void _apply(const vok::VarChange& change);
    void _remove(const QString& name);
    void _fill_items(QTreeWidgetItem* row, const vok::VarChange& change);
    void _flash(QTreeWidgetItem* row, const QString& name);
    void _fade();

    QTreeWidget* _table;
    QTimer _gather;
    QTimer _fader;
    // Changes not yet shown, the later replacing the earlier.
    vok::VarChanges _pending;
    QHash<QString, std::chrono::steady_clock::time_point> _lit;
};
