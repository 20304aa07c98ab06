// The serial link end to end over a pseudo-terminal: the test plays the
// device on the master side.
#include <gtest/gtest.h>

#include <chrono>
#include <thread>
#include <vector>

#include "link/uCommApplication.h"
#include "platform/Clock.h"
#include "tests/platform/serial/PtyPair.h"

namespace {

TCommSettings SerialSettings(const std::string& path, std::int32_t baud = 115200) {
    TCommSettings s;
    s.DevType = 1;
    s.CommDevice = path;
    s.BaudRate = baud;
    return s;
}

std::string ReadFor(TCommApplication& app, std::size_t count) {
    std::string out;
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    while (out.size() < count && std::chrono::steady_clock::now() < end) {
        char buf[1024];
        const std::int32_t n = app.Read(buf, sizeof buf);
        out.append(buf, static_cast<std::size_t>(n));
        if (n == 0) std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return out;
}

}  // namespace

TEST(SerialLink, PortNames) {
    struct Case {
        std::int32_t port;
        const char* device;
        const char* name;
    };
    const Case cases[] = {
        {1, "", "/dev/ttyS0"},
        {3, "", "/dev/ttyS2"},
        {12, "", "/dev/ttyS11"},
        {3, "/dev/ttyUSB0", "/dev/ttyUSB0"},  // a device path wins over the number
        {0, "", ""},
        {-1, "", ""},
    };
    for (const Case& c : cases) EXPECT_EQ(TSerialDevice::PortName(c.port, c.device), c.name) << c.port;
}

TEST(SerialLink, QueryBytesGoOutAndRepliesComeBackThroughTheThreads) {
    PtyPair pty;
    ASSERT_TRUE(pty.Ok());
    TCommApplication app;
    ASSERT_TRUE(app.Open(SerialSettings(pty.SlavePath())));
    EXPECT_TRUE(app.IsOpen());

    const std::string frame = ":TOVC020000009a10000000aa\r\n";
    EXPECT_EQ(app.Write(frame.data(), static_cast<std::int32_t>(frame.size())),
              static_cast<std::int32_t>(frame.size()));
    const auto sent = pty.Receive(frame.size());
    EXPECT_EQ(std::string(sent.begin(), sent.end()), frame);

    // A reply longer than one chunk arrives whole and in order.
    std::string reply(2500, '\0');
    for (std::size_t i = 0; i < reply.size(); ++i) reply[i] = static_cast<char>(i % 251);
    pty.Send(std::vector<std::uint8_t>(reply.begin(), reply.end()));
    EXPECT_EQ(ReadFor(app, reply.size()), reply);

    // The port is held exclusively while open.
    TCommConnection second;
    EXPECT_FALSE(second.Open(SerialSettings(pty.SlavePath())));

    app.Close();
    EXPECT_FALSE(app.IsOpen());
    EXPECT_TRUE(second.Open(SerialSettings(pty.SlavePath())));
}

TEST(SerialLink, OpenFailsForWhatIsNotAUsableSerialLine) {
    PtyPair pty;
    ASSERT_TRUE(pty.Ok());
    struct Case {
        const char* what;
        TCommSettings settings;
    };
    const Case cases[] = {
        {"not a terminal", SerialSettings("/dev/null")},
        {"missing device", SerialSettings("/dev/no-such-port")},
        {"unsupported speed", SerialSettings(pty.SlavePath(), 12345)},
    };
    for (const Case& c : cases) {
        TCommConnection connection;
        EXPECT_FALSE(connection.Open(c.settings)) << c.what;
        EXPECT_FALSE(connection.Device().Active()) << c.what;
    }
}

TEST(SerialLink, TheSettlePauseAfterTheOpenKeepsPumpingMessages) {
    PtyPair pty;
    ASSERT_TRUE(pty.Ok());
    platform::VirtualClock clock;
    platform::ScopedClock scopedClock(clock);
    std::vector<std::uint64_t> passes;  // virtual milliseconds of each pump pass
    msgpump::ScopedMessagePump pump([&] { passes.push_back(clock.NowUs() / 1000); });
    TSerialDevice device;
    ASSERT_TRUE(device.OpenPort(pty.SlavePath(), 115200));
    EXPECT_TRUE(device.Active());
    // The whole pause is waited, and the window never waits longer than one
    // step for its next pass.
    ASSERT_FALSE(passes.empty());
    EXPECT_GE(passes.back(), TSerialDevice::SettleMs);
    std::uint64_t last = 0;
    for (const std::uint64_t at : passes) {
        EXPECT_LE(at - last, TSerialDevice::SettleStepMs);
        last = at;
    }

    // A pass that closes the port ends the open as failed.
    device.Close();
    msgpump::ScopedMessagePump closing([&] { device.Close(); });
    EXPECT_FALSE(device.OpenPort(pty.SlavePath(), 115200));
    EXPECT_FALSE(device.Active());
}
