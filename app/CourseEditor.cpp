#include "app/CourseEditor.h"

#include <algorithm>
#include <cmath>

#include <QButtonGroup>
#include <QCheckBox>
#include <QFile>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPainter>
#include <QPushButton>
#include <QSignalBlocker>
#include <QSpinBox>
#include <QVBoxLayout>

#include "app/CourseView.h"
#include "platform/WholeFile.h"
#include "platform/gui/Dialogs.h"
#include "platform/gui/FileErrors.h"
#include "platform/gui/Fonts.h"
#include "robot/Body.h"
#include "robot/Simulation.h"

namespace zorvik::app {

namespace {

constexpr double kGrid = 10;            // mm: what the mouse makes snaps to it
constexpr double kSmallest = 10;        // mm: a shorter wall or a thinner block is a slip
constexpr double kDefaultGoal = 100;    // mm, the radius of a goal put down with a click
constexpr int kLargestSide = 20'000;    // mm a teacher may type for the floor

const QString kToolNames[] = {QStringLiteral("かべ"),    QStringLiteral("ブロック"), QStringLiteral("うごく はこ"),
                              QStringLiteral("スタート"), QStringLiteral("ゴール"),   QStringLiteral("けす")};

// What each tool does, said when it is chosen.
const QString kToolHints[] = {
    QStringLiteral("ゆかの うえで ひっぱると かべが できます"),
    QStringLiteral("ひっぱった ながしかくが うごかない ブロックに なります"),
    QStringLiteral("ひっぱった ながしかくが ロボットで おせる はこに なります"),
    QStringLiteral("おした ところが スタート、ひっぱった ほうが ロボットの むきです"),
    QStringLiteral("おした ところが ゴールの まんなか、ひっぱると おおきさが かわります"),
    QStringLiteral("おした ところの ものを けします"),
};

double Snap(double v) { return std::round(v / kGrid) * kGrid; }

robot::Block BoxBetween(robot::Point a, robot::Point b) {
    return {{(a.x + b.x) / 2, (a.y + b.y) / 2}, std::fabs(a.x - b.x), std::fabs(a.y - b.y)};
}

bool Inside(const robot::Block& b, robot::Point p) {
    return std::fabs(p.x - b.center.x) <= b.width / 2 && std::fabs(p.y - b.center.y) <= b.height / 2;
}

QSpinBox* Millimetres(QWidget* parent, const char* name, int top) {
    auto* box = new QSpinBox(parent);
    box->setObjectName(QString::fromLatin1(name));
    box->setRange(0, top);
    box->setSingleStep(static_cast<int>(kGrid));
    return box;
}

robot::Course NewFloor() {
    robot::Course c;
    BuiltinCourse("box", c);
    c.name.clear();
    c.title = "あたらしい コース";
    return c;
}

}  // namespace

QString CourseFault(const robot::Course& course) {
    if (course.walls.size() + course.blocks.size() + course.obstacles.size() > robot::kMaxCourseItems)
        return QStringLiteral("かべや ブロックが おおすぎます（ぜんぶで %1 まで）").arg(robot::kMaxCourseItems);
    robot::Course back;
    std::string error;
    if (!robot::ParseCourse(robot::WriteCourse(course), back, error))
        return QStringLiteral("この コースは ほぞん できません（") + QString::fromStdString(error) + QStringLiteral("）");
    if (!robot::RobotFits(back, {back.start.x, back.start.y}))
        return QStringLiteral("スタートに ロボットが おけません。かべや ブロックから はなしてください");
    return {};
}

CourseEditView::CourseEditView(robot::Course& course, QWidget* parent) : QWidget(parent), course_(course) {
    setMinimumSize(480, 320);
}

QPointF CourseEditView::ToWidget(robot::Point p) const { return FloorToWidget(course_, size()).map(QPointF(p.x, p.y)); }

robot::Point CourseEditView::FloorAt(QPointF widget) const {
    const QPointF f = FloorToWidget(course_, size()).inverted().map(widget);
    return {std::clamp(Snap(f.x()), 0.0, course_.width), std::clamp(Snap(f.y()), 0.0, course_.height)};
}

void CourseEditView::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.fillRect(rect(), QColor(robot::kBackdropColour.r, robot::kBackdropColour.g, robot::kBackdropColour.b));
    const QTransform floor = FloorToWidget(course_, size());
    const double scale = floor.m11();
    const robot::CourseScene scene = robot::SceneOf(course_);
    p.setTransform(floor);
    PaintShapes(p, scene.ground, scale);
    PaintShapes(p, scene.solids, scale);

