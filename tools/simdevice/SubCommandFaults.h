#pragma once
// The faults told to a personality that serves the sub-commands of one
// command byte: each meets the next requests with its sub-command, optionally
// only of one kind or only the block of one index. The personality locks
// around every call.

#include <cstdint>
#include <optional>
#include <vector>

#include "tools/simdevice/SimulatedDevice.h"

namespace simdevice {

class SubCommandFaults {
public:
    // The next `times` requests (SimulatedDevice::Always: all) with
    // sub-command `sub`, of kind `kind` (any when none) and, for blocks, of
    // index `block` (any when none) meet `fault`. Several are used in the
    // order given.
    void Add(Fault fault, std::uint8_t sub, std::optional<Request::Kind> kind, std::optional<std::uint16_t> block,
             int times);
    void Clear() { faults_.clear(); }
    // The fault `request` meets, used up once; nothing when none matches.
    std::optional<Fault> Take(const Request& request);

    // The answer given instead of the handler's for `fault`; nothing when
    // the handler acts (no fault, DropReply, Late or Duplicate).
    static std::optional<Answer> AnswerInstead(std::optional<Fault> fault, const Request& request);

private:
    struct Script {
        Fault fault;
        std::uint8_t sub;
        std::optional<Request::Kind> kind;
        std::optional<std::uint16_t> block;
        int times;
    };

    std::vector<Script> faults_;
};

}  // namespace simdevice
