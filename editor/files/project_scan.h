#pragma once
// What the project tree shows, worked out from the folder alone: which entries are
// listed, in which order and with which mark. No widgets, so it is tested on its own and
// runs off the window thread.

#include <QSet>
#include <QString>
#include <atomic>
#include <vector>

struct ProjectEntry {
    enum class Kind { Folder, PinnedFile, File };
    Kind kind = Kind::File;
    QString name;  // the entry's own name
    QString path;  // its full path
    std::vector<ProjectEntry> children;  // folders only
};

// How much one scan may read. A child's project is a few hundred entries; a folder link
// to the whole disk must not make a refresh read millions.
struct ScanLimits {
    int max_entries = 20000;  // folder entries read, shown or not
    int max_depth = 32;       // folder levels below the project folder
};

struct ProjectScan {
    std::vector<ProjectEntry> rows;
    bool cut = false;  // a limit was reached: some entries are missing
};

// The rows under `folder`: folders first, then pinned program files, then the other
// program files, each group in case-insensitive name order. `pinned` holds paths
// relative to `root`. A folder link leading out of `root`, or to a folder already listed
// (a link back into an ancestor), keeps its row without contents. The scan stops early,
// with what it has, once `cancel` is set.
ProjectScan _scan_dir(const QString& root, const QString& folder, const QSet<QString>& pinned,
                      const ScanLimits& limits = ScanLimits(), const std::atomic<bool>* cancel = nullptr);

// The path of `path` relative to `root`, as pins are kept.
QString project_relative(const QString& root, const QString& path);

// The tree row's text: "📁 name", "📌 name" or "📄 name".
QString entry_text(const ProjectEntry& entry);
