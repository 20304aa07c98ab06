#pragma once
// The application link object: one connection with worker threads for
// serial and UDP links, one USB transport, and listener events. Every
// operation here runs on the main thread; only the worker threads of an open
// connection run elsewhere.

#include <atomic>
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

// ---------------------------------------------------------------------------
// Message pump. Waits of the link and the engine run one pass of it, so the
// user interface stays alive inside long operations. The operator program
// installs its event loop's processing here; the default does nothing.

namespace msgpump {

using TMessagePump = std::function<void()>;

// Installs the pump (an empty function restores the default no-op).
void SetMessagePump(TMessagePump Pump);
// One pass of the installed pump.
void ProcessMessages();

// Installs a pump for the lifetime of a scope.
class ScopedMessagePump {
public:
    explicit ScopedMessagePump(TMessagePump Pump);
    ~ScopedMessagePump();
    ScopedMessagePump(const ScopedMessagePump&) = delete;
    ScopedMessagePump& operator=(const ScopedMessagePump&) = delete;

private:
    TMessagePump FPrevious;
};

}  // namespace msgpump

// ---------------------------------------------------------------------------
// Queries, connection and worker threads.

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
    // Empties both pipes.
    void Clear();

    TPipe& TxPipe() { return FTxPipe; }
    TPipe& RxPipe() { return FRxPipe; }

private:
    friend class TCommConnection;
    TPipe FTxPipe;
    TPipe FRxPipe;
    TCommConnection* FCommConnection = nullptr;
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
    // Clear on every attached query.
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

// ---------------------------------------------------------------------------
// Listener events.

using TOnLog = std::function<void(TObject* Sender, const std::string& sLog)>;
using TOnState = std::function<void(TObject* Sender, std::int32_t AState)>;
using TOnUpdate = std::function<void(TObject* Sender)>;
using TOnOpen = std::function<void(TObject* Sender)>;
using TOnClose = std::function<void(TObject* Sender)>;

// What ShowBusy asks of the busy indicator that the operator program
// installs. Form nullptr means the main window (there may be none).
struct TBusyRequest {
    void* Form = nullptr;
    bool Busy = false;
    bool Enabled = true;
    std::uint32_t Color = 0;  // blue-green-red order: 0x00BBGGRR
    std::string Caption;
};
using TBusyIndicator = std::function<void(const TBusyRequest& Request)>;

class TCommApplication;
class TCommApplicationEvents;

// The process-wide link object; nullptr until CreateCommApplication.
extern TCommApplication* CommApplication;
// Creates CommApplication (once; later calls return the same object). Its
// USB-HID link uses the program's HID system; without one, OpenUSB fails.
TCommApplication* CreateCommApplication(std::shared_ptr<uCommDevice::THidSystem> Hid = nullptr);
// Frees CommApplication; after every listener and form is gone.
void FreeCommApplication();

class TCommApplication : public TObject {
public:
    static constexpr std::uint32_t DefaultBusyColor = 0xDD6C42;
    static constexpr const char* BusyCaption = "It is Operating,please wait...";

    // USBDevice: the USB-HID transport, or nullptr while there is none (then
    // OpenUSB fails).
    explicit TCommApplication(std::unique_ptr<TUSBTransport> USBDevice = nullptr);
    // Closes the link; listeners still registered are let go.
    ~TCommApplication() override;

    // With set, transactions put raw frame and reply text into their log lines.
    bool LogDetail = false;
    std::uint32_t BusyColor = DefaultBusyColor;
    // Folder of the program file, ending with '/'.
    std::string AppDir;

    // Opens the serial or UDP link; fires OnOpen when it opened (LastError()
    // says why when it did not).
    bool Open(const TCommSettings& Settings);
    // Opens the USB-HID link (link kind 4); fires OnOpen when it opened. Does
    // not close a serial or UDP link; callers close first.
    bool OpenUSB(std::int32_t VendorID, std::int32_t ProductID);
    // Closes both links and always fires OnClose.
    void Close();
    // With link kind 4 the USB transport's state is read afresh.
    bool IsOpen();
    // Why the last open of either link failed, or the open link's last
    // failure since, as a sentence with the system's message.
    std::string LastError() const;
    // True while the serial or UDP link is open on a line that is gone for
    // good; a transaction waiting on it ends at once.
    bool LineLost() const;
    std::int32_t GetDevType() const { return FSettings.DevType; }
    const TCommSettings& Settings() const { return FSettings; }

    // 0 when not open. Link kind 4 sends at once (the result then counts
    // report bytes); otherwise the bytes go into the query's transmit pipe.
    std::int32_t Write(const void* Buffer, std::int32_t Count);
    // At most Count bytes received; 0 when nothing is there or not open.
    std::int32_t Read(void* Buffer, std::int32_t Count);
    // Empties the query's pipes and the USB input.
    void ClearBuffers();

    // Sleeps in 20 ms steps, pumping messages after each, until more than
    // Milliseconds have passed (at least one step).
    void Delay(std::uint32_t Milliseconds);
    // Shows (ABusy) or hides the busy indicator over AForm (nullptr: the
    // main window) and sets that window's enabled state; then one pump pass.
    void ShowBusy(void* AForm, bool ABusy, bool AEnabled);
    void SetBusyIndicator(TBusyIndicator Indicator);

