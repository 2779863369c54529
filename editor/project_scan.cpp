/*
 * Scans a project folder into a tree of ProjectEntry rows. sorted_entries lists a single folder,
 * is_shown_folder and is_program_file filter that list, and scan_into recurses, putting folders
 * before the pinned and then the other program files. _scan_dir starts every scan with a fresh
 * visited set. That set holds canonical paths and is shared by the whole recursion, so a folder
 * that links back is entered only once.
 */
#include "project_scan.h"

#include <QDir>
#include <QFileInfo>
#include <algorithm>

namespace {

// Deeper than any project a child builds; a bound so odd folders cannot exhaust the stack.
constexpr int MAX_DEPTH = 64;

// Hidden names are matched exactly and with case; any folder whose name starts with a dot is left
// out as well.
bool is_shown_folder(const QFileInfo& info) {
    static const QStringList hidden{QStringLiteral("__pycache__"), QStringLiteral("打包输出"), QStringLiteral("build"),
                                    QStringLiteral("dist")};
    const QString name = info.fileName();
    return info.isDir() && !name.startsWith(QLatin1Char('.')) && !hidden.contains(name);
}

// The extension is compared in lower case, so "A.OVK" is listed as well.
bool is_program_file(const QFileInfo& info) {
    return info.isFile() && info.fileName().toLower().endsWith(QStringLiteral(".ovk"));
}

// Hidden and system entries are listed too; the dot rule applies only to folders. QDir already
// sorts by name, and the stable lowercase sort then makes the order case-insensitive: "b.ovk",
// "A.ovk" becomes "A.ovk", "b.ovk", and ties keep QDir's order.
QFileInfoList sorted_entries(const QString& folder) {
    QDir dir(folder);
    QFileInfoList entries =
        dir.entryInfoList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot, QDir::Name);
    std::stable_sort(entries.begin(), entries.end(), [](const QFileInfo& a, const QFileInfo& b) {
        return a.fileName().toLower() < b.fileName().toLower();
    });
    return entries;
}

void scan_into(const QString& root, const QString& folder, const QSet<QString>& pinned, QSet<QString>& visited,
               int depth, std::vector<ProjectEntry>& rows) {
    // canonicalFilePath resolves links and is empty for a folder that does not exist, which stops
    // the scan there.
    const QString canonical = QFileInfo(folder).canonicalFilePath();
    if (depth > MAX_DEPTH || canonical.isEmpty() || visited.contains(canonical)) {
        return;
    }
    // Marked before recursing, so a link inside this folder that leads back to it is caught.
    visited.insert(canonical);

    std::vector<ProjectEntry> pinned_files;
    std::vector<ProjectEntry> other_files;
    for (const QFileInfo& info : sorted_entries(folder)) {
        if (is_shown_folder(info)) {
            // A folder's row goes into `rows` at once and its children are filled through
            // recursion; files are held back, which puts every folder ahead of them. A folder that
            // was already visited still gets its row, with no children.
            ProjectEntry entry{ProjectEntry::Kind::Folder, info.fileName(), info.absoluteFilePath(), {}};
            scan_into(root, entry.path, pinned, visited, depth + 1, entry.children);
            rows.push_back(std::move(entry));
        } else if (is_program_file(info)) {
            // The pin lookup uses project_relative's native-separator form, so pins must be stored
            // in that same form.
            const bool is_pinned = pinned.contains(project_relative(root, info.absoluteFilePath()));
            ProjectEntry entry{is_pinned ? ProjectEntry::Kind::PinnedFile : ProjectEntry::Kind::File, info.fileName(),
                               info.absoluteFilePath(), {}};
            (is_pinned ? pinned_files : other_files).push_back(std::move(entry));
        }
    }
    // Pinned files come first, then the others, each group keeping its sorted order.
    for (auto* group : {&pinned_files, &other_files}) {
        std::move(group->begin(), group->end(), std::back_inserter(rows));
    }
}

}  // namespace

// A new visited set for each call, so separate scans do not affect one another.
std::vector<ProjectEntry> _scan_dir(const QString& root, const QString& folder, const QSet<QString>& pinned) {
    std::vector<ProjectEntry> rows;
    QSet<QString> visited;
    scan_into(root, folder, pinned, visited, 0, rows);
    return rows;
}

// For example, root "/p" and path "/p/a/b.ovk" give "a/b.ovk", or "a\b.ovk" with Windows
// separators.
QString project_relative(const QString& root, const QString& path) {
    return QDir::toNativeSeparators(QDir(root).relativeFilePath(path));
}

// The switch has no default; File breaks out to the final return, which also catches any value
// outside the enum.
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
