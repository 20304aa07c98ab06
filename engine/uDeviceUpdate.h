#pragma once
// Cards and command objects. A card owns its commands and holds the abort
// flag and the id of the operation under way; a command writes one frame
// through CommApplication and waits for one reply while the message pump
// keeps the operator interface alive. Results: 0 success, -1 failure.

#include <array>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "engine/AngleFrame.h"
#include "engine/ColonFrame.h"
#include "engine/uUpgradeFile.h"
#include "link/TObject.h"

// ---------------------------------------------------------------------------
// Cards.

class TBaseCard : public TObject {
public:
    static constexpr std::int32_t DefaultTimeout = 1000;  // milliseconds

    TBaseCard() = default;
    ~TBaseCard() override = default;

    // Time-out of the operation under way, in milliseconds.
    virtual std::int32_t Timeout();
    // Sets Name to the text of the operation under way ("Undefined" here).
    virtual void CmdName(std::string& Name);

    // Set by the card's Cancel to stop the transaction under way; cleared by
    // every transaction when it starts.
    bool Abort = false;
    // Id of the operation under way, set before each command.
    std::int32_t OpId = 0;
};

class TCustromCard : public TBaseCard {};

// ---------------------------------------------------------------------------
// Commands.

class TCommand : public TObject {
public:
    // Codes of StatusWord.
    static constexpr int StatusAck = -1;
    static constexpr int StatusNack = -2;
    static constexpr int StatusTimeout = -3;
    // Separator of the fields of a log line.
    static constexpr std::string_view LogSeparator = "------";
    // Most bytes one pass of a transaction's wait reads.
    static constexpr std::int32_t ReadChunk = 1024;
    // After a time-out the link is drained before anything else is sent:
    // replies carry no request number, so a late one would be taken as the
    // answer to the next request. The drain ends once the line has been
    // quiet this long, and in any case after DrainLimitMs.
    static constexpr std::int32_t DrainQuietMs = 500;
    static constexpr std::int32_t DrainLimitMs = 5000;

    // Owner may be nullptr: the command then cannot be aborted and logs with
    // no sender under the name "Undefined".
    explicit TCommand(TBaseCard* Owner);
    ~TCommand() override = default;

    // The card this command works for; not owned.
    TBaseCard* const Owner;
    // Set when this command saw a whole reply that did not answer the
    // request under way: one among the bytes thrown away at a transaction's
    // start or right after an answer, one that a wait dropped, or one that
    // came during WatchForStrays. Other bytes that no request asked for (line
    // noise, a line end after a reply) are logged and leave it alone, as the
    // recognisers skip them. Nothing here clears it; the upgrade flows clear
    // it at each part's first request and do not confirm a part during which
    // it was set.
    bool OutOfStep = false;
    // Set while a transaction that must not be re-entered runs; Clear then
    // leaves the fields alone.
    bool Busy = false;

    bool Aborted() const;
    void SetAbort(bool Value);
    // "Undefined", unless the owner's CmdName replaces it.
    std::string CmdName() const;
    // -1 "ACK", -2 "NACK", -3 "TIMEO", anything else "".
    static std::string StatusWord(int Code);
    // The owner's Timeout (1000 without owner), plus 1000 on a UDP link to
    // one peer.
    std::int32_t CommandTimeout() const;

    // Local time as "yyyy-mm-dd hh:mm:ss zzz" (milliseconds, three digits).
    static std::string TimeStamp();

    // Reads for Ms and throws away what arrives, logged; a whole reply
    // among it came that no request asked for and sets OutOfStep.
    void WatchForStrays(std::int32_t Ms);

protected:
    // How one transaction waits between reads.
    struct TWaitStyle {
        std::uint32_t SleepMs = 10;
        bool SleepBeforePump = false;  // sleep, then pump (else pump, then sleep)
        bool Pump = true;              // false: the wait pumps no messages
        bool AbortAfterEachByte = true;  // false: the flag is looked at after a whole read
    };
    enum class TWaitResult { Reply, Aborted, TimedOut, LineLost };
    // What Accept makes of the answer: whether it counts.
    enum class TVerdict { Accepted, Refused };
    // Bytes that no request asked for, of one stretch of the stream: how
    // many, and how many whole replies ended among them.
    struct TStrays {
        std::int64_t Bytes = 0;
        std::int64_t Replies = 0;
    };

