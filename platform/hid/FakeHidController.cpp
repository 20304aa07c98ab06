/*
 * Simulates HID devices behind one mutex-guarded state that the controller and every handle it
 * opens share, so a handle may outlive the controller. Test calls plug, unplug, fault or feed
 * devices under the lock. An injected input report is copied into the queue of each open handle on
 * that path, and Pump later hands queued reports to the handlers, then fires one pending device
 * change. Writes are laid out by BuildOutputReport, recorded per path and passed to the observer.
 * Handlers and the observer are called only after the lock is released.
 */
#include "platform/hid/FakeHidController.h"

#include <algorithm>
#include <deque>
#include <map>
#include <mutex>
#include <utility>

namespace platform {

namespace {
class FakeHidHandle;
}

// Every member is read and written only while `mutex` is held, including the handles' own open
// flag, queue and handler.
struct FakeHidState {
    struct Device {
        HidDeviceInfo info;
        // Kept per device until changed or the device is unplugged; a fault applies to every later
        // write, not just the next.
        FakeHidController::WriteFault writeFault = FakeHidController::WriteFault::None;
        HidError openError = HidError::None;
    };

    mutable std::mutex mutex;
    std::vector<Device> devices;  // plugged in, in plug order
    // Keyed by path, not by device: unplugging keeps what was written until ClearWrites.
    std::map<std::string, std::vector<std::vector<std::uint8_t>>> writes;
    // Weak, so a handle its holders dropped simply expires; expired entries are pruned on each
    // Open.
    std::vector<std::weak_ptr<FakeHidHandle>> handles;
    // Set by each plug and unplug and cleared by Pump, so several changes between two pumps give
    // one handler call.
    bool changePending = false;
    std::function<void()> changeHandler;
    FakeHidController::OutputObserver outputObserver;
    // Counter for made-up paths: the first empty path becomes "fake-hid-0", the next "fake-hid-1".
    unsigned nextPathNumber = 0;

    // The pointer points into `devices` and is invalidated by any push_back or erase on it.
    Device* Find(const std::string& path) {
        auto it = std::find_if(devices.begin(), devices.end(),
                               [&](const Device& d) { return d.info.path == path; });
        return it == devices.end() ? nullptr : &*it;
    }
    // Caller holds the mutex.
    void Unplug(const std::string& path);
};

namespace {

struct QueuedReport {
    std::uint8_t reportId;
    std::vector<std::uint8_t> data;
};

// One Open of one device; it keeps a copy of the device's info from the moment it was opened.
class FakeHidHandle final : public HidDevice {
public:
    FakeHidHandle(std::shared_ptr<FakeHidState> state, HidDeviceInfo info)
        : state_(std::move(state)), info_(std::move(info)) {}

    const HidDeviceInfo& Info() const override { return info_; }

    bool IsOpen() const override {
        std::lock_guard lock(state_->mutex);
        return open_;
    }

    // Checks run in order: a closed handle, a device no longer listed, a report that does not fit,
    // then the device's fault. Only None and Short record the report and reach the observer. Short
    // records the whole report yet reports one byte fewer, e.g. 64 of a 65-byte report.
    HidWriteResult WriteOutputReport(std::uint8_t reportId,
                                     std::span<const std::uint8_t> data) override {
        std::vector<std::uint8_t> report;
        std::size_t written = 0;
        FakeHidController::OutputObserver observer;
        {
            std::lock_guard lock(state_->mutex);
            if (!open_) return {HidError::Gone, 0};
            FakeHidState::Device* device = state_->Find(info_.path);
            if (device == nullptr) {
                ShutLocked();
                return {HidError::Gone, 0};
            }
            // Empty when the data exceeds outputReportLength - 1 or the device takes no output
            // reports.
            report = BuildOutputReport(reportId, data, info_.outputReportLength);
            if (report.empty()) return {HidError::BadLength, 0};
            switch (device->writeFault) {
            case FakeHidController::WriteFault::Fail: return {HidError::Failed, 0};
            case FakeHidController::WriteFault::Gone:
                // Unplugging closes this handle and every other handle on the path, and marks a
                // device change for the next pump.
                state_->Unplug(info_.path);
                return {HidError::Gone, 0};
            case FakeHidController::WriteFault::Short: written = report.size() - 1; break;
            case FakeHidController::WriteFault::None: written = report.size(); break;
            }
            state_->writes[info_.path].push_back(report);
            // Copied under the lock so it can be called outside it, even if SetOutputObserver
            // replaces it meanwhile.
            observer = state_->outputObserver;
        }
        if (observer) observer(info_.path, report);
        return {HidError::None, written};
    }

