/*
 * Shows a busy panel over a window. A request names its window or falls back to the one given to
 * SetBusyMainWindow. The panel is a QLabel child found by object name, created on first use and
 * reused after that.
 */
#include "ui/BusyIndicator.h"

#include <QColor>
#include <QLabel>
#include <QPointer>
#include <QWidget>

namespace ui {

namespace {

constexpr const char* PanelName = "BusyPanel";
// QPointer turns null once the window is deleted, so a request without a form does nothing after
// that.
QPointer<QWidget> mainWindow;

QColor FromBgr(std::uint32_t Bgr) {
    // The colour keeps red in the low byte: 0x0000FF is red and 0xFF0000 is blue.
    return QColor(static_cast<int>(Bgr & 0xFF), static_cast<int>(Bgr >> 8 & 0xFF), static_cast<int>(Bgr >> 16 & 0xFF));
}

}  // namespace

void SetBusyMainWindow(QWidget* Window) { mainWindow = Window; }

void ShowBusyPanel(const TBusyRequest& Request) {
    QWidget* form = Request.Form != nullptr ? static_cast<QWidget*>(Request.Form) : mainWindow.data();
    if (form == nullptr) return;
    auto* panel = form->findChild<QLabel*>(PanelName, Qt::FindDirectChildrenOnly);
    if (Request.Busy) {
        if (panel == nullptr) {
            panel = new QLabel(form);
            panel->setObjectName(PanelName);
            panel->setAlignment(Qt::AlignCenter);
            panel->setTextFormat(Qt::PlainText);
            panel->setAutoFillBackground(true);
        }
        QPalette palette = panel->palette();
        palette.setColor(QPalette::Window, FromBgr(Request.Color));
        panel->setPalette(palette);
        panel->setText(QString::fromStdString(Request.Caption));
        const QRect area = form->rect();
        // The panel is centred, half the width and a third of the height: an 800x600 window gets a
        // 400x200 panel at (200, 200).
        panel->setGeometry(area.width() / 4, area.height() / 3, area.width() / 2, area.height() / 3);
        panel->raise();
        panel->show();
    } else if (panel != nullptr) {
        panel->hide();
    }
    // This applies whether or not the panel shows, so a hide request can also enable or disable
    // the window.
    form->setEnabled(Request.Enabled);
}

}  // namespace ui
