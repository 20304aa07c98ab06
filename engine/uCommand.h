#pragma once
// Cards and the command base. A card owns its commands and holds the abort
// flag and the id of the operation under way; a command writes one frame
// through CommApplication and waits for one reply while the message pump
// keeps the operator interface alive. Results: 0 success, -1 failure. The
// base holds what every transaction shares, whatever its framing: the wait,
// the drain after a time-out, the marks of the streams, the check that a
// reply is the answer, and the log lines.

#include <cstdint>
#include <functional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "engine/ExchangeEnd.h"
#include "link/TObject.h"

// ---------------------------------------------------------------------------
// Cards.

class TBaseCard : public TObject {
public:
    static constexpr std::int32_t DefaultTimeout = 1000;  // milliseconds

    TBaseCard() = default;
    ~TBaseCard() override = default;

    // Time-out of the operation under way, in milliseconds.
    virtual std::int32_t Timeout();
    // Sets Name to the text of the operation under way ("Undefined" here).
    virtual void CmdName(std::string& Name);

    // Set by the card's Cancel to stop the transaction under way; cleared by
    // every transaction when it starts.
    bool Abort = false;
    // Id of the operation under way, set before each command.
    std::int32_t OpId = 0;
};

class TCustromCard : public TBaseCard {};

// ---------------------------------------------------------------------------
// Commands.

class TCommand : public TObject {
public:
    // Codes of StatusWord.
    static constexpr int StatusAck = -1;
    static constexpr int StatusNack = -2;
    static constexpr int StatusTimeout = -3;
    // Separator of the fields of a log line.
    static constexpr std::string_view LogSeparator = "------";
    // Most bytes one pass of a transaction's wait reads.
    static constexpr std::int32_t ReadChunk = 1024;
    // After a time-out the link is drained before anything else is sent:
    // replies carry no request number, so a late one would be taken as the
    // answer to the next request. The drain ends once the line has been
    // quiet this long, and in any case after DrainLimitMs.
    static constexpr std::int32_t DrainQuietMs = 500;
    static constexpr std::int32_t DrainLimitMs = 5000;
    // A request that the link reports as not delivered (a UDP peer's port
    // closed while its service restarts, its host unreachable) reached
    // nobody, so it goes out again this long after its latest sending, as
    // long as its try's time-out runs: a peer back within the try is
    // reached about this soon, and the try keeps its own time-out.
    static constexpr std::int32_t ResendAfterMs = 2000;

    // Owner may be nullptr: the command then cannot be aborted and logs with
    // no sender under the name "Undefined".
    explicit TCommand(TBaseCard* Owner);
    ~TCommand() override = default;

    // The card this command works for; not owned.
    TBaseCard* const Owner;
    // Set when this command saw a whole reply that did not answer the
    // request under way: one among the bytes thrown away at a transaction's
    // start or right after an answer, one that a wait dropped, or one that
    // came during WatchForStrays. Other bytes that no request asked for (line
    // noise, a line end after a reply) are logged and leave it alone, as the
    // recognisers skip them. Nothing here clears it; the upgrade flows clear
    // it at each part's first request and do not confirm a part during which
    // it was set.
    bool OutOfStep = false;
    // Set while a transaction that must not be re-entered runs; Clear then
    // leaves the fields alone.
    bool Busy = false;

    bool Aborted() const;
    void SetAbort(bool Value);
    // "Undefined", unless the owner's CmdName replaces it.
    std::string CmdName() const;
    // -1 "ACK", -2 "NACK", -3 "TIMEO", anything else "".
    static std::string StatusWord(int Code);
    // The owner's Timeout (1000 without owner), plus 1000 on a UDP link to
    // one peer.
    std::int32_t CommandTimeout() const;

    // Local time as "yyyy-mm-dd hh:mm:ss zzz" (milliseconds, three digits).
    static std::string TimeStamp();

    // Reads for Ms and throws away what arrives, logged; a whole reply
    // among it came that no request asked for and sets OutOfStep.
    void WatchForStrays(std::int32_t Ms);

protected:
    // How one transaction waits between reads.
    struct TWaitStyle {
        std::uint32_t SleepMs = 10;
        bool SleepBeforePump = false;  // sleep, then pump (else pump, then sleep)
        bool Pump = true;              // false: the wait pumps no messages
        bool AbortAfterEachByte = true;  // false: the flag is looked at after a whole read
    };
    enum class TWaitResult { Reply, Aborted, TimedOut, LineLost };
    // What Accept makes of the answer: whether it counts.
    enum class TVerdict { Accepted, Refused };
    // Bytes that no request asked for, of one stretch of the stream: how
    // many, and how many whole replies ended among them.
    struct TStrays {
        std::int64_t Bytes = 0;
        std::int64_t Replies = 0;
    };

