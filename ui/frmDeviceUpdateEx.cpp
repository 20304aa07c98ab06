/*
 * Builds the Upgrade tab: a top panel with controls at fixed places, a version box and a log box
 * under a splitter, and hidden labels whose texts give the tab's messages. btnStartClick and
 * suiButton1Click each take the program-wide operation scope, open the link unless a USB-HID
 * device is connected, read the device's versions into mmVersion, and Start then upgrades over
 * HID, Colon or Angle; results show once the scope has ended. Link log lines gather in FPendingLog
 * during an operation and reach mmOutput in batches, progress events set the two bars, and USB
 * device changes are followed at once or held until the operation ends.
 */
#include "ui/frmDeviceUpdateEx.h"

#include <QBoxLayout>
#include <QFileInfo>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QScrollBar>
#include <QSplitter>
#include <QStyle>
#include <QTextBlock>
#include <QTimer>
#include <QToolButton>
#include <stdexcept>

#include "engine/uDeviceUpdate.h"
#include "engine/uDeviceVersion.h"
#include "link/uCommApplication.h"
#include "link/uHidAssist.h"
#include "platform/Clock.h"
#include "platform/file/WholeFile.h"
#include "platform/text/Message.h"
#include "ui/Controls.h"
#include "ui/SlotErrorBarrier.h"
#include "ui/MessageLanguage.h"
#include "ui/OperationGuard.h"
#include "ui/Prompts.h"
#include "ui/TextFormat.h"
#include "ui/frmCommSettings.h"
#include "ui/frmDeviceInfo.h"
#include "ui/frmHelp.h"
#include "ui/uConfig.h"
#include "ui/uPowerLang.h"

TfrmDeviceUpdateEx* frmDeviceUpdateEx = nullptr;

namespace {

// The four constants split TotalTimeText's milliseconds into hours, minutes and seconds.
constexpr std::uint64_t MsPerSecond = 1000;
constexpr std::uint64_t SecondsPerDay = 86400;
constexpr std::uint64_t SecondsPerHour = 3600;
constexpr std::uint64_t SecondsPerMinute = 60;

// Texts of labels come from language files: never markup.
QLabel* PlainLabel(const char* Text, QWidget* Parent) {
    auto* label = new QLabel(QString::fromUtf8(Text), Parent);
    label->setTextFormat(Qt::PlainText);
    return label;
}

// The top panel has no layout, so each button is placed at its designed rectangle.
QPushButton* Button(const char* Text, QWidget* Parent, QRect Place) {
    auto* button = new QPushButton(QString::fromUtf8(Text), Parent);
    button->setGeometry(Place);
    return button;
}

// A panel of two lines over the top panel, hidden until the loop shows it.
ui::TCaptionPanel* NoticePanel(QWidget* Parent, QRect Place, QLabel* First, QLabel* Second) {
    // autoFillBackground lets the panel cover the controls it is placed over; its two labels are
    // moved into it and stacked centred.
    auto* panel = new ui::TCaptionPanel(Parent);
    panel->setGeometry(Place);
    panel->setAutoFillBackground(true);
    auto* layout = new QVBoxLayout(panel);
    layout->setContentsMargins(6, 2, 6, 2);
    layout->setSpacing(0);
    for (QLabel* label : {First, Second}) {
        label->setParent(panel);
        label->setAlignment(Qt::AlignCenter);
        layout->addWidget(label);
    }
    panel->hide();
    return panel;
}

// Brings the last line of Memo into view, wherever the operator left it.
void ShowNewestLine(QPlainTextEdit* Memo) {
    Memo->moveCursor(QTextCursor::End);
    Memo->ensureCursorVisible();
    QScrollBar* bar = Memo->verticalScrollBar();
    bar->setValue(bar->maximum());
}

void SetBars(QProgressBar* Single, QProgressBar* Total, int SingleValue, int TotalValue) {
    Single->setValue(SingleValue);
    Total->setValue(TotalValue);
}

}  // namespace

