#include "engine/uDeviceVersion.h"

#include <array>
#include <cstdio>
#include <initializer_list>
#include <span>
#include <string>
#include <string_view>

#include "engine/DeviceModels.h"
#include "engine/ExchangeEnd.h"

bool UsbConnected = false;

TDeviceVersion* DeviceVersion = nullptr;

void ReportUsbDevice(bool Connected) { UsbConnected = Connected; }

// What one step's transaction left in the command: the reply's values, or
// nothing the program may show when no valid reply came.
struct TDeviceVersion::TReply {
    bool Answered = false;
    std::uint8_t S = 0;
    std::uint8_t P1 = 0;
    std::uint8_t P2 = 0;
    std::uint8_t P3 = 0;
};

// One version read: a frame, and the line its reply gives.
struct TVersionStep {
    // Which two reply values fill the line, in order.
    enum class TValues : std::uint8_t { P1P2, P2P1, P2P3, Nibbles };
    // When the step runs.
    enum class TOnly : std::uint8_t {
        Always,
        TopBoard,       // the model's TopBoard option
        SnJ,            // the model's serial prefix
        SnAC,
        SnAB,
        ExtraFpga,      // the model's ExtraFpga option
        TopBoardQuery,  // the model's TopBoardQuery option
        ExVFound,       // the last step without a line answered a non-zero P2 or P3
        TopFound,       // the last step without a line answered P1 = 1
    };

    std::uint8_t Command = 0;  // 0: no frame, the line takes the last step without a line
    std::uint8_t SubCommand = 0;
    std::uint8_t Param1 = 0;
    std::uint16_t Address = 0;
    const char* Format = nullptr;  // nullptr: no line; its reply decides later steps
    TValues Values = TValues::P1P2;
    TOnly Only = TOnly::Always;
};

// Quiet is set for the life of one operation and cleared on every way out,
// so a device that says nothing cannot leave the operator's log silent.
class TDeviceVersion::TQuietScope {
public:
    explicit TQuietScope(TDeviceVersion& Owner) : FOwner(Owner) { FOwner.Quiet = true; }
    ~TQuietScope() { FOwner.Quiet = false; }
    TQuietScope(const TQuietScope&) = delete;
    TQuietScope& operator=(const TQuietScope&) = delete;

private:
    TDeviceVersion& FOwner;
};

