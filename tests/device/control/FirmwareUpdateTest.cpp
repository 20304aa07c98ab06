// The file update receiver in process: which commands start a transfer, a
// silent sender on the virtual clock, and the transfers that are refused.

#include <gtest/gtest.h>

#include <csignal>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include <fcntl.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <sys/mount.h>
#include <sys/resource.h>
#include <termios.h>
#include <unistd.h>

#include "device/control/Communicate.h"
#include "device/control/Firmware_Update.h"
#include "device/control/Rs232_Module.h"
#include "formats/PartHeader.h"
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
        // Abandoned at endMs; the console then stays deaf until it has been
        // quiet for the gap.
        const std::uint64_t ended = clock.NowUs() / 1000 - start;
        EXPECT_GE(ended, c.endMs + kConsoleQuietGapMs);
        EXPECT_LE(ended, c.endMs + kConsoleQuietGapMs + 20);

        const std::string out = TakeOutput();
        EXPECT_EQ(count(out, ":FRVC06"), c.acks) << out;
        EXPECT_TRUE(out.ends_with("File update timeout\n:FRVC15\r\n")) << out;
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
            EXPECT_EQ(out, ":FRVC06\r\nFile update timeout\n:FRVC15\r\n");
        } else {
            EXPECT_EQ(out, "Format TBL error: the file has 67108865 bytes, more than the 67108864 taken\n"
                           ":FRVC15\r\n");
        }
        EXPECT_FALSE(Exists("TELVARO_SigModeTBL_1.csv"));
        EXPECT_EQ(Firmware_Update_State.Firmware_ZORVA_Update, 0);
        ExpectSettingsAsBefore();
    }
}

// A chunk of text lines that would act if they ran: a frame that is
// answered and a line that ends the program.
std::string actingChunk() {
    std::string chunk = ":TOVC0200000070000000000000\r\nabcquitxyz\r\n";
    while (chunk.size() + 12 <= kChunk) chunk += "0123456789\r\n";
    chunk.resize(kChunk, ' ');
    return chunk;
}

// Files may grow to `bytes` only while it lives; a write past that fails
// instead of ending the process.
class FileSizeLimit {
public:
    explicit FileSizeLimit(rlim_t bytes) {
        getrlimit(RLIMIT_FSIZE, &saved_);
        struct sigaction ignore {};
        ignore.sa_handler = SIG_IGN;
        sigaction(SIGXFSZ, &ignore, &previous_);
        rlimit limited = saved_;
        limited.rlim_cur = bytes;
        setrlimit(RLIMIT_FSIZE, &limited);
    }
    ~FileSizeLimit() {
        setrlimit(RLIMIT_FSIZE, &saved_);
        sigaction(SIGXFSZ, &previous_, nullptr);
    }

private:
    rlimit saved_{};
    struct sigaction previous_ {};
};

