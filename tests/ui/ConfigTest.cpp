// "Config.ini" through the settings object: defaults, the integer rule, the
// link settings built from it, and writes that are refused.

#include <gtest/gtest.h>

#include <sys/resource.h>
#include <sys/stat.h>

#include <csignal>
#include <filesystem>

#include "platform/text/TextCodec.h"
#include "tests/ui/UiTestSupport.h"
#include "ui/ProfileAccess.h"
#include "ui/uConfig.h"

namespace {

using ui::TConfig;

// Values a TCommSettings should hold, in the order the tables below give them: devType, commPort,
// baudRate, remoteHost, remotePort, localPort, commDevice.
struct Expected {
    std::int32_t devType, commPort, baudRate;
    std::string remoteHost;
    std::int32_t remotePort, localPort;
    std::string commDevice;
};

// Compares field by field, so a failure names the field that differs.
void ExpectSettings(const TCommSettings& s, const Expected& e) {
    EXPECT_EQ(s.DevType, e.devType);
    EXPECT_EQ(s.CommPort, e.commPort);
    EXPECT_EQ(s.BaudRate, e.baudRate);
    EXPECT_EQ(s.RemoteHost, e.remoteHost);
    EXPECT_EQ(s.RemotePort, e.remotePort);
    EXPECT_EQ(s.LocalPort, e.localPort);
    EXPECT_EQ(s.CommDevice, e.commDevice);
}

// What the settings object reports when the file gives nothing usable for a field.
const Expected Defaults{1, 0, 9600, "192.168.0.100", 1000, 1000, ""};

// Each case reads a fresh folder. Between them the cases show that section and key names ignore
// case, and that a value which does not parse whole keeps the default rather than part of a
// number: "3a" does not give 3, a number beyond 32 bits is dropped, and "0X10" gives 16.
// RemoteHost is cut to its first twenty characters.
TEST(ConfigTest, LinkSettingsFromTheFile) {
    struct Case {
        const char* name;
        std::optional<std::string> file;  // nullopt: no file at all
        Expected expected;
    } cases[] = {
        {"no file", std::nullopt, Defaults},
        {"no Settings section", "[Global]\nEnglish=1\n", Defaults},
        {"garbage", "\x01\x02=\xff\n[[[\n=\n", Defaults},
        {"names without regard to case", "[settings]\ndevtype=2\nREMOTEHOST=127.0.0.1\nremoteport=5000\n",
         {2, 0, 9600, "127.0.0.1", 5000, 1000, ""}},
        {"hexadecimal baud rate", "[Settings]\nBaudRate=0x2580\n", Defaults},
        {"hexadecimal prefix alone", "[Settings]\nBaudRate=0x\nCommPort=0X10\n", {1, 16, 9600, "192.168.0.100", 1000, 1000, ""}},
        {"values that do not parse", "[Settings]\nBaudRate=fast\nCommPort=3a\nLocalPort=99999999999\nDevType=\n",
         Defaults},
        {"signed values", "[Settings]\nCommPort=-3\nRemotePort=+7\n", {1, -3, 9600, "192.168.0.100", 7, 1000, ""}},
        {"host cut to twenty characters", "[Settings]\nRemoteHost=1234567890123456789012345\n",
         {1, 0, 9600, "12345678901234567890", 1000, 1000, ""}},
        {"device path wins", "[Settings]\nCommPort=3\nCommDevice=/dev/ttyUSB0\n",
         {1, 3, 9600, "192.168.0.100", 1000, 1000, "/dev/ttyUSB0"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        uitest::TProgramFolder folder;
        if (c.file) folder.Write("Config.ini", *c.file);
        const TConfig config(folder.Path());
        ExpectSettings(config.GetCommSettings(), c.expected);
        // Reads of other keys keep their defaults whatever the file holds.
        EXPECT_EQ(config.GetAdvancePw(), "-1");
        EXPECT_EQ(config.ReadSettingsInt("Language"), 0);
        EXPECT_FALSE(config.ReadGlobalBool("Chinese"));
    }
}

TEST(ConfigTest, AFileInGbkIsRead) {
    uitest::TProgramFolder folder;
    // The file is stored as GBK bytes; the read must give the same text back as UTF-8. ASSERT
    // stops the test when the conversion is not available.
    const auto gbk = platform::text::FromUtf8("[Settings]\nUpdateFile=/home/操作员/升级.bin\n", "GBK");
    ASSERT_TRUE(gbk);
    folder.Write("Config.ini", *gbk);
    EXPECT_EQ(TConfig(folder.Path()).ReadSettingsString("UpdateFile", ""), "/home/操作员/升级.bin");
}

// Every setter writes into the existing file; the comment line and the [Global] section must stay
// its first bytes (rfind at 0 checks for a prefix).
TEST(ConfigTest, SettingsRoundTripAndEveryReadSeesTheFileAsItIs) {
    uitest::TProgramFolder folder;
    folder.Write("Config.ini", "; kept\n[Global]\nEnglish=1\n");
    TConfig config(folder.Path());
    config.SetDevType(2);
    config.SetCommPort(7);
    config.SetBaudRate(115200);
    config.SetRemoteHost("127.0.0.1");
    config.SetRemotePort(5000);
    config.SetLocalPort(5001);
    config.SetCommDevice("/dev/ttyACM0");
    config.WriteSettingsInt("Language", 1);
    ExpectSettings(config.GetCommSettings(), {2, 7, 115200, "127.0.0.1", 5000, 5001, "/dev/ttyACM0"});
    EXPECT_EQ(config.ReadSettingsInt("Language"), 1);
    EXPECT_TRUE(config.ReadGlobalBool("English"));
    EXPECT_EQ(folder.Read("Config.ini").rfind("; kept\n[Global]\nEnglish=1\n", 0), 0u);

    // The file is replaced behind the live object, and the next get must already see the new
    // value.
    folder.Write("Config.ini", "[Settings]\nBaudRate=19200\n");
    EXPECT_EQ(config.GetBaudRate(), 19200);
}

TEST(ConfigTest, AValueWithALineBreakIsRefusedAndTheFileIsUnchanged) {
    uitest::TProgramFolder folder;
    const std::string before = "[Settings]\nRemoteHost=127.0.0.1\n";
    folder.Write("Config.ini", before);
    TConfig config(folder.Path());
    // Each value holds a CR, an LF or both; every one must be refused with a message that mentions
    // the line break, and leave the file byte for byte as it was.
    for (const char* value : {"x\nAdvancePw=065098049", "x\r[Global]", "x\r\n"}) {
        try {
            config.SetRemoteHost(value);
            ADD_FAILURE() << "accepted a line break";
        } catch (const ui::EProfileError& error) {
            EXPECT_NE(std::string(error.what()).find("line break"), std::string::npos) << error.what();
        }
        EXPECT_EQ(folder.Read("Config.ini"), before);
    }
    // The key inside the first value never reached the file, so the default is still read.
    EXPECT_EQ(config.GetAdvancePw(), "-1");
}

TEST(ConfigTest, AWriteThatCannotReachTheFileSaysSo) {
    uitest::TProgramFolder folder;
    // A folder that does not exist makes every write fail; the message must begin with "Unable to
    // write to " and the file name.
    TConfig config(folder.Path() + "missing-folder/");
    try {
        config.WriteSettingsInt("LogType", 1);
        ADD_FAILURE() << "the write succeeded";
    } catch (const ui::EProfileError& error) {
        EXPECT_EQ(std::string(error.what()).rfind("Unable to write to " + config.FileName, 0), 0u) << error.what();
    }
}

TEST(ConfigTest, AWriteThatFailsHalfwayLeavesTheOldFile) {
    uitest::TProgramFolder folder;
    const std::string before = "[Settings]\nRemoteHost=127.0.0.1\nLanguage=1\n";
    folder.Write("Config.ini", before);
    TConfig config(folder.Path());
    // A file size limit makes the write of the new file fail partway, as a
    // full disk would.
    rlimit saved{};
    ASSERT_EQ(::getrlimit(RLIMIT_FSIZE, &saved), 0);
    // With SIGXFSZ ignored, a write past the limit fails with an error instead of ending the test
    // process.
    const auto previousHandler = std::signal(SIGXFSZ, SIG_IGN);
    rlimit small = saved;
    // The limit leaves room for about the old file but not for a file holding a 1000-character
    // host, so the write stops partway through the new file.
    small.rlim_cur = before.size() + 16;
    ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &small), 0);
    bool refused = false;
    try {
        config.SetRemoteHost(std::string(1000, 'h'));
    } catch (const ui::EProfileError&) {
        refused = true;
    }
    ::setrlimit(RLIMIT_FSIZE, &saved);
    std::signal(SIGXFSZ, previousHandler);
    EXPECT_TRUE(refused);
    EXPECT_EQ(folder.Read("Config.ini"), before);
    EXPECT_EQ(config.ReadSettingsInt("Language"), 1);
    int files = 0;
    // Only Config.ini may remain: the partly written new file must not stay in the folder.
    for ([[maybe_unused]] const auto& entry : std::filesystem::directory_iterator(folder.Path())) ++files;
    EXPECT_EQ(files, 1) << "a temporary file was left behind";
}

}  // namespace
