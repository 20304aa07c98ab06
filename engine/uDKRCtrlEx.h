#pragma once
// The USB-HID device controllers speak angle frames carried in HID reports.
// This unit holds what both controllers share (TDKRBase: the command fields,
// the frame counter, the busy and stop flags, the log lines and the wait for
// a reply) and the controller that works on CommApplication's USB-HID link:
// it connects to the device, runs the identify command and writes the
// 1024-byte blocks of the USB-HID upgrade.
//
// Results: 0 success, -1 failure, with one log line for the outcome. Only
// Execute raises, a plain std::runtime_error "Comm Error". Everything runs on
// the main thread; every wait pumps messages, so device changes and Stop
// buttons run inside a transaction.

#include <array>
#include <cstdint>
#include <stdexcept>
#include <string>
#include <string_view>

#include "engine/AngleFrame.h"
#include "engine/ExchangeEnd.h"
#include "link/TObject.h"

// The command fields (Sequence, Address, Command, FrameSequence, SubCommand,
// Param1..Param3) and their mapping to and from the wire come from
// AngleCommandFields.
class TDKRBase : public TObject, public AngleCommandFields {
public:
    static constexpr std::int32_t DefaultTimeout = 1000;  // milliseconds
    // One pass of a wait: pump, this sleep, then a read of at most ReadChunk.
    static constexpr std::uint32_t PassSleepMs = 10;
    static constexpr std::int32_t ReadChunk = 1024;
    // Codes of StatusWord.
    static constexpr int StatusAck = -1;
    static constexpr int StatusNack = -2;
    static constexpr int StatusTimeout = -3;
    // The text of the exception of the raising operations.
    static constexpr const char* CommErrorText = "Comm Error";

    TDKRBase() = default;
    ~TDKRBase() override = default;

    // Time-out of the operation under way, in milliseconds (1000 here).
    virtual std::int32_t Timeout();
    // The operation's name for the log ("undefined" here).
    virtual void CmdName(std::string& Name);

    // Set while a plain or block transaction runs; a second one meanwhile
    // gets -1 at once and Clear leaves the fields alone.
    bool Busy = false;
    // Ends the transaction under way after its current read; every
    // transaction clears it when it starts.
    bool Stop = false;

    // -1 "ACK", -2 "NACK", -3 "TIMEO", anything else "".
    static std::string StatusWord(int Code);

    // Unless Busy: the command fields to 0 (not Sequence or FrameSequence).
    virtual void Clear();
    // The plain transaction with Timeout; 0 or -1.
    virtual std::int32_t Transaction(std::int32_t Timeout) = 0;
    // Signals state 1, then Transaction with the operation's time-out; when
    // that fails, signals state 0 and raises "Comm Error". Returns 0.
    std::int32_t Execute();

protected:
    enum class TWaitResult { Reply, Stopped, TimedOut, LinkLost };

    // The link under the controller.
    virtual bool LinkUp() = 0;
    // Why the link under the controller failed, as it says it; empty when
    // it gives no reason. Here: the link of CommApplication.
    virtual std::string LinkReason() const;
    virtual std::int32_t ReadLink(void* Buffer, std::int32_t Count) = 0;

