#include "app/Unit1.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>

#include <QApplication>
#include <QCloseEvent>
#include <QDateTime>
#include <QDir>
#include <QEvent>
#include <QFileInfo>
#include <QFrame>
#include <QInputMethod>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QLocale>
#include <QPushButton>
#include <QRadioButton>
#include <QScreen>
#include <QTextBlock>
#include <QTextCursor>
#include <QTimer>
#include <QToolButton>

#include "app/MainWindowHost.h"
#include "app/RobotWindow.h"
#include "app/Widgets.h"
#include "editor/Beep.h"
#include "editor/EditorHost.h"
#include "editor/SaveDialog.h"
#include "editor/Unit2.h"
#include "translate/Translate.h"
#include "translate/WorkFolder.h"
#include "programmer/ChipOps.h"
#include "platform/FileLookup.h"
#include "platform/PortIo.h"
#include "platform/ShiftJis.h"
#include "platform/TextFile.h"
#include "platform/WholeFile.h"
#include "platform/gui/Dialogs.h"
#include "platform/gui/FileErrors.h"
#include "platform/gui/FileNames.h"
#include "platform/gui/FormWidgets.h"
#include "platform/gui/StaleInput.h"
#include "platform/gui/Fonts.h"
#include "platform/gui/SysCommand.h"

QString ProgramDir;
QString CurrentFile;
QString CurrentName;
QString SystemCodeFile;
QString GearArgument;
zorvik::ProgramImage Image;
std::unique_ptr<zorvik::WriterLink> Link;
TZor10Form1* Zor10Form1 = nullptr;

using zorvik::ChangeFileExt;
using zorvik::ExtractFileDir;
using zorvik::ExtractFileExt;
using zorvik::ExtractFileName;
using zorvik::kScClose;
using zorvik::kScMaximize;
using zorvik::kScMinimize;
using zorvik::kScRestore;
using zorvik::kScSize;
using zorvik::kScSizeLast;

namespace {

void EndProcessNow(int status) {
    zorvik::ShutdownPortIo();
    std::fflush(nullptr);
    std::_Exit(status);
}

constexpr int kClientWidth = 634;
constexpr int kClientHeight = 380;

const QString kObj = QStringLiteral(".OBJ");
const QString kMak = QStringLiteral(".MAK");
const QString kUtf8SourceText = QStringLiteral("UTF-8 の ファイルです。「へんしゅう」で ひらいて「しまう」を おしてね");

std::string Native(const QString& path) { return QFile::encodeName(path).toStdString(); }

// The error box for a file that could not be read; `error` is the errno value, 0 when unknown.
QString OpenErrorText(const QString& path, int error = 0) { return zorvik::OpenFailedText(path, error); }

}  // namespace

void (*EndProcess)(int status) = &EndProcessNow;

bool FileUsable(const QString& path) { return zorvik::FileUsable(Native(path)); }

QPoint BringForwardPosition(const QSize& screen) {
    return QPoint(screen.width() / 2 - 310, screen.height() / 2 - 190);
}

QPoint EditorBesideListing(const QRect& mainFrame, int besideListing, const QRect& area, QPoint* mainAt) {
    const int width = mainFrame.width();
    const int rightmostMain = std::max(area.left(), area.right() + 1 - besideListing - width);
    *mainAt = QPoint(std::clamp(mainFrame.x(), area.left(), rightmostMain), mainFrame.y());
    // On a screen too narrow for both the editor keeps to its right edge, covering what it must.
    const int rightmostEditor = std::max(area.left(), area.right() + 1 - width);
    return QPoint(std::min(mainAt->x() + besideListing, rightmostEditor), mainFrame.y());
}

TZor10Form1::TZor10Form1(QWidget* parent)
    : TZor10Form1(zorvik::ProcessPortIo(), QCoreApplication::applicationFilePath(), parent) {}

TZor10Form1::TZor10Form1(zorvik::PortIo& io, const QString& executablePath, QWidget* parent)
    : QWidget(parent), TranslatorLimitMs(zorvik::kTranslatorLimitMs), io_(io), executablePath_(executablePath) {
    if (!Zor10Form1) Zor10Form1 = this;
    Build();
    FormCreate();
    new zorvik::app::MainWindowHost(*this);
}

TZor10Form1::~TZor10Form1() {
    if (Zor10Form1 == this) Zor10Form1 = nullptr;
}

// The picture and icon live in this static library; their resources must be registered by hand.
static void InitResources() { Q_INIT_RESOURCE(zor10); }

