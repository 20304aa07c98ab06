/*
 * Implements the link transports declared alongside: serial, UDP to one peer, UDP from any sender,
 * and the USB-HID link built on a shared HID system and its device lists. A connection copies its
 * settings into a TDeviceInfo and hands it to a transport's Open, which records the copy and
 * reports success only through FActive. For USB-HID, a device change reported by the controller
 * reaches THidSystem, which first rebuilds every registered list and only then tells each one. The
 * assist's change handler then makes TUSBDevice reopen its remembered vendor and product pair.
 */
#include "link/uCommDevice.h"

#include <algorithm>
#include <climits>
#include <cstdio>
#include <utility>

#include "link/uMessagePump.h"
#include "platform/Clock.h"

namespace {

// Byte length of the first `characters` UTF-8 characters of Text.
std::size_t Utf8Prefix(const std::string& Text, std::size_t characters) {
    // Counts bytes: each step takes one lead byte and then every continuation byte (10xxxxxx). For
    // "aéb" and characters 2 this gives i = 3, since "é" is two bytes. Empty text gives 0, and a
    // count past the end gives the whole size.
    std::size_t i = 0;
    for (std::size_t n = 0; n < characters && i < Text.size(); ++n) {
        ++i;
        while (i < Text.size() && (static_cast<unsigned char>(Text[i]) & 0xC0) == 0x80) ++i;
    }
    return i;
}

// Port 0 passes, so a local port of 0 reaches the socket open unchanged.
bool PortInRange(std::int32_t Port) { return Port >= 0 && Port <= 65535; }

}  // namespace

void TCommSettings::SetRemoteHost(const std::string& Text) {
    // Cuts at a character boundary, so a multi-byte character is never split.
    RemoteHost = Text.substr(0, Utf8Prefix(Text, RemoteHostLength));
}

namespace uCommDevice {

TDeviceInfo ToDeviceInfo(const TCommSettings& Settings) {
    TDeviceInfo Info;
    Info.DevType = Settings.DevType;
    Info.CommPort = Settings.CommPort;
    Info.BaudRate = Settings.BaudRate;
    // Cut again here, so a RemoteHost assigned directly rather than through SetRemoteHost is
    // limited to 20 characters as well.
    Info.RemoteHost = Settings.RemoteHost.substr(
        0, Utf8Prefix(Settings.RemoteHost, TCommSettings::RemoteHostLength));
    Info.RemotePort = Settings.RemotePort;
    Info.LocalPort = Settings.LocalPort;
    Info.CommDevice = Settings.CommDevice;
    return Info;
}

}  // namespace uCommDevice

// --- TBaseDevice -------------------------------------------------------------

void TBaseDevice::Open(uCommDevice::TDeviceInfo) {}
// The base transport opens nothing, so every transfer on it moves 0 bytes.
void TBaseDevice::Close() {}
std::int32_t TBaseDevice::Read(void*, std::int32_t) { return 0; }
std::int32_t TBaseDevice::Write(const void*, std::int32_t) { return 0; }

// --- TSerialDevice -----------------------------------------------------------

TSerialDevice::~TSerialDevice() { TSerialDevice::Close(); }

std::string TSerialDevice::PortName(std::int32_t CommPort, const std::string& CommDevice) {
    if (!CommDevice.empty()) return CommDevice;
    // CommPort 1 maps to /dev/ttyS0. Port 0 or a negative port gives an empty name.
    if (CommPort < 1) return {};
    return "/dev/ttyS" + std::to_string(CommPort - 1);
}

void TSerialDevice::Open(uCommDevice::TDeviceInfo Info) {
    if (FActive) return;
    FDevInfo = std::move(Info);
    // OpenPort's result is dropped; callers check Active() instead.
    OpenPort(PortName(FDevInfo.CommPort, FDevInfo.CommDevice), FDevInfo.BaudRate);
}

