// Owner-information operations over colon lines, angle frames and the USB-HID
// device, against the simulated device's owner-information personality on the
// virtual clock: the Device Info tab's sequence, the data layouts in the
// device code page, failing steps, the logo check, the text logo and stop.

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <functional>
#include <stdexcept>
#include <string>
#include <vector>

#include "engine/DeviceModels.h"
#include "engine/ExchangeEnd.h"
#include "engine/uComm.h"
#include "engine/uDeviceInfo.h"
#include "link/uCommApplication.h"
#include "platform/text/TextCodec.h"
#include "tests/engine/TempFiles.h"
#include "tests/engine/TestNames.h"
#include "tests/support/simfixtures/LogoFile.h"
#include "tests/support/simfixtures/OwnerInfoRig.h"

namespace {

namespace fs = std::filesystem;
using simdevice::Fault;
using simdevice::OwnerInfoLink;
using simdevice::OwnerInfoPersonality;
using simdevice::Request;
using Bytes = std::vector<std::uint8_t>;

std::string AsText(const Bytes& bytes) { return std::string(bytes.begin(), bytes.end()); }

// The bytes of `text` in GBK.
std::string Gbk(const std::string& utf8) { return platform::text::FromUtf8(utf8, "GBK").value(); }

// "f2" for a command line, "f2+" for the data packet after it, "f4#3" for a
// block.
std::string Describe(const Request& r) {
    char text[16];
    const char* suffix = r.kind == Request::Kind::Data ? "+" : "";
    if (r.kind == Request::Kind::Block) {
        std::snprintf(text, sizeof text, "%02x#%u", r.SubCommand(), unsigned{r.Value16()});
    } else {
        std::snprintf(text, sizeof text, "%02x%s", r.SubCommand(), suffix);
    }
    return text;
}

TDeviceProtocol ProtocolOf(OwnerInfoLink link) {
    switch (link) {
    case OwnerInfoLink::Colon: return ProtocolColon;
    case OwnerInfoLink::Angle: return ProtocolAngle;
    default: return ProtocolDKR;
    }
}

class DeviceInfoTest : public ::testing::TestWithParam<OwnerInfoLink> {
protected:
    void SetUp() override {
        CreateDeviceInfo();
        uComm::CreateDeviceUpdateLogo();
        DeviceInfo->Protocol = ProtocolOf(GetParam());
        if (GetParam() == OwnerInfoLink::Usb) {
            // As the Device Info tab does for a USB-HID device.
            ASSERT_TRUE(DeviceInfo->UsbCommand.SelectDevice(0));
            ASSERT_TRUE(uComm::DeviceUpdateLogo->UsbCommand.SelectDevice(0));
        }
    }
    void TearDown() override {
        uComm::FreeDeviceUpdateLogo();
        FreeDeviceInfo();
    }

    DDeviceInfo& Info() { return DeviceInfo->Info; }
    OwnerInfoPersonality& Device() { return rig.Personality(); }
    std::vector<std::string> Sent() {
        std::vector<std::string> sent;
        for (const Request& r : rig.Device().Requests()) sent.push_back(Describe(r));
        return sent;
    }
    // The names in the start lines of the transactions.
    std::vector<std::string> Names() const {
        std::vector<std::string> names;
        for (const auto& line : rig.Log()) {
            if (line.stamped && line.text.starts_with("------") && line.text != "------ACK") {
                names.push_back(line.text.substr(6));
            }
        }
        return names;
    }
    // The Device Info tab's write: every operation with Address 0, the logo
    // only when the device takes one.
    void WriteAll() {
        DeviceInfo->DoReadVCPart(0);
        DeviceInfo->DoWriteUserInfoP(0);
        DeviceInfo->DoWriteUserInfo(0);
        DeviceInfo->DoWriteCompanyInfo(0);
        DeviceInfo->DoWriteShowLogo(0);
        DeviceInfo->DoCheckLogo(0);
        if (Info().LogoReady == 1) DeviceInfo->DoWriteCompanyLogo(0);
    }
    // The error an operation raised: its text, and whether it is ECommand.
    struct Raised {
        std::string text;
        bool command = false;
    };
    Raised Catch(const std::function<void()>& operation) {
        try {
            operation();
        } catch (const uComm::ECommand& e) {
            return {e.what(), true};
        } catch (const std::exception& e) {
            return {e.what(), false};
        }
        return {};
    }
    // Over colon lines and angle frames the operations raise ECommand; over
    // USB-HID the controller's plain error.
    bool RaisesCommandError() const { return GetParam() != OwnerInfoLink::Usb; }

