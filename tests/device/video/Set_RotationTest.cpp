// Rotation, flip and the OSD planes on the simulated board: the registers
// each one leaves behind, its frame waits, and the guards against empty
// sizes and a stuck fill engine.

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "device/video/Set_OSD.h"
#include "device/video/Set_Rotation.h"
#include "device/video/ZORVA_Param.h"
#include "tests/device/video/SimulatedBoardFixture.h"

namespace {

using Values = std::vector<std::uint32_t>;

// Spacing between consecutive frame buffers: 8 × 0xA2D400 = 0x516A000, so channel 1's buffers
// start just after channel 0's eight.
constexpr std::uint32_t kBufferBytes = 0xA2D400;
constexpr std::uint32_t kChannel1Base = 0x516A000;
constexpr std::uint32_t kFrameWait = 0x177404;

class ChipTest : public SimulatedBoardTest {
protected:
    // Applies the defaults and resets the OSD, then clears the logs, so each test sees only the
    // writes of the routine it calls.
    void SetUp() override {
        SimulatedBoardTest::SetUp();
        ApplyDefaults();
        Set_OSD_Reset();
        sim_->ClearLogs();
    }

    // Counts the writes to the frame-wait register; each rotation or flip that takes effect is
    // expected to wait once.
    std::size_t FrameWaits() const { return Writes(kFrameWait).size(); }
    bool Wrote(std::uint32_t address, int ch) const { return !Writes(address, ch).empty(); }
};

// ---------------------------------------------------------------- rotation

using RotationTest = ChipTest;

// Write-side buffers are 0..3 plus the layout's offset, read-side buffers are 5, 6, 7, 4, the
// engine outputs are 4..7 and the engine inputs are 0..3, all relative to the channel's base. The
// length register equals the smaller of the input width and the output height in every case, for
// example min(1280, 800) = 800.
TEST_F(RotationTest, RotatedLayoutsProgramWindowsBuffersAndEngine) {
    const struct {
        const char* name;
        int ch, type, iw, ih, ow, oh;
        std::uint32_t readWidth, lines, w, w2, offset, mode, length;
    } cases[] = {
        {"full HD turned, layout 1", 0, 1, 1920, 1080, 1080, 1920, 1080, 1920, 9, 15, 0, 3, 1920},
        {"full HD turned, layout 2", 0, 2, 1920, 1080, 1080, 1920, 1080, 1920, 9, 15, 32, 1, 1920},
        {"720p into a smaller window, layout 1", 0, 1, 1280, 720, 480, 800, 480, 800, 6, 7, 98304, 3, 800},
        {"720p into a smaller window, layout 2, channel 1", 1, 2, 1280, 720, 480, 800, 480, 800, 6, 7, 1152, 1, 800},
        {"input smaller both ways, layout 2", 0, 2, 720, 480, 1080, 1920, 480, 1920, 4, 6, 128, 1, 720},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        sim_->ClearLogs();
        Set90degreeRotationZORV(c.ch, c.type, c.iw, c.ih, c.ow, c.oh);
        const std::uint32_t base = c.ch == 1 ? kChannel1Base : 0;
        const std::uint32_t writeSide[4] = {0x0B0804, 0x0B0C04, 0x0B1004, 0x0B1404};
        const std::uint32_t readSide[4] = {0x0B1804, 0x0B1C04, 0x0B2004, 0x0B2404};
        const std::uint32_t readBuffer[4] = {5, 6, 7, 4};
        const std::uint32_t engineOut[4] = {0x0B5C04, 0x0B6004, 0x0B6404, 0x0B6804};
        const std::uint32_t engineIn[4] = {0x0B6C04, 0x0B7004, 0x0B7404, 0x0B7804};
        for (std::uint32_t i = 0; i < 4; ++i) {
            EXPECT_EQ(Reg(writeSide[i], c.ch), base + i * kBufferBytes + c.offset) << i;
            EXPECT_EQ(Reg(readSide[i], c.ch), base + readBuffer[i] * kBufferBytes) << i;
            EXPECT_EQ(Reg(engineOut[i], c.ch), base + (4 + i) * kBufferBytes) << i;
            EXPECT_EQ(Reg(engineIn[i], c.ch), base + i * kBufferBytes) << i;
        }
        EXPECT_EQ(Reg(0x040A02, c.ch), c.readWidth);
        EXPECT_EQ(Reg(0x040E02, c.ch), c.lines);
        // The width codes appear crossed over: 0x0B2801 and 0x0B7D01 get one code, and 0x0B2901
        // and 0x0B7C01 get the other.
        EXPECT_EQ(Reg(0x0B2801, c.ch), c.w);
        EXPECT_EQ(Reg(0x0B2901, c.ch), c.w2);
        EXPECT_EQ(Reg(0x0B7C01, c.ch), c.w2);
        EXPECT_EQ(Reg(0x0B7D01, c.ch), c.w);
        // Layout 1 gives mode 3, layout 2 gives mode 1, and 0x016C02 is 16 in every case.
        EXPECT_EQ(Reg(0x016701, c.ch), c.mode);
        EXPECT_EQ(Reg(0x016802, c.ch), static_cast<std::uint32_t>(c.ih));
        EXPECT_EQ(Reg(0x016A02, c.ch), c.length);
        EXPECT_EQ(Reg(0x016C02, c.ch), 16u);
        EXPECT_EQ(FrameWaits(), 1u);
    }
}

// A zero factor means that direction was not scaled: case 1 only scales down, and case 4 only
// scales up. The read width and lines show the clamping: in case 2, 1080 is the input height,
// below the 1200 output width.
TEST_F(RotationTest, WindowsFollowHowTheInputMeetsTheTurnedOutput) {
    // Type 3 sets the windows only. The scaler's factors show which sizes
    // the window programming was given: horizontal up, vertical up,
    // horizontal down, vertical down.
    const struct {
        const char* name;
        int iw, ih, ow, oh;
        std::uint32_t readWidth, lines;
        Values factors;
    } cases[] = {
        {"1: input wider and taller than the turned output", 1920, 1080, 1000, 1600, 1000, 1600,
         {0, 0, 54608, 60677}},
        {"2: input wider, output wider than the input is tall", 1920, 1080, 1200, 1600, 1080, 1600,
         {0, 0, 54608, 0}},
        {"3: output taller than the input is wide, input taller", 1280, 720, 640, 1920, 640, 1280,
         {0, 0, 0, 58245}},
        {"4: input smaller both ways", 720, 480, 1080, 1920, 480, 1920, {29094, 24555, 0, 0}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        sim_->ClearLogs();
        Set90degreeRotationZORV(0, 3, c.iw, c.ih, c.ow, c.oh);
        EXPECT_EQ(Reg(0x040A02), c.readWidth);
        EXPECT_EQ(Reg(0x040E02), c.lines);
        EXPECT_EQ((Values{Reg(0x044102), Reg(0x044602), Reg(0x074702), Reg(0x074C02)}), c.factors);
    }
}

// For both off and layout 1, the engine's four output buffers (0x5C..0x68) must be written before
// its four input buffers (0x6C..0x78).
TEST_F(RotationTest, EngineBuffersAreWrittenOutputsFirst) {
    for (int type : {0, 1}) {
        SCOPED_TRACE(type);
        sim_->ClearLogs();
        Set90degreeRotationZORV(0, type, 1920, 1080, 1080, 1920);
        Values order;
        for (const auto& w : sim_->ChipWrites()) {
            if (!w.IsBankSelect() && w.bank == 0x0B && w.reg >= 0x5C && w.reg <= 0x78) order.push_back(w.reg);
        }
        EXPECT_EQ(order, (Values{0x5C, 0x60, 0x64, 0x68, 0x6C, 0x70, 0x74, 0x78}));
    }
}

TEST_F(RotationTest, InputSmallerBothWaysSwapsTheCaptureSize) {
    // The last writes are the input width plus one and the height plus one, 721 and 481.
    Set90degreeRotationZORV(0, 1, 720, 480, 1080, 1920);
    // Written over what the window programming left there.
    EXPECT_EQ(Writes(0x071A02).back(), 721u);
    EXPECT_EQ(Writes(0x071E02).back(), 481u);
}

// Type 3 changes only the window registers: no buffer, engine or mode register is written, and
// there is no frame wait.
TEST_F(RotationTest, TypeThreeSetsTheRotatedWindowsOnly) {
    Set90degreeRotationZORV(0, 3, 1920, 1080, 1080, 1920);
    EXPECT_EQ(Reg(0x040A02), 1080u);
    EXPECT_EQ(Reg(0x040E02), 1920u);
    for (std::uint32_t reg : {0x0B0804u, 0x0B1804u, 0x0B2801u, 0x0B5C04u, 0x0B7C01u, 0x016701u, 0x016802u}) {
        EXPECT_FALSE(Wrote(reg, 0)) << std::hex << reg;
    }
    EXPECT_EQ(FrameWaits(), 0u);
}

// When off, channel 1's engine reads from the channel base and writes four buffers up (0x28B5000 =
// 4 × 0xA2D400). Its width codes are 15, and channel 0 is left untouched.
TEST_F(RotationTest, OffPutsTheEngineOnTheChannelsOwnBuffersWithoutAWait) {
    Set90degreeRotationZORV(1, 0, 1920, 1080, 1920, 1080);
    EXPECT_EQ(Reg(0x0B6C04, 1), kChannel1Base);
    EXPECT_EQ(Reg(0x0B5C04, 1), kChannel1Base + 0x28B5000);
    EXPECT_EQ(Reg(0x016701, 1), 0u);
    EXPECT_EQ(Reg(0x016C02, 1), 16u);
    for (std::uint32_t reg : {0x0B2801u, 0x0B2901u, 0x0B7C01u, 0x0B7D01u}) EXPECT_EQ(Reg(reg, 1), 15u);
    EXPECT_FALSE(Wrote(0x0B0804, 1));
    EXPECT_FALSE(Wrote(0x0B5C04, 0));
    EXPECT_EQ(FrameWaits(), 0u);
}

// The expected codes are the width divided by 128 and rounded up: 129 → 2, 1080 → 8.4 → 9, 1920 →
// 15, 0 → 0.
TEST_F(RotationTest, LineWidthCodes) {
    const int cases[][2] = {{0, 0}, {1, 1}, {128, 1}, {129, 2}, {480, 4}, {720, 6}, {1080, 9}, {1920, 15}};
    for (const auto& c : cases) EXPECT_EQ(LineWidthCode(c[0]), c[1]) << c[0];
}

// ---------------------------------------------------------------- flip

using FlipTest = ChipTest;

// Upside down starts each buffer at the last output line, (lines − 1) × 8192, for example 1079 ×
// 8192 for 1080 lines. It also raises the width register from 16 to 240. Only PM_FLIP 1 sets the
// mirror, and an empty output window keeps the offset at 0.
TEST_F(FlipTest, UpsideDownWritesFromTheLastLineAndSetsTheMirror) {
    const struct {
        const char* name;
        int upsideDown, flip, outputLines;
        std::uint32_t offset, width, mirror;
    } cases[] = {
        {"normal", 0, 0, 1080, 0, 16, 0},
        {"mirror", 0, 1, 1080, 0, 16, 1},
        {"mirror value 2 is no mirror", 0, 2, 1080, 0, 16, 0},
        {"interlaced 540 lines onto 1080", 1, 0, 1080, 1079u * 8192, 240, 0},
        {"onto 720 lines", 1, 1, 720, 719u * 8192, 240, 1},
        {"empty output window stays inside the buffers", 1, 0, 0, 0, 240, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        sim_->ClearLogs();
        PS_MWI_SC[0] = 16;
        PM_IWIN_VW[0] = 540;
        PI_SCAN_MODE[0] = 1;
        PM_OWIN_VW[0] = c.outputLines;
        PM_UPSIDEDOWN[0] = c.upsideDown;
        PM_FLIP[0] = c.flip;
        set_flip(0);
        // The first buffer register holds the fourth memory area, and the other three follow in
        // order 0, 1, 2.
        EXPECT_EQ(Reg(0x0B0804), c.offset + static_cast<std::uint32_t>(PS_MEM_SC[0][3]));
        EXPECT_EQ(Reg(0x0B0C04), c.offset + static_cast<std::uint32_t>(PS_MEM_SC[0][0]));
        EXPECT_EQ(Reg(0x0B1004), c.offset + static_cast<std::uint32_t>(PS_MEM_SC[0][1]));
        EXPECT_EQ(Reg(0x0B1404), c.offset + static_cast<std::uint32_t>(PS_MEM_SC[0][2]));
        EXPECT_EQ(Reg(0x0B2801), c.width);
        EXPECT_EQ(Reg(0x012301), c.mirror);
        EXPECT_EQ(FrameWaits(), 1u);
    }
}

// With the 90-degree flag set, set_flip writes only the mirror register on channel 1's address,
// with no buffer, width or frame-wait writes.
TEST_F(FlipTest, ARotatedChannelKeepsOnlyTheMirror) {
    PM_FLIP_90DEGREE[1] = 1;
    PM_UPSIDEDOWN[1] = 1;
    PM_FLIP[1] = 1;
    set_flip(1);
    std::vector<std::uint32_t> written;
    for (const auto& w : sim_->ChipWrites()) {
        if (!w.IsBankSelect()) written.push_back(w.Address());
    }
    EXPECT_EQ(written, std::vector<std::uint32_t>{OnChannel(0x012301, 1)});
    EXPECT_EQ(Reg(0x012301, 1), 1u);
}

// ---------------------------------------------------------------- OSD planes

using OsdTest = ChipTest;

// With PS_OSDMWI 16, the start address fits base + 20 × 2048 + 10 = 0xEE0A00A. The size registers
// get width − 1 = 99 and height − 1 = 4, the colour register gets 252, and the call returns 1.
TEST_F(OsdTest, PaintFillsTheRectangleOfThePlane) {
    PS_OSDMWI = 16;
    ST_OSDAD[1] = 0xEE00000;
    OSDCT = 0x28;
    EXPECT_EQ(osd_paint(10, 100, 20, 5, 252, 1), 1);
    EXPECT_EQ(Reg(0x002604), 0xEE0A00Au);
    EXPECT_EQ(Reg(0x003302), 99u);
    EXPECT_EQ(Reg(0x003502), 4u);
    EXPECT_EQ(Reg(0x002003), 252u);
    // The fill starts with the control write, keeping the histogram's bits.
    EXPECT_EQ(Writes(0x001E01), std::vector<std::uint32_t>{0x29});
    // The fill is started by setting bit 0 of OSDCT, 0x28 → 0x29. The stored copy is kept, and
    // this start is the last chip write.
    EXPECT_EQ(OSDCT, 0x29);
    EXPECT_EQ(sim_->ChipWrites().back().Address(), 0x001E01u);
}

// Zero or negative sizes and planes other than 0 and 1 return 0 and leave the chip log empty.
TEST_F(OsdTest, EmptyRectanglesAndOtherPlanesPaintNothing) {
    ST_OSDAD[0] = 0xEB00000;
    const int cases[][6] = {{0, 0, 0, 5, 1, 0}, {0, 5, 0, 0, 1, 0}, {0, -3, 0, 5, 1, 0}, {0, 5, 0, 5, 1, 2},
                            {0, 5, 0, 5, 1, -1}};
    for (const auto& c : cases) {
        EXPECT_EQ(osd_paint(c[0], c[1], c[2], c[3], c[4], c[5]), 0);
    }
    EXPECT_TRUE(sim_->ChipLog().empty());
}

TEST_F(OsdTest, AFillThatNeverEndsIsGivenUpAtItsBound) {
    ST_OSDAD[0] = 0xEB00000;
    // The status register reads 1 two thousand times, so the fill never reports done. The paint
    // must give up and return 0 after 500 to 600 ms of simulated time.
    sim_->ScriptReads(0x002C01, std::vector<std::uint32_t>(2000, 1));
    const std::uint64_t start = clock_.NowUs();
    EXPECT_EQ(osd_paint(0, 8, 0, 8, 1, 0), 0);
    const std::uint64_t waited = clock_.NowUs() - start;
    EXPECT_GE(waited, 500000u);
    EXPECT_LT(waited, 600000u);
}

// set_osd takes both plane bases from PS_OSDSAD0/1 and fills each plane over 1280 × 720, writing
// the sizes as 1279 and 719 and the colour as 239.
TEST_F(OsdTest, SetUpClearsBothPlanesOverOutputOnesSize) {
    PS_PANEL_ACT_HW = 1280;
    PS_PANEL_ACT_VW = 720;
    OSDCT = 0x20;
    set_osd();
    EXPECT_EQ(ST_OSDAD[0], PS_OSDSAD0);
    EXPECT_EQ(ST_OSDAD[1], PS_OSDSAD1);
    EXPECT_EQ(Writes(0x002604), (std::vector<std::uint32_t>{static_cast<std::uint32_t>(PS_OSDSAD0),
                                                             static_cast<std::uint32_t>(PS_OSDSAD1)}));
    EXPECT_EQ(Writes(0x003302), (std::vector<std::uint32_t>{1279, 1279}));
    EXPECT_EQ(Writes(0x003502), (std::vector<std::uint32_t>{719, 719}));
    EXPECT_EQ(Writes(0x002003), (std::vector<std::uint32_t>{239, 239}));
    // The histogram's bit 5 is gone: each output's set-up clears the control.
    EXPECT_EQ(Writes(0x001E01), (std::vector<std::uint32_t>{0, 0, 1, 1}));
    for (int ch = 0; ch < 2; ++ch) {
        SCOPED_TRACE(ch);
        EXPECT_EQ(Reg(0x021B01, ch), 16u);
        EXPECT_EQ(Reg(0x020B01, ch), 0x15u);
        EXPECT_EQ(Reg(0x020E01, ch), 0xEFu);
        EXPECT_EQ(Reg(0x022001, ch), 0x20u);
        EXPECT_EQ(Reg(0x022301, ch), 0u);
        EXPECT_EQ(Reg(0x023401, ch), 0x40u);
        EXPECT_EQ(Reg(0x023701, ch), 0u);
    }
    EXPECT_EQ(Reg(0x003101), 15u);
    EXPECT_EQ(Writes(0x001D01), (std::vector<std::uint32_t>{0x40, 0x40}));
}

}  // namespace