    // Passes of pump, sleep and a read of at most ReadChunk bytes, each byte
    // handed to Feed with its place in the receive stream until Feed returns
    // true (a complete reply; the rest of that read goes to Rest), until the
    // abort flag is seen or more than Timeout ms have passed since the
    // request went out (SendRequest, which comes first). The body runs
    // at least once. When the link reports that the request's latest sending
    // was not delivered, the reason is logged (once for the try) and the
    // request goes out again ResendAfterMs after that sending, while the
    // time-out runs.
    TWaitResult WaitForReply(std::int32_t Timeout, const TWaitStyle& Style,
                             const std::function<bool(std::uint8_t, std::uint64_t)>& Feed,
                             std::vector<std::uint8_t>* Rest = nullptr);

    // Finds the answer among the replies that one wait's bytes hold, with
    // the framing's recogniser TRecogniser: a reply that began before the
    // request's latest sending was all sent, or that a test of the caller's
    // names a reason against, is logged "Dropped" with why (and sets
    // OutOfStep), and the wait goes on. Defined at the end of this header.
    template <class TRecogniser>
    class TAnswerFinder;

    // The course of a colon or an angle transaction: clears the abort flag;
    // with StartLine logs the start line of FrameText and, on the detailed
    // log, reports a closed link at once ("NACK", -1). Then sends Packet
    // (see SendRequest) and waits for the answer (see TAnswerFinder), which
    // WhyNot (Text) tests: empty, or why the reply is not the answer. Accept
    // (Text, Why) parses the answer and says whether it counts ("ACK", 0) or
    // not ("NACK", -1), and may put in Why what was wrong with it, which the
    // reply line then carries; an abort logs "NACK", a time-out the text
    // collected and "TIMEO", both -1. Bytes right after the answer are
    // logged as strays (see LogStrays). Defined at the end of this header.
    template <class TRecogniser, class TWhyNot, class TAccept>
    std::int32_t RunTransaction(std::span<const std::uint8_t> Packet, std::string_view FrameText,
                                std::int32_t Timeout, bool StartLine, const TWaitStyle& Style,
                                TWhyNot&& WhyNot, TAccept&& Accept);
    // Starts a try: throws away what waited (DropUnasked) and sends Packet,
    // which the try's wait may send again (see WaitForReply).
    void SendRequest(std::span<const std::uint8_t> Packet);

    // CommApplication is there and its link is open.
    static bool LinkOpen();
    // CommApplication's LogDetail (false without CommApplication).
    static bool LogDetail();
    static void ClearBuffers();
    // Puts Bytes into the link and returns the transmit stream's mark of the
    // last of them (see SentBefore).
    static std::uint64_t WriteLink(std::span<const std::uint8_t> Bytes);
    // The receive stream's place of the next byte a read gives.
    static std::uint64_t ReceivedIndex();
    // True when the byte at receive place Index arrived after the transmit
    // stream had sent everything up to Mark (always on a USB-HID link, whose
    // reports go out at once).
    static bool SentBefore(std::uint64_t Mark, std::uint64_t Index);
    // Reads and throws away what was received before a request goes out,
    // then clears the receive side; what was found is logged as strays (see
    // LogStrays). The stray recogniser starts afresh after it: the wait
    // reads on from there.
    void DropUnasked();

    // Feeds one byte that no request asked for to a recogniser of this
    // command's framing; true when it completed a whole reply. The
    // recogniser runs on across the stretches of such bytes that follow one
    // another in the stream (right after an answer, the quiet wait, the next
    // request's start), so that a reply split between them still counts.
    virtual bool StrayReplyEnds(std::uint8_t Byte) = 0;
    // Starts that recogniser afresh.
    virtual void ForgetStrays() = 0;
    // Counts Bytes into Strays, and the whole replies that end among them.
    void ScanStrays(std::span<const std::uint8_t> Bytes, TStrays& Strays);

    // The log lines of a transaction, sent with the owner card as Sender.
    void LogStart(std::string_view FrameText);
    // Why, when not empty, follows the status word after a separator.
    void LogReply(std::string_view ReplyText, int StatusCode, std::string_view Why = {});
    // A complete reply that is not the answer to the request under way:
    // "Dropped" and why.
    void LogDropped(std::string_view ReplyText, std::string_view Why);
    // "<time>------Dropped <Count> bytes that came <When>"; when whole
    // replies were among them, ": <n> reply among them" (or "replies")
    // follows, and OutOfStep is set. Nothing when there were no bytes.
    void LogStrays(const TStrays& Strays, std::string_view When);
    // The line of a dry run, an abort or a refused request: "NACK".
    void LogNack();
    void LogTimeout(std::string_view Collected);
    // "<time>------Line lost: <why>".
    void LogLineLost();
    // "<time>------<why>": the link did not deliver the request ("UDP peer
    // 127.0.0.1:5000 is unreachable: Connection refused").
    void LogUndelivered();
    // The end line of a wait that brought no reply (stopped, line lost or
    // timed out); always -1. A time-out is followed by DrainLateReplies.
    std::int32_t EndWithoutReply(TWaitResult Result, std::string_view Collected, const TWaitStyle& Style);
    std::int32_t EndWithoutReply(TWaitResult Result, std::string_view Collected);
    // Reads and throws away what arrives until the line has been quiet for
    // DrainQuietMs (at most DrainLimitMs; a stop or a lost line ends it at
    // once), so that a reply that comes after its time-out is never taken
    // for the answer to the next request. Logs how many bytes it dropped.
    void DrainLateReplies(const TWaitStyle& Style);
    // Reads and throws away what arrives until the line has been quiet for
    // QuietMs or LimitMs have passed (a stop or a lost line ends it at once);
    // returns the bytes thrown away. With Strays, scans them into it.
    std::int64_t Drain(std::int32_t QuietMs, std::int32_t LimitMs, const TWaitStyle& Style,
                       TStrays* Strays = nullptr);
    void Log(const std::string& Line);

private:
    // Puts the try's request into the link, first or again: the transmit
    // stream's mark moves to its end, and what the link reports as not
    // delivered from here on is about this sending.
    void Transmit();
    // The link reported something as not delivered since the latest sending.
    bool UndeliveredSinceSending() const;

