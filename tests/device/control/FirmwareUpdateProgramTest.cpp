// File updates sent to ZORVA-sim over a pseudo-terminal, the way a
// controller sends them on the serial console: the command frame, then the
// part in 1024-byte chunks, each waiting for its answer.

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include <sys/stat.h>
#include <termios.h>
#include <unistd.h>

#include "device/control/Rs232_Module.h"
#include "formats/PartHeader.h"
#include "tests/device/control/UpdateParts.h"
#include "tests/support/zorva_console/ZorvaConsole.h"

namespace {

using update_test::kChunk;
using update_test::Lines;
using update_test::makeBody;
using update_test::makeChunks;
using update_test::sumOf;
using update_test::updateFrame;
using zorva_test::ZorvaConsole;

// Reads the whole file as bytes. A file that cannot be opened reads as an empty string.
std::string readFile(const std::string& path) {
    std::ifstream file(path, std::ios::binary);
    std::stringstream text;
    text << file.rdbuf();
    return text.str();
}

// One update kind: the sub-code in its command frame, the name it is installed under, the name it
// is received under, its two logs, the prefix of its log lines, its failure text on the console,
// and the permission bits it is installed with.
struct Kind {
    int subCode;
    const char* finalName;
    const char* tempName;
    const char* logName;
    const char* checkLogName;
    const char* prefix;
    const char* failure;
    unsigned mode;
};

// The program and the module are installed executable (0755); the table is installed as 0644.
const Kind kProgram{1, "ZORVA", "ZORVA_1", "MYLOG.TXT", "CHECK_LOG.TXT", "Firmware_ZORVA_Update", "Firmware error",
                    0755};
const Kind kTable{2,
                  "TELVARO_SigModeTBL.csv",
                  "TELVARO_SigModeTBL_1.csv",
                  "MYTBLLOG.TXT",
                  "CHECK_TBL_LOG.TXT",
                  "Format_TBL_ZORVA_Update",
                  "Format TBL error",
                  0644};
const Kind kModule{4,
                   "ZORX_GPIO_Driver.ko",
                   "ZORX_GPIO_Driver_1.ko",
                   "MYGPIODriverLOG.TXT",
                   "CHECK_GPIO_Driver_LOG.TXT",
                   "GPIO_Driver_ZORVA_Update",
                   "GPIO Driver error",
                   0755};

class FirmwareUpdateProgramTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The installed files exist before the console starts, so a failed update has an old file
        // to keep. The table starts as a copy of ZORVA_TABLE_FILE.
        ASSERT_TRUE(console.WriteFile("TELVARO_SigModeTBL.csv", readFile(ZORVA_TABLE_FILE)));
        ASSERT_TRUE(console.WriteFile("ZORVA", "old program"));
        ASSERT_TRUE(console.WriteFile("ZORX_GPIO_Driver.ko", "old module"));
        ASSERT_TRUE(console.Start());
        // Start-up is over once the console's first ":FRVC06" has come.
        ASSERT_TRUE(console.ReadUntil(":FRVC06").has_value()) << console.Output();
        // The settings in command mode form the baseline that ExpectCommandMode compares against.
        before = console.TerminalSettings();
        ASSERT_TRUE(before.has_value());
    }

    std::string Path(const char* name) const { return console.Root() + "/" + name; }
    std::string Contents(const char* name) const { return readFile(Path(name)); }
    bool Exists(const char* name) const { return std::filesystem::exists(Path(name)); }
    unsigned Mode(const char* name) const {
        struct stat info {};
        // Only the permission and special bits (07777) are kept. A missing file gives 0, which
        // matches no expected mode.
        return stat(Path(name).c_str(), &info) == 0 ? info.st_mode & 07777 : 0;
    }

    Lines Transfer(int subCode, const std::vector<std::string>& chunks) {
        return update_test::Transfer(console, subCode, chunks);
    }

    // The console answers a frame again, and its settings are those from
    // before the transfer.
    void ExpectCommandMode() {
        // A frame answered with ":FRVC06" shows the console has left transfer mode.
        ASSERT_TRUE(console.WriteLine(":TOVC0200000070000000000000"));
        EXPECT_EQ(console.ReadLine(), ":FRVC06") << console.Output();
        const auto now = console.TerminalSettings();
        ASSERT_TRUE(now.has_value());
        EXPECT_EQ(now->c_iflag, before->c_iflag);
        EXPECT_EQ(now->c_lflag, before->c_lflag);
        EXPECT_EQ(now->c_oflag, before->c_oflag);
        EXPECT_EQ(now->c_cc[VMIN], before->c_cc[VMIN]);
        EXPECT_EQ(now->c_cc[VTIME], before->c_cc[VTIME]);
    }

    ZorvaConsole console;
    std::optional<termios> before;
};

