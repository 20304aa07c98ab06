/*
 * Implements the card defaults and the framing-independent core of TCommand. The abort flag lives
 * on the owner card. The command also provides the time-out, time stamps, the wait for one reply,
 * the drains that throw away late or unasked bytes, stream marks, and the log lines. A try runs
 * SendRequest first: it drops unasked bytes, calls Transmit, and records the try's start tick.
 * WaitForReply then hands each received byte, with its receive-stream place, to the caller's Feed,
 * and may resend while the link reports non-delivery. A wait that brings no reply ends in
 * EndWithoutReply, which drains late replies after a time-out. FRequest, FRequestSentAt,
 * FRequestMark, FUndeliveredBefore and FTryStartedAt carry state from SendRequest into
 * WaitForReply, so WaitForReply must come second.
 */
#include "engine/uCommand.h"

#include <algorithm>
#include <array>
#include <chrono>
#include <cstdio>
#include <ctime>

#include "link/uCommApplication.h"
#include "platform/Clock.h"

// ---------------------------------------------------------------------------
// Cards.

std::int32_t TBaseCard::Timeout() { return DefaultTimeout; }

void TBaseCard::CmdName(std::string& Name) { Name = "Undefined"; }

// ---------------------------------------------------------------------------
// TCommand.

TCommand::TCommand(TBaseCard* Owner) : Owner(Owner) {}

// A command with no owner is never seen as aborted, and SetAbort on it does nothing.
bool TCommand::Aborted() const { return Owner != nullptr && Owner->Abort; }

void TCommand::SetAbort(bool Value) {
    if (Owner != nullptr) Owner->Abort = Value;
}

std::string TCommand::CmdName() const {
    std::string name = "Undefined";
    if (Owner != nullptr) Owner->CmdName(name);
    return name;
}

std::string TCommand::StatusWord(int Code) {
    switch (Code) {
    case StatusAck: return "ACK";
    case StatusNack: return "NACK";
    case StatusTimeout: return "TIMEO";
    default: return {};
    }
}

std::int32_t TCommand::CommandTimeout() const {
    // Worked value: an owner Timeout of 1000 on a UDP link gives 2000.
    std::int32_t timeout = Owner != nullptr ? Owner->Timeout() : TBaseCard::DefaultTimeout;
    if (CommApplication != nullptr &&
        CommApplication->GetDevType() == static_cast<std::int32_t>(TDevType::UDP)) {
        timeout += 1000;
    }
    return timeout;
}

std::string TCommand::TimeStamp() {
    using namespace std::chrono;
    const auto now = platform::CurrentClock().WallTime();
    const std::time_t seconds = system_clock::to_time_t(now);
    const auto ms = duration_cast<milliseconds>(now.time_since_epoch()).count() % 1000;
    std::tm local{};
    // localtime_r fills the caller's struct rather than shared static storage.
    localtime_r(&seconds, &local);
    char text[40];
    std::snprintf(text, sizeof text, "%04d-%02d-%02d %02d:%02d:%02d %03d", local.tm_year + 1900,
                  local.tm_mon + 1, local.tm_mday, local.tm_hour, local.tm_min, local.tm_sec,
                  static_cast<int>(ms < 0 ? ms + 1000 : ms));
    return text;
}

namespace {

// One pass's pause of a wait: pump and sleep, in the style's order.
void PauseOnce(const bool Pump, const bool SleepBeforePump, const std::uint32_t SleepMs) {
    // The style picks the order: sleep then pump, or pump then sleep. Pumping is skipped when Pump
    // is false.
    if (SleepBeforePump) {
        platform::SleepMs(SleepMs);
        if (Pump) msgpump::ProcessMessages();
    } else {
        if (Pump) msgpump::ProcessMessages();
        platform::SleepMs(SleepMs);
    }
}

// Milliseconds since Start on the 32-bit tick count, which wraps; the
// distance either way counts.
std::int64_t ElapsedSince(std::uint32_t Start) {
    // The subtraction is done on unsigned 32-bit ticks, then cast to signed. For example, Start
    // 0xFFFFFFF0 and a current tick of 0x10 give 32 across the wrap. A Start ahead of the current
    // tick comes out negative and is taken as its absolute value.
    const std::int64_t elapsed = static_cast<std::int32_t>(platform::GetTickCount() - Start);
    return elapsed < 0 ? -elapsed : elapsed;
}

}  // namespace