    // The request of the try under way, as the wait may send it again.
    std::vector<std::uint8_t> FRequest;
    // Of its latest sending: the transmit stream's mark of its last byte
    // (see SentBefore), the tick count when it was put into the link, and
    // the link's count of what it did not deliver by then.
    std::uint64_t FRequestMark = 0;
    std::uint32_t FRequestSentAt = 0;
    std::uint64_t FUndeliveredBefore = 0;
    // The tick count when the try's first sending was put into the link.
    std::uint32_t FTryStartedAt = 0;
    // The try has logged why its request was not delivered.
    bool FUndeliveredTold = false;
    // Why a reply that began before its request was all sent is dropped: the
    // device cannot answer a request it has not had whole.
    static constexpr std::string_view CameTooEarly = "Not the answer: it came before the request was all sent";
};

class TCustromCommand : public TCommand {
public:
    using TCommand::TCommand;
};

// ---------------------------------------------------------------------------
// The course of a transaction, which the colon and the angle command share.

template <class TRecogniser>
class TCommand::TAnswerFinder {
public:
    // For the request that Command sent last (SendRequest).
    explicit TAnswerFinder(TCommand& Command) : command_(Command) {}

    // Takes the byte at receive place Index. True when it completed a reply
    // that began after the request's latest sending was all sent and that
    // WhyNot (Text) leaves without a reason; any other complete reply is
    // logged "Dropped" with why, and the search goes on.
    template <class TWhyNot>
    bool Feed(std::uint8_t Byte, std::uint64_t Index, TWhyNot& WhyNot) {
        if (!recogniser_.Feed(Byte)) {
            const std::string& collected = recogniser_.Collected();
            if (collected.size() == 1 && static_cast<std::uint8_t>(collected[0]) == Byte) start_ = Index;
            return false;
        }
        const std::string& text = recogniser_.Collected();
        // The device cannot answer a request it has not had whole.
        const std::string why =
            SentBefore(command_.FRequestMark, start_) ? std::string(WhyNot(text)) : std::string(CameTooEarly);
        if (why.empty()) return true;
        command_.LogDropped(text, why);
        recogniser_.Reset();
        return false;
    }
    // The answer once Feed returned true; before, what was collected.
    const std::string& Collected() const { return recogniser_.Collected(); }

private:
    TCommand& command_;
    TRecogniser recogniser_;
    std::uint64_t start_ = 0;  // receive place of the first byte of the reply under way
};

template <class TRecogniser, class TWhyNot, class TAccept>
std::int32_t TCommand::RunTransaction(std::span<const std::uint8_t> Packet, std::string_view FrameText,
                                      std::int32_t Timeout, bool StartLine, const TWaitStyle& Style,
                                      TWhyNot&& WhyNot, TAccept&& Accept) {
    SetAbort(false);
    if (StartLine) {
        LogStart(FrameText);
        // With the detailed log a closed link is reported at once; without
        // it the request goes nowhere and the wait runs out.
        if (!LinkOpen() && LogDetail()) {
            LogNack();
            NoteExchangeEnd(TExchangeEnd::LineLost);
            return -1;
        }
    }
    SendRequest(Packet);
    TAnswerFinder<TRecogniser> finder(*this);
    const auto feed = [&](std::uint8_t b, std::uint64_t index) { return finder.Feed(b, index, WhyNot); };
    std::vector<std::uint8_t> rest;
    const TWaitResult result = WaitForReply(Timeout, Style, feed, &rest);
    if (result != TWaitResult::Reply) return EndWithoutReply(result, finder.Collected(), Style);
    std::string why;
    const bool accepted = Accept(finder.Collected(), why) == TVerdict::Accepted;
    LogReply(finder.Collected(), accepted ? StatusAck : StatusNack, why);
    NoteExchangeEnd(accepted ? TExchangeEnd::Answered : TExchangeEnd::Refused);
    TStrays strays;
    ScanStrays(rest, strays);
    LogStrays(strays, "right after the answer");
    return accepted ? 0 : -1;
}
