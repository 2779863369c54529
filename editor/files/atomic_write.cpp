#include "files/atomic_write.h"

#include <QSaveFile>
#include <cerrno>
#include <csignal>
#include <cstring>

QString atomic_write(const QString& path, const QByteArray& bytes, std::optional<QFileDevice::Permissions> permissions) {
    QSaveFile file(path);
    // Unbuffered, so a short write shows here: a buffered one can end in a commit of a
    // file cut short when the disk fills up.
    if (!file.open(QIODevice::WriteOnly | QIODevice::Unbuffered)) {
        return file.errorString();
    }
    // Set before the first byte, so the text is never readable by more than it should be.
    if (permissions && !file.setPermissions(*permissions)) {
        const QString reason = file.errorString();
        file.cancelWriting();
        return reason;
    }
    qint64 done = 0;
    while (done < bytes.size()) {
        errno = 0;
        const qint64 written = file.write(bytes.constData() + done, bytes.size() - done);
        if (written <= 0) {
            const int reason = errno;
            file.cancelWriting();
            return reason != 0 ? QString::fromLocal8Bit(std::strerror(reason)) : file.errorString();
        }
        done += written;
    }
    if (!file.commit()) {
        return file.errorString();
    }
    return QString();
}

void let_oversized_writes_fail() {
    std::signal(SIGXFSZ, SIG_IGN);
}