TCommand::TWaitResult TCommand::WaitForReply(std::int32_t Timeout, const TWaitStyle& Style,
                                             const std::function<bool(std::uint8_t, std::uint64_t)>& Feed,
                                             std::vector<std::uint8_t>* Rest) {
    // The time-out counts from the request's first sending, on the same
    // tick as its sendings, so that a try no longer than ResendAfterMs never
    // sends again at its very end.
    const std::uint32_t start = FTryStartedAt;
    std::array<std::uint8_t, ReadChunk> buffer;
    for (;;) {
        PauseOnce(Style.Pump, Style.SleepBeforePump, Style.SleepMs);
        buffer.fill(0);
        std::int32_t n = 0;
        // Taken before the read, so byte i of this read sits at place first + i.
        const std::uint64_t first = ReceivedIndex();
        if (CommApplication != nullptr) n = CommApplication->Read(buffer.data(), ReadChunk);
        // The i < ReadChunk bound holds even if Read reports more bytes than the buffer holds.
        for (std::int32_t i = 0; i < n && i < ReadChunk; ++i) {
            if (Feed(buffer[static_cast<std::size_t>(i)], first + static_cast<std::uint64_t>(i))) {
                // Only the rest of this same read goes to Rest. Bytes the link still holds stay
                // there.
                if (Rest != nullptr) Rest->assign(buffer.begin() + i + 1, buffer.begin() + std::min(n, ReadChunk));
                return TWaitResult::Reply;
            }
            // With this style, a raised flag stops feeding mid-read and the remaining bytes of
            // that read are not fed. The check below then returns Aborted.
            if (Style.AbortAfterEachByte && Aborted()) break;
        }
        if (Aborted()) return TWaitResult::Aborted;
        // A line that is gone never answers; waiting out the time-out would
        // only hide why.
        if (CommApplication != nullptr && CommApplication->LineLost()) return TWaitResult::LineLost;
        // Measured from the try's first sending, which Transmit never moves, so resends do not
        // lengthen the try.
        const std::int64_t elapsed = ElapsedSince(start);
        if (UndeliveredSinceSending()) {
            if (!FUndeliveredTold) {
                FUndeliveredTold = true;
                LogUndelivered();
            }
            // Nobody got it; the peer may be back in a moment.
            if (elapsed < Timeout && ElapsedSince(FRequestSentAt) >= ResendAfterMs) Transmit();
        }
        // Strictly greater, and checked after the first read, so the body runs at least once even
        // with a zero Timeout.
        if (elapsed > Timeout) return TWaitResult::TimedOut;
    }
}

bool TCommand::UndeliveredSinceSending() const {
    // Compares the link's failure count with the snapshot Transmit took just before its write.
    return CommApplication != nullptr && CommApplication->DeliveryFailures() > FUndeliveredBefore;
}

void TCommand::DrainLateReplies(const TWaitStyle& Style) {
    const std::int64_t dropped = Drain(DrainQuietMs, DrainLimitMs, Style);
    // Nothing is logged when the drain found no bytes.
    if (dropped == 0) return;
    std::string line = TimeStamp();
    line += LogSeparator;
    line += "Dropped " + std::to_string(dropped) + " bytes that came after the time-out";
    Log(line);
}

void TCommand::WatchForStrays(std::int32_t Ms) {
    TStrays strays;
    // With QuietMs equal to LimitMs, the quiet period can never end before the limit, so this
    // reads for the full Ms unless stopped or the line is lost.
    Drain(Ms, Ms, TWaitStyle{}, &strays);
    LogStrays(strays, "after the last answer");
}

std::int64_t TCommand::Drain(std::int32_t QuietMs, std::int32_t LimitMs, const TWaitStyle& Style,
                             TStrays* Strays) {
    // A closed link returns 0 without reading. An open one also means CommApplication is non-null
    // for the reads below.
    if (!LinkOpen()) return 0;
    const std::uint32_t start = platform::GetTickCount();
    std::uint32_t quietSince = start;
    std::int64_t dropped = 0;
    std::array<std::uint8_t, ReadChunk> buffer;
    for (;;) {
        PauseOnce(Style.Pump, Style.SleepBeforePump, Style.SleepMs);
        const std::int32_t n = CommApplication->Read(buffer.data(), ReadChunk);
        if (n > 0) {
            dropped += n;
            if (Strays != nullptr) {
                ScanStrays(std::span<const std::uint8_t>(buffer.data(), static_cast<std::size_t>(n)), *Strays);
            }
            // Every read with bytes restarts the quiet period. With QuietMs 500 and LimitMs 5000,
            // bytes arriving every 100 ms keep it reading until the 5000 ms limit.
            quietSince = platform::GetTickCount();
        }
        if (Aborted() || CommApplication->LineLost()) break;
        if (ElapsedSince(quietSince) >= QuietMs || ElapsedSince(start) >= LimitMs) break;
    }
    return dropped;
}

