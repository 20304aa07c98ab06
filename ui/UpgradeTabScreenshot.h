#pragma once
// The screenshot program's picture of the Upgrade tab in the middle of a run.

class QWidget;
class TfrmMain;

namespace ui {

// Brings the Upgrade tab into the state a run leaves it in half-way through
// the second of two parts (Stop shown, the file controls disabled, the bars,
// the status of the part, the version lines and the log), through the tab's
// own handlers and listener; the window to picture.
QWidget* ShowUpgradeMidRun(TfrmMain& Main);

}  // namespace ui
