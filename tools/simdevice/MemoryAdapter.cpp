#include "tools/simdevice/MemoryAdapter.h"

#include <array>
#include <cerrno>
#include <memory>
#include <vector>

#include "platform/SystemError.h"

namespace simdevice {

namespace {

// The transport the link opens: always there. Its Read and Write serve only
// if worker threads ever run on it; the adapter normally moves the bytes.
class MemoryTransport final : public TCustomDevice {
public:
    MemoryTransport(SimulatedDevice& device, std::shared_ptr<const MemoryAdapter::Undelivered> undelivered)
        : device_(device), undelivered_(std::move(undelivered)) {}
    void Open(uCommDevice::TDeviceInfo Info) override {
        FDevInfo = std::move(Info);
        FActive = true;
    }
    void Close() override { FActive = false; }
    std::int32_t Read(void* Buffer, std::int32_t Count) override {
        if (!FActive || Buffer == nullptr || Count <= 0) return 0;
        const auto bytes = device_.TakeOutput(static_cast<std::size_t>(Count));
        std::copy(bytes.begin(), bytes.end(), static_cast<std::uint8_t*>(Buffer));
        return static_cast<std::int32_t>(bytes.size());
    }
    std::int32_t Write(const void* Buffer, std::int32_t Count) override {
        if (!FActive || Buffer == nullptr || Count <= 0) return 0;
        device_.Receive(std::span<const std::uint8_t>(static_cast<const std::uint8_t*>(Buffer),
                                                      static_cast<std::size_t>(Count)));
        return Count;
    }
    std::uint64_t DeliveryFailures() const override { return undelivered_->count.load(); }
    std::string LastError() const override {
        return undelivered_->count.load() > 0 ? MemoryAdapter::UndeliveredReason(undelivered_->why.load())
                                              : std::string{};
    }

private:
    SimulatedDevice& device_;
    std::shared_ptr<const MemoryAdapter::Undelivered> undelivered_;
};

}  // namespace

MemoryAdapter::MemoryAdapter(SimulatedDevice& device, TCommApplication& app, platform::VirtualClock& clock)
    : device_(device), app_(app), clock_(clock) {}

MemoryAdapter::~MemoryAdapter() { Close(); }

bool MemoryAdapter::Open(std::int32_t devType) {
    app_.Connection().SetDeviceFactory(
        [this](std::int32_t) { return std::make_unique<MemoryTransport>(device_, undelivered_); });
    undelivered_->count = 0;
    TCommSettings settings;
    settings.DevType = devType;
    settings.RemoteHost = "127.0.0.1";
    const bool opened = app_.Open(settings);
    app_.Connection().StopThreads();
    app_.Connection().SetDeviceFactory(nullptr);
    if (opened) clock_.SetOnAdvance([this](std::uint64_t) { Transfer(); });
    return opened;
}

void MemoryAdapter::Close() {
    clock_.SetOnAdvance(nullptr);
    if (app_.IsOpen()) app_.Close();
}

void MemoryAdapter::Transfer() {
    TCommQuery& query = app_.Query();
    std::array<std::uint8_t, TCommConnection::ChunkSize> buffer;
    bool undelivered = false;
    for (;;) {
        const std::int32_t n = query.TxPipe().Read(buffer.data(), static_cast<std::int32_t>(buffer.size()));
        if (n <= 0) break;
        // As the link's write thread does: what arrived until now came before
        // these bytes went out.
        query.NoteSent(query.TxPipe().TotalOut(), query.RxPipe().TotalIn());
        if (portClosed_) {
            undelivered = true;
            continue;
        }
        device_.Receive(std::span<const std::uint8_t>(buffer.data(), static_cast<std::size_t>(n)));
    }
    if (undelivered) {
        // The reason first: a reader who sees the count finds it.
        undelivered_->why = why_;
        ++undelivered_->count;
    }
    const auto reply = device_.TakeOutput(TPipe::Capacity);
    if (!reply.empty()) query.RxPipe().Write(reply.data(), static_cast<std::int32_t>(reply.size()));
}

void MemoryAdapter::SetPortClosed(bool closed, int why) {
    portClosed_ = closed;
    why_ = why;
}

std::uint64_t MemoryAdapter::UndeliveredTransfers() const { return undelivered_->count.load(); }

std::string MemoryAdapter::UndeliveredReason(int why) {
    // Worded as the link's socket words it: only a peer that cannot be
    // reached is called unreachable; any other failure is the send's.
    const bool unreachable = why == ECONNREFUSED || why == EHOSTUNREACH || why == ENETUNREACH;
    return platform::ErrnoText(unreachable ? "simulated UDP peer is unreachable" : "simulated UDP send", why);
}

}  // namespace simdevice
