// The Device Info tab on the offscreen platform: "OEM.dat" read into the
// controls and written back, the typing limits, and owner information and a
// logo written into the simulated device on UDP loopback (success, refusal,
// silence, Stop, a logo the device does not take, a broken logo file, a
// link that does not open, a text the device's code page cannot hold).

#include <gtest/gtest.h>

#include <QCheckBox>
#include <QGroupBox>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>
#include <QTest>
#include <QTimer>
#include <QToolButton>
#include <functional>
#include <memory>
#include <optional>
#include <filesystem>
#include <string>
#include <vector>

#include "engine/uDeviceInfo.h"
#include "engine/uDeviceVersion.h"
#include "formats/PartHeader.h"
#include "link/uCommApplication.h"
#include "platform/ini/IniFile.h"
#include "platform/text/TextCodec.h"
#include "tests/support/disk/ReplacementCount.h"
#include "tests/support/simfixtures/LogoFile.h"
#include "tests/ui/UiTestSupport.h"
#include "tools/simdevice/OwnerInfoPersonality.h"
#include "tools/simdevice/PseudoTerminalAdapter.h"
#include "tools/simdevice/SimulatedDevice.h"
#include "tools/simdevice/UdpAdapter.h"
#include "ui/OperationGuard.h"
#include "ui/ProfileAccess.h"
#include "ui/ProgramFiles.h"
#include "ui/frmDeviceInfo.h"
#include "ui/uPowerLang.h"

namespace {

using simdevice::Fault;
using simdevice::OwnerInfoPersonality;
using simdevice::Request;

const char* const Section = TfrmDeviceInfo::OwnerInfoSection;

class DeviceInfoFormTest : public uitest::TUiTest {
protected:
    ~DeviceInfoFormTest() override { form.reset(); }

    void Open() {
        form = std::make_unique<TfrmDeviceInfo>();
        form->show();
    }
    std::string OemFile() const { return Folder.File(ui::OwnerInfoFileTitle); }
    QStringList Messages() const { return Prompts.Messages; }
    bool Idle() const { return form->btnWrite->isVisibleTo(form.get()) && !form->btnStop->isVisibleTo(form.get()); }