    // The start: the robot's disc and which way it faces.
    const robot::Pose& s = course_.start;
    const double a = s.headingDeg * robot::kPi / 180;
    QPen pen(QColor(robot::kNoseColour.r, robot::kNoseColour.g, robot::kNoseColour.b), 2);
    pen.setCosmetic(true);
    p.setPen(pen);
    p.setBrush(QColor(robot::kBodyColour.r, robot::kBodyColour.g, robot::kBodyColour.b, 0xB0));
    p.drawEllipse(QPointF(s.x, s.y), robot::kBodyRadius, robot::kBodyRadius);
    p.drawLine(QPointF(s.x, s.y), QPointF(s.x + robot::kBodyRadius * std::cos(a), s.y + robot::kBodyRadius * std::sin(a)));

    if (!from_ || tool_ == CourseTool::Start || tool_ == CourseTool::Erase) return;
    pen.setStyle(Qt::DashLine);
    p.setPen(pen);
    p.setBrush(Qt::NoBrush);
    const robot::Point f = *from_;
    if (tool_ == CourseTool::Wall) p.drawLine(QPointF(f.x, f.y), QPointF(to_.x, to_.y));
    if (tool_ == CourseTool::Block || tool_ == CourseTool::Obstacle) p.drawRect(QRectF(QPointF(f.x, f.y), QPointF(to_.x, to_.y)));
    if (tool_ == CourseTool::Goal) {
        const double r = std::hypot(to_.x - f.x, to_.y - f.y);
        p.drawEllipse(QPointF(f.x, f.y), r, r);
    }
}

void CourseEditView::mousePressEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton) return;
    if (tool_ == CourseTool::Erase) {   // what lies under the pointer itself, not its grid point
        const QPointF f = FloorToWidget(course_, size()).inverted().map(event->position());
        Erase({f.x(), f.y()});
        return;
    }
    from_ = to_ = FloorAt(event->position());
    if (tool_ == CourseTool::Start) {
        course_.start.x = from_->x;
        course_.start.y = from_->y;
        emit Changed();
    }
    update();
}

void CourseEditView::mouseMoveEvent(QMouseEvent* event) {
    if (!from_) return;
    to_ = FloorAt(event->position());
    // The start faces where it is dragged to.
    if (tool_ == CourseTool::Start && std::hypot(to_.x - from_->x, to_.y - from_->y) >= kSmallest) {
        course_.start.headingDeg = std::fmod(std::atan2(to_.y - from_->y, to_.x - from_->x) * 180 / robot::kPi + 360, 360);
        emit Changed();
    }
    update();
}

void CourseEditView::mouseReleaseEvent(QMouseEvent* event) {
    if (!from_ || event->button() != Qt::LeftButton) return;
    to_ = FloorAt(event->position());
    Commit();
    from_.reset();
    update();
}

void CourseEditView::Commit() {
    const robot::Point a = *from_, b = to_;
    const robot::Block box = BoxBetween(a, b);
    const bool boxed = box.width >= kSmallest && box.height >= kSmallest;
    switch (tool_) {
        case CourseTool::Wall:
            if (std::hypot(b.x - a.x, b.y - a.y) < kSmallest) return;
            course_.walls.push_back({a, b});
            break;
        case CourseTool::Block:
        case CourseTool::Obstacle:
            if (!boxed) return;
            (tool_ == CourseTool::Block ? course_.blocks : course_.obstacles).push_back(box);
            break;
        case CourseTool::Goal: {
            const double r = std::hypot(b.x - a.x, b.y - a.y);
            course_.goal = robot::Goal{a, r >= kSmallest ? r : course_.goal ? course_.goal->radius : kDefaultGoal};
            break;
        }
        case CourseTool::Start:
        case CourseTool::Erase: return;
    }
    emit Changed();
}

// The topmost thing under the pointer: the goal, a box, a block, else the nearest wall near it.
void CourseEditView::Erase(robot::Point at) {
    const double near = std::max(15.0, 8 / FloorToWidget(course_, size()).m11());
    const auto hit = [at](const robot::Block& b) { return Inside(b, at); };
    if (course_.goal && course_.goal->Holds(at)) {
        course_.goal.reset();
    } else if (auto o = std::find_if(course_.obstacles.rbegin(), course_.obstacles.rend(), hit); o != course_.obstacles.rend()) {
        course_.obstacles.erase(std::next(o).base());
    } else if (auto k = std::find_if(course_.blocks.rbegin(), course_.blocks.rend(), hit); k != course_.blocks.rend()) {
        course_.blocks.erase(std::next(k).base());
    } else {
        auto w = std::min_element(course_.walls.begin(), course_.walls.end(), [at](const auto& l, const auto& r) {
            return robot::DistanceToSegment(at, l) < robot::DistanceToSegment(at, r);
        });
        if (w == course_.walls.end() || robot::DistanceToSegment(at, *w) > near) return;
        course_.walls.erase(w);
    }
    emit Changed();
}

