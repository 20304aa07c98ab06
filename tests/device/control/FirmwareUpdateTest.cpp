// The file update receiver in process: which commands start a transfer, a
// silent sender on the virtual clock, and the transfers that are refused.

#include <gtest/gtest.h>

#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

#include <fcntl.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <sys/resource.h>
#include <termios.h>
#include <unistd.h>

#include "device/control/Communicate.h"
#include "device/control/Firmware_Update.h"
#include "device/control/Rs232_Module.h"
#include "engine/PartHeader.h"
#include "tests/device/control/ControlFixture.h"
#include "tests/device/control/PseudoTerminal.h"

namespace {

constexpr std::size_t kChunk = 1024;

std::string updateFrame(int subCode) {
    char frame[32];
    std::snprintf(frame, sizeof frame, ":TOVC020000009A%02X00000000\r\n", subCode);
    return frame;
}

std::string makeBody(std::size_t size) {
    std::string body(size, '\0');
    for (std::size_t i = 0; i < size; ++i) body[i] = static_cast<char>((i * 37 + 11) & 0xFF);
    return body;
}

// Header and body, padded to whole chunks.
std::string makePart(std::uint32_t fileSize, const std::string& body) {
    PartHeader header;
    header.FileSize = fileSize;
    header.CheckSum = AddToPartCheckSum(0, reinterpret_cast<const std::uint8_t*>(body.data()), body.size());
    const PartHeaderBytes bytes = SerialisePartHeader(header);
    std::string stream(reinterpret_cast<const char*>(bytes.data()), bytes.size());
    stream += body;
    stream.resize((stream.size() + kChunk - 1) / kChunk * kChunk, '\0');
    return stream;
}

int count(const std::string& text, const std::string& word) {
    int n = 0;
    for (std::size_t at = text.find(word); at != std::string::npos; at = text.find(word, at + 1)) ++n;
    return n;
}

class FirmwareUpdateTest : public ControlFixture {
protected:
    std::string Path(const char* name) const { return Root() + "/" + name; }
    bool Exists(const char* name) const { return std::filesystem::exists(Path(name)); }
    std::string Contents(const char* name) const {
        std::ifstream file(Path(name), std::ios::binary);
        std::stringstream text;
        text << file.rdbuf();
        return text.str();
    }
    void Put(const char* name, const std::string& content) const {
        std::ofstream(Path(name), std::ios::binary) << content;
    }

    // The command, then the transfer as the main loop's next console poll
    // runs it.
    void Update(int subCode, const std::string& part) {
        Type(updateFrame(subCode));
        Communicate_Device_RW();
        if (!part.empty()) Type(part);
        Communicate_Device_RW();
    }
};

TEST_F(FirmwareUpdateTest, OnlySubCodes1_2And4StartATransfer) {
    struct Case {
        int subCode;
        bool starts;
        int type;
    };
    const Case cases[] = {{0x01, true, 0}, {0x02, true, 1}, {0x04, true, 2},
                          {0x03, false, 0}, {0x00, false, 0}, {0x08, false, 0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.subCode);
        Type(updateFrame(c.subCode));
        Communicate_Device_RW();
        EXPECT_EQ(Firmware_Update_State.Firmware_ZORVA_Update, c.starts ? 1 : 0);
        EXPECT_EQ(Firmware_Update_State.Update_Type, c.type);
        EXPECT_EQ(TakeOutput(), c.starts ? ":FRVC06\r\n" : "");
        Firmware_Update_Variable_Init();
    }
}

// A pseudo-terminal as the console, to see its settings change and come
// back; the clock is virtual, so the 10 s of silence pass at once.
class FirmwareUpdateTerminalTest : public FirmwareUpdateTest {
protected:
    void SetUp() override {
        FirmwareUpdateTest::SetUp();
        ASSERT_NO_FATAL_FAILURE(OpenPseudoTerminal(master_, slave_));
        // As the program leaves its console after start-up.
        termios settings{};
        ASSERT_EQ(tcgetattr(slave_, &settings), 0);
        settings.c_lflag &= ~static_cast<tcflag_t>(ECHO);
        ASSERT_EQ(tcsetattr(slave_, TCSANOW, &settings), 0);
        ASSERT_EQ(tcgetattr(slave_, &before_), 0);
        Console_In_Fd = slave_;
    }