    // Event fan-out to every registered listener in registration order, one
    // pump pass after each. Listeners removed meanwhile are not called;
    // listeners added meanwhile wait for the next event. Only DoUpdate
    // swallows a listener's exception; the others pass it to the caller.
    void Log(TObject* Sender, const std::string& sLog);
    void DoState(TObject* Sender, std::int32_t AState);
    void DoUpdate(TObject* Sender);
    void DoOpen(TObject* Sender);
    void DoClose(TObject* Sender);

    TCommConnection& Connection() { return *FConnection; }
    TCommQuery& Query() { return *FQuery; }
    TUSBTransport* USBDevice() { return FUSBDevice.get(); }
    std::size_t ListenerCount() const { return FListeners.size(); }

private:
    friend class TCommApplicationEvents;
    struct TListenerEntry {
        TCommApplicationEvents* Listener;
        std::uint64_t Serial;  // tells a new listener from a freed one at the same address
    };
    void AddListener(TCommApplicationEvents* Listener);
    void RemoveListener(TCommApplicationEvents* Listener);
    bool StillListening(const TListenerEntry& Entry) const;
    template <class Call>
    void FanOut(Call&& CallOne, bool SwallowErrors);

    std::vector<TListenerEntry> FListeners;
    std::uint64_t FNextSerial = 1;
    TCommSettings FSettings;
    bool FOpened = false;
    TBusyIndicator FBusyIndicator;
    std::unique_ptr<TCommConnection> FConnection;
    std::unique_ptr<TCommQuery> FQuery;
    std::unique_ptr<TUSBTransport> FUSBDevice;
};

// Listener component: registers with a link object at construction and
// leaves it at destruction. Assign the events it should receive.
class TCommApplicationEvents : public TObject {
public:
    // Registers with App (the process-wide CommApplication by default);
    // nothing when App is nullptr.
    explicit TCommApplicationEvents(TCommApplication* App = CommApplication);
    ~TCommApplicationEvents() override;

    TOnLog OnLog;
    TOnState OnState;
    TOnUpdate OnUpdate;
    TOnOpen OnOpen;
    TOnClose OnClose;

private:
    friend class TCommApplication;
    TCommApplication* FApp;
};

// ---------------------------------------------------------------------------
// Ordered key and value texts with a cursor.

class TKeyValueList : public TObject {
public:
    TKeyValueList() = default;

    // Appends a pair; the cursor stays.
    void Add(const std::string& Key, const std::string& Value);
    // Splits at the first '='; without one the key is empty and the whole
    // text is the value.
    void AddPair(const std::string& Text);
    // Empties the list; cursor -1.
    void Clear();
    std::int32_t Count() const { return static_cast<std::int32_t>(FKeys.size()); }
    // Sets the cursor, unchecked.
    void SetIndex(std::int32_t Index) { FCursor = Index; }
    std::int32_t Cursor() const { return FCursor; }
    // Key or value of the pair at the cursor; empty when the cursor is out of
    // range.
    std::string GetKey() const;
    std::string GetValue() const;
    // Sets the cursor to the first pair whose key (value) equals the text
    // without regard to ASCII case, or -1; returns the cursor.
    std::int32_t IndexOfKey(const std::string& Key);
    std::int32_t IndexOfValue(const std::string& Value);
    // Replaces the list with the keys of Section of an INI file, in file
    // order, and their values. A missing file leaves the list as it is.
    void LoadFromIni(const std::string& FileName, const std::string& Section);

    const std::vector<std::string>& Keys() const { return FKeys; }
    const std::vector<std::string>& Values() const { return FValues; }

private:
    std::int32_t FCursor = -1;
    std::vector<std::string> FKeys;
    std::vector<std::string> FValues;
};

// ---------------------------------------------------------------------------
// Conversion routines.

// '0'..'9', 'A'..'F', 'a'..'f' give 0..15; anything else 0.
std::uint8_t HexCharToNibble(char C);
// "0x"/"0X" then one or two hex digits (more are ignored; none gives 0);
// otherwise a decimal integer (Default when it is not one), cut to 8 bits.
std::uint8_t HexStrToByte(const std::string& S, std::uint8_t Default);
// "0x"/"0X" then hex digits, 32 bits wrapping (a non-hex character counts as
// 0); otherwise a decimal integer, Default when it is not one.
std::int32_t HexStrToInt(const std::string& S, std::int32_t Default);
// Each character's code (Unicode code point of the UTF-8 text) as at least
// three decimal digits with leading zeros, joined.
std::string StrToCharCodes(const std::string& S);
// ((Value div 10) shl 4) or (Value mod 10), kept to 8 bits: packed BCD for
// 0..99.
std::uint8_t IntToBCD(std::int32_t Value);
// (Value shr (Shift mod 32)) and the mask of the Count low bits (all bits for
// Count 32 and more; 0 for Count 0).
std::uint32_t GetBits(std::uint32_t Value, std::uint16_t Shift, std::uint16_t Count);
