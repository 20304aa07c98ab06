/*
 * Builds the Device Info tab, keeps its owner information in the owner-information file and writes
 * it into the device. OemFields fixes one order for the file: HeldOwnerInfo reads the values,
 * LoadOwnerInfo puts them into the controls and records them in FOwnerInfoRead, and ShownOwnerInfo
 * returns the controls in the same order and form, so SaveSettings writes only changes.
 * btnWriteClick fills DeviceInfo's record, refuses any text the code page or its slot cannot hold,
 * opens the link unless a USB-HID device is connected, and runs RunSequence. btnStopClick sets
 * Stopped, which RunSequence checks before each exchange, and cancels both device objects.
 */
#include "ui/frmDeviceInfo.h"

#include <QCheckBox>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>
#include <QSplitter>
#include <QStyle>
#include <QTabWidget>
#include <QToolButton>
#include <QValidator>
#include <QVBoxLayout>
#include <filesystem>
#include <optional>
#include <stdexcept>
#include <string_view>

#include "engine/ExchangeEnd.h"
#include "engine/uComm.h"
#include "engine/uDeviceInfo.h"
#include "engine/uDeviceVersion.h"
#include "engine/uUpgradeFile.h"
#include "link/uCommApplication.h"
#include "platform/ini/IniFile.h"
#include "platform/text/Message.h"
#include "platform/text/TextCodec.h"
#include "ui/Controls.h"
#include "ui/SlotErrorBarrier.h"
#include "ui/OperationGuard.h"
#include "ui/ProfileAccess.h"
#include "ui/MessageLanguage.h"
#include "ui/ProgramFiles.h"
#include "ui/TabFormParts.h"
#include "ui/Prompts.h"
#include "ui/frmCommSettings.h"
#include "ui/uConfig.h"
#include "ui/uPowerLang.h"

// Null until the main window assigns the form; FollowUsbDevice on the Upgrade tab checks it before
// calling SetCommSetupEnabled.
TfrmDeviceInfo* frmDeviceInfo = nullptr;

