#pragma once
// The Upgrade tab: file choice, Start and Stop, the log and the device's versions.

#include "ui/TabForm.h"

class TfrmDeviceUpdateEx : public ui::TTabForm {
    Q_OBJECT
public:
    TfrmDeviceUpdateEx();
    ~TfrmDeviceUpdateEx() override;
};

// Set while the main window holds the form.
extern TfrmDeviceUpdateEx* frmDeviceUpdateEx;
