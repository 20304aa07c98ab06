// The upgrade, the identification and version read and the owner-information
// write over angle frames, through the real link object, against a device
// that shares no code with the program or with the simulated device, for
// several ways of answering that the framing leaves to a device. Every flow
// succeeds and the device holds every part it was sent, byte for byte.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "engine/uDeviceUpdate.h"
#include "engine/uDeviceVersion.h"
#include "link/uCommDevice.h"
#include "tests/engine/AngleLinkRig.h"
#include "tests/support/angledevice/IndependentAngleDevice.h"

namespace {

using angle_peer::AnswerStyle;
using angle_peer::Bytes;
using angle_peer::IndependentAngleDevice;
using angle_peer::PacketReply;
using angle_peer::Unused;
using Lines = std::vector<std::string>;

// Pairs a trace name with the answering style the independent device uses for one run.
struct StyleCase {
    const char* name;
    AnswerStyle style;
};

// Every test runs its whole flow once per style, with a fresh device each time.
const StyleCase Styles[] = {
    {"unused bytes echoed", {Unused::Echo, Unused::Echo, Unused::Zero, PacketReply::AsTheFrameBefore, false, "", "", false, 1}},
    {"unused bytes zero, data packet answered with sequence and command 0",
     {Unused::Zero, Unused::Zero, Unused::Zero, PacketReply::Zero, false, "", "", false, 2}},
    {"unused bytes random, data packet answered with anything, upper-case digits",
     {Unused::Random, Unused::Random, Unused::Random, PacketReply::Random, true, "", "", false, 3}},
    {"CR LF after each reply", {Unused::Zero, Unused::Echo, Unused::Zero, PacketReply::AsTheFrameBefore, false, "", "\r\n", false, 4}},
    {"noise before and after each reply",
     {Unused::Random, Unused::Zero, Unused::Random, PacketReply::Zero, false, "\r\n", " <X> ok\r\n", false, 5}},
    {"each reply in two pieces", {Unused::Zero, Unused::Echo, Unused::Zero, PacketReply::Random, false, "", "\r\n", true, 6}},
    {"replies of seven bytes", {Unused::Zero, Unused::Echo, Unused::Zero, PacketReply::AsTheFrameBefore, false, "", "", false, 7, 7}},
};

// Bytes are built from the index and the salt, for example i=0 with salt 1 gives 1. The i/253 term
// shifts the pattern every 253 bytes, so a body does not repeat every 256 bytes.
Bytes Body(std::size_t size, int salt) {
    Bytes body(size);
    for (std::size_t i = 0; i < size; ++i) body[i] = static_cast<std::uint8_t>(i * 29 + static_cast<std::size_t>(salt) + i / 253);
    return body;
}

// Names input type 3 and output type 9. The version test's board replies 3 and 9 become "HDMI
// Input" and "Panel Sender" in the lines read.
const char* const ConfigText =
    "[InputType]\n"
    "None=0\n"
    "HDMI Input=3\n"
    "[OutputType]\n"
    "None=0\n"
    "Panel Sender=9\n";

class IndependentDeviceTest : public link_test::AngleLinkRig {
protected:
    IndependentDeviceTest() : AngleLinkRig(ConfigText) {}

