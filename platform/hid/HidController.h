#pragma once
// The USB-HID transport as the link layer sees it: a controller that lists
// the HID devices present, opens them, and hands over input reports and
// device changes when the main loop pumps. Backends: the system one (hidraw
// through hidapi, plug and unplug through udev) and a fake for tests and the
// simulated device.
//
// Threading: a controller and its devices belong to the thread that pumps
// them (the main thread); only the fake also accepts injections from others.

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <span>
#include <string>
#include <vector>

namespace platform {

// Report length assumed when a device's report descriptor cannot be read:
// the report id byte and 64 data bytes.
inline constexpr std::size_t kDefaultHidReportLength = 65;

struct HidDeviceInfo {
    std::string path;  // stable identity while the device stays plugged in
    std::uint16_t vendorId = 0;
    std::uint16_t productId = 0;
    std::string productName;  // UTF-8
    // Bytes of one output report including the report id byte; 0 when the
    // device takes no output reports.
    std::size_t outputReportLength = 0;
};

enum class HidError {
    None,
    NotFound,          // no such device (never was, or already left)
    PermissionDenied,  // the device node exists but may not be opened
    Gone,              // the device left or was closed
    BadLength,         // the data does not fit into one output report
    Failed,            // any other failure of the system
};

// Called for every input report: the report id (0 for devices without
// numbered reports) and the data behind it.
using HidInputHandler =
    std::function<void(std::uint8_t reportId, const std::uint8_t* data, std::size_t size)>;

struct HidWriteResult {
    HidError error = HidError::None;
    std::size_t written = 0;  // report bytes the system took, id byte included
};

// One opened device. Holders share it; once the device leaves (or Close is
// called) every operation fails with HidError::Gone and no more input
// arrives, while the object itself stays valid for as long as it is held.
class HidDevice {
public:
    virtual ~HidDevice() = default;
    virtual const HidDeviceInfo& Info() const = 0;
    virtual bool IsOpen() const = 0;
    // Writes one whole output report synchronously: the report id byte, then
    // `data` zero-padded to the output report length. Data longer than the
    // report carries fails with BadLength and nothing is written.
    virtual HidWriteResult WriteOutputReport(std::uint8_t reportId,
                                             std::span<const std::uint8_t> data) = 0;
    // Input reports are delivered from HidController::Pump, in arrival order.
    virtual void SetInputHandler(HidInputHandler handler) = 0;
    virtual void Close() = 0;
};

struct HidOpenResult {
    std::shared_ptr<HidDevice> device;  // null unless error is None
    HidError error = HidError::None;
    std::string message;  // the system's words, for the log
};

class HidController {
public:
    virtual ~HidController() = default;
    // The devices present now, in a stable order.
    virtual std::vector<HidDeviceInfo> Enumerate() = 0;
    // Opens a device listed by Enumerate. Each open is an independent handle
    // that receives every input report of the device.
    virtual HidOpenResult Open(const std::string& path) = 0;
    // Called from Pump, once per pump that saw devices arrive or leave.
    virtual void SetDeviceChangeHandler(std::function<void()> handler) = 0;
    // Main-thread hook: delivers waiting input reports to their handlers,
    // then a pending device change. Never blocks; handlers may call Pump
    // again, which goes on with the next report in order.
    virtual void Pump() = 0;
    // A descriptor that turns readable when a device change waits, for an
    // event loop to watch between pumps; -1 when there is none.
    virtual int ChangeDescriptor() const = 0;
};

// Lays out one output report: the id byte, `data`, then zeros up to
// `reportLength` bytes. Empty when the report cannot carry the id byte and
// the data.
std::vector<std::uint8_t> BuildOutputReport(std::uint8_t reportId,
                                            std::span<const std::uint8_t> data,
                                            std::size_t reportLength);

// The system's HID devices (hidraw), with plug and unplug from udev.
std::unique_ptr<HidController> CreateSystemHidController();

}  // namespace platform
