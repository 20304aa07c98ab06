// What only colon transactions have, against the simulated device in memory
// on the virtual clock: the short log, retries, a command without owner, the
// time-out per link kind and (unit uComm) data packets. What both framings
// share is in TransactionTest.cpp.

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

// Each test here runs the colon device in memory behind MemoryLinkFixture, which is built with the
// colon personality.
class ColonTransactionTest : public link_test::MemoryLinkFixture {
protected:
    ColonTransactionTest() : MemoryLinkFixture(simdevice::MakeColonDevice()) {}
};

TEST_F(ColonTransactionTest, ShortLogOmitsRawText) {
    device->SetCommand(0x9A, {nullptr, [](const Request&) { return Answer::Ack(1, 2, 3, 4); }});
    TCommandQ40Ex cmd(&card);
    cmd.Command = 0x9A;
    cmd.SubCommand = 0x10;
    EXPECT_EQ(cmd.Execute(1000), 0);
    // Only the card's operation name and the status word are logged, with no raw frame text.
    EXPECT_EQ(Lines(), (std::vector<std::string>{"------GetBoot", "------ACK"}));
}

TEST_F(ColonTransactionTest, CallerRetriesAfterSilence) {
    device->InjectFault(Fault::Silence, 1);
    device->SetCommand(0x9A, {nullptr, [](const Request&) { return Answer::Ack(0, 0, 6); }});
    TCommandQ40Ex cmd(&card);
    cmd.Command = 0x9A;
    cmd.SubCommand = 0xA1;
    // The silence uses up the whole 700 ms wait and Execute reports -1. SubCommand is then set
    // again so the retry is built from the same fields, which the equal request texts confirm.
    EXPECT_EQ(cmd.Execute(700), -1);
    cmd.SubCommand = 0xA1;
    EXPECT_EQ(cmd.Execute(700), 0);
    EXPECT_EQ(cmd.Param2, 6);
    const auto requests = device->Requests();
    ASSERT_EQ(requests.size(), 2u);
    EXPECT_EQ(requests[0].text, requests[1].text);
}

TEST_F(ColonTransactionTest, CommandWithoutOwner) {
    // The pump sets Abort on the card, but the command has no owner, so the transaction still ends
    // with 0 and Aborted stays false.
    msgpump::ScopedMessagePump pump([&] { card.Abort = true; });
    TCommandQ40Ex cmd(nullptr);
    cmd.Command = 0x68;
    EXPECT_EQ(cmd.Execute(1000), 0);
    EXPECT_FALSE(cmd.Aborted());
    cmd.SetAbort(true);  // nothing to set
    EXPECT_FALSE(cmd.Aborted());
    EXPECT_EQ(Lines().front(), "------Undefined");
    // Both senders the fixture records are null, as the command has no owner.
    EXPECT_EQ(senders, (std::vector<TObject*>{nullptr, nullptr}));
}

TEST_F(ColonTransactionTest, ClearKeepsFieldsWhileBusy) {
    TCommandQ40Ex cmd(&card);
    cmd.Command = 0x9A;
    cmd.Data[4095] = 7;
    cmd.Busy = true;
    // Clear leaves every field alone while Busy is set; once Busy is false it zeroes them, down to
    // the last data byte.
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
    // Link type 2 adds 1000 ms to the card's time-out, while types 1 and 3 keep it: 10000 becomes
    // 11000 on type 2. Without an owner the base of 1000 gives 2000 on type 2.
    const Case cases[] = {{1, 1000, 1000}, {2, 1000, 2000}, {3, 1000, 1000}, {2, 10000, 11000}};
    for (const Case& c : cases) {
        // The adapter is reopened as the case's link kind before each reading.
        ASSERT_TRUE(adapter.Open(c.devType));
        card.timeout = c.cardTimeout;
        EXPECT_EQ(uComm::TCommandQ40(&card).CommandTimeout(), c.expected) << c.devType;
        EXPECT_EQ(uComm::TCommandQ40(nullptr).CommandTimeout(), c.devType == 2 ? 2000 : 1000);
    }
}

TEST_F(ColonTransactionTest, NamesAndStatusWords) {
    // The values -1 to -3 map to status words and 0 maps to none. A bare TBaseCard times out after
    // 1000 ms and names its command Undefined.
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
    // tm_mon counts from zero, so 2 prints as 03. tm_isdst -1 lets mktime pick daylight saving, so
    // the local fields come back unchanged, and the 45 ms print zero-padded to three digits.
    t.tm_isdst = -1;
    const auto wall = system_clock::from_time_t(std::mktime(&t)) + milliseconds(45);
    platform::VirtualClock clock(wall);
    // The scope installs the virtual clock for TimeStamp to read.
    platform::ScopedClock scoped(clock);
    EXPECT_EQ(TCommand::TimeStamp(), "2024-03-09 07:05:03 045");
}

// The 1024-byte command of the owner-information and logo paths.
class ColonCommQ40Test : public ColonTransactionTest {
protected:
    void SetUp() override {
        // The base SetUp runs first, so the 0x68 handler is added on top of the fixture's own
        // setup.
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
    // Letters cycle A to Z, so byte 27 is 'A' + 27 % 26 = 'B', the value checked below.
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
        // Restart, ResetStream and ClearFaults keep the stream and faults of one case from
        // reaching the next.
        Restart();
        device->ResetStream();
        device->ClearFaults();
        uComm::TCommandQ40 cmd(&card);
        cmd.Command = 0x68;
        cmd.SubCommand = 0xF2;
        if (c.data) {
            // In the data cases the command goes through unfaulted; only the data packet then
            // meets the fault.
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
    // A length one byte past the 1024-byte command is refused with -1 rather than raised.
    EXPECT_EQ(cmd.SendData(1025, 1000), -1);
}

TEST_F(ColonCommQ40Test, TimeOutAndAbortPerRead) {
    // With Always, no attempt is answered. The bounds allow one 20 ms pass past the time-out
    // before the drain.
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
    // Abort and the reply arrive in the same pump, so the read that holds the reply completes and
    // Param2 comes back as 5.
    msgpump::ScopedMessagePump pump([&] {
        card.Abort = true;
        const std::string reply = ":FRVC0600000500\r\n";
        app.Query().RxPipe().Write(reply.data(), static_cast<std::int32_t>(reply.size()));
    });
    EXPECT_EQ(cmd.Execute(1000), 0);
    EXPECT_EQ(cmd.Param2, 5);
}

}  // namespace
