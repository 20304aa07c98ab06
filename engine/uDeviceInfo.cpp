/*
 * Reads and writes a device's owner information through one of three controllers chosen by
 * Protocol: colon frames, angle frames or the USB-HID controller. Each Do* operation sets OpId and
 * sends one info command through Send with a sub-command and parameters. The text writes follow
 * that command with a fixed-size data block from SendBlock. Reply parameters are read back from
 * whichever controller the protocol selects. Logos go either as text values over colon frames or
 * through the logo writer uComm::DeviceUpdateLogo, and Cancel raises the stop flags of all of
 * them.
 */
#include "engine/uDeviceInfo.h"

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <fstream>
#include <stdexcept>
#include <string_view>

#include "link/uCommApplication.h"

TDeviceInfo* DeviceInfo = nullptr;

TDeviceInfo* CreateDeviceInfo() {
    // Created once; later calls return the same instance until FreeDeviceInfo.
    if (DeviceInfo == nullptr) DeviceInfo = new TDeviceInfo();
    return DeviceInfo;
}

void FreeDeviceInfo() {
    // The pointer is reset, so the next CreateDeviceInfo builds a fresh instance.
    delete DeviceInfo;
    DeviceInfo = nullptr;
}

namespace {

bool IsTextLogoSeparator(char c) { return c == ',' || c == ' ' || c == '\t' || c == '\r' || c == '\n'; }

}  // namespace

TDeviceInfo::TDeviceInfo() {
    // UsbCommand names its log lines from this object's OpId first, then from the logo writer's.
    // Because CmdName gives "" for an unknown OpId, the chain falls through to the logo writer.
    UsbCommand.NameSources = {[this](std::string& Name) { CmdName(Name); },
                              [](std::string& Name) {
                                  if (uComm::DeviceUpdateLogo != nullptr) uComm::DeviceUpdateLogo->CmdName(Name);
                              }};
}

TDeviceInfo::~TDeviceInfo() = default;

void TDeviceInfo::CmdName(std::string& Name) {
    switch (OpId) {
    case OpReadVCPart: Name = "DoReadVCPart"; break;
    case OpWriteCompanyInfo: Name = "DoWriteCompanyInfo"; break;
    case OpWriteCompanyLogo: Name = "DoWriteCompanyLogo"; break;
    case OpWriteUserInfo: Name = "DoWriteUserInfo"; break;
    case OpWriteUserInfoP: Name = "DoWriteUserInfoP"; break;
    case OpCheckLogo: Name = "DoCheckLogo"; break;
    case OpWriteShowLogo: Name = "DoWriteShowLogo"; break;
    // An empty name, rather than a placeholder, lets UsbCommand's name chain move on to the next
    // source.
    default: Name.clear(); break;
    }
}

bool TDeviceInfo::Send(std::uint16_t Address, std::uint8_t SubCommand, std::uint8_t P1, std::uint8_t P2,
                       std::uint8_t P3) {
    // Clear runs first so that fields left from an earlier operation do not leak into this
    // command.
    const auto fill = [&](auto& cmd) {
        cmd.Clear();
        cmd.Address = Address;
        SetCommandFields(cmd, InfoCommand, SubCommand, P1, P2, P3);
    };
    switch (Protocol) {
    case ProtocolColon:
        fill(ColonCommand);
        ColonCommand.ExecuteChecked();
        return true;
    case ProtocolAngle:
        fill(AngleCommand);
        AngleCommand.ExecuteChecked();
        return true;
    case ProtocolDKR:
        fill(UsbCommand);
        // Execute raises on failure, so reaching the return means the device answered. False is
        // returned only for an unknown Protocol.
        UsbCommand.Execute();
        return true;
    default:
        return false;
    }
}

void TDeviceInfo::SendBlock(const TInfoData& Data) {
    const auto send = [&](auto& cmd) {
        cmd.Clear();
        // The block fills the start of the controller's data area, which Clear has just zeroed.
        // InfoDataSize bytes are then sent.
        std::copy(Data.begin(), Data.end(), cmd.Data.begin());
        cmd.SendDataChecked(static_cast<std::int32_t>(InfoDataSize), DataTimeout);
    };
    switch (Protocol) {
    case ProtocolColon: send(ColonCommand); break;
    case ProtocolAngle: send(AngleCommand); break;
    case ProtocolDKR: send(UsbCommand); break;
    default: break;
    }
}

std::uint8_t TDeviceInfo::ReplyParam1() const {
    switch (Protocol) {
    case ProtocolColon: return ColonCommand.Param1;
    case ProtocolAngle: return AngleCommand.Param1;
    case ProtocolDKR: return UsbCommand.Param1;
    default: return 0;
    }
}

