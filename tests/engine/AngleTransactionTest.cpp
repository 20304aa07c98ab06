// Angle transactions against the simulated device, in memory on the virtual
// clock: plain commands, blocks, data replies and (unit uComm) data packets.

#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "engine/uComm.h"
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

// A data reply: length L in bytes 5 and 6, then `sent` data bytes 0, 1, 2...
Answer DataReply(std::uint16_t length, std::size_t sent) {
    Answer a = Answer::Ack(0x03, 0, static_cast<std::uint8_t>(length & 0xFF), static_cast<std::uint8_t>(length >> 8));
    for (std::size_t i = 0; i < sent; ++i) a.trailing.push_back(static_cast<std::uint8_t>(i));
    return a;
}

class AngleTransactionTest : public link_test::MemoryLinkFixture {
protected:
    AngleTransactionTest() : MemoryLinkFixture(simdevice::MakeAngleDevice()) {}

    void Restart() {
        MemoryLinkFixture::Restart();
        device->ClearFaults();
        device->ResetStream();
        app.ClearBuffers();
    }
    void Answering(std::function<Answer(const Request&)> handle, std::size_t block = 0) {
        device->SetCommand(0x9A, {[block](const Request& r) { return r.SubCommand() == 0xA0 ? block : 0u; },
                                  std::move(handle)});
    }
    // Puts `pieces` into the receive pipe, one per pump pass, once the
    // request is out.
    std::unique_ptr<msgpump::ScopedMessagePump> Feed(std::vector<std::string> pieces) {
        auto next = std::make_shared<std::size_t>(0);
        return std::make_unique<msgpump::ScopedMessagePump>([this, pieces, next] {
            if (!device->Requests().empty() && *next < pieces.size()) {
                const std::string& piece = pieces[(*next)++];
                app.Query().RxPipe().Write(piece.data(), static_cast<std::int32_t>(piece.size()));
            }
        });
    }
};

TEST_F(AngleTransactionTest, PlainCommandOutcomes) {
    struct Case {
        const char* name;
        std::optional<Fault> fault;
        Answer answer;
        std::int32_t result;
        std::string reply;                   // last log line (detailed)
        std::array<std::uint8_t, 4> fields;  // SubCommand..Param3 afterwards
    };
    const Case cases[] = {
        {"answered", {}, Answer::Ack(0x11, 0x22, 0x33, 0x44), 0, "------<F00019a11223344000000>------ACK",
         {0x11, 0x22, 0x33, 0x44}},
        // There is no status byte: a plain command takes any complete reply.
        {"FF data", {}, Answer::Nack(), 0, "------<F00019a00ffffff000000>------ACK", {0, 0xFF, 0xFF, 0xFF}},
        {"silent", Fault::Silence, {}, -1, ":------TIMEO", {0x10, 0, 0, 0}},
        {"reply lost", Fault::DropReply, {}, -1, ":------TIMEO", {0x10, 0, 0, 0}},
    };
    app.LogDetail = true;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Restart();
        if (c.fault) device->InjectFault(*c.fault);
        Answering([&](const Request&) { return c.answer; });
        TCommandQ20 cmd(&card);  // a fresh object: its first frame carries sequence 1
        cmd.Command = 0x9A;
        cmd.SubCommand = 0x10;
        EXPECT_EQ(cmd.Execute(1000), c.result);
        if (c.result == 0) {
            EXPECT_LE(ElapsedMs(), 10u);
        } else {
            // The time-out, then the quiet wait that drains the line.
            EXPECT_GT(ElapsedMs(), 1000u + TCommand::DrainQuietMs);
            EXPECT_LE(ElapsedMs(), 1010u + TCommand::DrainQuietMs);
        }
        EXPECT_EQ(Lines(), (std::vector<std::string>{"------<T00019a10000000ab>------GetBoot", c.reply}));
        for (TObject* s : senders) EXPECT_EQ(s, &card);
        EXPECT_EQ((std::array<std::uint8_t, 4>{cmd.SubCommand, cmd.Param1, cmd.Param2, cmd.Param3}), c.fields);
        ASSERT_EQ(device->Requests().size(), 1u);
        EXPECT_EQ(device->Requests()[0].text, "<T00019a10000000ab>");
    }
}

TEST_F(AngleTransactionTest, SequenceRunsOnThroughRetries) {
    device->InjectFault(Fault::Silence, 2);
    TCommandQ20 cmd(&card);
    std::vector<int> results;
    for (int i = 0; i < 8; ++i) {
        cmd.Clear();  // leaves the counter alone
        cmd.Command = 0x6A;
        results.push_back(cmd.Execute(100));
    }
    EXPECT_EQ(results, (std::vector<int>{-1, -1, 0, 0, 0, 0, 0, 0}));
    std::vector<int> sequences;
    for (const Request& r : device->Requests()) sequences.push_back(r.Sequence());
    EXPECT_EQ(sequences, (std::vector<int>{1, 2, 3, 4, 5, 0, 1, 2}));
    EXPECT_EQ(cmd.Sequence, 2);
    EXPECT_EQ(cmd.FrameSequence, 2);  // the device's echo
}

