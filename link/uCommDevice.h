#pragma once
// Link settings and the byte transports of the device link. Transports have
// no thread of their own and never wait long; the connection's worker
// threads call Read and Write (uCommApplication.h).

#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "link/Registry.h"
#include "link/TObject.h"
#include "link/uPipe.h"
#include "platform/hid/HidController.h"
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
    // Why the last open, read or write failed, for the operator (empty when
    // nothing failed).
    virtual std::string LastError() const { return {}; }
    // True once the line is gone for good (a serial adapter pulled out):
    // waiting on it any longer only runs out a time-out.
    virtual bool LineLost() const { return false; }
    // How many times since the open the transport reported that what was
    // sent did not arrive (a UDP peer whose port was closed or whose host
    // could not be reached, any other error of its socket). Each failure is
    // about what was sent then, not about the line: the transport stays
    // open, and once the peer can be reached again it is answered.
    // LastError() holds the reason by the time the count moves.
    virtual std::uint64_t DeliveryFailures() const { return 0; }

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
    // The pause after the open that lets the line and the device settle,
    // and the step in which it pumps messages, so that the window keeps
    // answering input through it.
    static constexpr std::uint64_t SettleMs = 500;
    static constexpr std::uint64_t SettleStepMs = 10;

    // Opens the named port at Baud, then waits SettleMs for the line to
    // settle, pumping messages every SettleStepMs. False while Active or when
    // the port cannot be opened as a serial line.
    bool OpenPort(const std::string& Name, std::int32_t Baud);
    void Close() override;
    // What the driver has already received, at most Count bytes; 0 when none.
    std::int32_t Read(void* Buffer, std::int32_t Count) override;
    // Sends every byte (waiting while the driver's queue is full) and
    // returns the count sent.
    std::int32_t Write(const void* Buffer, std::int32_t Count) override;
    std::string LastError() const override { return FPort.LastError(); }
    bool LineLost() const override { return FActive && FPort.Lost(); }

private:
    platform::serial::SerialPort FPort;
};

// UDP to one peer (link kind 2): binds LocalPort on all interfaces, sends to
// RemoteHost:RemotePort and takes datagrams only from there. Its socket is
// connected to the peer, so a datagram that finds the peer's port closed
// (the device program ended or restarts) or its host unreachable is reported
// as a delivery failure instead of read as silence.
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
    std::string LastError() const override;
    std::uint64_t DeliveryFailures() const override { return FSocket.DeliveryFailures(); }

protected:
    // Bind's work; ToPeerOnly connects the socket to the peer.
    bool BindSocket(const std::string& RemoteHost, std::int32_t RemotePort, std::int32_t LocalPort,
                    bool ToPeerOnly);

    platform::udp::UdpSocket FSocket;
    platform::udp::Endpoint FPeer;
    std::string FBindError;  // set only by Bind, before any worker runs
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

// ---------------------------------------------------------------------------
// USB-HID devices and the lists that follow plug and unplug.

namespace uCommDevice {

class THidDeviceList;

// The program's HID controller, shared by every device list. The system
// reports a device change once; the lists are all rebuilt first, in the
// order they were created, and only then each tells its owner, so that an
// owner that reacts by opening a device finds every list current.
class THidSystem {
public:
    explicit THidSystem(std::shared_ptr<platform::HidController> Controller);
    ~THidSystem();
    THidSystem(const THidSystem&) = delete;
    THidSystem& operator=(const THidSystem&) = delete;

    platform::HidController& Controller() { return *FController; }
    // A device change now, as though the system had reported one.
    void DeviceChange();
    // Main-thread hook, for the message pump: hands waiting input reports to
    // their devices, then runs a device change when the system reported one.
    void Pump();
    // Readable when a device change waits (for an event loop); -1 for none.
    int ChangeDescriptor() const { return FController->ChangeDescriptor(); }

private:
    friend class THidDeviceList;
    std::shared_ptr<platform::HidController> FController;
    TRegistry<THidDeviceList> FLists;
};

// Text for the operator when a device cannot be opened; a missing permission
// names the udev rule that grants it.
std::string HidOpenFailureText(const platform::HidDeviceInfo& Info, const platform::HidOpenResult& Result);

// One HID device of a list: its ids, and the bytes of its input reports
// until they are read. Holders share it. When its list is rebuilt the entry
// lets go of the device for good: from then on Read and Write give 0, Clear
// and input do nothing, so a holder that kept it fails cleanly.
class THidDevice : public TObject, public std::enable_shared_from_this<THidDevice> {
public:
    explicit THidDevice(const platform::HidDeviceInfo& Info);
    ~THidDevice() override;

    // Bytes of input reports received and not yet read (a full pipe drops
    // what does not fit).
    TPipe InputPipe;
    // The opened device, null until checked out and after the entry is let go.
    std::shared_ptr<platform::HidDevice> HidDevice;
    std::int32_t ProductID = 0;
    std::int32_t VendorID = 0;
    std::string ProductName;

    const platform::HidDeviceInfo& Info() const { return FInfo; }
    // Opens the device for this entry and routes its input reports to
    // DoData. True when it is (already) open; otherwise Message says why.
    bool CheckOut(platform::HidController& Controller, std::string& Message);
    // Checked out, still plugged in, and its list not rebuilt since.
    bool Present() const;
    // Lets go of the device for good (its list is being rebuilt).
    void Release();

