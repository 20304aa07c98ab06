// The simulated device's colon personality: what it reads from a byte stream
// and what it answers.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/ColonFrame.h"
#include "tests/engine/StreamCases.h"
#include "tools/simdevice/SimulatedDevice.h"

namespace {

using simdevice::Answer;
using simdevice::Fault;
using simdevice::Request;
using stream_test::StreamCase;
using stream_test::Text;

// The 16-bit value is split low byte first across Param2 and Param3: 0x1234 puts 0x34 in Param2
// and 0x12 in Param3.
std::string Line(std::uint8_t command, std::uint8_t sub, std::uint16_t value = 0) {
    ColonFrame f;
    f.Command = command;
    f.SubCommand = sub;
    f.Param2 = static_cast<std::uint8_t>(value & 0xFF);
    f.Param3 = static_cast<std::uint8_t>(value >> 8);
    return f.Text();
}

// Frames the given bytes as a block packet behind a command frame and returns the whole packet as
// text to feed the device.
std::string Block(std::uint8_t command, std::uint8_t sub, const std::string& data) {
    ColonFrame f;
    f.Command = command;
    f.SubCommand = sub;
    const auto packet =
        BuildBlockPacket(f, std::span(reinterpret_cast<const std::uint8_t*>(data.data()), data.size()));
    return Text(packet);
}

class ColonSimulatedDeviceTest : public ::testing::Test {
protected:
    void SetUp() override {
        // Command 0x9A carries 16-byte blocks with sub-command 0xA0 and
        // echoes the block's first byte; 0x68/0xF2 announces a data packet.
        device->SetCommand(0x9A, {[](const Request& r) { return r.SubCommand() == 0xA0 ? 16u : 0u; },
                                  [](const Request& r) {
                                      return Answer::Ack(r.SubCommand(), r.data.empty() ? 0 : r.data[0]);
                                  }});
        // A null length function makes 0x68 a plain command with no block. Its answer tells a data
        // packet (0xDA) apart from a frame (0).
        device->SetCommand(0x68, {nullptr, [](const Request& r) {
                                      Answer a = Answer::Ack(r.kind == Request::Kind::Data ? 0xDA : 0);
                                      if (r.kind == Request::Kind::Frame && r.SubCommand() == 0xF2) {
                                          // The device then takes the next 8 bytes after this
                                          // frame as a data packet rather than as a new line.
                                          a.dataPacketFollows = 8;
                                      }
                                      return a;
                                  }});
    }
    void Send(const std::string& bytes) { stream_test::Send(*device, bytes); }

    std::unique_ptr<simdevice::SimulatedDevice> device = simdevice::MakeColonDevice();
};

TEST_F(ColonSimulatedDeviceTest, ReadsTheStream) {
    // Sixteen characters cut from a line fill the 16-byte block exactly, so the device must read
    // them as block data and not as a new frame.
    const std::string dataWithFrame = Line(0x6A, 0x01).substr(0, 16);  // a block that looks like a line
    // Each case gives the bytes sent, the answers expected in order and a count that matches the
    // number of those answers. The wrong-sum case cuts the packet after 27+16 characters and
    // appends 0x01.
    const StreamCase cases[] = {
        {"plain", Line(0x6A, 0x01), ":FRVC0600000000\r\n", 1},
        {"noise and an angle frame first", "\r\n<T00019a10000000ab>xx" + Line(0x6A, 0x01), ":FRVC0600000000\r\n", 1},
        {"upper case read", ":TOVC020000006A01000000" "6B\r\n", ":FRVC0600000000\r\n", 1},
        {"wrong frame sum refused", ":TOVC020000006a0100000000\r\n", ":FRVC1500000000\r\n", 1},
        {"no CR before LF", ":TOVC020000006a010000006b\n", "", 0},
        {"begun line given up", ":TOVC0200zz" + Line(0x6A, 0x01), ":FRVC0600000000\r\n", 1},
        {"block whose data looks like a line", Block(0x9A, 0xA0, dataWithFrame) + Line(0x6A, 0x02),
         ":FRVC06a03a0000\r\n:FRVC0600000000\r\n", 2},
        {"block with a wrong sum", Block(0x9A, 0xA0, std::string(16, 'x')).substr(0, 27 + 16) + "\x01",
         ":FRVC0600ffffff\r\n", 1},
        {"command then data packet", Line(0x68, 0xF2) + "ABCDEFGH" + "\x24", ":FRVC0600000000\r\n:FRVC06da000000\r\n", 2},
    };
    stream_test::ExpectStreamCases(*device, cases);
}

TEST_F(ColonSimulatedDeviceTest, RecordsWhatItRead) {
    // The upper-case line goes in as raw text, so the recorded text can be compared with it minus
    // the CR LF ending.
    Send(":TOVC020000009A10000000AA\r\n" + Block(0x9A, 0xA0, "0123456789abcdef"));
    const auto r = device->Requests();
    ASSERT_EQ(r.size(), 2u);
    EXPECT_EQ(r[0].kind, Request::Kind::Frame);
    EXPECT_EQ(r[0].framing, "colon");
    EXPECT_EQ(r[0].text, ":TOVC020000009A10000000AA");
    EXPECT_FALSE(r[0].lowerCase);
    EXPECT_TRUE(r[0].frameSumCorrect);
    EXPECT_EQ(r[1].kind, Request::Kind::Block);
    EXPECT_EQ(Text(r[1].data), "0123456789abcdef");
    EXPECT_TRUE(r[1].SumsCorrect());
    // Both requests were parsed from the stream with no byte left over as noise.
    EXPECT_EQ(device->NoiseBytes(), 0u);
}

TEST_F(ColonSimulatedDeviceTest, FaultScripts) {
    // Two refusals for 0x6A only, then one silence for anything.
    device->InjectFault(Fault::Refuse, 2, 0x6A);
    device->InjectFault(Fault::Silence, 1);
    const struct {
        std::uint8_t command;
        std::string answer;
    } steps[] = {
        {0x9A, ""},                                // the silence, first to match 0x9A
        {0x6A, ":FRVC1500000000\r\n"},
        {0x9A, ":FRVC06000000" "00\r\n"},
        {0x6A, ":FRVC1500000000\r\n"},
        {0x6A, ":FRVC0600000000\r\n"},
    };
    // The first 0x9A send takes the silence. The two 0x6A sends after it use up both refusals,
    // while the 0x9A between them is answered normally, so refusals count only matching commands.
    // The last 0x6A is answered again.
    for (const auto& s : steps) {
        Send(Line(s.command, 0));
        EXPECT_EQ(Text(device->TakeOutput()), s.answer) << int(s.command);
    }
    // Always keeps dropping replies however many requests come, until ClearFaults removes it.
    device->InjectFault(Fault::DropReply, simdevice::SimulatedDevice::Always);
    for (int i = 0; i < 3; ++i) Send(Line(0x6A, 0));
    EXPECT_FALSE(device->HasOutput());
    device->ClearFaults();
    Send(Line(0x6A, 0));
    EXPECT_TRUE(device->HasOutput());
}

}  // namespace
