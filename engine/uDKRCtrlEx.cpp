/*
 * Implements the machinery both controllers share, and the controller that works over
 * CommApplication. A transaction enters through Guarded and writes its frame. AwaitReply then runs
 * WaitForReply with a fresh recogniser, and Conclude turns the outcome into a log line, an
 * exchange-end note and 0 or -1. LinkUp, LinkReason and ReadLink are the hooks through which each
 * controller plugs its own link into that loop. TDKRQ60 maps OpId to its time-out and log name, so
 * OpId must be set before Execute or LogStart runs.
 */
#include "engine/uDKRCtrlEx.h"

#include <cstdlib>

#include "engine/ExchangeEnd.h"
#include "engine/uCommand.h"
#include "link/uCommApplication.h"
#include "platform/Clock.h"

// ---------------------------------------------------------------------------
// TDKRBase.

std::int32_t TDKRBase::Timeout() { return DefaultTimeout; }

void TDKRBase::CmdName(std::string& Name) { Name = "undefined"; }

std::string TDKRBase::StatusWord(int Code) { return TCommand::StatusWord(Code); }

std::string TDKRBase::LinkReason() const {
    // Without CommApplication there is no reason to give, so the string is empty.
    return CommApplication != nullptr ? CommApplication->LastError() : std::string{};
}

void TDKRBase::Clear() {
    // Pumped messages can call Clear during a wait; the Busy check keeps it from zeroing the
    // fields the reply is about to be parsed into.
    if (Busy) return;
    ClearFields();
}

std::int32_t TDKRBase::Execute() {
    // State 0 is signalled only on failure; a successful run leaves state 1 as signalled.
    if (CommApplication != nullptr) CommApplication->DoState(this, 1);
    if (Transaction(Timeout()) < 0) {
        if (CommApplication != nullptr) CommApplication->DoState(this, 0);
        throw std::runtime_error(CommErrorText);
    }
    return 0;
}

TDKRBase::TWaitResult TDKRBase::WaitForReply(std::int32_t Timeout, AngleReplyRecogniser& Recogniser) {
    const std::uint32_t start = platform::GetTickCount();
    std::array<std::uint8_t, ReadChunk> buffer;
    for (;;) {
        msgpump::ProcessMessages();
        // The buffer is zeroed on each pass, so no bytes from a previous read remain in it.
        buffer.fill(0);
        platform::SleepMs(PassSleepMs);
        const std::int32_t n = ReadLink(buffer.data(), ReadChunk);
        for (std::int32_t i = 0; i < n && i < ReadChunk; ++i) {
            // A complete reply ends the wait at once; any bytes after it in this read are never
            // fed to the recogniser.
            if (Recogniser.Feed(buffer[static_cast<std::size_t>(i)])) return TWaitResult::Reply;
            if (Stop) break;
        }
        if (Stop) return TWaitResult::Stopped;
        // A device that left cannot answer; waiting out the time-out (up to
        // 100 s for a block) would only hold the operator up.
        if (!LinkUp()) return TWaitResult::LinkLost;
        // The tick count wraps at 32 bits; the distance either way counts.
        const std::int64_t elapsed = static_cast<std::int32_t>(platform::GetTickCount() - start);
        if (std::llabs(elapsed) > Timeout) return TWaitResult::TimedOut;
    }
}

std::int32_t TDKRBase::Conclude(TWaitResult Result, const AngleReplyRecogniser& Recogniser, bool NotAcceptedCounts) {
    switch (Result) {
    case TWaitResult::Reply: {
        const std::string& text = Recogniser.Collected();
        ParseReply(text);
        // Only callers that pass true treat an FF FF FF reply as a refusal. The plain
        // TDKR::Transaction passes false, so there any complete reply is success.
        if (NotAcceptedCounts && NotAccepted()) {
            LogReply(text, StatusNack);
            NoteExchangeEnd(TExchangeEnd::Refused);
            return -1;
        }
        LogReply(text, StatusAck);
        NoteExchangeEnd(TExchangeEnd::Answered);
        return 0;
    }
    case TWaitResult::Stopped:
        LogNack();
        NoteExchangeEnd(TExchangeEnd::Stopped);
        return -1;
    case TWaitResult::LinkLost:
        LogNack();
        NoteExchangeEnd(TExchangeEnd::LineLost, LinkReason());
        return -1;
    case TWaitResult::TimedOut:
    default:
        // The time-out line carries whatever partial text the recogniser gathered, which shows how
        // far a reply got.
        LogTimeout(Recogniser.Collected());
        NoteExchangeEnd(TExchangeEnd::NoAnswer, LinkReason());
        return -1;
    }
}

