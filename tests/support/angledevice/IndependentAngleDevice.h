#pragma once
// A second angle-framing device, kept apart from the simulated device and
// from the program's codecs: its own hexadecimal, frame, checksum and part
// header reading, so that a mistake shared by the program and the simulated
// device cannot hide. It answers on UDP loopback or on a pseudo-terminal, in
// any of the ways the framing leaves to a device (the reply's unused bytes,
// the reply to a data packet, upper- or lower-case digits, noise around a
// reply), and keeps what it was sent so that a test can hold every part up
// against the file it came from.

#include <array>
#include <atomic>
#include <cstdint>
#include <map>
#include <mutex>
#include <random>
#include <string>
#include <thread>
#include <tuple>
#include <vector>

namespace angle_peer {

using Bytes = std::vector<std::uint8_t>;

// What the device puts into a reply byte the host does not read.
enum class Unused {
    Zero,
    Echo,    // the frame's byte at the same place (byte 0: address, byte 2: command)
    Random,
};

// How a data packet (raw bytes, no frame) is answered.
enum class PacketReply {
    AsTheFrameBefore,  // sequence and command of the frame that announced it
    Zero,              // sequence and command 0
    Random,
};

struct AnswerStyle {
    Unused byte0 = Unused::Zero;
    Unused byte2 = Unused::Echo;
    Unused tail = Unused::Zero;  // bytes 7 to 9
    PacketReply packet = PacketReply::AsTheFrameBefore;
    bool upperCase = false;  // hexadecimal digits of the reply
    std::string before;      // noise written in front of each reply
    std::string after;       // noise written after each reply (and its data)
    bool split = false;      // each reply written in two pieces, a little apart
    std::uint32_t seed = 1;
    std::size_t replyBytes = 10;  // fewer leave the last bytes out (they read as 0)
};

// The 16-byte id of a part kind (0 MCU ... 6 EDID) in a part header.
std::array<std::uint8_t, 16> KindId(int kind);

// One part as it stands in a packed file: its 128-byte header, then `body`.
Bytes MakePart(int kind, std::uint8_t deviceId, const Bytes& body, std::uint8_t versionMajor = 1,
               std::uint8_t versionMinor = 0);

class IndependentAngleDevice {
public:
    explicit IndependentAngleDevice(AnswerStyle style);
    ~IndependentAngleDevice();
    IndependentAngleDevice(const IndependentAngleDevice&) = delete;
    IndependentAngleDevice& operator=(const IndependentAngleDevice&) = delete;

    // Reply bytes 3 to 6 for a frame with this command, sub-command and
    // first parameter; frames not set are answered with their own bytes 3 to
    // 6. Set before Start.
    void SetAnswer(std::uint8_t command, std::uint8_t subCommand, std::uint8_t param1,
                   std::array<std::uint8_t, 4> bytes3to6);
    // A data reply: the reply carries the length (data + 1) in bytes 5 and 6
    // and the data follows it.
    void SetDataReply(std::uint8_t command, std::uint8_t subCommand, Bytes data);
    // The block size code the upgrade's block-size request gets (byte 5).
    void SetUpgradeBlockCode(std::uint8_t code) { upgradeCode_ = code; }
    // The block size code of the logo request, also the logo check's answer.
    void SetLogoBlockCode(std::uint8_t code) { logoCode_ = code; }

    // Serves a UDP socket on 127.0.0.1 (an ephemeral port) or a new
    // pseudo-terminal. False, with Error() telling why, when it cannot.
    bool StartUdp();
    bool StartPseudoTerminal();
    void Stop();
    std::uint16_t Port() const { return port_; }
    const std::string& TerminalName() const { return terminal_; }
    const std::string& Error() const { return error_; }

    // The part written with this block command (0x9A upgrade blocks, 0x68
    // logo blocks), sub-command and first parameter, cut at the length its
    // header gives; empty when a block is missing or the header's check sum
    // does not hold.
    Bytes Part(std::uint8_t command, std::uint8_t subCommand, std::uint8_t param1) const;
    // The data packets that followed frames with this command and
    // sub-command, in order.
    std::vector<Bytes> Packets(std::uint8_t command, std::uint8_t subCommand) const;
    // Everything the device found wrong in what it was sent.
    std::vector<std::string> Complaints() const;
    // How many frames were answered.
    std::size_t Frames() const;

private:
    using Key = std::tuple<std::uint8_t, std::uint8_t, std::uint8_t>;

    void Serve();
    void Take(const std::uint8_t* data, std::size_t size);
    void TakeFrame();
    void TakeRaw();
    void Answer(const std::array<std::uint8_t, 8>& frame, bool packet, const Bytes& data = {});
    std::uint8_t Fill(Unused how, std::uint8_t echo);
    void Send(const std::string& text);
    void Complain(std::string what);
    std::size_t BlockSize(const std::array<std::uint8_t, 8>& frame) const;

    const AnswerStyle style_;
    std::map<Key, std::array<std::uint8_t, 4>> answers_;
    std::map<std::pair<std::uint8_t, std::uint8_t>, Bytes> dataReplies_;
    std::uint8_t upgradeCode_ = 3;
    std::uint8_t logoCode_ = 2;
    std::mt19937 random_;

    // The reading state, on the serving thread only.
    enum class Reading { Frame, Block, Packet } reading_ = Reading::Frame;
    std::string text_;  // a frame's text so far, from "<"
    Bytes raw_;         // a block's or packet's bytes so far
    std::size_t rawNeed_ = 0;
    std::array<std::uint8_t, 8> lastFrame_{};

    mutable std::mutex mutex_;
    std::map<Key, std::map<std::uint32_t, Bytes>> blocks_;
    std::map<std::pair<std::uint8_t, std::uint8_t>, std::vector<Bytes>> packets_;
    std::vector<std::string> complaints_;
    std::size_t frames_ = 0;

    int fd_ = -1;
    int slave_ = -1;  // kept open so that the terminal never hangs up
    bool udp_ = false;
    std::array<std::uint8_t, 16> peer_{};  // the UDP sender, a sockaddr_in
    bool havePeer_ = false;
    std::uint16_t port_ = 0;
    std::string terminal_;
    std::string error_;
    std::atomic<bool> stop_{false};
    std::thread thread_;
};

}  // namespace angle_peer