namespace {

using TStep = TVersionStep;
using V = TStep::TValues;
using O = TStep::TOnly;

constexpr std::array PlanExVSteps{
    TStep{0x6A, 0x07, 0, 0, "Core version:%d.%0.2d"},
    TStep{0x6A, 0x09, 0, 0, nullptr},
    TStep{0, 0, 0, 0, "ExVSoftWare version:%d.%0.1d", V::P2P3, O::ExVFound},
    TStep{0x6A, 0x0F, 0, 0, "ExVInput1 version:%d.%0.1d", V::P2P3, O::ExVFound},
    TStep{0x6A, 0x0F, 1, 0, "ExVInput2 version:%d.%0.1d", V::P2P3, O::ExVFound},
    TStep{0x6A, 0x03, 0, 0, "100M version:%d.%0.2d"},
    TStep{0x6A, 0x11, 0, 0, "SN:%0.2X%0.2X"},
};

constexpr std::array PlanMainCardSteps{
    TStep{0x6A, 0x01, 0, 0, "SoftWareVersion version:%d.%d"},
    TStep{0x6A, 0x03, 0, 0, "MainCard version%d.%d"},
    TStep{0x6A, 0x03, 0, 0, "TopSoftWare version%d.%d", V::P1P2, O::TopBoard},
    TStep{0x90, 0x53, 0, 0, "TopFPGA version%d.%d", V::Nibbles, O::TopBoard},
    TStep{0x6A, 0x11, 0, 0, "SN:J%0.2X%0.2X", V::P1P2, O::SnJ},
    TStep{0x6A, 0x11, 0, 0, "SN:AC%0.2X%0.2X", V::P1P2, O::SnAC},
    TStep{0x6A, 0x11, 0, 0, "SN:AB%0.2X%0.2X", V::P1P2, O::SnAB},
    TStep{0x6A, 0x03, 0, 0, "100M version:%d.%d"},
};

constexpr std::array PlanSnMBSteps{
    TStep{0x6A, 0x01, 0, 1, "SoftWare version%d.%d"},
    TStep{0x6A, 0x11, 0, 0, "FPGA version:%d.%d", V::Nibbles},
    TStep{0x6A, 0x03, 0, 0, "100M version%d.%d"},
    TStep{0x6A, 0x11, 0, 0, "SN:MB%0.2X%0.2X"},
};

constexpr std::array Plan100MSteps{
    TStep{0x6A, 0x03, 0, 0, "100M version:%d.%d"},
    TStep{0x6A, 0x11, 0, 0, "SN:%0.2X%0.2X"},
};

constexpr std::array PlanHexFpgaSteps{
    TStep{0x6A, 0x01, 0, 1, "SoftWareVersion version:%d.%d"},
    TStep{0x90, 0x53, 0, 0, "FPGA version:%0.2X%0.2X", V::Nibbles},
    TStep{0x6A, 0x03, 0, 0, "100M version:%d.%0.2d"},
    TStep{0x6A, 0x11, 0, 0, "SN:%0.2X%0.2X"},
};

constexpr std::array PlanSnCMSteps{
    TStep{0x6A, 0x01, 0, 1, "SoftWare version:%d.%d"},
    TStep{0x90, 0x53, 0, 0, "FPGA version:%d.%d", V::Nibbles},
    TStep{0x6A, 0x03, 0, 0, "100M version:%d.%d"},
    TStep{0x6A, 0x11, 0, 0, "SN:CM%0.2X%0.2X"},
};

constexpr std::array PlanBackProSteps{
    TStep{0x6A, 0xAD, 0, 0, "BACK PRO version:%d.%0.1d"},
    TStep{0x6A, 0xAB, 0, 0, "Core version:%d.%0.1d"},
    TStep{0x6A, 0x03, 0, 0, "100M version:%d.%0.2d"},
    TStep{0x6A, 0x11, 0, 0, "SN:%0.2X%0.2X"},
};

constexpr std::array PlanMainSteps{
    TStep{0x6A, 0xAD, 0, 0, "Main version:%d.%0.1d"},
    TStep{0x6A, 0xAB, 0, 0, "Core version:%d.%0.1d"},
    TStep{0x6A, 0x03, 0, 0, "100M version:%d.%0.2d"},
    TStep{0x6A, 0x11, 0, 0, "SN:%0.2X%0.2X"},
};

constexpr std::array PlanFpgaPairSteps{
    TStep{0x68, 0x03, 3, 0, "FFPGA version:%d.%d", V::P2P3},
    TStep{0x68, 0x03, 5, 0, "BFPGA version:%d.%d", V::P2P3},
    TStep{0x68, 0x03, 1, 0, "100M version:%d.%d", V::P2P3},
    TStep{0x68, 0x03, 0x11, 0, "SN:%0.2X%0.2X"},
};

// After the board slots.
constexpr std::array PlanBoardsSteps{
    TStep{0x6A, 0x03, 0, 0, "SoftWare version:%d.%0.2d"},
    TStep{0x6A, 0x11, 0, 0, "SN:%0.2X%0.2X"},
};

constexpr std::array PlanUsbSteps{
    TStep{0x6A, 0x13, 0, 0, "Main Board HW:%d.%0.2d"},
    TStep{0x6A, 0x15, 0, 0, "Control Board HW:%d.%0.2d"},
    TStep{0x6A, 0x03, 0, 0, "Control Board SW:%d.%0.2d"},
    TStep{0x6A, 0x01, 0, 0, "FPGA1 version:%d.%0.2d"},
    TStep{0x6A, 0x05, 0, 0, "FPGA2 version:%d.%0.2d"},
    TStep{0x6A, 0x07, 0, 0, "Core version:%d.%0.2d"},
    TStep{0x6A, 0x11, 0, 0, "SN:%0.2X%0.2X"},
};

// Up to the serial number, which has its own forms; values P2, P1.
constexpr std::array PlanColonSteps{
    TStep{0x6A, 0xAA, 0, 0, "Software version:%d.%d", V::P2P1},
    TStep{0x6A, 0xBB, 0, 0, "Core version:%d.%d", V::P2P1},
    TStep{0x6A, 0xCC, 0, 0, "Firmware  version:%d.%d", V::P2P1},
    TStep{0x68, 0xE1, 0, 0, "FPGA version:%d.%d", V::P2P1, O::ExtraFpga},
    TStep{0x68, 0xE2, 0, 0, "BackFPGA version:%d.%d", V::P2P1, O::ExtraFpga},
    TStep{0x68, 0xD1, 0, 0, nullptr, V::P2P1, O::TopBoardQuery},
    TStep{0x6A, 0xA0, 0, 0, "TopSoftWare version:%d.%d", V::P2P1, O::TopFound},
    TStep{0x6A, 0xB0, 0, 0, "TopFPGA version:%d.%d", V::P2P1, O::TopFound},
    TStep{0x68, 0xEE, 0, 0, "100M  version:%d.%2d", V::P2P1},
};
constexpr std::uint8_t ColonSerialCommand = 0x6A;
constexpr std::uint8_t ColonSerialSubCommand = 0xDD;

constexpr std::uint8_t VersionCommand = 0x6A;
constexpr std::uint8_t BoardBufferCommand = 0xF1;
constexpr std::uint8_t InputBoardBuffer = 0x03;
constexpr std::uint8_t OutputBoardBuffer = 0x04;
constexpr std::uint8_t InputBoardSlot = 0x09;
constexpr std::uint8_t OutputBoardSlot = 0x0B;
constexpr int BoardSlotCount = 4;
constexpr int BoardCodeStride = 4;
constexpr const char* BoardIndent = "     ";

std::span<const TStep> AngleSteps(TVersionPlan Plan) {
    switch (Plan) {
    case TVersionPlan::PlanExV: return PlanExVSteps;
    case TVersionPlan::PlanMainCard: return PlanMainCardSteps;
    case TVersionPlan::PlanSnMB: return PlanSnMBSteps;
    case TVersionPlan::Plan100M: return Plan100MSteps;
    case TVersionPlan::PlanHexFpga: return PlanHexFpgaSteps;
    case TVersionPlan::PlanSnCM: return PlanSnCMSteps;
    case TVersionPlan::PlanBackPro: return PlanBackProSteps;
    case TVersionPlan::PlanMain: return PlanMainSteps;
    case TVersionPlan::PlanFpgaPair: return PlanFpgaPairSteps;
    default: return {};
    }
}

// The plans' formats hold at most two integer conversions and nothing else
// that takes an argument; unused arguments are ignored.
std::string FormatValues(const char* Format, int A, int B = 0) {
    char buffer[128];
    const int n = std::snprintf(buffer, sizeof buffer, Format, A, B);
    if (n < 0) return {};
    return std::string(buffer, static_cast<std::size_t>(n) < sizeof buffer ? static_cast<std::size_t>(n)
                                                                           : sizeof buffer - 1);
}

// The caption of a line, up to its first ':' (one is added when the caption
// has none), followed by the no-reply text.
std::string NoReplyLine(std::string_view Format) {
    const std::size_t percent = Format.find('%');
    std::string_view caption = Format.substr(0, percent);
    const std::size_t colon = caption.find(':');
    std::string line(colon == std::string_view::npos ? caption : caption.substr(0, colon));
    while (!line.empty() && line.back() == ' ') line.pop_back();
    return line + ": " + TDeviceVersion::NoReplyText;
}

// Four bytes as characters; a byte that is not printable ASCII shows as
// "\xHH", so a zero or control byte cannot cut or garble the line.
std::string PrintableBytes(std::initializer_list<std::uint8_t> Bytes) {
    std::string text;
    for (std::uint8_t b : Bytes) {
        if (b >= 0x20 && b < 0x7F) {
            text += static_cast<char>(b);
        } else {
            char escaped[5];
            std::snprintf(escaped, sizeof escaped, "\\x%02X", b);
            text += escaped;
        }
    }
    return text;
}

// The serial text of a colon device, chosen by the reply's S.
std::string ColonSerialText(std::uint8_t S, std::uint8_t P1, std::uint8_t P2, std::uint8_t P3) {
    switch (S) {
    case 6: return FormatValues("6%d", P1 * 256 + P2 * 16 + P3);
    case 0x11: return FormatValues("2BM%02x%02x", P1, P2);
    case 7: return FormatValues("7%d", P1 + P2 * 256);
    case 5: return FormatValues("5%d", P1 + P2 * 256);
    default: return PrintableBytes({S, P1, P2, P3});
    }
}

}  // namespace

