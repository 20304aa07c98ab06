#include "link/uMessagePump.h"

#include <utility>

namespace msgpump {

namespace {
TMessagePump& InstalledPump() {
    static TMessagePump pump;
    return pump;
}
}  // namespace

void SetMessagePump(TMessagePump Pump) { InstalledPump() = std::move(Pump); }

void ProcessMessages() {
    // A copy, so that a pump that installs another pump stays alive meanwhile.
    TMessagePump pump = InstalledPump();
    if (pump) pump();
}

ScopedMessagePump::ScopedMessagePump(TMessagePump Pump) : FPrevious(InstalledPump()) {
    SetMessagePump(std::move(Pump));
}

ScopedMessagePump::~ScopedMessagePump() { SetMessagePump(std::move(FPrevious)); }

}  // namespace msgpump