TCourseEditor::TCourseEditor(QWidget* parent) : QWidget(parent, Qt::Window), course_(NewFloor()) {
    Build();
    ShowCourse();
}

void TCourseEditor::Build() {
    setObjectName(QStringLiteral("CourseEditor"));
    setWindowTitle(QStringLiteral("コースを つくる"));
    QFont font(QString::fromUtf8(kProportionalGothic));
    font.setPixelSize(16);
    setFont(font);
    resize(900, 620);

    auto* tools = new QHBoxLayout;
    auto* group = new QButtonGroup(this);
    for (int i = 0; i < 6; ++i) {
        QPushButton* b = new QPushButton(kToolNames[i], this);
        b->setObjectName(QStringLiteral("Tool%1").arg(i));
        b->setCheckable(true);
        group->addButton(b, i);
        tools->addWidget(b);
        ToolButtons[i] = b;
        connect(b, &QPushButton::clicked, this, [this, i] { ToolClick(i); });
    }
    ToolButtons[0]->setChecked(true);

    View = new CourseEditView(course_, this);
    View->setObjectName(QStringLiteral("View"));
    connect(View, &CourseEditView::Changed, this, &TCourseEditor::ViewChanged);

    auto* fields = new QGridLayout;
    const auto row = [this, fields](const QString& caption, QWidget* a, QWidget* b = nullptr, QWidget* c = nullptr) {
        const int r = fields->rowCount();
        fields->addWidget(new QLabel(caption, this), r, 0);
        int column = 1;
        for (QWidget* w : {a, b, c})
            if (w) fields->addWidget(w, r, column++);
    };
    TitleEdit = new QLineEdit(this);
    TitleEdit->setObjectName(QStringLiteral("TitleEdit"));
    connect(TitleEdit, &QLineEdit::textEdited, this, &TCourseEditor::TitleChange);
    fields->addWidget(new QLabel(QStringLiteral("なまえ"), this), 0, 0);
    fields->addWidget(TitleEdit, 0, 1, 1, 3);
    WidthBox = Millimetres(this, "WidthBox", kLargestSide);
    HeightBox = Millimetres(this, "HeightBox", kLargestSide);
    WidthBox->setMinimum(200);
    HeightBox->setMinimum(200);
    row(QStringLiteral("ゆか（よこ・たて ミリ）"), WidthBox, HeightBox);
    for (QSpinBox* b : {WidthBox, HeightBox}) connect(b, &QSpinBox::valueChanged, this, &TCourseEditor::SizeChange);
    BorderBox = new QCheckBox(QStringLiteral("まわりに かべ"), this);
    BorderBox->setObjectName(QStringLiteral("BorderBox"));
    connect(BorderBox, &QCheckBox::clicked, this, &TCourseEditor::BorderClick);
    row(QString(), BorderBox);
    StartX = Millimetres(this, "StartX", kLargestSide);
    StartY = Millimetres(this, "StartY", kLargestSide);
    StartHeading = Millimetres(this, "StartHeading", 359);
    StartHeading->setSingleStep(15);
    StartHeading->setWrapping(true);
    row(QStringLiteral("スタート（x・y・むき）"), StartX, StartY, StartHeading);
    for (QSpinBox* b : {StartX, StartY, StartHeading})
        connect(b, &QSpinBox::valueChanged, this, &TCourseEditor::StartChange);
    GoalRadius = Millimetres(this, "GoalRadius", kLargestSide / 2);
    GoalRadius->setMinimum(static_cast<int>(kSmallest));
    connect(GoalRadius, &QSpinBox::valueChanged, this, &TCourseEditor::GoalRadiusChange);
    row(QStringLiteral("ゴールの おおきさ（ミリ）"), GoalRadius);

    BtnNew = new QPushButton(QStringLiteral("あたらしく"), this);
    BtnNew->setObjectName(QStringLiteral("BtnNew"));
    BtnSave = new QPushButton(QStringLiteral("ほぞん"), this);
    BtnSave->setObjectName(QStringLiteral("BtnSave"));
    connect(BtnNew, &QPushButton::clicked, this, &TCourseEditor::NewClick);
    connect(BtnSave, &QPushButton::clicked, this, &TCourseEditor::SaveClick);
    auto* buttons = new QHBoxLayout;
    buttons->addWidget(BtnNew);
    buttons->addWidget(BtnSave);
    Status = new QLabel(this);
    Status->setObjectName(QStringLiteral("Status"));
    Status->setWordWrap(true);

    auto* side = new QVBoxLayout;
    side->addLayout(fields);
    side->addLayout(buttons);
    side->addWidget(Status);
    side->addStretch();
    auto* body = new QHBoxLayout;
    body->addWidget(View, 1);
    body->addLayout(side);
    auto* all = new QVBoxLayout(this);
    all->addLayout(tools);
    all->addLayout(body, 1);
}

