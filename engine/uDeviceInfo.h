#pragma once
// Owner information: the record that the Device Info tab fills (company or
// customised style, text lines, phone numbers, e-mail, fax, web site, the
// logo file and whether the logo is shown) and the object that writes it
// into a device over colon frames, angle frames or the USB-HID device.
//
// Every operation that talks to the device raises when an exchange fails:
// uComm::ECommand ("Comm Error") over colon and angle frames, the USB-HID
// controller's plain std::runtime_error ("Comm Error") over USB-HID. A text
// that cannot be put into the device's code page raises std::runtime_error
// before anything is sent.

#include <array>
#include <cstdint>
#include <string>

#include "engine/DeviceModels.h"
#include "engine/uComm.h"
#include "engine/uDKRCtrl.h"
#include "engine/uDeviceVersion.h"
#include "platform/text/TextCodec.h"

// The owner-information record. Texts are UTF-8; they go to the device in its
// code page, each cut to its slot at a whole character.
struct DDeviceInfo {
    std::int32_t ModelCode = 0;     // filled by DoReadVCPart
    std::uint8_t Line1 = 0;         // 0..9
    std::uint8_t Line2 = 0;         // 0..9
    std::uint8_t CompanyStyle = 0;  // 1 "Company", 0 "Customize"
    std::string DevCPLogo;
    std::string DevStyle;
    std::string DevLogo;
    std::string SecDevStyle;
    std::string MarketPhone;
    std::string SalePhone;
    std::string EMail;
    std::string Phone;
    std::string WebSite;
    std::string Fax;
    std::string LogoPath;
    std::int32_t LogoReady = 0;  // filled by DoCheckLogo: 1 when the device takes a logo
    std::int32_t ShowLogo = 0;   // sent with the show-logo command (0: shown)
};

class TDeviceInfo : public TCustromCard {
public:
    // Operation ids (OpId) and their names.
    static constexpr std::int32_t OpReadVCPart = 10001;        // "DoReadVCPart"
    static constexpr std::int32_t OpWriteCompanyInfo = 10002;  // "DoWriteCompanyInfo"
    static constexpr std::int32_t OpWriteCompanyLogo = 10003;  // "DoWriteCompanyLogo"
    static constexpr std::int32_t OpWriteUserInfo = 10004;     // "DoWriteUserInfo"
    static constexpr std::int32_t OpWriteUserInfoP = 10005;    // "DoWriteUserInfoP"
    static constexpr std::int32_t OpCheckLogo = 10006;         // "DoCheckLogo"
    static constexpr std::int32_t OpWriteShowLogo = 10007;     // "DoWriteShowLogo"

    // The frames: Command 0x68 with these sub-commands.
    static constexpr std::uint8_t InfoCommand = 0x68;
    static constexpr std::uint8_t SubReadVCPart = 0x01;
    static constexpr std::uint8_t SubWriteUserInfoP = 0xF0;
    static constexpr std::uint8_t SubWriteUserInfo = 0xF2;
    static constexpr std::uint8_t SubWriteCompanyInfo = 0xF3;
    static constexpr std::uint8_t SubWriteTextLogo = 0xF4;
    static constexpr std::uint8_t SubCheckLogo = 0xF5;
    static constexpr std::uint8_t SubWriteShowLogo = 0xF6;

    // The data packets after the info commands and the text-logo blocks.
    static constexpr std::size_t InfoDataSize = 128;
    static constexpr std::int32_t DataTimeout = 10000;
    static constexpr std::int32_t TextLogoBlocks = 5;
    static constexpr std::int32_t TextLogoValues = TextLogoBlocks * static_cast<std::int32_t>(InfoDataSize);

    // The text-logo model and the fallback of an angle model code, as the
    // model table's data gives them.
    static constexpr std::int32_t TextLogoModel = TextLogoModelCode;
    static constexpr std::int32_t DefaultModelCode = DefaultAngleModelCode;

    using TInfoData = std::array<std::uint8_t, InfoDataSize>;

