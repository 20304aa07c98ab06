#pragma once
// The Upgrade tab: the operator picks a packed upgrade file and presses
// Start; the tab opens the link, identifies the device, shows its version
// lines, runs the upgrade that fits the device and reports the result and
// the time it took. It also owns the program's listener of the link object,
// through which every log line and progress event arrives, shows the log,
// follows the USB-HID device as it comes and goes, and reads the device's
// versions on request.

#include <cstdint>
#include <memory>
#include <string>

#include <QString>
#include <QStringList>

#include "engine/uDeviceVersion.h"
#include "link/TObject.h"
#include "ui/ProfileAccess.h"
#include "ui/TabForm.h"
#include "ui/UpgradeOverHid.h"

class QGroupBox;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QProgressBar;
class QTimer;
class QPushButton;
class QSplitter;
class QToolButton;
class TCommApplicationEvents;

namespace ui {
class TCaptionPanel;
class TRadioGroup;
}  // namespace ui

// Also a TObject: the lines the USB-HID loop logs carry the tab as Sender.
class TfrmDeviceUpdateEx : public ui::TTabForm, public TObject {
    Q_OBJECT
public:
    static constexpr int TopPanelHeight = 145;
    // Where the power-cycle panel lies over the top panel.
    static constexpr int DevicePanelLeft = 72;
    static constexpr int DevicePanelTop = 104;
    // Lines the log keeps; the oldest go first, so that a program left
    // running does not grow without bound.
    static constexpr int MaxLogLines = 200000;
    // While an operation runs, log lines reach the memo in batches at most
    // this far apart: a repaint per line would hold the link up between
    // blocks.
    static constexpr int LogBatchMs = 100;

    static constexpr const char* SettingLogType = "LogType";
    // The choices of rgLog, as "LogType" keeps them.
    static constexpr std::int32_t LogTypeBasic = 0;
    static constexpr std::int32_t LogTypeDetail = 1;
    static constexpr const char* ReselectFileMessage = "Please ReSelect File\r\n请重新选择文件";
    static constexpr const char* BeforeUpgradeHeading = "Before Upgrade";
    static constexpr const char* CheckVersionHeading = "Check Version";
    // The file dialogs' filters as designed (see ui::DialogFilter): packed
    // files, then every file; text files for the log.
    static constexpr const char* PackedFileFilter = "*.bin|*.bin|*.*|*.*";
    static constexpr const char* LogFileFilter = "txt(*.txt)|*.txt";
    static constexpr const char* LogFileExtension = "txt";

    // FormCreate: the components, the file path and the log level from
    // "Config.ini", and the listener registered with CommApplication.
    TfrmDeviceUpdateEx();
    // The listener leaves CommApplication.
    ~TfrmDeviceUpdateEx() override;

    // FormDestroy's saves: "UpdateFile" and "LogType".
    void SaveSettings() override;

    // Components, in the form's order.
    ui::TCaptionPanel* Panel1;
    QLabel* Label6;
    QPushButton* btnCommSetup;
    QPushButton* suiButton1;
    QLabel* Label1;
    QLineEdit* seFilePath;
    QPushButton* btnFilePath;
    QPushButton* btnStart;
    QPushButton* btnStop;
    QLabel* lbLog;
    QProgressBar* pbTotal;
    QProgressBar* pbSingle;
    ui::TRadioGroup* rgLog;
    ui::TCaptionPanel* pnlUSBDlg;
    QLabel* Label2;
    QLabel* Label3;
    ui::TCaptionPanel* pnlReTry;
    QLabel* Label4;
    QLabel* Label5;
    ui::TCaptionPanel* Panel2;
    QSplitter* Splitter1;
    QGroupBox* pnlVersion;
    QPlainTextEdit* mmVersion;
    QGroupBox* pnlLog;
    QPlainTextEdit* mmOutput;
    ui::TCaptionPanel* pnlLogBtns;
    QToolButton* btnSaveLog;
    QToolButton* btnClearLog;
    QGroupBox* GroupBox1;
    QLabel* lbTotalTime;
    QLabel* lbOpenFaile;
    QLabel* lbDownLoadOK;
    QLabel* lbDownLoadFaile;
    QLabel* lbLogNotSaved;
    QLabel* lbNoDevice;
    // The same note naming the link's last reason in place of %1.
    QLabel* lbNoDeviceReason;
    std::unique_ptr<TCommApplicationEvents> CommApplicationEvents1;

    // Handlers.
    void btnFilePathClick();
    void btnStartClick();
    void btnStopClick();
    void suiButton1Click();
    void btnCommSetupClick();
    void rgLogClick();
    void btnSaveLogClick();
    void btnClearLogClick();
    // Shows the help dialog modally, in the window's language. No control or
    // menu item is bound to it.
    void HelpClick();
    void CommApplicationEvents1Log(TObject* Sender, const std::string& Text);
    void CommApplicationEvents1Update(TObject* Sender);
    // Start hidden and Stop shown while On, and the file controls disabled;
    // nothing else changes.
    void SetBusy(bool On);

    // Takes FileName as the file to upgrade with (the Pack tab's output,
    // which that tab saves as "UpdateFile"); this tab's close saves it
    // unless UpdateFileSaved says the settings hold it already.
    void SetUpdateFile(const QString& FileName);
    // "UpdateFile" of the settings holds FileName now: the close has
    // nothing to add for it.
    void UpdateFileSaved(const QString& FileName);

    // The USB-HID upgrade loop (run by Start while UsbConnected is set).
    std::int32_t UpgradeOverHid(const std::string& FileName);
    // The loop is running.
    bool Busy() const { return FHidLoop.Busy(); }
    // Stop was pressed during the loop.
    bool StopRequested() const { return FHidLoop.StopRequested(); }

    // The elapsed-time line for a run of Milliseconds: the caption of
    // lbTotalTime filled with hours, minutes and seconds of the whole seconds
    // modulo one day.
    std::string TotalTimeText(std::uint64_t Milliseconds) const;

private:
    void BuildComponents();
    // The packed file and the log choice as the settings file has them.
    static std::string HeldUpdateFile();
    static std::int32_t HeldLogType();
    // The packed file and the log choice as the form shows them, in the
    // form the settings file keeps them.
    ui::TProfileValues ShownSettings() const;
    // Start's run once the operation is held: the message to show when it
    // has ended.
    QString RunUpgrade(const QString& Path);
    void ConnectHandlers();
    // Shows the log lines still held back.
    void FlushLog();
    // Appends Text (lines separated by CR LF or LF) to Memo.
    static void AppendLines(QPlainTextEdit* Memo, const std::string& Text);
    // Identifies the device and adds its version lines under Heading to
    // mmVersion; the device's protocol. Found: whether a device answered
    // with a model code.
    TDeviceProtocol ReadVersionsInto(const char* Heading, bool* Found = nullptr);
    // The device-change reaction: UsbConnected and the settings buttons.
    void FollowUsbDevice();

    TUpgradeOverHid FHidLoop;
    // Stop was pressed since Start: the flows clear their own stop flags as
    // they begin, so a Stop during identification is kept here.
    bool FStopPressed = false;
    // A USB-HID device change came while a serial or UDP operation ran; the
    // reaction follows when it has ended.
    bool FDeviceChangeHeld = false;
    QStringList FPendingLog;
    QTimer* FLogBatch = nullptr;
    // The settings as the form read them, so that a close writes only what
    // the operator changed here.
    ui::TValuesRead FSettingsRead;
};

// Set while the main window holds the form.
extern TfrmDeviceUpdateEx* frmDeviceUpdateEx;
