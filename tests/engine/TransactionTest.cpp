// The transactions of both framings against the simulated device, in memory
// on the virtual clock: plain commands, blocks, replies as they arrive, a
// stop and a closed link, and what a request's bytes and its reply owe each
// other on the link. Cases that only one framing has are marked so; the
// rest of each framing's transactions are in ColonTransactionTest.cpp and
// AngleTransactionTest.cpp.

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "engine/uDeviceUpdate.h"
#include "link/uCommApplication.h"
#include "platform/Clock.h"
#include "tests/engine/LinkFixture.h"
#include "tools/simdevice/MemoryAdapter.h"
#include "tools/simdevice/SimulatedDevice.h"

namespace {

using simdevice::Answer;
using simdevice::Fault;
using simdevice::Request;

// A command of either framing behind one face.
class AnyCommand {
public:
    virtual ~AnyCommand() = default;
    virtual void Set(std::uint8_t command, std::uint8_t sub, std::uint8_t p1 = 0, std::uint8_t p2 = 0,
                     std::uint8_t p3 = 0) = 0;
    virtual std::int32_t Execute(std::int32_t timeout) = 0;
    virtual std::int32_t ExecuteBlock(std::int32_t count, std::int32_t timeout) = 0;
    // SubCommand..Param3.
    virtual std::array<std::uint8_t, 4> Fields() const = 0;
    virtual std::span<std::uint8_t> Data() = 0;
    virtual void Clear() = 0;
    virtual std::uint8_t Command() const = 0;
    virtual bool OutOfStep() const = 0;
};

template <class TCmd>
class CommandOf final : public AnyCommand {
public:
    explicit CommandOf(TBaseCard* card) : cmd_(card) {}
    void Set(std::uint8_t command, std::uint8_t sub, std::uint8_t p1, std::uint8_t p2, std::uint8_t p3) override {
        SetCommandFields(cmd_, command, sub, p1, p2, p3);
    }
    std::int32_t Execute(std::int32_t timeout) override { return cmd_.Execute(timeout); }
    std::int32_t ExecuteBlock(std::int32_t count, std::int32_t timeout) override {
        return cmd_.ExecuteBlock(count, timeout);
    }
    std::array<std::uint8_t, 4> Fields() const override {
        return {cmd_.SubCommand, cmd_.Param1, cmd_.Param2, cmd_.Param3};
    }
    std::span<std::uint8_t> Data() override { return cmd_.Data; }
    void Clear() override { cmd_.Clear(); }
    std::uint8_t Command() const override { return cmd_.Command; }
    bool OutOfStep() const override { return cmd_.OutOfStep; }

private:
    TCmd cmd_;
};

struct Framing {
    const char* name;
    bool angle;
    std::unique_ptr<simdevice::SimulatedDevice> (*makeDevice)();
};

const Framing Framings[] = {
    {"Colon", false, &simdevice::MakeColonDevice},
    {"Angle", true, [] { return simdevice::MakeAngleDevice(); }},
};

// A whole reply dropped, alone or among stray bytes, shows the replies out
// of step.
bool ShowsOutOfStep(const std::vector<std::string>& lines) {
    return std::any_of(lines.begin(), lines.end(), [](const std::string& l) {
        return l.find("------Dropped------") != std::string::npos || l.ends_with(" among them");
    });
}

// Which framings a case of a table holds for.
enum class For { Both, Colon, Angle };

class TransactionTest : public link_test::TransactionFixture, public ::testing::WithParamInterface<Framing> {
protected:
    TransactionTest() : TransactionFixture(GetParam().makeDevice()) {}

