// Devices that answer angle frames as the framing allows but otherwise than
// the simulated device does by default, over UDP and a pseudo-terminal
// through the real link object: reply byte 2 (unused by the host) left at 0
// or anything, a data packet answered with sequence and command 0, with the
// frame's before it or with anything, CR LF after each reply. The upgrade,
// the identification and version read and the owner-information write all
// succeed against each of them; one stray byte after the boot probe's
// answer is noise on both framings.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "engine/uDeviceUpdate.h"
#include "engine/uDeviceVersion.h"
#include "tests/engine/AngleLinkRig.h"
#include "tests/support/packfiles/PackedFiles.h"
#include "tests/support/simfixtures/LogoFile.h"
#include "tests/support/simfixtures/RealAdapter.h"
#include "tools/simdevice/IdentityPersonality.h"
#include "tools/simdevice/OwnerInfoPersonality.h"
#include "tools/simdevice/SimulatedDevice.h"
#include "tools/simdevice/UpgradePersonality.h"

namespace {

using simdevice::AngleAnswerStyle;
using simdevice::Fault;
using simdevice::IdentityPersonality;
using simdevice::SimulatedDevice;
using Byte2 = AngleAnswerStyle::Byte2;
using Echo = AngleAnswerStyle::DataPacketEcho;
using Lines = std::vector<std::string>;

struct AnswerCase {
    const char* name;
    AngleAnswerStyle style;
};

const AnswerCase Answers[] = {
    {"byte 2 the command", {Byte2::Command, Echo::AnnouncingFrame, ""}},
    {"byte 2 zero", {Byte2::Zero, Echo::AnnouncingFrame, ""}},
    {"byte 2 anything", {Byte2::Other, Echo::AnnouncingFrame, ""}},
    {"data packet answered with sequence and command 0", {Byte2::Command, Echo::Zero, ""}},
    {"data packet answered as the frame before it", {Byte2::Command, Echo::AnnouncingFrame, ""}},
    {"data packet answered with anything", {Byte2::Command, Echo::Other, ""}},
    {"CR LF after each reply", {Byte2::Command, Echo::AnnouncingFrame, "\r\n"}},
    {"all of these at once", {Byte2::Zero, Echo::Other, "\r\n"}},
};

// Two parts with no MCU switch: a four-block FPGA part and a one-block video
// part, so that the quiet wait after a part runs twice.
const std::vector<pack_test::PartSource> Parts = {{1, 1, 4 * 1024 - 128}, {2, 1, 100}};

const char* const ConfigText =
    "[InputType]\n"
    "None=0\n"
    "HDMI Input=3\n"
    "SDI Input=7\n"
    "[OutputType]\n"
    "None=0\n"
    "HDMI Output=3\n"
    "Panel Sender=9\n";

class DeviceAnswersTest : public link_test::AngleLinkRig {
protected:
    DeviceAnswersTest() : AngleLinkRig(ConfigText) {}

    // Serves `device` on a fresh adapter and opens the link to it.
    void Serve(SimulatedDevice& device) {
        Restart();
        adapter = std::make_unique<link_test::RealAdapter>();
        ASSERT_NO_FATAL_FAILURE(adapter->Start(device, GetParam()));
        ASSERT_NO_FATAL_FAILURE(OpenLink(adapter->Settings()));
    }