namespace {

// Upper bound of both line spin edits; FillDeviceInfo narrows their values to std::uint8_t, which
// 0 to 9 always fits.
constexpr int LargestLineValue = 9;

// Limits what the operator types into an edit, while a longer text read
// from the file is still shown whole and may be shortened.
class TTypingLimit final : public QValidator {
public:
    // FLength starts at the edit's current length and follows every textChanged, so validate
    // compares against the text as it stood before the keystroke being checked.
    TTypingLimit(QLineEdit* Edit, int Limit) : QValidator(Edit), FLimit(Limit), FLength(Edit->text().size()) {
        connect(Edit, &QLineEdit::textChanged, this, [this](const QString& text) { FLength = text.size(); });
    }
    // Rejects an input only when it is over the limit and also longer than the current text.
    // Example with limit 20 and a 25-character text read from the file: deleting down to 24 is
    // accepted since 24 is not above 25, a 26th character is refused, and once the text is down to
    // 20 a 21st is refused. QLineEdit does not validate text put in by setText, so LoadOwnerInfo
    // can show the longer text whole.
    State validate(QString& Input, int&) const override {
        return Input.size() > FLimit && Input.size() > FLength ? Invalid : Acceptable;
    }

private:
    // The most characters accepted from the keyboard.
    int FLimit;
    // Length of the edit's text as last changed, kept by the textChanged connection.
    qsizetype FLength;
};

// The keys of "OEM.dat" in the order in which they are read and written.
enum class TOemValue {
    Number,     // a spin edit
    Text,       // an edit
    Customize,  // 1: Customize chosen; anything else: Company (written 1 or 0)
    ShowLogo,   // 0: "Visible" ticked; anything else: not ticked (written 0 or 1)
};
// One key of the file with how its value is read and shown; only Number entries set Spin and only
// Text entries set Edit, while Customize and ShowLogo use the fixed controls rbCustomize,
// rbCompany and cbShowLogo and leave both null.
struct TOemField {
    const char* Key;
    TOemValue Value;
    QSpinBox* TfrmDeviceInfo::*Spin = nullptr;
    QLineEdit* TfrmDeviceInfo::*Edit = nullptr;
};
// The order is shared by HeldOwnerInfo, ShownOwnerInfo and LoadOwnerInfo, which pairs held[i] with
// OemFields[i] by position, so an entry moved here moves in all three lists alike.
const TOemField OemFields[] = {
    {"Line1", TOemValue::Number, &TfrmDeviceInfo::seLine1},
    {"Line2", TOemValue::Number, &TfrmDeviceInfo::seLine2},
    {"DevCPLogo", TOemValue::Text, nullptr, &TfrmDeviceInfo::mmDevCPLogo},
    {"DevStyle", TOemValue::Text, nullptr, &TfrmDeviceInfo::mmDevStyle},
    {"DevLog", TOemValue::Text, nullptr, &TfrmDeviceInfo::mmDevLogo},
    {"SecDevStyle", TOemValue::Text, nullptr, &TfrmDeviceInfo::mmSecDevStyle},
    {"InfoSytle", TOemValue::Customize},
    {"MarketPhone", TOemValue::Text, nullptr, &TfrmDeviceInfo::mmMarketPhone},
    {"SalePhone", TOemValue::Text, nullptr, &TfrmDeviceInfo::mmSalePhone},
    {"EMail", TOemValue::Text, nullptr, &TfrmDeviceInfo::mmEMail},
    {"Phone", TOemValue::Text, nullptr, &TfrmDeviceInfo::mmPhone},
    {"Fax", TOemValue::Text, nullptr, &TfrmDeviceInfo::mmFax},
    {"WebSite", TOemValue::Text, nullptr, &TfrmDeviceInfo::mmWebSite},
    {"LogoPath", TOemValue::Text, nullptr, &TfrmDeviceInfo::mmLogoPath},
    {"ShowLogo", TOemValue::ShowLogo},
};
// Used when the file has no such key: InfoSytle 1 chooses Customize, and ShowLogo 1 leaves
// "Visible" unticked.
constexpr std::int32_t DefaultInfoSytle = 1;
constexpr std::int32_t DefaultShowLogo = 1;

// The texts that go to the device, each with the panel that names it and
// its slot in the device.
struct TSentText {
    // The group box whose title names this text in a refusal message.
    QGroupBox* TfrmDeviceInfo::*Panel;
    QLineEdit* TfrmDeviceInfo::*Edit;
    // Its Length is the most bytes the device keeps for this text.
    TDeviceInfo::TSlot Slot;
};
// Ten of the eleven text fields; mmLogoPath is absent, so the logo path is never checked against
// the code page or a slot.
const TSentText SentTexts[] = {
    {&TfrmDeviceInfo::pnlcl, &TfrmDeviceInfo::mmDevCPLogo, TDeviceInfo::DevCPLogoSlot},
    {&TfrmDeviceInfo::suiPanel3, &TfrmDeviceInfo::mmDevStyle, TDeviceInfo::DevStyleSlot},
    {&TfrmDeviceInfo::suiPanel1, &TfrmDeviceInfo::mmDevLogo, TDeviceInfo::DevLogoSlot},
    {&TfrmDeviceInfo::suiPanel4, &TfrmDeviceInfo::mmSecDevStyle, TDeviceInfo::SecDevStyleSlot},
    {&TfrmDeviceInfo::suiPanel10, &TfrmDeviceInfo::mmMarketPhone, TDeviceInfo::MarketPhoneSlot},
    {&TfrmDeviceInfo::suiPanel11, &TfrmDeviceInfo::mmSalePhone, TDeviceInfo::SalePhoneSlot},
    {&TfrmDeviceInfo::suiPanel9, &TfrmDeviceInfo::mmEMail, TDeviceInfo::EMailSlot},
    {&TfrmDeviceInfo::suiPanel8, &TfrmDeviceInfo::mmPhone, TDeviceInfo::PhoneSlot},
    {&TfrmDeviceInfo::suiPanel7, &TfrmDeviceInfo::mmFax, TDeviceInfo::FaxSlot},
    {&TfrmDeviceInfo::suiPanel6, &TfrmDeviceInfo::mmWebSite, TDeviceInfo::WebSiteSlot},
};

// Returns *Object, or throws std::logic_error "<What> does not exist." when it is null, so a
// missing global ends the handler with that message instead of being dereferenced.
template <class T>
T& Existing(T* Object, const char* What) {
    if (Object == nullptr) throw std::logic_error(std::string(What) + " does not exist.");
    return *Object;
}

// Without Config the platform's default device code page is used.
std::string CodePage() {
    return Config != nullptr ? Config->GetDeviceCodePage() : std::string(platform::text::kDefaultDeviceCodePage);
}

// Each owner-information value as File reads (its default where the file has
// none), in the order and form TfrmDeviceInfo::ShownOwnerInfo gives them.
ui::TProfileValues HeldOwnerInfo(const std::string& File) {
    const platform::ini::IniFile file(File);
    const char* const section = TfrmDeviceInfo::OwnerInfoSection;
    ui::TProfileValues values;
    // Customize and ShowLogo are cut down to "1" or "0" exactly as ShownOwnerInfo writes them, so
    // an odd stored value compares equal to untouched controls and a close leaves it in the file.
    // Example: InfoSytle=5 reads as "0", shows Company, and ShownOwnerInfo also gives "0"; a
    // missing ShowLogo reads as the default 1 and so "1". Numbers are not cut down: Line1=12 stays
    // "12" here.
    for (const TOemField& field : OemFields) {
        std::string value;
        switch (field.Value) {
            case TOemValue::Number:
                // A missing number reads as 0.
                value = std::to_string(ui::ReadProfileInt(file, section, field.Key, 0));
                break;
            case TOemValue::Text:
                value = file.ReadString(section, field.Key, "");
                break;
            case TOemValue::Customize:
                value = ui::ReadProfileInt(file, section, field.Key, DefaultInfoSytle) == 1 ? "1" : "0";
                break;
            case TOemValue::ShowLogo:
                value = ui::ReadProfileInt(file, section, field.Key, DefaultShowLogo) == 0 ? "0" : "1";
                break;
        }
        values.emplace_back(field.Key, std::move(value));
    }
    return values;
}

}  // namespace

