/*
 * Converts between outer sizes (frame included) and client sizes, using the difference Qt reports
 * between frameGeometry and geometry.
 */
#include "ui/WindowSize.h"

#include <QWidget>

namespace ui {

namespace {
int FrameWidth(const QWidget* W) { return W->frameGeometry().width() - W->geometry().width(); }
int FrameHeight(const QWidget* W) { return W->frameGeometry().height() - W->geometry().height(); }
}  // namespace

// Only the named dimension changes. For example, an outer height of 600 with a 30-pixel frame
// resizes the client to 570.
void SetOuterHeight(QWidget* Window, int Height) { Window->resize(Window->width(), Height - FrameHeight(Window)); }
void SetOuterWidth(QWidget* Window, int Width) { Window->resize(Width - FrameWidth(Window), Window->height()); }
int OuterHeight(const QWidget* Window) { return Window->frameGeometry().height(); }
int OuterWidth(const QWidget* Window) { return Window->frameGeometry().width(); }

}  // namespace ui
