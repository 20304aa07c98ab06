// The simulated device's angle personality: what it reads from a byte stream
// and what it answers.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/AngleFrame.h"
#include "tests/engine/StreamCases.h"
#include "tools/simdevice/SimulatedDevice.h"

namespace {

using simdevice::Answer;
using simdevice::Fault;
using simdevice::Request;
using stream_test::Send;
using stream_test::StreamCase;
using stream_test::Text;

// Builds a command text whose first field and parameters are zero, so only the sequence, command
// and subcommand vary.
std::string Frame(std::uint8_t sequence, std::uint8_t command, std::uint8_t sub) {
    return AngleFrame{0, sequence, command, sub, 0, 0, 0}.Text();
}

// Builds a 0x9A/0xA0 block carrying the bytes of `data`, as text for the stream.
std::string Block(std::uint8_t sequence, const std::string& data) {
    const auto packet = BuildAngleBlock(AngleFrame{0, sequence, 0x9A, 0xA0, 0, 0, 0},
                                        std::span(reinterpret_cast<const std::uint8_t*>(data.data()), data.size()));
    return Text(packet);
}

TEST(AngleSimulatedDeviceTest, ReadsTheStream) {
    auto device = simdevice::MakeAngleDevice();
    // 0x9A/0xA0 carries 16-byte blocks and answers with the block's first
    // byte; everything else is acknowledged with zeros.
    device->SetCommand(0x9A, {[](const Request& r) { return r.SubCommand() == 0xA0 ? 16u : 0u; },
                              [](const Request& r) { return Answer::Ack(r.SubCommand(), r.data.empty() ? 0 : r.data[0]); }});
    // A frame with a wrong sum is still answered, with 0xFF in bytes 4 to 6. The last case carries
    // the first 16 characters of a frame as block data. The device answers with that data's first
    // byte, "<" or 0x3C, and then reads the real frame after it, so the block's data are not taken
    // for a frame.
    const StreamCase cases[] = {
        {"plain", Frame(1, 0x6A, 0x01), "<F00016a00000000000000>", 1},
        {"sequence echoed", Frame(5, 0x6A, 0x01), "<F00056a00000000000000>", 1},
        {"colon line and noise ignored", ":TOVC020000006a010000006b\r\nxx<" + Frame(2, 0x6A, 0x01),
         "<F00026a00000000000000>", 1},
        {"upper case read", "<T00016A010000006C>", "<F00016a00000000000000>", 1},
        {"wrong frame sum refused", "<T00016a0100000000>", "<F00016a00ffffff000000>", 1},
        {"begun frame given up", "<T0001zz" + Frame(3, 0x6A, 0x01), "<F00036a00000000000000>", 1},
        {"block whose data looks like a frame", Block(1, Frame(4, 0x6A, 0x01).substr(0, 16)) + Frame(2, 0x6A, 0x02),
         "<F00019aa03c0000000000><F00026a00000000000000>", 2},
    };
    stream_test::ExpectStreamCases(*device, cases);
}

TEST(AngleSimulatedDeviceTest, RecordsWhatItRead) {
    auto device = simdevice::MakeAngleDevice();
    // 0x03 + 0x9A + 0x10 = 0xAD, so this upper-case frame has a correct sum. The reply echoes
    // sequence 3 in lower case.
    const std::string frame = "<T00039A10000000AD>";
    Send(*device, frame);
    const auto r = device->Requests();
    ASSERT_EQ(r.size(), 1u);
    EXPECT_EQ(r[0].framing, "angle");
    EXPECT_EQ(r[0].text, frame);
    EXPECT_EQ(r[0].Sequence(), 3);
    EXPECT_EQ(r[0].Command(), 0x9A);
    EXPECT_FALSE(r[0].lowerCase);
    EXPECT_TRUE(r[0].frameSumCorrect);
    EXPECT_EQ(Text(device->TakeOutput()), "<F00039a00000000000000>");
    // A data reply: the length in bytes 5 and 6, then the data bytes.
    device->SetDefaultHandler([](const Request&) {
        Answer a = Answer::Ack(0x03, 0, 4, 0);
        a.trailing = {'a', 'b', 'c'};
        return a;
    });
    Send(*device, frame);
    EXPECT_EQ(Text(device->TakeOutput()), "<F00039a03000400000000>abc");
}

}  // namespace
