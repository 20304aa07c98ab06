#pragma once
// Pieces the Pack and Device Info tabs are built from alike.

class QVBoxLayout;
class QWidget;

namespace ui {

class TCaptionPanel;
class TLangForm;

// Gives a docked tab its outer layout, without margins. The main window
// sets the size; the tab adds no minimum of its own.
QVBoxLayout* DockedTabLayout(QWidget* Tab);

// A panel without bevel, owned by Form under Name.
TCaptionPanel* PlainPanel(TLangForm& Form, QWidget* Parent, const char* Name);

}  // namespace ui
