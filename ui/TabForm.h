#pragma once
// A form docked into a page of the main window. The main window creates it
// without owner, docks it, and before freeing it at close asks it to save
// its settings (where a failure can still be shown to the operator). It
// also hands it the language engine its dialogs are translated with.

#include <QWidget>
#include <string>

#include "ui/LangComponents.h"

namespace ui {

class TPowerLang;

class TTabForm : public QWidget, public TLangForm {
    Q_OBJECT
public:
    // Name: the form's own name ("frmDeviceUpdateEx"); ClassName: the class
    // name its language file is named after.
    TTabForm(const char* Name, std::string ClassName);
    ~TTabForm() override;
    // Saves what the form keeps between runs; may raise EProfileError.
    virtual void SaveSettings();

    // The language engine of the main window, which hands it over when it
    // docks the tab and outlives it; nullptr while the tab stands alone.
    void SetLanguage(TPowerLang* Lang) { FLanguage = Lang; }
    TPowerLang* Language() const { return FLanguage; }

private:
    TPowerLang* FLanguage = nullptr;
};

}  // namespace ui