    std::unique_ptr<TfrmDeviceInfo> form;
};

struct OemCase {
    const char* name;
    std::optional<std::string> file;  // none: no "OEM.dat"
    std::function<void(TfrmDeviceInfo&)> check;
    // Values written at close, by key: those the window holds otherwise
    // than the file reads.
    std::vector<std::pair<const char*, std::string>> written;
};

// The file read into the controls; at close only what the window holds
// otherwise than the file reads is written, so that nothing new writes
// nothing.
TEST_F(DeviceInfoFormTest, ReadsOemDatIntoTheControlsAndWritesBackOnlyWhatDiffers) {
    // Forty characters, so this case checks that a web site read from the file reaches the box
    // uncut.
    const std::string longSite(40, 'w');
    const OemCase cases[] = {
        {"first start without the file", std::nullopt,
         [](TfrmDeviceInfo& f) {
             EXPECT_EQ(f.seLine1->value(), 0);
             EXPECT_TRUE(f.mmDevCPLogo->text().isEmpty());
             EXPECT_TRUE(f.rbCustomize->isChecked());
             EXPECT_FALSE(f.cbShowLogo->isChecked());
         },
         {}},
        {"ShowLogo 0 ticks Visible", "[UserInfo]\nShowLogo=0\n",
         [](TfrmDeviceInfo& f) { EXPECT_TRUE(f.cbShowLogo->isChecked()); }, {}},
        {"InfoSytle 2 chooses Company, as the file still reads", "[userinfo]\ninfosytle=2\n",
         [](TfrmDeviceInfo& f) { EXPECT_TRUE(f.rbCompany->isChecked()); }, {}},
        {"a line value above 9 is held at 9; a long text is shown whole",
         "[UserInfo]\nLine1=15\nLine2=0x3\nDevLog=QX-7\nWebSite=" + longSite + "\n",
         [&](TfrmDeviceInfo& f) {
             EXPECT_EQ(f.seLine1->value(), 9);
             EXPECT_EQ(f.seLine2->value(), 3);
             EXPECT_EQ(f.mmWebSite->text().toStdString(), longSite);
             EXPECT_EQ(f.mmDevLogo->text(), "QX-7");
         },
         {{"Line1", "9"}}},
        {"a file made with GBK text",
         "[UserInfo]\nDevStyle=" + platform::text::FromUtf8("视频处理器", "GBK").value() + "\n",
         [](TfrmDeviceInfo& f) { EXPECT_EQ(f.mmDevStyle->text(), QString::fromUtf8("视频处理器")); },
         {}},
        {"a damaged file gives the defaults", "\x01\x02garbage\n[UserInfo\nLine1=\xff\n",
         [](TfrmDeviceInfo& f) {
             EXPECT_EQ(f.seLine1->value(), 0);
             EXPECT_TRUE(f.rbCustomize->isChecked());
         },
         {}},
    };
    // Each case starts from its own file, or none, so no case sees what an earlier one saved.
    for (const OemCase& c : cases) {
        SCOPED_TRACE(c.name);
        std::filesystem::remove(OemFile());
        // A case with no file text leaves the folder without "OEM.dat", which tests the first
        // start.
        if (c.file) Folder.Write(ui::OwnerInfoFileTitle, *c.file);
        Open();
        // The check runs now and again after reopening, so what was read must also be what the
        // saved file reads back.
        c.check(*form);
        // Counts replacements of "OEM.dat" from here on; Take returns how many there were.
        disk_test::TReplacementCount replacements(OemFile());
        form->SaveSettings();
        form.reset();
        // Exactly one replacement when something differs, none otherwise. In the line case the
        // file says Line1=15 and the spin box holds 9, so only Line1 is written; Line2=0x3 reads
        // as 3, equal to the box, so it is not.
        EXPECT_EQ(replacements.Take(), c.written.empty() ? 0 : 1);
        if (c.written.empty()) {
            // With nothing to write, a missing file stays missing and an existing one stays.
            EXPECT_EQ(std::filesystem::exists(OemFile()), c.file.has_value());
            if (c.file) {
                // Byte for byte, so a lowercase section and keys, a damaged file, or GBK bytes all
                // survive a close untouched.
                EXPECT_EQ(Folder.Read(ui::OwnerInfoFileTitle), *c.file);
            }
        }
        const platform::ini::IniFile file(OemFile());
        // "?" as the default makes a missing key show up as a mismatch rather than as an empty
        // value.
        for (const auto& [key, value] : c.written) EXPECT_EQ(file.ReadString(Section, key, "?"), value) << key;
        // What was read is what the file still reads.
        Open();
        c.check(*form);
        form.reset();
    }
}

// Every value the window changes goes into one replacement of the file; a
// file without the section gets the keys in their order.
TEST_F(DeviceInfoFormTest, EveryChangedKeyIsWrittenInOrderInOneReplacement) {
    // Starting without the file makes every key new, so the order in which they land is the form's
    // own.
    std::filesystem::remove(OemFile());
    Open();
    // Every control is moved off its default, so every key differs and must be written.
    form->seLine1->setValue(1);
    form->seLine2->setValue(2);
    for (QLineEdit* edit : {form->mmDevCPLogo, form->mmDevStyle, form->mmDevLogo, form->mmSecDevStyle,
                            form->mmMarketPhone, form->mmSalePhone, form->mmEMail, form->mmPhone, form->mmFax,
                            form->mmWebSite, form->mmLogoPath}) {
        edit->setText("x");
    }
    form->rbCompany->setChecked(true);
    form->cbShowLogo->setChecked(true);
    disk_test::TReplacementCount replacements(OemFile());
    form->SaveSettings();
    form.reset();
    // Fifteen changed keys still cost a single replacement of the file.
    EXPECT_EQ(replacements.Take(), 1);
    const std::vector<std::string> order = {"Line1",     "Line2",       "DevCPLogo", "DevStyle", "DevLog",
                                            "SecDevStyle", "InfoSytle", "MarketPhone", "SalePhone", "EMail",
                                            "Phone",     "Fax",         "WebSite",   "LogoPath", "ShowLogo"};
    // ReadSection gives the key names as they stand in the file, so this checks order and that no
    // other key was added.
    EXPECT_EQ(platform::ini::IniFile(OemFile()).ReadSection(Section), order);
}

TEST_F(DeviceInfoFormTest, EverythingReadIsKeptAndChangesAreWrittenInOneReplacement) {
    // A NUL in an early value ends it; every field after it is read, and
    // kept, too.
    Folder.Write(ui::OwnerInfoFileTitle,
                 "[UserInfo]\nDevStyle=QX" + std::string(1, '\0') + "-7\nPhone=123\nFax=456\n");
    // Counting starts before Open, so any write during opening would also show up.
    disk_test::TReplacementCount replacements(OemFile());
    Open();
    // The value read stops at the NUL: "QX" is shown and "-7" is lost.
    EXPECT_EQ(form->mmDevStyle->text(), "QX");
    form->mmFax->setText("789");
    form->mmWebSite->setText("example.org");
    // Saving after a value cut by a NUL must not throw, and the later Phone and Fax keys must
    // survive it.
    EXPECT_NO_THROW(form->SaveSettings());
    form.reset();
    EXPECT_EQ(replacements.Take(), 1);
    const platform::ini::IniFile file(OemFile());
    // DevStyle is rewritten as "QX", the text the window held.
    EXPECT_EQ(file.ReadString(Section, "DevStyle", "?"), "QX");
    EXPECT_EQ(file.ReadString(Section, "Phone", "?"), "123");
    EXPECT_EQ(file.ReadString(Section, "Fax", "?"), "789");
    EXPECT_EQ(file.ReadString(Section, "WebSite", "?"), "example.org");

    // A value the file cannot hold is refused, naming its key, before
    // anything is written: the earlier edits are not saved alone.
    const std::string before = Folder.Read(ui::OwnerInfoFileTitle);
    // The window reopens on the file just saved, so only the two edits below differ from it.
    Open();
    form->seLine1->setValue(5);
    // A NUL inside a value is something the file cannot hold.
    form->mmWebSite->setText(QString("a") + QChar(u'\0') + "b");
    try {
        form->SaveSettings();
        ADD_FAILURE() << "saved";
    } catch (const ui::EProfileError& e) {
        // The message names the key in double quotes, so the operator can tell which box to
        // correct.
        EXPECT_NE(std::string(e.what()).find("\"WebSite\""), std::string::npos) << e.what();
    }
    // The Line1 change made before the bad value is not in the file either: the save is refused
    // whole.
    EXPECT_EQ(Folder.Read(ui::OwnerInfoFileTitle), before);
    EXPECT_EQ(replacements.Take(), 0);
}

// What the operator typed is what the next start shows, blanks at the edges
// and surrounding quotes included; a value saved again unchanged is not
// written again.
TEST_F(DeviceInfoFormTest, TypedTextsReadBackAsTypedAfterASave) {
    // Each case names the box through a member pointer, so one loop can fill and read them all.
    struct Case {
        const char* name;
        QLineEdit* TfrmDeviceInfo::*edit;
        QString typed;
    };
    const Case cases[] = {
        {"leading blanks", &TfrmDeviceInfo::mmDevStyle, "  lead"},
        {"trailing blanks", &TfrmDeviceInfo::mmEMail, "mail@example.com  "},
        {"double quotes around", &TfrmDeviceInfo::mmFax, "\"q\""},
        {"single quotes around", &TfrmDeviceInfo::mmPhone, "'010'"},
        {"quotes and blanks", &TfrmDeviceInfo::mmWebSite, " \"a b\" "},
        {"only blanks", &TfrmDeviceInfo::mmSalePhone, "   "},
        {"Chinese with a blank", &TfrmDeviceInfo::mmDevLogo, QString::fromUtf8(" 视频")},
        {"inner quotes stay bare", &TfrmDeviceInfo::mmMarketPhone, "a \"b\" c"},
    };
    // Without a file every typed value is new and is written.
    std::filesystem::remove(OemFile());
    Open();
    // All boxes are filled before a single save, so the cases share one file.
    for (const Case& c : cases) ((*form).*c.edit)->setText(c.typed);
    form->SaveSettings();
    form.reset();
    Open();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Blanks at the edges and surrounding quotes come back exactly as typed.
        EXPECT_EQ(((*form).*c.edit)->text(), c.typed);
    }
    // Quotes inside a value are written to the file as they are, with nothing added.
    EXPECT_NE(Folder.Read(ui::OwnerInfoFileTitle).find("MarketPhone=a \"b\" c\n"), std::string::npos);
    disk_test::TReplacementCount replacements(OemFile());
    // Reopened, the window matches the file, so saving again must not replace it.
    form->SaveSettings();
    EXPECT_EQ(replacements.Take(), 0);
}

