#pragma once
// The simulated device as a USB-HID device: the virtual clock (installed for
// the rig's lifetime), the fake HID backend with the program's HID system on
// it, and an angle-frame device plugged in through a HidAdapter. A test
// fixture derives from it and adds the personality it needs.

#include <memory>

#include "link/uCommDevice.h"
#include "platform/Clock.h"
#include "platform/hid/FakeHidController.h"
#include "tools/simdevice/HidAdapter.h"
#include "tools/simdevice/SimulatedDevice.h"

namespace simdevice {

struct FakeUsbRig {
    platform::VirtualClock clock;
    platform::ScopedClock scopedClock{clock};
    std::shared_ptr<platform::FakeHidController> fake = std::make_shared<platform::FakeHidController>();
    std::shared_ptr<uCommDevice::THidSystem> hid = std::make_shared<uCommDevice::THidSystem>(fake);
    std::unique_ptr<SimulatedDevice> device = MakeAngleDevice();
    HidAdapter adapter{*device, *fake, clock};
};

}  // namespace simdevice
