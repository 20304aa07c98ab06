/*
 * Answers command 0x68 for the simulated device. The constructor registers two callbacks:
 * BlockLength tells the device how many block bytes to read after a request, and Handle applies
 * injected faults and then lets Act answer and keep what arrived. Every accessor and both
 * callbacks take lock_, so a test can read the kept line values, info packets, logos and
 * complaints while the device serves. A logo's block size is agreed per logo by 0xF5 and stored in
 * negotiated_, which BlockLength then consults; a block that comes without that agreement is still
 * read, at the configured size, and recorded as a complaint.
 */
#include "tools/simdevice/OwnerInfoPersonality.h"

#include <algorithm>
#include <utility>

namespace simdevice {

std::vector<std::uint8_t> OwnerInfoPersonality::Logo::Bytes() const {
    std::vector<std::uint8_t> bytes;
    if (blocks.empty()) return bytes;
    // The length comes from the highest index, since the map is ordered: blocks {0, 3} at
    // blockSize 128 give 4 × 128 = 512 bytes, with indices 1 and 2 left as zeros.
    const std::size_t count = std::size_t{blocks.rbegin()->first} + 1;
    bytes.assign(count * blockSize, 0);
    for (const auto& [index, data] : blocks) {
        // A block longer than blockSize is cut to blockSize, so it cannot spill into the next
        // index; a shorter one leaves the rest of its slot zero.
        std::copy_n(data.begin(), std::min(data.size(), blockSize),
                    bytes.begin() + static_cast<std::ptrdiff_t>(index * blockSize));
    }
    return bytes;
}

OwnerInfoPersonality::OwnerInfoPersonality(SimulatedDevice& device) : device_(device) {
    device_.SetCommand(Command, {[this](const Request& r) { return BlockLength(r); },
                                 [this](const Request& r) { return Handle(r); }});
}

// Takes the handler back, so the device cannot call into a destroyed personality.
OwnerInfoPersonality::~OwnerInfoPersonality() { device_.SetCommand(Command, {}); }

std::size_t OwnerInfoPersonality::BlockSizeOfCode(std::uint8_t code) {
    // 128 is shifted left by code − 1, so 1 gives 128, 3 gives 512 and 4 gives 1024; 0 and
    // anything above 4 give 0, meaning no usable size.
    if (code < 1 || code > 4) return 0;
    return std::size_t{128} << (code - 1);
}

void OwnerInfoPersonality::SetModelCode(std::uint8_t param1, std::uint8_t param2) {
    std::lock_guard<std::mutex> guard(lock_);
    model1_ = param1;
    model2_ = param2;
}

void OwnerInfoPersonality::PassOtherSubCommands(std::function<Answer(const Request&)> other) {
    std::lock_guard<std::mutex> guard(lock_);
    other_ = std::move(other);
}

void OwnerInfoPersonality::SetLogoCode(std::uint8_t code, std::optional<std::uint8_t> logo) {
    std::lock_guard<std::mutex> guard(lock_);
    // With a logo number, only that logo's code changes; without one, every per-logo code is
    // dropped and the code becomes the one for all logos.
    if (logo) {
        logoCodes_[*logo] = code;
    } else {
        logoCodes_.clear();
        logoCode_ = code;
    }
}

void OwnerInfoPersonality::SetTextLogo(bool textLogo) {
    std::lock_guard<std::mutex> guard(lock_);
    textLogo_ = textLogo;
}

void OwnerInfoPersonality::InjectFault(Fault fault, std::uint8_t sub, Request::Kind kind,
                                       std::optional<std::uint16_t> block, int times) {
    std::lock_guard<std::mutex> guard(lock_);
    faults_.Add(fault, sub, kind, block, times);
}

void OwnerInfoPersonality::ClearFaults() {
    std::lock_guard<std::mutex> guard(lock_);
    faults_.Clear();
}

std::optional<std::array<std::uint8_t, 3>> OwnerInfoPersonality::LineValues() const {
    std::lock_guard<std::mutex> guard(lock_);
    return lineValues_;
}

std::optional<std::vector<std::uint8_t>> OwnerInfoPersonality::UserInfoData() const {
    std::lock_guard<std::mutex> guard(lock_);
    return userInfo_;
}

std::optional<std::vector<std::uint8_t>> OwnerInfoPersonality::CompanyInfoData() const {
    std::lock_guard<std::mutex> guard(lock_);
    return companyInfo_;
}

std::optional<std::uint8_t> OwnerInfoPersonality::ShowLogoValue() const {
    std::lock_guard<std::mutex> guard(lock_);
    return showLogo_;
}

std::vector<OwnerInfoPersonality::Logo> OwnerInfoPersonality::Logos() const {
    std::lock_guard<std::mutex> guard(lock_);
    return logos_;
}

std::map<std::uint8_t, std::vector<std::uint8_t>> OwnerInfoPersonality::TextLogo() const {
    std::lock_guard<std::mutex> guard(lock_);
    return textLogoBlocks_;
}

std::vector<std::string> OwnerInfoPersonality::Complaints() const {
    std::lock_guard<std::mutex> guard(lock_);
    return complaints_;
}

OwnerInfoPersonality::Logo* OwnerInfoPersonality::CurrentLogo(std::uint8_t number) {
    // The search runs from the back, so blocks go to the latest logo begun with this number, while
    // earlier logos of the same number stay as received.
    for (auto it = logos_.rbegin(); it != logos_.rend(); ++it) {
        if (it->number == number) return &*it;
    }
    return nullptr;
}

std::size_t OwnerInfoPersonality::BlockLength(const Request& request) {
    std::lock_guard<std::mutex> guard(lock_);
    // Only blocks of an image logo need a length here; every other sub-command and a text logo
    // give 0, and the text logo announces its data packet through dataPacketFollows in Act
    // instead.
    if (request.SubCommand() != LogoBlock || textLogo_) return 0;
    if (auto it = negotiated_.find(request.Param1()); it != negotiated_.end()) return it->second;
    // Read the block the program meant to send anyway, so that the stream
    // stays in step; the order is wrong all the same.
    complaints_.push_back("logo " + std::to_string(request.Param1()) + ": a block before its size was told");
    const auto it = logoCodes_.find(request.Param1());
    // The same lookup as for 0xF5: the logo's own code if set, else the common one.
    const std::uint8_t code = it != logoCodes_.end() ? it->second : logoCode_;
    return BlockSizeOfCode(code);
}

Answer OwnerInfoPersonality::Handle(const Request& request) {
    std::lock_guard<std::mutex> guard(lock_);
    const std::optional<Fault> fault = faults_.Take(request);
    // A matching fault may replace the answer outright; otherwise the step is acted on and
    // MarkAnswer shapes the answer for the fault.
    if (std::optional<Answer> instead = SubCommandFaults::AnswerInstead(fault, request)) return *instead;
    Answer answer = Act(request);
    MarkAnswer(fault, answer);
    // DropReply keeps what the step did but loses the answer; zeroing dataPacketFollows keeps the
    // device from waiting for a data packet the program will not send.
    if (fault == Fault::DropReply) {
        answer.silent = true;
        answer.dataPacketFollows = 0;
    }
    return answer;
}

Answer OwnerInfoPersonality::Act(const Request& request) {
    const std::uint8_t sub = request.SubCommand();
    const bool frame = request.kind == Request::Kind::Frame;
    switch (sub) {
    case ReadModel:
        return Answer::Ack(0, model1_, model2_);
    case UserInfoParams:
        lineValues_ = {request.Param1(), request.Param2(), request.Param3()};
        return Answer::Ack();
    case UserInfo:
    case CompanyInfo:
        // The command frame only announces a 128-byte data packet; the packet then arrives as a
        // request of its own, whose data replaces the stored user or company info.
        if (frame) {
            Answer a = Answer::Ack();
            a.dataPacketFollows = InfoSize;
            return a;
        }
        (sub == UserInfo ? userInfo_ : companyInfo_) = request.data;
        return Answer::Ack();
    case ShowLogo:
        showLogo_ = request.Param1();
        return Answer::Ack();
    case LogoAsk: {
        const std::uint8_t logo = request.Param1();
        const auto it = logoCodes_.find(logo);
        const std::uint8_t code = it != logoCodes_.end() ? it->second : logoCode_;
        // A code outside 1..4 is still answered, but it removes any size agreed earlier, so later
        // blocks for that logo count as unannounced in BlockLength.
        if (const std::size_t size = BlockSizeOfCode(code); size > 0) {
            negotiated_[logo] = size;
        } else {
            negotiated_.erase(logo);
        }
        return Answer::Ack(0, 0, code);
    }
    case LogoBlock:
        if (textLogo_) {
            if (frame) {
                // A block number outside 1..5 is complained about, yet the packet is still awaited
                // and kept under that number.
                if (request.Param1() < 1 || request.Param1() > 5) {
                    complaints_.push_back("text logo: block number " + std::to_string(request.Param1()));
                }
                Answer a = Answer::Ack();
                a.dataPacketFollows = InfoSize;
                return a;
            }
            textLogoBlocks_[request.Param1()] = request.data;
            return Answer::Ack();
        }
        // Only a block request carries logo bytes; the command frame of an image-logo 0xF4 is
        // merely acknowledged.
        if (request.kind == Request::Kind::Block) {
            const std::uint8_t number = request.Param1();
            const std::size_t size = request.data.size();
            Logo* logo = CurrentLogo(number);
            // A block of index 0 after others begins the logo anew.
            if (logo == nullptr || logo->blockSize != size || (request.Value16() == 0 && !logo->order.empty() &&
                                                               logo->order.back() != 0)) {
                logos_.push_back({number, size, {}, {}});
                logo = &logos_.back();
            }
            // order keeps every arrival, repeats included; blocks keeps only the last data for
            // each index.
            logo->order.push_back(request.Value16());
            logo->blocks[request.Value16()] = request.data;
        }
        return Answer::Ack();
    default:
        return other_ ? other_(request) : Answer::Ack();
    }
}

}  // namespace simdevice
