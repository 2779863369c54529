#pragma once
// Program files on disk: UTF-8 text, read with a byte-order mark accepted and CR LF or a
// lone CR taken as a line end, written without mark and always atomically, so a failed
// or interrupted save leaves the old file as it was.

#include <QString>

struct OvkText {
    bool ok = false;
    QString text;   // the program, lines joined with "\n"
    QString error;  // why it could not be read
};

OvkText read_ovk(const QString& path);
// Empty on success, else the failure's message.
QString write_ovk(const QString& path, const QString& text);

// The text of a program file's bytes: mark dropped, line ends made "\n".
OvkText decode_ovk(const QByteArray& bytes);
