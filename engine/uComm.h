#pragma once
// The command objects of the owner-information and logo paths. They share the
// cards, the command base and the colon command with the upgrade flows; what
// is their own is the 1024-byte colon command, which waits 20 ms per pass and
// sends data packets, and the raising operations with ECommand.

#include <array>
#include <cstdint>
#include <stdexcept>
#include <string>

#include "engine/uDKRCtrl.h"
#include "engine/uDeviceUpdate.h"

namespace uComm {

using ::TBaseCard;
using ::TCommand;
using ::TCommandQ40Ex;
using ::TCustromCard;
using ::TCustromCommand;

// Raised by the raising operations when a transaction fails.
class ECommand : public std::runtime_error {
public:
    ECommand() : std::runtime_error("Comm Error") {}
};

class TCommandQ40 : public TColonCommand<1024> {
public:
    using TColonCommand<1024>::TColonCommand;

    // The DataPacket transaction: the first Count bytes of Data and their
    // sum, with no command line and no start line. Its wait pumps no
    // messages. 0, or -1 on time-out, abort, refusal, a reply of FF FF FF or
    // a Count outside 0..1024.
    std::int32_t SendData(std::int32_t Count, std::int32_t Timeout);
    // Execute with CommandTimeout(); raises ECommand when it fails.
    void ExecuteChecked();
    // SendData; raises ECommand when it fails.
    void SendDataChecked(std::int32_t Count, std::int32_t Timeout);

protected:
    TWaitStyle PlainWait() const override;
};

// The angle command of the owner-information and logo paths: the plain and
// block transactions of TAngleCommand, the angle data packet and the raising
// operations.
class TAnglePacketCommand : public TAngleCommand {
public:
    using TAngleCommand::TAngleCommand;

    // The angle data packet transaction: the first Count bytes of Data and
    // their sum, with no command text and no start line; one reply answers
    // it, taken by its form (the packet has no frame whose sequence number
    // it could echo). 0, or -1 on time-out, abort, a reply of FF FF FF or a
    // Count outside 0..4096.
    std::int32_t SendData(std::int32_t Count, std::int32_t Timeout);
    // Execute with CommandTimeout(); raises ECommand when it fails.
    void ExecuteChecked();
    // SendData; raises ECommand when it fails.
    void SendDataChecked(std::int32_t Count, std::int32_t Timeout);
};

// One part of a logo file: Size (FileSize + 128), KindId, DeviceId.
struct TLogoPart {
    std::int64_t Size = 0;
    TKindId KindId{};
    std::int32_t DeviceId = 0;
};

// The base of the logo writer: the part table of a packed logo file, the
// stop flag, the command objects and the progress fields. It writes nothing
// itself.
class TLogoUpdateBase : public TCustromCard {
public:
    static constexpr std::int32_t MaxParts = TUpgradeFile::MaxParts;
    // Logo blocks are at most 1024 bytes.
    static constexpr std::int32_t LargestBlockSize = 1024;

    TLogoUpdateBase();
    ~TLogoUpdateBase() override;

    // Empties Name, then names the ids 1 to 4 as the upgrade flows do; any
    // other id leaves it empty.
    void CmdName(std::string& Name) override;
    // Stops the write under way: the transaction that waits ends at its next
    // pass, also one of the USB-HID controller.
    void Cancel();
    // Indexes and checks the packed file (see TUpgradeFile) into Parts and
    // PartCount. 0; or -1 with PartCount 0 and a log line that names the
    // fault when the file cannot be read or is broken.
    std::int32_t LoadFromFile(const std::string& FileName);

    std::array<TLogoPart, MaxParts> Parts{};
    bool Stopped = false;
    TCommandQ40Ex ColonCommand{this};
    TAnglePacketCommand AngleCommand{this};
    // The USB-HID controller; the Device Info tab selects its device.
    uDKRCtrl::TDKRQ60 UsbCommand;
    std::int32_t BlockCount = 0;
    std::int32_t BlockNo = 0;
    std::int32_t PartCount = 0;
    std::int32_t PartIndex = 0;

protected:
    // The file LoadFromFile checked, open for reading its parts' blocks.
    TUpgradeFile File;
};

// Writes logo files into a device. A logo file is a packed file; each part
// is written whole, its header included, and its DeviceId is the logo number
// of every command for that part. The device tells a block size per logo
// (BlockSizeCode 1 to 4: 128 to 1024 bytes); the kinds of the parts are not
// looked at. The first failing part ends the write.
class TDeviceUpdateLogo : public TLogoUpdateBase {
public:
    // Operation ids (OpId), named "ReadBlockCount" and "WriteBlock".
    static constexpr std::int32_t OpReadBlockCount = 3;
    static constexpr std::int32_t OpWriteBlock = 4;

    static constexpr std::uint8_t LogoCommand = 0x68;
    static constexpr std::uint8_t SubWriteBlock = 0xF4;
    static constexpr std::uint8_t SubReadBlockCount = 0xF5;

    static constexpr std::int32_t Tries = 3;
    static constexpr std::int32_t AskTimeout = 700;
    static constexpr std::int32_t EndBlockTimeout = 100000;   // first and last block of a part
    static constexpr std::int32_t InnerBlockTimeout = 70000;  // every other block

    // Its USB-HID controller names its log lines after this object's
    // operations. The owner-information object, which hands it logos, ends
    // its own operation first, so that its controller falls back to these
    // names too.
    TDeviceUpdateLogo();

    // Block size of a logo BlockSizeCode: 1..4 give 128..1024 bytes; any
    // other code 0 (refused).
    static std::int32_t BlockSizeOfCode(std::uint8_t Code);

    // Write the logo file over colon frames, angle frames or the USB-HID
    // device selected on UsbCommand: 0, or -1 when the file is missing or
    // not a valid packed file (nothing is sent then; a broken file is logged),
    // an ask or a block failed three times, the device refused the block
    // size, or the write was stopped.
    std::int32_t WriteLogoColon(const std::string& FileName);
    std::int32_t WriteLogoAngle(const std::string& FileName);
    std::int32_t WriteLogoDKR(const std::string& FileName);

private:
    using TStep = TWriteStep;
    // Where PartIndex moves: after the part (colon frames) or before it.
    enum class TPartIndexAt { After, Before };

    template <class TCmd>
    std::int32_t WriteLogo(TCmd& Cmd, const std::string& FileName, TPartIndexAt PartIndexAt);
    template <class TCmd>
    TStep Ask(TCmd& Cmd, std::uint8_t Logo);
    void Update();
};

// The process-wide logo writer; nullptr until CreateDeviceUpdateLogo.
extern TDeviceUpdateLogo* DeviceUpdateLogo;
// Creates DeviceUpdateLogo (once; later calls return the same object).
TDeviceUpdateLogo* CreateDeviceUpdateLogo();
void FreeDeviceUpdateLogo();

}  // namespace uComm
