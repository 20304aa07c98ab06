/*
 * Implements the process-wide link object and its listener events. Open routes to the serial or
 * UDP connection and OpenUSB to the USB transport. FSettings.DevType, as the last open left it,
 * decides which of the two Write, Read, LastError, LineLost and DeliveryFailures consult. Each
 * event walks a snapshot of the listener registry, checks that each entry still stands before
 * calling it, and pumps messages after each call, so handlers may free or create listeners. A
 * listener joins the registry in its constructor and leaves in its destructor; the application's
 * destructor nulls every remaining listener's back-pointer.
 */
#include "link/uCommApplication.h"

#include <algorithm>
#include <filesystem>

#include "platform/Clock.h"

// --- TCommApplication --------------------------------------------------------

TCommApplication* CommApplication = nullptr;

// Only the first call creates the object; a Hid passed on any later call is ignored. Without a Hid
// the USB transport stays nullptr, so OpenUSB reports failure.
TCommApplication* CreateCommApplication(std::shared_ptr<uCommDevice::THidSystem> Hid) {
    if (CommApplication == nullptr) {
        CommApplication = new TCommApplication(Hid ? std::make_unique<TUSBDevice>(std::move(Hid)) : nullptr);
    }
    return CommApplication;
}

// The destructor closes both links and lets go of the remaining listeners; resetting the pointer
// lets a later CreateCommApplication build a fresh object.
void FreeCommApplication() {
    delete CommApplication;
    CommApplication = nullptr;
}

namespace {

// Uses the folder of the /proc/self/exe link, or the current directory when that link cannot be
// read, and appends '/' so file titles can follow directly: "/opt/app" gives "/opt/app/". If both
// lookups fail, the empty text becomes "/".
std::string ProgramFolder() {
    namespace fs = std::filesystem;
    std::error_code ec;
    fs::path dir = fs::read_symlink("/proc/self/exe", ec).parent_path();
    if (ec || dir.empty()) dir = fs::current_path(ec);
    std::string text = dir.string();
    if (text.empty() || text.back() != '/') text += '/';
    return text;
}

}  // namespace

TCommApplication::TCommApplication(std::unique_ptr<TUSBTransport> USBDevice)
    : AppDir(ProgramFolder()),
      FConnection(std::make_unique<TCommConnection>()),
      FQuery(std::make_unique<TCommQuery>()),
      FUSBDevice(std::move(USBDevice)) {
    // Attaching the query puts it in the connection's list, which FlushTransmit and Close walk to
    // drain and empty its pipes.
    FQuery->SetCommConnection(FConnection.get());
    msgpump::ProcessMessages();
}

TCommApplication::~TCommApplication() {
    try {
        // Close fires OnClose, and DoClose passes a handler's exception on.
        Close();
    } catch (...) {
        // A closing handler that fails must not end the program here.
    }
    // A listener that outlives the application checks FApp in its destructor, so it must not
    // deregister from this registry once it is freed.
    for (const auto& entry : FListeners.Snapshot()) entry.Member->FApp = nullptr;
    FListeners.Clear();
    // The query goes before the connection: its destructor calls RemoveQuery on the connection,
    // which must still exist.
    FQuery.reset();
    FConnection.reset();
    FUSBDevice.reset();
}

bool TCommApplication::Open(const TCommSettings& Settings) {
    // Settings are stored even when the open fails, so LastError and the routing by DevType follow
    // this attempt.
    FSettings = Settings;
    FOpened = FConnection->Open(Settings);
    if (FOpened) DoOpen(this);
    return FOpened;
}

bool TCommApplication::OpenUSB(std::int32_t VendorID, std::int32_t ProductID) {
    // The link kind is set before trying, so after a failed open LastError reports the USB
    // transport's reason.
    FSettings.DevType = static_cast<std::int32_t>(TDevType::USB);
    FOpened = false;
    if (FUSBDevice) {
        FUSBDevice->OpenDevice(VendorID, ProductID);
        FOpened = FUSBDevice->Active();
    }
    if (FOpened) DoOpen(this);
    return FOpened;
}

void TCommApplication::Close() {
    FConnection->Close();
    FOpened = false;
    if (FUSBDevice) FUSBDevice->Close();
    DoClose(this);
}

std::string TCommApplication::LastError() const {
    if (FSettings.DevType == static_cast<std::int32_t>(TDevType::USB)) {
        return FUSBDevice ? FUSBDevice->LastError() : std::string{};
    }
    return FConnection->LastError();
}

bool TCommApplication::LineLost() const {
    if (FSettings.DevType == static_cast<std::int32_t>(TDevType::USB)) return false;
    return FOpened && FConnection->LineLost();
}

std::uint64_t TCommApplication::DeliveryFailures() const {
    if (FSettings.DevType == static_cast<std::int32_t>(TDevType::USB)) return 0;
    return FOpened ? FConnection->DeliveryFailures() : 0;
}

