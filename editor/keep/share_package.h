#pragma once
// A share package: one .zip holding a program, the pictures and music files it names that
// exist beside it, and the user libraries it imports from the project's lib/ folder.
// Unpacking checks every name first, so nothing lands outside the new folder.

#include <QString>
#include <QStringList>
#include <vector>

struct ShareFile {
    QString disk_path;  // where the file is now
    QString entry;      // its name inside the package
};

// What a package of `program_file` (holding `program_text`) takes, the program first.
// Pictures and music are looked up relative to the program's folder and must lie inside
// it; libraries are lib/<name>.py or .pyc of `project_root`.
std::vector<ShareFile> share_files(const QString& program_file, const QString& program_text, const QString& project_root);

// Writes `files` into a new zip at `zip_path`; an empty text, or why it failed.
QString write_share_package(const std::vector<ShareFile>& files, const QString& zip_path);

struct UnpackedShare {
    QString folder;   // the new folder, empty on failure
    QString program;  // the package's program, empty when it holds none
    QString error;    // why nothing was unpacked
};

// Unpacks `zip_path` into a new folder of `project_root`, named after the package and
// numbered when that name is taken. A package with an unsafe name (absolute, `..`, a
// drive) is refused whole and nothing is written.
UnpackedShare unpack_share_package(const QString& zip_path, const QString& project_root);

// Whether `entry` is a relative name that stays inside the folder it is unpacked into.
bool safe_entry_name(const QString& entry);
