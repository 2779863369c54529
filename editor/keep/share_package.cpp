// Share packages: which files a program needs, packing them with libzip, and unpacking a
// package into a fresh folder after checking every name in it.

#include "keep/share_package.h"

#include <zip.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QSet>
#include <memory>

namespace {

// No member of a package is unpacked beyond this size, nor the whole beyond ten times it.
constexpr zip_uint64_t MAX_ENTRY_BYTES = 64ULL * 1024 * 1024;

// zip_discard frees an archive without writing it, so an early return before zip_close writes no
// package.
struct ArchiveCloser {
    void operator()(zip_t* archive) const { zip_discard(archive); }
};
using Archive = std::unique_ptr<zip_t, ArchiveCloser>;

// Strips one matching pair of quotes after trimming: "cat.png" becomes cat.png, while "cat.png'
// keeps both marks.
QString unquote(QString value) {
    value = value.trimmed();
    if (value.size() >= 2 && (value.front() == u'"' || value.front() == u'\'') && value.back() == value.front()) {
        value = value.mid(1, value.size() - 2);
    }
    return value;
}

// The picture and music names and the imported libraries a program's lines mention.
struct Mentions {
    QStringList media;
    QStringList libraries;
};

// Each line is matched four ways: picture assignments in each '/'-separated segment, a quoted 图 =
// form anywhere, a whole-line /m/"…"/m/ music marker, and a whole-line import. Names may repeat;
// add_once drops duplicates.
Mentions mentions_of(const QString& text) {
    static const QRegularExpression picture(QStringLiteral("^\\s*(?:img|图)\\s*=\\s*(.*)$"),
                                            QRegularExpression::CaseInsensitiveOption);
    static const QRegularExpression old_picture(QStringLiteral("图\\s*=\\s*\"([^\"]*)\""));
    static const QRegularExpression music(QStringLiteral("^/m/\"(.*?)\"/m/$"));
    static const QRegularExpression library(QStringLiteral("^import\\s+(\\S+)$"), QRegularExpression::CaseInsensitiveOption);
    Mentions found;
    for (const QString& raw : text.split(QLatin1Char('\n'))) {
        const QString line = raw.trimmed();
        for (const QString& segment : line.split(QLatin1Char('/'))) {
            if (const auto match = picture.match(segment); match.hasMatch()) {
                found.media << unquote(match.captured(1));
            }
        }
        if (const auto match = old_picture.match(line); match.hasMatch()) {
            found.media << match.captured(1);
        }
        if (const auto match = music.match(line); match.hasMatch()) {
            found.media << match.captured(1);
        }
        if (const auto match = library.match(line); match.hasMatch()) {
            found.libraries << match.captured(1);
        }
    }
    return found;
}

// `name` relative to `folder`, when it names a file inside it.
QString inside_name(const QDir& folder, const QString& name) {
    // cleanPath folds . and inner .. parts, so a/../b becomes b, while a leading ../ survives for
    // safe_entry_name to reject; only existing regular files pass.
    if (name.isEmpty() || QDir::isAbsolutePath(name)) {
        return QString();
    }
    const QString relative = QDir::cleanPath(name);
    if (!safe_entry_name(relative) || !QFileInfo(folder.filePath(relative)).isFile()) {
        return QString();
    }
    return relative;
}

// The set keeps entry names unique, so a picture mentioned twice is packed once, under the first
// disk path seen.
void add_once(std::vector<ShareFile>& files, QSet<QString>& entries, const QString& disk, const QString& entry) {
    if (!entries.contains(entry)) {
        entries.insert(entry);
        files.push_back({disk, entry});
    }
}

QString archive_error(zip_t* archive) {
    return QString::fromUtf8(zip_strerror(archive));
}

}  // namespace