TfrmDeviceUpdateEx::TfrmDeviceUpdateEx()
    : TTabForm("frmDeviceUpdateEx", "TfrmDeviceUpdateEx"),
      FHidLoop(this, TUpgradeOverHidView{
                         [this](const std::string& Text) { lbLog->setText(QString::fromStdString(Text)); },
                         [this](std::int32_t Single, std::int32_t Total) { SetBars(pbSingle, pbTotal, Single, Total); },
                         [this](bool Shown) {
                             // The USB notice is put back at its designed place and raised above
                             // the top panel's controls, which it overlaps, each time it is shown.
                             if (Shown) {
                                 pnlUSBDlg->move(DevicePanelLeft, DevicePanelTop);
                                 pnlUSBDlg->setFrameShadow(QFrame::Plain);
                                 pnlUSBDlg->raise();
                             }
                             pnlUSBDlg->setVisible(Shown);
                         },
                         [this](bool Shown) {
                             // The retry notice overlaps the Check Version button and the path
                             // line, so it is raised above them when shown.
                             if (Shown) pnlReTry->raise();
                             pnlReTry->setVisible(Shown);
                         },
                     }) {
    setWindowTitle("Upgrade");
    BuildComponents();
    ConnectHandlers();

    // FormCreate.
    const std::string updateFile = HeldUpdateFile();
    // The log type arrives already cut down to 0 or 1 by HeldLogType before the radio group is
    // set.
    const std::int32_t logType = HeldLogType();
    seFilePath->setText(QString::fromStdString(updateFile));
    pnlUSBDlg->hide();
    rgLog->SetItemIndex(logType);
    // Index 0 is Basic; the link logs in detail only for Detail.
    if (CommApplication != nullptr) CommApplication->LogDetail = rgLog->ItemIndex() != 0;
    // The values recorded are the ones shown, so a stored log type of 7, read and shown as 0,
    // compares equal to an untouched group and a close does not rewrite it.
    FSettingsRead.Read({{ui::TConfig::KeyUpdateFile, updateFile}, {SettingLogType, std::to_string(logType)}});
}

// Both callbacks capture this, so they are unhooked before the form goes; DeviceUpdate's is
// cleared only when DeviceUpdate exists.
TfrmDeviceUpdateEx::~TfrmDeviceUpdateEx() {
    CommApplicationEvents1.reset();
    if (DeviceUpdate != nullptr) DeviceUpdate->OnProgressText = nullptr;
}

