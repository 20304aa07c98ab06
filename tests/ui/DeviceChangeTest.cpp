// USB-HID devices plugged in and out while the program works over UDP: only
// the program's own device kind is news, and the reaction to it (the new
// UsbConnected, the settings buttons of the Upgrade and Device Info tabs)
// waits until a running serial or UDP operation has ended, so that nothing
// closes the link under it. The fake HID backend, the simulated device on UDP
// loopback, the real clock.

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTextBlock>
#include <QToolButton>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "engine/uDeviceUpdate.h"
#include "engine/uDeviceVersion.h"
#include "link/uCommApplication.h"
#include "link/uHidAssist.h"
#include "platform/hid/FakeHidController.h"
#include "tests/support/simfixtures/RealAdapter.h"
#include "tests/support/packfiles/PackedFiles.h"
#include "tests/ui/UiTestSupport.h"
#include "tools/simdevice/IdentityPersonality.h"
#include "tools/simdevice/SimulatedDevice.h"
#include "tools/simdevice/UpgradePersonality.h"
#include "ui/OperationGuard.h"
#include "ui/frmDeviceInfo.h"
#include "ui/frmDeviceUpdateEx.h"
#include "ui/frmMain.h"
#include "ui/frmWriteSN.h"

namespace {

// A fake HID entry with the given vendor and product ids and a 65-byte output report; Mouse and
// Ours differ only in their ids.
platform::HidDeviceInfo HidDevice(std::uint16_t vendor, std::uint16_t product) {
    platform::HidDeviceInfo info;
    info.vendorId = vendor;
    info.productId = product;
    info.productName = "device";
    info.outputReportLength = 65;
    return info;
}
const platform::HidDeviceInfo Mouse = HidDevice(0x046D, 0xC077);
const platform::HidDeviceInfo Ours = HidDevice(0x04B4, 0x1008);

// Collects the memo's lines; only a last empty block (what a final line break leaves) is dropped,
// and empty lines in between are kept.
std::vector<std::string> Lines(const QPlainTextEdit* memo) {
    std::vector<std::string> lines;
    for (QTextBlock b = memo->document()->firstBlock(); b.isValid(); b = b.next()) {
        if (!b.text().isEmpty() || b.next().isValid()) lines.push_back(b.text().toStdString());
    }
    return lines;
}

class DeviceChangeTest : public uitest::TUiTest {
protected:
    // The context is rebuilt on `hid`, so the program sees the devices the test adds to `fake`;
    // the old one is freed before the new one is built.
    DeviceChangeTest() {
        Folder.CopyShippedLanguages();
        Context.reset();
        Context = std::make_unique<ui::TAppContext>(Folder.Path(), hid);
    }
    // The events object goes first because its handlers refer to this fixture; UsbConnected is set
    // back so the next test starts with it false.
    ~DeviceChangeTest() override {
        events.reset();
        main.reset();
        Context.reset();
        UsbConnected = false;
    }

    // Config.ini names UDP before the main window is made, so both tabs start on a UDP link and
    // with the USB-HID link not in use.
    void Open() {
        UseUdp(1);
        main = std::make_unique<TfrmMain>();
        tab = frmDeviceUpdateEx;
        ASSERT_NE(tab, nullptr);
        ASSERT_NE(frmDeviceInfo, nullptr);
        Context->AnnounceDevices();
        events = std::make_unique<TCommApplicationEvents>(CommApplication);
        events->OnUpdate = [this](TObject* sender) {
            if (sender == HidDeviceAssist) ++announced;
            // The handler is copied before the call, so a test callback may replace or clear
            // onUpdate while it runs.
            if (auto f = onUpdate) f(sender);
        };
        events->OnLog = [this](TObject*, const std::string&) {
            if (auto f = onLog) f();
        };
    }
    // DevType=2 with the given remote port; each case calls it again with its adapter's port
    // before the operation starts.
    void UseUdp(std::uint16_t port) {
        Folder.Write("Config.ini", "[Settings]\nLanguage=1\nDevType=2\nRemoteHost=127.0.0.1\nRemotePort=" +
                                       std::to_string(port) + "\nLocalPort=0\n");
    }
    // The settings buttons of both tabs, which always agree (Check Version
    // disables the whole window while it runs).
    bool SettingsUsable() {
        // Each button as its tab sets it: the lock disables the Device Info
        // page around its own.
        const bool upgrade = tab->btnCommSetup->isEnabledTo(tab);
        EXPECT_EQ(frmDeviceInfo->btnCommSetup->isEnabledTo(frmDeviceInfo), upgrade);
        return upgrade;
    }
    // Lets the event loop run what was left for it.
    static void Settle() { QCoreApplication::processEvents(); }
    // Unplugs every device the test plugged in and follows the change.
    void UnplugAll() {
        // The removals only take effect after Pump delivers them and Settle runs the reaction;
        // announced is set back so each case counts only its own changes.
        for (const std::string& path : plugged) fake->RemoveDevice(path);
        plugged.clear();
        hid->Pump();
        Settle();
        announced = 0;
    }
    // Mid-operation checks after the device came: the link is left alone.
    void ExpectLinkLeftAlone() {
        // Checked while an operation runs after our device came: no switch to USB-HID yet,
        // settings still usable, and the UDP link still open.
        EXPECT_TRUE(ui::TOperationGuard::Instance().Running());
        EXPECT_FALSE(UsbConnected);
        EXPECT_TRUE(SettingsUsable());
        EXPECT_EQ(CommApplication->GetDevType(), static_cast<std::int32_t>(TDevType::UDP));
        EXPECT_TRUE(CommApplication->IsOpen());
    }