TEST_F(FirmwareUpdateProgramTest, WholeTransfersInstallExactlyTheBody) {
    // Older, longer log lines must not survive under the new ones.
    for (const Kind* kind : {&kProgram, &kTable, &kModule}) {
        // Each log starts as a 300-character line, longer than any new line, so leftover '#'
        // characters would show the log was not truncated.
        ASSERT_TRUE(console.WriteFile(kind->logName, std::string(300, '#')));
        ASSERT_TRUE(console.WriteFile(kind->checkLogName, std::string(300, '#')));
    }
    struct Case {
        const Kind* kind;
        std::size_t size;
        int chunks;       // header and body in 1024-byte chunks
        int bodyPieces;   // 1024-byte pieces of the body
        int chunksCounted;  // chunks counted when the end check ran
    };
    // With the header, 896 and 3968 bytes fit in one and four chunks, while 1000 bytes needs two.
    // A 3968-byte body spans four 1024-byte pieces (3 * 1024 = 3072 < 3968), yet the end check ran
    // when only three chunks had been counted.
    const Case cases[] = {
        {&kProgram, 1000, 2, 1, 1}, {&kTable, 896, 1, 1, 1}, {&kModule, 500, 1, 1, 1},
        {&kProgram, 3968, 4, 4, 3},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.kind->finalName) + " of " + std::to_string(c.size) + " bytes");
        const std::string body = makeBody(c.size);
        const std::uint16_t sum = sumOf(body);
        const auto chunks = makeChunks(body, sum);
        ASSERT_EQ(chunks.size(), static_cast<std::size_t>(c.chunks));

        const Lines lines = Transfer(c.kind->subCode, chunks);
        // One ":FRVC06" answers the command and one answers each chunk.
        EXPECT_EQ(lines, Lines(chunks.size() + 1, ":FRVC06")) << console.Output();

        EXPECT_EQ(Contents(c.kind->finalName), body);
        EXPECT_EQ(Mode(c.kind->finalName), c.kind->mode);
        EXPECT_FALSE(Exists(c.kind->tempName));

        // The sum is 16 bits, so "0x" plus at most four digits and the terminator fit in eight
        // characters.
        char hex[8];
        std::snprintf(hex, sizeof hex, "0x%X", sum);
        const std::string log = Contents(c.kind->logName);
        const std::string logStart = std::string(c.kind->prefix) + "_Func : File_Size = " + std::to_string(c.size) +
                                     ", Block_Num = " + std::to_string(c.chunks) + ",CheckSum = " + hex +
                                     ", File fd = ";
        // rfind from position 0 returning 0 means the log begins with logStart.
        EXPECT_EQ(log.rfind(logStart, 0), 0u) << log;
        // The first "\r\n" sits at the very end, so the log holds exactly one line and none of the
        // old '#' characters.
        EXPECT_EQ(log.find("\r\n"), log.size() - 2) << log;
        EXPECT_EQ(Mode(c.kind->logName), 0644u);

        const std::string check = Contents(c.kind->checkLogName);
        const std::string checkStart = std::string(c.kind->prefix) + "_End_Check : File_Size = " +
                                       std::to_string(c.size) + ", Check_Block_Num = " +
                                       std::to_string(c.bodyPieces) + ",Update_Block_Count = " +
                                       std::to_string(c.chunksCounted) + ",UpdateCheckSum = " + hex +
                                       ", ReadCheckSum = " + hex + ", fd = ";
        EXPECT_EQ(check.rfind(checkStart, 0), 0u) << check;
        EXPECT_EQ(check.find("\r\n"), check.size() - 2) << check;
        EXPECT_EQ(Mode(c.kind->checkLogName), 0644u);
    }
    ExpectCommandMode();
}