void TfrmDeviceUpdateEx::BuildComponents() {
    auto* form = new QVBoxLayout(this);
    form->setContentsMargins(0, 0, 0, 0);
    form->setSpacing(0);

    // The top panel: controls at their designed places.
    Panel1 = Own(new ui::TCaptionPanel(this), "Panel1");
    // Children of Panel1 are placed by setGeometry, so its height is fixed to hold them.
    Panel1->setFixedHeight(TopPanelHeight);
    form->addWidget(Panel1);
    Label6 = Own(PlainLabel("Please disconnect all the inputs and outputs for safe upgrade", Panel1), "Label6");
    Label6->setGeometry(8, 6, 620, 18);
    Label6->setStyleSheet("color: red;");
    btnCommSetup = Own(Button("", Panel1, {8, 28, 30, 26}), "btnCommSetup");
    btnCommSetup->setIcon(style()->standardIcon(QStyle::SP_ComputerIcon));
    suiButton1 = Own(Button("Check Version", Panel1, {44, 28, 120, 26}), "suiButton1");
    Label1 = Own(PlainLabel("File Path", Panel1), "Label1");
    Label1->setGeometry(8, 62, 60, 18);
    seFilePath = Own(new QLineEdit(Panel1), "seFilePath");
    seFilePath->setGeometry(70, 59, 424, 24);
    btnFilePath = Own(Button("...", Panel1, {498, 59, 32, 24}), "btnFilePath");
    // Start and Stop share one rectangle; SetBusy shows exactly one of them.
    btnStart = Own(Button("Start", Panel1, {538, 56, 92, 30}), "btnStart");
    btnStop = Own(Button("Stop", Panel1, {538, 56, 92, 30}), "btnStop");
    btnStop->hide();
    lbLog = Own(PlainLabel("", Panel1), "lbLog");
    lbLog->setGeometry(8, 86, 440, 18);
    pbTotal = Own(new QProgressBar(Panel1), "pbTotal");
    pbTotal->setGeometry(8, 105, 440, 16);
    pbSingle = Own(new QProgressBar(Panel1), "pbSingle");
    pbSingle->setGeometry(8, 124, 440, 16);
    for (QProgressBar* bar : {pbTotal, pbSingle}) {
        bar->setRange(0, 100);
        bar->setValue(0);
        bar->setTextVisible(true);
    }
    rgLog = Own(new ui::TRadioGroup(Panel1), "rgLog");
    rgLog->setTitle("Log");
    rgLog->SetItems({"Basic", "Detail"});
    // Two columns: the choices side by side.
    if (auto* box = qobject_cast<QBoxLayout*>(rgLog->layout())) box->setDirection(QBoxLayout::LeftToRight);
    rgLog->setGeometry(456, 82, 176, 60);

    // Label2 and Label3 are made without a parent; NoticePanel moves them into pnlUSBDlg.
    Label2 = Own(PlainLabel("请勿关闭软件，请先关闭设备2-3秒后，再开机", nullptr), "Label2");
    Label3 = Own(PlainLabel("Please Do not Close Software,Please Close Device 2-3 Second And Then Reboot", nullptr),
                 "Label3");
    // DevicePanelLeft and DevicePanelTop are also where the view callback moves the panel back
    // each time it shows.
    pnlUSBDlg = Own(NoticePanel(Panel1, {DevicePanelLeft, DevicePanelTop, 500, 40}, Label2, Label3), "pnlUSBDlg");
    Label4 = Own(PlainLabel("It is Retrying,Please Do Not Close", nullptr), "Label4");
    Label5 = Own(PlainLabel("正在重试,请不要关闭", nullptr), "Label5");
    pnlReTry = Own(NoticePanel(Panel1, {160, 28, 320, 40}, Label4, Label5), "pnlReTry");

    // Below: the version panel and the log panel with a movable splitter.
    Panel2 = Own(new ui::TCaptionPanel(this), "Panel2");
    form->addWidget(Panel2, 1);
    auto* lower = new QHBoxLayout(Panel2);
    lower->setContentsMargins(2, 2, 2, 2);
    Splitter1 = Own(new QSplitter(Qt::Horizontal, Panel2), "Splitter1");
    lower->addWidget(Splitter1);
    pnlVersion = Own(new QGroupBox("Version", Splitter1), "pnlVersion");
    auto* versionLayout = new QVBoxLayout(pnlVersion);
    versionLayout->setContentsMargins(2, 2, 2, 2);
    mmVersion = Own(new QPlainTextEdit(pnlVersion), "mmVersion");
    versionLayout->addWidget(mmVersion);
    // A window that shrinks (the lock) would otherwise leave the box on its
    // oldest lines: whenever its scroll range changes, the newest is shown.
    QScrollBar* versionBar = mmVersion->verticalScrollBar();
    connect(versionBar, &QScrollBar::rangeChanged, versionBar, [versionBar](int, int Maximum) {
        versionBar->setValue(Maximum);
    });
    pnlLog = Own(new QGroupBox("Log", Splitter1), "pnlLog");
    auto* logLayout = new QHBoxLayout(pnlLog);
    logLayout->setContentsMargins(2, 2, 2, 2);
    mmOutput = Own(new QPlainTextEdit(pnlLog), "mmOutput");
    mmOutput->setReadOnly(true);
    // Beyond MaxLogLines blocks the oldest lines of the log are dropped.
    mmOutput->setMaximumBlockCount(MaxLogLines);
    logLayout->addWidget(mmOutput, 1);
    pnlLogBtns = Own(new ui::TCaptionPanel(pnlLog), "pnlLogBtns");
    pnlLogBtns->setFrameShape(QFrame::NoFrame);
    auto* buttons = new QVBoxLayout(pnlLogBtns);
    buttons->setContentsMargins(0, 0, 0, 0);
    btnSaveLog = Own(new QToolButton(pnlLogBtns), "btnSaveLog");
    btnSaveLog->setIcon(style()->standardIcon(QStyle::SP_DialogSaveButton));
    btnSaveLog->setToolTip("Save Log");
    btnClearLog = Own(new QToolButton(pnlLogBtns), "btnClearLog");
    btnClearLog->setIcon(style()->standardIcon(QStyle::SP_DialogResetButton));
    btnClearLog->setToolTip("Clear Log");
    buttons->addWidget(btnSaveLog);
    buttons->addWidget(btnClearLog);
    buttons->addStretch(1);
    logLayout->addWidget(pnlLogBtns);
    // When the splitter grows, the log takes two parts of the extra width for each one the version
    // box takes.
    Splitter1->setStretchFactor(0, 1);
    Splitter1->setStretchFactor(1, 2);

    // The texts of the tab's messages, so that they follow the language.
    GroupBox1 = Own(new QGroupBox("GroupBox1", this), "GroupBox1");
    // The three %d places take hours, minutes and seconds in TotalTimeText.
    lbTotalTime = Own(PlainLabel("Use Time %d:%d:%d", GroupBox1), "lbTotalTime");
    lbOpenFaile = Own(PlainLabel("Can Not Open Device", GroupBox1), "lbOpenFaile");
    lbDownLoadOK = Own(PlainLabel("Down Load Success", GroupBox1), "lbDownLoadOK");
    lbDownLoadFaile = Own(PlainLabel("Down Load Faile", GroupBox1), "lbDownLoadFaile");
    lbLogNotSaved = Own(PlainLabel("The log was not saved.", GroupBox1), "lbLogNotSaved");
    lbNoDevice = Own(PlainLabel("No device answered. Check the link settings, the cable and the device's power.",
                                GroupBox1),
                     "lbNoDevice");
    // %1 takes the link's last error in suiButton1Click.
    lbNoDeviceReason = Own(
        PlainLabel("No device answered (%1). Check the link settings, the cable and the device's power.", GroupBox1),
        "lbNoDeviceReason");
    ui::MessageLabels(*this, GroupBox1, platform::file::Messages);
    // The group is never shown; only its labels' texts are read.
    GroupBox1->hide();
}

