/*
 * Builds the project tree for one folder by walking it depth-first with one Scanner, whose entry
 * budget, depth limit, visited set and cut flag are shared by every level. Each folder's entries
 * are read, sorted case-insensitively, and split: shown folders are recursed into and added at
 * once, while program files are held back and added after them, pinned before unpinned. Folders
 * are compared by canonical path, so a link that leads outside the root or back to a listed folder
 * keeps its row but gets no children. _scan_dir runs one walk and copies the cut flag into the
 * result.
 */
#include "files/project_scan.h"

#include <QDir>
#include <QDirIterator>
#include <QFileInfo>
#include <algorithm>

namespace {

// Only the name is checked, so a folder named "build" is hidden at any depth, not just at the top.
bool is_shown_folder(const QFileInfo& info) {
    static const QStringList hidden{QStringLiteral("__pycache__"), QStringLiteral("打包输出"), QStringLiteral("build"),
                                    QStringLiteral("dist")};
    const QString name = info.fileName();
    return info.isDir() && !name.startsWith(QLatin1Char('.')) && !hidden.contains(name);
}

bool is_program_file(const QFileInfo& info) {
    return info.isFile() && info.fileName().toLower().endsWith(QStringLiteral(".ovk"));
}

// Plain string tests on canonical paths. With root "/home/ab", "/home/abc" fails because it lacks
// the "/" after the root. The last branch covers a root such as "/", which already ends in a
// slash.
bool is_inside(const QString& canonical, const QString& canonical_root) {
    return canonical == canonical_root || canonical.startsWith(canonical_root + QLatin1Char('/')) ||
           (canonical_root.endsWith(QLatin1Char('/')) && canonical.startsWith(canonical_root));
}

// One scan's shared state: the limits, what is left of them, and the folders listed.
class Scanner {
public:
    Scanner(const QString& root, const QSet<QString>& pinned, const ScanLimits& limits,
            const std::atomic<bool>* cancel)
        : _root(root),
          _canonical_root(QFileInfo(root).canonicalFilePath()),
          _pinned(pinned),
          _limits(limits),
          _entries_left(limits.max_entries),
          _cancel(cancel) {}

    void scan(const QString& folder, int depth, std::vector<ProjectEntry>& rows) {
        const QString canonical = QFileInfo(folder).canonicalFilePath();
        // An empty canonical path means the folder cannot be resolved. None of these returns sets
        // cut, and the caller still adds the folder's row.
        if (canonical.isEmpty() || !is_inside(canonical, _canonical_root) || _visited.contains(canonical)) {
            return;
        }
        // The first folder is depth 0, so the default limit of 32 scans 33 levels.
        if (depth > _limits.max_depth) {
            cut = true;
            return;
        }
        // The folder is marked before its children are scanned, so a link back to it from below
        // finds it visited.
        _visited.insert(canonical);

        std::vector<ProjectEntry> pinned_files;
        std::vector<ProjectEntry> other_files;
        for (const QFileInfo& info : sorted_entries(folder)) {
            if (cancelled()) {
                return;
            }
            if (is_shown_folder(info)) {
                ProjectEntry entry{ProjectEntry::Kind::Folder, info.fileName(), info.absoluteFilePath(), {}};
                scan(entry.path, depth + 1, entry.children);
                rows.push_back(std::move(entry));
            } else if (is_program_file(info)) {
                // Pins are matched by the root-relative path in native separators, so the set must
                // hold paths in that form.
                const bool is_pinned = _pinned.contains(project_relative(_root, info.absoluteFilePath()));
                ProjectEntry entry{is_pinned ? ProjectEntry::Kind::PinnedFile : ProjectEntry::Kind::File,
                                   info.fileName(), info.absoluteFilePath(), {}};
                (is_pinned ? pinned_files : other_files).push_back(std::move(entry));
            }
        }
        // Files are added after the loop, so every folder row comes before any file row of the
        // same folder.
        for (auto* group : {&pinned_files, &other_files}) {
            std::move(group->begin(), group->end(), std::back_inserter(rows));
        }
    }

    bool cut = false;

private:
    bool cancelled() const { return _cancel != nullptr && _cancel->load(std::memory_order_relaxed); }

    // The folder's entries in case-insensitive name order, no more than the scan has left.
    QFileInfoList sorted_entries(const QString& folder) {
        QFileInfoList entries;
        QDirIterator listing(folder, QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
        // Every entry read uses up the budget, hidden or not. When it runs out partway, the
        // entries already read are still sorted and returned.
        while (listing.hasNext() && !cancelled()) {
            if (_entries_left <= 0) {
                cut = true;
                break;
            }
            listing.next();
            entries.push_back(listing.fileInfo());
            --_entries_left;
        }
        std::sort(entries.begin(), entries.end(), [](const QFileInfo& a, const QFileInfo& b) {
            const QString lower_a = a.fileName().toLower();
            const QString lower_b = b.fileName().toLower();
            // Names equal but for case keep a fixed order of their own.
            return lower_a != lower_b ? lower_a < lower_b : a.fileName() < b.fileName();
        });
        return entries;
    }

    QString _root;
    QString _canonical_root;
    const QSet<QString>& _pinned;
    ScanLimits _limits;
    int _entries_left;
    const std::atomic<bool>* _cancel;
    QSet<QString> _visited;
};

}  // namespace

ProjectScan _scan_dir(const QString& root, const QString& folder, const QSet<QString>& pinned,
                      const ScanLimits& limits, const std::atomic<bool>* cancel) {
    ProjectScan result;
    Scanner scanner(root, pinned, limits, cancel);
    scanner.scan(folder, 0, result.rows);
    result.cut = scanner.cut;
    return result;
}

QString project_relative(const QString& root, const QString& path) {
    return QDir::toNativeSeparators(QDir(root).relativeFilePath(path));
}

QString entry_text(const ProjectEntry& entry) {
    switch (entry.kind) {
    case ProjectEntry::Kind::Folder:
        return QStringLiteral("📁 ") + entry.name;
    case ProjectEntry::Kind::PinnedFile:
        return QStringLiteral("📌 ") + entry.name;
    case ProjectEntry::Kind::File:
        break;
    }
    return QStringLiteral("📄 ") + entry.name;
}
