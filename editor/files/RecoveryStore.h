#pragma once
// A recovery copy of unsaved text, so a crash or a killed editor never costs a child
// the work of an afternoon. While the text has unsaved changes a copy is written, at
// most every few seconds and always atomically, into the user's data folder (never into
// the project), in a folder and files only the user can read. Each running editor owns its copy through a lock file; a copy whose
// owner is gone was left behind by an editor that did not end cleanly, and the next
// start offers it back. User library code may end the whole process, so a copy that is
// due is written at once before such code runs on this object's thread (the parse that
// colours the text, the one that draws a program's buttons as its run starts).

#include <QDateTime>
#include <QFutureWatcher>
#include <QLockFile>
#include <QObject>
#include <QString>
#include <QTimer>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

class RecoveryStore : public QObject {
    Q_OBJECT

public:
    struct Snapshot {
        QString file;  // the program's file, empty when it has none yet
        QString text;
    };
    struct LeftBehind {
        QString id;
        QString file;
        QString text;
        QDateTime saved;
    };

    // `snapshot` gives the text to keep, or nothing when there are no unsaved changes.
    explicit RecoveryStore(std::function<std::optional<Snapshot>()> snapshot, QObject* parent = nullptr);
    ~RecoveryStore() override;

    // The text changed: a copy follows within the interval.
    void schedule();
    // Writes (or, without unsaved changes, removes) the copy now.
    void write_now();
    // Writes the copy now when one is due (the text changed since the last one).
    void write_pending();
    // As write_now, but the copy is encoded and written on a worker: the window thread
    // only takes the text. The interval's writes go this way.
    void write_in_background();
    // Removes this editor's copy: the text was saved or discarded on purpose.
    void drop();

    // Copies left by editors that ended without cleaning up, newest first.
    std::vector<LeftBehind> left_behind() const;
    // Deletes a left-behind copy (restored or turned down).
    void forget(const LeftBehind& copy) const;

    QString folder() const { return _folder; }
    QString copy_path() const;
    static constexpr int INTERVAL_MS = 3000;

signals:
    // A copy could not be written. Said once; again only after a write has succeeded.
    void write_failed(const QString& reason);

private:
    bool claim();
    void failed(const QString& reason);
    void written(const QString& failure);
    // Lets a write on the worker end first, so that no older copy lands after a newer
    // one or after the copy was removed.
    void finish_writing();

    std::function<std::optional<Snapshot>()> _snapshot;
    QString _folder;
    QString _id;
    std::unique_ptr<QLockFile> _lock;
    QTimer _after;
    QFutureWatcher<QString> _writing;
    bool _failure_said = false;
};
