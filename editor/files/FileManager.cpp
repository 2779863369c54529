/*
 * Ties the editor's text to a file on disk: opening small files directly and big ones through the
 * editor's background loader, saving after a digest check against outside changes, watching the
 * file for other programs' changes, and offering back recovery copies. Every open path ends in
 * opened(), which clears the modified flag, records the digest and sets the current file;
 * save_file records the digest and path the same way. _disk_digest is the shared state that both
 * the save check and the reload check compare against, while _noted_digest keeps each outside
 * version reported only once. The editor's modificationChanged and textChanged signals drive the
 * label and the recovery store.
 */
#include "files/FileManager.h"

#include <QEvent>
#include <QFileDialog>
#include <QFileInfo>
#include <QLabel>
#include <QMessageBox>
#include <QPushButton>
#include <exception>

#include "code/CodeEditor.h"
#include "run/Console.h"
#include "look/ElidedLabel.h"
#include "files/RecoveryBar.h"
#include "look/message_boxes.h"
#include "files/ovk_file.h"

namespace {

// Name used in the label, the discard question and the recovery bar whenever no file and no copy
// label exist.
const QString UNTITLED = QStringLiteral("未命名.ovk");
// Shared by the open and save dialogs; the two filters are separated by ";;" as QFileDialog
// expects, with the .ovk one first.
const QString FILTERS = QStringLiteral("VOK 程序 (*.ovk);;所有文件 (*.*)");
// Shown after the file's name while the text has unsaved changes.
const QString MODIFIED_MARK = QStringLiteral(" ●");
// Files from this size on are read and laid out on a worker: laying out 256 KiB of short
// lines takes the window tens of milliseconds, a million lines seconds.
constexpr qint64 BIG_FILE_BYTES = 256 * 1024;

}  // namespace

// The recovery store gets a callback rather than text, so it reads the current state only when it
// writes; snapshot() gives it nothing while the text is clean.
FileManager::FileManager(CodeEditor* editor, Console* output, ElidedLabel* file_label, QWidget* window)
    : QObject(window),
      _editor(editor),
      _output(output),
      _file_label(file_label),
      _window(window),
      _recovery([this] { return snapshot(); }, this) {
    // A failed recovery write is only logged to the console, so editing goes on without a modal
    // box.
    connect(&_recovery, &RecoveryStore::write_failed, this, [this](const QString& reason) {
        _output->_log(QStringLiteral("⚠️ 恢复副本写不进去，未保存的修改暂时没有备份：%1").arg(reason),
                      QStringLiteral("info"));
    });
    // A writer that truncates first and writes after is seen once, when it is done.
    _recheck.setSingleShot(true);
    // Each notification restarts the single-shot timer, so a burst is checked once, 200 ms after
    // its last event: notices at 0 ms and 150 ms give one check at 350 ms.
    _recheck.setInterval(200);
    connect(&_recheck, &QTimer::timeout, this, &FileManager::_reload_if_changed);
    // qOverload<> selects the argument-free QTimer::start(), which keeps the 200 ms interval; the
    // path the signal carries is dropped because only _current_file is ever watched.
    connect(&_watcher, &QFileSystemWatcher::fileChanged, &_recheck, qOverload<>(&QTimer::start));
    // With no window, changes are noticed only through the watcher, never on activation.
    if (_window != nullptr) {
        _window->installEventFilter(this);
    }
    // The editor's own signals: a big file comes as a document of its own, swapped in.
    connect(_editor, &QPlainTextEdit::modificationChanged, this, [this](bool changed) {
        // Runs on every flip, so the mark also goes away when undo returns the text to its saved
        // state.
        show_label();
        if (changed) {
            // modificationChanged fires only when the flag flips; ongoing edits are picked up by
            // the textChanged connection below.
            _recovery.schedule();
        } else {
            // Clean text matches the file (or a fresh copy), so its recovery copy is no longer
            // needed.
            _recovery.drop();
        }
    });
    // Fires on every edit, including the one that also flipped the modified flag, so each change
    // while unsaved reschedules a copy.
    connect(_editor, &QPlainTextEdit::textChanged, this, [this] {
        if (modified()) {
            _recovery.schedule();
        }
    });
}

// The document's own flag is the only record of unsaved changes; the label, the discard question,
// snapshots and reloads all read it.
bool FileManager::modified() const {
    return _editor->document()->isModified();
}

