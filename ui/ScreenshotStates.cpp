/*
 * Lists the screenshot states in order, each with a function that drives the main window there
 * through its menu actions and page control. Unlock installs a TPasswordAnswer only for the length
 * of the admin action. This fills the password dialog with ScreenshotPassword and accepts it,
 * while every other prompt gets nothing, No or an empty name. States that switch no language rely
 * on the state before them, which is why the table order matters.
 */
#include "ui/ScreenshotStates.h"

#include <QAction>
#include <QDialog>
#include <QLineEdit>
#include <QTabWidget>

#include "ui/Prompts.h"
#include "ui/UpgradeTabScreenshot.h"
#include "ui/frmAdminPassword.h"
#include "ui/frmMain.h"

namespace ui {

namespace {

// Answers the password dialog as an operator would: types the password and
// presses OK.
class TPasswordAnswer final : public TPrompts {
public:
    void ShowMessage(QWidget*, const QString&) override {}
    void ShowNotice(QWidget*, const QString&) override {}
    bool Confirm(QWidget*, const QString&) override { return false; }
    QString OpenFileName(QWidget*, const QString&, const QString&, const QString&) override { return {}; }
    QString SaveFileName(QWidget*, const QString&, const QString&, const QString&) override { return {}; }
    int ExecDialog(QDialog& Dialog) override {
        // Any other dialog is rejected, so only the password dialog lets the lock go further.
        if (auto* password = dynamic_cast<TfrmAdminPassword*>(&Dialog)) {
            password->ePassword->setText(ScreenshotPassword);
            return QDialog::Accepted;
        }
        return QDialog::Rejected;
    }
};

QWidget* Unlock(TfrmMain& Main) {
    TPasswordAnswer answer;
    // Set before the trigger so that the dialog opened inside the action reaches this answer, and
    // reset before answer leaves scope.
    SetPrompts(&answer);
    Main.mmAdmin->trigger();
    SetPrompts(nullptr);
    return &Main;
}

QWidget* ShowPage(TfrmMain& Main, QWidget* Page) {
    Main.suiPageControl1->setCurrentWidget(Page);
    return &Main;
}

}  // namespace

const std::vector<TScreenshotState>& ScreenshotStates() {
    // Built once, on the first call. For example, "deviceinfo-unlocked-english" changes no
    // language itself and relies on "pack-unlocked-english" having chosen English.
    static const std::vector<TScreenshotState> states = {
        {"main-locked-chinese", [](TfrmMain& m) { m.nnChinese->trigger(); return &m; }},
        {"main-locked-english", [](TfrmMain& m) { m.nnEnglish->trigger(); return &m; }},
        {"main-unlocked-english", [](TfrmMain& m) { return Unlock(m); }},
        {"main-unlocked-chinese", [](TfrmMain& m) { m.nnChinese->trigger(); return &m; }},
        // The two tabs that the lock shows, in both languages.
        {"pack-unlocked-chinese", [](TfrmMain& m) { return ShowPage(m, m.tsPack); }},
        {"deviceinfo-unlocked-chinese", [](TfrmMain& m) { return ShowPage(m, m.tsDeviceInfo); }},
        {"pack-unlocked-english", [](TfrmMain& m) { m.nnEnglish->trigger(); return ShowPage(m, m.tsPack); }},
        {"deviceinfo-unlocked-english", [](TfrmMain& m) { return ShowPage(m, m.tsDeviceInfo); }},
        // Last: it leaves the tab looking like a run in progress.
        {"upgrade-tab-mid-upgrade", [](TfrmMain& m) { return ShowUpgradeMidRun(m); }},
    };
    return states;
}

}  // namespace ui
