// The robot window: children's programs translated by the shipped translator run in it on a
// simulated wall clock (each frame is called by hand, nothing sleeps), and the main window hands
// it its image.
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QTextBlock>
#include <QMouseEvent>
#include <QPushButton>
#include <QRadioButton>
#include <QStyleOptionButton>
#include <QTest>

#include <cmath>
#include <map>

#include "Fixture.h"
#include "app/CourseView.h"
#include "app/RobotWindow.h"
#include "app/Widgets.h"
#include "image/ProgramImage.h"
#include "editor/Unit2.h"
#include "platform/ShiftJis.h"
#include "platform/gui/Fonts.h"
#include "platform/SimPortIo.h"
#include "sim/Board.h"
#include "robot/Steps.h"
#include "tests/translator/TranslatorHarness.h"

namespace {

using zorvik::app::ImageEvent;
using zorvik::robot::RobotRun;
using zorvik::app::TRobotForm;

constexpr std::int64_t kFrameUs = 16'000;
// A slice ends on the chip's instruction that crosses its end: the time may be a cycle past it.
#define EXPECT_TIME(got, want) EXPECT_NEAR(static_cast<double>(got), static_cast<double>(want), 2)

// Forward until key 1 or something in front; key 1 stops it, a wall sends it back.
const std::string kKame =
    "：はじめのだん\n\tぜんしん ４、４\n\tりもこん１で：まつのだん\n\tまえだ：よけるのだん\n"
    "：まつのだん\n\tとまれ\n\tまえだ：よけるのだん\n"
    "：よけるのだん\n\tこうしん ３、３\n\tじかん５で：まつのだん\n";

zorvik::ProgramImage Translated(const std::string& program) {
    zorvik::testing::ProgramDir dir;
    const zorvik::testing::Translation t = dir.Translate(program);
    EXPECT_EQ(t.ExitCode, 0) << (t.ErrorLines.empty() ? "" : t.ErrorLines[0]);
    const std::string text = t.ObjectText();
    zorvik::ProgramImage image;
    zorvik::ResetImage(image);
    std::string error;
    EXPECT_TRUE(zorvik::ReadMainObjectText(text, image, &error)) << error;
    return image;
}

const zorvik::ProgramImage& Kame() {
    static const zorvik::ProgramImage image = Translated(kKame);
    return image;
}

// A robot window on a wall clock the test moves.
class RobotFormTest : public ::testing::Test {
protected:
    void SetUp() override { form = Open(); }

    std::unique_ptr<TRobotForm> Open(const zorvik::ProgramImage& image = Kame(), const std::string& source = kKame) {
        auto f = std::make_unique<TRobotForm>();
        f->SetClock([this] { return wall; });
        // Shown, so its frame timer runs as it would; the timer's own ticks see no time pass.
        f->show();
        f->TakeImage(image, 'L', zorvik::app::SourceText(source), ImageEvent::Opened);
        return f;
    }
    // `n` frames of 16 ms each.
    void Frames(TRobotForm& f, int n) {
        for (int i = 0; i < n; ++i) {
            wall += kFrameUs;
            f.Frame();
        }
    }
    std::string Step(TRobotForm& f) { return f.StepName->text().toStdString(); }

