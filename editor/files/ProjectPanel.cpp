/*
 * A fixed-width side panel listing the project folder in a tree, scanned on a detached thread and
 * rebuilt on the GUI thread when the scan finishes. Each refresh bumps a generation counter and
 * sets the previous scan's cancel flag, so only the newest scan's rows are shown, and folders open
 * before a rebuild stay open by their path. Double-click emits open_requested for file rows; the
 * context menu renames, trashes, pins or unpins the clicked file, keeps pins in step, emits
 * file_renamed or file_deleted, then refreshes. _ctx_item is cleared wherever the tree is cleared.
 */
#include "files/ProjectPanel.h"

#include <QCoreApplication>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QFutureWatcher>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QInputDialog>
#include <QLabel>
#include <QMenu>
#include <QPromise>
#include <QPushButton>
#include <QTreeWidget>
#include <QVBoxLayout>
#include <algorithm>
#include <functional>
#include <thread>

#include "look/Theme.h"
#include "look/message_boxes.h"

namespace {

const QString NO_PROJECT = QStringLiteral("(未选择项目文件夹)");

// Counts scan threads still running across all panels; detached threads can outlive the panel, so
// the count lives outside it and scans_alive reads it.
std::atomic<int> scans_running{0};

// Everything one scan thread needs, handed over whole so the thread can free it before it
// says it is done.
struct ScanJob {
    QPromise<ProjectScan> promise;
    // Shared with the panel, which can set it after the thread has taken the job.
    std::shared_ptr<std::atomic<bool>> cancel;
    QString root;
    QSet<QString> pinned;
    ScanLimits limits;
};

// The job is owned by this parameter and freed when the function returns, before the caller
// decrements the count.
void run_scan_job(std::unique_ptr<ScanJob> job) {
    try {
        job->promise.addResult(_scan_dir(job->root, job->root, job->pinned, job->limits, job->cancel.get()));
    } catch (...) {
        // No rows this time: the tree keeps what it shows.
    }
    // finish runs even after an exception, so the watcher's finished always arrives and the tree
    // is simply kept.
    job->promise.finish();
}

QString file_name(const QString& path) {
    return QFileInfo(path).fileName();
}

// The rows' files that are open, so a rebuilt tree keeps them open.
void collect_expanded(QTreeWidgetItem* item, QSet<QString>& expanded) {
    // Records the UserRole + 1 path, which only folder rows carry, for every expanded row at any
    // depth.
    for (int i = 0; i < item->childCount(); ++i) {
        QTreeWidgetItem* child = item->child(i);
        if (child->isExpanded()) {
            expanded.insert(child->data(0, Qt::UserRole + 1).toString());
        }
        collect_expanded(child, expanded);
    }
}

}  // namespace