    simdevice::OwnerInfoRig rig{GetParam()};
    file_test::TempDir folder;
};

TEST_P(DeviceInfoTest, WritesEveryPieceOfOwnerInformation) {
    // Model code 12 as each link gives it: colon Param1; angle Param1 and
    // Param2 read as decimal digits; USB-HID Param1.
    if (GetParam() == OwnerInfoLink::Angle) {
        Device().SetModelCode(0x00, 0x12);
    } else {
        Device().SetModelCode(12);
    }
    Info().Line1 = 3;
    Info().Line2 = 9;
    Info().CompanyStyle = 1;
    Info().DevCPLogo = "Acme";
    Info().DevStyle = "视频处理器";  // five characters, ten bytes in GBK
    Info().DevLogo = "QX-7";
    Info().SecDevStyle = "ABCDEFGHIJKLMNOP";  // 16 characters into 12 bytes
    Info().MarketPhone = "+86 10 5555 0100";
    Info().SalePhone = "400-000-0000";
    Info().EMail = "";
    Info().Phone = "010-5555-0101";
    Info().Fax = "010-5555-0102";
    Info().WebSite = "https://www.example.com/products";  // 32 of 40
    Info().WebSite += "/abcdefg";
    Info().ShowLogo = 0x100;  // the low byte goes out
    const Bytes logo = simdevice::MakeLogoPart(5, 1500);
    Info().LogoPath = folder.Write("logo.bin", logo);

    WriteAll();

    EXPECT_EQ(Info().ModelCode, 12);
    EXPECT_EQ(Info().LogoReady, 1);
    EXPECT_EQ(Sent(), (std::vector<std::string>{"01", "f0", "f2", "f2+", "f3", "f3+", "f6", "f5", "f5", "f4#0",
                                                "f4#1"}));
    for (const Request& r : rig.Device().Requests()) {
        EXPECT_TRUE(r.SumsCorrect()) << Describe(r);
        EXPECT_EQ(r.bytes[0], 0) << Describe(r);  // the address (its low byte in angle frames)
    }
    EXPECT_EQ(Device().LineValues(), (std::array<std::uint8_t, 3>{3, 9, 1}));
    EXPECT_EQ(Device().ShowLogoValue(), 0);

    std::string user(128, '\0');
    user.replace(0, 4, "Acme");
    user.replace(20, 10, Gbk("视频处理器"));
    user.replace(40, 4, "QX-7");
    user.replace(60, 12, "ABCDEFGHIJKL");  // 72..79 stay zero
    user.replace(80, 16, "+86 10 5555 0100");
    user.replace(100, 12, "400-000-0000");
    ASSERT_TRUE(Device().UserInfoData());
    EXPECT_EQ(AsText(*Device().UserInfoData()), user);

    std::string company(128, '\0');  // no e-mail: 32 zero bytes
    company.replace(32, 13, "010-5555-0101");
    company.replace(64, 13, "010-5555-0102");
    company.replace(96, 32, "https://www.example.com/products");
    ASSERT_TRUE(Device().CompanyInfoData());
    EXPECT_EQ(AsText(*Device().CompanyInfoData()), company);

    ASSERT_EQ(Device().Logos().size(), 1u);
    EXPECT_EQ(Device().Logos()[0].number, 5);
    Bytes padded = logo;
    padded.resize(2048, 0);
    EXPECT_EQ(Device().Logos()[0].Bytes(), padded);

    // The USB-HID controller names its lines after the operation under way,
    // and the logo's lines after the logo writer's.
    EXPECT_EQ(Names(), (std::vector<std::string>{"DoReadVCPart", "DoWriteUserInfoP", "DoWriteUserInfo",
                                                 "DoWriteCompanyInfo", "DoWriteShowLogo", "DoCheckLogo",
                                                 "ReadBlockCount", "WriteBlock", "WriteBlock"}));
}

TEST_P(DeviceInfoTest, FailingStepRaisesCommError) {
    struct Case {
        const char* name;
        std::uint8_t sub;
        Request::Kind kind;
        Fault fault;
        std::vector<std::string> sent;  // the sequence stops at the failing step
        // How the failing exchange ended, as the operator is told.
        TExchangeEnd end;
        bool colonOnly = false;
    };
    using E = TExchangeEnd;
    const Case cases[] = {
        {"model read unanswered", 0x01, Request::Kind::Frame, Fault::Silence, {"01"}, E::NoAnswer},
        {"line values unanswered", 0xF0, Request::Kind::Frame, Fault::Silence, {"01", "f0"}, E::NoAnswer},
        // A colon reply with Status 0x15 is a refusal.
        {"line values refused", 0xF0, Request::Kind::Frame, Fault::Refuse, {"01", "f0"}, E::Refused, true},
        {"user info unanswered", 0xF2, Request::Kind::Frame, Fault::Silence, {"01", "f0", "f2"}, E::NoAnswer},
        // FF FF FF: the data packet was not accepted.
        {"user info data not accepted", 0xF2, Request::Kind::Data, Fault::Nack, {"01", "f0", "f2", "f2+"},
         E::Refused},
        {"company info data unanswered", 0xF3, Request::Kind::Data, Fault::Silence,
         {"01", "f0", "f2", "f2+", "f3", "f3+"}, E::NoAnswer},
        {"company info data with a wrong sum", 0xF3, Request::Kind::Data, Fault::WrongSum,
         {"01", "f0", "f2", "f2+", "f3", "f3+"}, E::Refused},
        {"show logo unanswered", 0xF6, Request::Kind::Frame, Fault::Silence,
         {"01", "f0", "f2", "f2+", "f3", "f3+", "f6"}, E::NoAnswer},
        // The logo write fails three times at its first block.
        {"logo block not accepted", 0xF4, Request::Kind::Block, Fault::Nack,
         {"01", "f0", "f2", "f2+", "f3", "f3+", "f6", "f5", "f5", "f4#0", "f4#0", "f4#0"}, E::Refused},
    };
    Info().LogoPath = folder.Write("logo.bin", simdevice::MakeLogoPart(1, 200));
    for (const Case& c : cases) {
        if (c.colonOnly && GetParam() != OwnerInfoLink::Colon) continue;
        SCOPED_TRACE(c.name);
        rig.Device().ClearRequests();
        Device().ClearFaults();
        Device().InjectFault(c.fault, c.sub, c.kind, {}, c.sub == 0xF4 ? 3 : 1);
        ForgetExchangeEnd();
        const Raised raised = Catch([&] { WriteAll(); });
        EXPECT_EQ(raised.text, "Comm Error");
        EXPECT_EQ(LastExchangeEnd().End, c.end);
        // The logo path raises ECommand whatever the link.
        EXPECT_EQ(raised.command, RaisesCommandError() || c.sub == 0xF4);
        EXPECT_EQ(Sent(), c.sent);
    }
}

TEST_P(DeviceInfoTest, LogoCheckDecidesWhetherALogoIsWritten) {
    struct Case {
        const char* name;
        std::function<void()> arrange;
        std::int32_t ready;
    };
    const Case cases[] = {
        {"code 1", [&] { Device().SetLogoCode(1); }, 1},
        {"code 4", [&] { Device().SetLogoCode(4); }, 1},
        {"code 0", [&] { Device().SetLogoCode(0); }, 0},
        {"code 5", [&] { Device().SetLogoCode(5); }, 0},
        // A check that fails raises nothing: the device takes no logo.
        {"unanswered",
         [&] { Device().InjectFault(Fault::Silence, OwnerInfoPersonality::LogoAsk, Request::Kind::Frame); }, 0},
    };
    Info().LogoPath = folder.Write("logo.bin", simdevice::MakeLogoPart(1, 200));
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        rig.Device().ClearRequests();
        Device().ClearFaults();
        c.arrange();
        Info().LogoReady = 1 - c.ready;
        EXPECT_EQ(DeviceInfo->DoCheckLogo(0), c.ready);
        EXPECT_EQ(Info().LogoReady, c.ready);
        EXPECT_EQ(Sent(), std::vector<std::string>{"f5"});
    }
    rig.Device().ClearRequests();
    Device().SetLogoCode(5);
    EXPECT_NO_THROW(WriteAll());
    EXPECT_TRUE(Device().Logos().empty());
    EXPECT_EQ(Sent().back(), "f5");
}

