/*
 * Runs the angle transactions over the command base. Execute sends the frame alone and
 * ExecuteBlock sends the frame followed by a data block. Both go through Transact, which uses the
 * packet kind to choose the start line and the reply check. TCommandQ20::ExecuteData drives the
 * wait itself: it first finds the reply with a TAnswerFinder, then reads the data bytes that
 * follow from the same byte stream, with Busy set throughout.
 */
#include "engine/uAngleCommand.h"

#include <algorithm>
#include <string>
#include <vector>

// ---------------------------------------------------------------------------
// TAngleCommand.

void TAngleCommand::Clear() {
    if (Busy) return;
    ClearFields();
    Data.fill(0);
}

namespace {

// Views the characters of the string as bytes without copying them, so the span must not outlive
// the text.
std::span<const std::uint8_t> Bytes(std::string_view text) {
    return {reinterpret_cast<const std::uint8_t*>(text.data()), text.size()};
}

}  // namespace

std::int32_t TAngleCommand::Execute(std::int32_t Timeout) {
    const std::string frame = BuildFrame();
    return Transact(Bytes(frame), frame, Timeout, TPacket::Plain);
}

std::int32_t TAngleCommand::ExecuteBlock(std::int32_t Count, std::int32_t Timeout) {
    // Count is checked before it is used as a length into Data. A rejected count logs the start
    // line and NACK, sends nothing and returns -1.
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
    // A data packet carries no frame, so it has no start line and any complete reply is taken. A
    // framed packet's reply must pass NotItsAnswer on its parsed form.
    const bool framed = Kind != TPacket::Data;
    const bool blockReply = Kind != TPacket::Plain;
    const auto whyNot = [&](const std::string& text) {
        return framed ? NotItsAnswer(AngleReply::Parse(text)) : std::string{};
    };
    return RunTransaction<AngleReplyRecogniser>(Packet, FrameText, Timeout, framed, {}, whyNot,
                                                 [&](const std::string& text, std::string&) {
        ParseReply(text);
        // Only block and data replies can be refused here; a plain reply is accepted whatever it
        // carries.
        return blockReply && NotAccepted() ? TVerdict::Refused : TVerdict::Accepted;
    });
}

// ---------------------------------------------------------------------------
// TCommandQ20.

std::int32_t TCommandQ20::ExecuteData(std::span<std::uint8_t> Buffer, std::int32_t Timeout) {
    // The check comes before SetAbort and logging, so a second call leaves the running
    // transaction's abort flag and the log untouched.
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
        NoteExchangeEnd(TExchangeEnd::LineLost);
        return -1;
    }
    SendRequest(Bytes(frame));
    TAnswerFinder<AngleReplyRecogniser> finder(*this);
    const auto whyNot = [this](const std::string& text) { return NotItsAnswer(AngleReply::Parse(text)); };

    const auto capacity = static_cast<std::int64_t>(Buffer.size());
    bool inData = false;
    std::int64_t count = 0;
    std::int64_t index = 0;
    // The feed works in two phases. First the bytes go to the finder until a matching reply is
    // complete; then each byte is data until count is reached. It returns true only when the whole
    // answer is in.
    const auto feed = [&](std::uint8_t b, std::uint64_t place) {
        if (!inData) {
            if (!finder.Feed(b, place, whyNot)) return false;
            ParseReply(finder.Collected());
            // count is L - 1, capped at the buffer size. Param2 0x05 and Param3 0x01 give L = 261,
            // so count is 260, or 100 with a 100-byte buffer. L = 0 gives -1: the first data byte
            // ends the wait and -1 is returned.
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
    // Time-out, abort or a lost line goes to EndWithoutReply, which receives whatever reply text
    // the finder has collected.
    if (result != TWaitResult::Reply) return EndWithoutReply(result, finder.Collected());
    LogReply(finder.Collected(), StatusAck);
    NoteExchangeEnd(TExchangeEnd::Answered);
    // The wait ended only once index reached count, so count equals the data bytes taken (or -1
    // when L is 0).
    return static_cast<std::int32_t>(count);
}