bool TCommand::LinkOpen() { return CommApplication != nullptr && CommApplication->IsOpen(); }

bool TCommand::LogDetail() { return CommApplication != nullptr && CommApplication->LogDetail; }

void TCommand::ClearBuffers() {
    if (CommApplication != nullptr) CommApplication->ClearBuffers();
}

namespace {

// The serial and UDP links keep marks of their streams; USB-HID reports go
// out at once and have none.
bool StreamMarks() {
    // A USB-HID link makes the marks below 0, and SentBefore true.
    return CommApplication != nullptr &&
           CommApplication->GetDevType() != static_cast<std::int32_t>(TDevType::USB);
}

}  // namespace

std::uint64_t TCommand::WriteLink(std::span<const std::uint8_t> Bytes) {
    if (CommApplication == nullptr) return 0;
    if (!Bytes.empty()) CommApplication->Write(Bytes.data(), static_cast<std::int32_t>(Bytes.size()));
    // The transmit stream's total after the write is the mark of the last byte written.
    return StreamMarks() ? CommApplication->Query().TxPipe().TotalIn() : 0;
}

std::uint64_t TCommand::ReceivedIndex() {
    return StreamMarks() ? CommApplication->Query().RxPipe().TotalOut() : 0;
}

bool TCommand::SentBefore(std::uint64_t Mark, std::uint64_t Index) {
    // Without stream marks every reply counts as coming after the request.
    if (!StreamMarks()) return true;
    const TCommQuery::TSentMark sent = CommApplication->Query().SentMark();
    // Both must hold: the link has sent at least up to Mark, and Index is at or after the receive
    // place recorded with that sent mark.
    return sent.SentUpTo >= Mark && Index >= sent.RxBeforeSent;
}

void TCommand::DropUnasked() {
    TStrays strays;
    if (LinkOpen()) {
        // Bounded: a peer that floods the line must not hold the request.
        std::array<std::uint8_t, ReadChunk> buffer;
        // At most Capacity / ReadChunk + 1 reads, so a peer that keeps sending cannot hold up the
        // request. Whatever is left is cleared below.
        for (std::int32_t pass = 0; pass < TPipe::Capacity / ReadChunk + 1; ++pass) {
            const std::int32_t n = CommApplication->Read(buffer.data(), ReadChunk);
            if (n <= 0) break;
            ScanStrays(std::span<const std::uint8_t>(buffer.data(), static_cast<std::size_t>(n)), strays);
        }
    }
    ClearBuffers();
    // The stray recogniser is reset after the clear, so a reply split across the cleared bytes is
    // not counted later.
    ForgetStrays();
    LogStrays(strays, "before the request");
}

void TCommand::SendRequest(std::span<const std::uint8_t> Packet) {
    // Kept so that Transmit can send the same bytes again during the wait.
    FRequest.assign(Packet.begin(), Packet.end());
    // Reset per try, so each try logs non-delivery at most once.
    FUndeliveredTold = false;
    DropUnasked();
    Transmit();
    // Only the first sending sets the try's start. Resends move FRequestSentAt alone.
    FTryStartedAt = FRequestSentAt;
}

void TCommand::Transmit() {
    // Taken before the write, so a failure caused by this sending raises the count above the
    // baseline.
    FUndeliveredBefore = CommApplication != nullptr ? CommApplication->DeliveryFailures() : 0;
    FRequestSentAt = platform::GetTickCount();
    FRequestMark = WriteLink(FRequest);
}

void TCommand::ScanStrays(std::span<const std::uint8_t> Bytes, TStrays& Strays) {
    Strays.Bytes += static_cast<std::int64_t>(Bytes.size());
    for (const std::uint8_t b : Bytes) {
        if (StrayReplyEnds(b)) ++Strays.Replies;
    }
}

