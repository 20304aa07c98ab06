#pragma once
// What the engine's link tests share: the log lines without their time
// stamps (from the shared rigs), and a command's card on CommApplication's
// in-memory link to the simulated device on the virtual clock.

#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "engine/uDeviceUpdate.h"
#include "link/uCommApplication.h"
#include "link/uMessagePump.h"
#include "platform/Clock.h"
#include "tests/support/simfixtures/LogLines.h"
#include "tools/simdevice/MemoryAdapter.h"
#include "tools/simdevice/SimulatedDevice.h"

namespace link_test {

// Names operation 1 "GetBoot"; its time-out is `timeout`.
class TestCard : public TCustromCard {
public:
    std::int32_t timeout = DefaultTimeout;
    std::int32_t Timeout() override { return timeout; }
    void CmdName(std::string& Name) override {
        if (OpId == 1) Name = "GetBoot";
    }
};

// CommApplication on the memory link to `device`, its log lines and their
// senders collected, the card on operation 1.
class MemoryLinkFixture : public ::testing::Test {
protected:
    explicit MemoryLinkFixture(std::unique_ptr<simdevice::SimulatedDevice> made) : device(std::move(made)) {}

    void SetUp() override {
        CommApplication = &app;
        events.OnLog = [this](TObject* sender, const std::string& line) {
            log.push_back(line);
            senders.push_back(sender);
        };
        ASSERT_TRUE(adapter.Open());
        card.OpId = 1;
    }
    void TearDown() override { CommApplication = nullptr; }

    std::vector<std::string> Lines() const { return WithoutTimeStamps(log); }
    std::uint64_t ElapsedMs() { return clock.NowUs() / 1000 - startMs; }
    void Restart() {
        log.clear();
        senders.clear();
        device->ClearRequests();
        startMs = clock.NowUs() / 1000;
    }

    platform::VirtualClock clock;
    platform::ScopedClock scopedClock{clock};
    TCommApplication app;
    std::unique_ptr<simdevice::SimulatedDevice> device;
    simdevice::MemoryAdapter adapter{*device, app, clock};
    TCommApplicationEvents events{&app};
    std::vector<std::string> log;
    std::vector<TObject*> senders;
    std::uint64_t startMs = 0;
    TestCard card;
};

// A memory link for transaction tests: each case starts from a device with
// no faults and an empty stream, and can script the answers to command 0x9A
// or put reply pieces into the receive pipe as the request goes out.
class TransactionFixture : public MemoryLinkFixture {
protected:
    using MemoryLinkFixture::MemoryLinkFixture;

    void Restart() {
        MemoryLinkFixture::Restart();
        device->ClearFaults();
        device->ResetStream();
        app.ClearBuffers();
    }
    void Answering(std::function<simdevice::Answer(const simdevice::Request&)> handle, std::size_t block = 0) {
        device->SetCommand(0x9A, {[block](const simdevice::Request& r) { return r.SubCommand() == 0xA0 ? block : 0u; },
                                  std::move(handle)});
    }
    // Puts `pieces` into the receive pipe, one per pump pass, once the
    // request is out.
    std::unique_ptr<msgpump::ScopedMessagePump> Feed(std::vector<std::string> pieces) {
        auto next = std::make_shared<std::size_t>(0);
        return std::make_unique<msgpump::ScopedMessagePump>([this, pieces, next] {
            if (!device->Requests().empty() && *next < pieces.size()) {
                const std::string& piece = pieces[(*next)++];
                app.Query().RxPipe().Write(piece.data(), static_cast<std::int32_t>(piece.size()));
            }
        });
    }
};

}  // namespace link_test
