#include "link/uCommDevice.h"

#include <algorithm>

#include "platform/Clock.h"

namespace {

// Byte length of the first `characters` UTF-8 characters of Text.
std::size_t Utf8Prefix(const std::string& Text, std::size_t characters) {
    std::size_t i = 0;
    for (std::size_t n = 0; n < characters && i < Text.size(); ++n) {
        ++i;
        while (i < Text.size() && (static_cast<unsigned char>(Text[i]) & 0xC0) == 0x80) ++i;
    }
    return i;
}

bool PortInRange(std::int32_t Port) { return Port >= 0 && Port <= 65535; }

}  // namespace

void TCommSettings::SetRemoteHost(const std::string& Text) {
    RemoteHost = Text.substr(0, Utf8Prefix(Text, RemoteHostLength));
}

namespace uCommDevice {

TDeviceInfo ToDeviceInfo(const TCommSettings& Settings) {
    TDeviceInfo Info;
    Info.DevType = Settings.DevType;
    Info.CommPort = Settings.CommPort;
    Info.BaudRate = Settings.BaudRate;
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
void TBaseDevice::Close() {}
std::int32_t TBaseDevice::Read(void*, std::int32_t) { return 0; }
std::int32_t TBaseDevice::Write(const void*, std::int32_t) { return 0; }

// --- TSerialDevice -----------------------------------------------------------

TSerialDevice::~TSerialDevice() { TSerialDevice::Close(); }

std::string TSerialDevice::PortName(std::int32_t CommPort, const std::string& CommDevice) {
    if (!CommDevice.empty()) return CommDevice;
    if (CommPort < 1) return {};
    return "/dev/ttyS" + std::to_string(CommPort - 1);
}

void TSerialDevice::Open(uCommDevice::TDeviceInfo Info) {
    if (FActive) return;
    FDevInfo = std::move(Info);
    OpenPort(PortName(FDevInfo.CommPort, FDevInfo.CommDevice), FDevInfo.BaudRate);
}

bool TSerialDevice::OpenPort(const std::string& Name, std::int32_t Baud) {
    if (FActive) return false;
    if (!FPort.Open(Name, Baud)) return false;
    FActive = true;
    // Lets the line and the device settle before the first byte.
    platform::SleepMs(500);
    return true;
}

void TSerialDevice::Close() {
    if (!FActive) return;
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
    FDevInfo = std::move(Info);
    // Virtual: TUDPDeviceEx records its own kind in the copy.
    Bind(FDevInfo.RemoteHost, FDevInfo.RemotePort, FDevInfo.LocalPort);
}

bool TUDPDevice::Bind(const std::string& RemoteHost, std::int32_t RemotePort, std::int32_t LocalPort) {
    if (FActive) return false;
    // A peer that cannot be addressed would make every send fail while the
    // link looked open, so the open fails instead.
    platform::udp::Endpoint peer;
    if (!platform::udp::ParseIPv4(RemoteHost, peer.address)) return false;
    if (!PortInRange(RemotePort) || !PortInRange(LocalPort)) return false;
    peer.port = static_cast<std::uint16_t>(RemotePort);
    if (!FSocket.Open(static_cast<std::uint16_t>(LocalPort), ReceiveTimeoutMs)) return false;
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
    if (n <= 0) return 0;
    if (!(from == FPeer)) return 0;  // only the configured peer may answer
    return n;
}

std::int32_t TUDPDevice::Write(const void* Buffer, std::int32_t Count) {
    if (!FActive) return 0;
    return FSocket.SendTo(Buffer, Count, FPeer);
}

std::int32_t TUDPDevice::BoundPort() const { return FSocket.LocalPort(); }

// --- TUDPDeviceEx ------------------------------------------------------------

bool TUDPDeviceEx::Bind(const std::string& RemoteHost, std::int32_t RemotePort, std::int32_t LocalPort) {
    if (FActive) return false;
    FDevInfo.DevType = static_cast<std::int32_t>(TDevType::UDPEx);
    FDevInfo.RemoteHost = RemoteHost;
    FDevInfo.RemotePort = RemotePort;
    FDevInfo.LocalPort = LocalPort;
    return TUDPDevice::Bind(RemoteHost, RemotePort, LocalPort);
}

std::int32_t TUDPDeviceEx::Read(void* Buffer, std::int32_t Count) {
    if (!FActive) return 0;
    platform::udp::Endpoint from;
    const std::int32_t n = FSocket.ReceiveFrom(Buffer, Count, from);
    if (n <= 0) return 0;
    std::string text = from.AddressText();
    std::lock_guard<std::mutex> lock(FSendersLock);
    if (FSenders.size() < MaxSenders && std::find(FSenders.begin(), FSenders.end(), text) == FSenders.end()) {
        FSenders.push_back(std::move(text));
    }
    return n;
}

std::vector<std::string> TUDPDeviceEx::Senders() const {
    std::lock_guard<std::mutex> lock(FSendersLock);
    return FSenders;
}
