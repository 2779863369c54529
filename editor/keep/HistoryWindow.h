#pragma once
// The run-history list ("🕘 历史"): the versions of the open program, newest first, each
// with its time, what changed, the stage picture and a mark when the run ended in an
// error. Opening one or comparing it with the current text is left to the caller.

#include <QDateTime>
#include <QDialog>
#include <vector>

#include "keep/history_database.h"

class QListWidget;
class QPushButton;

class HistoryWindow : public QDialog {
    Q_OBJECT

public:
    explicit HistoryWindow(QWidget* parent = nullptr);

    // Fills the list; times are told as seen at `now`.
    void set_entries(std::vector<HistoryEntry> entries, const QDateTime& now);
    QListWidget* list() const { return _list; }
    const std::vector<HistoryEntry>& entries() const { return _entries; }

signals:
    // The chosen version is to become the editor's text.
    void open_requested(const HistoryEntry& entry);
    // The chosen version is to be shown beside the current text.
    void compare_requested(const HistoryEntry& entry);

private:
    const HistoryEntry* _chosen() const;
    void _enable_buttons();

    QListWidget* _list = nullptr;
    QPushButton* _open = nullptr;
    QPushButton* _compare = nullptr;
    std::vector<HistoryEntry> _entries;
};

// "对比": a stored version on the left, the current text on the right, the lines only
// one side has marked on that side.
class CompareView : public QDialog {
    Q_OBJECT

public:
    CompareView(const QString& old_text, const QString& new_text, const QString& old_title, QWidget* parent = nullptr);

    // Zero-based line numbers marked on each side, for the tests.
    std::vector<int> marked_old_lines() const { return _marked_old; }
    std::vector<int> marked_new_lines() const { return _marked_new; }

private:
    std::vector<int> _marked_old;
    std::vector<int> _marked_new;
};
