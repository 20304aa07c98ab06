#pragma once
// The models of the product line that `upgrade` knows: each model's code, its
// name, and which version plan (with which options) lists its version lines.
// Two-digit codes identify over colon lines, four-digit codes over angle
// frames or the USB-HID link. This table is the one place for that data; the
// identification object and the simulated device both read it.

#include <cstdint>
#include <span>

// The sequences of version reads that list a device's lines.
enum class TVersionPlan : std::uint8_t {
    PlanNone,  // the "Device: " line alone
    PlanColon,
    PlanExV,
    PlanMainCard,
    PlanSnMB,
    Plan100M,
    PlanHexFpga,
    PlanSnCM,
    PlanBackPro,
    PlanMain,
    PlanFpgaPair,
    PlanBoards,
    PlanUsb,
};

// Options of the plans, as bits.
enum TPlanOption : std::uint8_t {
    NoOption = 0,
    ExtraFpga = 1,      // PlanColon: front and back FPGA versions
    TopBoardQuery = 2,  // PlanColon: asks whether a top board is fitted
    TopBoard = 4,       // PlanMainCard: top board software and FPGA versions
};

// The letters before the serial number of PlanMainCard.
enum class TSnPrefix : std::uint8_t { J, AC, AB };

struct TDeviceModel {
    std::int32_t Code = 0;
    const char* Name = "";
    TVersionPlan Plan = TVersionPlan::PlanNone;
    std::uint8_t Options = NoOption;
    TSnPrefix SnPrefix = TSnPrefix::J;

    bool Has(TPlanOption Option) const { return (Options & Option) != 0; }
};

// Every model, in the order the model table lists them.
std::span<const TDeviceModel> DeviceModels();
// The model of Code, nullptr for a code the table does not hold.
const TDeviceModel* FindDeviceModel(std::int32_t Code);

// The one model whose logo is a text of byte values written over colon
// frames.
inline constexpr std::int32_t TextLogoModelCode = 41;
// The model code the device-information reader takes when an angle reply
// does not read as a decimal code.
inline constexpr std::int32_t DefaultAngleModelCode = 1101;

// The model code of an angle reply: P1 and P2 as two-digit hexadecimal
// numbers, read together as one decimal number (0x11, 0x02 give 1102).
// Fallback when one of the four digits is not decimal.
std::int32_t AngleModelCode(std::uint8_t P1, std::uint8_t P2, std::int32_t Fallback);