TfrmDeviceInfo::TfrmDeviceInfo() : TTabForm("frmDeviceInfo", "TfrmDeviceInfo") {
    // Must come first: LoadOwnerInfo writes into the controls built here.
    BuildControls();
    if (CommApplication != nullptr) CommApplication->LogDetail = true;
    pcUserInfo->setCurrentWidget(tsUserInfo1);
    LoadOwnerInfo();
}

TfrmDeviceInfo::~TfrmDeviceInfo() = default;

std::string TfrmDeviceInfo::OwnerInfoFileName() { return ui::OperatorsCopy(ui::OwnerInfoFileTitle); }

void TfrmDeviceInfo::BuildControls() {
    QVBoxLayout* outer = ui::DockedTabLayout(this);
    const auto panel = [this](QWidget* parent, const char* name) { return ui::PlainPanel(*this, parent, name); };

    Panel1 = panel(this, "Panel1");
    auto* top = new QHBoxLayout(Panel1);
    top->setContentsMargins(4, 4, 4, 0);
    GroupBox2 = Own(new QGroupBox(QStringLiteral("Info Sytle"), Panel1), "GroupBox2");
    auto* choices = new QHBoxLayout(GroupBox2);
    rbCompany = Own(new QRadioButton(QStringLiteral("Company"), GroupBox2), "rbCompany");
    rbCustomize = Own(new QRadioButton(QStringLiteral("Customize"), GroupBox2), "rbCustomize");
    // Customize is the default only until LoadOwnerInfo checks one of the two, and the two buttons
    // in GroupBox2 exclude each other, so exactly one is checked at any time.
    rbCustomize->setChecked(true);
    choices->addWidget(rbCompany);
    choices->addWidget(rbCustomize);
    btnCommSetup = Own(new QToolButton(Panel1), "btnCommSetup");
    btnCommSetup->setIcon(style()->standardIcon(QStyle::SP_DriveNetIcon));
    btnCommSetup->setToolTip(QStringLiteral("Communication Settings"));
    // The settings button is off while a USB-HID device is connected, the same rule
    // SetCommSetupEnabled applies on later device changes.
    btnCommSetup->setEnabled(!UsbConnected);
    top->addWidget(GroupBox2);
    top->addStretch(1);
    top->addWidget(btnCommSetup, 0, Qt::AlignTop);
    outer->addWidget(Panel1);

    pcUserInfo = Own(new QTabWidget(this), "pcUserInfo");
    tsUserInfo1 = new QWidget();
    pcUserInfo->addTab(tsUserInfo1, QStringLiteral("Info"));
    Own(tsUserInfo1, "tsUserInfo1");
    auto* page = new QVBoxLayout(tsUserInfo1);
    outer->addWidget(pcUserInfo, 1);

    Panel5 = panel(tsUserInfo1, "Panel5");
    auto* columns = new QHBoxLayout(Panel5);
    columns->setContentsMargins(0, 0, 0, 0);
    Splitter1 = Own(new QSplitter(Qt::Horizontal, Panel5), "Splitter1");
    columns->addWidget(Splitter1);
    Panel2 = panel(Splitter1, "Panel2");
    Panel3 = panel(Splitter1, "Panel3");
    auto* left = new QVBoxLayout(Panel2);
    auto* right = new QVBoxLayout(Panel3);
    left->setContentsMargins(0, 0, 0, 0);
    right->setContentsMargins(0, 0, 0, 0);
    Splitter1->addWidget(Panel2);
    Splitter1->addWidget(Panel3);
    page->addWidget(Panel5, 1);

    // A captioned box holding one edit that takes at most Limit characters
    // from the keyboard.
    const auto box = [this](QWidget* parent, QVBoxLayout* column, const char* caption, const char* name,
                            QLineEdit*& edit, const char* editName, int limit) {
        auto* group = Own(new QGroupBox(QString::fromUtf8(caption), parent), name);
        ui::SetLangKind(group, ui::TLangKind::SkinPanel);
        auto* row = new QHBoxLayout(group);
        edit = Own(new QLineEdit(group), editName);
        // The validator is the edit's child through QValidator(Edit), so it is deleted with the
        // edit.
        edit->setValidator(new TTypingLimit(edit, limit));
        row->addWidget(edit, 1);
        column->addWidget(group);
        return group;
    };
    const auto lineValue = [this](QGroupBox* group, QLabel*& label, const char* caption, const char* labelName,
                                  QSpinBox*& spin, const char* spinName) {
        label = Own(new QLabel(QString::fromUtf8(caption), group), labelName);
        spin = Own(new QSpinBox(group), spinName);
        spin->setRange(0, LargestLineValue);
        group->layout()->addWidget(label);
        group->layout()->addWidget(spin);
    };
    // The limits count characters typed, while btnWriteClick checks bytes in the device's code
    // page against each slot, so a text within its limit here can still be refused at Write when
    // its characters take several bytes each.
    pnlcl = box(Panel2, left, "Company Logo", "pnlcl", mmDevCPLogo, "mmDevCPLogo", 20);
    lineValue(pnlcl, Label1, "Line 1", "Label1", seLine1, "seLine1");
    suiPanel1 = box(Panel2, left, "Dev Logo", "suiPanel1", mmDevLogo, "mmDevLogo", 20);
    lineValue(suiPanel1, Label2, "Line 2", "Label2", seLine2, "seLine2");
    suiPanel3 = box(Panel2, left, "Dev Style", "suiPanel3", mmDevStyle, "mmDevStyle", 20);
    suiPanel4 = box(Panel2, left, "Second Dev Style", "suiPanel4", mmSecDevStyle, "mmSecDevStyle", 12);
    suiPanel10 = box(Panel2, left, "Sale Phone", "suiPanel10", mmMarketPhone, "mmMarketPhone", 20);
    suiPanel9 = box(Panel3, right, "EMail", "suiPanel9", mmEMail, "mmEMail", 20);
    suiPanel8 = box(Panel3, right, "Phone", "suiPanel8", mmPhone, "mmPhone", 20);
    suiPanel7 = box(Panel3, right, "Fax", "suiPanel7", mmFax, "mmFax", 20);
    // WebSite takes 31 characters from the keyboard and Second Dev Style 12; every other edit here
    // takes 20.
    suiPanel6 = box(Panel3, right, "WebSite", "suiPanel6", mmWebSite, "mmWebSite", 31);
    suiPanel11 = box(Panel3, right, "Custromer Service", "suiPanel11", mmSalePhone, "mmSalePhone", 20);
    left->addStretch(1);
    right->addStretch(1);

    suiPanel5 = Own(new QGroupBox(QStringLiteral("Logo Path"), tsUserInfo1), "suiPanel5");
    ui::SetLangKind(suiPanel5, ui::TLangKind::SkinPanel);
    auto* logo = new QHBoxLayout(suiPanel5);
    Label3 = Own(new QLabel(QStringLiteral("Path"), suiPanel5), "Label3");
    mmLogoPath = Own(new QLineEdit(suiPanel5), "mmLogoPath");
    btnLogoPath = Own(new QPushButton(QStringLiteral("Select"), suiPanel5), "btnLogoPath");
    // Ticked means ShowLogo 0 in the file and in the device record; unticked means 1.
    cbShowLogo = Own(new QCheckBox(QStringLiteral("Visible"), suiPanel5), "cbShowLogo");
    logo->addWidget(Label3);
    logo->addWidget(mmLogoPath, 1);
    logo->addWidget(btnLogoPath);
    logo->addWidget(cbShowLogo);
    page->addWidget(suiPanel5);

    // Write and Stop share one place; Write shows while idle.
    Panel4 = panel(this, "Panel4");
    auto* bottom = new QHBoxLayout(Panel4);
    bottom->setContentsMargins(4, 0, 4, 4);
    btnWrite = Own(new QPushButton(QStringLiteral("Write"), Panel4), "btnWrite");
    btnStop = Own(new QPushButton(QStringLiteral("Stop"), Panel4), "btnStop");
    // Stop shows only while a write runs; btnWriteClick swaps the two and ShowIdle swaps them
    // back.
    btnStop->hide();
    bottom->addStretch(1);
    bottom->addWidget(btnWrite);
    bottom->addWidget(btnStop);
    outer->addWidget(Panel4);

    const auto message = [this](const char* name, const char* text) {
        return ui::MessageLabel(*this, this, name, text);
    };
    // The sentences are read from these labels' texts when a message is built, so each message
    // takes whatever text its label holds at that moment.
    lbOpenFaile = message("lbOpenFaile", "Can Not Open Device");
    lbNoUsbDevice = message("lbNoUsbDevice", "No USB-HID device is there to write to.");
    lbTextNotInCodePage =
        message("lbTextNotInCodePage", "This text holds characters that the device's code page cannot hold:");
    // %1 is the code page, %2 the bytes the text takes and %3 the slot's length, filled in that
    // order by btnWriteClick.
    lbTextTooLong = message("lbTextTooLong",
                            "This text takes %2 bytes in the device's code page %1, and the device keeps at most %3:");
    lbUnknownCodePage = message("lbUnknownCodePage", "The device code page in the settings is not known:");
    lbNoAnswer = message("lbNoAnswer", "The device did not answer.");
    lbRefused = message("lbRefused", "The device did not accept what was sent.");
    lbLineLost = message("lbLineLost", "The line to the device was lost.");
    lbNoLogoFile = message("lbNoLogoFile", "No logo file is chosen, and the device takes a logo.");
    lbLogoMissing = message("lbLogoMissing", "The logo file does not exist:");
    lbLogoNotPacked = message("lbLogoNotPacked", "The logo file is not a valid packed file:");
    ui::MessageLabels(*this, this, upgradefile::Messages);

    // btnWrite is registered as a starter with the program-wide operation guard whose scope
    // btnWriteClick acquires.
    ui::TOperationGuard::Instance().AddStarter(btnWrite);

    const auto guarded = [this](void (TfrmDeviceInfo::*handler)()) { return ui::ErrorBarrierSlot(this, handler); };
    connect(btnLogoPath, &QPushButton::clicked, this, guarded(&TfrmDeviceInfo::btnLogoPathClick));
    connect(btnWrite, &QPushButton::clicked, this, guarded(&TfrmDeviceInfo::btnWriteClick));
    connect(btnStop, &QPushButton::clicked, this, guarded(&TfrmDeviceInfo::btnStopClick));
    connect(btnCommSetup, &QToolButton::clicked, this, guarded(&TfrmDeviceInfo::btnCommSetupClick));
}