    // Passes of pump, sleep and a read of at most ReadChunk bytes, each byte
    // handed to Feed with its place in the receive stream until Feed returns
    // true (a complete reply; the rest of that read goes to Rest), until the
    // abort flag is seen or more than Timeout ms have passed. The body runs
    // at least once.
    TWaitResult WaitForReply(std::int32_t Timeout, const TWaitStyle& Style,
                             const std::function<bool(std::uint8_t, std::uint64_t)>& Feed,
                             std::vector<std::uint8_t>* Rest = nullptr);

    // Finds the answer among the replies that one wait's bytes hold, with
    // the framing's recogniser TRecogniser: a reply that began before the
    // request was all sent, or that a test of the caller's names a reason
    // against, is logged "Dropped" with why (and sets OutOfStep), and the
    // wait goes on. Defined in this unit's source only.
    template <class TRecogniser>
    class TAnswerFinder;

    // The course of a colon or an angle transaction: clears the abort flag;
    // with StartLine logs the start line of FrameText and, on the detailed
    // log, reports a closed link at once ("NACK", -1). Then sends Packet
    // (see SendRequest) and waits for the answer (see TAnswerFinder), which
    // WhyNot (Text) tests: empty, or why the reply is not the answer. Accept
    // (Text, Why) parses the answer and says whether it counts ("ACK", 0) or
    // not ("NACK", -1), and may put in Why what was wrong with it, which the
    // reply line then carries; an abort logs "NACK", a time-out the text
    // collected and "TIMEO", both -1. Bytes right after the answer are
    // logged as strays (see LogStrays). Defined in this unit's source only.
    template <class TRecogniser, class TWhyNot, class TAccept>
    std::int32_t RunTransaction(std::span<const std::uint8_t> Packet, std::string_view FrameText,
                                std::int32_t Timeout, bool StartLine, const TWaitStyle& Style,
                                TWhyNot&& WhyNot, TAccept&& Accept);
    // Throws away what waited (DropUnasked), writes Packet and returns the
    // transmit stream's mark of its last byte (see SentBefore).
    std::uint64_t SendRequest(std::span<const std::uint8_t> Packet);

    // CommApplication is there and its link is open.
    static bool LinkOpen();
    // CommApplication's LogDetail (false without CommApplication).
    static bool LogDetail();
    static void ClearBuffers();
    // Puts Bytes into the link and returns the transmit stream's mark of the
    // last of them (see SentBefore).
    static std::uint64_t WriteLink(std::span<const std::uint8_t> Bytes);
    // The receive stream's place of the next byte a read gives.
    static std::uint64_t ReceivedIndex();
    // True when the byte at receive place Index arrived after the transmit
    // stream had sent everything up to Mark (always on a USB-HID link, whose
    // reports go out at once).
    static bool SentBefore(std::uint64_t Mark, std::uint64_t Index);
    // Reads and throws away what was received before a request goes out,
    // then clears the receive side; what was found is logged as strays (see
    // LogStrays). The stray recogniser starts afresh after it: the wait
    // reads on from there.
    void DropUnasked();

    // Feeds one byte that no request asked for to a recogniser of this
    // command's framing; true when it completed a whole reply. The
    // recogniser runs on across the stretches of such bytes that follow one
    // another in the stream (right after an answer, the quiet wait, the next
    // request's start), so that a reply split between them still counts.
    virtual bool StrayReplyEnds(std::uint8_t Byte) = 0;
    // Starts that recogniser afresh.
    virtual void ForgetStrays() = 0;
    // Counts Bytes into Strays, and the whole replies that end among them.
    void ScanStrays(std::span<const std::uint8_t> Bytes, TStrays& Strays);

