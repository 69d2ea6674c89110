#include "app/RobotWindow.h"

#include <algorithm>
#include <cmath>
#include <memory>
#include <regex>

#include <QBoxLayout>
#include <QButtonGroup>
#include <QComboBox>
#include <QElapsedTimer>
#include <QFile>
#include <QFontMetrics>
#include <QFileInfo>
#include <QGridLayout>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScreen>
#include <QTextBlock>

#include "app/CourseEditor.h"
#include "app/CourseView.h"
#include "image/ProgramImage.h"
#include "platform/FileLookup.h"
#include "platform/TextFile.h"
#include "platform/gui/Dialogs.h"
#include "platform/gui/Fonts.h"
#include "platform/gui/FormWidgets.h"
#include "robot/Steps.h"

namespace zorvik::app {

namespace {

// The smallest window fits a 1024 x 600 screen with its title bar; the first opening is larger
// where the screen has room.
constexpr int kMinWidth = 1000, kMinHeight = 540;
constexpr int kFirstWidth = 1240, kFirstHeight = 760;
constexpr int kSideWidth = 300;
constexpr int kListingPixels = 13;   // the program's text in the smallest window
constexpr int kMostListingPixels = 28;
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
const QColor kStepLines(0xCF, 0xE8, 0xFF);   // the running step's lines
const QColor kFiredLine(0xFF, 0xB0, 0x40);   // the condition that took the program there
const QColor kStale(0xFF, 0xD8, 0x80);

QFont Font(int pixels, bool bold = false, const char* family = kProportionalGothic) {
    QFont f(QString::fromUtf8(family));
    f.setPixelSize(pixels);
    f.setBold(bold);
    return f;
}

QPushButton* Button(QWidget* parent, const QString& name, const QString& text, int pixels = 18) {
    QPushButton* b = MakeButton(parent, name.toLatin1().constData(), QRect(), text);
    b->setFont(Font(pixels, true));
    b->setMinimumHeight(pixels + 18);
    return b;
}

QLabel* Caption(QWidget* parent, const QString& text) {
    auto* l = new QLabel(text, parent);
    l->setFont(Font(14));
    return l;
}

QLabel* Panel(QWidget* parent, const char* name, int pixels) {
    auto* l = Make<QLabel>(parent, name, QRect());
    l->setFont(Font(pixels, true));
    l->setAlignment(Qt::AlignCenter);
    return l;
}

// Digits as the children write them in their programs.
QString Wide(const QString& text) {
    QString out;
    for (QChar c : text)
        out += c.isDigit() ? QChar(0xFF10 + c.digitValue()) : (c == QLatin1Char('.') ? QChar(0xFF0E) : c);
    return out;
}

QString Seconds(int tenths) { return Wide(QStringLiteral("%1.%2").arg(tenths / 10).arg(tenths % 10)) + QStringLiteral(" びょう"); }

QString FromUtf8(std::string_view s) { return QString::fromUtf8(s.data(), static_cast<int>(s.size())); }

void Tint(QWidget* w, const QColor& colour) {
    QPalette p = w->palette();
    p.setColor(QPalette::Window, colour);
    w->setPalette(p);
    w->setAutoFillBackground(colour.isValid());
}

// A course file's fault for a child: which line, and what is wrong there, in hiragana.
QString CourseFileFault(const QString& file, const std::string& error) {
    static const std::pair<std::regex, const char*> kFaults[] = {
        {std::regex(R"(unknown word)"), "しらない ことばが あります"},
        {std::regex(R"(needs \d+ numbers|takes no numbers)"), "かずの かずが ちがいます"},
        {std::regex(R"(is not a number)"), "かずで ない ものが あります"},
        {std::regex(R"(given twice)"), "おなじ ものが ２ど かいて あります"},
        {std::regex(R"(must come first|no "size")"), "さいしょに size を かいてください"},
        {std::regex(R"(too many)"), "かべや ブロックが おおすぎます"},
        {std::regex(R"(must be above 0)"), "おおきさは ０より おおきく してください"},
        {std::regex(R"(outside the floor)"), "ゆかの そとに あります"},
    };
    QString what = QStringLiteral("かきかたが ちがいます");
    for (const auto& [pattern, text] : kFaults)
        if (std::regex_search(error, pattern)) {
            what = QString::fromUtf8(text);
            break;
        }
    std::smatch line;
    const QString name = QFileInfo(file).fileName();
    if (std::regex_search(error, line, std::regex(R"(line (\d+))")))
        return QStringLiteral("コース「%1」の %2ぎょうめ: ").arg(name, Wide(QString::fromStdString(line[1]))) + what;
    return QStringLiteral("コース「%1」が よめません: ").arg(name) + what;
}

// How much larger than at its smallest a window of this size draws its texts, buttons and side
// panel: as far as both its height and its width have grown, so that every row still fits across
// (a tall, narrow window keeps the small texts), in steps of one pixel of the program's text.
double TextScale(QSize window) {
    const double grown = std::min(static_cast<double>(window.height()) / kMinHeight,
                                  static_cast<double>(window.width()) / kMinWidth);
    const int listing = std::clamp(static_cast<int>(grown * kListingPixels), kListingPixels, kMostListingPixels);
    return static_cast<double>(listing) / kListingPixels;
}

// The pixel size at which `text` fits `room` pixels across in `font`: the font's own, or smaller
// for a long text, down to a size that can still be read.
int FittingPixels(QFont font, const QString& text, int room) {
    constexpr int kLeast = 10;
    int pixels = font.pixelSize();
    const int width = QFontMetrics(font).horizontalAdvance(text);
    if (width <= room) return pixels;
    for (pixels = std::max(kLeast, pixels * room / width + 1); pixels > kLeast; --pixels) {
        font.setPixelSize(pixels);
        if (QFontMetrics(font).horizontalAdvance(text) <= room) break;
    }
    return pixels;
}

}  // namespace

ProgramSource SourceBeside(const QString& file) {
    const int dot = file.lastIndexOf(QLatin1Char('.'));
    const QString stem = dot > file.lastIndexOf(QLatin1Char('/')) ? file.left(dot) : file;
    const QString ext = dot > file.lastIndexOf(QLatin1Char('/')) ? file.mid(dot).toLower() : QString();
    QStringList tries;
    if (ext == QLatin1String(".z10") || ext == QLatin1String(".mak")) tries << file;
    tries << stem + QStringLiteral(".z10") << stem + QStringLiteral(".mak");
    for (const QString& path : tries) {
        const std::string found = ResolveExisting(QFile::encodeName(path).toStdString());
        ProgramSource s;
        if (found.empty() || !ReadFileBytes(found, s.bytes) || !ReadCp932TextFile(found, s.text)) continue;
        s.path = QFile::decodeName(found.c_str());
        return s;
    }
    return {};
}

ProgramSource SourceText(std::string utf8) {
    ProgramSource s;
    s.text = std::move(utf8);
    return s;
}

std::vector<robot::SourceStep> StepsBeside(const QString& file) {
    const ProgramSource s = SourceBeside(file);
    return s.text.empty() ? std::vector<robot::SourceStep>{} : robot::StepsOfSource(s.text);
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
    setMinimumSize(kMinWidth, kMinHeight);
    QSize first(kFirstWidth, kFirstHeight);
    if (const QScreen* screen = QGuiApplication::primaryScreen())
        first = first.boundedTo(screen->availableGeometry().size() - QSize(20, 60)).expandedTo(minimumSize());
    resize(first);
    setFont(Font(14));
    setFocusPolicy(Qt::StrongFocus);

    View = new CourseView(run_, this);
    View->setObjectName(QStringLiteral("View"));
    View->setMinimumSize(360, 260);
    connect(View, &CourseView::Dragged, this, [this] { ShowState(); });

    Program = Make<QPlainTextEdit>(this, "Program", QRect());
    Program->setReadOnly(true);
    Program->setFocusPolicy(Qt::NoFocus);
    Program->setLineWrapMode(QPlainTextEdit::NoWrap);
    Program->setTextInteractionFlags(Qt::NoTextInteraction);
    Program->setMinimumWidth(230);
    Program->setFont(Font(kListingPixels, false, kFixedGothic));
    Program->viewport()->setCursor(Qt::ArrowCursor);

    BtnStart = Button(this, QStringLiteral("BtnStart"), QStringLiteral("はじめる"));
    BtnPause = Button(this, QStringLiteral("BtnPause"), QStringLiteral("やすむ"));
    BtnRestart = Button(this, QStringLiteral("BtnRestart"), QStringLiteral("はじめから"));
    BtnStepByStep = Button(this, QStringLiteral("BtnStepByStep"), QStringLiteral("１だんずつ"));
    BtnStepByStep->setCheckable(true);
    BtnNext = Button(this, QStringLiteral("BtnNext"), QStringLiteral("つぎへ"));
    BtnTranslate = Button(this, QStringLiteral("BtnTranslate"), QStringLiteral("ほんやくして はじめから"));
    connect(BtnStart, &QPushButton::clicked, this, &TRobotForm::StartClick);
    connect(BtnPause, &QPushButton::clicked, this, &TRobotForm::PauseClick);
    connect(BtnRestart, &QPushButton::clicked, this, &TRobotForm::RestartClick);
    connect(BtnStepByStep, &QPushButton::clicked, this, &TRobotForm::StepByStepClick);
    connect(BtnNext, &QPushButton::clicked, this, &TRobotForm::NextClick);
    connect(BtnTranslate, &QPushButton::clicked, this, &TRobotForm::TranslateClick);

    speedGroup_ = new QButtonGroup(this);
    for (int i = 0; i < 4; ++i) {
        QPushButton* b = Button(this, QStringLiteral("Speed%1").arg(robot::kSpeeds[i]),
                                Wide(QString::number(robot::kSpeeds[i])) + QStringLiteral("ばい"), 15);
        b->setCheckable(true);
        b->setMinimumWidth(80);   // room around "１０ばい" as its text grows
        speedGroup_->addButton(b, i);
        SpeedButtons[i] = b;
        connect(b, &QPushButton::clicked, this, [this, i] { SpeedClick(i); });
    }
    SpeedButtons[0]->setChecked(true);

    CourseBox = Make<QComboBox>(this, "CourseBox", QRect());
    CourseBox->setFont(Font(16));
    CourseBox->setMinimumHeight(36);
    for (std::string_view name : robot::BuiltinCourseNames()) {
        robot::Course c;
        robot::BuiltinCourse(name, c);
        courses_.push_back(std::move(c));
        CourseBox->addItem(CourseTitle(name));
    }
    CourseBox->addItem(kFileItem);
    connect(CourseBox, &QComboBox::activated, this, &TRobotForm::CourseChange);

    BtnHand = Button(this, QStringLiteral("BtnHand"), QStringLiteral("てを だす"), 16);
    BtnHand->setCheckable(true);
    connect(BtnHand, &QPushButton::clicked, this, &TRobotForm::HandClick);
    BtnCourseEditor = Button(this, QStringLiteral("BtnCourseEditor"), QStringLiteral("コースを つくる"), 16);
    connect(BtnCourseEditor, &QPushButton::clicked, this, &TRobotForm::CourseEditorClick);
    BtnFullScreen = Button(this, QStringLiteral("BtnFullScreen"), QStringLiteral("おおきく"), 16);
    connect(BtnFullScreen, &QPushButton::clicked, this, &TRobotForm::FullScreenClick);

    // Word-wrapped, so that no message is ever cut off.
    Status = Make<QLabel>(this, "Status", QRect());
    Status->setWordWrap(true);
    Status->setAlignment(Qt::AlignCenter);
    Status->setFont(Font(16));
    Status->setMinimumHeight(30);
    Status->setFrameStyle(QFrame::Panel | QFrame::Sunken);

    auto* program = new QVBoxLayout;
    program->addWidget(Caption(this, QStringLiteral("プログラム")));
    program->addWidget(Program, 1);
    auto* top = new QHBoxLayout;
    top->addWidget(View, 5);
    top->addLayout(program, 3);
    top->addWidget(BuildSide());

    auto* run = new QHBoxLayout;
    for (QWidget* w : {BtnStart, BtnPause, BtnRestart, BtnStepByStep, BtnNext}) run->addWidget(w, 1);
    run->addSpacing(12);
    run->addWidget(BtnTranslate, 2);
    auto* set = new QHBoxLayout;
    set->addWidget(Caption(this, QStringLiteral("はやさ")));
    for (QPushButton* b : SpeedButtons) set->addWidget(b);
    set->addSpacing(12);
    set->addWidget(Caption(this, QStringLiteral("コース")));
    set->addWidget(CourseBox, 2);
    for (QWidget* w : {BtnHand, BtnCourseEditor, BtnFullScreen}) set->addWidget(w, 1);

    auto* all = new QVBoxLayout(this);
    all->setContentsMargins(8, 8, 8, 8);
    all->setSpacing(6);
    all->addLayout(top, 1);
    all->addLayout(run);
    all->addLayout(set);
    all->addWidget(Status);

    QWidget* order[] = {BtnStart, BtnPause, BtnRestart, BtnStepByStep, BtnNext, BtnTranslate, SpeedButtons[0],
                        SpeedButtons[1], SpeedButtons[2], SpeedButtons[3], CourseBox, BtnHand, BtnCourseEditor,
                        BtnFullScreen, PinSwitches[0], PinSwitches[1], PinSwitches[2], PinSwitches[3]};
    for (std::size_t i = 0; i + 1 < std::size(order); ++i) setTabOrder(order[i], order[i + 1]);
    // The digits are the remote control's wherever the focus is.
    for (QWidget* w : findChildren<QWidget*>()) w->installEventFilter(this);
    // What is built here is the smallest window; every text and height set so far grows from it.
    grown_.push_back({this, font().pixelSize(), {}});
    for (QWidget* w : findChildren<QWidget*>())
        if (w->testAttribute(Qt::WA_SetFont) || w == Lamps)
            grown_.push_back({w, w->testAttribute(Qt::WA_SetFont) ? w->font().pixelSize() : 0, w->minimumSize()});
}

// The right-hand side: where the program is, its times, what the robot feels, the remote
// control, the connector.
QWidget* TRobotForm::BuildSide() {
    auto* side = side_ = new QWidget(this);
    side->setFixedWidth(kSideWidth);
    auto* box = new QVBoxLayout(side);
    box->setContentsMargins(0, 0, 0, 0);
    box->setSpacing(4);

    StepName = Panel(side, "StepName", 24);
    stepPixels_ = StepName->font().pixelSize();
    StepName->setFrameStyle(QFrame::Panel | QFrame::Sunken);
    StepName->setMinimumHeight(46);
    Tint(StepName, Qt::white);
    TimeLabel = Panel(side, "TimeLabel", 18);
    TotalLabel = Panel(side, "TotalLabel", 18);
    StateLabel = Panel(side, "StateLabel", 20);
    StateLabel->setMinimumHeight(30);
    for (QWidget* w : {static_cast<QWidget*>(StepName), static_cast<QWidget*>(TimeLabel),
                       static_cast<QWidget*>(TotalLabel), static_cast<QWidget*>(StateLabel)})
        box->addWidget(w);

    box->addWidget(Caption(side, QStringLiteral("リモコン（すうじの キーでも）")));
    auto* keys = new QGridLayout;
    keys->setSpacing(4);
    for (int i = 0; i < 10; ++i) {
        const int key = (i + 1) % 10;   // 1 2 3 4 5 / 6 7 8 9 0, as on the remote control
        QPushButton* b = Button(side, QStringLiteral("Key%1").arg(key), Wide(QString::number(key)), 20);
        b->setFocusPolicy(Qt::NoFocus);
        b->setAutoRepeat(false);
        KeyButtons[key] = b;
        keys->addWidget(b, i / 5, i % 5);
        connect(b, &QPushButton::pressed, this, [this, key] { KeyDown(key); });
        connect(b, &QPushButton::released, this, &TRobotForm::KeyUp);
    }
    box->addLayout(keys);

    box->addWidget(Caption(side, QStringLiteral("コネクタの ピン（おすと １）")));
    auto* pins = new QHBoxLayout;
    for (int i = 0; i < 4; ++i) {
        const int pin = 5 - i;
        QPushButton* b = Button(side, QStringLiteral("Pin%1").arg(pin),
                                QStringLiteral("ピン") + Wide(QString::number(pin)), 15);
        b->setCheckable(true);
        PinSwitches[i] = b;
        pins->addWidget(b);
        connect(b, &QPushButton::clicked, this, &TRobotForm::PinClick);
    }
    box->addLayout(pins);
    box->addWidget(Caption(side, QStringLiteral("ランプ（ピン５・４・３・２）")));
    Lamps = Make<LampRow>(side, "Lamps", QRect());
    Lamps->setMinimumHeight(34);
    box->addWidget(Lamps);
    auto* legend = Make<QLabel>(side, "Legend", QRect());
    legend->setWordWrap(true);
    legend->setFont(Font(13));
    legend->setText(QStringLiteral("<span style='color:#d0a000'>●</span> つけ・ふれで ひかる ピン　"
                                   "<span style='color:#50b050'>●</span> にゅうりょくが １の ピン<br>"
                                   "<span style='color:#20c040'>■</span> うけての しるし: みえた　"
                                   "<span style='color:#c06000'>┅</span> かんどで みえる ところ"));
    box->addWidget(legend);
    box->addStretch(1);
    return side;
}

void TRobotForm::SetClock(std::function<std::int64_t()> clock) {
    clock_ = std::move(clock);
    lastFrame_ = clock_();
}

std::uint64_t TRobotForm::FramesDrawn() const { return View->FramesDrawn(); }

void TRobotForm::SetStatus(const QString& text) {
    status_ = text;
    ShowStale();
}

void TRobotForm::SetTranslator(std::function<void()> translate) { translate_ = std::move(translate); }

void TRobotForm::TakeImage(const zorvik::ProgramImage& image, char gear, ProgramSource source, ImageEvent why) {
    if (!robot::ImageHoldsProgram(image)) {
        DropImage(why);
        return;
    }
    source_ = std::move(source);
    imageGear_ = mainGear_ = gear;
    if (!source_.path.isEmpty()) mainFile_ = source_.path;
    run_.Load(robot::ChipImage(image), gear,
              source_.text.empty() ? std::vector<robot::SourceStep>{} : robot::StepsOfSource(source_.text));
    if (startAfterTranslation_) run_.Start();
    switch (why) {
        case ImageEvent::Opened: SetStatus(QStringLiteral("「はじめる」を おすと うごきます")); break;
        case ImageEvent::Translated:
            SetStatus(QStringLiteral("あたらしい プログラムに なりました。はじめから うごかします"));
            break;
        case ImageEvent::Written:
            SetStatus(QStringLiteral("ロボットに かきこみました。はじめから うごかします"));
            break;
        case ImageEvent::Failed: break;   // no image comes with a failure
    }
    View->Forget();
    FillProgram();
    UpdateTitle();
    ShowState();
    UpdateTimer();
}

void TRobotForm::DropImage(ImageEvent why) {
    run_.Clear();
    source_ = {};
    SetStatus(why == ImageEvent::Failed
                  ? QStringLiteral("プログラムに まちがいが あります。へんしゅうで なおしてください")
                  : QStringLiteral("プログラムが ありません。「ほんやく」を してください"));
    View->Forget();
    FillProgram();
    UpdateTitle();
    ShowState();
    UpdateTimer();
}

void TRobotForm::UpdateTitle() {
    const QString name = source_.path.isEmpty() ? QString() : QFileInfo(source_.path).completeBaseName();
    setWindowTitle(name.isEmpty() ? QStringLiteral("うごかしてみる") : QStringLiteral("うごかしてみる － ") + name);
}

void TRobotForm::SetGear(char gear) {
    mainGear_ = gear;
    ShowStale();
}

void TRobotForm::SetMainProgram(const QString& file) {
    mainFile_ = file;
    ShowStale();
}

QString TRobotForm::Stale() const {
    if (!run_.HasProgram()) return {};
    if (mainGear_ != imageGear_)
        return mainGear_ == 'H' ? QStringLiteral("ギヤが こうそくギヤに かわりました")
                                : QStringLiteral("ギヤが ていそくギヤに かわりました");
    const auto stem = [](const QString& f) {
        const QFileInfo i(f);
        return (i.path() + QLatin1Char('/') + i.completeBaseName()).toLower();
    };
    if (!source_.path.isEmpty() && !mainFile_.isEmpty() && stem(mainFile_) != stem(source_.path))
        return QStringLiteral("べつの プログラムが えらばれました");
    std::string now;
    if (!source_.path.isEmpty() && (!ReadFileBytes(QFile::encodeName(source_.path).toStdString(), now) || now != source_.bytes))
        return QStringLiteral("プログラムが かきかえられました");
    return {};
}

void TRobotForm::ShowStale() {
    const QString stale = Stale();
    if (stale.isEmpty()) {
        Status->setText(status_);
        Tint(Status, QColor());
    } else {
        Status->setText(stale + QStringLiteral("。うごいているのは まえの プログラムです。「ほんやくして はじめから」を おしてください"));
        Tint(Status, kStale);
    }
    BtnTranslate->setEnabled(static_cast<bool>(translate_));
    QFont f = BtnTranslate->font();
    f.setUnderline(!stale.isEmpty());
    BtnTranslate->setFont(f);
    Tint(BtnTranslate, stale.isEmpty() ? QColor() : kStale);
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
    // A step change in step-by-step mode has paused the run.
    if (!run_.Running()) UpdateTimer();
}

// The source as it is, each line after its number as the translator counts them (from 1);
// without a source, the steps' names.
void TRobotForm::FillProgram() {
    QStringList lines;
    if (!source_.text.empty()) {
        QStringList text = QString::fromStdString(source_.text).split(QLatin1Char('\n'));
        if (!text.isEmpty() && text.back().isEmpty()) text.removeLast();
        const int width = static_cast<int>(QString::number(text.size()).size());
        for (int i = 0; i < text.size(); ++i)
            lines << QStringLiteral("%1  %2").arg(i + 1, width).arg(text[i]);
    } else if (run_.HasProgram()) {
        for (const robot::StepInfo& step : run_.Steps()) lines << FromUtf8(step.name);
    }
    Program->setPlainText(lines.join(QLatin1Char('\n')));
    lit_ = {0, 0};
    markedLine_ = 0;
    entriesShown_ = 0;
    endShown_ = false;
    Program->setExtraSelections({});
}

void TRobotForm::ShowLines(const robot::SimulationSnapshot& s) {
    std::pair<int, int> lit{0, 0};
    if (s.stepIndex >= 0 && s.stepLine > 0) {
        // From its "：NAME" line up to the next step's, less the empty lines before that.
        int end = Program->blockCount();
        for (const robot::StepInfo& step : run_.Steps())
            if (step.line > s.stepLine) end = std::min(end, step.line - 1);
        while (end > s.stepLine && Program->document()->findBlockByNumber(end - 1).text().section(QLatin1Char(' '), -1).trimmed().isEmpty())
            --end;
        lit = {s.stepLine, end};
    } else if (s.stepIndex >= 0 && source_.text.empty()) {
        lit = {s.stepIndex + 1, s.stepIndex + 1};
    }
    // A new step: the condition line that took the program there is marked for a while.
    const std::int64_t now = clock_();
    bool marks = false;
    if (s.program.entries != entriesShown_) {
        entriesShown_ = s.program.entries;
        markedLine_ = s.firedLine > 0 ? s.firedLine : 0;
        markedAt_ = now;
        marks = true;
    } else if (markedLine_ && now - markedAt_ > kMarkUs && !run_.HeldAtStep()) {
        markedLine_ = 0;
        marks = true;
    }
    if (lit == lit_ && !marks) return;
    const bool moved = lit != lit_;
    lit_ = lit;
    QList<QTextEdit::ExtraSelection> marked;
    const auto mark = [&](int from, int to, const QColor& colour) {
        for (int line = from; line >= 1 && line <= to; ++line) {
            QTextEdit::ExtraSelection e;
            e.cursor = QTextCursor(Program->document()->findBlockByNumber(line - 1));
            e.format.setBackground(colour);
            e.format.setProperty(QTextFormat::FullWidthSelection, true);
            marked << e;
        }
    };
    mark(lit.first, lit.second, kStepLines);
    mark(markedLine_, markedLine_, kFiredLine);
    Program->setExtraSelections(marked);
    if (moved && lit.first > 0) {
        // The step's lines in sight: its last, then its first.
        Program->setTextCursor(QTextCursor(Program->document()->findBlockByNumber(lit.second - 1)));
        Program->ensureCursorVisible();
        Program->setTextCursor(QTextCursor(Program->document()->findBlockByNumber(lit.first - 1)));
        Program->ensureCursorVisible();
    }
}

void TRobotForm::ShowState() {
    const bool has = run_.HasProgram();
    BtnStart->setEnabled(has && !run_.Running());
    BtnPause->setEnabled(has && run_.Running());
    BtnRestart->setEnabled(has);
    BtnStepByStep->setEnabled(has);
    BtnNext->setEnabled(has && run_.HeldAtStep());
    if (!has) {
        ShowStepName(kNoStep);
        TimeLabel->setText(QString());
        TotalLabel->setText(QString());
        StateLabel->setText(QString());
        Lamps->SetPins(0, 0);
        ShowStale();
        View->update();
        return;
    }
    const robot::SimulationSnapshot s = run_.Snapshot();
    ShowStepName(s.stepIndex >= 0 ? FromUtf8(s.stepName) : kNoStep);
    ShowLines(s);
    // The clocks as the conditions count them; they stop where the program ended.
    const robot::ProgramView& clocks = run_.EndView() ? *run_.EndView() : s.program;
    if (s.stepIndex >= 0) {
        // The step's clock stops at 25.5 seconds, as far as "じかん２５５で" counts.
        TimeLabel->setText(QStringLiteral("じかん　") + Seconds(clocks.stepTenths) +
                           (clocks.stepTenths >= 255 ? QStringLiteral(" いじょう") : QString()));
        TotalLabel->setText(QStringLiteral("そうじかん　") + Seconds(clocks.totalTenths));
    } else {
        TimeLabel->setText(QStringLiteral("じかん　") + kNoStep);
        TotalLabel->setText(QStringLiteral("そうじかん　") + kNoStep);
    }
    QString state;
    QColor colour;
    if (run_.EndView()) {
        state = QStringLiteral("おわりました");
        colour = QColor(0xB0, 0xD8, 0xFF);
    } else if (s.pressing) {
        state = QStringLiteral("ぶつかっている");
        colour = QColor(0xFF, 0xA0, 0xA0);
    } else if (run_.HeldAtStep()) {
        state = QStringLiteral("「つぎへ」で つぎの だんまで");
        colour = QColor(0xFF, 0xE0, 0x90);
    }
    StateLabel->setText(state);
    Tint(StateLabel, colour);
    if (run_.EndView() && !endShown_) SetStatus(QStringLiteral("おわりました。「はじめから」で もういちど うごかせます"));
    endShown_ = run_.EndView().has_value();
    // Said once as the hold begins, so the line no longer claims the robot is moving.
    if (run_.HeldAtStep() && !heldShown_) SetStatus(QStringLiteral("だんが かわったので とまっています。「つぎへ」で つづきます"));
    heldShown_ = run_.HeldAtStep();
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
    View->update();   // the start at once, also while paused
    UpdateTimer();
}

void TRobotForm::StepByStepClick() {
    run_.SetStepByStep(BtnStepByStep->isChecked());
    SetStatus(BtnStepByStep->isChecked() ? QStringLiteral("だんが かわるたびに とまります。「つぎへ」で つづきます")
                                         : QStringLiteral("とまらずに うごきます"));
    ShowState();
}

void TRobotForm::NextClick() {
    if (!run_.HasProgram()) return;
    markedLine_ = 0;
    StartClick();
}

void TRobotForm::TranslateClick() {
    if (!translate_) return;
    startAfterTranslation_ = true;
    translate_();
    startAfterTranslation_ = false;
    ShowState();
    UpdateTimer();
}

void TRobotForm::FullScreenClick() {
    if (isFullScreen()) {
        showNormal();
    } else {
        showFullScreen();
    }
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
        QString fault;
        if (!ReadFileBytes(QFile::encodeName(path).toStdString(), text))
            fault = QStringLiteral("コース「%1」が よめません").arg(QFileInfo(path).fileName());
        else if (!robot::ParseCourse(text, course, error))
            fault = CourseFileFault(path, error);
        else if (!robot::RobotFits(course, {course.start.x, course.start.y}))
            fault = QStringLiteral("コース「%1」の スタートに ロボットが おけません。かべや ブロックから はなしてください")
                        .arg(QFileInfo(path).fileName());
        if (!fault.isEmpty()) {
            CourseBox->setCurrentIndex(courseIndex_);
            SetStatus(fault);
            return;
        }
        const QString title = course.title.empty() ? QFileInfo(path).fileName() : QString::fromStdString(course.title);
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
        // Right in front of the robot's nose, where both receivers look; nearer where a wall
        // stands there.
        const robot::Pose pose = run_.Snapshot().pose;
        const double a = pose.headingDeg * robot::kPi / 180;
        bool placed = false;
        for (double gap = 60; gap >= 5 && !placed; gap -= 5) {
            const double d = robot::kBodyRadius + gap + robot::kHandSize / 2;
            placed = run_.SetHand(robot::Point{pose.x + d * std::cos(a), pose.y + d * std::sin(a)});
        }
        BtnHand->setChecked(placed);
        if (!placed) SetStatus(QStringLiteral("ロボットの まえに てを だす ところが ありません"));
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
    if (event->key() == Qt::Key_Escape && isFullScreen()) {
        showNormal();
        return;
    }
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
    ShowStale();
    UpdateTimer();
}

void TRobotForm::hideEvent(QHideEvent* event) {
    QWidget::hideEvent(event);
    UpdateTimer();
}

// Back from the editor or the main window: the program may have been changed there.
void TRobotForm::changeEvent(QEvent* event) {
    QWidget::changeEvent(event);
    if (event->type() == QEvent::ActivationChange && isActiveWindow()) ShowStale();
    if (event->type() == QEvent::WindowStateChange)
        BtnFullScreen->setText(isFullScreen() ? QStringLiteral("もとの おおきさ") : QStringLiteral("おおきく"));
}

// A room reads the window from afar: on a larger screen its texts, buttons and side panel grow.
void TRobotForm::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    Scale(TextScale(size()));
}

