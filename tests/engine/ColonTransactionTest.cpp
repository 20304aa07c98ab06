// Colon transactions against the simulated device, in memory on the virtual
// clock.

#include <gtest/gtest.h>

#include <memory>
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

class ColonTransactionTest : public link_test::MemoryLinkFixture {
protected:
    ColonTransactionTest() : MemoryLinkFixture(simdevice::MakeColonDevice()) {}
};

TEST_F(ColonTransactionTest, PlainCommandOutcomes) {
    struct Case {
        const char* name;
        std::optional<Fault> fault;
        Answer answer;
        std::int32_t result;
        std::vector<std::string> lines;      // with the detailed log
        std::array<std::uint8_t, 4> fields;  // SubCommand..Param3 afterwards
    };
    const std::string start = "------:TOVC020000009a10000000aa------GetBoot";
    Answer shortAck = Answer::Ack();
    shortAck.dataPairs = 0;
    const Case cases[] = {
        {"acknowledged", {}, Answer::Ack(0x11, 0x22, 0x33, 0x44), 0,
         {start, "------:FRVC0611223344------ACK"}, {0x11, 0x22, 0x33, 0x44}},
        {"bare acknowledge", {}, shortAck, 0, {start, "------:FRVC06------ACK"}, {0, 0, 0, 0}},
        // A plain command takes FF FF FF as data, unlike a block.
        {"FF data", {}, Answer::Nack(), 0, {start, "------:FRVC0600ffffff------ACK"}, {0, 0xFF, 0xFF, 0xFF}},
        {"refused", Fault::Refuse, {}, -1, {start, "------:FRVC1500000000------NACK"}, {0, 0, 0, 0}},
        {"wrong sum", Fault::WrongSum, {}, -1, {start, "------:FRVC1500000000------NACK"}, {0, 0, 0, 0}},
        // Only Status 0x06 acknowledges; any other is named.
        {"other status", Fault::OtherStatus, {}, -1, {start, "------:FRVC0700000000------NACK------Status 0x07"},
         {0, 0, 0, 0}},
        {"silent", Fault::Silence, {}, -1, {start, ":------TIMEO"}, {0x10, 0, 0, 0}},
        {"reply lost", Fault::DropReply, {}, -1, {start, ":------TIMEO"}, {0x10, 0, 0, 0}},
    };
    app.LogDetail = true;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Restart();
        device->ClearFaults();
        if (c.fault) device->InjectFault(*c.fault);
        device->SetCommand(0x9A, {nullptr, [&](const Request&) { return c.answer; }});
        TCommandQ40Ex cmd(&card);
        cmd.Command = 0x9A;
        cmd.SubCommand = 0x10;
        const std::string frame = cmd.BuildFrame();
        EXPECT_EQ(cmd.Execute(1000), c.result);
        if (c.result == -1 && c.lines[1].ends_with("TIMEO")) {
            // The time-out, then the quiet wait that drains the line.
            EXPECT_GT(ElapsedMs(), 1000u + TCommand::DrainQuietMs);
            EXPECT_LE(ElapsedMs(), 1010u + TCommand::DrainQuietMs);
        } else {
            EXPECT_LE(ElapsedMs(), 10u);
        }
        EXPECT_EQ(Lines(), c.lines);
        for (TObject* s : senders) EXPECT_EQ(s, &card);
        const auto requests = device->Requests();
        ASSERT_EQ(requests.size(), 1u);
        EXPECT_EQ(requests[0].text + "\r\n", frame);
        EXPECT_EQ((std::array<std::uint8_t, 4>{cmd.SubCommand, cmd.Param1, cmd.Param2, cmd.Param3}),
                  c.fields);
    }
}

TEST_F(ColonTransactionTest, ShortLogOmitsRawText) {
    device->SetCommand(0x9A, {nullptr, [](const Request&) { return Answer::Ack(1, 2, 3, 4); }});
    TCommandQ40Ex cmd(&card);
    cmd.Command = 0x9A;
    cmd.SubCommand = 0x10;
    EXPECT_EQ(cmd.Execute(1000), 0);
    EXPECT_EQ(Lines(), (std::vector<std::string>{"------GetBoot", "------ACK"}));
}