    // The log lines of a transaction, sent with the owner card as Sender.
    void LogStart(std::string_view FrameText);
    // Why, when not empty, follows the status word after a separator.
    void LogReply(std::string_view ReplyText, int StatusCode, std::string_view Why = {});
    // A complete reply that is not the answer to the request under way:
    // "Dropped" and why.
    void LogDropped(std::string_view ReplyText, std::string_view Why);
    // "<time>------Dropped <Count> bytes that came <When>"; when whole
    // replies were among them, ": <n> reply among them" (or "replies")
    // follows, and OutOfStep is set. Nothing when there were no bytes.
    void LogStrays(const TStrays& Strays, std::string_view When);
    // The line of a dry run, an abort or a refused request: "NACK".
    void LogNack();
    void LogTimeout(std::string_view Collected);
    // "<time>------Line lost: <why>".
    void LogLineLost();
    // The end line of a wait that brought no reply (stopped, line lost or
    // timed out); always -1. A time-out is followed by DrainLateReplies.
    std::int32_t EndWithoutReply(TWaitResult Result, std::string_view Collected, const TWaitStyle& Style);
    std::int32_t EndWithoutReply(TWaitResult Result, std::string_view Collected);
    // Reads and throws away what arrives until the line has been quiet for
    // DrainQuietMs (at most DrainLimitMs; a stop or a lost line ends it at
    // once), so that a reply that comes after its time-out is never taken
    // for the answer to the next request. Logs how many bytes it dropped.
    void DrainLateReplies(const TWaitStyle& Style);
    // Reads and throws away what arrives until the line has been quiet for
    // QuietMs or LimitMs have passed (a stop or a lost line ends it at once);
    // returns the bytes thrown away. With Strays, scans them into it.
    std::int64_t Drain(std::int32_t QuietMs, std::int32_t LimitMs, const TWaitStyle& Style,
                       TStrays* Strays = nullptr);
    void Log(const std::string& Line);
};

class TCustromCommand : public TCommand {
public:
    using TCommand::TCommand;
};

// The colon command with a data area of DataSize bytes; TCommandQ40Ex (4096
// bytes) and the 1024-byte command of unit uComm share it.
template <std::size_t DataSize>
class TColonCommand : public TCustromCommand {
public:
    static_assert(DataSize <= MaxBlockCount);
    static constexpr std::size_t Capacity = DataSize;

    explicit TColonCommand(TBaseCard* Owner = nullptr) : TCustromCommand(Owner) {}

    std::uint16_t Address = 0;
    std::uint8_t Command = 0;
    std::uint8_t SubCommand = 0;
    std::uint8_t Param1 = 0;
    std::uint8_t Param2 = 0;
    std::uint8_t Param3 = 0;
    std::array<std::uint8_t, DataSize> Data{};

    // Unless Busy: every field and the data area to 0.
    void Clear();
    // The ColonFrame line of the current fields, CR LF included.
    std::string BuildFrame() const;
    // Copies Data1..Data4 of a reply into SubCommand..Param3.
    void ParseReply(std::string_view Text);
    // The plain transaction: 0, or -1 on time-out, abort, refusal (Status
    // 0x15) or a closed link.
    std::int32_t Execute(std::int32_t Timeout);

protected:
    ColonFrame Frame() const;
    virtual TWaitStyle PlainWait() const { return {}; }
    // One colon transaction: Packet goes out in one write after the start
    // line (when StartLine); a block reply of FF FF FF counts as "not
    // accepted" when BlockReply.
    std::int32_t Transact(std::span<const std::uint8_t> Packet, std::int32_t Timeout, bool StartLine,
                          bool BlockReply, const TWaitStyle& Style);
    // Start line, "NACK" line and -1 for a request that cannot be sent.
    std::int32_t RefuseToSend(bool StartLine);
    bool StrayReplyEnds(std::uint8_t Byte) override { return FStrays.Feed(Byte); }
    void ForgetStrays() override { FStrays.Reset(); }

private:
    ColonReplyRecogniser FStrays;
};

