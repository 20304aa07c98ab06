#pragma once
// The busy indicator of the link object: a coloured panel with a caption
// over a window while an operation runs, and that window's enabled state.

#include "link/uCommApplication.h"

class QWidget;

namespace ui {

// The window that a request without a form means (the main window).
void SetBusyMainWindow(QWidget* Window);
// Shows or hides the panel as Request asks.
void ShowBusyPanel(const TBusyRequest& Request);

}  // namespace ui
