/*
 * Returns the VOK folder under the system's generic data location, creating it first. Gives an
 * empty text when there is no such location or the folder cannot be made.
 */
#include "user_data.h"

#include <QDir>
#include <QStandardPaths>

QString vok_user_data_dir() {
    const QString base = QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation);
    if (base.isEmpty()) {
        return QString();
    }
    const QString folder = base + QStringLiteral("/VOK");
    return QDir().mkpath(folder) ? folder : QString();
}
