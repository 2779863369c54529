/*
 * Finds, or creates when missing, the per-user VOK folder under Qt's generic data location; a new
 * folder gets owner-only permissions.
 */
#include "files/user_data.h"

#include <QDir>
#include <QStandardPaths>

QFileDevice::Permissions private_folder_permissions() {
    return QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner;
}

QFileDevice::Permissions private_file_permissions() {
    return QFileDevice::ReadOwner | QFileDevice::WriteOwner;
}

QString vok_user_data_dir() {
    const QString base = QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation);
    if (base.isEmpty()) {
        return QString();
    }
    const QString folder = base + QStringLiteral("/VOK");
    if (QDir(folder).exists()) {
        return folder;
    }
    // Made for its owner alone: what a child typed is nobody else's to read.
    const bool made = QDir().mkpath(base) && QDir().mkdir(folder, private_folder_permissions());
    // Checking existence again covers a folder made by someone else after the first check, which
    // makes mkdir fail.
    return made || QDir(folder).exists() ? folder : QString();
}
