#include "editor/Fonts.h"

#include <QString>

#include "platform/gui/Fonts.h"

namespace zorvik {

void UseDesignFonts() { InstallFontSubstitutions(); }

QFont DesignFont(int pixelSize, bool bold) {
    QFont font(QString::fromUtf8(kProportionalGothic));
    font.setPixelSize(pixelSize);
    font.setBold(bold);
    return font;
}

}  // namespace zorvik
