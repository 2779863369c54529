#pragma once
// The user's own data folder for VOK (XDG data home), where the editor keeps what must
// not go into a project or a read-only installation: recovery copies and, when the
// application folder cannot be written, the pinned-files list.

#include <QFileDevice>
#include <QString>

// The folder, created on demand; empty when it cannot be made.
QString vok_user_data_dir();

// Modes for what only the user may read: folders 0700, files 0600.
QFileDevice::Permissions private_folder_permissions();
QFileDevice::Permissions private_file_permissions();
