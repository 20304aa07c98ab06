#include "ui/frmAdminPassword.h"

#include <QLineEdit>
#include <QPushButton>

TfrmAdminPassword::TfrmAdminPassword(QWidget* Parent) : QDialog(Parent), TLangForm(this, "TfrmAdminPassword") {
    setObjectName("frmAdminPassword");
    setWindowTitle("Admin Password");
    setFixedSize(298, 111);
    sfrm = Own(ui::CreateWindowCaption(this, ui::TLangKind::SkinForm), "sfrm");
    ePassword = Own(new QLineEdit(this), "ePassword");
    ePassword->setEchoMode(QLineEdit::Password);
    ePassword->setGeometry(24, 24, 250, 24);
    btnOK = Own(new QPushButton("OK", this), "btnOK");
    btnOK->setGeometry(64, 68, 75, 25);
    btnOK->setAutoDefault(false);
    btnCancel = Own(new QPushButton("Cancel", this), "btnCancel");
    btnCancel->setGeometry(160, 68, 75, 25);
    btnCancel->setAutoDefault(false);
    connect(btnOK, &QPushButton::clicked, this, &QDialog::accept);
    connect(btnCancel, &QPushButton::clicked, this, &QDialog::reject);
    connect(ePassword, &QLineEdit::returnPressed, this, &TfrmAdminPassword::ePasswordKeyPress);
}

void TfrmAdminPassword::ePasswordKeyPress() { btnOK->click(); }
