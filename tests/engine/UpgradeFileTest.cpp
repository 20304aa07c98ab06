/*
 * Builds packed upgrade files in memory and checks how they are read back. A part is a 128-byte
 * header followed by its body. The header has a fixed byte layout, a 16-byte kind id and a 16-bit
 * sum of the body. TUpgradeFile indexes each part by offset and size. It refuses a broken file,
 * leaves no parts and names the 1-based part at fault, and then reads fixed-size blocks of a part
 * on demand. MakePart, Concat and Body assemble the bytes, and WriteFile puts them in a temporary
 * folder. ReadBlock and ReadPart rely on a LoadFromFile that succeeded first.
 */
#include "engine/uUpgradeFile.h"
#include "formats/PartHeader.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <vector>

#include "tests/engine/TempFiles.h"

namespace fs = std::filesystem;
using Bytes = std::vector<std::uint8_t>;

namespace {

using file_test::TempDir;
using file_test::WriteFile;

// One part: a header with the right size and sum (unless told otherwise),
// then the body.
Bytes MakePart(TPartKind kind, const Bytes& body, std::uint8_t deviceId = 1, std::uint8_t major = 1,
               std::uint8_t minor = 0) {
    // FileDate and FileName are left as PartHeader's defaults; only the fields the reader checks
    // are set.
    PartHeader h;
    h.KindId = PartKindIds[static_cast<int>(kind)];
    h.FileSize = static_cast<std::uint32_t>(body.size());
    h.DeviceId = deviceId;
    h.VersionMajor = major;
    h.VersionMinor = minor;
    // The sum starts at 0 and covers the body alone, not the header. Tests that flip the last body
    // byte, or header byte 81, break exactly this match.
    h.CheckSum = AddToPartCheckSum(0, body.data(), body.size());
    const PartHeaderBytes header = SerialisePartHeader(h);
    Bytes part(header.begin(), header.end());
    part.insert(part.end(), body.begin(), body.end());
    return part;
}

Bytes Concat(std::initializer_list<Bytes> pieces) {
    Bytes all;
    for (const auto& p : pieces) all.insert(all.end(), p.begin(), p.end());
    return all;
}

// Gives a repeatable pattern where byte i is seed + 7i, wrapped at 256, so seed 1 gives 1, 8, 15,
// and so on. Different seeds make parts of equal size differ.
Bytes Body(std::size_t size, std::uint8_t seed = 1) {
    Bytes b(size);
    for (std::size_t i = 0; i < size; ++i) b[i] = static_cast<std::uint8_t>(seed + i * 7);
    return b;
}

TEST(PartHeader, SerialisesToTheExactLayout) {
    PartHeader h;
    h.KindId = PartKindIds[static_cast<int>(TPartKind::MCU)];
    h.FileDate = {0x20, 0x11, 0x03, 0x09, 0x14, 0x05, 0x38};
    h.FileName = {'m', 'c', 'u', '.', 'b', 'i', 'n'};
    h.FileSize = 0x01020304;
    h.DeviceId = 0xFE;
    h.VersionMajor = 12;
    h.VersionMinor = 5;
    h.CheckSum = 0xABCD;

    PartHeaderBytes expected{};
    // Byte 0 to 15 of the expected header hold the MCU kind id as given. The date follows at 16 to
    // 22, the name at 32 to 47, the size at 48 to 51, the device at 52, the version at 64 and 65
    // and the sum at 80 and 81; every other byte stays zero.
    const std::uint8_t kind[16] = {0x57, 0x59, 0xAD, 0xA8, 0x5C, 0xBB, 0x40, 0x77,
                                   0x92, 0xD9, 0x8D, 0xFB, 0x63, 0x14, 0x5A, 0xE7};
    std::copy(kind, kind + 16, expected.begin());
    const std::uint8_t date[7] = {0x20, 0x11, 0x03, 0x09, 0x14, 0x05, 0x38};
    std::copy(date, date + 7, expected.begin() + 16);
    const char name[] = "mcu.bin";
    std::copy(name, name + 7, expected.begin() + 32);
    // The size is stored most significant byte first, and the sum at 80 and 81 is stored the same
    // way.
    expected[48] = 0x01; expected[49] = 0x02; expected[50] = 0x03; expected[51] = 0x04;
    expected[52] = 0xFE;
    expected[64] = 12;
    expected[65] = 5;
    expected[80] = 0xAB; expected[81] = 0xCD;

    const PartHeaderBytes bytes = SerialisePartHeader(h);
    EXPECT_EQ(bytes, expected);
    EXPECT_EQ(ParsePartHeader(bytes), h);
    EXPECT_EQ(PartHeaderFileSize(bytes.data()), 0x01020304u);
    EXPECT_EQ(PartHeaderCheckSum(bytes.data()), 0xABCD);
}

TEST(PartHeader, CheckSumWrapsAt65536) {
    const Bytes body(300, 0xFF);  // 300 * 255 = 76500 = 65536 + 10964
    EXPECT_EQ(AddToPartCheckSum(0, body.data(), body.size()), 10964);
    // 0xFFFF plus 0xFF is 0x100FE, and only the low 16 bits, 0x00FE, are kept.
    EXPECT_EQ(AddToPartCheckSum(0xFFFF, body.data(), 1), 0x00FE);
}

TEST(PartKind, KindOfFindsEveryIdAndNothingElse) {
    for (int kind = 0; kind < kPartKindCount; ++kind) EXPECT_EQ(TUpgradeFile::KindOf(PartKindIds[kind]), kind);

    TKindId fpgaWithEdidStart = PartKindIds[static_cast<int>(TPartKind::FPGA)];
    EXPECT_EQ(TUpgradeFile::SameId(fpgaWithEdidStart, PartKindIds[static_cast<int>(TPartKind::EDID)]), -1);
    // Changing the first byte alone turns the FPGA id into the EDID id. The changed last byte of
    // the OSD id, matching nothing, shows that KindOf compares every byte.
    fpgaWithEdidStart[0] = 0x63;
    EXPECT_EQ(TUpgradeFile::KindOf(fpgaWithEdidStart), static_cast<int>(TPartKind::EDID));

    TKindId osdLastChanged = PartKindIds[static_cast<int>(TPartKind::OSD)];
    osdLastChanged[15] = 0xEF;
    EXPECT_EQ(TUpgradeFile::KindOf(osdLastChanged), -1);
    EXPECT_EQ(TUpgradeFile::KindOf(TKindId{}), -1);
    // SameId gives 0 for equal ids and -1 otherwise.
    EXPECT_EQ(TUpgradeFile::SameId(osdLastChanged, osdLastChanged), 0);
}

class UpgradeFileTest : public ::testing::Test {
protected:
    TempDir dir;
    fs::path file = dir / "pack.bin";
    TUpgradeFile upgrade;
};

TEST_F(UpgradeFileTest, IndexesEveryPartInFileOrder) {
    const Bytes a = Body(1000), c = Body(5000, 9);
    WriteFile(file, Concat({MakePart(TPartKind::MCU, a, 254, 2, 3), MakePart(TPartKind::Font, {}, 4),
                            MakePart(TPartKind::EDID, c, 7, 12, 5)}));
    ASSERT_EQ(upgrade.LoadFromFile(file), 0) << upgrade.ErrorText();
    ASSERT_EQ(upgrade.Count, 3);

    struct Expected { std::int64_t size, offset; int kind, device, major, minor; };
    // Size and offset count the 128-byte header: 1000 + 128 = 1128, and the next part starts at
    // 1128. The empty Font part is 128 long, so the EDID part starts at 1256. Kinds 0, 3 and 6 are
    // the indexes of MCU, Font and EDID, and the Font part keeps MakePart's default version 1.0.
    const Expected expected[] = {{1128, 0, 0, 254, 2, 3}, {128, 1128, 3, 4, 1, 0}, {5128, 1256, 6, 7, 12, 5}};
    for (int i = 0; i < 3; ++i) {
        const TUpgradePart& p = upgrade.Parts[i];
        EXPECT_EQ(p.Size, expected[i].size) << i;
        EXPECT_EQ(p.Offset, expected[i].offset) << i;
        EXPECT_EQ(TUpgradeFile::KindOf(p.KindId), expected[i].kind) << i;
        EXPECT_EQ(p.DeviceId, expected[i].device) << i;
        EXPECT_EQ(p.VersionMajor, expected[i].major) << i;
        EXPECT_EQ(p.VersionMinor, expected[i].minor) << i;
    }
}

TEST_F(UpgradeFileTest, TakesEmptyFileAndPartsOfUnknownKind) {
    WriteFile(file, {});
    EXPECT_EQ(upgrade.LoadFromFile(file), 0);
    EXPECT_EQ(upgrade.Count, 0);

    Bytes unknown = MakePart(TPartKind::Video, Body(10));
    // An unknown kind still loads; only KindOf reports -1 for it.
    unknown[0] ^= 0xFF;  // the kind is the flows' business, not the reader's
    WriteFile(file, unknown);
    EXPECT_EQ(upgrade.LoadFromFile(file), 0);
    EXPECT_EQ(upgrade.Count, 1);
    EXPECT_EQ(TUpgradeFile::KindOf(upgrade.Parts[0].KindId), -1);
}

// 255 is the most parts a file may hold; the 256-part case below fails on Part 256.
TEST_F(UpgradeFileTest, Takes255PartsButNotOneMore) {
    Bytes all;
    for (int i = 0; i < 255; ++i) {
        const Bytes p = MakePart(TPartKind::OSD, Body(3, static_cast<std::uint8_t>(i)));
        all.insert(all.end(), p.begin(), p.end());
    }
    WriteFile(file, all);
    ASSERT_EQ(upgrade.LoadFromFile(file), 0) << upgrade.ErrorText();
    EXPECT_EQ(upgrade.Count, 255);
}

TEST_F(UpgradeFileTest, RefusesBrokenFilesNamingThePart) {
    const Bytes good = MakePart(TPartKind::FPGA, Body(200));
    Bytes badSum = MakePart(TPartKind::FPGA, Body(200));
    badSum.back() ^= 1;
    Bytes sumInHeaderOnly = MakePart(TPartKind::FPGA, Body(200));
    sumInHeaderOnly[81] ^= 1;
    Bytes tooMany;
    for (int i = 0; i < 256; ++i) {
        const Bytes p = MakePart(TPartKind::MCU, {});
        tooMany.insert(tooMany.end(), p.begin(), p.end());
    }
    const Bytes cutBody(good.begin(), good.end() - 1);
    const Bytes cutHeader(good.begin(), good.begin() + 100);
    Bytes hugeSize = MakePart(TPartKind::FPGA, Body(10));
    std::fill(hugeSize.begin() + 48, hugeSize.begin() + 52, 0xFF);
    // The five zero bytes after the last part are too short for a header, so the error names Part
    // 2.
    const Bytes trailingBytes = Concat({good, Bytes(5, 0)});
    // With 16-byte blocks a part may be 65536 * 16 bytes; one more byte needs
    // block 65537.
    const Bytes mostBlocks = MakePart(TPartKind::Video, Bytes(65536 * 16 - 128, 0));
    // Part size includes its header: 65536 * 16 - 128 + 128 is exactly 65536 blocks of 16 bytes,
    // and one more byte needs block 65537.
    const Bytes oneBlockTooMany = MakePart(TPartKind::Video, Bytes(65536 * 16 - 127, 0));

    struct Case { const char* what; Bytes file; int blockSize; std::string part; };
    const Case cases[] = {
        {"body cut short", Concat({good, cutBody}), 4096, "Part 2"},
        {"header cut short", Concat({good, good, cutHeader}), 4096, "Part 3"},
        {"bytes after the last part", trailingBytes, 4096, "Part 2"},
        {"size far past the end", hugeSize, 4096, "Part 1"},
        {"body does not match its sum", Concat({good, good, badSum}), 4096, "Part 3"},
        {"header sum does not match the body", Concat({sumInHeaderOnly}), 4096, "Part 1"},
        {"256 parts", tooMany, 4096, "Part 256"},
        {"more than 65536 blocks", Concat({good, oneBlockTooMany}), 16, "Part 2"},
    };
    for (const auto& c : cases) {
        WriteFile(file, c.file);
        EXPECT_EQ(upgrade.LoadFromFile(file, c.blockSize), -1) << c.what;
        // A failed load leaves no parts indexed, not the ones read before the fault.
        EXPECT_EQ(upgrade.Count, 0) << c.what;
        EXPECT_NE(upgrade.ErrorText().find(c.part + ":"), std::string::npos) << c.what << ": " << upgrade.ErrorText();
    }

    WriteFile(file, mostBlocks);
    EXPECT_EQ(upgrade.LoadFromFile(file, 16), 0) << upgrade.ErrorText();
    EXPECT_EQ(upgrade.CheckBlockSize(16), 0);
    // The same part needs 131072 blocks of 8 bytes, so that block size is refused and Part 1 is
    // named.
    EXPECT_EQ(upgrade.CheckBlockSize(8), -1);
    EXPECT_NE(upgrade.ErrorText().find("Part 1"), std::string::npos);

    EXPECT_EQ(upgrade.LoadFromFile(dir / "missing.bin"), -1);
    EXPECT_NE(upgrade.ErrorText().find("missing.bin"), std::string::npos);
}

// Blocks cover the whole part from its header on. The first part is 2049 bytes, so it reads as
// 1024, 1024 and 1 byte, while the second is exactly 1024 + 1024.
TEST_F(UpgradeFileTest, ReadsBlocksOnDemandZeroPadded) {
    const Bytes first = MakePart(TPartKind::MCU, Body(2049 - 128, 3));  // 2049 bytes: 3 blocks of 1024
    const Bytes second = MakePart(TPartKind::FPGA, Body(2048 - 128, 5));  // exactly 2 blocks
    WriteFile(file, Concat({first, second}));
    ASSERT_EQ(upgrade.LoadFromFile(file, 1024), 0) << upgrade.ErrorText();

    struct Case { int part; std::int64_t block; int count; const Bytes* source; };
    const Case cases[] = {
        {1, 0, 1024, &first}, {1, 1, 1024, &first}, {1, 2, 1, &first}, {2, 0, 1024, &second}, {2, 1, 1024, &second},
    };
    for (const auto& c : cases) {
        // The buffer is filled with 0xEE first, so the check proves that ReadBlock zero-fills what
        // follows the bytes it read.
        Bytes block(1024, 0xEE);
        ASSERT_EQ(upgrade.ReadBlock(c.part, c.block, 1024, block.data()), c.count) << c.part << "/" << c.block;
        Bytes expected(c.source->begin() + c.block * 1024, c.source->begin() + c.block * 1024 + c.count);
        expected.resize(1024, 0);
        EXPECT_EQ(block, expected) << c.part << "/" << c.block;
    }

    Bytes block(1024);
    // Parts are numbered from 1. A block past a part's end, part 0 or a part past the last gives
    // -1.
    EXPECT_EQ(upgrade.ReadBlock(1, 3, 1024, block.data()), -1);
    EXPECT_EQ(upgrade.ReadBlock(2, 2, 1024, block.data()), -1);
    EXPECT_EQ(upgrade.ReadBlock(3, 0, 1024, block.data()), -1);
    EXPECT_EQ(upgrade.ReadBlock(0, 0, 1024, block.data()), -1);

    Bytes header(128);
    EXPECT_EQ(upgrade.ReadPart(2, 0, header.data(), 128), 128);
    EXPECT_TRUE(std::equal(header.begin(), header.end(), second.begin()));
    // ReadPart counts its offset from the part's first byte and stops at the part's end: 2048 -
    // 2040 leaves 8 bytes.
    EXPECT_EQ(upgrade.ReadPart(2, 2040, header.data(), 128), 8);  // at most to the part's end
}

}  // namespace