bool TSerialDevice::OpenPort(const std::string& Name, std::int32_t Baud) {
    if (FActive) return false;
    if (!FPort.Open(Name, Baud)) return false;
    FActive = true;
    // Lets the line and the device settle before the first byte.
    const std::uint64_t start = platform::NowMs();
    // Elapsed time is measured from the clock rather than summed from the sleeps, and each sleep
    // is capped at what remains. With 495 ms waited, the last sleep is 5 ms.
    for (std::uint64_t waited = 0; waited < SettleMs; waited = platform::NowMs() - start) {
        platform::SleepMs(std::min(SettleStepMs, SettleMs - waited));
        msgpump::ProcessMessages();
    }
    // Not simply true: a message pumped during the settle can close the port, and that clears
    // FActive.
    return FActive;
}

void TSerialDevice::Close() {
    if (!FActive) return;
    // Cleared before the port closes, so Read and Write return 0 from this point.
    FActive = false;
    FPort.Close();
}

std::int32_t TSerialDevice::Read(void* Buffer, std::int32_t Count) {
    if (!FActive) return 0;
    return FPort.Read(Buffer, Count);
}

std::int32_t TSerialDevice::Write(const void* Buffer, std::int32_t Count) {
    if (!FActive) return 0;
    return FPort.Write(Buffer, Count);
}

// --- TUDPDevice --------------------------------------------------------------

TUDPDevice::~TUDPDevice() { TUDPDevice::Close(); }

void TUDPDevice::Open(uCommDevice::TDeviceInfo Info) {
    if (FActive) return;
    // The copy is kept even when Bind fails.
    FDevInfo = std::move(Info);
    // Virtual: TUDPDeviceEx records its own kind in the copy.
    Bind(FDevInfo.RemoteHost, FDevInfo.RemotePort, FDevInfo.LocalPort);
}

bool TUDPDevice::Bind(const std::string& RemoteHost, std::int32_t RemotePort, std::int32_t LocalPort) {
    return BindSocket(RemoteHost, RemotePort, LocalPort, true);
}

bool TUDPDevice::BindSocket(const std::string& RemoteHost, std::int32_t RemotePort, std::int32_t LocalPort,
                            bool ToPeerOnly) {
    if (FActive) return false;
    // Cleared on every bind, so LastError falls back to the socket's own error unless this bind
    // fails validation.
    FBindError.clear();
    // A peer that cannot be addressed would make every send fail while the
    // link looked open, so the open fails instead.
    platform::udp::Endpoint peer;
    if (!platform::udp::ParseIPv4(RemoteHost, peer.address)) {
        FBindError = "The remote host \"" + RemoteHost + "\" is not an IPv4 address such as 192.168.1.10.";
        return false;
    }
    if (!PortInRange(RemotePort) || !PortInRange(LocalPort)) {
        FBindError = "UDP ports must lie between 0 and 65535 (remote " + std::to_string(RemotePort) +
                     ", local " + std::to_string(LocalPort) + ").";
        return false;
    }
    peer.port = static_cast<std::uint16_t>(RemotePort);
    // FPeer is stored in both modes, because Write always sends to the configured peer.
    if (!FSocket.Open(static_cast<std::uint16_t>(LocalPort), ReceiveTimeoutMs)) return false;
    if (ToPeerOnly && !FSocket.Connect(peer)) {
        // Closed again so that a failed connect leaves no bound port behind and FActive stays
        // false.
        FSocket.Close();
        return false;
    }
    FPeer = peer;
    FActive = true;
    return true;
}

void TUDPDevice::Close() {
    if (!FActive) return;
    FActive = false;
    FSocket.Close();
}

std::int32_t TUDPDevice::Read(void* Buffer, std::int32_t Count) {
    if (!FActive) return 0;
    platform::udp::Endpoint from;
    const std::int32_t n = FSocket.ReceiveFrom(Buffer, Count, from);
    // A time-out or socket error reads as no data. Only Write passes -1 on.
    if (n <= 0) return 0;
    // Datagrams from anyone other than FPeer are dropped and read as 0 bytes.
    if (!(from == FPeer)) return 0;  // only the configured peer may answer
    return n;
}

std::int32_t TUDPDevice::Write(const void* Buffer, std::int32_t Count) {
    if (!FActive) return 0;
    return FSocket.SendTo(Buffer, Count, FPeer);
}

std::int32_t TUDPDevice::BoundPort() const { return FSocket.LocalPort(); }

