#pragma once
// How the latest exchange with a device ended. Every transaction notes its
// end here, whatever its framing or link, so that an operation that failed
// can tell the operator why: the device did not answer, it refused, or the
// line went away, with the link's reason where it gave one. Transactions run
// on the main thread; the note is guarded all the same.

#include <string>

enum class TExchangeEnd {
    None,      // nothing noted since the last ForgetExchangeEnd
    Answered,  // the device answered and took the request
    Refused,   // the device answered that it does not take the request
    NoAnswer,  // no answer came (silence, or the link could not reach the device)
    LineLost,  // the line to the device is gone (or was not open)
    Stopped,   // the operator stopped the wait
};

struct TExchangeOutcome {
    TExchangeEnd End = TExchangeEnd::None;
    // Why the link failed, as it says it (empty when it gave no reason).
    std::string Reason;
};

// Notes how a transaction ended. For NoAnswer and LineLost the reason of the
// open link (CommApplication) is taken along unless Reason is given.
void NoteExchangeEnd(TExchangeEnd End);
void NoteExchangeEnd(TExchangeEnd End, std::string Reason);
// The latest end noted.
TExchangeOutcome LastExchangeEnd();
// Starts an operation afresh: nothing is noted.
void ForgetExchangeEnd();