    // Passes of a pump, a sleep and a read, each byte fed to Recogniser until
    // a reply is complete (the rest of that read is dropped), Stop is seen
    // (after the byte that showed it), the link is gone, or more than
    // Timeout ms have passed. The body runs at least once.
    TWaitResult WaitForReply(std::int32_t Timeout, AngleReplyRecogniser& Recogniser);
    // The log line and the result of a wait: a reply is parsed, and counts
    // as "not accepted" when NotAcceptedCounts and it carries FF FF FF.
    std::int32_t Conclude(TWaitResult Result, const AngleReplyRecogniser& Recogniser, bool NotAcceptedCounts);
    // WaitForReply with a fresh recogniser, then Conclude.
    std::int32_t AwaitReply(std::int32_t Timeout, bool NotAcceptedCounts);
    // The opening of a transaction: -1 at once while Busy (nothing logged or
    // sent); otherwise clears Stop, sets Busy until Send returns, builds the
    // frame and logs the start line. A request that cannot be sent (not
    // Sendable, or the link is not up) then gets the "NACK" line and -1;
    // else Send gets the frame text and its result is returned.
    template <class TSend>
    std::int32_t Guarded(bool Sendable, TSend&& Send) {
        if (Busy) return -1;
        Stop = false;
        Busy = true;
        TBusyGuard guard{Busy};
        const std::string frame = BuildFrame();
        LogStart(frame);
        // Nothing can be sent: a failure, never a success.
        if (!Sendable || !LinkUp()) {
            LogNack();
            if (!LinkUp()) NoteExchangeEnd(TExchangeEnd::LineLost, LinkReason());
            return -1;
        }
        return Send(frame);
    }

    // Log lines, with the controller as Sender.
    void LogStart(std::string_view FrameText);
    void LogReply(std::string_view ReplyText, int StatusCode);
    // A link that is not open, a stop, a device that left: "NACK".
    void LogNack();
    void LogTimeout(std::string_view Collected);

    // Clears Busy when it goes out of scope, on every way out.
    struct TBusyGuard {
        bool& Flag;
        ~TBusyGuard() { Flag = false; }
    };
};

namespace uDKRCtrlEx {

class TDKR : public TDKRBase {
public:
    // The device Connect opens.
    static constexpr std::int32_t DeviceVendorID = 0x04B4;
    static constexpr std::int32_t DeviceProductID = 0x1008;
    static constexpr std::uint8_t IdentifyCommand = 0x68;
    static constexpr std::uint8_t IdentifySubCommand = 0x01;
    // The block of the USB-HID upgrade: 1024 data bytes and their 8-bit sum.
    static constexpr std::size_t BlockBufferSize = 1025;
    using TBlockBuffer = std::array<std::uint8_t, BlockBufferSize>;

    // The operation under way, set by the caller; TDKRQ60 takes its
    // time-out and name from it.
    std::int32_t OpId = 0;

    // The plain transaction: 0, or -1 when busy (nothing logged or sent),
    // the link is not open, the reply carries FF FF FF in bytes 4 to 6, the
    // wait is stopped, the device leaves, or no reply comes within Timeout.
    std::int32_t Transaction(std::int32_t Timeout) override;
    // The frame, then the 1025 bytes of Buffer in a second write; results
    // as Transaction.
    std::int32_t ExecuteBlock(const TBlockBuffer& Buffer, std::int32_t Timeout);
    // The identify command (OpId 10002, 0x68/0x01, the other fields as they
    // are); raises nothing.
    std::int32_t DoCheckDevice(std::int32_t Timeout);
    // Closes whatever link is open and opens the USB-HID device: 0, or -1
    // when it is not there (the old link stays closed).
    std::int32_t Connect();

protected:
    bool LinkUp() override;
    std::int32_t ReadLink(void* Buffer, std::int32_t Count) override;

private:
    std::int32_t Transact(std::string_view Second, std::int32_t Timeout);
};

class TDKRQ60 : public TDKR {
public:
    // Operation ids and their names and time-outs.
    static constexpr std::int32_t OpSetMCU = 10001;      // "DoSetMCU", 2000 ms
    static constexpr std::int32_t OpCheckDevice = 10002;  // "DoCheckDevice", 2000 ms
    static constexpr std::int32_t OpWriteCmd = 30000;     // "DoWriteCmd", 5000 ms
    static constexpr std::int32_t OpWriteUpgrade = 30001;  // "WriteUpgrade", 2000 ms
    static constexpr std::int32_t OpWriteBlock = 30002;   // "DoWriteBlock", 5000 ms

    // By OpId; 2000 ms for any other id.
    std::int32_t Timeout() override;
    // By OpId; "undefined cmd" for any other id.
    void CmdName(std::string& Name) override;
};

}  // namespace uDKRCtrlEx
