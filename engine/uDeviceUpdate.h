#pragma once
// The upgrade flows: a packed upgrade file written into a device part by part
// and block by block over colon or angle frames, the steps the logo flow
// shares with them, and a packed file split into part files. Also the
// process-wide cards of the operator program. Callers that include this
// header have the cards and both commands with it.

#include <array>
#include <cstdint>
#include <functional>
#include <string>

#include "engine/uAngleCommand.h"
#include "engine/uColonCommand.h"
#include "engine/uCommand.h"
#include "engine/uUpgradeFile.h"

// How one step of a block-writing flow (upgrade or logo) ended.
enum class TWriteStep { Done, Failed, Stopped };

// Runs Try (one transaction; 0 is success) up to Tries times until one
// succeeds. Stopped is looked at before and after each try: a stop between
// two commands must not start another wait.
template <class TTry>
TWriteStep TryUntilDone(std::int32_t Tries, const bool& Stopped, TTry&& Try) {
    for (std::int32_t attempt = 0; attempt < Tries; ++attempt) {
        if (Stopped) return TWriteStep::Stopped;
        const std::int32_t result = Try();
        if (Stopped) return TWriteStep::Stopped;
        if (result == 0) return TWriteStep::Done;
    }
    return TWriteStep::Failed;
}

// Sets the fields of a command's frame: Command/Sub and Param1..Param3.
// The caller clears a new command first and sets its Address, where it has
// one.
template <class TCmd>
void SetCommandFields(TCmd& Cmd, std::uint8_t Command, std::uint8_t Sub, std::uint8_t P1 = 0, std::uint8_t P2 = 0,
                      std::uint8_t P3 = 0) {
    Cmd.Command = Command;
    Cmd.SubCommand = Sub;
    Cmd.Param1 = P1;
    Cmd.Param2 = P2;
    Cmd.Param3 = P3;
}

// Addresses one block frame: Command/Sub, Param1, and the block number in
// Param2 (low byte) and Param3 (high byte). A reply overwrites the
// fields, so each try sets them again and sends the frame as it was, with
// the same data.
template <class TCmd>
void SetBlockFields(TCmd& Cmd, std::uint8_t Command, std::uint8_t Sub, std::uint8_t P1, std::int64_t Block) {
    SetCommandFields(Cmd, Command, Sub, P1, static_cast<std::uint8_t>(Block & 0xFF),
                     static_cast<std::uint8_t>((Block >> 8) & 0xFF));
}

// Writes one block, its data already in Cmd.Data: up to TCard::Tries block
// frames (see SetBlockFields) until one is accepted. Card.OpId names each
// try TCard::OpWriteBlock; Card.Stopped ends the tries.
template <class TCard, class TCmd>
TWriteStep WriteBlock(TCard& Card, TCmd& Cmd, std::uint8_t Command, std::uint8_t Sub, std::uint8_t P1,
                      std::int64_t Block, std::int32_t BlockSize, std::int32_t Timeout) {
    return TryUntilDone(TCard::Tries, Card.Stopped, [&] {
        Card.OpId = TCard::OpWriteBlock;
        SetBlockFields(Cmd, Command, Sub, P1, Block);
        return Cmd.ExecuteBlock(BlockSize, Timeout);
    });
}

// The status text of a part being written, by its kind (0..6): the kind's
// name, how many parts of that kind the run has begun (Counter) and the
// part's version, as "MCU:1 Version:2.3 Upgrading.......". Empty for another
// kind.
std::string PartProgressText(std::int32_t Kind, std::int32_t Counter, std::int32_t Major, std::int32_t Minor);
// The line logged for a part (1-based) that was not written whole:
// "Fail File 2".
std::string FailFileText(std::int32_t Part);
// The line logged for a part (1-based) during which replies came out of turn:
// "Part 2: the replies were out of step; the part is not confirmed".
std::string OutOfStepText(std::int32_t Part);
// The line logged for a part (1-based) whose kind id is none of the known
// kinds, which is skipped: "Part 2: kind id 0102...00 is not a known kind;
// the part is not written".
std::string UnknownKindText(std::int32_t Part, const TKindId& Id);

// One part of the packed file being written: Size (FileSize + 128, the
// header travels with its body), KindId, VersionMajor, VersionMinor,
// DeviceId, as the packed-file reader indexed them.
using TUpdatePart = TUpgradePart;

// Writes a packed upgrade file into a device part by part and block by
// block, over colon or angle frames, and splits a packed file into part
// files.
class TDeviceUpdate : public TCustromCard {
public:
    // Operation ids (OpId) and their names.
    static constexpr std::int32_t OpGetBoot = 1;
    static constexpr std::int32_t OpSetMcu = 2;
    static constexpr std::int32_t OpReadBlockCount = 3;
    static constexpr std::int32_t OpWriteBlock = 4;

