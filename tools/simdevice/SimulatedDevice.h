#pragma once
// The simulated device that answers `upgrade`: one model of a device behind
// several adapters (in memory on the virtual clock, a pseudo-terminal, UDP on
// the loopback address). The model sees a byte stream, never messages: the
// adapters hand it whatever arrived, in any split, and send what it writes.
//
// How the model is put together, so that further personalities fit in:
// - A Framing knows one way in which requests arrive and answers leave
//   (colon lines, angle frames; USB-HID reports later). The model asks
//   every framing for the earliest request in its input; bytes before it are
//   noise and are dropped, as a device's line reader drops them.
// - A handler table keyed by the command byte turns each decoded request into
//   an Answer. A handler also says how many block bytes follow its frame
//   (a block packet) and whether a data packet follows its answer; the model
//   then reads exactly that many raw bytes plus their sum, whatever they
//   contain.
// - Injected faults act on requests before the handlers do.
// Every request is recorded, so tests see what the device received.
//
// The model is safe to use from several threads (an adapter's thread feeds
// it while a test reads the record). Handlers run under its lock and must not
// call back into the model.

#include <array>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace simdevice {

// One request as the device decoded it.
struct Request {
    enum class Kind {
        Frame,  // a command line alone
        Block,  // a command line followed by a data block (block packet)
        Data,   // a data block alone (data packet) after an answer that announced it
    };

    Kind kind = Kind::Frame;
    std::string framing;                  // name of the framing that read it ("colon", "angle")
    std::array<std::uint8_t, 8> bytes{};  // the frame bytes as received; 7 is the frame's sum
                                          // (angle frames: 1 is the sequence number)
    std::string text;                     // the frame text as received, without its line end
    bool frameSumCorrect = true;
    bool lowerCase = true;
    std::vector<std::uint8_t> data;       // Block, Data: the data bytes, without their sum
    std::uint8_t dataSum = 0;             // Block, Data: the sum as received
    bool dataSumCorrect = true;

    std::uint16_t Address() const { return static_cast<std::uint16_t>(bytes[0] | (bytes[1] << 8)); }
    // Angle frames: the sequence number in place of the address's high byte.
    std::uint8_t Sequence() const { return bytes[1]; }
    std::uint8_t Command() const { return bytes[2]; }
    std::uint8_t SubCommand() const { return bytes[3]; }
    std::uint8_t Param1() const { return bytes[4]; }
    std::uint8_t Param2() const { return bytes[5]; }
    std::uint8_t Param3() const { return bytes[6]; }
    // Param2 low, Param3 high.
    std::uint16_t Value16() const { return static_cast<std::uint16_t>(bytes[5] | (bytes[6] << 8)); }
    bool SumsCorrect() const { return frameSumCorrect && dataSumCorrect; }
};

// What the device sends back for one request.
struct Answer {
    bool silent = false;                    // nothing is sent
    std::uint8_t status = 0x06;             // colon Status (angle replies have none: a
                                            // refusal goes out as FF FF FF in bytes 4..6)
    std::array<std::uint8_t, 4> data{};     // Data1..Data4; angle reply bytes 3..6
    std::size_t dataPairs = 4;              // colon: data pairs after Status (0 gives ":FRVC06" alone)
    std::vector<std::uint8_t> trailing;     // raw bytes sent right after the reply
    std::size_t dataPacketFollows = 0;      // the next N bytes and a sum are a data packet
    bool late = false;                      // goes out only after the device's late delay
    bool twice = false;                     // goes out twice, back to back
    bool againLate = false;                 // goes out, then once more after the late delay
    bool stray = false;                     // in its place goes an angle reply that names
                                            // no request (sequence 0xEE), whatever the framing