TEST_F(AngleTransactionTest, RepliesAsTheyArrive) {
    struct Case {
        const char* name;
        std::vector<std::string> reads;  // one piece per pass
        std::int32_t result;
        std::string last;                // last log line (detailed)
        std::uint8_t param2;
    };
    const Case cases[] = {
        {"noise first, split reply", {"\xff:FRVC06\r\n<", "F00049a1000", "0400000000>"}, 0,
         "------<F00049a10000400000000>------ACK", 4},
        {"wrong second character skipped", {"<X00019a10>", "<F0001000000070000>"}, 0,
         "------<F0001000000070000>------ACK", 7},
        {"second < dropped", {"<<F0001000000070000>"}, -1, ":<------TIMEO", 0},
        {"four digits only", {"<F0305>"}, 0, "------<F0305>------ACK", 0},
        {"second reply in the same read dropped", {"<F0001000000010000><F0001000000020000>"}, 0,
         "------<F0001000000010000>------ACK", 1},
        {"never closed", {"<F0102"}, -1, ":<F0102------TIMEO", 0},
    };
    app.LogDetail = true;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Restart();
        device->InjectFault(Fault::Silence, simdevice::SimulatedDevice::Always);
        auto pump = Feed(c.reads);
        TCommandQ20 cmd(&card);
        cmd.Command = 0x9A;
        EXPECT_EQ(cmd.Execute(200), c.result);
        EXPECT_EQ(Lines().back(), c.last);
        if (c.result == 0) {
            EXPECT_EQ(cmd.Param2, c.param2);
        }
    }
}

TEST_F(AngleTransactionTest, Blocks) {
    struct Case {
        const char* name;
        std::optional<Fault> fault;
        std::int32_t count;
        std::int32_t result;
        std::string last;
        std::size_t requests;
    };
    const Case cases[] = {
        {"accepted", {}, 128, 0, "------<F00019a00000000000000>------ACK", 1},
        {"not accepted", Fault::Nack, 128, -1, "------<F00019a00ffffff000000>------NACK", 1},
        {"sum taken as wrong", Fault::WrongSum, 128, -1, "------<F00019a00ffffff000000>------NACK", 1},
        {"block dropped", Fault::Silence, 128, -1, ":------TIMEO", 1},
        {"too long", {}, 4097, -1, "------NACK", 0},
        {"negative", {}, -1, -1, "------NACK", 0},
    };
    app.LogDetail = true;
    Answering([](const Request&) { return Answer::Ack(); }, 128);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Restart();
        if (c.fault) device->InjectFault(*c.fault);
        TCommandQ20 cmd(&card);
        cmd.Command = 0x9A;
        cmd.SubCommand = 0xA0;
        cmd.Param1 = 0x10;
        cmd.Param2 = 0x2C;
        cmd.Param3 = 0x01;  // block 300
        // Data that looks like frames and replies must go through as data.
        const std::string looksLikeText = "<T00019a10000000ab><F01>";
        for (std::size_t i = 0; i < 128; ++i) {
            cmd.Data[i] = static_cast<std::uint8_t>(i < looksLikeText.size() ? looksLikeText[i] : i * 7);
        }
        EXPECT_EQ(cmd.ExecuteBlock(c.count, 5000), c.result);
        EXPECT_EQ(Lines().front(), "------<T00019aa0102c0178>------GetBoot");
        EXPECT_EQ(Lines().back(), c.last);
        const auto requests = device->Requests();
        ASSERT_EQ(requests.size(), c.requests);
        if (c.requests == 0) continue;
        EXPECT_EQ(requests[0].kind, Request::Kind::Block);
        EXPECT_EQ(requests[0].Value16(), 300);
        EXPECT_TRUE(requests[0].SumsCorrect());
        EXPECT_TRUE(std::equal(requests[0].data.begin(), requests[0].data.end(), cmd.Data.begin()));
        EXPECT_EQ(requests[0].data.size(), 128u);
    }
}

