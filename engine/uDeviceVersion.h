#pragma once
// Device identification and version lines: which device is at the other end
// of the link and which framing it speaks, the device's version and
// serial-number lines for the operator, and the serial-number write.
//
// Everything runs on the main thread; every transaction pumps messages while
// it waits. The commands have no owner card, so nothing aborts them and their
// log lines carry the name "Undefined" and no sender (the USB-HID command
// logs as its controller does).

#include <cstdint>
#include <string>
#include <vector>

#include "engine/uDKRCtrlEx.h"
#include "engine/uDeviceUpdate.h"
#include "link/TObject.h"
#include "link/uCommApplication.h"

struct TDeviceModel;
struct TVersionStep;

// The framing a device speaks.
enum TDeviceProtocol : std::int32_t {
    ProtocolColon = 0,  // colon lines
    ProtocolAngle = 1,  // angle frames; also the answer when nothing is identified
    ProtocolDKR = 2,    // angle frames over the USB-HID link
};

// Set while the USB-HID device is connected; false at start. While it is set
// the forms skip opening the serial or UDP link and CheckDevice answers
// ProtocolDKR. It lives here, beside its reader, so that the engine does not
// depend on the operator interface; only ReportUsbDevice writes it.
extern bool UsbConnected;

// Whether the USB-HID device is now connected, as the device-change reaction
// found it, or gone (false) as the USB-HID upgrade switches it into its boot
// mode and it leaves the bus.
void ReportUsbDevice(bool Connected);

class TDeviceVersion : public TObject {
public:
    // Time-out of each transaction: DefaultTimeout, plus UdpExtraTimeout on a
    // UDP link to one peer.
    static constexpr std::int32_t DefaultTimeout = 1000;
    static constexpr std::int32_t UdpExtraTimeout = 2500;
    // The board-code reads of the board plan.
    static constexpr std::int32_t BoardBufferTimeout = 3000;
    static constexpr std::size_t BoardBufferSize = 1025;

    static constexpr const char* OutputTypeSection = "OutputType";
    static constexpr const char* InputTypeSection = "InputType";
    // Shown in place of the values of a version step that got no reply.
    static constexpr const char* NoReplyText = "no reply";

    static constexpr std::uint8_t IdentifyCommand = 0x68;
    static constexpr std::uint8_t IdentifySubCommand = 0x01;
    static constexpr std::uint8_t SerialCommand = 0x6A;
    static constexpr std::uint8_t SerialSubCommand = 0x10;

    // Fills the model table and reads the board names of sections
    // "OutputType" and "InputType" of the settings file (SettingsFileTitle)
    // where CommApplication keeps it, once (both stay empty without
    // CommApplication or the file).
    TDeviceVersion();
    ~TDeviceVersion() override;

    // Identifies the device: ProtocolDKR at once, without any exchange, while
    // UsbConnected is set; otherwise the angle identify, then the colon
    // identify; ProtocolAngle when neither names a model of the table. Quiet
    // is set while it runs and cleared when it ends, whatever it found.
    TDeviceProtocol CheckDevice();
    // Replaces Lines by the device's lines: "Device: " and the model name,
    // then the lines of the model's version plan. No lines when the device
    // gives no model code. A step that got no reply shows NoReplyText in
    // place of its values. Quiet is set while it runs.
    void ReadVersions(TDeviceProtocol Protocol);
    // Writes the serial number SN (cut to its first four characters, or
    // padded on the left with "0" to four; hexadecimal digits) as two bytes.
    // 0 when the device acknowledged it; -1 when it did not, the text holds a
    // character that is not a hexadecimal digit (nothing is sent then), or
    // the USB-HID device could not be opened. Quiet is set while it runs.
    std::int32_t WriteSN(const std::string& SN, TDeviceProtocol Protocol);
    // The device's model code over Protocol, 0 when none (a device that does
    // not answer, or refuses, gives 0). Over ProtocolDKR the USB-HID device is opened
    // first (the link open before is closed).
    std::int32_t ReadModelCode(TDeviceProtocol Protocol);
    // The model name of Code, empty when the table has none.
    std::string LookupModel(std::int32_t Code);
    // Fills ModelTable from the built-in model data.
    void LoadModelTable();

    // Lines joined by CR LF (no line end after the last).
    std::string LinesText() const;

    TCommandQ40Ex ColonCommand{nullptr};
    TCommandQ20 AngleCommand{nullptr};
    uDKRCtrlEx::TDKRQ60 UsbCommand;
    // The version lines of the last ReadVersions.
    std::vector<std::string> Lines;
    // Keys "Item<code>", values the model names.
    TKeyValueList ModelTable;
    // Board name (key) and board code in decimal (value), in file order.
    TKeyValueList OutputTypes;
    TKeyValueList InputTypes;
    // Set while identification, a version read or a serial-number write
    // runs; the Upgrade tab drops log lines meanwhile.
    bool Quiet = false;
    // Milliseconds for each transaction of the operation under way.
    std::int32_t Timeout = DefaultTimeout;

private:
    struct TReply;
    class TQuietScope;

    // DefaultTimeout, plus UdpExtraTimeout on a UDP link to one peer.
    static std::int32_t LinkTimeout();
    // One transaction over Protocol with the command cleared first.
    TReply Exchange(TDeviceProtocol Protocol, std::uint8_t Command, std::uint8_t SubCommand,
                    std::uint8_t Param1 = 0, std::uint8_t Param2 = 0, std::uint16_t Address = 0);
    // Runs one version step of Model's plan, unless its condition rules it
    // out, and adds its line. Probe is the reply of the last step without a
    // line; the result is the probe for the steps after this one.
    TReply RunStep(TDeviceProtocol Protocol, const TVersionStep& Step, const TDeviceModel& Model,
                   const TReply& Probe);
    void PlanColon(std::int32_t Code);
    void PlanBoards();
    void BoardSlots(std::uint8_t BufferSubCommand, std::uint8_t SlotSubCommand, TKeyValueList& Types,
                    const char* Heading);
};

// The process-wide identification object; nullptr until main creates it.
extern TDeviceVersion* DeviceVersion;