void TZor10Form1::Build() {
    InitResources();
    zorvik::InstallFontSubstitutions();
    setObjectName(QStringLiteral("Zor10Form1"));
    setWindowTitle(QStringLiteral("Zorvik"));
    setWindowFlags(Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                   Qt::WindowSystemMenuHint | Qt::WindowMinimizeButtonHint |
                   Qt::WindowCloseButtonHint);
    setFixedSize(kClientWidth, kClientHeight);
    setWindowIcon(QIcon(QStringLiteral(":/app/zor10.png")));
    QFont formFont(QString::fromUtf8(zorvik::kProportionalGothic));
    formFont.setPixelSize(12);
    setFont(formFont);
    setMouseTracking(true);

    // Frames and pictures first, so that the controls lie above them.
    Bevel1 = zorvik::MakeBevel(this, "Bevel1", QRect(464, 290, 150, 36));
    Bevel2 = zorvik::MakeBevel(this, "Bevel2", QRect(368, 24, 246, 186));

    Edit1 = new QLineEdit(QStringLiteral("*.z10"), this);
    Edit1->setObjectName(QStringLiteral("Edit1"));
    Edit1->setGeometry(101, 312, 121, 20);
    Edit1->setAttribute(Qt::WA_InputMethodEnabled, false);
    Edit1->installEventFilter(this);

    Button12 = zorvik::MakeButton(this, "Button12", QRect(468, 296, 70, 25));
    OpenDialog = zorvik::MakeButton(this, "OpenDialog", QRect(6, 312, 90, 20));

    ChkPort = new QTimer(this);
    ChkPort->setObjectName(QStringLiteral("ChkPort"));
    ChkPort->setInterval(1000);
    done = new QTimer(this);
    done->setObjectName(QStringLiteral("done"));
    done->setInterval(1000);

    Button3 = zorvik::MakeButton(this, "Button3", QRect(540, 296, 70, 25));
    Ldate = zorvik::MakeLabel(this, "Ldate", QString(), QRect(567, 8, 48, 12));

    PLevel = new QFrame(this);
    PLevel->setObjectName(QStringLiteral("PLevel"));
    PLevel->setFrameStyle(QFrame::Panel | QFrame::Raised);
    PLevel->setGeometry(115, 336, 200, 25);
    PLevel->hide();
    // Made in drawing order: FREE at the bottom, SYS on top where they overlap.
    Level3 = zorvik::MakeBar(PLevel, "Level3", QStringLiteral("FREE"), Qt::yellow, Qt::black,
                     QRect(0, 1, 150, 22));
    Level2 = zorvik::MakeBar(PLevel, "Level2", QStringLiteral("MAK"), Qt::blue, Qt::white,
                     QRect(1, 1, 100, 22));
    level1 = zorvik::MakeBar(PLevel, "level1", QStringLiteral("SYS"), QColor(0x00, 0x80, 0x00), Qt::white,
                     QRect(1, 1, 50, 22));
    // MAK's caption beside its bar, on the free part, while the bar is too narrow to hold it.
    Level2Beside = zorvik::MakeLabel(PLevel, "Level2Beside", QStringLiteral("MAK"), QRect(0, 1, 0, 22));
    Level2Beside->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    {
        QPalette p = Level2Beside->palette();
        p.setColor(QPalette::WindowText, Qt::blue);
        Level2Beside->setPalette(p);
    }
    Level2Beside->hide();

    Memo2 = new QLineEdit(this);
    Memo2->setObjectName(QStringLiteral("Memo2"));
    Memo2->setGeometry(10, 250, 350, 25);
    Memo2->setReadOnly(true);
    Memo2->setAlignment(Qt::AlignCenter);

    OpenDialog1.FileName = QStringLiteral("*.z10");
    OpenDialog1.Filter = QStringLiteral(
        "まきもの|*.mak;*.z10|きかいのことば|*.obj|アセンブリげんご|*.src");

    Button1 = zorvik::MakeButton(this, "Button1", QRect(230, 288, 86, 41));
    Button1->setText(QStringLiteral("へんしゅう"));

    Edit2 = new QLineEdit(this);
    Edit2->setObjectName(QStringLiteral("Edit2"));
    Edit2->setGeometry(8, 288, 215, 20);
    Edit2->setReadOnly(true);
    {
        QPalette p = Edit2->palette();
        p.setColor(QPalette::Base, QColor(0xF0, 0xF0, 0xF0));  // the menu colour
        Edit2->setPalette(p);
    }

    btnexit = zorvik::MakeButton(this, "btnexit", QRect(532, 336, 75, 30));
    btnexit->setText(QStringLiteral("おしまい"));

    Memo1 = new zorvik::TextArea(this);
    Memo1->setObjectName(QStringLiteral("Memo1"));
    Memo1->setGeometry(10, 8, 350, 241);
    Memo1->setReadOnly(true);
    Memo1->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    Memo1->setLineWrapMode(QPlainTextEdit::NoWrap);
    Memo1->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    Memo1->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    Memo1->setTabChangesFocus(false);
    {
        QFont f(QString::fromUtf8(zorvik::kFixedGothic));
        f.setPixelSize(11);
        f.setStyleHint(QFont::Monospace);
        Memo1->setFont(f);
        QPalette p = Memo1->palette();
        p.setColor(QPalette::Base, QColor(0xC0, 0xC0, 0xC0));
        Memo1->setPalette(p);
    }

    BtnWrite = new QToolButton(this);
    BtnWrite->setObjectName(QStringLiteral("BtnWrite"));
    BtnWrite->setGeometry(320, 288, 81, 41);
    BtnWrite->setFocusPolicy(Qt::NoFocus);  // a speed button never takes the focus
    {
        QPalette p = BtnWrite->palette();
        p.setColor(QPalette::ButtonText, Qt::black);
        BtnWrite->setPalette(p);
    }

    Image1 = zorvik::Make<zorvik::ImageBox>(this, "Image1", QRect(371, 27, 240, 180));
    Image1->setPixmap(QPixmap(QStringLiteral(":/app/robot.png")));
    Image1->setScaledContents(true);
    Image1->setAlignment(Qt::AlignCenter);
    Image2 = zorvik::Make<zorvik::ImageBox>(this, "Image2", QRect(424, 32, 49, 57));
    Image3 = zorvik::Make<zorvik::ImageBox>(this, "Image3", QRect(496, 56, 17, 17));
    Image4 = zorvik::Make<zorvik::ImageBox>(this, "Image4", QRect(520, 56, 17, 17));
    Image5 = zorvik::Make<zorvik::ImageBox>(this, "Image5", QRect(544, 56, 17, 17));
    Image6 = zorvik::Make<zorvik::ImageBox>(this, "Image6", QRect(520, 77, 33, 9));
    Image7 = zorvik::Make<zorvik::ImageBox>(this, "Image7", QRect(528, 94, 33, 9));
    Image8 = zorvik::Make<zorvik::ImageBox>(this, "Image8", QRect(472, 128, 25, 41));
    Image9 = zorvik::Make<zorvik::ImageBox>(this, "Image9", QRect(560, 128, 25, 41));
    Image10 = zorvik::Make<zorvik::ImageBox>(this, "Image10", QRect(520, 136, 25, 49));

    lbl1 = zorvik::MakeHint(this, "lbl1", QStringLiteral("ロムライター"), QRect(400, 96, 63, 12));
    lbl2 = zorvik::MakeHint(this, "lbl2", QStringLiteral("発光ダイオード"), QRect(496, 48, 76, 12));
    lbl3 = zorvik::MakeHint(this, "lbl3", QStringLiteral("受光ユニット   "), QRect(496, 48, 76, 12));
    lbl4 = zorvik::MakeHint(this, "lbl4", QStringLiteral("マイクロコントローラ"), QRect(480, 64, 101, 12));
    lbl5 = zorvik::MakeHint(this, "lbl5", QStringLiteral("モータードライバー"), QRect(520, 112, 96, 12));
    lbl6 = zorvik::MakeHint(this, "lbl6", QStringLiteral("タイヤ"), QRect(560, 184, 31, 12));
    lbl7 = zorvik::MakeHint(this, "lbl7", QStringLiteral("バッテリー"), QRect(456, 184, 53, 12));

    RadioGroup2 = new zorvik::RadioGroup(
        {QStringLiteral("ていそくギヤ"), QStringLiteral("こうそくギヤ")}, this);
    RadioGroup2->setObjectName(QStringLiteral("RadioGroup2"));
    RadioGroup2->setGeometry(520, 219, 97, 46);
    {
        QFont f = RadioGroup2->font();
        f.setPixelSize(11);
        RadioGroup2->setFont(f);
    }
    RadioGroup2->SetItemIndex(0);

    // In the free place below the robot picture and beside the gear choice.
    BtnRobot = zorvik::MakeButton(this, "BtnRobot", QRect(384, 222, 120, 41));
    BtnRobot->setText(QStringLiteral("うごかしてみる"));
    BtnRobot->setEnabled(false);

    // The design's tab order; PLevel and the speed button take no focus. The robot button last.
    PLevel->setFocusPolicy(Qt::NoFocus);
    QWidget* order[] = {Edit1, Button12, OpenDialog, Button3, Memo2, Button1,
                        Edit2, btnexit, Memo1, RadioGroup2->Button(0)};
    for (std::size_t i = 0; i + 1 < std::size(order); ++i) setTabOrder(order[i], order[i + 1]);
    setTabOrder(RadioGroup2->Button(1), BtnRobot);
    Edit1->setFocus();

    connect(OpenDialog, &QPushButton::clicked, this, &TZor10Form1::OpenDialogClick);
    connect(BtnWrite, &QToolButton::clicked, this, &TZor10Form1::BtnWriteClick);
    connect(Button3, &QPushButton::clicked, this, &TZor10Form1::Button2Click);
    connect(Button12, &QPushButton::clicked, this, &TZor10Form1::Button12Click);
    connect(ChkPort, &QTimer::timeout, this, &TZor10Form1::FormActivate);
    connect(done, &QTimer::timeout, this, &TZor10Form1::doneTimer);
    connect(Button1, &QPushButton::clicked, this, &TZor10Form1::Button1Click);
    connect(Edit1, &QLineEdit::textChanged, this, &TZor10Form1::Edit1Change);
    connect(btnexit, &QPushButton::clicked, this, &TZor10Form1::btnexitClick);
    connect(RadioGroup2, &zorvik::RadioGroup::Clicked, this, &TZor10Form1::RadioGroup2Click);
    connect(Image1, &zorvik::ImageBox::MouseMoved, this, &TZor10Form1::Image1MouseMove);
    connect(Image2, &zorvik::ImageBox::MouseMoved, this, &TZor10Form1::Image2MouseMove);
    connect(Image3, &zorvik::ImageBox::MouseMoved, this, &TZor10Form1::Image3MouseMove);
    connect(Image5, &zorvik::ImageBox::MouseMoved, this, &TZor10Form1::Image3MouseMove);
    connect(Image4, &zorvik::ImageBox::MouseMoved, this, &TZor10Form1::Image4MouseMove);
    connect(Image6, &zorvik::ImageBox::MouseMoved, this, &TZor10Form1::Image6MouseMove);
    connect(Image7, &zorvik::ImageBox::MouseMoved, this, &TZor10Form1::Image7MouseMove);
    connect(Image8, &zorvik::ImageBox::MouseMoved, this, &TZor10Form1::Image8MouseMove);
    connect(Image9, &zorvik::ImageBox::MouseMoved, this, &TZor10Form1::Image8MouseMove);
    connect(Image10, &zorvik::ImageBox::MouseMoved, this, &TZor10Form1::Image10MouseMove);
    connect(Memo1, &zorvik::TextArea::MousePressed, this, &TZor10Form1::Memo1MouseDown);
    connect(Memo1, &zorvik::TextArea::MouseMoved, this, &TZor10Form1::Memo1MouseMove);
    connect(BtnRobot, &QPushButton::clicked, this, &TZor10Form1::BtnRobotClick);
}