std::optional<RecoveryStore::Snapshot> FileManager::snapshot() const {
    if (!modified()) {
        return std::nullopt;
    }
    // The path is empty for untitled text and copies, so a recovery copy can belong to no file.
    return RecoveryStore::Snapshot{_current_file, _editor->program_text()};
}

// Every path change retargets the watcher and clears the copy label, so open_copy has to set its
// label after calling this.
void FileManager::set_current_file(const QString& path) {
    _current_file = path;
    watch(path);
    _copy_label.clear();
    show_label();
    emit current_file_changed(path);
}

// Example: "/p/a.ovk" with unsaved changes shows "a.ovk ●"; no path and no copy label shows
// UNTITLED.
void FileManager::show_label() {
    QString name = QFileInfo(_current_file).fileName();
    if (_current_file.isEmpty()) {
        name = _copy_label.isEmpty() ? UNTITLED : _copy_label;
    }
    _file_label->set_full_text(name, modified() ? MODIFIED_MARK : QString());
}

// Order matters: the text is set first so mark_clean clears whatever modified flag the new text
// raised.
void FileManager::open_copy(const QString& text, const QString& label) {
    _editor->set_program_text(text);
    mark_clean();
    // This clears _copy_label and shows UNTITLED, so the label is assigned and shown again only
    // afterwards.
    set_current_file(QString());
    _copy_label = label;
    show_label();
    _editor->update_line_numbers();
    _editor->_highlight_code();
    emit program_opened();
}

// setModified(false) emits modificationChanged only on a flip; the explicit show_label covers text
// that was already clean.
void FileManager::mark_clean() {
    _editor->document()->setModified(false);
    show_label();
}

// ---------------------------------------------------------------------------------------
// Opening.

bool FileManager::_open_initial(const QString& path) {
    // No command-line file: false without any message.
    if (path.isEmpty()) {
        return false;
    }
    // isFile also rejects folders; this answers with a box, whereas _load_ovk alone would only log
    // a missing file.
    if (!QFileInfo(path).isFile()) {
        show_error_box(QStringLiteral("无法打开文件"), QStringLiteral("找不到该文件：\n%1").arg(path));
        return false;
    }
    // Any exception from reading becomes an error box naming the path and the reason, with false
    // returned.
    try {
        return _load_ovk(path);
    } catch (const std::exception& failure) {
        show_error_box(QStringLiteral("无法打开文件"),
                       QStringLiteral("无法读取该文件：\n%1\n\n%2").arg(path, QString::fromUtf8(failure.what())));
        return false;
    }
}

// Replaces the text without asking, so interactive callers run _confirm_discard first. Example: a
// 300 KiB file is at least BIG_FILE_BYTES, goes to the worker and returns true before anything is
// shown.
bool FileManager::_load_ovk(const QString& path) {
    const QFileInfo info(path);
    // Only logged, because the reload path also arrives here and should not raise a box.
    if (!info.exists()) {
        _output->_log(QStringLiteral("文件不存在: %1").arg(path), QStringLiteral("info"));
        return false;
    }
    if (info.size() >= BIG_FILE_BYTES) {
        // The absolute path is passed on so that the stored current file matches is_current's
        // absolute comparisons.
        load_in_background(info.absoluteFilePath());
        return true;
    }
    const OvkText program = read_ovk(path);
    // A failed read leaves the editor's text untouched.
    if (!program.ok) {
        show_error_box(QStringLiteral("无法打开文件"), program.error);
        return false;
    }
    // The text is set before opened(), so its mark_clean clears the flag this change raised.
    _editor->set_program_text(program.text);
    opened(info.absoluteFilePath(), program.digest);
    return true;
}

// The OvkText sits behind a shared_ptr that both lambdas hold, so it lives until whichever of them
// is called last.
void FileManager::load_in_background(const QString& path) {
    // Filled on the worker, read here once the load is done.
    auto program = std::make_shared<OvkText>();
    // Runs on the worker: exceptions are turned into program->error, and nullopt tells the editor
    // nothing can be shown.
    const auto read = [path, program]() -> std::optional<QString> {
        try {
            *program = read_ovk(path);
        } catch (const std::exception& failure) {
            program->ok = false;
            program->error = QStringLiteral("无法读取该文件：\n%1\n\n%2").arg(path, QString::fromUtf8(failure.what()));
        }
        if (!program->ok) {
            return std::nullopt;
        }
        // The text is moved out, so only digest and error are left for done to read.
        return std::move(program->text);
    };
    // shown is false both for read errors and for failures with no error text; the latter get the
    // fallback message about memory, the former their own.
    const auto done = [this, path, program](bool shown) {
        if (shown) {
            opened(path, program->digest);
        } else {
            show_error_box(QStringLiteral("无法打开文件"),
                           program->error.isEmpty() ? QStringLiteral("内存不足，无法打开该文件：\n%1").arg(path)
                                                    : program->error);
        }
    };
    _editor->load_program_text(read, QFileInfo(path).fileName(), done);
}

