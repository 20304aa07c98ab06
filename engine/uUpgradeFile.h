#pragma once
// Part kinds and the part index of a packed upgrade file. A packed file is
// parts back to back from its first byte, each a PartHeader followed by its
// body; there is no file header, count or trailer.
//
// TUpgradeFile is the one reader of packed files: it checks the whole file
// before anyone sends a byte of it, keeps only the index (never the bodies)
// and reads a part's bytes or one block on demand.

#include "formats/PartHeader.h"
#include "platform/text/Message.h"

#include <array>
#include <cstdint>
#include <fstream>
#include <string>
#include <vector>

using TKindId = std::array<std::uint8_t, 16>;

enum class TPartKind : std::int32_t { MCU = 0, FPGA = 1, Video = 2, Font = 3, Picture = 4, OSD = 5, EDID = 6 };

inline constexpr int kPartKindCount = 7;

// Kind ids, indexed by TPartKind. Picture, OSD and EDID differ only in their
// last byte, EDID and FPGA only in their first.
inline constexpr std::array<TKindId, kPartKindCount> PartKindIds = {{
    {0x57, 0x59, 0xAD, 0xA8, 0x5C, 0xBB, 0x40, 0x77, 0x92, 0xD9, 0x8D, 0xFB, 0x63, 0x14, 0x5A, 0xE7},
    {0x62, 0x05, 0x7F, 0x97, 0x28, 0x63, 0x45, 0xEC, 0x8A, 0x7B, 0xD2, 0xB3, 0x8D, 0x90, 0x14, 0xEC},
    {0x85, 0xF7, 0x7B, 0x73, 0x36, 0x7B, 0x24, 0xC9, 0xB9, 0xDA, 0x73, 0x2A, 0xDF, 0x4A, 0x23, 0xAE},
    {0x14, 0xDF, 0xFE, 0x0B, 0xC3, 0xCA, 0x4D, 0xCE, 0xB7, 0xD2, 0xAB, 0xA0, 0x38, 0x53, 0x9E, 0x14},
    {0x63, 0x05, 0x7F, 0x97, 0x28, 0x63, 0x45, 0xEC, 0x8A, 0x7B, 0xD2, 0xB3, 0x8D, 0x90, 0x14, 0xED},
    {0x63, 0x05, 0x7F, 0x97, 0x28, 0x63, 0x45, 0xEC, 0x8A, 0x7B, 0xD2, 0xB3, 0x8D, 0x90, 0x14, 0xEE},
    {0x63, 0x05, 0x7F, 0x97, 0x28, 0x63, 0x45, 0xEC, 0x8A, 0x7B, 0xD2, 0xB3, 0x8D, 0x90, 0x14, 0xEC},
}};

// Kind names, indexed by TPartKind (the items of the Pack tab's kind box).
inline constexpr std::array<const char*, kPartKindCount> PartKindNames = {
    "MCU", "FPGA", "Video", "Font", "Picture", "OSD", "EDID"};

// Why a packed file was refused or could not be read.
namespace upgradefile {
using platform::text::MessageText;
#define UPGRADEFILE_SENTENCES(Sentence)                                                                                \
    Sentence(BlockSizeUnusable, "msgBlockSizeUnusable", "Block size %1 is not usable")                                 \
    Sentence(CannotOpen, "msgPackedCannotOpen", "Cannot open the packed file \"%1\"")                                  \
    Sentence(CannotRead, "msgPackedCannotRead", "Cannot read the packed file \"%1\"")                                  \
    Sentence(TooManyParts, "msgTooManyParts", "Part %1: a packed file holds at most %2 parts")                         \
    Sentence(HeaderCutShort, "msgHeaderCutShort", "Part %1: header cut short (%2 of 128 bytes)")                       \
    Sentence(HeaderUnreadable, "msgHeaderUnreadable", "Part %1: header cannot be read")                                \
    Sentence(BodyPastEnd, "msgBodyPastEnd", "Part %1: body of %2 bytes runs %3 bytes past the end of the file")        \
    Sentence(TooManyBlocks, "msgTooManyBlocks", "Part %1: needs %2 blocks of %3 bytes, more than %4")                  \
    Sentence(BodyUnreadable, "msgBodyUnreadable", "Part %1: body cannot be read")                                      \
    Sentence(WrongSum, "msgWrongSum", "Part %1: body sums to %2, its header says %3")                                  \
    Sentence(NoSuchPart, "msgNoSuchPart", "Part %1 does not exist")                                                    \
    Sentence(NoBytesAt, "msgNoBytesAt", "Part %1: no bytes at offset %2")                                              \
    Sentence(FileClosed, "msgPackedFileClosed", "Part %1: the packed file is closed")                                  \
    Sentence(PartUnreadable, "msgPartUnreadable", "Part %1: cannot be read")                                           \
    Sentence(NoSuchBlock, "msgNoSuchBlock", "Part %1 has no block %2")
PLATFORM_TEXT_SENTENCES(UPGRADEFILE_SENTENCES)
#undef UPGRADEFILE_SENTENCES
}  // namespace upgradefile