TEST_F(DeviceInfoFormTest, TypingStopsAtTheLimitButALongerTextFromTheFileStays) {
    // Sixteen letters, one more than the box lets anyone type.
    Folder.Write(ui::OwnerInfoFileTitle, "[UserInfo]\nSecDevStyle=ABCDEFGHIJKLMNOP\n");
    Open();
    // Text read from the file is shown whole even past the typing limit.
    EXPECT_EQ(form->mmSecDevStyle->text(), "ABCDEFGHIJKLMNOP");
    QTest::keyClick(form->mmSecDevStyle, Qt::Key_End);
    QTest::keyClick(form->mmSecDevStyle, Qt::Key_Backspace);
    // Deleting works as usual and leaves fifteen characters.
    EXPECT_EQ(form->mmSecDevStyle->text(), "ABCDEFGHIJKLMNO");
    QTest::keyClicks(form->mmSecDevStyle, "Q");
    // At fifteen characters the box is at its limit, so the typed Q is dropped.
    EXPECT_EQ(form->mmSecDevStyle->text(), "ABCDEFGHIJKLMNO");
    form->mmEMail->clear();
    // Twenty-six letters typed; the e-mail box keeps the first twenty.
    QTest::keyClicks(form->mmEMail, "abcdefghijklmnopqrstuvwxyz");
    EXPECT_EQ(form->mmEMail->text(), "abcdefghijklmnopqrst");
}

TEST_F(DeviceInfoFormTest, TheLogoAndSettingsButtonsOpenTheirDialogs) {
    Open();
    // Prompts.Files holds the answers of the file dialog, taken one per click.
    Prompts.Files.push_back("/logos/company.bin");
    form->btnLogoPath->click();
    EXPECT_EQ(form->mmLogoPath->text(), "/logos/company.bin");
    // Nothing is queued now, so the dialog counts as cancelled.
    form->btnLogoPath->click();  // cancelled: the path stays
    EXPECT_EQ(form->mmLogoPath->text(), "/logos/company.bin");
    // A name without an extension must still be accepted as it stands.
    Prompts.Files.push_back("/logos/logo");  // a name without a dot
    form->btnLogoPath->click();
    EXPECT_EQ(form->mmLogoPath->text(), "/logos/logo");
    const std::string before = Folder.Read("Config.ini");
    // The settings button opens one dialog; as the dialog is not confirmed, Config.ini is
    // unchanged and no message appears.
    form->btnCommSetup->click();
    EXPECT_EQ(Prompts.DialogCount, 1);
    EXPECT_EQ(Folder.Read("Config.ini"), before);
    EXPECT_TRUE(Prompts.Messages.isEmpty()) << Prompts.Messages.join("|").toStdString();
}