// An empty app_dir falls back to the application folder; the pinned list is placed from this first
// root, and later roots do not move it.
ProjectPanel::ProjectPanel(QWidget* parent, const QString& app_dir)
    : QFrame(parent),
      _project_tree(new QTreeWidget(this)),
      _project_root(app_dir.isEmpty() ? QCoreApplication::applicationDirPath() : app_dir),
      _pinned(_project_root) {
    setObjectName(QStringLiteral("project_frame"));
    setFixedWidth(200);
    // Width fixed at 200; the Ignored vertical policy lets the layout give the panel any height.
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Ignored);
    setStyleSheet(QStringLiteral("ProjectPanel { background: #1e1e1e; }"));

    _project_tree->setObjectName(QStringLiteral("project_tree"));
    _project_tree->setAccessibleName(QStringLiteral("项目"));
    _project_tree->setHeaderHidden(true);
    _project_tree->setColumnCount(1);
    // The header is never shown; should an assistive tool still meet it, it has a name.
    _project_tree->setHeaderLabel(QStringLiteral("项目文件"));
    _project_tree->header()->setAccessibleName(QStringLiteral("项目文件"));
    _project_tree->setFrameShape(QFrame::NoFrame);
    _project_tree->setFont(theme::mono_font(9));
    _project_tree->setStyleSheet(
        QStringLiteral("QTreeWidget { background: #1e1e1e; color: #d4d4d4; border: none; }"
                       " QTreeWidget::item { height: 22px; }"
                       " QTreeWidget::item:selected { background: #094771; color: white; }"));
    _project_tree->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(_project_tree, &QTreeWidget::itemDoubleClicked, this, &ProjectPanel::_on_project_dblclick);
    connect(_project_tree, &QTreeWidget::customContextMenuRequested, this, &ProjectPanel::_on_project_rightclick);

    auto* choose = new QPushButton(QStringLiteral("📂 选择项目文件夹"), this);
    choose->setObjectName(QStringLiteral("choose_project_button"));
    choose->setAccessibleName(choose->text());
    choose->setFont(theme::mono_font(9));
    choose->setStyleSheet(theme::standard_button_style());
    choose->setCursor(Qt::PointingHandCursor);
    // A click leaves the keyboard where it was (in the program text, say).
    choose->setFocusPolicy(Qt::NoFocus);
    connect(choose, &QPushButton::clicked, this, &ProjectPanel::_choose_project_dir);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(create_header());
    layout->addWidget(_project_tree, 1);
    auto* bottom = new QHBoxLayout;
    bottom->setContentsMargins(4, 4, 4, 4);
    bottom->addWidget(choose);
    layout->addLayout(bottom);

    // Pins are read once here; the tree stays empty until _refresh_project runs.
    _pinned._load_pinned();
}

QWidget* ProjectPanel::create_header() {
    auto* header = new QWidget(this);
    header->setObjectName(QStringLiteral("project_header"));
    header->setAttribute(Qt::WA_StyledBackground);
    header->setStyleSheet(QStringLiteral("#project_header { background: #252526; }"));

    auto* title = new QLabel(QStringLiteral("  📁 项目"), header);
    title->setFont(theme::mono_font(9));
    title->setStyleSheet(theme::header_style());

    auto* refresh = new QPushButton(QStringLiteral("🔄"), header);
    refresh->setObjectName(QStringLiteral("refresh_project_button"));
    refresh->setAccessibleName(QStringLiteral("刷新项目"));
    refresh->setToolTip(QStringLiteral("刷新项目"));
    refresh->setFont(theme::mono_font(9));
    refresh->setStyleSheet(theme::button_style(QStringLiteral("#252526"), QStringLiteral("#ccc"),
                                               QStringLiteral("#4e4e4e"), QStringLiteral("#fff"), false));
    refresh->setCursor(Qt::PointingHandCursor);
    refresh->setFocusPolicy(Qt::NoFocus);
    connect(refresh, &QPushButton::clicked, this, &ProjectPanel::_refresh_project);

    auto* row = new QHBoxLayout(header);
    row->setContentsMargins(0, 2, 4, 2);
    row->setSpacing(0);
    row->addWidget(title, 1);
    row->addWidget(refresh);
    return header;
}

// Only stores the folder; nothing is scanned until _refresh_project.
void ProjectPanel::set_project_root(const QString& folder) {
    _project_root = folder;
}

QString ProjectPanel::row_path(const QTreeWidgetItem* item) {
    // Only file rows store a path under UserRole, so folder rows, the placeholder and null give an
    // empty path.
    return item != nullptr ? item->data(0, Qt::UserRole).toString() : QString();
}

QString ProjectPanel::relative(const QString& path) const {
    return project_relative(_project_root, path);
}

// ---------------------------------------------------------------------------------------
// The tree.

int ProjectPanel::scans_alive() {
    return scans_running.load();
}

ProjectPanel::~ProjectPanel() {
    // Tells a running scan to stop; its thread still owns its job and ends on its own.
    if (_scan_cancel) {
        _scan_cancel->store(true);
    }
}