TEST_F(FirmwareUpdateProgramTest, AFailedCheckOrAnEmptyFileReplacesNothingLeavesNoTemporaryFileAndRefuses) {
    struct Case {
        const char* name;
        const Kind* kind;
        std::size_t size;
        int sumOffset;  // added to the body's true sum in the header
    };
    const Case cases[] = {
        {"wrong sum", &kProgram, 1000, 1},
        {"empty program", &kProgram, 0, 0},
        {"empty table", &kTable, 0, 0},
        {"empty module", &kModule, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string old = Contents(c.kind->finalName);
        const std::string body = makeBody(c.size);
        // The cast wraps, so a true sum of 0xFFFF plus 1 goes into the header as 0.
        const auto chunks = makeChunks(body, static_cast<std::uint16_t>(sumOf(body) + c.sumOffset));
        // Every chunk is still answered; only after the last one come the failure text and
        // ":FRVC15".
        Lines expected(chunks.size(), ":FRVC06");
        expected.push_back(c.kind->failure);
        expected.push_back(":FRVC15");
        EXPECT_EQ(Transfer(c.kind->subCode, chunks), expected) << console.Output();
        EXPECT_EQ(Contents(c.kind->finalName), old);
        EXPECT_FALSE(Exists(c.kind->tempName));
        const std::string check = Contents(c.kind->checkLogName);
        // A refused transfer still writes its check log with the received sum.
        EXPECT_NE(check.find("UpdateCheckSum = 0x"), std::string::npos) << check;
        // After a refusal the console takes input again once it has been
        // quiet for a while.
        usleep((kConsoleQuietGapMs + 300) * 1000);
    }
    ExpectCommandMode();
}

TEST_F(FirmwareUpdateProgramTest, ChunksInSmallPiecesAcrossATimerTickLoseNoByte) {
    // 3968 bytes with the header make four chunks.
    const std::string body = makeBody(3968);
    const auto chunks = makeChunks(body, sumOf(body));
    ASSERT_TRUE(console.WriteLine(updateFrame(kModule.subCode)));
    ASSERT_EQ(console.ReadLine(), ":FRVC06");
    for (std::size_t n = 0; n < chunks.size(); ++n) {
        // 1024 is not a multiple of 100, so the last piece of each chunk is the 24 bytes that
        // substr leaves after offset 1000.
        for (std::size_t at = 0; at < kChunk; at += 100) {
            ASSERT_TRUE(console.Write(chunks[n].substr(at, 100)));
            // The 2 s alarm, restarted by the command, fires while the
            // first chunk is incomplete.
            usleep(n == 0 && at == 300 ? 2200000 : 1000);
        }
        // A chunk is answered only once all 1024 of its bytes have arrived.
        ASSERT_EQ(console.ReadLine(), ":FRVC06") << "chunk " << n << "\n" << console.Output();
    }
    EXPECT_EQ(Contents(kModule.finalName), body);
    ExpectCommandMode();
}

TEST_F(FirmwareUpdateProgramTest, SubCode3IsNoUpdate) {
    // Sub-code 3 starts no transfer, and the console sends no answer within the 300 wait of
    // ReadLine.
    ASSERT_TRUE(console.WriteLine(updateFrame(3)));
    EXPECT_EQ(console.ReadLine(300), std::nullopt) << console.Output();
    ExpectCommandMode();
}

}  // namespace