// The tab against the simulated device served on UDP loopback, as angle
// frames with a model the identification knows.
class DeviceInfoWriteTest : public DeviceInfoFormTest {
protected:
    DeviceInfoWriteTest() {
        // The model code is set before the adapter starts, so the device answers with it from the
        // first request.
        personality.SetModelCode(0x12, 0x01);
        EXPECT_TRUE(udp.Start()) << udp.Error();
        // DevType=2 with a remote host and port selects the UDP link to the adapter's port on
        // loopback.
        Folder.Write("Config.ini", "[Settings]\nDevType=2\nRemoteHost=127.0.0.1\nRemotePort=" +
                                       std::to_string(udp.Port()) + "\nLocalPort=0\n");
        // The logo is kept in memory as well, so the bytes the device receives can be compared
        // with it.
        logo = simdevice::MakeLogoPart(5, 1500);
        Folder.Write("logo.bin", std::string(logo.begin(), logo.end()));
        // The window opens after Config.ini and the logo file exist, and Fill gives every write a
        // complete set of fields.
        Open();
        Fill();
    }
    ~DeviceInfoWriteTest() override {
        // USB is reset before the window goes, then the adapter stops once nothing can send to it
        // any more.
        UsbConnected = false;
        form.reset();
        udp.Stop();
    }

    void Fill() {
        form->seLine1->setValue(3);
        form->seLine2->setValue(9);
        form->rbCompany->setChecked(true);
        // The Chinese style and these texts fit their slots in GBK, so a plain write succeeds.
        form->mmDevCPLogo->setText("Acme");
        form->mmDevStyle->setText(QString::fromUtf8("视频处理器"));
        form->mmEMail->setText("sales@example.com");
        form->mmWebSite->setText("https://www.example.com");
        form->mmFax->setText("010-5555-0102");
        // The logo path points at the file written in the constructor.
        form->mmLogoPath->setText(QString::fromStdString(Folder.File("logo.bin")));
        form->cbShowLogo->setChecked(true);
    }
    // The sub-commands of the command lines the device received, in order.
    std::vector<int> Sent() const {
        // Data and block requests are skipped, so the list holds only the sub-commands of command
        // lines.
        std::vector<int> subs;
        for (const Request& r : device->Requests())
            if (r.kind != Request::Kind::Data) subs.push_back(r.SubCommand());
        return subs;
    }

    // Declared first, so the device exists before personality and udp bind to it and is destroyed
    // after them.
    std::unique_ptr<simdevice::SimulatedDevice> device = simdevice::MakeAngleDevice();
    OwnerInfoPersonality personality{*device};
    simdevice::UdpAdapter udp{*device};
    std::vector<std::uint8_t> logo;
};

TEST_F(DeviceInfoWriteTest, WritesOwnerInformationAndTheLogo) {
    form->btnWrite->click();
    EXPECT_EQ(Messages(), QStringList{"Write Ok"});
    EXPECT_EQ(personality.LineValues(), (std::array<std::uint8_t, 3>{3, 9, 1}));
    // A ticked Visible box goes to the device as 0, matching the file's ShowLogo=0 ticking the
    // box.
    EXPECT_EQ(personality.ShowLogoValue(), 0);
    const auto user = personality.UserInfoData();
    ASSERT_TRUE(user);
    const std::string style = platform::text::FromUtf8("视频处理器", "GBK").value();
    // Bytes 20 to 30 of the user data hold the style in GBK: five characters at two bytes each
    // fill ten bytes.
    EXPECT_EQ(std::string(user->begin() + 20, user->begin() + 30), style);
    ASSERT_EQ(personality.Logos().size(), 1u);
    std::vector<std::uint8_t> padded = logo;
    // The device holds the logo zero-filled to 2048 bytes, so the file's bytes are padded the same
    // way before comparing.
    padded.resize(2048, 0);
    EXPECT_EQ(personality.Logos()[0].Bytes(), padded);
    EXPECT_TRUE(personality.Complaints().empty());
    EXPECT_TRUE(Idle());
    // A finished write leaves the link closed.
    EXPECT_FALSE(CommApplication->IsOpen());
    EXPECT_TRUE(CommApplication->LogDetail);
}

struct WriteCase {
    const char* name;
    std::function<void(OwnerInfoPersonality&, TfrmDeviceInfo&)> prepare;
    QStringList messages;
    // The last sub-command the device received.
    int last;
};

