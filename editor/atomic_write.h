#pragma once
// Replacing a file in one step: the bytes go to a new file beside it, which takes the
// old one's place only once every byte is on disk. A full disk or a crash midway leaves
// the old file as it was.

#include <QByteArray>
#include <QString>

// Empty on success, else the failure's message.
QString atomic_write(const QString& path, const QByteArray& bytes);