// For USB the flag is read afresh from the transport; for the other kinds it is whatever Open or
// Close last stored.
bool TCommApplication::IsOpen() {
    if (FSettings.DevType == static_cast<std::int32_t>(TDevType::USB)) {
        FOpened = FUSBDevice && FUSBDevice->Active();
    }
    return FOpened;
}

std::int32_t TCommApplication::Write(const void* Buffer, std::int32_t Count) {
    if (!FOpened) return 0;
    if (FSettings.DevType == static_cast<std::int32_t>(TDevType::USB)) {
        return FUSBDevice ? FUSBDevice->Write(Buffer, Count) : 0;
    }
    return FQuery->Write(Buffer, Count);
}

std::int32_t TCommApplication::Read(void* Buffer, std::int32_t Count) {
    if (!FOpened) return 0;
    if (FSettings.DevType == static_cast<std::int32_t>(TDevType::USB)) {
        return FUSBDevice ? FUSBDevice->Read(Buffer, Count) : 0;
    }
    return FQuery->Read(Buffer, Count);
}

void TCommApplication::ClearBuffers() {
    FQuery->Clear();
    if (FUSBDevice) FUSBDevice->Clear();
}

// The loop stops only once the elapsed time exceeds Milliseconds: 50 ms takes three 20 ms steps
// (about 60 ms), and 0 still takes one.
void TCommApplication::Delay(std::uint32_t Milliseconds) {
    const std::uint64_t start = platform::NowMs();
    do {
        platform::SleepMs(20);
        msgpump::ProcessMessages();
    } while (platform::NowMs() - start <= Milliseconds);
}

void TCommApplication::SetBusyIndicator(TBusyIndicator Indicator) { FBusyIndicator = std::move(Indicator); }

void TCommApplication::ShowBusy(void* AForm, bool ABusy, bool AEnabled) {
    if (FBusyIndicator) {
        TBusyRequest request;
        request.Form = AForm;
        request.Busy = ABusy;
        request.Enabled = AEnabled;
        // Color and caption are copied as they are at this call.
        request.Color = BusyColor;
        request.Caption = BusyCaption;
        FBusyIndicator(request);
    }
    msgpump::ProcessMessages();
}

// Without SwallowErrors an exception leaves the loop at once, and the listeners after the failing
// one do not hear of the event. With it, an exception from the pump pass inside the try is
// swallowed too.
template <class Call>
void TCommApplication::FanOut(Call&& CallOne, bool SwallowErrors) {
    // A snapshot: handlers and the pump may add or remove listeners.
    for (const auto& entry : FListeners.Snapshot()) {
        // The serial keeps a listener created during the walk at a freed listener's address from
        // being taken for it.
        if (!FListeners.StillThere(entry)) continue;
        if (!SwallowErrors) {
            CallOne(*entry.Member);
            msgpump::ProcessMessages();
            continue;
        }
        try {
            CallOne(*entry.Member);
            msgpump::ProcessMessages();
        } catch (...) {
            // A failing progress or device-change handler must not keep the
            // other listeners from hearing of it.
        }
    }
}

// Each handler is copied before the call, so a listener that frees itself
// inside its own handler does not pull the callable out from under it.
void TCommApplication::Log(TObject* Sender, const std::string& sLog) {
    FanOut([&](TCommApplicationEvents& l) { if (TOnLog f = l.OnLog) f(Sender, sLog); }, false);
}

void TCommApplication::DoState(TObject* Sender, std::int32_t AState) {
    FanOut([&](TCommApplicationEvents& l) { if (TOnState f = l.OnState) f(Sender, AState); }, false);
}

void TCommApplication::DoUpdate(TObject* Sender) {
    // DoUpdate is the only event that swallows handler exceptions.
    FanOut([&](TCommApplicationEvents& l) { if (TOnUpdate f = l.OnUpdate) f(Sender); }, true);
}

void TCommApplication::DoOpen(TObject* Sender) {
    FanOut([&](TCommApplicationEvents& l) { if (TOnOpen f = l.OnOpen) f(Sender); }, false);
}

void TCommApplication::DoClose(TObject* Sender) {
    FanOut([&](TCommApplicationEvents& l) { if (TOnClose f = l.OnClose) f(Sender); }, false);
}

// --- TCommApplicationEvents --------------------------------------------------

TCommApplicationEvents::TCommApplicationEvents(TCommApplication* App) : FApp(App) {
    // A listener built with nullptr never registers, and its destructor then touches no registry.
    if (FApp != nullptr) FApp->FListeners.Add(this);
}

TCommApplicationEvents::~TCommApplicationEvents() {
    if (FApp != nullptr) FApp->FListeners.Remove(this);
}