    // Where each text goes in its info data, and how many bytes of the
    // device code page its slot holds.
    struct TSlot {
        std::size_t Offset;
        std::size_t Length;
    };
    // The company-info data.
    static constexpr TSlot EMailSlot{0, 32}, PhoneSlot{32, 32}, FaxSlot{64, 32}, WebSiteSlot{96, 32};
    // The user-info data; bytes 72-79 and 120-127 stay zero.
    static constexpr TSlot DevCPLogoSlot{0, 20}, DevStyleSlot{20, 20}, DevLogoSlot{40, 20}, SecDevStyleSlot{60, 12},
        MarketPhoneSlot{80, 20}, SalePhoneSlot{100, 20};

    TDeviceInfo();
    ~TDeviceInfo() override;

    // The name of the current OpId; empty for an id that is none of the above.
    void CmdName(std::string& Name) override;

    // Each operation sets OpId and works by Protocol: colon frames, angle
    // frames or the USB-HID controller; any other Protocol sends nothing.
    // Address goes into every frame (the tab passes 0).

    // 0x68/0x01: Info.ModelCode from the reply.
    void DoReadVCPart(std::uint16_t Address);
    // 0x68/0xF3, then the company-info data (CompanyInfoData).
    void DoWriteCompanyInfo(std::uint16_t Address);
    // The logo file Info.LogoPath: the text logo over colon frames for the
    // model that takes one, otherwise the logo writer of DeviceUpdateLogo
    // for the protocol. Raises uComm::ECommand when the write fails, also
    // when the file is missing, broken or the write was stopped.
    void DoWriteCompanyLogo(std::uint16_t Address);
    // 0x68/0xF2, then the user-info data (UserInfoData).
    void DoWriteUserInfo(std::uint16_t Address);
    // 0x68/0xF0 with Line1, Line2 and CompanyStyle.
    void DoWriteUserInfoP(std::uint16_t Address);
    // 0x68/0xF5: Info.LogoReady := 1 when the reply's Param2 is 1 to 4, else
    // 0 (also when the exchange fails; nothing is raised). Returns it.
    std::int32_t DoCheckLogo(std::uint16_t Address);
    // 0x68/0xF6 with the low byte of Info.ShowLogo.
    void DoWriteShowLogo(std::uint16_t Address);
    // Stops the exchange under way (and a text logo before its next block)
    // and cancels DeviceUpdateLogo.
    void Cancel();

    // The 128 bytes sent after 0x68/0xF3 and 0x68/0xF2: each text in the
    // device code page, cut to its slot at a whole character, the rest of
    // the slot zero. Raise std::runtime_error when a text cannot be put into
    // the code page.
    TInfoData CompanyInfoData() const;
    TInfoData UserInfoData() const;

    // Set by Cancel; the text-logo write stops before its next block.
    bool Stopped = false;
    uComm::TCommandQ40 ColonCommand{this};
    uComm::TAnglePacketCommand AngleCommand{this};
    // Set by the caller before the operations.
    TDeviceProtocol Protocol = ProtocolColon;
    DDeviceInfo Info;
    // The USB-HID controller; the Device Info tab selects its device. Its
    // log lines take this object's operation names, or else the logo
    // writer's.
    uDKRCtrl::TDKRQ60 UsbCommand;
    // Code page of the texts sent to the device ("DeviceCodePage" in the
    // settings); the tab sets it before writing.
    std::string DeviceCodePage{platform::text::kDefaultDeviceCodePage};

private:
    // Plain send: clear, set the frame, run the protocol's checked
    // transaction. False when Protocol sends nothing.
    bool Send(std::uint16_t Address, std::uint8_t SubCommand, std::uint8_t P1 = 0, std::uint8_t P2 = 0,
              std::uint8_t P3 = 0);
    // Block send: clear, the data, then the data packet's checked
    // transaction.
    void SendBlock(const TInfoData& Data);
    // The reply's Param1 and Param2 after a plain send.
    std::uint8_t ReplyParam1() const;
    std::uint8_t ReplyParam2() const;
    // The text logo over colon frames: 0, or -1 for a missing file or a stop.
    std::int32_t WriteTextLogo(std::uint16_t Address);
    void PutText(TInfoData& Data, std::size_t Offset, std::size_t Slot, const std::string& Text,
                 const char* Field) const;
};

// The process-wide owner-information object; nullptr until CreateDeviceInfo.
extern TDeviceInfo* DeviceInfo;
// Creates DeviceInfo (once; later calls return the same object).
TDeviceInfo* CreateDeviceInfo();
void FreeDeviceInfo();
