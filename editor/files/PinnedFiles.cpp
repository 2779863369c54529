/*
 * Holds the set of pinned project-relative paths and persists it as a sorted UTF-8 list: loading
 * merges the file into the set, saving rewrites it whole through atomic_write at the path
 * _pinned_path picks.
 */
#include "files/PinnedFiles.h"

#include <QFile>
#include <QFileInfo>
#include <QStringDecoder>
#include <algorithm>
#include <vector>

#include "files/atomic_write.h"
#include "files/user_data.h"

namespace {

const QString LIST_NAME = QStringLiteral(".vok_pinned.txt");

}  // namespace

PinnedFiles::PinnedFiles(QString app_dir) : _app_dir(std::move(app_dir)) {}

QString PinnedFiles::_pinned_path() const {
    const QFileInfo folder(_app_dir);
    // The application folder is used only when it is a writable folder; otherwise the user data
    // folder, falling back to the application folder when that is empty.
    if (folder.isDir() && folder.isWritable()) {
        return _app_dir + QLatin1Char('/') + LIST_NAME;
    }
    const QString data = vok_user_data_dir();
    return data.isEmpty() ? _app_dir + QLatin1Char('/') + LIST_NAME : data + QLatin1Char('/') + LIST_NAME;
}

void PinnedFiles::_load_pinned() {
    QFile file(_pinned_path());
    if (!file.open(QIODevice::ReadOnly)) {
        return;
    }
    // unite only adds, so a later load never removes pins made meanwhile.
    _pinned.unite(parse_pinned_list(file.readAll()));
}

void PinnedFiles::_save_pinned() const {
    atomic_write(_pinned_path(), pinned_list_text(_pinned));
}

QByteArray pinned_list_text(const QSet<QString>& entries) {
    // UTF-8 bytes sort in code-point order, which UTF-16 code units do not.
    std::vector<QByteArray> lines;
    for (const QString& entry : entries) {
        lines.push_back(entry.toUtf8());
    }
    // Example: U+FF01 (bytes EF…) sorts before U+1F600 (bytes F0…), while in UTF-16 its unit FF01
    // would come after the surrogate D83D.
    std::sort(lines.begin(), lines.end());
    QByteArray text;
    for (const QByteArray& line : lines) {
        text += line;
        text += '\n';
    }
    return text;
}

QSet<QString> parse_pinned_list(const QByteArray& bytes) {
    QStringDecoder decode(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    const QString text = decode(bytes);
    // One invalid byte rejects the whole list rather than part of it.
    if (decode.hasError()) {
        return {};
    }
    QSet<QString> entries;
    // trimmed also strips a trailing "\r", so CRLF lists parse too.
    for (const QString& line : text.split(QLatin1Char('\n'))) {
        const QString entry = line.trimmed();
        if (!entry.isEmpty()) {
            entries.insert(entry);
        }
    }
    return entries;
}
