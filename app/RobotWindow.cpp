#include "app/RobotWindow.h"

#include <algorithm>
#include <cmath>
#include <memory>

#include <QButtonGroup>
#include <QComboBox>
#include <QElapsedTimer>
#include <QFile>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>

#include "app/CourseEditor.h"
#include "app/CourseView.h"
#include "image/ProgramImage.h"
#include "platform/TextFile.h"
#include "platform/gui/Dialogs.h"
#include "platform/gui/Fonts.h"
#include "robot/Steps.h"

namespace zorvik::app {

namespace {

constexpr int kWidth = 940;
constexpr int kHeight = 612;
constexpr int kFrameMs = 16;   // a little above 60 frames a second

// The built-in courses, as the children see them.
QString CourseTitle(std::string_view name) {
    if (name == "box") return QStringLiteral("かべの はこ");
    if (name == "open") return QStringLiteral("ひろい ゆか");
    if (name == "corridor") return QStringLiteral("まがる ろうか");
    if (name == "room") return QStringLiteral("へや");
    return QString::fromUtf8(name.data(), static_cast<int>(name.size()));
}

const QString kFileItem = QStringLiteral("ファイル…");
const QString kNoStep = QStringLiteral("－");

QFont Font(int pixels, bool bold = false) {
    QFont f(QString::fromUtf8(kProportionalGothic));
    f.setPixelSize(pixels);
    f.setBold(bold);
    return f;
}

template <typename T>
T* Make(QWidget* parent, const char* name, const QRect& place) {
    auto* w = new T(parent);
    w->setObjectName(QString::fromLatin1(name));
    w->setGeometry(place);
    return w;
}

QPushButton* MakeButton(QWidget* parent, const QString& name, const QString& text, const QRect& place,
                        int pixels = 18) {
    auto* b = new QPushButton(text, parent);
    b->setObjectName(name);
    b->setGeometry(place);
    b->setFont(Font(pixels, true));
    return b;
}

QLabel* Caption(QWidget* parent, const QString& text, const QRect& place) {
    auto* l = new QLabel(text, parent);
    l->setGeometry(place);
    l->setFont(Font(14));
    return l;
}

// Digits as the children write them in their programs.
QString Wide(const QString& text) {
    QString out;
    for (QChar c : text)
        out += c.isDigit() ? QChar(0xFF10 + c.digitValue()) : (c == QLatin1Char('.') ? QChar(0xFF0E) : c);
    return out;
}

std::string ReadSource(const QString& path) {
    std::string text;
    if (!ReadCp932TextFile(QFile::encodeName(path).toStdString(), text)) return {};
    return text;
}

}  // namespace

std::vector<robot::SourceStep> StepsBeside(const QString& objectFile) {
    const int dot = objectFile.lastIndexOf(QLatin1Char('.'));
    const QString stem = dot > objectFile.lastIndexOf(QLatin1Char('/')) ? objectFile.left(dot) : objectFile;
    for (const char* ext : {".z10", ".mak"}) {
        const std::string text = ReadSource(stem + QLatin1String(ext));
        if (!text.empty()) return robot::StepsOfSource(text);
    }
    return {};
}

TRobotForm::TRobotForm(QWidget* parent) : QWidget(parent, Qt::Window) {
    clock_ = [timer = std::make_shared<QElapsedTimer>()] {
        if (!timer->isValid()) timer->start();
        return static_cast<std::int64_t>(timer->nsecsElapsed() / 1000);
    };
    Build();
    frames_.setTimerType(Qt::PreciseTimer);
    frames_.setInterval(kFrameMs);
    connect(&frames_, &QTimer::timeout, this, &TRobotForm::Frame);
    ShowState();
}

TRobotForm::~TRobotForm() = default;

void TRobotForm::Build() {
    setObjectName(QStringLiteral("RobotForm"));
    setWindowTitle(QStringLiteral("うごかしてみる"));
    setFixedSize(kWidth, kHeight);
    setFont(Font(14));
    setFocusPolicy(Qt::StrongFocus);

    View = new CourseView(run_, this);
    View->setObjectName(QStringLiteral("View"));
    View->setGeometry(10, 10, 600, 450);
    connect(View, &CourseView::Dragged, this, [this] { ShowState(); });

    BtnStart = MakeButton(this, QStringLiteral("BtnStart"), QStringLiteral("はじめる"), QRect(10, 470, 120, 56));
    BtnPause = MakeButton(this, QStringLiteral("BtnPause"), QStringLiteral("やすむ"), QRect(136, 470, 120, 56));
    BtnRestart =
        MakeButton(this, QStringLiteral("BtnRestart"), QStringLiteral("はじめから"), QRect(262, 470, 120, 56));
    connect(BtnStart, &QPushButton::clicked, this, &TRobotForm::StartClick);
    connect(BtnPause, &QPushButton::clicked, this, &TRobotForm::PauseClick);
    connect(BtnRestart, &QPushButton::clicked, this, &TRobotForm::RestartClick);

    Caption(this, QStringLiteral("はやさ"), QRect(392, 468, 218, 18));
    speedGroup_ = new QButtonGroup(this);
    for (int i = 0; i < 4; ++i) {
        QPushButton* b = MakeButton(this, QStringLiteral("Speed%1").arg(robot::kSpeeds[i]),
                                    Wide(QString::number(robot::kSpeeds[i])) + QStringLiteral("ばい"),
                                    QRect(392 + i * 55, 488, 52, 38), 14);
        b->setCheckable(true);
        speedGroup_->addButton(b, i);
        SpeedButtons[i] = b;
        connect(b, &QPushButton::clicked, this, [this, i] { SpeedClick(i); });
    }
    SpeedButtons[0]->setChecked(true);

    Caption(this, QStringLiteral("コース"), QRect(10, 542, 52, 24));
    CourseBox = Make<QComboBox>(this, "CourseBox", QRect(64, 534, 200, 38));
    CourseBox->setFont(Font(16));
    for (std::string_view name : robot::BuiltinCourseNames()) {
        robot::Course c;
        robot::BuiltinCourse(name, c);
        courses_.push_back(std::move(c));
        CourseBox->addItem(CourseTitle(name));
    }
    CourseBox->addItem(kFileItem);
    connect(CourseBox, &QComboBox::activated, this, &TRobotForm::CourseChange);

    BtnHand = MakeButton(this, QStringLiteral("BtnHand"), QStringLiteral("てを だす"), QRect(274, 534, 120, 38), 16);
    BtnHand->setCheckable(true);
    connect(BtnHand, &QPushButton::clicked, this, &TRobotForm::HandClick);
    BtnCourseEditor = MakeButton(this, QStringLiteral("BtnCourseEditor"), QStringLiteral("コースを つくる"),
                                 QRect(404, 534, 206, 38), 16);
    connect(BtnCourseEditor, &QPushButton::clicked, this, &TRobotForm::CourseEditorClick);

    Status = Make<QLineEdit>(this, "Status", QRect(10, 580, 600, 26));
    Status->setReadOnly(true);
    Status->setFocusPolicy(Qt::NoFocus);
    Status->setAlignment(Qt::AlignCenter);
    Status->setFont(Font(14));

    // The right-hand side: where the program is, its time, the remote control, the connector.
    StepName = Make<QLabel>(this, "StepName", QRect(622, 10, 308, 54));
    StepName->setFont(Font(30, true));
    StepName->setAlignment(Qt::AlignCenter);
    StepName->setFrameStyle(QFrame::Panel | QFrame::Sunken);
    StepName->setAutoFillBackground(true);
    {
        QPalette p = StepName->palette();
        p.setColor(QPalette::Window, Qt::white);
        StepName->setPalette(p);
    }
    StepList = Make<QListWidget>(this, "StepList", QRect(622, 68, 308, 176));
    StepList->setFont(Font(16));
    StepList->setFocusPolicy(Qt::NoFocus);
    StepList->setSelectionMode(QAbstractItemView::SingleSelection);
    StepList->setAttribute(Qt::WA_TransparentForMouseEvents);   // it shows; the program chooses

    TimeLabel = Make<QLabel>(this, "TimeLabel", QRect(622, 250, 308, 32));
    TimeLabel->setFont(Font(20, true));
    TimeLabel->setAlignment(Qt::AlignCenter);

    Caption(this, QStringLiteral("リモコン（すうじの キーでも）"), QRect(622, 290, 308, 18));
    for (int i = 0; i < 10; ++i) {
        const int key = (i + 1) % 10;   // 1 2 3 4 5 / 6 7 8 9 0, as on the remote control
        QPushButton* b = MakeButton(this, QStringLiteral("Key%1").arg(key), Wide(QString::number(key)),
                                    QRect(622 + (i % 5) * 62, 310 + (i / 5) * 54, 58, 50), 22);
        b->setFocusPolicy(Qt::NoFocus);
        b->setAutoRepeat(false);
        KeyButtons[key] = b;
        connect(b, &QPushButton::pressed, this, [this, key] { KeyDown(key); });
        connect(b, &QPushButton::released, this, &TRobotForm::KeyUp);
    }

    Caption(this, QStringLiteral("コネクタの ピン（おすと １）"), QRect(622, 422, 308, 18));
    for (int i = 0; i < 4; ++i) {
        const int pin = 5 - i;
        QPushButton* b = MakeButton(this, QStringLiteral("Pin%1").arg(pin),
                                    QStringLiteral("ピン") + Wide(QString::number(pin)),
                                    QRect(622 + i * 78, 442, 74, 48), 16);
        b->setCheckable(true);
        PinSwitches[i] = b;
        connect(b, &QPushButton::clicked, this, &TRobotForm::PinClick);
    }
    Caption(this, QStringLiteral("ランプ"), QRect(622, 498, 308, 18));
    Lamps = Make<LampRow>(this, "Lamps", QRect(622, 516, 308, 40));

    QWidget* order[] = {BtnStart, BtnPause, BtnRestart, SpeedButtons[0], SpeedButtons[1], SpeedButtons[2],
                        SpeedButtons[3], CourseBox, BtnHand, PinSwitches[0], PinSwitches[1], PinSwitches[2],
                        PinSwitches[3]};
    for (std::size_t i = 0; i + 1 < std::size(order); ++i) setTabOrder(order[i], order[i + 1]);
    // The digits are the remote control's wherever the focus is.
    for (QWidget* w : findChildren<QWidget*>()) w->installEventFilter(this);
}

void TRobotForm::SetClock(std::function<std::int64_t()> clock) {
    clock_ = std::move(clock);
    lastFrame_ = clock_();
}

std::uint64_t TRobotForm::FramesDrawn() const { return View->FramesDrawn(); }

void TRobotForm::SetStatus(const QString& text) { Status->setText(text); }

void TRobotForm::TakeImage(const zorvik::ProgramImage& image, char gear, std::vector<robot::SourceStep> source,
                           ImageEvent why) {
    if (!robot::ImageHoldsProgram(image)) {
        DropImage();
        return;
    }
    run_.Load(robot::ChipImage(image), gear, std::move(source));
    switch (why) {
        case ImageEvent::Opened: SetStatus(QStringLiteral("「はじめる」を おすと うごきます")); break;
        case ImageEvent::Translated:
            SetStatus(QStringLiteral("あたらしい プログラムに なりました。はじめから うごかします"));
            break;
        case ImageEvent::Written:
            SetStatus(QStringLiteral("ロボットに かきこみました。はじめから うごかします"));
            break;
    }
    View->Forget();
    FillSteps();
    ShowState();
    UpdateTimer();
}

void TRobotForm::DropImage() {
    run_.Clear();
    SetStatus(QStringLiteral("プログラムが ありません。「ほんやく」を してください"));
    View->Forget();
    FillSteps();
    ShowState();
    UpdateTimer();
}

void TRobotForm::SetGear(char gear) {
    if (gear == run_.Gear()) return;
    run_.SetGear(gear);
    if (run_.HasProgram()) {
        SetStatus(gear == 'H' ? QStringLiteral("こうそくギヤで はじめから うごかします")
                              : QStringLiteral("ていそくギヤで はじめから うごかします"));
    }
    ShowState();
}

void TRobotForm::Suspend(bool suspended) {
    suspended_ = suspended;
    UpdateTimer();
}

void TRobotForm::UpdateTimer() {
    const bool tick = isVisible() && !suspended_ && run_.Running();
    if (tick && !frames_.isActive()) {
        lastFrame_ = clock_();   // what passed while no slice ran is not the robot's time
        frames_.start();
    } else if (!tick && frames_.isActive()) {
        frames_.stop();
    }
}

void TRobotForm::Frame() {
    const std::int64_t now = clock_();
    const std::int64_t wall = now - lastFrame_;
    lastFrame_ = now;
    if (!suspended_ && wall > 0) run_.Tick(static_cast<std::uint64_t>(wall));
    ShowState();
    View->update();
}

void TRobotForm::FillSteps() {
    StepList->clear();
    if (run_.HasProgram())
        for (const robot::StepInfo& step : run_.Steps()) StepList->addItem(QString::fromStdString(step.name));
    shownStep_ = -2;
}

void TRobotForm::ShowState() {
    if (!run_.HasProgram()) {
        StepName->setText(kNoStep);
        TimeLabel->setText(QString());
        Lamps->SetPins(0, 0);
        for (QPushButton* b : {BtnStart, BtnPause, BtnRestart}) b->setEnabled(false);
        View->update();
        return;
    }
    for (QPushButton* b : {BtnStart, BtnRestart}) b->setEnabled(true);
    BtnStart->setEnabled(!run_.Running());
    BtnPause->setEnabled(run_.Running());
    const robot::SimulationSnapshot s = run_.Snapshot();
    if (s.stepIndex != shownStep_) {
        shownStep_ = s.stepIndex;
        StepName->setText(s.stepIndex >= 0 ? QString::fromUtf8(s.stepName.data(), static_cast<int>(s.stepName.size()))
                                           : kNoStep);
        if (s.stepIndex >= 0 && s.stepIndex < StepList->count()) {
            StepList->setCurrentRow(s.stepIndex);
            StepList->scrollToItem(StepList->currentItem());
        } else {
            StepList->clearSelection();
        }
    }
    const std::uint64_t tenths = s.timeUs / 100'000;
    TimeLabel->setText(QStringLiteral("じかん　") + Wide(QStringLiteral("%1.%2").arg(tenths / 10).arg(tenths % 10)) +
                       QStringLiteral(" びょう"));
    Lamps->SetPins(s.connectorLevels, s.connectorOutputs);
    if (s.goalUs && !goalShown_) {
        const std::uint64_t goal = *s.goalUs / 100'000;
        SetStatus(QStringLiteral("ゴール！ ") + Wide(QStringLiteral("%1.%2").arg(goal / 10).arg(goal % 10)) +
                  QStringLiteral(" びょう"));
    }
    goalShown_ = s.goalUs.has_value();
}

void TRobotForm::StartClick() {
    if (!run_.HasProgram()) return;
    run_.Start();
    SetStatus(QStringLiteral("うごいています"));
    ShowState();
    UpdateTimer();
}

void TRobotForm::PauseClick() {
    if (!run_.HasProgram()) return;
    // The slice up to this moment is the robot's; then the clock stands.
    if (frames_.isActive()) Frame();
    run_.Pause();
    SetStatus(QStringLiteral("やすんでいます。「はじめる」で つづきから"));
    ShowState();
    UpdateTimer();
}

void TRobotForm::RestartClick() {
    if (!run_.HasProgram()) return;
    run_.Restart();
    View->Forget();
    SetStatus(QStringLiteral("はじめから うごかします"));
    ShowState();
    UpdateTimer();
}

void TRobotForm::SpeedClick(int index) {
    if (index < 0 || index >= 4) return;
    // The time so far at the old speed, the rest at the new one.
    if (frames_.isActive()) Frame();
    run_.SetSpeed(robot::kSpeeds[index]);
    SpeedButtons[index]->setChecked(true);
}

void TRobotForm::CourseChange(int index) {
    if (index < 0 || index >= CourseBox->count()) return;
    if (CourseBox->itemText(index) == kFileItem) {
        const QString path = CurrentDialogs().OpenFile(this, QStringLiteral("*.txt"),
                                                       QStringLiteral("コース (*.txt *.TXT);;すべて (*)"));
        std::string text, error;
        robot::Course course;
        if (path.isEmpty()) {
            CourseBox->setCurrentIndex(courseIndex_);
            return;
        }
        if (!ReadFileBytes(QFile::encodeName(path).toStdString(), text) || !robot::ParseCourse(text, course, error)) {
            CourseBox->setCurrentIndex(courseIndex_);
            SetStatus(QStringLiteral("コースの ファイルが よめません: ") +
                      (error.empty() ? path : QString::fromStdString(error)));
            return;
        }
        const QString title = course.title.empty() ? path.mid(path.lastIndexOf(QLatin1Char('/')) + 1)
                                                   : QString::fromStdString(course.title);
        course.name = title.toStdString();
        index = CourseBox->count() - 1;
        CourseBox->insertItem(index, title);
        courses_.push_back(std::move(course));
        CourseBox->setCurrentIndex(index);
    }
    courseIndex_ = index;
    run_.SetCourse(courses_[static_cast<std::size_t>(index)]);
    BtnHand->setChecked(false);
    View->Forget();
    SetStatus(QStringLiteral("コースを かえました。はじめから うごかします"));
    ShowState();
}

void TRobotForm::HandClick() {
    if (!BtnHand->isChecked() || !run_.HasProgram()) {
        run_.SetHand(std::nullopt);
        BtnHand->setChecked(false);
    } else {
        // Right in front of the robot's nose, where both receivers look.
        const robot::Pose pose = run_.Snapshot().pose;
        const double a = pose.headingDeg * robot::kPi / 180;
        const double d = robot::kBodyRadius + 60 + robot::kHandSize / 2;
        const robot::Course& c = run_.GetCourse();
        // Not where it would overlap the robot or a wall.
        if (!run_.SetHand(robot::Point{std::clamp(pose.x + d * std::cos(a), 0.0, c.width),
                                       std::clamp(pose.y + d * std::sin(a), 0.0, c.height)}))
            BtnHand->setChecked(false);
    }
    View->update();
}

void TRobotForm::CourseEditorClick() {
    if (!CourseEditor) CourseEditor = new TCourseEditor(this);
    CourseEditor->Edit(run_.GetCourse());
    CourseEditor->show();
    CourseEditor->raise();
}

void TRobotForm::KeyDown(int key) {
    run_.PressKey(key);
    for (int k = 0; k < 10; ++k) KeyButtons[k]->setDown(k == key);
}

void TRobotForm::KeyUp() {
    run_.ReleaseKey();
    for (QPushButton* b : KeyButtons) b->setDown(false);
}

void TRobotForm::PinClick() {
    std::uint8_t bits = 0;
    for (int i = 0; i < 4; ++i)
        if (PinSwitches[i]->isChecked()) bits |= static_cast<std::uint8_t>(1 << (3 - i));
    run_.SetSwitches(bits);
}

bool TRobotForm::DigitKey(QKeyEvent* event, bool down) {
    const int key = event->key();
    if (key < Qt::Key_0 || key > Qt::Key_9 || (event->modifiers() & ~Qt::KeypadModifier)) return false;
    if (!event->isAutoRepeat()) {
        if (down) {
            KeyDown(key - Qt::Key_0);
        } else {
            KeyUp();
        }
    }
    return true;
}

void TRobotForm::keyPressEvent(QKeyEvent* event) {
    if (!DigitKey(event, true)) QWidget::keyPressEvent(event);
}

void TRobotForm::keyReleaseEvent(QKeyEvent* event) {
    if (!DigitKey(event, false)) QWidget::keyReleaseEvent(event);
}

bool TRobotForm::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() == QEvent::KeyPress || event->type() == QEvent::KeyRelease) {
        if (DigitKey(static_cast<QKeyEvent*>(event), event->type() == QEvent::KeyPress)) return true;
    }
    return QWidget::eventFilter(watched, event);
}

void TRobotForm::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    UpdateTimer();
}

void TRobotForm::hideEvent(QHideEvent* event) {
    QWidget::hideEvent(event);
    UpdateTimer();
}

}  // namespace zorvik::app
