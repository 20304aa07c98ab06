// The Upgrade tab's help dialog inside the real main window, offscreen: its
// handler shows the small form modally with its two lines and OK, OK closes
// it, and the form speaks the window's language from the shipped files.

#include <gtest/gtest.h>

#include <QApplication>
#include <QLabel>
#include <QPushButton>
#include <QTimer>
#include <memory>
#include <string>

#include "platform/ini/IniFile.h"
#include "tests/ui/UiTestSupport.h"
#include "ui/frmDeviceUpdateEx.h"
#include "ui/frmHelp.h"
#include "ui/frmMain.h"

namespace {

// What one showing of the dialog looked like while it was up.
struct Shown {
    bool modal = false;
    QString title, line1, line2, ok;
    int result = -1;
    bool visibleAfter = true;
};

class HelpDialogTest : public uitest::TUiTest {
protected:
    HelpDialogTest() { Folder.CopyShippedLanguages(); }
    ~HelpDialogTest() override { window.reset(); }

    void Start(int Language) {
        Folder.Write("Config.ini", std::string(LoopbackSettings) + "Language=" + std::to_string(Language) + "\n");
        window = std::make_unique<TfrmMain>();
        ASSERT_NE(frmDeviceUpdateEx, nullptr);
    }

    // Runs the tab's handler; the dialog runs its own modal loop as the real
    // prompts run it, and OK is pressed from inside that loop.
    Shown ShowHelp() {
        Shown seen;
        Prompts.Dialogs.push_back([&seen](QDialog& d) {
            auto* help = dynamic_cast<TfrmHelp*>(&d);
            EXPECT_NE(help, nullptr) << "a dialog of another class";
            if (help == nullptr) return int(QDialog::Rejected);
            QTimer::singleShot(0, help, [help, &seen] {
                seen.modal = help->isVisible() && QApplication::activeModalWidget() == help;
                seen.title = help->windowTitle();
                seen.line1 = help->Label1->text();
                seen.line2 = help->Label2->text();
                seen.ok = help->btnOK->text();
                help->btnOK->click();
                // An OK that does not close would leave the test waiting.
                if (help->isVisible()) help->reject();
            });
            seen.result = help->exec();
            seen.visibleAfter = help->isVisible();
            return seen.result;
        });
        const int before = Prompts.DialogCount;
        frmDeviceUpdateEx->HelpClick();
        EXPECT_EQ(Prompts.DialogCount, before + 1);
        return seen;
    }

    std::unique_ptr<TfrmMain> window;
};

TEST_F(HelpDialogTest, TheHandlerShowsTheModalFormWithTwoLinesAndOkClosesIt) {
    ASSERT_NO_FATAL_FAILURE(Start(1));
    const Shown seen = ShowHelp();
    EXPECT_TRUE(seen.modal);
    EXPECT_FALSE(seen.line1.isEmpty());
    EXPECT_FALSE(seen.line2.isEmpty());
    EXPECT_NE(seen.line1, seen.line2);
    EXPECT_EQ(seen.ok, "OK");
    EXPECT_EQ(seen.result, QDialog::Accepted);
    EXPECT_FALSE(seen.visibleAfter);

    // The form's components under the names its language file uses.
    TfrmHelp form;
    EXPECT_EQ(form.objectName(), "frmHelp");
    EXPECT_EQ(form.FormClassName(), "TfrmHelp");
    EXPECT_EQ(form.Label1->objectName(), "Label1");
    EXPECT_EQ(form.Label2->objectName(), "Label2");
    EXPECT_EQ(form.btnOK->objectName(), "btnOK");
    EXPECT_EQ(form.Components().size(), 3u);
}

// Each showing is translated into the window's language at that moment: the
// language of the start, then the one chosen from the menu.
TEST_F(HelpDialogTest, TheFormSpeaksTheWindowsLanguageFromTheShippedFile) {
    const platform::ini::IniFile shipped(uitest::SourceDataFolder() + "Language/TfrmHelp.lng");
    const auto text = [&](const char* section, const char* name) {
        return QString::fromStdString(shipped.ReadString(section, std::string("TfrmHelp_") + name, "<none>"));
    };
    ASSERT_NO_FATAL_FAILURE(Start(0));
    struct Case {
        const char* section;
        const char* ok;
        void (TfrmMain::*choose)();
    } cases[] = {
        {"Language0", "确定", nullptr},
        {"Language1", "OK", &TfrmMain::nnEnglishClick},
        {"Language0", "确定", &TfrmMain::nnChineseClick},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.section);
        if (c.choose != nullptr) (window.get()->*c.choose)();
        const Shown seen = ShowHelp();
        EXPECT_EQ(seen.title, text(c.section, "frmHelp"));
        EXPECT_EQ(seen.line1, text(c.section, "Label1"));
        EXPECT_EQ(seen.line2, text(c.section, "Label2"));
        EXPECT_EQ(seen.ok, text(c.section, "btnOK"));
        EXPECT_EQ(seen.ok, QString::fromUtf8(c.ok));
    }
    // The two languages differ in every text, so the checks above tell them
    // apart.
    for (const char* name : {"frmHelp", "Label1", "Label2", "btnOK"})
        EXPECT_NE(text("Language0", name), text("Language1", name)) << name;
}

}  // namespace