// A validation message from BindSocket takes precedence over the socket's error.
std::string TUDPDevice::LastError() const { return FBindError.empty() ? FSocket.LastError() : FBindError; }

// --- TUDPDeviceEx ------------------------------------------------------------

bool TUDPDeviceEx::Bind(const std::string& RemoteHost, std::int32_t RemotePort, std::int32_t LocalPort) {
    if (FActive) return false;
    // Written before BindSocket, so the copy names kind 3 and these values even when the bind
    // fails.
    FDevInfo.DevType = static_cast<std::int32_t>(TDevType::UDPEx);
    FDevInfo.RemoteHost = RemoteHost;
    FDevInfo.RemotePort = RemotePort;
    FDevInfo.LocalPort = LocalPort;
    // Any sender may answer, so the socket stays unconnected.
    return BindSocket(RemoteHost, RemotePort, LocalPort, false);
}

std::int32_t TUDPDeviceEx::Read(void* Buffer, std::int32_t Count) {
    if (!FActive) return 0;
    platform::udp::Endpoint from;
    const std::int32_t n = FSocket.ReceiveFrom(Buffer, Count, from);
    if (n <= 0) return 0;
    std::string text = from.AddressText();
    std::lock_guard<std::mutex> lock(FSendersLock);
    // The search is linear. Once 256 senders are known, new ones are not recorded, but their
    // datagrams are still returned.
    if (FSenders.size() < MaxSenders && std::find(FSenders.begin(), FSenders.end(), text) == FSenders.end()) {
        FSenders.push_back(std::move(text));
    }
    return n;
}

std::vector<std::string> TUDPDeviceEx::Senders() const {
    std::lock_guard<std::mutex> lock(FSendersLock);
    return FSenders;
}

// --- USB-HID -----------------------------------------------------------------