void ProjectPanel::_refresh_project() {
    try {
        // Bumped first, so an older scan that finishes later is dropped even when no new scan
        // starts, as with a missing folder.
        ++_scan_generation;
        if (_scan_cancel) {
            _scan_cancel->store(true);
            _scan_cancel.reset();
        }
        if (_project_root.isEmpty() || !QFileInfo(_project_root).isDir()) {
            // Cleared with the tree, since its items are deleted.
            _ctx_item = nullptr;
            _project_tree->clear();
            _project_tree->addTopLevelItem(new QTreeWidgetItem(QStringList{NO_PROJECT}));
            emit tree_refreshed();
            return;
        }
        // May throw when the thread cannot be created; the catch then keeps the tree as it was.
        start_scan();
    } catch (...) {
        // The tree stays as it was.
        _scan_cancel.reset();
    }
}

void ProjectPanel::start_scan() {
    auto job = std::make_unique<ScanJob>();
    job->cancel = std::make_shared<std::atomic<bool>>(false);
    job->root = _project_root;
    job->pinned = _pinned.entries();
    job->limits = _scan_limits;
    // Started before the future goes to the watcher, so the watcher sees a running task.
    job->promise.start();

    auto* watcher = new QFutureWatcher<ProjectScan>(this);
    // Example: refreshes at generations 3 and 4; when scan 3 finishes, 3 != 4 and its result is
    // dropped.
    const quint64 generation = _scan_generation;
    connect(watcher, &QFutureWatcherBase::finished, this, [this, watcher, generation] {
        // Every watcher deletes itself, stale or not.
        watcher->deleteLater();
        if (generation != _scan_generation) {
            return;  // a newer refresh is under way
        }
        _scan_cancel.reset();
        // No result means the scan threw; the tree keeps what it shows.
        if (watcher->future().resultCount() > 0) {
            show_scan(watcher->future().result());
        }
    });
    watcher->setFuture(job->promise.future());

    _scan_cancel = job->cancel;
    // Counted before the thread exists; if std::thread throws, the count is undone and the error
    // goes up to _refresh_project.
    ++scans_running;
    try {
        std::thread([job = std::move(job)]() mutable {
            run_scan_job(std::move(job));
            // Decremented only after the job has been freed.
            --scans_running;
        }).detach();
    } catch (...) {
        --scans_running;
        throw;
    }
}

void ProjectPanel::show_scan(const ProjectScan& scan) {
    QSet<QString> expanded;
    // Collected before clear, since clear deletes the rows that hold the open state.
    collect_expanded(_project_tree->invisibleRootItem(), expanded);
    _ctx_item = nullptr;
    _project_tree->clear();
    add_rows(scan.rows, nullptr, expanded);
    // cut means the scan stopped at a limit, which the note names.
    if (scan.cut) {
        emit note(QStringLiteral("⚠️ 项目文件夹里的东西太多，只列出了一部分（最多 %1 项、%2 层）")
                      .arg(_scan_limits.max_entries)
                      .arg(_scan_limits.max_depth));
    }
    emit tree_refreshed();
}

void ProjectPanel::add_rows(const std::vector<ProjectEntry>& entries, QTreeWidgetItem* parent,
                            const QSet<QString>& expanded) {
    for (const ProjectEntry& entry : entries) {
        auto* item = new QTreeWidgetItem(QStringList{entry_text(entry)});
        if (parent != nullptr) {
            parent->addChild(item);
        } else {
            _project_tree->addTopLevelItem(item);
        }
        // Folders recurse into their children; setExpanded runs after they are added.
        if (entry.kind == ProjectEntry::Kind::Folder) {
            // Folder rows carry no file; their path only keeps them open across rebuilds.
            item->setData(0, Qt::UserRole + 1, entry.path);
            add_rows(entry.children, item, expanded);
            item->setExpanded(expanded.contains(entry.path));
        } else {
            item->setData(0, Qt::UserRole, entry.path);
        }
    }
}

