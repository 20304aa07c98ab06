// upgrade: the operator's program. It takes no command-line arguments of its
// own (the Qt platform options still apply).

#include <memory>

#include "link/uCommDevice.h"
#include "platform/hid/HidController.h"
#include "ui/AppContext.h"
#include "ui/frmMain.h"

int main(int argc, char** argv) {
    ui::TUpgradeApplication application(argc, argv);
    auto hid = std::make_shared<uCommDevice::THidSystem>(platform::CreateSystemHidController());
    ui::TAppContext context(ui::ProgramFolder(), hid);
    int result = 0;
    {
        TfrmMain window;
        window.show();
        context.LogSettingsNotes(&window);
        context.AnnounceDevices();
        result = application.exec();
    }
    return result;
}