// ---- start-up ----

void TZor10Form1::FormCreate() {
    const QFileInfo exe(executablePath_);
    ProgramDir = exe.absolutePath();
    // The interface speaks Japanese, and so does its date (2026/12/20), whatever the system's locale.
    Ldate->setText(QLocale(QLocale::Japanese, QLocale::Japan).toString(exe.lastModified().date(), QLocale::ShortFormat));
    // The label grows to its text, as the design's auto-sized label did; a date longer than the
    // design's moves left so that the window's edge does not clip it.
    const int dateWidth = std::max(48, Ldate->sizeHint().width());
    Ldate->setGeometry(std::min(567, kClientWidth - 4 - dateWidth), 8, dateWidth, 12);
    QDir::setCurrent(ProgramDir);
    QCoreApplication::setApplicationName(QStringLiteral("Zorvik"));
    if (!ProgramDir.endsWith(QLatin1Char('/'))) ProgramDir += QLatin1Char('/');

    const QString title = QStringLiteral("ZOR10.EXEからの警告");
    if (zorvik::FindInterpreter(Native(ProgramDir)).empty()) {
        zorvik::CurrentDialogs().Warning(
            this, title, QStringLiteral("GAWK.EXEをZOR10.EXEと同じディレクトリに入れてください。"));
        refused_ = true;
        EndProcess(0);
        return;
    }
    if (!zorvik::HasFileAnyCase(Native(ProgramDir), "ZOR10V3.AWK")) {
        zorvik::CurrentDialogs().Warning(
            this, title,
            QStringLiteral("ZOR10V3.AWKをZOR10.EXEと同じディレクトリに入れてください。"));
        refused_ = true;
        EndProcess(0);
        return;
    }

    // An installed copy's folder is shared and cannot be written: the dialogs and the child's
    // programs start out in the user's home instead, where a save can succeed.
    const QString startDir = zorvik::ProgramFolderIsOwn(Native(ProgramDir))
                                 ? ProgramDir
                                 : QDir::homePath() + QLatin1Char('/');
    QDir::setCurrent(startDir);
    CurrentFile = startDir;
    Link = std::make_unique<zorvik::WriterLink>(io_);
    RunMode();
    OpenDialog->setText(QStringLiteral("ファイルを開く"));
    BtnWrite->setText(QStringLiteral("ほんやく"));
    Button12->setText(QStringLiteral("読みだし"));
    Button3->setText(QStringLiteral("リセット"));
    Memo1->show();
    Memo2->show();
    Link->PolarityMask = 0;
    PLevel->resize(200, 25);
    GaugeReset();
    zorvik::ResetImage(Image);
    Memo1->clear();
    Memo2->clear();
    Link->PortBase = zorvik::kNoPort;
    ChkPort->start();
    SystemCodeFile = QStringLiteral("zor200.bsy");
    GearArgument = QStringLiteral(" L");
}

