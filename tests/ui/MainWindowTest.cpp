// The main window: its start state, the language items and switch, and the
// administrator lock with both stored password forms.

#include <gtest/gtest.h>

#include <QAction>
#include <QCoreApplication>
#include <QLabel>
#include <QApplication>
#include <QFileInfo>
#include <QLibraryInfo>
#include <QLineEdit>
#include <QEventLoop>
#include <QMessageBox>
#include <QMenu>
#include <QPushButton>
#include <QTabWidget>
#include <QTableWidget>
#include <QProcess>
#include <QTabBar>
#include <QTest>
#include <QWheelEvent>
#include <functional>
#include <QTimer>
#include <filesystem>

#include "tests/ui/UiTestSupport.h"
#include "link/uCommApplication.h"
#include "ui/OperationGuard.h"
#include "ui/PasswordCheck.h"
#include "ui/ProgramFiles.h"
#include "ui/Prompts.h"
#include "ui/SlotErrorBarrier.h"
#include "ui/WindowSize.h"
#include "ui/frmAdminPassword.h"
#include "ui/frmDeviceInfo.h"
#include "ui/frmDeviceUpdateEx.h"
#include "ui/frmFileTransform.h"
#include "ui/frmMain.h"
#include "engine/uFileTransform.h"
#include "ui/uConfig.h"

