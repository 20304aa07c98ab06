#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "device/video/Set_Color.h"
#include "device/video/ZORVA_Param.h"
#include "tests/device/control/CommandFixture.h"

namespace {

using Values = std::vector<std::uint32_t>;

class ColourCommandsTest : public CommandFixture {
protected:
    // Channel 0's colour-region table as the chip holds it after every
    // write so far (an address, low byte first, then four bytes per entry).
    Values RegionTable() const {
        Values table(4096, 0xFFFFFFFFu);
        std::uint32_t address = 0;
        int addressBytes = 0;
        int dataBytes = 0;
        std::uint32_t word = 0;
        for (const auto& w : sim->ChipWrites()) {
            if (w.IsBankSelect() || w.bank != 0x05) continue;
            if (w.reg == 0x4C) {
                address = addressBytes++ % 2 == 0 ? w.value : address | w.value << 8;
                dataBytes = 0;
                word = 0;
            } else if (w.reg == 0x4D) {
                word |= w.value << (8 * dataBytes);
                if (++dataBytes == 4) {
                    table[address++ % table.size()] = word;
                    word = 0;
                    dataBytes = 0;
                }
            }
        }
        return table;
    }
};

// Each command reaches the chip through the picture setters: the register
// it names holds the new value afterwards.
TEST_F(ColourCommandsTest, CommandsProgramTheRegistersOfTheirSetting) {
    const struct {
        const char* name;
        std::string frame;
        std::function<void()> before;
        int bank;
        int reg;
        Values expected;  // the last values written, in order
    } cases[] = {
        {"hue 10 turns the chroma pair", Frame(0x80, 0x06, 10, 0), {}, 0x05, 0x60, {63297}},
        {"colour temperature 2 sets its gains", Frame(0x80, 0x08, 2), {}, 0x05, 0x64, {13626}},
        {"Y gain 57", Frame(0x80, 0x04, 1, 57, 0), {}, 0x07, 0x24, {291}},
        {"blue brightness -10", Frame(0x80, 0x28, 2, 0xF6, 0xFF), {}, 0x05, 0x26, {0xFF6}},
        {"green contrast 150", Frame(0x80, 0x2A, 1, 150, 0), {}, 0x05, 0x1E, {768}},
        {"gamma 3 picks curve 2", Frame(0x77, 0x00, 3), {}, 0x03, 0x3D, {2}},
        {"colour inversion on", Frame(0x80, 0x2E, 1), {}, 0x01, 0x20, {0x80}},
        {"horizontal sharpness -3 softens", Frame(0x80, 0x0E, 0xFD, 0xFF), {}, 0x04, 0x14, {52}},
        {"vertical sharpness 2 sharpens", Frame(0x80, 0x10, 2, 0), {}, 0x04, 0x19, {2}},
        {"background on", Frame(0x80, 0x24, 1), {}, 0x05, 0x40, {0xFF}},
        {"temporal noise reduction 3", Frame(0x80, 0x18, 3), {}, 0x0A, 0x14, {31}},
        {"mosquito noise reduction 2", Frame(0x80, 0x1C, 2), {}, 0x0A, 0x29, {0x3F}},
        {"combing reduction 3 on an interlaced input", Frame(0x80, 0x1E, 3), [] { PI_SCAN_MODE[0] = 1; }, 0x09,
         0x3C, {112}},
        {"motion detection 2 on an interlaced input", Frame(0x7A, 0x0C, 2), [] { PI_SCAN_MODE[0] = 1; }, 0x09,
         0x1D, {16}},
        {"diagonal correction 1 on an interlaced input", Frame(0x7A, 0x0E, 1), [] { PI_SCAN_MODE[0] = 1; }, 0x09,
         0x51, {255}},
        {"skin region 5: its first row", Frame(0x80, 0x0A, 2, 5), {}, 0x05, 0x4C,
         {(33 * 64 + 18) & 0xFF, (33 * 64 + 18) >> 8}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Restart();
        if (c.before) c.before();
        Send(c.frame);
        const Values written = Written(c.bank, c.reg);
        ASSERT_GE(written.size(), c.expected.size());
        EXPECT_EQ(Values(written.end() - static_cast<long>(c.expected.size()), written.end()), c.expected);
    }
}

// The de-interlacer path follows the input and the noise reduction on
// every build: off for a progressive input without noise reduction, on for
// an interlaced one.
TEST_F(ColourCommandsTest, DeinterlacerPathFollowsTheInputOnEveryBuild) {
    PI_SCAN_MODE[0] = 0;
    Send(Frame(0x80, 0x18, 0));  // temporal noise reduction off
    EXPECT_EQ(Written(0x09, 0x64), Values{0});
    EXPECT_TRUE(Written(0x09, 0x08).empty());

    Quiet();
    PI_SCAN_MODE[0] = 1;
    Send(Frame(0x80, 0x18, 0));
    EXPECT_EQ(Written(0x09, 0x08).size(), 1u);
    EXPECT_EQ(Written(0x07, 0x10), Values{0x80});
}

// A colour-region change sent while another is still under way: the table
// ends as the whole table of the final levels, whatever the windows.
TEST_F(ColourCommandsTest, AColourRegionChangeOverAnotherEndsAtTheTableOfTheFinalLevels) {
    struct Change {
        int type;  // 0 blue, 1 green, 2 skin
        int level;
        int passes;  // loop passes before the next change
    };
    const struct {
        const char* name;
        std::vector<Change> changes;
    } cases[] = {
        {"skin 5, then green 3 after 6 rows", {{2, 5, 6}, {1, 3, 0}}},
        {"skin 5, then skin 8 after 6 rows", {{2, 5, 6}, {2, 8, 0}}},
        {"blue 3, green 2 and skin 5 one after another", {{0, 3, 1}, {1, 2, 2}, {2, 5, 0}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Restart();
        set_clrm(0, 0, 0, 0, 3);
        for (const Change& change : c.changes) {
            Send(Frame(0x80, 0x0A, change.type, change.level));
            for (int i = 0; i < change.passes; ++i) Main_Loop_Pass();
        }
        for (int i = 0; i < 200 && PM_CNT_CLRM[0] != 0; ++i) Main_Loop_Pass();
        ASSERT_EQ(PM_CNT_CLRM[0], 0);
        const Values changed = RegionTable();
        const int blue = PM_CLRM1[0];
        const int green = PM_CLRM2[0];
        const int skin = PM_CLRM3[0];

        Restart();
        set_clrm(0, blue, green, skin, 3);
        const Values whole = RegionTable();
        int differing = 0;
        for (std::size_t i = 0; i < whole.size(); ++i) differing += changed[i] == whole[i] ? 0 : 1;
        EXPECT_EQ(differing, 0);
    }
}

}  // namespace