TEST_F(DeviceInfoWriteTest, EachFailureEndsWithTheTabIdleAndTheLinkClosed) {
    const WriteCase cases[] = {
        {"the device refuses the user information",
         [](OwnerInfoPersonality& p, TfrmDeviceInfo&) {
             // A refusal of the user information's data, so the write stops there.
             p.InjectFault(Fault::Nack, OwnerInfoPersonality::UserInfo, Request::Kind::Data);
         },
         {"Write faile\nThe device did not accept what was sent."}, OwnerInfoPersonality::UserInfo},
        {"the device refuses every try of a logo block",
         [](OwnerInfoPersonality& p, TfrmDeviceInfo&) {
             // Always makes every retry of a block fail too, so the retries run out.
             p.InjectFault(Fault::Nack, OwnerInfoPersonality::LogoBlock, Request::Kind::Block, std::nullopt,
                           simdevice::SimulatedDevice::Always);
         },
         {"Write faile\nThe device did not accept what was sent."}, OwnerInfoPersonality::LogoBlock},
        {"the device refuses the logo's block size",
         [](OwnerInfoPersonality& p, TfrmDeviceInfo&) { p.SetLogoCode(7, 5); },
         {"Write faile\nThe device did not accept what was sent."}, OwnerInfoPersonality::LogoAsk},
        {"the device does not answer the show-logo command",
         [](OwnerInfoPersonality& p, TfrmDeviceInfo&) { p.InjectFault(Fault::Silence, OwnerInfoPersonality::ShowLogo); },
         {"Write faile\nThe device did not answer."}, OwnerInfoPersonality::ShowLogo},
        {"a device that takes no logo gets none",
         [](OwnerInfoPersonality& p, TfrmDeviceInfo&) { p.SetLogoCode(5); }, {"Write Ok"},
         OwnerInfoPersonality::LogoAsk},
        {"Stop while the device is silent",
         [this](OwnerInfoPersonality& p, TfrmDeviceInfo& f) {
             // The device stays silent on the user-info parameters, so the write waits until Stop.
             p.InjectFault(Fault::Silence, OwnerInfoPersonality::UserInfoParams);
             // Stop once the device has taken the command it leaves unanswered.
             auto* watch = new QTimer(&f);
             // Every 5 ms the timer checks what the device has received; once the silent command
             // is the last one, it removes itself and presses Stop.
             QObject::connect(watch, &QTimer::timeout, &f, [this, watch, &f] {
                 const std::vector<int> sent = Sent();
                 if (sent.empty() || sent.back() != OwnerInfoPersonality::UserInfoParams) return;
                 watch->deleteLater();
                 f.btnStop->click();
             });
             watch->start(5);
         },
         {"Write faile"}, OwnerInfoPersonality::UserInfoParams},
    };
    for (const WriteCase& c : cases) {
        SCOPED_TRACE(c.name);
        // Messages, requests, faults and the logo code are reset, so no case inherits the previous
        // one's setup.
        Prompts.Messages.clear();
        device->ClearRequests();
        personality.ClearFaults();
        personality.SetLogoCode(OwnerInfoPersonality::DefaultLogoCode);
        // The window is not refilled between these cases, since a write leaves its fields
        // unchanged.
        c.prepare(personality, *form);
        form->btnWrite->click();
        EXPECT_EQ(Messages(), c.messages);
        // Asserted first, so back() below is never taken on an empty list.
        ASSERT_FALSE(Sent().empty());
        EXPECT_EQ(Sent().back(), c.last);
        EXPECT_TRUE(Idle());
        EXPECT_FALSE(CommApplication->IsOpen());
        // The shared operation guard must be released, or the next write could not start.
        EXPECT_FALSE(ui::TOperationGuard::Instance().Running());
    }
}

// A serial line that goes away while the device holds a request unanswered
// (an adapter pulled out): the write says that the line was lost, and why.
TEST_F(DeviceInfoWriteTest, AWriteWhoseLineGoesAwaySaysTheLineWasLost) {
    // The same device is also served on a pseudo terminal, so the form can reach it as a serial
    // port.
    simdevice::PseudoTerminalAdapter pty(*device);
    ASSERT_TRUE(pty.Start()) << pty.Error();
    // Config.ini is rewritten after the window opened; the serial setting must still be used, so
    // it is read when Write is pressed.
    Folder.Write("Config.ini",
                 "[Settings]\nDevType=1\nCommDevice=" + pty.TerminalName() + "\nBaudRate=115200\n");
    // The device stays silent on the show-logo command, so the line can be closed while that
    // request waits unanswered.
    personality.InjectFault(Fault::Silence, OwnerInfoPersonality::ShowLogo);
    auto* watch = new QTimer(form.get());
    QObject::connect(watch, &QTimer::timeout, form.get(), [this, watch, &pty] {
        const std::vector<int> sent = Sent();
        if (sent.empty() || sent.back() != OwnerInfoPersonality::ShowLogo) return;
        watch->deleteLater();
        // Closing the terminal takes the line away under the waiting request.
        pty.Stop();
    });
    watch->start(5);
    form->btnWrite->click();
    ASSERT_EQ(Messages().size(), 1);
    const QStringList lines = Messages()[0].split('\n');
    // Three lines: the fixed failure line, that the line was lost, and a reason naming the
    // terminal.
    ASSERT_EQ(lines.size(), 3) << Messages()[0].toStdString();
    EXPECT_EQ(lines[0], "Write faile");
    EXPECT_EQ(lines[1], "The line to the device was lost.");
    EXPECT_TRUE(lines[2].contains(QString::fromStdString(pty.TerminalName()))) << lines[2].toStdString();
    EXPECT_TRUE(Idle());
    EXPECT_FALSE(CommApplication->IsOpen());
}