namespace {

std::string_view WithoutLineEnd(std::string_view text) {
    // Only a trailing CR LF pair is removed. A lone LF stays.
    if (text.ends_with("\r\n")) text.remove_suffix(2);
    return text;
}

}  // namespace

void TCommand::LogStart(std::string_view FrameText) {
    std::string line = TimeStamp();
    if (LogDetail()) {
        line += LogSeparator;
        line += WithoutLineEnd(FrameText);
    }
    line += LogSeparator;
    line += CmdName();
    Log(line);
}

void TCommand::LogReply(std::string_view ReplyText, int StatusCode, std::string_view Why) {
    std::string line = TimeStamp();
    if (LogDetail()) {
        line += LogSeparator;
        line += WithoutLineEnd(ReplyText);
    }
    line += LogSeparator;
    line += StatusWord(StatusCode);
    // The Why field is appended only when it has text.
    if (!Why.empty()) {
        line += LogSeparator;
        line += Why;
    }
    Log(line);
}

void TCommand::LogDropped(std::string_view ReplyText, std::string_view Why) {
    // Every dropped whole reply marks the command as out of step.
    OutOfStep = true;
    std::string line = TimeStamp();
    if (LogDetail()) {
        line += LogSeparator;
        line += WithoutLineEnd(ReplyText);
    }
    line += LogSeparator;
    line += "Dropped";
    line += LogSeparator;
    line += Why;
    Log(line);
}

void TCommand::LogStrays(const TStrays& Strays, std::string_view When) {
    // No bytes means no line and OutOfStep is left unchanged.
    if (Strays.Bytes <= 0) return;
    std::string line = TimeStamp();
    line += LogSeparator;
    line += "Dropped " + std::to_string(Strays.Bytes) + " bytes that came ";
    line += When;
    // Only a whole reply answers something; other bytes are noise that the
    // recognisers skip as well.
    if (Strays.Replies > 0) {
        OutOfStep = true;
        // Worked values: 1 reads "1 reply among them" and 3 reads "3 replies among them".
        line += ": " + std::to_string(Strays.Replies) + (Strays.Replies == 1 ? " reply" : " replies") + " among them";
    }
    Log(line);
}

void TCommand::LogNack() {
    std::string line = TimeStamp();
    line += LogSeparator;
    line += StatusWord(StatusNack);
    Log(line);
}

void TCommand::LogTimeout(std::string_view Collected) {
    std::string line = TimeStamp();
    line += ':';
    line += Collected;
    line += LogSeparator;
    line += StatusWord(StatusTimeout);
    Log(line);
}

std::int32_t TCommand::EndWithoutReply(TWaitResult Result, std::string_view Collected) {
    // Uses the default wait style, which pumps and sleeps 10 ms per pass, for any drain after a
    // time-out.
    return EndWithoutReply(Result, Collected, TWaitStyle{});
}

std::int32_t TCommand::EndWithoutReply(TWaitResult Result, std::string_view Collected, const TWaitStyle& Style) {
    // Aborted and LineLost each end without a drain, since Drain would stop after its first pass
    // anyway. Every other result, a time-out included, logs the collected text and drains late
    // replies.
    switch (Result) {
    case TWaitResult::Aborted:
        LogNack();
        NoteExchangeEnd(TExchangeEnd::Stopped);
        break;
    case TWaitResult::LineLost:
        LogLineLost();
        NoteExchangeEnd(TExchangeEnd::LineLost);
        break;
    default:
        LogTimeout(Collected);
        NoteExchangeEnd(TExchangeEnd::NoAnswer);
        DrainLateReplies(Style);
        break;
    }
    return -1;
}

void TCommand::LogLineLost() {
    std::string line = TimeStamp();
    line += LogSeparator;
    line += "Line lost: ";
    // Without an application the reason is left empty.
    line += CommApplication != nullptr ? CommApplication->LastError() : std::string{};
    Log(line);
}

void TCommand::LogUndelivered() {
    std::string line = TimeStamp();
    line += LogSeparator;
    line += CommApplication != nullptr ? CommApplication->LastError() : std::string{};
    Log(line);
}

void TCommand::Log(const std::string& Line) {
    // Logged under the owner card. Without an application nothing is logged.
    if (CommApplication != nullptr) CommApplication->Log(Owner, Line);
}