TDeviceVersion::TDeviceVersion() {
    LoadModelTable();
    if (CommApplication != nullptr) {
        const std::string file = CommApplication->SettingsFile();
        OutputTypes.LoadFromIni(file, OutputTypeSection);
        InputTypes.LoadFromIni(file, InputTypeSection);
    }
}

TDeviceVersion::~TDeviceVersion() = default;

void TDeviceVersion::LoadModelTable() {
    ModelTable.Clear();
    for (const TDeviceModel& m : DeviceModels()) {
        ModelTable.AddPair("Item" + std::to_string(m.Code) + "=" + m.Name);
    }
}

std::string TDeviceVersion::LookupModel(std::int32_t Code) {
    if (ModelTable.IndexOfKey("Item" + std::to_string(Code)) < 0) return {};
    return ModelTable.GetValue();
}

std::int32_t TDeviceVersion::LinkTimeout() {
    const bool udpToPeer =
        CommApplication != nullptr && CommApplication->GetDevType() == static_cast<std::int32_t>(TDevType::UDP);
    return DefaultTimeout + (udpToPeer ? UdpExtraTimeout : 0);
}

std::string TDeviceVersion::LinesText() const {
    std::string text;
    for (std::size_t i = 0; i < Lines.size(); ++i) {
        if (i > 0) text += "\r\n";
        text += Lines[i];
    }
    return text;
}

