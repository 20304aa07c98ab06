#pragma once
// The colon command: the request's fields, the frame line they make, and the
// plain and block transactions over the command base.

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>

#include "engine/ColonFrame.h"
#include "engine/uCommand.h"

// The colon command with a data area of DataSize bytes; TCommandQ40Ex (4096
// bytes) and the 1024-byte command of unit uComm share it.
template <std::size_t DataSize>
class TColonCommand : public TCustromCommand {
public:
    static_assert(DataSize <= MaxBlockCount);
    static constexpr std::size_t Capacity = DataSize;

    explicit TColonCommand(TBaseCard* Owner = nullptr) : TCustromCommand(Owner) {}

    std::uint16_t Address = 0;
    std::uint8_t Command = 0;
    std::uint8_t SubCommand = 0;
    std::uint8_t Param1 = 0;
    std::uint8_t Param2 = 0;
    std::uint8_t Param3 = 0;
    std::array<std::uint8_t, DataSize> Data{};

    // Unless Busy: every field and the data area to 0.
    void Clear();
    // The ColonFrame line of the current fields, CR LF included.
    std::string BuildFrame() const;
    // Copies Data1..Data4 of a reply into SubCommand..Param3.
    void ParseReply(std::string_view Text);
    // The plain transaction: 0, or -1 on time-out, abort, refusal (Status
    // 0x15) or a closed link.
    std::int32_t Execute(std::int32_t Timeout);

protected:
    ColonFrame Frame() const;
    virtual TWaitStyle PlainWait() const { return {}; }
    // One colon transaction: Packet goes out in one write after the start
    // line (when StartLine); a block reply of FF FF FF counts as "not
    // accepted" when BlockReply.
    std::int32_t Transact(std::span<const std::uint8_t> Packet, std::int32_t Timeout, bool StartLine,
                          bool BlockReply, const TWaitStyle& Style);
    // Start line, "NACK" line and -1 for a request that cannot be sent.
    std::int32_t RefuseToSend(bool StartLine);
    bool StrayReplyEnds(std::uint8_t Byte) override { return FStrays.Feed(Byte); }
    void ForgetStrays() override { FStrays.Reset(); }

private:
    ColonReplyRecogniser FStrays;
};

extern template class TColonCommand<4096>;
extern template class TColonCommand<1024>;

// The colon command of the upgrade flows and identification.
class TCommandQ40Ex : public TColonCommand<4096> {
public:
    using TColonCommand<4096>::TColonCommand;

    // The BlockPacket transaction: the frame, the first Count bytes of Data
    // and their sum in one write. -1 also when the reply carries FF FF FF
    // ("not accepted") and for a Count outside 0..4096.
    std::int32_t ExecuteBlock(std::int32_t Count, std::int32_t Timeout);
};
