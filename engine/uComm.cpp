#include "engine/uComm.h"

#include <vector>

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

}  // namespace uComm
