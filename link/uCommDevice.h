#pragma once
// Link settings and the byte transports of the device link. Transports have
// no thread of their own and never wait long; the connection's worker
// threads call Read and Write (uCommApplication.h).

#include <cstdint>
#include <mutex>
#include <string>
#include <vector>

#include "link/TObject.h"
#include "platform/serial/SerialPort.h"
#include "platform/udp/UdpSocket.h"

// Link kind codes, held as an int32 in TCommSettings::DevType.
enum class TDevType : std::int32_t {
    Serial = 1,  // TSerialDevice
    UDP = 2,     // TUDPDevice, UDP to one peer
    UDPEx = 3,   // TUDPDeviceEx, UDP from any sender
    USB = 4,     // USB-HID; only TCommApplication::OpenUSB sets it
};

// Link settings record, copied by value.
struct TCommSettings {
    static constexpr std::size_t RemoteHostLength = 20;  // characters

    std::int32_t DevType = 0;
    std::int32_t CommPort = 0;    // serial port number n: /dev/ttyS<n-1>
    std::int32_t BaudRate = 0;
    std::string RemoteHost;       // dotted IPv4 text, at most 20 characters
    std::int32_t RemotePort = 0;
    std::int32_t LocalPort = 0;
    std::string CommDevice;       // serial device path; when set it wins over CommPort

    // Stores the first 20 characters (not bytes) of Text as RemoteHost.
    void SetRemoteHost(const std::string& Text);
};

namespace uCommDevice {

// The transport's own copy of the link settings (distinct from the
// owner-information class of the same name in the engine).
struct TDeviceInfo {
    std::int32_t DevType = 0;
    std::int32_t CommPort = 0;
    std::int32_t BaudRate = 0;
    std::string RemoteHost;
    std::int32_t RemotePort = 0;
    std::int32_t LocalPort = 0;
    std::string CommDevice;
};

// The copy a connection hands to its transport; RemoteHost keeps at most 20
// characters, as the settings record does.
TDeviceInfo ToDeviceInfo(const TCommSettings& Settings);

}  // namespace uCommDevice

// Base transport. A bare TBaseDevice never opens and moves nothing; a new
// connection holds one.
class TBaseDevice : public TObject {
public:
    TBaseDevice() = default;
    ~TBaseDevice() override = default;

    bool Active() const { return FActive; }
    const uCommDevice::TDeviceInfo& DevInfo() const { return FDevInfo; }

    // Success shows in Active().
    virtual void Open(uCommDevice::TDeviceInfo Info);
    virtual void Close();
    // Bytes delivered, 0 when none. Never waits long.
    virtual std::int32_t Read(void* Buffer, std::int32_t Count);
    // Bytes sent; a UDP send error gives -1.
    virtual std::int32_t Write(const void* Buffer, std::int32_t Count);

protected:
    bool FActive = false;
    uCommDevice::TDeviceInfo FDevInfo;
};

class TCustomDevice : public TBaseDevice {};

// Serial port (link kind 1).
class TSerialDevice : public TCustomDevice {
public:
    TSerialDevice() = default;
    ~TSerialDevice() override;

    // Device path for a settings pair: CommDevice when set, otherwise
    // /dev/ttyS<CommPort-1>; empty (no port) for a CommPort below 1.
    static std::string PortName(std::int32_t CommPort, const std::string& CommDevice);

    // Ignored while Active (the open port and the copy must agree).
    void Open(uCommDevice::TDeviceInfo Info) override;
    // Opens the named port at Baud, then waits 500 ms for the line to settle.
    // False while Active or when the port cannot be opened as a serial line.
    bool OpenPort(const std::string& Name, std::int32_t Baud);
    void Close() override;
    // What the driver has already received, at most Count bytes; 0 when none.
    std::int32_t Read(void* Buffer, std::int32_t Count) override;
    // Sends every byte (waiting while the driver's queue is full) and
    // returns the count sent.
    std::int32_t Write(const void* Buffer, std::int32_t Count) override;

private:
    platform::serial::SerialPort FPort;
};

// UDP to one peer (link kind 2): binds LocalPort on all interfaces, sends to
// RemoteHost:RemotePort and takes datagrams only from there.
class TUDPDevice : public TCustomDevice {
public:
    static constexpr int ReceiveTimeoutMs = 10;

    TUDPDevice() = default;
    ~TUDPDevice() override;

    // Ignored while Active.
    void Open(uCommDevice::TDeviceInfo Info) override;
    // False while Active, when RemoteHost is not dotted IPv4 text, when a
    // port is outside 0..65535 or when the local port cannot be bound.
    virtual bool Bind(const std::string& RemoteHost, std::int32_t RemotePort, std::int32_t LocalPort);
    void Close() override;
    // One datagram from the peer, at most Count bytes; 0 on time-out, error,
    // a datagram from anyone else, or one longer than Count (dropped).
    std::int32_t Read(void* Buffer, std::int32_t Count) override;
    // One datagram to the peer: the bytes sent, -1 on a socket error, 0 when
    // not Active.
    std::int32_t Write(const void* Buffer, std::int32_t Count) override;

    // The local port actually bound (useful when LocalPort 0 was asked).
    std::int32_t BoundPort() const;

protected:
    platform::udp::UdpSocket FSocket;
    platform::udp::Endpoint FPeer;
};

// UDP from any sender (link kind 3): takes every datagram and remembers who
// sent it; still sends to the configured peer, not to the last sender.
class TUDPDeviceEx : public TUDPDevice {
public:
    // Bound on the list of remembered senders, so that a flood of forged
    // source addresses cannot grow it without limit.
    static constexpr std::size_t MaxSenders = 256;

    TUDPDeviceEx() = default;
    ~TUDPDeviceEx() override = default;

    bool Bind(const std::string& RemoteHost, std::int32_t RemotePort, std::int32_t LocalPort) override;
    std::int32_t Read(void* Buffer, std::int32_t Count) override;

    // Sender addresses seen (dotted decimal, each once, first seen first).
    std::vector<std::string> Senders() const;

private:
    mutable std::mutex FSendersLock;  // the read thread adds, others may look
    std::vector<std::string> FSenders;
};

// What the application link object needs of the transport it opens by
// vendor and product id (the USB-HID link). Its sends go out at once,
// without the worker threads.
class TUSBTransport : public TCustomDevice {
public:
    // Opens the first device with this pair; success shows in Active().
    virtual void OpenDevice(std::int32_t VendorID, std::int32_t ProductID) = 0;
    // Empties what has been received and not yet read.
    virtual void Clear() = 0;
};
