/*
 * Tests a list of pack entries, each naming a source file with a part kind, device id and version.
 * The list is saved to and loaded from a list file: a 256-byte head holding the output path, then
 * one fixed 280-byte record per entry. Each source becomes a 128-byte part header followed by its
 * body, and the parts are packed one after another into an output file that TUpgradeFile reads
 * back. The checks cover exact byte layouts, reordering, refusals that leave the old output and
 * the loaded list untouched, leftover temporary files, and reading regular files only. A global
 * environment sets local time to UTC so that file dates are predictable.
 */
#include "engine/uFileTransform.h"
#include "engine/uUpgradeFile.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <functional>
#include <limits>
#include <random>
#include <set>
#include <string>
#include <vector>

#include "tests/engine/TempFiles.h"
#include "tests/support/disk/FileSizeLimit.h"
#include "tests/support/disk/SpecialFiles.h"
#include "tests/support/packfiles/PackedFileReading.h"

namespace fs = std::filesystem;
using Bytes = std::vector<std::uint8_t>;

namespace {

using file_test::ReadFile;
using file_test::TempDir;
using file_test::WriteFile;

// Writes the text's bytes as they are, with no terminator.
void WriteFile(const fs::path& path, const std::string& text) { WriteFile(path, Bytes(text.begin(), text.end())); }

// Sets only path, kind, device id and version; PartSize keeps PackEntry's default.
PackEntry Entry(const fs::path& path, TPartKind kind = TPartKind::MCU, int deviceId = 1, double version = 1.0) {
    PackEntry e;
    e.Path.Set(path.string());
    e.Kind = static_cast<std::int32_t>(kind);
    e.DeviceId = deviceId;
    e.Version = version;
    return e;
}

// Local time is UTC for the tests, so file dates are predictable.
class UtcEnvironment : public ::testing::Environment {
public:
    void SetUp() override {
        // tzset makes the C library reread TZ. The environment runs before any test, and gtest
        // owns it once it is added.
        setenv("TZ", "UTC", 1);
        tzset();
    }
};
const auto* const kUtc = ::testing::AddGlobalTestEnvironment(new UtcEnvironment);

// The calendar fields are read as UTC and converted to file_clock. Under the UTC environment,
// local dates in headers therefore match the fields given here.
void SetModified(const fs::path& path, int year, unsigned month, unsigned day, int h, int m, int s) {
    using namespace std::chrono;
    const auto t = sys_days{std::chrono::year{year} / month / day} + hours{h} + minutes{m} + seconds{s};
    fs::last_write_time(path, file_clock::from_sys(t));
}

// Record layout: byte 0 is the path length (10 here) and the path starts at byte 1. From byte 256,
// little-endian values follow: Kind in 4 bytes (-1 gives FF FF FF FF), DeviceId in 4 (258 gives 02
// 01 00 00), Version as an 8-byte double, and PartSize in 8 (0x0102030405 gives 05 04 03 02 01 00
// 00 00). Parsing gives back an equal entry.
TEST(PackEntry, SerialisesToTheExactListFileRecord) {
    PackEntry e;
    ASSERT_TRUE(e.Path.Set("/src/a.bin"));
    e.Kind = -1;
    e.DeviceId = 258;
    e.Version = 1.5;
    e.PartSize = 0x0102030405;

    PackEntryBytes expected{};
    const std::string path = "/src/a.bin";
    expected[0] = 10;
    std::copy(path.begin(), path.end(), expected.begin() + 1);
    const std::uint8_t tail[24] = {0xFF, 0xFF, 0xFF, 0xFF, 0x02, 0x01, 0x00, 0x00,   // Kind, DeviceId
                                   0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0xF8, 0x3F,   // 1.5
                                   0x05, 0x04, 0x03, 0x02, 0x01, 0x00, 0x00, 0x00};  // PartSize
    std::copy(tail, tail + 24, expected.begin() + 256);

    const PackEntryBytes bytes = SerialisePackEntry(e);
    EXPECT_EQ(bytes, expected);
    EXPECT_EQ(ParsePackEntry(bytes.data()), e);
}

// A path holds at most 255 bytes. A 3-byte UTF-8 character that would end at byte 257 is dropped
// whole, leaving 254 bytes, and Set returns false. When the character ends exactly at 255 it is
// kept and Set returns true.
TEST(ShortPath, CutsLongPathsOnACharacterBoundary) {
    ShortPath p;
    const std::string zhong = "\xE4\xB8\xAD";
    EXPECT_FALSE(p.Set(std::string(254, 'a') + zhong));  // 257 bytes
    EXPECT_EQ(p.Length(), 254u);
    EXPECT_EQ(p.Text(), std::string(254, 'a'));
    EXPECT_TRUE(p.Set(std::string(252, 'a') + zhong));  // exactly 255
    EXPECT_EQ(p.Text(), std::string(252, 'a') + zhong);
}

// Move takes the entry out at from and puts it in at to, so moving 0 to 2 on PQRS gives QRPS. Swap
// exchanges two entries. Any index out of range leaves the order as it was.
TEST(FileTransformList, MovesAndSwapsLikeTheGridDrag) {
    struct Case { const char* what; int from, to; bool move; std::string expected; };
    const Case cases[] = {
        {"move down", 0, 2, true, "QRPS"},   {"move up", 3, 1, true, "PSQR"},
        {"move to itself", 1, 1, true, "PQRS"}, {"move out of range", 0, 4, true, "PQRS"},
        {"swap", 0, 3, false, "SQRP"},       {"swap out of range", -1, 2, false, "PQRS"},
    };
    for (const auto& c : cases) {
        TFileTransform list;
        for (const char* name : {"P", "Q", "R", "S"}) list.Add(Entry(name));
        if (c.move)
            list.Move(c.from, c.to);
        else
            list.Swap(c.from, c.to);
        std::string order;
        for (int i = 0; i < list.Count(); ++i) order += list.Get(i)->Path.Text();
        EXPECT_EQ(order, c.expected) << c.what;
    }

    TFileTransform list;
    list.Add(Entry("P"));
    PackEntry* held = list.Get(0);
    list.Add(Entry("Q"));
    // A pointer taken before Add still points at the same entry afterwards.
    EXPECT_EQ(list.Get(0), held);  // entries stay where they are while the list grows
    EXPECT_EQ(list.Get(2), nullptr);
    EXPECT_EQ(list.Get(-1), nullptr);
    // Deleting an index past the end changes nothing.
    list.Delete(5);
    EXPECT_EQ(list.Count(), 2);
    list.Delete(0);
    EXPECT_EQ(list.Get(0)->Path.Text(), "Q");
}

class FileTransformTest : public ::testing::Test {
protected:
    TempDir dir;
    TFileTransform transform;
};

TEST_F(FileTransformTest, SavesAndLoadsListFilesByteForByte) {
    transform.OutputPath.Set("/o.bin");
    PackEntry a = Entry("/src/mcu.bin", TPartKind::MCU, 254, 2.5);
    a.PartSize = 1128;
    transform.Add(a);
    transform.Add(Entry("/src/edid.bin", TPartKind::EDID, 3, 0.0));
    const fs::path list = dir / "ftflist.dat";
    // The list file written is the 256-byte head (length 6, then "/o.bin") followed by one
    // serialised record per entry, and no other file appears in the folder.
    ASSERT_EQ(transform.SaveToFile(list), 0) << transform.ErrorText();

    Bytes expected(256, 0);
    expected[0] = 6;
    const std::string out = "/o.bin";
    std::copy(out.begin(), out.end(), expected.begin() + 1);
    for (int i = 0; i < 2; ++i) {
        const PackEntryBytes e = SerialisePackEntry(*transform.Get(i));
        expected.insert(expected.end(), e.begin(), e.end());
    }
    EXPECT_EQ(ReadFile(list), expected);
    EXPECT_EQ(dir.Names(), std::set<std::string>{"ftflist.dat"});

    TFileTransform loaded;
    ASSERT_EQ(loaded.LoadFromFile(list), 0) << loaded.ErrorText();
    EXPECT_EQ(loaded.OutputPath.Text(), "/o.bin");
    ASSERT_EQ(loaded.Count(), 2);
    EXPECT_EQ(*loaded.Get(0), a);
    EXPECT_EQ(*loaded.Get(1), *transform.Get(1));
}

TEST_F(FileTransformTest, RefusesListFilesOfTheWrongLength) {
    transform.OutputPath.Set("/keep.bin");
    transform.Add(Entry("/keep"));
    const fs::path list = dir / "x.ftf";
    // Only 256 + n*280 bytes is a valid length. Each wrong size returns -1 with an error naming
    // the file and keeps the list already held.
    for (std::size_t size : {0u, 100u, 255u, 256u + 279u, 256u + 281u}) {
        WriteFile(list, Bytes(size, 0));
        EXPECT_EQ(transform.LoadFromFile(list), -1) << size;
        EXPECT_NE(transform.ErrorText().find("x.ftf"), std::string::npos) << size;
        ASSERT_EQ(transform.Count(), 1) << size;
        EXPECT_EQ(transform.OutputPath.Text(), "/keep.bin") << size;
    }

    // A missing file returns NotThere rather than -1, and it also keeps the held list.
    EXPECT_EQ(transform.LoadFromFile(dir / "missing.ftf"), TFileTransform::NotThere);
    EXPECT_EQ(transform.Count(), 1);
    EXPECT_EQ(transform.OutputPath.Text(), "/keep.bin");

    // A head alone is a valid list with no entries: it replaces the output path and clears the
    // entries.
    Bytes onlyOutput(256, 0);
    onlyOutput[0] = 2;
    onlyOutput[1] = 'a';
    onlyOutput[2] = 'b';
    WriteFile(list, onlyOutput);
    EXPECT_EQ(transform.LoadFromFile(list), 0);
    EXPECT_EQ(transform.Count(), 0);
    EXPECT_EQ(transform.OutputPath.Text(), "ab");
}

// A GBK path in a list is shown as UTF-8 after loading, yet saving writes the stored bytes back
// unchanged, so the file matches byte for byte.
TEST_F(FileTransformTest, ReadsOlderGbkPathsAndKeepsTheirBytes) {
    Bytes file(256 + 280, 0);
    const std::string gbk = "/\xD6\xD0\xCE\xC4.bin";  // "/中文.bin" in GBK
    file[256] = static_cast<std::uint8_t>(gbk.size());
    std::copy(gbk.begin(), gbk.end(), file.begin() + 257);
    const fs::path list = dir / "old.ftf";
    WriteFile(list, file);
    ASSERT_EQ(transform.LoadFromFile(list), 0);
    EXPECT_EQ(transform.Get(0)->Path.Text(), "/\xE4\xB8\xAD\xE6\x96\x87.bin");
    ASSERT_EQ(transform.SaveToFile(list), 0);
    EXPECT_EQ(ReadFile(list), file);
}

// A save into a folder that does not exist returns -1, sets an error and creates nothing.
TEST_F(FileTransformTest, SaveFailureLeavesNothingBehind) {
    EXPECT_EQ(transform.SaveToFile(dir / "no-such-folder" / "list.ftf"), -1);
    EXPECT_FALSE(transform.ErrorText().empty());
    EXPECT_TRUE(dir.Names().empty());
}

// Header layout: 16 kind-specific bytes, then from byte 16 seven date bytes holding the
// modification time's digits two per byte with seconds made even, and the name from byte 32. Byte
// 52 holds the device id 7, bytes 64 and 65 hold 1 and 5 from version 1.5, and bytes 80 and 81
// hold the body sum 65+66+67=198. PartSize becomes 128+3=131.
TEST_F(FileTransformTest, BuildsTheExactHeader) {
    const fs::path source = dir / "fpga.bin";
    WriteFile(source, "ABC");
    SetModified(source, 2011, 3, 9, 14, 5, 39);  // odd seconds: stored as 38
    PackEntry e = Entry(source, TPartKind::FPGA, 7, 1.5);
    PartHeader header;
    ASSERT_EQ(transform.BuildHeader(e, header), 0) << transform.ErrorText();

    PartHeaderBytes expected{};
    const std::uint8_t fpga[16] = {0x62, 0x05, 0x7F, 0x97, 0x28, 0x63, 0x45, 0xEC,
                                   0x8A, 0x7B, 0xD2, 0xB3, 0x8D, 0x90, 0x14, 0xEC};
    std::copy(fpga, fpga + 16, expected.begin());
    const std::uint8_t date[7] = {0x20, 0x11, 0x03, 0x09, 0x14, 0x05, 0x38};
    std::copy(date, date + 7, expected.begin() + 16);
    const std::string name = "fpga.bin";
    std::copy(name.begin(), name.end(), expected.begin() + 32);
    expected[51] = 3;
    expected[52] = 7;
    expected[64] = 1;
    expected[65] = 5;
    expected[80] = 0x00;
    expected[81] = 'A' + 'B' + 'C';
    EXPECT_EQ(SerialisePartHeader(header), expected);
    EXPECT_EQ(e.PartSize, 131);
}

// The name field has 16 bytes. A name of up to 14 bytes after code-page conversion is kept. A
// longer one becomes its stem, cut to at most 10 bytes without splitting a character, plus
// ".xsvf"; a name without a dot keeps no stem. Six 3-byte UTF-8 characters become 12 GBK bytes, so
// with ".b" they fit in 14. "a" plus four 2-byte characters makes 9 bytes, and a fifth would pass
// 10.
TEST_F(FileTransformTest, ShortensLongNamesAfterConversion) {
    const std::string zhong = "\xE4\xB8\xAD", wen = "\xE6\x96\x87";  // UTF-8
    const std::string zhongGbk = "\xD6\xD0", wenGbk = "\xCE\xC4";
    const std::string smile = "\xF0\x9F\x98\x80";
    struct Case { const char* what; std::string name; std::string stored; };
    const Case cases[] = {
        {"14 bytes whole", "abcdefghij.bin", "abcdefghij.bin"},
        {"15 bytes shortened", "abcdefghijk.bin", "abcdefghij.xsvf"},
        {"stem cut to 10 characters", "abcdefghijklmno.bin", "abcdefghij.xsvf"},
        {"short stem kept", "ab.cdefghijklmnop", "ab.xsvf"},
        {"long name without a dot", "abcdefghijklmnop", ".xsvf"},
        {"limit counts converted bytes", zhong + wen + zhong + wen + zhong + wen + ".b",
         zhongGbk + wenGbk + zhongGbk + wenGbk + zhongGbk + wenGbk + ".b"},
        {"cut between characters", "a" + zhong + wen + zhong + wen + zhong + wen + zhong + wen + ".bin",
         "a" + zhongGbk + wenGbk + zhongGbk + wenGbk + ".xsvf"},
        {"character outside the code page", "x" + smile + ".bin", "x?.bin"},
    };
    for (const auto& c : cases) {
        const fs::path source = dir / c.name;
        WriteFile(source, "x");
        PackEntry e = Entry(source);
        PartHeader header;
        ASSERT_EQ(transform.BuildHeader(e, header), 0) << c.what << ": " << transform.ErrorText();
        std::array<std::uint8_t, 16> expected{};
        std::copy(c.stored.begin(), c.stored.end(), expected.begin());
        EXPECT_EQ(header.FileName, expected) << c.what;
    }
}

// The major part is the integer part and the minor part is one rounded decimal digit: 1.96 gives
// 2.0, 1.25 gives 1.3, and 0.05 gives 0.1. 255.95 would round to 256.0, which is beyond a byte, so
// it is refused like negatives, NaN and infinity, and a refused header is left untouched.
TEST_F(FileTransformTest, SplitsVersionsIntoMajorAndOneDigit) {
    const fs::path source = dir / "v.bin";
    WriteFile(source, "v");
    struct Case { double version; int result, major, minor; };
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();
    const Case cases[] = {
        {0, 0, 0, 0},    {12.5, 0, 12, 5},   {1.96, 0, 2, 0},   {1.25, 0, 1, 3},   {0.05, 0, 0, 1}, {1e-300, 0, 0, 0},
        {255.9, 0, 255, 9}, {255.95, -1, 0, 0}, {-0.1, -1, 0, 0}, {nan, -1, 0, 0},   {inf, -1, 0, 0},
    };
    for (const auto& c : cases) {
        PackEntry e = Entry(source, TPartKind::Video, 1, c.version);
        PartHeader header;
        header.VersionMajor = 0xAA;  // must stay when refused
        ASSERT_EQ(transform.BuildHeader(e, header), c.result) << c.version;
        if (c.result == 0) {
            EXPECT_EQ(header.VersionMajor, c.major) << c.version;
            EXPECT_EQ(header.VersionMinor, c.minor) << c.version;
        } else {
            EXPECT_EQ(header.VersionMajor, 0xAA) << c.version;
        }
    }
}

TEST_F(FileTransformTest, PacksEachSourceIntoAFileTheReaderTakes) {
    Bytes big(8192);
    for (std::size_t i = 0; i < big.size(); ++i) big[i] = static_cast<std::uint8_t>(i * 31 + 7);
    WriteFile(dir / "big.bin", big);
    WriteFile(dir / "empty.bin", Bytes{});
    transform.Add(Entry(dir / "big.bin", TPartKind::Font, 5, 3.2));
    transform.Add(Entry(dir / "empty.bin", TPartKind::OSD, 6, 0.1));
    const fs::path output = dir / "out.bin";
    // Each part is its header followed by its body. The empty source still gets a 128-byte header,
    // and each entry's PartSize becomes header plus body, so 128+8192=8320.
    ASSERT_EQ(transform.Pack(output), 0) << transform.ErrorText();

    const Bytes packed = ReadFile(output);
    ASSERT_EQ(packed.size(), 128u + 8192u + 128u);
    PartHeader first;
    PackEntry copy = *transform.Get(0);
    // Building the header again for a copy of the entry gives the same bytes that were packed.
    ASSERT_EQ(transform.BuildHeader(copy, first), 0);
    const PartHeaderBytes firstBytes = SerialisePartHeader(first);
    EXPECT_TRUE(std::equal(firstBytes.begin(), firstBytes.end(), packed.begin()));
    EXPECT_TRUE(std::equal(big.begin(), big.end(), packed.begin() + 128));
    EXPECT_EQ(transform.Get(0)->PartSize, 8320);
    EXPECT_EQ(transform.Get(1)->PartSize, 128);

    TUpgradeFile reader;
    ASSERT_EQ(reader.LoadFromFile(output), 0) << reader.ErrorText();
    ASSERT_EQ(reader.Count, 2);
    EXPECT_EQ(TUpgradeFile::KindOf(reader.Parts[1].KindId), static_cast<int>(TPartKind::OSD));
    EXPECT_EQ(reader.Parts[1].Size, 128);
    EXPECT_EQ(dir.Names(), (std::set<std::string>{"big.bin", "empty.bin", "out.bin"}));
}

// The old output is replaced only when a pack completes. A pack removes this output's leftover
// temporary files even when the pack itself fails, and temporary files of another output stay.
TEST_F(FileTransformTest, WhatAKilledPackLeftGoesAtTheNextPack) {
    WriteFile(dir / "src.bin", "source");
    transform.Add(Entry(dir / "src.bin"));
    const fs::path output = dir / "out.bin";
    WriteFile(output, "OLD");
    // A pack killed midway: its temporary file beside the output.
    WriteFile(dir / "out.bin.3f2a9c01.tmp", Bytes(1 << 20, 0xAB));
    WriteFile(dir / "keep.bin.3f2a9c01.tmp", "another output's");

    {
        // The disk fills up during this pack: the old output stays.
        const disk_test::TFileSizeLimit full(64);
        EXPECT_EQ(transform.Pack(output), -1);
    }
    EXPECT_NE(transform.ErrorText().find("File too large"), std::string::npos) << transform.ErrorText();
    EXPECT_EQ(ReadFile(output), Bytes({'O', 'L', 'D'}));
    EXPECT_EQ(dir.Names(), (std::set<std::string>{"src.bin", "out.bin", "keep.bin.3f2a9c01.tmp"}));

    ASSERT_EQ(transform.Pack(output), 0) << transform.ErrorText();
    // The output now holds one header and the six bytes of "source".
    EXPECT_EQ(ReadFile(output).size(), 128u + 6u);
    EXPECT_EQ(dir.Names(), (std::set<std::string>{"src.bin", "out.bin", "keep.bin.3f2a9c01.tmp"}));
}

TEST_F(FileTransformTest, AnEmptyListWritesNothingAndAPackNeedsAName) {
    const fs::path output = dir / "out.bin";
    WriteFile(output, "OLD");
    // An empty list is refused before the output name is checked, so an existing name and an empty
    // one give the same message, and the old output stays.
    for (const fs::path& name : {output, fs::path()}) {
        SCOPED_TRACE(name.string());
        EXPECT_EQ(transform.Pack(name), -1);
        EXPECT_EQ(transform.ErrorText(), "The list holds no files to pack");
        EXPECT_EQ(ReadFile(output), Bytes({'O', 'L', 'D'}));
        EXPECT_EQ(dir.Names(), std::set<std::string>{"out.bin"});
    }
    WriteFile(dir / "src.bin", "source");
    transform.Add(Entry(dir / "src.bin"));
    // The missing name is reported only once the list has something to pack.
    EXPECT_EQ(transform.Pack(""), -1);
    EXPECT_EQ(transform.ErrorText(), "No output file is given");
}

// A pipe as a source or a list would hold the pack or the load until someone
// wrote to it, and a device would be read without end: only regular files,
// or links to one, are taken, and the rest is refused at once, naming the
// entry or the file, with nothing written and nothing changed.
TEST_F(FileTransformTest, OnlyRegularFilesArePackedOrLoaded) {
    using disk_test::TSpecialKind;
    WriteFile(dir / "good.bin", "good");
    transform.OutputPath.Set("/keep.bin");
    transform.Add(Entry(dir / "good.bin"));
    TFileTransform list;
    list.OutputPath.Set("/listed.bin");
    list.Add(Entry(dir / "good.bin"));
    ASSERT_EQ(list.SaveToFile(dir / "list.ftf"), 0);
    fs::create_directory(dir / "folder");
    fs::create_symlink(dir / "good.bin", dir / "link-to-source");
    fs::create_symlink(dir / "list.ftf", dir / "link-to-list");
    const fs::path output = dir / "out.bin";

    struct Case {
        const char* what;
        std::function<std::string(const fs::path&)> make;  // empty, or why it could not be made
        bool taken;
    };
    // Both makers return an empty string on success, or the reason the special file could not be
    // made. linkTo makes the special file at "special" and links the case's path to it.
    const auto special = [](TSpecialKind kind) {
        return [kind](const fs::path& path) { return disk_test::MakeSpecial(kind, path); };
    };
    const auto linkTo = [&](TSpecialKind kind) {
        return [&, kind](const fs::path& path) {
            const std::string why = disk_test::MakeSpecial(kind, dir / "special");
            fs::create_symlink(dir / "special", path);
            return why;
        };
    };
    // A source or a list that would wait comes first: a regression ends the
    // run there, before a device is read without end.
    const Case cases[] = {
        {"a pipe", special(TSpecialKind::Pipe), false},
        {"a link to a pipe", linkTo(TSpecialKind::Pipe), false},
        {"a character device", special(TSpecialKind::EndlessDevice), false},
        {"a link to a character device", linkTo(TSpecialKind::EndlessDevice), false},
        {"a folder", [&](const fs::path& path) { fs::create_directory(path); return std::string(); }, false},
    };
    // A device read without end fills no disk: writes stop at 1 MiB.
    const disk_test::TFileSizeLimit bounded(1 << 20);
    const disk_test::TWatchdog watchdog(disk_test::kRefusedAtOnce);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Files left by the previous case are removed so that each case makes its own.
        fs::remove(dir / "special");
        const fs::path path = dir / "odd";
        fs::remove(path);
        const std::string why = c.make(path);
        if (!why.empty()) {
            ADD_FAILURE() << why;
            continue;
        }
        WriteFile(output, "OLD");
        const std::set<std::string> before = dir.Names();

        // The odd source is the second entry, so the error names "Entry 2". Delete(1) takes it out
        // again, leaving one entry for the load check and the next case.
        transform.Add(Entry(path));
        EXPECT_EQ(transform.Pack(output), -1);
        EXPECT_EQ(transform.ErrorText(), "Entry 2 (" + path.string() + "): its source is not a regular file");
        EXPECT_EQ(ReadFile(output), Bytes({'O', 'L', 'D'}));
        EXPECT_EQ(dir.Names(), before);
        transform.Delete(1);

        // Loading the odd file as a list also fails at once, naming the file, and keeps the output
        // path and the single entry.
        EXPECT_EQ(transform.LoadFromFile(path), -1);
        EXPECT_EQ(transform.ErrorText(), "\"" + path.string() + "\" is not a regular file");
        ASSERT_EQ(transform.Count(), 1);
        EXPECT_EQ(transform.OutputPath.Text(), "/keep.bin");
    }

