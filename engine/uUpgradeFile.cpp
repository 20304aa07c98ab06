/*
 * Reads a packed upgrade file as a run of parts, each a PartHeader followed by FileSize body
 * bytes, and serves its bytes later from the same open stream. LoadFromFile walks the file once,
 * checking each part's length, block count and checksum while filling Parts and Count. ReadPart
 * and ReadBlock then seek into file_ by each part's recorded Offset, so they need a load that
 * succeeded and left the file open. Every failure goes through Fail, which keeps the reason as a
 * translatable message and as its English text, and gives -1.
 */
#include "engine/uUpgradeFile.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <vector>

using namespace upgradefile;

namespace {

std::string Number(long long value) { return std::to_string(value); }

// Formats a checksum as 0x and four uppercase hex digits, e.g. 0x00AF, so both sums in a WrongSum
// message read alike.
std::string Hex4(unsigned value) {
    char text[16];
    std::snprintf(text, sizeof text, "0x%04X", value);
    return text;
}

}  // namespace

int TUpgradeFile::Fail(const platform::text::MessageText& text, std::vector<std::string> args) {
    reason_ = platform::text::MakeMessage(text, std::move(args));
    error_ = reason_.English();
    return -1;
}

// Rounds up: partSize 1000 with blockSize 256 gives 3 + 1 = 4 blocks; a non-positive size gives 0
// instead of dividing by zero.
std::int64_t TUpgradeFile::BlockCount(std::int64_t partSize, int blockSize) {
    if (blockSize <= 0 || partSize <= 0) return 0;
    return partSize / blockSize + (partSize % blockSize != 0 ? 1 : 0);
}

// Count is zeroed before any check, so a refused file leaves no part numbers valid even though
// Parts keeps its old entries.
int TUpgradeFile::LoadFromFile(const std::string& fileName, int blockSize) {
    Close();
    Count = 0;
    error_.clear();
    reason_ = {};
    if (blockSize <= 0) return Fail(BlockSizeUnusable, {Number(blockSize)});

    file_.open(fileName, std::ios::binary);
    if (!file_) return Fail(CannotOpen, {fileName});
    file_.seekg(0, std::ios::end);
    const std::int64_t fileSize = file_.tellg();
    file_.seekg(0);
    if (fileSize < 0 || !file_) {
        Close();
        return Fail(CannotRead, {fileName});
    }

    // The bodies are summed through one modest buffer, so memory does not
    // grow with the file.
    std::vector<std::uint8_t> buffer(64 * 1024);
    int count = 0;
    std::int64_t pos = 0;
    // Each refusal after the open also closes the stream, and Count stays 0.
    const auto refuse = [&](const platform::text::MessageText& text, std::vector<std::string> args) {
        Close();
        return Fail(text, std::move(args));
    };
    while (pos < fileSize) {
        const int number = count + 1;
        // Tested before the next header is read, so a file of exactly MaxParts parts loads; only
        // one more part is refused.
        if (count == MaxParts) return refuse(TooManyParts, {Number(number), Number(MaxParts)});
        if (fileSize - pos < static_cast<std::int64_t>(PartHeader::kSize))
            return refuse(HeaderCutShort, {Number(number), Number(fileSize - pos)});
        PartHeaderBytes raw{};
        if (!file_.read(reinterpret_cast<char*>(raw.data()), raw.size()))
            return refuse(HeaderUnreadable, {Number(number)});
        const PartHeader header = ParsePartHeader(raw);
        // The size covers header and body; this total, not the body alone, is split into blocks
        // and stored as the part's Size.
        const std::int64_t size = std::int64_t{header.FileSize} + static_cast<std::int64_t>(PartHeader::kSize);
        if (pos + size > fileSize)
            return refuse(BodyPastEnd, {Number(number), Number(header.FileSize), Number(pos + size - fileSize)});
        const std::int64_t blocks = BlockCount(size, blockSize);
        if (blocks > MaxBlocksPerPart)
            return refuse(TooManyBlocks,
                          {Number(number), Number(blocks), Number(blockSize), Number(MaxBlocksPerPart)});
        std::uint16_t sum = 0;
        // Reads the body in buffer-sized pieces; a failed read means the file ended or broke after
        // its size was taken.
        for (std::int64_t left = header.FileSize; left > 0;) {
            const auto piece = static_cast<std::streamsize>(std::min<std::int64_t>(left, buffer.size()));
            if (!file_.read(reinterpret_cast<char*>(buffer.data()), piece))
                return refuse(BodyUnreadable, {Number(number)});
            sum = AddToPartCheckSum(sum, buffer.data(), static_cast<std::size_t>(piece));
            left -= piece;
        }
        if (sum != header.CheckSum)
            return refuse(WrongSum, {Number(number), Hex4(sum), Hex4(header.CheckSum)});

        TUpgradePart& part = Parts[count];
        part.Size = size;
        part.KindId = header.KindId;
        part.VersionMajor = header.VersionMajor;
        part.VersionMinor = header.VersionMinor;
        part.DeviceId = header.DeviceId;
        part.Offset = pos;
        part.CheckSum = header.CheckSum;
        ++count;
        pos += size;
    }
    Count = count;
    return 0;
}

