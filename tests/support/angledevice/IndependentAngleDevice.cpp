/*
 * Plays an angle device for tests over a loopback UDP socket or a pseudo-terminal, on its own
 * serving thread. Incoming bytes go through a small state machine: frames of '<T', 16 lower-case
 * hex digits and '>' are checked and answered with an '<F...>' reply shaped by the AnswerStyle.
 * Some frames announce a raw block or packet that ends in a sum byte, and the answer comes once it
 * arrives. Blocks, packets, the answer count and complaints are kept under mutex_, so the test
 * thread can read them through Part, Packets, Frames and Complaints while serving goes on.
 */
#include "tests/support/angledevice/IndependentAngleDevice.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <termios.h>
#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <cstring>

namespace angle_peer {

namespace {

// Rows are picked by the kind index in KindId and MakePart and copied byte for byte.
const std::uint8_t KindIds[7][16] = {
    {0x57, 0x59, 0xAD, 0xA8, 0x5C, 0xBB, 0x40, 0x77, 0x92, 0xD9, 0x8D, 0xFB, 0x63, 0x14, 0x5A, 0xE7},
    {0x62, 0x05, 0x7F, 0x97, 0x28, 0x63, 0x45, 0xEC, 0x8A, 0x7B, 0xD2, 0xB3, 0x8D, 0x90, 0x14, 0xEC},
    {0x85, 0xF7, 0x7B, 0x73, 0x36, 0x7B, 0x24, 0xC9, 0xB9, 0xDA, 0x73, 0x2A, 0xDF, 0x4A, 0x23, 0xAE},
    {0x14, 0xDF, 0xFE, 0x0B, 0xC3, 0xCA, 0x4D, 0xCE, 0xB7, 0xD2, 0xAB, 0xA0, 0x38, 0x53, 0x9E, 0x14},
    {0x63, 0x05, 0x7F, 0x97, 0x28, 0x63, 0x45, 0xEC, 0x8A, 0x7B, 0xD2, 0xB3, 0x8D, 0x90, 0x14, 0xED},
    {0x63, 0x05, 0x7F, 0x97, 0x28, 0x63, 0x45, 0xEC, 0x8A, 0x7B, 0xD2, 0xB3, 0x8D, 0x90, 0x14, 0xEE},
    {0x63, 0x05, 0x7F, 0x97, 0x28, 0x63, 0x45, 0xEC, 0x8A, 0x7B, 0xD2, 0xB3, 0x8D, 0x90, 0x14, 0xEC},
};

// HeaderSize is the header MakePart builds and Part checks; FrameDigits is the 16 hex digits of an
// 8-byte frame; PacketSize is the packet length before its sum byte.
constexpr std::size_t HeaderSize = 128;
constexpr std::size_t FrameDigits = 16;
constexpr std::size_t PacketSize = 128;
constexpr std::uint8_t UpgradeCommand = 0x9A;
constexpr std::uint8_t InfoCommand = 0x68;
constexpr std::uint8_t LogoBlock = 0xF4;
constexpr std::uint8_t LogoAsk = 0xF5;

int HexDigit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// Adds in 32 bits and keeps the low 8, so 0xFF + 0x02 gives 0x01.
std::uint8_t Sum(const std::uint8_t* data, std::size_t size) {
    std::uint32_t sum = 0;
    for (std::size_t i = 0; i < size; ++i) sum += data[i];
    return static_cast<std::uint8_t>(sum);
}

std::string Hex(std::uint8_t value, bool upper) {
    const char* digits = upper ? "0123456789ABCDEF" : "0123456789abcdef";
    return {digits[value >> 4], digits[value & 15]};
}

// Maps a size code to a block length: 0 gives 64, 3 gives 512, 5 gives 2048, and 6 or more gives
// 4096.
std::size_t SizeOfCode(std::uint8_t code) { return code >= 6 ? 4096 : std::size_t{64} << code; }

std::string Describe(const std::array<std::uint8_t, 8>& frame) {
    std::string text;
    for (const std::uint8_t b : frame) text += Hex(b, false);
    return text;
}

}  // namespace

std::array<std::uint8_t, 16> KindId(int kind) {
    std::array<std::uint8_t, 16> id{};
    std::memcpy(id.data(), KindIds[kind], id.size());
    return id;
}

// Lays out a 128-byte header and then the body: the kind's 16 bytes at 0, the body size big-endian
// at 48 to 51, deviceId at 52, the version at 64 and 65, and the low 16 bits of the body's byte
// sum big-endian at 80 and 81. For body {1, 2, 3} the size bytes are 00 00 00 03, the sum bytes
// are 00 06, and the part is 131 bytes long.
Bytes MakePart(int kind, std::uint8_t deviceId, const Bytes& body, std::uint8_t versionMajor,
               std::uint8_t versionMinor) {
    Bytes part(HeaderSize, 0);
    std::memcpy(part.data(), KindIds[kind], 16);
    const std::uint32_t size = static_cast<std::uint32_t>(body.size());
    part[48] = static_cast<std::uint8_t>(size >> 24);
    part[49] = static_cast<std::uint8_t>(size >> 16);
    part[50] = static_cast<std::uint8_t>(size >> 8);
    part[51] = static_cast<std::uint8_t>(size);
    part[52] = deviceId;
    part[64] = versionMajor;
    part[65] = versionMinor;
    std::uint32_t sum = 0;
    for (const std::uint8_t b : body) sum += b;
    part[80] = static_cast<std::uint8_t>(sum >> 8);
    part[81] = static_cast<std::uint8_t>(sum);
    part.insert(part.end(), body.begin(), body.end());
    return part;
}

// random_ is seeded from the member style_ after the move, not from the moved-from argument.
IndependentAngleDevice::IndependentAngleDevice(AnswerStyle style) : style_(std::move(style)), random_(style_.seed) {}

IndependentAngleDevice::~IndependentAngleDevice() { Stop(); }

void IndependentAngleDevice::SetAnswer(std::uint8_t command, std::uint8_t subCommand, std::uint8_t param1,
                                       std::array<std::uint8_t, 4> bytes3to6) {
    // A later call with the same command, sub-command and param1 replaces the earlier four bytes;
    // Answer copies them into reply bytes 3 to 6.
    answers_[{command, subCommand, param1}] = bytes3to6;
}

void IndependentAngleDevice::SetDataReply(std::uint8_t command, std::uint8_t subCommand, Bytes data) {
    dataReplies_[{command, subCommand}] = std::move(data);
}

bool IndependentAngleDevice::StartUdp() {
    // Binding to loopback port 0 lets the system choose a free port, which getsockname then reads
    // back into port_.
    fd_ = ::socket(AF_INET, SOCK_DGRAM | SOCK_NONBLOCK, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    if (fd_ < 0 || ::bind(fd_, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
        ::getsockname(fd_, reinterpret_cast<sockaddr*>(&address), &length) != 0) {
        error_ = std::string("no UDP socket: ") + std::strerror(errno);
        return false;
    }
    port_ = ntohs(address.sin_port);
    udp_ = true;
    // The serving thread starts only after fd_, port_ and udp_ are set, because Serve reads them.
    thread_ = std::thread([this] { Serve(); });
    return true;
}

bool IndependentAngleDevice::StartPseudoTerminal() {
    fd_ = ::posix_openpt(O_RDWR | O_NOCTTY | O_NONBLOCK);
    if (fd_ < 0 || ::grantpt(fd_) != 0 || ::unlockpt(fd_) != 0 || ::ptsname(fd_) == nullptr) {
        error_ = std::string("no pseudo-terminal: ") + std::strerror(errno);
        return false;
    }
    terminal_ = ::ptsname(fd_);
    // The device opens the slave itself and makes it raw, so bytes cross the line discipline
    // untranslated in both directions.
    slave_ = ::open(terminal_.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK);
    termios settings{};
    if (slave_ < 0 || ::tcgetattr(slave_, &settings) != 0) {
        error_ = "cannot open " + terminal_ + ": " + std::strerror(errno);
        return false;
    }
    ::cfmakeraw(&settings);
    ::tcsetattr(slave_, TCSANOW, &settings);
    thread_ = std::thread([this] { Serve(); });
    return true;
}

void IndependentAngleDevice::Stop() {
    // Serve sees stop_ within one 10 ms poll. The thread is joined before the descriptors are
    // closed, so it never uses a closed one, and a second call finds nothing to join or close.
    stop_ = true;
    if (thread_.joinable()) thread_.join();
    if (fd_ >= 0) ::close(fd_);
    if (slave_ >= 0) ::close(slave_);
    fd_ = slave_ = -1;
}

void IndependentAngleDevice::Serve() {
    std::uint8_t buffer[8192];
    while (!stop_) {
        pollfd p{fd_, POLLIN, 0};
        if (::poll(&p, 1, 10) <= 0) continue;
        ssize_t got;
        if (udp_) {
            sockaddr_in from{};
            socklen_t length = sizeof from;
            got = ::recvfrom(fd_, buffer, sizeof buffer, 0, reinterpret_cast<sockaddr*>(&from), &length);
            if (got > 0) {
                // The sender of the latest datagram becomes the peer that Send replies to.
                std::memcpy(peer_.data(), &from, sizeof from);
                havePeer_ = true;
            }
        } else {
            got = ::read(fd_, buffer, sizeof buffer);
        }
        if (got > 0) {
            Take(buffer, static_cast<std::size_t>(got));
        } else if (got < 0 && errno != EAGAIN && errno != EINTR) {
            // A terminal whose other side is not open yet reads EIO: wait.
            ::usleep(5000);
        }
    }
}

// Runs on the serving thread. In Block or Packet mode each byte is collected until rawNeed_ bytes
// are in, wherever read or datagram boundaries fall. In Frame mode each byte before '<' is
// reported, and a second character other than 'T' drops the partial frame.
void IndependentAngleDevice::Take(const std::uint8_t* data, std::size_t size) {
    for (std::size_t i = 0; i < size; ++i) {
        const char c = static_cast<char>(data[i]);
        if (reading_ != Reading::Frame) {
            raw_.push_back(data[i]);
            if (raw_.size() == rawNeed_) TakeRaw();
            continue;
        }
        if (text_.empty()) {
            if (c == '<') text_ = "<";
            else Complain("byte " + std::to_string(data[i]) + " outside a frame");
            continue;
        }
        text_ += c;
        if (text_.size() == 2 && c != 'T') {
            Complain("a frame that does not start with <T: " + text_);
            text_.clear();
        } else if (text_.size() == 3 + FrameDigits) {
            TakeFrame();
        }
    }
}

void IndependentAngleDevice::TakeFrame() {
    const std::string text = std::move(text_);
    // The moved-from text_ is cleared so the next frame starts empty even when this one is
    // rejected.
    text_.clear();
    std::array<std::uint8_t, 8> frame{};
    for (std::size_t i = 0; i < frame.size(); ++i) {
        const int high = HexDigit(text[2 + 2 * i]);
        const int low = HexDigit(text[3 + 2 * i]);
        // The host writes lower-case digits.
        if (high < 0 || low < 0 || std::isupper(static_cast<unsigned char>(text[2 + 2 * i])) ||
            std::isupper(static_cast<unsigned char>(text[3 + 2 * i]))) {
            Complain("not a frame: " + text);
            return;
        }
        frame[i] = static_cast<std::uint8_t>(high * 16 + low);
    }
    if (text.back() != '>') return Complain("a frame without its closing >: " + text);
    // The last byte is the 8-bit sum of the first seven: for 01 02 9a a0 00 00 00 it is 3d, since
    // 1 + 2 + 154 + 160 = 317 and 317 - 256 = 61.
    if (Sum(frame.data(), 7) != frame[7]) return Complain("a frame whose sum is wrong: " + text);
    if (frame[1] > 5) return Complain("a sequence number above 5: " + text);
    // lastFrame_ is kept because a block or packet is answered with the frame that announced it.
    lastFrame_ = frame;
    const std::size_t block = BlockSize(frame);
    // A frame that announces a block is not answered yet: rawNeed_ is the block plus its sum byte,
    // for example 513 for a 512-byte block, and TakeRaw answers once all of it is in.
    if (block > 0) {
        reading_ = Reading::Block;
        rawNeed_ = block + 1;
        raw_.clear();
        return;
    }
    Answer(frame, false);
    // These two info sub-commands are answered first, and then the next PacketSize + 1 bytes are
    // read as a packet and its sum.
    if (frame[2] == InfoCommand && (frame[3] == 0xF2 || frame[3] == 0xF3)) {
        reading_ = Reading::Packet;
        rawNeed_ = PacketSize + 1;
        raw_.clear();
    }
}

std::size_t IndependentAngleDevice::BlockSize(const std::array<std::uint8_t, 8>& frame) const {
    const std::uint8_t sub = frame[3];
    if (frame[2] == UpgradeCommand && sub >= 0xA0 && sub <= 0xAC && sub % 2 == 0) return SizeOfCode(upgradeCode_);
    if (frame[2] == InfoCommand && sub == LogoBlock) return SizeOfCode(logoCode_);
    return 0;
}

void IndependentAngleDevice::TakeRaw() {
    // The last collected byte is the sum and the rest is data; reading_ returns to Frame before
    // any check, so the next bytes are parsed as frames whether or not the sum matches.
    const Bytes data(raw_.begin(), raw_.end() - 1);
    const std::uint8_t sum = raw_.back();
    const bool packet = reading_ == Reading::Packet;
    reading_ = Reading::Frame;
    raw_.clear();
    // A block whose sum is wrong is not answered: the host sends it again.
    if (Sum(data.data(), data.size()) != sum)
        return Complain("data whose sum is wrong after the frame " + Describe(lastFrame_));
    Answer(lastFrame_, packet, data);
}

void IndependentAngleDevice::Answer(const std::array<std::uint8_t, 8>& frame, bool packet, const Bytes& data) {
    std::array<std::uint8_t, 10> reply{};
    // Bytes 0, 2 and 7 to 9 follow the style, byte 1 echoes the sequence number, and bytes 3 to 6
    // echo the frame unless a branch below overwrites them.
    reply[0] = Fill(style_.byte0, frame[0]);
    reply[1] = frame[1];
    reply[2] = Fill(style_.byte2, frame[2]);
    for (int i = 3; i < 7; ++i) reply[i] = frame[i];
    for (int i = 7; i < 10; ++i) reply[i] = Fill(style_.tail, 0);
    Bytes follow;
    // The lock is held to the end, through Send and the split pause; frames_ then counts each
    // answer, whether for a plain frame, a block or a packet.
    const std::lock_guard<std::mutex> lock(mutex_);
    ++frames_;
    if (packet) {
        packets_[{frame[2], frame[3]}].push_back(data);
        if (style_.packet == PacketReply::Zero) reply[1] = reply[2] = 0;
        if (style_.packet == PacketReply::Random) reply[1] = static_cast<std::uint8_t>(random_()), reply[2] = static_cast<std::uint8_t>(random_());
    } else if (!data.empty()) {
        // The block index is little-endian in frame bytes 5 and 6, so 02 01 gives 258; a block
        // sent again under the same index replaces the earlier one.
        const std::uint32_t index = frame[5] | static_cast<std::uint32_t>(frame[6]) << 8;
        blocks_[{frame[2], frame[3], frame[4]}][index] = data;
    } else if (const auto answer = answers_.find({frame[2], frame[3], frame[4]}); answer != answers_.end()) {
        std::memcpy(&reply[3], answer->second.data(), 4);
    } else if (const auto d = dataReplies_.find({frame[2], frame[3]}); d != dataReplies_.end()) {
        // The length counts the data plus one: 300 bytes give 301, which is 0x12D, so byte 5 is 2D
        // and byte 6 is 01.
        const std::size_t length = d->second.size() + 1;
        reply[5] = static_cast<std::uint8_t>(length);
        reply[6] = static_cast<std::uint8_t>(length >> 8);
        follow = d->second;
    } else if (frame[2] == UpgradeCommand && frame[3] >= 0xA1 && frame[3] <= 0xAD && frame[3] % 2 == 1) {
        reply[5] = upgradeCode_;
    } else if (frame[2] == InfoCommand && frame[3] == LogoAsk) {
        reply[5] = logoCode_;
    }
    std::string text = style_.before + "<F";
    for (std::size_t i = 0; i < reply.size() && i < style_.replyBytes; ++i) text += Hex(reply[i], style_.upperCase);
    text += ">";
    text.append(follow.begin(), follow.end());
    text += style_.after;
    if (!style_.split) return Send(text);
    // The cut falls after the style's prefix, '<F' and the first three reply bytes as 6 hex
    // digits, and the rest follows 15 ms later, so the reader receives the reply in two pieces.
    const std::size_t half = style_.before.size() + 8;
    Send(text.substr(0, half));
    ::usleep(15000);
    Send(text.substr(half));
}

std::uint8_t IndependentAngleDevice::Fill(Unused how, std::uint8_t echo) {
    switch (how) {
        case Unused::Zero: return 0;
        case Unused::Echo: return echo;
        case Unused::Random: return static_cast<std::uint8_t>(random_());
    }
    return 0;
}

void IndependentAngleDevice::Send(const std::string& text) {
    if (udp_) {
        // Without a peer a UDP reply is dropped; with one, each call sends the whole text as one
        // datagram.
        if (!havePeer_) return;
        sockaddr_in to{};
        std::memcpy(&to, peer_.data(), sizeof to);
        ::sendto(fd_, text.data(), text.size(), 0, reinterpret_cast<const sockaddr*>(&to), sizeof to);
        return;
    }
    // On the terminal, partial writes are resumed and EAGAIN or EINTR retries after 1 ms; any
    // other error, or stop_, ends the send.
    std::size_t done = 0;
    while (done < text.size() && !stop_) {
        const ssize_t wrote = ::write(fd_, text.data() + done, text.size() - done);
        if (wrote > 0) done += static_cast<std::size_t>(wrote);
        else if (wrote < 0 && errno != EAGAIN && errno != EINTR) return;
        else ::usleep(1000);
    }
}

void IndependentAngleDevice::Complain(std::string what) {
    const std::lock_guard<std::mutex> lock(mutex_);
    complaints_.push_back(std::move(what));
}

// Joins the blocks stored under one key in the container's order and requires indexes 0, 1, 2 and
// on with no gap. It then checks the size and sum fields that MakePart writes and that every byte
// past the body is zero. It returns the header plus the body, or an empty result on any failure.
Bytes IndependentAngleDevice::Part(std::uint8_t command, std::uint8_t subCommand, std::uint8_t param1) const {
    const std::lock_guard<std::mutex> lock(mutex_);
    const auto found = blocks_.find({command, subCommand, param1});
    if (found == blocks_.end()) return {};
    Bytes all;
    std::uint32_t next = 0;
    for (const auto& [index, block] : found->second) {
        if (index != next++) return {};
        all.insert(all.end(), block.begin(), block.end());
    }
    if (all.size() < HeaderSize) return {};
    const std::size_t size = static_cast<std::size_t>(all[48]) << 24 | static_cast<std::size_t>(all[49]) << 16 |
                             static_cast<std::size_t>(all[50]) << 8 | all[51];
    if (all.size() < HeaderSize + size) return {};
    std::uint32_t sum = 0;
    for (std::size_t i = HeaderSize; i < HeaderSize + size; ++i) sum += all[i];
    if ((sum & 0xFFFF) != (static_cast<std::uint32_t>(all[80]) << 8 | all[81])) return {};
    // What pads the last block is zero.
    for (std::size_t i = HeaderSize + size; i < all.size(); ++i)
        if (all[i] != 0) return {};
    // For a 131-byte part sent as one 512-byte block, bytes 131 to 511 have passed the zero check
    // and the result is cut back to 131 bytes.
    all.resize(HeaderSize + size);
    return all;
}

std::vector<Bytes> IndependentAngleDevice::Packets(std::uint8_t command, std::uint8_t subCommand) const {
    const std::lock_guard<std::mutex> lock(mutex_);
    const auto found = packets_.find({command, subCommand});
    // The vector is copied while the lock is held, so the caller keeps it unchanged while serving
    // goes on.
    return found == packets_.end() ? std::vector<Bytes>{} : found->second;
}

std::vector<std::string> IndependentAngleDevice::Complaints() const {
    const std::lock_guard<std::mutex> lock(mutex_);
    return complaints_;
}

std::size_t IndependentAngleDevice::Frames() const {
    const std::lock_guard<std::mutex> lock(mutex_);
    return frames_;
}

}  // namespace angle_peer