    // The fake backend and the HID system over it; both are shared with the context built in the
    // constructor.
    std::shared_ptr<platform::FakeHidController> fake = std::make_shared<platform::FakeHidController>();
    std::shared_ptr<uCommDevice::THidSystem> hid = std::make_shared<uCommDevice::THidSystem>(fake);
    file_test::TempDir files;
    std::unique_ptr<TfrmMain> main;
    TfrmDeviceUpdateEx* tab = nullptr;
    std::unique_ptr<TCommApplicationEvents> events;
    std::function<void(TObject*)> onUpdate;
    std::function<void()> onLog;
    int announced = 0;  // device changes the program's list announced
    std::vector<std::string> plugged;
};

// Each case uploads the same two images to a new simulated device. The device is plugged in during
// the second written block, the link is checked from the third on, and it is unplugged at the
// fourth when the case says so. Expected counts: a mouse announces nothing; our device announces
// one change when it stays and two when it also leaves.
TEST_F(DeviceChangeTest, AnUpgradeOverUdpSurvivesUsbHidDevicesPluggedInAndOut) {
    ASSERT_NO_FATAL_FAILURE(Open());
    const std::string file = pack_test::MakePackedFile(files, {{0, 1, 3000, 3.1}, {1, 1, 5000, 2.0}});
    const struct {
        const char* name;
        platform::HidDeviceInfo device;
        bool unplug;  // later in the run
        int announced;
        bool connectedAfter;
    } cases[] = {
        {"a mouse plugged in and out", Mouse, true, 0, false},
        {"the USB-HID device plugged in", Ours, false, 1, true},
        {"the USB-HID device plugged in and out", Ours, true, 2, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        UnplugAll();
        ASSERT_FALSE(UsbConnected);
        ASSERT_TRUE(SettingsUsable());
        auto device = simdevice::MakeColonDevice();
        simdevice::UpgradePersonality upgrades(*device);
        simdevice::IdentityPersonality identity(*device);
        identity.SetModelCode(21);
        link_test::RealAdapter adapter;
        ASSERT_NO_FATAL_FAILURE(adapter.Start(*device, false));
        UseUdp(adapter.Settings().RemotePort);
        int blocks = 0;
        std::string path;
        onUpdate = [&](TObject* sender) {
            if (sender != DeviceUpdate || DeviceUpdate->OpId != TDeviceUpdate::OpWriteBlock) return;
            ++blocks;
            if (blocks > 2) ExpectLinkLeftAlone();
            if (blocks == 2) path = fake->AddDevice(c.device);
            if (blocks == 4 && c.unplug) fake->RemoveDevice(path);
        };
        tab->seFilePath->setText(QString::fromStdString(file));
        Prompts.Messages.clear();
        tab->btnStart->click();
        onUpdate = nullptr;
        // A device left plugged in is recorded so the next case's UnplugAll removes it.
        if (!c.unplug) plugged.push_back(path);

        EXPECT_EQ(Prompts.Messages, QStringList{"Down Load Success"});
        // More than four blocks, so the unplug at the fourth happened while the upload ran.
        EXPECT_GT(blocks, 4);
        const auto images = upgrades.Images();
        ASSERT_EQ(images.size(), 2u);
        EXPECT_TRUE(images[0].complete && images[0].checkSumCorrect);
        EXPECT_TRUE(images[1].complete && images[1].checkSumCorrect);
        EXPECT_EQ(announced, c.announced);
        // The reaction follows once the run has ended: it tries the USB-HID
        // link, which leaves its mark on the link kind.
        EXPECT_FALSE(UsbConnected);
        Settle();
        EXPECT_EQ(UsbConnected, c.connectedAfter);
        EXPECT_EQ(SettingsUsable(), !c.connectedAfter);
        // Every announced change made the program try the USB-HID link, which changes the link
        // kind even when the device has already left again.
        EXPECT_EQ(CommApplication->GetDevType() == static_cast<std::int32_t>(TDevType::USB), c.announced > 0);
        EXPECT_FALSE(ui::TOperationGuard::Instance().Running());
    }
}

// Both operations run over UDP on an angle device. Our device is plugged in and pumped at the
// first log line the operation writes, and each later log line checks that the link was left
// alone; the switch comes only after Settle.
TEST_F(DeviceChangeTest, CheckVersionAndDeviceSnKeepTheirUdpLinkWhenTheDeviceArrives) {
    ASSERT_NO_FATAL_FAILURE(Open());
    struct Case {
        const char* name;
        std::int32_t modelCode;
        std::function<void(simdevice::IdentityPersonality&)> run;
        std::function<void(simdevice::IdentityPersonality&)> check;
    };
    const Case cases[] = {
        {"Check Version", 1201,
         [&](simdevice::IdentityPersonality&) {
             tab->btnClearLogClick();
             tab->suiButton1->click();
         },
         [&](simdevice::IdentityPersonality&) {
             const auto versions = Lines(tab->mmVersion);
             ASSERT_GE(versions.size(), 2u);
             EXPECT_EQ(versions[0], "Check Version");
             EXPECT_EQ(versions[1].rfind("Device: ", 0), 0u) << versions[1];
         }},
        {"Device SN", 11,
         [&](simdevice::IdentityPersonality&) {
             Prompts.Dialogs.push_back([](QDialog& d) {
                 // The text "12aB" must reach the device as the bytes 0x12 and 0xAB, so its hex
                 // digits are read without regard to case.
                 dynamic_cast<TfrmWriteSN&>(d).edDeviceSN->setText("12aB");
                 return QDialog::Accepted;
             });
             main->nnWriteSNClick();
         },
         [&](simdevice::IdentityPersonality& identity) {
             EXPECT_EQ(identity.SerialNumbers(), (std::vector<std::pair<std::uint8_t, std::uint8_t>>{{0x12, 0xAB}}));
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        UnplugAll();
        ASSERT_FALSE(UsbConnected);
        auto device = simdevice::MakeAngleDevice();
        simdevice::IdentityPersonality identity(*device);
        identity.SetModelCode(c.modelCode);
        link_test::RealAdapter adapter;
        ASSERT_NO_FATAL_FAILURE(adapter.Start(*device, false));
        UseUdp(adapter.Settings().RemotePort);
        // The device arrives with the operation's first log line; every later
        // line finds the link as the operation opened it.
        int lines = 0;
        onLog = [&] {
            // Log lines written outside a guarded operation are not counted.
            if (!ui::TOperationGuard::Instance().Running()) return;
            if (++lines == 1) {
                plugged.push_back(fake->AddDevice(Ours));
                hid->Pump();
            } else {
                ExpectLinkLeftAlone();
            }
        };
        Prompts.Messages.clear();
        c.run(identity);
        onLog = nullptr;

        EXPECT_GT(lines, 1);
        EXPECT_TRUE(Prompts.Messages.isEmpty()) << Prompts.Messages.join("|").toStdString();
        c.check(identity);
        EXPECT_EQ(announced, 1);
        Settle();
        EXPECT_TRUE(UsbConnected);
        EXPECT_FALSE(SettingsUsable());
    }
}

// With no operation running, Pump alone brings the reaction. A mouse changes nothing; only our
// device arriving or leaving is announced and switches the buttons.
TEST_F(DeviceChangeTest, WhileIdleTheSettingsButtonsFollowOnlyTheProgramsDevice) {
    ASSERT_NO_FATAL_FAILURE(Open());
    struct Step {
        const char* name;
        std::function<void()> act;
        bool connected;
        int announced;
    };
    std::string ours;
    std::string mouse;
    const Step steps[] = {
        {"the device arrives", [&] { ours = fake->AddDevice(Ours); }, true, 1},
        {"a mouse arrives", [&] { mouse = fake->AddDevice(Mouse); }, true, 1},
        {"the mouse leaves", [&] { fake->RemoveDevice(mouse); }, true, 1},
        {"the device leaves", [&] { fake->RemoveDevice(ours); }, false, 2},
        {"a mouse arrives again", [&] { mouse = fake->AddDevice(Mouse); }, false, 2},
    };
    // The count starts at zero for the steps, so each step's expected number counts only the
    // changes made in this loop.
    announced = 0;
    for (const Step& step : steps) {
        SCOPED_TRACE(step.name);
        step.act();
        hid->Pump();  // no operation runs: the reaction is at once
        EXPECT_EQ(UsbConnected, step.connected);
        EXPECT_EQ(SettingsUsable(), !step.connected);
        EXPECT_EQ(announced, step.announced);
    }
}

}  // namespace
