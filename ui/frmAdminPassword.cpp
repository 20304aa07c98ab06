/*
 * Builds the fixed-size password dialog by hand and registers each control with the language form
 * under its name. Enter in the field acts as OK.
 */
#include "ui/frmAdminPassword.h"

#include <QLineEdit>
#include <QPushButton>

#include "ui/Controls.h"

TfrmAdminPassword::TfrmAdminPassword(QWidget* Parent) : QDialog(Parent), TLangForm(this, "TfrmAdminPassword") {
    setObjectName("frmAdminPassword");
    setWindowTitle("Admin Password");
    setFixedSize(298, 111);
    sfrm = Own(ui::CreateWindowCaption(this, ui::TLangKind::SkinForm), "sfrm");
    ePassword = Own(new QLineEdit(this), "ePassword");
    // Password echo hides the text. The style sheet below only picks the mask character.
    ePassword->setEchoMode(QLineEdit::Password);
    // Each typed character shows as "*" (character code 42), whatever mask
    // the style would choose.
    ePassword->setStyleSheet(QStringLiteral("lineedit-password-character: 42;"));
    ePassword->setGeometry(24, 24, 250, 24);
    const auto [ok, cancel] = ui::AddOkCancel(this, {64, 68}, {160, 68});
    btnOK = Own(ok, "btnOK");
    btnCancel = Own(cancel, "btnCancel");
    // Enter goes through btnOK's click, so it takes exactly the path the OK button takes.
    connect(ePassword, &QLineEdit::returnPressed, this, &TfrmAdminPassword::ePasswordKeyPress);
}

void TfrmAdminPassword::ePasswordKeyPress() { btnOK->click(); }
