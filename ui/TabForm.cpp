/*
 * Constructs a tab widget with no parent, named Name; the base SaveSettings stores nothing.
 */
#include "ui/TabForm.h"

namespace ui {

TTabForm::TTabForm(const char* Name, std::string ClassName) : QWidget(nullptr), TLangForm(this, std::move(ClassName)) {
    setObjectName(QString::fromUtf8(Name));
}

TTabForm::~TTabForm() = default;

void TTabForm::SaveSettings() {}

}  // namespace ui