TEST_P(DeviceInfoTest, ProtocolOutsideTheThreeSendsNothing) {
    DeviceInfo->Protocol = static_cast<TDeviceProtocol>(3);
    Info().ModelCode = 77;
    Info().LogoReady = 1;
    Info().LogoPath = folder.Write("logo.bin", simdevice::MakeLogoPart(1, 200));
    EXPECT_NO_THROW(WriteAll());
    EXPECT_NO_THROW(DeviceInfo->DoWriteCompanyLogo(0));
    EXPECT_EQ(DeviceInfo->DoCheckLogo(0), 0);
    EXPECT_EQ(Info().ModelCode, 77);
    EXPECT_TRUE(rig.Device().Requests().empty());
    EXPECT_EQ(rig.ReportsTaken(), 0u);
}

TEST_P(DeviceInfoTest, StopEndsTheExchangeThatWaits) {
    // The show-logo command goes unanswered; Stop is pressed 300 ms into its
    // wait.
    Device().InjectFault(Fault::Silence, OwnerInfoPersonality::ShowLogo);
    const std::uint64_t start = rig.NowMs();
    rig.SetPumpHook([&] {
        if (rig.NowMs() >= start + 300) DeviceInfo->Cancel();
    });
    const Raised raised = Catch([] { DeviceInfo->DoWriteShowLogo(0); });
    rig.SetPumpHook(nullptr);
    EXPECT_EQ(raised.text, "Comm Error");
    EXPECT_EQ(LastExchangeEnd().End, TExchangeEnd::Stopped);
    EXPECT_LT(rig.NowMs() - start, 500u);
    EXPECT_TRUE(DeviceInfo->Stopped);
    // The logo writer is told too.
    EXPECT_TRUE(uComm::DeviceUpdateLogo->Stopped);
    // Each exchange clears the stop when it starts.
    EXPECT_NO_THROW(DeviceInfo->DoWriteShowLogo(0));
}