TEST_F(FirmwareUpdateTest, AnEndedTransferIsRefusedAndWhatTheSenderStillSendsNeverActs) {
    const std::string body = makeBody(3968);
    struct Case {
        const char* name;
        int subCode;
        std::string part;
        std::function<void()> prepare;
        rlim_t sizeLimit;  // 0: none
        std::string answers;
        const char* finalName;
    };
    const Case cases[] = {
        {"silence", 1, "", [] {}, 0, ":FRVC06\r\nFile update timeout\n:FRVC15\r\n", "ZORVA"},
        {"header refused", 2, makePart(kFirmwareUpdateMaxFileSize + 1, makeBody(896)), [] {}, 0,
         ":FRVC06\r\nFormat TBL error: the file has 67108865 bytes, more than the 67108864 taken\n:FRVC15\r\n",
         "TELVARO_SigModeTBL.csv"},
        {"temporary file not creatable", 4, makePart(3968, body),
         [this] { std::filesystem::create_directory(Path("ZORX_GPIO_Driver_1.ko")); }, 0,
         ":FRVC06\r\nGPIO Driver error: create ZORX_GPIO_Driver_1.ko: Is a directory\n:FRVC15\r\n",
         "ZORX_GPIO_Driver.ko"},
        // The third chunk passes the limit: the part is refused there, not
        // after its last chunk.
        {"failed write", 1, makePart(3968, body), [] {}, 2000,
         ":FRVC06\r\n:FRVC06\r\n:FRVC06\r\nFirmware error: write ZORVA_1: File too large\n:FRVC15\r\n", "ZORVA"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Put(c.finalName, "old file");
        c.prepare();
        // The sender goes on once the transfer has ended: right after the
        // answer, and again just before the console has been quiet for the
        // gap. Neither the rest of the part nor lines that look like
        // commands are taken.
        Type(updateFrame(c.subCode));
        Communicate_Device_RW();
        std::optional<std::uint64_t> endedMs;
        int sent = 0;
        clock.SetOnAdvance([&](std::uint64_t nowUs) {
            if (Firmware_Update_State.Firmware_ZORVA_Update != 0) return;
            const std::uint64_t now = nowUs / 1000;
            if (!endedMs) endedMs = now;
            if (sent == 0 || (sent == 1 && now >= *endedMs + kConsoleQuietGapMs - 1)) {
                Type(actingChunk());
                ++sent;
            }
        });
        {
            std::optional<FileSizeLimit> limit;
            if (c.sizeLimit != 0) limit.emplace(c.sizeLimit);
            if (!c.part.empty()) Type(c.part);
            Communicate_Device_RW();
        }
        clock.SetOnAdvance(nullptr);
        EXPECT_EQ(sent, 2);
        for (int i = 0; i < 4; ++i) Communicate_Device_RW();
        EXPECT_EQ(TakeOutput(), c.answers);
        EXPECT_EQ(Console_State.Quit, 0);
        EXPECT_EQ(Firmware_Update_State.Firmware_ZORVA_Update, 0);
        EXPECT_EQ(Contents(c.finalName), "old file");
        EXPECT_FALSE(Exists("ZORVA_1"));

        // After a quiet gap the next frame is answered.
        Type(":TOVC0200000070000000000000\r\n");
        Communicate_Device_RW();
        Communicate_Device_RW();
        EXPECT_EQ(TakeOutput(), ":FRVC06\r\n");
        std::filesystem::remove_all(Path("ZORX_GPIO_Driver_1.ko"));
    }
}

TEST_F(FirmwareUpdateTest, AWholeTransferIsAnsweredAsBeforeAndTheNextFrameAtOnce) {
    Put("ZORVA", "old program");
    const std::string body = makeBody(1000);
    Update(1, makePart(1000, body));
    Type(":TOVC0200000070000000000000\r\n");
    Communicate_Device_RW();
    EXPECT_EQ(TakeOutput(), ":FRVC06\r\n:FRVC06\r\n:FRVC06\r\n:FRVC06\r\n");
    EXPECT_EQ(Contents("ZORVA"), body);
}

// The new file is renamed into place, but its folder cannot be synced: the
// file may not survive a power cut. The answer stays a refusal (the sender
// sends the file again, which is harmless), and the console and the log say
// that the new file is in place, not yet durable, and why.
TEST_F(FirmwareUpdateTest, AFailedFolderSyncAfterTheRenameSaysTheNewFileIsInPlaceButNotYetDurable) {
    const std::string body = makeBody(1000);
    const struct {
        int subCode;
        const char* finalName;
        const char* logName;
        std::string said;
        std::string logged;
    } cases[] = {
        {1, "ZORVA", "MYLOG.TXT",
         "Firmware error: the new ZORVA is in place but not yet durable: sync the folder of ZORVA: Input/output error",
         "Firmware_ZORVA_Update : the new ZORVA is in place but not yet durable: sync the folder of ZORVA: "
         "Input/output error\r\n"},
        {2, "TELVARO_SigModeTBL.csv", "MYTBLLOG.TXT",
         "Format TBL error: the new TELVARO_SigModeTBL.csv is in place but not yet durable: sync the folder of "
         "TELVARO_SigModeTBL.csv: Input/output error",
         "Format_TBL_ZORVA_Update : the new TELVARO_SigModeTBL.csv is in place but not yet durable: sync the "
         "folder of TELVARO_SigModeTBL.csv: Input/output error\r\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.finalName);
        Put(c.finalName, "old file");
        sim->FailFolderSync(EIO);
        Update(c.subCode, makePart(1000, body));
        sim->FailFolderSync(0);
        const std::string out = TakeOutput();
        EXPECT_TRUE(out.ends_with(c.said + "\n:FRVC15\r\n")) << out;
        EXPECT_EQ(count(out, ":FRVC06"), 2) << out;  // the command and the first chunk
        EXPECT_EQ(Contents(c.finalName), body);
        EXPECT_EQ(Contents(c.logName), c.logged);
        // The logs are in place as well, and the console says so.
        EXPECT_NE(out.find(std::string(c.logName) + " is written but not yet durable: sync the folder of " +
                           c.logName + ": Input/output error\n"),
                  std::string::npos)
            << out;
        // The sender's retry is taken, and then it is durable.
        Update(c.subCode, makePart(1000, body));
        EXPECT_EQ(TakeOutput(), ":FRVC06\r\n:FRVC06\r\n:FRVC06\r\n");
    }
}

// A link planted under a name the receiver writes: the file it points to
// stays as it was, and the receiver's file takes the name.
TEST_F(FirmwareUpdateTest, ALinkPlantedUnderAnyNameItWritesIsNeverFollowed) {
    std::string pattern = ::testing::TempDir() + "zorva-outside-XXXXXX";
    ASSERT_NE(mkdtemp(pattern.data()), nullptr);
    const std::string outside = pattern + "/outside";
    const std::string body = makeBody(1000);
    struct Case {
        int subCode;
        const char* name;
        const char* finalName;
    };
    const Case cases[] = {
        {1, "ZORVA_1", "ZORVA"},        {1, "MYLOG.TXT", "ZORVA"},
        {1, "CHECK_LOG.TXT", "ZORVA"},  {1, kFirmwareUpdateLogTempName, "ZORVA"},
        {1, "ZORVA", "ZORVA"},          {2, "MYTBLLOG.TXT", "TELVARO_SigModeTBL.csv"},
        {2, "TELVARO_SigModeTBL_1.csv", "TELVARO_SigModeTBL.csv"},
        {4, "ZORX_GPIO_Driver_1.ko", "ZORX_GPIO_Driver.ko"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::ofstream(outside, std::ios::binary | std::ios::trunc) << "outside";
        std::filesystem::permissions(outside, std::filesystem::perms::owner_read | std::filesystem::perms::owner_write);
        std::filesystem::remove(Path(c.name));
        std::filesystem::create_symlink(outside, Path(c.name));
        Update(c.subCode, makePart(1000, body));
        EXPECT_EQ(TakeOutput(), ":FRVC06\r\n:FRVC06\r\n:FRVC06\r\n");
        std::ifstream file(outside, std::ios::binary);
        std::stringstream text;
        text << file.rdbuf();
        EXPECT_EQ(text.str(), "outside");
        EXPECT_EQ(std::filesystem::status(outside).permissions() & std::filesystem::perms::all,
                  std::filesystem::perms::owner_read | std::filesystem::perms::owner_write);
        EXPECT_FALSE(std::filesystem::is_symlink(Path(c.finalName)));
        EXPECT_EQ(Contents(c.finalName), body);
        EXPECT_FALSE(std::filesystem::is_symlink(Path(c.name)));
    }
    std::filesystem::remove_all(pattern);
}

// Another writer on the same folder changes what stands under the
// temporary name after the transfer has checked its own file: the name no
// longer leads to the checked file, so nothing is installed, the old file
// stays, and what the other writer put there is left to it. The sender's
// next try is installed.
TEST_F(FirmwareUpdateTest, ATemporaryFileSwappedAfterTheCheckIsNeverInstalled) {
    const std::string body = makeBody(1000);
    const std::string theirs = "another writer's half-written file";
    struct Case {
        const char* what;
        std::function<void(const std::string& real)> swap;
        std::optional<std::string> left;  // what then stands under the temporary name
        std::string why;
    };
    const Case cases[] = {
        {"another file renamed over it",
         [&](const std::string& real) {
             std::ofstream(real + ".theirs", std::ios::binary) << theirs;
             std::filesystem::rename(real + ".theirs", real);
         },
         theirs, ""},
        {"removed and made anew",
         [&](const std::string& real) {
             std::filesystem::remove(real);
             std::ofstream(real, std::ios::binary) << theirs;
         },
         theirs, ""},
        {"a link to another file",
         [&](const std::string& real) {
             std::ofstream(real + ".theirs", std::ios::binary) << theirs;
             std::filesystem::remove(real);
             std::filesystem::create_symlink(real + ".theirs", real);
         },
         theirs, ""},
        {"removed", [](const std::string& real) { std::filesystem::remove(real); }, std::nullopt,
         " (lstat %s: No such file or directory)"},
    };
    const struct {
        int subCode;
        const char* finalName;
        const char* tempName;
        const char* failure;
    } kinds[] = {{1, "ZORVA", "ZORVA_1", "Firmware error"},
                 {2, "TELVARO_SigModeTBL.csv", "TELVARO_SigModeTBL_1.csv", "Format TBL error"},
                 {4, "ZORX_GPIO_Driver.ko", "ZORX_GPIO_Driver_1.ko", "GPIO Driver error"}};
    for (const auto& kind : kinds) {
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(kind.finalName) + ": " + c.what);
            Put(kind.finalName, "old file");
            sim->BeforeStatName([&](const std::string& real) {
                if (real == Path(kind.tempName)) c.swap(real);
            });
            Update(kind.subCode, makePart(1000, body));
            sim->BeforeStatName({});
            const std::string out = TakeOutput();
            std::string why = c.why;
            if (const auto at = why.find("%s"); at != std::string::npos) why.replace(at, 2, kind.tempName);
            EXPECT_TRUE(out.ends_with(std::string(kind.failure) + ": " + kind.tempName +
                                      " is no longer the file that was received and checked" + why + "; the old " +
                                      kind.finalName + " is kept\n:FRVC15\r\n"))
                << out;
            EXPECT_EQ(count(out, ":FRVC06"), 2) << out;  // the command and the first chunk
            EXPECT_EQ(Contents(kind.finalName), "old file");
            EXPECT_FALSE(std::filesystem::is_symlink(Path(kind.finalName)));
            EXPECT_EQ(Exists(kind.tempName), c.left.has_value());
            if (c.left) {
                EXPECT_EQ(Contents(kind.tempName), *c.left);
            }

            Update(kind.subCode, makePart(1000, body));
            EXPECT_EQ(TakeOutput(), ":FRVC06\r\n:FRVC06\r\n:FRVC06\r\n");
            EXPECT_EQ(Contents(kind.finalName), body);
            std::filesystem::remove(Path(kind.tempName) + ".theirs");
        }
    }
}

TEST_F(FirmwareUpdateTest, AReadOnlyFolderIsRefusedAtTheFirstChunkWithItsReason) {
    Put("ZORVA", "old program");
    Put("MYLOG.TXT", "old log line\r\n");
    // Root writes into any folder: it gets a read-only file system instead.
    bool mounted = false;
    if (geteuid() == 0) {
        const std::string copy = Root() + ".copy";
        std::filesystem::copy(Root(), copy);
        if (mount("tmpfs", Root().c_str(), "tmpfs", 0, "size=1m") != 0) {
            std::filesystem::remove_all(copy);
            GTEST_SKIP() << "running as root, a read-only folder needs a tmpfs mount, which failed: "
                         << std::strerror(errno);
        }
        mounted = true;
        std::filesystem::copy(copy, Root());
        std::filesystem::remove_all(copy);
        ASSERT_EQ(mount(nullptr, Root().c_str(), nullptr, MS_REMOUNT | MS_RDONLY, "size=1m"), 0) << std::strerror(errno);
    } else {
        std::filesystem::permissions(Root(), std::filesystem::perms::owner_read | std::filesystem::perms::owner_exec);
    }
    Update(1, makePart(1000, makeBody(1000)));
    const std::string out = TakeOutput();
    EXPECT_EQ(Contents("ZORVA"), "old program");
    EXPECT_EQ(Contents("MYLOG.TXT"), "old log line\r\n");
    if (mounted) {
        umount2(Root().c_str(), MNT_DETACH);
    } else {
        std::filesystem::permissions(Root(), std::filesystem::perms::owner_all);
    }
    const char* reason = mounted ? "Read-only file system" : "Permission denied";
    EXPECT_EQ(out, ":FRVC06\r\nCannot write MYLOG.TXT: " + std::string(reason) + "\nFirmware error: create ZORVA_1: " +
                       reason + "\n:FRVC15\r\n");
    EXPECT_EQ(Firmware_Update_State.Firmware_ZORVA_Update, 0);
}

}  // namespace
