// The serial-number dialog's key filter, and the serial-number operation of
// the main window against the simulated device on UDP loopback.

#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QLabel>
#include <QLineEdit>
#include <QTest>
#include <QTimer>
#include <functional>

#include "engine/uDeviceVersion.h"
#include "tests/ui/UiTestSupport.h"
#include "tools/simdevice/IdentityPersonality.h"
#include "tools/simdevice/PseudoTerminalAdapter.h"
#include "tools/simdevice/SimulatedDevice.h"
#include "tools/simdevice/UdpAdapter.h"
#include "ui/OperationGuard.h"
#include "ui/frmMain.h"
#include "ui/frmWriteSN.h"

namespace {

// The dialog opens with "0000", so each case clears the field first; otherwise the four-character
// limit would drop everything typed. A fresh dialog per case keeps earlier input out of later
// cases.
TEST(WriteSNDialogTest, KeepsOnlyHexadecimalDigitsAndBackspace) {
    struct Case {
        const char* typed;
        const char* kept;
    } cases[] = {
        {"124", "124"},
        {"12g4", "124"},
        {"aF9z", "aF9"},
        {"12345", "1234"},  // at most four characters
        {" -x.", ""},
    };
    for (const Case& c : cases) {
        TfrmWriteSN dialog;
        dialog.show();
        dialog.edDeviceSN->clear();
        QTest::keyClicks(dialog.edDeviceSN, c.typed);
        EXPECT_EQ(dialog.edDeviceSN->text(), c.kept) << c.typed;
    }
    // Checks the default text and the two keys the filter lets through besides hex digits:
    // Backspace removes one character, and Return accepts the dialog without adding one.
    TfrmWriteSN dialog;
    dialog.show();
    EXPECT_EQ(dialog.edDeviceSN->text(), "0000");
    QTest::keyClick(dialog.edDeviceSN, Qt::Key_Backspace);
    EXPECT_EQ(dialog.edDeviceSN->text(), "000");
    QTest::keyClick(dialog.edDeviceSN, Qt::Key_Return);  // Enter is OK, and no character
    EXPECT_EQ(dialog.result(), QDialog::Accepted);
    EXPECT_EQ(dialog.edDeviceSN->text(), "000");
}

class WriteSNTest : public uitest::TUiTest {
protected:
    // Port 0 is passed to Start, and the port actually served is read back through Port() when the
    // settings are written.
    WriteSNTest() : device(simdevice::MakeAngleDevice()), identity(*device), adapter(*device) {
        identity.SetModelCode(11);
        EXPECT_TRUE(adapter.Start(0)) << adapter.Error();
    }
    // The settings file is written before the new window is built, and the old window is destroyed
    // before the new one is made.
    void Start(const std::string& Settings) {
        Folder.Write("Config.ini", Settings);
        window.reset();  // the forms' variables belong to one window at a time
        window = std::make_unique<TfrmMain>();
    }
    void Loopback() {
        Start("[Settings]\nDevType=2\nRemoteHost=127.0.0.1\nLocalPort=0\nRemotePort=" +
              std::to_string(adapter.Port()) + "\n");
    }
    // Queues a handler for the next dialog the window shows; it types Text into the serial-number
    // field and returns Result as the dialog's outcome. The reference dynamic_cast throws
    // std::bad_cast if that dialog is not a TfrmWriteSN.
    void AnswerSN(const QString& Text, int Result = QDialog::Accepted) {
        Prompts.Dialogs.push_back([Text, Result](QDialog& d) {
            dynamic_cast<TfrmWriteSN&>(d).edDeviceSN->setText(Text);
            return Result;
        });
    }

