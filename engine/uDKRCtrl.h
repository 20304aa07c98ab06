#pragma once
// The USB-HID controller of the owner-information and logo writes. It talks
// to one entry of HidDeviceAssist directly, chosen with SelectDevice, and
// carries a 4096-byte data area for data blocks and data packets. An entry
// stops working when the list is rebuilt after any device change; the
// controller then fails cleanly until a device is selected again.

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "engine/uDKRCtrlEx.h"
#include "link/uHidAssist.h"

namespace uDKRCtrl {

class TDKR : public TDKRBase {
public:
    static constexpr std::size_t DataSize = 4096;
    // Between the frame of a block and its data.
    static constexpr std::uint32_t BlockPauseMs = 300;

    // The entry SelectDevice took (shared with the list), and whether it
    // found one.
    std::shared_ptr<uHidAssist::THidDevice> Device;
    bool Selected = false;
    // The bytes of a data block or data packet, filled by the caller.
    std::array<std::uint8_t, DataSize> Data{};

    // Unless Busy: the command fields and the data area to 0.
    void Clear() override;
    // Takes entry Index of HidDeviceAssist; false when there is none.
    bool SelectDevice(std::int32_t Index);
    // The plain transaction: 0 on any complete reply; -1 when busy (nothing
    // logged or sent), no device is selected or it has left, the wait is
    // stopped, or no reply comes within Timeout.
    std::int32_t Transaction(std::int32_t Timeout) override;
    // The frame, a pause of 300 ms, then Data[0 .. Count - 1] and their sum
    // (stored in Data[Count]) in a second write. Results as Transaction;
    // also -1 when the reply carries FF FF FF (not accepted) or Count is
    // outside 0..4095.
    std::int32_t ExecuteBlock(std::int32_t Count, std::int32_t Timeout);
    // The data packet: Data[0 .. Count - 1] and their sum in one write, with
    // no start line and no busy guard. 0 on a reply; -1 without a device,
    // for a Count outside 0..4096 (nothing sent then), on FF FF FF, stop,
    // departure of the device or time-out.
    std::int32_t SendData(std::int32_t Count, std::int32_t Timeout);
    // SendData; raises "Comm Error" when it fails.
    void SendDataChecked(std::int32_t Count, std::int32_t Timeout);

protected:
    bool LinkUp() override;
    // A list entry keeps no reason of its own.
    std::string LinkReason() const override { return {}; }
    std::int32_t ReadLink(void* Buffer, std::int32_t Count) override;
};

class TDKRQ60 : public TDKR {
public:
    static constexpr std::int32_t OperationTimeout = 2000;

    std::int32_t Timeout() override;
    // The first non-empty name from NameSources, in order (the
    // owner-information object's, then the logo writer's); empty when none
    // gives one, "undefined" when there are no sources.
    void CmdName(std::string& Name) override;

    std::vector<std::function<void(std::string& Name)>> NameSources;
};

}  // namespace uDKRCtrl
