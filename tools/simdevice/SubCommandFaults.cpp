/*
 * Keeps fault scripts keyed by sub-command for a personality that serves one command byte. Take
 * matches a request's sub-command, optionally its kind and, for blocks only, its index from
 * Value16, and uses the first match in the order added.
 */
#include "tools/simdevice/SubCommandFaults.h"

namespace simdevice {

void SubCommandFaults::Add(Fault fault, std::uint8_t sub, std::optional<Request::Kind> kind,
                           std::optional<std::uint16_t> block, int times) {
    if (times == 0) return;
    faults_.push_back({fault, sub, kind, block, times});
}

std::optional<Fault> SubCommandFaults::Take(const Request& request) {
    for (auto it = faults_.begin(); it != faults_.end(); ++it) {
        if (it->sub != request.SubCommand()) continue;
        if (it->kind && *it->kind != request.kind) continue;
        if (it->block && (request.kind != Request::Kind::Block || *it->block != request.Value16())) continue;
        const Fault fault = it->fault;
        // Always is never counted down; any other count erases the script on its last use.
        if (it->times != SimulatedDevice::Always && --it->times == 0) faults_.erase(it);
        return fault;
    }
    return std::nullopt;
}

std::optional<Answer> SubCommandFaults::AnswerInstead(std::optional<Fault> fault, const Request& request) {
    // Forwards to the shared mapping so these faults give the same answers as the device's own.
    return simdevice::AnswerInstead(fault, request);
}

}  // namespace simdevice
