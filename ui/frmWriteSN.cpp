/*
 * Builds the serial-number dialog at a fixed size and holds its edit box to hexadecimal digits.
 * Typed keys pass through eventFilter to edDeviceSNKeyPress, which discards any non-hex character,
 * while the validator and the MaxDigits length cap hold pasted text to the same rule. Enter
 * reaches the OK button through that same path.
 */
#include "ui/frmWriteSN.h"

#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRegularExpressionValidator>

#include "ui/Controls.h"

TfrmWriteSN::TfrmWriteSN(QWidget* Parent) : QDialog(Parent), TLangForm(this, "TfrmWriteSN") {
    setObjectName("frmWriteSN");
    setWindowTitle("Device SN");
    setFixedSize(222, 112);
    suiForm1 = Own(ui::CreateWindowCaption(this, ui::TLangKind::SkinForm), "suiForm1");
    Label1 = Own(new QLabel("Device SN", this), "Label1");
    Label1->setGeometry(16, 24, 70, 22);
    edDeviceSN = Own(new QLineEdit("0000", this), "edDeviceSN");
    edDeviceSN->setGeometry(96, 24, 100, 22);
    edDeviceSN->setMaxLength(MaxDigits);
    // The key filter sees typed keys only; pasted text meets the same rule here.
    edDeviceSN->setValidator(
        new QRegularExpressionValidator(QRegularExpression("[0-9A-Fa-f]{0,4}"), edDeviceSN));
    edDeviceSN->installEventFilter(this);
    const auto [ok, cancel] = ui::AddOkCancel(this, {24, 70}, {120, 70});
    btnOK = Own(ok, "btnOK");
    btnCancel = Own(cancel, "btnCancel");
}

bool TfrmWriteSN::eventFilter(QObject* Watched, QEvent* Event) {
    if (Watched == edDeviceSN && Event->type() == QEvent::KeyPress) {
        auto* key = static_cast<QKeyEvent*>(Event);
        // Enter becomes "\r", which clicks OK; the handler then returns true because '\r' is not a
        // hex digit, so the edit box never receives the key.
        if (key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter) return edDeviceSNKeyPress("\r");
        // False lets the edit box delete the character as usual.
        if (key->key() == Qt::Key_Backspace) return false;
        // Keys without a character (arrows, Delete) are not typed keys.
        if (!key->text().isEmpty() && key->text()[0].isPrint()) return edDeviceSNKeyPress(key->text());
    }
    return QDialog::eventFilter(Watched, Event);
}

bool TfrmWriteSN::edDeviceSNKeyPress(const QString& Key) {
    if (Key == "\r") btnOK->click();
    // Text of more than one character is discarded whole.
    if (Key.size() != 1) return true;
    const QChar c = Key[0];
    const bool hex = (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
    return !hex;
}
