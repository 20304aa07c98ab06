// The system HID backend: hidraw nodes through hidapi, plug and unplug from
// udev. Input is read without blocking from Pump, so reports reach their
// handlers on the pumping thread only and no reader thread is needed; the
// kernel keeps the reports that arrive between two pumps.

#include "platform/hid/HidSystem.h"
#include "platform/hid/UdevHidrawMonitor.h"

#include <fcntl.h>
#include <hidapi.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstring>
#include <fstream>
#include <mutex>
#include <utility>

namespace platform {

namespace {

// The kernel's bound on a report descriptor and on one report.
constexpr std::size_t kMaxDescriptorSize = 4096;
// Bounds the buffer DeliverOne reads into; one extra byte is added there for the report id that
// numbered devices put in front.
constexpr std::size_t kMaxReportSize = 4096;
// Reports taken from one device per pump: the depth of the kernel's queue.
constexpr int kMaxReportsPerPump = 64;
constexpr std::string_view kHidrawPrefix = "/dev/hidraw";

// hid_init and hid_exit are process-wide; the library stays up while any
// controller or opened device needs it.
class HidapiLibrary {
public:
    // The library is shared through a weak pointer, so hid_exit runs when the last controller or
    // device drops it, and a later Get calls hid_init again; the mutex makes concurrent first
    // calls share one instance.
    static std::shared_ptr<HidapiLibrary> Get() {
        static std::mutex mutex;
        static std::weak_ptr<HidapiLibrary> current;
        std::lock_guard lock(mutex);
        auto library = current.lock();
        if (!library) {
            // The constructor is private, so make_shared cannot reach it and the pointer is built
            // from new here.
            library = std::shared_ptr<HidapiLibrary>(new HidapiLibrary);
            current = library;
        }
        return library;
    }
    ~HidapiLibrary() {
        // hid_exit is paired only with a hid_init that returned 0.
        if (ready_) hid_exit();
    }
    bool Ready() const { return ready_; }

private:
    HidapiLibrary() : ready_(hid_init() == 0) {}
    bool ready_;
};

unsigned HidrawNumber(std::string_view path) {
    // Callers pass only paths that IsHidrawPath accepted, so the suffix is 1 to 6 digits and
    // std::stoul cannot throw or overflow unsigned.
    return static_cast<unsigned>(std::stoul(std::string(path.substr(kHidrawPrefix.size()))));
}

class HidapiDevice final : public HidDevice {
public:
    HidapiDevice(std::shared_ptr<HidapiLibrary> library, HidDeviceInfo info, bool numbered,
                 hid_device* handle)
        : library_(std::move(library)), info_(std::move(info)), numbered_(numbered),
          handle_(handle) {}
    // library_ is destroyed after this body runs, so hid_close always comes before any hid_exit
    // that the release triggers.
    ~HidapiDevice() override { Shut(); }

    const HidDeviceInfo& Info() const override { return info_; }
    bool IsOpen() const override { return handle_ != nullptr; }

    HidWriteResult WriteOutputReport(std::uint8_t reportId,
                                     std::span<const std::uint8_t> data) override {
        if (handle_ == nullptr) return {HidError::Gone, 0};
        // An empty report from BuildOutputReport means data does not fit the device's output
        // length, and nothing is written.
        const auto report = BuildOutputReport(reportId, data, info_.outputReportLength);
        if (report.empty()) return {HidError::BadLength, 0};
        // For a device without numbered reports the kernel drops the leading
        // zero id byte and still counts it as written.
        const int written = hid_write(handle_, report.data(), report.size());
        if (written >= 0) return {HidError::None, static_cast<std::size_t>(written)};
        // A failed write on a node that no longer exists closes the device; while the node is
        // there, the handle stays open and the caller may retry.
        if (access(info_.path.c_str(), F_OK) != 0) {
            Shut();
            return {HidError::Gone, 0};
        }
        return {HidError::Failed, 0};
    }

    void SetInputHandler(HidInputHandler handler) override {
        // The previous handler stays alive in old until the call ends, after the member already
        // holds the new one.
        auto old = std::exchange(handler_, std::move(handler));
    }

    void Close() override {
        auto old = std::exchange(handler_, nullptr);
        Shut();
    }

    void Shut() {
        if (handle_ != nullptr) hid_close(std::exchange(handle_, nullptr));
    }