    // The frames of the flows.
    static constexpr std::uint8_t UpgradeCommand = 0x9A;
    static constexpr std::uint8_t SubGetBoot = 0x10;
    static constexpr std::uint8_t SubSetMcu = 0x20;
    // Plus 2 x kind.
    static constexpr std::uint8_t SubWriteBlock = 0xA0;
    static constexpr std::uint8_t SubReadBlockCount = 0xA1;

    static constexpr std::int32_t Tries = 3;
    static constexpr std::int32_t ProbeTimeout = 700;         // boot probe, block size, MCU switch
    static constexpr std::int32_t EndBlockTimeout = 100000;   // first and last block of a part
    static constexpr std::int32_t InnerBlockTimeout = 70000;  // every other block
    static constexpr std::uint32_t McuSwitchDelay = 1000;
    static constexpr std::int32_t MaxParts = TUpgradeFile::MaxParts;
    // Part numbers that DeleteSplitFiles looks for: 0 up to this one.
    static constexpr std::int32_t LastSplitNumber = 22064;
    // After a part's last block is answered the line must stay quiet this
    // long: a reply that still comes shows the replies were out of step, and
    // the last answer may not have been the last block's.
    static constexpr std::int32_t QuietAfterPartMs = 300;

    TDeviceUpdate();
    ~TDeviceUpdate() override;

    // Names ids 1 to 4; any other id leaves Name as it is.
    void CmdName(std::string& Name) override;
    // The name of an operation id, nullptr for an id that is none of 1 to 4.
    static const char* OpName(std::int32_t Op);

    // Stops the flow under way: the transaction that waits ends at its next
    // pass, and the flow ends after it with -1.
    void Cancel();

    // Indexes and checks the packed file (see TUpgradeFile) into Parts and
    // PartCount. 0; or -1 with PartCount 0 and a log line that names the
    // fault when the file cannot be read or is broken.
    std::int32_t LoadFromFile(const std::string& FileName);
    // Kind 0..6 of a kind id, -1 for none of them.
    static std::int32_t KindOf(const TKindId& Id);
    // 0 when the two ids are equal, else -1.
    static std::int32_t SameId(const TKindId& A, const TKindId& B);

    // Write the packed file over colon frames or angle frames: 0, or -1 when
    // the file is missing or broken (nothing is sent then), the boot probe,
    // a block-size read or the MCU switch failed, the device refused the
    // block size, a part was not written whole or its replies were out of
    // step (see OutOfStep and QuietAfterPartMs, counted from the part's first
    // request; logged "Fail File %d" after all parts) or the flow was
    // stopped.
    std::int32_t UpgradeColon(const std::string& FileName);
    std::int32_t UpgradeAngle(const std::string& FileName);

    // Writes each part of the packed file (header and body) to the file
    // "<part number>dat.bin" in the packed file's folder, part 1 first. A
    // broken packed file is refused with a log line before any part file is
    // written. 0, or -1.
    std::int32_t SplitFile(const std::string& FileName);
    // Deletes the files "<n>dat.bin", n from 0 to 22064, in the packed file's
    // folder.
    void DeleteSplitFiles(const std::string& FileName);

    // Parts[i - 1] is part i; PartCount of them are in use.
    std::array<TUpdatePart, MaxParts> Parts{};
    bool Stopped = false;
    TCommandQ40Ex ColonCommand{this};
    TCommandQ20 AngleCommand{this};
    // Progress of the flow: blocks of the part being written, 1-based number
    // of the block being written, parts indexed, 0-based number of the part
    // being written, and its progress text.
    std::int32_t BlockCount = 0;
    std::int32_t BlockNo = 0;
    std::int32_t PartCount = 0;
    std::int32_t PartIndex = 0;
    std::string ProgressText;

    // Receives ProgressText at the start of each part (the Upgrade tab shows
    // it in its log label).
    std::function<void(const std::string& Text)> OnProgressText;

private:
    using TStep = TWriteStep;

    template <class TCmd>
    std::int32_t Upgrade(TCmd& Cmd, const std::string& FileName);
    // Up to Tries plain commands 0x9A/Sub with Param1 until one succeeds;
    // a stop ends the tries.
    template <class TCmd>
    TStep Ask(TCmd& Cmd, std::int32_t Op, std::uint8_t Sub, std::uint8_t P1);
    void LogLine(const std::string& Line);
    void Update();

    TUpgradeFile FFile;
};

// Holds the angle command of the serial-number operations; it names them
// and has no operations of its own.
class TVCard : public TCustromCard {
public:
    static constexpr std::int32_t OpReadDeviceSN = 10001;
    static constexpr std::int32_t OpWriteDeviceSN = 20001;

    void CmdName(std::string& Name) override;

    TCommandQ20 AngleCommand{this};
};

// The process-wide objects of the operator program; created and freed
// explicitly by main (nullptr until then).
extern TDeviceUpdate* DeviceUpdate;
extern TVCard* VCard;
