#pragma once
// A HID controller with made-up devices, for tests and for the simulated
// device's USB-HID side. Devices are plugged in and out by calls; output
// reports are recorded and shown to an observer (so a simulated device can
// answer); input reports are injected and delivered on Pump like real ones.
// Injection and inspection may come from any thread; Pump and the handlers
// run on the pumping thread.

#include "platform/hid/HidController.h"

#include <memory>
#include <span>
#include <string>
#include <vector>

namespace platform {

struct FakeHidState;

class FakeHidController final : public HidController {
public:
    enum class WriteFault {
        None,
        Fail,   // the write fails; the device stays
        Gone,   // the device leaves while the report is written
        Short,  // the system takes one byte less than the report length
    };
    using OutputObserver =
        std::function<void(const std::string& path, std::span<const std::uint8_t> report)>;

    FakeHidController();
    ~FakeHidController() override;
    FakeHidController(const FakeHidController&) = delete;
    FakeHidController& operator=(const FakeHidController&) = delete;

    std::vector<HidDeviceInfo> Enumerate() override;
    HidOpenResult Open(const std::string& path) override;
    void SetDeviceChangeHandler(std::function<void()> handler) override;
    void Pump() override;
    int ChangeDescriptor() const override { return -1; }

    // Plugs a device in (a device change follows on the next pump). An empty
    // path is replaced by a made-up one; returns the path used.
    std::string AddDevice(HidDeviceInfo info);
    // Unplugs it: open handles fail from now on. False when it was not there.
    bool RemoveDevice(const std::string& path);
    // The device sends an input report; every open handle gets it on its next
    // pump. False when no handle has the device open.
    bool InjectInput(const std::string& path, std::uint8_t reportId,
                     std::span<const std::uint8_t> data);
    // Every whole output report written to the device so far (id byte first).
    std::vector<std::vector<std::uint8_t>> Writes(const std::string& path) const;
    void ClearWrites();
    // Called after each output report the device took, outside any lock.
    void SetOutputObserver(OutputObserver observer);
    void SetWriteFault(const std::string& path, WriteFault fault);
    // Makes the next opens of the device fail with `error` (None clears it).
    void SetOpenError(const std::string& path, HidError error);

private:
    std::shared_ptr<FakeHidState> state_;
};

}  // namespace platform