// The digest is stored before set_current_file retargets the watcher, so a check right after
// compares against this file's digest; line numbers and highlighting are redone for the new text,
// and program_opened comes last.
void FileManager::opened(const QString& path, const QByteArray& digest) {
    mark_clean();
    _disk_digest = digest;
    set_current_file(path);
    _editor->update_line_numbers();
    _editor->_highlight_code();
    emit program_opened();
}

// A cancelled question or an empty dialog result leaves the text as it is; _load_ovk's result is
// ignored because it reports its own failures.
void FileManager::open_file() {
    try {
        if (!_confirm_discard()) {
            return;
        }
        const QString path =
            QFileDialog::getOpenFileName(_window, QStringLiteral("打开 .ovk 文件"), _start_folder, FILTERS);
        if (!path.isEmpty()) {
            _load_ovk(path);
        }
    } catch (const std::exception& failure) {
        show_error_box(QStringLiteral("无法打开文件"), QString::fromUtf8(failure.what()));
    }
}

// Same as open_file without the chooser; path comes from the tree's row.
void FileManager::open_from_tree(const QString& path) {
    try {
        if (_confirm_discard()) {
            _load_ovk(path);
        }
    } catch (const std::exception& failure) {
        show_error_box(QStringLiteral("无法打开文件"), QString::fromUtf8(failure.what()));
    }
}

// ---------------------------------------------------------------------------------------
// Saving.

bool FileManager::save_file() {
    // Returning false here also makes a Save answer in _confirm_discard count as cancel while a
    // big file loads.
    if (_editor->loading()) {
        // The text shown is about to be replaced; the file being opened is whole on disk.
        _output->_log(QStringLiteral("⏳ 文件还在打开，打开后才能保存"), QStringLiteral("info"));
        return false;
    }
    try {
        // An empty path (untitled text or a copy) skips the disk check and goes straight to the
        // save dialog.
        QString path = _current_file;
        if (!path.isEmpty()) {
            const DiskChoice choice = check_disk_before_save(path);
            if (choice == DiskChoice::cancel) {
                return false;
            }
            // save_as clears the path so the dialog below picks a new one; the changed file is
            // left as the other program wrote it.
            if (choice == DiskChoice::save_as) {
                path.clear();
            }
        }
        if (path.isEmpty()) {
            path = ask_save_path();
            if (path.isEmpty()) {
                return false;
            }
        }
        QByteArray digest;
        // A non-empty result is the failure message; on success digest holds what was written.
        const QString failure = write_ovk(path, _editor->program_text(), &digest);
        if (!failure.isEmpty()) {
            show_error_box(QStringLiteral("无法保存文件"), failure);
            return false;
        }
        // The digest is set before the watcher sees the write, so the notification caused by this
        // very save finds matching digests and reloads nothing.
        _disk_digest = digest;
        mark_clean();
        // Stored absolute, so later is_current comparisons match.
        set_current_file(QFileInfo(path).absoluteFilePath());
        return true;
    } catch (const std::exception& failure) {
        show_error_box(QStringLiteral("无法保存文件"), QString::fromUtf8(failure.what()));
        return false;
    }
}

// setDefaultSuffix appends the suffix when the typed name has none: "demo" becomes "demo.ovk".
// Cancel or no selection gives an empty path.
QString FileManager::ask_save_path() {
    QFileDialog dialog(_window, QStringLiteral("保存 .ovk 文件"), _start_folder, FILTERS);
    dialog.setAcceptMode(QFileDialog::AcceptSave);
    dialog.setDefaultSuffix(QStringLiteral("ovk"));
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) {
        return QString();
    }
    return dialog.selectedFiles().constFirst();
}