void TfrmDeviceUpdateEx::ConnectHandlers() {
    const auto bind = [this](auto* Control, auto Signal, void (TfrmDeviceUpdateEx::*Handler)()) {
        connect(Control, Signal, this, ui::ErrorBarrierSlot(this, Handler));
    };
    bind(btnFilePath, &QPushButton::clicked, &TfrmDeviceUpdateEx::btnFilePathClick);
    bind(btnStart, &QPushButton::clicked, &TfrmDeviceUpdateEx::btnStartClick);
    bind(btnStop, &QPushButton::clicked, &TfrmDeviceUpdateEx::btnStopClick);
    bind(suiButton1, &QPushButton::clicked, &TfrmDeviceUpdateEx::suiButton1Click);
    bind(btnCommSetup, &QPushButton::clicked, &TfrmDeviceUpdateEx::btnCommSetupClick);
    bind(rgLog, &ui::TRadioGroup::ItemIndexChanged, &TfrmDeviceUpdateEx::rgLogClick);
    bind(btnSaveLog, &QToolButton::clicked, &TfrmDeviceUpdateEx::btnSaveLogClick);
    bind(btnClearLog, &QToolButton::clicked, &TfrmDeviceUpdateEx::btnClearLogClick);
    // Start and Check Version are both registered as starters with the operation guard that their
    // handlers acquire.
    ui::TOperationGuard::Instance().AddStarter(btnStart);
    ui::TOperationGuard::Instance().AddStarter(suiButton1);
    // A device change held back during an operation is followed once it has
    // ended, from the event loop (the operation's end runs in a destructor).
    ui::TOperationGuard::Instance().AddEndListener(this, [this] {
        if (!FDeviceChangeHeld) return;
        // The flag and the guard are checked again when the timer fires, since the change may have
        // been followed or another operation begun in between.
        QTimer::singleShot(0, this, [this] {
            ui::CatchingErrors(this, [this] {
                if (FDeviceChangeHeld && !ui::TOperationGuard::Instance().HoldsDeviceChanges()) FollowUsbDevice();
            });
        });
    });

    // Single-shot: the first line logged during an operation starts it, later lines join
    // FPendingLog without restarting it, and FlushLog writes the batch LogBatchMs after the first
    // line.
    FLogBatch = new QTimer(this);
    FLogBatch->setSingleShot(true);
    FLogBatch->setInterval(LogBatchMs);
    connect(FLogBatch, &QTimer::timeout, this, [this] { FlushLog(); });

    // The events object is bound to CommApplication; both handlers capture this and are released
    // with it in the destructor.
    CommApplicationEvents1 = std::make_unique<TCommApplicationEvents>(CommApplication);
    CommApplicationEvents1->OnLog = [this](TObject* Sender, const std::string& Text) {
        CommApplicationEvents1Log(Sender, Text);
    };
    CommApplicationEvents1->OnUpdate = [this](TObject* Sender) { CommApplicationEvents1Update(Sender); };
    // Without DeviceUpdate no progress text reaches lbLog from it; the HID loop's view still sets
    // lbLog itself.
    if (DeviceUpdate != nullptr) {
        DeviceUpdate->OnProgressText = [this](const std::string& Text) { lbLog->setText(QString::fromStdString(Text)); };
    }
}

