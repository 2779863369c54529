#include "atomic_write.h"

#include <QSaveFile>
#include <cerrno>
#include <cstring>

QString atomic_write(const QString& path, const QByteArray& bytes) {
    QSaveFile file(path);
    // Unbuffered, so a short write shows here: a buffered one can end in a commit of a
    // file cut short when the disk fills up.
    if (!file.open(QIODevice::WriteOnly | QIODevice::Unbuffered)) {
        return file.errorString();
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
