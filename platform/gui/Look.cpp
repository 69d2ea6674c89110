#include "platform/gui/Look.h"

#include <QApplication>
#include <QLibraryInfo>
#include <QLocale>
#include <QPainter>
#include <QPalette>
#include <QProxyStyle>
#include <QTranslator>

namespace zorvik {
namespace {

class DesignStyle final : public QProxyStyle {
public:
    using QProxyStyle::QProxyStyle;

    int styleHint(StyleHint hint, const QStyleOption* option, const QWidget* widget,
                  QStyleHintReturn* returnData) const override {
        if (hint == SH_EtchDisabledText) return 1;
        if (hint == SH_DitherDisabledText) return 0;
        return QProxyStyle::styleHint(hint, option, widget, returnData);
    }

    // Drawn here rather than left to the style hint, which not every base style follows.
    void drawItemText(QPainter* painter, const QRect& rect, int flags, const QPalette& palette, bool enabled,
                      const QString& text, QPalette::ColorRole textRole) const override {
        if (enabled || text.isEmpty()) {
            QProxyStyle::drawItemText(painter, rect, flags, palette, enabled, text, textRole);
            return;
        }
        painter->save();
        painter->setPen(palette.color(QPalette::Disabled, QPalette::Light));
        painter->drawText(rect.translated(1, 1), flags, text);
        const QPalette::ColorRole role = textRole == QPalette::NoRole ? QPalette::WindowText : textRole;
        painter->setPen(palette.color(QPalette::Disabled, role));
        painter->drawText(rect, flags, text);
        painter->restore();
    }
};

}  // namespace

bool InstallJapaneseTranslations(QApplication& app) {
    const QLocale japanese(QLocale::Japanese, QLocale::Japan);
    QLocale::setDefault(japanese);
    auto* translator = new QTranslator(&app);
    if (!translator->load(japanese, QStringLiteral("qtbase"), QStringLiteral("_"),
                          QLibraryInfo::path(QLibraryInfo::TranslationsPath))) {
        delete translator;
        return false;
    }
    return QApplication::installTranslator(translator);
}

void UseDesignLook(QApplication& app) {
    if (!dynamic_cast<DesignStyle*>(QApplication::style())) QApplication::setStyle(new DesignStyle);
    QPalette palette = QApplication::palette();
    for (auto role : {QPalette::WindowText, QPalette::Text, QPalette::ButtonText})
        palette.setColor(QPalette::Disabled, role, kDisabledText);
    palette.setColor(QPalette::Disabled, QPalette::Light, kDisabledEmboss);
    QApplication::setPalette(palette);
    (void)app;
}

}  // namespace zorvik
