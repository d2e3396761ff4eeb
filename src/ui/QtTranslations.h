#pragma once

#include <QLocale>
#include <QString>

// Loads Qt's own translations (its file dialog, the buttons of message boxes) for `locale`, or
// the Chinese ones when Qt has none for it, since the rest of the interface is Chinese. Returns
// the file loaded, or an empty text when none could be (the dialogs then stay in English).
QString InstallQtTranslations(const QLocale& locale = QLocale());