void TfrmDeviceInfo::LoadOwnerInfo() {
    // The values are read once and kept whole, so the baseline FOwnerInfoRead records is exactly
    // what the controls were filled from.
    const ui::TProfileValues held = HeldOwnerInfo(OwnerInfoFileName());
    for (std::size_t i = 0; i < std::size(OemFields); ++i) {
        const TOemField& field = OemFields[i];
        const std::string& value = held[i].second;
        switch (field.Value) {
            // A stored number above 9 is clamped by the spin edit, so ShownOwnerInfo later gives
            // "9" against the held "12" and a close writes 9.
            case TOemValue::Number:
                (this->*field.Spin)->setValue(ui::ParseProfileInt(value, 0));
                break;
            case TOemValue::Text:
                (this->*field.Edit)->setText(QString::fromStdString(value));
                break;
            case TOemValue::Customize:
                (value == "1" ? rbCustomize : rbCompany)->setChecked(true);
                break;
            case TOemValue::ShowLogo:
                // Only "0" ticks "Visible", the file's value for a shown logo.
                cbShowLogo->setChecked(value == "0");
                break;
        }
    }
    // Recorded after the controls are filled, as the baseline that SaveSettings compares
    // ShownOwnerInfo against.
    FOwnerInfoRead.Read(held);
}

