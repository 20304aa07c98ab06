// The shipped language files against the program's forms: every text that
// the language engine would write for a form (caption, hint that shows
// something, list entry of every component it owns) has its key in both
// shipped languages, so that no text stays in the designed language when
// the operator switches.

#include <gtest/gtest.h>

#include <QRegularExpression>
#include <filesystem>
#include <functional>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "platform/ini/IniFile.h"
#include "tests/ui/UiTestSupport.h"
#include "ui/frmAdminPassword.h"
#include "ui/frmCommSettings.h"
#include "ui/frmDeviceInfo.h"
#include "ui/frmDeviceUpdateEx.h"
#include "ui/frmFileTransform.h"
#include "ui/frmHelp.h"
#include "ui/frmMain.h"
#include "ui/frmWriteSN.h"
#include "ui/uPowerLang.h"

namespace {

// Sections of the two languages the program offers.
const char* const ShippedSections[] = {"Language0", "Language1"};

// Lists whose entries are data, not texts: a translated entry would rename
// a serial port, a speed or a host.
bool IsDataEntry(const std::string& Key) {
    static const QRegularExpression data("_(cmbCommPort|cmbBaudRate|cmbRemoteHost)_Item\\d+$");
    return data.match(QString::fromStdString(Key)).hasMatch();
}

class LanguageKeyCoverageTest : public uitest::TUiTest {
protected:
    // Every form of the program: the main window with its three tab forms,
    // and the dialogs.
    std::vector<ui::TLangForm*> Forms() {
        main = std::make_unique<TfrmMain>();
        comm = std::make_unique<TfrmCommSettings>(nullptr, QStringList{});
        serial = std::make_unique<TfrmWriteSN>();
        password = std::make_unique<TfrmAdminPassword>();
        help = std::make_unique<TfrmHelp>();
        return {main.get(), frmFileTransform, frmDeviceUpdateEx, frmDeviceInfo,
                comm.get(), serial.get(),     password.get(),    help.get()};
    }

    // The keys the engine writes for Form, but for empty hints: a hint
    // that shows nothing needs no text in any language.
    std::vector<std::string> KeysOf(ui::TLangForm& Form) {
        const std::string folder = Folder.Path() + "written";
        std::filesystem::create_directories(folder);
        ui::TLangEngineV40 engine;
        engine.SetFileDir(folder);
        engine.Save(Form.FormWidget(), 1);
        const platform::ini::IniFile written(folder + "/" + Form.FormClassName() + ".lng");
        std::vector<std::string> keys;
        for (const std::string& key : written.ReadSection("Language1")) {
            const bool hint = key.find("_HINT_") != std::string::npos;
            if (!hint || !written.ReadString("Language1", key, "").empty()) keys.push_back(key);
        }
        return keys;
    }

    std::unique_ptr<TfrmMain> main;
    std::unique_ptr<TfrmCommSettings> comm;
    std::unique_ptr<TfrmWriteSN> serial;
    std::unique_ptr<TfrmAdminPassword> password;
    std::unique_ptr<TfrmHelp> help;
};

TEST_F(LanguageKeyCoverageTest, EveryTextOfEveryFormHasItsKeyInBothShippedLanguages) {
    for (ui::TLangForm* form : Forms()) {
        ASSERT_NE(form, nullptr);
        const std::string& name = form->FormClassName();
        SCOPED_TRACE(name);
        // A form that owns nothing would pass every check below unseen.
        EXPECT_FALSE(form->Components().empty());
        const std::string shipped = uitest::SourceDataFolder() + "Language/" + name + ".lng";
        ASSERT_TRUE(std::filesystem::exists(shipped)) << shipped;
        const platform::ini::IniFile file(shipped);
        const std::vector<std::string> keys = KeysOf(*form);
        EXPECT_FALSE(keys.empty());
        for (const char* section : ShippedSections) {
            const std::vector<std::string> present = file.ReadSection(section);
            const std::set<std::string> have(present.begin(), present.end());
            for (const std::string& key : keys) {
                if (IsDataEntry(key)) continue;
                EXPECT_TRUE(have.contains(key)) << section << " lacks " << key;
            }
        }
    }
}

}  // namespace