    // The data of one input report (its id is not stored).
    void DoData(std::uint8_t ReportID, const std::uint8_t* Data, std::size_t Size);
    // From InputPipe; at most Count bytes.
    std::int32_t Read(void* Buffer, std::int32_t Count);
    // Empties InputPipe.
    void Clear();
    // Sends Count bytes as output reports of the device's length: id byte 0,
    // then up to length - 1 data bytes, the last report zero-padded. Returns
    // the report bytes the device took (id byte and padding included, not
    // data bytes); a report that fails adds 0 and the rest are still sent.
    // 0 for a device whose reports cannot carry data (length below 2).
    std::int32_t Write(const void* Buffer, std::int32_t Count);

protected:
    // True while the entry must stand still (its list is being rebuilt).
    virtual bool Held() const { return false; }

private:
    const platform::HidDeviceInfo FInfo;
    bool FReleased = false;
};

// What both device lists share: the entries, the busy flag while the list
// is rebuilt, and the rebuild on every device change.
class THidDeviceList : public TObject {
public:
    explicit THidDeviceList(std::shared_ptr<THidSystem> System);
    // Lets go of every entry and leaves the system.
    ~THidDeviceList() override;

    THidSystem& System() { return *FSystem; }
    // The entries in enumeration order.
    const std::vector<std::shared_ptr<THidDevice>>& Devices() const { return FDevices; }
    std::int32_t Count() const { return static_cast<std::int32_t>(FDevices.size()); }
    // Set while the list is rebuilt.
    bool Busy() const { return *FBusy; }
    // A device change of the whole system (every list is rebuilt, then told).
    void DeviceChange();
    // Lets go of every entry and empties the list.
    void ClearDevices();

protected:
    friend class THidSystem;
    // Busy, every entry let go, the devices present enumerated, not busy.
    void Rebuild();
    // Called once per rebuild, before the entries are let go.
    virtual void Rebuilding() {}
    // Called once per rebuild, when the list has just been emptied.
    virtual void Emptied() {}
    // Called for each device present, in order.
    virtual void EnumerateDevice(const platform::HidDeviceInfo& Info) = 0;
    // After every rebuild, once every list of the system is current.
    virtual void Changed() = 0;
    void Append(std::shared_ptr<THidDevice> Entry) { FDevices.push_back(std::move(Entry)); }
    // Shared with the entries, which may outlive the list.
    std::shared_ptr<const bool> BusyFlag() const { return FBusy; }

private:
    std::shared_ptr<THidSystem> FSystem;
    std::vector<std::shared_ptr<THidDevice>> FDevices;
    std::shared_ptr<bool> FBusy = std::make_shared<bool>(false);
};

// The list of the USB-HID transport: every HID device present. Entries are
// listed from the system's enumeration and a device is opened only when the
// transport asks for it, so that no other HID device (keyboards, mice) is
// opened on the way.
class THidDeviceAssist : public THidDeviceList {
public:
    using THidDeviceList::THidDeviceList;

    // After every device change; Sender is the assist.
    std::function<void(TObject* Sender)> OnChange;
    // The first entry with both ids, or null.
    std::shared_ptr<THidDevice> FindDevice(std::int32_t VendorID, std::int32_t ProductID) const;

protected:
    void EnumerateDevice(const platform::HidDeviceInfo& Info) override;
    void Changed() override;
};

}  // namespace uCommDevice

// The USB-HID link (link kind 4): the first device with a vendor and product
// id, found in its own list of every HID device. Once opened with a pair it
// opens that pair again after every device change, also after Close, so the
// link comes back when the device does.
class TUSBDevice final : public TUSBTransport {
public:
    explicit TUSBDevice(std::shared_ptr<uCommDevice::THidSystem> System);
    ~TUSBDevice() override;

    // The inherited open by link settings does nothing here.
    using TUSBTransport::Open;
    // Close, remember the pair, then take the first device with it; success
    // shows in Active(). Returns the device, or null.
    std::shared_ptr<uCommDevice::THidDevice> Open(std::int32_t VendorID, std::int32_t ProductID);
    void OpenDevice(std::int32_t VendorID, std::int32_t ProductID) override { Open(VendorID, ProductID); }
    // The list's change handler: Open with the remembered pair, then OnChange.
    void Reopen(TObject* Sender);
    void Close() override;
    // 0 unless Active.
    std::int32_t Read(void* Buffer, std::int32_t Count) override;
    // Output reports at once; report bytes (see THidDevice::Write); 0 unless Active.
    std::int32_t Write(const void* Buffer, std::int32_t Count) override;
    void Clear() override;
    std::string LastError() const override { return FLastError; }

    uCommDevice::THidDeviceAssist& Assist() { return *FAssist; }
    const std::shared_ptr<uCommDevice::THidDevice>& Device() const { return FDevice; }
    std::int32_t VendorID() const { return FVendorID; }
    std::int32_t ProductID() const { return FProductID; }
    // After every reopen; Sender is the transport.
    std::function<void(TObject* Sender)> OnChange;

private:
    std::unique_ptr<uCommDevice::THidDeviceAssist> FAssist;
    std::shared_ptr<uCommDevice::THidDevice> FDevice;
    std::int32_t FVendorID = 0;
    std::int32_t FProductID = 0;
    std::string FLastError;
};
