#pragma once
// The toolkit's own words in Chinese: the file and folder choosers, the standard buttons
// and Qt's own messages, from the translations the toolkit ships.

#include <QLibraryInfo>
#include <QString>

class QCoreApplication;

// Loads the toolkit's Chinese translations from `folder` into the application and makes
// its dialogs the toolkit's own (a desktop's native chooser speaks the desktop's language,
// not these translations). False when the translations are not there; the texts then stay
// English and nothing else changes.
bool install_qt_translations(QCoreApplication& app,
                             const QString& folder = QLibraryInfo::path(QLibraryInfo::TranslationsPath));
