/*
 * Drives a USB-HID device taken from HidDeviceAssist's list. SelectDevice stores the entry, and
 * LinkUp and ReadLink plug it into TDKRBase's shared wait loop. Transaction and ExecuteBlock go
 * through Guarded, which handles the busy flag, the start line and the link check before anything
 * is written. SendData skips Guarded and writes one packet built by BuildDataPacket. TDKRQ60 fixes
 * the time-out and takes its log name from a chain of name sources.
 */
#include "engine/uDKRCtrl.h"

#include <span>
#include <stdexcept>

#include "engine/ColonFrame.h"
#include "engine/ExchangeEnd.h"
#include "link/uCommApplication.h"
#include "platform/Clock.h"

namespace uDKRCtrl {

void TDKR::Clear() {
    if (Busy) return;
    TDKRBase::Clear();
    // The data area is zeroed too, so an earlier block's bytes do not linger behind a shorter new
    // one.
    Data.fill(0);
}

bool TDKR::SelectDevice(std::int32_t Index) {
    Device = HidDeviceAssist != nullptr ? HidDeviceAssist->GetDevice(Index) : nullptr;
    // With no list, or no entry at Index, Selected is false; LinkUp then fails and every
    // transaction logs NACK and returns -1.
    Selected = Device != nullptr;
    return Selected;
}

bool TDKR::LinkUp() { return Selected && Device && Device->Present(); }

std::int32_t TDKR::ReadLink(void* Buffer, std::int32_t Count) { return Device ? Device->Read(Buffer, Count) : 0; }

std::int32_t TDKR::Transaction(std::int32_t Timeout) {
    return Guarded(true, [&](const std::string& frame) {
        Device->Clear();
        Device->Write(frame.data(), static_cast<std::int32_t>(frame.size()));
        // A plain command takes any complete reply.
        return AwaitReply(Timeout, false);
    });
}

std::int32_t TDKR::ExecuteBlock(std::int32_t Count, std::int32_t Timeout) {
    // The sum goes behind the data, inside the data area.
    const bool fits = Count >= 0 && static_cast<std::size_t>(Count) < DataSize;
    return Guarded(fits, [&](const std::string& frame) {
        const auto count = static_cast<std::size_t>(Count);
        Data[count] = DataSum(std::span<const std::uint8_t>(Data.data(), count));
        Device->Clear();
        Device->Write(frame.data(), static_cast<std::int32_t>(frame.size()));
        platform::SleepMs(BlockPauseMs);
        Device->Write(Data.data(), Count + 1);
        return AwaitReply(Timeout, true);
    });
}

std::int32_t TDKR::SendData(std::int32_t Count, std::int32_t Timeout) {
    Stop = false;
    if (!LinkUp()) {
        NoteExchangeEnd(TExchangeEnd::LineLost, LinkReason());
        return -1;
    }
    // BuildDataPacket appends the sum outside Data, so here Count may be the full 4096.
    if (Count < 0 || static_cast<std::size_t>(Count) > DataSize) return -1;
    const std::vector<std::uint8_t> packet =
        BuildDataPacket(std::span<const std::uint8_t>(Data.data(), static_cast<std::size_t>(Count)));
    Device->Clear();
    Device->Write(packet.data(), static_cast<std::int32_t>(packet.size()));
    return AwaitReply(Timeout, true);
}

void TDKR::SendDataChecked(std::int32_t Count, std::int32_t Timeout) {
    if (SendData(Count, Timeout) < 0) throw std::runtime_error(CommErrorText);
}

std::int32_t TDKRQ60::Timeout() { return OperationTimeout; }

void TDKRQ60::CmdName(std::string& Name) {
    // With no sources the base name "undefined" is used. Otherwise a missing source, or one that
    // yields "", is skipped, and Name stays empty if every source does.
    if (NameSources.empty()) {
        TDKR::CmdName(Name);
        return;
    }
    Name.clear();
    for (const auto& source : NameSources) {
        std::string name;
        if (source) source(name);
        if (!name.empty()) {
            Name = std::move(name);
            return;
        }
    }
}

}  // namespace uDKRCtrl
