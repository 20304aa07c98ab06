/*
 * Keeps one process-wide note of how the latest exchange ended, behind a mutex; each call writes,
 * reads or clears that note as a whole.
 */
#include "engine/ExchangeEnd.h"

#include <mutex>

#include "link/uCommApplication.h"

namespace {

std::mutex noteLock;
TExchangeOutcome& Noted() {
    static TExchangeOutcome outcome;
    return outcome;
}

}  // namespace

void NoteExchangeEnd(TExchangeEnd End) {
    // Only NoAnswer and LineLost ask the link for its reason; other ends, and a missing link, note
    // an empty reason.
    const bool linkFault = End == TExchangeEnd::NoAnswer || End == TExchangeEnd::LineLost;
    NoteExchangeEnd(End, linkFault && CommApplication != nullptr ? CommApplication->LastError() : std::string{});
}

void NoteExchangeEnd(TExchangeEnd End, std::string Reason) {
    std::lock_guard<std::mutex> lock(noteLock);
    Noted() = {End, std::move(Reason)};
}

TExchangeOutcome LastExchangeEnd() {
    std::lock_guard<std::mutex> lock(noteLock);
    return Noted();
}

void ForgetExchangeEnd() {
    std::lock_guard<std::mutex> lock(noteLock);
    Noted() = {};
}