    void TearDown() override {
        clock.SetOnAdvance(nullptr);
        FirmwareUpdateTest::TearDown();
        if (slave_ >= 0) close(slave_);
        if (master_ >= 0) close(master_);
    }

    // Types on the terminal and waits (real time) until the program's side
    // can read it, so the virtual clock does not run ahead of the bytes.
    void TypeOnTerminal(const std::string& bytes) {
        int queued = 0;
        ioctl(slave_, TIOCINQ, &queued);
        ASSERT_EQ(write(master_, bytes.data(), bytes.size()), static_cast<ssize_t>(bytes.size()));
        for (int i = 0; i < 1000; ++i) {
            int now = 0;
            ioctl(slave_, TIOCINQ, &now);
            if (now >= queued + static_cast<int>(bytes.size())) return;
            usleep(1000);
        }
        FAIL() << "typed bytes never arrived";
    }

    void ExpectSettingsAsBefore() {
        termios now{};
        ASSERT_EQ(tcgetattr(slave_, &now), 0);
        EXPECT_EQ(now.c_iflag, before_.c_iflag);
        EXPECT_EQ(now.c_lflag, before_.c_lflag);
        EXPECT_EQ(now.c_cc[VMIN], before_.c_cc[VMIN]);
        EXPECT_EQ(now.c_cc[VTIME], before_.c_cc[VTIME]);
    }

