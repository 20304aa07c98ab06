#pragma once
// The command objects of the owner-information and logo paths. They share the
// cards, the command base and the colon command with the upgrade flows; what
// is their own is the 1024-byte colon command, which waits 20 ms per pass and
// sends data packets, and the raising operations with ECommand.

#include <cstdint>
#include <stdexcept>

#include "engine/uDeviceUpdate.h"

namespace uComm {

using ::TBaseCard;
using ::TCommand;
using ::TCommandQ40Ex;
using ::TCustromCard;
using ::TCustromCommand;

// Raised by the raising operations when a transaction fails.
class ECommand : public std::runtime_error {
public:
    ECommand() : std::runtime_error("Comm Error") {}
};

class TCommandQ40 : public TColonCommand<1024> {
public:
    using TColonCommand<1024>::TColonCommand;

    // The DataPacket transaction: the first Count bytes of Data and their
    // sum, with no command line and no start line. Its wait pumps no
    // messages. 0, or -1 on time-out, abort, refusal, a reply of FF FF FF or
    // a Count outside 0..1024.
    std::int32_t SendData(std::int32_t Count, std::int32_t Timeout);
    // Execute with CommandTimeout(); raises ECommand when it fails.
    void ExecuteChecked();
    // SendData; raises ECommand when it fails.
    void SendDataChecked(std::int32_t Count, std::int32_t Timeout);

protected:
    TWaitStyle PlainWait() const override;
};

}  // namespace uComm
