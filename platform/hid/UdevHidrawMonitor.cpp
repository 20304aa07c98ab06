#include "platform/hid/UdevHidrawMonitor.h"

#include <libudev.h>
#include <poll.h>

#include <cstring>

namespace platform {
namespace {
// Bound per drain, so that a storm of events cannot hold the main thread.
constexpr int kMaxEventsPerDrain = 256;
}  // namespace

UdevHidrawMonitor::UdevHidrawMonitor() {
    udev_ = udev_new();
    if (udev_ == nullptr) return;
    // Events from the udev daemon, not the kernel: they come after the rules
    // have run, so the node already has the permissions a rule gives it.
    monitor_ = udev_monitor_new_from_netlink(udev_, "udev");
    if (monitor_ == nullptr ||
        udev_monitor_filter_add_match_subsystem_devtype(monitor_, "hidraw", nullptr) < 0 ||
        udev_monitor_enable_receiving(monitor_) < 0) {
        if (monitor_ != nullptr) udev_monitor_unref(monitor_);
        monitor_ = nullptr;
        return;
    }
    descriptor_ = udev_monitor_get_fd(monitor_);
}

UdevHidrawMonitor::~UdevHidrawMonitor() {
    if (monitor_ != nullptr) udev_monitor_unref(monitor_);
    if (udev_ != nullptr) udev_unref(udev_);
}

std::vector<UdevHidrawMonitor::Event> UdevHidrawMonitor::Drain() {
    std::vector<Event> events;
    if (monitor_ == nullptr) return events;
    for (int i = 0; i < kMaxEventsPerDrain; ++i) {
        pollfd pfd{descriptor_, POLLIN, 0};
        if (poll(&pfd, 1, 0) <= 0 || (pfd.revents & POLLIN) == 0) break;
        udev_device* device = udev_monitor_receive_device(monitor_);
        if (device == nullptr) break;
        const char* action = udev_device_get_action(device);
        const char* node = udev_device_get_devnode(device);
        if (action != nullptr && node != nullptr) {
            if (std::strcmp(action, "add") == 0) events.push_back({true, node});
            if (std::strcmp(action, "remove") == 0) events.push_back({false, node});
        }
        udev_device_unref(device);
    }
    return events;
}

}  // namespace platform
