#include "EditorFixture.h"

#include <QLineEdit>
#include <QMouseEvent>

#include "editor/MotionPicker.h"
#include "editor/ProgramText.h"

namespace {

using MotionPicker = EditorFixture;

QString Word(const char16_t* word) { return QString::fromUtf16(word); }

struct PointerCase {
    int x, y;
    const char16_t* word;  // nullptr: outside the reach circle
    int first, second;     // 0: no such number
    bool mirrored;
};

// Every reading of the picker: word, numbers and whether the red mirror is drawn.
const PointerCase kPointerCases[] = {
    {75, 10, u"ぜんしん  ", 7, 7, false},      // straight ahead
    {100, 20, u"ぜんしん  ", 7, 4, false},
    {50, 20, u"ぜんしん  ", 4, 7, false},
    {75, 60, u"ぜんしん  ", 2, 2, false},      // r = 15 exactly: no stop
    {120, 30, u"みぎよれ  ", 7, 0, false},
    {30, 30, u"ひだりよれ  ", 7, 0, false},
    {130, 75, u"みぎまわれ  ", 6, 6, false},   // on the centre's row
    {130, 50, u"みぎまわれ  ", 7, 2, false},
    {20, 50, u"ひだりまわれ  ", 2, 7, false},
    {120, 110, u"ひだりさがれ  ", 6, 0, true},
    {30, 110, u"みぎさがれ  ", 6, 0, true},
    {75, 120, u"こうしん  ", 5, 5, true},      // straight back
    {92, 107, u"こうしん  ", 3, 4, true},
    {75, 89, u"とまれ", 0, 0, false},
    {80, 80, u"とまれ", 0, 0, false},
    {140, 130, nullptr, 0, 0, false},          // outside the reach circle
};

QString Expected(const PointerCase& c) {
    if (!c.word) return QString();
    QString text = Word(c.word);
    if (c.first) text += zorvik::kannum(c.first);
    if (c.second) text += QStringLiteral(" ， ") + zorvik::kannum(c.second);
    return text;
}

std::string Where(const PointerCase& c) { return "(" + std::to_string(c.x) + ", " + std::to_string(c.y) + ")"; }

void MoveOverPicker(int x, int y, Qt::MouseButtons buttons = Qt::NoButton) {
    QMouseEvent move(QEvent::MouseMove, QPointF(x, y), Form2->Image1->mapToGlobal(QPointF(x, y)), Qt::NoButton,
                     buttons, Qt::NoModifier);
    QApplication::sendEvent(Form2->Image1, &move);
}

void ReleaseOverPicker(int x, int y) {
    QMouseEvent release(QEvent::MouseButtonRelease, QPointF(x, y), Form2->Image1->mapToGlobal(QPointF(x, y)),
                        Qt::RightButton, Qt::NoButton, Qt::NoModifier);
    QApplication::sendEvent(Form2->Image1, &release);
}

bool IsBlue(QRgb p) { return qBlue(p) > 200 && qRed(p) < 60 && qGreen(p) < 60; }
bool IsRed(QRgb p) { return qRed(p) > 200 && qBlue(p) < 60 && qGreen(p) < 60; }

int Count(const QImage& image, bool (*colour)(QRgb)) {
    int n = 0;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x) n += colour(image.pixel(x, y));
    return n;
}

}  // namespace

TEST(MotionReading, EveryPointerCase) {
    for (const PointerCase& c : kPointerCases) {
        const zorvik::MotionReading reading = zorvik::ReadMotion(c.x, c.y);
        EXPECT_EQ(reading.inReach, c.word != nullptr) << Where(c);
        EXPECT_EQ(reading.command, Expected(c)) << Where(c);
        EXPECT_EQ(reading.backward, c.mirrored) << Where(c);
    }
}

TEST(MotionReading, EveryPointInReachGivesNumbersOneToSeven) {
    for (int y = 0; y < zorvik::kPickerHeight; ++y) {
        for (int x = 0; x < zorvik::kPickerWidth; ++x) {
            const zorvik::MotionReading reading = zorvik::ReadMotion(x, y);
            if (!reading.inReach || reading.command == QStringLiteral("とまれ")) continue;
            // The numbers are the full-width digits after the word's two blanks.
            const QString numbers = reading.command.mid(reading.command.indexOf(QStringLiteral("  ")) + 2);
            for (QChar ch : numbers) {
                if (ch == u' ' || ch == u'，') continue;
                ASSERT_TRUE(ch >= u'１' && ch <= u'７') << x << "," << y << " " << reading.command.toStdString();
            }
        }
    }
}

