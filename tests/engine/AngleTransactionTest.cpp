// What only angle transactions have, against the simulated device in memory
// on the virtual clock: the frame counter, data replies and (unit uComm) data
// packets. What both framings share is in TransactionTest.cpp.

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
    // The length goes low byte into byte 5 and high byte into byte 6, so L = 2000 is sent as d0
    // 07. The data bytes count up from 0, so each stored byte can be checked against its index.
    Answer a = Answer::Ack(0x03, 0, static_cast<std::uint8_t>(length & 0xFF), static_cast<std::uint8_t>(length >> 8));
    for (std::size_t i = 0; i < sent; ++i) a.trailing.push_back(static_cast<std::uint8_t>(i));
    return a;
}

class AngleTransactionTest : public link_test::TransactionFixture {
protected:
    AngleTransactionTest() : TransactionFixture(simdevice::MakeAngleDevice()) {}
};

// The first two requests meet silence and return -1, yet the sequence advances on every try. Eight
// requests carry 1 to 5, then 0, 1, 2, the same cycle as NextSequence, and Clear does not reset
// it. After the last exchange the command's counter and the echoed frame sequence are both 2.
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
    // A reply announcing L is followed by L - 1 data bytes, so 33 gives 32. Storing stops at the
    // buffer's capacity: L 2000 with a 1025-byte buffer returns 1025. Too few bytes keeps what
    // came and ends in -1 with a timeout. L 0 gives -1 without one, and a buffer with no room
    // returns 0.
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
        // The span starts one byte into `memory`, so the guard bytes at both ends must stay 0xEE
        // whatever the reply.
        const std::int32_t result = cmd.ExecuteData(std::span(memory.data() + 1, c.capacity), 3000);
        EXPECT_EQ(result, c.result);
        EXPECT_FALSE(cmd.Busy);
        EXPECT_EQ(memory.front(), 0xEE);
        EXPECT_EQ(memory.back(), 0xEE);
        for (std::size_t i = 0; i < c.capacity; ++i) {
            EXPECT_EQ(memory[i + 1], i < c.stored ? static_cast<std::uint8_t>(i) : 0xEE) << i;
        }
        // A timed-out exchange logs the partial reply after ":" and ends in TIMEO. Every other
        // case, even L 0 with -1, ends with a plain ACK line.
        const std::string last = Lines().back();
        if (c.timedOut) {
            EXPECT_TRUE(last.starts_with(":<F00019a03") && last.ends_with(">------TIMEO")) << last;
        } else {
            EXPECT_EQ(last, "------ACK");
        }
    }
}

// The head of a data reply must name the frame it answers; the head of
// another frame's reply is dropped with why, and its data are not taken.
TEST_F(AngleTransactionTest, DataReplyOfAnotherFrameIsDropped) {
    // The device stays silent and Feed supplies the replies. The first names sequence 5 while the
    // request has 1, so it is dropped with a log line and its data are not read. The second, with
    // L 5, delivers the four bytes "wxyz", and OutOfStep ends true.
    device->InjectFault(Fault::Silence, simdevice::SimulatedDevice::Always);
    auto pump = Feed({"<F00059a0300050000>", "<F00019a0300050000>wxyz"});
    TCommandQ20 cmd(&card);
    cmd.Command = 0x9A;
    cmd.SubCommand = 0x03;
    std::array<std::uint8_t, 8> buffer{};
    EXPECT_EQ(cmd.ExecuteData(buffer, 3000), 4);
    EXPECT_EQ(std::string(buffer.begin(), buffer.begin() + 4), "wxyz");
    const auto lines = Lines();
    ASSERT_EQ(lines.size(), 3u);
    EXPECT_EQ(lines[1], "------Dropped------Not the answer: sequence 5, the request has sequence 1");
    EXPECT_EQ(lines[2], "------ACK");
    EXPECT_TRUE(cmd.OutOfStep);
}

// The pump callback runs while the outer call waits, like a click handled meanwhile. The nested
// ExecuteData on the busy command must return -1 at once, write no log line and send nothing, so
// the device sees one request. Clear must leave the fields untouched.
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

// The pump sets card.Abort on its fifth pass. The wait must then end with -1 long before the
// 100000 ms timeout, clear Busy and log NACK.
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