namespace {

// Few rounds keep the test quick; the stored form names its own count.
constexpr std::int32_t TestIterations = 1000;

TEST(AdminPasswordTest, StoredFormsOpenOnlyForTheirPassword) {
    const std::string hashed = ui::HashAdminPassword("Ab1", TestIterations);
    struct Case {
        std::string stored;
        const char* entry;
        bool opens;
    } cases[] = {
        {"065098049", "Ab1", true},    // character codes of "Ab1"
        {"065098049", "ab1", false},   // case matters
        {"065098049", "Ab", false},
        {"065098049", "Ab1 ", false},
        {"065098049", "", false},
        {"-1", "-1", false},           // the default never opens
        {"", "", false},
        {"", "x", false},
        {"12", "\x0c", false},
        // Made where a character was a byte of GBK: "密码1" is C3 DC C2 EB 31.
        {"195220194235049", "密码1", true},
        {"195220194235049", "密码2", false},
        {"2349430721049", "密码1", false},  // code points are not what was stored
        {hashed, "Ab1", true},
        {hashed, "ab1", false},
        {hashed, "", false},
        {"pbkdf2-sha256$1000$AAAA$AAAA", "Ab1", false},      // hash of the wrong length
        {"pbkdf2-sha256$0$" + hashed.substr(hashed.find('$', 15) + 1), "Ab1", false},
        {"pbkdf2-sha256$99999999999$AAAA$AAAA", "Ab1", false},  // more work than allowed
        {"pbkdf2-sha256$1000$!!$!!", "Ab1", false},
        {"pbkdf2-sha256$", "Ab1", false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(ui::CheckAdminPassword(c.entry, c.stored), c.opens) << c.stored << " / " << c.entry;
    EXPECT_NE(ui::HashAdminPassword("Ab1", TestIterations), hashed);  // fresh salt each time
    // The code page is the one the settings file was made in.
    EXPECT_TRUE(ui::CheckAdminPassword("密码1", "195220194235049", "GB18030"));
    EXPECT_FALSE(ui::CheckAdminPassword("密码1", "195220194235049", "BIG5"));
}

class MainWindowTest : public uitest::TUiTest {
protected:
    void Start(const std::string& Settings) {
        Folder.Write("Config.ini", std::string(LoopbackSettings) + Settings);
        if (!languagesCopied) Folder.CopyShippedLanguages();
        languagesCopied = true;
        window.reset();  // the forms' variables belong to one window at a time
        window = std::make_unique<TfrmMain>();
        window->show();
    }
    // Opens the Admin item; the dialog is answered with Entry and Result.
    void Admin(const QString& Entry, int Result = QDialog::Accepted) {
        Prompts.Dialogs.push_back([Entry, Result, this](QDialog& d) {
            auto& password = dynamic_cast<TfrmAdminPassword&>(d);
            EXPECT_EQ(password.ePassword->echoMode(), QLineEdit::Password);
            password.ePassword->setText("Ab1");
            EXPECT_EQ(password.ePassword->displayText(), "***");
            EXPECT_EQ(password.windowTitle(), shownTitle);
            password.ePassword->setText(Entry);
            return Result;
        });
        window->mmAdmin->trigger();
    }
    bool TabShown(QWidget* Page) const {
        return window->suiPageControl1->isTabVisible(window->suiPageControl1->indexOf(Page));
    }
    void ExpectLocked() {
        EXPECT_FALSE(TabShown(window->tsPack));
        EXPECT_FALSE(TabShown(window->tsDeviceInfo));
        EXPECT_TRUE(TabShown(window->tsUpgrade));
        EXPECT_EQ(window->suiPageControl1->currentWidget(), window->tsUpgrade);
        EXPECT_FALSE(window->nnWriteSN->isVisible());
        EXPECT_FALSE(window->Unlocked());
    }

    bool languagesCopied = false;
    std::unique_ptr<TfrmMain> window;
    QString shownTitle = "管理员密码";
};

TEST_F(MainWindowTest, StartsLockedInChineseAtItsDesignedSize) {
    Start("[Global]\nChinese=1\nEnglish=1\n");
    ExpectLocked();
    // Locked, the tab control holds the Upgrade page alone; the others come
    // back at their places when the lock opens.
    ASSERT_EQ(window->suiPageControl1->count(), 1);
    EXPECT_EQ(window->suiPageControl1->widget(0), window->tsUpgrade);
    EXPECT_EQ(window->centralWidget()->width(), TfrmMain::DesignedClientWidth);
    EXPECT_EQ(window->centralWidget()->height(), TfrmMain::DesignedClientHeight);
    EXPECT_EQ(window->pos(), QPoint(TfrmMain::DesignedLeft, TfrmMain::DesignedTop));
    EXPECT_EQ(window->windowTitle(), "升级工具");
    EXPECT_EQ(window->suiPageControl1->tabText(0), "升级");
    EXPECT_EQ(QCoreApplication::applicationName(), "Upgrade Quentar");
    // The tab forms sit in their pages and are set in their variables.
    EXPECT_EQ(frmFileTransform->parentWidget(), window->tsPack);
    EXPECT_EQ(frmDeviceUpdateEx->parentWidget(), window->tsUpgrade);
    EXPECT_EQ(frmDeviceInfo->parentWidget(), window->tsDeviceInfo);
}

TEST_F(MainWindowTest, LanguageItemsFollowTheGlobalSection) {
    struct Case {
        const char* settings;
        bool chinese, english;
    } cases[] = {
        {"", false, false},
        {"[Global]\nEnglish=1\n", false, true},
        {"[Global]\nChinese=1\nEnglish=0\n", true, false},
        {"[global]\nchinese=0x1\nenglish=yes\n", true, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.settings);
        Start(c.settings);
        EXPECT_EQ(window->nnChinese->isVisible(), c.chinese);
        EXPECT_EQ(window->nnEnglish->isVisible(), c.english);
        EXPECT_TRUE(window->mmLanguage->menuAction()->isVisible());
    }
}

TEST_F(MainWindowTest, ChoosingALanguageStoresItAndTranslatesEveryForm) {
    Start("[Global]\nEnglish=1\n");
    Folder.Write("Language/TfrmDeviceUpdateEx.lng", "[Language1]\nTfrmDeviceUpdateEx_frmDeviceUpdateEx=Upgrade form\n");
    window->nnEnglish->trigger();
    EXPECT_EQ(Config->ReadSettingsInt("Language"), 1);
    EXPECT_EQ(window->PowerLang1->Language(), 1);
    EXPECT_EQ(window->mmAdmin->text(), "Admin");
    EXPECT_EQ(window->suiPageControl1->tabText(window->suiPageControl1->indexOf(window->tsUpgrade)), "Upgrade");
    EXPECT_EQ(frmDeviceUpdateEx->windowTitle(), "Upgrade form");
    window->nnChinese->trigger();
    EXPECT_EQ(Config->ReadSettingsInt("Language"), 0);
    EXPECT_EQ(window->mmAdmin->text(), "管理员");
}

TEST_F(MainWindowTest, QtsOwnTextsFollowTheWindowsLanguage) {
    const QString shipped = QLibraryInfo::path(QLibraryInfo::TranslationsPath) + "/qtbase_zh_CN.qm";
    if (!QFileInfo::exists(shipped)) GTEST_SKIP() << "Qt's Chinese translations are not installed: " << shipped.toStdString();
    Start("[Global]\nChinese=1\nEnglish=1\n");
    const auto cancel = [] { return QCoreApplication::translate("QPlatformTheme", "Cancel"); };
    EXPECT_TRUE(window->QtTextsTranslated());
    EXPECT_EQ(cancel(), "取消");
    window->nnEnglish->trigger();
    EXPECT_FALSE(window->QtTextsTranslated());
    EXPECT_EQ(cancel(), "Cancel");
    window->nnChinese->trigger();
    EXPECT_EQ(cancel(), "取消");
    window.reset();  // the window's translator goes with it
    EXPECT_EQ(cancel(), "Cancel");
}

TEST_F(MainWindowTest, MenuSeparatorsTakeNoCaptionInEitherLanguage) {
    Start("[Global]\nChinese=1\nEnglish=1\n");
    for (QAction* choose : {window->nnEnglish, window->nnChinese}) {
        SCOPED_TRACE(choose->objectName().toStdString());
        choose->trigger();
        for (QAction* separator : {frmFileTransform->N1, frmFileTransform->N2}) {
            EXPECT_TRUE(separator->isSeparator());
            EXPECT_EQ(separator->text(), "");
        }
    }
}

TEST_F(MainWindowTest, TheLanguageItemsRebuildThePackGridHeaders) {
    Start("[Global]\nChinese=1\nEnglish=1\n");
    const auto header = [] { return frmFileTransform->sgFileList->horizontalHeaderItem(0)->text(); };
    EXPECT_EQ(header(), "序号");
    window->nnEnglish->trigger();
    EXPECT_EQ(header(), "Index");
    window->nnChinese->trigger();
    EXPECT_EQ(header(), "序号");
}

TEST_F(MainWindowTest, ARefusedPackListIsToldInTheOperatorsLanguageAndSurvivesTheClose) {
    const std::string broken(300, 'x');
    const struct {
        const char* settings;
        const char* says;
    } cases[] = {{"Language=0\n", "无法读取上次的打包列表"}, {"Language=1\n", "could not be read"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.settings);
        Folder.Write(ui::PackListFileTitle, broken);
        FileTransform->Clear();
        Prompts.Messages.clear();
        Start(c.settings);
        ASSERT_EQ(Prompts.Messages.size(), 1);
        EXPECT_TRUE(Prompts.Messages[0].contains(QString::fromUtf8(c.says))) << Prompts.Messages[0].toStdString();
        EXPECT_TRUE(window->close());
        EXPECT_EQ(Folder.Read(ui::PackListFileTitle), broken);
    }
}

TEST_F(MainWindowTest, TheLockOpensOnlyWithTheStoredPassword) {
    const std::string hashed = ui::HashAdminPassword("Ab1", TestIterations);
    struct Case {
        const char* name;
        std::string stored;  // empty: no key
        QString entry;
        int result;
        bool opens;
    } cases[] = {
        {"character codes", "065098049", "Ab1", QDialog::Accepted, true},
        {"character codes of a GBK password", "195220194235049", "密码1", QDialog::Accepted, true},
        {"hashed", hashed, "Ab1", QDialog::Accepted, true},
        {"wrong", hashed, "ab1", QDialog::Accepted, false},
        {"empty", "065098049", "", QDialog::Accepted, false},
        {"cancelled", "065098049", "Ab1", QDialog::Rejected, false},
        {"no key", "", "-1", QDialog::Accepted, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Start(c.stored.empty() ? "" : "AdvancePw=" + c.stored + "\n");
        Admin(c.entry, c.result);
        if (c.opens) {
            EXPECT_TRUE(TabShown(window->tsPack));
            EXPECT_TRUE(TabShown(window->tsDeviceInfo));
            EXPECT_TRUE(window->nnWriteSN->isVisible());
            EXPECT_EQ(ui::OuterWidth(window.get()), TfrmMain::UnlockedWidth);
            EXPECT_EQ(ui::OuterHeight(window.get()), TfrmMain::UnlockedHeight);
            EXPECT_EQ(window->suiPageControl1->currentWidget(), window->tsUpgrade);
        } else {
            ExpectLocked();
            EXPECT_EQ(ui::OuterWidth(window.get()), TfrmMain::LockedWidth);
            EXPECT_EQ(ui::OuterHeight(window.get()), TfrmMain::LockedHeight);
        }
        EXPECT_TRUE(Prompts.Messages.isEmpty());
    }
}

TEST_F(MainWindowTest, AWrongPasswordLaterClosesTheLockAndBringsTheUpgradePageToTheFront) {
    Start("AdvancePw=065098049\n");
    Admin("Ab1");
    window->suiPageControl1->setCurrentWidget(window->tsPack);
    Admin("nope");
    ExpectLocked();
}

TEST_F(MainWindowTest, EnterInThePasswordBoxIsOk) {
    Start("AdvancePw=065098049\n");
    Prompts.Dialogs.push_back([](QDialog& d) {
        auto& password = dynamic_cast<TfrmAdminPassword&>(d);
        password.show();
        QTest::keyClicks(password.ePassword, "Ab1");
        QTest::keyClick(password.ePassword, Qt::Key_Return);
        return password.result();
    });
    window->mmAdmin->trigger();
    EXPECT_TRUE(window->Unlocked());
}

TEST_F(MainWindowTest, AnErrorInAHandlerIsShownAndTheProgramGoesOn) {
    Start("[Global]\nEnglish=1\n");
    std::filesystem::remove(Folder.File("Config.ini"));
    std::filesystem::create_directory(Folder.File("Config.ini"));  // unreadable and unwritable
    window->nnEnglish->trigger();
    ASSERT_EQ(Prompts.Messages.size(), 1);
    // The window takes the language chosen, which it cannot keep; the box
    // says so in that language.
    EXPECT_EQ(window->suiPageControl1->tabText(window->suiPageControl1->indexOf(window->tsUpgrade)), "Upgrade");
    EXPECT_TRUE(Prompts.Messages[0].startsWith("Unable to write to " + QString::fromStdString(Config->FileName) + ": "))
        << Prompts.Messages[0].toStdString();
    shownTitle = "Admin Password";
    Admin("x");  // the window still answers
    ExpectLocked();
}

// Every sentence of the program's own in a box follows the window's
// language; file names and keys stay as they are.
TEST_F(MainWindowTest, BoxesSpeakTheWindowsLanguage) {
    Start("");
    ASSERT_EQ(window->suiPageControl1->tabText(window->suiPageControl1->indexOf(window->tsUpgrade)), "升级");
    // An error that says nothing of itself, from a tab and from no window.
    ui::CatchingErrors(frmDeviceUpdateEx, [] { throw 42; });
    ui::CatchingErrors(nullptr, [] { throw 42; });
    EXPECT_EQ(Prompts.Messages, QStringList({"操作因意外错误而停止。", "操作因意外错误而停止。"}));
    // A setting the settings file cannot hold, refused as the window closes.
    Prompts.Messages.clear();
    frmDeviceUpdateEx->seFilePath->setText("/tmp/a\nb.bin");
    window.reset();
    const QString file = QString::fromStdString(Config->FileName);
    EXPECT_EQ(Prompts.Messages,
              QStringList{"无法写入 " + file + ": 设置中不能含有换行（" + file + " 的键 \"UpdateFile\"）"});
}

TEST_F(MainWindowTest, TheWindowDoesNotCloseWhileAnOperationRuns) {
    Start("");
    {
        ui::TOperationScope running;
        EXPECT_FALSE(window->close());
        // Told by a notice that leaves the operation's pump running, never
        // by a box that waits.
        EXPECT_EQ(Prompts.Notices, QStringList{window->lbOperationRunning->text()});
        EXPECT_TRUE(Prompts.Messages.isEmpty());
        EXPECT_NE(frmDeviceUpdateEx, nullptr);
    }
    EXPECT_TRUE(window->close());
    EXPECT_EQ(frmDeviceUpdateEx, nullptr);  // the tab forms went with the close
}

TEST_F(MainWindowTest, TheRealNoticeNeitherWaitsNorBlocksTheWindowAndComesOnce) {
    Start("");
    Prompts.OnNotice = [](QWidget* parent, const QString& text) { ui::TQtPrompts().ShowNotice(parent, text); };
    const auto notices = [this] { return window->findChildren<QMessageBox*>(); };
    {
        ui::TOperationScope running;
        for (int i = 0; i < 3; ++i) EXPECT_FALSE(window->close());
        ASSERT_EQ(notices().size(), 1);
        QMessageBox* notice = notices().front();
        EXPECT_TRUE(notice->isVisible());
        EXPECT_EQ(notice->windowModality(), Qt::NonModal);
        EXPECT_EQ(notice->text(), window->lbOperationRunning->text());
        EXPECT_EQ(QApplication::activeModalWidget(), nullptr);
        notice->accept();  // the operator's OK
    }
    Prompts.OnNotice = nullptr;
    EXPECT_TRUE(window->close());
}

// A notice the operator closed waits for its deletion, which an operation's
// pump does not run: a later close is answered by a notice that stays, not
// by the closed one shown again and then deleted under the operator's eyes.
TEST_F(MainWindowTest, ACloseAfterTheNoticeWasDismissedGetsANoticeThatStays) {
    Start("");
    Prompts.OnNotice = [](QWidget* parent, const QString& text) { ui::TQtPrompts().ShowNotice(parent, text); };
    const auto shown = [this] {
        int count = 0;
        for (QMessageBox* box : window->findChildren<QMessageBox*>()) count += box->isVisible() ? 1 : 0;
        return count;
    };
    // The operation runs from the event loop, as one the operator started.
    QEventLoop loop;
    QTimer::singleShot(0, &loop, [&] {
        ui::TOperationScope running;
        EXPECT_FALSE(window->close());
        ASSERT_EQ(shown(), 1);
        window->findChildren<QMessageBox*>().front()->button(QMessageBox::Ok)->click();  // the operator's OK
        QCoreApplication::processEvents();  // a pass of the operation's pump
        EXPECT_EQ(shown(), 0);
        EXPECT_FALSE(window->close());
        EXPECT_EQ(shown(), 1);
        QTimer::singleShot(0, &loop, &QEventLoop::quit);
    });
    loop.exec();
    // The closed notice's deletion has run now that the operation is over.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_EQ(shown(), 1);
    Prompts.OnNotice = nullptr;
}

TEST_F(MainWindowTest, TheLockWaitsForARunningOperation) {
    Start("AdvancePw=065098049\n");
    Admin("Ab1");
    ASSERT_TRUE(window->Unlocked());
    {
        // A wrong password now would hide the Device Info tab, and its Stop
        // button with it, under a running write.
        ui::TOperationScope running;
        ASSERT_TRUE(running.Acquired());
        EXPECT_FALSE(window->mmAdmin->isEnabled());
        const int dialogs = Prompts.DialogCount;
        Prompts.Dialogs.push_back([](QDialog& d) {
            dynamic_cast<TfrmAdminPassword&>(d).ePassword->setText("nope");
            return QDialog::Accepted;
        });
        window->mmAdminClick();
        EXPECT_EQ(Prompts.DialogCount, dialogs);
        EXPECT_TRUE(window->Unlocked());
        EXPECT_TRUE(TabShown(window->tsDeviceInfo));
        Prompts.Dialogs.clear();
    }
    EXPECT_TRUE(window->mmAdmin->isEnabled());
    Admin("nope");
    ExpectLocked();
}

// Locked, the Device Info and Pack pages are out of the window's reach:
// neither the keyboard, the wheel over the tabs nor a direct page change
// brings them up, and their buttons start nothing. Unlocking brings them back
// at their places with the Upgrade page in front.
TEST_F(MainWindowTest, ALockedWindowReachesNeitherTheDeviceInfoNorThePackPage) {
    Start("AdvancePw=065098049\n[Global]\nEnglish=1\n");
    QTabWidget* tabs = window->suiPageControl1;
    QWidget* lockedPages[] = {window->tsDeviceInfo, window->tsPack};
    const auto wheel = [tabs](int Delta) {
        QTabBar* bar = tabs->tabBar();
        const QPointF at(bar->width() / 2.0, bar->height() / 2.0);
        QWheelEvent event(at, bar->mapToGlobal(at), QPoint(), QPoint(0, Delta), Qt::NoButton, Qt::NoModifier,
                          Qt::NoScrollPhase, false);
        QApplication::sendEvent(bar, &event);
    };
    const struct Attempt {
        const char* name;
        std::function<void()> run;
    } attempts[] = {
        {"Ctrl+Tab", [tabs] { QTest::keyClick(tabs, Qt::Key_Tab, Qt::ControlModifier); }},
        {"Ctrl+Shift+Tab", [tabs] { QTest::keyClick(tabs, Qt::Key_Backtab, Qt::ControlModifier | Qt::ShiftModifier); }},
        {"wheel up", [&wheel] { wheel(120); }},
        {"wheel down", [&wheel] { wheel(-120); }},
        {"first index", [tabs] { tabs->setCurrentIndex(0); }},
        {"second index", [tabs] { tabs->setCurrentIndex(1); }},
        {"Device Info page", [&] { tabs->setCurrentWidget(window->tsDeviceInfo); }},
        {"Pack page", [&] { tabs->setCurrentWidget(window->tsPack); }},
    };
    // Locked at start, after Cancel and after a wrong password.
    const std::function<void()> locks[] = {
        [] {},
        [this] { Admin("Ab1", QDialog::Rejected); },
        [this] { Admin("Ab1"); Admin("nope"); },
    };
    for (std::size_t l = 0; l < std::size(locks); ++l) {
        SCOPED_TRACE("lock " + std::to_string(l));
        locks[l]();
        ExpectLocked();
        for (const Attempt& attempt : attempts) {
            SCOPED_TRACE(attempt.name);
            for (int i = 0; i < 3; ++i) attempt.run();
            EXPECT_EQ(tabs->currentWidget(), window->tsUpgrade);
            for (QWidget* page : lockedPages) {
                EXPECT_FALSE(page->isVisible());
                EXPECT_FALSE(page->isEnabled());
            }
        }
        // The pages stay the window's, so that the language engine and the
        // screenshots still find them by name.
        EXPECT_EQ(window->findChild<QWidget*>("tsDeviceInfo"), window->tsDeviceInfo);
        EXPECT_EQ(window->findChild<QWidget*>("tsPack"), window->tsPack);
        // Their jobs do not start: each would end with a box.
        frmDeviceInfo->btnWrite->click();
        frmFileTransform->btnTransform->click();
        QTest::keyClick(frmDeviceInfo->btnWrite, Qt::Key_Space);
        EXPECT_TRUE(Prompts.Messages.isEmpty()) << Prompts.Messages.join("|").toStdString();
    }
    // The language chosen while locked reaches the pages' tabs.
    window->nnEnglish->trigger();
    shownTitle = "Admin Password";
    Admin("Ab1");
    ASSERT_TRUE(window->Unlocked());
    ASSERT_EQ(tabs->count(), 3);
    EXPECT_EQ(tabs->widget(0), window->tsDeviceInfo);
    EXPECT_EQ(tabs->widget(1), window->tsPack);
    EXPECT_EQ(tabs->widget(2), window->tsUpgrade);
    EXPECT_EQ(tabs->tabText(0), "Device Info");
    EXPECT_EQ(tabs->tabText(1), "Pack");
    EXPECT_EQ(tabs->currentWidget(), window->tsUpgrade);
    for (QWidget* page : lockedPages) EXPECT_TRUE(page->isEnabled());
    QTest::keyClick(tabs, Qt::Key_Tab, Qt::ControlModifier);
    EXPECT_EQ(tabs->currentWidget(), window->tsDeviceInfo);
    EXPECT_TRUE(frmDeviceInfo->btnWrite->isVisible());
    EXPECT_TRUE(frmDeviceInfo->btnWrite->isEnabled());
}

TEST_F(MainWindowTest, TheLinkShowsItsBusyPanelOverTheWindowAndPumpsItsEvents) {
    Start("");
    CommApplication->ShowBusy(nullptr, true, false);
    auto* panel = window->findChild<QLabel*>("BusyPanel");
    ASSERT_NE(panel, nullptr);
    EXPECT_TRUE(panel->isVisible());
    EXPECT_EQ(panel->text(), TCommApplication::BusyCaption);
    EXPECT_FALSE(window->isEnabled());
    CommApplication->ShowBusy(nullptr, false, true);
    EXPECT_FALSE(panel->isVisible());
    EXPECT_TRUE(window->isEnabled());

    bool ran = false;
    QTimer::singleShot(0, [&ran] { ran = true; });
    msgpump::ProcessMessages();
    EXPECT_TRUE(ran);
}

TEST(AdminPasswordToolTest, StoresAHashThatOpensTheLockAndNeverThePassword) {
    uitest::TProgramFolder folder;
    folder.Write("Config.ini", "[Settings]\nRemoteHost=127.0.0.1\n");
    struct Case {
        const char* input;
        int exitCode;
    } cases[] = {
        {"Secret 1\nSecret 2\n", 1},  // the entries differ
        {"\n\n", 1},                  // empty
        {"Secret 1\nSecret 1\n", 0},
    };
    for (const Case& c : cases) {
        QProcess tool;
        tool.start(UPGRADE_PASSWD_PROGRAM,
                   {"--iterations", QString::number(TestIterations), QString::fromStdString(folder.File("Config.ini"))});
        ASSERT_TRUE(tool.waitForStarted());
        tool.write(c.input);
        tool.closeWriteChannel();
        ASSERT_TRUE(tool.waitForFinished(60000));
        EXPECT_EQ(tool.exitCode(), c.exitCode) << c.input;
        const QByteArray said = tool.readAllStandardOutput() + tool.readAllStandardError();
        EXPECT_FALSE(said.contains("Secret")) << said.toStdString();
    }
    const std::string stored = ui::TConfig(folder.Path()).GetAdvancePw();
    EXPECT_EQ(stored.rfind(ui::PasswordHashPrefix, 0), 0u) << stored;
    EXPECT_EQ(folder.Read("Config.ini").find("Secret"), std::string::npos);
    EXPECT_TRUE(ui::CheckAdminPassword("Secret 1", stored));
    EXPECT_FALSE(ui::CheckAdminPassword("Secret 2", stored));
}

}  // namespace