void ProjectPanel::_choose_project_dir() {
    try {
        // The chooser starts in the current root; cancel gives an empty string and nothing
        // changes.
        const QString folder = QFileDialog::getExistingDirectory(window(), QStringLiteral("选择项目文件夹"), _project_root);
        if (!folder.isEmpty()) {
            _project_root = folder;
            _refresh_project();
        }
    } catch (...) {
        // The project stays as it was.
    }
}

void ProjectPanel::_on_project_dblclick(QTreeWidgetItem* item) {
    const QString path = row_path(item);
    // Folder rows have no path and emit nothing.
    if (!path.isEmpty()) {
        emit open_requested(path);
    }
}

// ---------------------------------------------------------------------------------------
// The context menu and its commands.

void ProjectPanel::_on_project_rightclick(const QPoint& position) {
    try {
        // The row under the cursor may be absent; popup does not block.
        QMenu* menu = _build_context_menu(_project_tree->itemAt(position));
        if (menu != nullptr) {
            menu->popup(_project_tree->viewport()->mapToGlobal(position));
        }
    } catch (...) {
        // No menu this time.
    }
}

// Menu actions take no arguments, so the row and its path are kept in _ctx_item and _ctx_path for
// them. A menu still open is closed first, and WA_DeleteOnClose frees each menu once closed.
QMenu* ProjectPanel::_build_context_menu(QTreeWidgetItem* item) {
    const QString path = row_path(item);
    if (path.isEmpty()) {
        return nullptr;
    }
    _project_tree->setCurrentItem(item);
    _ctx_item = item;
    _ctx_path = path;
    if (_menu) {
        _menu->close();
    }
    _menu = new QMenu(this);
    _menu->setObjectName(QStringLiteral("project_menu"));
    _menu->setAttribute(Qt::WA_DeleteOnClose);
    _menu->setTearOffEnabled(false);
    _menu->setFont(theme::mono_font(9));
    _menu->setStyleSheet(QStringLiteral("QMenu { background: #252526; color: #d4d4d4; }"
                                        " QMenu::item:selected { background: #094771; color: white; }"));
    _menu->addAction(QStringLiteral("✏️ 重命名"), this, &ProjectPanel::_rename_file);
    _menu->addAction(QStringLiteral("🗑️ 删除"), this, &ProjectPanel::_delete_file);
    // The pin command offered depends on whether the row's relative path is already pinned.
    if (_pinned.contains(relative(path))) {
        _menu->addAction(QStringLiteral("📌 取消置顶"), this, &ProjectPanel::_unpin_file);
    } else {
        _menu->addAction(QStringLiteral("📌 置顶"), this, &ProjectPanel::_pin_file);
    }
    return _menu;
}

void ProjectPanel::_rename_file() {
    try {
        const QString old_name = file_name(_ctx_path);
        QInputDialog dialog(window());
        // The dialog starts with the old name so it can be edited in place.
        prepare_text_prompt(dialog, QStringLiteral("重命名"), QStringLiteral("请输入新文件名（%1）").arg(old_name));
        dialog.setTextValue(old_name);
        if (dialog.exec() == QDialog::Accepted) {
            _rename_to(dialog.textValue());
        }
    } catch (...) {
        // Nothing renamed.
    }
}