    bool Angle() const { return GetParam().angle; }
    bool Holds(For which) const { return which == For::Both || (which == For::Angle) == Angle(); }
    const std::string& Pick(const std::string& colon, const std::string& angle) const {
        return Angle() ? angle : colon;
    }
    // A fresh command: an angle command's first frame carries sequence 1.
    std::unique_ptr<AnyCommand> NewCommand(TBaseCard* owner) {
        if (Angle()) return std::make_unique<CommandOf<TCommandQ20>>(owner);
        return std::make_unique<CommandOf<TCommandQ40Ex>>(owner);
    }
    std::string GetBootFrame() const { return Pick(":TOVC020000009a10000000aa", "<T00019a10000000ab>"); }
};

TEST_P(TransactionTest, PlainCommandOutcomes) {
    struct Case {
        const char* name;
        For which;
        std::optional<Fault> fault;
        Answer answer;
        std::int32_t result;
        std::string colonReply;  // the reply line (detailed log)
        std::string angleReply;
        std::array<std::uint8_t, 4> fields;  // SubCommand..Param3 afterwards
    };
    Answer shortAck = Answer::Ack();
    shortAck.dataPairs = 0;
    const Case cases[] = {
        {"answered", For::Both, {}, Answer::Ack(0x11, 0x22, 0x33, 0x44), 0, "------:FRVC0611223344------ACK",
         "------<F00019a11223344000000>------ACK", {0x11, 0x22, 0x33, 0x44}},
        {"bare acknowledge", For::Colon, {}, shortAck, 0, "------:FRVC06------ACK", "", {0, 0, 0, 0}},
        // A plain command takes FF FF FF as data, unlike a block. Angle
        // replies have no status byte: a plain command takes any complete
        // reply to its frame.
        {"FF data", For::Both, {}, Answer::Nack(), 0, "------:FRVC0600ffffff------ACK",
         "------<F00019a00ffffff000000>------ACK", {0, 0xFF, 0xFF, 0xFF}},
        {"refused", For::Colon, Fault::Refuse, {}, -1, "------:FRVC1500000000------NACK", "", {0, 0, 0, 0}},
        {"wrong sum", For::Colon, Fault::WrongSum, {}, -1, "------:FRVC1500000000------NACK", "", {0, 0, 0, 0}},
        // Only Status 0x06 acknowledges; any other is named.
        {"other status", For::Colon, Fault::OtherStatus, {}, -1, "------:FRVC0700000000------NACK------Status 0x07",
         "", {0, 0, 0, 0}},
        {"silent", For::Both, Fault::Silence, {}, -1, ":------TIMEO", ":------TIMEO", {0x10, 0, 0, 0}},
        {"reply lost", For::Both, Fault::DropReply, {}, -1, ":------TIMEO", ":------TIMEO", {0x10, 0, 0, 0}},
    };
    app.LogDetail = true;
    for (const Case& c : cases) {
        if (!Holds(c.which)) continue;
        SCOPED_TRACE(c.name);
        Restart();
        if (c.fault) device->InjectFault(*c.fault);
        Answering([&](const Request&) { return c.answer; });
        const auto cmd = NewCommand(&card);
        cmd->Set(0x9A, 0x10);
        EXPECT_EQ(cmd->Execute(1000), c.result);
        const std::string& reply = Pick(c.colonReply, c.angleReply);
        if (reply.ends_with("TIMEO")) {
            // The time-out, then the quiet wait that drains the line.
            EXPECT_GT(ElapsedMs(), 1000u + TCommand::DrainQuietMs);
            EXPECT_LE(ElapsedMs(), 1010u + TCommand::DrainQuietMs);
        } else {
            EXPECT_LE(ElapsedMs(), 10u);
        }
        EXPECT_EQ(Lines(), (std::vector<std::string>{"------" + GetBootFrame() + "------GetBoot", reply}));
        for (TObject* s : senders) EXPECT_EQ(s, &card);
        EXPECT_EQ(cmd->Fields(), c.fields);
        const auto requests = device->Requests();
        ASSERT_EQ(requests.size(), 1u);
        EXPECT_EQ(requests[0].text, GetBootFrame());
    }
}

TEST_P(TransactionTest, RepliesAsTheyArrive) {
    struct Case {
        const char* name;
        For which;
        std::vector<std::string> reads;  // what reaches the receive pipe, one piece per pass
        std::int32_t result;
        std::vector<std::string> last;   // the last log lines (detailed)
        std::uint8_t param2;
    };
    const Case cases[] = {
        {"noise first, split reply", For::Colon, {"\xff<F00>xx:FR", "VC0600", "000400\r", "\n"}, 0,
         {"------:FRVC0600000400------ACK"}, 4},
        {"noise first, split reply", For::Angle, {"\xff:FRVC06\r\n<", "F00019a1000", "0400000000>"}, 0,
         {"------<F00019a10000400000000>------ACK"}, 4},
        // What follows the answer in the same read is not the answer to
        // anything; a whole reply among it shows the replies out of step,
        // other bytes are noise.
        {"second reply in the same read dropped", For::Colon, {":FRVC0600000100\r\n:FRVC15\r\n"}, 0,
         {"------:FRVC0600000100------ACK",
          "------Dropped 9 bytes that came right after the answer: 1 reply among them"},
         1},
        {"second reply in the same read dropped", For::Angle, {"<F00019a0000010000><F00019a0000020000>"}, 0,
         {"------<F00019a0000010000>------ACK",
          "------Dropped 19 bytes that came right after the answer: 1 reply among them"},
         1},
        {"noise after the answer", For::Colon, {":FRVC0600000100\r\n\n\xff:FRVC"}, 0,
         {"------:FRVC0600000100------ACK", "------Dropped 7 bytes that came right after the answer"}, 1},
        {"CR LF after the answer", For::Angle, {"<F00019a0000010000>\r\n"}, 0,
         {"------<F00019a0000010000>------ACK", "------Dropped 2 bytes that came right after the answer"}, 1},
        {"wrong prefix given up, next one taken", For::Colon, {":FRVX0600000900\r\n", ":FRVC0600000200\r\n"}, 0,
         {"------:FRVC0600000200------ACK"}, 2},
        {"bare line feed never completes", For::Colon, {":FRVC06\n"}, -1, {"::FRVC06\n------TIMEO"}, 0},
        {"wrong second character skipped", For::Angle, {"<X00019a10>", "<F00019a0000070000>"}, 0,
         {"------<F00019a0000070000>------ACK"}, 7},
        {"second < dropped", For::Angle, {"<<F00019a0000070000>"}, -1, {":<------TIMEO"}, 0},
        // An angle reply names the frame it answers by its sequence number
        // in byte 1; one that names another frame, or is too short to name
        // any, is dropped and the wait goes on. Byte 2 is the device's own.
        {"four digits naming the frame", For::Angle, {"<F0301>"}, 0, {"------<F0301>------ACK"}, 0},
        {"two digits only", For::Angle, {"<F01>"}, -1,
         {"------<F01>------Dropped------Not the answer: too short to name its request", ":------TIMEO"}, 0},
        {"another frame's reply, then the answer", For::Angle, {"<F00059a0000050000>", "<F00019a0000060000>"}, 0,
         {"------<F00059a0000050000>------Dropped------Not the answer: sequence 5, the request has sequence 1",
          "------<F00019a0000060000>------ACK"},
         6},
        {"byte 2 zero", For::Angle, {"<F0001000000050000>"}, 0, {"------<F0001000000050000>------ACK"}, 5},
        {"byte 2 anything", For::Angle, {"<F00013c0000050000>"}, 0, {"------<F00013c0000050000>------ACK"}, 5},
        {"never closed", For::Angle, {"<F0102"}, -1, {":<F0102------TIMEO"}, 0},
    };
    app.LogDetail = true;
    for (const Case& c : cases) {
        if (!Holds(c.which)) continue;
        SCOPED_TRACE(c.name);
        Restart();
        device->InjectFault(Fault::Silence, simdevice::SimulatedDevice::Always);
        auto pump = Feed(c.reads);
        const auto cmd = NewCommand(&card);
        cmd->Set(0x9A, 0);
        EXPECT_EQ(cmd->Execute(200), c.result);
        const std::vector<std::string> lines = Lines();
        ASSERT_GE(lines.size(), c.last.size());
        EXPECT_EQ(std::vector<std::string>(lines.end() - static_cast<std::ptrdiff_t>(c.last.size()), lines.end()),
                  c.last);
        if (c.result == 0) {
            EXPECT_EQ(cmd->Fields()[2], c.param2);
        }
        // A whole reply dropped on the way shows the replies out of step.
        EXPECT_EQ(cmd->OutOfStep(), ShowsOutOfStep(lines));
    }
}

TEST_P(TransactionTest, Blocks) {
    struct Case {
        const char* name;
        For which;
        std::optional<Fault> fault;
        std::int32_t count;
        std::int32_t result;
        std::string colonLast;
        std::string angleLast;
        std::size_t requests;
    };
    const Case cases[] = {
        {"accepted", For::Both, {}, 128, 0, "------:FRVC0600000000------ACK", "------<F00019a00000000000000>------ACK",
         1},
        {"not accepted", For::Both, Fault::Nack, 128, -1, "------:FRVC0600ffffff------NACK",
         "------<F00019a00ffffff000000>------NACK", 1},
        {"refused", For::Colon, Fault::Refuse, 128, -1, "------:FRVC1500000000------NACK", "", 1},
        {"other status", For::Colon, Fault::OtherStatus, 128, -1, "------:FRVC0700000000------NACK------Status 0x07",
         "", 1},
        {"sum taken as wrong", For::Both, Fault::WrongSum, 128, -1, "------:FRVC0600ffffff------NACK",
         "------<F00019a00ffffff000000>------NACK", 1},
        {"block dropped", For::Both, Fault::Silence, 128, -1, ":------TIMEO", ":------TIMEO", 1},
        {"too long", For::Both, {}, 4097, -1, "------NACK", "------NACK", 0},
        {"negative", For::Both, {}, -1, -1, "------NACK", "------NACK", 0},
    };
    app.LogDetail = true;
    Answering([](const Request&) { return Answer::Ack(); }, 128);
    // Data that looks like frames and replies of both framings must go
    // through as data.
    const std::string looksLikeText = ":FRVC0600000000\r\n<T00019a10000000ab><F01>";
    for (const Case& c : cases) {
        if (!Holds(c.which)) continue;
        SCOPED_TRACE(c.name);
        Restart();
        if (c.fault) device->InjectFault(*c.fault);
        const auto cmd = NewCommand(&card);
        cmd->Set(0x9A, 0xA0, 0x10, 0x2C, 0x01);  // block 300
        const std::span<std::uint8_t> data = cmd->Data();
        for (std::size_t i = 0; i < 128; ++i) {
            data[i] = static_cast<std::uint8_t>(i < looksLikeText.size() ? looksLikeText[i] : i * 7);
        }
        EXPECT_EQ(cmd->ExecuteBlock(c.count, 5000), c.result);
        EXPECT_EQ(Lines().front(),
                  Pick("------:TOVC020000009aa0102c0177------GetBoot", "------<T00019aa0102c0178>------GetBoot"));
        EXPECT_EQ(Lines().back(), Pick(c.colonLast, c.angleLast));
        const auto requests = device->Requests();
        ASSERT_EQ(requests.size(), c.requests);
        if (c.requests == 0) continue;
        EXPECT_EQ(requests[0].kind, Request::Kind::Block);
        EXPECT_EQ(requests[0].Value16(), 300);
        EXPECT_TRUE(requests[0].SumsCorrect());
        EXPECT_TRUE(std::equal(requests[0].data.begin(), requests[0].data.end(), data.begin()));
        EXPECT_EQ(requests[0].data.size(), 128u);
    }
}

TEST_P(TransactionTest, AbortFromThePump) {
    device->InjectFault(Fault::Silence, simdevice::SimulatedDevice::Always);
    int passes = 0;
    msgpump::ScopedMessagePump pump([&] {
        if (++passes == 3) card.Abort = true;  // the operator's Stop, in the second wait pass
    });
    card.Abort = true;  // left over from an earlier stop: cleared at the start
    const auto cmd = NewCommand(&card);
    cmd->Set(0x9A, 0);
    EXPECT_EQ(cmd->ExecuteBlock(16, 100000), -1);
    // One pass after the start line's event, two in the wait, one after the
    // abort line's event.
    EXPECT_EQ(passes, 4);
    EXPECT_EQ(ElapsedMs(), 20u);
    EXPECT_EQ(Lines().back(), "------NACK");
}

TEST_P(TransactionTest, ClosedLink) {
    adapter.Close();
    for (bool detail : {true, false}) {
        SCOPED_TRACE(detail ? "detailed log" : "short log");
        Restart();
        app.LogDetail = detail;
        const auto cmd = NewCommand(&card);
        cmd->Set(0x9A, 0x10);
        EXPECT_EQ(cmd->Execute(700), -1);
        EXPECT_EQ(device->Requests().size(), 0u);
        if (detail) {
            EXPECT_EQ(Lines(), (std::vector<std::string>{"------" + GetBootFrame() + "------GetBoot", "------NACK"}));
            EXPECT_EQ(ElapsedMs(), 0u);
        } else {
            EXPECT_EQ(Lines(), (std::vector<std::string>{"------GetBoot", ":------TIMEO"}));
            EXPECT_GT(ElapsedMs(), 700u);
        }
        // Clear leaves nothing of the request behind.
        cmd->Clear();
        EXPECT_EQ(cmd->Command(), 0);
    }
}

// A request's bytes go out whole even when the transaction that wrote them
// ended before they did: the next request follows them, and the device
// never reads a block cut short.
TEST_P(TransactionTest, ABlockStillGoingOutIsNotCutByTheNextRequest) {
    Answering([](const Request&) { return Answer::Ack(); }, 128);
    // The link carries nothing while the block's transaction runs, as a
    // write thread that lags behind, and the stop comes in its wait.
    clock.SetOnAdvance(nullptr);
    int passes = 0;
    std::unique_ptr<msgpump::ScopedMessagePump> pump = std::make_unique<msgpump::ScopedMessagePump>([&] {
        if (++passes == 2) card.Abort = true;
    });
    const auto cmd = NewCommand(&card);
    cmd->Set(0x9A, 0xA0, 0x10, 0x05, 0x00);
    for (std::size_t i = 0; i < 128; ++i) cmd->Data()[i] = static_cast<std::uint8_t>(i * 3);
    EXPECT_EQ(cmd->ExecuteBlock(128, 5000), -1);
    EXPECT_TRUE(device->Requests().empty());
    ASSERT_GT(app.Query().TxPipe().Count(), 0);
    pump.reset();
    clock.SetOnAdvance([this](std::uint64_t) { adapter.Transfer(); });

    cmd->Set(0x9A, 0x10);
    cmd->Execute(1000);
    const auto requests = device->Requests();
    ASSERT_EQ(requests.size(), 2u);
    EXPECT_EQ(requests[0].kind, Request::Kind::Block);
    EXPECT_EQ(requests[0].data.size(), 128u);
    EXPECT_TRUE(requests[0].SumsCorrect());
    EXPECT_EQ(requests[0].data[127], static_cast<std::uint8_t>(127 * 3));
    EXPECT_EQ(requests[1].kind, Request::Kind::Frame);
    EXPECT_EQ(requests[1].SubCommand(), 0x10);
    EXPECT_EQ(device->NoiseBytes(), 0u);
}

// A reply that is in the receive pipe before the request has gone out
// cannot be its answer: it is dropped with why, and the wait goes on for
// the one that comes after.
TEST_P(TransactionTest, AReplyBeforeTheRequestIsOutIsDropped) {
    Answering([](const Request&) { return Answer::Ack(0, 0, 0x22); });
    const std::string early = Pick(":FRVC0600003300\r\n", "<F00019a0000330000>");
    bool fed = false;
    msgpump::ScopedMessagePump pump([&] {
        // Once the request is in the transmit pipe, before the link carries it.
        if (!fed && app.Query().TxPipe().Count() > 0) {
            fed = true;
            app.Query().RxPipe().Write(early.data(), static_cast<std::int32_t>(early.size()));
        }
    });
    app.LogDetail = true;
    const auto cmd = NewCommand(&card);
    cmd->Set(0x9A, 0x10);
    EXPECT_EQ(cmd->Execute(1000), 0);
    EXPECT_TRUE(fed);
    EXPECT_EQ(cmd->Fields()[2], 0x22);
    const std::string earlyText = early.ends_with("\r\n") ? early.substr(0, early.size() - 2) : early;
    EXPECT_EQ(Lines(), (std::vector<std::string>{
                           "------" + GetBootFrame() + "------GetBoot",
                           "------" + earlyText + "------Dropped------Not the answer: it came before the request was all sent",
                           Pick("------:FRVC0600002200------ACK", "------<F00019a00002200000000>------ACK")}));
    EXPECT_TRUE(cmd->OutOfStep());
}

// The clock for a link whose sending takes a while, as a write that blocks
// does: the first reading after bytes went into the link finds SendMs more
// passed. Readings while time moves (the simulated device's, as the link
// carries the bytes) leave it alone.
class SlowSendingClock final : public platform::Clock {
public:
    SlowSendingClock(platform::VirtualClock& clock, TCommApplication& app, std::uint64_t sendMs)
        : clock_(clock), app_(app), sendMs_(sendMs), written_(app.Query().TxPipe().TotalIn()) {}
    std::uint64_t NowUs() override {
        const std::uint64_t written = app_.Query().TxPipe().TotalIn();
        if (sendMs_ != 0 && !moving_ && written != written_) {
            written_ = written;
            Move([this] { clock_.AdvanceMs(sendMs_); });
        }
        return clock_.NowUs();
    }
    void SleepUs(std::uint64_t us) override {
        Move([this, us] { clock_.SleepUs(us); });
    }
    std::chrono::system_clock::time_point WallTime() override { return clock_.WallTime(); }

private:
    template <class TMove>
    void Move(TMove&& move) {
        const bool was = moving_;
        moving_ = true;
        move();
        moving_ = was;
    }