extern template class TColonCommand<4096>;
extern template class TColonCommand<1024>;

// The colon command of the upgrade flows and identification.
class TCommandQ40Ex : public TColonCommand<4096> {
public:
    using TColonCommand<4096>::TColonCommand;

    // The BlockPacket transaction: the frame, the first Count bytes of Data
    // and their sum in one write. -1 also when the reply carries FF FF FF
    // ("not accepted") and for a Count outside 0..4096.
    std::int32_t ExecuteBlock(std::int32_t Count, std::int32_t Timeout);
};

// ---------------------------------------------------------------------------
// The angle command.

// What both units' angle commands share: the fields, the frame counter, the
// plain and the block transaction. The fields (Sequence, Address, Command,
// FrameSequence, SubCommand, Param1..Param3) with NextSequence, BuildFrame and
// ParseReply come from AngleCommandFields, as for the USB-HID controllers.
class TAngleCommand : public TCustromCommand, public AngleCommandFields {
public:
    static constexpr std::size_t Capacity = MaxBlockCount;

    explicit TAngleCommand(TBaseCard* Owner = nullptr) : TCustromCommand(Owner) {}

    std::array<std::uint8_t, MaxBlockCount> Data{};

    // Unless Busy: Address, Command, SubCommand, Param1..Param3 and the data
    // area to 0; Sequence and FrameSequence stay.
    void Clear();
    // The plain transaction: 0, or -1 on time-out, abort or a closed link.
    std::int32_t Execute(std::int32_t Timeout);
    // The angle block transaction: the frame, the first Count bytes of Data
    // and their sum in one write. -1 also when the reply carries FF FF FF in
    // bytes 4..6 ("not accepted") and for a Count outside 0..4096.
    std::int32_t ExecuteBlock(std::int32_t Count, std::int32_t Timeout);

protected:
    // What an angle transaction sends: a frame alone, a frame with a block,
    // or a data packet, which carries no frame.
    enum class TPacket { Plain, Block, Data };

    // One angle transaction: Packet goes out in one write, after the start
    // line of the frame already built (FrameText) unless it is a data
    // packet. The reply to a frame must echo its sequence number; the reply
    // to a data packet is taken by its form. A reply of FF FF FF counts as
    // "not accepted" for a block or a data packet.
    std::int32_t Transact(std::span<const std::uint8_t> Packet, std::string_view FrameText,
                          std::int32_t Timeout, TPacket Kind);
    // Start line (when StartLine), "NACK" line and -1 for a request that
    // cannot be sent.
    std::int32_t RefuseToSend(bool StartLine);
    bool StrayReplyEnds(std::uint8_t Byte) override { return FStrays.Feed(Byte); }
    void ForgetStrays() override { FStrays.Reset(); }

private:
    AngleReplyRecogniser FStrays;
};

// The angle command of the upgrade flows and identification.
class TCommandQ20 : public TAngleCommand {
public:
    using TAngleCommand::TAngleCommand;

    // The data reply transaction: the frame, then a reply whose bytes 5 and 6
    // give a length L, followed by L - 1 data bytes, of which at most
    // Buffer.size() are stored. Returns the number of data bytes stored
    // (L - 1, or Buffer.size() when that is smaller; a reply with L = 0
    // gives -1). -1 at once, with no log line, while another data reply
    // transaction of this command runs; -1 on time-out, abort or a closed
    // link. Busy is set while it runs.
    std::int32_t ExecuteData(std::span<std::uint8_t> Buffer, std::int32_t Timeout);
};

// ---------------------------------------------------------------------------
// Upgrade flows.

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
