#include "engine/uDeviceUpdate.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <ctime>
#include <filesystem>
#include <vector>

#include "link/uCommApplication.h"
#include "platform/Clock.h"
#include "platform/file/WholeFile.h"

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

namespace {

// One pass's pause of a wait: pump and sleep, in the style's order.
void PauseOnce(const bool Pump, const bool SleepBeforePump, const std::uint32_t SleepMs) {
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
    const std::int64_t elapsed = static_cast<std::int32_t>(platform::GetTickCount() - Start);
    return elapsed < 0 ? -elapsed : elapsed;
}

}  // namespace

TCommand::TWaitResult TCommand::WaitForReply(std::int32_t Timeout, const TWaitStyle& Style,
                                             const std::function<bool(std::uint8_t, std::uint64_t)>& Feed,
                                             std::vector<std::uint8_t>* Rest) {
    const std::uint32_t start = platform::GetTickCount();
    std::array<std::uint8_t, ReadChunk> buffer;
    for (;;) {
        PauseOnce(Style.Pump, Style.SleepBeforePump, Style.SleepMs);
        buffer.fill(0);
        std::int32_t n = 0;
        const std::uint64_t first = ReceivedIndex();
        if (CommApplication != nullptr) n = CommApplication->Read(buffer.data(), ReadChunk);
        for (std::int32_t i = 0; i < n && i < ReadChunk; ++i) {
            if (Feed(buffer[static_cast<std::size_t>(i)], first + static_cast<std::uint64_t>(i))) {
                if (Rest != nullptr) Rest->assign(buffer.begin() + i + 1, buffer.begin() + std::min(n, ReadChunk));
                return TWaitResult::Reply;
            }
            if (Style.AbortAfterEachByte && Aborted()) break;
        }
        if (Aborted()) return TWaitResult::Aborted;
        // A line that is gone never answers; waiting out the time-out would
        // only hide why.
        if (CommApplication != nullptr && CommApplication->LineLost()) return TWaitResult::LineLost;
        if (ElapsedSince(start) > Timeout) return TWaitResult::TimedOut;
    }
}

void TCommand::DrainLateReplies(const TWaitStyle& Style) {
    const std::int64_t dropped = Drain(DrainQuietMs, DrainLimitMs, Style);
    if (dropped == 0) return;
    std::string line = TimeStamp();
    line += LogSeparator;
    line += "Dropped " + std::to_string(dropped) + " bytes that came after the time-out";
    Log(line);
}

void TCommand::WatchForStrays(std::int32_t Ms) {
    TStrays strays;
    Drain(Ms, Ms, TWaitStyle{}, &strays);
    LogStrays(strays, "after the last answer");
}

std::int64_t TCommand::Drain(std::int32_t QuietMs, std::int32_t LimitMs, const TWaitStyle& Style,
                             TStrays* Strays) {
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

// Why a reply that began before its request was all sent is dropped: the
// device cannot answer a request it has not had whole.
constexpr std::string_view CameTooEarly = "Not the answer: it came before the request was all sent";

// The serial and UDP links keep marks of their streams; USB-HID reports go
// out at once and have none.
bool StreamMarks() {
    return CommApplication != nullptr &&
           CommApplication->GetDevType() != static_cast<std::int32_t>(TDevType::USB);
}

}  // namespace

std::uint64_t TCommand::WriteLink(std::span<const std::uint8_t> Bytes) {
    if (CommApplication == nullptr) return 0;
    if (!Bytes.empty()) CommApplication->Write(Bytes.data(), static_cast<std::int32_t>(Bytes.size()));
    return StreamMarks() ? CommApplication->Query().TxPipe().TotalIn() : 0;
}

std::uint64_t TCommand::ReceivedIndex() {
    return StreamMarks() ? CommApplication->Query().RxPipe().TotalOut() : 0;
}

bool TCommand::SentBefore(std::uint64_t Mark, std::uint64_t Index) {
    if (!StreamMarks()) return true;
    const TCommQuery::TSentMark sent = CommApplication->Query().SentMark();
    return sent.SentUpTo >= Mark && Index >= sent.RxBeforeSent;
}

