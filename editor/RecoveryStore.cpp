/*
 * Keeps a crash-recovery copy of the editor's text as one JSON file per editor instance, named by
 * a random id, next to a lock file that is held while the instance lives. Each change calls
 * schedule, and a single-shot timer later calls write_now, which takes a snapshot, claims the lock
 * and writes the copy. A snapshot of nothing, or the store's destruction, removes the copy and
 * releases the lock. On startup, left_behind lists the copies whose lock can be taken, newest
 * first, and forget deletes one of them.
 */
#include "RecoveryStore.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QThread>
#include <QUuid>
#include <algorithm>

#include "atomic_write.h"
#include "library_hook.h"
#include "user_data.h"

namespace {

QString lock_path(const QString& folder, const QString& id) {
    return folder + QLatin1Char('/') + id + QStringLiteral(".lock");
}

QString copy_file(const QString& folder, const QString& id) {
    return folder + QLatin1Char('/') + id + QStringLiteral(".json");
}

// A lock that counts as stale only when its process is gone, never by its age: an
// editor may run for days.
std::unique_ptr<QLockFile> make_lock(const QString& path) {
    auto lock = std::make_unique<QLockFile>(path);
    lock->setStaleLockTime(0);
    return lock;
}

// The store whose hook the core calls before library code (one editor window has one).
RecoveryStore* hooked_store = nullptr;

}  // namespace

RecoveryStore::RecoveryStore(std::function<std::optional<Snapshot>()> snapshot, QObject* parent)
    : QObject(parent),
      _snapshot(std::move(snapshot)),
      _id(QUuid::createUuid().toString(QUuid::WithoutBraces)) {
    // With no user data folder, _folder stays empty; claim, left_behind and forget then do
    // nothing, and copy_path is empty.
    const QString data = vok_user_data_dir();
    if (!data.isEmpty()) {
        _folder = data + QStringLiteral("/recovery");
    }
    _after.setSingleShot(true);
    _after.setInterval(INTERVAL_MS);
    connect(&_after, &QTimer::timeout, this, &RecoveryStore::write_now);
    hooked_store = this;
    // Only a call on the thread that built the store writes anything; calls on other threads are
    // ignored, because the timer and the snapshot belong to the building thread.
    vok::set_before_library_code([this, home = thread()] {
        if (QThread::currentThread() == home) {
            write_pending();
        }
    });
}

RecoveryStore::~RecoveryStore() {
    // Once removed, the hook is not being called any more (the core calls it under a lock).
    if (hooked_store == this) {
        vok::set_before_library_code({});
        hooked_store = nullptr;
    }
    // An editor that ends normally has asked about its changes already.
    drop();
}

QString RecoveryStore::copy_path() const {
    return _folder.isEmpty() ? QString() : copy_file(_folder, _id);
}

void RecoveryStore::schedule() {
    // A running timer is not restarted, so while edits keep coming a copy is still written once
    // per interval instead of waiting until typing stops.
    if (!_after.isActive()) {
        _after.start();
    }
}

bool RecoveryStore::claim() {
    if (_lock) {
        return true;
    }
    if (_folder.isEmpty() || !QDir().mkpath(_folder)) {
        return false;
    }
    auto lock = make_lock(lock_path(_folder, _id));
    // A zero wait means that if the lock is held elsewhere, this write is skipped instead of
    // blocking the window thread.
    if (!lock->tryLock(0)) {
        return false;
    }
    _lock = std::move(lock);
    return true;
}

void RecoveryStore::write_pending() {
    if (_after.isActive()) {
        write_now();
    }
}

void RecoveryStore::write_now() {
    _after.stop();
    try {
        const std::optional<Snapshot> snapshot = _snapshot();
        // No snapshot means there is nothing worth keeping, so any earlier copy is deleted.
        if (!snapshot) {
            drop();
            return;
        }
        if (!claim()) {
            return;
        }
        QJsonObject copy;
        copy.insert(QStringLiteral("file"), snapshot->file);
        copy.insert(QStringLiteral("text"), snapshot->text);
        copy.insert(QStringLiteral("saved"), QDateTime::currentDateTimeUtc().toString(Qt::ISODateWithMs));
        atomic_write(copy_path(), QJsonDocument(copy).toJson(QJsonDocument::Compact));
    } catch (...) {
        // The next change tries again.
    }
}

void RecoveryStore::drop() {
    _after.stop();
    // Without the lock, this store has never written a copy, because write_now claims the lock
    // before writing.
    if (!_lock) {
        return;
    }
    QFile::remove(copy_path());
    _lock->unlock();
    _lock.reset();
}

std::vector<RecoveryStore::LeftBehind> RecoveryStore::left_behind() const {
    std::vector<LeftBehind> copies;
    if (_folder.isEmpty()) {
        return copies;
    }
    const QStringList names = QDir(_folder).entryList({QStringLiteral("*.json")}, QDir::Files);
    for (const QString& name : names) {
        // Dropping the five characters of ".json" leaves the instance id.
        const QString id = name.chopped(5);
        if (id == _id) {
            continue;
        }
        // Taking the lock succeeds only when its owner is gone.
        std::unique_ptr<QLockFile> lock = make_lock(lock_path(_folder, id));
        if (!lock->tryLock(0)) {
            continue;
        }
        // The lock is released at once, since taking it only tested that its owner has ended.
        lock->unlock();
        QFile file(copy_file(_folder, id));
        if (!file.open(QIODevice::ReadOnly)) {
            continue;
        }
        const QJsonObject copy = QJsonDocument::fromJson(file.readAll()).object();
        // A file that is unreadable or not JSON gives an empty object, so it is skipped here too.
        if (!copy.contains(QStringLiteral("text"))) {
            continue;
        }
        copies.push_back({id, copy.value(QStringLiteral("file")).toString(), copy.value(QStringLiteral("text")).toString(),
                          QDateTime::fromString(copy.value(QStringLiteral("saved")).toString(), Qt::ISODateWithMs)});
    }
    std::sort(copies.begin(), copies.end(), [](const LeftBehind& a, const LeftBehind& b) { return a.saved > b.saved; });
    return copies;
}

void RecoveryStore::forget(const LeftBehind& copy) const {
    if (!_folder.isEmpty()) {
        QFile::remove(copy_file(_folder, copy.id));
        QFile::remove(lock_path(_folder, copy.id));
    }
}