    // Reads one waiting report and hands it on; false when none waited.
    bool DeliverOne() {
        if (handle_ == nullptr) return false;
        std::array<std::uint8_t, kMaxReportSize + 1> buffer{};
        // A timeout of 0 makes the read return at once: 0 when no report waits, negative when the
        // node failed.
        const int size = hid_read_timeout(handle_, buffer.data(), buffer.size(), 0);
        if (size < 0) {  // the node failed: the device has left
            Shut();
            return false;
        }
        if (size == 0) return false;
        // For a numbered device, a read of {0x02, 0xAA, 0xBB} gives report id 2 with 2 data bytes;
        // an unnumbered one gets id 0 and all 3 bytes.
        const auto report = SplitInputReport(numbered_, buffer.data(), static_cast<std::size_t>(size));
        // A copy is called, so the handler may replace itself or close.
        auto handler = handler_;
        if (handler) handler(report.reportId, report.data, report.size);
        return true;
    }

private:
    std::shared_ptr<HidapiLibrary> library_;
    const HidDeviceInfo info_;
    const bool numbered_;
    hid_device* handle_;
    HidInputHandler handler_;
};

class HidapiController final : public HidController {
public:
    HidapiController() : library_(HidapiLibrary::Get()) {}

    std::vector<HidDeviceInfo> Enumerate() override {
        std::vector<HidDeviceInfo> list;
        if (!library_->Ready()) return list;
        // Vendor and product 0 list every HID device; the list is freed below only after its
        // strings are copied into list.
        hid_device_info* all = hid_enumerate(0, 0);
        for (const hid_device_info* d = all; d != nullptr; d = d->next) {
            if (d->path == nullptr || !IsHidrawPath(d->path)) continue;
            // One node is listed once per top-level usage; it is one device.
            const bool seen = std::any_of(list.begin(), list.end(),
                                          [&](const HidDeviceInfo& i) { return i.path == d->path; });
            if (seen) continue;
            HidDeviceInfo info;
            info.path = d->path;
            info.vendorId = d->vendor_id;
            info.productId = d->product_id;
            info.productName = WideToUtf8(d->product_string);
            info.outputReportLength = ReadReportLayout(info.path).outputReportLength;
            list.push_back(std::move(info));
        }
        hid_free_enumeration(all);
        // Sorting by node number puts hidraw2 before hidraw10, which a plain string comparison
        // would not.
        std::sort(list.begin(), list.end(), [](const HidDeviceInfo& a, const HidDeviceInfo& b) {
            return HidrawNumber(a.path) < HidrawNumber(b.path);
        });
        return list;
    }

    HidOpenResult Open(const std::string& path) override {
        if (!IsHidrawPath(path)) return {nullptr, HidError::NotFound, path + ": not a hidraw device"};
        if (!library_->Ready()) return {nullptr, HidError::Failed, "HID library did not start"};
        // Enumerating again limits Open to nodes listed right now and supplies the info that the
        // device keeps.
        const auto list = Enumerate();
        const auto it = std::find_if(list.begin(), list.end(),
                                     [&](const HidDeviceInfo& i) { return i.path == path; });
        if (it == list.end()) return {nullptr, HidError::NotFound, path + ": no such device"};
        hid_device* handle = hid_open_path(path.c_str());
        if (handle == nullptr) {
            // hidapi keeps no errno; a plain open tells why (a missing udev
            // rule shows as EACCES).
            int err = EIO;
            // The fd is opened only to learn errno. If this open succeeds, err stays EIO, which
            // maps to HidError::Failed.
            const int fd = ::open(path.c_str(), O_RDWR | O_CLOEXEC);
            if (fd >= 0) {
                ::close(fd);
            } else {
                err = errno;
            }
            return {nullptr, HidErrorFromErrno(err), path + ": " + std::strerror(err)};
        }
        const HidReportLayout layout = ReadReportLayout(path);
        // Whether reports carry an id byte comes from the node's report descriptor and decides how
        // DeliverOne splits each read.
        auto device = std::make_shared<HidapiDevice>(library_, *it, layout.numbered, handle);
        // Expired entries are pruned on each open, so reopening devices does not grow devices_
        // without bound.
        std::erase_if(devices_, [](const auto& weak) { return weak.expired(); });
        devices_.push_back(device);
        return {device, HidError::None, {}};
    }

    void SetDeviceChangeHandler(std::function<void()> handler) override {
        auto old = std::exchange(changeHandler_, std::move(handler));
    }

    // Removals are handled before any read, so a node that udev reports gone is shut and not read.
    // Reports are delivered next, and the change handler runs last, once per pump, however many
    // events arrived.
    void Pump() override {
        for (const auto& event : monitor_.Drain()) {
            changePending_ = true;
            if (event.added) continue;
            for (auto& weak : devices_) {
                auto device = weak.lock();
                if (device && device->Info().path == event.devnode) device->Shut();
            }
        }
        // A snapshot: handlers may open or drop devices meanwhile.
        std::vector<std::shared_ptr<HidapiDevice>> devices;
        for (auto& weak : devices_) {
            if (auto device = weak.lock()) devices.push_back(std::move(device));
        }
        for (auto& device : devices) {
            // A device gives at most kMaxReportsPerPump reports per pump, so a busy device cannot
            // starve the others; the loop ends early once DeliverOne finds nothing.
            for (int i = 0; i < kMaxReportsPerPump && device->DeliverOne(); ++i) {
            }
        }
        if (!changePending_) return;
        // The flag is cleared before the handler runs, so a handler that pumps again does not fire
        // a second time for the same events.
        changePending_ = false;
        auto handler = changeHandler_;
        if (handler) handler();
    }

