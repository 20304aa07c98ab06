/*
 * Implements the queries that buffer bytes between callers and a serial or UDP link, and the
 * connection that owns the transport and its read and write threads. A query belongs to at most
 * one connection. AddQuery and RemoveQuery keep the query's back-pointer and the connection's list
 * in step, under FQueriesLock. Open replaces the transport with one made for the settings' link
 * kind and starts the threads only when it becomes active. Close gives queued transmit bytes up to
 * FlushLimitMs to drain, stops the threads, closes the transport and empties every attached
 * query's pipes.
 */
#include "link/uCommConnection.h"

#include <algorithm>
#include <chrono>
#include <thread>

// --- TCommQuery --------------------------------------------------------------

TCommQuery::~TCommQuery() { SetCommConnection(nullptr); }

// RemoveQuery already nulls the pointer when the old connection lists this query; the explicit
// reset covers the case where it does not. With nullptr the query only detaches.
void TCommQuery::SetCommConnection(TCommConnection* Value) {
    if (FCommConnection != nullptr) FCommConnection->RemoveQuery(this);
    FCommConnection = nullptr;
    if (Value != nullptr) Value->AddQuery(this);
}

std::int32_t TCommQuery::Write(const void* Buffer, std::int32_t Count) { return FTxPipe.Write(Buffer, Count); }

std::int32_t TCommQuery::Read(void* Buffer, std::int32_t Count) { return FRxPipe.Read(Buffer, Count); }

void TCommQuery::Clear() { FRxPipe.Clear(); }

void TCommQuery::ClearAll() {
    FTxPipe.Clear();
    FRxPipe.Clear();
    // Bytes cleared from the transmit pipe will never go out; nobody waits
    // for them.
    NoteSent(FTxPipe.TotalOut(), FRxPipe.TotalIn());
}

// The copy is taken under the lock, so both fields come from the same NoteSent.
TCommQuery::TSentMark TCommQuery::SentMark() {
    std::lock_guard<std::mutex> lock(FMarkLock);
    return FSentMark;
}

// The mark only moves forward: with 100 stored, a call with 80 leaves 100 and its RxBeforeSent
// unchanged.
void TCommQuery::NoteSent(std::uint64_t SentUpTo, std::uint64_t RxBefore) {
    std::lock_guard<std::mutex> lock(FMarkLock);
    if (SentUpTo <= FSentMark.SentUpTo) return;
    FSentMark.SentUpTo = SentUpTo;
    FSentMark.RxBeforeSent = RxBefore;
}

// --- TCommConnection ---------------------------------------------------------

TCommConnection::TCommConnection() : FDevice(std::make_unique<TBaseDevice>()) {}

// Close runs first so the flush can still see the queries' pipes. Each query's back-pointer is
// then cleared, so its own destructor does not call RemoveQuery on a freed connection.
TCommConnection::~TCommConnection() {
    Close();
    std::lock_guard<std::mutex> lock(FQueriesLock);
    for (TCommQuery* query : FQueries) query->FCommConnection = nullptr;
    FQueries.clear();
}

// Any other kind yields nullptr, which Open replaces with a plain TBaseDevice.
std::unique_ptr<TBaseDevice> TCommConnection::CreateDevice(std::int32_t DevType) {
    switch (static_cast<TDevType>(DevType)) {
        case TDevType::Serial: return std::make_unique<TSerialDevice>();
        case TDevType::UDP: return std::make_unique<TUDPDevice>();
        case TDevType::UDPEx: return std::make_unique<TUDPDeviceEx>();
        default: return nullptr;
    }
}

void TCommConnection::SetDeviceFactory(TDeviceFactory Factory) { FFactory = std::move(Factory); }

