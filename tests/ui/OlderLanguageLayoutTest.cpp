// The older language-file layouts V10, V20 and V30 beside V40: where each
// reads and writes, which keys it uses, and what each does differently with
// radio groups, tab texts, skinned panels, list views, list boxes, tree
// views, nested forms and list selections.

#include <gtest/gtest.h>

#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QListWidget>
#include <QTabBar>
#include <QTreeWidget>
#include <filesystem>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "platform/ini/IniFile.h"
#include "tests/ui/UiTestSupport.h"
#include "ui/Controls.h"
#include "ui/uPowerLang.h"
#include "ui/uPowerLangOld.h"

namespace {

using ui::TLanguageVersion;

// A form nested inside TFormA. V10 keys its texts with this form's own class name
// ("TfrmInner_lbInner"), while V20 and V30 use the outer form's keys ("TfrmA_lbInner", or lbInner
// under [TfrmA]).
class TInnerForm : public QWidget, public ui::TLangForm {
public:
    TInnerForm() : TLangForm(this, "TfrmInner") {
        setObjectName("frmInner");
        setWindowTitle("Inner");
        lbInner = Own(new QLabel("inner", this), "lbInner");
    }
    QLabel* lbInner;
};

// One component of every kind in which the layouts differ.
class TFormA : public QWidget, public ui::TLangForm {
public:
    // Each component is registered under the name that follows the form's class in the keys. For
    // example, Label1 is read from TfrmA_Label1 in V10 and V20, and from Label1 under [TfrmA] in
    // V30.
    TFormA() : TLangForm(this, "TfrmA") {
        setObjectName("frmA");
        setWindowTitle("A");
        Label1 = Own(new QLabel("label", this), "Label1");
        Panel1 = Own(new ui::TCaptionPanel(this), "Panel1");
        Panel1->SetCaption("panel");
        Panel1->setToolTip("panel hint");
        sp = Own(new QGroupBox("skin panel", this), "sp");
        ui::SetLangKind(sp, ui::TLangKind::SkinPanel);
        sp->setToolTip("skin hint");
        rg = Own(new ui::TRadioGroup(this), "rg");
        rg->setTitle("group");
        rg->SetItems({"r0", "r1"});
        // Item 1 is selected, so a load that rewrites the items shows up: V20 moves the selection
        // to 0, while V10 and V30 keep it at 1.
        rg->SetItemIndex(1);
        cb = Own(new QComboBox(this), "cb");
        cb->addItems({"c0", "c1", "c2"});
        // Index 2 is selected for the same reason: after a V20 load "cb selected" is 0, and under
        // the other layouts it stays 2.
        cb->setCurrentIndex(2);
        tab = Own(new QTabBar(this), "tab");
        tab->addTab("t0");
        // There are two tabs, so that V10 setting a tab the file lacks to "" (tab1) shows beside
        // the tab it does read.
        tab->addTab("t1");
        lv = Own(new QListWidget(this), "lv");
        ui::SetLangKind(lv, ui::TLangKind::ListView);
        lv->addItems({"v0", "v1"});
        // Image indices 7 and 3 separate the layouts. V10's TfrmA_lv_Item7 fills row 0 and V30's
        // lv_Item3 fills row 1, whereas V20 keys by row, so TfrmA_lv_Item1 fills row 1.
        ui::SetImageIndex(lv, 0, 7);
        ui::SetImageIndex(lv, 1, 3);
        lb = Own(new QListWidget(this), "lb");
        ui::SetLangKind(lb, ui::TLangKind::ListBox);
        lb->addItems({"b0"});
        tv = Own(new QTreeWidget(this), "tv");
        tv->addTopLevelItem(new QTreeWidgetItem(QStringList{"n0"}));
        // The inner form is registered and then reparented into TFormA, so a load of TFormA
        // reaches it as a nested form.
        inner = Own(new TInnerForm(), "frmInner");
        inner->setParent(this);
    }
    QLabel* Label1;
    ui::TCaptionPanel* Panel1;
    QGroupBox* sp;
    ui::TRadioGroup* rg;
    QComboBox* cb;
    QTabBar* tab;
    QListWidget* lv;
    QListWidget* lb;
    QTreeWidget* tv;
    TInnerForm* inner;
};

// A second form with a component of the same name as TFormA's.
class TFormB : public QWidget, public ui::TLangForm {
public:
    // Label1 has the same name as TFormA's. Loading TFormA must leave it unchanged even when
    // TfrmB_Label1 or a [TfrmB] section sits in the same file.
    TFormB() : TLangForm(this, "TfrmB") {
        setObjectName("frmB");
        Label1 = Own(new QLabel("label", this), "Label1");
    }
    QLabel* Label1;
};

// Every text of the two forms, by a short name.
std::map<std::string, QString> Texts(TFormA& a, TFormB& b) {
    // Selections are stored as numbers, so one map comparison covers texts and selected indices
    // alike.
    return {
        {"frmA", a.windowTitle()},
        {"Label1", a.Label1->text()},
        {"Panel1", a.Panel1->Caption()},
        {"Panel1 hint", a.Panel1->toolTip()},
        {"sp", a.sp->title()},
        {"sp hint", a.sp->toolTip()},
        {"rg", a.rg->title()},
        {"rg0", a.rg->Item(0)},
        {"rg selected", QString::number(a.rg->ItemIndex())},
        {"cb0", a.cb->itemText(0)},
        {"cb selected", QString::number(a.cb->currentIndex())},
        {"tab0", a.tab->tabText(0)},
        {"tab1", a.tab->tabText(1)},
        {"lv0", a.lv->item(0)->text()},
        {"lv1", a.lv->item(1)->text()},
        {"lb0", a.lb->item(0)->text()},
        {"tv0", a.tv->topLevelItem(0)->text(0)},
        {"frmInner", a.inner->windowTitle()},
        {"lbInner", a.inner->lbInner->text()},
        {"B Label1", b.Label1->text()},
    };
}

// One row of the load table. fileTitle is the file written under Language/, and language is the
// number passed to Load. The language picks the V10/V20 section "Language<n>" and the V30 file (1
// reads English.ini, 7 reads Language.ini).
struct LoadCase {
    const char* name;
    TLanguageVersion version;
    int language;
    const char* fileTitle;
    const char* fileText;
    // The texts that change, with their new values; every other stays.
    std::map<std::string, QString> changed;
};

class OlderLanguageLayoutTest : public ::testing::Test {
protected:
    // The path has no trailing separator, so callers that open a file inside it add "/"
    // themselves.
    std::string Dir() const { return Folder.Path() + "Language"; }
    void WriteLanguageFile(const std::string& title, const std::string& text) const {
        Folder.Write("Language/" + title, text);
    }
    // A fresh engine for each call, so no state carries over from an earlier load or save.
    std::unique_ptr<ui::TLangEngine> Engine(TLanguageVersion version) const {
        auto engine = ui::CreateLangEngine(version);
        engine->SetFileDir(Dir());
        return engine;
    }

