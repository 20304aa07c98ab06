#pragma once
// The colon protocol's wire formats, written once: the command line, its
// reply line, the block packet (command line plus a data block) and the data
// packet (a data block alone). The transactions of both command units and the
// simulated device all build and read the bytes through here.

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

// Eight-bit sum of `bytes`, the check byte of every block and data packet.
std::uint8_t DataSum(std::span<const std::uint8_t> bytes);

// Both command framings carry eight frame bytes: seven fields and their sum.
using FrameBytes = std::array<std::uint8_t, 8>;
// `fields` followed by their DataSum.
FrameBytes SummedFrame(const std::array<std::uint8_t, 7>& fields);
// `prefix`, every byte as a lower-case hexadecimal pair, `end`.
std::string FrameText(std::string_view prefix, std::span<const std::uint8_t> bytes, std::string_view end);

// What a reader finds in a command text of either framing.
template <class TFrame>
struct FrameReading {
    TFrame Frame;
    std::uint8_t FrameSum = 0;  // as received
    bool SumCorrect = false;    // FrameSum equals the sum of bytes 0..6
    bool LowerCase = true;      // every hexadecimal letter was lower case
};

// The eight frame bytes of `digits` (16 hexadecimal digits of either case);
// nothing when they are not all hexadecimal.
std::optional<FrameBytes> ReadFrameBytes(std::string_view digits);

// Completes a reading whose Frame the caller filled from `bytes`.
template <class TFrame>
FrameReading<TFrame> FinishReading(TFrame frame, const FrameBytes& bytes, bool lowerCase) {
    FrameReading<TFrame> reading;
    reading.SumCorrect = frame.FrameSum() == bytes[7];
    reading.Frame = frame;
    reading.FrameSum = bytes[7];
    reading.LowerCase = lowerCase;
    return reading;
}

// The frame of a command's fields, for either framing: Address (an angle
// frame keeps its low byte), Command, SubCommand and Param1..Param3, and an
// angle frame's sequence number from FrameSequence.
template <class TFrame, class TFields>
TFrame FrameOfFields(const TFields& fields) {
    TFrame frame;
    frame.Address = static_cast<decltype(frame.Address)>(fields.Address);
    if constexpr (requires(TFrame f) { f.Sequence; }) frame.Sequence = fields.FrameSequence;
    frame.Command = fields.Command;
    frame.SubCommand = fields.SubCommand;
    frame.Param1 = fields.Param1;
    frame.Param2 = fields.Param2;
    frame.Param3 = fields.Param3;
    return frame;
}

// One command line: ":TOVC0200", eight frame bytes as lower-case hexadecimal
// pairs, CR LF.
struct ColonFrame {
    static constexpr std::string_view Prefix = ":TOVC0200";
    // Characters of a whole line, CR LF included.
    static constexpr std::size_t Length = 27;
    static constexpr std::size_t HexDigits = 16;
    // The two fast-sync commands that use the long line.
    static constexpr std::uint8_t LongCommandMany = 0xF1;
    static constexpr std::uint8_t LongCommandFew = 0xF2;

    std::uint16_t Address = 0;
    std::uint8_t Command = 0;
    std::uint8_t SubCommand = 0;
    std::uint8_t Param1 = 0;
    std::uint8_t Param2 = 0;  // low byte of a 16-bit value
    std::uint8_t Param3 = 0;  // high byte of a 16-bit value

    // Frame bytes 0..7, byte 7 being FrameSum.
    std::array<std::uint8_t, 8> Bytes() const;
    std::uint8_t FrameSum() const;
    // The whole line, CR LF included.
    std::string Text() const;

    // Number of 16-bit fields that the long line of `command` carries: 45 for
    // 0xF1, 7 for 0xF2, 0 for every command that has no long line.
    static std::size_t LongFieldCount(std::uint8_t command);
    // The long line: the first 23 characters as in Text(), the channel where
    // FrameSum stands, then each value as four hexadecimal digits, low byte
    // first, then CR LF. Empty when Command has no long line or `values`
    // does not hold exactly LongFieldCount(Command) values.
    std::optional<std::string> LongText(std::uint8_t channel,
                                        std::span<const std::uint16_t> values) const;