    static Answer Ack(std::uint8_t d1 = 0, std::uint8_t d2 = 0, std::uint8_t d3 = 0,
                      std::uint8_t d4 = 0);
    // The block reply "not accepted": FF FF FF in Data2..Data4.
    static Answer Nack();
    // Status 0x15.
    static Answer Refusal();
    // Status 0x07: neither acknowledge nor refusal, as from a peer in
    // between that forwarded nothing.
    static Answer OtherStatus();
    static Answer Silence();
};

// One way of framing requests and answers on the byte stream.
class Framing {
public:
    virtual ~Framing() = default;
    virtual std::string_view Name() const = 0;

    struct Found {
        std::size_t start = 0;    // offset of the frame's first byte
        std::size_t length = 0;   // bytes of the whole frame, line end included
        bool complete = false;    // false: a frame may start at `start`, more bytes needed
        Request request;          // when complete
    };
    // The earliest frame in `input`, complete or begun; nothing when no byte
    // of `input` can start one.
    virtual std::optional<Found> Find(std::span<const std::uint8_t> input) const = 0;
    // The bytes of `answer` to `request`.
    virtual std::vector<std::uint8_t> Encode(const Request& request, const Answer& answer) const = 0;
};

// Colon command lines (":TOVC0200" + 16 hexadecimal digits + CR LF) and
// ColonReply answers.
class ColonFraming final : public Framing {
public:
    std::string_view Name() const override { return "colon"; }
    std::optional<Found> Find(std::span<const std::uint8_t> input) const override;
    std::vector<std::uint8_t> Encode(const Request& request, const Answer& answer) const override;
};

// What a device of the angle framing puts where the framing leaves the
// choice to it. The default is what the other personalities assume.
struct AngleAnswerStyle {
    // Reply byte 2, which the host does not use: the frame's command, 0, or
    // a value that is neither.
    enum class Byte2 { Command, Zero, Other };
    // Bytes 1 and 2 of the reply to a data packet, which carries no frame:
    // those of the frame that announced the packet, 0 and 0, or another
    // frame's sequence number and a command that is not the frame's.
    enum class DataPacketEcho { AnnouncingFrame, Zero, Other };

    Byte2 byte2 = Byte2::Command;
    DataPacketEcho dataPacketEcho = DataPacketEcho::AnnouncingFrame;
    // Sent after each reply (after the data of a data reply), as CR LF.
    std::string lineEnd;
};

// Angle command texts ("<T" + 16 hexadecimal digits + ">") and AngleReply
// answers: byte 0 the address, 1 the request's sequence number, 2 its
// command (as the style says), 3..6 the answer's data, 7..9 zero.
class AngleFraming final : public Framing {
public:
    explicit AngleFraming(AngleAnswerStyle style = {}) : style_(std::move(style)) {}
    std::string_view Name() const override { return "angle"; }
    std::optional<Found> Find(std::span<const std::uint8_t> input) const override;
    std::vector<std::uint8_t> Encode(const Request& request, const Answer& answer) const override;

private:
    AngleAnswerStyle style_;
};

// Ways the device can be told to fail.
enum class Fault {
    Silence,    // the request is taken and nothing is done or answered
    Nack,       // answered "not accepted" (FF FF FF) instead of by the handler
    Refuse,     // answered with Status 0x15 instead of by the handler
    WrongSum,   // answered as though the request's sum had been wrong
    DropReply,  // the handler acts, but its answer is lost (and with it any
                // data packet that the answer announced is not awaited)
    OtherStatus,  // answered with Status 0x07, and nothing is done
    Late,       // the handler acts; its answer goes out after the late delay
    Duplicate,  // the handler acts; its answer goes out twice
    DuplicateLater,  // the handler acts; its answer goes out, and again after the late delay
    Noise,      // the request is taken and nothing is done; a stray "<F...>" reply that
                // names no request goes out in place of the answer
    StrayByte,  // the handler acts; one byte that belongs to no reply follows its answer
};

