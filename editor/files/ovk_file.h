#pragma once
// Program files on disk: UTF-8 text, read with a byte-order mark accepted and CR LF or a
// lone CR taken as a line end, written without mark and always atomically, so a failed
// or interrupted save leaves the old file as it was.

#include <QByteArray>
#include <QString>
#include <optional>

struct OvkText {
    bool ok = false;
    QString text;       // the program, lines joined with "\n"
    QString error;      // why it could not be read
    QByteArray digest;  // of the bytes read, to tell later whether the file changed
};

OvkText read_ovk(const QString& path);
// Empty on success, else the failure's message. `digest`, when given, receives the
// digest of the bytes written.
QString write_ovk(const QString& path, const QString& text, QByteArray* digest = nullptr);

// The digest of a file's bytes as it is now; nothing when it is missing or unreadable.
std::optional<QByteArray> ovk_digest_on_disk(const QString& path);

// The text of a program file's bytes: mark dropped, line ends made "\n".
OvkText decode_ovk(const QByteArray& bytes);