void TZor10Form1::btnexitClick() { EndProcess(0); }

bool TZor10Form1::WMSysCommand(unsigned command) {
    if ((command >= kScSize && command <= kScSizeLast) || command == kScMaximize) return true;
    switch (command) {
        case kScMinimize: showMinimized(); break;
        case kScRestore: showNormal(); break;
        case kScClose: close(); break;
        default: break;
    }
    return false;
}

void TZor10Form1::changeEvent(QEvent* event) {
    QWidget::changeEvent(event);
    // A window manager may still offer maximise (a double click on the title): refuse it as the
    // design refuses the command.
    if (event->type() == QEvent::WindowStateChange && (windowState() & Qt::WindowMaximized)) {
        WMSysCommand(kScMaximize);
        QTimer::singleShot(0, this, [this] {
            setWindowState(windowState() & ~(Qt::WindowMaximized | Qt::WindowFullScreen));
        });
    }
}

void TZor10Form1::closeEvent(QCloseEvent* event) {
    QWidget::closeEvent(event);
    // Closing the main window ends the program, even while the editor is open.
    if (event->isAccepted()) QCoreApplication::quit();
}

void TZor10Form1::BringForward() {
    // While start-up is still running (its warning box open) there is no window to bring.
    if (!isVisible()) return;
    const QPoint before = pos();
    const QScreen* screen = QGuiApplication::primaryScreen();
    if (screen) move(BringForwardPosition(screen->geometry().size()));
    repaint();
    WMSysCommand(kScRestore);
    raise();
    // The window the child works in comes forward over it, with it: the pad, else the editor.
    if (Form2 && Form2->ComeForward(pos() - before)) return;
    activateWindow();
}

void TZor10Form1::PlaceAtScreenCentre() {
    const QScreen* screen = QGuiApplication::primaryScreen();
    if (!screen) return;
    const QRect area = screen->availableGeometry();
    move(area.x() + (area.width() - kClientWidth) / 2,
         area.y() + (area.height() - kClientHeight) / 2);
}

// ---- file field and selection ----

bool TZor10Form1::LoadMemo1(const QString& path, bool* utf8) {
    std::string bytes;
    errno = 0;
    if (!zorvik::ReadFileBytes(Native(path), bytes)) {
        zorvik::CurrentDialogs().Error(this, OpenErrorText(path, errno));
        return false;
    }
    // A program another editor saved as UTF-8 is listed as it was written, and the child is told
    // what to do: read as Shift-JIS it is garbled, and the translator knows none of its words.
    const bool written8 = zorvik::LooksLikeUtf8(bytes);
    if (written8 && bytes.rfind("\xEF\xBB\xBF", 0) == 0) bytes.erase(0, 3);  // a byte order mark
    std::string text = zorvik::ToLfLines(written8 ? bytes : zorvik::Cp932ToUtf8(bytes));
    if (!text.empty() && text.back() == '\n') text.pop_back();
    Memo1->setPlainText(QString::fromStdString(text));
    if (written8) Memo2->setText(kUtf8SourceText);
    if (utf8) *utf8 = written8;
    return true;
}

void TZor10Form1::Edit1Change() {
    const QString dir = ExtractFileDir(CurrentFile);
    const QString text = Edit1->text();
    if (ExtractFileExt(text).toUpper() == kObj) {
        CurrentFile = dir + QLatin1Char('/') + text;
    } else {
        CurrentName = ChangeFileExt(ExtractFileName(text), QString());
        const bool mak = ExtractFileExt(text).toUpper() == kMak;
        CurrentFile = dir + QLatin1Char('/') + CurrentName +
                      (mak ? QStringLiteral(".mak") : QStringLiteral(".z10"));
        BtnWrite->setText(QStringLiteral("ほんやく"));
    }
    OpenDialog1.FileName = CurrentFile;
    Edit2->setText(CurrentFile);
    if (RobotForm) RobotForm->SetMainProgram(CurrentFile);
}

void TZor10Form1::Edit1Enter() {
    // Names are typed as they are, not through kana conversion.
    Edit1->setAttribute(Qt::WA_InputMethodEnabled, false);
    QGuiApplication::inputMethod()->update(Qt::ImEnabled);
}

void TZor10Form1::Edit1KeyDown(int key) {
    if (key != 13) return;
    const QString ext = ExtractFileExt(CurrentFile).toUpper();
    if (ext != kObj && ext != kMak) CurrentFile = ChangeFileExt(CurrentFile, QStringLiteral(".z10"));
    if (!FileUsable(CurrentFile)) return;
    // Another file is taken: nothing of the last one stays, the editor open on it included.
    if (Form2 && !Form2->PutAway()) return;
    // A ".mak" name typed stays in the field as typed.
    ShowCurrentFile(false);
}

void TZor10Form1::ShowCurrentFile(bool nameMakSource) {
    if (!FileUsable(CurrentFile)) return;
    Memo2->clear();  // the outcome of the last file's translation or write is not this one's
    if (!LoadMemo1(CurrentFile)) return;
    const QString kind = ExtractFileExt(CurrentFile).toUpper();
    if (kind != kObj) {
        BtnWrite->setText(QStringLiteral("ほんやく"));
        if (nameMakSource || kind != kMak) {
            CurrentName = ChangeFileExt(ExtractFileName(CurrentFile), QString());
            Edit1->setText(CurrentName);
        }
        return;
    }
    BtnWrite->setText(QStringLiteral("書き込み"));
    Edit1->setText(ExtractFileName(CurrentFile));
    LoadObj(CurrentFile);
}

