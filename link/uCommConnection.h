#pragma once
// Queries, the connection of a serial or UDP link and its worker threads.
// Every operation here runs on the main thread; only the worker threads of an
// open connection run elsewhere.

#include <condition_variable>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "link/TObject.h"
#include "link/uCommDevice.h"
#include "link/uPipe.h"

class TCommConnection;

// Endpoint that protocol code writes commands into and reads replies from.
class TCommQuery : public TObject {
public:
    TCommQuery() = default;
    // Detaches from its connection first.
    ~TCommQuery() override;

    TCommConnection* CommConnection() const { return FCommConnection; }
    // Detaches from the old connection, attaches to Value (nullptr: none).
    void SetCommConnection(TCommConnection* Value);

    // Into the transmit pipe; returns the bytes accepted.
    std::int32_t Write(const void* Buffer, std::int32_t Count);
    // From the receive pipe; returns the bytes delivered.
    std::int32_t Read(void* Buffer, std::int32_t Count);
    // Empties the receive pipe only: what a request put into the transmit
    // pipe always goes out whole, or the device would read the next request
    // as the rest of a block.
    void Clear();
    // Empties both pipes (a closed link sends nothing more).
    void ClearAll();

    // Where the sender has got to: every byte the transmit pipe took up to
    // SentUpTo (a TxPipe().TotalIn() value) has been handed to the
    // transport, and RxBeforeSent bytes of the receive stream (a
    // RxPipe().TotalIn() value) had arrived before the last of them was.
    struct TSentMark {
        std::uint64_t SentUpTo = 0;
        std::uint64_t RxBeforeSent = 0;
    };
    TSentMark SentMark();
    // Told by whatever moves the transmit pipe's bytes to the transport,
    // before it hands them over: bytes up to SentUpTo go out now, and the
    // receive stream stood at RxBefore. A mark older than the one held
    // changes nothing.
    void NoteSent(std::uint64_t SentUpTo, std::uint64_t RxBefore);

    TPipe& TxPipe() { return FTxPipe; }
    TPipe& RxPipe() { return FRxPipe; }

private:
    friend class TCommConnection;
    TPipe FTxPipe;
    TPipe FRxPipe;
    TCommConnection* FCommConnection = nullptr;
    std::mutex FMarkLock;
    TSentMark FSentMark;
};

// Common part of the two worker threads: a real thread that polls its stop
// signal every 5 ms and pauses before transfers on serial and UDP-to-one-peer
// links. Both waits are on real time, so worker threads never move the
// program's clock. Started only once its owner is set (at construction).
class TCommThread {
public:
    explicit TCommThread(TCommConnection& Owner);
    virtual ~TCommThread();
    TCommThread(const TCommThread&) = delete;
    TCommThread& operator=(const TCommThread&) = delete;

    void Start();
    // Signals the stop and waits until the thread has ended. Idempotent.
    void Stop();

protected:
    virtual void Execute() = 0;
    // Waits at most Ms for the stop signal; true when it is set.
    bool WaitForStop(std::uint32_t Ms);
    // The pause before a transfer for the transport's link kind (0: none).
    std::uint32_t PauseMs() const;

    TCommConnection& FOwner;

private:
    std::mutex FStopLock;
    std::condition_variable FStopSignal;
    bool FStopRequested = false;
    std::thread FThread;
};

// Moves at most 1024 bytes per query and pass from the transmit pipes into
// the transport.
class TWriteThread final : public TCommThread {
public:
    using TCommThread::TCommThread;
    ~TWriteThread() override;

protected:
    void Execute() override;
};

// Reads at most 1024 bytes per pass from the transport and copies them into
// the receive pipe of every query.
class TReadThread final : public TCommThread {
public:
    using TCommThread::TCommThread;
    ~TReadThread() override;

protected:
    void Execute() override;
};

// Builds a transport for a link kind; nullptr for a kind it does not serve.
using TDeviceFactory = std::function<std::unique_ptr<TBaseDevice>(std::int32_t DevType)>;

// A serial or UDP link: one transport and, while open, one write and one read
// thread serving the attached queries.
class TCommConnection : public TObject {
public:
    static constexpr std::int32_t ChunkSize = 1024;
    // A block goes out in several chunks; a close waits this long at most
    // for the rest of one, so that the device is not left holding part of a
    // block and reading the next frames as its rest.
    static constexpr std::uint32_t FlushLimitMs = 5000;

    TCommConnection();
    // Closes, then detaches every query still attached.
    ~TCommConnection() override;

    // Closes any open link, then opens a new transport for Settings.DevType
    // (1 serial, 2 UDP, 3 UDP from any sender). Any other kind fails and
    // leaves nothing open. Starts the threads when the transport opened.
    bool Open(const TCommSettings& Settings);
    // Lets the write thread send what the transmit pipes still hold (for at
    // most FlushLimitMs), then stops the threads, closes the transport and
    // empties every query's pipes (also when not open). Always returns
    // false.
    bool Close();
    // Waits, on real time and for at most FlushLimitMs, until the write
    // thread has sent everything the transmit pipes hold. Nothing without a
    // running write thread.
    void FlushTransmit();

    // Appends the query unless already attached; returns its index. Safe
    // while the threads run: they never see a half-changed list.
    std::int32_t AddQuery(TCommQuery* Query);
    void RemoveQuery(TCommQuery* Query);
    // ClearAll on every attached query.
    void ClearQueries();
    std::int32_t QueryCount() const;

    void StartThreads();
    void StopThreads();

    bool Opened() const { return FOpened; }
    const TCommSettings& Settings() const { return FSettings; }
    // Why the last open failed or the transport's last failure since.
    std::string LastError() const;
    // True while open on a line that is gone for good.
    bool LineLost() const { return FOpened && FDevice->LineLost(); }
    // The transport's count of what it reported as not delivered
    // (TBaseDevice::DeliveryFailures); 0 while not open.
    std::uint64_t DeliveryFailures() const { return FOpened ? FDevice->DeliveryFailures() : 0; }
    // The current transport (a bare TBaseDevice until a link kind is opened).
    TBaseDevice& Device() { return *FDevice; }

    // Replaces how transports are built for the link kinds 1 to 3 (tests
    // plug in their own); an empty function restores the default.
    void SetDeviceFactory(TDeviceFactory Factory);
    // The default factory: TSerialDevice, TUDPDevice, TUDPDeviceEx.
    static std::unique_ptr<TBaseDevice> CreateDevice(std::int32_t DevType);

private:
    friend class TCommThread;
    friend class TWriteThread;
    friend class TReadThread;

    // The query at Index, or nullptr past the end; the caller holds FQueriesLock.
    TCommQuery* QueryAt(std::size_t Index) const;

    std::unique_ptr<TWriteThread> FWriteThread;
    std::unique_ptr<TReadThread> FReadThread;
    TCommSettings FSettings;
    mutable std::mutex FQueriesLock;  // list changes against a worker's pass
    std::vector<TCommQuery*> FQueries;
    bool FOpened = false;
    std::unique_ptr<TBaseDevice> FDevice;
    TDeviceFactory FFactory;
    std::string FKindError;  // a link kind without a transport here
};