// The inverse of LoadOwnerInfo's mapping: Customize checked gives "1", "Visible" ticked gives "0",
// and the number and text fields give their current contents.
ui::TProfileValues TfrmDeviceInfo::ShownOwnerInfo() const {
    ui::TProfileValues values;
    for (const TOemField& field : OemFields) {
        switch (field.Value) {
            case TOemValue::Number:
                values.emplace_back(field.Key, std::to_string((this->*field.Spin)->value()));
                break;
            case TOemValue::Text:
                values.emplace_back(field.Key, (this->*field.Edit)->text().toStdString());
                break;
            case TOemValue::Customize:
                values.emplace_back(field.Key, rbCustomize->isChecked() ? "1" : "0");
                break;
            case TOemValue::ShowLogo:
                values.emplace_back(field.Key, cbShowLogo->isChecked() ? "0" : "1");
                break;
        }
    }
    return values;
}

void TfrmDeviceInfo::SaveSettings() {
    // Only what the operator changed here is written, with one replacement
    // of the file: a crash or a refused value leaves the old set of keys or
    // the new one, never a mix; a close with nothing changed writes nothing
    // and so has nothing to tell; what others wrote meanwhile stays.
    platform::ini::IniFile file(OwnerInfoFileName());
    FOwnerInfoRead.Save(file, OwnerInfoSection, ShownOwnerInfo(), ui::StandInAt(file.FileName()));
}