// Compares the file's current digest with the one this editor last read or wrote; equal digests
// mean the file is still this editor's version.
FileManager::DiskChoice FileManager::check_disk_before_save(const QString& path) {
    const std::optional<QByteArray> on_disk = ovk_digest_on_disk(path);
    // A file gone or unreadable holds nothing of another program's to lose.
    if (!on_disk || *on_disk == _disk_digest) {
        return DiskChoice::overwrite;
    }
    QMessageBox box(QMessageBox::Question, QStringLiteral("文件已被改过"),
                    QStringLiteral("「%1」已被别的程序改过：覆盖 / 另存为 / 取消").arg(QFileInfo(path).fileName()),
                    QMessageBox::NoButton, _window);
    // Plain text keeps a file name from being read as rich text.
    box.setTextFormat(Qt::PlainText);
    QPushButton* overwrite = box.addButton(QStringLiteral("覆盖"), QMessageBox::DestructiveRole);
    QPushButton* save_as = box.addButton(QStringLiteral("另存为"), QMessageBox::AcceptRole);
    QPushButton* cancel = box.addButton(QStringLiteral("取消"), QMessageBox::RejectRole);
    // Enter keeps both versions: nothing is lost unless chosen on purpose.
    box.setDefaultButton(cancel);
    box.setEscapeButton(cancel);
    box.exec();
    // Escape, closing the box, or the cancel button all end in DiskChoice::cancel.
    if (box.clickedButton() == overwrite) {
        return DiskChoice::overwrite;
    }
    return box.clickedButton() == save_as ? DiskChoice::save_as : DiskChoice::cancel;
}

// ---------------------------------------------------------------------------------------
// Changes made by other programs.

void FileManager::watch(const QString& path) {
    // At most one path is watched. An exact match returns early; otherwise every watched path is
    // removed and the new one added only if it exists, so an empty or missing path leaves nothing
    // watched and only window activation still triggers checks.
    const QStringList watched = _watcher.files();
    if (watched.size() == 1 && watched.front() == path) {
        return;
    }
    if (!watched.isEmpty()) {
        _watcher.removePaths(watched);
    }
    if (!path.isEmpty() && QFileInfo::exists(path)) {
        _watcher.addPath(path);
    }
}

// Activation starts the same debounced timer as a watcher notice; the event itself is always
// passed on, never filtered.
bool FileManager::eventFilter(QObject* watched, QEvent* event) {
    if (watched == _window && event->type() == QEvent::WindowActivate && !_current_file.isEmpty()) {
        _recheck.start();
    }
    return QObject::eventFilter(watched, event);
}

void FileManager::_reload_if_changed() {
    try {
        // A file replaced by a rename has left the watch: watch the new one.
        watch(_current_file);
        if (_current_file.isEmpty()) {
            return;
        }
        const std::optional<QByteArray> on_disk = ovk_digest_on_disk(_current_file);
        // Example: an outside version X is noted once; later activations stay silent until the
        // disk holds some other version Y.
        if (!on_disk || *on_disk == _disk_digest || *on_disk == _noted_digest) {
            return;
        }
        // Noted before either branch, so both the warning and the reload happen once per outside
        // version.
        _noted_digest = *on_disk;
        const QString name = QFileInfo(_current_file).fileName();
        // Unsaved text is not replaced; the digest check in save_file will ask later.
        if (modified()) {
            _output->_log(QStringLiteral("⚠️ 「%1」已被别的程序改过；保存时会先问你").arg(name), QStringLiteral("info"));
            return;
        }
        // For a big file, true only means that its reload has begun.
        if (_load_ovk(_current_file)) {
            _output->_log(QStringLiteral("🔄 「%1」已被别的程序改过，已重新载入").arg(name), QStringLiteral("info"));
        }
    } catch (...) {
        // The next change or activation tries again.
    }
}

// ---------------------------------------------------------------------------------------
// Unsaved changes and the recovery copy.

bool FileManager::_confirm_discard() {
    // Clean text can be replaced without a question.
    if (!modified()) {
        return true;
    }
    const QString name = _current_file.isEmpty() ? UNTITLED : QFileInfo(_current_file).fileName();
    QMessageBox box(QMessageBox::Warning, QStringLiteral("保存修改"),
                    QStringLiteral("「%1」有未保存的修改，要保存吗？").arg(name), QMessageBox::NoButton, _window);
    box.setTextFormat(Qt::PlainText);
    QPushButton* save = box.addButton(QStringLiteral("保存"), QMessageBox::AcceptRole);
    QPushButton* discard = box.addButton(QStringLiteral("不保存"), QMessageBox::DestructiveRole);
    QPushButton* cancel = box.addButton(QStringLiteral("取消"), QMessageBox::RejectRole);
    // Unlike the disk-change question, Enter here saves.
    box.setDefaultButton(save);
    box.setEscapeButton(cancel);
    box.exec();
    if (box.clickedButton() == save) {
        // A failed or cancelled save returns false, so the caller keeps the text.
        return save_file();
    }
    // Escape and closing the box both give cancel, which is false.
    return box.clickedButton() == discard;
}

