#pragma once
// The angle command: the request's fields and frame counter, and the plain,
// block and data reply transactions over the command base.

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>

#include "engine/AngleFrame.h"
#include "engine/uCommand.h"

// What the angle commands of the upgrade flows and of unit uComm share: the
// fields, the frame counter, the plain and the block transaction. The fields
// (Sequence, Address, Command, FrameSequence, SubCommand, Param1..Param3) with
// NextSequence, BuildFrame and ParseReply come from AngleCommandFields, as for
// the USB-HID controllers.
class TAngleCommand : public TCustromCommand, public AngleCommandFields {
public:
    static constexpr std::size_t Capacity = MaxBlockCount;

    explicit TAngleCommand(TBaseCard* Owner = nullptr) : TCustromCommand(Owner) {}

    std::array<std::uint8_t, MaxBlockCount> Data{};

    // Unless Busy: Address, Command, SubCommand, Param1..Param3 and the data
    // area to 0; Sequence and FrameSequence stay.
    void Clear();
    // The plain transaction: 0, or -1 on time-out, abort or a closed link.
    std::int32_t Execute(std::int32_t Timeout);
    // The angle block transaction: the frame, the first Count bytes of Data
    // and their sum in one write. -1 also when the reply carries FF FF FF in
    // bytes 4..6 ("not accepted") and for a Count outside 0..4096.
    std::int32_t ExecuteBlock(std::int32_t Count, std::int32_t Timeout);

protected:
    // What an angle transaction sends: a frame alone, a frame with a block,
    // or a data packet, which carries no frame.
    enum class TPacket { Plain, Block, Data };

    // One angle transaction: Packet goes out in one write, after the start
    // line of the frame already built (FrameText) unless it is a data
    // packet. The reply to a frame must echo its sequence number; the reply
    // to a data packet is taken by its form. A reply of FF FF FF counts as
    // "not accepted" for a block or a data packet.
    std::int32_t Transact(std::span<const std::uint8_t> Packet, std::string_view FrameText,
                          std::int32_t Timeout, TPacket Kind);
    // Start line (when StartLine), "NACK" line and -1 for a request that
    // cannot be sent.
    std::int32_t RefuseToSend(bool StartLine);
    bool StrayReplyEnds(std::uint8_t Byte) override { return FStrays.Feed(Byte); }
    void ForgetStrays() override { FStrays.Reset(); }

private:
    AngleReplyRecogniser FStrays;
};

// The angle command of the upgrade flows and identification.
class TCommandQ20 : public TAngleCommand {
public:
    using TAngleCommand::TAngleCommand;

    // The data reply transaction: the frame, then a reply whose bytes 5 and 6
    // give a length L, followed by L - 1 data bytes, of which at most
    // Buffer.size() are stored. Returns the number of data bytes stored
    // (L - 1, or Buffer.size() when that is smaller; a reply with L = 0
    // gives -1). -1 at once, with no log line, while another data reply
    // transaction of this command runs; -1 on time-out, abort or a closed
    // link. Busy is set while it runs.
    std::int32_t ExecuteData(std::span<std::uint8_t> Buffer, std::int32_t Timeout);
};
