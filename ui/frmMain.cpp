#include "ui/frmMain.h"

#include <QCloseEvent>
#include <QCoreApplication>
#include <QLabel>
#include <QLibraryInfo>
#include <QTranslator>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QTabWidget>
#include <QVBoxLayout>

#include "engine/ExchangeEnd.h"
#include "engine/uDeviceVersion.h"
#include "link/uCommApplication.h"
#include "ui/BusyIndicator.h"
#include "ui/SlotErrorBarrier.h"
#include "ui/OperationGuard.h"
#include "platform/file/WholeFile.h"
#include "platform/ini/IniFile.h"
#include "ui/PasswordCheck.h"
#include "ui/ProfileAccess.h"
#include "ui/ProgramFiles.h"
#include "ui/Prompts.h"
#include "ui/MessageLanguage.h"
#include "ui/WindowSize.h"
#include "ui/frmAdminPassword.h"
#include "ui/frmDeviceInfo.h"
#include "ui/frmDeviceUpdateEx.h"
#include "ui/frmFileTransform.h"
#include "ui/frmWriteSN.h"
#include "ui/uConfig.h"

TfrmMain* frmMain = nullptr;

namespace {

constexpr const char* LanguageFolder = "Language";
// The key of "Settings" that holds the window's language.
constexpr const char* LanguageKey = "Language";
// Qt's translations of its own texts, and the one the Chinese window uses.
constexpr const char* QtTranslationsName = "qtbase";
constexpr const char* QtChineseLocale = "zh_CN";

// Docks a tab form into its page: no border, the page's whole client area.
// Lang: the language engine the tab's dialogs are translated with.
template <class TForm>
TForm* Dock(TForm*& Variable, QWidget* Page, ui::TPowerLang* Lang) {
    Variable = new TForm();
    Variable->SetLanguage(Lang);
    auto* layout = new QVBoxLayout(Page);
    layout->setContentsMargins(0, 0, 0, 0);
    Variable->setParent(Page);
    layout->addWidget(Variable);
    Variable->show();
    return Variable;
}

template <class TForm>
void SaveAndFree(TForm*& Variable, QWidget* Window) {
    if (Variable == nullptr) return;
    ui::CatchingErrors(Window, [&] { Variable->SaveSettings(); });
    delete Variable;
    Variable = nullptr;
}

}  // namespace

TfrmMain::TfrmMain() : QMainWindow(nullptr), TLangForm(this, "TfrmMain") {
    setObjectName("frmMain");
    setWindowTitle(ApplicationTitle);
    suiPageControl1 = Own(new QTabWidget(this), "suiPageControl1");
    setCentralWidget(suiPageControl1);
    tsDeviceInfo = Own(new QWidget(), "tsDeviceInfo");
    tsPack = Own(new QWidget(), "tsPack");
    tsUpgrade = Own(new QWidget(), "tsUpgrade");
    suiPageControl1->addTab(tsDeviceInfo, "Device Info");
    suiPageControl1->addTab(tsPack, "Pack");
    suiPageControl1->addTab(tsUpgrade, "Upgrade");
    PowerLang1 = Own(new ui::TPowerLang(this), "PowerLang1");
    MainMenu1 = Own(menuBar(), "MainMenu1");
    nnWriteSN = Own(MainMenu1->addAction("Device SN"), "nnWriteSN");
    mmLanguage = Own(new QMenu("Language", this), "mmLanguage");
    MainMenu1->addMenu(mmLanguage);
    nnChinese = Own(mmLanguage->addAction("Chinese"), "nnChinese");
    nnEnglish = Own(mmLanguage->addAction("English"), "nnEnglish");
    mmAdmin = Own(MainMenu1->addAction("Admin"), "mmAdmin");
    lbOpenFaile = ui::MessageLabel(*this, this, "lbOpenFaile", "Can Not Open Device");
    lbWriteSNFailed = ui::MessageLabel(*this, this, "lbWriteSNFailed", "The device did not take the serial number.");
    lbWriteSNNoAnswer = ui::MessageLabel(*this, this, "lbWriteSNNoAnswer",
                                         "The device did not answer; the serial number was not written.");
    lbWriteSNLineLost = ui::MessageLabel(*this, this, "lbWriteSNLineLost",
                                         "The line to the device was lost; the serial number was not written.");
    lbWriteSNNotWritten = ui::MessageLabel(*this, this, "lbWriteSNNotWritten", "The serial number was not written.");
    lbOperationRunning = ui::MessageLabel(*this, this, "lbOperationRunning",
                                          "An operation is running. Close the program when it has ended.");
    // What is said about the settings files, at start and when a save fails
    // (at close too, when the tabs are already gone), follows the language.
    ui::MessageLabel(*this, this, ui::UnableToWrite.Name, ui::UnableToWrite.Wording);
    ui::MessageLabels(*this, this, platform::ini::Messages);
    ui::MessageLabels(*this, this, platform::file::Messages);
    ui::MessageLabels(*this, this, ui::programfiles::Messages);
    ui::MessageLabel(*this, this, ui::UnexpectedError.Name, ui::UnexpectedError.Wording);

    connect(nnChinese, &QAction::triggered, this, ui::ErrorBarrierSlot(this, &TfrmMain::nnChineseClick));
    connect(nnEnglish, &QAction::triggered, this, ui::ErrorBarrierSlot(this, &TfrmMain::nnEnglishClick));
    connect(mmAdmin, &QAction::triggered, this, ui::ErrorBarrierSlot(this, &TfrmMain::mmAdminClick));
    connect(nnWriteSN, &QAction::triggered, this, ui::ErrorBarrierSlot(this, &TfrmMain::nnWriteSNClick));
    ui::TOperationGuard::Instance().AddStarter(nnWriteSN);
    // The lock hides the Device Info tab, and its Stop button with it.
    ui::TOperationGuard::Instance().AddStarter(mmAdmin);

    resize(DesignedClientWidth, DesignedClientHeight + MainMenu1->sizeHint().height());
    move(DesignedLeft, DesignedTop);
    frmMain = this;
    ui::SetBusyMainWindow(this);
    FormCreate();
}

