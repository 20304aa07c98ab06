// Colon transactions through the real link object and its worker threads,
// against the simulated device on UDP loopback and on a pseudo-terminal.

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "engine/uComm.h"
#include "engine/uDeviceUpdate.h"
#include "link/uCommApplication.h"
#include "tests/support/simfixtures/RealAdapter.h"
#include "tools/simdevice/SimulatedDevice.h"
#include "tools/simdevice/UdpAdapter.h"

namespace {

using simdevice::Answer;
using simdevice::Request;

// SetUp makes this fixture's app the global CommApplication and gives the device its 0x9A handler.
// TearDown closes the app before clearing the pointer, so nothing is left pointing at a member of
// a destroyed fixture.
class ColonLinkRoundTripTest : public ::testing::Test {
protected:
    void SetUp() override {
        CommApplication = &app;
        // 0x9A/0xA0 carries a 4096-byte block and is answered with the sum
        // of its bytes, so a lost or shifted byte shows.
        device->SetCommand(0x9A, {[](const Request& r) { return r.SubCommand() == 0xA0 ? 4096u : 0u; },
                                  [](const Request& r) {
                                      // The third Ack value comes back as Param2 and the fourth as
                                      // Param3. So the plain 0x10 request gets its Param1 back as
                                      // Param3, and the block gets its byte sum back as Param2.
                                      return Answer::Ack(r.SubCommand(), 0, DataSum(r.data), r.Param1());
                                  }});
    }
    void TearDown() override {
        app.Close();
        CommApplication = nullptr;
    }

    // A plain command, then the largest block.
    void Exchange() {
        TCommandQ40Ex cmd(&card);
        cmd.Command = 0x9A;
        cmd.SubCommand = 0x10;
        cmd.Param1 = 0x42;
        ASSERT_EQ(cmd.Execute(3000), 0);
        EXPECT_EQ(cmd.SubCommand, 0x10);
        EXPECT_EQ(cmd.Param3, 0x42);

        cmd.Clear();
        cmd.Command = 0x9A;
        cmd.SubCommand = 0xA0;
        // i*31 alone repeats every 256 bytes, because 256*31 is a multiple of 256. Adding i/256
        // shifts each 256-byte round by one: i=256 gives 7937, whose low byte is 1 where i=0 gave
        // 0. A block slipped by 256 bytes therefore would not compare equal.
        for (std::size_t i = 0; i < cmd.Data.size(); ++i) cmd.Data[i] = static_cast<std::uint8_t>(i * 31 + i / 256);
        ASSERT_EQ(cmd.ExecuteBlock(4096, 5000), 0);
        EXPECT_EQ(cmd.Param2, DataSum(cmd.Data));

        const auto requests = device->Requests();
        ASSERT_EQ(requests.size(), 2u);
        EXPECT_TRUE(requests[1].SumsCorrect());
        EXPECT_TRUE(std::equal(cmd.Data.begin(), cmd.Data.end(), requests[1].data.begin(), requests[1].data.end()));
    }

    TCommApplication app;
    TCustromCard card;
    std::unique_ptr<simdevice::SimulatedDevice> device = simdevice::MakeColonDevice();
};

// The false flag to Start selects the UDP loopback link; the pseudo-terminal test passes true.
TEST_F(ColonLinkRoundTripTest, UdpLoopback) {
    link_test::RealAdapter adapter;
    ASSERT_NO_FATAL_FAILURE(adapter.Start(*device, false));
    ASSERT_TRUE(app.Open(adapter.Settings()));
    Exchange();
}

TEST_F(ColonLinkRoundTripTest, PseudoTerminal) {
    link_test::RealAdapter adapter;
    ASSERT_NO_FATAL_FAILURE(adapter.Start(*device, true));
    ASSERT_TRUE(app.Open(adapter.Settings()));
    Exchange();
}

TEST(ColonSimDeviceAdapterTest, OnlyLoopback) {
    auto device = simdevice::MakeColonDevice();
    // Every address here is refused, the hostname and the empty string included, and each failed
    // Start leaves a non-empty Error text.
    for (const char* address : {"0.0.0.0", "192.168.1.10", "127.0.0.2", "localhost", ""}) {
        simdevice::UdpAdapter adapter(*device);
        EXPECT_FALSE(adapter.Start(0, address)) << address;
        EXPECT_FALSE(adapter.Error().empty());
    }
}

}  // namespace
