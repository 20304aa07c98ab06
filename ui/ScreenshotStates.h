#pragma once
// The window states that the screenshot program pictures. Each state is
// reached through the windows' own code paths (menu actions, the lock with
// its password dialog), in table order, from the state before it.

#include <functional>
#include <string>
#include <vector>

class QWidget;
class TfrmMain;

namespace ui {

struct TScreenshotState {
    // File name of the picture, without ".png".
    std::string Name;
    // Brings the main window into the state; returns the window to picture.
    std::function<QWidget*(TfrmMain& Main)> Reach;
};

// The password the screenshot program stores for its own copy of the
// settings, so that it can open the lock the way an operator does.
inline constexpr const char* ScreenshotPassword = "screenshot";

const std::vector<TScreenshotState>& ScreenshotStates();

}  // namespace ui
