// The run history's database: one table of versions, pruned oldest first per file and in
// all, with a damaged file renamed aside and a fresh one begun.

#include "keep/history_database.h"

#include <QBuffer>
#include <QFile>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QUuid>
#include <QVariant>

#include "keep/line_diff.h"

namespace {

// A null picture gives an empty array, which is stored and counts 0 bytes toward the cap.
QByteArray png_bytes(const QImage& picture) {
    QByteArray bytes;
    if (picture.isNull()) {
        return bytes;
    }
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    picture.save(&buffer, "PNG");
    return bytes;
}

// Unsaved text is stored under the empty name, never under SQL's NULL.
QString file_key(const QString& file) {
    // QStringLiteral("") is empty but not null, so it binds as text that `file = ?` can match.
    return file.isEmpty() ? QStringLiteral("") : file;
}

}  // namespace

// Each instance gets its own connection name from a fresh UUID, so two databases in one process
// never share a Qt connection; nothing opens until open().
HistoryDatabase::HistoryDatabase(QString path, HistoryLimits limits, std::function<void(const QString&)> note)
    : _path(std::move(path)),
      _connection(QStringLiteral("vok_history_") + QUuid::createUuid().toString(QUuid::Id128)),
      _limits(limits),
      _note(std::move(note)) {}

HistoryDatabase::~HistoryDatabase() {
    _close();
}

// The handle is closed before its name is removed; _open_file calls this first, so each attempt
// starts from a new connection.
void HistoryDatabase::_close() {
    if (QSqlDatabase::contains(_connection)) {
        QSqlDatabase::database(_connection, false).close();
        QSqlDatabase::removeDatabase(_connection);
    }
    _ready = false;
}

// One retry: a file that cannot be opened or fails the check is renamed aside and a new one made
// at the same path; if that also fails, _ready stays false, store returns false, list returns
// nothing and total_bytes returns 0.
void HistoryDatabase::open() {
    if (_open_file()) {
        return;
    }
    _set_aside(QStringLiteral("无法读取"));
    _ready = _open_file();
}

bool HistoryDatabase::_open_file() {
    _close();
    QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), _connection);
    db.setDatabaseName(_path);
    _ready = db.open() && _prepare();
    return _ready;
}

// A file that is no database, or a damaged one, fails the check or the table.
bool HistoryDatabase::_prepare() {
    QSqlQuery query(QSqlDatabase::database(_connection, false));
    // Any first row other than ok, or a query that fails, counts as damage.
    if (!query.exec(QStringLiteral("PRAGMA quick_check")) || !query.next() ||
        query.value(0).toString() != QStringLiteral("ok")) {
        return false;
    }
    // Both statements leave a file already set up unchanged; the index on (file, id) serves the
    // lookups that filter by file and order by id.
    return query.exec(QStringLiteral("CREATE TABLE IF NOT EXISTS versions (id INTEGER PRIMARY KEY AUTOINCREMENT,"
                                     " file TEXT NOT NULL, text TEXT NOT NULL, time INTEGER NOT NULL,"
                                     " ended_well INTEGER NOT NULL, picture BLOB, bytes INTEGER NOT NULL)")) &&
           query.exec(QStringLiteral("CREATE INDEX IF NOT EXISTS versions_by_file ON versions (file, id)"));
}

void HistoryDatabase::_set_aside(const QString& why) {
    _close();
    if (!QFile::exists(_path)) {
        return;
    }
    // The timestamp runs to milliseconds, so each set-aside copy gets its own name.
    const QString aside =
        _path + QStringLiteral(".damaged-") + QDateTime::currentDateTime().toString(QStringLiteral("yyyyMMdd-HHmmss-zzz"));
    if (QFile::rename(_path, aside)) {
        _note(QStringLiteral("⚠️ 运行历史%1，已移到 %2，从现在起重新记录").arg(why, aside));
    } else {
        _note(QStringLiteral("⚠️ 运行历史%1，也无法移开（%2），这次不记录历史").arg(why, _path));
    }
}

bool HistoryDatabase::store(const HistoryVersion& version) {
    if (!_ready) {
        return false;
    }
    // Only the newest stored text of the same file is compared: running A, then B, then A again
    // stores all three.
    const std::optional<QString> last = _last_text(version.file);
    if (last && *last == version.text) {
        return false;
    }
    if (_insert(version)) {
        _prune(version.file);
        return true;
    }
    // A write that fails on a damaged file: that file goes aside and this run is kept anew.
    _set_aside(QStringLiteral("已损坏"));
    if (!_open_file() || !_insert(version)) {
        return false;
    }
    return true;
}

