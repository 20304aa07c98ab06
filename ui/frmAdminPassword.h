#pragma once
// The administrator password dialog.

#include <QDialog>

#include "ui/LangComponents.h"

class QLineEdit;
class QPushButton;

class TfrmAdminPassword : public QDialog, public ui::TLangForm {
    Q_OBJECT
public:
    // Parent: the window it is centred on (not its owner).
    explicit TfrmAdminPassword(QWidget* Parent = nullptr);

    QObject* sfrm;
    QLineEdit* ePassword;
    QPushButton* btnOK;
    QPushButton* btnCancel;

private:
    void ePasswordKeyPress();
};