    platform::VirtualClock& clock_;
    TCommApplication& app_;
    std::uint64_t sendMs_;
    std::uint64_t written_;
    bool moving_ = false;
};

// A request that the link reports as not delivered goes out again every
// ResendAfterMs while its try's time-out runs, never at the time-out itself:
// a try no longer than that sends once, even when its sending took a while,
// since the time-out counts from the sending. Each try tells why once and
// ends as a silent one does.
TEST_P(TransactionTest, ARequestNotDeliveredIsSentAgainEveryTwoSecondsWithinItsTry) {
    adapter.Close();
    ASSERT_TRUE(adapter.Open(static_cast<std::int32_t>(TDevType::UDP)));
    adapter.SetPortClosed(true);
    const struct {
        std::int32_t timeout;
        std::uint64_t sendMs;  // how long each sending takes
        std::uint64_t sendings;
    } cases[] = {
        {TDeviceUpdate::ProbeTimeout, 0, 1},
        {TCommand::ResendAfterMs, 0, 1},
        {TCommand::ResendAfterMs, 10, 1},
        {TCommand::ResendAfterMs + 20, 0, 2},
        {3 * TCommand::ResendAfterMs + 20, 0, 4},
    };
    const auto cmd = NewCommand(&card);
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.timeout << " ms, sending takes " << c.sendMs << " ms");
        Restart();
        SlowSendingClock slowClock(clock, app, c.sendMs);
        const platform::ScopedClock slowSending(slowClock);
        const std::uint64_t before = adapter.UndeliveredTransfers();
        cmd->Set(0x9A, 0x10);
        EXPECT_EQ(cmd->Execute(c.timeout), -1);
        EXPECT_EQ(adapter.UndeliveredTransfers() - before, c.sendings);
        EXPECT_EQ(Lines(), (std::vector<std::string>{"------GetBoot",
                                                     "------" + simdevice::MemoryAdapter::UndeliveredReason(),
                                                     ":------TIMEO"}));
        EXPECT_TRUE(device->Requests().empty());
    }
}

