#pragma once
// Replacing a file in one step: the bytes go to a new file beside it, which takes the
// old one's place only once every byte is on disk. A full disk or a crash midway leaves
// the old file as it was.

#include <QByteArray>
#include <QString>

#include <QFileDevice>
#include <optional>

// Empty on success, else the failure's message. `permissions`, when given, are the new
// file's; otherwise it takes the old file's, or the usual ones for a new file.
QString atomic_write(const QString& path, const QByteArray& bytes,
                     std::optional<QFileDevice::Permissions> permissions = std::nullopt);

// A write past the process's file-size limit then fails with an error (EFBIG) like any
// full disk, instead of the signal that ends the process by default. Call once at start.
void let_oversized_writes_fail();
