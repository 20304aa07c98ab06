#pragma once
// A USB-HID controller of type TController against the simulated device's
// USB-HID personality on the fake HID backend and the virtual clock, with
// CommApplication and HidDeviceAssist made on that backend; the log lines
// (each sent by the controller) and the signalled states are collected.

#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "link/uCommApplication.h"
#include "link/uHidAssist.h"
#include "platform/Clock.h"
#include "platform/hid/FakeHidController.h"
#include "tests/engine/LinkFixture.h"
#include "tests/support/simfixtures/FakeUsbRig.h"
#include "tools/simdevice/HidAdapter.h"
#include "tools/simdevice/HidPersonality.h"
#include "tools/simdevice/SimulatedDevice.h"

namespace link_test {

template <class TController>
class HidLinkFixture : public ::testing::Test, public simdevice::FakeUsbRig {
protected:
    void SetUp() override {
        CreateCommApplication(hid);
        CreateHidDeviceAssist(hid);
        events = std::make_unique<TCommApplicationEvents>();
        events->OnLog = [this](TObject* sender, const std::string& line) {
            EXPECT_EQ(sender, &ctrl);
            log.push_back(line);
        };
        events->OnState = [this](TObject*, std::int32_t state) { states.push_back(state); };
        HidDeviceAssist->RaiseInitialChange();
    }
    void TearDown() override {
        events.reset();
        FreeHidDeviceAssist();
        FreeCommApplication();
    }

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
    TController ctrl;
};

}  // namespace link_test