TEST_F(DeviceInfoWriteTest, ALogoFileThatIsNotAPackedFileIsNamedInTheMessage) {
    // Three hundred bytes of 'x' with no valid part header make a file that is not a packed file.
    Folder.Write("broken.bin", std::string(300, 'x'));
    form->mmLogoPath->setText(QString::fromStdString(Folder.File("broken.bin")));
    form->btnWrite->click();
    ASSERT_EQ(Messages().size(), 1);
    // The message begins with the failure line and then names the logo file.
    EXPECT_TRUE(Messages()[0].startsWith("Write faile\nThe logo file")) << Messages()[0].toStdString();
    EXPECT_TRUE(Messages()[0].contains("not a valid packed file"));
    // Everything before the logo was written; no logo block was sent.
    EXPECT_TRUE(personality.CompanyInfoData());
    // The device has either no logo record at all, or one with no blocks in it.
    EXPECT_TRUE(personality.Logos().empty() || personality.Logos()[0].blocks.empty());
}

TEST_F(DeviceInfoWriteTest, NothingIsSentWhenTheWriteCannotStart) {
    struct Case {
        const char* name;
        std::function<void()> prepare;
        const char* says;
    };
    const Case cases[] = {
        {"a link that does not open",
         [&] { Folder.Write("Config.ini", "[Settings]\nDevType=2\nRemoteHost=not-an-address\nRemotePort=1\n"); },
         "Can Not Open Device\nThe remote host \"not-an-address\" is not an IPv4 address"},
        {"a text the device's code page cannot hold", [&] { form->mmFax->setText(QString::fromUtf8("☎ 010")); },
         "Fax: "},
        {"a USB-HID device that is not there: no other link is opened",
         [&] { UsbConnected = true; }, "USB-HID"},
        {"a code page that is not known",
         [&] {
             // The link settings are valid again, so only the unknown code page stops the write.
             Folder.Write("Config.ini", "[Settings]\nDevType=2\nRemoteHost=127.0.0.1\nRemotePort=" +
                                            std::to_string(udp.Port()) + "\nDeviceCodePage=NO-SUCH-PAGE\n");
         },
         "NO-SUCH-PAGE"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Prompts.Messages.clear();
        c.prepare();
        form->btnWrite->click();
        ASSERT_EQ(Messages().size(), 1);
        EXPECT_TRUE(Messages()[0].contains(c.says)) << Messages()[0].toStdString();
        // The device received no request at all.
        EXPECT_TRUE(device->Requests().empty());
        EXPECT_TRUE(Idle());
        EXPECT_FALSE(CommApplication->IsOpen());
        // USB is reset and the form refilled, so the next case starts from the full set of fields.
        UsbConnected = false;
        Fill();
    }
}

// A text goes to the device whole or not at all: one that takes more bytes
// in the device's code page than its slot holds is refused before anything
// is sent, naming the box, the text and the slot's size; one that fits
// arrives as it was typed.
TEST_F(DeviceInfoWriteTest, AnOwnerTextThatDoesNotFitItsSlotIsRefusedBeforeAnythingIsSent) {
    // Builds a text from a repeated piece, for example "视" nine times.
    const auto repeat = [](const char* piece, int times) {
        std::string text;
        for (int i = 0; i < times; ++i) text += piece;
        return text;
    };
    struct Case {
        const char* name;
        QLineEdit* TfrmDeviceInfo::*edit;
        // Offset and Length of the text's slot in the device's data.
        TDeviceInfo::TSlot slot;
        bool userInfo;  // in the user-info data, else the company-info data
        std::string text;
        const char* codePage;
        bool fits;
    };
    using F = TfrmDeviceInfo;
    using D = TDeviceInfo;
    const Case cases[] = {
        {"ASCII under a 20-byte slot", &F::mmDevStyle, D::DevStyleSlot, true, repeat("a", 19), "GBK", true},
        {"ASCII at a 20-byte slot", &F::mmDevStyle, D::DevStyleSlot, true, repeat("a", 20), "GBK", true},
        {"ASCII over a 20-byte slot", &F::mmDevStyle, D::DevStyleSlot, true, repeat("a", 21), "GBK", false},
        {"Chinese under a 20-byte slot", &F::mmDevStyle, D::DevStyleSlot, true, repeat("视", 9), "GBK", true},
        {"Chinese at a 20-byte slot", &F::mmDevStyle, D::DevStyleSlot, true, repeat("视", 10), "GBK", true},
        {"Chinese over a 20-byte slot", &F::mmDevStyle, D::DevStyleSlot, true, repeat("视", 11), "GBK", false},
        {"20 Chinese characters in a 20-byte slot", &F::mmDevCPLogo, D::DevCPLogoSlot, true, repeat("视", 20),
         "GBK", false},
        {"mixed at a 20-byte slot", &F::mmDevLogo, D::DevLogoSlot, true, "ab" + repeat("视", 9), "GBK", true},
        {"mixed over a 20-byte slot", &F::mmSalePhone, D::SalePhoneSlot, true, "a" + repeat("视", 10), "GBK",
         false},
        {"ASCII at the 12-byte slot", &F::mmSecDevStyle, D::SecDevStyleSlot, true, repeat("b", 12), "GBK", true},
        {"ASCII over the 12-byte slot", &F::mmSecDevStyle, D::SecDevStyleSlot, true, repeat("b", 13), "GBK",
         false},
        {"Chinese under the 12-byte slot", &F::mmSecDevStyle, D::SecDevStyleSlot, true, repeat("型", 5), "GBK",
         true},
        {"Chinese at the 12-byte slot", &F::mmSecDevStyle, D::SecDevStyleSlot, true, repeat("型", 6), "GBK", true},
        {"Chinese over the 12-byte slot", &F::mmSecDevStyle, D::SecDevStyleSlot, true, repeat("型", 7), "GBK",
         false},
        {"mixed over the 12-byte slot", &F::mmSecDevStyle, D::SecDevStyleSlot, true, "abc" + repeat("型", 5),
         "GBK", false},
        {"Chinese at a 32-byte slot", &F::mmEMail, D::EMailSlot, false, repeat("邮", 16), "GBK", true},
        {"Chinese over a 32-byte slot", &F::mmPhone, D::PhoneSlot, false, repeat("电", 17), "GBK", false},
        {"ASCII over a 32-byte slot", &F::mmWebSite, D::WebSiteSlot, false, repeat("w", 33), "GBK", false},
        {"mixed at a 32-byte slot", &F::mmFax, D::FaxSlot, false, "0" + repeat("传", 15) + "9", "GBK", true},
        // The device's code page decides: three bytes a character in UTF-8.
        {"Chinese at a 12-byte slot in UTF-8", &F::mmSecDevStyle, D::SecDevStyleSlot, true, repeat("型", 4),
         "UTF-8", true},
        {"Chinese over a 20-byte slot in UTF-8", &F::mmMarketPhone, D::MarketPhoneSlot, true, repeat("视", 7),
         "UTF-8", false},
    };
    // The base settings are kept, so each case adds its own code page to an unchanged copy.
    const std::string settings = Folder.Read("Config.ini");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The line is appended at the end, so it falls in the [Settings] section.
        Folder.Write("Config.ini", settings + "DeviceCodePage=" + c.codePage + "\n");
        Prompts.Messages.clear();
        device->ClearRequests();
        personality.ClearFaults();
        // Every other field is refilled with values that fit, so only the case's own text can be
        // refused.
        Fill();
        QLineEdit* edit = (*form).*c.edit;
        edit->setText(QString::fromStdString(c.text));
        form->btnWrite->click();
        edit->clear();  // the next case begins from the filled form
        ASSERT_EQ(Messages().size(), 1);
        EXPECT_TRUE(Idle());
        EXPECT_FALSE(CommApplication->IsOpen());
        // The byte length counted in the device's code page is what the slot is measured against.
        const std::string bytes = platform::text::FromUtf8(c.text, c.codePage).value();
        if (c.fits) {
            EXPECT_EQ(Messages()[0], "Write Ok");
            const auto data = c.userInfo ? personality.UserInfoData() : personality.CompanyInfoData();
            ASSERT_TRUE(data);
            const auto slot = data->begin() + static_cast<std::ptrdiff_t>(c.slot.Offset);
            std::string expected = bytes;
            // A text shorter than its slot is followed by NUL bytes up to the slot's length.
            expected.resize(c.slot.Length, '\0');
            EXPECT_EQ(std::string(slot, slot + static_cast<std::ptrdiff_t>(c.slot.Length)), expected);
            continue;
        }
        const QString said = Messages()[0];
        EXPECT_TRUE(device->Requests().empty());
        // The box's group title is found through the object name of the box's parent.
        const QString title = form->findChild<QGroupBox*>(edit->parentWidget()->objectName())->title();
        // The message ends with the box's title and the text as typed, so the operator sees which
        // box is at fault.
        EXPECT_TRUE(said.endsWith("\n" + title + ": \"" + QString::fromStdString(c.text) + "\""))
            << said.toStdString();
        EXPECT_TRUE(said.contains("at most " + QString::number(c.slot.Length))) << said.toStdString();
        // It also gives the slot's size, the text's size in bytes, and the code page used for
        // counting.
        EXPECT_TRUE(said.contains(QString::number(bytes.size()) + " bytes")) << said.toStdString();
        EXPECT_TRUE(said.contains(c.codePage)) << said.toStdString();
    }
}