TDeviceVersion::TReply TDeviceVersion::Exchange(TDeviceProtocol Protocol, std::uint8_t Command,
                                                std::uint8_t SubCommand, std::uint8_t Param1, std::uint8_t Param2,
                                                std::uint16_t Address) {
    TReply reply;
    const auto run = [&](auto& Cmd, auto&& Transact) {
        Cmd.Clear();
        Cmd.Address = Address;
        SetCommandFields(Cmd, Command, SubCommand, Param1, Param2);
        reply.Answered = Transact() == 0;
        reply.S = Cmd.SubCommand;
        reply.P1 = Cmd.Param1;
        reply.P2 = Cmd.Param2;
        reply.P3 = Cmd.Param3;
    };
    switch (Protocol) {
    case ProtocolColon: run(ColonCommand, [&] { return ColonCommand.Execute(Timeout); }); break;
    case ProtocolAngle: run(AngleCommand, [&] { return AngleCommand.Execute(Timeout); }); break;
    case ProtocolDKR: run(UsbCommand, [&] { return UsbCommand.Transaction(Timeout); }); break;
    }
    return reply;
}

TDeviceProtocol TDeviceVersion::CheckDevice() {
    TQuietScope quiet(*this);
    Timeout = LinkTimeout();
    if (UsbConnected) return ProtocolDKR;

    const TReply angle = Exchange(ProtocolAngle, IdentifyCommand, IdentifySubCommand);
    if (angle.Answered && !LookupModel(AngleModelCode(angle.P1, angle.P2, 0)).empty()) return ProtocolAngle;

    const TReply colon = Exchange(ProtocolColon, IdentifyCommand, IdentifySubCommand);
    if (colon.Answered && !LookupModel(colon.P1).empty()) return ProtocolColon;

    return ProtocolAngle;
}

