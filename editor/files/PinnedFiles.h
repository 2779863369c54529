#pragma once
// The pinned files of the project tree and their list `.vok_pinned.txt`: one path per
// line, relative to the project folder, sorted by code point, UTF-8 without mark. The
// list sits in the application folder; where that folder cannot be written (an
// installed editor) it sits in the user's data folder instead.

#include <QSet>
#include <QString>

class PinnedFiles {
public:
    // `app_dir`: the folder of the editor's own program.
    explicit PinnedFiles(QString app_dir);

    // Where the list is read from and written to.
    QString _pinned_path() const;
    // Adds the list's entries; a missing, unreadable or non-UTF-8 list adds nothing.
    void _load_pinned();
    // Replaces the list atomically; a failure is ignored (the pins then last this session).
    void _save_pinned() const;

    bool contains(const QString& relative) const { return _pinned.contains(relative); }
    void insert(const QString& relative) { _pinned.insert(relative); }
    void remove(const QString& relative) { _pinned.remove(relative); }
    const QSet<QString>& entries() const { return _pinned; }

private:
    QString _app_dir;
    QSet<QString> _pinned;
};

// The list's text for these entries: sorted by code point, each once, one per line.
QByteArray pinned_list_text(const QSet<QString>& entries);
// The entries of a list's bytes: lines trimmed, blank ones skipped; none when not UTF-8.
QSet<QString> parse_pinned_list(const QByteArray& bytes);
