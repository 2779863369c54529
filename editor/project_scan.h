#pragma once
// What the project tree shows, worked out from the folder alone: which entries are
// listed, in which order and with which mark. No widgets, so it is tested on its own.

#include <QSet>
#include <QString>
#include <vector>

struct ProjectEntry {
    enum class Kind { Folder, PinnedFile, File };
    Kind kind = Kind::File;
    QString name;  // the entry's own name
    QString path;  // its full path
    std::vector<ProjectEntry> children;  // folders only
};

// The rows under `folder`: folders first, then pinned program files, then the other
// program files, each group in case-insensitive name order. `pinned` holds paths
// relative to `root`. A folder reached a second time (a link back into an ancestor) is
// listed without its contents, and nesting deeper than a sane bound is cut off.
std::vector<ProjectEntry> _scan_dir(const QString& root, const QString& folder, const QSet<QString>& pinned);

// The path of `path` relative to `root`, as pins are kept.
QString project_relative(const QString& root, const QString& path);

// The tree row's text: "📁 name", "📌 name" or "📄 name".
QString entry_text(const ProjectEntry& entry);
