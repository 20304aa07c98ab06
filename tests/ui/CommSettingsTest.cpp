// The communication-settings dialog: what it shows from "Config.ini", what
// OK stores, and the serial port list.

#include <gtest/gtest.h>

#include <QComboBox>
#include <QLabel>
#include <QRadioButton>
#include <QSpinBox>
#include <functional>

#include "tests/support/disk/ReplacementCount.h"
#include "tests/ui/UiTestSupport.h"
#include "ui/ProfileAccess.h"
#include "ui/frmCommSettings.h"
#include "ui/uConfig.h"
#include "ui/uPowerLang.h"

namespace {

class CommSettingsTest : public uitest::TUiTest {
protected:
    // Runs the exchange; Inspect sees the dialog as shown and may change it;
    // the dialog then closes with Result.
    void Exchange(const std::function<void(TfrmCommSettings&)>& Inspect, int Result,
                  TCommTranslateStep Step = TCommTranslateStep::BeforeLoad) {
        Prompts.Dialogs.push_back([&](QDialog& d) {
            Inspect(dynamic_cast<TfrmCommSettings&>(d));
            return Result;
        });
        RunCommSettings(nullptr, lang, Step, ports);
    }

    ui::TPowerLang lang;
    QStringList ports{"/dev/ttyS0", "/dev/ttyUSB0"};
};

TEST_F(CommSettingsTest, ShowsTheFileAndOkStoresEveryField) {
    struct Case {
        const char* name;
        const char* file;
        std::function<void(TfrmCommSettings&)> inspect;
        const char* storedPort;  // CommPort after OK
        const char* storedDevice;
        std::int32_t storedDevType;
        int writes;  // 1: what changed, in one write; 0: nothing changed, nothing written
    } cases[] = {
        {"a link kind other than 1 or 2 shows Serial and stores 1", "DevType=3\nCommPort=7\n",
         [](TfrmCommSettings& d) {
             EXPECT_TRUE(d.rbSerial->isChecked());
             EXPECT_EQ(d.cmbCommPort->currentText(), "Com7");  // also when the machine has no such port
         },
         "7", "", 1, 1},
        {"Ethernet, nothing changed", "DevType=2\n",
         [](TfrmCommSettings& d) {
             EXPECT_TRUE(d.rbEthernet->isChecked());
             EXPECT_EQ(d.cmbRemoteHost->currentText(), "127.0.0.1");
             EXPECT_EQ(d.eRemotePort->value(), 1);
         },
         "0", "", 2, 0},
        {"a listed device is stored as its path", "DevType=1\n",
         [](TfrmCommSettings& d) { d.cmbCommPort->setCurrentIndex(1); }, "0", "/dev/ttyUSB0", 1, 1},
        {"a short port text stores 0", "CommPort=4\n",
         [](TfrmCommSettings& d) { d.cmbCommPort->setEditText("Co"); }, "0", "", 1, 1},
        {"a device path outside /dev/ stays as it was", "DevType=1\nCommDevice=ttyUSB0\nCommPort=3\n",
         [](TfrmCommSettings& d) { EXPECT_EQ(d.cmbCommPort->currentText(), "ttyUSB0"); }, "3", "ttyUSB0", 1, 0},
        {"... until another port is picked", "DevType=1\nCommDevice=ttyUSB0\nCommPort=3\n",
         [](TfrmCommSettings& d) { d.cmbCommPort->setCurrentIndex(0); }, "3", "/dev/ttyS0", 1, 1},
        {"... or typed", "DevType=1\nCommDevice=ttyUSB0\nCommPort=3\n",
         [](TfrmCommSettings& d) { d.cmbCommPort->setEditText("Com5"); }, "5", "", 1, 1},
        // Each field is compared with what the file holds for it, not for
        // another field.
        {"the local port set to what the remote port holds", "DevType=2\nLocalPort=5\n",
         [](TfrmCommSettings& d) { d.eLocalPort->setValue(1); }, "0", "", 2, 1},
        {"the remote port set to what the local port holds", "DevType=2\nLocalPort=5\n",
         [](TfrmCommSettings& d) { d.eRemotePort->setValue(5); }, "0", "", 2, 1},
        {"the port number set to what the remote port holds", "DevType=1\nCommPort=3\n",
         [](TfrmCommSettings& d) { d.cmbCommPort->setEditText("Com1"); }, "1", "", 1, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Folder.Write("Config.ini", std::string("[Settings]\nRemoteHost=127.0.0.1\nRemotePort=1\n") + c.file);
        disk_test::TReplacementCount replacements(Config->FileName);
        Exchange(c.inspect, QDialog::Accepted);
        EXPECT_EQ(replacements.Take(), c.writes);
        EXPECT_EQ(Config->GetDevType(), c.storedDevType);
        EXPECT_EQ(std::to_string(Config->GetCommPort()), c.storedPort);
        EXPECT_EQ(Config->GetCommDevice(), c.storedDevice);
    }
}

TEST_F(CommSettingsTest, OkStoresTypedValuesAndCancelStoresNothing) {
    Exchange(
        [](TfrmCommSettings& d) {
            d.cmbBaudRate->setEditText("fast");
            d.cmbRemoteHost->setEditText("127.0.0.1 and more text");
            d.eLocalPort->setValue(5001);
            d.eRemotePort->setValue(70000);  // above the highest port: held at it
        },
        QDialog::Accepted);
    EXPECT_EQ(Config->GetBaudRate(), 9600);
    EXPECT_EQ(Config->GetRemoteHost(), "127.0.0.1 and more text");  // stored whole
    EXPECT_EQ(Config->GetCommSettings().RemoteHost, "127.0.0.1 and more t");
    EXPECT_EQ(Config->GetLocalPort(), 5001);
    EXPECT_EQ(Config->GetRemotePort(), 65535);

    const std::string before = Folder.Read("Config.ini");
    Exchange([](TfrmCommSettings& d) { d.rbSerial->setChecked(true); }, QDialog::Rejected);
    EXPECT_EQ(Folder.Read("Config.ini"), before);
}

TEST_F(CommSettingsTest, OkWritesTheFileOnceAndEverythingItRead) {
    // A NUL in a value ends it, as the file's reader sees it; the write that
    // follows takes every field, the ports after it too.
    Folder.Write("Config.ini", "[Settings]\nDevType=2\nRemoteHost=127.0.0.1" + std::string(1, '\0') + "junk\nRemotePort=1\n");
    disk_test::TReplacementCount replacements(Config->FileName);
    EXPECT_NO_THROW(Exchange(
        [](TfrmCommSettings& d) {
            EXPECT_EQ(d.cmbRemoteHost->currentText(), "127.0.0.1");
            d.eRemotePort->setValue(5000);
            d.eLocalPort->setValue(5001);
        },
        QDialog::Accepted));
    EXPECT_EQ(replacements.Take(), 1);
    EXPECT_EQ(Config->GetRemoteHost(), "127.0.0.1");
    EXPECT_EQ(Config->GetRemotePort(), 5000);
    EXPECT_EQ(Config->GetLocalPort(), 5001);

    // A value the file cannot hold is refused before anything is written.
    const std::string before = Folder.Read("Config.ini");
    EXPECT_THROW(Exchange(
                     [](TfrmCommSettings& d) {
                         d.eLocalPort->setValue(6000);
                         d.cmbRemoteHost->setEditText(QString("10.0.0.1") + QChar(u'\n') + "[Evil]");
                     },
                     QDialog::Accepted),
                 ui::EProfileError);
    EXPECT_EQ(Folder.Read("Config.ini"), before);
    EXPECT_EQ(replacements.Take(), 0);
}

TEST_F(CommSettingsTest, TheDialogIsTranslatedBeforeOrAfterLoading) {
    // A translated entry of the speed list: translated after loading, it
    // takes the place of the speed the file holds, as the entry selected
    // when the dialog was made; translated before, the file's speed shows.
    Folder.Write("Language/TfrmCommSettings.lng",
                 "[Language0]\nTfrmCommSettings_Label1=串口\nTfrmCommSettings_cmbBaudRate_Item0=9600 波特\n");
    Folder.Write("Config.ini", std::string(LoopbackSettings) + "BaudRate=19200\n");
    lang.SetFileDir(Folder.Path() + "Language");
    lang.SetLanguage(0);
    const struct {
        TCommTranslateStep step;
        const char* speed;
    } cases[] = {{TCommTranslateStep::BeforeLoad, "19200"}, {TCommTranslateStep::AfterLoad, "9600 波特"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.speed);
        Exchange(
            [&](TfrmCommSettings& d) {
                EXPECT_EQ(d.Label1->text(), "串口");
                EXPECT_EQ(d.cmbRemoteHost->currentText(), "127.0.0.1");
                EXPECT_EQ(d.cmbBaudRate->currentText(), QString::fromUtf8(c.speed));
            },
            QDialog::Rejected, c.step);
    }
}

TEST(SerialPortListTest, ListsDevicesOfSerialKindsSortedAsText) {
    uitest::TProgramFolder sys;
    for (const char* name : {"ttyS10", "ttyS2", "ttyS1", "ttyUSB0", "ttyACM1", "ttyAMA0"})
        sys.Write(std::string(name) + "/device/.keep", "");
    sys.Write("tty0/.keep", "");            // a console, no serial kind
    sys.Write("ttyS9/.keep", "");           // a serial driver without a device
    sys.Write("ttyprintk/device/.keep", "");
    EXPECT_EQ(ListSerialPorts(QString::fromStdString(sys.Path())),
              (QStringList{"/dev/ttyACM1", "/dev/ttyAMA0", "/dev/ttyS1", "/dev/ttyS10", "/dev/ttyS2", "/dev/ttyUSB0"}));
    EXPECT_TRUE(ListSerialPorts("/nonexistent").isEmpty());
}

}  // namespace