std::uint8_t TDeviceInfo::ReplyParam2() const {
    switch (Protocol) {
    case ProtocolColon: return ColonCommand.Param2;
    case ProtocolAngle: return AngleCommand.Param2;
    case ProtocolDKR: return UsbCommand.Param2;
    default: return 0;
    }
}

void TDeviceInfo::DoReadVCPart(std::uint16_t Address) {
    OpId = OpReadVCPart;
    if (!Send(Address, SubReadVCPart)) return;
    // Under the angle protocol the model code is derived from both reply parameters, with a
    // default. The others take Param1 as it is.
    Info.ModelCode = Protocol == ProtocolAngle ? AngleModelCode(ReplyParam1(), ReplyParam2(), DefaultModelCode) : ReplyParam1();
}

void TDeviceInfo::PutText(TInfoData& Data, std::size_t Offset, std::size_t Slot, const std::string& Text,
                          const char* Field) const {
    // A character the code page lacks becomes '?'; the device could not show
    // it anyway.
    const std::optional<std::string> bytes = platform::text::FromUtf8(Text, DeviceCodePage, Slot, '?');
    if (!bytes) {
        // The error names the field and the code page, so the operator can see which text to
        // change.
        throw std::runtime_error(std::string(Field) + ": the text cannot be converted to the device code page \"" +
                                 DeviceCodePage + "\"");
    }
    // Only the converted bytes are copied; the rest of the slot keeps the zeros of the fresh
    // block.
    std::copy(bytes->begin(), bytes->end(), Data.begin() + static_cast<std::ptrdiff_t>(Offset));
}

TDeviceInfo::TInfoData TDeviceInfo::CompanyInfoData() const {
    TInfoData data{};
    PutText(data, EMailSlot.Offset, EMailSlot.Length, Info.EMail, "EMail");
    PutText(data, PhoneSlot.Offset, PhoneSlot.Length, Info.Phone, "Phone");
    PutText(data, FaxSlot.Offset, FaxSlot.Length, Info.Fax, "Fax");
    PutText(data, WebSiteSlot.Offset, WebSiteSlot.Length, Info.WebSite, "WebSite");
    return data;
}

TDeviceInfo::TInfoData TDeviceInfo::UserInfoData() const {
    TInfoData data{};
    PutText(data, DevCPLogoSlot.Offset, DevCPLogoSlot.Length, Info.DevCPLogo, "DevCPLogo");
    PutText(data, DevStyleSlot.Offset, DevStyleSlot.Length, Info.DevStyle, "DevStyle");
    PutText(data, DevLogoSlot.Offset, DevLogoSlot.Length, Info.DevLogo, "DevLogo");
    PutText(data, SecDevStyleSlot.Offset, SecDevStyleSlot.Length, Info.SecDevStyle, "SecDevStyle");
    PutText(data, MarketPhoneSlot.Offset, MarketPhoneSlot.Length, Info.MarketPhone, "MarketPhone");
    PutText(data, SalePhoneSlot.Offset, SalePhoneSlot.Length, Info.SalePhone, "SalePhone");
    return data;
}

void TDeviceInfo::DoWriteCompanyInfo(std::uint16_t Address) {
    OpId = OpWriteCompanyInfo;
    // Converted before anything is sent, so that a text that cannot go to
    // the device leaves it untouched.
    const TInfoData data = CompanyInfoData();
    if (Send(Address, SubWriteCompanyInfo)) SendBlock(data);
}

void TDeviceInfo::DoWriteUserInfo(std::uint16_t Address) {
    OpId = OpWriteUserInfo;
    const TInfoData data = UserInfoData();
    if (Send(Address, SubWriteUserInfo)) SendBlock(data);
}

void TDeviceInfo::DoWriteUserInfoP(std::uint16_t Address) {
    OpId = OpWriteUserInfoP;
    // This write needs no data block; the two lines and the style travel in the three parameters.
    Send(Address, SubWriteUserInfoP, Info.Line1, Info.Line2, Info.CompanyStyle);
}

std::int32_t TDeviceInfo::DoCheckLogo(std::uint16_t Address) {
    OpId = OpCheckLogo;
    std::int32_t ready = 0;
    try {
        if (Send(Address, SubCheckLogo)) {
            const std::uint8_t code = ReplyParam2();
            // Only reply codes 1 to 4 mean the device takes a logo. Code 0 or 5, for example,
            // gives 0.
            ready = code >= 1 && code <= 4 ? 1 : 0;
        }
    } catch (const std::exception&) {
        // A device that does not answer the check takes no logo.
        ready = 0;
    }
    // The result is stored on every path, so a failed check also clears LogoReady.
    Info.LogoReady = ready;
    return ready;
}

