/*
 * Implements the colon and angle commands that can send a bare data packet and raise ECommand on
 * failure, and the logo writer that sends each part of a packed logo file to a device. WriteLogo
 * first loads and checks the whole file into Parts. Then, for each part, it asks the device for a
 * block-size code and reads the part block by block into the command's Data. Each block is written
 * with its own time-out, and Update reports progress after every block and part. Cancel sets
 * Stopped and the abort flags so the wait under way ends. One process-wide writer is made by
 * CreateDeviceUpdateLogo and deleted by FreeDeviceUpdateLogo.
 */
#include "engine/uComm.h"

#include <filesystem>
#include <vector>

#include "engine/ExchangeEnd.h"
#include "link/uCommApplication.h"

namespace uComm {

// Sleeps 20 ms before pumping on each pass, and looks at the abort flag only after a whole read
// has been fed, not after each byte.
TCommand::TWaitStyle TCommandQ40::PlainWait() const {
    TWaitStyle style;
    style.SleepMs = 20;
    style.SleepBeforePump = true;
    style.AbortAfterEachByte = false;
    return style;
}

std::int32_t TCommandQ40::SendData(std::int32_t Count, std::int32_t Timeout) {
    // A negative Count, or one above Capacity, is refused before any packet is built.
    if (Count < 0 || static_cast<std::size_t>(Count) > Capacity) return RefuseToSend(false);
    const std::vector<std::uint8_t> packet =
        BuildDataPacket(std::span<const std::uint8_t>(Data.data(), static_cast<std::size_t>(Count)));
    TWaitStyle style = PlainWait();
    // The data packet wait keeps the plain wait's 20 ms sleep but pumps no messages.
    style.Pump = false;
    return Transact(packet, Timeout, false, true, style);
}

void TCommandQ40::ExecuteChecked() {
    // Any negative result from Execute becomes ECommand. A success returns nothing to the caller.
    if (Execute(CommandTimeout()) < 0) throw ECommand();
}

void TCommandQ40::SendDataChecked(std::int32_t Count, std::int32_t Timeout) {
    if (SendData(Count, Timeout) < 0) throw ECommand();
}

std::int32_t TAnglePacketCommand::SendData(std::int32_t Count, std::int32_t Timeout) {
    if (Count < 0 || static_cast<std::size_t>(Count) > Capacity) return RefuseToSend(false);
    const std::vector<std::uint8_t> packet =
        BuildDataPacket(std::span<const std::uint8_t>(Data.data(), static_cast<std::size_t>(Count)));
    return Transact(packet, {}, Timeout, TPacket::Data);
}

void TAnglePacketCommand::ExecuteChecked() {
    if (Execute(CommandTimeout()) < 0) throw ECommand();
}

void TAnglePacketCommand::SendDataChecked(std::int32_t Count, std::int32_t Timeout) {
    if (SendData(Count, Timeout) < 0) throw ECommand();
}

TLogoUpdateBase::TLogoUpdateBase() = default;

TLogoUpdateBase::~TLogoUpdateBase() = default;

void TLogoUpdateBase::CmdName(std::string& Name) {
    // Clearing first means that an id OpName has no text for (a null result) leaves Name empty
    // rather than holding a caller's earlier text.
    Name.clear();
    if (const char* name = ::TDeviceUpdate::OpName(OpId)) Name = name;
}

void TLogoUpdateBase::Cancel() {
    // Stopped is what Ask hands to TryUntilDone. The two frame commands get their abort flags, and
    // the USB-HID controller gets its own Stop flag.
    Stopped = true;
    ColonCommand.SetAbort(true);
    AngleCommand.SetAbort(true);
    UsbCommand.Stop = true;
}

std::int32_t TLogoUpdateBase::LoadFromFile(const std::string& FileName) {
    // Zeroed first, so a failed load leaves no parts from an earlier file.
    PartCount = 0;
    if (File.LoadFromFile(FileName, LargestBlockSize) != 0) {
        if (CommApplication != nullptr) CommApplication->Log(this, File.ErrorText());
        return -1;
    }
    for (int i = 0; i < File.Count; ++i) {
        const TUpgradePart& part = File.Parts[static_cast<std::size_t>(i)];
        // Only size, kind and device id are kept per part. The block data is read later from File
        // through ReadBlock.
        Parts[static_cast<std::size_t>(i)] = {part.Size, part.KindId, part.DeviceId};
    }
    PartCount = File.Count;
    return 0;
}

// ---------------------------------------------------------------------------
// TDeviceUpdateLogo.

TDeviceUpdateLogo* DeviceUpdateLogo = nullptr;

TDeviceUpdateLogo* CreateDeviceUpdateLogo() {
    // Created on the first call only. Later calls return the same object until
    // FreeDeviceUpdateLogo.
    if (DeviceUpdateLogo == nullptr) DeviceUpdateLogo = new TDeviceUpdateLogo();
    return DeviceUpdateLogo;
}

void FreeDeviceUpdateLogo() {
    // Deleting nullptr does nothing, so a second call, or a call before creation, just leaves the
    // pointer null.
    delete DeviceUpdateLogo;
    DeviceUpdateLogo = nullptr;
}

namespace {

// The plain transaction of each command object.
std::int32_t Plain(TCommandQ40Ex& Cmd, std::int32_t Timeout) { return Cmd.Execute(Timeout); }
// These overloads let the Ask template use one name for all three command types. The USB-HID
// controller's transaction is called Transaction.
std::int32_t Plain(TAnglePacketCommand& Cmd, std::int32_t Timeout) { return Cmd.Execute(Timeout); }
std::int32_t Plain(uDKRCtrl::TDKRQ60& Cmd, std::int32_t Timeout) { return Cmd.Transaction(Timeout); }

// Closes the logo file on every way out of a write.
struct TCloseFile {
    TUpgradeFile& File;
    ~TCloseFile() { File.Close(); }
};

}  // namespace

TDeviceUpdateLogo::TDeviceUpdateLogo() {
    UsbCommand.NameSources = {[this](std::string& Name) { CmdName(Name); }};
}

std::int32_t TDeviceUpdateLogo::BlockSizeOfCode(std::uint8_t Code) {
    if (Code < 1 || Code > 4) return 0;
    // Worked values: code 1 gives 128<<0 = 128, code 2 gives 256, code 3 gives 512, and code 4
    // gives 128<<3 = 1024, which equals LargestBlockSize. Codes 0 and 5 and above give 0.
    return 128 << (Code - 1);
}

void TDeviceUpdateLogo::Update() {
    // Hands this object to the application for progress display. Without an application nothing
    // happens.
    if (CommApplication != nullptr) CommApplication->DoUpdate(this);
}

template <class TCmd>
TDeviceUpdateLogo::TStep TDeviceUpdateLogo::Ask(TCmd& Cmd, std::uint8_t Logo) {
    // Each try sets OpId, clears the command, fills in the read-block-count request for this logo,
    // and runs it with the 700 ms AskTimeout. TryUntilDone gets Tries and Stopped.
    return TryUntilDone(Tries, Stopped, [&] {
        OpId = OpReadBlockCount;
        Cmd.Clear();
        SetCommandFields(Cmd, LogoCommand, SubReadBlockCount, Logo);
        return Plain(Cmd, AskTimeout);
    });
}

template <class TCmd>
std::int32_t TDeviceUpdateLogo::WriteLogo(TCmd& Cmd, const std::string& FileName, TPartIndexAt PartIndexAt) {
    // Reset here so that a Cancel from an earlier write does not end this one.
    Stopped = false;
    std::error_code error;
    // The error_code overload does not throw. A path that cannot be checked counts as missing, and
    // nothing is sent.
    if (!std::filesystem::exists(FileName, error)) return -1;
    // The whole file is checked before the first byte goes out.
    if (LoadFromFile(FileName) != 0) return -1;
    TCloseFile closeFile{File};
    PartIndex = 0;
    // The first progress report, with PartIndex 0, comes before any part is asked for.
    Update();

    for (std::int32_t i = 1; i <= PartCount; ++i) {
        // With Before, PartIndex names the part being written, zero-based: part i = 1 shows 0.
        if (PartIndexAt == TPartIndexAt::Before) PartIndex = i - 1;
        const TLogoPart& part = Parts[static_cast<std::size_t>(i - 1)];
        const auto logo = static_cast<std::uint8_t>(part.DeviceId);

        if (Ask(Cmd, logo) != TStep::Done) return -1;
        // The block-size code comes from Param2 of the command after the ask.
        const std::int32_t blockSize = BlockSizeOfCode(Cmd.Param2);
        if (blockSize == 0) {
            NoteExchangeEnd(TExchangeEnd::Refused);
            return -1;
        }
        const std::int64_t blocks = TUpgradeFile::BlockCount(part.Size, blockSize);
        if (blocks > TUpgradeFile::MaxBlocksPerPart) {
            // Block numbers travel in two bytes; more blocks would overwrite
            // the first ones in the device.
            if (CommApplication != nullptr) {
                CommApplication->Log(this, "Part " + std::to_string(i) + ": needs " + std::to_string(blocks) +
                                               " blocks of " + std::to_string(blockSize) + " bytes, more than " +
                                               std::to_string(TUpgradeFile::MaxBlocksPerPart));
            }
            return -1;
        }
        // Full blocks; a remainder goes out as one more, zero-padded.
        BlockCount = static_cast<std::int32_t>(part.Size / blockSize);

        for (std::int64_t b = 0; b < blocks; ++b) {
            BlockNo = static_cast<std::int32_t>(b);
            Cmd.Clear();
            // Clear runs before ReadBlock so each block starts from a freshly cleared Data.
            if (File.ReadBlock(i, b, blockSize, Cmd.Data.data()) < 0) {
                if (CommApplication != nullptr) CommApplication->Log(this, File.ErrorText());
                return -1;
            }
            // With 5 blocks, blocks 0 and 4 get 100000 ms and blocks 1 to 3 get 70000 ms. A part
            // of a single block gets 100000 ms.
            const std::int32_t timeout = (b == 0 || b == blocks - 1) ? EndBlockTimeout : InnerBlockTimeout;
            if (WriteBlock(*this, Cmd, LogoCommand, SubWriteBlock, logo, b, blockSize, timeout) != TStep::Done) {
                return -1;
            }
            Update();
        }
        // With After, PartIndex reaches i only once every block of part i has been written.
        if (PartIndexAt == TPartIndexAt::After) PartIndex = i;
        Update();
    }
    return 0;
}

std::int32_t TDeviceUpdateLogo::WriteLogoColon(const std::string& FileName) {
    // Colon frames move PartIndex after each part. The angle and USB-HID paths move it before.
    return WriteLogo(ColonCommand, FileName, TPartIndexAt::After);
}

std::int32_t TDeviceUpdateLogo::WriteLogoAngle(const std::string& FileName) {
    return WriteLogo(AngleCommand, FileName, TPartIndexAt::Before);
}

std::int32_t TDeviceUpdateLogo::WriteLogoDKR(const std::string& FileName) {
    return WriteLogo(UsbCommand, FileName, TPartIndexAt::Before);
}

}  // namespace uComm