    // A caller can poll this descriptor to learn when to Pump; it stays -1 when udev could not be
    // reached.
    int ChangeDescriptor() const override { return monitor_.Descriptor(); }

private:
    std::shared_ptr<HidapiLibrary> library_;
    UdevHidrawMonitor monitor_;
    std::vector<std::weak_ptr<HidapiDevice>> devices_;
    std::function<void()> changeHandler_;
    bool changePending_ = false;
};

}  // namespace

bool IsHidrawPath(std::string_view path) {
    if (!path.starts_with(kHidrawPrefix)) return false;
    const std::string_view number = path.substr(kHidrawPrefix.size());
    // "/dev/hidraw" with no digits, "/dev/hidraw1a" and seven-digit numbers are refused;
    // "/dev/hidraw12" passes.
    if (number.empty() || number.size() > 6) return false;
    return std::all_of(number.begin(), number.end(), [](char c) { return c >= '0' && c <= '9'; });
}

std::string ReportDescriptorPath(std::string_view devnode) {
    if (!IsHidrawPath(devnode)) return {};
    // substr(5) drops "/dev/", so "/dev/hidraw3" gives
    // /sys/class/hidraw/hidraw3/device/report_descriptor.
    return "/sys/class/hidraw/" + std::string(devnode.substr(5)) + "/device/report_descriptor";
}

HidReportLayout LayoutOrDefault(const std::optional<HidReportLayout>& parsed) {
    if (parsed) return *parsed;
    HidReportLayout fallback;
    fallback.inputReportLength = kDefaultHidReportLength;
    fallback.outputReportLength = kDefaultHidReportLength;
    return fallback;
}

HidReportLayout ReadReportLayout(std::string_view devnode) {
    const std::string file = ReportDescriptorPath(devnode);
    if (file.empty()) return LayoutOrDefault(std::nullopt);
    std::ifstream in(file, std::ios::binary);
    std::vector<std::uint8_t> descriptor(kMaxDescriptorSize);
    in.read(reinterpret_cast<char*>(descriptor.data()), static_cast<std::streamsize>(descriptor.size()));
    // gcount is what was actually read: a shorter file shrinks the vector to its size, and a
    // missing file leaves it empty for the parser to reject.
    descriptor.resize(static_cast<std::size_t>(std::max<std::streamsize>(in.gcount(), 0)));
    return LayoutOrDefault(ParseReportDescriptor(descriptor));
}

HidInputReportView SplitInputReport(bool numbered, const std::uint8_t* buffer, std::size_t size) {
    // An empty read from a numbered device keeps report id 0 rather than reading a byte that is
    // not there.
    if (!numbered || size == 0) return {0, buffer, size};
    return {buffer[0], buffer + 1, size - 1};
}

HidError HidErrorFromErrno(int err) {
    switch (err) {
    case EACCES:
    case EPERM: return HidError::PermissionDenied;
    case ENOENT:
    case ENODEV:
    case ENXIO: return HidError::NotFound;
    default: return HidError::Failed;
    }
}

// Each wchar_t is taken as one code point; values above U+10FFFF and surrogate halves become
// U+FFFD. For example, 0xE9 gives 0xC3 (0xC0 | 0xE9>>6) and 0xA9 (0x80 | 0x29).
std::string WideToUtf8(const wchar_t* text) {
    std::string out;
    if (text == nullptr) return out;
    for (; *text != L'\0'; ++text) {
        auto c = static_cast<std::uint32_t>(*text);
        if (c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF)) c = 0xFFFD;
        if (c < 0x80) {
            out += static_cast<char>(c);
        } else if (c < 0x800) {
            out += static_cast<char>(0xC0 | (c >> 6));
            out += static_cast<char>(0x80 | (c & 0x3F));
        } else if (c < 0x10000) {
            out += static_cast<char>(0xE0 | (c >> 12));
            out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
            out += static_cast<char>(0x80 | (c & 0x3F));
        } else {
            out += static_cast<char>(0xF0 | (c >> 18));
            out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
            out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
            out += static_cast<char>(0x80 | (c & 0x3F));
        }
    }
    return out;
}

std::unique_ptr<HidController> CreateSystemHidController() {
    // Each call builds a controller with its own udev monitor, sharing the process-wide library
    // state.
    return std::make_unique<HidapiController>();
}

}  // namespace platform