// The data reply transaction reports a closed link at once, whatever the
// log's detail (the plain transaction is in TransactionTest.cpp).
TEST_F(AngleTransactionTest, ClosedLinkDataReply) {
    // With the adapter closed, each pass must return -1 at zero elapsed time on the virtual clock,
    // log NACK and send no request.
    adapter.Close();
    for (bool detail : {true, false}) {
        SCOPED_TRACE(detail ? "detailed log" : "short log");
        Restart();
        app.LogDetail = detail;
        TCommandQ20 cmd(&card);
        cmd.Command = 0x9A;
        cmd.SubCommand = 0x10;
        std::array<std::uint8_t, 4> buffer{};
        EXPECT_EQ(cmd.ExecuteData(buffer, 3000), -1);
        EXPECT_EQ(ElapsedMs(), 0u);
        EXPECT_EQ(Lines().back(), "------NACK");
        EXPECT_FALSE(cmd.Busy);
        EXPECT_TRUE(device->Requests().empty());
    }
}

// CmdName takes the name from the owner card's OpId, with a separate table for each card type. An
// unknown code gives "Undefined" on the update and device cards but an empty name on the logo
// base. Each card owns its own angle and colon commands.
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

// Command 0x68/0xF2 announces a 128-byte data packet, then takes it and
// answers 0xDA in SubCommand.
void AnnounceDataPacket(simdevice::SimulatedDevice& device) {
    // No data-length handler is given for 0x68. Only a data request is answered with 0xDA, and
    // only a frame with subcommand 0xF2 announces the 128-byte packet.
    device.SetCommand(0x68, {nullptr, [](const Request& r) {
                                 Answer a = Answer::Ack(r.kind == Request::Kind::Data ? 0xDA : 0);
                                 if (r.kind == Request::Kind::Frame && r.SubCommand() == 0xF2) {
                                     a.dataPacketFollows = 128;
                                 }
                                 return a;
                             }});
}

// The angle command of the owner-information and logo paths.
class AngleCommQ20Test : public AngleTransactionTest {
protected:
    void SetUp() override {
        AngleTransactionTest::SetUp();
        AnnounceDataPacket(*device);
    }
};

// ExecuteChecked sends the announcing frame, then SendDataChecked sends 128 bytes repeating "<",
// "F", ">". The device must take them as data, record them as a data request with a correct sum,
// and answer 0xDA, which lands in SubCommand.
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

// Silence on the frame, silence on the packet, or a refused packet each raise ECommand from the
// checked calls. Afterwards a 4097-byte SendData returns -1, logs NACK and sends nothing.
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

// A data packet carries no frame: its reply is taken by its form, whatever
// it puts in bytes 1 and 2.
using Echo = simdevice::AngleAnswerStyle::DataPacketEcho;

class AngleDataPacketReplyTest : public link_test::TransactionFixture, public ::testing::WithParamInterface<Echo> {
protected:
    // Each instance builds the device with its parameter's echo style for data-packet replies.
    AngleDataPacketReplyTest()
        : TransactionFixture(
              simdevice::MakeAngleDevice({simdevice::AngleAnswerStyle::Byte2::Command, GetParam(), ""})) {}
};

// Whatever the echo, the packet's reply must be accepted. The third log line shows the reply text
// followed by ACK, SubCommand holds 0xDA, and OutOfStep stays false.
TEST_P(AngleDataPacketReplyTest, TakenByItsForm) {
    AnnounceDataPacket(*device);
    app.LogDetail = true;
    uComm::TAnglePacketCommand cmd(&card);
    cmd.Command = 0x68;
    cmd.SubCommand = 0xF2;
    EXPECT_NO_THROW(cmd.ExecuteChecked());
    EXPECT_NO_THROW(cmd.SendDataChecked(128, 10000));
    EXPECT_EQ(cmd.SubCommand, 0xDA);
    const auto lines = Lines();
    ASSERT_EQ(lines.size(), 3u);
    EXPECT_TRUE(lines[2].starts_with("------<F") && lines[2].ends_with(">------ACK")) << lines[2];
    EXPECT_FALSE(cmd.OutOfStep);
}

// The generator gives each instance a readable name; "Other" also covers any echo value not
// listed.
INSTANTIATE_TEST_SUITE_P(Echoes, AngleDataPacketReplyTest,
                         ::testing::Values(Echo::AnnouncingFrame, Echo::Zero, Echo::Other),
                         [](const auto& info) {
                             switch (info.param) {
                             case Echo::AnnouncingFrame: return "AnnouncingFrame";
                             case Echo::Zero: return "Zero";
                             default: return "Other";
                             }
                         });

}  // namespace