void ProjectPanel::_rename_to(const QString& answer) {
    const QString old_path = _ctx_path;
    const QString old_name = file_name(old_path);
    // An untouched answer does nothing.
    if (answer.isEmpty() || answer == old_name) {
        return;
    }
    QString new_name = answer.trimmed();
    if (new_name.isEmpty()) {
        return;
    }
    if (new_name.contains(QLatin1Char('/'))) {
        // A name, not a path: the file stays in its folder.
        show_error(QStringLiteral("重命名失败"), QStringLiteral("文件名不能包含 /：%1").arg(new_name));
        return;
    }
    // A pasted tab or an invisible control character would make a name nobody can type.
    if (std::any_of(new_name.cbegin(), new_name.cend(), [](QChar c) { return c.category() == QChar::Other_Control; })) {
        show_error(QStringLiteral("重命名失败"), QStringLiteral("文件名不能包含制表符、换行等控制字符"));
        return;
    }
    // The suffix test ignores case: "Demo.OVK" stays, "demo" becomes "demo.ovk", "demo.txt"
    // becomes "demo.txt.ovk".
    if (!new_name.toLower().endsWith(QStringLiteral(".ovk"))) {
        new_name += QStringLiteral(".ovk");
    }
    const QString new_path = QFileInfo(old_path).absoluteDir().filePath(new_name);
    // exists() follows links, so a dangling link at the target is caught by isSymLink.
    if (QFileInfo::exists(new_path) || QFileInfo(new_path).isSymLink()) {
        show_error(QStringLiteral("重命名失败"), QStringLiteral("已存在同名文件: %1").arg(new_name));
        return;
    }
    QFile file(old_path);
    if (!file.rename(new_path)) {
        show_error(QStringLiteral("重命名失败"), file.errorString());
        return;
    }
    // Later commands from the same menu then act on the renamed file.
    _ctx_path = new_path;
    // Emitted before the refresh so the open file follows the rename at once.
    emit file_renamed(old_path, new_path);
    const QString old_relative = relative(old_path);
    // A pinned file keeps its pin under its new relative path.
    if (_pinned.contains(old_relative)) {
        _pinned.remove(old_relative);
        _pinned.insert(relative(new_path));
        _pinned._save_pinned();
    }
    _refresh_project();
    emit note(QStringLiteral("✏️ 已重命名: %1 → %2").arg(old_name, new_name));
}

void ProjectPanel::_delete_file() {
    try {
        if (ask_yes_no(window(), QStringLiteral("删除确认"),
                       QStringLiteral("确定要删除「%1」吗？\n\n文件会送入回收站，可恢复。").arg(file_name(_ctx_path)))) {
            _delete_confirmed();
        }
    } catch (...) {
        // Nothing deleted.
    }
}

// The pin is removed only after the move to the trash succeeded.
void ProjectPanel::_delete_confirmed() {
    const QString path = _ctx_path;
    const QString failure = _send_to_trash(path);
    if (!failure.isEmpty()) {
        show_error(QStringLiteral("删除失败"), failure);
        return;
    }
    const QString rel = relative(path);
    if (_pinned.contains(rel)) {
        _pinned.remove(rel);
        _pinned._save_pinned();
    }
    emit file_deleted(path);
    _refresh_project();
    emit note(QStringLiteral("🗑️ 已删除: %1").arg(file_name(path)));
}

// Empty on success; otherwise a message with the path and, when known, the reason on its own line.
QString ProjectPanel::_send_to_trash(const QString& path) {
    QFile file(path);
    if (file.moveToTrash()) {
        return QString();
    }
    // A file the trash cannot take stays where it is: deleting it for good would lose a
    // child's work without the promised way back.
    const QString reason = file.errorString();
    return QStringLiteral("无法送入回收站：%1%2").arg(path, reason.isEmpty() ? QString() : QStringLiteral("\n") + reason);
}

void ProjectPanel::_pin_file() {
    // Saved at once; the list file is rewritten whole on every pin change.
    _pinned.insert(relative(_ctx_path));
    _pinned._save_pinned();
    _refresh_project();
    emit note(QStringLiteral("📌 已置顶: %1").arg(file_name(_ctx_path)));
}

void ProjectPanel::_unpin_file() {
    // Removing a path that is not pinned changes nothing but still rewrites the list.
    _pinned.remove(relative(_ctx_path));
    _pinned._save_pinned();
    _refresh_project();
    emit note(QStringLiteral("📌 已取消置顶: %1").arg(file_name(_ctx_path)));
}

void ProjectPanel::show_error(const QString& title, const QString& text) {
    // Errors go through the shared box with the panel's window as parent.
    show_error_box(window(), title, text);
}