    std::int64_t wall = 0;
    std::unique_ptr<TRobotForm> form;
};

TEST_F(RobotFormTest, TheSameImageLeavesTheSameTrailEveryTime) {
    std::vector<zorvik::robot::Point> trails[2];
    for (auto& trail : trails) {
        auto f = Open();
        f->StartClick();
        Frames(*f, 60);
        f->KeyDown(1);
        f->KeyUp();
        Frames(*f, 60);
        const auto s = f->Run().Snapshot();
        trail.assign(s.trail.begin(), s.trail.end());
        EXPECT_EQ(Step(*f), "まつのだん");
    }
    ASSERT_GT(trails[0].size(), 10u) << "the robot drove";
    ASSERT_EQ(trails[0].size(), trails[1].size());
    for (std::size_t i = 0; i < trails[0].size(); ++i) {
        EXPECT_EQ(trails[0][i].x, trails[1][i].x) << i;
        EXPECT_EQ(trails[0][i].y, trails[1][i].y) << i;
    }
}

TEST_F(RobotFormTest, PauseStopsTheSimulatedClockAndStartGoesOnFromThere) {
    EXPECT_EQ(Step(*form), "はじめのだん");
    Frames(*form, 10);
    EXPECT_EQ(form->Run().Now(), 0u) << "nothing runs before the start";
    form->StartClick();
    Frames(*form, 25);
    EXPECT_TIME(form->Run().Now(), 25u * kFrameUs);
    wall += 5'000;   // the pause comes between two frames: that time still counts
    form->PauseClick();
    const auto stopped = form->Run().Snapshot();
    EXPECT_TIME(stopped.timeUs, 25u * kFrameUs + 5'000);
    Frames(*form, 50);
    const auto later = form->Run().Snapshot();
    EXPECT_EQ(later.timeUs, stopped.timeUs);
    EXPECT_EQ(later.pose.x, stopped.pose.x);
    EXPECT_TRUE(form->BtnStart->isEnabled());
    EXPECT_FALSE(form->BtnPause->isEnabled());

    form->StartClick();   // the paused time is not the robot's
    Frames(*form, 1);
    EXPECT_TIME(form->Run().Now(), stopped.timeUs + kFrameUs);
    EXPECT_GT(form->Run().Snapshot().pose.x, stopped.pose.x);
}

TEST_F(RobotFormTest, EachSpeedCoversItsMultipleOfTheWallTime) {
    for (int i = 0; i < 4; ++i) {
        auto f = Open();
        f->SpeedButtons[i]->click();
        f->StartClick();
        Frames(*f, 30);
        EXPECT_TIME(f->Run().Now(), zorvik::robot::kSpeeds[i] * 30 * kFrameUs);
    }
    // A change of speed counts the time so far at the old one.
    form->StartClick();
    Frames(*form, 10);
    wall += 8'000;
    form->SpeedButtons[3]->click();
    Frames(*form, 10);
    EXPECT_TIME(form->Run().Now(), 10 * kFrameUs + 8'000 + 10 * 10 * kFrameUs);
}

// A stalled window, or a chip operation, never makes the robot jump ahead.
TEST_F(RobotFormTest, AStallOrAChipOperationIsNotTheRobotsTime) {
    form->SpeedButtons[3]->click();
    form->StartClick();
    Frames(*form, 1);
    const std::uint64_t before = form->Run().Now();
    wall += 3'000'000;
    form->Frame();
    EXPECT_TIME(form->Run().Now(), before + 10 * RobotRun::kMaxSliceUs);

    form->show();
    form->Suspend(true);
    wall += 2'000'000;
    EXPECT_TIME(form->Run().Now(), before + 10 * RobotRun::kMaxSliceUs);
    form->Suspend(false);
    const std::uint64_t resumed = form->Run().Now();
    Frames(*form, 1);
    EXPECT_TIME(form->Run().Now(), resumed + 10 * kFrameUs);
}

// The remote control's keys: a click of a button or a digit on the keyboard, however short,
// reaches the program, and the step changes.
TEST_F(RobotFormTest, RemoteKeysFromButtonsAndTheKeyboardChangeTheStep) {
    const std::function<void(TRobotForm&)> presses[] = {
        [](TRobotForm& f) { QTest::mouseClick(f.KeyButtons[1], Qt::LeftButton); },
        [](TRobotForm& f) { QTest::keyClick(&f, Qt::Key_1); },
        [](TRobotForm& f) { QTest::keyClick(f.BtnRestart, Qt::Key_1); },   // whatever has the focus
    };
    for (const auto& press : presses) {
        auto f = Open();
        f->StartClick();
        Frames(*f, 20);
        EXPECT_EQ(Step(*f), "はじめのだん");
        press(*f);
        Frames(*f, 10);
        EXPECT_EQ(Step(*f), "まつのだん");
        EXPECT_EQ(f->LitLines(), (std::pair<int, int>{5, 7})) << "まつのだん's lines";
        EXPECT_EQ(f->Run().HeldKey(), -1) << "the key went up again";
    }
    // Another digit is not key 1.
    form->StartClick();
    Frames(*form, 20);
    QTest::keyClick(form.get(), Qt::Key_2);
    Frames(*form, 10);
    EXPECT_EQ(Step(*form), "はじめのだん");
}

// Dragged in front of the box's wall (the robot faces it), "まえだ" fires; turned away by its
// knob, it sees nothing.
TEST_F(RobotFormTest, DraggingTheRobotBeforeAWallMakesMaeDaFire) {
    form->StartClick();
    Frames(*form, 5);
    QWidget* view = form->View;
    const auto send = [view](QEvent::Type type, QPointF at) {
        QMouseEvent e(type, at, view->mapToGlobal(at), Qt::LeftButton,
                      type == QEvent::MouseButtonRelease ? Qt::NoButton : Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(view, &e);
    };
    const auto drag = [&](zorvik::robot::Point from, zorvik::robot::Point to) {
        send(QEvent::MouseButtonPress, form->View->ToWidget(from));
        send(QEvent::MouseMove, form->View->ToWidget({(from.x + to.x) / 2, (from.y + to.y) / 2}));
        send(QEvent::MouseMove, form->View->ToWidget(to));
        send(QEvent::MouseButtonRelease, form->View->ToWidget(to));
    };
    const auto pose = [&] { return form->Run().Snapshot().pose; };
    // Turned by the knob to face down, it keeps its place.
    const zorvik::robot::Pose start = pose();
    drag(form->View->KnobAt(), {start.x, start.y - 300});
    EXPECT_NEAR(pose().headingDeg, 270, 0.5);
    EXPECT_NEAR(pose().x, start.x, 1e-9);
    drag(form->View->KnobAt(), {start.x + 300, start.y});
    EXPECT_NEAR(std::remainder(pose().headingDeg, 360), 0, 0.5);

    drag({start.x, start.y}, {1800 - 60 - 100, 600});
    EXPECT_NEAR(pose().x, 1640, 1e-9);
    EXPECT_NEAR(pose().y, 600, 1e-9);
    Frames(*form, 20);
    EXPECT_EQ(Step(*form), "よけるのだん");
    EXPECT_TRUE(form->Run().Snapshot().leftSees);
    // "はじめから" puts it back where it was last put down.
    form->RestartClick();
    EXPECT_EQ(form->Run().Now(), 0u);
    EXPECT_NEAR(pose().x, 1640, 1e-9);
}

TEST_F(RobotFormTest, AHandInFrontIsSeen) {
    form->CourseBox->setCurrentIndex(1);
    form->CourseChange(1);   // the open floor: nothing else to see
    form->StartClick();
    Frames(*form, 5);
    EXPECT_FALSE(form->Run().Snapshot().leftSees);
    form->BtnHand->click();
    Frames(*form, 15);
    EXPECT_TRUE(form->Run().Snapshot().leftSees);
    EXPECT_TRUE(form->Run().Snapshot().rightSees);
    EXPECT_EQ(Step(*form), "よけるのだん");
    form->BtnHand->click();
    EXPECT_FALSE(form->Run().Hand());
}

// In front of the wall "まえだ" (line 4) takes the program to よけるのだん (lines 8 to 10): those
// lines are lit and line 4 marked, for a moment of wall time; the receivers' marks are the look
// that did it. Step by step, the run stands at each step change until "つぎへ".
TEST_F(RobotFormTest, TheLinesOfTheStepAndOfTheConditionThatFiredAreShown) {
    EXPECT_EQ(form->LitLines(), (std::pair<int, int>{1, 4}));
    ASSERT_TRUE(form->Run().PlaceRobot({1640, 600, 0}));
    form->BtnStepByStep->click();
    form->StartClick();
    for (int i = 0; i < 40 && form->Run().Running(); ++i) Frames(*form, 1);
    ASSERT_FALSE(form->Run().Running()) << "held at the change";
    EXPECT_TRUE(form->Run().HeldAtStep());
    EXPECT_TRUE(form->BtnNext->isEnabled());
    EXPECT_EQ(Step(*form), "よけるのだん");
    EXPECT_EQ(form->LitLines(), (std::pair<int, int>{8, 10}));
    EXPECT_EQ(form->MarkedLine(), 4);
    EXPECT_EQ(form->Run().Snapshot().program.seen, 3) << "both marks lit: まえだ";
    EXPECT_EQ(form->StateLabel->text(), "「つぎへ」で つぎの だんまで");
    EXPECT_EQ(form->Status->text(), "だんが かわったので とまっています。「つぎへ」で つづきます");
    const std::uint64_t held = form->Run().Now();
    wall += 2 * TRobotForm::kMarkUs;
    form->Frame();
    EXPECT_EQ(form->Run().Now(), held) << "the clock stands while held";
    EXPECT_EQ(form->MarkedLine(), 4) << "marked while held";

    form->BtnNext->click();
    for (int i = 0; i < 60 && form->Run().Running(); ++i) Frames(*form, 1);
    EXPECT_EQ(Step(*form), "まつのだん") << "じかん５で, half a second on";
    EXPECT_EQ(form->MarkedLine(), 10);
    EXPECT_NEAR(form->Run().Now() - held, 500'000, 20'000);

    form->BtnStepByStep->click();   // off: the mark goes after its while
    form->StartClick();
    Frames(*form, 1);
    wall += TRobotForm::kMarkUs;
    Frames(*form, 1);
    EXPECT_EQ(form->MarkedLine(), 0);
}

// The clocks as "じかん" and "そうじかん" count them stop at the end step; the title names the
// program; pressing into a wall is said.
TEST_F(RobotFormTest, TheClocksThePressingAndTheEndAreSaid) {
    const std::string program = "：はじめのだん\n\tぜんしん ３、３\n\tじかん３０で：おわりのだん\n：おわりのだん\n\tとまれ\n";
    auto f = Open(Translated(program), program);
    ASSERT_TRUE(f->Run().PlaceRobot({1680, 600, 0}));
    f->StartClick();
    Frames(*f, 100);   // 1.6 s
    EXPECT_EQ(f->TimeLabel->text(), "じかん　１．５ びょう");
    EXPECT_EQ(f->TotalLabel->text(), "そうじかん　１．５ びょう") << "counted from the chip's start";
    EXPECT_EQ(f->StateLabel->text(), "ぶつかっている");
    Frames(*f, 120);
    EXPECT_EQ(f->StateLabel->text(), "おわりました");
    EXPECT_EQ(f->Status->text(), "おわりました。「はじめから」で もういちど うごかせます");
    const QString stopped = f->TotalLabel->text();
    Frames(*f, 60);
    EXPECT_EQ(f->TotalLabel->text(), stopped);
    EXPECT_EQ(f->TimeLabel->text(), "じかん　０．０ びょう") << "the end step's own";
    EXPECT_EQ(f->windowTitle(), "うごかしてみる");   // a source without a file
}

// "はじめから" while paused shows the start at once; what the window lets a child put on the
// floor is what the simulation has, at the robot's place and at the start's; the hand is never
// in a wall.
TEST_F(RobotFormTest, TheWindowAndTheSimulationAgree) {
    form->StartClick();
    Frames(*form, 60);
    form->PauseClick();
    const std::uint64_t drawn = form->FramesDrawn();
    form->RestartClick();
    QApplication::processEvents();
    EXPECT_GT(form->FramesDrawn(), drawn) << "drawn again while paused";
    EXPECT_EQ(form->Run().Snapshot().pose.x, 300);
    EXPECT_EQ(form->Run().Now(), 0u);

    Frames(*form, 1);
    form->StartClick();
    Frames(*form, 60);   // away from the start at (300, 600)
    EXPECT_FALSE(form->Run().SetHand(zorvik::robot::Point{300, 600})) << "on the start place";
    EXPECT_FALSE(form->Run().SetHand(zorvik::robot::Point{20, 600})) << "through the wall";
    EXPECT_TRUE(form->Run().SetHand(zorvik::robot::Point{300, 300}));
    form->RestartClick();
    EXPECT_EQ(form->Run().Hand()->y, 300);
    EXPECT_EQ(form->Run().Snapshot().pose.x, 300);

    form->CourseBox->setCurrentIndex(3);
    form->CourseChange(3);   // the room, with its box
    const auto& box = form->Run().GetCourse().obstacles.at(0);
    const zorvik::robot::Pose start = form->Run().Snapshot().pose;
    EXPECT_FALSE(form->Run().MoveObstacle(0, {start.x, start.y})) << "onto the robot's start";
    EXPECT_EQ(form->Run().GetCourse().obstacles.at(0).center.x, box.center.x);
}

// Resized, the course grows with the window; the smallest window fits a 1024 x 600 screen.
TEST_F(RobotFormTest, TheCourseGrowsWithTheWindow) {
    EXPECT_LE(form->minimumWidth(), 1024);
    EXPECT_LE(form->minimumHeight(), 600 - 40) << "room for the title bar";
    const auto metre = [&] { return form->View->ToWidget({1000, 0}).x() - form->View->ToWidget({0, 0}).x(); };
    form->resize(form->minimumSize());
    QApplication::processEvents();
    const double small = metre();
    form->resize(1920, 1080);
    QApplication::processEvents();
    EXPECT_GT(metre(), 1.8 * small);
    for (QWidget* w : {static_cast<QWidget*>(form->BtnTranslate), static_cast<QWidget*>(form->Status),
                       static_cast<QWidget*>(form->Program), static_cast<QWidget*>(form->KeyButtons[0])})
        EXPECT_TRUE(form->rect().contains(w->geometry())) << w->objectName().toStdString();
}

// How `w` cuts its text in the place it got, empty when it shows it whole: a label needs its size
// hint (a word-wrapped one the height its width needs), a button its text within the contents its
// frame leaves (its size hint adds a smallest width of its own), a list box its size hint.
std::string TextCut(QWidget* w) {
    QSize need, got = w->size();
    if (auto* label = qobject_cast<QLabel*>(w)) {
        need = label->wordWrap() ? QSize(0, label->heightForWidth(got.width())) : label->sizeHint();
    } else if (auto* button = qobject_cast<QPushButton*>(w)) {
        QStyleOptionButton option;
        option.initFrom(button);
        option.text = button->text();
        got = button->style()->subElementRect(QStyle::SE_PushButtonContents, &option, button).size();
        need = button->fontMetrics().size(Qt::TextShowMnemonic, button->text());
    } else if (qobject_cast<QComboBox*>(w)) {
        need = w->sizeHint();
    } else {
        return {};
    }
    if (need.width() <= got.width() && need.height() <= got.height()) return {};
    return "needs " + std::to_string(need.width()) + "x" + std::to_string(need.height()) + ", has " +
           std::to_string(got.width()) + "x" + std::to_string(got.height());
}

// Every label and button shows its whole text, with the longest texts the window gives them: at
// the smallest window (a 1024 x 600 screen), over a projector's screen, and where only the height
// or only the width has grown. On the projector the texts are larger, the course the widest part.
TEST_F(RobotFormTest, EveryTextShowsWholeAtEverySizeAndGrowsOnAProjector) {
    zorvik::InstallFontSubstitutions();
    // A step name too long for the panel at any size is drawn smaller.
    const std::string longName =
        "：はじめのだん\n\tじかん１で：みぎのかべにそってすすんでいくのだん\n：みぎのかべにそってすすんでいくのだん\n\tとまれ\n";
    form = Open(Translated(longName), longName);
    form->StartClick();
    Frames(*form, 10);
    form->PauseClick();
    ASSERT_EQ(Step(*form), "みぎのかべにそってすすんでいくのだん");
    form->TimeLabel->setText("じかん　２５．５ びょう いじょう");
    form->TotalLabel->setText("そうじかん　２５５．９ びょう");
    form->StateLabel->setText("「つぎへ」で つぎの だんまで");
    form->BtnFullScreen->setText("もとの おおきさ");
    form->SetGear('H');   // the longest status: the stale program's
    const auto fits = [&](const std::string& size) {
        QApplication::processEvents();
        EXPECT_EQ(form->Program->tabStopDistance(), 2 * QFontMetricsF(form->Program->font()).horizontalAdvance(' '))
            << size << ": a tab is two blanks wide";
        for (QWidget* w : form->findChildren<QWidget*>()) {
            if (!w->isVisible()) continue;
            auto* label = qobject_cast<QLabel*>(w);
            const std::string name = (w->objectName().isEmpty() && label ? label->text() : w->objectName()).toStdString();
            EXPECT_EQ(TextCut(w), "") << size << " " << name;
            EXPECT_TRUE(form->rect().contains(QRect(w->mapTo(form.get(), QPoint()), w->size()))) << size << " " << name;
        }
    };
    const auto pixels = [&] {
        std::map<QWidget*, int> p;
        for (QWidget* w : form->findChildren<QWidget*>())
            if (qobject_cast<QLabel*>(w) || qobject_cast<QAbstractButton*>(w)) p[w] = w->font().pixelSize();
        return p;
    };
    std::map<QWidget*, int> small;
    int sideSmall = 0;
    for (const QSize size : {QSize(1000, 540), QSize(1024, 600), QSize(1000, 1050), QSize(1920, 560), QSize(1920, 1080)}) {
        form->resize(size);
        fits(std::to_string(size.width()) + "x" + std::to_string(size.height()));
        if (size != QSize(1024, 600)) continue;
        small = pixels();
        sideSmall = form->KeyButtons[0]->parentWidget()->width();
    }
    for (const auto& [w, px] : pixels()) EXPECT_GE(px, 1.7 * small.at(w)) << w->objectName().toStdString();
    const int side = form->KeyButtons[0]->parentWidget()->width();
    EXPECT_GT(side, 1.5 * sideSmall);
    EXPECT_GT(form->View->width(), side);
    EXPECT_GT(form->View->width(), form->Program->width());
}

TEST_F(RobotFormTest, ACourseFileIsReadOrItsFaultShown) {
    ScriptedDialogs dialogs;
    zorvik::SetDialogs(&dialogs);
    QTemporaryDir dir;
    const QString good = dir.path() + "/hall.txt", bad = dir.path() + "/bad.txt";
    QFile g(good), b(bad);
    ASSERT_TRUE(g.open(QIODevice::WriteOnly) && b.open(QIODevice::WriteOnly));
    g.write("size 1000 800\nborder\nstart 200 400 0\n");
    b.write("size 1000 800\nborder\ntable 1 2\n");
    g.close();
    b.close();
    const int fileItem = form->CourseBox->count() - 1;

    dialogs.openAnswers = {bad, QString(), good};
    form->CourseChange(fileItem);
    EXPECT_EQ(form->Status->text(), "コース「bad.txt」の ３ぎょうめ: しらない ことばが あります");
    EXPECT_EQ(form->CourseBox->currentIndex(), 0);
    form->CourseChange(fileItem);   // cancelled
    EXPECT_EQ(form->CourseBox->currentIndex(), 0);
    EXPECT_EQ(form->Run().GetCourse().width, 1800);
    form->CourseChange(fileItem);
    EXPECT_EQ(form->CourseBox->currentText(), "hall.txt");
    EXPECT_EQ(form->Run().GetCourse().width, 1000);
    EXPECT_EQ(form->Run().Snapshot().pose.x, 200);
    EXPECT_EQ(form->CourseBox->itemText(form->CourseBox->count() - 1), "ファイル…");
    zorvik::SetDialogs(nullptr);
}

TEST(RobotImage, TheChipHoldsWhatAWriteWouldPutThere) {
    zorvik::ProgramImage image;
    zorvik::ResetImage(image);
    EXPECT_FALSE(zorvik::robot::ImageHoldsProgram(image));
    image.ImageWords[5] = 0x7ABC;   // wider than the chip's words
    image.ImageWords[9] = 0x0123;
    image.ImageWords[20] = 0x0456;  // beyond the last loaded word: never written
    image.LastLoadedIndex = 9;
    image.ConfigWords[7] = 0x3FF1;
    EXPECT_TRUE(zorvik::robot::ImageHoldsProgram(image));
    const zorvik::robot::PicImage chip = zorvik::robot::ChipImage(image);
    EXPECT_EQ(chip.program[5], 0x3ABC);
    EXPECT_EQ(chip.program[9], 0x0123);
    EXPECT_EQ(chip.program[20], 0x3FFF);
    EXPECT_EQ(chip.program[0], 0);
    EXPECT_EQ(chip.config, 0x3FF1);
}

// ---- with the main window ----

class RobotButtonTest : public AppTest {
protected:
    void SetUp() override {
        AppTest::SetUp();
        Make("sim,clock=virtual");   // a writer with a blank chip
        form->show();
    }
    void Load(const QString& name, const std::string& content) {
        WriteFile(Path(name), content);
        form->Edit1->setText(name);
        form->LoadObj(CurrentFile);
    }
    TRobotForm& Robot() { return *form->RobotForm; }
};

TEST_F(RobotButtonTest, TheButtonIsOnlyForAnImageThatHoldsAProgramAndComesLast) {
    EXPECT_EQ(form->BtnRobot->text(), "うごかしてみる");
    EXPECT_FALSE(form->BtnRobot->isEnabled());
    form->BtnRobotClick();
    EXPECT_EQ(form->RobotForm, nullptr);
    // It covers none of the design's controls.
    for (QWidget* w : form->findChildren<QWidget*>()) {
        if (w == form->BtnRobot || w->parentWidget() != form.get() || w->isHidden()) continue;
        EXPECT_FALSE(w->geometry().intersects(form->BtnRobot->geometry())) << w->objectName().toStdString();
    }

    Load("prog.obj", Records(0, 40, 0x2A5A));
    EXPECT_TRUE(form->BtnRobot->isEnabled());
    QWidget* w = form->RadioGroup2->Button(0);
    do {
        w = w->nextInFocusChain();
    } while (!(w->focusPolicy() & Qt::TabFocus) || w == form->RadioGroup2->Button(1));
    EXPECT_EQ(w, form->BtnRobot);

    Load("none.obj", ":00000001FF\r\n");   // no program word at all
    EXPECT_FALSE(form->BtnRobot->isEnabled());
    Load("bad.obj", ":02000000\r\n");       // a load that fails at once
    EXPECT_FALSE(form->BtnRobot->isEnabled());
    Load("half.obj", Records(0, 16, 0x2A5A) + ":02000000\r\n");   // words stored, then a fault
    EXPECT_FALSE(form->BtnRobot->isEnabled()) << "a write would refuse it too";
}

// Loading another object file or writing the chip with the window open starts it again.
TEST_F(RobotButtonTest, ANewImageOrAWriteStartsTheWindowAgain) {
    Load("prog.obj", Records(0, 40, 0x2A5A));
    form->BtnRobotClick();
    ASSERT_NE(form->RobotForm, nullptr);
    EXPECT_TRUE(Robot().isVisible());
    EXPECT_EQ(Robot().Status->text(), "「はじめる」を おすと うごきます");
    std::int64_t wall = 0;
    Robot().SetClock([&wall] { return wall; });
    Robot().StartClick();
    const auto frames = [&](int n) {
        for (int i = 0; i < n; ++i) {
            wall += kFrameUs;
            Robot().Frame();
        }
    };
    frames(10);
    EXPECT_GT(Robot().Run().Now(), 0u);

    Load("other.obj", Records(0, 30, 0x0000));
    EXPECT_EQ(Robot().Run().Now(), 0u);
    EXPECT_EQ(Robot().Status->text(), "あたらしい プログラムに なりました。はじめから うごかします");
    frames(10);
    EXPECT_TIME(Robot().Run().Now(), 10 * kFrameUs) << "still running";

    form->BtnWriteClick();
    EXPECT_EQ(Robot().Run().Now(), 0u);
    EXPECT_EQ(Robot().Status->text(), "ロボットに かきこみました。はじめから うごかします");

    Load("none.obj", ":00000001FF\r\n");
    EXPECT_FALSE(Robot().Run().HasProgram());
    EXPECT_EQ(Robot().Status->text(), "プログラムが ありません。「ほんやく」を してください");
    EXPECT_FALSE(Robot().BtnStart->isEnabled());
}

// The gear is built into the translation: the other gear chosen makes the image stale, said so,
// and the robot goes on with the gear box its program was made for; choosing it back is fresh.
TEST_F(RobotButtonTest, AnotherGearInTheMainWindowIsSaidToNeedATranslation) {
    Load("prog.obj", Records(0, 40, 0x2A5A));
    form->BtnRobotClick();
    EXPECT_EQ(Robot().Run().Gear(), 'L');
    EXPECT_EQ(Robot().Stale(), "");
    form->RadioGroup2->SetItemIndex(1);
    EXPECT_EQ(Robot().Run().Gear(), 'L');
    EXPECT_EQ(Robot().Stale(), "ギヤが こうそくギヤに かわりました");
    EXPECT_TRUE(Robot().Status->text().startsWith("ギヤが こうそくギヤに かわりました。")) << Robot().Status->text().toStdString();
    EXPECT_NE(Robot().Status->text().indexOf("「ほんやくして はじめから」"), -1);
    form->RadioGroup2->SetItemIndex(0);
    EXPECT_EQ(Robot().Stale(), "");
    EXPECT_EQ(Robot().Status->text(), "「はじめる」を おすと うごきます");
}

// The source changed after its translation: the window says so, and "ほんやくして はじめから"
// translates it through the main window and runs the new program; a source with mistakes is
// said to need mending.
TEST_F(AppTest, AStaleProgramIsSaidAndTranslatedAgain) {
    for (const char* name : {"ZOR10V3.AWK", "ZORLIB.MAK", "zor200.bsy"}) {
        QFile::remove(Path(name));
        ASSERT_TRUE(QFile::copy(QStringLiteral(ZORVIK_BIN_DIR "/") + name, Path(name))) << name;
    }
    Make("sim,clock=virtual");
    form->show();
    Form2 = new TForm2();
    WriteFile(Path("kame.z10"), zorvik::testing::ProgramFile("：はじめのだん\n\tぜんしん ３、３\n"));
    dialogs.openAnswers.push_back(Path("kame.z10"));
    form->OpenDialogClick();
    form->BtnWriteClick();
    form->BtnRobotClick();
    ASSERT_NE(form->RobotForm, nullptr) << form->Memo1->toPlainText().toStdString();
    TRobotForm& robot = *form->RobotForm;
    EXPECT_EQ(robot.windowTitle(), "うごかしてみる － kame");
    EXPECT_EQ(robot.Stale(), "");
    WriteFile(Path("kame.z10"), zorvik::testing::ProgramFile(kKame));
    robot.SetMainProgram(CurrentFile);
    EXPECT_EQ(robot.Stale(), "プログラムが かきかえられました");
    EXPECT_TRUE(robot.Status->text().startsWith("プログラムが かきかえられました。")) << robot.Status->text().toStdString();
    ASSERT_TRUE(robot.BtnTranslate->isEnabled());
    robot.BtnTranslate->click();
    EXPECT_EQ(robot.Stale(), "");
    EXPECT_TRUE(robot.Run().Running()) << "started again";
    EXPECT_EQ(robot.Program->blockCount(), 10);

    WriteFile(Path("kame.z10"), zorvik::testing::ProgramFile("：はじめのだん\n\tとびはねる\n"));
    robot.BtnTranslate->click();
    EXPECT_FALSE(robot.Run().HasProgram());
    EXPECT_EQ(robot.Status->text(), "プログラムに まちがいが あります。へんしゅうで なおしてください");
    delete Form2;
    Form2 = nullptr;
}

// The whole road with the shipped translator: each translation starts the open window again with
// the new program and its step names, and the robot runs exactly what the write puts on the chip.
TEST_F(AppTest, TranslatedProgramsRunAndTheWriteIsWhatTheRobotRan) {
    for (const char* name : {"ZOR10V3.AWK", "ZORLIB.MAK", "zor200.bsy"}) {
        QFile::remove(Path(name));
        ASSERT_TRUE(QFile::copy(QStringLiteral(ZORVIK_BIN_DIR "/") + name, Path(name))) << name;
    }
    zorvik::sim::Options o;
    o.virtualClock = true;
    o.followRealTime = false;
    std::string error;
    auto sim = zorvik::MakeSimPortIo(o, error);
    ASSERT_TRUE(sim) << error;
    zorvik::sim::Board& board = sim->Board();
    io = std::move(sim);
    MakeOver(*io);
    form->show();
    Form2 = new TForm2();

    const auto translate = [&](const std::string& program) {
        WriteFile(Path("kame.z10"), zorvik::testing::ProgramFile(program));
        dialogs.openAnswers.push_back(Path("kame.z10"));
        form->OpenDialogClick();
        form->BtnWriteClick();
        ASSERT_EQ(CurrentFile, Path("kame.OBJ")) << form->Memo1->toPlainText().toStdString();
    };
    translate("：はじめのだん\n\tぜんしん ３、３\n");
    form->BtnRobotClick();
    TRobotForm& robot = *form->RobotForm;
    EXPECT_EQ(robot.Program->blockCount(), 2) << "the source beside the object file";
    translate(kKame);
    EXPECT_EQ(robot.Status->text(), "あたらしい プログラムに なりました。はじめから うごかします");
    ASSERT_EQ(robot.Program->blockCount(), 10);
    EXPECT_EQ(robot.Program->document()->findBlockByNumber(7).text(), " 8  ：よけるのだん");

    form->BtnWriteClick();
    EXPECT_EQ(form->Memo2->text(), "書き込みました");
    EXPECT_EQ(robot.Status->text(), "ロボットに かきこみました。はじめから うごかします");
    const zorvik::robot::PicImage& ran = robot.Run().Image();
    for (std::uint32_t j = 0; j < 1024; ++j) ASSERT_EQ(ran.program[j], board.GetChip()->ProgramWord(j)) << j;
    EXPECT_EQ(ran.config, board.GetChip()->ConfigWord(7));
    delete Form2;
    Form2 = nullptr;
}

TEST(RobotStepNames, ComeFromTheSourceBesideTheObjectFile) {
    QTemporaryDir dir;
    QFile source(dir.path() + "/kame.z10");
    ASSERT_TRUE(source.open(QIODevice::WriteOnly));
    source.write(zorvik::testing::ProgramFile(kKame).c_str());
    source.close();
    const std::vector<std::string> want = {"はじめのだん", "まつのだん", "よけるのだん"};
    const auto names = [](const std::vector<zorvik::robot::SourceStep>& steps) {
        std::vector<std::string> out;
        for (const auto& s : steps) out.push_back(s.name);
        return out;
    };
    EXPECT_EQ(names(zorvik::app::StepsBeside(dir.path() + "/kame.OBJ")), want);
    EXPECT_EQ(names(zorvik::app::StepsBeside(dir.path() + "/KAME.obj")), want) << "any letter case";
    EXPECT_TRUE(zorvik::app::StepsBeside(dir.path() + "/neko.OBJ").empty());
}

}  // namespace
