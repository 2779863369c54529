#pragma once
// Files the editor makes beside a program (stage pictures, recordings, share packages) are
// numbered `<name>-1.png`, `<name>-2.png`, … and never replace one that is there.

#include <QString>
#include <memory>

class QFile;

// The first `<folder>/<base>-N.<suffix>` (N from 1) that does not exist yet.
QString next_numbered_path(const QString& folder, const QString& base, const QString& suffix);

// Creates that file, open for writing; null when no file could be made. Creation fails on
// a file that appeared meanwhile, and the next number is tried.
std::unique_ptr<QFile> create_numbered_file(const QString& folder, const QString& base, const QString& suffix);

// The folder and name stem the files of `program_file` take: beside it, named after it;
// unsaved text uses `fallback_folder` and the name 舞台.
struct NumberedPlace {
    QString folder;
    QString base;
};
NumberedPlace numbered_place(const QString& program_file, const QString& fallback_folder);