    // Links to regular files are taken.
    transform.Add(Entry(dir / "link-to-source"));
    ASSERT_EQ(transform.Pack(output), 0) << transform.ErrorText();
    const auto parts = pack_test::ReadPackedFile(ReadFile(output));
    ASSERT_TRUE(parts.has_value());
    ASSERT_EQ(parts->size(), 2u);
    EXPECT_EQ((*parts)[1].body, Bytes({'g', 'o', 'o', 'd'}));
    // A source reached through a link is packed under the link's own name, not the name of its
    // target.
    EXPECT_EQ((*parts)[1].name, "link-to-source");
    ASSERT_EQ(transform.LoadFromFile(dir / "link-to-list"), 0) << transform.ErrorText();
    EXPECT_EQ(transform.OutputPath.Text(), "/listed.bin");
}

// A damaged list may hold bytes after a NUL in a path: the path ends at the
// NUL, so the part's name field is the name followed by zeros, and the list
// file keeps the bytes as they were.
TEST_F(FileTransformTest, AListPathEndsAtItsFirstNulByte) {
    WriteFile(dir / "src.bin", "source");
    // The stored path carries bytes after an embedded NUL. The second record's path starts with a
    // NUL, so it loads as an empty path.
    const std::string stored = (dir / "src.bin").string() + std::string("\0junk.bin", 9);
    Bytes file(256 + 2 * 280, 0);
    const auto putPath = [&](std::size_t at, const std::string& path) {
        file[at] = static_cast<std::uint8_t>(path.size());
        std::copy(path.begin(), path.end(), file.begin() + static_cast<std::ptrdiff_t>(at + 1));
    };
    putPath(256, stored);
    putPath(256 + 280, std::string("\0/etc/hosts", 11));
    const fs::path list = dir / "damaged.ftf";
    WriteFile(list, file);

    ASSERT_EQ(transform.LoadFromFile(list), 0) << transform.ErrorText();
    EXPECT_EQ(transform.Get(0)->Path.Text(), (dir / "src.bin").string());
    EXPECT_TRUE(transform.Get(1)->Path.Empty());
    // An entry with an empty path is refused by number before anything is written.
    EXPECT_EQ(transform.Pack(dir / "out.bin"), -1);
    EXPECT_EQ(transform.ErrorText(), "Entry 2 has no source file");
    transform.Delete(1);
    ASSERT_EQ(transform.Pack(dir / "out.bin"), 0) << transform.ErrorText();

    const auto parts = pack_test::ReadPackedFile(ReadFile(dir / "out.bin"));
    ASSERT_TRUE(parts.has_value());
    ASSERT_EQ(parts->size(), 1u);
    EXPECT_EQ((*parts)[0].name, "src.bin");
    EXPECT_TRUE((*parts)[0].namePadded);
    EXPECT_TRUE((*parts)[0].reservedZero);
    EXPECT_EQ((*parts)[0].body, Bytes({'s', 'o', 'u', 'r', 'c', 'e'}));
    // The header's checksum equals the sum of the body bytes.
    EXPECT_EQ((*parts)[0].checkSum, (*parts)[0].bodySum);

    ASSERT_EQ(transform.SaveToFile(dir / "again.ftf"), 0) << transform.ErrorText();
    const Bytes again = ReadFile(dir / "again.ftf");
    ASSERT_EQ(again.size(), 256u + 280u);
    // The saved record repeats the stored length byte and path, including the bytes after the NUL.
    EXPECT_TRUE(std::equal(file.begin() + 256, file.begin() + 256 + 1 + static_cast<std::ptrdiff_t>(stored.size()),
                           again.begin() + 256));
}