TfrmMain::~TfrmMain() {
    FormDestroy();
    if (FQtTexts != nullptr) QCoreApplication::removeTranslator(FQtTexts.get());
    if (frmMain == this) frmMain = nullptr;
}

void TfrmMain::FormCreate() {
    const std::string appDir = CommApplication != nullptr ? CommApplication->AppDir : std::string();
    PowerLang1->SetFileDir(appDir + LanguageFolder);
    Dock(frmFileTransform, tsPack, PowerLang1);
    Dock(frmDeviceUpdateEx, tsUpgrade, PowerLang1);
    Dock(frmDeviceInfo, tsDeviceInfo, PowerLang1);
    ApplyLanguage(Config->ReadSettingsInt(LanguageKey));
    SetLocked(true);
    // Restore the designed size that SetLocked just changed: the program
    // starts locked at its designed client area.
    resize(DesignedClientWidth, DesignedClientHeight + MainMenu1->sizeHint().height());
    nnChinese->setVisible(Config->ReadGlobalBool("Chinese"));
    nnEnglish->setVisible(Config->ReadGlobalBool("English"));
    // What went wrong while the tabs were created is told now, in the
    // operator's language.
    frmFileTransform->ShowStartMessages();
}

void TfrmMain::FormDestroy() {
    SaveAndFree(frmFileTransform, this);
    SaveAndFree(frmDeviceUpdateEx, this);
    SaveAndFree(frmDeviceInfo, this);
}

void TfrmMain::closeEvent(QCloseEvent* Event) {
    // Closing inside a running operation would leave it running unseen. The
    // close arrives inside the operation's message pump: a box that waited
    // for the operator there would hold the transfer up.
    if (ui::TOperationGuard::Instance().Running()) {
        Event->ignore();
        ui::Prompts().ShowNotice(this, lbOperationRunning->text());
        return;
    }
    FormDestroy();
    Event->accept();
}

void TfrmMain::ApplyLanguage(int Language) {
    LoadQtTexts(Language);
    PowerLang1->Translate(this, Language);
    if (frmFileTransform != nullptr) {
        PowerLang1->Translate(frmFileTransform);
        frmFileTransform->RefreshGrid();
    }
    if (frmDeviceUpdateEx != nullptr) PowerLang1->Translate(frmDeviceUpdateEx);
    if (frmDeviceInfo != nullptr) PowerLang1->Translate(frmDeviceInfo);
    QCoreApplication::setApplicationName(ApplicationTitle);
}

void TfrmMain::LoadQtTexts(int Language) {
    if (FQtTexts != nullptr) {
        QCoreApplication::removeTranslator(FQtTexts.get());
        FQtTexts.reset();
    }
    if (Language != static_cast<int>(ui::TLanguageStyle::Chinese)) return;
    auto texts = std::make_unique<QTranslator>();
    // Without the system's translations Qt's texts stay English, as before.
    if (!texts->load(QLocale(QString::fromLatin1(QtChineseLocale)), QString::fromLatin1(QtTranslationsName),
                     QStringLiteral("_"), QLibraryInfo::path(QLibraryInfo::TranslationsPath))) {
        return;
    }
    QCoreApplication::installTranslator(texts.get());
    FQtTexts = std::move(texts);
}

