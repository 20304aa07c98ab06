#pragma once
// The device serial-number dialog: four hexadecimal digits.

#include <QDialog>

#include "ui/LangComponents.h"

class QLabel;
class QLineEdit;
class QPushButton;

class TfrmWriteSN : public QDialog, public ui::TLangForm {
    Q_OBJECT
public:
    static constexpr int MaxDigits = 4;

    explicit TfrmWriteSN(QWidget* Parent = nullptr);

    QObject* suiForm1;
    QLabel* Label1;
    QLineEdit* edDeviceSN;
    QPushButton* btnOK;
    QPushButton* btnCancel;

protected:
    bool eventFilter(QObject* Watched, QEvent* Event) override;

private:
    // Enter clicks OK; then only hexadecimal digits and Backspace are kept.
    // True when the key is discarded.
    bool edDeviceSNKeyPress(const QString& Key);
};
