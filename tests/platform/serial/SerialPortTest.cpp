/*
 * Tests SerialPort against a pseudo-terminal pair: the port opens the slave path while PtyPair
 * plays the device on the master. One test gives Open a list of paths and speeds that must each be
 * refused and leave the port closed. The others check a raw two-way exchange with an empty read
 * that returns at once, a write larger than the driver can queue, and that a second Open of a held
 * port fails until the first one is closed.
 */
#include "platform/serial/SerialPort.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <thread>

#include "tests/platform/serial/PtyPair.h"

using platform::serial::SerialPort;

TEST(SerialPort, RefusesWhatIsNotASerialLine) {
    PtyPair pty;
    ASSERT_TRUE(pty.Ok());
    // The regular file is an existing path that is not a device; it is made under the test temp
    // directory and removed at the end.
    const std::string regular = ::testing::TempDir() + "serial_not_a_tty";
    std::ofstream(regular) << "x";

    struct Case {
        const char* what;
        std::string path;
        std::int32_t baud;
    };
    // The three speed cases use the valid pseudo-terminal path, so only the speed can make Open
    // fail.
    const Case cases[] = {
        {"missing path", "/dev/no-such-serial-port", 9600},
        {"empty path", "", 9600},
        {"regular file", regular, 9600},
        {"character device that is not a terminal", "/dev/null", 9600},
        {"speed without a standard constant", pty.SlavePath(), 12345},
        {"speed zero", pty.SlavePath(), 0},
        {"negative speed", pty.SlavePath(), -9600},
    };
    for (const Case& c : cases) {
        // Each case gets a fresh SerialPort, so no state from an earlier case affects the result.
        SerialPort port;
        EXPECT_FALSE(port.Open(c.path, c.baud)) << c.what;
        EXPECT_FALSE(port.IsOpen()) << c.what;
    }
    std::remove(regular.c_str());
}

TEST(SerialPort, MovesBytesBothWaysAndNeverWaitsToRead) {
    PtyPair pty;
    ASSERT_TRUE(pty.Ok());
    SerialPort port;
    ASSERT_TRUE(port.Open(pty.SlavePath(), 115200));

    std::uint8_t buf[64];
    EXPECT_EQ(port.Read(buf, sizeof buf), 0);  // nothing there: 0 at once

    // Raw line: no byte is translated or swallowed.
    const std::vector<std::uint8_t> toDevice = {':', 'T', '\r', '\n', 0x00, 0x03, 0x11, 0x13, 0x7F, 0xFF};
    // The bytes include CR, LF, NUL and the XON/XOFF flow-control bytes, so any translation or
    // swallowing on the line makes the received bytes differ.
    EXPECT_EQ(port.Write(toDevice.data(), static_cast<std::int32_t>(toDevice.size())),
              static_cast<std::int32_t>(toDevice.size()));
    EXPECT_EQ(pty.Receive(toDevice.size()), toDevice);

    pty.Send(toDevice);
    std::vector<std::uint8_t> got;
    // The loop runs at most 200 times with a 5 ms pause after each empty read, about one second,
    // because bytes sent on the master reach the slave asynchronously.
    for (int i = 0; i < 200 && got.size() < toDevice.size(); ++i) {
        const std::int32_t n = port.Read(buf, sizeof buf);
        got.insert(got.end(), buf, buf + n);
        if (n == 0) ::usleep(5000);
    }
    EXPECT_EQ(got, toDevice);
}

TEST(SerialPort, WriteSendsEveryByteOfABlockLargerThanTheDriverQueue) {
    PtyPair pty;
    ASSERT_TRUE(pty.Ok());
    SerialPort port;
    ASSERT_TRUE(port.Open(pty.SlavePath(), 4000000));
    std::vector<std::uint8_t> block(64 * 1024);
    // Each byte is i * 7 modulo 256, so lost or reordered bytes show up; for example, i = 37 gives
    // 259, which becomes 3.
    for (std::size_t i = 0; i < block.size(); ++i) block[i] = static_cast<std::uint8_t>(i * 7);

    std::vector<std::uint8_t> got;
    // The master is read on a second thread while Write runs; without a reader the pseudo-terminal
    // queue fills and Write cannot finish the 64 KiB block.
    std::thread reader([&] { got = pty.Receive(block.size()); });
    EXPECT_EQ(port.Write(block.data(), static_cast<std::int32_t>(block.size())),
              static_cast<std::int32_t>(block.size()));
    reader.join();
    EXPECT_EQ(got, block);
}

TEST(SerialPort, SecondOpenOfTheSamePortFailsUntilTheFirstCloses) {
    PtyPair pty;
    ASSERT_TRUE(pty.Ok());
    SerialPort first, second;
    ASSERT_TRUE(first.Open(pty.SlavePath(), 9600));
    EXPECT_FALSE(second.Open(pty.SlavePath(), 9600));
    first.Close();
    EXPECT_TRUE(second.Open(pty.SlavePath(), 9600));
}