void TCourseEditor::Edit(const robot::Course& course) {
    course_ = course;
    Status->clear();
    ShowCourse();
}

void TCourseEditor::ShowCourse() {
    const QSignalBlocker b1(WidthBox), b2(HeightBox), b3(StartX), b4(StartY), b5(StartHeading), b6(GoalRadius);
    TitleEdit->setText(QString::fromStdString(course_.title));
    WidthBox->setValue(static_cast<int>(std::lround(course_.width)));
    HeightBox->setValue(static_cast<int>(std::lround(course_.height)));
    BorderBox->setChecked(robot::FindBorder(course_) != std::string::npos);
    StartX->setMaximum(WidthBox->value());
    StartY->setMaximum(HeightBox->value());
    StartX->setValue(static_cast<int>(std::lround(course_.start.x)));
    StartY->setValue(static_cast<int>(std::lround(course_.start.y)));
    StartHeading->setValue(static_cast<int>(std::lround(std::fmod(course_.start.headingDeg + 360, 360))) % 360);
    GoalRadius->setEnabled(course_.goal.has_value());
    if (course_.goal) GoalRadius->setValue(static_cast<int>(std::lround(course_.goal->radius)));
    View->update();
}

void TCourseEditor::ViewChanged() {
    Status->clear();
    ShowCourse();
}

void TCourseEditor::ToolClick(int tool) {
    if (tool < 0 || tool > 5) return;
    ToolButtons[tool]->setChecked(true);
    View->SetTool(static_cast<CourseTool>(tool));
    Status->setText(kToolHints[tool]);
}

void TCourseEditor::SizeChange() {
    // The border follows the floor's edges.
    const std::size_t border = robot::FindBorder(course_);
    course_.width = WidthBox->value();
    course_.height = HeightBox->value();
    // The start and the goal stay on the floor, as the course reader wants them.
    const auto onFloor = [this](robot::Point& p) {
        p = {std::min(p.x, course_.width), std::min(p.y, course_.height)};
    };
    robot::Point start{course_.start.x, course_.start.y};
    onFloor(start);
    course_.start.x = start.x;
    course_.start.y = start.y;
    if (course_.goal) onFloor(course_.goal->center);
    if (border != std::string::npos) {
        const std::vector<robot::Segment> walls = robot::BorderWalls(course_.width, course_.height);
        std::copy(walls.begin(), walls.end(), course_.walls.begin() + static_cast<std::ptrdiff_t>(border));
    }
    ShowCourse();
}

void TCourseEditor::BorderClick() {
    const std::size_t border = robot::FindBorder(course_);
    const auto at = course_.walls.begin() + static_cast<std::ptrdiff_t>(border == std::string::npos ? 0 : border);
    if (border != std::string::npos) {
        course_.walls.erase(at, at + 4);
    } else {
        const std::vector<robot::Segment> walls = robot::BorderWalls(course_.width, course_.height);
        course_.walls.insert(at, walls.begin(), walls.end());
    }
    ShowCourse();
}

void TCourseEditor::StartChange() {
    course_.start = {static_cast<double>(StartX->value()), static_cast<double>(StartY->value()),
                     static_cast<double>(StartHeading->value())};
    View->update();
}

void TCourseEditor::GoalRadiusChange() {
    if (course_.goal) course_.goal->radius = GoalRadius->value();
    View->update();
}

void TCourseEditor::TitleChange() { course_.title = TitleEdit->text().simplified().toStdString(); }

void TCourseEditor::NewClick() { Edit(NewFloor()); }

void TCourseEditor::SaveClick() {
    const QString fault = CourseFault(course_);
    if (!fault.isEmpty()) {
        Status->setText(fault);
        return;
    }
    const QString path = CurrentDialogs().SaveFile(this, QStringLiteral("*.txt"), QStringLiteral("コース (*.txt *.TXT)"));
    if (path.isEmpty()) return;
    int error = 0;
    if (!WriteWholeFile(QFile::encodeName(path).toStdString(), robot::WriteCourse(course_), &error)) {
        Status->setText(WriteFailedText(path, error));
        return;
    }
    Status->setText(QStringLiteral("「") + path.mid(path.lastIndexOf(QLatin1Char('/')) + 1) +
                    QStringLiteral("」に ほぞんしました。ロボットの まどの 「ファイル…」で よみこめます"));
}

}  // namespace zorvik::app
