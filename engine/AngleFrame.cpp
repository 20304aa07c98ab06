/*
 * Builds and reads the angle protocol's texts, using the hexadecimal and sum helpers shared with
 * the colon protocol. A command text is seven fields plus their byte sum, as lower-case pairs
 * between "<T" and ">". A reply is up to ten pairs after "<F". AngleReplyRecogniser picks replies
 * out of a byte stream. AngleCommandFields holds the caller's fields and a 0..5 counter:
 * BuildFrame advances the counter and stamps the frame with it, and NotItsAnswer later compares a
 * reply's echoed byte 1 with that stamp.
 */
#include "engine/AngleFrame.h"

std::array<std::uint8_t, 8> AngleFrame::Bytes() const {
    // Byte 7 is the wrapping 8-bit sum of the seven fields. Address 01, Sequence 02 and Command
    // 03, the rest 0, give 06 and the text "<T0102030000000006>".
    return SummedFrame({Address, Sequence, Command, SubCommand, Param1, Param2, Param3});
}

std::uint8_t AngleFrame::FrameSum() const { return Bytes()[7]; }

std::string AngleFrame::Text() const { return FrameText(Prefix, Bytes(), std::string_view(&End, 1)); }

std::int32_t AngleFrame::NextSequence(std::int32_t sequence) {
    // Written so that no value, however odd, overflows.
    if (sequence < 0 || sequence >= LastSequence) return 0;
    return sequence + 1;
}

std::optional<AngleFrameReading> ReadAngleFrame(std::string_view text) {
    // The length must be exactly 19, so a text followed by a line end is rejected.
    if (text.size() != AngleFrame::Length) return std::nullopt;
    if (text.substr(0, AngleFrame::Prefix.size()) != AngleFrame::Prefix) return std::nullopt;
    if (text.back() != AngleFrame::End) return std::nullopt;
    const std::string_view digits = text.substr(AngleFrame::Prefix.size(), AngleFrame::HexDigits);
    const auto bytes = ReadFrameBytes(digits);
    if (!bytes) return std::nullopt;
    const FrameBytes& b = *bytes;
    AngleFrame frame;
    frame.Address = b[0];
    frame.Sequence = b[1];
    frame.Command = b[2];
    frame.SubCommand = b[3];
    frame.Param1 = b[4];
    frame.Param2 = b[5];
    frame.Param3 = b[6];
    // Upper-case digits decode here; their case is only passed on as a flag.
    return FinishReading(frame, b, HexLowerCase(digits));
}

AngleReply AngleReply::Parse(std::string_view text) {
    AngleReply reply;
    // A text no longer than the prefix yields zero pairs. The prefix is skipped, not checked.
    const std::string_view rest = text.size() > Prefix.size() ? text.substr(Prefix.size()) : std::string_view{};
    reply.Pairs = ReadHexPairs(rest, reply.Bytes);
    return reply;
}

std::string AngleReply::Text() const { return FrameText(Prefix, Bytes, std::string_view(&End, 1)); }

bool AngleReplyRecogniser::Feed(std::uint8_t byte) {
    const char c = static_cast<char>(byte);
    switch (state_) {
    case 0:
        if (c == '<') {
            collected_ = "<";
            state_ = 1;
        }
        return false;
    case 1:
        if (c == 'F') {
            collected_ += c;
            state_ = 2;
        } else {
            state_ = 0;
        }
        return false;
    default:
        // The collected text keeps the closing '>', so Collected() holds the whole reply, ready
        // for AngleReply::Parse.
        collected_ += c;
        if (c == AngleReply::End) {
            state_ = 0;
            return true;
        }
        // Giving up leaves the text in place; the next '<' replaces it.
        if (collected_.size() >= MaxCollected) state_ = 0;
        return false;
    }
}

void AngleReplyRecogniser::Reset() {
    state_ = 0;
    collected_.clear();
}

std::vector<std::uint8_t> BuildAngleBlock(const AngleFrame& frame, std::span<const std::uint8_t> block) {
    return BuildFramedBlock(frame.Text(), block);
}

std::int32_t AngleCommandFields::NextSequence() {
    Sequence = AngleFrame::NextSequence(Sequence);
    return Sequence;
}

AngleFrame AngleCommandFields::Frame() const { return FrameOfFields<AngleFrame>(*this); }

std::string AngleCommandFields::BuildFrame() {
    // The counter wraps after 5 and is narrowed to a byte: Sequence 5 gives frame number 0.
    FrameSequence = static_cast<std::uint8_t>(NextSequence());
    return Frame().Text();
}

void AngleCommandFields::ParseReply(std::string_view Text) {
    const AngleReply reply = AngleReply::Parse(Text);
    // FrameSequence now takes the reply's byte 1. NotItsAnswer must therefore run before
    // ParseReply, or it compares the reply with itself.
    FrameSequence = reply.Sequence();
    SubCommand = reply.SubCommand();
    Param1 = reply.Param1();
    Param2 = reply.Param2();
    Param3 = reply.Param3();
}

std::string AngleCommandFields::NotItsAnswer(const AngleReply& reply) const {
    // Byte 2 is the device's own: devices leave it at 0 as well as echo the
    // command, and inside one flow every frame has the same command anyway.
    if (reply.Pairs < 2) return "Not the answer: too short to name its request";
    if (reply.Sequence() == FrameSequence) return {};
    return "Not the answer: sequence " + std::to_string(reply.Sequence()) + ", the request has sequence " +
           std::to_string(FrameSequence);
}

void AngleCommandFields::ClearFields() {
    Address = 0;
    Command = SubCommand = Param1 = Param2 = Param3 = 0;
}
