/*
 * Bridges a SimulatedDevice to the fake HID controller. Output reports written to the device's
 * path pass through OnReport, which strips the id byte and, for a command report, its zero
 * padding, then feeds the rest to the model's byte stream. SendAnswers cuts whatever the model
 * wrote into zero-padded input reports. Plug and Unplug add and remove the device on the fake and
 * reset the model's stream each time. The device leaves either when a leave rule matches a request
 * parsed from one report, or at a deadline that Restart sets and OnAdvance checks. Shared state
 * sits under lock_, which is released before every call into the fake or the model.
 */
#include "tools/simdevice/HidAdapter.h"

#include <algorithm>
#include <string_view>

#include "engine/AngleFrame.h"

namespace simdevice {

namespace {

// A report that holds a command text and nothing but zeros behind it.
bool IsCommandReport(std::span<const std::uint8_t> data) {
    // A report shorter than one frame cannot hold a command text, and this check also keeps the
    // string_view below inside the span.
    if (data.size() < AngleFrame::Length) return false;
    const std::string_view text(reinterpret_cast<const char*>(data.data()), AngleFrame::Length);
    if (!ReadAngleFrame(text)) return false;
    // Any nonzero byte after the frame means real data follows, such as a block, so the report is
    // then passed on whole.
    return std::all_of(data.begin() + AngleFrame::Length, data.end(), [](std::uint8_t b) { return b == 0; });
}

}  // namespace

HidAdapter::HidAdapter(SimulatedDevice& device, platform::FakeHidController& hid, platform::VirtualClock& clock,
                       HidIdentity identity)
    : device_(device), hid_(hid), clock_(clock), identity_(std::move(identity)) {
    // Both callbacks capture this, which is why the destructor clears them before the adapter goes
    // away.
    hid_.SetOutputObserver(
        [this](const std::string& path, std::span<const std::uint8_t> report) { OnReport(path, report); });
    clock_.SetOnAdvance([this](std::uint64_t nowUs) { OnAdvance(nowUs); });
    Plug();
}

HidAdapter::~HidAdapter() {
    // The hooks are cleared before Unplug, so no callback reaches the adapter while it is being
    // torn down.
    clock_.SetOnAdvance(nullptr);
    hid_.SetOutputObserver(nullptr);
    Unplug();
}

std::string HidAdapter::Plug() {
    {
        std::lock_guard<std::mutex> guard(lock_);
        // Plugging twice returns the current path without adding a second device.
        if (plugged_) return path_;
    }
    device_.ResetStream();
    platform::HidDeviceInfo info;
    info.vendorId = identity_.vendorId;
    info.productId = identity_.productId;
    info.productName = identity_.productName;
    info.outputReportLength = identity_.reportLength;
    const std::string path = hid_.AddDevice(info);  // the fake makes up a new path
    // plugged_ stays false until the path is published here, so OnReport ignores any report that
    // arrives in between.
    std::lock_guard<std::mutex> guard(lock_);
    path_ = path;
    plugged_ = true;
    return path_;
}

void HidAdapter::Unplug() {
    std::string path;
    {
        std::lock_guard<std::mutex> guard(lock_);
        if (!plugged_) return;
        // Clearing plugged_ under the lock means a second Unplug, from OnReport or OnAdvance,
        // returns early instead of removing the device twice.
        plugged_ = false;
        path = path_;
    }
    hid_.RemoveDevice(path);
    device_.ResetStream();
}

bool HidAdapter::Plugged() const {
    std::lock_guard<std::mutex> guard(lock_);
    return plugged_;
}

std::string HidAdapter::Path() const {
    std::lock_guard<std::mutex> guard(lock_);
    return path_;
}

void HidAdapter::LeaveAtRequest(std::uint8_t command, std::optional<std::uint8_t> subCommand) {
    std::lock_guard<std::mutex> guard(lock_);
    leaveRules_.push_back({command, subCommand});
}

void HidAdapter::Restart(std::uint64_t leaveAfterMs, std::optional<std::uint64_t> backAfterMs) {
    std::lock_guard<std::mutex> guard(lock_);
    // The leave time is absolute on the virtual clock: leaveAfterMs 5 at NowUs 2000 gives 7000.
    // The return delay stays relative until the device leaves, and any pending return is
    // cancelled.
    leaveAtUs_ = clock_.NowUs() + leaveAfterMs * 1000;
    backAfterUs_.reset();
    if (backAfterMs) backAfterUs_ = *backAfterMs * 1000;
    plugAtUs_.reset();
}

std::size_t HidAdapter::ReportsTaken() const {
    std::lock_guard<std::mutex> guard(lock_);
    return reports_;
}

void HidAdapter::OnReport(const std::string& path, std::span<const std::uint8_t> report) {
    bool watchRequests = false;
    {
        std::lock_guard<std::mutex> guard(lock_);
        // Reports for another path, reports after unplugging and empty reports are ignored and not
        // counted.
        if (!plugged_ || path != path_ || report.empty()) return;
        ++reports_;
        watchRequests = !leaveRules_.empty();
    }
    std::span<const std::uint8_t> data = report.subspan(1);  // the report id
    // The padding behind a command would otherwise be read as the block
    // that may follow it.
    if (IsCommandReport(data)) data = data.first(AngleFrame::Length);

    // Counting the requests before Receive lets the loop below look only at requests parsed from
    // this report.
    const std::size_t before = watchRequests ? device_.Requests().size() : 0;
    device_.Receive(data);
    if (watchRequests) {
        const std::vector<Request> requests = device_.Requests();
        bool leave = false;
        {
            std::lock_guard<std::mutex> guard(lock_);
            // The loop stops at the first match, so one report uses at most one rule, and find_if
            // picks the earliest rule that was added.
            for (std::size_t i = std::min(before, requests.size()); i < requests.size() && !leave; ++i) {
                const Request& r = requests[i];
                auto rule = std::find_if(leaveRules_.begin(), leaveRules_.end(), [&](const LeaveRule& l) {
                    return l.command == r.Command() && (!l.subCommand || *l.subCommand == r.SubCommand());
                });
                if (rule != leaveRules_.end()) {
                    leaveRules_.erase(rule);
                    leave = true;
                }
            }
        }
        if (leave) {
            Unplug();  // drops the answer with the stream
            return;
        }
    }
    // Answers go out only after the leave check, so the request that triggers a leave is never
    // answered.
    SendAnswers();
}

void HidAdapter::SendAnswers() {
    const std::vector<std::uint8_t> out = device_.TakeOutput();
    const std::string path = Path();
    // Each input report carries reportLength less the id byte, and the max keeps it at least 1 so
    // the loop advances. With 65, 100 output bytes go out as 64 bytes, then 36 bytes followed by
    // 28 zeros.
    const std::size_t size = std::max<std::size_t>(identity_.reportLength, 2) - 1;
    for (std::size_t pos = 0; pos < out.size(); pos += size) {
        std::vector<std::uint8_t> report(size, 0);
        const std::size_t n = std::min(size, out.size() - pos);
        std::copy_n(out.begin() + static_cast<std::ptrdiff_t>(pos), n, report.begin());
        hid_.InjectInput(path, 0, report);
    }
}

void HidAdapter::OnAdvance(std::uint64_t nowUs) {
    bool leave = false;
    bool plug = false;
    {
        std::lock_guard<std::mutex> guard(lock_);
        if (leaveAtUs_ && nowUs >= *leaveAtUs_) {
            leave = true;
            // The return time counts from the scheduled leave, not from nowUs: a leave at 7000
            // with 1000000 back gives 1007000, even if the advance lands at 9000.
            if (backAfterUs_) plugAtUs_ = *leaveAtUs_ + *backAfterUs_;
            leaveAtUs_.reset();
            backAfterUs_.reset();
        }
        if (plugAtUs_ && nowUs >= *plugAtUs_) {
            plug = true;
            plugAtUs_.reset();
        }
    }
    // If one advance passes both times, the device leaves and then comes back within this call, in
    // that order.
    if (leave) Unplug();
    if (plug) Plug();
}

}  // namespace simdevice
