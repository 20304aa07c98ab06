/*
 * Supplies the hexadecimal, sum and framing helpers that both protocols share, and the colon
 * protocol's own texts. A colon command is a prefix, then seven fields as lower-case pairs: a
 * 16-bit address low byte first, the command, the sub-command and three parameters. Their 8-bit
 * sum and CR LF follow. The two long command codes instead append a channel byte and a fixed count
 * of 16-bit values. ColonReply reads and writes status-plus-data replies. ColonReplyRecogniser
 * finds them in a byte stream by prefix and line end. BuildFramedBlock appends a data block and
 * its sum to any head text.
 */
#include "engine/ColonFrame.h"

#include "link/uConversion.h"

namespace {

// The writer always uses lower case. Readers take either case through HexDigitValue, which signals
// a non-digit with a negative value.
constexpr char HexDigitsLower[] = "0123456789abcdef";

constexpr std::string_view LineEnd = "\r\n";

}  // namespace

std::uint8_t DataSum(std::span<const std::uint8_t> bytes) {
    std::uint8_t sum = 0;
    // The sum wraps modulo 256: 0xFF plus 0x02 gives 0x01.
    for (std::uint8_t b : bytes) sum = static_cast<std::uint8_t>(sum + b);
    return sum;
}

std::string HexPair(std::uint8_t value) {
    // High nibble first: 0xA7 gives "a7".
    return std::string{HexDigitsLower[value >> 4], HexDigitsLower[value & 0x0F]};
}

std::optional<std::uint8_t> ReadHexPair(std::string_view text) {
    // Only the first two characters are looked at; extra text is ignored.
    if (text.size() < 2) return std::nullopt;
    const int high = HexDigitValue(text[0]);
    const int low = HexDigitValue(text[1]);
    if (high < 0 || low < 0) return std::nullopt;
    return static_cast<std::uint8_t>(high * 16 + low);
}

std::size_t ReadHexPairs(std::string_view text, std::span<std::uint8_t> out) {
    std::size_t count = 0;
    while (count < out.size()) {
        const auto b = ReadHexPair(text);
        if (!b) break;
        out[count++] = *b;
        // Each byte uses up two characters. The count stops at out's size, so any further pairs
        // are left unread.
        text.remove_prefix(2);
    }
    return count;
}

FrameBytes SummedFrame(const std::array<std::uint8_t, 7>& fields) {
    FrameBytes bytes{};
    for (std::size_t i = 0; i < fields.size(); ++i) bytes[i] = fields[i];
    // The sum covers the seven fields only.
    bytes[7] = DataSum(fields);
    return bytes;
}

std::string FrameText(std::string_view prefix, std::span<const std::uint8_t> bytes, std::string_view end) {
    std::string text(prefix);
    for (std::uint8_t b : bytes) text += HexPair(b);
    text += end;
    return text;
}

std::optional<FrameBytes> ReadFrameBytes(std::string_view digits) {
    FrameBytes bytes{};
    // All eight pairs must decode, so fewer than 16 digits or any non-hex character gives nothing.
    if (ReadHexPairs(digits, bytes) != bytes.size()) return std::nullopt;
    return bytes;
}

// Only A-F are checked, since they are the hexadecimal digits that have a case.
bool HexLowerCase(std::string_view text) {
    for (char c : text) {
        if (c >= 'A' && c <= 'F') return false;
    }
    return true;
}

std::array<std::uint8_t, 8> ColonFrame::Bytes() const {
    // Address 0x1234 goes out as bytes 34 12.
    return SummedFrame({static_cast<std::uint8_t>(Address & 0xFF), static_cast<std::uint8_t>(Address >> 8),
                        Command, SubCommand, Param1, Param2, Param3});
}

std::uint8_t ColonFrame::FrameSum() const { return Bytes()[7]; }

std::string ColonFrame::Text() const { return FrameText(Prefix, Bytes(), LineEnd); }

std::size_t ColonFrame::LongFieldCount(std::uint8_t command) {
    switch (command) {
    case LongCommandMany: return 45;
    case LongCommandFew: return 7;
    default: return 0;
    }
}

std::optional<std::string> ColonFrame::LongText(std::uint8_t channel,
                                                std::span<const std::uint16_t> values) const {
    const std::size_t count = LongFieldCount(Command);
    // The value count must match the command exactly. Any other command has a count of 0 and gives
    // nothing.
    if (count == 0 || values.size() != count) return std::nullopt;
    std::string text(Prefix);
    const auto bytes = Bytes();
    // Only the seven fields are written. The channel byte takes the place of the sum byte, so a
    // long text carries no frame sum.
    for (std::size_t i = 0; i < 7; ++i) text += HexPair(bytes[i]);
    text += HexPair(channel);
    for (std::uint16_t v : values) {
        text += HexPair(static_cast<std::uint8_t>(v & 0xFF));
        // Each value goes low byte first: 0x0102 becomes "0201".
        text += HexPair(static_cast<std::uint8_t>(v >> 8));
    }
    text += LineEnd;
    return text;
}