    // Starts `device` on the link of the parameter and opens the link to it.
    void Serve(IndependentAngleDevice& device) {
        Restart();
        TCommSettings settings;
        if (GetParam()) {
            ASSERT_TRUE(device.StartPseudoTerminal()) << device.Error();
            settings.DevType = static_cast<std::int32_t>(TDevType::Serial);
            settings.CommDevice = device.TerminalName();
            settings.BaudRate = 115200;
        } else {
            ASSERT_TRUE(device.StartUdp()) << device.Error();
            settings.DevType = static_cast<std::int32_t>(TDevType::UDP);
            settings.RemoteHost = "127.0.0.1";
            settings.RemotePort = device.Port();
        }
        ASSERT_NO_FATAL_FAILURE(OpenLink(settings));
    }
};

TEST_P(IndependentDeviceTest, UpgradeWritesEveryPartWhole) {
    // An FPGA part of eight 512-byte blocks, a video part shorter than one.
    const Bytes fpga = angle_peer::MakePart(1, 1, Body(4096 - 128, 1), 2, 3);
    const Bytes video = angle_peer::MakePart(2, 4, Body(100, 2), 1, 0);
    Bytes packed = fpga;
    packed.insert(packed.end(), video.begin(), video.end());
    const std::string file = folder.Write("upgrade.bin", packed);
    for (const StyleCase& c : Styles) {
        SCOPED_TRACE(c.name);
        IndependentAngleDevice device(c.style);
        // The device takes the parts in blocks. The link is closed and the device stopped before
        // its stored parts, looked up by command, subcommand and part id, are compared.
        device.SetUpgradeBlockCode(3);
        ASSERT_NO_FATAL_FAILURE(Serve(device));
        TDeviceUpdate update;
        EXPECT_EQ(update.UpgradeAngle(file), 0) << LogText();
        app.Close();
        device.Stop();
        EXPECT_EQ(device.Part(0x9A, 0xA2, 1), fpga);
        EXPECT_EQ(device.Part(0x9A, 0xA4, 4), video);
        EXPECT_TRUE(device.Complaints().empty()) << Joined(device.Complaints());
    }
}

TEST_P(IndependentDeviceTest, IdentificationAndVersionsReadTheDevice) {
    const Lines expected = {"Device: Quentar QA-2001 Modular Matrix 8", "Input Board 1:",
                            "     HDMI Input version:1.2",            "Output Board 1:",
                            "     Panel Sender version:5.6",          "SoftWare version:2.05",
                            "SN:1A2B"};
    for (const StyleCase& c : Styles) {
        SCOPED_TRACE(c.name);
        IndependentAngleDevice device(c.style);
        // The device answers the model request, two data replies giving board types 3 and 9, and
        // version answers: 1,2 gives "1.2", 5,6 gives "5.6", 2,5 gives "2.05", and 0x1A,0x2B gives
        // "SN:1A2B".
        device.SetAnswer(0x68, 0x01, 0, {0x01, 0x20, 0x01, 0});
        device.SetDataReply(0xF1, 0x03, {3, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0});
        device.SetDataReply(0xF1, 0x04, {9, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0});
        device.SetAnswer(0x6A, 0x09, 0, {0x09, 0, 1, 2});
        device.SetAnswer(0x6A, 0x0B, 0, {0x0B, 0, 5, 6});
        device.SetAnswer(0x6A, 0x03, 0, {0x03, 2, 5, 0});
        device.SetAnswer(0x6A, 0x11, 0, {0x11, 0x1A, 0x2B, 0});
        ASSERT_NO_FATAL_FAILURE(Serve(device));
        TDeviceVersion version;
        EXPECT_EQ(version.CheckDevice(), ProtocolAngle) << LogText();
        version.ReadVersions(ProtocolAngle);
        EXPECT_EQ(version.Lines, expected) << LogText();
        app.Close();
        device.Stop();
        EXPECT_TRUE(device.Complaints().empty()) << Joined(device.Complaints());
    }
}

TEST_P(IndependentDeviceTest, OwnerInformationReachesTheDeviceWhole) {
    const Bytes logo = angle_peer::MakePart(4, 5, Body(1500, 3));
    const std::string logoPath = folder.Write("logo.bin", logo);
    for (const StyleCase& c : Styles) {
        SCOPED_TRACE(c.name);
        IndependentAngleDevice device(c.style);
        // The model answer leads WriteOwnerInformation to report model code 12.
        device.SetAnswer(0x68, 0x01, 0, {0x01, 0x00, 0x12, 0});
        device.SetLogoBlockCode(2);
        ASSERT_NO_FATAL_FAILURE(Serve(device));
        const link_test::OwnerInfoWritten written =
            link_test::WriteOwnerInformation("Acme", "010-5555-0101", logoPath);
        if (written.raised) ADD_FAILURE() << "raised " << *written.raised << "\n" << LogText();
        EXPECT_EQ(written.modelCode, 12);
        app.Close();
        device.Stop();
        // The user name is expected at the start of one 128-byte packet, and the company text at
        // offset 32 of another, with the rest zero. The logo must arrive as part 5, byte for byte.
        Bytes user(128, 0), company(128, 0);
        std::copy_n("Acme", 4, user.begin());
        std::copy_n("010-5555-0101", 13, company.begin() + 32);
        EXPECT_EQ(device.Packets(0x68, 0xF2), std::vector<Bytes>{user});
        EXPECT_EQ(device.Packets(0x68, 0xF3), std::vector<Bytes>{company});
        EXPECT_EQ(device.Part(0x68, 0xF4, 5), logo);
        EXPECT_TRUE(device.Complaints().empty()) << Joined(device.Complaints());
    }
}

// The true parameter runs the tests over a pseudo terminal and false over UDP, each named for
// readable output.
INSTANTIATE_TEST_SUITE_P(Links, IndependentDeviceTest, ::testing::Bool(),
                         [](const auto& info) { return info.param ? "PseudoTerminal" : "Udp"; });

}  // namespace