// A request that the link reported as not delivered goes out again within
// its try. A reply that began before that latest sending was all sent
// cannot answer it, even one that came after the first sending: it is
// dropped with why, and the device's answer to the request it got is taken.
TEST_P(TransactionTest, AReplyThatBeganBeforeTheLatestSendingIsNotTaken) {
    adapter.Close();
    ASSERT_TRUE(adapter.Open(static_cast<std::int32_t>(TDevType::UDP)));
    Answering([](const Request&) { return Answer::Ack(0, 0, 0x22); });
    const std::string early = Pick(":FRVC0600003300\r\n", "<F00019a0000330000>");
    adapter.SetPortClosed(true);
    // The first sending met the closed port. Once the request is in the
    // transmit pipe again, the link carries nothing for one pass and the
    // reply comes: the wait reads it while the link's own mark still stands
    // at the first sending, so only the request's mark can keep it out.
    enum class Step { Closed, Held, Carried } step = Step::Closed;
    bool readWhileHeld = false;
    msgpump::ScopedMessagePump pump([&] {
        if (step == Step::Closed && adapter.UndeliveredTransfers() > 0 && app.Query().TxPipe().Count() > 0) {
            step = Step::Held;
            clock.SetOnAdvance(nullptr);
            adapter.SetPortClosed(false);
            app.Query().RxPipe().Write(early.data(), static_cast<std::int32_t>(early.size()));
        } else if (step == Step::Held && app.Query().RxPipe().Count() == 0) {
            step = Step::Carried;
            readWhileHeld = app.Query().TxPipe().Count() > 0;
            clock.SetOnAdvance([this](std::uint64_t) { adapter.Transfer(); });
        }
    });
    app.LogDetail = true;
    const auto cmd = NewCommand(&card);
    cmd->Set(0x9A, 0x10);
    EXPECT_EQ(cmd->Execute(5000), 0);
    EXPECT_TRUE(readWhileHeld);
    EXPECT_EQ(cmd->Fields()[2], 0x22);
    const std::string earlyText = early.ends_with("\r\n") ? early.substr(0, early.size() - 2) : early;
    EXPECT_EQ(Lines(), (std::vector<std::string>{
                           "------" + GetBootFrame() + "------GetBoot",
                           "------" + simdevice::MemoryAdapter::UndeliveredReason(),
                           "------" + earlyText + "------Dropped------Not the answer: it came before the request was all sent",
                           Pick("------:FRVC0600002200------ACK", "------<F00019a00002200000000>------ACK")}));
    EXPECT_EQ(device->Requests().size(), 1u);
}

