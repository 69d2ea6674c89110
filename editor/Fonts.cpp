#include "editor/Fonts.h"

#include <QStringList>

namespace zorvik {

namespace {
const QString kProportional = QStringLiteral("ＭＳ Ｐゴシック");
const QString kFixed = QStringLiteral("ＭＳ ゴシック");
}  // namespace

void UseDesignFonts() {
    if (QFont::substitutes(kProportional).isEmpty())
        QFont::insertSubstitution(kProportional, QStringLiteral("IPAPGothic"));
    if (QFont::substitutes(kFixed).isEmpty())
        QFont::insertSubstitution(kFixed, QStringLiteral("IPAGothic"));
}

QFont DesignFont(int pixelSize, bool bold) {
    QFont font(kProportional);
    font.setPixelSize(pixelSize);
    font.setBold(bold);
    return font;
}

}  // namespace zorvik
