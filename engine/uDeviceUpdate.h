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

#include "engine/ColonFrame.h"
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

    // Owner may be nullptr: the command then cannot be aborted and logs with
    // no sender under the name "Undefined".
    explicit TCommand(TBaseCard* Owner);
    ~TCommand() override = default;

    // The card this command works for; not owned.
    TBaseCard* const Owner;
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

protected:
    // How one transaction waits between reads.
    struct TWaitStyle {
        std::uint32_t SleepMs = 10;
        bool SleepBeforePump = false;  // sleep, then pump (else pump, then sleep)
        bool Pump = true;              // false: the wait pumps no messages
        bool AbortAfterEachByte = true;  // false: the flag is looked at after a whole read
    };
    enum class TWaitResult { Reply, Aborted, TimedOut };

    // Passes of pump, sleep and a read of at most ReadChunk bytes, each byte
    // handed to Feed until it returns true (a complete reply; the rest of that
    // read is dropped), until the abort flag is seen or more than Timeout ms
    // have passed. The body runs at least once.
    TWaitResult WaitForReply(std::int32_t Timeout, const TWaitStyle& Style,
                             const std::function<bool(std::uint8_t)>& Feed);

    // CommApplication is there and its link is open.
    static bool LinkOpen();
    // CommApplication's LogDetail (false without CommApplication).
    static bool LogDetail();
    static void ClearBuffers();
    static void WriteLink(std::span<const std::uint8_t> Bytes);

    // The log lines of a transaction, sent with the owner card as Sender.
    void LogStart(std::string_view FrameText);
    void LogReply(std::string_view ReplyText, int StatusCode);
    // The line of a dry run, an abort or a refused request: "NACK".
    void LogNack();
    void LogTimeout(std::string_view Collected);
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