TEST_F(DeviceInfoWriteTest, WriteWaitsForAnotherLinkOperationToEnd) {
    {
        // Another operation holds the link, so Write must wait for it.
        ui::TOperationScope other;
        ASSERT_TRUE(other.Acquired());
        EXPECT_FALSE(form->btnWrite->isEnabled());
        // Called directly, past the disabled button, the click still sends nothing and says
        // nothing.
        form->btnWriteClick();
        EXPECT_TRUE(Messages().isEmpty());
        EXPECT_TRUE(device->Requests().empty());
    }
    // Once the other scope ends, the button is enabled again.
    EXPECT_TRUE(form->btnWrite->isEnabled());
}

TEST_F(DeviceInfoWriteTest, TheTabsOwnMessagesFollowTheLanguage) {
    struct Case {
        const char* name;
        std::function<void()> prepare;
    };
    const Case cases[] = {
        {"a text the device's code page cannot hold", [&] { form->mmFax->setText(QString::fromUtf8("☎ 010")); }},
        {"a text longer than its slot", [&] { form->mmSecDevStyle->setText(QString::fromUtf8("视频处理器型号")); }},
        {"a code page that is not known",
         [&] {
             Folder.Write("Config.ini", "[Settings]\nDevType=2\nRemoteHost=127.0.0.1\nRemotePort=" +
                                            std::to_string(udp.Port()) + "\nDeviceCodePage=NO-SUCH-PAGE\n");
         }},
        {"no USB-HID device", [&] { UsbConnected = true; }},
        {"the device refuses",
         [&] { personality.InjectFault(Fault::Nack, OwnerInfoPersonality::UserInfo, Request::Kind::Data); }},
        {"the device does not answer",
         [&] { personality.InjectFault(Fault::Silence, OwnerInfoPersonality::ShowLogo); }},
        {"no logo file", [&] { form->mmLogoPath->clear(); }},
        {"a logo file that is not there",
         [&] { form->mmLogoPath->setText(QString::fromStdString(Folder.File("gone.bin"))); }},
        {"a logo file that is not a packed file",
         [&] {
             Folder.Write("broken.bin", std::string(300, 'x'));
             form->mmLogoPath->setText(QString::fromStdString(Folder.File("broken.bin")));
         }},
    };
    const std::string settings = Folder.Read("Config.ini");
    ui::TPowerLang lang;
    // The language files are read from the source data folder of the tests.
    lang.SetFileDir(uitest::SourceDataFolder() + "Language");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QStringList said;
        // Each case runs in Chinese and then in English, so the two messages can be compared.
        for (const ui::TLanguageStyle language : {ui::TLanguageStyle::Chinese, ui::TLanguageStyle::English}) {
            lang.Translate(form.get(), language);
            // Config.ini and the fields are restored every pass, since cases change them.
            Folder.Write("Config.ini", settings);
            Fill();
            c.prepare();
            Prompts.Messages.clear();
            form->btnWrite->click();
            // Reset right after the click, so the English pass does not inherit the USB choice.
            UsbConnected = false;
            ASSERT_EQ(Messages().size(), 1);
            said.append(Messages()[0]);
        }
        // The whole messages differ between the two languages.
        EXPECT_NE(said[0], said[1]);
        // Past the fixed "Write faile", the first line is the tab's own.
        const auto own = [](const QString& text) {
            // A message opening with the fixed failure line is judged by its second line;
            // otherwise by its first.
            return text.startsWith(QString::fromUtf8(TfrmDeviceInfo::WriteFailedMessage) + "\n")
                       ? text.section('\n', 1, 1)
                       : text.section('\n', 0, 0);
        };
        EXPECT_NE(own(said[0]), own(said[1])) << said[0].toStdString();
    }
}

