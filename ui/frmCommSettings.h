#pragma once
// The communication-settings dialog and its exchange with "Config.ini".

#include <QDialog>
#include <QString>
#include <QStringList>

#include "ui/LangComponents.h"

class QComboBox;
class QLabel;
class QPushButton;
class QRadioButton;
class QSpinBox;

namespace ui {
class TPowerLang;
}

// The machine's serial devices (entries of SysClassTty that have a device:
// ttyS, ttyUSB, ttyACM, ttyAMA) as device paths, sorted as text without
// regard to case.
QStringList ListSerialPorts(const QString& SysClassTty = "/sys/class/tty");

class TfrmCommSettings : public QDialog, public ui::TLangForm {
    Q_OBJECT
public:
    static constexpr int MaxPort = 65535;

    explicit TfrmCommSettings(QWidget* Parent = nullptr, const QStringList& Ports = ListSerialPorts());

    QObject* sfrmCommSettings;
    QLabel* Label1;
    QLabel* Label2;
    QLabel* Label3;
    QLabel* Label4;
    QLabel* Label5;
    QRadioButton* rbSerial;
    QComboBox* cmbCommPort;
    QComboBox* cmbBaudRate;
    QRadioButton* rbEthernet;
    QSpinBox* eLocalPort;
    QComboBox* cmbRemoteHost;
    QSpinBox* eRemotePort;
    QPushButton* btnOK;
    QPushButton* btnCancel;
};

// When the exchange translates the dialog: before loading the settings
// (the Upgrade tab) or after (the Device Info tab).
enum class TCommTranslateStep { BeforeLoad, AfterLoad };

// Shows the dialog with the settings of Config; OK stores every field with
// one write of the file (EProfileError, and nothing stored, when it cannot
// be written), Cancel stores nothing. A port text left as shown keeps the
// stored port as it was. Ports: the list offered (the machine's by default).
void RunCommSettings(QWidget* Parent, ui::TPowerLang& Lang, TCommTranslateStep Step,
                     const QStringList& Ports = ListSerialPorts());