    // Declared before identity and adapter, so it is built first; both take *device in the
    // constructor.
    std::unique_ptr<simdevice::SimulatedDevice> device;
    simdevice::IdentityPersonality identity;
    simdevice::UdpAdapter adapter;
    std::unique_ptr<TfrmMain> window;
};

using Numbers = std::vector<std::pair<std::uint8_t, std::uint8_t>>;

TEST_F(WriteSNTest, WritesTheNumberIntoTheDeviceAndClosesTheLink) {
    Loopback();
    AnswerSN("12aB");
    window->nnWriteSN->trigger();
    // "12aB" becomes the two bytes 0x12 and 0xAB: the first two hex digits form the first byte and
    // the last two the second, in either letter case.
    EXPECT_EQ(identity.SerialNumbers(), (Numbers{{0x12, 0xAB}}));
    EXPECT_TRUE(Prompts.Messages.isEmpty()) << Prompts.Messages.join("|").toStdString();
    EXPECT_FALSE(CommApplication->IsOpen());
    EXPECT_FALSE(ui::TOperationGuard::Instance().Running());
}

TEST_F(WriteSNTest, ARefusedNumberIsReported) {
    Loopback();
    identity.RefuseSerialNumber(true);
    AnswerSN("7");
    window->nnWriteSN->trigger();
    EXPECT_EQ(Prompts.Messages, QStringList{window->lbWriteSNFailed->text()});
    EXPECT_FALSE(CommApplication->IsOpen());
}

// A number that was not written says why: no answer (with the link's reason
// when it gave one), a lost line, a refusal; only a refusal says that the
// device did not take it.
TEST_F(WriteSNTest, ANumberThatWasNotWrittenSaysWhy) {
    simdevice::PseudoTerminalAdapter pty(*device);
    ASSERT_TRUE(pty.Start()) << pty.Error();
    const std::string serial = "[Settings]\nDevType=1\nCommDevice=" + pty.TerminalName() + "\nBaudRate=115200\n";
    // Stops serving the line once the device holds the number unanswered.
    const auto pullTheLine = [&] {
        // Silence holds the serial command unanswered. The timer then polls the recorded requests
        // every 5 ms and stops the terminal once that command appears. It uses deleteLater because
        // it is still emitting timeout, and it is parented to the window so it dies with it.
        device->InjectFault(simdevice::Fault::Silence, 1, TDeviceVersion::SerialCommand);
        auto* watch = new QTimer(window.get());
        QObject::connect(watch, &QTimer::timeout, window.get(), [this, watch, &pty] {
            for (const simdevice::Request& r : device->Requests()) {
                if (r.Command() != TDeviceVersion::SerialCommand) continue;
                watch->deleteLater();
                pty.Stop();
                return;
            }
        });
        watch->start(5);
    };
    struct Case {
        const char* name;
        std::function<void()> prepare;
        // Member pointer to the label whose text must be the message's first line.
        QLabel* TfrmMain::*sentence;
        const char* reason;  // in the line after the sentence; nullptr: none
    };
    const Case cases[] = {
        {"the device refuses", [&] { Loopback(); identity.RefuseSerialNumber(true); }, &TfrmMain::lbWriteSNFailed,
         nullptr},
        {"the device does not answer",
         [&] {
             Loopback();
             identity.RefuseSerialNumber(false);
             device->InjectFault(simdevice::Fault::Silence, 1, TDeviceVersion::SerialCommand);
         },
         &TfrmMain::lbWriteSNNoAnswer, nullptr},
        {"no device listens", [&] { Loopback(); adapter.Stop(); }, &TfrmMain::lbWriteSNNoAnswer, "unreachable"},
        {"the line goes away",
         [&] {
             Start(serial);
             pullTheLine();
         },
         &TfrmMain::lbWriteSNLineLost, "hung up"},
    };
    // Case order matters: "no device listens" stops the UDP adapter, so every later case that
    // needs a device uses the pseudo-terminal instead. The refusal flag set by the first case is
    // cleared by the second.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Messages and recorded requests are cleared so each case counts only its own prompts and
        // commands.
        Prompts.Messages.clear();
        device->ClearRequests();
        c.prepare();
        AnswerSN("12aB");
        window->nnWriteSN->trigger();
        ASSERT_EQ(Prompts.Messages.size(), 1);
        // A message is one sentence, optionally followed by a newline and the link's reason.
        const QStringList lines = Prompts.Messages[0].split('\n');
        EXPECT_EQ(lines[0], ((*window).*c.sentence)->text());
        if (c.reason != nullptr) {
            ASSERT_EQ(lines.size(), 2) << Prompts.Messages[0].toStdString();
            EXPECT_TRUE(lines[1].contains(c.reason)) << lines[1].toStdString();
        } else {
            EXPECT_EQ(lines.size(), 1) << Prompts.Messages[0].toStdString();
        }
        EXPECT_FALSE(CommApplication->IsOpen());
    }
    // The sentences follow the window's language.
    const QString english = window->lbWriteSNNoAnswer->text();
    // The shipped language files must be in the folder before the Chinese menu item can switch the
    // labels.
    Folder.CopyShippedLanguages();
    window->nnChinese->trigger();
    EXPECT_NE(window->lbWriteSNNoAnswer->text(), english);
    EXPECT_NE(window->lbWriteSNLineLost->text(), window->lbWriteSNFailed->text());
}

TEST_F(WriteSNTest, ALinkThatCannotOpenSaysSoAndCancelDoesNothing) {
    // A host name that is not an address keeps the link from opening. The message must begin with
    // the open-failure sentence.
    Start("[Settings]\nDevType=2\nRemoteHost=not-an-address\n");
    AnswerSN("1234");
    window->nnWriteSN->trigger();
    ASSERT_EQ(Prompts.Messages.size(), 1);
    EXPECT_TRUE(Prompts.Messages[0].startsWith("Can Not Open Device\n")) << Prompts.Messages[0].toStdString();

    Loopback();
    // Cancelling the dialog writes nothing. A DialogCount of 2 shows the dialog was still shown on
    // both attempts.
    AnswerSN("1234", QDialog::Rejected);
    window->nnWriteSN->trigger();
    EXPECT_TRUE(identity.SerialNumbers().empty());
    EXPECT_EQ(Prompts.DialogCount, 2);
}

TEST_F(WriteSNTest, NoSecondOperationStartsWhileOneRuns) {
    Loopback();
    window->nnWriteSN->setVisible(true);  // as after the lock opened
    {
        // While a scope holds the operation guard, the menu item is disabled and a direct click
        // shows no dialog. Leaving the block releases the guard and enables the item again.
        ui::TOperationScope running;
        ASSERT_TRUE(running.Acquired());
        EXPECT_FALSE(window->nnWriteSN->isEnabled());
        window->nnWriteSNClick();
        EXPECT_EQ(Prompts.DialogCount, 0);
    }
    EXPECT_TRUE(window->nnWriteSN->isEnabled());
    // An operation that runs while the item is hidden leaves it usable once
    // the lock opens again.
    window->nnWriteSN->setVisible(false);
    { ui::TOperationScope running; }
    window->nnWriteSN->setVisible(true);
    EXPECT_TRUE(window->nnWriteSN->isEnabled());
}

}  // namespace