// Until a bar is set, _offer_recovery does nothing.
void FileManager::set_recovery_bar(RecoveryBar* bar) {
    _recovery_bar = bar;
    connect(bar, &RecoveryBar::restore_chosen, this, &FileManager::_restore_offered);
    connect(bar, &RecoveryBar::discard_chosen, this, &FileManager::_discard_offered);
}

// Offers the first copy left_behind() lists; an empty list clears the offer and withdraws the bar.
void FileManager::_offer_recovery() {
    if (_recovery_bar == nullptr) {
        return;
    }
    try {
        const std::vector<RecoveryStore::LeftBehind> copies = _recovery.left_behind();
        if (copies.empty()) {
            _offered.reset();
            _recovery_bar->withdraw();
            return;
        }
        _offered = copies.front();
        const QString name = _offered->file.isEmpty() ? UNTITLED : QFileInfo(_offered->file).fileName();
        // The save time is shown in local time as year-month-day hours:minutes.
        const QString saved = _offered->saved.toLocalTime().toString(QStringLiteral("yyyy-MM-dd HH:mm"));
        const QString where = _offered->file.isEmpty() ? QStringLiteral("还没保存过的程序") : _offered->file;
        _recovery_bar->offer(name, QStringLiteral("%1\n最后修改于 %2").arg(where, saved));
    } catch (...) {
        // The copy stays on disk and is offered at the next start.
    }
}

void FileManager::_restore_offered() {
    try {
        // The text now open is asked about first; cancelled, the offer stays.
        if (!_offered || !_confirm_discard()) {
            return;
        }
        // Copied because _offer_recovery below replaces _offered.
        const RecoveryStore::LeftBehind copy = *_offered;
        _editor->set_program_text(copy.text);
        // Marked modified so the label shows the mark, a recovery copy is kept and closing asks
        // first.
        _editor->document()->setModified(true);
        // The file as it is now is what the restored text was made from, as far as anyone knows.
        _disk_digest = copy.file.isEmpty() ? QByteArray() : ovk_digest_on_disk(copy.file).value_or(QByteArray());
        set_current_file(copy.file);
        _editor->update_line_numbers();
        _editor->_highlight_code();
        // The restored text is this editor's unsaved text now, with a copy of its own.
        _recovery.write_now();
        _recovery.forget(copy);
        // Offers the next left-behind copy, or withdraws the bar when none is left.
        _offer_recovery();
    } catch (const std::exception& failure) {
        show_error_box(QStringLiteral("无法恢复"), QString::fromUtf8(failure.what()));
    } catch (...) {
        // The offer stays on the bar; the copy is still on disk.
    }
}

void FileManager::_discard_offered() {
    if (_offered) {
        // Without an offer there is nothing to forget; the bar is refreshed either way.
        _recovery.forget(*_offered);
    }
    _offer_recovery();
}

void FileManager::_end_session() {
    // Dropping the copy marks the session as ended on purpose.
    _recovery.drop();
}

// ---------------------------------------------------------------------------------------
// The project tree's renames and deletes.

bool FileManager::is_current(const QString& path) const {
    // The argument is made absolute because opened, save_file and file_renamed store _current_file
    // that way; untitled text never matches.
    return !_current_file.isEmpty() && QFileInfo(path).absoluteFilePath() == _current_file;
}

void FileManager::file_renamed(const QString& old_path, const QString& new_path) {
    // Only the name changes, so the digest stays valid and the watcher moves to the new path.
    if (is_current(old_path)) {
        set_current_file(QFileInfo(new_path).absoluteFilePath());
    }
}

void FileManager::file_deleted(const QString& path) {
    // Other files' deletions leave the editor alone.
    if (is_current(path)) {
        // The text stays, and now lives nowhere else: it counts as unsaved.
        _editor->document()->setModified(true);
        set_current_file(QString());
    }
}

// The leading :: selects the free function, with the window as parent, instead of this member.
void FileManager::show_error_box(const QString& title, const QString& text) {
    ::show_error_box(_window, title, text);
}
