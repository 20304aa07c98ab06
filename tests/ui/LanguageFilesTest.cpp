// The shipped language files against the real forms: every key names a
// component of its form (a misspelt component name would silently leave a
// text untranslated), and every caption of the form has a text in Chinese
// and in English.

#include <gtest/gtest.h>

#include <QWidget>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <set>
#include <span>

#include "engine/uFileTransform.h"
#include "engine/uUpgradeFile.h"
#include "platform/file/WholeFile.h"
#include "platform/ini/IniFile.h"
#include "tests/ui/UiTestSupport.h"
#include "ui/LangComponents.h"
#include "ui/ProgramFiles.h"
#include "ui/frmAdminPassword.h"
#include "ui/frmCommSettings.h"
#include "ui/frmDeviceInfo.h"
#include "ui/frmDeviceUpdateEx.h"
#include "ui/frmFileTransform.h"
#include "ui/frmHelp.h"
#include "ui/frmMain.h"
#include "ui/frmWriteSN.h"

namespace {

using TFactory = std::function<std::unique_ptr<QWidget>()>;

// Maps each language file's stem to a factory for the form of that class; the static map is built
// once, on the first call.
const std::map<std::string, TFactory>& Forms() {
    static const std::map<std::string, TFactory> forms = {
        {"TfrmMain", [] { return std::make_unique<TfrmMain>(); }},
        {"TfrmAdminPassword", [] { return std::make_unique<TfrmAdminPassword>(); }},
        {"TfrmWriteSN", [] { return std::make_unique<TfrmWriteSN>(); }},
        {"TfrmHelp", [] { return std::make_unique<TfrmHelp>(); }},
        {"TfrmCommSettings", [] { return std::make_unique<TfrmCommSettings>(nullptr, QStringList{}); }},
        {"TfrmDeviceUpdateEx", [] { return std::make_unique<TfrmDeviceUpdateEx>(); }},
        {"TfrmFileTransform", [] { return std::make_unique<TfrmFileTransform>(); }},
        {"TfrmDeviceInfo", [] { return std::make_unique<TfrmDeviceInfo>(); }},
    };
    return forms;
}

// Every key the form can have: captions, hints and entries.
std::set<std::string> PossibleKeys(ui::TLangForm& Form) {
    // Keys are class name, underscore, component part: a hinted btnStart yields
    // TfrmX_HINT_btnStart; entry keys use EntryKeyNumber, not the position i.
    const std::string F = Form.FormClassName() + "_";
    std::set<std::string> keys{F + Form.FormName()};
    for (QObject* c : Form.Components()) {
        const std::string N = c->objectName().toStdString();
        if (ui::Caption(c)) keys.insert(F + N);
        if (ui::Hint(c)) keys.insert(F + "HINT_" + N);
        for (int i = 0; i < ui::EntryCount(c); ++i) keys.insert(F + N + "_Item" + std::to_string(ui::EntryKeyNumber(c, i)));
    }
    return keys;
}

// Captions an operator sees or a message shows: these need a text in both
// languages.
std::set<std::string> CaptionKeys(ui::TLangForm& Form) {
    const std::string F = Form.FormClassName() + "_";
    // Only the form's title and captions of components whose kind is not None are required; hints
    // and entries may be absent.
    std::set<std::string> keys{F + Form.FormName()};
    for (QObject* c : Form.Components()) {
        if (ui::LangKindOf(c) != ui::TLangKind::None && ui::Caption(c)) keys.insert(F + c->objectName().toStdString());
    }
    return keys;
}

class LanguageFilesTest : public uitest::TUiTest {};

TEST_F(LanguageFilesTest, EveryKeyNamesAComponentAndEveryCaptionHasBothLanguages) {
    const std::string folder = uitest::SourceDataFolder() + "Language/";
    int files = 0;
    // Every file in the folder must be a .lng named after a known form; each ASSERT stops the test
    // at the first that is not.
    for (const auto& entry : std::filesystem::directory_iterator(folder)) {
        const std::string name = entry.path().stem().string();
        SCOPED_TRACE(name);
        ASSERT_EQ(entry.path().extension(), ".lng");
        const auto factory = Forms().find(name);
        ASSERT_NE(factory, Forms().end()) << "no form of that class";
        std::unique_ptr<QWidget> widget = factory->second();
        // A widget that is no language form yields null and fails here.
        ui::TLangForm* form = ui::AsLangForm(widget.get());
        ASSERT_NE(form, nullptr);
        const std::set<std::string> possible = PossibleKeys(*form);
        const platform::ini::IniFile file(entry.path().string());
        for (const char* section : {"Language0", "Language1"}) {
            const std::vector<std::string> keys = file.ReadSection(section);
            const std::set<std::string> present(keys.begin(), keys.end());
            // A key the form cannot have would never be read; a missing caption key leaves that
            // caption untranslated.
            for (const std::string& key : keys) EXPECT_TRUE(possible.count(key)) << section << ": " << key;
            for (const std::string& key : CaptionKeys(*form)) EXPECT_TRUE(present.count(key)) << section << " lacks " << key;
        }
        ++files;
    }
    // At least four files, so an empty or wrong folder cannot pass.
    EXPECT_GE(files, 4);
}

// The engines' own sentences, in the files of the tabs that show them: the
// English text is the engines' wording, the Chinese text another one that
// keeps every place the wording fills.
TEST_F(LanguageFilesTest, EveryEngineSentenceIsTranslatedWhereATabShowsIt) {
    struct Case {
        const char* form;
        // The sentences that form's file must hold.
        std::span<const platform::text::MessageText* const> texts;
    };
    // A form appears once per message set it shows.
    const Case cases[] = {
        {"TfrmFileTransform", filetransform::Messages},
        {"TfrmFileTransform", platform::file::Messages},
        {"TfrmDeviceInfo", upgradefile::Messages},
        {"TfrmDeviceUpdateEx", platform::file::Messages},
        {"TfrmMain", ui::programfiles::Messages},
    };
    // Collects each % with the character after it, counting repeats: "%s of %s" gives two %s; a %
    // ending the text is not counted.
    const auto places = [](const std::string& text) {
        std::multiset<std::string> found;
        for (std::size_t at = text.find('%'); at != std::string::npos && at + 1 < text.size();
             at = text.find('%', at + 1)) {
            found.insert(text.substr(at, 2));
        }
        return found;
    };
    for (const Case& c : cases) {
        const platform::ini::IniFile file(uitest::SourceDataFolder() + "Language/" + c.form + ".lng");
        for (const platform::text::MessageText* text : c.texts) {
            // Form class, underscore, sentence name, as for component keys.
            const std::string key = std::string(c.form) + "_" + text->Name;
            SCOPED_TRACE(key);
            const std::string chinese = file.ReadString("Language0", key, "<none>");
            EXPECT_EQ(file.ReadString("Language1", key, "<none>"), text->Wording);
            EXPECT_NE(chinese, "<none>");
            // The Chinese text must be a real translation, not the English copied, and keep the
            // same placeholders in any order.
            EXPECT_NE(chinese, text->Wording);
            EXPECT_EQ(places(chinese), places(text->Wording)) << chinese;
        }
    }
}

}  // namespace