// An empty path when nothing is stored.
std::string TfrmDeviceUpdateEx::HeldUpdateFile() { return Config->ReadSettingsString(ui::TConfig::KeyUpdateFile, ""); }

std::int32_t TfrmDeviceUpdateEx::HeldLogType() {
    // Only Basic (0) and Detail (1) exist; any other value reads as Basic, so
    // that one choice always shows.
    return Config->ReadSettingsInt(SettingLogType) == LogTypeDetail ? LogTypeDetail : LogTypeBasic;
}

// Same keys, order and form as the values recorded in the constructor, so unchanged controls
// compare equal.
ui::TProfileValues TfrmDeviceUpdateEx::ShownSettings() const {
    return {{ui::TConfig::KeyUpdateFile, seFilePath->text().toStdString()},
            {SettingLogType, std::to_string(rgLog->ItemIndex())}};
}

void TfrmDeviceUpdateEx::SaveSettings() {
    // Only what the operator changed here is written, with one replacement
    // of the file: a close with nothing changed writes nothing and so has
    // nothing to tell, even where the file cannot be written, and what others
    // wrote meanwhile stays.
    Config->WriteChanged(FSettingsRead, ShownSettings());
}

// While busy the path and its browse button are off, so the file cannot change during a run.
void TfrmDeviceUpdateEx::SetBusy(bool On) {
    btnStart->setVisible(!On);
    btnStop->setVisible(On);
    seFilePath->setEnabled(!On);
    btnFilePath->setEnabled(!On);
}

void TfrmDeviceUpdateEx::btnFilePathClick() {
    // The dialog opens in the folder of the current path, and the name chosen is stored absolute;
    // a cancel leaves the path as it was.
    const QString name = ui::Prompts().OpenFileName(this, QString(), QFileInfo(seFilePath->text()).absolutePath(),
                                                    ui::DialogFilter(QString::fromUtf8(PackedFileFilter)));
    if (!name.isEmpty()) seFilePath->setText(QFileInfo(name).absoluteFilePath());
}

void TfrmDeviceUpdateEx::btnStartClick() {
    const QString path = seFilePath->text();
    // A path that is not a regular file is refused before the operation is taken, with nothing
    // opened.
    if (!QFileInfo(path).isFile()) {
        ui::Prompts().ShowMessage(this, QString::fromUtf8(ReselectFileMessage));
        return;
    }
    QString result;
    {
        // One link operation at a time in the whole program.
        ui::TOperationScope operation;
        if (!operation.Acquired()) return;
        result = RunUpgrade(path);
    }
    // Scrolled after the scope ends, when the window is given back, for the reason given in
    // suiButton1Click.
    ShowNewestLine(mmVersion);
    // Shown once the operation has ended: the window may be closed at once,
    // and a device change held back meanwhile is followed.
    if (!result.isEmpty()) ui::Prompts().ShowMessage(this, result);
}