std::int32_t TDeviceVersion::ReadModelCode(TDeviceProtocol Protocol) {
    Timeout = LinkTimeout();
    if (Protocol == ProtocolDKR) UsbCommand.Connect();
    const TReply reply = Exchange(Protocol, IdentifyCommand, IdentifySubCommand);
    if (!reply.Answered) return 0;
    return Protocol == ProtocolColon ? reply.P1 : AngleModelCode(reply.P1, reply.P2, 0);
}

void TDeviceVersion::ReadVersions(TDeviceProtocol Protocol) {
    TQuietScope quiet(*this);
    Timeout = LinkTimeout();
    Lines.clear();
    const std::int32_t code = ReadModelCode(Protocol);
    if (code == 0) return;
    Lines.push_back("Device: " + LookupModel(code));

    const TDeviceModel* model = FindDeviceModel(code);
    if (Protocol == ProtocolColon) {
        PlanColon(code);
    } else if (model == nullptr) {
        return;
    } else if (Protocol == ProtocolDKR) {
        if (model->Plan == TVersionPlan::PlanUsb) {
            UsbCommand.Connect();
            for (const TStep& step : PlanUsbSteps) RunStep(ProtocolDKR, step, *model, {});
        }
    } else if (model->Plan == TVersionPlan::PlanBoards) {
        PlanBoards();
    } else {
        TReply probe;
        for (const TStep& step : AngleSteps(model->Plan)) probe = RunStep(ProtocolAngle, step, *model, probe);
    }
}

TDeviceVersion::TReply TDeviceVersion::RunStep(TDeviceProtocol Protocol, const TVersionStep& Step,
                                               const TDeviceModel& Model, const TReply& Probe) {
    bool run = true;
    switch (Step.Only) {
    case O::Always: break;
    case O::TopBoard: run = Model.Has(TopBoard); break;
    case O::SnJ: run = Model.SnPrefix == TSnPrefix::J; break;
    case O::SnAC: run = Model.SnPrefix == TSnPrefix::AC; break;
    case O::SnAB: run = Model.SnPrefix == TSnPrefix::AB; break;
    case O::ExtraFpga: run = Model.Has(ExtraFpga); break;
    case O::TopBoardQuery: run = Model.Has(TopBoardQuery); break;
    case O::ExVFound: run = Probe.Answered && (Probe.P2 != 0 || Probe.P3 != 0); break;
    case O::TopFound: run = Probe.Answered && Probe.P1 == 1; break;
    }
    // A step that does not run leaves the probe of later steps as it was.
    if (!run) return Probe;

    const TReply reply =
        Step.Command == 0 ? Probe : Exchange(Protocol, Step.Command, Step.SubCommand, Step.Param1, 0, Step.Address);
    if (Step.Format == nullptr) return reply;

    if (!reply.Answered) {
        Lines.push_back(NoReplyLine(Step.Format));
    } else {
        switch (Step.Values) {
        case V::P1P2: Lines.push_back(FormatValues(Step.Format, reply.P1, reply.P2)); break;
        case V::P2P1: Lines.push_back(FormatValues(Step.Format, reply.P2, reply.P1)); break;
        case V::P2P3: Lines.push_back(FormatValues(Step.Format, reply.P2, reply.P3)); break;
        case V::Nibbles: Lines.push_back(FormatValues(Step.Format, reply.P1 >> 4, reply.P1 & 0x0F)); break;
        }
    }
    // Steps with a line keep the probe of the step without a line before them.
    return Probe;
}