void TfrmDeviceInfo::btnLogoPathClick() {
    const QString chosen =
        ui::Prompts().OpenFileName(this, QString(), QString(), ui::DialogFilter(QString::fromUtf8(LogoFileFilter)));
    // A cancelled dialog returns an empty name and leaves the path as it was.
    if (!chosen.isEmpty()) mmLogoPath->setText(chosen);
}

void TfrmDeviceInfo::btnCommSetupClick() {
    // RunCommSettings needs a language by reference, so a default-constructed TPowerLang is passed
    // when the form has none; the Upgrade tab's button opens nothing in that case.
    ui::TPowerLang standIn;
    RunCommSettings(this, Language() != nullptr ? *Language() : standIn, TCommTranslateStep::AfterLoad);
}

void TfrmDeviceInfo::SetCommSetupEnabled(bool Enabled) { btnCommSetup->setEnabled(Enabled); }

void TfrmDeviceInfo::FillDeviceInfo() {
    // Throws before any field is touched when DeviceInfo is null.
    DDeviceInfo& info = Existing(DeviceInfo, "The owner-information object").Info;
    const auto text = [](QLineEdit* edit) { return edit->text().toStdString(); };
    // The spin edits hold 0 to 9, so the narrowing keeps the value.
    info.Line1 = static_cast<std::uint8_t>(seLine1->value());
    info.Line2 = static_cast<std::uint8_t>(seLine2->value());
    info.DevCPLogo = text(mmDevCPLogo);
    info.DevStyle = text(mmDevStyle);
    info.DevLogo = text(mmDevLogo);
    // CompanyStyle is 1 when Company is chosen, the opposite sense of the file's InfoSytle, where
    // 1 means Customize.
    info.CompanyStyle = rbCompany->isChecked() ? 1 : 0;
    info.SecDevStyle = text(mmSecDevStyle);
    info.MarketPhone = text(mmMarketPhone);
    info.SalePhone = text(mmSalePhone);
    info.EMail = text(mmEMail);
    info.Phone = text(mmPhone);
    info.Fax = text(mmFax);
    info.WebSite = text(mmWebSite);
    info.LogoPath = text(mmLogoPath);
    // The same sense as the file: 0 when "Visible" is ticked.
    info.ShowLogo = cbShowLogo->isChecked() ? 0 : 1;
}

void TfrmDeviceInfo::ShowIdle() {
    btnWrite->show();
    btnStop->hide();
}

