#include "platform/gui/Fonts.h"

#include <QFont>
#include <QString>
#include <QStringList>

namespace zorvik {

void InstallFontSubstitutions() {
    const QString proportional = QString::fromUtf8(kProportionalGothic);
    const QString fixed = QString::fromUtf8(kFixedGothic);
    if (!QFont::substitutes(proportional).contains(QStringLiteral("IPAPGothic"))) {
        QFont::insertSubstitution(proportional, QStringLiteral("IPAPGothic"));
    }
    if (!QFont::substitutes(fixed).contains(QStringLiteral("IPAGothic"))) {
        QFont::insertSubstitution(fixed, QStringLiteral("IPAGothic"));
    }
}

}  // namespace zorvik