TEST_F(MotionPicker, PointerMovesShowTheCommandAndFeedback) {
    const QImage base = Form2->PickerBase();
    for (const PointerCase& c : kPointerCases) {
        Form2->Edit3->setText(QStringLiteral("before"));
        MoveOverPicker(c.x, c.y);
        const QImage& overlay = Form2->PickerOverlay();
        ASSERT_EQ(overlay.size(), QSize(150, 140));
        if (!c.word) {
            EXPECT_EQ(Form2->Edit3->text(), QStringLiteral("before")) << Where(c);
            EXPECT_EQ(overlay, base) << Where(c) << ": nothing beyond the base picture";
            continue;
        }
        EXPECT_EQ(Form2->Edit3->text(), Expected(c)) << Where(c);
        // The ring round the pointer in blue; round its mirror in red for the backward words (drawn
        // last, so straight back the red ring covers the blue one).
        const bool onMirrorAxis = c.mirrored && c.x == 75;
        EXPECT_TRUE(onMirrorAxis || IsBlue(overlay.pixel(c.x + 5, c.y))) << Where(c);
        EXPECT_EQ(IsRed(overlay.pixel(150 - c.x - 5, c.y)), c.mirrored) << Where(c);
        EXPECT_EQ(Count(overlay, IsRed) > 0, c.mirrored) << Where(c);
    }
}

TEST_F(MotionPicker, OverlayStartsFromTheBaseOnEveryMove) {
    MoveOverPicker(120, 110);  // red mirror at (30, 110)
    MoveOverPicker(75, 10);
    const QImage& overlay = Form2->PickerOverlay();
    EXPECT_EQ(Count(overlay, IsRed), 0);
    EXPECT_FALSE(IsBlue(overlay.pixel(125, 110)));
    // Only the feedback differs from the base drawing: outside the line and ring all is as drawn.
    const QImage& base = Form2->PickerBase();
    for (int y = 0; y < 140; ++y) {
        for (int x = 0; x < 150; ++x) {
            if (std::abs(x - 75) > 7) {
                ASSERT_EQ(overlay.pixel(x, y), base.pixel(x, y)) << x << "," << y;
            }
        }
    }
}

TEST_F(MotionPicker, BaseDrawingIsTheRobotInItsOval) {
    const QImage& base = Form2->PickerBase();
    const struct { int x, y; bool black; const char* what; } points[] = {
        {75, 35, true, "front mark"},     {75, 30, true, "body's top edge"},  {60, 50, true, "body's left edge"},
        {75, 70, false, "axle inside the body"}, {57, 70, true, "axle between wheel and body"},
        {40, 70, true, "left wheel's edge"}, {47, 70, false, "inside the left wheel"},
        {109, 70, true, "right wheel's edge"}, {0, 70, true, "the oval's left"}, {75, 0, true, "the oval's top"},
        {3, 3, false, "outside the oval"},  {75, 110, false, "below the body"},
    };
    for (const auto& p : points) {
        const QRgb pixel = base.pixel(p.x, p.y);
        EXPECT_EQ(qGray(pixel) < 100, p.black) << p.what;
    }
}

TEST_F(MotionPicker, ReleaseInsertsTheCommandAtTheLine) {
    const struct {
        const char* name;
        bool enterReach;
        int start, length;
        const char16_t* result;
    } cases[] = {
        {"nothing selected: before the caret's line, with a break", true, 4, 0, u"ab\n\tぜんしん  ７ ， ４\ncd"},
        {"a selection: its first line replaced, no break", true, 1, 3, u"\tぜんしん  ７ ， ４\ncd"},
        {"pointer never in reach: a tab alone", false, 4, 0, u"ab\n\t\ncd"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TearDown();
        SetUp();
        Program(QStringLiteral("ab\ncd"), c.start, c.length);
        if (c.enterReach) MoveOverPicker(100, 20);
        MoveOverPicker(140, 130);
        ReleaseOverPicker(140, 130);
        EXPECT_EQ(Text(), QString::fromUtf16(c.result));
        EXPECT_FALSE(PadShown()) << "a motion runs no scan";
    }
}

TEST_F(MotionPicker, TypedCommandIsInsertedAsItStands) {
    Program(QStringLiteral("x"), 0);
    Form2->Edit3->setText(QStringLiteral("まて [[1-9]]"));
    QTest::mouseClick(Form2->Image1, Qt::LeftButton, Qt::NoModifier, QPoint(140, 130));
    EXPECT_EQ(Text(), QStringLiteral("\tまて [[1-9]]\nx"));
    EXPECT_FALSE(PadShown());
}