    void SetInputHandler(HidInputHandler handler) override {
        // Declared before the lock, so the replaced handler is destroyed after the mutex is
        // released.
        HidInputHandler old;
        std::lock_guard lock(state_->mutex);
        old = std::exchange(handler_, std::move(handler));
    }

    // The handle stays in the controller's list; it just gets no more input, and writes return
    // Gone.
    void Close() override {
        HidInputHandler old;
        std::lock_guard lock(state_->mutex);
        old = std::exchange(handler_, nullptr);
        ShutLocked();
    }

    // Caller holds the state mutex.
    const std::string& PathLocked() const { return info_.path; }
    bool OpenLocked() const { return open_; }
    // Reports not yet delivered are dropped, not handed over.
    void ShutLocked() {
        open_ = false;
        queue_.clear();
    }
    void QueueLocked(QueuedReport report) { queue_.push_back(std::move(report)); }
    std::size_t QueuedLocked() const { return queue_.size(); }

    // Delivers the oldest waiting report; false when there was none.
    bool DeliverOne() {
        QueuedReport report;
        HidInputHandler handler;
        {
            std::lock_guard lock(state_->mutex);
            // False here also ends Pump's loop for a handle that a handler closed mid-pump.
            if (!open_ || queue_.empty()) return false;
            report = std::move(queue_.front());
            queue_.pop_front();
            handler = handler_;
        }
        // A copy is called, so the handler may replace itself or close.
        if (handler) handler(report.reportId, report.data.data(), report.data.size());
        return true;
    }

private:
    std::shared_ptr<FakeHidState> state_;
    const HidDeviceInfo info_;
    bool open_ = true;
    std::deque<QueuedReport> queue_;
    HidInputHandler handler_;
};

}  // namespace

// Closes every live handle on the path, not only those of the device being removed.
void FakeHidState::Unplug(const std::string& path) {
    devices.erase(std::remove_if(devices.begin(), devices.end(),
                                 [&](const Device& d) { return d.info.path == path; }),
                  devices.end());
    for (auto& weak : handles) {
        if (auto handle = weak.lock(); handle && handle->PathLocked() == path) handle->ShutLocked();
    }
    changePending = true;
}

FakeHidController::FakeHidController() : state_(std::make_shared<FakeHidState>()) {}

// The state lives on through the handles' shared pointers; unplugging everything closes them, so
// later writes return Gone.
FakeHidController::~FakeHidController() {
    // Handles may outlive the controller; they only see the devices vanish.
    std::lock_guard lock(state_->mutex);
    while (!state_->devices.empty()) state_->Unplug(state_->devices.front().info.path);
}

std::vector<HidDeviceInfo> FakeHidController::Enumerate() {
    std::lock_guard lock(state_->mutex);
    std::vector<HidDeviceInfo> list;
    for (const auto& device : state_->devices) list.push_back(device.info);
    return list;
}

// Each call makes a fresh handle; an open error set by SetOpenError refuses every open until it is
// set back to None.
HidOpenResult FakeHidController::Open(const std::string& path) {
    std::lock_guard lock(state_->mutex);
    FakeHidState::Device* device = state_->Find(path);
    if (device == nullptr) return {nullptr, HidError::NotFound, "no such device: " + path};
    if (device->openError != HidError::None) {
        return {nullptr, device->openError, "open refused: " + path};
    }
    auto handle = std::make_shared<FakeHidHandle>(state_, device->info);
    std::erase_if(state_->handles, [](const auto& weak) { return weak.expired(); });
    state_->handles.push_back(handle);
    return {handle, HidError::None, {}};
}

void FakeHidController::SetDeviceChangeHandler(std::function<void()> handler) {
    std::function<void()> old;
    std::lock_guard lock(state_->mutex);
    old = std::exchange(state_->changeHandler, std::move(handler));
}

// Live handles are snapshotted and kept alive under the lock, then served without it; a handle
// opened by a handler waits for the next pump.
void FakeHidController::Pump() {
    std::vector<std::shared_ptr<FakeHidHandle>> handles;
    {
        std::lock_guard lock(state_->mutex);
        for (auto& weak : state_->handles) {
            if (auto handle = weak.lock()) handles.push_back(std::move(handle));
        }
    }
    for (auto& handle : handles) {
        // Only what waited when the pump began, so a chatty device cannot
        // keep the pump from returning; one report at a time, so that a
        // handler that pumps again keeps the order.
        std::size_t waiting;
        {
            std::lock_guard lock(state_->mutex);
            waiting = handle->QueuedLocked();
        }
        // With 3 reports waiting and a handler that injects 2 more, this pump delivers 3. If a
        // handler pumps again and drains the queue, DeliverOne returns false and the loop ends
        // early.
        while (waiting-- > 0 && handle->DeliverOne()) {
        }
    }
    std::function<void()> handler;
    {
        std::lock_guard lock(state_->mutex);
        // The device change comes only after all input has been delivered.
        if (!state_->changePending) return;
        state_->changePending = false;
        handler = state_->changeHandler;
    }
    if (handler) handler();
}

std::string FakeHidController::AddDevice(HidDeviceInfo info) {
    std::lock_guard lock(state_->mutex);
    // A caller-supplied path does not advance the counter.
    if (info.path.empty()) info.path = "fake-hid-" + std::to_string(state_->nextPathNumber++);
    // A path names one device; plugging the same path again replaces it.
    if (state_->Find(info.path) != nullptr) state_->Unplug(info.path);
    state_->devices.push_back({info, WriteFault::None, HidError::None});
    state_->changePending = true;
    return info.path;
}

bool FakeHidController::RemoveDevice(const std::string& path) {
    std::lock_guard lock(state_->mutex);
    if (state_->Find(path) == nullptr) return false;
    state_->Unplug(path);
    return true;
}

// Each open handle on the path gets its own copy. False when the device is not plugged in or none
// of its handles is open.
bool FakeHidController::InjectInput(const std::string& path, std::uint8_t reportId,
                                    std::span<const std::uint8_t> data) {
    std::lock_guard lock(state_->mutex);
    if (state_->Find(path) == nullptr) return false;
    bool reached = false;
    for (auto& weak : state_->handles) {
        auto handle = weak.lock();
        if (!handle || !handle->OpenLocked() || handle->PathLocked() != path) continue;
        handle->QueueLocked({reportId, {data.begin(), data.end()}});
        reached = true;
    }
    return reached;
}

// A copy; empty for a path that was never written.
std::vector<std::vector<std::uint8_t>> FakeHidController::Writes(const std::string& path) const {
    std::lock_guard lock(state_->mutex);
    auto it = state_->writes.find(path);
    return it == state_->writes.end() ? std::vector<std::vector<std::uint8_t>>{} : it->second;
}

void FakeHidController::ClearWrites() {
    std::lock_guard lock(state_->mutex);
    state_->writes.clear();
}

void FakeHidController::SetOutputObserver(OutputObserver observer) {
    OutputObserver old;
    std::lock_guard lock(state_->mutex);
    old = std::exchange(state_->outputObserver, std::move(observer));
}

// An unknown path is ignored, and the fault is lost when the device is unplugged.
void FakeHidController::SetWriteFault(const std::string& path, WriteFault fault) {
    std::lock_guard lock(state_->mutex);
    if (auto* device = state_->Find(path)) device->writeFault = fault;
}

void FakeHidController::SetOpenError(const std::string& path, HidError error) {
    std::lock_guard lock(state_->mutex);
    if (auto* device = state_->Find(path)) device->openError = error;
}

}  // namespace platform
