#pragma once
// Keeps the editor's saved settings in a folder of the test's own, never the user's. A
// member of the test class: it must exist before the first window reads a setting.

#include <QSettings>
#include <QTemporaryDir>

class TempSettings {
public:
    TempSettings() {
        QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, _dir.path());
        QSettings::setPath(QSettings::IniFormat, QSettings::UserScope, _dir.path());
    }

    // Forgets everything saved so far.
    void clear() { QSettings(QStringLiteral("VOK"), QStringLiteral("VOKEditor")).clear(); }

private:
    QTemporaryDir _dir;
};
