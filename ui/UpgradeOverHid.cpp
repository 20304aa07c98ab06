/*
 * Writes a packed firmware file over USB-HID. Run claims the loop, WriteParts walks the parts in
 * order, WritePart reads each part in 1024-byte blocks plus an 8-bit sum, and SendBlock sends each
 * block with one retry. Before each part for the boot device, SwitchToBoot waits on the
 * UsbConnected flag, which UsbDeviceChanged updates while the loop pumps messages. The global
 * DKRQ60 points at the running controller so that RequestStop can halt it. FBusy refuses a second
 * Run started from a pumped message.
 */
#include "ui/UpgradeOverHid.h"

#include <exception>
#include <utility>

#include "engine/ColonFrame.h"
#include "engine/uDeviceUpdate.h"
#include "engine/uDeviceVersion.h"
#include "link/uCommApplication.h"
#include "platform/Clock.h"

using uDKRCtrlEx::TDKR;
using uDKRCtrlEx::TDKRQ60;

// Set by Run and cleared by its guard; RequestStop reads it to stop a wait inside the controller.
TDKRQ60* DKRQ60 = nullptr;

bool UsbDeviceChanged() {
    TDKR connector;
    // A fresh connector is made for each change, and a Connect result of 0 counts as the device
    // being present.
    ReportUsbDevice(connector.Connect() == 0);
    return UsbConnected;
}

namespace {

// Sleep, then let pending messages run: one pass of every wait of the loop.
void Pass() {
    platform::SleepMs(TUpgradeOverHid::PollMs);
    msgpump::ProcessMessages();
}

}  // namespace

TUpgradeOverHid::TUpgradeOverHid(TObject* Sender, TUpgradeOverHidView View, TControllerFactory Factory)
    : FSender(Sender), FView(std::move(View)), FFactory(std::move(Factory)) {}

void TUpgradeOverHid::RequestStop() {
    FStopRequested = true;
    // Besides setting the loop's own flag, this ends a wait that is already running inside the
    // controller.
    if (DKRQ60 != nullptr) DKRQ60->Stop = true;
}

std::int32_t TUpgradeOverHid::Run(const std::string& FileName) {
    // A Run reached from messages pumped by a running loop returns -1 without touching the
    // controller.
    if (FBusy) return -1;
    // An empty factory falls back to a default controller. A factory that returns null fails the
    // run before any state is set.
    std::unique_ptr<TDKRQ60> ctrl = FFactory ? FFactory() : std::make_unique<TDKRQ60>();
    if (!ctrl) return -1;
    std::vector<std::string> failures;
    std::int32_t result = -1;
    {
        DKRQ60 = ctrl.get();
        FBusy = true;
        FStopRequested = false;
        TUpgradeFile file;
        // Every way out, an exception included, leaves the loop idle with
        // the controller gone and the file closed.
        struct TIdleAgain {
            TUpgradeOverHid& Loop;
            std::unique_ptr<TDKRQ60>& Ctrl;
            TUpgradeFile& File;
            ~TIdleAgain() {
                DKRQ60 = nullptr;
                Ctrl.reset();
                Loop.FBusy = false;
                File.Close();
            }
        } idle{*this, ctrl, file};
        result = WriteParts(*ctrl, file, FileName, failures);
    }
    // These lines are logged only after the guard has released the controller and closed the file.
    for (const std::string& line : failures) Log(line);
    return result;
}

std::int32_t TUpgradeOverHid::WriteParts(TDKRQ60& Ctrl, TUpgradeFile& File, const std::string& FileName,
                                         std::vector<std::string>& Failures) {
    // The whole file is checked before the first byte goes out.
    if (File.LoadFromFile(FileName, BlockSize) != 0) {
        Log(File.ErrorText());
        return -1;
    }
    // WritePart divides by this for the total bar; it is at least 1 whenever a part is written.
    FPartCount = File.Count;
    // These count the parts of each kind from 1 for the status line. Skipped parts are not
    // counted.
    std::array<std::int32_t, kPartKindCount> counters{};
    for (std::int32_t i = 1; i <= File.Count; ++i) {
        const TUpgradePart& part = File.Parts[static_cast<std::size_t>(i - 1)];
        const std::int32_t kind = TUpgradeFile::KindOf(part.KindId);
        // A part of unknown kind is logged and skipped, and the run can still return 0 without it.
        if (kind < 0) {
            Log(UnknownKindText(i, part.KindId));
            continue;
        }
        const std::int32_t counter = ++counters[static_cast<std::size_t>(kind)];
        SetStatus(PartProgressText(kind, counter, part.VersionMajor, part.VersionMinor));
        if (WritePart(Ctrl, File, i, kind) != TOutcome::Written) {
            Failures.push_back(FailFileText(i));
            return -1;
        }
    }
    return 0;
}

