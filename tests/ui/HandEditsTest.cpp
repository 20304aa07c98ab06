// A settings file changed by hand (or by another window) while a window is
// open: the window's save writes only what the operator changed in it, over
// the file as it is then, so that the hand edit stays byte for byte; a key
// both changed takes the window's value.

#include <gtest/gtest.h>

#include <QAction>
#include <QDialog>
#include <QLineEdit>
#include <QPushButton>
#include <QSpinBox>
#include <functional>
#include <memory>
#include <string>

#include "tests/ui/UiTestSupport.h"
#include "ui/Controls.h"
#include "ui/ProgramFiles.h"
#include "ui/frmCommSettings.h"
#include "ui/frmDeviceInfo.h"
#include "ui/frmDeviceUpdateEx.h"
#include "ui/frmMain.h"

namespace {

constexpr const char* Settings =
    "[Settings]\nDevType=2\nRemoteHost=127.0.0.1\nRemotePort=1\nLocalPort=0\nLanguage=0\n"
    "UpdateFile=/data/a.bin\nLogType=0\n";
// The same after a hand edit: two keys changed, one added with blanks
// around it, a comment, line ends as Windows writes them.
constexpr const char* SettingsByHand =
    "[Settings]\r\nDevType=2\r\nRemoteHost=127.0.0.1\r\nRemotePort=7\r\nLocalPort=0\r\nLanguage=0\r\n"
    "UpdateFile=/hand/b.bin\r\nLogType=0\r\n  Extra =  by hand  \r\n; edited while the window was open\r\n";
constexpr const char* OwnerInfo = "[UserInfo]\nPhone=123\nFax=1\nWebSite=example.org\n";
constexpr const char* OwnerInfoByHand =
    "[UserInfo]\nPhone = 456\nFax=1\nWebSite=example.org\n; edited while the window was open\nEMail=a@b\n";

// Replaces the first "Key=<value>" line of Text by "Key=Value", the line end
// kept.
std::string With(std::string Text, const std::string& Key, const std::string& Value) {
    const std::size_t at = Text.find("\n" + Key + "=") + 1;
    const std::size_t end = Text.find_first_of("\r\n", at);
    return Text.replace(at, end - at, Key + "=" + Value);
}

class HandEditsTest : public uitest::TUiTest {
protected:
    ~HandEditsTest() override { window.reset(); }
    std::unique_ptr<TfrmMain> window;
};

TEST_F(HandEditsTest, ASaveKeepsWhatWasWrittenByHandWhileTheWindowWasOpen) {
    using TEdit = std::function<void()>;
    struct TCase {
        const char* Name;
        const char* File;
        const char* Before;
        const char* ByHand;
        // The window's part, while it is open: its changes and its save
        // (the close follows), with the hand edit somewhere in between.
        std::function<void(TfrmMain& Window, const TEdit& HandEdit)> Run;
        std::string After;
    };
    // Opens the communication settings from the Upgrade tab; Change runs
    // while the dialog is open, which then closes with OK.
    const auto commSettings = [this](const std::function<void(TfrmCommSettings&)>& Change) {
        Prompts.Dialogs.push_back([Change](QDialog& dialog) {
            Change(dynamic_cast<TfrmCommSettings&>(dialog));
            return static_cast<int>(QDialog::Accepted);
        });
        frmDeviceUpdateEx->btnCommSetup->click();
    };
    const TCase cases[] = {
        {"the Upgrade tab's close, nothing changed", "Config.ini", Settings, SettingsByHand,
         [](TfrmMain&, const TEdit& edit) { edit(); }, SettingsByHand},
        {"the Upgrade tab's close, the log level changed", "Config.ini", Settings, SettingsByHand,
         [](TfrmMain&, const TEdit& edit) {
             frmDeviceUpdateEx->rgLog->SetItemIndex(1);
             edit();
         },
         With(SettingsByHand, "LogType", "1")},
        {"the Upgrade tab's close, the file changed there and by hand", "Config.ini", Settings, SettingsByHand,
         [](TfrmMain&, const TEdit& edit) {
             edit();
             frmDeviceUpdateEx->seFilePath->setText("/window/c.bin");
         },
         With(SettingsByHand, "UpdateFile", "/window/c.bin")},
        {"the communication settings' OK, nothing changed", "Config.ini", Settings, SettingsByHand,
         [&](TfrmMain&, const TEdit& edit) { commSettings([&](TfrmCommSettings&) { edit(); }); }, SettingsByHand},
        {"the communication settings' OK, the local port changed", "Config.ini", Settings, SettingsByHand,
         [&](TfrmMain&, const TEdit& edit) {
             commSettings([&](TfrmCommSettings& dialog) {
                 dialog.eLocalPort->setValue(5);
                 edit();
             });
         },
         With(SettingsByHand, "LocalPort", "5")},
        {"the communication settings' OK, the remote port changed there and by hand", "Config.ini", Settings,
         SettingsByHand,
         [&](TfrmMain&, const TEdit& edit) {
             commSettings([&](TfrmCommSettings& dialog) {
                 edit();
                 dialog.eRemotePort->setValue(9);
             });
         },
         With(SettingsByHand, "RemotePort", "9")},
        {"the communication settings' OK, the remote port changed and set back", "Config.ini", Settings,
         SettingsByHand,
         [&](TfrmMain&, const TEdit& edit) {
             commSettings([&](TfrmCommSettings& dialog) {
                 dialog.eRemotePort->setValue(9);
                 edit();
                 dialog.eRemotePort->setValue(1);
             });
         },
         SettingsByHand},
        {"the Language menu", "Config.ini", Settings, SettingsByHand,
         [](TfrmMain& window, const TEdit& edit) {
             edit();
             window.nnEnglish->trigger();
         },
         With(SettingsByHand, "Language", "1")},
        {"the Device Info tab's close, nothing changed", ui::OwnerInfoFileTitle, OwnerInfo, OwnerInfoByHand,
         [](TfrmMain&, const TEdit& edit) { edit(); }, OwnerInfoByHand},
        {"the Device Info tab's close, a text changed", ui::OwnerInfoFileTitle, OwnerInfo, OwnerInfoByHand,
         [](TfrmMain&, const TEdit& edit) {
             frmDeviceInfo->mmFax->setText("999");
             edit();
         },
         With(OwnerInfoByHand, "Fax", "999")},
        {"the Device Info tab's close, a text changed there and by hand", ui::OwnerInfoFileTitle, OwnerInfo,
         OwnerInfoByHand,
         [](TfrmMain&, const TEdit& edit) {
             frmDeviceInfo->mmPhone->setText("789");
             edit();
         },
         "[UserInfo]\nPhone=789\nFax=1\nWebSite=example.org\n; edited while the window was open\nEMail=a@b\n"},
        {"the Device Info tab's close, a text changed and set back", ui::OwnerInfoFileTitle, OwnerInfo,
         OwnerInfoByHand,
         [](TfrmMain&, const TEdit& edit) {
             frmDeviceInfo->mmPhone->setText("789");
             edit();
             frmDeviceInfo->mmPhone->setText("123");
         },
         OwnerInfoByHand},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Name);
        Folder.Write("Config.ini", Settings);
        Folder.Write(ui::OwnerInfoFileTitle, OwnerInfo);
        Folder.Write(c.File, c.Before);
        window = std::make_unique<TfrmMain>();
        c.Run(*window, [&] { Folder.Write(c.File, c.ByHand); });
        window.reset();
        EXPECT_EQ(Folder.Read(c.File), c.After);
        EXPECT_TRUE(Prompts.Messages.isEmpty()) << Prompts.Messages.join("\n").toStdString();
    }
}

}  // namespace
