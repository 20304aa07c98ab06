#include "ui/frmDeviceUpdateEx.h"

TfrmDeviceUpdateEx* frmDeviceUpdateEx = nullptr;

TfrmDeviceUpdateEx::TfrmDeviceUpdateEx() : TTabForm("frmDeviceUpdateEx", "TfrmDeviceUpdateEx") {}

TfrmDeviceUpdateEx::~TfrmDeviceUpdateEx() = default;