TEST_F(AngleTransactionTest, DataReplies) {
    struct Case {
        const char* name;
        std::uint16_t length;   // L in the reply
        std::size_t sent;       // data bytes the device sends after it
        std::size_t capacity;   // of the caller's buffer
        std::int32_t result;
        std::size_t stored;     // bytes written into the buffer
        bool timedOut;
    };
    const Case cases[] = {
        {"33 gives 32", 33, 32, 1025, 32, 32, false},
        {"more bytes than announced", 33, 40, 1025, 32, 32, false},
        {"larger than the buffer", 2000, 1999, 1025, 1025, 1025, false},
        {"across many reads", 1025, 1024, 1025, 1024, 1024, false},
        // L = 1 announces no data but one byte is still taken.
        {"L 1 with a byte", 1, 1, 16, 0, 1, false},
        {"L 1 without", 1, 0, 16, -1, 0, true},
        {"L 0", 0, 1, 16, -1, 1, false},
        {"no room at all", 5, 4, 0, 0, 0, false},
        {"too few bytes", 33, 10, 1025, -1, 10, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Restart();
        Answering([&](const Request&) { return DataReply(c.length, c.sent); });
        // Guard bytes around the caller's buffer show any write past it.
        std::vector<std::uint8_t> memory(c.capacity + 2, 0xEE);
        TCommandQ20 cmd(&card);
        cmd.Command = 0x9A;
        cmd.SubCommand = 0x03;
        const std::int32_t result = cmd.ExecuteData(std::span(memory.data() + 1, c.capacity), 3000);
        EXPECT_EQ(result, c.result);
        EXPECT_FALSE(cmd.Busy);
        EXPECT_EQ(memory.front(), 0xEE);
        EXPECT_EQ(memory.back(), 0xEE);
        for (std::size_t i = 0; i < c.capacity; ++i) {
            EXPECT_EQ(memory[i + 1], i < c.stored ? static_cast<std::uint8_t>(i) : 0xEE) << i;
        }
        const std::string last = Lines().back();
        if (c.timedOut) {
            EXPECT_TRUE(last.starts_with(":<F00019a03") && last.ends_with(">------TIMEO")) << last;
        } else {
            EXPECT_EQ(last, "------ACK");
        }
    }
}

TEST_F(AngleTransactionTest, DataReplyGuardsAgainstReentry) {
    Answering([](const Request&) { return DataReply(5, 4); });
    TCommandQ20 cmd(&card);
    cmd.Command = 0x9A;
    std::vector<std::int32_t> inner;
    std::array<std::uint8_t, 8> buffer{};
    msgpump::ScopedMessagePump pump([&] {
        if (!cmd.Busy || !inner.empty()) return;
        // A click handled during the wait.
        const std::size_t lines = log.size();
        inner.push_back(cmd.ExecuteData(buffer, 3000));
        EXPECT_EQ(log.size(), lines);  // no log line
        cmd.Clear();                   // leaves the fields alone while busy
        EXPECT_EQ(cmd.Command, 0x9A);
    });
    EXPECT_EQ(cmd.ExecuteData(buffer, 3000), 4);
    EXPECT_EQ(inner, (std::vector<std::int32_t>{-1}));
    EXPECT_EQ(device->Requests().size(), 1u);
    EXPECT_FALSE(cmd.Busy);
}

TEST_F(AngleTransactionTest, DataReplyAbortClearsBusy) {
    Answering([](const Request&) { return DataReply(100, 10); });
    int passes = 0;
    msgpump::ScopedMessagePump pump([&] {
        if (++passes == 5) card.Abort = true;
    });
    TCommandQ20 cmd(&card);
    std::array<std::uint8_t, 200> buffer{};
    EXPECT_EQ(cmd.ExecuteData(buffer, 100000), -1);
    EXPECT_FALSE(cmd.Busy);
    EXPECT_LT(ElapsedMs(), 100u);
    EXPECT_EQ(Lines().back(), "------NACK");
}

TEST_F(AngleTransactionTest, ClosedLink) {
    adapter.Close();
    for (bool detail : {true, false}) {
        SCOPED_TRACE(detail ? "detailed log" : "short log");
        Restart();
        app.LogDetail = detail;
        TCommandQ20 cmd(&card);
        cmd.Command = 0x9A;
        cmd.SubCommand = 0x10;
        EXPECT_EQ(cmd.Execute(700), -1);
        if (detail) {
            EXPECT_EQ(Lines(), (std::vector<std::string>{"------<T00019a10000000ab>------GetBoot", "------NACK"}));
            EXPECT_EQ(ElapsedMs(), 0u);
        } else {
            EXPECT_EQ(Lines(), (std::vector<std::string>{"------GetBoot", ":------TIMEO"}));
            EXPECT_GT(ElapsedMs(), 700u);
        }
        // The data reply transaction reports a closed link at once either way.
        Restart();
        std::array<std::uint8_t, 4> buffer{};
        EXPECT_EQ(cmd.ExecuteData(buffer, 3000), -1);
        EXPECT_EQ(ElapsedMs(), 0u);
        EXPECT_EQ(Lines().back(), "------NACK");
        EXPECT_FALSE(cmd.Busy);
        EXPECT_TRUE(device->Requests().empty());
    }
}

TEST_F(AngleTransactionTest, AbortFromThePump) {
    device->InjectFault(Fault::Silence, simdevice::SimulatedDevice::Always);
    int passes = 0;
    msgpump::ScopedMessagePump pump([&] {
        if (++passes == 3) card.Abort = true;
    });
    card.Abort = true;  // left over from an earlier stop: cleared at the start
    TCommandQ20 cmd(&card);
    cmd.Command = 0x9A;
    EXPECT_EQ(cmd.ExecuteBlock(16, 100000), -1);
    EXPECT_EQ(ElapsedMs(), 20u);
    EXPECT_EQ(Lines().back(), "------NACK");
}

TEST_F(AngleTransactionTest, CardNames) {
    struct Case {
        TBaseCard* card;
        std::int32_t op;
        const char* name;
    };
    TDeviceUpdate update;
    TVCard vcard;
    uComm::TLogoUpdateBase logoBase;
    const Case cases[] = {
        {&update, 1, "GetBoot"},       {&update, 2, "SetMcu"},          {&update, 3, "ReadBlockCount"},
        {&update, 4, "WriteBlock"},    {&update, 5, "Undefined"},       {&vcard, 10001, "ReadDeviceSN"},
        {&vcard, 20001, "WriteDeviceSN"}, {&vcard, 4, "Undefined"},     {&logoBase, 3, "ReadBlockCount"},
        {&logoBase, 4, "WriteBlock"},  {&logoBase, 5, ""},
    };
    for (const Case& c : cases) {
        c.card->OpId = c.op;
        EXPECT_EQ(TCommandQ20(c.card).CmdName(), c.name) << c.op;
    }
    EXPECT_EQ(update.Timeout(), 1000);
    EXPECT_EQ(update.AngleCommand.Owner, &update);
    EXPECT_EQ(update.ColonCommand.Owner, &update);
    EXPECT_EQ(vcard.AngleCommand.Owner, &vcard);
}

// The angle command of the owner-information and logo paths.
class AngleCommQ20Test : public AngleTransactionTest {
protected:
    void SetUp() override {
        AngleTransactionTest::SetUp();
        // A command announces a 128-byte data packet, then takes it.
        device->SetCommand(0x68, {nullptr, [](const Request& r) {
                                      Answer a = Answer::Ack(r.kind == Request::Kind::Data ? 0xDA : 0);
                                      if (r.kind == Request::Kind::Frame && r.SubCommand() == 0xF2) {
                                          a.dataPacketFollows = 128;
                                      }
                                      return a;
                                  }});
    }
};

TEST_F(AngleCommQ20Test, CommandThenDataPacket) {
    uComm::TAnglePacketCommand cmd(&card);
    cmd.Command = 0x68;
    cmd.SubCommand = 0xF2;
    EXPECT_NO_THROW(cmd.ExecuteChecked());
    for (std::size_t i = 0; i < 128; ++i) cmd.Data[i] = static_cast<std::uint8_t>("<F>"[i % 3]);
    EXPECT_NO_THROW(cmd.SendDataChecked(128, 10000));
    EXPECT_EQ(cmd.SubCommand, 0xDA);
    const auto requests = device->Requests();
    ASSERT_EQ(requests.size(), 2u);
    EXPECT_EQ(requests[1].kind, Request::Kind::Data);
    EXPECT_EQ(requests[1].data.size(), 128u);
    EXPECT_TRUE(requests[1].dataSumCorrect);
    // The data packet has no start line of its own.
    EXPECT_EQ(Lines(), (std::vector<std::string>{"------GetBoot", "------ACK", "------ACK"}));
}

TEST_F(AngleCommQ20Test, FailuresRaise) {
    struct Case {
        const char* name;
        Fault fault;
        bool data;
    };
    const Case cases[] = {
        {"silent command", Fault::Silence, false},
        {"silent data", Fault::Silence, true},
        {"data not accepted", Fault::Nack, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Restart();
        uComm::TAnglePacketCommand cmd(&card);
        cmd.Command = 0x68;
        cmd.SubCommand = 0xF2;
        if (c.data) {
            cmd.ExecuteChecked();
            device->InjectFault(c.fault);
            EXPECT_THROW(cmd.SendDataChecked(128, 3000), uComm::ECommand);
        } else {
            device->InjectFault(c.fault);
            EXPECT_THROW(cmd.ExecuteChecked(), uComm::ECommand);
        }
    }
    Restart();
    uComm::TAnglePacketCommand cmd(&card);
    EXPECT_EQ(cmd.SendData(4097, 1000), -1);
    EXPECT_EQ(Lines(), (std::vector<std::string>{"------NACK"}));
    EXPECT_TRUE(device->Requests().empty());
}

}  // namespace