void TDeviceInfo::DoWriteShowLogo(std::uint16_t Address) {
    OpId = OpWriteShowLogo;
    // Only the low byte of ShowLogo fits the parameter.
    Send(Address, SubWriteShowLogo, static_cast<std::uint8_t>(Info.ShowLogo & 0xFF));
}

void TDeviceInfo::DoWriteCompanyLogo(std::uint16_t Address) {
    OpId = OpWriteCompanyLogo;
    // For an unknown protocol the operation returns without sending or raising.
    if (Protocol != ProtocolColon && Protocol != ProtocolAngle && Protocol != ProtocolDKR) return;
    std::int32_t result = -1;
    // The text-logo model always takes the text path. Any other model without a logo writer keeps
    // result -1 and raises.
    if (Info.ModelCode == TextLogoModel) {
        result = WriteTextLogo(Address);
    } else if (uComm::DeviceUpdateLogo != nullptr) {
        switch (Protocol) {
        case ProtocolColon: result = uComm::DeviceUpdateLogo->WriteLogoColon(Info.LogoPath); break;
        case ProtocolAngle: result = uComm::DeviceUpdateLogo->WriteLogoAngle(Info.LogoPath); break;
        default:
            // The logo writer's operations are the ones under way now: both
            // USB-HID controllers name their log lines after them.
            OpId = 0;
            result = uComm::DeviceUpdateLogo->WriteLogoDKR(Info.LogoPath);
            break;
        }
    }
    if (result < 0) throw uComm::ECommand();
}

std::int32_t TDeviceInfo::WriteTextLogo(std::uint16_t Address) {
    std::error_code error;
    // A missing or unreadable file gives -1, which DoWriteCompanyLogo turns into ECommand.
    if (!std::filesystem::exists(Info.LogoPath, error)) return -1;
    std::ifstream file(Info.LogoPath, std::ios::binary);
    if (!file) return -1;

    // Values separated by commas, blanks and line breaks; the first 640
    // count, missing ones are 0. The file is read only as far as needed.
    std::array<std::uint8_t, TextLogoValues> values{};
    std::size_t count = 0;
    std::string value;
    const auto take = [&] {
        if (value.empty()) return;
        std::transform(value.begin(), value.end(), value.begin(),
                       [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
        // A value is lowercased before HexStrToByte. Empty runs between adjacent separators add
        // nothing, so "0A,, ff" yields two values.
        values[count++] = HexStrToByte(value, 0);
        value.clear();
    };
    // A byte-order mark is not part of the first value.
    char bom[3] = {};
    // A short read sets the fail bit, so the stream must be cleared before it can seek back to the
    // start.
    if (!file.read(bom, 3) || std::string_view(bom, 3) != "\xEF\xBB\xBF") {
        file.clear();
        file.seekg(0);
    }
    for (char c; count < values.size() && file.get(c);) {
        if (IsTextLogoSeparator(c)) {
            take();
        } else {
            value += c;
        }
    }
    // Catches a last value that ends the file with no separator after it; skipped once the array
    // is full.
    if (count < values.size()) take();

    // Stopped is reset here. A Cancel pumped during a block's wait then ends the loop before the
    // next block.
    Stopped = false;
    // Block k sends a command with Param1 = k, then the values from (k - 1) * InfoDataSize. Block
    // 1 starts at value 0, block 2 at InfoDataSize.
    for (std::int32_t k = 1; k <= TextLogoBlocks; ++k) {
        if (Stopped) return -1;
        // Whatever the protocol, the text logo goes over colon frames.
        ColonCommand.Clear();
        ColonCommand.Address = Address;
        SetCommandFields(ColonCommand, InfoCommand, SubWriteTextLogo, static_cast<std::uint8_t>(k));
        ColonCommand.ExecuteChecked();
        ColonCommand.Clear();
        const auto first = values.begin() + static_cast<std::ptrdiff_t>((k - 1) * InfoDataSize);
        std::copy(first, first + static_cast<std::ptrdiff_t>(InfoDataSize), ColonCommand.Data.begin());
        ColonCommand.SendDataChecked(static_cast<std::int32_t>(InfoDataSize), DataTimeout);
    }
    // A Cancel during the last block's exchange still makes the write count as failed.
    return Stopped ? -1 : 0;
}

void TDeviceInfo::Cancel() {
    // Every path a write may be on is told to stop: the text-logo loop, each controller and the
    // logo writer.
    Stopped = true;
    ColonCommand.SetAbort(true);
    AngleCommand.SetAbort(true);
    UsbCommand.Stop = true;
    if (uComm::DeviceUpdateLogo != nullptr) uComm::DeviceUpdateLogo->Cancel();
}
