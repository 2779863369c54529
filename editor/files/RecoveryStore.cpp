#include "files/RecoveryStore.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QThread>
#include <QPromise>
#include <QThreadPool>
#include <QUuid>
#include <algorithm>

#include "files/atomic_write.h"
#include "library_hook.h"
#include "files/user_data.h"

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
// The copy as written: one JSON object.
QByteArray encode_copy(const RecoveryStore::Snapshot& snapshot) {
    QJsonObject copy;
    copy.insert(QStringLiteral("file"), snapshot.file);
    copy.insert(QStringLiteral("text"), snapshot.text);
    copy.insert(QStringLiteral("saved"), QDateTime::currentDateTimeUtc().toString(Qt::ISODateWithMs));
    return QJsonDocument(copy).toJson(QJsonDocument::Compact);
}

}  // namespace

RecoveryStore::RecoveryStore(std::function<std::optional<Snapshot>()> snapshot, QObject* parent)
    : QObject(parent),
      _snapshot(std::move(snapshot)),
      _id(QUuid::createUuid().toString(QUuid::WithoutBraces)) {
    const QString data = vok_user_data_dir();
    if (!data.isEmpty()) {
        _folder = data + QStringLiteral("/recovery");
    }
    _after.setSingleShot(true);
    _after.setInterval(INTERVAL_MS);
    hooked_store = this;
    vok::set_before_library_code([this, home = thread()] {
        if (QThread::currentThread() == home) {
            write_pending();
        }
    });
    connect(&_after, &QTimer::timeout, this, &RecoveryStore::write_in_background);
    connect(&_writing, &QFutureWatcherBase::finished, this, [this] { written(_writing.result()); });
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
    if (!_after.isActive()) {
        _after.start();
    }
}

bool RecoveryStore::claim() {
    if (_lock) {
        return true;
    }
    if (_folder.isEmpty()) {
        failed(QStringLiteral("找不到用户数据文件夹"));
        return false;
    }
    // Made, or tightened when an older editor made it open to all.
    if (!QDir().mkpath(_folder) || !QFile::setPermissions(_folder, private_folder_permissions())) {
        failed(QStringLiteral("无法建立文件夹 %1").arg(_folder));
        return false;
    }
    auto lock = make_lock(lock_path(_folder, _id));
    if (!lock->tryLock(0)) {
        failed(QStringLiteral("无法建立 %1").arg(lock_path(_folder, _id)));
        return false;
    }
    QFile::setPermissions(lock_path(_folder, _id), private_file_permissions());
    _lock = std::move(lock);
    return true;
}

void RecoveryStore::write_pending() {
    if (_after.isActive()) {
        write_now();
    } else {
        // A copy the worker is still writing lands before library code runs.
        finish_writing();
    }
}

void RecoveryStore::write_now() {
    _after.stop();
    finish_writing();
    try {
        const std::optional<Snapshot> snapshot = _snapshot();
        if (!snapshot) {
            drop();
            return;
        }
        if (!claim()) {
            return;
        }
        written(atomic_write(copy_path(), encode_copy(*snapshot), private_file_permissions()));
    } catch (...) {
        // The next change tries again.
    }
}

void RecoveryStore::write_in_background() {
    _after.stop();
    if (_writing.isRunning()) {
        // A text of millions of lines may take longer than the interval to write.
        schedule();
        return;
    }
    try {
        std::optional<Snapshot> snapshot = _snapshot();
        if (!snapshot) {
            drop();
            return;
        }
        if (!claim()) {
            return;
        }
        auto promise = std::make_shared<QPromise<QString>>();
        promise->start();
        _writing.setFuture(promise->future());
        QThreadPool::globalInstance()->start([promise, path = copy_path(), snapshot = std::move(*snapshot)] {
            try {
                promise->addResult(atomic_write(path, encode_copy(snapshot), private_file_permissions()));
            } catch (...) {
                promise->addResult(QStringLiteral("内存不足"));
            }
            promise->finish();
        });
    } catch (...) {
        // The next change tries again.
    }
}

void RecoveryStore::finish_writing() {
    if (_writing.isRunning()) {
        _writing.waitForFinished();
    }
}

void RecoveryStore::written(const QString& failure) {
    if (!failure.isEmpty()) {
        failed(failure);
        return;
    }
    _failure_said = false;
}

void RecoveryStore::failed(const QString& reason) {
    // The next change tries again; the user hears of it once, not at every pause in typing.
    if (!_failure_said) {
        _failure_said = true;
        emit write_failed(reason);
    }
}

void RecoveryStore::drop() {
    _after.stop();
    finish_writing();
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
        const QString id = name.chopped(5);
        if (id == _id) {
            continue;
        }
        // Taking the lock succeeds only when its owner is gone.
        std::unique_ptr<QLockFile> lock = make_lock(lock_path(_folder, id));
        if (!lock->tryLock(0)) {
            continue;
        }
        lock->unlock();
        QFile file(copy_file(_folder, id));
        if (!file.open(QIODevice::ReadOnly)) {
            continue;
        }
        const QJsonObject copy = QJsonDocument::fromJson(file.readAll()).object();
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