std::int32_t TDKRBase::AwaitReply(std::int32_t Timeout, bool NotAcceptedCounts) {
    AngleReplyRecogniser recogniser;
    const TWaitResult result = WaitForReply(Timeout, recogniser);
    return Conclude(result, recogniser, NotAcceptedCounts);
}

namespace {

// Frame and reply texts appear in log lines only when CommApplication asks for detail.
bool LogDetail() { return CommApplication != nullptr && CommApplication->LogDetail; }

}  // namespace

void TDKRBase::LogStart(std::string_view FrameText) {
    std::string name;
    CmdName(name);
    std::string line = TCommand::TimeStamp();
    if (LogDetail()) {
        line += TCommand::LogSeparator;
        line += FrameText;
    }
    line += TCommand::LogSeparator;
    line += name;
    if (CommApplication != nullptr) CommApplication->Log(this, line);
}

void TDKRBase::LogReply(std::string_view ReplyText, int StatusCode) {
    std::string line = TCommand::TimeStamp();
    if (LogDetail()) {
        line += TCommand::LogSeparator;
        line += ReplyText;
    }
    line += TCommand::LogSeparator;
    line += StatusWord(StatusCode);
    if (CommApplication != nullptr) CommApplication->Log(this, line);
}

void TDKRBase::LogNack() {
    std::string line = TCommand::TimeStamp();
    line += TCommand::LogSeparator;
    line += StatusWord(StatusNack);
    if (CommApplication != nullptr) CommApplication->Log(this, line);
}

// Unlike the other lines, the collected text is always included here, joined by ':' rather than
// LogSeparator.
void TDKRBase::LogTimeout(std::string_view Collected) {
    std::string line = TCommand::TimeStamp();
    line += ':';
    line += Collected;
    line += TCommand::LogSeparator;
    line += StatusWord(StatusTimeout);
    if (CommApplication != nullptr) CommApplication->Log(this, line);
}

// ---------------------------------------------------------------------------
// uDKRCtrlEx::TDKR.

namespace uDKRCtrlEx {

bool TDKR::LinkUp() { return CommApplication != nullptr && CommApplication->IsOpen(); }

std::int32_t TDKR::ReadLink(void* Buffer, std::int32_t Count) {
    return CommApplication != nullptr ? CommApplication->Read(Buffer, Count) : 0;
}

std::int32_t TDKR::Transact(std::string_view Second, std::int32_t Timeout) {
    return Guarded(true, [&](const std::string& frame) {
        // The buffers are emptied before writing, so leftover bytes of an earlier exchange are not
        // mistaken for this reply.
        CommApplication->ClearBuffers();
        CommApplication->Write(frame.data(), static_cast<std::int32_t>(frame.size()));
        // The second write happens only for a non-empty Second. Transaction passes an empty one
        // and sends the frame alone.
        if (!Second.empty()) CommApplication->Write(Second.data(), static_cast<std::int32_t>(Second.size()));
        return AwaitReply(Timeout, true);
    });
}

std::int32_t TDKR::Transaction(std::int32_t Timeout) { return Transact({}, Timeout); }

std::int32_t TDKR::ExecuteBlock(const TBlockBuffer& Buffer, std::int32_t Timeout) {
    // The 1025 block bytes, sum included, are viewed as characters for the second write.
    return Transact({reinterpret_cast<const char*>(Buffer.data()), Buffer.size()}, Timeout);
}

std::int32_t TDKR::DoCheckDevice(std::int32_t Timeout) {
    // OpId is set first so that TDKRQ60 names the start line after this operation. The wait itself
    // still uses the Timeout argument.
    OpId = TDKRQ60::OpCheckDevice;
    Command = IdentifyCommand;
    SubCommand = IdentifySubCommand;
    return Transaction(Timeout);
}

std::int32_t TDKR::Connect() {
    if (CommApplication == nullptr) return -1;
    // The open link is closed before reopening. If OpenUSB fails, nothing is left open.
    CommApplication->Close();
    return CommApplication->OpenUSB(DeviceVendorID, DeviceProductID) ? 0 : -1;
}

std::int32_t TDKRQ60::Timeout() {
    switch (OpId) {
    // Both write operations get 5000 ms, and every other id gets 2000 ms.
    case OpWriteCmd:
    case OpWriteBlock: return 5000;
    default: return 2000;
    }
}

void TDKRQ60::CmdName(std::string& Name) {
    switch (OpId) {
    case OpSetMCU: Name = "DoSetMCU"; break;
    case OpCheckDevice: Name = "DoCheckDevice"; break;
    case OpWriteCmd: Name = "DoWriteCmd"; break;
    case OpWriteUpgrade: Name = "WriteUpgrade"; break;
    case OpWriteBlock: Name = "DoWriteBlock"; break;
    default: Name = "undefined cmd"; break;
    }
}

}  // namespace uDKRCtrlEx
