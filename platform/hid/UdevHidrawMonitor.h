#pragma once
// Arrival and removal of hidraw nodes, read from udev without blocking.

#include <string>
#include <vector>

struct udev;
struct udev_monitor;

namespace platform {

class UdevHidrawMonitor {
public:
    struct Event {
        bool added = false;   // false: removed
        std::string devnode;  // for example /dev/hidraw3
    };

    UdevHidrawMonitor();
    ~UdevHidrawMonitor();
    UdevHidrawMonitor(const UdevHidrawMonitor&) = delete;
    UdevHidrawMonitor& operator=(const UdevHidrawMonitor&) = delete;

    // False when udev could not be reached; then no event ever arrives.
    bool Active() const { return monitor_ != nullptr; }
    int Descriptor() const { return descriptor_; }
    // The events that wait now; returns at once when there are none.
    std::vector<Event> Drain();

private:
    udev* udev_ = nullptr;
    udev_monitor* monitor_ = nullptr;
    int descriptor_ = -1;
};

}  // namespace platform