std::optional<ColonFrameReading> ReadColonFrame(std::string_view text) {
    // Only a minimum length is checked, so anything after the 16 digits, such as a line end or
    // long-text data, is ignored.
    if (text.size() < ColonFrame::Prefix.size() + ColonFrame::HexDigits) return std::nullopt;
    if (text.substr(0, ColonFrame::Prefix.size()) != ColonFrame::Prefix) return std::nullopt;
    const std::string_view digits = text.substr(ColonFrame::Prefix.size(), ColonFrame::HexDigits);
    const auto bytes = ReadFrameBytes(digits);
    if (!bytes) return std::nullopt;
    const FrameBytes& b = *bytes;
    ColonFrame frame;
    frame.Address = static_cast<std::uint16_t>(b[0] | (b[1] << 8));
    frame.Command = b[2];
    frame.SubCommand = b[3];
    frame.Param1 = b[4];
    frame.Param2 = b[5];
    frame.Param3 = b[6];
    return FinishReading(frame, b, HexLowerCase(digits));
}

ColonReply ColonReply::Parse(std::string_view text) {
    ColonReply reply;
    // With the wrong prefix, the reply stays at its defaults with zero pairs.
    if (text.substr(0, Prefix.size()) != Prefix) return reply;
    std::array<std::uint8_t, MaxPairs> bytes{};
    reply.Pairs = ReadHexPairs(text.substr(Prefix.size()), bytes);
    // Missing pairs read as 0 from the zeroed array, and Pairs tells how many were received.
    reply.Status = bytes[0];
    reply.Data1 = bytes[1];
    reply.Data2 = bytes[2];
    reply.Data3 = bytes[3];
    reply.Data4 = bytes[4];
    return reply;
}

std::string ColonReply::Text(std::size_t dataPairs) const {
    const std::uint8_t data[4] = {Data1, Data2, Data3, Data4};
    std::string text(Prefix);
    text += HexPair(Status);
    // The status pair is always written. dataPairs above 4 is capped at 4.
    for (std::size_t i = 0; i < dataPairs && i < 4; ++i) text += HexPair(data[i]);
    text += LineEnd;
    return text;
}

bool ColonReplyRecogniser::Feed(std::uint8_t byte) {
    const char c = static_cast<char>(byte);
    switch (state_) {
    case 0:
        if (c == ':') {
            collected_ = ":";
            state_ = 1;
        }
        return false;
    case 1:
        collected_ += c;
        // The growing text is compared with the whole prefix after each byte. The match is given
        // up once the text is longer than the prefix.
        if (collected_ == ColonReply::Prefix) {
            state_ = 2;
        } else if (collected_.size() > ColonReply::Prefix.size()) {
            state_ = 0;
        }
        return false;
    default:
        collected_ += c;
        // Only CR LF as the last two characters completes a reply. A lone CR or LF inside it does
        // not.
        if (collected_.size() >= 2 && collected_.ends_with(LineEnd)) {
            state_ = 0;
            return true;
        }
        if (collected_.size() >= MaxCollected) state_ = 0;
        return false;
    }
}

void ColonReplyRecogniser::Reset() {
    state_ = 0;
    collected_.clear();
}

std::vector<std::uint8_t> BuildFramedBlock(std::string_view head, std::span<const std::uint8_t> block) {
    // A block that is too long gives an empty vector, never a cut-off packet, so callers can test
    // for emptiness.
    if (block.size() > MaxBlockCount) return {};
    std::vector<std::uint8_t> packet;
    packet.reserve(head.size() + block.size() + 1);
    packet.insert(packet.end(), head.begin(), head.end());
    packet.insert(packet.end(), block.begin(), block.end());
    // The sum covers the block only, not the head text.
    packet.push_back(DataSum(block));
    return packet;
}

std::vector<std::uint8_t> BuildBlockPacket(const ColonFrame& frame,
                                           std::span<const std::uint8_t> block) {
    return BuildFramedBlock(frame.Text(), block);
}

std::vector<std::uint8_t> BuildDataPacket(std::span<const std::uint8_t> block) {
    // With an empty head, the packet is the block followed by its sum.
    return BuildFramedBlock({}, block);
}
