// The two long frames through the console: 0xF1 with every picture setting
// of a channel (205 characters, longer than a normal console line), 0xF2
// with the input timing, and their channel byte.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "device/control/Task_Command.h"
#include "device/video/Check_input.h"
#include "device/video/ZORVA_Param.h"
#include "tests/device/control/CommandFixture.h"

namespace {

// The settings of 0xF1 in frame order.
int* const kPictureFields[45] = {
    PM_IWIN_HST,   PM_IWIN_VST,   PM_IWIN_HW,    PM_IWIN_VW,    PM_OWIN_HST, PM_OWIN_VST,   PM_OWIN_HW,
    PM_OWIN_VW,    PM_IFORMAT,    PM_BRIGHT_R,   PM_BRIGHT_G,   PM_BRIGHT_B, PM_CONTRAST_R, PM_CONTRAST_G,
    PM_CONTRAST_B, PM_COLOR_Y,    PM_COLOR_U,    PM_COLOR_V,    PM_HUE,      PM_CTEMP,      PM_CLRM1,
    PM_CLRM2,      PM_CLRM3,      PM_GAMMA,      PM_HSHARP,     PM_VSHARP,   PM_HNR,        PM_VNR,
    PM_TNR,        PM_BNR,        PM_MNR,        PM_COMB,       PM_UPSIDEDOWN, PM_FLIP,     PM_FLIP_90DEGREE,
    PM_COLOR_INVERT, PM_IPEN,     PM_IP_DELAY,   PM_22PD,       PM_22PDSQTH, PM_23PD,       PM_23PDSQTH,
    PM_MVFLT,      PM_DIAG,       PM_24SF,
};
// Brightness, hue and sharpness are signed.
bool isSignedField(int i) { return (i >= 9 && i <= 11) || i == 18 || i == 24 || i == 25; }

// The settings of 0xF2 in frame order, compared one by one with the seven fields the input timing
// test sends.
int* const kInputFields[7] = {PI_ACT_HST, PI_ACT_VST, PI_ACT_HW, PI_ACT_VW, PI_HTOTAL, PI_VTOTAL, PI_SYNC_HV_POL};

class FastSyncTest : public CommandFixture {
protected:
    // A distinct value per field; the signed ones near the top of the
    // 16-bit range, so they arrive negative.
    static std::vector<int> DistinctFields() {
        // Unsigned field i gets 0x1000 + i * 0x111, so field 0 is 0x1000 and field 44 is 0x3EEC.
        // Signed field i gets 0xFFFF - i, so brightness red (i = 9) sends 0xFFF6, which reads as
        // -10 in 16 bits.
        std::vector<int> values;
        for (int i = 0; i < 45; ++i) values.push_back(isSignedField(i) ? 0xFFFF - i : 0x1000 + i * 0x111);
        return values;
    }
};

TEST_F(FastSyncTest, WholePictureFrameSetsEveryFieldOfItsChannel) {
    // A 45-field line is 205 characters and a 7-field line is 53, so each field takes four
    // characters and the frame around them takes 25.
    const std::string line = LongFrame(0xF1, 1, DistinctFields());
    ASSERT_EQ(line.size(), 205u);
    // ":FRVC06" is the answer to a frame that is taken; a refused channel gets ":FRVC15".
    EXPECT_EQ(Send(line), ":FRVC06\r\n");
    EXPECT_EQ(PM_CHANNEL, 1);
    for (int i = 0; i < 45; ++i) {
        SCOPED_TRACE(i);
        // 0xFFFF - i read as a signed 16-bit value is -1 - i. Hue (i = 18), for example, sends
        // 0xFFED and arrives as -19.
        const int expected = isSignedField(i) ? -1 - i : 0x1000 + i * 0x111;
        // Index 1 is the slot of channel 1, the channel byte of this frame.
        EXPECT_EQ(kPictureFields[i][1], expected);
    }
    // Channel 0 keeps its settings.
    EXPECT_EQ(PM_OWIN_HW[0], 1920);
    EXPECT_EQ(PM_24SF[0], 0);
    // Sharpness filter, picture, and the output again for the flip.
    EXPECT_TRUE(Has(Picture_Steps.calls, "set_sharpness(1)"));
    // The frame builds the picture exactly once, and the output timing is set after that build.
    EXPECT_EQ(Builds(), 1);
    EXPECT_TRUE(OutputTimingAfterLastBuild());
}

TEST_F(FastSyncTest, FieldsMissingFromAShortLineReadAsZero) {
    // These start at 7, so a zero afterwards shows the short line wrote these fields rather than
    // leaving them alone.
    PM_24SF[0] = 7;
    PM_DIAG[0] = 7;
    const std::vector<int> fields(10, 0x0123);
    // Ten whole fields fill indices 0 to 9, so brightness red is the last whole one. The extra "4"
    // is all that arrives of index 10.
    EXPECT_EQ(Send(LongFrame(0xF1, 0, fields) + "4"), ":FRVC06\r\n");
    EXPECT_EQ(PM_IFORMAT[0], 0x0123);
    EXPECT_EQ(PM_BRIGHT_R[0], 0x0123);
    EXPECT_EQ(PM_BRIGHT_G[0], 0x0040);  // the one digit there is the high digit of the low byte
    EXPECT_EQ(PM_BRIGHT_B[0], 0);
    EXPECT_EQ(PM_24SF[0], 0);
    EXPECT_EQ(PM_DIAG[0], 0);
}

TEST_F(FastSyncTest, ScanModeFollowsRotationAndDeInterlacing) {
    const struct {
        int rotation;
        int deinterlace;
        int expected;
    } cases[] = {{1, 1, 0}, {0, 1, 1}, {0, 0, 0}};
    // Index 34 is PM_FLIP_90DEGREE and index 36 is PM_IPEN. Rotation forces scan mode 0 even with
    // de-interlacing on.
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.rotation << "," << c.deinterlace);
        // Both start away from the expected values, so each case proves the frame wrote the scan
        // mode.
        SCAN_MODE_Backup[0] = 1;
        PI_SCAN_MODE[0] = 5;
        std::vector<int> fields(45, 0);
        fields[34] = c.rotation;
        fields[36] = c.deinterlace;
        EXPECT_EQ(Send(LongFrame(0xF1, 0, fields)), ":FRVC06\r\n");
        EXPECT_EQ(PI_SCAN_MODE[0], c.expected);
    }
}