// Checks run in this order: no path, a path that does not exist (the error_code form of exists
// returns false instead of throwing), then, for every model but the text-logo one, whether the
// file loads as a TUpgradeFile. Called only from RunSequence, after DeviceInfo has been used
// there.
std::string TfrmDeviceInfo::LogoFault() const {
    const DDeviceInfo& info = DeviceInfo->Info;
    const auto text = [](const QLabel* message) { return message->text().toStdString(); };
    if (info.LogoPath.empty()) return text(lbNoLogoFile);
    std::error_code error;
    if (!std::filesystem::exists(info.LogoPath, error)) return text(lbLogoMissing) + "\n" + info.LogoPath;
    // For the text-logo model an existing file is enough.
    if (info.ModelCode == TDeviceInfo::TextLogoModel) return {};
    TUpgradeFile file;
    // A non-zero load result gives the sentence, the path and TUpgradeFile's reason put into the
    // window's language by ui::InLanguage, each on its own line.
    if (file.LoadFromFile(info.LogoPath) != 0)
        return text(lbLogoNotPacked) + "\n" + info.LogoPath + "\n" + ui::InLanguage(this, file.Reason()).toStdString();
    return {};
}

void TfrmDeviceInfo::RunSequence() {
    // btnWriteClick has already used DeviceInfo in FillDeviceInfo and when setting the code page.
    TDeviceInfo& device = *DeviceInfo;
    switch (device.Protocol) {
        // Colon and Angle need no preparation; DKR needs both the info object and the logo writer
        // to select USB device 0 first, or the write stops with lbNoUsbDevice's text; any other
        // protocol returns at once with nothing sent.
        case ProtocolColon:
        case ProtocolAngle:
            break;
        case ProtocolDKR:
            if (!device.UsbCommand.SelectDevice(0) ||
                !Existing(uComm::DeviceUpdateLogo, "The logo writer").UsbCommand.SelectDevice(0))
                throw std::runtime_error(lbNoUsbDevice->text().toStdString());
            break;
        default:
            return;
    }
    // A Stop pressed between two exchanges ends the write as well.
    const auto step = [this](auto&& operation) {
        if (Stopped) throw uComm::ECommand();
        operation();
    };
    step([&] { device.DoReadVCPart(0); });
    step([&] { device.DoWriteUserInfoP(0); });
    step([&] { device.DoWriteUserInfo(0); });
    step([&] { device.DoWriteCompanyInfo(0); });
    step([&] { device.DoWriteShowLogo(0); });
    step([&] { device.DoCheckLogo(0); });
    // DoCheckLogo sets LogoReady; any value but 1 ends the sequence without writing the logo.
    if (device.Info.LogoReady != 1) return;
    // A logo write that fails as an exchange is first explained by LogoFault, when the file is the
    // cause; otherwise, or after a Stop, the ECommand goes on so btnWriteClick reports how the
    // exchange ended.
    step([&] {
        try {
            device.DoWriteCompanyLogo(0);
        } catch (const uComm::ECommand&) {
            const std::string fault = Stopped ? std::string() : LogoFault();
            if (!fault.empty()) throw std::runtime_error(fault);
            throw;
        }
    });
    // A Stop during the logo write that let it return normally still ends the write as stopped.
    if (Stopped) throw uComm::ECommand();
}