    int master_ = -1;
    int slave_ = -1;
    termios before_{};
};

TEST_F(FirmwareUpdateTerminalTest, ASilentSenderIsAbandonedAfter10s) {
    const std::string body = makeBody(3968);
    const std::string part = makePart(3968, body);
    struct Case {
        const char* name;
        std::uint64_t atMs;     // when the bytes arrive, after the command
        std::size_t bytes;      // how many of the part
        int acks;               // answers to chunks
        std::uint64_t endMs;    // when the transfer is abandoned
    };
    const Case cases[] = {
        {"nothing after the command", 0, 0, 0, 10000},
        {"half a chunk", 1000, 500, 0, 11000},
        {"one chunk just in time", 9900, 1024, 1, 19900},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Put("ZORVA", "old program");
        TypeOnTerminal(updateFrame(1));
        Communicate_Device_RW();
        ASSERT_EQ(TakeOutput(), ":FRVC06\r\n");
        termios raw{};
        ASSERT_EQ(tcgetattr(slave_, &raw), 0);
        EXPECT_EQ(raw.c_lflag & (ISIG | ICANON | ECHO | ECHOE), 0u);
        EXPECT_EQ(raw.c_iflag & (BRKINT | INPCK | ISTRIP | ICRNL | IXON), 0u);

        const std::uint64_t start = clock.NowUs() / 1000;
        bool sent = c.bytes == 0;
        clock.SetOnAdvance([&](std::uint64_t nowUs) {
            if (!sent && nowUs / 1000 >= start + c.atMs) {
                sent = true;
                TypeOnTerminal(part.substr(0, c.bytes));
            }
        });
        Communicate_Device_RW();
        clock.SetOnAdvance(nullptr);
        const std::uint64_t ended = clock.NowUs() / 1000 - start;
        EXPECT_GE(ended, c.endMs);
        EXPECT_LE(ended, c.endMs + 20);

        const std::string out = TakeOutput();
        EXPECT_EQ(count(out, ":FRVC06"), c.acks) << out;
        EXPECT_NE(out.find("File update timeout\n"), std::string::npos) << out;
        EXPECT_EQ(Firmware_Update_State.Firmware_ZORVA_Update, 0);
        EXPECT_EQ(Firmware_Update_State.Firmware_Update_Fd, -1);
        EXPECT_FALSE(Exists("ZORVA_1"));
        EXPECT_EQ(Contents("ZORVA"), "old program");
        ExpectSettingsAsBefore();

        // Back in command mode: a frame is answered (and the empty line
        // after it taken).
        TypeOnTerminal(":TOVC0200000070000000000000\r\n");
        Communicate_Device_RW();
        Communicate_Device_RW();
        EXPECT_EQ(TakeOutput(), ":FRVC06\r\n");
    }
}

TEST_F(FirmwareUpdateTerminalTest, TheLargestFileIsTakenAndALargerOneRefused) {
    struct Case {
        std::uint32_t fileSize;
        bool taken;
    };
    for (const Case c : {Case{kFirmwareUpdateMaxFileSize, true}, Case{kFirmwareUpdateMaxFileSize + 1, false}}) {
        SCOPED_TRACE(c.fileSize);
        TypeOnTerminal(updateFrame(2));
        Communicate_Device_RW();
        ASSERT_EQ(TakeOutput(), ":FRVC06\r\n");
        // Only the first chunk: a part that is taken waits for the rest
        // until the sender is given up.
        TypeOnTerminal(makePart(c.fileSize, makeBody(896)));
        Communicate_Device_RW();
        const std::string out = TakeOutput();
        if (c.taken) {
            EXPECT_EQ(out, ":FRVC06\r\nFile update timeout\n");
        } else {
            EXPECT_EQ(out, "Format TBL error\n");
        }
        EXPECT_FALSE(Exists("TELVARO_SigModeTBL_1.csv"));
        EXPECT_EQ(Firmware_Update_State.Firmware_ZORVA_Update, 0);
        ExpectSettingsAsBefore();
    }
}

TEST_F(FirmwareUpdateTest, ATemporaryFileThatCannotBeCreatedEndsTheTransferUnanswered) {
    std::filesystem::create_directory(Path("ZORX_GPIO_Driver_1.ko"));
    Put("ZORX_GPIO_Driver.ko", "old module");
    const std::string body = makeBody(1000);
    Update(4, makePart(1000, body));
    EXPECT_EQ(TakeOutput(), ":FRVC06\r\n");
    EXPECT_EQ(Firmware_Update_State.Firmware_ZORVA_Update, 0);
    EXPECT_EQ(Contents("ZORX_GPIO_Driver.ko"), "old module");
    // The second chunk arrives in command mode, where it is no command.
    Communicate_Device_RW();
    EXPECT_EQ(TakeOutput(), "");
}

TEST_F(FirmwareUpdateTest, AFailedWriteFailsThePart) {
    Put("ZORVA", "old program");
    const std::string body = makeBody(3968);
    // Files may grow to 2000 bytes only; a write past that fails instead of
    // ending the process.
    rlimit saved{};
    ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &saved), 0);
    struct sigaction ignore {}, previous {};
    ignore.sa_handler = SIG_IGN;
    sigaction(SIGXFSZ, &ignore, &previous);
    rlimit limited = saved;
    limited.rlim_cur = 2000;
    ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &limited), 0);
    Update(1, makePart(3968, body));
    setrlimit(RLIMIT_FSIZE, &saved);
    sigaction(SIGXFSZ, &previous, nullptr);

    EXPECT_EQ(TakeOutput(), ":FRVC06\r\n:FRVC06\r\n:FRVC06\r\n:FRVC06\r\nFirmware error\n:FRVC15\r\n");
    EXPECT_EQ(Contents("ZORVA"), "old program");
    EXPECT_EQ(Firmware_Update_State.Firmware_ZORVA_Update, 0);
}

}  // namespace
