#pragma once
// The run history's SQLite database. Lives on a thread of its own (see RunHistory) and
// owns no widget: every call below runs on that thread, and the results go back as plain
// values. A database that cannot be opened or read is moved aside and a new one started,
// so history never stops the editor.

#include <QDateTime>
#include <QImage>
#include <QString>
#include <functional>
#include <optional>
#include <vector>

// One run as it is stored.
struct HistoryVersion {
    QString file;      // the program's file, or empty for unsaved text
    QString text;
    QDateTime time;
    bool ended_well = true;
    QImage picture;    // the stage as the run left it, about 160 by 120
};

// One stored version as the list shows it.
struct HistoryEntry {
    qint64 id = 0;
    QString text;
    QDateTime time;
    bool ended_well = true;
    QImage picture;
    int added = 0;     // lines added since the version before it
    int removed = 0;
    bool first = false;
};

struct HistoryLimits {
    int versions_per_file = 200;
    qint64 total_bytes = 100LL * 1024 * 1024;
};

class HistoryDatabase {
public:
    HistoryDatabase(QString path, HistoryLimits limits, std::function<void(const QString&)> note);
    ~HistoryDatabase();
    HistoryDatabase(const HistoryDatabase&) = delete;
    HistoryDatabase& operator=(const HistoryDatabase&) = delete;

    // Opens the file, setting a damaged one aside.
    void open();
    // Stores `version` unless its text is the last one stored for its file; true if stored.
    bool store(const HistoryVersion& version);
    // The versions of `file`, newest first, each with its change from the one before.
    std::vector<HistoryEntry> list(const QString& file);
    // Bytes of text and picture kept in all.
    qint64 total_bytes();

private:
    bool _open_file();
    bool _prepare();
    void _set_aside(const QString& why);
    bool _insert(const HistoryVersion& version);
    std::optional<QString> _last_text(const QString& file);
    void _prune(const QString& file);
    void _close();

    QString _path;
    QString _connection;
    HistoryLimits _limits;
    std::function<void(const QString&)> _note;
    bool _ready = false;
};

#include <QMetaType>
Q_DECLARE_METATYPE(HistoryEntry)