TEST_P(DeviceInfoTest, MissingLogoFileRaises) {
    Info().LogoPath = (folder.path() / "none.bin").string();
    const Raised raised = Catch([] { DeviceInfo->DoWriteCompanyLogo(0); });
    EXPECT_EQ(raised.text, "Comm Error");
    EXPECT_TRUE(raised.command);
    EXPECT_TRUE(rig.Device().Requests().empty());
}

INSTANTIATE_TEST_SUITE_P(Links, DeviceInfoTest,
                         ::testing::Values(OwnerInfoLink::Colon, OwnerInfoLink::Angle, OwnerInfoLink::Usb),
                         test_names::LinkName);

// The model code of an angle reply: its Param1 and Param2 as hexadecimal
// pairs read as one decimal number; a pair with a letter gives the default.
TEST(DeviceInfoAngle, ModelCodeFromTheReply) {
    simdevice::OwnerInfoRig rig(OwnerInfoLink::Angle);
    TDeviceInfo info;
    info.Protocol = ProtocolAngle;
    const struct {
        std::uint8_t p1, p2;
        std::int32_t code;
    } cases[] = {{0x11, 0x02, 1102}, {0x00, 0x41, 41}, {0x0A, 0x01, TDeviceInfo::DefaultModelCode},
                 {0x12, 0xFF, TDeviceInfo::DefaultModelCode}};
    for (const auto& c : cases) {
        rig.Personality().SetModelCode(c.p1, c.p2);
        info.DoReadVCPart(0);
        EXPECT_EQ(info.Info.ModelCode, c.code) << int{c.p1} << " " << int{c.p2};
    }
    EXPECT_NE(FindDeviceModel(TDeviceInfo::DefaultModelCode), nullptr);
    EXPECT_NE(FindDeviceModel(TDeviceInfo::TextLogoModel), nullptr);
}

