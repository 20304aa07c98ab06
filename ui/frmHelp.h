#pragma once
// The help dialog of the Upgrade tab: two lines, each a year and a model
// designation, and OK.

#include <QDialog>

#include "ui/LangComponents.h"

class QLabel;
class QPushButton;

class TfrmHelp : public QDialog, public ui::TLangForm {
    Q_OBJECT
public:
    // Parent: the window it is centred on (not its owner).
    explicit TfrmHelp(QWidget* Parent = nullptr);

    QLabel* Label1;
    QLabel* Label2;
    QPushButton* btnOK;
};