// Rejects names that could land outside the target folder: absolute or backslash paths, drive
// letters via the colon, NUL, and any part equal to ..; a/..b passes, a/../b does not.
bool safe_entry_name(const QString& entry) {
    if (entry.isEmpty() || entry.startsWith(u'/') || entry.startsWith(u'\\') || entry.contains(u':') ||
        entry.contains(u'\\') || entry.contains(QChar(0))) {
        return false;
    }
    for (const QString& part : entry.split(u'/')) {
        if (part == QStringLiteral("..")) {
            return false;
        }
    }
    return true;
}

std::vector<ShareFile> share_files(const QString& program_file, const QString& program_text, const QString& project_root) {
    std::vector<ShareFile> files;
    QSet<QString> entries;
    const QFileInfo program(program_file);
    // The program sits at the package root under its file name; media keep their path relative to
    // its folder.
    add_once(files, entries, program.absoluteFilePath(), program.fileName());
    const QDir folder = program.absoluteDir();
    const Mentions mentions = mentions_of(program_text);
    for (const QString& name : mentions.media) {
        const QString relative = inside_name(folder, name);
        if (!relative.isEmpty()) {
            add_once(files, entries, folder.filePath(relative), relative);
        }
    }
    const QDir libraries(QDir(project_root).filePath(QStringLiteral("lib")));
    for (const QString& name : mentions.libraries) {
        // .py is tried before .pyc and only the first found is packed, under lib/: import shapes
        // gives lib/shapes.py.
        for (const QString& suffix : {QStringLiteral(".py"), QStringLiteral(".pyc")}) {
            const QString relative = inside_name(libraries, name + suffix);
            if (!relative.isEmpty()) {
                add_once(files, entries, libraries.filePath(relative), QStringLiteral("lib/") + relative);
                break;
            }
        }
    }
    return files;
}

QString write_share_package(const std::vector<ShareFile>& files, const QString& zip_path) {
    int code = 0;
    // ZIP_EXCL makes zip_open fail on an existing path, so a package never replaces a file.
    Archive archive(zip_open(QFile::encodeName(zip_path).constData(), ZIP_CREATE | ZIP_EXCL, &code));
    if (!archive) {
        return QStringLiteral("无法创建 %1").arg(zip_path);
    }
    for (const ShareFile& file : files) {
        zip_source_t* source = zip_source_file(archive.get(), QFile::encodeName(file.disk_path).constData(), 0, -1);
        // On success the archive owns the source; on failure it is freed here.
        if (source == nullptr ||
            zip_file_add(archive.get(), file.entry.toUtf8().constData(), source, ZIP_FL_ENC_UTF_8) < 0) {
            if (source != nullptr) {
                zip_source_free(source);
            }
            return QStringLiteral("无法放入 %1：%2").arg(file.disk_path, archive_error(archive.get()));
        }
    }
    // On a failed close the archive is still open, so its error is read before the deleter
    // discards it, and any partial file is removed.
    if (zip_close(archive.get()) != 0) {
        const QString why = archive_error(archive.get());
        QFile::remove(zip_path);
        return QStringLiteral("无法写入 %1：%2").arg(zip_path, why);
    }
    // A successful zip_close has freed the archive, so the pointer is released rather than
    // discarded a second time.
    archive.release();
    return QString();
}

