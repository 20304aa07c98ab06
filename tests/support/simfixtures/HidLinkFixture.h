#pragma once
// The program's USB-HID link against the simulated device's USB-HID
// personality on the fake HID backend and the virtual clock: CommApplication
// and HidDeviceAssist made on that backend, the log lines and the signalled
// states collected, and a hook run by every pump pass. HidLinkFixture adds a
// controller of type TController that sends every log line.

#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "link/uCommApplication.h"
#include "link/uHidAssist.h"
#include "link/uMessagePump.h"
#include "tests/support/simfixtures/FakeUsbRig.h"
#include "tests/support/simfixtures/LogLines.h"
#include "tools/simdevice/HidPersonality.h"

namespace link_test {

class HidLinkRig : public ::testing::Test, public simdevice::FakeUsbRig {
public:
    void SetUp() override {
        OpenLink();
        HidDeviceAssist->RaiseInitialChange();
    }
    void TearDown() override {
        events.reset();
        FreeHidDeviceAssist();
        FreeCommApplication();
    }

    // Makes CommApplication and HidDeviceAssist and listens to them. A
    // fixture that reacts to a device change sets events->OnUpdate before it
    // raises the first change.
    void OpenLink() {
        CreateCommApplication(hid);
        CreateHidDeviceAssist(hid);
        events = std::make_unique<TCommApplicationEvents>();
        events->OnLog = [this](TObject* sender, const std::string& line) {
            Logged(sender, line);
            log.push_back(line);
        };
        events->OnState = [this](TObject*, std::int32_t state) { states.push_back(state); };
    }
    // Each log line with its sender, as it comes.
    virtual void Logged(TObject* /*sender*/, const std::string& /*line*/) {}

    std::vector<std::string> Lines() const { return WithoutTimeStamps(log); }
    void Restart() {
        log.clear();
        states.clear();
        device->ClearRequests();
        device->ClearFaults();
        fake->ClearWrites();
        startMs = clock.NowUs() / 1000;
    }
    std::uint64_t ElapsedMs() { return clock.NowUs() / 1000 - startMs; }

    simdevice::HidPersonality personality{*device, adapter};
    std::function<void()> duringWait;  // run by every pump pass
    msgpump::ScopedMessagePump pump{[this] {
        hid->Pump();
        if (auto f = duringWait) f();
    }};
    std::unique_ptr<TCommApplicationEvents> events;
    std::vector<std::string> log;
    std::vector<std::int32_t> states;
    std::uint64_t startMs = 0;
};

template <class TController>
class HidLinkFixture : public HidLinkRig {
protected:
    void Logged(TObject* sender, const std::string& /*line*/) override { EXPECT_EQ(sender, &ctrl); }

    TController ctrl;
};

}  // namespace link_test
