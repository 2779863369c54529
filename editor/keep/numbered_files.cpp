// Numbered files beside a program, made without replacing any.

#include "keep/numbered_files.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

namespace {

// More numbers than any folder holds; beyond it, nothing is made.
constexpr int MAX_NUMBER = 100000;

QString numbered(const QString& folder, const QString& base, const QString& suffix, int number) {
    return QDir(folder).filePath(QStringLiteral("%1-%2.%3").arg(base).arg(number).arg(suffix));
}

}  // namespace

QString next_numbered_path(const QString& folder, const QString& base, const QString& suffix) {
    for (int number = 1; number <= MAX_NUMBER; ++number) {
        const QString path = numbered(folder, base, suffix, number);
        if (!QFileInfo::exists(path)) {
            return path;
        }
    }
    return QString();
}

std::unique_ptr<QFile> create_numbered_file(const QString& folder, const QString& base, const QString& suffix) {
    for (int number = 1; number <= MAX_NUMBER; ++number) {
        const QString path = numbered(folder, base, suffix, number);
        if (QFileInfo::exists(path)) {
            continue;
        }
        auto file = std::make_unique<QFile>(path);
        if (file->open(QIODevice::WriteOnly | QIODevice::NewOnly)) {
            return file;
        }
        if (!QFileInfo::exists(path)) {
            return nullptr;  // not a name taken meanwhile: the folder cannot be written
        }
    }
    return nullptr;
}

NumberedPlace numbered_place(const QString& program_file, const QString& fallback_folder) {
    if (program_file.isEmpty()) {
        return {fallback_folder, QStringLiteral("舞台")};
    }
    const QFileInfo info(program_file);
    return {info.absolutePath(), info.completeBaseName()};
}