struct TUpgradePart {
    std::int64_t Size = 0;  // whole part: FileSize + 128, the header travels with its body
    TKindId KindId{};
    std::uint8_t VersionMajor = 0;
    std::uint8_t VersionMinor = 0;
    std::int32_t DeviceId = 0;
    std::int64_t Offset = 0;     // file position of the part's header
    std::uint16_t CheckSum = 0;  // from the header; verified when the file was loaded
};

class TUpgradeFile {
public:
    static constexpr int MaxParts = 255;
    // Block indices travel as two bytes, so a part may need at most 65536.
    static constexpr std::int64_t MaxBlocksPerPart = 65536;
    // The largest block any upgrade path uses.
    static constexpr int DefaultBlockSize = 4096;

    // Number of parts indexed, 0-255; Parts[i - 1] is part i in file order.
    int Count = 0;
    std::array<TUpgradePart, MaxParts> Parts{};

    // Indexes and checks the whole packed file: every header complete, every
    // body inside the file and matching its CheckSum, at most 255 parts, none
    // needing more than 65536 blocks of `blockSize` bytes. Returns 0, or -1
    // with Count 0 and ErrorText() naming the part at fault. The file stays
    // open for ReadPart and ReadBlock until Close or the next load. An empty
    // file is valid and has no parts.
    int LoadFromFile(const std::string& fileName, int blockSize = DefaultBlockSize);

    // Checks the loaded parts against a smaller block size than the one they
    // were loaded with: 0, or -1 with ErrorText() naming the first part that
    // would need more than 65536 blocks.
    int CheckBlockSize(int blockSize);

    // Blocks needed for `partSize` bytes: the last block carries the rest.
    static std::int64_t BlockCount(std::int64_t partSize, int blockSize);

    // Reads up to `count` bytes of part `number` (1-based) from `offset`
    // within the part (offset 0 is the first header byte). Returns the
    // number of bytes read (less at the end of the part), or -1.
    std::int64_t ReadPart(int number, std::int64_t offset, std::uint8_t* dest, std::int64_t count);

    // Fills `dest` (blockSize bytes) with block `block` (0-based) of part
    // `number`, zero-padded behind the part's last byte. Returns the number of
    // part bytes in the block, or -1 (no such part or block, read error).
    int ReadBlock(int number, std::int64_t block, int blockSize, std::uint8_t* dest);

    // Closes the file; the index stays.
    void Close();

    // Why the last load, check or read failed.
    const std::string& ErrorText() const { return error_; }
    // The same as a sentence to translate.
    const platform::text::Message& Reason() const { return reason_; }

    // Kind of a kind id, 0-6, or -1 for an id outside the table.
    static int KindOf(const TKindId& id);
    // 0 when the two ids are equal in all 16 bytes, -1 otherwise.
    static int SameId(const TKindId& a, const TKindId& b);

private:
    int Fail(const platform::text::MessageText& text, std::vector<std::string> args);

    std::ifstream file_;
    std::string error_;
    platform::text::Message reason_;
};
