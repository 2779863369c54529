#pragma once
// The run history seen from the window thread: a version is handed over at the end of a
// run and written by the database on a thread of its own; lists come back as values.
// The window thread never waits on the database, except once when the history closes.

#include <QObject>
#include <QString>
#include <functional>
#include <memory>
#include <vector>

#include "keep/history_database.h"

class QThread;

class RunHistory : public QObject {
    Q_OBJECT

public:
    // `path` empty: nothing is kept (no data folder could be made).
    explicit RunHistory(const QString& path, HistoryLimits limits = {}, QObject* parent = nullptr);
    ~RunHistory() override;

    // The database in the user's data folder, or empty.
    static QString default_path();

    // Stores `version` unless its text equals the last one of its file.
    void store(HistoryVersion version);
    // The versions of `file`, newest first; `done` runs on the window thread.
    void list(const QString& file, std::function<void(std::vector<HistoryEntry>)> done);
    // Bytes kept in all; `done` runs on the window thread.
    void total_bytes(std::function<void(qint64)> done);

signals:
    // A console note: the database was set aside.
    void note(const QString& text);
    // A store ended: `kept` tells whether a new version was written.
    void stored(bool kept);

private:
    // Runs `work` on the database's thread.
    void _on_database(std::function<void(HistoryDatabase&)> work);

    QThread* _thread = nullptr;
    QObject* _worker_context = nullptr;
    std::shared_ptr<HistoryDatabase> _database;
};
