// Qt's own texts in Japanese: the standard buttons of dialog button boxes, message boxes and
// file dialogs, the context menus of the edit controls.
#pragma once

class QApplication;

// Loads Qt's Japanese translations and makes Japanese the default locale. Returns whether the
// translations were found (the locale is set either way). A second call does nothing more.
bool InstallJapaneseTranslations(QApplication &app);
