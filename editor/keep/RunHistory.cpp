// The run history's window-side face: posts work to the database thread and posts the
// results back, in order.

#include "keep/RunHistory.h"

#include <QPointer>
#include <QThread>

#include "files/user_data.h"

// With an empty path there is no thread and no database. `_on_database` then drops every request,
// so `stored` never fires and `done` callbacks never run.
RunHistory::RunHistory(const QString& path, HistoryLimits limits, QObject* parent) : QObject(parent) {
    if (path.isEmpty()) {
        return;
    }
    _thread = new QThread(this);
    _thread->setObjectName(QStringLiteral("vok_history"));
    // The worker context is made without a parent so it can be moved to the thread. It is deleted
    // when that thread finishes.
    _worker_context = new QObject;
    _worker_context->moveToThread(_thread);
    connect(_thread, &QThread::finished, _worker_context, &QObject::deleteLater);
    QPointer<RunHistory> self(this);
    // `note` is called on the database thread. It queues the signal to the window thread, and the
    // `QPointer` check drops it once this object is gone.
    auto note = [self](const QString& text) {
        QMetaObject::invokeMethod(self, [self, text] {
            if (self) {
                emit self->note(text);
            }
        }, Qt::QueuedConnection);
    };
    _database = std::make_shared<HistoryDatabase>(path, limits, note);
    _thread->start(QThread::LowPriority);
    // The database object is built here, but `open` is queued as the first work. The file is
    // therefore opened on the database thread, and, since queued calls run in order, every later
    // request finds it open.
    _on_database([](HistoryDatabase& database) { database.open(); });
}

RunHistory::~RunHistory() {
    if (_thread == nullptr) {
        return;
    }
    // The last writes finish and the connection closes on its own thread.
    std::shared_ptr<HistoryDatabase> database = std::move(_database);
    // The blocking call is queued behind all pending work, so earlier stores finish first. The
    // last owner of the database is released on its own thread. Capturing the local by reference
    // holds only because this thread waits for the call.
    QMetaObject::invokeMethod(_worker_context, [&database] { database.reset(); }, Qt::BlockingQueuedConnection);
    _thread->quit();
    _thread->wait();
}

QString RunHistory::default_path() {
    const QString folder = vok_user_data_dir();
    return folder.isEmpty() ? QString() : folder + QStringLiteral("/history.sqlite");
}

// Each job copies the `shared_ptr`, so the database outlives the jobs still queued. Exceptions are
// swallowed; a job that throws simply never posts its answer back.
void RunHistory::_on_database(std::function<void(HistoryDatabase&)> work) {
    if (_thread == nullptr) {
        return;
    }
    std::shared_ptr<HistoryDatabase> database = _database;
    QMetaObject::invokeMethod(_worker_context, [database, work = std::move(work)] {
        try {
            work(*database);
        } catch (...) {
            // History never takes a run down with it.
        }
    }, Qt::QueuedConnection);
}

void RunHistory::store(HistoryVersion version) {
    QPointer<RunHistory> self(this);
    _on_database([self, version = std::move(version)](HistoryDatabase& database) {
        const bool kept = database.store(version);
        // `stored` is emitted on the window thread, and only if this object still exists when the
        // answer arrives.
        QMetaObject::invokeMethod(self, [self, kept] {
            if (self) {
                emit self->stored(kept);
            }
        }, Qt::QueuedConnection);
    });
}

void RunHistory::list(const QString& file, std::function<void(std::vector<HistoryEntry>)> done) {
    QPointer<RunHistory> self(this);
    _on_database([self, file, done = std::move(done)](HistoryDatabase& database) {
        std::vector<HistoryEntry> entries = database.list(file);
        // The entries are moved into the reply. `done` runs on the window thread and is skipped if
        // this object was destroyed meanwhile.
        QMetaObject::invokeMethod(self, [self, done, entries = std::move(entries)] {
            if (self) {
                done(entries);
            }
        }, Qt::QueuedConnection);
    });
}

void RunHistory::total_bytes(std::function<void(qint64)> done) {
    QPointer<RunHistory> self(this);
    _on_database([self, done = std::move(done)](HistoryDatabase& database) {
        const qint64 bytes = database.total_bytes();
        QMetaObject::invokeMethod(self, [self, done, bytes] {
            if (self) {
                done(bytes);
            }
        }, Qt::QueuedConnection);
    });
}
