/*
 * Builders the docked tabs share: an outer layout with no margins, and a frameless caption panel
 * that the form owns under its name.
 */
#include "ui/TabFormParts.h"

#include <QVBoxLayout>

#include "ui/Controls.h"
#include "ui/LangComponents.h"

namespace ui {

QVBoxLayout* DockedTabLayout(QWidget* Tab) {
    // With both policies Ignored, the main window's page sets the tab's size and its contents add
    // no minimum.
    Tab->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Ignored);
    auto* layout = new QVBoxLayout(Tab);
    layout->setContentsMargins(0, 0, 0, 0);
    return layout;
}

TCaptionPanel* PlainPanel(TLangForm& Form, QWidget* Parent, const char* Name) {
    auto* panel = Form.Own(new TCaptionPanel(Parent), Name);
    panel->setFrameShape(QFrame::NoFrame);
    return panel;
}

}  // namespace ui
