// A serial line that goes away in the middle of a transaction: the far end
// of a pseudo-terminal closes, as when a USB serial adapter is pulled out.
// The transaction must end at once with the reason in its log line instead
// of reading the loss as silence until its time-out.

#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "engine/uComm.h"
#include "engine/uDeviceUpdate.h"
#include "link/uCommApplication.h"
#include "tests/engine/LinkFixture.h"
#include "tests/platform/serial/PtyPair.h"

namespace {

TCommSettings SerialOn(const std::string& path) {
    TCommSettings s;
    s.DevType = static_cast<std::int32_t>(TDevType::Serial);
    s.CommDevice = path;
    s.BaudRate = 115200;
    return s;
}

class LostLineTest : public ::testing::Test {
protected:
    void SetUp() override {
        CommApplication = &app;
        events.OnLog = [this](TObject*, const std::string& line) { log.push_back(line); };
        ASSERT_TRUE(pty->Ok());
        ASSERT_TRUE(app.Open(SerialOn(pty->SlavePath())));
        card.OpId = 1;
        // Long enough that a wait running it out would stand out.
        card.timeout = 60000;
    }
    void TearDown() override {
        if (closer.joinable()) closer.join();
        app.Close();
        CommApplication = nullptr;
    }
    // Closes the device's end once the transaction has started waiting.
    void CloseFarEndSoon() {
        closer = std::thread([this] {
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
            pty.reset();
        });
    }

    TCommApplication app;
    TCommApplicationEvents events{&app};
    std::vector<std::string> log;
    std::unique_ptr<PtyPair> pty = std::make_unique<PtyPair>();
    std::thread closer;
    link_test::TestCard card;
};

TEST_F(LostLineTest, ATransactionOnALineThatGoesAwayEndsAtOnceWithTheReason) {
    TCommandQ40Ex cmd(&card);
    cmd.Command = 0x9A;
    cmd.SubCommand = 0x10;
    CloseFarEndSoon();
    EXPECT_EQ(cmd.Execute(card.timeout), -1);

    const auto lines = link_test::WithoutTimeStamps(log);
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_EQ(lines[0], "------GetBoot");
    EXPECT_TRUE(lines[1].starts_with("------Line lost: " + app.Connection().Settings().CommDevice))
        << lines[1];
    EXPECT_TRUE(app.LineLost());

    // Every later transaction on the dead line fails the same way at once.
    log.clear();
    EXPECT_EQ(cmd.Execute(card.timeout), -1);
    ASSERT_EQ(link_test::WithoutTimeStamps(log).size(), 2u);
    EXPECT_TRUE(link_test::WithoutTimeStamps(log)[1].starts_with("------Line lost: "));

    // A new open on a line that works clears the loss.
    PtyPair other;
    ASSERT_TRUE(other.Ok());
    app.Close();
    ASSERT_TRUE(app.Open(SerialOn(other.SlavePath())));
    EXPECT_FALSE(app.LineLost());
}

TEST(LinkOpenFailure, SaysWhy) {
    struct Case {
        const char* what;
        TCommSettings settings;
        const char* reason;
    };
    TCommSettings badHost;
    badHost.DevType = static_cast<std::int32_t>(TDevType::UDP);
    badHost.RemoteHost = "device.local";
    badHost.RemotePort = 5000;
    TCommSettings badKind;
    badKind.DevType = 7;
    const Case cases[] = {
        {"missing port", SerialOn("/dev/no-such-port"), "open /dev/no-such-port: No such file or directory"},
        {"not a terminal", SerialOn("/dev/null"), "/dev/null is not a serial port"},
        {"host name", badHost, "The remote host \"device.local\" is not an IPv4 address"},
        {"link kind", badKind, "Link kind 7 is neither a serial port nor UDP."},
    };
    for (const Case& c : cases) {
        TCommApplication app;
        EXPECT_FALSE(app.Open(c.settings)) << c.what;
        EXPECT_NE(app.LastError().find(c.reason), std::string::npos) << c.what << ": " << app.LastError();
    }
}

}  // namespace
