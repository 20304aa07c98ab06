#pragma once
// The application link object: one connection with worker threads for
// serial and UDP links, one USB transport, and listener events. Every
// operation here runs on the main thread; only the worker threads of an open
// connection run elsewhere.

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "link/Registry.h"
#include "link/TObject.h"
#include "link/uCommConnection.h"
#include "link/uCommDevice.h"
#include "link/uConversion.h"
#include "link/uKeyValueList.h"
#include "link/uMessagePump.h"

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

// The operator program's settings file, which the engine reads too
// (TCommApplication::SettingsFile; ui/ProgramFiles.h says where it lives).
inline constexpr const char* SettingsFileTitle = "Config.ini";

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
    // The settings file this run reads, as the operator program placed it;
    // empty: the one in AppDir.
    std::string SettingsPath;
    std::string SettingsFile() const { return SettingsPath.empty() ? AppDir + SettingsFileTitle : SettingsPath; }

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
    // True while the serial link is open on a line that is gone for good
    // (an adapter pulled out); a transaction waiting on it ends at once. A
    // UDP peer that cannot be reached is no such loss (see
    // DeliveryFailures).
    bool LineLost() const;
    // How many times the open serial or UDP link reported that what was
    // sent did not arrive (a UDP peer's closed port, its host unreachable,
    // any other error of the socket); it only ever grows while the link is
    // open. A transaction sends its request again while its try lasts, and
    // is answered once the peer can be reached again.
    std::uint64_t DeliveryFailures() const;
    std::int32_t GetDevType() const { return FSettings.DevType; }
    const TCommSettings& Settings() const { return FSettings; }

    // 0 when not open. Link kind 4 sends at once (the result then counts
    // report bytes); otherwise the bytes go into the query's transmit pipe.
    std::int32_t Write(const void* Buffer, std::int32_t Count);
    // At most Count bytes received; 0 when nothing is there or not open.
    std::int32_t Read(void* Buffer, std::int32_t Count);
    // Empties what was received (the query's receive pipe and the USB
    // input); bytes still to be sent are kept.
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
    std::size_t ListenerCount() const { return FListeners.Size(); }

private:
    friend class TCommApplicationEvents;
    template <class Call>
    void FanOut(Call&& CallOne, bool SwallowErrors);

    TRegistry<TCommApplicationEvents> FListeners;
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