namespace uCommDevice {

namespace {

std::string IdPair(const platform::HidDeviceInfo& Info) {
    char text[16];
    // Each id is printed as at least four lowercase hex digits, for example 0x1A2B and 0x3 give
    // "1a2b:0003".
    std::snprintf(text, sizeof text, "%04x:%04x", static_cast<unsigned>(Info.vendorId),
                  static_cast<unsigned>(Info.productId));
    return text;
}

}  // namespace

std::string HidOpenFailureText(const platform::HidDeviceInfo& Info, const platform::HidOpenResult& Result) {
    const std::string device = "USB-HID device " + IdPair(Info) + " (" + Info.path + ")";
    if (Result.error == platform::HidError::PermissionDenied) {
        return "No permission to open the " + device +
               ". Install data/udev/70-upgrade-usbhid.rules into /etc/udev/rules.d/ (as root), run "
               "\"udevadm control --reload-rules\" and plug the device in again.";
    }
    // The platform's message is appended only when it has one.
    std::string text = "The " + device + " cannot be opened";
    if (!Result.message.empty()) text += ": " + Result.message;
    return text + ".";
}

// --- THidSystem ----------------------------------------------------------------

THidSystem::THidSystem(std::shared_ptr<platform::HidController> Controller) : FController(std::move(Controller)) {
    // Captures this; the destructor clears the handler so the controller no longer calls into the
    // freed system.
    FController->SetDeviceChangeHandler([this] { DeviceChange(); });
}

THidSystem::~THidSystem() { FController->SetDeviceChangeHandler(nullptr); }

void THidSystem::DeviceChange() {
    // A snapshot: owners told of the change may create or free lists, and
    // may pump, which can run a further change inside this one.
    const auto lists = FLists.Snapshot();
    // In the first pass every list still registered is rebuilt, and only the second pass tells
    // owners. A list freed by an earlier step is skipped in both passes.
    for (const auto& entry : lists) {
        if (FLists.StillThere(entry)) entry.Member->Rebuild();
    }
    for (const auto& entry : lists) {
        if (FLists.StillThere(entry)) entry.Member->Changed();
    }
}

void THidSystem::Pump() { FController->Pump(); }

// --- THidDevice ----------------------------------------------------------------

THidDevice::THidDevice(const platform::HidDeviceInfo& Info)
    : ProductID(Info.productId), VendorID(Info.vendorId), ProductName(Info.productName), FInfo(Info) {}

THidDevice::~THidDevice() { Release(); }

bool THidDevice::CheckOut(platform::HidController& Controller, std::string& Message) {
    // Already checked out or released: no second open. A released entry fails with the "has left"
    // text.
    if (HidDevice || FReleased) {
        if (Present()) return true;
        Message = "The USB-HID device " + IdPair(FInfo) + " (" + FInfo.path + ") has left.";
        return false;
    }
    platform::HidOpenResult result = Controller.Open(FInfo.path);
    if (!result.device) {
        Message = HidOpenFailureText(FInfo, result);
        return false;
    }
    HidDevice = std::move(result.device);
    // Weak: the device must not keep its entry alive once the list let go.
    std::weak_ptr<THidDevice> self = weak_from_this();
    // Reports reach DoData only while some holder still owns the entry. After that, the handler
    // does nothing.
    HidDevice->SetInputHandler([self](std::uint8_t ReportID, const std::uint8_t* Data, std::size_t Size) {
        if (auto entry = self.lock()) entry->DoData(ReportID, Data, Size);
    });
    return true;
}

bool THidDevice::Present() const { return !FReleased && HidDevice && HidDevice->IsOpen(); }

void THidDevice::Release() {
    // The flag is set first, so Read, Write, Clear and DoData stop even before the device is
    // closed.
    FReleased = true;
    // HidDevice is nulled before the close, and the handler is detached, so no report arrives
    // through a half-closed device.
    if (std::shared_ptr<platform::HidDevice> device = std::exchange(HidDevice, nullptr)) {
        device->SetInputHandler(nullptr);
        device->Close();
    }
    InputPipe.Clear();
}

void THidDevice::DoData(std::uint8_t, const std::uint8_t* Data, std::size_t Size) {
    if (FReleased || Held() || Data == nullptr || Size == 0) return;
    // Reports are at most a few kilobytes; the pipe takes what fits.
    const auto count = static_cast<std::int32_t>(std::min<std::size_t>(Size, TPipe::Capacity));
    InputPipe.Write(Data, count);
}

std::int32_t THidDevice::Read(void* Buffer, std::int32_t Count) {
    if (FReleased || Held()) return 0;
    return InputPipe.Read(Buffer, Count);
}

void THidDevice::Clear() {
    if (FReleased || Held()) return;
    InputPipe.Clear();
}

std::int32_t THidDevice::Write(const void* Buffer, std::int32_t Count) {
    // A copy: a device change run from inside a write leaves it valid.
    const std::shared_ptr<platform::HidDevice> device = HidDevice;
    if (!device || FReleased || Buffer == nullptr || Count <= 0) return 0;
    // A report must carry the id byte and at least one data byte.
    if (FInfo.outputReportLength < 2) return 0;
    // For a report length of 65, chunk is 64. A Count of 150 is then sent as three reports
    // carrying 64, 64 and 22 data bytes.
    const std::size_t chunk = FInfo.outputReportLength - 1;
    const auto* bytes = static_cast<const std::uint8_t*>(Buffer);
    const auto total = static_cast<std::size_t>(Count);
    std::int64_t sent = 0;
    for (std::size_t pos = 0; pos < total; pos += chunk) {
        // While held, a chunk is skipped without sending, and the loop goes on to the next one.
        if (Held()) continue;
        const std::size_t n = std::min(chunk, total - pos);
        const platform::HidWriteResult result = device->WriteOutputReport(0, {bytes + pos, n});
        if (result.error == platform::HidError::None) sent += static_cast<std::int64_t>(result.written);
    }
    // The sum of what the device reported as written is clamped to fit the int32 result.
    return static_cast<std::int32_t>(std::min<std::int64_t>(sent, INT32_MAX));
}

// --- THidDeviceList ------------------------------------------------------------

THidDeviceList::THidDeviceList(std::shared_ptr<THidSystem> System) : FSystem(std::move(System)) {
    // Registration means every device change of the system rebuilds this list.
    FSystem->FLists.Add(this);
}

THidDeviceList::~THidDeviceList() {
    // Entries are released before the list leaves the system, so a holder that kept one finds it
    // let go.
    ClearDevices();
    FSystem->FLists.Remove(this);
}

// Rebuilds and notifies every list of the system, not only this one.
void THidDeviceList::DeviceChange() { FSystem->DeviceChange(); }

void THidDeviceList::ClearDevices() {
    for (const auto& entry : FDevices) entry->Release();
    FDevices.clear();
}

void THidDeviceList::Rebuild() {
    *FBusy = true;
    // The guard clears the busy flag however Rebuild is left, including when an override throws.
    struct TNotBusy {
        bool& Flag;
        ~TNotBusy() { Flag = false; }
    } notBusy{*FBusy};
    // Order: Rebuilding, then every entry is released and the list emptied, then Emptied, then one
    // EnumerateDevice per device present.
    Rebuilding();
    ClearDevices();
    Emptied();
    for (const platform::HidDeviceInfo& info : FSystem->Controller().Enumerate()) EnumerateDevice(info);
}

// --- THidDeviceAssist ----------------------------------------------------------

std::shared_ptr<THidDevice> THidDeviceAssist::FindDevice(std::int32_t VendorID, std::int32_t ProductID) const {
    for (const auto& entry : Devices()) {
        // Returns the first match in enumeration order.
        if (entry->VendorID == VendorID && entry->ProductID == ProductID) return entry;
    }
    return nullptr;
}

void THidDeviceAssist::EnumerateDevice(const platform::HidDeviceInfo& Info) {
    // Only listed here, not opened. make_shared matters because CheckOut takes weak_from_this,
    // which needs shared ownership.
    Append(std::make_shared<THidDevice>(Info));
}

void THidDeviceAssist::Changed() {
    // Calls a copy, so a handler that reassigns OnChange does not destroy the function while it
    // runs.
    if (auto handler = OnChange) handler(this);
}

}  // namespace uCommDevice