// The answer that `fault` puts in place of the handler's; nothing when the
// handler acts.
std::optional<Answer> AnswerInstead(std::optional<Fault> fault, const Request& request);
// Marks the handler's `answer` as `fault` says (lost, late, twice).
void MarkAnswer(std::optional<Fault> fault, Answer& answer);

class SimulatedDevice {
public:
    // Handler for one command byte.
    struct Command {
        // Block bytes that follow the frame (0: a plain command).
        std::function<std::size_t(const Request&)> blockLength;
        // The answer to a frame, a block packet, or the data packet that the
        // answer to this command announced.
        std::function<Answer(const Request&)> handle;
    };

    static constexpr int Always = -1;

    SimulatedDevice();
    ~SimulatedDevice();
    SimulatedDevice(const SimulatedDevice&) = delete;
    SimulatedDevice& operator=(const SimulatedDevice&) = delete;

    void AddFraming(std::unique_ptr<Framing> framing);
    void SetCommand(std::uint8_t command, Command handler);
    // For commands without an entry; the default acknowledges with zeros.
    void SetDefaultHandler(std::function<Answer(const Request&)> handler);

    // The next `times` requests (Always: every one until ClearFaults) whose
    // command byte is `command` (any command when empty) meet `fault`.
    // Several injections are used in the order given.
    void InjectFault(Fault fault, int times = 1, std::optional<std::uint8_t> command = std::nullopt);
    void ClearFaults();

    // Bytes from the host.
    void Receive(std::span<const std::uint8_t> bytes);
    // Every answer waits this long on the clock in force before it goes out
    // (0 unless told), as a device that takes its time.
    void SetReplyLatency(std::uint64_t ms);
    // How long the answers of Late faults wait on the clock in force.
    void SetLateDelay(std::uint64_t ms);

    // Bytes for the host whose time has come, at most `max`, oldest first.
    std::vector<std::uint8_t> TakeOutput(std::size_t max = SIZE_MAX);
    bool HasOutput() const;
    // Forgets unread input and output and any data phase under way (a
    // device that was reset).
    void ResetStream();

    std::vector<Request> Requests() const;
    void ClearRequests();
    // Bytes dropped because no framing could read them.
    std::size_t NoiseBytes() const;

private:
    struct FaultScript {
        Fault fault;
        int times;
        std::optional<std::uint8_t> command;
    };
    struct DataPhase {
        Request request;        // frame (Block) or announcing frame (Data)
        Request::Kind kind;
        std::size_t length;     // data bytes, the sum not counted
        const Framing* framing;
    };

    struct Pending {
        std::uint64_t dueMs;
        std::vector<std::uint8_t> bytes;
    };

    void Process();
    void Dispatch(Request request, const Framing& framing);
    // Queues `bytes` to go out `delayMs` from now.
    void Schedule(std::vector<std::uint8_t> bytes, std::uint64_t delayMs);
    // Moves the answers whose time has come into the output.
    void Release();
    std::optional<Fault> TakeFault(const Request& request);
    Answer Handle(const Request& request);

    mutable std::mutex lock_;
    std::vector<std::unique_ptr<Framing>> framings_;
    std::map<std::uint8_t, Command> commands_;
    std::function<Answer(const Request&)> defaultHandler_;
    std::vector<FaultScript> faults_;
    std::vector<std::uint8_t> input_;
    std::deque<std::uint8_t> output_;
    std::deque<Pending> pending_;  // in order of their due time
    std::uint64_t latencyMs_ = 0;
    std::uint64_t lateDelayMs_ = 0;
    std::optional<DataPhase> dataPhase_;
    std::vector<Request> requests_;
    std::size_t noise_ = 0;
};

// A device that speaks colon lines and acknowledges every command with zeros.
std::unique_ptr<SimulatedDevice> MakeColonDevice();
// The same with angle frames, answered in `style`.
std::unique_ptr<SimulatedDevice> MakeAngleDevice(AngleAnswerStyle style = {});

}  // namespace simdevice
