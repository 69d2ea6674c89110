// How zor10 looks and speaks, whatever the desktop: Qt's own texts (file dialogs, the buttons of
// questions, right-click menus) in Japanese, and disabled text drawn as on the program's original
// platform, dark grey with a light emboss, dark enough for a child to read.
#pragma once

#include <QColor>

class QApplication;

namespace zorvik {

// Dark grey of disabled text (6.3:1 against white) and its emboss.
inline const QColor kDisabledText(0x60, 0x60, 0x60);
inline const QColor kDisabledEmboss(0xFF, 0xFF, 0xFF);

// Loads Qt's Japanese translations (Debian's qt6-translations-l10n) and makes Japanese the
// default locale. False when the translations are not installed: Qt's texts stay English.
bool InstallJapaneseTranslations(QApplication& app);

// The application style with etched disabled text and the palette's disabled colours.
void UseDesignLook(QApplication& app);

}  // namespace zorvik
