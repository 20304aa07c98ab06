/*
 * Lists the serial ports present and runs the communication settings dialog. RunCommSettings
 * builds the dialog with the port list and has Lang translate it before or after Load fills it
 * from the global Config, depending on Step. It remembers the port text Load showed and records
 * what the file held. On OK it hands that record and the dialog's values to WriteChanged. Held and
 * Shown render the file's values and the dialog's fields as the same key and string pairs.
 */
#include "ui/frmCommSettings.h"

#include <QComboBox>
#include <QDir>
#include <QFileInfo>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>
#include <algorithm>

#include "ui/Controls.h"
#include "ui/Prompts.h"
#include "ui/ProfileAccess.h"
#include "ui/uConfig.h"
#include "ui/uPowerLang.h"

namespace {

constexpr const char* DevicePrefix = "/dev/";
constexpr const char* PortPrefix = "Com";
// This is the length of PortPrefix, so "Com3" leaves "3" after mid.
constexpr int PortPrefixLength = 3;

}  // namespace

QStringList ListSerialPorts(const QString& SysClassTty) {
    // Only these driver name families count, each followed directly by a digit: ttyUSB0 matches,
    // but a bare ttyS does not.
    static const char* const kinds[] = {"ttyS", "ttyUSB", "ttyACM", "ttyAMA"};
    QStringList ports;
    const QDir dir(SysClassTty);
    for (const QString& name : dir.entryList(QDir::Dirs | QDir::System | QDir::NoDotAndDotDot)) {
        bool known = false;
        for (const char* kind : kinds) {
            const QString k = QString::fromLatin1(kind);
            // The name must have at least one character after the prefix, and that character must
            // be a digit.
            if (name.size() > k.size() && name.startsWith(k) && name[k.size()].isDigit()) known = true;
        }
        // A serial driver that exists only in name has no device behind it.
        if (known && QFileInfo::exists(dir.filePath(name + "/device"))) ports.append(DevicePrefix + name);
    }
    // The order is textual and ignores case, so /dev/ttyS10 comes before /dev/ttyS2.
    std::sort(ports.begin(), ports.end(),
              [](const QString& a, const QString& b) { return a.compare(b, Qt::CaseInsensitive) < 0; });
    return ports;
}

TfrmCommSettings::TfrmCommSettings(QWidget* Parent, const QStringList& Ports)
    : QDialog(Parent), TLangForm(this, "TfrmCommSettings") {
    setObjectName("frmCommSettings");
    setWindowTitle("Comm Settings");
    setFixedSize(319, 261);
    sfrmCommSettings = Own(ui::CreateWindowCaption(this, ui::TLangKind::SkinForm), "sfrmCommSettings");
    auto label = [this](const char* name, const char* text, int y) {
        auto* l = Own(new QLabel(text, this), name);
        l->setGeometry(40, y, 90, 22);
        return l;
    };
    auto spin = [this](const char* name, int y) {
        auto* s = Own(new QSpinBox(this), name);
        s->setRange(0, MaxPort);
        // 1000 is only a starting value; Load replaces it with the value from Config.
        s->setValue(1000);
        s->setGeometry(140, y, 150, 22);
        return s;
    };
    rbSerial = Own(new QRadioButton("Serial", this), "rbSerial");
    rbSerial->setGeometry(16, 8, 120, 22);
    rbSerial->setChecked(true);
    Label1 = label("Label1", "CommPort", 34);
    cmbCommPort = Own(new QComboBox(this), "cmbCommPort");
    // The box is editable, so a port that is not in the list, such as a device path, can be typed.
    cmbCommPort->setEditable(true);
    cmbCommPort->setGeometry(140, 34, 150, 22);
    Label2 = label("Label2", "BaudRate", 62);
    cmbBaudRate = Own(new QComboBox(this), "cmbBaudRate");
    cmbBaudRate->setEditable(true);
    cmbBaudRate->addItems({"9600", "19200", "38400", "57600", "115200"});
    cmbBaudRate->setGeometry(140, 62, 150, 22);
    rbEthernet = Own(new QRadioButton("Ethernet", this), "rbEthernet");
    rbEthernet->setGeometry(16, 94, 120, 22);
    Label3 = label("Label3", "Local Port", 120);
    eLocalPort = spin("eLocalPort", 120);
    Label4 = label("Label4", "Remote Host", 148);
    cmbRemoteHost = Own(new QComboBox(this), "cmbRemoteHost");
    cmbRemoteHost->setEditable(true);
    cmbRemoteHost->setEditText(ui::TConfig::DefaultRemoteHost);
    cmbRemoteHost->setGeometry(140, 148, 150, 22);
    Label5 = label("Label5", "Remote Port", 176);
    eRemotePort = spin("eRemotePort", 176);
    const auto [ok, cancel] = ui::AddOkCancel(this, {64, 220}, {180, 220});
    btnOK = Own(ok, "btnOK");
    btnCancel = Own(cancel, "btnCancel");

    cmbCommPort->addItems(Ports);
    // The first port is selected, but Load then replaces the edit text with the stored port.
    if (!Ports.isEmpty()) cmbCommPort->setCurrentIndex(0);
}

