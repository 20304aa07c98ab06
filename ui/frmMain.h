#pragma once
// The main window: the three tab forms in their pages, the menu with the
// language items, the administrator lock and the serial-number operation.

#include <QMainWindow>
#include <memory>

#include "ui/LangComponents.h"
#include "ui/uPowerLang.h"

class QAction;
class QCloseEvent;
class QLabel;
class QMenu;
class QMenuBar;
class QTabWidget;
class QTranslator;

class TfrmMain : public QMainWindow, public ui::TLangForm {
    Q_OBJECT
public:
    static constexpr const char* ApplicationTitle = "Upgrade Quentar";
    static constexpr int DesignedClientWidth = 640;
    static constexpr int DesignedClientHeight = 309;
    // Where the window opens on the screen (its top left corner).
    static constexpr int DesignedLeft = 192;
    static constexpr int DesignedTop = 114;
    static constexpr int UnlockedWidth = 702;
    static constexpr int UnlockedHeight = 586;
    static constexpr int LockedWidth = 648;
    static constexpr int LockedHeight = 363;

    // Runs FormCreate: the tab forms are created, docked and translated.
    TfrmMain();
    ~TfrmMain() override;

    QTabWidget* suiPageControl1;
    QWidget* tsDeviceInfo;
    QWidget* tsPack;
    QWidget* tsUpgrade;
    ui::TPowerLang* PowerLang1;
    QMenuBar* MainMenu1;
    QAction* nnWriteSN;
    QMenu* mmLanguage;
    QAction* nnChinese;
    QAction* nnEnglish;
    QAction* mmAdmin;
    // Messages, read after translation. A serial number that was not
    // written: refused by the device, not answered, the line lost, or
    // otherwise.
    QLabel* lbOpenFaile;
    QLabel* lbWriteSNFailed;
    QLabel* lbWriteSNNoAnswer;
    QLabel* lbWriteSNLineLost;
    QLabel* lbWriteSNNotWritten;
    QLabel* lbOperationRunning;

    // Translates the window and its tabs into Language.
    void ApplyLanguage(int Language);
    void nnChineseClick();
    void nnEnglishClick();
    void mmAdminClick();
    void nnWriteSNClick();

    // The visible state of the lock.
    bool Unlocked() const;
    // Qt's own texts (standard buttons, file dialogs) are in the window's
    // language: its translations are installed.
    bool QtTextsTranslated() const { return FQtTexts != nullptr; }

protected:
    void closeEvent(QCloseEvent* Event) override;

private:
    void FormCreate();
    // Saves and frees the tab forms (Pack, Upgrade, Device Info); once.
    void FormDestroy();
    void SetLocked(bool Locked);
    // The serial-number operation once it is held: the message to show when
    // it has ended (empty: none).
    QString WriteSN();
    void SelectLanguage(int Language);
    // Installs Qt's own translations for Language, where the system has
    // them; English needs none.
    void LoadQtTexts(int Language);

    std::unique_ptr<QTranslator> FQtTexts;
};

// The main window while it exists.
extern TfrmMain* frmMain;
