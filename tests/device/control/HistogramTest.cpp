// The brightness histogram drawn on the OSD plane of the simulated board:
// the bars are read back from frame memory, where the OSD engine's fills
// land.

#include "device/control/Histogram.h"
#include "device/video/RegisterMap.h"
#include "device/video/Set_OSD.h"
#include "device/video/ZORVA_Param.h"
#include "tests/device/control/CommandFixture.h"

namespace {

constexpr int kPitch = 4 * 128;  // PS_OSDMWI 4 in this test

class HistogramTest : public CommandFixture {
protected:
    void SetUp() override {
        CommandFixture::SetUp();
        // A small panel keeps the plane clears short.
        PS_PANEL_ACT_HW = 400;
        PS_PANEL_ACT_VW = 420;
        PS_OSDMWI = 4;
        PM_DISPLAY_MODE = 1;
        set_osd();
        reset_pm_HIST_Buf();
    }

    void SetBins(int channel, std::initializer_list<int> values) {
        int k = 0;
        for (int v : values) sim->SetRegister(kHistogramBins[channel] + (k++ << 8), static_cast<std::uint32_t>(v));
    }

    // The palette index at (x, y) of plane 0.
    int PlanePixel(int x, int y) const {
        return sim->FrameMemory().Byte(static_cast<std::uint32_t>(ST_OSDAD[0] + y * kPitch + x));
    }