    bool operator==(const ColonFrame&) const = default;
};

// What a reader finds in a command line.
using ColonFrameReading = FrameReading<ColonFrame>;

// Reads the line `text` (CR LF optional). Nothing when it does not begin with
// the prefix or the 16 characters after it are not all hexadecimal digits;
// letters of either case are read.
std::optional<ColonFrameReading> ReadColonFrame(std::string_view text);

// The reply line: ":FRVC", hexadecimal pairs (Status, Data1..Data4), CR LF.
struct ColonReply {
    static constexpr std::string_view Prefix = ":FRVC";
    static constexpr std::uint8_t Acknowledge = 0x06;
    static constexpr std::uint8_t Refuse = 0x15;
    // Pairs a reader decodes at most; pairs after Data4 are read and ignored.
    static constexpr std::size_t MaxPairs = 8;

    std::uint8_t Status = 0;
    std::uint8_t Data1 = 0;
    std::uint8_t Data2 = 0;
    std::uint8_t Data3 = 0;
    std::uint8_t Data4 = 0;
    // Pairs the reader decoded (0..8); a missing byte reads as 0.
    std::size_t Pairs = 0;

    // Decodes `text`, which begins with ":FRVC": at most eight pairs, either
    // case, stopping at the first pair that is not two hexadecimal digits.
    // A text without the prefix decodes to nothing (all zero, Pairs 0).
    static ColonReply Parse(std::string_view text);
    // The line the device writes: Status and the first `dataPairs` (0..4)
    // data bytes, lower-case digits, CR LF.
    std::string Text(std::size_t dataPairs = 4) const;
    bool IsRefusal() const { return Pairs >= 1 && Status == Refuse; }
    // Only Status 0x06 says that the device took the request; a reply
    // without a Status pair says nothing.
    bool IsAcknowledge() const { return Pairs >= 1 && Status == Acknowledge; }
};

// Finds a reply line in the bytes of a link, one byte at a time: waits for
// ":", gives a wrong prefix up only when its sixth character arrives, and
// completes the reply at CR LF.
class ColonReplyRecogniser {
public:
    // Longest text kept while waiting for CR LF. A reply is 17 characters; a
    // peer that never ends its line must not make the text grow without end.
    static constexpr std::size_t MaxCollected = 256;

    // Takes one byte; true when it completed a reply (Collected() is then the
    // reply, CR LF included).
    bool Feed(std::uint8_t byte);
    // The text collected so far (kept when a match is given up).
    const std::string& Collected() const { return collected_; }
    void Reset();

private:
    int state_ = 0;
    std::string collected_;
};

// Largest block that a block packet or data packet carries.
inline constexpr std::size_t MaxBlockCount = 4096;

// The command line of `frame`, the bytes of `block` and their DataSum, in one
// buffer. Empty when `block` is longer than MaxBlockCount.
std::vector<std::uint8_t> BuildBlockPacket(const ColonFrame& frame,
                                           std::span<const std::uint8_t> block);
// The bytes of `block` and their DataSum. Empty when `block` is longer than
// MaxBlockCount.
std::vector<std::uint8_t> BuildDataPacket(std::span<const std::uint8_t> block);
// The characters of `head`, the bytes of `block` and their DataSum, in one
// buffer: the shape of every block and data packet of both protocols. Empty
// when `block` is longer than MaxBlockCount.
std::vector<std::uint8_t> BuildFramedBlock(std::string_view head, std::span<const std::uint8_t> block);

// Two lower-case hexadecimal digits of `value`.
std::string HexPair(std::uint8_t value);
// The byte that the first two characters of `text` spell (high digit first,
// either case); nothing when they are not two hexadecimal digits.
std::optional<std::uint8_t> ReadHexPair(std::string_view text);
// Decodes pairs from the start of `text` into `out`, at most out.size() of
// them, stopping at the first pair that is not two hexadecimal digits.
// Returns how many it decoded.
std::size_t ReadHexPairs(std::string_view text, std::span<std::uint8_t> out);
// True when no hexadecimal letter in `text` is upper case.
bool HexLowerCase(std::string_view text);
