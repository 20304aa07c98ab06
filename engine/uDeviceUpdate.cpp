#include "engine/uDeviceUpdate.h"

#include <chrono>
#include <cstdio>
#include <ctime>
#include <vector>

#include "link/uCommApplication.h"
#include "platform/Clock.h"

// ---------------------------------------------------------------------------
// Cards.

std::int32_t TBaseCard::Timeout() { return DefaultTimeout; }

void TBaseCard::CmdName(std::string& Name) { Name = "Undefined"; }

// ---------------------------------------------------------------------------
// TCommand.

TCommand::TCommand(TBaseCard* Owner) : Owner(Owner) {}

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
    localtime_r(&seconds, &local);
    char text[40];
    std::snprintf(text, sizeof text, "%04d-%02d-%02d %02d:%02d:%02d %03d", local.tm_year + 1900,
                  local.tm_mon + 1, local.tm_mday, local.tm_hour, local.tm_min, local.tm_sec,
                  static_cast<int>(ms < 0 ? ms + 1000 : ms));
    return text;
}

TCommand::TWaitResult TCommand::WaitForReply(std::int32_t Timeout, const TWaitStyle& Style,
                                             const std::function<bool(std::uint8_t)>& Feed) {
    const std::uint32_t start = platform::GetTickCount();
    std::array<std::uint8_t, ReadChunk> buffer;
    for (;;) {
        if (Style.SleepBeforePump) {
            platform::SleepMs(Style.SleepMs);
            if (Style.Pump) msgpump::ProcessMessages();
        } else {
            if (Style.Pump) msgpump::ProcessMessages();
            platform::SleepMs(Style.SleepMs);
        }
        buffer.fill(0);
        std::int32_t n = 0;
        if (CommApplication != nullptr) n = CommApplication->Read(buffer.data(), ReadChunk);
        for (std::int32_t i = 0; i < n && i < ReadChunk; ++i) {
            if (Feed(buffer[static_cast<std::size_t>(i)])) return TWaitResult::Reply;
            if (Style.AbortAfterEachByte && Aborted()) break;
        }
        if (Aborted()) return TWaitResult::Aborted;
        // The tick count wraps at 32 bits; the distance either way counts.
        const std::int64_t elapsed =
            static_cast<std::int32_t>(platform::GetTickCount() - start);
        if ((elapsed < 0 ? -elapsed : elapsed) > Timeout) return TWaitResult::TimedOut;
    }
}

bool TCommand::LinkOpen() { return CommApplication != nullptr && CommApplication->IsOpen(); }

bool TCommand::LogDetail() { return CommApplication != nullptr && CommApplication->LogDetail; }

void TCommand::ClearBuffers() {
    if (CommApplication != nullptr) CommApplication->ClearBuffers();
}

void TCommand::WriteLink(std::span<const std::uint8_t> Bytes) {
    if (CommApplication == nullptr || Bytes.empty()) return;
    CommApplication->Write(Bytes.data(), static_cast<std::int32_t>(Bytes.size()));
}

namespace {

std::string_view WithoutLineEnd(std::string_view text) {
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

void TCommand::LogReply(std::string_view ReplyText, int StatusCode) {
    std::string line = TimeStamp();
    if (LogDetail()) {
        line += LogSeparator;
        line += WithoutLineEnd(ReplyText);
    }
    line += LogSeparator;
    line += StatusWord(StatusCode);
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

void TCommand::Log(const std::string& Line) {
    if (CommApplication != nullptr) CommApplication->Log(Owner, Line);
}

// ---------------------------------------------------------------------------
// TColonCommand.

template <std::size_t DataSize>
void TColonCommand<DataSize>::Clear() {
    if (Busy) return;
    Address = 0;
    Command = SubCommand = Param1 = Param2 = Param3 = 0;
    Data.fill(0);
}

template <std::size_t DataSize>
ColonFrame TColonCommand<DataSize>::Frame() const {
    ColonFrame frame;
    frame.Address = Address;
    frame.Command = Command;
    frame.SubCommand = SubCommand;
    frame.Param1 = Param1;
    frame.Param2 = Param2;
    frame.Param3 = Param3;
    return frame;
}

template <std::size_t DataSize>
std::string TColonCommand<DataSize>::BuildFrame() const {
    return Frame().Text();
}

template <std::size_t DataSize>
void TColonCommand<DataSize>::ParseReply(std::string_view Text) {
    const ColonReply reply = ColonReply::Parse(Text);
    SubCommand = reply.Data1;
    Param1 = reply.Data2;
    Param2 = reply.Data3;
    Param3 = reply.Data4;
}

template <std::size_t DataSize>
std::int32_t TColonCommand<DataSize>::Execute(std::int32_t Timeout) {
    const std::string frame = BuildFrame();
    const auto* bytes = reinterpret_cast<const std::uint8_t*>(frame.data());
    return Transact(std::span<const std::uint8_t>(bytes, frame.size()), Timeout, true, false, PlainWait());
}

template <std::size_t DataSize>
std::int32_t TColonCommand<DataSize>::RefuseToSend(bool StartLine) {
    SetAbort(false);
    if (StartLine) LogStart(BuildFrame());
    LogNack();
    return -1;
}

template <std::size_t DataSize>
std::int32_t TColonCommand<DataSize>::Transact(std::span<const std::uint8_t> Packet,
                                               std::int32_t Timeout, bool StartLine,
                                               bool BlockReply, const TWaitStyle& Style) {
    SetAbort(false);
    if (StartLine) {
        LogStart(BuildFrame());
        // With the detailed log a closed link is reported at once; without
        // it the request goes nowhere and the wait runs out.
        if (!LinkOpen() && LogDetail()) {
            LogNack();
            return -1;
        }
    }
    ClearBuffers();
    WriteLink(Packet);

    ColonReplyRecogniser recogniser;
    switch (WaitForReply(Timeout, Style, [&](std::uint8_t b) { return recogniser.Feed(b); })) {
    case TWaitResult::Reply: {
        const std::string& text = recogniser.Collected();
        ParseReply(text);
        const bool refused = ColonReply::Parse(text).IsRefusal();
        const bool notAccepted = BlockReply && Param1 == 0xFF && Param2 == 0xFF && Param3 == 0xFF;
        if (refused || notAccepted) {
            LogReply(text, StatusNack);
            return -1;
        }
        LogReply(text, StatusAck);
        return 0;
    }
    case TWaitResult::Aborted:
        LogNack();
        return -1;
    case TWaitResult::TimedOut:
    default:
        LogTimeout(recogniser.Collected());
        return -1;
    }
}

template class TColonCommand<4096>;
template class TColonCommand<1024>;

// ---------------------------------------------------------------------------
// TCommandQ40Ex.

std::int32_t TCommandQ40Ex::ExecuteBlock(std::int32_t Count, std::int32_t Timeout) {
    if (Count < 0 || static_cast<std::size_t>(Count) > Capacity) return RefuseToSend(true);
    const std::vector<std::uint8_t> packet = BuildBlockPacket(
        Frame(), std::span<const std::uint8_t>(Data.data(), static_cast<std::size_t>(Count)));
    return Transact(packet, Timeout, true, true, PlainWait());
}
