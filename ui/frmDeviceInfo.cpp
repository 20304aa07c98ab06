#include "ui/frmDeviceInfo.h"

TfrmDeviceInfo* frmDeviceInfo = nullptr;

TfrmDeviceInfo::TfrmDeviceInfo() : TTabForm("frmDeviceInfo", "TfrmDeviceInfo") {}

TfrmDeviceInfo::~TfrmDeviceInfo() = default;