TEST_F(ColonTransactionTest, RepliesAsTheyArrive) {
    struct Case {
        const char* name;
        std::vector<std::string> reads;  // what reaches the receive pipe, one piece per pass
        std::int32_t result;
        std::string last;                // last log line (detailed)
        std::uint8_t param2;
    };
    const Case cases[] = {
        {"noise first, split reply", {"\xff<F00>xx:FR", "VC0600", "000400\r", "\n"}, 0,
         "------:FRVC0600000400------ACK", 4},
        {"second reply in the same read dropped", {":FRVC0600000100\r\n:FRVC15\r\n"}, 0,
         "------:FRVC0600000100------ACK", 1},
        {"wrong prefix given up, next one taken", {":FRVX0600000900\r\n", ":FRVC0600000200\r\n"}, 0,
         "------:FRVC0600000200------ACK", 2},
        {"bare line feed never completes", {":FRVC06\n"}, -1, "::FRVC06\n------TIMEO", 0},
    };
    app.LogDetail = true;
    device->InjectFault(Fault::Silence, simdevice::SimulatedDevice::Always);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Restart();
        std::size_t next = 0;
        msgpump::ScopedMessagePump pump([&] {
            // Once the frame is out (the start line's event comes before).
            if (!device->Requests().empty() && next < c.reads.size()) {
                const std::string& piece = c.reads[next++];
                app.Query().RxPipe().Write(piece.data(), static_cast<std::int32_t>(piece.size()));
            }
        });
        TCommandQ40Ex cmd(&card);
        cmd.Command = 0x9A;
        EXPECT_EQ(cmd.Execute(200), c.result);
        EXPECT_EQ(Lines().back(), c.last);
        if (c.result == 0) {
            EXPECT_EQ(cmd.Param2, c.param2);
        }
    }
}

TEST_F(ColonTransactionTest, CallerRetriesAfterSilence) {
    device->InjectFault(Fault::Silence, 1);
    device->SetCommand(0x9A, {nullptr, [](const Request&) { return Answer::Ack(0, 0, 6); }});
    TCommandQ40Ex cmd(&card);
    cmd.Command = 0x9A;
    cmd.SubCommand = 0xA1;
    EXPECT_EQ(cmd.Execute(700), -1);
    cmd.SubCommand = 0xA1;
    EXPECT_EQ(cmd.Execute(700), 0);
    EXPECT_EQ(cmd.Param2, 6);
    const auto requests = device->Requests();
    ASSERT_EQ(requests.size(), 2u);
    EXPECT_EQ(requests[0].text, requests[1].text);
}