TEST(DeviceInfoText, CutAtWholeCharactersInTheDeviceCodePage) {
    TDeviceInfo info;
    info.Info.DevCPLogo = "A中中中中中中中中中中";   // 1 + 20 bytes in GBK into 20
    info.Info.MarketPhone = "电话电话电话电话电话电";  // 22 bytes into 20
    info.Info.SecDevStyle = "中文中文中文中";          // 14 bytes into 12
    info.Info.DevLogo = "Logo😀";                      // no such character in GBK
    const auto data = info.UserInfoData();
    const std::string bytes(data.begin(), data.end());

    EXPECT_EQ(bytes.substr(0, 20), Gbk("A中中中中中中中中中") + std::string(1, '\0'));
    EXPECT_EQ(bytes.substr(80, 20), Gbk("电话电话电话电话电话"));
    EXPECT_EQ(bytes.substr(60, 12), Gbk("中文中文中文"));
    EXPECT_EQ(bytes.substr(72, 8), std::string(8, '\0'));
    EXPECT_EQ(bytes.substr(40, 20), std::string("Logo?") + std::string(15, '\0'));

    // Another device code page.
    info.DeviceCodePage = "BIG5";
    EXPECT_EQ(info.UserInfoData()[0], 'A');
    info.DeviceCodePage = "NO-SUCH-CODE-PAGE";
    EXPECT_THROW(info.UserInfoData(), std::runtime_error);
    EXPECT_THROW(info.CompanyInfoData(), std::runtime_error);
}

TEST(DeviceInfoText, UnconvertibleTextSendsNothing) {
    simdevice::OwnerInfoRig rig(OwnerInfoLink::Colon);
    TDeviceInfo info;
    info.Protocol = ProtocolColon;
    info.DeviceCodePage = "NO-SUCH-CODE-PAGE";
    EXPECT_THROW(info.DoWriteUserInfo(0), std::runtime_error);
    EXPECT_THROW(info.DoWriteCompanyInfo(0), std::runtime_error);
    EXPECT_TRUE(rig.Device().Requests().empty());
}

TEST(DeviceInfoNames, OperationNames) {
    TDeviceInfo info;
    const std::pair<std::int32_t, const char*> cases[] = {
        {10001, "DoReadVCPart"},    {10002, "DoWriteCompanyInfo"}, {10003, "DoWriteCompanyLogo"},
        {10004, "DoWriteUserInfo"}, {10005, "DoWriteUserInfoP"},   {10006, "DoCheckLogo"},
        {10007, "DoWriteShowLogo"}, {0, ""},                       {10008, ""},
    };
    for (const auto& [op, name] : cases) {
        info.OpId = op;
        std::string text = "Undefined";
        info.CmdName(text);
        EXPECT_EQ(text, name) << op;
        EXPECT_EQ(info.ColonCommand.CmdName(), std::string(*name ? name : "")) << op;
    }
    EXPECT_EQ(info.Timeout(), 1000);
    EXPECT_EQ(info.ColonCommand.Owner, &info);
    EXPECT_EQ(info.AngleCommand.Owner, &info);
}

// The one model whose logo is a text of byte values, written over colon
// lines in five blocks of 128.
class TextLogoTest : public ::testing::Test {
protected:
    void SetUp() override {
        CreateDeviceInfo();
        uComm::CreateDeviceUpdateLogo();
        DeviceInfo->Protocol = ProtocolColon;
        rig.Personality().SetTextLogo(true);
        rig.Personality().SetModelCode(TDeviceInfo::TextLogoModel);
        DeviceInfo->DoReadVCPart(0);
        rig.Device().ClearRequests();
    }
    void TearDown() override {
        uComm::FreeDeviceUpdateLogo();
        FreeDeviceInfo();
    }
    // The 640 values the device holds, block 1 first (missing blocks zero).
    Bytes Received() {
        Bytes all(640, 0);
        for (const auto& [k, block] : rig.Personality().TextLogo()) {
            if (k >= 1 && k <= 5) std::copy(block.begin(), block.end(), all.begin() + (k - 1) * 128);
        }
        return all;
    }
    // "f4/2" for the command of block 2, "f4/2+" for its data packet.
    std::vector<std::string> Sent() {
        std::vector<std::string> sent;
        for (const Request& r : rig.Device().Requests()) {
            char text[16];
            std::snprintf(text, sizeof text, "%02x/%u%s", r.SubCommand(), unsigned{r.Param1()},
                          r.kind == Request::Kind::Data ? "+" : "");
            sent.push_back(text);
        }
        return sent;
    }