QString TfrmDeviceUpdateEx::RunUpgrade(const QString& Path) {
    // A Stop from an earlier run must not end this one.
    FStopPressed = false;
    SetBars(pbSingle, pbTotal, 0, 0);
    SetBusy(true);
    SetBars(pbSingle, pbTotal, 0, 0);
    // Whatever ends the run, an error included, the tab is idle again and no
    // link is left open.
    struct TIdleAgain {
        TfrmDeviceUpdateEx& Form;
        bool LinkOpened = false;
        // Closes the link only while LinkOpened is set; RunUpgrade clears it after its own Close,
        // so an early return or an exception closes once and a normal end does not close twice.
        ~TIdleAgain() {
            if (LinkOpened && CommApplication != nullptr) CommApplication->Close();
            Form.SetBusy(false);
            Form.FlushLog();
        }
    } idle{*this};
    // Pending events are processed so the swapped buttons show before the link work begins.
    msgpump::ProcessMessages();

    const TCommSettings settings = Config->GetCommSettings();
    if (!UsbConnected) {
        // A failed open returns with LinkOpened still false, so the destructor only makes the tab
        // idle and flushes the log.
        if (!CommApplication->Open(settings)) return ui::WithLinkReason(lbOpenFaile->text());
    }
    idle.LinkOpened = true;
    lbLog->clear();
    // Timed from after the open, so the total covers the version read and the upgrade but not
    // opening the link.
    const std::uint64_t start = platform::NowMs();
    const std::string file = Path.toStdString();
    // Versions are read first, under the before-upgrade heading, and give the protocol chosen
    // below.
    const TDeviceProtocol protocol = ReadVersionsInto(BeforeUpgradeHeading);
    std::int32_t result = 0;
    // A Stop pressed by now gives -1 and no file is sent.
    if (FStopPressed) {
        result = -1;
    } else if (UsbConnected) {
        // Over USB-HID the HID loop runs whatever protocol was identified; otherwise Colon uses
        // UpgradeColon and every other protocol UpgradeAngle.
        result = UpgradeOverHid(file);
    } else if (protocol == ProtocolColon) {
        result = DeviceUpdate->UpgradeColon(file);
    } else {
        result = DeviceUpdate->UpgradeAngle(file);
    }
    const std::uint64_t end = platform::NowMs();
    // The link is closed and the tab made idle before the time is logged; the destructor then
    // finds LinkOpened false.
    CommApplication->Close();
    idle.LinkOpened = false;
    SetBusy(false);

    CommApplication->Log(nullptr, TotalTimeText(end - start));
    // The time line reaches the log before the result returns.
    FlushLog();
    // Any result but 0 is a failure, and lbLog then keeps the last progress text; a success clears
    // it.
    if (result != 0) return lbDownLoadFaile->text();
    lbLog->clear();
    return lbDownLoadOK->text();
}

void TfrmDeviceUpdateEx::SetUpdateFile(const QString& FileName) { seFilePath->setText(FileName); }

// Records FileName as the stored update file in FSettingsRead, so a later close compares against
// it and does not write it again.
void TfrmDeviceUpdateEx::UpdateFileSaved(const QString& FileName) {
    FSettingsRead.Saved(ui::TConfig::KeyUpdateFile, FileName.toStdString());
}

std::int32_t TfrmDeviceUpdateEx::UpgradeOverHid(const std::string& FileName) { return FHidLoop.Run(FileName); }

std::string TfrmDeviceUpdateEx::TotalTimeText(std::uint64_t Milliseconds) const {
    // Whole days are dropped. Example: 3,725,400 ms are 3725 s, giving 1 hour, 2 minutes and 5
    // seconds; 90,000,000 ms are 90000 s, which modulo 86400 leave 3600 s and so 1:0:0.
    const std::uint64_t seconds = Milliseconds / MsPerSecond % SecondsPerDay;
    const auto hours = static_cast<std::int64_t>(seconds / SecondsPerHour);
    const auto minutes = static_cast<std::int64_t>(seconds % SecondsPerHour / SecondsPerMinute);
    const auto rest = static_cast<std::int64_t>(seconds % SecondsPerMinute);
    return ui::FormatCaption(lbTotalTime->text(), {hours, minutes, rest}).toStdString();
}

void TfrmDeviceUpdateEx::btnStopClick() {
    // All three are set, since a run may be in the version read, in DeviceUpdate's upgrade or in
    // the HID loop.
    FStopPressed = true;
    if (DeviceUpdate != nullptr) DeviceUpdate->Cancel();
    FHidLoop.RequestStop();
}

