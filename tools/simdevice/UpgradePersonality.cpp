/*
 * Simulates the upgrade side of a device for command 0x9A. The constructor registers two callbacks
 * with the SimulatedDevice, and the destructor replaces them with an empty pair. BlockLength tells
 * the device how many data bytes a write-block request carries. Handle then applies silence and
 * injected faults, tracks the boot and MCU state, records the block size asked per part, and
 * passes write blocks to TakeBlock. TakeBlock assembles each part into an Image and, once the
 * header's size is reached, checks padding and CheckSum. One mutex guards the fields that the
 * handlers, setters and queries touch.
 */
#include "tools/simdevice/UpgradePersonality.h"

#include <algorithm>
#include <cstdio>

#include "formats/PartHeader.h"

namespace simdevice {

namespace {

// Write-block sub-commands are the even values 0xA0, 0xA2 … 0xAC, one for each kind 0..6.
bool IsWriteBlock(std::uint8_t sub) {
    return sub >= UpgradePersonality::WriteBlockBase &&
           sub < UpgradePersonality::WriteBlockBase + 2 * UpgradePersonality::KindCount && sub % 2 == 0;
}

// Block-size queries are the odd values 0xA1 … 0xAD; kind is (sub - 0xA1) / 2.
bool IsReadBlockCount(std::uint8_t sub) {
    return sub >= UpgradePersonality::ReadBlockCountBase &&
           sub < UpgradePersonality::ReadBlockCountBase + 2 * UpgradePersonality::KindCount && sub % 2 == 1;
}

// snprintf cuts any text longer than 199 characters.
std::string Format(const char* format, auto... args) {
    char text[200];
    std::snprintf(text, sizeof text, format, args...);
    return text;
}

}  // namespace

UpgradePersonality::UpgradePersonality(SimulatedDevice& device) : device_(device) {
    codes_.fill(DefaultBlockSizeCode);
    device_.SetCommand(Command, {[this](const Request& r) { return BlockLength(r); },
                                 [this](const Request& r) { return Handle(r); }});
}

UpgradePersonality::~UpgradePersonality() { device_.SetCommand(Command, {}); }

std::size_t UpgradePersonality::BlockSizeOfCode(std::uint8_t code) {
    if (code == 0) return 0;
    // Codes above 6 are clamped: code 4 gives 128 << 3 = 1024, and code 9 gives 128 << 5 = 4096.
    return std::size_t{128} << (std::min<int>(code, 6) - 1);
}

void UpgradePersonality::SetBlockSizeCode(std::uint8_t code, std::optional<int> kind) {
    std::lock_guard<std::mutex> guard(lock_);
    // Without a kind every entry changes. A kind outside 0..KindCount-1 is ignored.
    if (!kind) {
        codes_.fill(code);
    } else if (*kind >= 0 && *kind < KindCount) {
        codes_[static_cast<std::size_t>(*kind)] = code;
    }
}

void UpgradePersonality::InjectFault(Fault fault, std::uint8_t sub, std::optional<std::uint16_t> block, int times) {
    std::lock_guard<std::mutex> guard(lock_);
    faults_.Add(fault, sub, std::nullopt, block, times);
}

void UpgradePersonality::ClearFaults() {
    std::lock_guard<std::mutex> guard(lock_);
    faults_.Clear();
}

void UpgradePersonality::GoSilentAt(std::uint8_t sub, std::optional<std::uint16_t> block) {
    std::lock_guard<std::mutex> guard(lock_);
    // A later call replaces the trigger. Nothing resets silent_, so once it is set the device
    // stays silent; ClearFaults does not end that.
    silentFrom_ = std::make_pair(sub, block);
}

UpgradePersonality::State UpgradePersonality::CurrentState() const {
    std::lock_guard<std::mutex> guard(lock_);
    return state_;
}

std::vector<UpgradePersonality::Image> UpgradePersonality::Images() const {
    std::lock_guard<std::mutex> guard(lock_);
    return images_;
}

std::size_t UpgradePersonality::WholeImages() const {
    std::lock_guard<std::mutex> guard(lock_);
    return static_cast<std::size_t>(
        std::count_if(images_.begin(), images_.end(), [](const Image& i) { return i.complete && i.checkSumCorrect; }));
}

std::vector<std::uint8_t> UpgradePersonality::McuSwitches() const {
    std::lock_guard<std::mutex> guard(lock_);
    return mcuSwitches_;
}

std::vector<std::string> UpgradePersonality::Complaints() const {
    std::lock_guard<std::mutex> guard(lock_);
    return complaints_;
}

void UpgradePersonality::Complain(std::string text) { complaints_.push_back(std::move(text)); }

UpgradePersonality::Image* UpgradePersonality::CurrentImage(const PartKey& key) {
    // Searching from the newest means a part restarted with a new block 0 hides the older images
    // of the same kind and device.
    for (auto it = images_.rbegin(); it != images_.rend(); ++it) {
        if (it->kind == key.first && it->deviceId == key.second) return &*it;
    }
    return nullptr;
}

std::size_t UpgradePersonality::BlockLength(const Request& request) {
    // Only write blocks carry data, so every other sub-command gets length 0.
    if (!IsWriteBlock(request.SubCommand())) return 0;
    std::lock_guard<std::mutex> guard(lock_);
    const int kind = (request.SubCommand() - WriteBlockBase) / 2;
    // A size already asked for this kind and device wins over the current code. Changing a code
    // later therefore does not change parts already negotiated.
    if (auto it = negotiated_.find({kind, request.Param1()}); it != negotiated_.end()) return it->second;
    return BlockSizeOfCode(codes_[static_cast<std::size_t>(kind)]);
}

Answer UpgradePersonality::Handle(const Request& request) {
    std::lock_guard<std::mutex> guard(lock_);
    const std::uint8_t sub = request.SubCommand();
    // The trigger matches its sub-command and, when it names a block, only a block request with
    // that index. The matching request itself already gets silence.
    if (!silent_ && silentFrom_ && silentFrom_->first == sub &&
        (!silentFrom_->second ||
         (request.kind == Request::Kind::Block && *silentFrom_->second == request.Value16()))) {
        silent_ = true;
    }
    if (silent_) return Answer::Silence();

    // A fault that replaces the answer returns before any state changes. Otherwise the fault is
    // handed with the normal answer to MarkAnswer.
    const std::optional<Fault> fault = faults_.Take(request);
    if (std::optional<Answer> instead = SubCommandFaults::AnswerInstead(fault, request)) return *instead;

    Answer answer = Answer::Ack();
    if (sub == GetBoot) {
        state_ = State::Boot;
    } else if (sub == SetMcu) {
        if (state_ == State::Normal) Complain("MCU switch before the boot probe");
        state_ = State::McuSwitched;
        mcuSwitches_.push_back(request.Param1());
    } else if (IsReadBlockCount(sub)) {
        const int kind = (sub - ReadBlockCountBase) / 2;
        if (state_ == State::Normal) Complain(Format("block size of kind %d asked before the boot probe", kind));
        const std::uint8_t code = codes_[static_cast<std::size_t>(kind)];
        // Code 0 refuses the kind and records no size, so a later block of that kind has length 0
        // and draws a complaint.
        if (code != 0) negotiated_[{kind, request.Param1()}] = BlockSizeOfCode(code);
        answer = Answer::Ack(0, 0, code, 0);
    } else if (IsWriteBlock(sub) && request.kind == Request::Kind::Block) {
        answer = TakeBlock(request, (sub - WriteBlockBase) / 2);
    }
    MarkAnswer(fault, answer);
    return answer;
}

Answer UpgradePersonality::TakeBlock(const Request& request, int kind) {
    const PartKey key{kind, request.Param1()};
    const std::uint32_t index = request.Value16();
    // This only complains; the block is still taken.
    if (!negotiated_.contains(key)) {
        Complain(Format("block %u of kind %d device %u before its block size was asked", index, kind,
                        unsigned{key.second}));
    }
    Image* image = CurrentImage(key);
    // A resend of the block taken last, whose answer was lost: answer again.
    if (image != nullptr && image->blocks > 0 && index == image->blocks - 1 && request.data == image->lastBlock) {
        return image->complete && !image->checkSumCorrect ? Answer::Nack() : Answer::Ack();
    }
    // Block 0 always starts a new image, and the length of this first block fixes the part's block
    // size.
    if (index == 0) {
        images_.push_back({kind, key.second, request.data.size(), {}, 0, false, false, {}});
        image = &images_.back();
    } else if (image == nullptr || image->complete || index != image->blocks) {
        Complain(Format("block %u of kind %d device %u where block %u was due", index, kind, unsigned{key.second},
                        image == nullptr || image->complete ? 0u : image->blocks));
        return Answer::Nack();
    }
    if (request.data.size() != image->blockSize) {
        Complain(Format("block %u of %zu bytes in a part of %zu-byte blocks", index, request.data.size(),
                        image->blockSize));
        return Answer::Nack();
    }
    image->bytes.insert(image->bytes.end(), request.data.begin(), request.data.end());
    image->lastBlock = request.data;
    ++image->blocks;
    // Until the whole header has arrived, the part's size is unknown, so each block is simply
    // acknowledged.
    if (image->bytes.size() < PartHeader::kSize) return Answer::Ack();
    // With 1024-byte blocks and a total of 2500 bytes, the third block completes the part. Bytes
    // 2500..3071 are then padding that must be zero and is cut off.
    const std::size_t size = std::size_t{PartHeaderFileSize(image->bytes.data())} + PartHeader::kSize;
    if (image->bytes.size() < size) return Answer::Ack();

    image->complete = true;
    const bool paddingZero =
        std::all_of(image->bytes.begin() + static_cast<std::ptrdiff_t>(size), image->bytes.end(),
                    [](std::uint8_t b) { return b == 0; });
    image->bytes.resize(size);
    const std::uint16_t sum =
        AddToPartCheckSum(0, image->bytes.data() + PartHeader::kSize, size - PartHeader::kSize);
    image->checkSumCorrect = sum == PartHeaderCheckSum(image->bytes.data());
    if (!paddingZero) Complain(Format("part of kind %d device %u: padding is not zero", kind, unsigned{key.second}));
    // Non-zero padding only adds a complaint; a wrong CheckSum is the only case answered with a
    // Nack.
    if (!image->checkSumCorrect) {
        Complain(Format("part of kind %d device %u: body does not match its CheckSum", kind, unsigned{key.second}));
        return Answer::Nack();
    }
    return Answer::Ack();
}

}  // namespace simdevice
