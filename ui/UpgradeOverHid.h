#pragma once
// The USB-HID upgrade loop of the Upgrade tab. While the USB-HID device is
// connected the tab does not use the colon or angle flows: it writes every
// part of the packed file itself, in blocks of 1024 bytes followed by their
// 8-bit sum, through a TDKRQ60 controller on CommApplication's USB-HID link.
// Before a part for device 254 it switches the device into its boot mode and
// waits for it to come back on the bus, asking the operator to power-cycle it
// when it does not answer.
//
// The loop runs on the main thread and pumps messages while it works, so the
// Stop button and the device-change reaction (UsbDeviceChanged) run inside
// it. It knows nothing of widgets: what it shows goes through
// TUpgradeOverHidView, which the tab fills.

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "engine/uDKRCtrlEx.h"
#include "engine/uUpgradeFile.h"
#include "link/TObject.h"

// The controller of the loop while it runs; nullptr otherwise.
extern uDKRCtrlEx::TDKRQ60* DKRQ60;

// The reaction to a USB-HID device change: closes whatever link is open,
// opens the USB-HID device and reports the outcome (ReportUsbDevice), which
// it returns.
bool UsbDeviceChanged();

// What the loop shows on the tab. Empty functions are skipped.
struct TUpgradeOverHidView {
    std::function<void(const std::string& Text)> SetStatus;              // lbLog
    std::function<void(std::int32_t Single, std::int32_t Total)> SetProgress;  // pbSingle, pbTotal
    std::function<void(bool Shown)> ShowDevicePanel;                     // pnlUSBDlg
    std::function<void(bool Shown)> ShowRetryPanel;                      // pnlReTry
};

class TUpgradeOverHid {
public:
    static constexpr std::int32_t BlockSize = 1024;
    // Sub-command of the block writes, by part kind: from 0xA0 on by one,
    // skipping 0xA1 (the colon and angle flows step by two).
    static constexpr std::array<std::uint8_t, kPartKindCount> BlockSubCommands = {0xA0, 0xA2, 0xA3, 0xA4,
                                                                                   0xA5, 0xA6, 0xA7};
    // A part for this device id is written in the device's boot mode.
    static constexpr std::int32_t BootDeviceId = 254;
    // How long the device may take to come back on the bus after the switch.
    static constexpr std::uint32_t BootReturnMs = 15000;
    // The identify command after the device came back.
    static constexpr std::int32_t IdentifyTimeout = 700;
    // After the operator brought the device back, before it is opened.
    static constexpr std::uint32_t SettleMs = 500;
    // One pass of a wait: this sleep, then pending messages.
    static constexpr std::uint32_t PollMs = 20;

    using TControllerFactory = std::function<std::unique_ptr<uDKRCtrlEx::TDKRQ60>()>;

    // Sender: the object the log lines carry (the tab). Factory makes the
    // controller of each run (a plain TDKRQ60 when empty).
    TUpgradeOverHid(TObject* Sender, TUpgradeOverHidView View, TControllerFactory Factory = {});

    // Writes every part of the packed file FileName: 0 when every part was
    // written, -1 otherwise, and at once, doing nothing, while a run is under
    // way. A file that cannot be read or fails its check is refused before
    // anything is sent, with a log line that says why. Parts of a kind none
    // of the seven are skipped. The first part that fails ends the run; its
    // line "Fail File %d" is logged when the run ends.
    std::int32_t Run(const std::string& FileName);

    // The Stop button: the wait under way ends and the run ends before its
    // next block or during the wait for the device.
    void RequestStop();

    // True while Run runs.
    bool Busy() const { return FBusy; }
    // Set by RequestStop; cleared when a run starts.
    bool StopRequested() const { return FStopRequested; }

private:
    enum class TOutcome { Written, Failed };

    std::int32_t WriteParts(uDKRCtrlEx::TDKRQ60& Ctrl, TUpgradeFile& File, const std::string& FileName,
                            std::vector<std::string>& Failures);
    TOutcome WritePart(uDKRCtrlEx::TDKRQ60& Ctrl, TUpgradeFile& File, std::int32_t Number, std::int32_t Kind);
    TOutcome SwitchToBoot(uDKRCtrlEx::TDKRQ60& Ctrl);
    std::int32_t SendBlock(uDKRCtrlEx::TDKRQ60& Ctrl, std::uint8_t Sub, std::uint8_t DeviceId, std::int64_t Block,
                           const uDKRCtrlEx::TDKR::TBlockBuffer& Buffer, std::int32_t Timeout);
    void Log(const std::string& Line);
    void SetStatus(const std::string& Text);
    void SetProgress(std::int32_t Single, std::int32_t Total);
    void ShowDevicePanel(bool Shown);
    void ShowRetryPanel(bool Shown);

    TObject* FSender;
    TUpgradeOverHidView FView;
    TControllerFactory FFactory;
    bool FBusy = false;
    bool FStopRequested = false;
    std::int32_t FPartCount = 0;
};