bool TCommConnection::Open(const TCommSettings& Settings) {
    FSettings = Settings;
    uCommDevice::TDeviceInfo info = uCommDevice::ToDeviceInfo(Settings);
    if (FOpened) Close();
    // Threads are stopped even when the link was not open.
    StopThreads();  // also threads started without an open link

    // Only the three serial and UDP kinds have a transport here; any other
    // kind fails rather than reopening whatever transport came before.
    std::unique_ptr<TBaseDevice> device;
    FKindError.clear();
    if (Settings.DevType >= static_cast<std::int32_t>(TDevType::Serial) &&
        Settings.DevType <= static_cast<std::int32_t>(TDevType::UDPEx)) {
        device = FFactory ? FFactory(Settings.DevType) : CreateDevice(Settings.DevType);
    } else {
        FKindError = "Link kind " + std::to_string(Settings.DevType) + " is neither a serial port nor UDP.";
    }
    // The old transport is closed before it is replaced; a missing device becomes a plain
    // TBaseDevice, so FDevice is never null for LastError or Close.
    FDevice->Close();
    FDevice = device ? std::move(device) : std::make_unique<TBaseDevice>();
    FDevice->Open(std::move(info));
    FOpened = FDevice->Active();
    if (FOpened) StartThreads();
    return FOpened;
}

// A link-kind error from the last Open takes precedence over the transport's own message.
std::string TCommConnection::LastError() const {
    return FKindError.empty() ? FDevice->LastError() : FKindError;
}

// Polls every 1 ms, releasing the lock between checks, until every attached query's transmit pipe
// is empty or FlushLimitMs has passed. Without a write thread nothing would drain the pipes, so it
// returns at once.
void TCommConnection::FlushTransmit() {
    if (!FWriteThread) return;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(FlushLimitMs);
    for (;;) {
        std::int32_t held = 0;
        {
            std::lock_guard<std::mutex> lock(FQueriesLock);
            for (TCommQuery* query : FQueries) held += query->TxPipe().Count();
        }
        // A chunk the thread has taken is sent before it looks at its stop
        // request, so empty pipes are enough.
        if (held == 0 || std::chrono::steady_clock::now() >= deadline) return;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
}

// Returns FOpened after it is cleared, so the result is always false. ClearQueries drops whatever
// the flush did not send, together with received bytes.
bool TCommConnection::Close() {
    if (FOpened) FlushTransmit();
    StopThreads();
    if (FOpened) FDevice->Close();
    FOpened = false;
    ClearQueries();
    return FOpened;
}

// Returns the query's index in the list; a query already listed is not added twice. Detaching from
// another connection happens before this lock is taken, so two connection locks are never held at
// once.
std::int32_t TCommConnection::AddQuery(TCommQuery* Query) {
    if (Query == nullptr) return -1;
    if (Query->FCommConnection != nullptr && Query->FCommConnection != this) {
        Query->FCommConnection->RemoveQuery(Query);
    }
    std::lock_guard<std::mutex> lock(FQueriesLock);
    Query->FCommConnection = this;
    auto it = std::find(FQueries.begin(), FQueries.end(), Query);
    if (it == FQueries.end()) it = FQueries.insert(FQueries.end(), Query);
    return static_cast<std::int32_t>(it - FQueries.begin());
}

// The back-pointer is cleared only when it points here, so a query that has since moved keeps its
// new connection.
void TCommConnection::RemoveQuery(TCommQuery* Query) {
    std::lock_guard<std::mutex> lock(FQueriesLock);
    auto it = std::find(FQueries.begin(), FQueries.end(), Query);
    if (it == FQueries.end()) return;
    FQueries.erase(it);
    if (Query->FCommConnection == this) Query->FCommConnection = nullptr;
}

void TCommConnection::ClearQueries() {
    std::lock_guard<std::mutex> lock(FQueriesLock);
    for (TCommQuery* query : FQueries) query->ClearAll();
}

std::int32_t TCommConnection::QueryCount() const {
    std::lock_guard<std::mutex> lock(FQueriesLock);
    return static_cast<std::int32_t>(FQueries.size());
}

TCommQuery* TCommConnection::QueryAt(std::size_t Index) const {
    return Index < FQueries.size() ? FQueries[Index] : nullptr;
}

// Each thread is created only when it is missing, so repeated calls start no duplicates.
void TCommConnection::StartThreads() {
    if (!FWriteThread) {
        FWriteThread = std::make_unique<TWriteThread>(*this);
        FWriteThread->Start();
    }
    if (!FReadThread) {
        FReadThread = std::make_unique<TReadThread>(*this);
        FReadThread->Start();
    }
}

void TCommConnection::StopThreads() {
    FWriteThread.reset();
    FReadThread.reset();
}
