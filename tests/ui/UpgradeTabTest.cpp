// The Upgrade tab inside the real main window, offscreen: whole upgrades
// against the simulated device over UDP on 127.0.0.1 and over a
// pseudo-terminal in both framings, failures and Stop, the progress
// arithmetic and the time line, the log, and the USB-HID road on the fake
// HID backend with the virtual clock.

#include <gtest/gtest.h>

#include <QFileInfo>
#include <QLabel>
#include <QLayout>
#include <QLineEdit>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QScrollBar>
#include <QCloseEvent>
#include <QCoreApplication>
#include <QTest>
#include <QTextBlock>
#include <QTimer>
#include <QEventLoop>
#include <QToolButton>
#include <algorithm>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "engine/uDeviceUpdate.h"
#include "engine/uDeviceVersion.h"
#include "link/uCommApplication.h"
#include "link/uHidAssist.h"
#include "platform/Clock.h"
#include "platform/hid/FakeHidController.h"
#include "platform/ini/IniFile.h"
#include "platform/text/Message.h"
#include "platform/udp/UdpSocket.h"
#include "tests/support/simfixtures/RealAdapter.h"
#include "tests/support/disk/FileSizeLimit.h"
#include "tests/support/simfixtures/FakeUsbRig.h"
#include "tests/support/packfiles/PackedFiles.h"
#include "tests/ui/UiTestSupport.h"
#include "tools/simdevice/HidAdapter.h"
#include "tools/simdevice/HidPersonality.h"
#include "tools/simdevice/IdentityPersonality.h"
#include "tools/simdevice/LineDevice.h"
#include "tools/simdevice/SimulatedDevice.h"
#include "tools/simdevice/UpgradePersonality.h"
#include "ui/Controls.h"
#include "ui/frmAdminPassword.h"
#include "ui/OperationGuard.h"
#include "ui/Prompts.h"
#include "ui/SlotErrorBarrier.h"
#include "ui/frmDeviceInfo.h"
#include "ui/frmDeviceUpdateEx.h"
#include "ui/frmMain.h"
#include "ui/frmWriteSN.h"

namespace {

using simdevice::Fault;
using simdevice::UpgradePersonality;

// Settings of the program folder: English texts, and the link given.
std::string Settings(const std::string& link) { return "[Settings]\nLanguage=1\n" + link; }

std::string UdpLink(std::uint16_t port) {
    return "DevType=2\nRemoteHost=127.0.0.1\nRemotePort=" + std::to_string(port) + "\nLocalPort=0\n";
}

std::string SerialLink(const std::string& device) {
    return "DevType=1\nCommDevice=" + device + "\nBaudRate=115200\n";
}

std::vector<std::string> Lines(const QPlainTextEdit* memo) {
    std::vector<std::string> lines;
    for (QTextBlock b = memo->document()->firstBlock(); b.isValid(); b = b.next()) {
        if (!b.text().isEmpty() || b.next().isValid()) lines.push_back(b.text().toStdString());
    }
    return lines;
}

// A simulated device of one framing and model over UDP on loopback; one that
// takes upgrades keeps the images written into it.
struct PeerOverUdp {
    PeerOverUdp(bool Angle, std::int32_t Model, bool TakesUpgrades)
        : device(Angle ? simdevice::MakeAngleDevice() : simdevice::MakeColonDevice()) {
        identity.SetModelCode(Model);
        if (TakesUpgrades) upgrades.emplace(*device);
    }
    std::unique_ptr<simdevice::SimulatedDevice> device;
    simdevice::IdentityPersonality identity{*device};
    std::optional<UpgradePersonality> upgrades;
    link_test::RealAdapter adapter;
};

// The main window with the Upgrade tab in its page, on a program folder of
// its own with the shipped language files.
class UpgradeTabTest : public uitest::TUiTest {
public:
    UpgradeTabTest() { Folder.CopyShippedLanguages(); }
    ~UpgradeTabTest() override {
        events.reset();
        main.reset();
        UsbConnected = false;
    }

    // Creates the window after the settings are written (the language is
    // read at creation).
    void Open(const std::string& link = UdpLink(1)) {
        Folder.Write("Config.ini", Settings(link));
        main = std::make_unique<TfrmMain>();
        tab = frmDeviceUpdateEx;
        ASSERT_NE(tab, nullptr);
        events = std::make_unique<TCommApplicationEvents>(CommApplication);
        events->OnUpdate = [this](TObject* sender) {
            if (auto f = onUpdate) f(sender);
        };
        events->OnLog = [this](TObject*, const std::string& line) {
            if (auto f = onLog) f(line);
        };
    }
    void UseLink(const std::string& link) { Folder.Write("Config.ini", Settings(link)); }
    // Starts the peer and points the settings at it.
    void Connect(PeerOverUdp& peer) {
        ASSERT_NO_FATAL_FAILURE(peer.adapter.Start(*peer.device, false));
        UseLink(UdpLink(peer.adapter.Settings().RemotePort));
    }
    // The window as far as its layout and window-system events go, never
    // shown: painting would run on Qt's own pool threads, outside this test.
    void ShowUnpainted() {
        main->winId();
        main->layout()->activate();
    }

