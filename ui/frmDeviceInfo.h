#pragma once
// The Device Info tab: the operator enters a device's owner information
// (style, logo and device names, phone numbers, e-mail, fax, web site, a logo
// file and whether the logo shows) and writes it into the device with one
// button. The values are kept in the owner-information file "OEM.dat"
// beside the program between runs.

#include <QString>
#include <string>

#include "ui/ProfileAccess.h"
#include "ui/TabForm.h"

class QCheckBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QRadioButton;
class QSpinBox;
class QSplitter;
class QTabWidget;
class QToolButton;

namespace ui {
class TCaptionPanel;
}

class TfrmDeviceInfo : public ui::TTabForm {
    Q_OBJECT
public:
    static constexpr const char* OwnerInfoSection = "UserInfo";
    // Fixed texts of the write, not captions of the form.
    static constexpr const char* WriteOkMessage = "Write Ok";
    static constexpr const char* WriteFailedMessage = "Write faile";
    // The logo file dialog's filter as designed (see ui::DialogFilter).
    static constexpr const char* LogoFileFilter = "*.bin|*.bin|*.*|*.*";

    // Switches the detailed log on and reads "OEM.dat" into the controls.
    TfrmDeviceInfo();
    ~TfrmDeviceInfo() override;

    // Writes every control back into "OEM.dat"; raises when it cannot.
    void SaveSettings() override;

    void btnLogoPathClick();
    void btnWriteClick();
    void btnStopClick();
    void btnCommSetupClick();
    // The settings button follows the USB-HID device (the Upgrade tab's
    // device-change reaction): no settings while it is connected.
    void SetCommSetupEnabled(bool Enabled);

    // Stop was pressed during the current write.
    bool Stopped = false;

    ui::TCaptionPanel* Panel1;
    QToolButton* btnCommSetup;
    QGroupBox* GroupBox2;
    QRadioButton* rbCompany;
    QRadioButton* rbCustomize;
    QTabWidget* pcUserInfo;
    QWidget* tsUserInfo1;
    ui::TCaptionPanel* Panel5;
    QSplitter* Splitter1;
    ui::TCaptionPanel* Panel2;
    ui::TCaptionPanel* Panel3;
    QGroupBox* pnlcl;
    QLineEdit* mmDevCPLogo;
    QLabel* Label1;
    QSpinBox* seLine1;
    QGroupBox* suiPanel1;
    QLineEdit* mmDevLogo;
    QLabel* Label2;
    QSpinBox* seLine2;
    QGroupBox* suiPanel3;
    QLineEdit* mmDevStyle;
    QGroupBox* suiPanel4;
    QLineEdit* mmSecDevStyle;
    QGroupBox* suiPanel10;
    QLineEdit* mmMarketPhone;
    QGroupBox* suiPanel9;
    QLineEdit* mmEMail;
    QGroupBox* suiPanel8;
    QLineEdit* mmPhone;
    QGroupBox* suiPanel7;
    QLineEdit* mmFax;
    QGroupBox* suiPanel6;
    QLineEdit* mmWebSite;
    QGroupBox* suiPanel11;
    QLineEdit* mmSalePhone;
    QGroupBox* suiPanel5;
    QLabel* Label3;
    QLineEdit* mmLogoPath;
    QPushButton* btnLogoPath;
    QCheckBox* cbShowLogo;
    ui::TCaptionPanel* Panel4;
    QPushButton* btnWrite;
    QPushButton* btnStop;
    // Texts of the tab's own messages, each followed by the details on a
    // line of its own where there are any.
    QLabel* lbOpenFaile;
    QLabel* lbNoUsbDevice;
    QLabel* lbTextNotInCodePage;
    QLabel* lbTextTooLong;
    QLabel* lbUnknownCodePage;
    QLabel* lbNoLogoFile;
    QLabel* lbLogoMissing;
    QLabel* lbLogoNotPacked;
    // Why a write failed at the device: no answer, a refusal, a lost line.
    QLabel* lbNoAnswer;
    QLabel* lbRefused;
    QLabel* lbLineLost;

private:
    void BuildControls();
    void LoadOwnerInfo();
    // Fills DeviceInfo's record from the controls.
    void FillDeviceInfo();
    // The operations of the write over the identified protocol; raises when
    // one fails or Stop was pressed.
    void RunSequence();
    // Why the logo write failed, when the file tells it; empty otherwise.
    std::string LogoFault() const;
    // How the latest exchange with the device failed, in the window's
    // language with the link's reason; empty when none failed.
    QString WhyExchangeFailed() const;
    // Write shown, Stop hidden.
    void ShowIdle();
    static std::string OwnerInfoFileName();
    // The owner information as the controls show it, in the order and form
    // the file keeps it.
    ui::TProfileValues ShownOwnerInfo() const;

    // The owner information as the form read it, so that a close writes
    // only what the operator changed here.
    ui::TValuesRead FOwnerInfoRead;
};

// Set while the main window holds the form.
extern TfrmDeviceInfo* frmDeviceInfo;