// --- TUSBDevice ----------------------------------------------------------------

TUSBDevice::TUSBDevice(std::shared_ptr<uCommDevice::THidSystem> System)
    : FAssist(std::make_unique<uCommDevice::THidDeviceAssist>(std::move(System))) {
    FAssist->OnChange = [this](TObject* Sender) { Reopen(Sender); };
}

TUSBDevice::~TUSBDevice() {
    // The link's reference is dropped before the assist, whose destructor releases every entry.
    FDevice.reset();
    FAssist.reset();
}

std::shared_ptr<uCommDevice::THidDevice> TUSBDevice::Open(std::int32_t VendorID, std::int32_t ProductID) {
    Close();
    // The pair is remembered even when nothing is found, so a later device change tries it again.
    FVendorID = VendorID;
    FProductID = ProductID;
    FLastError.clear();
    std::shared_ptr<uCommDevice::THidDevice> device = FAssist->FindDevice(VendorID, ProductID);
    if (!device) {
        char text[80];
        std::snprintf(text, sizeof text, "No USB-HID device %04x:%04x is plugged in.",
                      static_cast<unsigned>(VendorID & 0xFFFF), static_cast<unsigned>(ProductID & 0xFFFF));
        FLastError = text;
    } else if (!device->CheckOut(FAssist->System().Controller(), FLastError)) {
        device = nullptr;
    }
    FDevice = device;
    // Active exactly when a device was found and checked out.
    FActive = FDevice != nullptr;
    return FDevice;
}

void TUSBDevice::Reopen(TObject*) {
    Open(FVendorID, FProductID);
    // Runs after every reopen, whether or not the device came back.
    if (auto handler = OnChange) handler(this);
}

void TUSBDevice::Close() {
    if (!FActive) return;
    FActive = false;
    // Only the link's reference is dropped. The entry and its opened device stay in the list, and
    // the remembered pair is kept.
    FDevice = nullptr;
}

std::int32_t TUSBDevice::Read(void* Buffer, std::int32_t Count) {
    if (!FActive || !FDevice) return 0;
    return FDevice->Read(Buffer, Count);
}

std::int32_t TUSBDevice::Write(const void* Buffer, std::int32_t Count) {
    if (!FActive || !FDevice) return 0;
    return FDevice->Write(Buffer, Count);
}

void TUSBDevice::Clear() {
    // No Active check here: after Close, FDevice is null and nothing happens.
    if (FDevice) FDevice->Clear();
}
