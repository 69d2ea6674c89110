// Goals and the course editor in the robot window: a course made with the mouse and typed
// numbers, saved, read back by robotsim and by "ファイル…"; the goal drawn and its time said.
#include <QCheckBox>
#include <QComboBox>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPushButton>
#include <QSpinBox>
#include <QTemporaryDir>
#include <QTest>

#include <sys/wait.h>

#include <cstdio>
#include <regex>

#include "Fixture.h"
#include "app/CourseEditor.h"
#include "app/CourseView.h"
#include "app/RobotWindow.h"
#include "image/ProgramImage.h"
#include "platform/TextFile.h"
#include "robot/Picture.h"
#include "robot/Steps.h"
#include "tests/translator/TranslatorHarness.h"

namespace {

using zorvik::app::CourseTool;
using zorvik::app::ImageEvent;
using zorvik::app::TCourseEditor;
using zorvik::app::TRobotForm;
using zorvik::robot::Point;

constexpr const char* kForward = "：はじめのだん\n\tぜんしん ７、７\n";

zorvik::ProgramImage Forward() {
    zorvik::testing::ProgramDir dir;
    const std::string text = dir.Translate(kForward).ObjectText();
    zorvik::ProgramImage image;
    zorvik::ResetImage(image);
    EXPECT_TRUE(zorvik::ReadMainObjectText(text, image, nullptr));
    return image;
}

void Send(QWidget* view, QEvent::Type type, QPointF at) {
    QMouseEvent e(type, at, view->mapToGlobal(at), Qt::LeftButton,
                  type == QEvent::MouseButtonRelease ? Qt::NoButton : Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(view, &e);
}

class CourseEditorTest : public ::testing::Test {
protected:
    void SetUp() override {
        zorvik::SetDialogs(&dialogs);
        editor.resize(900, 620);
        editor.show();
    }
    void TearDown() override { zorvik::SetDialogs(nullptr); }

    void Drag(CourseTool tool, Point from, Point to) {
        editor.ToolButtons[static_cast<int>(tool)]->click();
        Send(editor.View, QEvent::MouseButtonPress, editor.View->ToWidget(from));
        Send(editor.View, QEvent::MouseMove, editor.View->ToWidget({(from.x + to.x) / 2, (from.y + to.y) / 2}));
        Send(editor.View, QEvent::MouseMove, editor.View->ToWidget(to));
        Send(editor.View, QEvent::MouseButtonRelease, editor.View->ToWidget(to));
    }
    QString Save(const QString& path) {
        dialogs.saveAnswers = {path};
        editor.BtnSave->click();
        return editor.Status->text();
    }

    ScriptedDialogs dialogs;
    TCourseEditor editor;
    QTemporaryDir dir;
};

// A teacher's course made by hand: a new floor, a wall across, a block, a box to push, the
// start typed in and turned by the mouse, the goal dragged to its size, one slip erased.
TEST_F(CourseEditorTest, ACourseDrawnAndTypedIsSavedAndRobotsimDrivesIt) {
    editor.NewClick();
    editor.WidthBox->setValue(2000);
    editor.HeightBox->setValue(1500);
    ASSERT_TRUE(editor.BorderBox->isChecked()) << "a new floor has walls around it";
    editor.TitleEdit->setText(QStringLiteral("ゴールを めざせ"));
    editor.TitleChange();
    Drag(CourseTool::Wall, {1000, 0}, {1000, 903});        // snapped to 900
    Drag(CourseTool::Block, {1500, 200}, {1700, 500});
    Drag(CourseTool::Obstacle, {1200, 1100}, {1350, 1250});
    Drag(CourseTool::Wall, {1200, 1200}, {1400, 1300});   // a slip, erased again
    editor.ToolButtons[static_cast<int>(CourseTool::Erase)]->click();
    Send(editor.View, QEvent::MouseButtonPress, editor.View->ToWidget({1300, 1252}));
    editor.StartX->setValue(500);
    editor.StartY->setValue(300);
    Drag(CourseTool::Start, {500, 300}, {500, 600});       // facing up
    Drag(CourseTool::Goal, {500, 1000}, {580, 1000});

    const zorvik::robot::Course& c = editor.GetCourse();
    EXPECT_EQ(c.walls.size(), 5u);
    EXPECT_EQ(c.start.headingDeg, 90);
    EXPECT_EQ(editor.StartHeading->value(), 90);
    ASSERT_TRUE(c.goal);
    EXPECT_EQ(c.goal->radius, 80);
    EXPECT_EQ(editor.GoalRadius->value(), 80);

    const QString path = dir.path() + "/hall.txt";
    EXPECT_NE(Save(path).indexOf(QStringLiteral("ほぞんしました")), -1) << editor.Status->text().toStdString();
    std::string text;
    ASSERT_TRUE(zorvik::ReadFileBytes(path.toStdString(), text));
    EXPECT_EQ(text,
              "# ゴールを めざせ\nsize 2000 1500\nborder\nwall 1000 0 1000 900\nblock 1500 200 200 300\n"
              "obstacle 1200 1100 150 150\nstart 500 300 90\ngoal 500 1000 80\n");

    // robotsim reads it: straight up into the goal, whose edge is 620 mm ahead.
    const std::string program = (dir.path() + "/go.z10").toStdString();
    ASSERT_TRUE(zorvik::WriteCp932TextFile(program, kForward));
    const std::string command = std::string("'") + ZORVIK_BIN_DIR + "/robotsim' --course '" + path.toStdString() +
                                "' --seconds 9 '" + program + "' 2>&1";
    std::FILE* pipe = popen(command.c_str(), "r");
    ASSERT_NE(pipe, nullptr);
    std::string out;
    char buffer[256];
    while (std::fgets(buffer, sizeof buffer, pipe)) out += buffer;
    EXPECT_EQ(WEXITSTATUS(pclose(pipe)), 0) << out;
    std::smatch m;
    ASSERT_TRUE(std::regex_search(out, m, std::regex(R"(x_mm=500 y_mm=1440 heading_deg=90 step=\S+ ended=0 goal_ms=(\d+)\n)")))
        << out;
    EXPECT_NEAR(std::stoi(m[1]), 1000 * 620 / 150 + 44, 8);
}

TEST_F(CourseEditorTest, AStartWhereTheRobotDoesNotFitIsRefused) {
    editor.NewClick();
    Drag(CourseTool::Block, {200, 200}, {400, 400});
    editor.StartX->setValue(330);   // 30 mm beside the block's edge
    editor.StartY->setValue(300);
    const QString path = dir.path() + "/cramped.txt";
    EXPECT_EQ(Save(path), QStringLiteral("スタートに ロボットが おけません。かべや ブロックから はなしてください"));
    EXPECT_FALSE(QFile::exists(path));
    EXPECT_EQ(dialogs.saveAnswers.size(), 1u) << "not even asked where";
    editor.StartX->setValue(470);
    EXPECT_NE(Save(path).indexOf(QStringLiteral("ほぞんしました")), -1);
    // Taking the walls away and shrinking the floor keep the course's own checks.
    editor.BorderBox->click();
    EXPECT_EQ(editor.GetCourse().walls.size(), 0u);
    Drag(CourseTool::Goal, {900, 900}, {950, 900});
    editor.WidthBox->setValue(400);
    EXPECT_EQ(editor.StartX->value(), 400) << "the start stays on the floor";
    EXPECT_EQ(editor.GetCourse().goal->center.x, 400) << "and so does the goal";
}

// The window opens the editor on its own course, reads the saved file back with "ファイル…"
// under its title, draws the goal as robotsim's pictures do and says when it is reached.
TEST(CourseGoal, TheWindowDrawsTheGoalAndSaysItsTime) {
    ScriptedDialogs dialogs;
    zorvik::SetDialogs(&dialogs);
    QTemporaryDir dir;
    std::int64_t wall = 0;
    TRobotForm form;
    form.SetClock([&wall] { return wall; });
    form.show();
    form.TakeImage(Forward(), 'L', zorvik::app::SourceText(kForward), ImageEvent::Opened);

    form.BtnCourseEditor->click();
    ASSERT_NE(form.CourseEditor, nullptr);
    EXPECT_TRUE(form.CourseEditor->isVisible());
    EXPECT_EQ(form.CourseEditor->GetCourse().width, form.Run().GetCourse().width);
    form.CourseEditor->TitleEdit->setText(QStringLiteral("ゴールまで"));
    form.CourseEditor->TitleChange();
    form.CourseEditor->GoalRadius->setValue(100);
    zorvik::robot::Course course = form.CourseEditor->GetCourse();
    course.goal = zorvik::robot::Goal{{900, 600}, 100};   // its edge 500 mm ahead of the start at 300,600
    form.CourseEditor->Edit(course);
    const QString path = dir.path() + "/goal.txt";
    dialogs.saveAnswers = {path};
    form.CourseEditor->BtnSave->click();
    dialogs.openAnswers = {path};
    form.CourseChange(form.CourseBox->count() - 1);
    EXPECT_EQ(form.CourseBox->currentText(), QStringLiteral("ゴールまで"));
    ASSERT_TRUE(form.Run().GetCourse().goal);

    // The course in the window and in robotsim's picture: the same colours at the same places.
    const zorvik::robot::Raster picture = zorvik::robot::RunPicture(form.Run().GetCourse(), {300, 600, 0},
                                                                     {300, 600, 0}, {});
    const QImage shown = form.View->grab().toImage();
    const double scale = (zorvik::robot::kPictureSide - 16.0) / 1800;
    for (const Point p : {Point{900, 600}, Point{150, 150}, Point{1550, 1050}, Point{1800, 600}}) {
        const QColor v = shown.pixelColor(form.View->ToWidget(p).toPoint());
        const zorvik::robot::Colour c = picture.At(static_cast<int>(8 + p.x * scale), static_cast<int>(8 + (1200 - p.y) * scale));
        EXPECT_NEAR(v.red(), c.r, 4) << p.x << "," << p.y;
        EXPECT_NEAR(v.green(), c.g, 4) << p.x << "," << p.y;
        EXPECT_NEAR(v.blue(), c.b, 4) << p.x << "," << p.y;
    }

    form.StartClick();
    for (int i = 0; i < 300 && !form.Run().Snapshot().goalUs; ++i) {
        wall += 16'000;
        form.Frame();
    }
    const auto goal = form.Run().Snapshot().goalUs;
    ASSERT_TRUE(goal);
    EXPECT_NEAR(static_cast<double>(*goal), 1e6 * 500 / 150 + 44'000, 8'000);
    EXPECT_EQ(form.Status->text(), QStringLiteral("ゴール！ ３．３ びょう"));
    form.RestartClick();
    EXPECT_FALSE(form.Run().Snapshot().goalUs) << "a new start has not reached it yet";
    zorvik::SetDialogs(nullptr);
}

}  // namespace
