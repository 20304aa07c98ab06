#pragma once
// The Device Info tab: owner information and logo written into the device.

#include "ui/TabForm.h"

class TfrmDeviceInfo : public ui::TTabForm {
    Q_OBJECT
public:
    TfrmDeviceInfo();
    ~TfrmDeviceInfo() override;
};

// Set while the main window holds the form.
extern TfrmDeviceInfo* frmDeviceInfo;