void TZor10Form1::OpenDialogClick() {
    if (Form2 && !Form2->PutAway()) return;
    const QString chosen =
        zorvik::CurrentDialogs().OpenFile(this, OpenDialog1.FileName, zorvik::QtFilter(OpenDialog1.Filter));
    if (chosen.isEmpty()) return;
    CurrentFile = chosen;
    OpenDialog1.FileName = chosen;
    // As the design's dialog did: the chosen file's folder becomes the working directory.
    QDir::setCurrent(QFileInfo(chosen).absolutePath());
    ShowCurrentFile(true);
}

bool TZor10Form1::eventFilter(QObject* watched, QEvent* event) {
    if (watched == Edit1) {
        if (event->type() == QEvent::FocusIn) {
            Edit1Enter();
        } else if (event->type() == QEvent::KeyPress) {
            const int key = static_cast<QKeyEvent*>(event)->key();
            Edit1KeyDown(key == Qt::Key_Return || key == Qt::Key_Enter ? 13 : key);
        }
    }
    return QWidget::eventFilter(watched, event);
}

// ---- object loader and gauge ----

void TZor10Form1::ApplyBar(QLabel* label, const zorvik::GaugeBar& bar) {
    label->setGeometry(bar.Left, 1, bar.Width < 0 ? 0 : bar.Width, 22);
    if (label == Level2) PlaceMakCaption();
}

void TZor10Form1::PlaceMakCaption() {
    // A small program's bar is a few pixels wide: centred in it, the caption showed as "A".
    const QString caption = QStringLiteral("MAK");
    const int needed = Level2->fontMetrics().horizontalAdvance(caption) + 4;
    const bool inside = Level2->width() >= needed;
    Level2->setText(inside ? caption : QString());
    const bool beside = !inside && Level2->width() > 0;
    if (beside) {
        Level2Beside->setGeometry(Level2->x() + Level2->width() + 2, 1, needed, 22);
        Level2Beside->raise();
    }
    Level2Beside->setVisible(beside);
    if (beside) Level2Beside->repaint();
}

void TZor10Form1::GaugeReset() {
    zorvik::ResetGauge(gauge_);
    ApplyBar(level1, gauge_.Sys);
    ApplyBar(Level2, gauge_.Mak);
    ApplyBar(Level3, gauge_.Free);
    PLevel->repaint();
}

void TZor10Form1::GaugeStep(int j) {
    if (j < 0 || j > 1023) return;
    switch (zorvik::GaugeStepBars(gauge_, Image, j)) {
        case zorvik::GaugeKind::Free:
            ApplyBar(Level3, gauge_.Free);
            Level3->repaint();
            break;
        case zorvik::GaugeKind::Sys:
            ApplyBar(level1, gauge_.Sys);
            level1->repaint();
            break;
        case zorvik::GaugeKind::Mak:
            ApplyBar(Level2, gauge_.Mak);
            Level2->repaint();
            break;
    }
}

void TZor10Form1::LoadObj(const QString& path) {
    if (!FileUsable(path)) return;
    const ImageScope scope(*this);
    imageLoaded_ = false;
    Memo1->clear();
    Memo2->clear();
    Memo1->show();
    Memo2->show();
    GaugeReset();
    zorvik::ResetImage(Image);
    if (ExtractFileExt(path).toUpper() != kObj) return;

    const QString name = ExtractFileName(path);
    std::string bytes;
    errno = 0;
    if (!zorvik::ReadFileBytes(Native(path), bytes)) {
        // Said, not hidden: the caption may read "書き込み" over an image that holds nothing.
        Memo2->setText(QStringLiteral("「%1」が よめません").arg(name));
        zorvik::CurrentDialogs().Error(this, OpenErrorText(name, errno));
    } else {
        QStringList listing;
        std::string error;
        const bool failed = !zorvik::ReadMainObjectText(bytes, Image, &error, [&](std::string_view line) {
            listing << QString::fromStdString(zorvik::Cp932ToUtf8(line));
        });
        Memo1->setPlainText(listing.join(QLatin1Char('\n')));
        if (failed) {
            zorvik::CurrentDialogs().Error(this, QString::fromStdString(error));
            return;
        }
        imageLoaded_ = true;
    }
    PLevel->show();
    PLevel->repaint();
    for (int j = 0; j < 1024; ++j) {
        if (zorvik::GaugeVisits(j)) GaugeStep(j);
    }
}

// ---- picture hints, gear and the jump to the editor ----

void TZor10Form1::Image2MouseMove() {
    lbl1->show();
    for (QLabel* l : {lbl2, lbl3, lbl4, lbl5, lbl6, lbl7}) l->hide();
}

void TZor10Form1::Image1MouseMove() {
    for (QLabel* l : {lbl1, lbl2, lbl3, lbl4, lbl5, lbl6, lbl7}) l->hide();
}

void TZor10Form1::Image3MouseMove() {
    lbl2->show();
    for (QLabel* l : {lbl1, lbl3, lbl4}) l->hide();
}

void TZor10Form1::Image4MouseMove() {
    lbl3->show();
    for (QLabel* l : {lbl1, lbl2, lbl4}) l->hide();
}

void TZor10Form1::Image6MouseMove() {
    lbl4->show();
    for (QLabel* l : {lbl1, lbl2, lbl3, lbl5}) l->hide();
}

void TZor10Form1::Image7MouseMove() {
    lbl5->show();
    for (QLabel* l : {lbl1, lbl2, lbl3, lbl4}) l->hide();
}

void TZor10Form1::Image8MouseMove() { lbl6->show(); }

void TZor10Form1::Image10MouseMove() { lbl7->show(); }

void TZor10Form1::RadioGroup2Click() {
    if (RadioGroup2->ItemIndex() == 0) GearArgument = QStringLiteral(" L");
    if (RadioGroup2->ItemIndex() == 1) GearArgument = QStringLiteral(" H");
    if (RobotForm) RobotForm->SetGear(GearLetter());
}