TUpgradeOverHid::TOutcome TUpgradeOverHid::WritePart(TDKRQ60& Ctrl, TUpgradeFile& File, std::int32_t Number,
                                                     std::int32_t Kind) {
    const TUpgradePart& part = File.Parts[static_cast<std::size_t>(Number - 1)];
    // The switch to boot mode runs before every boot-device part, and if it fails the part fails.
    if (part.DeviceId == BootDeviceId && SwitchToBoot(Ctrl) != TOutcome::Written) return TOutcome::Failed;

    const std::uint8_t sub = BlockSubCommands[static_cast<std::size_t>(Kind)];
    const auto deviceId = static_cast<std::uint8_t>(part.DeviceId & 0xFF);
    const std::int64_t blocks = TUpgradeFile::BlockCount(part.Size, BlockSize);
    const std::int64_t before = Number - 1;  // parts before this one
    bool restarted = false;
    TDKR::TBlockBuffer buffer;
    for (std::int64_t b = 0; b < blocks; ++b) {
        // Whatever ReadBlock leaves unfilled stays zero and is added into the sum as zero.
        buffer.fill(0);
        if (File.ReadBlock(Number, b, BlockSize, buffer.data()) < 0) {
            Log(File.ErrorText());
            return TOutcome::Failed;
        }
        buffer[BlockSize] = DataSum({buffer.data(), static_cast<std::size_t>(BlockSize)});
        // The loop's own Stop flag is checked once per block, before the send.
        if (FStopRequested) return TOutcome::Failed;
        // The first and last blocks get the longer timeout; a part of one block uses it for block
        // 0.
        const bool endBlock = b == 0 || b == blocks - 1;
        const std::int32_t timeout = endBlock ? TDeviceUpdate::EndBlockTimeout : TDeviceUpdate::InnerBlockTimeout;
        if (SendBlock(Ctrl, sub, deviceId, b, buffer, timeout) < 0) {
            // The device may have taken the whole part and missed only its
            // end: the part goes again once from its first block.
            if (b == blocks - 1 && !restarted) {
                restarted = true;
                // The bars go back to where this part began. For part 2 of 4, single shows 0 and
                // total shows 1*100/4 = 25.
                SetProgress(0, static_cast<std::int32_t>(before * 100 / FPartCount));
                // Together with the loop's ++b, this restarts at block 0; the restarted flag
                // allows one restart per part.
                b = -1;
                continue;
            }
            return TOutcome::Failed;
        }
        // Whole parts of the percentages, in integers: a double would make
        // 29 % of 100 blocks 28.
        SetProgress(static_cast<std::int32_t>((b + 1) * 100 / blocks),
                    static_cast<std::int32_t>((before * blocks + b + 1) * 100 / (blocks * FPartCount)));
        // Pumping messages once per block lets Stop and device changes be handled while the part
        // is written.
        msgpump::ProcessMessages();
    }
    return TOutcome::Written;
}

std::int32_t TUpgradeOverHid::SendBlock(TDKRQ60& Ctrl, std::uint8_t Sub, std::uint8_t DeviceId, std::int64_t Block,
                                        const TDKR::TBlockBuffer& Buffer, std::int32_t Timeout) {
    Ctrl.OpId = TDKRQ60::OpWriteBlock;
    Ctrl.Clear();
    SetBlockFields(Ctrl, TDeviceUpdate::UpgradeCommand, Sub, DeviceId, Block);
    if (Ctrl.ExecuteBlock(Buffer, Timeout) >= 0) return 0;
    // The retry panel shows only while the second attempt runs; if that attempt also fails, the
    // result is -1.
    ShowRetryPanel(true);
    // The reply overwrote the fields.
    SetBlockFields(Ctrl, TDeviceUpdate::UpgradeCommand, Sub, DeviceId, Block);
    const std::int32_t result = Ctrl.ExecuteBlock(Buffer, Timeout);
    ShowRetryPanel(false);
    return result < 0 ? -1 : 0;
}

TUpgradeOverHid::TOutcome TUpgradeOverHid::SwitchToBoot(TDKRQ60& Ctrl) {
    Ctrl.OpId = TDKRQ60::OpSetMCU;
    Ctrl.Clear();
    SetCommandFields(Ctrl, TDeviceUpdate::UpgradeCommand, TDeviceUpdate::SubSetMcu,
                     static_cast<std::uint8_t>(BootDeviceId));
    try {
        Ctrl.Execute();
    } catch (const std::exception&) {
        // Execute has logged why; the part fails like a block that failed.
        return TOutcome::Failed;
    }

    // The device leaves the bus to restart in its boot mode; the
    // device-change reaction sets the flag again when it is back.
    ReportUsbDevice(false);
    const std::uint32_t start = platform::GetTickCount();
    for (;;) {
        Pass();
        // Unsigned subtraction keeps the elapsed time right when the tick counter wraps around.
        if (platform::GetTickCount() - start > BootReturnMs) break;
        if (UsbConnected) {
            Ctrl.Connect();
            break;
        }
    }
    // Identify also fails after a timeout with no reconnect, which leads to the operator prompt
    // below.
    if (Ctrl.DoCheckDevice(IdentifyTimeout) >= 0) return TOutcome::Written;

    // No answer: the operator power-cycles the device; there is no further
    // time limit, only Stop.
    ShowDevicePanel(true);
    // Stop is checked before each pass, and the connection after it, so a device already back ends
    // the wait after one pass.
    do {
        if (FStopRequested) {
            ShowDevicePanel(false);
            return TOutcome::Failed;
        }
        Pass();
    } while (!UsbConnected);
    ShowDevicePanel(false);
    msgpump::ProcessMessages();
    // After SettleMs the device is opened and the part counts as ready, with no second identify.
    platform::SleepMs(SettleMs);
    Ctrl.Connect();
    return TOutcome::Written;
}

void TUpgradeOverHid::Log(const std::string& Line) {
    // Without CommApplication the line is dropped.
    if (CommApplication != nullptr) CommApplication->Log(FSender, Line);
}

void TUpgradeOverHid::SetStatus(const std::string& Text) {
    if (FView.SetStatus) FView.SetStatus(Text);
}

void TUpgradeOverHid::SetProgress(std::int32_t Single, std::int32_t Total) {
    if (FView.SetProgress) FView.SetProgress(Single, Total);
}

void TUpgradeOverHid::ShowDevicePanel(bool Shown) {
    if (FView.ShowDevicePanel) FView.ShowDevicePanel(Shown);
}

void TUpgradeOverHid::ShowRetryPanel(bool Shown) {
    if (FView.ShowRetryPanel) FView.ShowRetryPanel(Shown);
}
