/*
 * Installs at most one Qt translator for Japanese, remembered in a function-level static, and sets
 * Japanese as the default locale on every call.
 */
#include "dvtranslations.h"

#include <QApplication>
#include <QLibraryInfo>
#include <QLocale>
#include <QTranslator>

bool InstallJapaneseTranslations(QApplication &app)
{
    static QTranslator *installed = nullptr;
    const QLocale japanese(QLocale::Japanese, QLocale::Japan);
    QLocale::setDefault(japanese);
    if (installed)
        return true;
    auto *translator = new QTranslator(&app);
    const QString folder = QLibraryInfo::path(QLibraryInfo::TranslationsPath);
    // If the load fails, the static stays null, so a later call tries again.
    if (!translator->load(japanese, QStringLiteral("qtbase"), QStringLiteral("_"), folder)) {
        delete translator;
        return false;
    }
    app.installTranslator(translator);
    installed = translator;
    return true;
}