void TZor10Form1::Memo1MouseDown() {
    QTextCursor cursor = Memo1->textCursor();
    const QTextBlock line = cursor.block();
    // The same selection, with the caret at the line's start: a long line does not scroll away.
    cursor.setPosition(line.position() + line.length() - 1);
    cursor.setPosition(line.position(), QTextCursor::KeepAnchor);
    Memo1->setTextCursor(cursor);
    const QString selected = cursor.selectedText();
    if (selected.isEmpty()) return;
    if (selected.size() < 5 || selected[4] != QLatin1Char(':')) return;
    const QString number = selected.left(4);
    int n = 0;
    if (!zorvik::ToInteger(number, &n)) {
        zorvik::CurrentDialogs().Error(this, QStringLiteral("'%1' は整数ではありません。").arg(number));
        return;
    }
    SelectEditorLine(n);
}

void TZor10Form1::SelectEditorLine(int n) {
    if (Form2) Form2->SelectLine(n);
}

void TZor10Form1::ActivateSelf() {
    if (!isActiveWindow()) activateWindow();
}

void TZor10Form1::Memo1MouseMove() { ActivateSelf(); }

void TZor10Form1::FormMouseMove() { ActivateSelf(); }

void TZor10Form1::mouseMoveEvent(QMouseEvent* event) {
    QWidget::mouseMoveEvent(event);
    FormMouseMove();
}

// ---- writer link: search, modes, timers ----

void TZor10Form1::SetPort() { Link->SetPort(); }

void TZor10Form1::ProgramMode() {
    done->stop();
    if (Link->PortBase == zorvik::kNoPort) SetPort();
    zorvik::EnterProgrammingLines(*Link);
}

void TZor10Form1::RunMode() {
    done->start();
    zorvik::RunLines(*Link);
}

void TZor10Form1::FormActivate() {
    SetPort();
    // The search blinks and clears only its own text: the outcome of a write or a load stays
    // until the child's next action.
    const QString searching = QStringLiteral("接続を確認ください");
    const bool ownText = Memo2->text().isEmpty() || Memo2->text() == searching;
    if (Link->PortBase == zorvik::kNoPort) {
        if (!ownText) return;
        if (Memo2->text().isEmpty()) {
            Memo2->setText(searching);
        } else {
            Memo2->clear();
        }
        Memo2->repaint();
        return;
    }
    ChkPort->stop();
    if (!ownText) return;
    Memo2->clear();
    Memo2->repaint();
}

void TZor10Form1::doneTimer() {
    // Clock and data change together every second, in either driver polarity.
    Link->ToggleLines();
}

// ---- translation and chip operations ----

namespace {

const QColor kMemoSilver(0xC0, 0xC0, 0xC0);

void SetMemoBackground(QPlainTextEdit* memo, const QColor& colour) {
    QPalette p = memo->palette();
    p.setColor(QPalette::Base, colour);
    memo->setPalette(p);
}

QString CreateErrorText(const QString& path, int error = 0) { return zorvik::WriteFailedText(path, error); }

// Said when the translator had to be ended: it ran far longer than any translation takes.
const QString kTranslatorHungText = QStringLiteral("ほんやくに じかんが かかりすぎるので とめました");

// The editor's window over the main window's, moved by `offset`. Placed by its client area: both
// windows wear the same frame, and a window manager puts a client area exactly where it is asked
// to, while a frame position it may take for the client's (the editor then stood a title bar high
// above the main window).
void PlaceEditor(TZor10Form1& form, const QPoint& offset = QPoint()) {
    Form2->ShowOver(form.geometry().translated(offset));
    Form2->setFocus();
}

// After a failed translation the child reads the errors while mending the program: the editor
// goes right of the listing and the status line, the main window moving left where the screen
// would not hold both side by side.
void PlaceEditorBesideListing(TZor10Form1& form) {
    const QScreen* screen = form.screen() ? form.screen() : QGuiApplication::primaryScreen();
    const QRect area = screen ? screen->availableGeometry() : QRect(form.frameGeometry().topLeft(), QSize(1 << 20, 1 << 20));
    const int besideListing = form.geometry().x() - form.frameGeometry().x() +
                              std::max(form.Memo1->geometry().right(), form.Memo2->geometry().right()) + 1 + 6;
    QPoint mainAt;
    const QPoint editorAt = EditorBesideListing(form.frameGeometry(), besideListing, area, &mainAt);
    if (mainAt != form.pos()) form.move(mainAt);
    PlaceEditor(form, editorAt - form.frameGeometry().topLeft());
}

// Loads the editor's text from a file named as the user would (any letter case).
bool LoadEditorText(TZor10Form1& form, const QString& path) {
    std::string resolved = zorvik::ResolveExisting(Native(path));
    const QString actual = resolved.empty() ? path : QFile::decodeName(resolved.c_str());
    if (Form2->LoadProgramFile(actual, nullptr)) return true;
    zorvik::CurrentDialogs().Error(&form, OpenErrorText(path));
    return false;
}

// No writer answered the search of ProgramMode: say so, as the ChkPort search does, and let that
// search run again. Nothing was sent to any chip.
void ShowNoWriter(TZor10Form1& form) {
    form.Memo2->setText(QStringLiteral("接続を確認ください"));
    form.Memo2->repaint();
    form.ChkPort->start();
}

// The system code is made for the PIC16F84A; the chip in the writer is another kind.
const QString kWrongPartText = QStringLiteral("まいこんの しゅるいが ちがうので かきこめません");

// The gauge of the loaded image, drawn again after a write that wrote nothing.
void ShowGaugeOfImage(TZor10Form1& form) {
    for (int j = 0; j < 1024; ++j) {
        if (zorvik::GaugeVisits(j)) form.GaugeStep(j);
    }
}

}  // namespace

