/*
 * Installs the qtbase Chinese catalogue into the application and turns native dialogs off.
 */
#include "look/qt_translations.h"

#include <QCoreApplication>
#include <QLocale>
#include <QTranslator>

bool install_qt_translations(QCoreApplication& app, const QString& folder) {
    // Set before loading, so the choosers are Qt's own even when the translations are missing.
    QCoreApplication::setAttribute(Qt::AA_DontUseNativeDialogs);
    auto* translator = new QTranslator(&app);
    // Simplified Chinese whatever the machine's language: the editor speaks nothing else.
    if (!translator->load(QLocale(QLocale::Chinese, QLocale::China), QStringLiteral("qtbase"), QStringLiteral("_"),
                          folder)) {
        // On failure the translator is deleted at once rather than left parented to the
        // application.
        delete translator;
        return false;
    }
    return QCoreApplication::installTranslator(translator);
}
