// The language engine on a small form of its own: which texts a language
// file changes, and which it must leave alone.

#include <gtest/gtest.h>

#include <QAction>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QTabBar>
#include <QTabWidget>
#include <QVBoxLayout>
#include <QWidget>
#include <cstdio>

#include "platform/text/TextCodec.h"
#include "tests/ui/UiTestSupport.h"
#include "ui/Controls.h"
#include "ui/ProfileAccess.h"
#include "ui/uPowerLang.h"

namespace {

using ui::TLanguageStyle;

// A form whose keys start with TfrmInner; TTestForm holds one instance as an owned component and
// another it does not own.
class TInnerForm : public QWidget, public ui::TLangForm {
public:
    TInnerForm() : TLangForm(this, "TfrmInner") {
        // With the class name, the object name makes the title key TfrmInner_frmInner.
        setObjectName("frmInner");
        setWindowTitle("Inner");
        // Own gives the label its key name, TfrmInner_lbInner; the tests show only components
        // registered this way are translated.
        lbInner = Own(new QLabel("inner label", this), "lbInner");
    }
    QLabel* lbInner;
};

// A form with one component of each kind the forms use, and a docked form
// that it does not own.
class TTestForm : public QWidget, public ui::TLangForm {
public:
    TTestForm() : TLangForm(this, "TfrmTest") {
        setObjectName("frmTest");
        setWindowTitle("Test");
        auto* layout = new QVBoxLayout(this);
        Label1 = Own(new QLabel("label", this), "Label1");
        btnStart = Own(new QPushButton("Start", this), "btnStart");
        // The tooltip is the hint, keyed TfrmTest_HINT_btnStart; an empty value in the file
        // empties it.
        btnStart->setToolTip("start hint");
        pnlTop = Own(new ui::TCaptionPanel(this), "pnlTop");
        pnlTop->SetCaption("panel");
        rgLog = Own(new ui::TRadioGroup(this), "rgLog");
        rgLog->setTitle("Log");
        // Entries are keyed by position, _Item0 and _Item1; selecting entry 1 shows whether
        // translation keeps the selection.
        rgLog->SetItems({"Basic", "Detail"});
        rgLog->SetItemIndex(1);
        cbStyle = Own(new QComboBox(this), "cbStyle");
        cbStyle->addItems({"MCU", "FPGA", "Video"});
        cbStyle->setCurrentIndex(2);
        // Only tab 0 gets a key in the first test; the keyless tab is emptied.
        tabs = Own(new QTabBar(this), "tabs");
        tabs->addTab("one");
        tabs->addTab("two");
        // The typed text is data: the first test gives it a key and expects it unchanged.
        edit = Own(new QLineEdit("typed", this), "edit");
        // The tab widget is not registered; tsPage is, and its caption is its tab text in pages.
        pages = new QTabWidget(this);
        tsPage = Own(new QWidget(), "tsPage");
        pages->addTab(tsPage, "page");
        acItem = Own(new QAction("item", this), "acItem");
        // Owned under frmInner, then made a Qt child; its TfrmInner keys are read from this form's
        // file.
        inner = Own(new TInnerForm(), "frmInner");
        inner->setParent(this);
        // Docked: a Qt child, but not owned by this form.
        docked = new TInnerForm();
        // Placed under tsPage without Own: the first test's keys for it, under either class name,
        // must stay unused.
        docked->setObjectName("frmDocked");
        docked->setParent(tsPage);
        for (QWidget* w : std::initializer_list<QWidget*>{Label1, btnStart, pnlTop, rgLog, cbStyle, tabs, edit, pages})
            layout->addWidget(w);
    }
    // docked goes first, while tsPage still holds it; a deleted QObject leaves its parent's child
    // list, so the widget tree does not free it again.
    ~TTestForm() override { delete docked; }

