/*
 * Sets up the Upgrade tab as it looks mid-upgrade, for a screenshot. It switches the window to
 * English, selects the tab, and fills the path, the version box and the log with fixed text. It
 * then sends a status text and sets the shared DeviceUpdate's counters, and CommApplication's
 * DoUpdate passes them on. If the tab, DeviceUpdate or CommApplication is missing, it returns
 * nullptr and changes nothing.
 */
#include "ui/UpgradeTabScreenshot.h"

#include <QAction>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QTabWidget>

#include "engine/DeviceModels.h"
#include "engine/uDeviceUpdate.h"
#include "link/uCommApplication.h"
#include "ui/frmDeviceUpdateEx.h"
#include "ui/frmMain.h"

namespace ui {

QWidget* ShowUpgradeMidRun(TfrmMain& Main) {
    TfrmDeviceUpdateEx* tab = frmDeviceUpdateEx;
    if (tab == nullptr || DeviceUpdate == nullptr || CommApplication == nullptr) return nullptr;
    Main.nnEnglish->trigger();
    Main.suiPageControl1->setCurrentWidget(Main.tsUpgrade);
    tab->seFilePath->setText("/home/operator/upgrade/upgrade.bin");
    tab->mmVersion->clear();
    tab->mmOutput->clear();
    // The tab is put into its running state (SetBusy) before any content is added.
    tab->SetBusy(true);
    tab->mmVersion->appendPlainText(TfrmDeviceUpdateEx::BeforeUpgradeHeading);
    // With no device models known, the device line ends empty after its label.
    const TDeviceModel* model = DeviceModels().empty() ? nullptr : &DeviceModels().front();
    tab->mmVersion->appendPlainText(QString("Device: ") + (model != nullptr ? model->Name : ""));
    const char* lines[] = {
        "2026-12-14 10:02:11 204------ReadBlockCount", "2026-12-14 10:02:11 233------ACK",
        "2026-12-14 10:02:11 240------WriteBlock",     "2026-12-14 10:02:11 391------ACK",
        "2026-12-14 10:02:11 398------WriteBlock",     "2026-12-14 10:02:11 549------ACK",
    };
    for (const char* line : lines) CommApplication->Log(DeviceUpdate, line);

    // The second of two parts, its seventh block of twelve.
    if (DeviceUpdate->OnProgressText) DeviceUpdate->OnProgressText(PartProgressText(1, 1, 2, 0));
    DeviceUpdate->OpId = TDeviceUpdate::OpWriteBlock;
    DeviceUpdate->PartCount = 2;
    DeviceUpdate->PartIndex = 1;
    DeviceUpdate->BlockCount = 12;
    DeviceUpdate->BlockNo = 7;
    // DoUpdate sends the counters through CommApplication, so the bars are drawn by the tab's own
    // listener.
    CommApplication->DoUpdate(DeviceUpdate);
    return &Main;
}

}  // namespace ui