void TfrmMain::SelectLanguage(int Language) {
    // The window speaks the language chosen whether or not the choice can be
    // kept; a save that fails is told in that language, as every refused
    // save of the file is (ReportCurrentError), and the next start follows
    // the file. A choice the file already reads as needs no write.
    ApplyLanguage(Language);
    if (Config->ReadSettingsInt(LanguageKey) == Language) return;
    Config->WriteSettingsInt(LanguageKey, Language);
}

void TfrmMain::nnChineseClick() { SelectLanguage(static_cast<int>(ui::TLanguageStyle::Chinese)); }
void TfrmMain::nnEnglishClick() { SelectLanguage(static_cast<int>(ui::TLanguageStyle::English)); }

bool TfrmMain::Unlocked() const { return nnWriteSN->isVisible(); }

void TfrmMain::SetLocked(bool Locked) {
    // A hidden tab is still reached with Ctrl+Tab, the wheel over the tab bar
    // or a page change, so the locked pages leave the tab control and are
    // disabled as well. They stay in the window, where the language engine
    // and the screenshots find them by name.
    QWidget* const lockedPages[] = {tsDeviceInfo, tsPack};
    if (Locked) {
        suiPageControl1->setCurrentWidget(tsUpgrade);
        for (QWidget* page : lockedPages) {
            if (suiPageControl1->indexOf(page) < 0) continue;
            page->setEnabled(false);
            ui::TakeOutTabPage(suiPageControl1, page);
            page->hide();
        }
    } else {
        bool returned = false;
        for (std::size_t place = 0; place < std::size(lockedPages); ++place) {
            QWidget* page = lockedPages[place];
            if (suiPageControl1->indexOf(page) >= 0) continue;
            ui::ReturnTabPage(suiPageControl1, static_cast<int>(place), page);
            page->setEnabled(true);
            returned = true;
        }
        if (returned) suiPageControl1->setCurrentWidget(tsUpgrade);
    }
    nnWriteSN->setVisible(!Locked);
    ui::SetOuterHeight(this, Locked ? LockedHeight : UnlockedHeight);
    ui::SetOuterWidth(this, Locked ? LockedWidth : UnlockedWidth);
}

void TfrmMain::mmAdminClick() {
    // Waits for the running operation, like the items that start one.
    if (ui::TOperationGuard::Instance().Running()) return;
    TfrmAdminPassword dialog(this);
    PowerLang1->Translate(&dialog);
    bool open = false;
    if (ui::Prompts().ExecDialog(dialog) == QDialog::Accepted) {
        const std::string entry = dialog.ePassword->text().toStdString();
        open = !entry.empty() && ui::CheckAdminPassword(entry, Config->GetAdvancePw(), Config->GetDeviceCodePage());
    }
    dialog.ePassword->clear();
    SetLocked(!open);
}

void TfrmMain::nnWriteSNClick() {
    QString message;
    {
        ui::TOperationScope operation;
        if (!operation.Acquired()) return;
        message = WriteSN();
    }
    // Shown once the operation has ended, so that a close right after it is
    // taken.
    if (!message.isEmpty()) ui::Prompts().ShowMessage(this, message);
}

QString TfrmMain::WriteSN() {
    TfrmWriteSN dialog(this);
    PowerLang1->Translate(&dialog);
    if (ui::Prompts().ExecDialog(dialog) != QDialog::Accepted) return {};
    const TCommSettings settings = Config->GetCommSettings();
    if (!UsbConnected && !CommApplication->Open(settings)) return ui::WithLinkReason(lbOpenFaile->text());
    std::int32_t result = -1;
    ForgetExchangeEnd();
    try {
        const TDeviceProtocol protocol = DeviceVersion->CheckDevice();
        result = DeviceVersion->WriteSN(dialog.edDeviceSN->text().toStdString(), protocol);
    } catch (...) {
        result = -1;  // told below, like any other failed write
    }
    // Taken before the close, which is no part of the write.
    const TExchangeOutcome outcome = LastExchangeEnd();
    CommApplication->Close();
    if (result == 0) return {};
    // Only a refusal says that the device did not take the number.
    const QLabel* sentence = lbWriteSNNotWritten;
    switch (outcome.End) {
    case TExchangeEnd::Refused: sentence = lbWriteSNFailed; break;
    case TExchangeEnd::NoAnswer: sentence = lbWriteSNNoAnswer; break;
    case TExchangeEnd::LineLost: sentence = lbWriteSNLineLost; break;
    default: break;
    }
    const bool linkFault = outcome.End == TExchangeEnd::NoAnswer || outcome.End == TExchangeEnd::LineLost;
    return linkFault && !outcome.Reason.empty()
               ? sentence->text() + QLatin1Char('\n') + QString::fromStdString(outcome.Reason)
               : sentence->text();
}