    QLabel* Label1;
    QPushButton* btnStart;
    ui::TCaptionPanel* pnlTop;
    ui::TRadioGroup* rgLog;
    QComboBox* cbStyle;
    QTabBar* tabs;
    QLineEdit* edit;
    QTabWidget* pages;
    QWidget* tsPage;
    QAction* acItem;
    TInnerForm* inner;
    TInnerForm* docked;
};

// Members are built in declaration order: folder, then the engine pointed at it, then a fresh
// untranslated form for each test.
class LanguageEngineTest : public ::testing::Test {
protected:
    LanguageEngineTest() {
        lang.SetFileDir(folder.Path() + "Language");
        // The placeholder creates the Language folder, so the no-file case finds the folder but
        // not the file.
        folder.Write("Language/.keep", "");
    }
    void WriteLanguage(const std::string& Form, const std::string& Text) {
        folder.Write("Language/" + Form + ".lng", Text);
    }

    uitest::TProgramFolder folder;
    ui::TPowerLang lang;
    TTestForm form;
};

TEST_F(LanguageEngineTest, AFileChangesExactlyTheNamedTextsAndNotThoseOfADockedForm) {
    // English reads Language1: the quoted Label1 value loses its outer spaces and quotes, and
    // Language0 is never read.
    WriteLanguage("TfrmTest",
                  "[Language1]\n"
                  "TfrmTest_frmTest=Test form\n"
                  "TfrmTest_Label1=  \"Label one\"  \n"
                  "TfrmTest_btnStart=Go\n"
                  "TfrmTest_HINT_btnStart=\n"   // present and empty: empties
                  "TfrmTest_pnlTop=Top panel\n"
                  "TfrmTest_rgLog=Level\n"
                  "TfrmTest_rgLog_Item1=Everything\n"
                  "TfrmTest_cbStyle_Item2=Picture\n"
                  "TfrmTest_tabs_Item0=first\n"  // tab 1 has no key: it becomes empty
                  "TfrmTest_edit=never\n"
                  "TfrmTest_tsPage=The page\n"
                  "TfrmTest_acItem=An item\n"
                  "TfrmInner_frmInner=Nested\n"
                  "TfrmInner_lbInner=nested label\n"
                  "TfrmInner_frmDocked=Docked\n"
                  "TfrmTest_frmDocked=Docked\n"
                  "[Language0]\n"
                  "TfrmTest_Label1=other language\n");
    // The inner form's own file is not consulted: its label keeps the outer file's text.
    WriteLanguage("TfrmInner", "[Language1]\nTfrmInner_lbInner=from its own file\n");
    lang.Translate(&form, TLanguageStyle::English);

    EXPECT_EQ(form.windowTitle(), "Test form");
    EXPECT_EQ(form.Label1->text(), "Label one");
    EXPECT_EQ(form.btnStart->text(), "Go");
    EXPECT_EQ(form.btnStart->toolTip(), "");
    EXPECT_EQ(form.pnlTop->Caption(), "Top panel");
    EXPECT_EQ(form.rgLog->title(), "Level");
    // Entry 0 has no key and keeps its text, unlike the keyless tab.
    EXPECT_EQ(form.rgLog->Item(0), "Basic");
    EXPECT_EQ(form.rgLog->Item(1), "Everything");
    EXPECT_EQ(form.rgLog->ItemIndex(), 1);
    EXPECT_EQ(form.cbStyle->itemText(2), "Picture");
    EXPECT_EQ(form.cbStyle->currentIndex(), 2);
    EXPECT_EQ(form.tabs->tabText(0), "first");
    EXPECT_EQ(form.tabs->tabText(1), "");
    EXPECT_EQ(form.edit->text(), "typed");
    EXPECT_EQ(form.pages->tabText(0), "The page");
    EXPECT_EQ(form.acItem->text(), "An item");
    // The owned form is walked with its own class name, in the outer file.
    EXPECT_EQ(form.inner->windowTitle(), "Nested");
    EXPECT_EQ(form.inner->lbInner->text(), "nested label");
    // The docked form is a Qt child but no owned component.
    EXPECT_EQ(form.docked->windowTitle(), "Inner");
    EXPECT_EQ(form.docked->lbInner->text(), "inner label");
    EXPECT_EQ(lang.Language(), 1);
}

TEST_F(LanguageEngineTest, MissingFolderFileOrSectionChangesNothingButRecordsTheLanguage) {
    struct Case {
        const char* name;
        std::string folder;
        const char* file;  // nullptr: none
        int language;
        const char* tab;   // what the tab control's first tab shows afterwards
    } cases[] = {
        {"no folder", "/nonexistent/Language", "[Language1]\nTfrmTest_Label1=x\n", 1, "one"},
        {"no file", "", nullptr, 1, ""},  // a tab control's missing key empties its tab
        {"no section", "", "[Language1]\nTfrmTest_Label1=x\n", 7, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Reset, since a previous case may have emptied the tab; the no-folder case expects it
        // kept.
        form.tabs->setTabText(0, "one");
        lang.SetFileDir(c.folder.empty() ? folder.Path() + "Language" : c.folder);
        // A null file removes the one an earlier case wrote, so the engine finds the folder but no
        // file.
        if (c.file != nullptr) WriteLanguage("TfrmTest", c.file);
        else std::remove((folder.Path() + "Language/TfrmTest.lng").c_str());
        lang.Translate(&form, c.language);
        // Label1 keeps its designed text in every case; the tab is left alone without a folder and
        // emptied without file or section (language 7 has none).
        EXPECT_EQ(form.Label1->text(), "label");
        EXPECT_EQ(form.tabs->tabText(0), c.tab);
        EXPECT_EQ(lang.Language(), c.language);
    }
}

TEST_F(LanguageEngineTest, TranslatingTheTranslatorItselfChangesNothing) {
    lang.Translate(&form, 0);
    // Translating the engine itself must not record 3 over the language just set.
    lang.Translate(&lang, 3);
    EXPECT_EQ(lang.Language(), 0);
}

TEST_F(LanguageEngineTest, ASingleComponentUsesItsOwnersFileAndChangesOnlyItself) {
    WriteLanguage("TfrmTest", "[Language1]\nTfrmTest_Label1=L\nTfrmTest_btnStart=B\nTfrmTest_frmTest=F\n");
    // Only Label1 changes, keyed by its owner's class name; the owner's other texts and title
    // stay.
    lang.Translate(form.Label1, 1);
    EXPECT_EQ(form.Label1->text(), "L");
    EXPECT_EQ(form.btnStart->text(), "Start");
    EXPECT_EQ(form.windowTitle(), "Test");
    QLabel loose("loose");
    // Same object name as the form's label; with no owner the engine leaves it alone.
    loose.setObjectName("Label1");
    lang.Translate(&loose, 1);  // neither a form nor owned
    EXPECT_EQ(loose.text(), "loose");
}

TEST_F(LanguageEngineTest, ASecondLanguageStartsFromTheTextsTheFirstLeft) {
    WriteLanguage("TfrmTest",
                  "[Language0]\nTfrmTest_Label1=零\nTfrmTest_btnStart=开始\n[Language1]\nTfrmTest_Label1=one\n");
    lang.Translate(&form, 0);
    // Language1 has no key for btnStart, so it keeps the Language0 text the first call left, not
    // Start.
    lang.Translate(&form, 1);
    EXPECT_EQ(form.Label1->text(), "one");
    EXPECT_EQ(form.btnStart->text(), "开始");
}

TEST_F(LanguageEngineTest, ACaptionHoldingFormatOrMarkupIsShownAsText) {
    // Markup and format specifiers must reach the label unchanged.
    WriteLanguage("TfrmTest", "[Language1]\nTfrmTest_Label1=<b>%s %n</b>\n");
    lang.Translate(&form, 1);
    EXPECT_EQ(form.Label1->text(), "<b>%s %n</b>");
    // The label is switched to plain text, so the markup is shown rather than rendered.
    EXPECT_EQ(form.Label1->textFormat(), Qt::PlainText);
}

TEST_F(LanguageEngineTest, AFileWrittenInGbkIsRead) {
    const auto gbk = platform::text::FromUtf8("[Language0]\nTfrmTest_Label1=升级\n", "GBK");
    ASSERT_TRUE(gbk);
    WriteLanguage("TfrmTest", *gbk);
    lang.Translate(&form, 0);
    EXPECT_EQ(form.Label1->text(), "升级");
}

TEST_F(LanguageEngineTest, AFileEditedBetweenTwoTranslationsTakesEffect) {
    WriteLanguage("TfrmTest", "[Language1]\nTfrmTest_Label1=first\n");
    lang.Translate(&form, 1);
    WriteLanguage("TfrmTest", "[Language1]\nTfrmTest_Label1=second\n");
    // With no language given, the previously recorded 1 is used, and the edited file is read
    // afresh.
    lang.Translate(&form);
    EXPECT_EQ(form.Label1->text(), "second");
}

TEST_F(LanguageEngineTest, ListViewItemsAreKeyedByImageIndex) {
    auto* view = form.Own(new QListWidget(&form), "lvFiles");
    // ListView kind keys entries by image index, not row: rows 0 and 1 share index 5 and both get
    // five.
    ui::SetLangKind(view, ui::TLangKind::ListView);
    view->addItems({"a", "b", "c"});
    ui::SetImageIndex(view, 0, 5);
    ui::SetImageIndex(view, 1, 5);
    ui::SetImageIndex(view, 2, 0);
    WriteLanguage("TfrmTest", "[Language1]\nTfrmTest_lvFiles_Item5=five\nTfrmTest_lvFiles_Item0=zero\n");
    lang.Translate(&form, 1);
    EXPECT_EQ(view->item(0)->text(), "five");
    EXPECT_EQ(view->item(1)->text(), "five");
    EXPECT_EQ(view->item(2)->text(), "zero");
}

TEST_F(LanguageEngineTest, SwitchingLanguageInDesignStateSavesThePreviousSectionFirst) {
    auto* owned = form.Own(&lang, "PowerLang1");
    (void)owned;
    WriteLanguage("TfrmTest", "[Language0]\nTfrmTest_Label1=零\n");
    lang.Translate(&form, 1);
    form.Label1->setText("edited in English");
    lang.SetDesignState(true);
    // In design state the switch first saves current texts into section Language1, the language in
    // use, then loads section 0.
    lang.SetLanguage(0);
    EXPECT_EQ(form.Label1->text(), "零");
    platform::ini::IniFile file(folder.Path() + "Language/TfrmTest.lng");
    EXPECT_EQ(file.ReadString("Language1", "TfrmTest_Label1", ""), "edited in English");
    // Default - tells an absent hint from an empty one: the hint is saved with its text.
    EXPECT_EQ(file.ReadString("Language1", "TfrmTest_HINT_btnStart", "-"), "start hint");
    EXPECT_EQ(file.ReadString("Language1", "TfrmTest_rgLog_Item1", ""), "Detail");
    EXPECT_EQ(file.ReadString("Language1", "TfrmTest_edit", "absent"), "absent");
    EXPECT_EQ(lang.Language(), 0);
}

TEST_F(LanguageEngineTest, SaveThatCannotWriteRaisesTheProfileError) {
    lang.SetFileDir(folder.Path() + "Language");
    // A folder at the file's path, made by writing a file inside it, keeps Save from writing
    // TfrmTest.lng.
    folder.Write("Language/TfrmTest.lng/blocker", "");  // a folder where the file should be
    EXPECT_THROW(lang.Save(&form, 1), ui::EProfileError);
}

}  // namespace