void TfrmDeviceInfo::btnWriteClick() {
    ui::TOperationScope operation;
    // Another link operation holds the guard; the click does nothing.
    if (!operation.Acquired()) return;
    TCommApplication& link = Existing(CommApplication, "The link object");
    const auto hideBusy = [&] { link.ShowBusy(nullptr, false, true); };
    link.ShowBusy(nullptr, true, true);
    Stopped = false;
    btnWrite->hide();
    btnStop->show();
    // Pending events are processed so the busy state and the Stop button show before the checks
    // and the exchanges begin.
    msgpump::ProcessMessages();

    FillDeviceInfo();
    // A text the device's code page cannot hold, or that takes more bytes
    // there than its slot holds, is refused before anything is sent, so the
    // device never shows a text other than the one entered.
    const std::string codePage = CodePage();
    // The sequence converts with the same code page that is checked here.
    DeviceInfo->DeviceCodePage = codePage;
    for (const TSentText& sent : SentTexts) {
        const QString entered = (this->*sent.Edit)->text();
        const std::optional<std::string> bytes = platform::text::FromUtf8(entered.toStdString(), codePage);
        // A text passes when it converts and its bytes fit the slot. Example: a slot of Length 20
        // and a text of 12 characters taking 2 bytes each give 24 bytes, so the write is refused
        // with %1 the code page, %2 24 and %3 20.
        if (bytes && bytes->size() <= sent.Slot.Length) continue;
        // Each refusal undoes the busy state and ends the operation before the message shows, and
        // nothing has been sent yet.
        hideBusy();
        ShowIdle();
        operation.End();
        // The text is named by its panel's title and shown quoted after it on a new line.
        const QString named = QStringLiteral("\n%1: \"%2\"").arg((this->*sent.Panel)->title(), entered);
        QString details;
        // An unknown code page is reported before anything about the text, naming only the code
        // page.
        if (!platform::text::IsKnownCodePage(codePage)) {
            details = lbUnknownCodePage->text() + QLatin1Char('\n') + QString::fromStdString(codePage);
        } else if (!bytes) {
            details = lbTextNotInCodePage->text() + named +
                      QStringLiteral(" (%1)").arg(QString::fromStdString(codePage));
        } else {
            const std::string sentence = platform::text::FillPlaces(
                lbTextTooLong->text().toStdString(),
                {codePage, std::to_string(bytes->size()), std::to_string(sent.Slot.Length)});
            details = QString::fromStdString(sentence) + named;
        }
        ui::Prompts().ShowMessage(this, details);
        return;
    }

    // Over USB-HID no link is opened here; otherwise the link opens with the stored settings, and
    // a failed open is reported with lbOpenFaile's text passed through ui::WithLinkReason.
    if (!UsbConnected && !link.Open(Existing(Config, "The settings").GetCommSettings())) {
        hideBusy();
        ShowIdle();
        const QString message = ui::WithLinkReason(lbOpenFaile->text());
        operation.End();
        ui::Prompts().ShowMessage(this, message);
        return;
    }
    // Cleared just before the first exchange, so WhyExchangeFailed reads how this write ended and
    // not an earlier one.
    ForgetExchangeEnd();
    try {
        // The protocol is identified again on every write, and RunSequence follows it.
        DeviceInfo->Protocol = Existing(DeviceVersion, "The identification object").CheckDevice();
        RunSequence();
    } catch (const std::exception& error) {
        QString text = QString::fromUtf8(WriteFailedMessage);
        // An exchange that failed says how it ended (no answer, a refusal, a
        // lost line) when the operator did not stop it; anything else tells
        // the operator why itself.
        if (std::string_view(error.what()) != uComm::ECommand().what()) {
            text += QLatin1Char('\n') + QString::fromStdString(error.what());
        } else if (const QString why = Stopped ? QString() : WhyExchangeFailed(); !why.isEmpty()) {
            text += QLatin1Char('\n') + why;
        }
        // The tab is made idle and the link closed before the operation ends and the message
        // shows, in the same order as on success.
        ShowIdle();
        link.Close();
        hideBusy();
        operation.End();
        ui::Prompts().ShowMessage(this, text);
        return;
    }
    ShowIdle();
    link.Close();
    hideBusy();
    // The result is shown once the operation has ended.
    operation.End();
    // After a Stop no success message shows.
    if (!Stopped) ui::Prompts().ShowMessage(this, QString::fromUtf8(WriteOkMessage));
}

// Only NoAnswer, Refused and LineLost have sentences; any other end gives an empty text, so
// btnWriteClick adds nothing.
QString TfrmDeviceInfo::WhyExchangeFailed() const {
    const TExchangeOutcome outcome = LastExchangeEnd();
    const QLabel* sentence = nullptr;
    switch (outcome.End) {
    case TExchangeEnd::NoAnswer: sentence = lbNoAnswer; break;
    case TExchangeEnd::Refused: sentence = lbRefused; break;
    case TExchangeEnd::LineLost: sentence = lbLineLost; break;
    default: return {};
    }
    // The link's reason is its own wording, as the system gives it.
    return outcome.Reason.empty() ? sentence->text()
                                  : sentence->text() + QLatin1Char('\n') + QString::fromStdString(outcome.Reason);
}

void TfrmDeviceInfo::btnStopClick() {
    // Stopped is set before the cancels, and each device object is cancelled only when it exists.
    Stopped = true;
    if (DeviceInfo != nullptr) DeviceInfo->Cancel();
    if (uComm::DeviceUpdateLogo != nullptr) uComm::DeviceUpdateLogo->Cancel();
}
