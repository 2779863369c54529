#pragma once
// The program file behind the editor's text: opening and saving through dialogs, the
// file label with its mark for unsaved changes, the question before unsaved text would
// be lost, and the recovery copy that outlives a crash.
//
// Another program may change the file meanwhile (a second editor, say). The editor keeps
// a digest of what it last read or wrote: a save over a file changed since asks first,
// and a file changed while its text here is unsaved-free is loaded again. Changes are
// noticed through a file watcher, and checked again whenever the window is activated,
// since a watch can be lost (a file replaced by rename) or refused (too many watches).

#include <QByteArray>
#include <QFileSystemWatcher>
#include <QObject>
#include <QString>
#include <QTimer>

#include "files/RecoveryStore.h"

class CodeEditor;
class Console;
class ElidedLabel;
class QLabel;
class QWidget;
class RecoveryBar;

class FileManager : public QObject {
    Q_OBJECT

public:
    FileManager(CodeEditor* editor, Console* output, ElidedLabel* file_label, QWidget* window);

    const QString& current_file() const { return _current_file; }
    bool modified() const;
    // The folder the file dialogs start in.
    void set_start_folder(const QString& folder) { _start_folder = folder; }

    // The command-line file: false (after telling why) when it cannot be opened.
    bool _open_initial(const QString& path);
    // Loads a file into the editor, replacing its text without asking. A big file is read
    // and laid out on a worker: true then means that its loading began.
    bool _load_ovk(const QString& path);
    // The toolbar's open: asks about unsaved changes, then a file chooser.
    void open_file();
    // Opens a file from the project tree, asking about unsaved changes first.
    void open_from_tree(const QString& path);
    // The toolbar's save; true when the text was written.
    bool save_file();

    // Asks "保存 / 不保存 / 取消" when the text has unsaved changes. True when the text
    // may be replaced or the window closed (saved, or discarded on purpose).
    bool _confirm_discard();
    // The text now shown is the file's (or the default program): nothing unsaved.
    void mark_clean();
    // Shows a copy of some text with no file behind it (an example): nothing unsaved yet,
    // and saving asks for a new path. `label` names it until then.
    void open_copy(const QString& text, const QString& label);
    // Where copies left behind are offered back.
    void set_recovery_bar(RecoveryBar* bar);
    // Offers back, on the bar, the newest copy left by an editor that did not end cleanly,
    // beside whatever text is open; nothing is replaced until the user answers.
    void _offer_recovery();
    // The window closes for good: the recovery copy goes.
    void _end_session();

    // Keeps the open file in step with the project tree.
    void file_renamed(const QString& old_path, const QString& new_path);
    void file_deleted(const QString& path);

    RecoveryStore& recovery() { return _recovery; }

    // Loads the file again when another program changed it and the text here has no
    // unsaved changes; with unsaved changes only says so. Runs shortly after a change.
    void _reload_if_changed();

signals:
    void current_file_changed(const QString& path);
    // Another program's text replaced the editor's (a file, an example, a new program).
    void program_opened();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    enum class DiskChoice { overwrite, save_as, cancel };
    // Asks what to do when the file changed on disk since this editor read or wrote it.
    DiskChoice check_disk_before_save(const QString& path);
    QString ask_save_path();
    // Reads a big file on a worker and shows it when it is laid out.
    void load_in_background(const QString& path);
    // The file is read and shown: its text is the file's, with nothing unsaved.
    void opened(const QString& path, const QByteArray& digest);
    void watch(const QString& path);
    void set_current_file(const QString& path);
    bool is_current(const QString& path) const;
    void show_label();
    void show_error_box(const QString& title, const QString& text);
    std::optional<RecoveryStore::Snapshot> snapshot() const;
    void _restore_offered();
    void _discard_offered();

    CodeEditor* _editor;
    Console* _output;
    ElidedLabel* _file_label;
    QWidget* _window;
    QString _current_file;
    // What the label says while the text is a copy with no file.
    QString _copy_label;
    QString _start_folder;
    RecoveryStore _recovery;
    RecoveryBar* _recovery_bar = nullptr;
    // The left-behind copy the bar offers.
    std::optional<RecoveryStore::LeftBehind> _offered;
    // What the file held when this editor last read or wrote it.
    QByteArray _disk_digest;
    // The other program's version already mentioned, so it is said once.
    QByteArray _noted_digest;
    QFileSystemWatcher _watcher;
    QTimer _recheck;
};