// What waited in the receive pipe when a request goes out is thrown away; a
// whole reply among it shows the replies out of step, noise does not.
TEST_P(TransactionTest, BytesWaitingAtTheStartAreDropped) {
    const struct {
        const char* name;
        std::string waiting;
        std::string line;
        bool outOfStep;
    } cases[] = {
        {"a reply", Pick(":FRVC0600000000\r\n", "<F00059a0000000000>"),
         Pick("------Dropped 17 bytes that came before the request: 1 reply among them",
              "------Dropped 19 bytes that came before the request: 1 reply among them"),
         true},
        {"two replies", Pick(":FRVC06\r\n:FRVC06\r\n", "<F0005><F0005>"),
         Pick("------Dropped 18 bytes that came before the request: 2 replies among them",
              "------Dropped 14 bytes that came before the request: 2 replies among them"),
         true},
        {"noise", "\r\n\xff", "------Dropped 3 bytes that came before the request", false},
        {"a reply cut short", Pick(":FRVC0600", "<F00059a"),
         Pick("------Dropped 9 bytes that came before the request",
              "------Dropped 8 bytes that came before the request"),
         false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Restart();
        app.Query().RxPipe().Write(c.waiting.data(), static_cast<std::int32_t>(c.waiting.size()));
        const auto cmd = NewCommand(&card);
        cmd->Set(0x9A, 0x10);
        EXPECT_EQ(cmd->Execute(1000), 0);
        EXPECT_EQ(Lines(), (std::vector<std::string>{"------GetBoot", c.line, "------ACK"}));
        EXPECT_EQ(cmd->OutOfStep(), c.outOfStep);
    }
}

// A reply split between the bytes right after an answer and those waiting
// at the next request's start is still one whole reply out of turn.
TEST_P(TransactionTest, AReplySplitAcrossTwoRequestsStillCounts) {
    device->InjectFault(Fault::Silence, simdevice::SimulatedDevice::Always);
    const std::string answer = Pick(":FRVC0600000100\r\n", "<F00019a0000010000>");
    const std::string copy = Pick(":FRVC0600000100\r\n", "<F00019a0000010000>");
    const auto cmd = NewCommand(&card);
    {
        auto pump = Feed({answer + copy.substr(0, 7)});
        cmd->Set(0x9A, 0x10);
        EXPECT_EQ(cmd->Execute(200), 0);
    }
    EXPECT_FALSE(cmd->OutOfStep());
    Restart();
    device->InjectFault(Fault::Silence, simdevice::SimulatedDevice::Always);
    const std::string tail = copy.substr(7);
    app.Query().RxPipe().Write(tail.data(), static_cast<std::int32_t>(tail.size()));
    auto pump = Feed({Pick(":FRVC0600000200\r\n", "<F00029a0000020000>")});
    cmd->Set(0x9A, 0x10);
    EXPECT_EQ(cmd->Execute(200), 0);
    EXPECT_EQ(Lines()[1], "------Dropped " + std::to_string(tail.size()) +
                              " bytes that came before the request: 1 reply among them");
    EXPECT_TRUE(cmd->OutOfStep());
}

INSTANTIATE_TEST_SUITE_P(Framings, TransactionTest, ::testing::ValuesIn(Framings),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