    // Start with the packed file in the path box.
    void Start(const std::string& file) {
        tab->seFilePath->setText(QString::fromStdString(file));
        Prompts.Messages.clear();
        tab->btnStart->click();
    }
    void ExpectIdle() {
        EXPECT_FALSE(tab->btnStart->isHidden());
        EXPECT_TRUE(tab->btnStop->isHidden());
        EXPECT_TRUE(tab->seFilePath->isEnabled());
        EXPECT_TRUE(tab->btnFilePath->isEnabled());
        EXPECT_TRUE(tab->btnStart->isEnabled());
        EXPECT_TRUE(tab->suiButton1->isEnabled());
        EXPECT_FALSE(ui::TOperationGuard::Instance().Running());
        EXPECT_FALSE(CommApplication->IsOpen());
        EXPECT_FALSE(tab->Busy());
    }
    std::vector<std::string> TimeLines() const {
        std::vector<std::string> found;
        for (const std::string& l : Lines(tab->mmOutput))
            if (l.starts_with("Use Time ")) found.push_back(l);
        return found;
    }

    file_test::TempDir files;
    std::unique_ptr<TfrmMain> main;
    TfrmDeviceUpdateEx* tab = nullptr;
    std::unique_ptr<TCommApplicationEvents> events;
    std::function<void(TObject*)> onUpdate;
    std::function<void(const std::string&)> onLog;
};

// A two-part file as the pack writer makes it: an MCU part for the boot
// device and an FPGA part, each with a short last block.
std::string TwoParts(const file_test::TempDir& folder) {
    return pack_test::MakePackedFile(folder, {{0, 254, 3000, 3.1}, {1, 1, 5000, 2.0}});
}

struct LinkCase {
    const char* name;
    bool angle;
    bool serial;
    std::int32_t modelCode;
};
constexpr LinkCase WholeUpgrades[] = {
    {"colon lines over UDP", false, false, 21},
    {"colon lines over a pseudo-terminal", false, true, 21},
    {"angle frames over UDP", true, false, 1201},
    {"angle frames over a pseudo-terminal", true, true, 1201},
    {"the model upgrade-simdevice plays", true, false, simdevice::LineDevice::AngleModelCode},
};

TEST_F(UpgradeTabTest, AWholeUpgradeOverEveryLinkAndFraming) {
    ASSERT_NO_FATAL_FAILURE(Open());
    const std::string file = TwoParts(files);
    for (const LinkCase& c : WholeUpgrades) {
        SCOPED_TRACE(c.name);
        auto device = c.angle ? simdevice::MakeAngleDevice() : simdevice::MakeColonDevice();
        UpgradePersonality upgrades(*device);
        simdevice::IdentityPersonality identity(*device);
        identity.SetModelCode(c.modelCode);
        link_test::RealAdapter adapter;
        ASSERT_NO_FATAL_FAILURE(adapter.Start(*device, c.serial));
        UseLink(c.serial ? SerialLink(adapter.Settings().CommDevice) : UdpLink(adapter.Settings().RemotePort));
        tab->btnClearLogClick();
        std::vector<int> totals;
        onUpdate = [&](TObject* sender) {
            if (sender == DeviceUpdate) totals.push_back(tab->pbTotal->value());
        };

        Start(file);

        EXPECT_EQ(Prompts.Messages, QStringList{"Down Load Success"});
        EXPECT_EQ(tab->pbTotal->value(), 100);
        EXPECT_EQ(tab->pbSingle->value(), 100);
        EXPECT_TRUE(std::is_sorted(totals.begin(), totals.end()));
        EXPECT_TRUE(tab->lbLog->text().isEmpty());
        const auto versions = Lines(tab->mmVersion);
        ASSERT_FALSE(versions.empty());
        EXPECT_EQ(versions[0], "Before Upgrade");
        EXPECT_EQ(versions[1].rfind("Device: ", 0), 0u) << versions[1];
        ASSERT_EQ(TimeLines().size(), 1u);
        ExpectIdle();
        const auto images = upgrades.Images();
        ASSERT_EQ(images.size(), 2u);
        EXPECT_TRUE(images[0].complete && images[0].checkSumCorrect);
        EXPECT_TRUE(images[1].complete && images[1].checkSumCorrect);
        EXPECT_TRUE(upgrades.Complaints().empty());
    }
}

TEST_F(UpgradeTabTest, AFailedOrStoppedUpgradeSaysSoAndLeavesTheTabIdle) {
    ASSERT_NO_FATAL_FAILURE(Open());
    const std::string file = TwoParts(files);
    struct Case {
        const char* name;
        bool serial;
        bool angle;
        bool writesNothing;  // not a single block
        std::function<void(UpgradePersonality&, UpgradeTabTest&)> arrange;
    };
    // Only colon replies can refuse; angle frames over a pseudo-terminal
    // time out soonest.
    const Case cases[] = {
        {"the device refuses the block size", true, false, true,
         [](UpgradePersonality& p, UpgradeTabTest&) {
             p.InjectFault(Fault::Refuse, 0xA1, std::nullopt, simdevice::SimulatedDevice::Always);
         }},
        {"the device goes silent", true, true, true, [](UpgradePersonality& p, UpgradeTabTest&) { p.GoSilentAt(0x10); }},
        {"Stop while the device is identified", true, true, true,
         [](UpgradePersonality&, UpgradeTabTest& t) {
             t.onLog = [&t](const std::string&) {
                 if (DeviceVersion->Quiet && !t.tab->btnStop->isHidden()) t.tab->btnStop->click();
             };
         }},
        {"Stop in the middle of a part", false, true, false,
         [](UpgradePersonality&, UpgradeTabTest& t) {
             t.onUpdate = [&t](TObject* sender) {
                 if (sender != DeviceUpdate || DeviceUpdate->OpId != TDeviceUpdate::OpWriteBlock) return;
                 // Stop stays usable while the upgrade runs; the other link
                 // operations do not.
                 EXPECT_TRUE(t.tab->btnStop->isEnabled() && !t.tab->btnStop->isHidden());
                 EXPECT_FALSE(t.tab->suiButton1->isEnabled());
                 EXPECT_TRUE(t.tab->rgLog->isEnabled());
                 // The file to upgrade cannot change under the run.
                 EXPECT_FALSE(t.tab->seFilePath->isEnabled());
                 EXPECT_FALSE(t.tab->btnFilePath->isEnabled());
                 if (DeviceUpdate->BlockNo == 2) t.tab->btnStop->click();
             };
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto device = c.angle ? simdevice::MakeAngleDevice() : simdevice::MakeColonDevice();
        UpgradePersonality upgrades(*device);
        link_test::RealAdapter adapter;
        ASSERT_NO_FATAL_FAILURE(adapter.Start(*device, c.serial));
        UseLink(c.serial ? SerialLink(adapter.Settings().CommDevice) : UdpLink(adapter.Settings().RemotePort));
        tab->btnClearLogClick();
        onUpdate = nullptr;
        onLog = nullptr;
        c.arrange(upgrades, *this);

        Start(file);

        EXPECT_EQ(Prompts.Messages, QStringList{"Down Load Faile"});
        // The time line is logged after a failure too.
        EXPECT_EQ(TimeLines().size(), 1u);
        ExpectIdle();
        for (const auto& image : upgrades.Images()) EXPECT_FALSE(image.complete && image.kind == 1);
        if (c.writesNothing) {
            EXPECT_EQ(upgrades.Images().size(), 0u);
        }
    }
}

TEST_F(UpgradeTabTest, StartRefusesAMissingFileAndALinkThatDoesNotOpen) {
    ASSERT_NO_FATAL_FAILURE(Open());
    const struct {
        const char* name;
        std::string file;
        std::string link;
        QString message;
    } cases[] = {
        {"empty path", "", UdpLink(1), "Please ReSelect File\r\n请重新选择文件"},
        {"a folder", files.path().string(), UdpLink(1), "Please ReSelect File\r\n请重新选择文件"},
        {"no such serial device", TwoParts(files), SerialLink("/dev/no-such-port"),
         "Can Not Open Device\nopen /dev/no-such-port: No such file or directory"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        UseLink(c.link);
        Start(c.file);
        EXPECT_EQ(Prompts.Messages, QStringList{c.message});
        EXPECT_TRUE(TimeLines().empty());
        ExpectIdle();
    }
}

TEST_F(UpgradeTabTest, ProgressBarsFollowTheBlockWritesInWholePercent) {
    ASSERT_NO_FATAL_FAILURE(Open());
    const struct {
        std::int32_t op, blockNo, blockCount, partIndex, partCount;
        int single, total;
    } cases[] = {
        {TDeviceUpdate::OpWriteBlock, 3, 4, 1, 2, 75, 87},
        {TDeviceUpdate::OpWriteBlock, 29, 100, 0, 1, 29, 29},  // not 28, as a double would give
        {TDeviceUpdate::OpWriteBlock, 57, 100, 2, 3, 57, 85},
        {TDeviceUpdate::OpReadBlockCount, 1, 2, 0, 1, 57, 85},  // other operations change nothing
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.single);
        DeviceUpdate->OpId = c.op;
        DeviceUpdate->BlockNo = c.blockNo;
        DeviceUpdate->BlockCount = c.blockCount;
        DeviceUpdate->PartIndex = c.partIndex;
        DeviceUpdate->PartCount = c.partCount;
        CommApplication->DoUpdate(DeviceUpdate);
        EXPECT_EQ(tab->pbSingle->value(), c.single);
        EXPECT_EQ(tab->pbTotal->value(), c.total);
    }
}

TEST_F(UpgradeTabTest, TheTimeLineUsesTheTranslatedCaptionWithoutPadding) {
    ASSERT_NO_FATAL_FAILURE(Open());
    const struct {
        QString caption;
        std::uint64_t ms;
        std::string text;
    } cases[] = {
        {"Use Time %d:%d:%d", 3725 * 1000 + 999, "Use Time 1:2:5"},
        {"Use Time %d:%d:%d", (86400 + 61) * 1000, "Use Time 0:1:1"},
        {"%s %n %d%% %d", 3725 * 1000, "%s %n 1%% 2"},  // only %d is ever filled
    };
    for (const auto& c : cases) {
        tab->lbTotalTime->setText(c.caption);
        EXPECT_EQ(tab->TotalTimeText(c.ms), c.text);
    }
}

TEST_F(UpgradeTabTest, CheckVersionShowsTheLinesAndGivesTheWindowBack) {
    ASSERT_NO_FATAL_FAILURE(Open());
    PeerOverUdp peer(true, 1201, false);
    ASSERT_NO_FATAL_FAILURE(Connect(peer));
    Prompts.Messages.clear();
    tab->suiButton1->click();
    EXPECT_TRUE(Prompts.Messages.isEmpty());
    const auto versions = Lines(tab->mmVersion);
    ASSERT_GE(versions.size(), 2u);
    EXPECT_EQ(versions[0], "Check Version");
    EXPECT_TRUE(main->isEnabled());
    ExpectIdle();

    UseLink(SerialLink("/dev/no-such-port"));
    tab->suiButton1->click();
    EXPECT_EQ(Prompts.Messages, QStringList{"Can Not Open Device\nopen /dev/no-such-port: No such file or directory"});
    EXPECT_TRUE(main->isEnabled());
    ExpectIdle();
}

TEST_F(UpgradeTabTest, CheckVersionWithoutADeviceSaysSoWithTheLinksReasonInTheWindowsLanguage) {
    ASSERT_NO_FATAL_FAILURE(Open());
    // A port on loopback that takes datagrams and never answers.
    platform::udp::UdpSocket silent;
    ASSERT_TRUE(silent.Open(0, 10));
    const std::string closedPort = UdpLink(1);  // nobody listens there
    const std::string refused = "UDP peer 127.0.0.1:1 is unreachable: Connection refused";
    const platform::ini::IniFile shipped(uitest::SourceDataFolder() + "Language/TfrmDeviceUpdateEx.lng");
    const struct {
        const char* name;
        void (TfrmMain::*choose)();
        const char* section;
        std::string link;
        const char* key;     // of the note in the language file
        std::string reason;  // the system's words in it, if any
    } cases[] = {
        {"Chinese, a closed port", &TfrmMain::nnChineseClick, "Language0", closedPort,
         "TfrmDeviceUpdateEx_lbNoDeviceReason", refused},
        {"English, a closed port", &TfrmMain::nnEnglishClick, "Language1", closedPort,
         "TfrmDeviceUpdateEx_lbNoDeviceReason", refused},
        {"English, a silent peer", &TfrmMain::nnEnglishClick, "Language1", UdpLink(silent.LocalPort()),
         "TfrmDeviceUpdateEx_lbNoDevice", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        (main.get()->*c.choose)();
        UseLink(c.link);
        const std::string pattern = shipped.ReadString(c.section, c.key, "");
        ASSERT_FALSE(pattern.empty());
        const std::string text = platform::text::FillPlaces(pattern, {c.reason});
        EXPECT_EQ(text.find("%1"), std::string::npos);
        EXPECT_NE(text.find(c.reason), std::string::npos);
        tab->btnClearLogClick();
        Prompts.Messages.clear();
        tab->suiButton1->click();
        EXPECT_TRUE(Prompts.Messages.isEmpty());
        EXPECT_EQ(Lines(tab->mmVersion), (std::vector<std::string>{"Check Version", text}));
        const auto log = Lines(tab->mmOutput);
        EXPECT_NE(std::find(log.begin(), log.end(), text), log.end());
        ExpectIdle();
    }
}

// A link that does not open is told as such by every operation that opens
// one, in the window's language, with the system's reason: never as "Can open
// Device", which says the opposite.
TEST_F(UpgradeTabTest, ALinkThatDoesNotOpenIsToldAsSuchInTheWindowsLanguage) {
    ASSERT_NO_FATAL_FAILURE(Open());
    // Another program holds the link's local UDP port.
    platform::udp::UdpSocket holder;
    ASSERT_TRUE(holder.Open(0, 10));
    const std::string port = std::to_string(holder.LocalPort());
    const std::string link = "DevType=2\nRemoteHost=127.0.0.1\nRemotePort=1\nLocalPort=" + port + "\n";
    const QString reason = QString::fromStdString("bind UDP port " + port + ": Address already in use");
    const struct {
        const char* name;
        std::function<void()> run;
    } operations[] = {
        {"Check Version", [&] { tab->suiButton1->click(); }},
        {"Device Info",
         [&] { ui::ErrorBarrierSlot(frmDeviceInfo, &TfrmDeviceInfo::btnWriteClick)(); }},
        {"Device SN",
         [&] {
             Prompts.Dialogs.push_back([](QDialog& d) {
                 dynamic_cast<TfrmWriteSN&>(d).edDeviceSN->setText("1234");
                 return QDialog::Accepted;
             });
             main->nnWriteSN->trigger();
         }},
    };
    const struct {
        const char* name;
        void (TfrmMain::*choose)();
        QString sentence;
    } languages[] = {
        {"English", &TfrmMain::nnEnglishClick, "Can Not Open Device"},
        {"Chinese", &TfrmMain::nnChineseClick, QString::fromUtf8("无法打开设备")},
    };
    for (const auto& language : languages) {
        SCOPED_TRACE(language.name);
        (main.get()->*language.choose)();
        for (const auto& operation : operations) {
            SCOPED_TRACE(operation.name);
            UseLink(link);
            Prompts.Messages.clear();
            operation.run();
            EXPECT_EQ(Prompts.Messages, QStringList{language.sentence + "\n" + reason});
            EXPECT_FALSE(Prompts.Messages.join("").contains("Can open Device"));
            EXPECT_FALSE(CommApplication->IsOpen());
            ExpectIdle();
        }
    }
}

TEST_F(UpgradeTabTest, TheResultComesOnceTheRunHasEndedSoThatACloseThenIsTaken) {
    ASSERT_NO_FATAL_FAILURE(Open());
    PeerOverUdp peer(false, 21, true);
    ASSERT_NO_FATAL_FAILURE(Connect(peer));
    // A close in the middle of the run is refused, and says why.
    int blocks = 0;
    bool refused = false;
    onUpdate = [&](TObject* sender) {
        if (sender == DeviceUpdate && DeviceUpdate->OpId == TDeviceUpdate::OpWriteBlock && ++blocks == 2)
            refused = !main->close();
    };
    std::optional<bool> runningAtResult;
    Prompts.OnMessage = [&](const QString& text) {
        if (text == "Down Load Success") runningAtResult = ui::TOperationGuard::Instance().Running();
    };

    Start(TwoParts(files));

    Prompts.OnMessage = nullptr;
    EXPECT_TRUE(refused);
    EXPECT_EQ(Prompts.Notices, QStringList{main->lbOperationRunning->text()});
    EXPECT_EQ(Prompts.Messages, QStringList{"Down Load Success"});
    ASSERT_TRUE(runningAtResult.has_value());
    EXPECT_FALSE(*runningAtResult);
    EXPECT_TRUE(main->close());
    EXPECT_EQ(frmDeviceUpdateEx, nullptr);
}

TEST_F(UpgradeTabTest, EveryCloseRequestDuringARunIsAnsweredWhileTheTransferGoesOn) {
    ASSERT_NO_FATAL_FAILURE(Open());
    ShowUnpainted();
    PeerOverUdp peer(false, 21, true);
    ASSERT_NO_FATAL_FAILURE(Connect(peer));
    // Close requests as the window system sends them, through the event
    // loop, one after each block of the first part: the second part's
    // blocks pump the last of them.
    constexpr int Requests = 20;
    int posted = 0;
    onUpdate = [&](TObject* sender) {
        if (sender != DeviceUpdate || DeviceUpdate->OpId != TDeviceUpdate::OpWriteBlock) return;
        if (DeviceUpdate->PartIndex == 0 && posted < Requests) {
            QCoreApplication::postEvent(main->windowHandle(), new QCloseEvent());
            ++posted;
        }
    };
    std::vector<int> totals;
    int answeredWhileRunning = 0;
    Prompts.OnNotice = [&](QWidget*, const QString&) {
        totals.push_back(tab->pbTotal->value());
        if (ui::TOperationGuard::Instance().Running()) ++answeredWhileRunning;
    };

    Start(pack_test::MakePackedFile(files, {{0, 254, 60000, 3.1}, {1, 1, 20000, 2.0}}));

    onUpdate = nullptr;
    Prompts.OnNotice = nullptr;
    ASSERT_EQ(posted, Requests);
    EXPECT_EQ(Prompts.Notices, QStringList(Requests, main->lbOperationRunning->text()));
    EXPECT_EQ(answeredWhileRunning, Requests);
    // No box waited for the operator inside the run: only the result came.
    EXPECT_EQ(Prompts.Messages, QStringList{"Down Load Success"});
    ASSERT_EQ(totals.size(), static_cast<std::size_t>(Requests));
    EXPECT_TRUE(std::is_sorted(totals.begin(), totals.end()));
    EXPECT_LT(totals.front(), totals.back());
    EXPECT_EQ(tab->pbTotal->value(), 100);
    const auto images = peer.upgrades->Images();
    ASSERT_EQ(images.size(), 2u);
    EXPECT_TRUE(images[0].complete && images[0].checkSumCorrect);
    EXPECT_TRUE(images[1].complete && images[1].checkSumCorrect);
    ExpectIdle();
    EXPECT_TRUE(main->close());
}

// One upgrade after another in one program run, from the event loop as the
// operator starts them, with a close in each from another thread (as another
// client's request reaches the program) once the run is under way: every one
// is answered by the real notice while its run goes on, also after the
// operator dismissed the notice of the run before, and every run ends well.
TEST_F(UpgradeTabTest, ACloseInEachOfManyRunsIsAnsweredWhileItsRunGoesOn) {
    ASSERT_NO_FATAL_FAILURE(Open());
    ShowUnpainted();
    PeerOverUdp peer(false, 21, true);
    ASSERT_NO_FATAL_FAILURE(Connect(peer));
    const std::string file = pack_test::MakePackedFile(files, {{0, 254, 6000, 3.1}, {1, 1, 6000, 2.0}});
    constexpr int Runs = 8;
    struct TRun {
        bool Closed = false;
        int AnsweredAt = -1;  // the total bar when the notice came, -1: never
        bool NoticeShown = false;
        QStringList Messages;
    };
    std::vector<TRun> runs(Runs);
    int current = 0;
    std::thread closer;
    onUpdate = [&](TObject* sender) {
        if (sender != DeviceUpdate || DeviceUpdate->OpId != TDeviceUpdate::OpWriteBlock) return;
        TRun& run = runs[static_cast<std::size_t>(current)];
        if (run.Closed || tab->pbTotal->value() < 15) return;
        run.Closed = true;
        if (closer.joinable()) closer.join();
        closer = std::thread([window = main->windowHandle()] {
            QCoreApplication::postEvent(window, new QCloseEvent());
        });
    };
    Prompts.OnNotice = [&](QWidget* parent, const QString& text) {
        TRun& run = runs[static_cast<std::size_t>(current)];
        if (ui::TOperationGuard::Instance().Running()) run.AnsweredAt = tab->pbTotal->value();
        ui::TQtPrompts().ShowNotice(parent, text);
        auto* box = parent->findChild<QMessageBox*>(QString(), Qt::FindDirectChildrenOnly);
        run.NoticeShown = box != nullptr && box->isVisible() && box->text() == text;
        // The operator's OK a little later, while the run goes on.
        if (box != nullptr) QTimer::singleShot(50, box, [box] { box->button(QMessageBox::Ok)->click(); });
    };
    QEventLoop loop;
    std::function<void()> next = [&] {
        Start(file);
        runs[static_cast<std::size_t>(current)].Messages = Prompts.Messages;
        if (++current < Runs) {
            QTimer::singleShot(0, &loop, next);
        } else {
            loop.quit();
        }
    };
    QTimer::singleShot(0, &loop, next);
    loop.exec();
    if (closer.joinable()) closer.join();
    onUpdate = nullptr;
    Prompts.OnNotice = nullptr;

    for (int i = 0; i < Runs; ++i) {
        SCOPED_TRACE("run " + std::to_string(i + 1));
        const TRun& run = runs[static_cast<std::size_t>(i)];
        EXPECT_TRUE(run.Closed);
        EXPECT_GE(run.AnsweredAt, 15);
        EXPECT_LT(run.AnsweredAt, 100);
        EXPECT_TRUE(run.NoticeShown);
        EXPECT_EQ(run.Messages, QStringList{"Down Load Success"});
    }
    EXPECT_EQ(Prompts.Notices, QStringList(Runs, main->lbOperationRunning->text()));
    ExpectIdle();
    EXPECT_TRUE(main->close());
}

TEST_F(UpgradeTabTest, TheVersionBoxKeepsTheNewestResultInView) {
    ASSERT_NO_FATAL_FAILURE(Open());
    ShowUnpainted();
    PeerOverUdp peer(true, 1201, false);
    ASSERT_NO_FATAL_FAILURE(Connect(peer));
    QCoreApplication::processEvents();  // the shown window's layout settles
    QScrollBar* bar = tab->mmVersion->verticalScrollBar();
    for (int press = 1; press <= 6; ++press) {
        SCOPED_TRACE(press);
        tab->suiButton1->click();
        QCoreApplication::processEvents();
        EXPECT_EQ(bar->value(), bar->maximum());
        // Scrolled away by the operator: the next result still comes into view.
        bar->setValue(0);
    }
    EXPECT_GT(bar->maximum(), 0);  // more lines than the box shows
}

// The lock shrinks the window and the unlock grows it: the version box
// still shows its newest line afterwards, not its oldest.
TEST_F(UpgradeTabTest, TheVersionBoxKeepsItsNewestLineInViewWhenTheWindowIsResized) {
    ASSERT_NO_FATAL_FAILURE(Open());
    // Laid out as the operator sees it, never painted (painting would run
    // on Qt's own pool threads, outside this test).
    main->setAttribute(Qt::WA_DontShowOnScreen);
    main->setUpdatesEnabled(false);
    main->show();
    PeerOverUdp peer(true, 1201, false);
    ASSERT_NO_FATAL_FAILURE(Connect(peer));
    UseLink(UdpLink(peer.adapter.Settings().RemotePort) + "AdvancePw=065098049\n");  // "Ab1"
    const auto admin = [this](bool open) {
        Prompts.Dialogs.push_back([open](QDialog& d) {
            dynamic_cast<TfrmAdminPassword&>(d).ePassword->setText(open ? "Ab1" : "wrong");
            return QDialog::Accepted;
        });
        main->mmAdmin->trigger();
        main->layout()->activate();
        QCoreApplication::processEvents();
    };
    admin(true);
    QScrollBar* bar = tab->mmVersion->verticalScrollBar();
    for (int press = 0; press < 6; ++press) tab->suiButton1->click();
    QCoreApplication::processEvents();
    ASSERT_EQ(bar->value(), bar->maximum());
    for (const bool open : {false, true, false}) {
        SCOPED_TRACE(open ? "unlocked" : "locked");
        const QSize before = tab->mmVersion->size();
        admin(open);
        EXPECT_EQ(main->Unlocked(), open);
        EXPECT_NE(tab->mmVersion->size(), before);
        EXPECT_GT(bar->maximum(), 0);  // more lines than the box shows
        EXPECT_EQ(bar->value(), bar->maximum());
    }
}

TEST_F(UpgradeTabTest, TheLogKeepsItsLinesUnlessQuietAndIsSavedAndCleared) {
    ASSERT_NO_FATAL_FAILURE(Open());
    tab->btnClearLogClick();
    CommApplication->Log(nullptr, "first");
    DeviceVersion->Quiet = true;
    CommApplication->Log(nullptr, "dropped while identifying");
    DeviceVersion->Quiet = false;
    CommApplication->Log(nullptr, "second");
    EXPECT_EQ(Lines(tab->mmOutput), (std::vector<std::string>{"first", "second"}));

    // The extension is added when the name has none.
    Prompts.Files.push_back(QString::fromStdString((files / "saved").string()));
    tab->btnSaveLog->click();
    EXPECT_EQ(file_test::ReadFile(files / "saved.txt"), (std::vector<std::uint8_t>{'f', 'i', 'r', 's', 't', '\n', 's',
                                                                                   'e', 'c', 'o', 'n', 'd', '\n'}));
    // A place that cannot be written says so.
    Prompts.Messages.clear();
    Prompts.Files.push_back(QString::fromStdString((files / "no-such-folder" / "log.txt").string()));
    tab->btnSaveLog->click();
    ASSERT_EQ(Prompts.Messages.size(), 1);
    EXPECT_TRUE(Prompts.Messages[0].contains("no-such-folder/log.txt")) << Prompts.Messages[0].toStdString();
    EXPECT_TRUE(Prompts.Messages[0].contains("No such file or directory")) << Prompts.Messages[0].toStdString();
    // A disk that fills up while the log is written keeps the older log whole.
    const std::vector<std::uint8_t> older(100, 'o');
    file_test::WriteFile(files / "older.txt", older);
    for (int i = 0; i < 100; ++i) CommApplication->Log(nullptr, std::string(80, 'n'));
    Prompts.Messages.clear();
    Prompts.Files.push_back(QString::fromStdString((files / "older.txt").string()));
    {
        const disk_test::TFileSizeLimit full(1000);
        tab->btnSaveLog->click();
    }
    ASSERT_EQ(Prompts.Messages.size(), 1);
    EXPECT_TRUE(Prompts.Messages[0].contains("File too large")) << Prompts.Messages[0].toStdString();
    EXPECT_EQ(file_test::ReadFile(files / "older.txt"), older);
    for (const std::string& name : files.Names()) EXPECT_FALSE(name.ends_with(".tmp")) << name;

    tab->mmVersion->appendPlainText("Before Upgrade");
    tab->btnClearLog->click();
    EXPECT_TRUE(tab->mmOutput->toPlainText().isEmpty());
    EXPECT_TRUE(tab->mmVersion->toPlainText().isEmpty());
}

TEST_F(UpgradeTabTest, TheFileAndTheLogLevelComeFromTheSettingsAndGoBack) {
    Folder.Write("Config.ini", Settings(UdpLink(1)) + "UpdateFile=/data/a.bin\nLogType=1\n");
    main = std::make_unique<TfrmMain>();
    tab = frmDeviceUpdateEx;
    EXPECT_EQ(tab->seFilePath->text(), "/data/a.bin");
    EXPECT_EQ(tab->rgLog->ItemIndex(), 1);

    // The operator clicks the choices.
    main->show();
    const QList<QRadioButton*> choices = tab->rgLog->findChildren<QRadioButton*>();
    ASSERT_EQ(choices.size(), 2);
    QTest::mouseClick(choices[0], Qt::LeftButton);
    EXPECT_EQ(tab->rgLog->ItemIndex(), 0);
    EXPECT_FALSE(CommApplication->LogDetail);
    QTest::mouseClick(choices[1], Qt::LeftButton);
    EXPECT_TRUE(CommApplication->LogDetail);

    // A file without a dot can be chosen too.
    for (const char* name : {"chosen.bin", "rootfs"}) {
        Prompts.Files.push_back(QString::fromStdString((files / name).string()));
        tab->btnFilePath->click();
        EXPECT_EQ(tab->seFilePath->text().toStdString(), (files / name).string());
    }
    main.reset();
    const platform::ini::IniFile config(Folder.File("Config.ini"));
    EXPECT_EQ(config.ReadString("Settings", "UpdateFile", ""), (files / "rootfs").string());
    EXPECT_EQ(config.ReadString("Settings", "LogType", ""), "1");
}

// The close writes what differs from what the file reads as, also a choice
// that is the tab's own default.
TEST_F(UpgradeTabTest, TheCloseWritesWhatDiffersFromTheFile) {
    const std::string held = Settings(UdpLink(1)) + "UpdateFile=/data/a.bin\nLogType=1\n";
    struct Case {
        const char* name;
        const char* file;  // nullptr: left as it was read
        int logType;
        const char* storedFile;
        const char* storedLogType;
    };
    const Case cases[] = {
        {"nothing changed", nullptr, 1, "/data/a.bin", "1"},
        {"the file path cleared", "", 1, "", "1"},
        {"back to Basic", nullptr, 0, "/data/a.bin", "0"},
        {"both", "", 0, "", "0"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Folder.Write("Config.ini", held);
        main = std::make_unique<TfrmMain>();
        tab = frmDeviceUpdateEx;
        if (c.file != nullptr) tab->seFilePath->setText(c.file);
        tab->rgLog->SetItemIndex(c.logType);
        main.reset();
        const platform::ini::IniFile config(Folder.File("Config.ini"));
        EXPECT_EQ(config.ReadString("Settings", "UpdateFile", "?"), c.storedFile);
        EXPECT_EQ(config.ReadString("Settings", "LogType", "?"), c.storedLogType);
        if (c.file == nullptr && c.logType == 1) {
            EXPECT_EQ(Folder.Read("Config.ini"), held);
        }
    }
    EXPECT_TRUE(Prompts.Messages.isEmpty()) << Prompts.Messages.join("\n").toStdString();
}

TEST_F(UpgradeTabTest, ALogTypeOtherThanBasicOrDetailReadsAsBasic) {
    for (const char* stored : {"-1", "7", "2"}) {
        SCOPED_TRACE(stored);
        Folder.Write("Config.ini", Settings(UdpLink(1)) + "LogType=" + stored + "\n");
        main = std::make_unique<TfrmMain>();
        tab = frmDeviceUpdateEx;
        EXPECT_EQ(tab->rgLog->ItemIndex(), 0);
        tab->rgLogClick();
        EXPECT_FALSE(CommApplication->LogDetail);
        main.reset();
        // Basic is what the file reads as: the close has nothing to write.
        EXPECT_EQ(platform::ini::IniFile(Folder.File("Config.ini")).ReadString("Settings", "LogType", ""), stored);
    }
}

TEST_F(UpgradeTabTest, TheShippedChineseTextsReachTheTab) {
    ASSERT_NO_FATAL_FAILURE(Open());
    main->nnChineseClick();
    EXPECT_EQ(tab->btnStart->text(), "开始");
    EXPECT_EQ(tab->lbDownLoadOK->text(), "下载成功");
    EXPECT_EQ(tab->lbTotalTime->text().count("%d"), 3);
}

TEST_F(UpgradeTabTest, ALogThatCannotBeSavedIsToldInTheOperatorsLanguage) {
    ASSERT_NO_FATAL_FAILURE(Open());
    const std::string place = (files / "no-such-folder" / "log.txt").string();
    QStringList said;
    for (TfrmMain* window = main.get(); const auto choose : {&TfrmMain::nnChineseClick, &TfrmMain::nnEnglishClick}) {
        (window->*choose)();
        Prompts.Messages.clear();
        Prompts.Files.push_back(QString::fromStdString(place));
        tab->btnSaveLog->click();
        ASSERT_EQ(Prompts.Messages.size(), 1);
        EXPECT_TRUE(Prompts.Messages[0].contains(QString::fromStdString(place)));
        said.append(Prompts.Messages[0]);
    }
    EXPECT_TRUE(said[0].startsWith("日志没有保存")) << said[0].toStdString();
    EXPECT_TRUE(said[1].startsWith("The log was not saved.")) << said[1].toStdString();
}

// The USB-HID road: the device on the fake HID backend, the virtual clock.
class UpgradeTabUsbTest : public simdevice::FakeUsbRig, public UpgradeTabTest {
protected:
    UpgradeTabUsbTest() {
        Context.reset();
        Context = std::make_unique<ui::TAppContext>(Folder.Path(), hid);
        personality.SetModelCode(0x12, 0x01);
    }
    ~UpgradeTabUsbTest() override {
        events.reset();
        main.reset();
        Context.reset();
    }

    simdevice::HidPersonality personality{*device, adapter};
};

TEST_F(UpgradeTabUsbTest, TheDeviceOnTheBusIsFollowedAndUpgradedOverUsb) {
    // Serial settings that would fail: the USB-HID device is used instead.
    ASSERT_NO_FATAL_FAILURE(Open(SerialLink("/dev/no-such-port")));
    Context->AnnounceDevices();
    hid->Pump();
    ASSERT_TRUE(UsbConnected);
    EXPECT_FALSE(tab->btnCommSetup->isEnabled());

    const std::string file = pack_test::MakePackedFile(files, {{0, 254, 1000, 1.2}, {1, 1, 1921, 2.0}});
    // A run of an hour, two minutes and five seconds: as the last of the
    // five blocks goes out, the clock jumps to 3725.2 s after the first
    // line of the run.
    std::optional<std::uint64_t> firstMs;
    int blocks = 0;
    events->OnLog = [&](TObject*, const std::string& line) {
        const std::uint64_t now = clock.NowUs() / 1000;
        if (!firstMs) firstMs = now;
        if (line.ends_with("DoWriteBlock") && ++blocks == 5) clock.AdvanceMs(*firstMs + 3725200 - now);
    };
    Start(file);
    EXPECT_EQ(Prompts.Messages, QStringList{"Down Load Success"});
    EXPECT_EQ(TimeLines(), (std::vector<std::string>{"Use Time 1:2:5"}));
    EXPECT_EQ(personality.BootSwitches(), (std::vector<std::uint8_t>{254}));
    EXPECT_EQ(personality.Blocks().size(), 5u);
    EXPECT_EQ(tab->pbTotal->value(), 100);
    EXPECT_TRUE(tab->pnlUSBDlg->isHidden());
    EXPECT_TRUE(tab->pnlReTry->isHidden());
    EXPECT_EQ(Lines(tab->mmVersion).at(0), "Before Upgrade");
    EXPECT_TRUE(UsbConnected);
    EXPECT_FALSE(tab->Busy());
    EXPECT_EQ(DKRQ60, nullptr);

    // The device leaves: the settings button comes back.
    adapter.Unplug();
    hid->Pump();
    EXPECT_FALSE(UsbConnected);
    EXPECT_TRUE(tab->btnCommSetup->isEnabled());
}

TEST_F(UpgradeTabUsbTest, StopEndsTheUsbLoopWhileItWaitsForTheDevice) {
    ASSERT_NO_FATAL_FAILURE(Open(SerialLink("/dev/no-such-port")));
    Context->AnnounceDevices();
    hid->Pump();
    ASSERT_TRUE(UsbConnected);
    personality.SetBootReturn(std::nullopt);
    const std::string file = pack_test::MakePackedFile(files, {{0, 254, 1000}});
    int passes = 0;
    msgpump::ScopedMessagePump pump{[&] {
        hid->Pump();
        if (!tab->pnlUSBDlg->isHidden() && ++passes == 10) tab->btnStop->click();
    }};
    Start(file);
    EXPECT_EQ(Prompts.Messages, QStringList{"Down Load Faile"});
    EXPECT_EQ(Lines(tab->mmOutput).end()[-2], "Fail File 1");
    EXPECT_TRUE(tab->pnlUSBDlg->isHidden());
    EXPECT_TRUE(personality.Blocks().empty());
    EXPECT_TRUE(tab->StopRequested());
    EXPECT_FALSE(tab->Busy());
    EXPECT_FALSE(tab->btnStart->isHidden());
}

}  // namespace