void TCommand::DropUnasked() {
    TStrays strays;
    if (LinkOpen()) {
        // Bounded: a peer that floods the line must not hold the request.
        std::array<std::uint8_t, ReadChunk> buffer;
        for (std::int32_t pass = 0; pass < TPipe::Capacity / ReadChunk + 1; ++pass) {
            const std::int32_t n = CommApplication->Read(buffer.data(), ReadChunk);
            if (n <= 0) break;
            ScanStrays(std::span<const std::uint8_t>(buffer.data(), static_cast<std::size_t>(n)), strays);
        }
    }
    ClearBuffers();
    ForgetStrays();
    LogStrays(strays, "before the request");
}

std::uint64_t TCommand::SendRequest(std::span<const std::uint8_t> Packet) {
    DropUnasked();
    return WriteLink(Packet);
}

void TCommand::ScanStrays(std::span<const std::uint8_t> Bytes, TStrays& Strays) {
    Strays.Bytes += static_cast<std::int64_t>(Bytes.size());
    for (const std::uint8_t b : Bytes) {
        if (StrayReplyEnds(b)) ++Strays.Replies;
    }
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

void TCommand::LogReply(std::string_view ReplyText, int StatusCode, std::string_view Why) {
    std::string line = TimeStamp();
    if (LogDetail()) {
        line += LogSeparator;
        line += WithoutLineEnd(ReplyText);
    }
    line += LogSeparator;
    line += StatusWord(StatusCode);
    if (!Why.empty()) {
        line += LogSeparator;
        line += Why;
    }
    Log(line);
}

void TCommand::LogDropped(std::string_view ReplyText, std::string_view Why) {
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
    if (Strays.Bytes <= 0) return;
    std::string line = TimeStamp();
    line += LogSeparator;
    line += "Dropped " + std::to_string(Strays.Bytes) + " bytes that came ";
    line += When;
    // Only a whole reply answers something; other bytes are noise that the
    // recognisers skip as well.
    if (Strays.Replies > 0) {
        OutOfStep = true;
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
    return EndWithoutReply(Result, Collected, TWaitStyle{});
}

std::int32_t TCommand::EndWithoutReply(TWaitResult Result, std::string_view Collected, const TWaitStyle& Style) {
    switch (Result) {
    case TWaitResult::Aborted: LogNack(); break;
    case TWaitResult::LineLost: LogLineLost(); break;
    default:
        LogTimeout(Collected);
        DrainLateReplies(Style);
        break;
    }
    return -1;
}

void TCommand::LogLineLost() {
    std::string line = TimeStamp();
    line += LogSeparator;
    line += "Line lost: ";
    line += CommApplication != nullptr ? CommApplication->LastError() : std::string{};
    Log(line);
}

void TCommand::Log(const std::string& Line) {
    if (CommApplication != nullptr) CommApplication->Log(Owner, Line);
}

template <class TRecogniser>
class TCommand::TAnswerFinder {
public:
    // Sent: the transmit stream's mark of the request's last byte.
    TAnswerFinder(TCommand& Command, std::uint64_t Sent) : command_(Command), sent_(Sent) {}

    // Takes the byte at receive place Index. True when it completed a reply
    // that began after the request was all sent and that WhyNot (Text)
    // leaves without a reason; any other complete reply is logged "Dropped"
    // with why, and the search goes on.
    template <class TWhyNot>
    bool Feed(std::uint8_t Byte, std::uint64_t Index, TWhyNot& WhyNot) {
        if (!recogniser_.Feed(Byte)) {
            const std::string& collected = recogniser_.Collected();
            if (collected.size() == 1 && static_cast<std::uint8_t>(collected[0]) == Byte) start_ = Index;
            return false;
        }
        const std::string& text = recogniser_.Collected();
        // The device cannot answer a request it has not had whole.
        const std::string why = SentBefore(sent_, start_) ? std::string(WhyNot(text)) : std::string(CameTooEarly);
        if (why.empty()) return true;
        command_.LogDropped(text, why);
        recogniser_.Reset();
        return false;
    }
    // The answer once Feed returned true; before, what was collected.
    const std::string& Collected() const { return recogniser_.Collected(); }

private:
    TCommand& command_;
    const std::uint64_t sent_;
    TRecogniser recogniser_;
    std::uint64_t start_ = 0;  // receive place of the first byte of the reply under way
};

template <class TRecogniser, class TWhyNot, class TAccept>
std::int32_t TCommand::RunTransaction(std::span<const std::uint8_t> Packet, std::string_view FrameText,
                                      std::int32_t Timeout, bool StartLine, const TWaitStyle& Style,
                                      TWhyNot&& WhyNot, TAccept&& Accept) {
    SetAbort(false);
    if (StartLine) {
        LogStart(FrameText);
        // With the detailed log a closed link is reported at once; without
        // it the request goes nowhere and the wait runs out.
        if (!LinkOpen() && LogDetail()) {
            LogNack();
            return -1;
        }
    }
    TAnswerFinder<TRecogniser> finder(*this, SendRequest(Packet));
    const auto feed = [&](std::uint8_t b, std::uint64_t index) { return finder.Feed(b, index, WhyNot); };
    std::vector<std::uint8_t> rest;
    const TWaitResult result = WaitForReply(Timeout, Style, feed, &rest);
    if (result != TWaitResult::Reply) return EndWithoutReply(result, finder.Collected(), Style);
    std::string why;
    const bool accepted = Accept(finder.Collected(), why) == TVerdict::Accepted;
    LogReply(finder.Collected(), accepted ? StatusAck : StatusNack, why);
    TStrays strays;
    ScanStrays(rest, strays);
    LogStrays(strays, "right after the answer");
    return accepted ? 0 : -1;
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
    return FrameOfFields<ColonFrame>(*this);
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
    const std::string frame = StartLine ? BuildFrame() : std::string{};
    // Colon replies name no request: every complete one may be the answer.
    const auto anyReply = [](const std::string&) { return std::string{}; };
    return RunTransaction<ColonReplyRecogniser>(Packet, frame, Timeout, StartLine, Style, anyReply,
                                                 [&](const std::string& text, std::string& why) {
        ParseReply(text);
        // Only the acknowledge counts: a peer that answers with any other
        // Status has not said that the device took the request. A refusal
        // keeps its plain "NACK"; any other Status is named.
        const ColonReply reply = ColonReply::Parse(text);
        if (!reply.IsAcknowledge()) {
            if (reply.Pairs == 0) {
                why = "No status";
            } else if (!reply.IsRefusal()) {
                why = "Status 0x" + HexPair(reply.Status);
            }
            return TVerdict::Refused;
        }
        const bool notAccepted = BlockReply && Param1 == 0xFF && Param2 == 0xFF && Param3 == 0xFF;
        return notAccepted ? TVerdict::Refused : TVerdict::Accepted;
    });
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

// ---------------------------------------------------------------------------
// TAngleCommand.

void TAngleCommand::Clear() {
    if (Busy) return;
    ClearFields();
    Data.fill(0);
}

namespace {

std::span<const std::uint8_t> Bytes(std::string_view text) {
    return {reinterpret_cast<const std::uint8_t*>(text.data()), text.size()};
}

}  // namespace

std::int32_t TAngleCommand::Execute(std::int32_t Timeout) {
    const std::string frame = BuildFrame();
    return Transact(Bytes(frame), frame, Timeout, TPacket::Plain);
}

std::int32_t TAngleCommand::ExecuteBlock(std::int32_t Count, std::int32_t Timeout) {
    if (Count < 0 || static_cast<std::size_t>(Count) > Capacity) return RefuseToSend(true);
    const std::string frame = BuildFrame();
    const std::vector<std::uint8_t> packet =
        BuildAngleBlock(Frame(), std::span<const std::uint8_t>(Data.data(), static_cast<std::size_t>(Count)));
    return Transact(packet, frame, Timeout, TPacket::Block);
}

std::int32_t TAngleCommand::RefuseToSend(bool StartLine) {
    SetAbort(false);
    if (StartLine) LogStart(BuildFrame());
    LogNack();
    return -1;
}

std::int32_t TAngleCommand::Transact(std::span<const std::uint8_t> Packet, std::string_view FrameText,
                                     std::int32_t Timeout, TPacket Kind) {
    const bool framed = Kind != TPacket::Data;
    const bool blockReply = Kind != TPacket::Plain;
    const auto whyNot = [&](const std::string& text) {
        return framed ? NotItsAnswer(AngleReply::Parse(text)) : std::string{};
    };
    return RunTransaction<AngleReplyRecogniser>(Packet, FrameText, Timeout, framed, {}, whyNot,
                                                 [&](const std::string& text, std::string&) {
        ParseReply(text);
        return blockReply && NotAccepted() ? TVerdict::Refused : TVerdict::Accepted;
    });
}

// ---------------------------------------------------------------------------
// TCommandQ20.

std::int32_t TCommandQ20::ExecuteData(std::span<std::uint8_t> Buffer, std::int32_t Timeout) {
    if (Busy) return -1;
    SetAbort(false);
    Busy = true;
    // Busy is cleared on every way out, also when a log listener throws.
    struct TBusyGuard {
        bool& Flag;
        ~TBusyGuard() { Flag = false; }
    } guard{Busy};

    const std::string frame = BuildFrame();
    LogStart(frame);
    if (!LinkOpen()) {
        LogNack();
        return -1;
    }
    TAnswerFinder<AngleReplyRecogniser> finder(*this, SendRequest(Bytes(frame)));
    const auto whyNot = [this](const std::string& text) { return NotItsAnswer(AngleReply::Parse(text)); };

    const auto capacity = static_cast<std::int64_t>(Buffer.size());
    bool inData = false;
    std::int64_t count = 0;
    std::int64_t index = 0;
    const auto feed = [&](std::uint8_t b, std::uint64_t place) {
        if (!inData) {
            if (!finder.Feed(b, place, whyNot)) return false;
            ParseReply(finder.Collected());
            count = std::min<std::int64_t>(std::int64_t{Param2} + 256 * std::int64_t{Param3} - 1, capacity);
            index = 0;
            inData = true;
            return false;
        }
        // At least one byte is taken after the reply; none is stored past
        // the buffer.
        if (index < capacity) Buffer[static_cast<std::size_t>(index)] = b;
        ++index;
        return index >= count;
    };
    const TWaitResult result = WaitForReply(Timeout, {}, feed);
    if (result != TWaitResult::Reply) return EndWithoutReply(result, finder.Collected());
    LogReply(finder.Collected(), StatusAck);
    return static_cast<std::int32_t>(count);
}

// ---------------------------------------------------------------------------
// TDeviceUpdate.

TDeviceUpdate* DeviceUpdate = nullptr;
TVCard* VCard = nullptr;

namespace {

// Progress texts, indexed by part kind.
constexpr std::array<const char*, kPartKindCount> ProgressFormats = {
    "MCU:%d Version:%d.%d Upgrading.......",     "FPGA:%d Version:%d.%d Upgrading.......",
    "Video:%d Version:%d.%d Upgrading.......",   "Font:%d Version:%d.%d Upgrading.......",
    "Picture:%d Version:%d.%d Upgrading.......", "OSD:%d Version:%d.%d Upgrading.......",
    "Edid:%d Version:%d.%d Upgrading.......",
};

// Block size of a BlockSizeCode: 0 refuses, 1..5 give 128..2048, 6 and
// above 4096.
std::int32_t BlockSizeOfCode(std::uint8_t code) {
    if (code == 0) return 0;
    return 128 << (std::min<int>(code, 6) - 1);
}

std::string FormatText(const char* format, auto... args) {
    char text[160];
    std::snprintf(text, sizeof text, format, args...);
    return text;
}

std::filesystem::path SplitFileName(const std::string& packedFile, std::int64_t number) {
    return std::filesystem::path(packedFile).parent_path() / (std::to_string(number) + "dat.bin");
}

}  // namespace

std::string PartProgressText(std::int32_t Kind, std::int32_t Counter, std::int32_t Major, std::int32_t Minor) {
    if (Kind < 0 || Kind >= kPartKindCount) return {};
    return FormatText(ProgressFormats[static_cast<std::size_t>(Kind)], Counter, Major, Minor);
}

std::string FailFileText(std::int32_t Part) { return FormatText("Fail File %d", Part); }

std::string OutOfStepText(std::int32_t Part) {
    return FormatText("Part %d: the replies were out of step; the part is not confirmed", Part);
}

std::string UnknownKindText(std::int32_t Part, const TKindId& Id) {
    std::string id;
    for (std::uint8_t b : Id) id += HexPair(b);
    return FormatText("Part %d: kind id %s is not a known kind; the part is not written", Part, id.c_str());
}

TDeviceUpdate::TDeviceUpdate() = default;

TDeviceUpdate::~TDeviceUpdate() = default;

const char* TDeviceUpdate::OpName(std::int32_t Op) {
    switch (Op) {
    case OpGetBoot: return "GetBoot";
    case OpSetMcu: return "SetMcu";
    case OpReadBlockCount: return "ReadBlockCount";
    case OpWriteBlock: return "WriteBlock";
    default: return nullptr;
    }
}

void TDeviceUpdate::CmdName(std::string& Name) {
    if (const char* name = OpName(OpId)) Name = name;
}

void TDeviceUpdate::Cancel() {
    Stopped = true;
    ColonCommand.SetAbort(true);
    AngleCommand.SetAbort(true);
}

std::int32_t TDeviceUpdate::KindOf(const TKindId& Id) { return TUpgradeFile::KindOf(Id); }

std::int32_t TDeviceUpdate::SameId(const TKindId& A, const TKindId& B) { return TUpgradeFile::SameId(A, B); }

void TDeviceUpdate::LogLine(const std::string& Line) {
    if (CommApplication != nullptr) CommApplication->Log(this, Line);
}

void TDeviceUpdate::Update() {
    if (CommApplication != nullptr) CommApplication->DoUpdate(this);
}

std::int32_t TDeviceUpdate::LoadFromFile(const std::string& FileName) {
    PartCount = 0;
    // Checked for the largest block size; the size a device asks for is
    // checked again per part.
    if (FFile.LoadFromFile(FileName, TUpgradeFile::DefaultBlockSize) != 0) {
        LogLine(FFile.ErrorText());
        return -1;
    }
    std::copy_n(FFile.Parts.begin(), FFile.Count, Parts.begin());
    PartCount = FFile.Count;
    return 0;
}

template <class TCmd>
TDeviceUpdate::TStep TDeviceUpdate::Ask(TCmd& Cmd, std::int32_t Op, std::uint8_t Sub, std::uint8_t P1) {
    return TryUntilDone(Tries, Stopped, [&] {
        OpId = Op;
        Cmd.Clear();
        SetCommandFields(Cmd, UpgradeCommand, Sub, P1);
        return Cmd.Execute(ProbeTimeout);
    });
}

template <class TCmd>
std::int32_t TDeviceUpdate::Upgrade(TCmd& Cmd, const std::string& FileName) {
    Stopped = false;
    std::error_code error;
    if (!std::filesystem::exists(FileName, error)) return -1;
    // The whole file is checked before the first byte goes out.
    if (LoadFromFile(FileName) != 0) return -1;
    PartIndex = 0;
    BlockNo = 0;
    Update();

    if (Ask(Cmd, OpGetBoot, SubGetBoot, 0) != TStep::Done) {
        FFile.Close();
        return -1;
    }

    std::vector<std::string> failures;
    std::array<std::int32_t, kPartKindCount> kindCounters{};
    std::int32_t result = -1;
    const auto finish = [&] {
        FFile.Close();
        for (const std::string& line : failures) LogLine(line);
        if (!failures.empty() || Stopped) result = -1;
        return result;
    };

    for (std::int32_t i = 1; i <= PartCount; ++i) {
        PartIndex = i - 1;
        const TUpdatePart& part = Parts[static_cast<std::size_t>(i - 1)];
        const std::int32_t kind = KindOf(part.KindId);
        if (kind < 0) {
            LogLine(UnknownKindText(i, part.KindId));
            continue;
        }
        const auto k = static_cast<std::uint8_t>(kind);
        const auto deviceId = static_cast<std::uint8_t>(part.DeviceId);

        ++kindCounters[k];
        ProgressText = PartProgressText(kind, kindCounters[k], part.VersionMajor, part.VersionMinor);
        if (OnProgressText) OnProgressText(ProgressText);

        // A part's evidence of replies out of step counts from its own first
        // request on; what came before belongs to the requests before it.
        Cmd.OutOfStep = false;
        if (Ask(Cmd, OpReadBlockCount, static_cast<std::uint8_t>(SubReadBlockCount + 2 * k), deviceId) !=
            TStep::Done) {
            return finish();
        }
        const std::int32_t blockSize = BlockSizeOfCode(Cmd.Param2);
        if (blockSize == 0) return finish();

        if (kind == static_cast<std::int32_t>(TPartKind::MCU)) {
            if (Ask(Cmd, OpSetMcu, SubSetMcu, deviceId) != TStep::Done) return finish();
            if (CommApplication != nullptr) {
                CommApplication->Delay(McuSwitchDelay);
            } else {
                platform::SleepMs(McuSwitchDelay);
            }
            if (Stopped) return finish();
        }

        const std::int64_t blocks = TUpgradeFile::BlockCount(part.Size, blockSize);
        if (blocks > TUpgradeFile::MaxBlocksPerPart) {
            // Block numbers travel in two bytes; more blocks would overwrite
            // the first ones in the device.
            LogLine(FormatText("Part %d: needs %lld blocks of %d bytes, more than %lld", i,
                               static_cast<long long>(blocks), blockSize,
                               static_cast<long long>(TUpgradeFile::MaxBlocksPerPart)));
            failures.push_back(FailFileText(i));
            continue;
        }
        BlockCount = static_cast<std::int32_t>(blocks);
        const auto writeSub = static_cast<std::uint8_t>(SubWriteBlock + 2 * k);
        bool written = true;
        for (std::int64_t b = 0; b < blocks; ++b) {
            BlockNo = static_cast<std::int32_t>(b + 1);
            Cmd.Clear();
            if (FFile.ReadBlock(i, b, blockSize, Cmd.Data.data()) < 0) {
                LogLine(FFile.ErrorText());
                written = false;
                break;
            }
            const std::int32_t timeout = (b == 0 || b == blocks - 1) ? EndBlockTimeout : InnerBlockTimeout;
            const TStep step = WriteBlock(*this, Cmd, UpgradeCommand, writeSub, deviceId, b, blockSize, timeout);
            if (step == TStep::Stopped) return finish();
            if (step == TStep::Failed) {
                written = false;
                break;
            }
            Update();
        }
        if (written) {
            // Replies carry no block number over colon frames: an answer
            // that was another request's can stand in for a block that was
            // lost. Whatever shows the replies out of step, up to a short
            // quiet wait after the last answer, leaves the part unconfirmed.
            Cmd.WatchForStrays(QuietAfterPartMs);
            if (Stopped) return finish();
            if (Cmd.OutOfStep) {
                LogLine(OutOfStepText(i));
                written = false;
            }
        }
        if (!written) failures.push_back(FailFileText(i));
        Update();
    }
    result = 0;
    return finish();
}

std::int32_t TDeviceUpdate::UpgradeColon(const std::string& FileName) { return Upgrade(ColonCommand, FileName); }

std::int32_t TDeviceUpdate::UpgradeAngle(const std::string& FileName) { return Upgrade(AngleCommand, FileName); }

std::int32_t TDeviceUpdate::SplitFile(const std::string& FileName) {
    TUpgradeFile file;
    if (file.LoadFromFile(FileName, TUpgradeFile::DefaultBlockSize) != 0) {
        LogLine(file.ErrorText());
        return -1;
    }
    std::vector<std::uint8_t> piece(MaxBlockCount);
    for (int n = 1; n <= file.Count; ++n) {
        const std::string name = SplitFileName(FileName, n).string();
        const std::int64_t size = file.Parts[static_cast<std::size_t>(n - 1)].Size;
        // Replaced whole or not at all, so a full disk never leaves a stub
        // that looks like a part.
        const platform::text::Message why = platform::file::WriteWhole(name, [&](std::FILE* out) {
            for (std::int64_t offset = 0; offset < size;) {
                const std::int64_t got =
                    file.ReadPart(n, offset, piece.data(), static_cast<std::int64_t>(piece.size()));
                if (got <= 0) {
                    return file.Reason().Empty() ? platform::text::MakeMessage(upgradefile::PartUnreadable, {std::to_string(n)})
                                                 : file.Reason();
                }
                if (std::fwrite(piece.data(), 1, static_cast<std::size_t>(got), out) != static_cast<std::size_t>(got)) {
                    return platform::text::SystemMessage(platform::file::WriteFailed, {name}, errno);
                }
                offset += got;
            }
            return platform::text::Message{};
        });
        if (!why.Empty()) {
            LogLine("Cannot write the part file: " + why.English());
            return -1;
        }
    }
    return 0;
}

void TDeviceUpdate::DeleteSplitFiles(const std::string& FileName) {
    for (std::int32_t n = 0; n <= LastSplitNumber; ++n) {
        std::error_code error;
        std::filesystem::remove(SplitFileName(FileName, n), error);
    }
}

// ---------------------------------------------------------------------------
// TVCard.

void TVCard::CmdName(std::string& Name) {
    switch (OpId) {
    case OpReadDeviceSN: Name = "ReadDeviceSN"; break;
    case OpWriteDeviceSN: Name = "WriteDeviceSN"; break;
    default: break;
    }
}
