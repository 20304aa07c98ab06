/*
 * Connects the program's link to a simulated owner-info device over colon framing, angle framing
 * through memory, or the fake HID backend, and records each log line with its sender, stamp state
 * and time.
 */
#include "tests/support/simfixtures/OwnerInfoRig.h"

#include <regex>

#include "link/uCommApplication.h"
#include "link/uHidAssist.h"
#include "platform/hid/FakeHidController.h"
#include "tools/simdevice/HidAdapter.h"
#include "tools/simdevice/MemoryAdapter.h"

namespace simdevice {

OwnerInfoRig::OwnerInfoRig(OwnerInfoLink link)
    : link_(link),
      fake_(std::make_shared<platform::FakeHidController>()),
      hid_(std::make_shared<uCommDevice::THidSystem>(fake_)),
      device_(std::make_unique<SimulatedDevice>()) {
    // Only the colon link uses colon framing; every other link uses angle framing.
    if (link == OwnerInfoLink::Colon) {
        device_->AddFraming(std::make_unique<ColonFraming>());
    } else {
        device_->AddFraming(std::make_unique<AngleFraming>());
    }
    personality_ = std::make_unique<OwnerInfoPersonality>(*device_);

    CreateCommApplication(hid_);
    CreateHidDeviceAssist(hid_);
    msgpump::SetMessagePump([this] {
        hid_->Pump();
        if (hook_) hook_();
    });
    events_ = std::make_unique<TCommApplicationEvents>(CommApplication);
    events_->OnLog = [this](TObject* sender, const std::string& line) {
        static const std::regex stamp(R"(^\d{4}-\d{2}-\d{2} \d{2}:\d{2}:\d{2} \d{3})");
        const bool stamped = std::regex_search(line, stamp);
        // A stamp is 23 characters; unstamped lines stay whole and marked, so a test can catch
        // them.
        log_.push_back({sender, stamped ? line.substr(23) : line, stamped, NowMs()});
    };

    // USB plugs the device into the fake backend; other links drive CommApplication through an
    // opened memory adapter.
    if (link == OwnerInfoLink::Usb) {
        usb_ = std::make_unique<HidAdapter>(*device_, *fake_, clock_);
        HidDeviceAssist->RaiseInitialChange();
    } else {
        memory_ = std::make_unique<MemoryAdapter>(*device_, *CommApplication, clock_);
        memory_->Open();
    }
}

// Adapters and listener go before the pump hook, and the hook before the link objects it pumps.
OwnerInfoRig::~OwnerInfoRig() {
    memory_.reset();
    usb_.reset();
    events_.reset();
    msgpump::SetMessagePump(nullptr);
    FreeHidDeviceAssist();
    FreeCommApplication();
    personality_.reset();
}

// Zero on links without the USB adapter.
std::size_t OwnerInfoRig::ReportsTaken() const { return usb_ ? usb_->ReportsTaken() : 0; }

}  // namespace simdevice