// Why the logo file is not a packed file is told in the window's language,
// with the numbers of the part at fault; in English as the reader says it.
TEST_F(DeviceInfoWriteTest, WhyALogoFileIsRefusedFollowsTheLanguage) {
    PartHeader header;
    // The header promises a 1000-byte body, but only 72 bytes follow it; 1000 - 72 = 928 bytes run
    // past the end.
    header.FileSize = 1000;
    const PartHeaderBytes bytes = SerialisePartHeader(header);
    Folder.Write("short.bin", std::string(bytes.begin(), bytes.end()) + std::string(72, 'x'));
    const std::string settings = Folder.Read("Config.ini");
    struct Case {
        ui::TLanguageStyle language;
        const char* why;
    };
    const Case cases[] = {
        {ui::TLanguageStyle::Chinese, "第 1 部分：1000 字节的数据超出文件末尾 928 字节"},
        {ui::TLanguageStyle::English, "Part 1: body of 1000 bytes runs 928 bytes past the end of the file"},
    };
    ui::TPowerLang lang;
    lang.SetFileDir(uitest::SourceDataFolder() + "Language");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.why);
        lang.Translate(form.get(), c.language);
        Folder.Write("Config.ini", settings);
        Fill();
        form->mmLogoPath->setText(QString::fromStdString(Folder.File("short.bin")));
        Prompts.Messages.clear();
        form->btnWrite->click();
        ASSERT_EQ(Messages().size(), 1);
        // The last line of the message holds the reason, with the part number and both byte
        // counts.
        EXPECT_EQ(Messages()[0].section('\n', -1).toStdString(), c.why) << Messages()[0].toStdString();
    }
}

}  // namespace