void TfrmDeviceUpdateEx::suiButton1Click() {
    QString message;
    {
        // One link operation at a time in the whole program.
        ui::TOperationScope operation;
        if (!operation.Acquired()) return;
        const TCommSettings settings = Config->GetCommSettings();
        // A failed open keeps its message, shown only after the scope ends.
        if (!UsbConnected && !CommApplication->Open(settings)) {
            message = ui::WithLinkReason(lbOpenFaile->text());
            SetBusy(false);
        } else {
            CommApplication->ShowBusy(nullptr, true, false);
            // The main window must not stay disabled, nor the link open,
            // whatever ends the check.
            struct TCheckEnd {
                TfrmDeviceUpdateEx& Form;
                // Runs however the check ends, an exception included: closes the link, ends the
                // busy state and flushes the log.
                ~TCheckEnd() {
                    CommApplication->Close();
                    CommApplication->ShowBusy(nullptr, false, true);
                    Form.FlushLog();
                }
            } end{*this};
            bool found = false;
            // Found is set when the device gave any version lines.
            ReadVersionsInto(CheckVersionHeading, &found);
            if (!found) {
                // Without it the operator cannot tell a check that found
                // nothing from one that did not run, nor a device that is
                // silent from a link that said why nothing came.
                const std::string why = CommApplication->LastError();
                const QString note =
                    why.empty() ? lbNoDevice->text()
                                : QString::fromStdString(
                                      platform::text::FillPlaces(lbNoDeviceReason->text().toStdString(), {why}));
                // The heading and the note go to the version box and the note also to the log, so
                // both boxes show that the check ran.
                mmVersion->appendPlainText(CheckVersionHeading);
                mmVersion->appendPlainText(note);
                ShowNewestLine(mmVersion);
                CommApplication->Log(nullptr, note.toStdString());
            }
        }
    }
    // Again once the window is given back: re-enabling it can lay the box
    // out anew (a scroll bar comes) after the lines went in.
    ShowNewestLine(mmVersion);
    if (!message.isEmpty()) ui::Prompts().ShowMessage(this, message);
}

TDeviceProtocol TfrmDeviceUpdateEx::ReadVersionsInto(const char* Heading, bool* Found) {
    // The protocol is identified before the versions are read for it, and returned so RunUpgrade
    // can choose its upgrade path.
    const TDeviceProtocol protocol = DeviceVersion->CheckDevice();
    DeviceVersion->ReadVersions(protocol);
    const std::string lines = DeviceVersion->LinesText();
    if (Found != nullptr) *Found = !lines.empty();
    // Nothing is appended when the device gave no lines, so a heading only appears above lines;
    // suiButton1Click writes its own note in that case.
    if (!lines.empty()) {
        mmVersion->appendPlainText(Heading);
        AppendLines(mmVersion, lines);
        ShowNewestLine(mmVersion);
    }
    return protocol;
}

void TfrmDeviceUpdateEx::btnCommSetupClick() {
    // Without a language the dialog is not opened; the Device Info tab passes a default language
    // instead.
    if (Language() == nullptr) return;
    RunCommSettings(this, *Language(), TCommTranslateStep::BeforeLoad);
}

void TfrmDeviceUpdateEx::HelpClick() {
    TfrmHelp dialog(this);
    // The dialog is translated before it shows, when the form has a language.
    if (Language() != nullptr) Language()->Translate(&dialog);
    ui::Prompts().ExecDialog(dialog);
}

void TfrmDeviceUpdateEx::rgLogClick() {
    if (CommApplication != nullptr) CommApplication->LogDetail = rgLog->ItemIndex() != 0;
}

