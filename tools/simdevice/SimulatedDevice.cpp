/*
 * Implements the simulated device: two framings that find requests in a raw byte stream and turn
 * answers into bytes, the helpers that turn a fault into an answer, and the model that ties them
 * together. Receive appends bytes and runs Process, which either reads the raw bytes of a data
 * phase under way or asks every framing for the earliest frame, and hands each request to
 * Dispatch. Dispatch records the request, takes a matching fault, chooses the handler's answer or
 * the fault's, encodes it with the framing that read the request and passes the bytes to Schedule.
 * Schedule writes them to the output at once or queues them by due time until TakeOutput releases
 * them. The public methods of SimulatedDevice other than its constructor and destructor take
 * lock_; Process, Dispatch, Schedule, Release, TakeFault and Handle run under it.
 */
#include "tools/simdevice/SimulatedDevice.h"

#include <algorithm>
#include <cctype>

#include "engine/AngleFrame.h"
#include "engine/ColonFrame.h"
#include "platform/Clock.h"

namespace simdevice {

namespace {

// The byte of a StrayByte fault: line noise that starts no frame or reply.
constexpr std::uint8_t StrayByteValue = 0x00;

}  // namespace

Answer Answer::Ack(std::uint8_t d1, std::uint8_t d2, std::uint8_t d3, std::uint8_t d4) {
    Answer a;
    a.data = {d1, d2, d3, d4};
    return a;
}

// Status stays at its default, so only the data tells this apart from an acknowledgement.
Answer Answer::Nack() { return Ack(0, 0xFF, 0xFF, 0xFF); }

Answer Answer::Refusal() {
    Answer a;
    a.status = ColonReply::Refuse;
    return a;
}

Answer Answer::OtherStatus() {
    Answer a;
    a.status = 0x07;
    return a;
}

// Silence, Nack, Refuse, OtherStatus, Noise and WrongSum each replace the handler's answer;
// DropReply, Late, Duplicate, DuplicateLater, StrayByte and no fault return nothing, so the
// handler acts.
std::optional<Answer> AnswerInstead(std::optional<Fault> fault, const Request& request) {
    if (fault == Fault::Silence) return Answer::Silence();
    if (fault == Fault::Nack) return Answer::Nack();
    if (fault == Fault::Refuse) return Answer::Refusal();
    if (fault == Fault::OtherStatus) return Answer::OtherStatus();
    // The stray flag makes Dispatch send an angle reply with an unused sequence number in place of
    // the answer, whatever the framing.
    if (fault == Fault::Noise) {
        Answer a;
        a.stray = true;
        return a;
    }
    if (fault == Fault::WrongSum) {
        // A command line alone is refused by status; a block or data packet gets the FF FF FF
        // reply.
        return request.kind == Request::Kind::Frame ? Answer::Refusal() : Answer::Nack();
    }
    return std::nullopt;
}

// Only sets flags on an answer the handler already made; Dispatch reads them when it encodes and
// schedules.
void MarkAnswer(std::optional<Fault> fault, Answer& answer) {
    if (fault == Fault::DropReply) answer.silent = true;
    if (fault == Fault::Late) answer.late = true;
    if (fault == Fault::Duplicate) answer.twice = true;
    if (fault == Fault::DuplicateLater) answer.againLate = true;
    if (fault == Fault::StrayByte) answer.trailing.push_back(StrayByteValue);
}

Answer Answer::Silence() {
    Answer a;
    a.silent = true;
    return a;
}

// Scans for each ':' in turn; a candidate that fails any check is skipped and the scan goes on
// from the next byte, so a damaged line costs only the bytes before the next good one.
std::optional<Framing::Found> ColonFraming::Find(std::span<const std::uint8_t> input) const {
    const std::string_view prefix = ColonFrame::Prefix;
    for (std::size_t start = 0; start < input.size(); ++start) {
        if (input[start] != ':') continue;
        const std::size_t available = input.size() - start;
        // Compare as much of the prefix as has arrived.
        const std::size_t n = std::min(available, prefix.size());
        bool prefixMatches = true;
        for (std::size_t i = 0; i < n; ++i) {
            if (input[start + i] != static_cast<std::uint8_t>(prefix[i])) {
                prefixMatches = false;
                break;
            }
        }
        if (!prefixMatches) continue;
        // A short line is reported as begun with length 0 only while every arrived character after
        // the prefix is a hex digit and the character at the CR position, if it has arrived, is
        // '\r'.
        if (available < ColonFrame::Length) {
            // The line may still be under way, unless what has arrived of it
            // already shows that it is not a command line.
            bool possible = true;
            for (std::size_t i = prefix.size(); i < available && possible; ++i) {
                const char c = static_cast<char>(input[start + i]);
                if (i < prefix.size() + ColonFrame::HexDigits) {
                    possible = std::isxdigit(static_cast<unsigned char>(c)) != 0;
                } else if (i == ColonFrame::Length - 2) {
                    possible = c == '\r';
                }
            }
            if (possible) return Found{start, 0, false, {}};
            continue;
        }
        const std::string_view line(reinterpret_cast<const char*>(input.data() + start), ColonFrame::Length);
        const auto reading = ReadColonFrame(line);
        // A full line counts only when ReadColonFrame accepts it and it ends in CR LF; otherwise
        // the scan moves on past this ':'.
        if (!reading || !line.ends_with("\r\n")) continue;
        Found found{start, ColonFrame::Length, true, {}};
        Request& r = found.request;
        r.framing = std::string(Name());
        r.bytes = reading->Frame.Bytes();
        // The sum byte is overwritten with the sum as received, so a request with a wrong sum
        // still shows what the host sent.
        r.bytes[7] = reading->FrameSum;
        r.text = std::string(line.substr(0, ColonFrame::Length - 2));
        r.frameSumCorrect = reading->SumCorrect;
        r.lowerCase = reading->LowerCase;
        return found;
    }
    return std::nullopt;
}

// The request plays no part; dataPairs limits the data pairs written after the status, and any
// trailing bytes follow the reply text.
std::vector<std::uint8_t> ColonFraming::Encode(const Request&, const Answer& answer) const {
    ColonReply reply;
    reply.Status = answer.status;
    reply.Data1 = answer.data[0];
    reply.Data2 = answer.data[1];
    reply.Data3 = answer.data[2];
    reply.Data4 = answer.data[3];
    const std::string text = reply.Text(answer.dataPairs);
    std::vector<std::uint8_t> bytes(text.begin(), text.end());
    bytes.insert(bytes.end(), answer.trailing.begin(), answer.trailing.end());
    return bytes;
}

// Each '<' is checked as far as bytes have arrived: 'T' next, hex digits up to the last position,
// and AngleFrame::End there.
std::optional<Framing::Found> AngleFraming::Find(std::span<const std::uint8_t> input) const {
    for (std::size_t start = 0; start < input.size(); ++start) {
        if (input[start] != '<') continue;
        const std::size_t available = std::min(input.size() - start, AngleFrame::Length);
        // Look at as much of the text as has arrived.
        bool possible = true;
        for (std::size_t i = 1; i < available && possible; ++i) {
            const char c = static_cast<char>(input[start + i]);
            if (i == 1) {
                possible = c == 'T';
            } else if (i < AngleFrame::Length - 1) {
                possible = std::isxdigit(static_cast<unsigned char>(c)) != 0;
            } else {
                possible = c == AngleFrame::End;
            }
        }
        if (!possible) continue;
        // A plausible but short text is a begun frame; a full text that ReadAngleFrame rejects is
        // skipped like any other mismatch.
        if (available < AngleFrame::Length) return Found{start, 0, false, {}};
        const std::string_view text(reinterpret_cast<const char*>(input.data() + start), AngleFrame::Length);
        const auto reading = ReadAngleFrame(text);
        if (!reading) continue;
        Found found{start, AngleFrame::Length, true, {}};
        Request& r = found.request;
        r.framing = std::string(Name());
        r.bytes = reading->Frame.Bytes();
        r.bytes[7] = reading->FrameSum;
        r.text = std::string(text);
        r.frameSumCorrect = reading->SumCorrect;
        r.lowerCase = reading->LowerCase;
        return found;
    }
    return std::nullopt;
}

// Byte 0 echoes the address and byte 1 the sequence number; the style decides byte 2 and, for data
// packets, may overwrite bytes 1 and 2.
std::vector<std::uint8_t> AngleFraming::Encode(const Request& request, const Answer& answer) const {
    using Byte2 = AngleAnswerStyle::Byte2;
    using Echo = AngleAnswerStyle::DataPacketEcho;
    AngleReply reply;
    reply.Bytes[0] = request.bytes[0];
    reply.Bytes[1] = request.Sequence();
    switch (style_.byte2) {
    case Byte2::Command: reply.Bytes[2] = request.Command(); break;
    case Byte2::Zero: reply.Bytes[2] = 0; break;
    // XOR with the nonzero 0xA5 always changes the value, so byte 2 never equals the command.
    case Byte2::Other: reply.Bytes[2] = static_cast<std::uint8_t>(request.Command() ^ 0xA5); break;
    }
    if (request.kind == Request::Kind::Data) {
        if (style_.dataPacketEcho == Echo::Zero) {
            reply.Bytes[1] = reply.Bytes[2] = 0;
        } else if (style_.dataPacketEcho == Echo::Other) {
            // Adds 3 and wraps: a sequence number equal to LastSequence becomes 2.
            reply.Bytes[1] = static_cast<std::uint8_t>((request.Sequence() + 3) % (AngleFrame::LastSequence + 1));
            reply.Bytes[2] = static_cast<std::uint8_t>(request.Command() ^ 0xA5);
        }
    }
    for (std::size_t i = 0; i < answer.data.size(); ++i) reply.Bytes[3 + i] = answer.data[i];
    // A refusal overwrites data bytes 4..6 with FF, whatever the answer's data held.
    if (answer.status == ColonReply::Refuse) reply.Bytes[4] = reply.Bytes[5] = reply.Bytes[6] = 0xFF;
    const std::string text = reply.Text();
    std::vector<std::uint8_t> bytes(text.begin(), text.end());
    bytes.insert(bytes.end(), answer.trailing.begin(), answer.trailing.end());
    // Trailing bytes come before the line end, so a StrayByte fault's byte sits inside the reply
    // line.
    bytes.insert(bytes.end(), style_.lineEnd.begin(), style_.lineEnd.end());
    return bytes;
}

// Commands without an entry, or with an entry that has no handle function, are acknowledged with
// zero data.
SimulatedDevice::SimulatedDevice() : defaultHandler_([](const Request&) { return Answer::Ack(); }) {}

SimulatedDevice::~SimulatedDevice() = default;

void SimulatedDevice::AddFraming(std::unique_ptr<Framing> framing) {
    std::lock_guard<std::mutex> guard(lock_);
    framings_.push_back(std::move(framing));
}

void SimulatedDevice::SetCommand(std::uint8_t command, Command handler) {
    std::lock_guard<std::mutex> guard(lock_);
    commands_[command] = std::move(handler);
}

void SimulatedDevice::SetDefaultHandler(std::function<Answer(const Request&)> handler) {
    std::lock_guard<std::mutex> guard(lock_);
    defaultHandler_ = std::move(handler);
}

void SimulatedDevice::InjectFault(Fault fault, int times, std::optional<std::uint8_t> command) {
    std::lock_guard<std::mutex> guard(lock_);
    // A count of zero adds nothing; Always keeps the script until ClearFaults.
    if (times == 0) return;
    faults_.push_back({fault, times, command});
}

void SimulatedDevice::ClearFaults() {
    std::lock_guard<std::mutex> guard(lock_);
    faults_.clear();
}

// Process runs under the lock, so handlers must not call back into the device.
void SimulatedDevice::Receive(std::span<const std::uint8_t> bytes) {
    std::lock_guard<std::mutex> guard(lock_);
    input_.insert(input_.end(), bytes.begin(), bytes.end());
    Process();
}

void SimulatedDevice::SetReplyLatency(std::uint64_t ms) {
    std::lock_guard<std::mutex> guard(lock_);
    latencyMs_ = ms;
}

void SimulatedDevice::SetLateDelay(std::uint64_t ms) {
    std::lock_guard<std::mutex> guard(lock_);
    lateDelayMs_ = ms;
}

// Stops at the first answer not yet due; pending_ is sorted by due time, so no later one can be
// due.
void SimulatedDevice::Release() {
    const std::uint64_t now = platform::NowMs();
    while (!pending_.empty() && pending_.front().dueMs <= now) {
        output_.insert(output_.end(), pending_.front().bytes.begin(), pending_.front().bytes.end());
        pending_.pop_front();
    }
}

// Answers that have come due are moved into the output first, then at most `max` bytes are taken
// from its front; the rest stay for the next call.
std::vector<std::uint8_t> SimulatedDevice::TakeOutput(std::size_t max) {
    std::lock_guard<std::mutex> guard(lock_);
    Release();
    const std::size_t n = std::min(max, output_.size());
    std::vector<std::uint8_t> bytes(output_.begin(), output_.begin() + static_cast<std::ptrdiff_t>(n));
    output_.erase(output_.begin(), output_.begin() + static_cast<std::ptrdiff_t>(n));
    return bytes;
}

bool SimulatedDevice::HasOutput() const {
    std::lock_guard<std::mutex> guard(lock_);
    // Looks only at the front of pending_, without moving it, since this method is const.
    return !output_.empty() || (!pending_.empty() && pending_.front().dueMs <= platform::NowMs());
}

// Requests, faults, handlers and the noise count are kept; only the stream state goes.
void SimulatedDevice::ResetStream() {
    std::lock_guard<std::mutex> guard(lock_);
    input_.clear();
    output_.clear();
    pending_.clear();
    dataPhase_.reset();
}

std::vector<Request> SimulatedDevice::Requests() const {
    std::lock_guard<std::mutex> guard(lock_);
    return requests_;
}

void SimulatedDevice::ClearRequests() {
    std::lock_guard<std::mutex> guard(lock_);
    requests_.clear();
}

std::size_t SimulatedDevice::NoiseBytes() const {
    std::lock_guard<std::mutex> guard(lock_);
    return noise_;
}

// Consumes as many whole requests as input_ holds and erases the consumed prefix at the end; a
// begun frame or a short data phase stops the loop and its bytes wait for the next Receive.
void SimulatedDevice::Process() {
    std::size_t pos = 0;
    while (pos < input_.size()) {
        const std::span<const std::uint8_t> rest(input_.data() + pos, input_.size() - pos);
        if (dataPhase_) {
            // Exactly the announced bytes and their sum, whatever they hold.
            const std::size_t need = dataPhase_->length + 1;
            if (rest.size() < need) break;
            Request r = dataPhase_->request;
            r.kind = dataPhase_->kind;
            r.data.assign(rest.begin(), rest.begin() + static_cast<std::ptrdiff_t>(dataPhase_->length));
            r.dataSum = rest[dataPhase_->length];
            r.dataSumCorrect = DataSum(r.data) == r.dataSum;
            const Framing* framing = dataPhase_->framing;
            dataPhase_.reset();
            pos += need;
            // The data phase is cleared before Dispatch, since the answer to this packet may
            // announce another one.
            Dispatch(std::move(r), *framing);
            continue;
        }
        std::optional<Framing::Found> earliest;
        const Framing* owner = nullptr;
        for (const auto& f : framings_) {
            auto found = f->Find(rest);
            // The strictly earlier start wins, so at equal starts the framing added first keeps
            // the request.
            if (found && (!earliest || found->start < earliest->start)) {
                earliest = std::move(found);
                owner = f.get();
            }
        }
        // No framing can start a frame anywhere in the rest, so all of it counts as noise and is
        // dropped.
        if (!earliest) {
            noise_ += rest.size();
            pos = input_.size();
            break;
        }
        noise_ += earliest->start;
        pos += earliest->start;
        // A begun frame keeps its bytes in input_ from its start on; only the noise before it is
        // erased.
        if (!earliest->complete) break;
        pos += earliest->length;
        Request r = std::move(earliest->request);
        std::size_t block = 0;
        if (auto it = commands_.find(r.Command()); it != commands_.end() && it->second.blockLength) {
            // The command's blockLength decides whether a block follows the frame; its result is
            // capped at MaxBlockCount, and a zero dispatches the frame at once.
            block = std::min(it->second.blockLength(r), MaxBlockCount);
        }
        if (block > 0) {
            dataPhase_ = DataPhase{std::move(r), Request::Kind::Block, block, owner};
            continue;
        }
        Dispatch(std::move(r), *owner);
    }
    input_.erase(input_.begin(), input_.begin() + static_cast<std::ptrdiff_t>(pos));
}

// The first script in injection order whose command matches, or that has no command, is used; a
// count of 2 drops to 1 on the first match and the script is erased on the second, while Always is
// never counted down. Erasing is safe since the loop returns at once.
std::optional<Fault> SimulatedDevice::TakeFault(const Request& request) {
    for (auto it = faults_.begin(); it != faults_.end(); ++it) {
        if (it->command && *it->command != request.Command()) continue;
        const Fault fault = it->fault;
        if (it->times != Always && --it->times == 0) faults_.erase(it);
        return fault;
    }
    return std::nullopt;
}

Answer SimulatedDevice::Handle(const Request& request) {
    if (auto it = commands_.find(request.Command()); it != commands_.end() && it->second.handle) {
        return it->second.handle(request);
    }
    return defaultHandler_(request);
}

void SimulatedDevice::Dispatch(Request request, const Framing& framing) {
    // Recorded before any fault is taken, so silenced and refused requests appear in the record
    // too.
    requests_.push_back(request);
    Answer answer;
    const std::optional<Fault> fault = TakeFault(request);
    // A wrong sum, received or faked by WrongSum, takes precedence over every fault except
    // Silence, so the handler never sees such a request.
    const bool sumWrong = !request.SumsCorrect() || fault == Fault::WrongSum;
    if (fault == Fault::Silence) {
        return;
    } else if (sumWrong) {
        // A block or data packet whose sum is wrong is not accepted; a command
        // line whose sum is wrong is refused.
        answer = request.kind == Request::Kind::Frame ? Answer::Refusal() : Answer::Nack();
    } else if (std::optional<Answer> instead = AnswerInstead(fault, request)) {
        answer = *instead;
    } else {
        answer = Handle(request);
        MarkAnswer(fault, answer);
    }
    // A data packet announced by the answer is awaited even when the answer is silent, but not
    // under DropReply; the packet is read with the framing that read the announcing request.
    if (answer.dataPacketFollows > 0 && fault != Fault::DropReply) {
        dataPhase_ = DataPhase{request, Request::Kind::Data,
                               std::min(answer.dataPacketFollows, MaxBlockCount), &framing};
    }
    if (answer.silent) return;
    std::vector<std::uint8_t> bytes;
    if (answer.stray) {
        AngleReply stray;
        stray.Bytes[1] = 0xEE;  // no frame carries this sequence number
        stray.Bytes[2] = request.Command();
        const std::string text = stray.Text();
        bytes.assign(text.begin(), text.end());
    } else {
        bytes = framing.Encode(request, answer);
    }
    // Twice doubles the bytes in one piece, so both copies go out together.
    if (answer.twice) bytes.insert(bytes.end(), bytes.begin(), bytes.end());
    const std::vector<std::uint8_t> copy = answer.againLate ? bytes : std::vector<std::uint8_t>{};
    // A Late answer waits the late delay in place of the reply latency; the second copy of a
    // DuplicateLater answer waits both, e.g. latency 10 and late delay 100 give 110.
    Schedule(std::move(bytes), answer.late ? lateDelayMs_ : latencyMs_);
    if (answer.againLate) Schedule(copy, latencyMs_ + lateDelayMs_);
}

void SimulatedDevice::Schedule(std::vector<std::uint8_t> bytes, std::uint64_t delayMs) {
    // Goes straight to the output only when nothing waits, so an immediate answer never passes one
    // still queued.
    if (delayMs == 0 && pending_.empty()) {
        output_.insert(output_.end(), bytes.begin(), bytes.end());
        return;
    }
    // Answers go out in the order of their due times; those due at the same
    // time keep the order in which they were made.
    Pending item{platform::NowMs() + delayMs, std::move(bytes)};
    // upper_bound puts the item after every entry due at the same time, which keeps answers with
    // equal due times in the order they were made.
    auto at = std::upper_bound(pending_.begin(), pending_.end(), item.dueMs,
                               [](std::uint64_t due, const Pending& p) { return due < p.dueMs; });
    pending_.insert(at, std::move(item));
}

std::unique_ptr<SimulatedDevice> MakeColonDevice() {
    auto device = std::make_unique<SimulatedDevice>();
    device->AddFraming(std::make_unique<ColonFraming>());
    return device;
}

std::unique_ptr<SimulatedDevice> MakeAngleDevice(AngleAnswerStyle style) {
    auto device = std::make_unique<SimulatedDevice>();
    device->AddFraming(std::make_unique<AngleFraming>(std::move(style)));
    return device;
}

}  // namespace simdevice