int TUpgradeFile::CheckBlockSize(int blockSize) {
    if (blockSize <= 0) return Fail(BlockSizeUnusable, {Number(blockSize)});
    for (int i = 0; i < Count; ++i) {
        const std::int64_t blocks = BlockCount(Parts[i].Size, blockSize);
        if (blocks > MaxBlocksPerPart)
            return Fail(TooManyBlocks, {Number(i + 1), Number(blocks), Number(blockSize), Number(MaxBlocksPerPart)});
    }
    return 0;
}

std::int64_t TUpgradeFile::ReadPart(int number, std::int64_t offset, std::uint8_t* dest, std::int64_t count) {
    if (number < 1 || number > Count) return Fail(NoSuchPart, {Number(number)});
    const TUpgradePart& part = Parts[number - 1];
    if (offset < 0 || count < 0 || offset > part.Size)
        return Fail(NoBytesAt, {Number(number), Number(offset)});
    if (!file_.is_open()) return Fail(FileClosed, {Number(number)});
    // Reads stop at the part's end; an offset equal to Size is allowed and gives 0 bytes.
    const std::int64_t n = std::min(count, part.Size - offset);
    if (n == 0) return 0;
    // Clears fail bits left by an earlier failed read so that the seek and read can work.
    file_.clear();
    file_.seekg(part.Offset + offset);
    if (!file_.read(reinterpret_cast<char*>(dest), static_cast<std::streamsize>(n)))
        return Fail(PartUnreadable, {Number(number)});
    return n;
}

int TUpgradeFile::ReadBlock(int number, std::int64_t block, int blockSize, std::uint8_t* dest) {
    if (blockSize <= 0) return Fail(BlockSizeUnusable, {Number(blockSize)});
    if (number < 1 || number > Count) return Fail(NoSuchPart, {Number(number)});
    if (block < 0 || block >= BlockCount(Parts[number - 1].Size, blockSize))
        return Fail(NoSuchBlock, {Number(number), Number(block)});
    // Zeroing first pads the last block: with Size 1000 and blockSize 256, block 3 gets 232 part
    // bytes and 24 zeros. The result is the count of real bytes, or -1.
    std::memset(dest, 0, static_cast<std::size_t>(blockSize));
    const std::int64_t n = ReadPart(number, block * blockSize, dest, blockSize);
    return static_cast<int>(n);
}

void TUpgradeFile::Close() {
    if (file_.is_open()) file_.close();
    file_.clear();
}

// The position in PartKindIds is the kind number; -1 when no id matches.
int TUpgradeFile::KindOf(const TKindId& id) {
    for (int kind = 0; kind < kPartKindCount; ++kind)
        if (SameId(id, PartKindIds[kind]) == 0) return kind;
    return -1;
}

// Gives 0 for equal ids, like a comparison, so callers test against 0.
int TUpgradeFile::SameId(const TKindId& a, const TKindId& b) { return a == b ? 0 : -1; }