void TDeviceVersion::PlanColon(std::int32_t Code) {
    // A colon code that the table does not hold still lists the plain steps.
    TDeviceModel fallback;
    const TDeviceModel* found = FindDeviceModel(Code);
    const TDeviceModel& model = found != nullptr ? *found : fallback;
    TReply probe;
    for (const TStep& step : PlanColonSteps) probe = RunStep(ProtocolColon, step, model, probe);

    const TReply serial = Exchange(ProtocolColon, ColonSerialCommand, ColonSerialSubCommand);
    if (!serial.Answered) {
        Lines.push_back(NoReplyLine("SN:"));
    } else {
        Lines.push_back("SN:" + ColonSerialText(serial.S, serial.P1, serial.P2, serial.P3));
    }
}

void TDeviceVersion::PlanBoards() {
    BoardSlots(InputBoardBuffer, InputBoardSlot, InputTypes, "Input Board");
    BoardSlots(OutputBoardBuffer, OutputBoardSlot, OutputTypes, "Output Board");
    const TDeviceModel none;
    for (const TStep& step : PlanBoardsSteps) RunStep(ProtocolAngle, step, none, {});
}

void TDeviceVersion::BoardSlots(std::uint8_t BufferSubCommand, std::uint8_t SlotSubCommand, TKeyValueList& Types,
                                const char* Heading) {
    std::array<std::uint8_t, BoardBufferSize> buffer{};
    AngleCommand.Clear();
    SetCommandFields(AngleCommand, BoardBufferCommand, BufferSubCommand);
    if (AngleCommand.ExecuteData(buffer, BoardBufferTimeout) < 0) {
        // Without the board codes every slot would read as code 0.
        Lines.push_back(std::string(Heading) + ": " + NoReplyText);
        return;
    }
    for (int slot = 0; slot < BoardSlotCount; ++slot) {
        const std::uint8_t code = buffer[static_cast<std::size_t>(slot * BoardCodeStride)];
        const TReply reply = Exchange(ProtocolAngle, VersionCommand, SlotSubCommand, static_cast<std::uint8_t>(slot));
        // The first entry of a section stands for "no board".
        const std::int32_t index = Types.IndexOfValue(std::to_string(code));
        if (index <= 0) continue;
        Lines.push_back(std::string(Heading) + " " + std::to_string(slot + 1) + ":");
        // The board name comes from the settings file: it is put beside the
        // formatted values, never into a format.
        const std::string name = std::string(BoardIndent) + Types.Keys()[static_cast<std::size_t>(index)];
        Lines.push_back(reply.Answered ? name + FormatValues(" version:%d.%d", reply.P2, reply.P3)
                                       : name + " version: " + NoReplyText);
    }
}

std::int32_t TDeviceVersion::WriteSN(const std::string& SN, TDeviceProtocol Protocol) {
    TQuietScope quiet(*this);
    Timeout = LinkTimeout();
    std::string text = SN.size() > 4 ? SN.substr(0, 4) : std::string(4 - SN.size(), '0') + SN;
    for (char c : text) {
        if (HexDigitValue(c) < 0) return -1;
    }
    const auto high = static_cast<std::uint8_t>(HexStrToInt("0x" + text.substr(0, 2), 0));
    const auto low = static_cast<std::uint8_t>(HexStrToInt("0x" + text.substr(2, 2), 0));
    if (Protocol == ProtocolDKR && UsbCommand.Connect() != 0) return -1;
    const TReply reply = Exchange(Protocol, SerialCommand, SerialSubCommand, high, low);
    // FF FF FF is how a device says "not accepted", over angle frames too,
    // whose plain transaction takes every reply as an answer.
    const bool refused = reply.P1 == 0xFF && reply.P2 == 0xFF && reply.P3 == 0xFF;
    if (reply.Answered && refused) NoteExchangeEnd(TExchangeEnd::Refused);
    return reply.Answered && !refused ? 0 : -1;
}
