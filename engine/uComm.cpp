#include "engine/uComm.h"

#include <vector>

#include "link/uCommApplication.h"

namespace uComm {

TCommand::TWaitStyle TCommandQ40::PlainWait() const {
    TWaitStyle style;
    style.SleepMs = 20;
    style.SleepBeforePump = true;
    style.AbortAfterEachByte = false;
    return style;
}

std::int32_t TCommandQ40::SendData(std::int32_t Count, std::int32_t Timeout) {
    if (Count < 0 || static_cast<std::size_t>(Count) > Capacity) return RefuseToSend(false);
    const std::vector<std::uint8_t> packet =
        BuildDataPacket(std::span<const std::uint8_t>(Data.data(), static_cast<std::size_t>(Count)));
    TWaitStyle style = PlainWait();
    style.Pump = false;
    return Transact(packet, Timeout, false, true, style);
}

void TCommandQ40::ExecuteChecked() {
    if (Execute(CommandTimeout()) < 0) throw ECommand();
}

void TCommandQ40::SendDataChecked(std::int32_t Count, std::int32_t Timeout) {
    if (SendData(Count, Timeout) < 0) throw ECommand();
}

std::int32_t TCommandQ20::SendData(std::int32_t Count, std::int32_t Timeout) {
    if (Count < 0 || static_cast<std::size_t>(Count) > Capacity) return RefuseToSend(false);
    const std::vector<std::uint8_t> packet =
        BuildDataPacket(std::span<const std::uint8_t>(Data.data(), static_cast<std::size_t>(Count)));
    return Transact(packet, {}, Timeout, false, true, {});
}

void TCommandQ20::ExecuteChecked() {
    if (Execute(CommandTimeout()) < 0) throw ECommand();
}

void TCommandQ20::SendDataChecked(std::int32_t Count, std::int32_t Timeout) {
    if (SendData(Count, Timeout) < 0) throw ECommand();
}

TDeviceUpdate::TDeviceUpdate() = default;

TDeviceUpdate::~TDeviceUpdate() = default;

void TDeviceUpdate::CmdName(std::string& Name) {
    Name.clear();
    if (const char* name = ::TDeviceUpdate::OpName(OpId)) Name = name;
}

void TDeviceUpdate::Cancel() {
    Stopped = true;
    ColonCommand.SetAbort(true);
    AngleCommand.SetAbort(true);
}

std::int32_t TDeviceUpdate::LoadFromFile(const std::string& FileName) {
    PartCount = 0;
    if (File.LoadFromFile(FileName, LargestBlockSize) != 0) {
        if (CommApplication != nullptr) CommApplication->Log(this, File.ErrorText());
        return -1;
    }
    for (int i = 0; i < File.Count; ++i) {
        const TUpgradePart& part = File.Parts[static_cast<std::size_t>(i)];
        Parts[static_cast<std::size_t>(i)] = {part.Size, part.KindId, part.DeviceId};
    }
    PartCount = File.Count;
    return 0;
}

}  // namespace uComm
