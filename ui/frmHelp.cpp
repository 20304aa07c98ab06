/*
 * Builds the fixed-size help dialog: two centred plain-text lines and a default OK button that
 * accepts it, each widget passed to Own under its name.
 */
#include "ui/frmHelp.h"

#include <QLabel>
#include <QPushButton>

namespace {

// Texts of labels come from language files: never markup.
QLabel* CentredLine(const char* Text, QWidget* Parent, int Top) {
    // Each line spans x 16 to 224 of the 240-wide dialog, leaving 16 on both sides.
    constexpr int Left = 16, Width = 208, Height = 20;
    auto* label = new QLabel(QString::fromUtf8(Text), Parent);
    label->setTextFormat(Qt::PlainText);
    label->setAlignment(Qt::AlignCenter);
    label->setGeometry(Left, Top, Width, Height);
    return label;
}

}  // namespace

TfrmHelp::TfrmHelp(QWidget* Parent) : QDialog(Parent), TLangForm(this, "TfrmHelp") {
    setObjectName("frmHelp");
    setWindowTitle("Help");
    setFixedSize(240, 112);
    Label1 = Own(CentredLine("2012 ZORVA-1000", this, 16), "Label1");
    Label2 = Own(CentredLine("2014 ZORVA-2000", this, 40), "Label2");
    btnOK = Own(new QPushButton("OK", this), "btnOK");
    // Centred: 82 plus half of 75 is about 120, half the width; top 74 sits below the second line,
    // which ends at 60.
    btnOK->setGeometry(82, 74, 75, 25);
    // Enter accepts the dialog.
    btnOK->setDefault(true);
    connect(btnOK, &QPushButton::clicked, this, &QDialog::accept);
}