std::optional<QString> HistoryDatabase::_last_text(const QString& file) {
    QSqlQuery query(QSqlDatabase::database(_connection, false));
    query.prepare(QStringLiteral("SELECT text FROM versions WHERE file = ? ORDER BY id DESC LIMIT 1"));
    query.addBindValue(file_key(file));
    if (!query.exec() || !query.next()) {
        return std::nullopt;
    }
    return query.value(0).toString();
}

bool HistoryDatabase::_insert(const HistoryVersion& version) {
    // bytes is the UTF-8 text size plus the PNG size, the measure _prune sums against the total
    // cap.
    const QByteArray picture = png_bytes(version.picture);
    const QByteArray text = version.text.toUtf8();
    QSqlQuery query(QSqlDatabase::database(_connection, false));
    query.prepare(QStringLiteral("INSERT INTO versions (file, text, time, ended_well, picture, bytes)"
                                 " VALUES (?, ?, ?, ?, ?, ?)"));
    query.addBindValue(file_key(version.file));
    query.addBindValue(version.text);
    query.addBindValue(version.time.toMSecsSinceEpoch());
    query.addBindValue(version.ended_well ? 1 : 0);
    query.addBindValue(picture);
    query.addBindValue(static_cast<qint64>(text.size() + picture.size()));
    return query.exec();
}

// Per file beyond its cap, then in all beyond the byte cap; the oldest go first.
void HistoryDatabase::_prune(const QString& file) {
    QSqlDatabase db = QSqlDatabase::database(_connection, false);
    QSqlQuery query(db);
    // Keeps this file's newest versions_per_file rows by id and deletes the rest; AUTOINCREMENT
    // ids only grow, so a higher id is newer.
    query.prepare(QStringLiteral("DELETE FROM versions WHERE file = ? AND id NOT IN"
                                 " (SELECT id FROM versions WHERE file = ? ORDER BY id DESC LIMIT ?)"));
    query.addBindValue(file_key(file));
    query.addBindValue(file_key(file));
    query.addBindValue(_limits.versions_per_file);
    query.exec();
    qint64 excess = total_bytes() - _limits.total_bytes;
    if (excess <= 0) {
        return;
    }
    // The newest version always stays, whatever its size.
    query.exec(QStringLiteral("SELECT id, bytes FROM versions WHERE id < (SELECT MAX(id) FROM versions) ORDER BY id"));
    QVariantList doomed;
    // Oldest rows are taken until their bytes cover the excess: 1 MiB over the cap with oldest
    // rows of 0.6 and 0.5 MiB removes both, leaving 0.1 MiB under.
    while (excess > 0 && query.next()) {
        doomed.append(query.value(0));
        excess -= query.value(1).toLongLong();
    }
    // The deletions run in one transaction and commit together.
    db.transaction();
    QSqlQuery remove(db);
    remove.prepare(QStringLiteral("DELETE FROM versions WHERE id = ?"));
    for (const QVariant& id : doomed) {
        remove.addBindValue(id);
        remove.exec();
    }
    db.commit();
}

qint64 HistoryDatabase::total_bytes() {
    QSqlQuery query(QSqlDatabase::database(_connection, false));
    // COALESCE turns SUM's NULL on an empty table into 0.
    if (!_ready || !query.exec(QStringLiteral("SELECT COALESCE(SUM(bytes), 0) FROM versions")) || !query.next()) {
        return 0;
    }
    return query.value(0).toLongLong();
}

std::vector<HistoryEntry> HistoryDatabase::list(const QString& file) {
    std::vector<HistoryEntry> entries;
    QSqlQuery query(QSqlDatabase::database(_connection, false));
    query.prepare(QStringLiteral("SELECT id, text, time, ended_well, picture FROM versions WHERE file = ? ORDER BY id DESC"));
    query.addBindValue(file_key(file));
    if (!_ready || !query.exec()) {
        return entries;
    }
    while (query.next()) {
        HistoryEntry entry;
        entry.id = query.value(0).toLongLong();
        entry.text = query.value(1).toString();
        entry.time = QDateTime::fromMSecsSinceEpoch(query.value(2).toLongLong());
        entry.ended_well = query.value(3).toInt() != 0;
        entry.picture.loadFromData(query.value(4).toByteArray(), "PNG");
        entries.push_back(std::move(entry));
    }
    // Each against the one stored before it (the next in this newest-first list).
    for (size_t i = 0; i < entries.size(); ++i) {
        // The oldest entry is last and has nothing before it, so it is marked first with zero
        // counts; each other entry is diffed from its successor's lines to its own.
        if (i + 1 == entries.size()) {
            entries[i].first = true;
            break;
        }
        const LineDiff diff = diff_lines(text_lines(entries[i + 1].text), text_lines(entries[i].text));
        entries[i].added = diff.added_count;
        entries[i].removed = diff.removed_count;
    }
    return entries;
}
