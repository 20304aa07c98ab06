#pragma once
// Window sizes given as outer sizes (frame included). Where the window
// system draws no frame (offscreen, a bare display server) the outer size
// is the client size.

class QWidget;

namespace ui {

void SetOuterHeight(QWidget* Window, int Height);
void SetOuterWidth(QWidget* Window, int Width);
int OuterHeight(const QWidget* Window);
int OuterWidth(const QWidget* Window);

}  // namespace ui