namespace {

struct Member {
    zip_int64_t index = 0;
    QString name;
    zip_uint64_t size = 0;
};

// Every member, or why the package is refused.
QString list_members(zip_t* archive, std::vector<Member>& members) {
    // Every name and size is checked before anything is extracted, so one unsafe or oversized
    // member refuses the whole package. Sizes are those the archive declares; extract_member
    // compares them with the bytes read.
    const zip_int64_t count = zip_get_num_entries(archive, 0);
    zip_uint64_t total = 0;
    for (zip_int64_t index = 0; index < count; ++index) {
        zip_stat_t st;
        zip_stat_init(&st);
        if (zip_stat_index(archive, static_cast<zip_uint64_t>(index), 0, &st) != 0 || st.name == nullptr) {
            return QStringLiteral("分享包已损坏");
        }
        const QString name = QString::fromUtf8(st.name);
        if (!safe_entry_name(name)) {
            return QStringLiteral("分享包里有不安全的文件名「%1」，为了安全没有解开任何文件").arg(name);
        }
        total += st.size;
        // Caps: 64 MiB per member and 640 MiB in all.
        if (st.size > MAX_ENTRY_BYTES || total > 10 * MAX_ENTRY_BYTES) {
            return QStringLiteral("分享包里的文件太大（%1），没有解开").arg(name);
        }
        members.push_back({index, name, st.size});
    }
    return QString();
}

// A folder of `root` that did not exist before: `<base>`, else `<base>-2`, `-3`, …
QString new_folder(const QString& root, const QString& base) {
    // mkdir fails when the name appeared after the exists check, and the next number is tried;
    // past base-1000 the empty text reports failure.
    QDir dir(root);
    for (int number = 1; number <= 1000; ++number) {
        const QString name = number == 1 ? base : QStringLiteral("%1-%2").arg(base).arg(number);
        if (!dir.exists(name) && dir.mkdir(name)) {
            return dir.filePath(name);
        }
    }
    return QString();
}

QString extract_member(zip_t* archive, const Member& member, const QDir& into) {
    // A name ending in / is a folder entry and only makes that folder.
    if (member.name.endsWith(u'/')) {
        return into.mkpath(member.name) ? QString() : QStringLiteral("无法创建文件夹 %1").arg(member.name);
    }
    const QString path = into.filePath(member.name);
    if (!into.mkpath(QFileInfo(path).path())) {
        return QStringLiteral("无法创建文件夹 %1").arg(QFileInfo(path).path());
    }
    zip_file_t* entry = zip_fopen_index(archive, static_cast<zip_uint64_t>(member.index), 0);
    QFile out(path);
    // NewOnly refuses a path already there, so a name occurring twice in one package fails instead
    // of replacing the first.
    if (entry == nullptr || !out.open(QIODevice::WriteOnly | QIODevice::NewOnly)) {
        if (entry != nullptr) {
            zip_fclose(entry);
        }
        return QStringLiteral("无法解开 %1").arg(member.name);
    }
    char buffer[65536];
    zip_int64_t read = 0;
    zip_uint64_t written = 0;
    // Reading stops at end of data or once more than the declared size is written. With size
    // 100000, reads of 65536 and 34464, then 0, leave written equal to the size. A short or
    // overlong member is reported as incomplete.
    while ((read = zip_fread(entry, buffer, sizeof buffer)) > 0 && written <= member.size) {
        out.write(buffer, read);
        written += static_cast<zip_uint64_t>(read);
    }
    zip_fclose(entry);
    return read < 0 || written != member.size ? QStringLiteral("无法完整解开 %1").arg(member.name) : QString();
}

}  // namespace

UnpackedShare unpack_share_package(const QString& zip_path, const QString& project_root) {
    UnpackedShare result;
    int code = 0;
    Archive archive(zip_open(QFile::encodeName(zip_path).constData(), ZIP_RDONLY, &code));
    if (!archive) {
        result.error = QStringLiteral("打不开分享包 %1").arg(zip_path);
        return result;
    }
    std::vector<Member> members;
    result.error = list_members(archive.get(), members);
    if (!result.error.isEmpty()) {
        return result;
    }
    const QString folder = new_folder(project_root, QFileInfo(zip_path).completeBaseName());
    if (folder.isEmpty()) {
        result.error = QStringLiteral("无法在 %1 里创建新文件夹").arg(project_root);
        return result;
    }
    const QDir into(folder);
    for (const Member& member : members) {
        result.error = extract_member(archive.get(), member, into);
        if (!result.error.isEmpty()) {
            return result;
        }
        // The program is the first .ovk member at the top level in archive order; .ovk files in
        // subfolders are not taken.
        if (result.program.isEmpty() && !member.name.contains(u'/') && member.name.endsWith(QStringLiteral(".ovk"))) {
            result.program = into.filePath(member.name);
        }
    }
    // folder is set only once every member is extracted.
    result.folder = folder;
    return result;
}
