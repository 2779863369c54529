#pragma once
// The project pane: a header with its refresh button, the tree of the project folder's
// program files (folders, then pinned files, then the rest) and the button that chooses
// the folder. A right click on a file renames, deletes (to the trash) or pins it.
//
// The pane knows nothing of the open file: it reports opens, renames and deletes, and
// the window keeps its file in step.
//
// The folder is scanned on a thread of its own, so a slow or huge folder never holds the
// window; the finished scan is handed back to the window thread, and a scan overtaken by
// a newer refresh is dropped.

#include <QFrame>
#include <QPointer>
#include <QString>
#include <atomic>
#include <memory>

#include "files/PinnedFiles.h"
#include "files/project_scan.h"

class QMenu;
class QTreeWidget;
class QTreeWidgetItem;

class ProjectPanel : public QFrame {
    Q_OBJECT

public:
    // `app_dir`: the editor program's folder, the project at start and home of the pins.
    explicit ProjectPanel(QWidget* parent = nullptr, const QString& app_dir = QString());
    ~ProjectPanel() override;

    QTreeWidget* tree() const { return _project_tree; }
    const QString& project_root() const { return _project_root; }
    void set_project_root(const QString& folder);
    const PinnedFiles& pinned() const { return _pinned; }

    // Rebuilds the tree from the project folder; the rows follow once the scan is done.
    void _refresh_project();
    // True from a refresh until its rows are in the tree.
    bool scanning() const { return _scan_cancel != nullptr; }
    // What a scan may read; tests make it small.
    void set_scan_limits(const ScanLimits& limits) { _scan_limits = limits; }
    // Scan threads that have not finished yet, in the whole process.
    static int scans_alive();
    // Lets the user pick another project folder.
    void _choose_project_dir();

    // The tree's double click and right click.
    void _on_project_dblclick(QTreeWidgetItem* item);
    void _on_project_rightclick(const QPoint& position);
    // The context menu of a file row; remembers the row and its file.
    QMenu* _build_context_menu(QTreeWidgetItem* item);

    // The menu's commands, on the remembered file.
    void _rename_file();
    void _delete_file();
    void _pin_file();
    void _unpin_file();
    // The parts after the question: rename to `answer`, delete without asking.
    void _rename_to(const QString& answer);
    void _delete_confirmed();

    // Moves one file to the desktop trash; empty on success, else why not.
    static QString _send_to_trash(const QString& path);

    // The file of a row, empty for folders and the placeholder.
    static QString row_path(const QTreeWidgetItem* item);

signals:
    void open_requested(const QString& path);
    void file_renamed(const QString& old_path, const QString& new_path);
    void file_deleted(const QString& path);
    // A status note for the console.
    void note(const QString& text);
    // The rows of the latest refresh are in the tree.
    void tree_refreshed();

private:
    QWidget* create_header();
    void start_scan();
    void show_scan(const ProjectScan& scan);
    void add_rows(const std::vector<ProjectEntry>& entries, QTreeWidgetItem* parent, const QSet<QString>& expanded);
    QString relative(const QString& path) const;
    void show_error(const QString& title, const QString& text);

    QTreeWidget* _project_tree;
    QString _project_root;
    PinnedFiles _pinned;
    QPointer<QMenu> _menu;
    QTreeWidgetItem* _ctx_item = nullptr;
    QString _ctx_path;
    ScanLimits _scan_limits;
    // Set by the running scan's refresh; a newer refresh sets it to stop that scan.
    std::shared_ptr<std::atomic<bool>> _scan_cancel;
    quint64 _scan_generation = 0;
};
