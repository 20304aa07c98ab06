// The worker threads of a connection (declared with it).
#include "link/uCommConnection.h"

#include <array>
#include <chrono>

#include "link/WindowsSysVersion.h"

TCommThread::TCommThread(TCommConnection& Owner) : FOwner(Owner) {}

TCommThread::~TCommThread() { Stop(); }

void TCommThread::Start() {
    if (!FThread.joinable()) FThread = std::thread([this] { Execute(); });
}

void TCommThread::Stop() {
    {
        std::lock_guard<std::mutex> lock(FStopLock);
        FStopRequested = true;
    }
    FStopSignal.notify_all();
    if (FThread.joinable()) FThread.join();
}

bool TCommThread::WaitForStop(std::uint32_t Ms) {
    // Workers pace themselves on real time and never on the program's clock:
    // a background thread that moved a test's virtual clock would make the
    // main thread's time-outs depend on thread scheduling. Waiting on the
    // stop signal also lets a stop cut a pause short.
    std::unique_lock<std::mutex> lock(FStopLock);
    return FStopSignal.wait_for(lock, std::chrono::milliseconds(Ms), [this] { return FStopRequested; });
}

std::uint32_t TCommThread::PauseMs() const {
    const std::int32_t kind = FOwner.FDevice->DevInfo().DevType;
    if (kind == static_cast<std::int32_t>(TDevType::Serial) || kind == static_cast<std::int32_t>(TDevType::UDP)) {
        return WorkerPauseMs(WinVersion);
    }
    return 0;  // UDP from any sender is paced by its receive time-out
}

// Derived destructors stop the thread while their Execute can still run.
TWriteThread::~TWriteThread() { Stop(); }
TReadThread::~TReadThread() { Stop(); }

void TWriteThread::Execute() {
    std::array<std::uint8_t, TCommConnection::ChunkSize> buffer{};
    TBaseDevice& device = *FOwner.FDevice;
    const std::uint32_t pause = PauseMs();
    for (;;) {
        if (WaitForStop(5)) return;
        for (std::size_t i = 0;; ++i) {
            {
                std::lock_guard<std::mutex> lock(FOwner.FQueriesLock);
                if (FOwner.QueryAt(i) == nullptr) break;
            }
            if (pause != 0 && WaitForStop(pause)) return;
            std::int32_t n = 0;
            {
                std::lock_guard<std::mutex> lock(FOwner.FQueriesLock);
                TCommQuery* query = FOwner.QueryAt(i);
                if (query == nullptr) break;
                buffer.fill(0);
                n = query->TxPipe().Read(buffer.data(), TCommConnection::ChunkSize);
                // Marked before the bytes go out: whatever the receive pipe
                // holds by now came before the request was all sent, so it
                // cannot be the request's answer.
                if (n > 0) query->NoteSent(query->TxPipe().TotalOut(), query->RxPipe().TotalIn());
            }
            // Bytes taken from the pipe are not put back; the protocol's
            // retries cover a failed send.
            if (n > 0) device.Write(buffer.data(), n);
        }
    }
}

void TReadThread::Execute() {
    std::array<std::uint8_t, TCommConnection::ChunkSize> buffer{};
    TBaseDevice& device = *FOwner.FDevice;
    const std::uint32_t pause = PauseMs();
    for (;;) {
        if (WaitForStop(5)) return;
        if (pause != 0 && WaitForStop(pause)) return;
        buffer.fill(0);
        const std::int32_t n = device.Read(buffer.data(), TCommConnection::ChunkSize);
        if (n <= 0) continue;
        std::lock_guard<std::mutex> lock(FOwner.FQueriesLock);
        // Each query takes what fits; the rest is lost for that query.
        for (TCommQuery* query : FOwner.FQueries) query->RxPipe().Write(buffer.data(), n);
    }
}