void TZor10Form1::Compile(const QString& path) {
    if (!FileUsable(path)) return;
    const ImageScope scope(*this);
    Memo1->clear();
    Memo2->clear();
    Memo1->show();
    Memo2->show();
    GaugeReset();
    zorvik::ResetImage(Image);
    imageLoaded_ = false;
    if (ExtractFileName(Edit1->text()).toUpper() == QString::fromLatin1(zorvik::kLibrarySource))
        return;
    if (ExtractFileExt(Edit1->text()).toUpper() == QStringLiteral(".LST") && Form2) {
        Form2->SetProgramName(Edit1->text());
        PlaceEditor(*this);
        if (!LoadEditorText(*this, path)) return;
        repaint();
    }

    // The input. Setting the field derives CurrentFile again, always with ".z10" unless the field
    // says ".mak"; a ".mak" source the user chose is translated from itself, not from a ".z10" file
    // that happens to share its name.
    const QString makSource = ExtractFileExt(path).toUpper() == kMak ? path : QString();
    Edit1->setText(CurrentName);
    if (!makSource.isEmpty()) {
        CurrentFile = makSource;
        OpenDialog1.FileName = CurrentFile;
        Edit2->setText(CurrentFile);
    }
    bool utf8 = false;
    if (!LoadMemo1(CurrentFile, &utf8) || utf8) return;
    // Beside the program when that folder is the user's own, else in a folder of the user's.
    const zorvik::WorkFolder work =
        zorvik::ChooseWorkFolder(Native(ProgramDir), zorvik::UserFoldersFromEnvironment());
    if (work.path.empty()) {
        std::fprintf(stderr, "zor10: %s: %s\n", work.unwritable.c_str(), work.reason.c_str());
        Memo2->setText(CreateErrorText(QFile::decodeName(work.unwritable.c_str())));
        Memo2->repaint();
        return;
    }
    zorvik::TranslationRequest request;
    request.programDir = Native(ProgramDir);
    request.workDir = work.path;
    request.sourcePath = Native(CurrentFile);
    request.systemCodeFile = SystemCodeFile.toStdString();
    request.gearArgument = GearArgument.toStdString();
    request.limitMs = TranslatorLimitMs;
    QWidget* active = QApplication::activeWindow();
    bool waited = false;
    const zorvik::Translation translation = zorvik::Translate(request, [this, &waited] {
        ShowTranslating(true);
        waited = true;
    });
    if (waited) {
        if (active) active->activateWindow();
        ShowTranslating(false);
    }
    switch (translation.outcome) {
        case zorvik::TranslationOutcome::SourceUnreadable:
            zorvik::CurrentDialogs().Error(this, OpenErrorText(CurrentFile, translation.error));
            return;
        case zorvik::TranslationOutcome::WorkUnwritable:
            zorvik::CurrentDialogs().Error(
                this, CreateErrorText(QFile::decodeName(translation.file.c_str()), translation.error));
            return;
        case zorvik::TranslationOutcome::NotStarted:
            std::fprintf(stderr, "zor10: cannot start the translator: %s\n", translation.reason.c_str());
            Memo2->setText(QStringLiteral("ほんやくを はじめられません"));
            Memo2->repaint();
            return;
        case zorvik::TranslationOutcome::TimedOut:
            std::fprintf(stderr, "zor10: the translator ran past %u ms and was ended\n", request.limitMs);
            Memo2->setText(kTranslatorHungText);
            Memo2->repaint();
            return;
        case zorvik::TranslationOutcome::Refused: ShowTranslationErrors(translation); return;
        case zorvik::TranslationOutcome::Translated: TakeObjectFile(translation); return;
    }
}

void TZor10Form1::ShowTranslating(bool translating) {
    // No window message is handled meanwhile: the window shows the waiting state until the end.
    SetMemoBackground(Memo1, translating ? QColor(Qt::yellow) : kMemoSilver);
    if (translating) {
        Memo2->setText(QStringLiteral("しばらくお待ちください"));
        Memo2->repaint();
        Memo1->repaint();
    } else {
        Memo1->repaint();
        Memo2->clear();
        Memo2->repaint();
    }
}

void TZor10Form1::ShowTranslationErrors(const zorvik::Translation& translation) {
    translationFailed_ = true;   // the robot window says to mend the program
    Memo2->setText(QStringLiteral("エラーがあります"));
    if (Form2) Form2->SetProgramPath(CurrentFile);
    Edit1->setText(CurrentName);
    if (Form2) {
        Form2->SetProgramName(Edit1->text());
        PlaceEditorBesideListing(*this);
    }
    if (!ShowMemo1Bytes(translation)) return;
    if (Form2 && !LoadEditorText(*this, CurrentFile)) return;
    repaint();
}

void TZor10Form1::TakeObjectFile(const zorvik::Translation& translation) {
    const QString source = CurrentFile;
    // The image was reset for this translation and holds nothing of any file until the new object
    // file is loaded. Should that fail, the field must not go on naming an object file (perhaps an
    // earlier one of the same name): the next press would write the empty image over the robot's
    // program as if it were that file. Back on the source, the next press translates again.
    const auto backToSource = [this, &source] {
        Edit1->setText(CurrentName);
        CurrentFile = source;
        OpenDialog1.FileName = source;
        Edit2->setText(source);
    };
    Edit1->setText(ChangeFileExt(Edit1->text(), kObj));
    if (!ShowMemo1Bytes(translation)) {
        backToSource();
        return;
    }
    Memo1->repaint();
    const QString objectFile = ChangeFileExt(source, kObj);
    int error = 0;
    if (zorvik::WriteObjectFile(Native(objectFile), translation.result, &error).empty()) {
        zorvik::CurrentDialogs().Error(this, CreateErrorText(objectFile, error));
        backToSource();
        return;
    }
    CurrentFile = objectFile;
    Memo1->clear();
    Memo1->show();
    Memo2->show();
    if (ExtractFileExt(Edit1->text()).toUpper() == kObj) LoadObj(CurrentFile);
}

bool TZor10Form1::ShowMemo1Bytes(const zorvik::Translation& translation) {
    if (translation.error) {
        zorvik::CurrentDialogs().Error(
            this, OpenErrorText(QFile::decodeName(translation.file.c_str()), translation.error));
        return false;
    }
    std::string text = zorvik::Cp932ToUtf8(zorvik::ToLfLines(translation.result));
    if (!text.empty() && text.back() == '\n') text.pop_back();
    Memo1->setPlainText(QString::fromStdString(text));
    return true;
}