    // The run of bin k's row: how many pixels from the left edge have the
    // bar's colour.
    int BarLength(int k) const {
        const int y = PM_OSD_VST + 40 * (k + 1) + 20;
        const int colour = k % 2 == 0 ? 252 : 249;
        int n = 0;
        while (n < 300 && PlanePixel(PM_OSD_HST + n, y) == colour) ++n;
        return n;
    }
};

TEST_F(HistogramTest, ScaleCodeFollowsTheOutputWindowArea) {
    struct Case {
        unsigned area;
        int code;
    };
    const Case cases[] = {{1920 * 1080, 1}, {720 * 480, 3},   {0x200001, 0}, {0x200000, 1},
                          {0x1001, 9},      {0x1000, 10},     {0, 10},       {0x40001, 3}};
    for (const Case& c : cases) EXPECT_EQ(Histogram_Scale_Code(c.area), c.code) << c.area;

    PM_OWIN_HW[1] = 1920;
    PM_OWIN_VW[1] = 1080;
    osd_func249d(1);
    EXPECT_EQ(Written(0x05 + 11, 0x47), (std::vector<std::uint32_t>{17}));
}

TEST_F(HistogramTest, BarsGrowFromTheirCountsAndShrinkingBarsAreErased) {
    SetBins(0, {0, 255, 199, 7, 0, 0, 0, 0});
    osd_func249d(0);
    EXPECT_EQ(BarLength(0), 1);
    // A full count meets the end mark: 257 pixels of bar colour in a row.
    EXPECT_EQ(BarLength(1), 257);
    EXPECT_EQ(BarLength(2), 200);
    EXPECT_EQ(PlanePixel(PM_OSD_HST + 256, PM_OSD_VST + 40 * 3), 252);  // end mark
    EXPECT_EQ(PlanePixel(PM_OSD_HST + 200, PM_OSD_VST + 40 * 3), 239);
    EXPECT_EQ(pm_HIST2_Buf[0], 200);

    // 200 to 120 pixels: the 80 pixels from 120 on are painted empty.
    SetBins(0, {0, 255, 119, 7, 0, 0, 0, 0});
    osd_func249d(0);
    EXPECT_EQ(BarLength(2), 120);
    for (int x = 120; x < 200; ++x) EXPECT_EQ(PlanePixel(PM_OSD_HST + x, PM_OSD_VST + 40 * 3 + 39), 239) << x;
    EXPECT_EQ(pm_HIST2_Buf[0], 120);
    // Rows are 40 lines high and start 40 lines below the histogram's top.
    EXPECT_EQ(PlanePixel(PM_OSD_HST, PM_OSD_VST + 39), 239);
    EXPECT_EQ(PlanePixel(PM_OSD_HST, PM_OSD_VST + 40), 252);
}

TEST_F(HistogramTest, OneOutputShowsOneChannelOnPlaneZeroAndOffClosesChannelZerosWindow) {
    PM_CHANNEL = 1;
    PM_DIS_HISTOGRAM[0] = 1;
    SetBins(1, {99, 0, 0, 0, 0, 0, 0, 0});
    const std::string on = Send(Frame(0x95, 0x1A, 1));
    EXPECT_TRUE(on.ends_with(":FRVC06\r\n")) << on;
    EXPECT_EQ(PM_DIS_HISTOGRAM[1], 1);
    EXPECT_EQ(PM_DIS_HISTOGRAM[0], 0);
    // Channel 0's window opened: bit 1 of its window control, output 1's
    // position, the update word 3, 1, then 0 after the next frame.
    EXPECT_EQ(sim->Register(0x020901) & 0x02, 0x02u);
    EXPECT_EQ(sim->Register(0x020F02), static_cast<std::uint32_t>(PS_PANEL_ACT_HST - 6));
    EXPECT_EQ(sim->Register(0x021102), 400u);
    const auto updates = Written(0x00, 0x04);
    ASSERT_GE(updates.size(), 3u);
    EXPECT_EQ(std::vector<std::uint32_t>(updates.end() - 3, updates.end()), (std::vector<std::uint32_t>{3, 1, 0}));
    // The switch forgot the drawn lengths.
    EXPECT_EQ(pm_HIST0_Buf[1], 255);

    // The main loop redraws channel 1's bins on plane 0.
    osd_func249d(1);
    EXPECT_EQ(BarLength(0), 100);

    PM_CHANNEL = 1;
    EXPECT_TRUE(Send(Frame(0x95, 0x1A, 0)).ends_with(":FRVC06\r\n"));
    EXPECT_EQ(sim->Register(0x020901) & 0x02, 0u);
    EXPECT_EQ(PM_DIS_HISTOGRAM[1], 0);
}

TEST_F(HistogramTest, DualOutputShowsBothChannelsAndOffClosesOnlyThatChannelsWindow) {
    PM_DISPLAY_MODE = 5;
    const std::uint32_t kWindowControl[2] = {0x020901, 0x0D0901};  // channel 1: bank 2 + 11
    const struct {
        const char* name;
        int channel, on;
        int shown[2];
    } steps[] = {
        {"channel 0 on", 0, 1, {1, 0}},
        {"channel 1 on beside it", 1, 1, {1, 1}},
        {"channel 1 off", 1, 0, {1, 0}},
        {"channel 0 off", 0, 0, {0, 0}},
    };
    for (const auto& step : steps) {
        SCOPED_TRACE(step.name);
        PM_CHANNEL = step.channel;
        EXPECT_TRUE(Send(Frame(0x95, 0x1A, step.on)).ends_with(":FRVC06\r\n"));
        for (int ch = 0; ch < 2; ++ch) {
            EXPECT_EQ(PM_DIS_HISTOGRAM[ch], step.shown[ch]) << ch;
            EXPECT_EQ(sim->Register(kWindowControl[ch]) & 0x02, step.shown[ch] != 0 ? 0x02u : 0u) << ch;
        }
    }
}

TEST_F(HistogramTest, PaletteEntries) {
    struct Case {
        int index;
        std::array<int, 3> rgb;
    };
    const Case cases[] = {{0, {0, 0, 0}},         {9, {166, 202, 240}},  {10, {64, 32, 0}},
                          {239, {224, 160, 192}}, {245, {160, 192, 192}}, {246, {255, 251, 240}},
                          {249, {255, 0, 0}},     {252, {0, 0, 255}},    {255, {255, 255, 255}}};
    for (const Case& c : cases) {
        for (int i = 0; i < 3; ++i) EXPECT_EQ(Osd_Palette[3 * c.index + i], c.rgb[i]) << c.index;
    }
    osd_write_plt();
    EXPECT_EQ(Written(0x02, 0x1D).size(), 768u);
    EXPECT_EQ(Written(0x02 + 11, 0x1D).size(), 768u);
    EXPECT_EQ(Written(0x02, 0x0A), (std::vector<std::uint32_t>{0x40}));
}

}  // namespace