TEST_F(FastSyncTest, DualInputGivesTheOtherChannelTheSameSharpness) {
    PM_DUAL_INPUT = 1;
    std::vector<int> fields = DistinctFields();
    EXPECT_EQ(Send(LongFrame(0xF1, 0, fields)), ":FRVC06\r\n");
    // These are the values channel 0 was sent for indices 24 and 25: 0xFFE7 gives -25 and 0xFFE6
    // gives -26.
    EXPECT_EQ(PM_HSHARP[1], -25);
    EXPECT_EQ(PM_VSHARP[1], -26);
}

TEST_F(FastSyncTest, ChannelOtherThan0Or1IsRefusedAndChangesNothing) {
    for (int command : {0xF1, 0xF2}) {
        for (int channel : {2, 0xFF}) {
            SCOPED_TRACE(testing::Message() << command << " channel " << channel);
            Quiet();
            // The widths are read before the frame, so the check holds whatever values the fixture
            // left there.
            const int width0 = PM_IWIN_HW[0];
            const int width1 = PM_IWIN_HW[1];
            EXPECT_EQ(Send(LongFrame(command, channel, DistinctFields())), ":FRVC15\r\n");
            EXPECT_EQ(PM_CHANNEL, 0);
            EXPECT_EQ(PM_IWIN_HW[0], width0);
            EXPECT_EQ(PM_IWIN_HW[1], width1);
            EXPECT_EQ(PI_ACT_HST[0], 0);
            EXPECT_EQ(Builds(), 0);
        }
    }
}

TEST_F(FastSyncTest, InputTimingFrameSetsTheChannelsInputAndRebuildsIt) {
    // Both are set to 1 so that the zeros checked below show the frame cleared them.
    SCAN_MODE_Backup[1] = PI_SCAN_MODE[1] = 1;
    const std::vector<int> fields = {192, 41, 1920, 1080, 2200, 1125, 3};
    const std::string line = LongFrame(0xF2, 1, fields);
    ASSERT_EQ(line.size(), 53u);
    EXPECT_EQ(Send(line), ":FRVC06\r\n");
    EXPECT_EQ(PM_CHANNEL, 1);
    for (int i = 0; i < 7; ++i) EXPECT_EQ(kInputFields[i][1], fields[i]) << i;
    // Channel 0 is untouched by a frame for channel 1.
    EXPECT_EQ(PI_ACT_HW[0], 0);
    EXPECT_EQ(SCAN_MODE_Backup[1], 0);
    EXPECT_EQ(PI_SCAN_MODE[1], 0);
    EXPECT_TRUE(Has(Loop_Steps.calls, "build_picture(1)"));
    // Outside dual-input mode nothing is measured.
    EXPECT_TRUE(Written(0x08, 0x62).empty());
}

TEST_F(FastSyncTest, DualInputMeasuresTheActiveStartOfTheSplitInput) {
    ASSERT_TRUE(sim->SetInput(0, "1080p60"));
    PM_DUAL_INPUT = 1;
    SCAN_MODE_Backup[1] = PI_SCAN_MODE[1] = 1;
    EXPECT_EQ(Send(LongFrame(0xF2, 0, {0, 0, 1920, 1080, 2200, 1125, 2})), ":FRVC06\r\n");
    // The two values written to register 0x62 at 0x08 are checked in order.
    EXPECT_EQ(Written(0x08, 0x62), (std::vector<std::uint32_t>{0x81, 0xA1}));
    // The chip reports the start 12 pixels and one line early.
    EXPECT_EQ(PI_ACT_HST[0], 192);
    EXPECT_EQ(PI_ACT_VST[0], 41);
    // In dual-input mode, a frame for channel 0 also sets the polarity of channel 1 and clears its
    // scan modes.
    EXPECT_EQ(PI_SYNC_HV_POL[1], 2);
    EXPECT_EQ(PI_SCAN_MODE[1], 0);
    EXPECT_EQ(SCAN_MODE_Backup[1], 0);
}

TEST_F(FastSyncTest, DualInputMeasurementWithoutSignalEndsAtItsBound) {
    PM_DUAL_INPUT = 1;
    const std::uint64_t start = clock.NowUs();
    // No input is set on the simulator, so the measurement has no signal to wait for.
    EXPECT_EQ(Send(LongFrame(0xF2, 1, {5, 5, 1920, 1080, 2200, 1125, 0})), ":FRVC06\r\n");
    const std::uint64_t elapsedMs = (clock.NowUs() - start) / 1000;
    // The wait ends no earlier than kFastSyncStatusWaitMs and less than 200 ms after it.
    EXPECT_GE(elapsedMs, static_cast<std::uint64_t>(kFastSyncStatusWaitMs));
    EXPECT_LT(elapsedMs, static_cast<std::uint64_t>(kFastSyncStatusWaitMs) + 200);
    // It goes on with what the registers read.
    EXPECT_EQ(PI_ACT_HST[1], 12);
    EXPECT_EQ(PI_ACT_VST[1], 1);
}

}  // namespace
