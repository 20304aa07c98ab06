/*
 * Holds the product line's model table as a fixed array and answers three kinds of question from
 * it: the whole table as a span, a model looked up by its code, and the four-digit code spelled by
 * the two bytes of an angle reply. Each entry gives a code, a name and a plan, and sometimes
 * options and a serial prefix. Where an entry leaves those out they take TDeviceModel's defaults,
 * NoOption and TSnPrefix::J. Only PlanColon and PlanMainCard entries set options, and only
 * PlanMainCard entries name a prefix other than the default. The lookups never change the table,
 * so any number of readers can share it.
 */
#include "engine/DeviceModels.h"

#include <array>

namespace {

using P = TVersionPlan;

// The size 60 matches the entries listed (14 colon, 45 angle, 1 USB-HID). With a larger size, the
// extra elements would be value-initialised with Code 0 and PlanNone, and FindDeviceModel(0) would
// then find one of them.
constexpr std::array<TDeviceModel, 60> Models{{
    // Colon models (two-digit codes); all list their lines with PlanColon.
    {11, "Quentar QS-11 Scaler", P::PlanColon},
    {12, "Quentar QS-12 Scaler", P::PlanColon},
    {13, "Quentar QS-13 Dual Scaler", P::PlanColon},
    {15, "Quentar QS-15 Presentation Switcher", P::PlanColon},
    {16, "Quentar QS-16 Presentation Switcher", P::PlanColon},
    {18, "Quentar QS-18 Seamless Switcher", P::PlanColon},
    {21, "Quentar QS-21 Twin Engine", P::PlanColon, ExtraFpga},
    {22, "Quentar QS-22 Stack Processor", P::PlanColon, TopBoardQuery},
    {25, "Quentar QS-25 Format Converter", P::PlanColon},
    {26, "Quentar QS-26 Format Converter", P::PlanColon},
    {31, "Quentar QS-31 Edge Blender", P::PlanColon},
    {32, "Quentar QS-32 Edge Blender", P::PlanColon},
    {35, "Quentar QS-35 Stage Mixer", P::PlanColon},
    {41, "Quentar QS-41 Field Monitor Scaler", P::PlanColon},

    // Angle models (four-digit codes).
    {1101, "Quentar QA-1101 Wall Controller", P::PlanExV},
    {1102, "Quentar QA-1102 Wall Controller", P::PlanExV},
    {1103, "Quentar QA-1103 Wall Controller", P::PlanExV},
    {1105, "Quentar QA-1105 Wall Controller", P::PlanExV},
    {1201, "Quentar QA-1201 Main Card", P::PlanMainCard, TopBoard, TSnPrefix::J},
    {1202, "Quentar QA-1202 Main Card", P::PlanMainCard, NoOption, TSnPrefix::J},
    {1203, "Quentar QA-1203 Main Card", P::PlanMainCard, TopBoard, TSnPrefix::AC},
    {1204, "Quentar QA-1204 Main Card", P::PlanMainCard, NoOption, TSnPrefix::AC},
    {1205, "Quentar QA-1205 Main Card", P::PlanMainCard, NoOption, TSnPrefix::AB},
    {1206, "Quentar QA-1206 Main Card", P::PlanMainCard, TopBoard, TSnPrefix::AB},
    {1301, "Quentar QA-1301 Media Box", P::PlanSnMB},
    {1302, "Quentar QA-1302 Media Box", P::PlanSnMB},
    {1303, "Quentar QA-1303 Media Box", P::PlanSnMB},
    {1401, "Quentar QA-1401 Network Scaler", P::Plan100M},
    {1402, "Quentar QA-1402 Network Scaler", P::Plan100M},
    {1403, "Quentar QA-1403 Network Scaler", P::Plan100M},
    {1404, "Quentar QA-1404 Network Scaler", P::Plan100M},
    {1501, "Quentar QA-1501 Signal Processor", P::PlanHexFpga},
    {1502, "Quentar QA-1502 Signal Processor", P::PlanHexFpga},
    {1503, "Quentar QA-1503 Signal Processor", P::PlanHexFpga},
    {1601, "Quentar QA-1601 Control Module", P::PlanSnCM},
    {1602, "Quentar QA-1602 Control Module", P::PlanSnCM},
    {1603, "Quentar QA-1603 Control Module", P::PlanSnCM},
    {1701, "Quentar QA-1701 Back Processor", P::PlanBackPro},
    {1702, "Quentar QA-1702 Back Processor", P::PlanBackPro},
    {1703, "Quentar QA-1703 Back Processor", P::PlanBackPro},
    {1801, "Quentar QA-1801 Main Processor", P::PlanMain},
    {1802, "Quentar QA-1802 Main Processor", P::PlanMain},
    {1803, "Quentar QA-1803 Main Processor", P::PlanMain},
    {1901, "Quentar QA-1901 Dual FPGA Scaler", P::PlanFpgaPair},
    {1902, "Quentar QA-1902 Dual FPGA Scaler", P::PlanFpgaPair},
    {1903, "Quentar QA-1903 Dual FPGA Scaler", P::PlanFpgaPair},
    {1904, "Quentar QA-1904 Dual FPGA Scaler", P::PlanFpgaPair},
    {2001, "Quentar QA-2001 Modular Matrix 8", P::PlanBoards},
    {2002, "Quentar QA-2002 Modular Matrix 16", P::PlanBoards},
    {2003, "Quentar QA-2003 Modular Matrix 24", P::PlanBoards},
    {2004, "Quentar QA-2004 Modular Processor 4", P::PlanBoards},
    {2005, "Quentar QA-2005 Modular Processor 8", P::PlanBoards},
    {2006, "Quentar QA-2006 Modular Processor 16", P::PlanBoards},
    {2101, "Quentar QA-2101 Converter Box", P::PlanNone},
    {2102, "Quentar QA-2102 Converter Box", P::PlanNone},
    {2201, "Quentar QA-2201 Splitter", P::PlanNone},
    {2202, "Quentar QA-2202 Splitter", P::PlanNone},
    {2301, "Quentar QA-2301 Preview Monitor", P::PlanNone},
    {2302, "Quentar QA-2302 Preview Monitor", P::PlanNone},

    // The USB-HID model.
    {3101, "Quentar QU-3101 Desktop Processor", P::PlanUsb},
}};

}  // namespace

// The span views the static array itself, so it stays valid for the whole run and follows the
// table's order.
std::span<const TDeviceModel> DeviceModels() { return Models; }

const TDeviceModel* FindDeviceModel(std::int32_t Code) {
    // This is a linear search in table order that returns the first entry with a matching code;
    // every code in the table appears only once. A code of 0, a negative code or any code not
    // listed falls through to nullptr.
    for (const TDeviceModel& m : Models) {
        if (m.Code == Code) return &m;
    }
    return nullptr;
}

std::int32_t AngleModelCode(std::uint8_t P1, std::uint8_t P2, std::int32_t Fallback) {
    // The two bytes are split into four nibbles, high nibble first: P1 0x11 and P2 0x02 give the
    // digits 1, 1, 0, 2.
    const int digits[] = {P1 >> 4, P1 & 0x0F, P2 >> 4, P2 & 0x0F};
    std::int32_t code = 0;
    for (int d : digits) {
        // A nibble from A to F makes the whole result Fallback, never a partial code. For example
        // P2 0x0A gives the digit 10 and returns Fallback.
        if (d > 9) return Fallback;
        // Each digit is added in decimal: ((1*10+1)*10+0)*10+2 = 1102. The largest possible code
        // is 9999, so the sum cannot overflow.
        code = code * 10 + d;
    }
    return code;
}
