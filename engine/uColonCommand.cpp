/*
 * Implements the colon command for both data sizes. FrameOfFields turns the fields into a
 * ColonFrame line, and ParseReply copies the reply's four data bytes back into SubCommand..Param3.
 * Every transaction runs through RunTransaction with a ColonReplyRecogniser and judges the reply
 * by its Status. The explicit instantiations at the end pair with the header's extern templates,
 * so the member definitions are compiled only here.
 */
#include "engine/uColonCommand.h"

#include <vector>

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
    // ColonFrame has no Sequence member, so only Address (kept at 16 bits) and the five 8-bit
    // fields are copied.
    return FrameOfFields<ColonFrame>(*this);
}

template <std::size_t DataSize>
std::string TColonCommand<DataSize>::BuildFrame() const {
    return Frame().Text();
}

template <std::size_t DataSize>
void TColonCommand<DataSize>::ParseReply(std::string_view Text) {
    // Parse reads a missing pair as 0, so a reply carrying only a Status pair sets all four fields
    // to zero.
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
    // The plain transaction logs its start line but passes BlockReply false, so a reply of FF FF
    // FF is still accepted.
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
    // The frame is built only for the start line; without one it stays empty.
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
            // With no pairs the reason is "No status". Status 0x15 leaves why empty, so the plain
            // NACK is logged. Any other Status is named, for example "Status 0x07".
            if (reply.Pairs == 0) {
                why = "No status";
            } else if (!reply.IsRefusal()) {
                why = "Status 0x" + HexPair(reply.Status);
            }
            return TVerdict::Refused;
        }
        // This runs after ParseReply, so Param1..Param3 now hold Data2..Data4. A block reply with
        // Status 06 and data bytes 00 ff ff ff is therefore refused.
        const bool notAccepted = BlockReply && Param1 == 0xFF && Param2 == 0xFF && Param3 == 0xFF;
        return notAccepted ? TVerdict::Refused : TVerdict::Accepted;
    });
}

template class TColonCommand<4096>;
template class TColonCommand<1024>;

// ---------------------------------------------------------------------------
// TCommandQ40Ex.

std::int32_t TCommandQ40Ex::ExecuteBlock(std::int32_t Count, std::int32_t Timeout) {
    // The count is checked against the 4096-byte data area before BuildBlockPacket reads it. An
    // out-of-range count sends nothing and returns -1 after logging the start line and NACK.
    if (Count < 0 || static_cast<std::size_t>(Count) > Capacity) return RefuseToSend(true);
    const std::vector<std::uint8_t> packet = BuildBlockPacket(
        Frame(), std::span<const std::uint8_t>(Data.data(), static_cast<std::size_t>(Count)));
    return Transact(packet, Timeout, true, true, PlainWait());
}