    std::unique_ptr<link_test::RealAdapter> adapter;
};

TEST_P(DeviceAnswersTest, UpgradeTakesEveryAnswerTheFramingAllows) {
    const std::string file = pack_test::MakePackedFile(folder, Parts);
    for (const AnswerCase& c : Answers) {
        SCOPED_TRACE(c.name);
        auto device = simdevice::MakeAngleDevice(c.style);
        simdevice::UpgradePersonality personality(*device);
        ASSERT_NO_FATAL_FAILURE(Serve(*device));
        TDeviceUpdate update;
        EXPECT_EQ(update.UpgradeAngle(file), 0) << LogText();
        app.Close();
        EXPECT_EQ(personality.WholeImages(), 2u);
        EXPECT_TRUE(personality.Complaints().empty());
    }
}

TEST_P(DeviceAnswersTest, IdentificationAndVersionsTakeEveryAnswerTheFramingAllows) {
    using Step = IdentityPersonality::Step;
    const Lines expected = {"Device: Quentar QA-2001 Modular Matrix 8", "Input Board 1:",
                            "     HDMI Input version:1.2",            "Output Board 1:",
                            "     Panel Sender version:5.6",          "SoftWare version:2.05",
                            "SN:1A2B"};
    for (const AnswerCase& c : Answers) {
        SCOPED_TRACE(c.name);
        auto device = simdevice::MakeAngleDevice(c.style);
        IdentityPersonality personality(*device);
        personality.SetModelCode(2001);
        // Board codes come in a data reply.
        personality.SetBoardCodes(IdentityPersonality::InputBoards, {3, 0, 0, 0});
        personality.SetBoardCodes(IdentityPersonality::OutputBoards, {9, 0, 0, 0});
        personality.SetVersion(Step{0x6A, 0x09, 0, 0}, {0x09, 0, 1, 2});
        personality.SetVersion(Step{0x6A, 0x0B, 0, 0}, {0x0B, 0, 5, 6});
        personality.SetVersion(Step{0x6A, 0x03, 0, 0}, {0x03, 2, 5, 0});
        personality.SetVersion(Step{0x6A, 0x11, 0, 0}, {0x11, 0x1A, 0x2B, 0});
        ASSERT_NO_FATAL_FAILURE(Serve(*device));
        TDeviceVersion version;
        EXPECT_EQ(version.CheckDevice(), ProtocolAngle);
        // The angle probe was answered: no colon probe followed it.
        EXPECT_EQ(device->NoiseBytes(), 0u);
        version.ReadVersions(ProtocolAngle);
        EXPECT_EQ(version.Lines, expected) << LogText();
    }
}

TEST_P(DeviceAnswersTest, OwnerInformationTakesEveryAnswerTheFramingAllows) {
    const std::vector<std::uint8_t> logo = simdevice::MakeLogoPart(5, 1500);
    const std::string logoPath = folder.Write("logo.bin", logo);
    for (const AnswerCase& c : Answers) {
        SCOPED_TRACE(c.name);
        auto device = simdevice::MakeAngleDevice(c.style);
        simdevice::OwnerInfoPersonality personality(*device);
        personality.SetModelCode(0x00, 0x12);
        ASSERT_NO_FATAL_FAILURE(Serve(*device));
        const link_test::OwnerInfoWritten written =
            link_test::WriteOwnerInformation("Acme", "010-5555-0101", logoPath);
        if (written.raised) ADD_FAILURE() << "raised " << *written.raised << "\n" << LogText();
        EXPECT_EQ(written.modelCode, 12);
        app.Close();
        const auto user = personality.UserInfoData();
        EXPECT_EQ(user ? std::string(user->begin(), user->begin() + 4) : "none", "Acme");
        const auto company = personality.CompanyInfoData();
        EXPECT_EQ(company ? std::string(company->begin() + 32, company->begin() + 45) : "none", "010-5555-0101");
        const auto logos = personality.Logos();
        const std::vector<std::uint8_t> held = logos.empty() ? std::vector<std::uint8_t>{} : logos[0].Bytes();
        EXPECT_EQ(logos.size(), 1u);
        EXPECT_TRUE(held.size() >= logo.size() && std::equal(logo.begin(), logo.end(), held.begin()));
        EXPECT_TRUE(personality.Complaints().empty());
    }
}

// One byte after the boot probe's answer is noise on either framing: it
// belongs to no reply and fails no part.
TEST_P(DeviceAnswersTest, AStrayByteBeforeTheFirstPartIsNoise) {
    const std::string file = pack_test::MakePackedFile(folder, Parts);
    for (const bool angle : {false, true}) {
        SCOPED_TRACE(angle ? "angle" : "colon");
        auto device = angle ? simdevice::MakeAngleDevice() : simdevice::MakeColonDevice();
        simdevice::UpgradePersonality personality(*device);
        personality.InjectFault(Fault::StrayByte, simdevice::UpgradePersonality::GetBoot);
        ASSERT_NO_FATAL_FAILURE(Serve(*device));
        TDeviceUpdate update;
        EXPECT_EQ(angle ? update.UpgradeAngle(file) : update.UpgradeColon(file), 0) << LogText();
        app.Close();
        EXPECT_EQ(personality.WholeImages(), 2u);
        // The byte is logged.
        EXPECT_TRUE(std::any_of(log.begin(), log.end(), [](const std::string& l) {
            return l.ends_with("------Dropped 1 bytes that came right after the answer") ||
                   l.ends_with("------Dropped 1 bytes that came before the request");
        })) << LogText();
    }
}

INSTANTIATE_TEST_SUITE_P(Links, DeviceAnswersTest, ::testing::Bool(),
                         [](const auto& info) { return info.param ? "PseudoTerminal" : "Udp"; });

}  // namespace
