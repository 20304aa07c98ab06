#include "engine/uUpgradeFile.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <vector>

namespace {

std::string Format(const char* format, auto... args) {
    char text[256];
    std::snprintf(text, sizeof text, format, args...);
    return text;
}

}  // namespace

int TUpgradeFile::Fail(std::string text) {
    error_ = std::move(text);
    return -1;
}

std::int64_t TUpgradeFile::BlockCount(std::int64_t partSize, int blockSize) {
    if (blockSize <= 0 || partSize <= 0) return 0;
    return partSize / blockSize + (partSize % blockSize != 0 ? 1 : 0);
}

int TUpgradeFile::LoadFromFile(const std::string& fileName, int blockSize) {
    Close();
    Count = 0;
    error_.clear();
    if (blockSize <= 0) return Fail(Format("Block size %d is not usable", blockSize));

    file_.open(fileName, std::ios::binary);
    if (!file_) return Fail("Cannot open the packed file \"" + fileName + "\"");
    file_.seekg(0, std::ios::end);
    const std::int64_t fileSize = file_.tellg();
    file_.seekg(0);
    if (fileSize < 0 || !file_) {
        Close();
        return Fail("Cannot read the packed file \"" + fileName + "\"");
    }

    // The bodies are summed through one modest buffer, so memory does not
    // grow with the file.
    std::vector<std::uint8_t> buffer(64 * 1024);
    int count = 0;
    std::int64_t pos = 0;
    const auto refuse = [&](std::string text) {
        Close();
        return Fail(std::move(text));
    };
    while (pos < fileSize) {
        const int number = count + 1;
        if (count == MaxParts) return refuse(Format("Part %d: a packed file holds at most %d parts", number, MaxParts));
        if (fileSize - pos < static_cast<std::int64_t>(PartHeader::kSize))
            return refuse(Format("Part %d: header cut short (%lld of 128 bytes)", number,
                                 static_cast<long long>(fileSize - pos)));
        PartHeaderBytes raw{};
        if (!file_.read(reinterpret_cast<char*>(raw.data()), raw.size()))
            return refuse(Format("Part %d: header cannot be read", number));
        const PartHeader header = ParsePartHeader(raw);
        const std::int64_t size = std::int64_t{header.FileSize} + static_cast<std::int64_t>(PartHeader::kSize);
        if (pos + size > fileSize)
            return refuse(Format("Part %d: body of %lu bytes runs %lld bytes past the end of the file", number,
                                 static_cast<unsigned long>(header.FileSize),
                                 static_cast<long long>(pos + size - fileSize)));
        const std::int64_t blocks = BlockCount(size, blockSize);
        if (blocks > MaxBlocksPerPart)
            return refuse(Format("Part %d: needs %lld blocks of %d bytes, more than %lld", number,
                                 static_cast<long long>(blocks), blockSize,
                                 static_cast<long long>(MaxBlocksPerPart)));
        std::uint16_t sum = 0;
        for (std::int64_t left = header.FileSize; left > 0;) {
            const auto piece = static_cast<std::streamsize>(std::min<std::int64_t>(left, buffer.size()));
            if (!file_.read(reinterpret_cast<char*>(buffer.data()), piece))
                return refuse(Format("Part %d: body cannot be read", number));
            sum = AddToPartCheckSum(sum, buffer.data(), static_cast<std::size_t>(piece));
            left -= piece;
        }
        if (sum != header.CheckSum)
            return refuse(Format("Part %d: body sums to 0x%04X, its header says 0x%04X", number, unsigned{sum},
                                 unsigned{header.CheckSum}));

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
    if (blockSize <= 0) return Fail(Format("Block size %d is not usable", blockSize));
    for (int i = 0; i < Count; ++i) {
        const std::int64_t blocks = BlockCount(Parts[i].Size, blockSize);
        if (blocks > MaxBlocksPerPart)
            return Fail(Format("Part %d: needs %lld blocks of %d bytes, more than %lld", i + 1,
                               static_cast<long long>(blocks), blockSize, static_cast<long long>(MaxBlocksPerPart)));
    }
    return 0;
}

std::int64_t TUpgradeFile::ReadPart(int number, std::int64_t offset, std::uint8_t* dest, std::int64_t count) {
    if (number < 1 || number > Count) return Fail(Format("Part %d does not exist", number));
    const TUpgradePart& part = Parts[number - 1];
    if (offset < 0 || count < 0 || offset > part.Size)
        return Fail(Format("Part %d: no bytes at offset %lld", number, static_cast<long long>(offset)));
    if (!file_.is_open()) return Fail(Format("Part %d: the packed file is closed", number));
    const std::int64_t n = std::min(count, part.Size - offset);
    if (n == 0) return 0;
    file_.clear();
    file_.seekg(part.Offset + offset);
    if (!file_.read(reinterpret_cast<char*>(dest), static_cast<std::streamsize>(n)))
        return Fail(Format("Part %d: cannot be read", number));
    return n;
}

int TUpgradeFile::ReadBlock(int number, std::int64_t block, int blockSize, std::uint8_t* dest) {
    if (blockSize <= 0) return Fail(Format("Block size %d is not usable", blockSize));
    if (number < 1 || number > Count) return Fail(Format("Part %d does not exist", number));
    if (block < 0 || block >= BlockCount(Parts[number - 1].Size, blockSize))
        return Fail(Format("Part %d has no block %lld", number, static_cast<long long>(block)));
    std::memset(dest, 0, static_cast<std::size_t>(blockSize));
    const std::int64_t n = ReadPart(number, block * blockSize, dest, blockSize);
    return static_cast<int>(n);
}

void TUpgradeFile::Close() {
    if (file_.is_open()) file_.close();
    file_.clear();
}

int TUpgradeFile::KindOf(const TKindId& id) {
    for (int kind = 0; kind < kPartKindCount; ++kind)
        if (SameId(id, PartKindIds[kind]) == 0) return kind;
    return -1;
}

int TUpgradeFile::SameId(const TKindId& a, const TKindId& b) { return a == b ? 0 : -1; }