void TfrmDeviceUpdateEx::btnSaveLogClick() {
    // Pending lines are flushed first, so the file holds everything logged so far.
    FlushLog();
    QString name =
        ui::Prompts().SaveFileName(this, QString(), QString(), ui::DialogFilter(QString::fromUtf8(LogFileFilter)));
    if (name.isEmpty()) return;
    // A name without extension gets LogFileExtension after a dot; a name with any extension keeps
    // it.
    if (QFileInfo(name).suffix().isEmpty()) name += QString(".") + LogFileExtension;
    const std::string file = name.toStdString();
    std::string text;
    // Each block of the log is written followed by '\n', the last one included.
    for (QTextBlock block = mmOutput->document()->firstBlock(); block.isValid(); block = block.next()) {
        text += block.text().toStdString();
        text += '\n';
    }
    // A log saved over an older one replaces it whole or not at all.
    const platform::text::Message why = platform::file::WriteWhole(file, text);
    if (!why.Empty()) {
        // The error carries the label's sentence, the file and the reason in the window's
        // language, and is thrown out of the handler.
        throw std::runtime_error(lbLogNotSaved->text().toStdString() + "\n" + file + ": " +
                                 ui::InLanguage(this, why).toStdString());
    }
}

void TfrmDeviceUpdateEx::btnClearLogClick() {
    // Pending lines and the batch timer are dropped too, so a batch does not refill the log just
    // cleared.
    FPendingLog.clear();
    FLogBatch->stop();
    mmVersion->clear();
    mmOutput->clear();
}

void TfrmDeviceUpdateEx::CommApplicationEvents1Log(TObject*, const std::string& Text) {
    // Lines are dropped while DeviceVersion is quiet.
    if (DeviceVersion != nullptr && DeviceVersion->Quiet) return;
    FPendingLog.append(QString::fromStdString(Text));
    // Outside an operation each line goes in at once; during one, lines wait for the batch timer
    // or the next FlushLog.
    if (!ui::TOperationGuard::Instance().Running()) {
        FlushLog();
    } else if (!FLogBatch->isActive()) {
        FLogBatch->start();
    }
}

void TfrmDeviceUpdateEx::FlushLog() {
    // The timer is stopped even when nothing waits, so a flush at the end of a run leaves no fire
    // pending; the joined batch goes in with one append, each line as its own block.
    FLogBatch->stop();
    if (FPendingLog.isEmpty()) return;
    mmOutput->appendPlainText(FPendingLog.join('\n'));
    FPendingLog.clear();
}

void TfrmDeviceUpdateEx::CommApplicationEvents1Update(TObject* Sender) {
    // Events without a sender are ignored.
    if (Sender == nullptr) return;
    if (Sender == DeviceUpdate) {
        const TDeviceUpdate& update = *DeviceUpdate;
        // Only write-block progress with positive counts moves the bars, which also keeps both
        // divisions away from zero.
        if (update.OpId != TDeviceUpdate::OpWriteBlock || update.BlockCount <= 0 || update.PartCount <= 0) return;
        // Whole parts of the percentages, in integers: a double would make
        // 29 % of 100 blocks 28.
        const std::int64_t blocks = update.BlockCount;
        const std::int64_t done = update.BlockNo;
        // Example: 200 blocks, block 50 of part index 1 of 3 parts give single 50*100/200 = 25 and
        // total (1*200+50)*100/(200*3) = 25000/600 = 41; the products are taken in std::int64_t.
        SetBars(pbSingle, pbTotal, static_cast<int>(done * 100 / blocks),
                static_cast<int>((update.PartIndex * blocks + done) * 100 / (blocks * update.PartCount)));
        return;
    }
    if (Sender == HidDeviceAssist) {
        // The reaction closes the open link: never under a serial or UDP
        // operation, which would end half-written.
        if (ui::TOperationGuard::Instance().HoldsDeviceChanges()) {
            FDeviceChangeHeld = true;
            return;
        }
        FollowUsbDevice();
    }
}

void TfrmDeviceUpdateEx::FollowUsbDevice() {
    // The mark is cleared first, as the change is being followed now.
    FDeviceChangeHeld = false;
    const bool connected = UsbDeviceChanged();
    // Both tabs' settings buttons are off while a device is connected.
    btnCommSetup->setEnabled(!connected);
    if (frmDeviceInfo != nullptr) frmDeviceInfo->SetCommSetupEnabled(!connected);
}

void TfrmDeviceUpdateEx::AppendLines(QPlainTextEdit* Memo, const std::string& Text) {
    QString text = QString::fromStdString(Text);
    // Lines are split on CRLF or LF; a text ending in a newline adds one empty line at the end.
    text.replace("\r\n", "\n");
    for (const QString& line : text.split('\n')) Memo->appendPlainText(line);
}
