#pragma once
// The angle protocol's wire formats, written once: the command text in angle
// brackets, its reply, the angle block (command text plus a data block) and
// the fields of an angle command that map onto them. The angle transactions of both command units, the USB-HID controllers and
// the simulated device all build and read the bytes through here. Standard
// headers and the shared hexadecimal and sum helpers only; nothing to link
// beyond them.

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "engine/ColonFrame.h"

// One command text: "<T", eight frame bytes as lower-case hexadecimal pairs,
// ">". No line end.
struct AngleFrame {
    static constexpr std::string_view Prefix = "<T";
    static constexpr char End = '>';
    // Characters of a whole command text.
    static constexpr std::size_t Length = 19;
    static constexpr std::size_t HexDigits = 16;
    // Sequence numbers run 0..LastSequence.
    static constexpr std::int32_t LastSequence = 5;

    std::uint8_t Address = 0;   // only the low byte of a command's address travels
    std::uint8_t Sequence = 0;  // frame byte 1
    std::uint8_t Command = 0;
    std::uint8_t SubCommand = 0;
    std::uint8_t Param1 = 0;
    std::uint8_t Param2 = 0;  // low byte of a 16-bit value
    std::uint8_t Param3 = 0;  // high byte of a 16-bit value

    // Frame bytes 0..7, byte 7 being FrameSum.
    std::array<std::uint8_t, 8> Bytes() const;
    std::uint8_t FrameSum() const;
    // The whole command text.
    std::string Text() const;

    // The sequence number after `sequence`: one more, back to 0 when that
    // falls below 0 or goes above 5 (so 1, 2, 3, 4, 5, 0, 1, ...).
    static std::int32_t NextSequence(std::int32_t sequence);

    bool operator==(const AngleFrame&) const = default;
};

// What a reader finds in a command text.
using AngleFrameReading = FrameReading<AngleFrame>;

// Reads the command text `text` ("<T", 16 hexadecimal digits of either case,
// ">"). Nothing when it is not one.
std::optional<AngleFrameReading> ReadAngleFrame(std::string_view text);

// The reply text: "<F", up to ten bytes as hexadecimal pairs, ">". There is
// no status byte: every complete reply is an answer.
struct AngleReply {
    static constexpr std::string_view Prefix = "<F";
    static constexpr char End = '>';
    static constexpr std::size_t ByteCount = 10;
    // Characters of a reply with all ten bytes.
    static constexpr std::size_t Length = 23;

    // Reply bytes 0..9: 1 the sequence number of the frame answered (echoed
    // by the device), 3..6 the values read back into SubCommand, Param1,
    // Param2, Param3 (5 and 6 also the length of a data reply, low byte
    // first); 0, 2 and 7..9 are the device's own and carry nothing the
    // program reads.
    std::array<std::uint8_t, ByteCount> Bytes{};
    // Pairs the reader decoded (0..10); a missing byte reads as 0.
    std::size_t Pairs = 0;

    std::uint8_t Sequence() const { return Bytes[1]; }
    std::uint8_t SubCommand() const { return Bytes[3]; }
    std::uint8_t Param1() const { return Bytes[4]; }
    std::uint8_t Param2() const { return Bytes[5]; }
    std::uint8_t Param3() const { return Bytes[6]; }
    // Bytes 5 and 6 as one value, low byte first: the length L of a data
    // reply, after which L - 1 data bytes follow the reply.
    std::uint16_t DataLength() const { return static_cast<std::uint16_t>(Bytes[5] | (Bytes[6] << 8)); }
    // FF FF FF in bytes 4..6: a block that was not accepted.
    bool NotAccepted() const { return Bytes[4] == 0xFF && Bytes[5] == 0xFF && Bytes[6] == 0xFF; }

    // Drops the first two characters of `text` (the "<F"), then decodes at
    // most ten pairs of either case, stopping at the first pair that is not
    // two hexadecimal digits (the closing ">" ends it).
    static AngleReply Parse(std::string_view text);
    // The text a device writes: "<F", the ten bytes in lower-case digits, ">".
    std::string Text() const;
};

// Finds a reply in the bytes of a link, one byte at a time: waits for "<",
// needs "F" right after it (any other byte, another "<" too, is dropped and
// the wait for "<" begins again) and completes the reply at ">".
class AngleReplyRecogniser {
public:
    // Longest text kept while waiting for ">". A reply is 23 characters; a
    // peer that never closes its reply must not make the text grow without
    // end.
    static constexpr std::size_t MaxCollected = 256;

    // Takes one byte; true when it completed a reply (Collected() is then the
    // reply, "<F" to ">").
    bool Feed(std::uint8_t byte);
    // The text collected so far (kept when a match is given up).
    const std::string& Collected() const { return collected_; }
    void Reset();

private:
    int state_ = 0;
    std::string collected_;
};

// The command text of `frame`, the bytes of `block` and their DataSum, in one
// buffer. Empty when `block` is longer than MaxBlockCount. (A data packet
// alone is the same in both protocols: BuildDataPacket.)
std::vector<std::uint8_t> BuildAngleBlock(const AngleFrame& frame, std::span<const std::uint8_t> block);

// The fields of an angle command as its caller sets them, with the frame
// counter, and how they map onto a command text and back from a reply. The
// angle commands of the card units and the USB-HID controllers derive from
// it, so each keeps these names as its own.
struct AngleCommandFields {
    // Frame counter; runs on for the life of the command.
    std::int32_t Sequence = 0;
    std::uint16_t Address = 0;  // only the low byte is sent
    std::uint8_t Command = 0;
    // The sequence number of the last frame built; a reply overwrites it with
    // its byte 1.
    std::uint8_t FrameSequence = 0;
    // After a complete reply: its bytes 3 to 6.
    std::uint8_t SubCommand = 0;
    std::uint8_t Param1 = 0;
    std::uint8_t Param2 = 0;
    std::uint8_t Param3 = 0;

    // Sequence + 1, back to 0 below 0 or above 5; stored and returned.
    std::int32_t NextSequence();
    // The frame of the fields with FrameSequence as its number.
    AngleFrame Frame() const;
    // The AngleFrame text of the fields. Takes the next sequence number and
    // keeps it in FrameSequence.
    std::string BuildFrame();
    // Copies reply bytes 1, 3, 4, 5, 6 into FrameSequence, SubCommand,
    // Param1, Param2, Param3.
    void ParseReply(std::string_view Text);
    // Empty when `reply` answers the frame last built: it echoes that frame's
    // sequence number in its byte 1. Otherwise why it is another request's
    // answer (a duplicate, a late reply or noise). A data packet carries no
    // frame, so its reply has nothing to echo and is not put to this test.
    std::string NotItsAnswer(const AngleReply& reply) const;
    // Address, Command, SubCommand and Param1..Param3 to 0; Sequence and
    // FrameSequence stay.
    void ClearFields();
    // FF FF FF in Param1..Param3 (reply bytes 4..6): a block that was not
    // accepted.
    bool NotAccepted() const { return Param1 == 0xFF && Param2 == 0xFF && Param3 == 0xFF; }
};
