// How zor10 looks and speaks: Qt's own texts in Japanese, the file errors in words a child
// reads, and the greyed hints of the robot picture drawn dark grey with a light emboss.
#include <cerrno>
#include <cmath>

#include <QCoreApplication>
#include <QLabel>
#include <QRegularExpression>
#include <QTest>

#include "Fixture.h"
#include "platform/gui/FileErrors.h"
#include "platform/gui/Look.h"

namespace {

double Luminance(QColor c) {
    const auto linear = [](double v) { return v <= 0.03928 ? v / 12.92 : std::pow((v + 0.055) / 1.055, 2.4); };
    return 0.2126 * linear(c.redF()) + 0.7152 * linear(c.greenF()) + 0.0722 * linear(c.blueF());
}

// The darkest and the lightest pixel of a widget as drawn.
std::pair<QColor, QColor> Extremes(QWidget* widget) {
    const QImage image = widget->grab().toImage();
    QColor darkest = Qt::white, lightest = Qt::black;
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x) {
            const QColor c = image.pixelColor(x, y);
            if (Luminance(c) < Luminance(darkest)) darkest = c;
            if (Luminance(c) > Luminance(lightest)) lightest = c;
        }
    }
    return {darkest, lightest};
}

}  // namespace

TEST(Look, QtsOwnTextsAreJapanese) {
    if (!zorvik::InstallJapaneseTranslations(*qApp)) GTEST_SKIP() << "qt6-translations-l10n is not installed";
    // The buttons of a question, a right-click menu's entry, the file dialog's own words.
    EXPECT_EQ(QCoreApplication::translate("QPlatformTheme", "Cancel"), QStringLiteral("キャンセル"));
    EXPECT_NE(QCoreApplication::translate("QWidgetTextControl", "&Undo"), QStringLiteral("&Undo"));
    EXPECT_NE(QCoreApplication::translate("QFileDialog", "File &name:"), QStringLiteral("File &name:"));
    EXPECT_EQ(QLocale().language(), QLocale::Japanese);
}

TEST(Look, FileErrorsAreSaidInWordsAChildReads) {
    for (int error : {EACCES, EPERM, EROFS, ENOSPC, EDQUOT, ENOENT, ENOTDIR, EISDIR, EFBIG, ENAMETOOLONG, EIO, EMFILE,
                      ENOMEM, EXDEV}) {
        const QString reason = zorvik::FileErrorReason(error);
        EXPECT_FALSE(reason.isEmpty()) << error;
        EXPECT_FALSE(reason.contains(QRegularExpression(QStringLiteral("[A-Za-z]")))) << reason.toStdString();
    }
    EXPECT_EQ(zorvik::FileErrorReason(EROFS), QStringLiteral("ここは かきこめない ばしょです。"));
    EXPECT_EQ(zorvik::FileErrorReason(ENOSPC), QStringLiteral("ディスクが いっぱいです。"));
    EXPECT_EQ(zorvik::OpenFailedText(QStringLiteral("/a/kame.z10"), 0), QStringLiteral("「/a/kame.z10」を ひらけません。"));
    EXPECT_EQ(zorvik::WriteFailedText(QStringLiteral("k"), EROFS),
              QStringLiteral("「k」に かきこめません。\nここは かきこめない ばしょです。"));
}

// The hint labels are disabled: their text must still be readable by a child (at least 4.5:1
// against their white), and drawn as the design's platform draws disabled text, with an emboss
// in the light colour one pixel down and right (seen on a darker ground).
TEST_F(AppTest, DisabledHintsAreDarkGreyWithALightEmboss) {
    zorvik::UseDesignLook(*qApp);
    Make();
    form->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(form.get()));
    form->Image2MouseMove();
    ASSERT_TRUE(form->lbl1->isVisible());
    const QColor text = Extremes(form->lbl1).first;
    EXPECT_GE((1.05) / (Luminance(text) + 0.05), 4.5) << text.name().toStdString();

    QLabel onSilver(form->lbl1->text());
    onSilver.setAutoFillBackground(true);
    QPalette p = onSilver.palette();
    p.setColor(QPalette::Window, QColor(0xC0, 0xC0, 0xC0));
    onSilver.setPalette(p);
    onSilver.setFont(form->lbl1->font());
    onSilver.setEnabled(false);
    onSilver.resize(80, 16);
    const auto [dark, light] = Extremes(&onSilver);
    EXPECT_GT(Luminance(light), Luminance(QColor(0xE0, 0xE0, 0xE0))) << "the emboss";
    EXPECT_LT(Luminance(dark), Luminance(QColor(0x70, 0x70, 0x70)));
}