TEST_F(ColonTransactionTest, Blocks) {
    struct Case {
        const char* name;
        std::optional<Fault> fault;
        std::int32_t count;
        std::int32_t result;
        std::string last;
        std::size_t requests;
    };
    const Case cases[] = {
        {"accepted", {}, 128, 0, "------:FRVC0600000000------ACK", 1},
        {"not accepted", Fault::Nack, 128, -1, "------:FRVC0600ffffff------NACK", 1},
        {"refused", Fault::Refuse, 128, -1, "------:FRVC1500000000------NACK", 1},
        {"other status", Fault::OtherStatus, 128, -1, "------:FRVC0700000000------NACK------Status 0x07", 1},
        {"sum taken as wrong", Fault::WrongSum, 128, -1, "------:FRVC0600ffffff------NACK", 1},
        {"block dropped", Fault::Silence, 128, -1, ":------TIMEO", 1},
        {"too long", {}, 4097, -1, "------NACK", 0},
        {"negative", {}, -1, -1, "------NACK", 0},
    };
    app.LogDetail = true;
    device->SetCommand(0x9A, {[](const Request& r) { return r.SubCommand() == 0xA0 ? 128u : 0u; }, nullptr});
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Restart();
        device->ClearFaults();
        if (c.fault) device->InjectFault(*c.fault);
        TCommandQ40Ex cmd(&card);
        cmd.Command = 0x9A;
        cmd.SubCommand = 0xA0;
        cmd.Param1 = 0x10;
        cmd.Param2 = 0x2C;
        cmd.Param3 = 0x01;  // block 300
        for (std::size_t i = 0; i < 128; ++i) cmd.Data[i] = static_cast<std::uint8_t>(i == 5 ? ':' : i * 7);
        EXPECT_EQ(cmd.ExecuteBlock(c.count, 5000), c.result);
        EXPECT_EQ(Lines().back(), c.last);
        EXPECT_EQ(Lines().front(), "------:TOVC020000009aa0102c0177------GetBoot");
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

TEST_F(ColonTransactionTest, AbortFromThePump) {
    device->InjectFault(Fault::Silence, simdevice::SimulatedDevice::Always);
    int passes = 0;
    msgpump::ScopedMessagePump pump([&] {
        if (++passes == 3) card.Abort = true;  // the operator's Stop, in the second wait pass
    });
    card.Abort = true;  // left over from an earlier stop: cleared at the start
    TCommandQ40Ex cmd(&card);
    cmd.Command = 0x9A;
    EXPECT_EQ(cmd.ExecuteBlock(0, 100000), -1);
    // One pass after the start line's event, two in the wait, one after the
    // abort line's event.
    EXPECT_EQ(passes, 4);
    EXPECT_EQ(ElapsedMs(), 20u);
    EXPECT_EQ(Lines().back(), "------NACK");
}

TEST_F(ColonTransactionTest, CommandWithoutOwner) {
    msgpump::ScopedMessagePump pump([&] { card.Abort = true; });
    TCommandQ40Ex cmd(nullptr);
    cmd.Command = 0x68;
    EXPECT_EQ(cmd.Execute(1000), 0);
    EXPECT_FALSE(cmd.Aborted());
    cmd.SetAbort(true);  // nothing to set
    EXPECT_FALSE(cmd.Aborted());
    EXPECT_EQ(Lines().front(), "------Undefined");
    EXPECT_EQ(senders, (std::vector<TObject*>{nullptr, nullptr}));
}

TEST_F(ColonTransactionTest, ClosedLink) {
    adapter.Close();
    for (bool detail : {true, false}) {
        SCOPED_TRACE(detail ? "detailed log" : "short log");
        Restart();
        app.LogDetail = detail;
        TCommandQ40Ex cmd(&card);
        cmd.Command = 0x9A;
        cmd.SubCommand = 0x10;
        EXPECT_EQ(cmd.Execute(700), -1);
        EXPECT_EQ(device->Requests().size(), 0u);
        if (detail) {
            EXPECT_EQ(Lines(), (std::vector<std::string>{"------:TOVC020000009a10000000aa------GetBoot",
                                                         "------NACK"}));
            EXPECT_EQ(ElapsedMs(), 0u);
        } else {
            EXPECT_EQ(Lines(), (std::vector<std::string>{"------GetBoot", ":------TIMEO"}));
            EXPECT_GT(ElapsedMs(), 700u);
        }
        // Clear leaves nothing of the request behind.
        cmd.Clear();
        EXPECT_EQ(cmd.Command, 0);
    }
}

TEST_F(ColonTransactionTest, ClearKeepsFieldsWhileBusy) {
    TCommandQ40Ex cmd(&card);
    cmd.Command = 0x9A;
    cmd.Data[4095] = 7;
    cmd.Busy = true;
    cmd.Clear();
    EXPECT_EQ(cmd.Command, 0x9A);
    cmd.Busy = false;
    cmd.Clear();
    EXPECT_EQ(cmd.Command, 0);
    EXPECT_EQ(cmd.Data[4095], 0);
}

TEST_F(ColonTransactionTest, CommandTimeoutByLinkKind) {
    struct Case {
        std::int32_t devType;
        std::int32_t cardTimeout;
        std::int32_t expected;
    };
    const Case cases[] = {{1, 1000, 1000}, {2, 1000, 2000}, {3, 1000, 1000}, {2, 10000, 11000}};
    for (const Case& c : cases) {
        ASSERT_TRUE(adapter.Open(c.devType));
        card.timeout = c.cardTimeout;
        EXPECT_EQ(uComm::TCommandQ40(&card).CommandTimeout(), c.expected) << c.devType;
        EXPECT_EQ(uComm::TCommandQ40(nullptr).CommandTimeout(), c.devType == 2 ? 2000 : 1000);
    }
}

TEST_F(ColonTransactionTest, NamesAndStatusWords) {
    EXPECT_EQ(TCommand::StatusWord(-1), "ACK");
    EXPECT_EQ(TCommand::StatusWord(-2), "NACK");
    EXPECT_EQ(TCommand::StatusWord(-3), "TIMEO");
    EXPECT_EQ(TCommand::StatusWord(0), "");
    TBaseCard base;
    EXPECT_EQ(base.Timeout(), 1000);
    EXPECT_EQ(TCommandQ40Ex(&base).CmdName(), "Undefined");
    card.OpId = 1;
    EXPECT_EQ(TCommandQ40Ex(&card).CmdName(), "GetBoot");
    card.OpId = 2;  // an id the card does not know leaves the name
    EXPECT_EQ(TCommandQ40Ex(&card).CmdName(), "Undefined");
}

TEST(ColonTimeStampTest, LocalTimeWithMilliseconds) {
    using namespace std::chrono;
    std::tm t{};
    t.tm_year = 2024 - 1900;
    t.tm_mon = 2;
    t.tm_mday = 9;
    t.tm_hour = 7;
    t.tm_min = 5;
    t.tm_sec = 3;
    t.tm_isdst = -1;
    const auto wall = system_clock::from_time_t(std::mktime(&t)) + milliseconds(45);
    platform::VirtualClock clock(wall);
    platform::ScopedClock scoped(clock);
    EXPECT_EQ(TCommand::TimeStamp(), "2024-03-09 07:05:03 045");
}

// The 1024-byte command of the owner-information and logo paths.
class ColonCommQ40Test : public ColonTransactionTest {
protected:
    void SetUp() override {
        ColonTransactionTest::SetUp();
        // A command announces a 128-byte data packet, then takes it.
        device->SetCommand(0x68, {nullptr, [](const Request& r) {
                                      Answer a = Answer::Ack();
                                      if (r.kind == Request::Kind::Frame && r.SubCommand() == 0xF2) {
                                          a.dataPacketFollows = 128;
                                      }
                                      return a;
                                  }});
    }
};

TEST_F(ColonCommQ40Test, CommandThenDataPacket) {
    int pumps = 0;
    msgpump::ScopedMessagePump pump([&] { ++pumps; });
    uComm::TCommandQ40 cmd(&card);
    cmd.Clear();
    cmd.Command = 0x68;
    cmd.SubCommand = 0xF2;
    EXPECT_NO_THROW(cmd.ExecuteChecked());
    EXPECT_EQ(ElapsedMs(), 20u);  // one 20 ms pass
    const int pumpsBefore = pumps;
    for (std::size_t i = 0; i < 128; ++i) cmd.Data[i] = static_cast<std::uint8_t>('A' + i % 26);
    EXPECT_NO_THROW(cmd.SendDataChecked(128, 10000));
    // The data packet's wait pumps no messages; only the log fan-out does.
    EXPECT_EQ(pumps - pumpsBefore, 1);
    const auto requests = device->Requests();
    ASSERT_EQ(requests.size(), 2u);
    EXPECT_EQ(requests[1].kind, Request::Kind::Data);
    EXPECT_EQ(requests[1].data.size(), 128u);
    EXPECT_TRUE(requests[1].dataSumCorrect);
    EXPECT_EQ(requests[1].data[27], 'B');
    // Start line, reply, reply: the data packet has no start line.
    EXPECT_EQ(Lines(), (std::vector<std::string>{"------GetBoot", "------ACK", "------ACK"}));
}

TEST_F(ColonCommQ40Test, FailuresRaise) {
    struct Case {
        const char* name;
        Fault fault;
        bool data;
    };
    const Case cases[] = {
        {"silent command", Fault::Silence, false},
        {"refused command", Fault::Refuse, false},
        {"silent data", Fault::Silence, true},
        {"data not accepted", Fault::Nack, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Restart();
        device->ResetStream();
        device->ClearFaults();
        uComm::TCommandQ40 cmd(&card);
        cmd.Command = 0x68;
        cmd.SubCommand = 0xF2;
        if (c.data) {
            cmd.ExecuteChecked();
            device->InjectFault(c.fault);
            try {
                cmd.SendDataChecked(128, 3000);
                ADD_FAILURE() << "no exception";
            } catch (const uComm::ECommand& e) {
                EXPECT_STREQ(e.what(), "Comm Error");
            }
        } else {
            device->InjectFault(c.fault);
            EXPECT_THROW(cmd.ExecuteChecked(), uComm::ECommand);
        }
    }
    uComm::TCommandQ40 cmd(&card);
    EXPECT_EQ(cmd.SendData(1025, 1000), -1);
}

TEST_F(ColonCommQ40Test, TimeOutAndAbortPerRead) {
    device->InjectFault(Fault::Silence, simdevice::SimulatedDevice::Always);
    uComm::TCommandQ40 cmd(&card);
    cmd.Command = 0x68;
    EXPECT_EQ(cmd.Execute(1000), -1);
    // The time-out, then the quiet wait that drains the line.
    EXPECT_GT(ElapsedMs(), 1000u + TCommand::DrainQuietMs);
    EXPECT_LE(ElapsedMs(), 1020u + TCommand::DrainQuietMs);

    // The abort flag is looked at after a whole read, so a reply in the same
    // read as the stop still completes.
    Restart();
    msgpump::ScopedMessagePump pump([&] {
        card.Abort = true;
        const std::string reply = ":FRVC0600000500\r\n";
        app.Query().RxPipe().Write(reply.data(), static_cast<std::int32_t>(reply.size()));
    });
    EXPECT_EQ(cmd.Execute(1000), 0);
    EXPECT_EQ(cmd.Param2, 5);
}

}  // namespace