    uitest::TProgramFolder Folder;
};

// Each row starts from an empty Language folder, so no file from an earlier row is read. Its
// expected map is the snapshot taken before Load with the row's changes laid over it. Any text
// outside `changed` that moves therefore fails the row. The last row shows that V10 empties both
// tab texts even when its language section is not in the file.
TEST_F(OlderLanguageLayoutTest, EachLayoutReadsItsOwnFilesSectionsAndKeys) {
    const LoadCase cases[] = {
        {"V10: one file, keys led by the class name",
         TLanguageVersion::V10, 1, "Language.ini",
         "[Language1]\nTfrmA_frmA=Form A\nTfrmA_Label1=L\nTfrmA_HINT_Panel1=PH\nTfrmA_sp=S\nTfrmA_HINT_sp=SH\n"
         "TfrmA_rg=ignored\nTfrmA_rg_Item0=R0\nTfrmA_cb_Item0=C0\nTfrmA_tab_Item0=T0\nTfrmA_lv_Item7=V7\n"
         "TfrmA_lb_Item0=ignored\nTfrmA_tv_Item0=ignored\nTfrmInner_frmInner=In\nTfrmInner_lbInner=IN\n"
         "TfrmA_frmInner=ignored\nTfrmB_Label1=LB\n",
         // A tab text the file lacks becomes empty; a nested form keys with
         // its own class name.
         {{"frmA", "Form A"}, {"Label1", "L"}, {"Panel1 hint", "PH"}, {"sp", "S"}, {"sp hint", "SH"},
          {"rg0", "R0"}, {"cb0", "C0"}, {"tab0", "T0"}, {"tab1", ""}, {"lv0", "V7"}, {"frmInner", "In"},
          {"lbInner", "IN"}}},
        {"V20: a nested form keys with the outer class name, list views by position",
         TLanguageVersion::V20, 0, "Language.ini",
         "[Language0]\nTfrmA_Label1=L\nTfrmA_rg_Item0=R0\nTfrmA_cb_Item1=C1\nTfrmA_tab_Item0=T0\n"
         "TfrmA_lv_Item1=V1\nTfrmA_lv_Item7=ignored\nTfrmA_lb_Item0=ignored\nTfrmA_frmInner=In\n"
         "TfrmA_lbInner=IN\nTfrmInner_lbInner=ignored\n",
         // Rewritten lists select their first entry in place of a later one.
         {{"Label1", "L"}, {"rg0", "R0"}, {"rg selected", "0"}, {"cb selected", "0"}, {"tab0", "T0"},
          {"lv1", "V1"}, {"frmInner", "In"}, {"lbInner", "IN"}}},
        {"V30: a file per language, a section per form, bare names",
         TLanguageVersion::V30, 1, "English.ini",
         "[TfrmA]\nfrmA=Form A\nLabel1=L\nPanel1_HINT=PH\nrg=ignored\nrg_Item0=R0\ntab_Item1=T1\nlv_Item3=V3\n"
         "frmInner=In\nlbInner=IN\n[TfrmB]\nLabel1=LB\n[TfrmInner]\nlbInner=ignored\n",
         {{"frmA", "Form A"}, {"Label1", "L"}, {"Panel1 hint", "PH"}, {"rg0", "R0"}, {"tab1", "T1"}, {"lv1", "V3"},
          {"frmInner", "In"}, {"lbInner", "IN"}}},
        {"V30: a language outside 0 to 5 reads Language.ini",
         TLanguageVersion::V30, 7, "Language.ini", "[TfrmA]\nLabel1=L7\n", {{"Label1", "L7"}}},
        {"V30: another language's file is not read",
         TLanguageVersion::V30, 0, "English.ini", "[TfrmA]\nLabel1=L\n", {}},
        {"V10: another language's section is not read",
         TLanguageVersion::V10, 0, "Language.ini", "[Language1]\nTfrmA_Label1=L\n", {{"tab0", ""}, {"tab1", ""}}},
    };
    // The Language folder is deleted here, and WriteLanguageFile recreates it with only this row's
    // file.
    for (const LoadCase& c : cases) {
        SCOPED_TRACE(c.name);
        std::filesystem::remove_all(Dir());
        WriteLanguageFile(c.fileTitle, c.fileText);
        TFormA a;
        TFormB b;
        std::map<std::string, QString> expected = Texts(a, b);
        for (const auto& [key, value] : c.changed) expected[key] = value;
        const auto engine = Engine(c.version);
        engine->Load(&a, c.language);
        // Only the V30 row with language 1 writes a [TfrmB] section, so only there is B loaded and
        // its Label1 expected to become "LB". In the V10 row, B is never loaded and TfrmB_Label1
        // stays unread.
        if (c.version == TLanguageVersion::V30 && c.language == 1) {
            engine->Load(&b, c.language);
            expected["B Label1"] = "LB";
        }
        EXPECT_EQ(Texts(a, b), expected);
    }
}

// Both files are written so one body serves all three layouts. Loading the label alone takes its
// text from TfrmA's keys, and the combo box's TfrmA_cb_Item0 / cb_Item0 is left unread ("c0").
TEST_F(OlderLanguageLayoutTest, AComponentThatIsNotAFormUsesItsOwnerFormsKeysAndChangesOnlyItself) {
    WriteLanguageFile("Language.ini", "[Language1]\nTfrmA_Label1=L\nTfrmA_cb_Item0=C0\n");
    WriteLanguageFile("English.ini", "[TfrmA]\nLabel1=L\ncb_Item0=C0\n");
    for (TLanguageVersion version : {TLanguageVersion::V10, TLanguageVersion::V20, TLanguageVersion::V30}) {
        SCOPED_TRACE(static_cast<int>(version));
        TFormA a;
        Engine(version)->Load(a.Label1, 1);
        EXPECT_EQ(a.Label1->text(), "L");
        EXPECT_EQ(a.cb->itemText(0), "c0");
    }
}

// No language file is written, so Load finds no folder, and every text stays as it was. This
// includes V10's tab texts, which a file lacking the section would empty.
TEST_F(OlderLanguageLayoutTest, AMissingFolderChangesNothing) {
    for (TLanguageVersion version : {TLanguageVersion::V10, TLanguageVersion::V20, TLanguageVersion::V30}) {
        TFormA a;
        TFormB b;
        const auto before = Texts(a, b);
        Engine(version)->Load(&a, 1);
        EXPECT_EQ(Texts(a, b), before);
    }
}

// `written` and `notWritten` are checked against the key list of `section` in fileTitle after
// Save(&a, 1).
struct SaveCase {
    const char* name;
    TLanguageVersion version;
    const char* fileTitle;
    const char* section;
    std::vector<std::string> written;     // keys that must be in the section
    std::vector<std::string> notWritten;  // keys that must not
};

// The Save table mirrors the Load table. V10 writes the hint of Panel1 but not of sp, while V20
// writes TfrmA_HINT_sp. List views are keyed by image index in V10 (Item7) and V30 (Item3), but by
// row in V20 (Item1). Radio groups, list boxes and tree views stay out where the loads ignore
// them.
TEST_F(OlderLanguageLayoutTest, SaveWritesWhatEachLayoutReads) {
    const SaveCase cases[] = {
        {"V10", TLanguageVersion::V10, "Language.ini", "Language1",
         {"TfrmA_frmA", "TfrmA_Label1", "TfrmA_Panel1", "TfrmA_HINT_Panel1", "TfrmA_sp", "TfrmA_rg_Item1",
          "TfrmA_cb_Item2", "TfrmA_tab_Item1", "TfrmA_lv_Item7", "TfrmInner_frmInner", "TfrmInner_lbInner"},
         {"TfrmA_HINT_sp", "TfrmA_rg", "TfrmA_lb_Item0", "TfrmA_tv_Item0", "TfrmA_frmInner", "TfrmA_lbInner"}},
        {"V20", TLanguageVersion::V20, "Language.ini", "Language1",
         {"TfrmA_frmA", "TfrmA_sp", "TfrmA_HINT_sp", "TfrmA_lv_Item1", "TfrmA_lb_Item0", "TfrmA_frmInner",
          "TfrmA_lbInner"},
         {"TfrmA_rg", "TfrmA_lv_Item7", "TfrmA_tv_Item0", "TfrmInner_lbInner"}},
        {"V30", TLanguageVersion::V30, "English.ini", "TfrmA",
         {"frmA", "Label1", "Panel1", "Panel1_HINT", "sp", "rg_Item0", "cb_Item0", "lv_Item3", "frmInner",
          "lbInner"},
         {"sp_HINT", "rg", "lb_Item0", "tv_Item0", "TfrmA_Label1"}},
    };
    for (const SaveCase& c : cases) {
        SCOPED_TRACE(c.name);
        std::filesystem::remove_all(Dir());
        // The folder is made before saving, so the test does not depend on whether Save creates
        // it.
        std::filesystem::create_directories(Dir());
        TFormA a;
        Engine(c.version)->Save(&a, 1);
        const platform::ini::IniFile file(Dir() + "/" + c.fileTitle);
        const std::vector<std::string> keys = file.ReadSection(c.section);
        for (const std::string& key : c.written)
            EXPECT_NE(std::find(keys.begin(), keys.end(), key), keys.end()) << key;
        for (const std::string& key : c.notWritten)
            EXPECT_EQ(std::find(keys.begin(), keys.end(), key), keys.end()) << key;
        // Saving puts the texts in the file as they stand.
        EXPECT_EQ(file.ReadString(c.section, c.version == TLanguageVersion::V30 ? "Label1" : "TfrmA_Label1", "?"),
                  "label");
    }
}

// Outside Load or Save, V20 has no file open. ReadText returns the given default even though the
// key exists, and WriteText never reaches the disk ("none"). After a Load, IniFile is empty again.
TEST_F(OlderLanguageLayoutTest, V20ReadsAndWritesOnlyWhileALoadOrSaveHoldsItsFile) {
    std::filesystem::create_directories(Dir());
    WriteLanguageFile("Language.ini", "[Language1]\nTfrmA_Label1=L\n");
    ui::TLangEngineV20 engine;
    engine.SetFileDir(Dir());
    EXPECT_EQ(engine.ReadText("TfrmA", "Label1", "default", 1), "default");
    engine.WriteText("TfrmA", "Label2", "written", 1);
    EXPECT_EQ(platform::ini::IniFile(Dir() + "/Language.ini").ReadString("Language1", "TfrmA_Label2", "none"),
              "none");
    TFormA a;
    engine.Load(&a, 1);
    EXPECT_EQ(a.Label1->text(), "L");
    EXPECT_FALSE(engine.IniFile.has_value());
}

// A V10 load sets Label1, then a V30 load reads English.ini, which holds only frmA. Label1
// therefore keeps the V10 text and only the title changes: switching versions redirects the next
// read without undoing earlier ones.
TEST_F(OlderLanguageLayoutTest, SwitchingTheVersionChangesOnlyWhereTheNextLoadReads) {
    WriteLanguageFile("Language.ini", "[Language1]\nTfrmA_Label1=from V10\n");
    WriteLanguageFile("English.ini", "[TfrmA]\nfrmA=from V30\n");
    ui::TPowerLang lang;
    lang.SetFileDir(Dir());
    TFormA a;
    lang.SetVersion(TLanguageVersion::V10);
    lang.Translate(&a, 1);
    lang.SetVersion(TLanguageVersion::V30);
    lang.Translate(&a, 1);
    EXPECT_EQ(a.Label1->text(), "from V10");
    EXPECT_EQ(a.windowTitle(), "from V30");
    EXPECT_EQ(lang.Version(), TLanguageVersion::V30);
}

}  // namespace