void TZor10Form1::BtnWriteClick() {
    const zorvik::BlockingWork blocking;
    if (!FileUsable(CurrentFile)) return;
    const QString ext = ExtractFileExt(CurrentFile).toUpper();
    if (ext == QStringLiteral(".Z10") || ext == kMak) {
        // The translator reads the file: edits not yet saved would not be in it, and the editor
        // would be opened again on the file after a failure.
        if (Form2 && Form2->HoldsEdits()) {
            Memo2->setText(QStringLiteral("へんしゅうの「しまう」を おしてから ほんやくしてね"));
            Form2->ComeForward(QPoint());
            return;
        }
        Compile(CurrentFile);
        BtnWrite->setText(QStringLiteral("書き込み"));
        return;
    }
    // The image holds no file (the loader read nothing, or stopped in the middle): written,
    // it would put blank or half words over the robot's program.
    if (!imageLoaded_) {
        Memo2->setText(QStringLiteral("よみこめた ファイルが ないので 書き込みません"));
        return;
    }

    PLevel->show();
    GaugeReset();
    Memo2->clear();
    zorvik::app::FormChipSession session(*this);
    switch (zorvik::WriteChip(*Link, session, Image.ImageWords, Image.ConfigWords,
                              Image.LastLoadedIndex)) {
        case zorvik::ChipOutcome::NoWriter:
            // The gauge of the loaded image comes back; nothing was written.
            ShowGaugeOfImage(*this);
            ShowNoWriter(*this);
            return;
        case zorvik::ChipOutcome::Protected:
            // Left in programming mode, the done timer off.
            Memo2->setText(QStringLiteral("書き込めません"));
            return;
        case zorvik::ChipOutcome::WrongPart:
            // Nothing was written; the chip runs its old program again.
            ShowGaugeOfImage(*this);
            Memo2->setText(kWrongPartText);
            Memo2->repaint();
            return;
        case zorvik::ChipOutcome::Lost:
        case zorvik::ChipOutcome::VerifyFailed:
            ChkPort->start();
            Memo2->setText(QStringLiteral("書き込みに失敗しました"));
            break;
        case zorvik::ChipOutcome::Done:
            // Said in words too: the bell alone is easily missed. It stays until the next action.
            Memo2->setText(QStringLiteral("書き込みました"));
            // The robot starts again, as the real one does from the chip just written.
            RobotImage(zorvik::app::ImageEvent::Written);
            break;
    }
    BtnWrite->show();
    done->start();
    zorvik::Beep();
}

void TZor10Form1::Button12Click() {
    const zorvik::BlockingWork blocking;
    Memo1->show();
    Memo2->show();
    zorvik::app::FormChipSession session(*this);
    std::vector<std::string> lines;
    const zorvik::ChipOutcome outcome = zorvik::ReadBackChip(*Link, session, lines);
    if (outcome == zorvik::ChipOutcome::NoWriter || outcome == zorvik::ChipOutcome::Lost) {
        ShowNoWriter(*this);
        return;
    }
    Memo1->clear();
    Memo2->clear();
    QStringList text;
    for (const std::string& line : lines) text << QString::fromLatin1(line.c_str());
    Memo1->setPlainText(text.join(QLatin1Char('\n')));
}

void TZor10Form1::Button2Click() {
    const zorvik::BlockingWork blocking;
    Memo2->clear();  // an earlier outcome is not this one's
    zorvik::app::FormChipSession session(*this);
    const zorvik::ChipOutcome outcome = zorvik::EraseChip(*Link, session);
    if (outcome == zorvik::ChipOutcome::NoWriter || outcome == zorvik::ChipOutcome::Lost)
        ShowNoWriter(*this);
}

void TZor10Form1::Button1Click() {
    // ".mak" sources are not edited.
    if (ExtractFileExt(CurrentFile).toUpper() == kMak) return;
    // The editor already open on the program keeps the child's edits.
    if (Form2 && Form2->KeepsOpenEdit(ChangeFileExt(CurrentFile, QStringLiteral(".z10")))) return;
    // An object file or a source of another kind leads to the ".z10" program of the same name.
    CurrentFile = ChangeFileExt(CurrentFile, QStringLiteral(".z10"));
    CurrentName = ChangeFileExt(ExtractFileName(CurrentFile), QString());
    Edit1->setText(CurrentName);
    if (Form2) {
        QString readFrom;
        if (FileUsable(CurrentFile)) {
            // The name as typed may differ in letter case from the file on disk.
            const std::string resolved = zorvik::ResolveExisting(Native(CurrentFile));
            readFrom = resolved.empty() ? CurrentFile : QFile::decodeName(resolved.c_str());
        }
        Form2->OpenProgram(CurrentFile, Edit1->text(), geometry(), readFrom);
    }
    repaint();
}

// ---- the robot window ----

TZor10Form1::ImageScope::ImageScope(TZor10Form1& f) : form(f) { ++form.imageScopes_; }

TZor10Form1::ImageScope::~ImageScope() {
    if (--form.imageScopes_ != 0) return;
    form.RobotImage(form.translationFailed_ ? zorvik::app::ImageEvent::Failed : zorvik::app::ImageEvent::Translated);
    form.translationFailed_ = false;
}

char TZor10Form1::GearLetter() const { return GearArgument.trimmed() == QStringLiteral("H") ? 'H' : 'L'; }

// The robot runs what a write would put into the chip, and a write takes only an image a load
// read whole.
bool TZor10Form1::ImageRunnable() const { return imageLoaded_ && zorvik::robot::ImageHoldsProgram(Image); }

void TZor10Form1::RobotImage(zorvik::app::ImageEvent why) {
    BtnRobot->setEnabled(ImageRunnable());
    if (!RobotForm) return;
    if (ImageRunnable()) {
        RobotForm->TakeImage(Image, GearLetter(), zorvik::app::SourceBeside(CurrentFile), why);
    } else {
        RobotForm->DropImage(why);
    }
}

void TZor10Form1::BtnRobotClick() {
    if (!ImageRunnable()) return;
    if (!RobotForm) {
        RobotForm = new zorvik::app::TRobotForm(this);
        // "ほんやくして はじめから": the main window's own translation, which hands the window
        // the new image or the failure.
        RobotForm->SetTranslator([this] { Compile(CurrentFile); });
        RobotForm->TakeImage(Image, GearLetter(), zorvik::app::SourceBeside(CurrentFile),
                             zorvik::app::ImageEvent::Opened);
        if (const QScreen* screen = QGuiApplication::primaryScreen()) {
            const QRect area = screen->availableGeometry();
            RobotForm->move(area.x() + std::max(0, (area.width() - RobotForm->width()) / 2),
                            area.y() + std::max(0, (area.height() - RobotForm->height()) / 2));
        }
    }
    RobotForm->show();
    RobotForm->raise();
    RobotForm->activateWindow();
}