    simdevice::OwnerInfoRig rig{OwnerInfoLink::Colon};
    file_test::TempDir folder;
};

TEST_F(TextLogoTest, ValuesFromTheFile) {
    struct Case {
        const char* name;
        std::string text;
        Bytes first;  // the values at the start; the rest zero
    };
    std::string many;
    for (int i = 0; i < 700; ++i) many += std::to_string(i % 200) + ",";
    Bytes manyValues;
    for (int i = 0; i < 640; ++i) manyValues.push_back(static_cast<std::uint8_t>(i % 200));
    const Case cases[] = {
        {"ten values", "1,2,3,4,5,6,7,8,9,10", {1, 2, 3, 4, 5, 6, 7, 8, 9, 10}},
        {"700 values: the first 640", many, manyValues},
        // Hexadecimal with "0x" in either case, decimal otherwise (cut to 8
        // bits), anything else 0; commas, blanks, tabs and line breaks
        // separate, runs of them count once.
        {"forms and separators", "\xEF\xBB\xBF" "0x1F, 0XA0,\r\n300 abc\t7,,  8\n", {0x1F, 0xA0, 44, 0, 7, 8}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        rig.Device().ClearRequests();
        DeviceInfo->Info.LogoPath = folder.WriteText("logo.txt", c.text);
        EXPECT_NO_THROW(DeviceInfo->DoWriteCompanyLogo(0));
        Bytes expected = c.first;
        expected.resize(640, 0);
        EXPECT_EQ(Received(), expected);
        EXPECT_EQ(Sent(), (std::vector<std::string>{"f4/1", "f4/1+", "f4/2", "f4/2+", "f4/3", "f4/3+", "f4/4",
                                                    "f4/4+", "f4/5", "f4/5+"}));
        EXPECT_TRUE(rig.Personality().Complaints().empty());
    }
}

TEST_F(TextLogoTest, FailuresRaise) {
    struct Case {
        const char* name;
        std::function<void()> arrange;
        std::vector<std::string> sent;
    };
    const Case cases[] = {
        {"missing file", [&] { DeviceInfo->Info.LogoPath = (folder.path() / "none.txt").string(); }, {}},
        // FF FF FF: the data packet of block 1 was not accepted.
        {"block not accepted",
         [&] { rig.Personality().InjectFault(Fault::Nack, OwnerInfoPersonality::LogoBlock, Request::Kind::Data); },
         {"f4/1", "f4/1+"}},
        // Stop pressed while the command of block 1 waits.
        {"stop",
         [&] {
             rig.Personality().InjectFault(Fault::Silence, OwnerInfoPersonality::LogoBlock, Request::Kind::Frame);
             rig.SetPumpHook([&] {
                 if (rig.Device().Requests().size() >= 1) DeviceInfo->Cancel();
             });
         },
         {"f4/1"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        rig.Device().ClearRequests();
        rig.Personality().ClearFaults();
        DeviceInfo->Info.LogoPath = folder.WriteText("logo.txt", "1 2 3");
        c.arrange();
        try {
            DeviceInfo->DoWriteCompanyLogo(0);
            ADD_FAILURE() << "nothing raised";
        } catch (const uComm::ECommand& e) {
            EXPECT_STREQ(e.what(), "Comm Error");
        }
        rig.SetPumpHook(nullptr);
        std::vector<std::string> sent = Sent();
        if (sent.size() > c.sent.size()) sent.resize(c.sent.size());
        EXPECT_EQ(sent, c.sent);
    }
}

}  // namespace
