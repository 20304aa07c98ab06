#pragma once
// The program's own list of USB-HID devices: only the devices its filter
// names (vendor 0x04B4, product 0x1008), each opened as it is listed, kept
// current across plug and unplug. A change is announced through
// CommApplication's OnUpdate, with the list as Sender, only when a device of
// that kind arrived or left (and once at the first change): a mouse or a
// keyboard plugged in says nothing. The USB-HID controller
// of the owner-information and logo writes talks to an entry directly.

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "link/uCommApplication.h"
#include "link/uCommDevice.h"

namespace uHidAssist {

// An entry of the list. While its list is rebuilt it stands still: input is
// not stored, Read gives 0, Clear and Write do nothing.
class THidDevice final : public uCommDevice::THidDevice {
public:
    THidDevice(const platform::HidDeviceInfo& Info, std::shared_ptr<const bool> ListBusy);

protected:
    bool Held() const override { return *FListBusy; }

private:
    std::shared_ptr<const bool> FListBusy;
};

class THidDeviceAssist final : public uCommDevice::THidDeviceList {
public:
    // The one device the program looks for.
    static constexpr std::int32_t DeviceVendorID = 0x04B4;
    static constexpr std::int32_t DeviceProductID = 0x1008;

    // An empty list with an empty filter; it fills at the first device
    // change (RaiseInitialChange, or one the system reports).
    explicit THidDeviceAssist(std::shared_ptr<uCommDevice::THidSystem> System);

    // Key = vendor id, value = product id, both decimal text. Empty: every
    // HID device is listed. Text that is not a number counts as 0.
    TKeyValueList Filter;
    void AddFilter(std::int32_t VendorID, std::int32_t ProductID);
    // The entry at Index, null out of range.
    std::shared_ptr<THidDevice> GetDevice(std::int32_t Index) const;
    // The device change that finds what is plugged in already: call it once
    // the main window and its listeners exist.
    void RaiseInitialChange() { DeviceChange(); }
    // What kept matching devices out of the list at the last change (one
    // text per device, for the operator; empty when nothing did).
    const std::vector<std::string>& OpenFailures() const { return FOpenFailures; }

protected:
    // Notes whether a listed device left, whatever comes back in its place.
    void Rebuilding() override;
    void Emptied() override;
    // A matching device is taken once, whatever number of filter pairs
    // match it, and only when it opens.
    void EnumerateDevice(const platform::HidDeviceInfo& Info) override;
    // At the first change, and when the devices of the filtered kind
    // differ from the last announced ones: logs each open failure, then
    // CommApplication's DoUpdate. Otherwise nothing.
    void Changed() override;

private:
    // A device of the filtered kind as a change found it.
    struct TSeen {
        std::string Path;
        bool Opened = false;
        bool operator==(const TSeen&) const = default;
    };

    bool Matches(const platform::HidDeviceInfo& Info) const;

    std::vector<std::string> FOpenFailures;
    // The filtered devices of the rebuild under way and of the last change
    // that was announced.
    std::vector<TSeen> FSeen;
    std::vector<TSeen> FAnnounced;
    bool FAnnouncedOnce = false;
    // A listed device left since the last announced change.
    bool FLeft = false;
};

}  // namespace uHidAssist

// The process-wide list; nullptr until CreateHidDeviceAssist.
extern uHidAssist::THidDeviceAssist* HidDeviceAssist;
// Creates HidDeviceAssist (once; later calls return the same object) on the
// program's HID system, with the filter pair 0x04B4 / 0x1008. Create it after
// CommApplication.
uHidAssist::THidDeviceAssist* CreateHidDeviceAssist(std::shared_ptr<uCommDevice::THidSystem> System);
// Frees HidDeviceAssist; before CommApplication.
void FreeHidDeviceAssist();