void TRobotForm::Scale(double scale) {
    if (scale == scale_) return;
    scale_ = scale;
    const auto times = [scale](int pixels) { return static_cast<int>(std::lround(pixels * scale)); };
    for (const Grown& g : grown_) {
        if (g.pixels > 0) {
            QFont f = g.widget->font();   // keeps what else it is (bold, underlined)
            f.setPixelSize(times(g.pixels));
            g.widget->setFont(f);
        }
        if (g.minimum.width() > 0) g.widget->setMinimumWidth(times(g.minimum.width()));
        if (g.minimum.height() > 0) g.widget->setMinimumHeight(times(g.minimum.height()));
    }
    side_->setFixedWidth(times(kSideWidth));
    Program->setTabStopDistance(QFontMetricsF(Program->font()).horizontalAdvance(QLatin1Char(' ')) * 2);
    stepPixels_ = StepName->font().pixelSize();
    FitStepName();
}

void TRobotForm::ShowStepName(const QString& name) {
    if (name == StepName->text()) return;
    StepName->setText(name);
    FitStepName();
}

// A long step name is drawn smaller rather than cut off at the panel's edges.
void TRobotForm::FitStepName() {
    QFont f = StepName->font();
    f.setPixelSize(stepPixels_);
    f.setPixelSize(FittingPixels(f, StepName->text(), side_->width() - 2 * StepName->frameWidth()));
    if (f != StepName->font()) StepName->setFont(f);
}

}  // namespace zorvik::app