TEST_F(FileTransformTest, RefusesBadPacksAndKeepsTheOldOutput) {
    const fs::path good = dir / "good.bin";
    WriteFile(good, "good");
    const fs::path output = dir / "out.bin";
    const fs::path huge = dir / "huge.bin";
    std::ofstream(huge).close();
    std::error_code ec;
    // The 4 GiB source is sparse and is made only when resizing succeeds; otherwise its case is
    // skipped.
    fs::resize_file(huge, std::uintmax_t{1} << 32, ec);  // sparse: takes no room
    const bool haveHuge = !ec;

    struct Case { const char* what; std::vector<PackEntry> entries; std::string inError; };
    std::vector<Case> cases = {
        {"output is a source", {Entry(good), Entry(output)}, "Entry 2"},
        {"output is a source by another spelling", {Entry(dir.path() / "." / "out.bin")}, "Entry 1"},
        {"256 entries", std::vector<PackEntry>(256, Entry(good)), "256"},
        {"missing second source", {Entry(good), Entry(dir / "missing.bin")}, "Entry 2"},
        {"kind outside the table", {Entry(good, static_cast<TPartKind>(7))}, "Entry 1"},
        {"device id too big", {Entry(good, TPartKind::MCU, 256)}, "Entry 1"},
        {"version not a number", {Entry(good, TPartKind::MCU, 1, std::nan(""))}, "Entry 1"},
        {"entry without path", {PackEntry{}}, "Entry 1"},
    };
    if (haveHuge) cases.push_back({"source of 4 GiB", {Entry(good), Entry(huge)}, "Entry 2"});

    // Each case starts from an "OLD" output and a snapshot of the folder. A refused pack must name
    // the entry or count given in inError and leave both as they were. The cases cover 256
    // entries, a kind of 7, a device id of 256, a NaN version, an empty path, and the output named
    // as a source, even through "./".
    for (const auto& c : cases) {
        WriteFile(output, "OLD");
        const std::set<std::string> before = dir.Names();
        transform.Clear();
        for (const auto& e : c.entries) transform.Add(e);
        EXPECT_EQ(transform.Pack(output), -1) << c.what;
        EXPECT_NE(transform.ErrorText().find(c.inError), std::string::npos) << c.what << ": " << transform.ErrorText();
        EXPECT_EQ(ReadFile(output), Bytes({'O', 'L', 'D'})) << c.what;
        EXPECT_EQ(dir.Names(), before) << c.what;
    }

    transform.Clear();
    transform.Add(Entry(good));
    // An output in a folder that does not exist, or an unknown device code page, is also refused,
    // and the old output stays.
    EXPECT_EQ(transform.Pack(dir / "no-such-folder" / "out.bin"), -1);
    transform.DeviceCodePage = "NO-SUCH-CODE-PAGE";
    EXPECT_EQ(transform.Pack(output), -1);
    EXPECT_EQ(ReadFile(output), Bytes({'O', 'L', 'D'}));
}

}  // namespace