namespace {

void Load(TfrmCommSettings& D, const ui::TConfig& C) {
    // Device type 2 shows as Ethernet; every other value shows as serial.
    if (C.GetDevType() == 2) D.rbEthernet->setChecked(true);
    else D.rbSerial->setChecked(true);
    const std::string device = C.GetCommDevice();
    // A stored device path takes priority. Otherwise the numeric port shows as the prefix plus the
    // number: port 3 shows as Com3.
    D.cmbCommPort->setEditText(device.empty() ? PortPrefix + QString::number(C.GetCommPort())
                                              : QString::fromStdString(device));
    D.cmbBaudRate->setEditText(QString::number(C.GetBaudRate()));
    D.cmbRemoteHost->setEditText(QString::fromStdString(C.GetRemoteHost()));
    D.eRemotePort->setValue(C.GetRemotePort());
    D.eLocalPort->setValue(C.GetLocalPort());
}

// What the file reads as for Key, in the form Shown gives it.
std::string Held(const ui::TConfig& C, const std::string& Key) {
    using ui::TConfig;
    if (Key == TConfig::KeyDevType) return std::to_string(C.GetDevType());
    if (Key == TConfig::KeyCommDevice) return C.GetCommDevice();
    if (Key == TConfig::KeyCommPort) return std::to_string(C.GetCommPort());
    if (Key == TConfig::KeyBaudRate) return std::to_string(C.GetBaudRate());
    if (Key == TConfig::KeyRemoteHost) return C.GetRemoteHost();
    if (Key == TConfig::KeyRemotePort) return std::to_string(C.GetRemotePort());
    // Any key not matched above falls through to the local port, so only the seven keys listed
    // below are meant to be asked for.
    return std::to_string(C.GetLocalPort());
}

// Every key the dialog stores, as the file reads.
ui::TProfileValues Held(const ui::TConfig& C) {
    ui::TProfileValues values;
    for (const char* key : {ui::TConfig::KeyDevType, ui::TConfig::KeyCommDevice, ui::TConfig::KeyCommPort,
                            ui::TConfig::KeyBaudRate, ui::TConfig::KeyRemoteHost, ui::TConfig::KeyRemotePort,
                            ui::TConfig::KeyLocalPort}) {
        values.emplace_back(key, Held(C, key));
    }
    return values;
}

// The dialog's fields in the form the settings file keeps them. ShownPort:
// the port text that Load showed; while it stands, the port is left out, so
// that the port settings stay as they are and a device path the box cannot
// show as such is not lost.
ui::TProfileValues Shown(const TfrmCommSettings& D, const QString& ShownPort) {
    ui::TProfileValues values;
    // If neither button is checked, the device type is left out.
    if (D.rbSerial->isChecked()) values.emplace_back(ui::TConfig::KeyDevType, "1");
    else if (D.rbEthernet->isChecked()) values.emplace_back(ui::TConfig::KeyDevType, "2");
    const QString port = D.cmbCommPort->currentText();
    // A changed port that starts with /dev/ is stored as the device. Any other changed text clears
    // the device and stores the number after the first three characters, with 0 as the fallback:
    // "Com5" gives 5.
    if (port != ShownPort && port.startsWith(DevicePrefix)) {
        values.emplace_back(ui::TConfig::KeyCommDevice, port.toStdString());
    } else if (port != ShownPort) {
        values.emplace_back(ui::TConfig::KeyCommDevice, "");
        values.emplace_back(ui::TConfig::KeyCommPort,
                            std::to_string(ui::ParseProfileInt(port.mid(PortPrefixLength).toStdString(), 0)));
    }
    values.emplace_back(
        ui::TConfig::KeyBaudRate,
        std::to_string(ui::ParseProfileInt(D.cmbBaudRate->currentText().toStdString(), ui::TConfig::DefaultBaudRate)));
    values.emplace_back(ui::TConfig::KeyRemoteHost, D.cmbRemoteHost->currentText().toStdString());
    // The spin boxes already keep these values within 0 to MaxPort.
    values.emplace_back(ui::TConfig::KeyRemotePort, std::to_string(D.eRemotePort->value()));
    values.emplace_back(ui::TConfig::KeyLocalPort, std::to_string(D.eLocalPort->value()));
    return values;
}

}  // namespace

void RunCommSettings(QWidget* Parent, ui::TPowerLang& Lang, TCommTranslateStep Step, const QStringList& Ports) {
    TfrmCommSettings dialog(Parent, Ports);
    // Step chooses whether Lang translates the empty dialog or the one Load has filled.
    if (Step == TCommTranslateStep::BeforeLoad) Lang.Translate(&dialog);
    Load(dialog, *Config);
    // The port text is captured after Load but before the AfterLoad translation, so Shown compares
    // against exactly what Load put in the box.
    const QString shownPort = dialog.cmbCommPort->currentText();
    if (Step == TCommTranslateStep::AfterLoad) Lang.Translate(&dialog);
    // OK stores, with one write of the file, only the fields that differ
    // from what the dialog read: OK with nothing changed writes nothing, and
    // what was written meanwhile by hand or by another window stays.
    ui::TValuesRead read;
    // The file's values are recorded before the dialog opens, and WriteChanged receives this
    // record together with the dialog's values.
    read.Read(Held(*Config));
    // Cancel, or closing the dialog, leaves the file untouched.
    if (ui::Prompts().ExecDialog(dialog) == QDialog::Accepted) Config->WriteChanged(read, Shown(dialog, shownPort));
}
