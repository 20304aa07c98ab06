/*
 * Implements the upgrade flows declared in the header. Upgrade first indexes and checks the whole
 * packed file, then probes the boot loader. For each part it reads the device's block size,
 * switches the MCU where the kind needs it, and writes the part block by block, retrying each
 * block up to Tries times. Stopped and the command aborts set by Cancel end the flow between or
 * inside transactions. The progress fields (PartIndex, BlockCount, BlockNo, ProgressText) are
 * updated as the flow goes, and Update pushes them to the application. SplitFile and
 * DeleteSplitFiles work on part files beside the packed file.
 */
#include "engine/uDeviceUpdate.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <filesystem>
#include <vector>

#include "link/uCommApplication.h"
#include "platform/Clock.h"
#include "platform/file/WholeFile.h"

// ---------------------------------------------------------------------------
// TDeviceUpdate.

TDeviceUpdate* DeviceUpdate = nullptr;
TVCard* VCard = nullptr;

namespace {

// Progress texts, indexed by part kind.
constexpr std::array<const char*, kPartKindCount> ProgressFormats = {
    "MCU:%d Version:%d.%d Upgrading.......",     "FPGA:%d Version:%d.%d Upgrading.......",
    "Video:%d Version:%d.%d Upgrading.......",   "Font:%d Version:%d.%d Upgrading.......",
    "Picture:%d Version:%d.%d Upgrading.......", "OSD:%d Version:%d.%d Upgrading.......",
    "Edid:%d Version:%d.%d Upgrading.......",
};

// Block size of a BlockSizeCode: 0 refuses, 1..5 give 128..2048, 6 and
// above 4096.
std::int32_t BlockSizeOfCode(std::uint8_t code) {
    // Code 0 means the device refused, so it gives 0, which the caller treats as a failure.
    if (code == 0) return 0;
    // Codes above 6 are clamped to 6. For example, code 3 gives 128 << 2 = 512, and code 9 is read
    // as 6 and gives 128 << 5 = 4096.
    return 128 << (std::min<int>(code, 6) - 1);
}

std::string FormatText(const char* format, auto... args) {
    // snprintf truncates any text longer than 159 characters and always ends it with a terminator.
    char text[160];
    std::snprintf(text, sizeof text, format, args...);
    return text;
}

std::filesystem::path SplitFileName(const std::string& packedFile, std::int64_t number) {
    // For example, packed file "dir/pack.bin" and number 3 give "dir/3dat.bin".
    return std::filesystem::path(packedFile).parent_path() / (std::to_string(number) + "dat.bin");
}

}  // namespace

std::string PartProgressText(std::int32_t Kind, std::int32_t Counter, std::int32_t Major, std::int32_t Minor) {
    // A kind outside the table gives an empty string, so the format table is never indexed out of
    // range.
    if (Kind < 0 || Kind >= kPartKindCount) return {};
    return FormatText(ProgressFormats[static_cast<std::size_t>(Kind)], Counter, Major, Minor);
}

std::string FailFileText(std::int32_t Part) { return FormatText("Fail File %d", Part); }

std::string OutOfStepText(std::int32_t Part) {
    return FormatText("Part %d: the replies were out of step; the part is not confirmed", Part);
}

std::string UnknownKindText(std::int32_t Part, const TKindId& Id) {
    std::string id;
    // Each byte of the id becomes two hex characters, so the id reads as one run of hex digits.
    for (std::uint8_t b : Id) id += HexPair(b);
    return FormatText("Part %d: kind id %s is not a known kind; the part is not written", Part, id.c_str());
}

TDeviceUpdate::TDeviceUpdate() = default;

TDeviceUpdate::~TDeviceUpdate() = default;

const char* TDeviceUpdate::OpName(std::int32_t Op) {
    switch (Op) {
    case OpGetBoot: return "GetBoot";
    case OpSetMcu: return "SetMcu";
    case OpReadBlockCount: return "ReadBlockCount";
    case OpWriteBlock: return "WriteBlock";
    default: return nullptr;
    }
}

void TDeviceUpdate::CmdName(std::string& Name) {
    // When the id is unknown, OpName returns nullptr and Name keeps its previous value.
    if (const char* name = OpName(OpId)) Name = name;
}

void TDeviceUpdate::Cancel() {
    // Both commands are aborted, because the flow uses only one of them and Cancel does not know
    // which.
    Stopped = true;
    ColonCommand.SetAbort(true);
    AngleCommand.SetAbort(true);
}

std::int32_t TDeviceUpdate::KindOf(const TKindId& Id) { return TUpgradeFile::KindOf(Id); }

std::int32_t TDeviceUpdate::SameId(const TKindId& A, const TKindId& B) { return TUpgradeFile::SameId(A, B); }

void TDeviceUpdate::LogLine(const std::string& Line) {
    if (CommApplication != nullptr) CommApplication->Log(this, Line);
}

void TDeviceUpdate::Update() {
    if (CommApplication != nullptr) CommApplication->DoUpdate(this);
}

std::int32_t TDeviceUpdate::LoadFromFile(const std::string& FileName) {
    // PartCount is reset before loading, so a failed load leaves PartCount at 0.
    PartCount = 0;
    // Checked for the largest block size; the size a device asks for is
    // checked again per part.
    if (FFile.LoadFromFile(FileName, TUpgradeFile::DefaultBlockSize) != 0) {
        LogLine(FFile.ErrorText());
        return -1;
    }
    // Only the first Count parts are copied; entries of Parts beyond Count keep their old values.
    std::copy_n(FFile.Parts.begin(), FFile.Count, Parts.begin());
    PartCount = FFile.Count;
    return 0;
}

template <class TCmd>
TDeviceUpdate::TStep TDeviceUpdate::Ask(TCmd& Cmd, std::int32_t Op, std::uint8_t Sub, std::uint8_t P1) {
    return TryUntilDone(Tries, Stopped, [&] {
        // OpId, the cleared command and the frame fields are all set again on each try, because a
        // reply overwrites the fields.
        OpId = Op;
        Cmd.Clear();
        SetCommandFields(Cmd, UpgradeCommand, Sub, P1);
        return Cmd.Execute(ProbeTimeout);
    });
}

template <class TCmd>
std::int32_t TDeviceUpdate::Upgrade(TCmd& Cmd, const std::string& FileName) {
    // Stopped is cleared here, so a Cancel from an earlier run does not stop this one.
    Stopped = false;
    std::error_code error;
    if (!std::filesystem::exists(FileName, error)) return -1;
    // The whole file is checked before the first byte goes out.
    if (LoadFromFile(FileName) != 0) return -1;
    PartIndex = 0;
    BlockNo = 0;
    Update();

    // finish does not exist yet at this point, so the file is closed by hand before returning.
    if (Ask(Cmd, OpGetBoot, SubGetBoot, 0) != TStep::Done) {
        FFile.Close();
        return -1;
    }

    std::vector<std::string> failures;
    std::array<std::int32_t, kPartKindCount> kindCounters{};
    std::int32_t result = -1;
    // finish closes the file and logs the collected failures once, after all parts. It forces -1
    // on any failure or stop. result stays -1 on every early return and becomes 0 only when the
    // loop completes.
    const auto finish = [&] {
        FFile.Close();
        for (const std::string& line : failures) LogLine(line);
        if (!failures.empty() || Stopped) result = -1;
        return result;
    };

    for (std::int32_t i = 1; i <= PartCount; ++i) {
        PartIndex = i - 1;
        const TUpdatePart& part = Parts[static_cast<std::size_t>(i - 1)];
        const std::int32_t kind = KindOf(part.KindId);
        // An unknown kind is logged and skipped but not added to failures, so the run can still
        // return 0.
        if (kind < 0) {
            LogLine(UnknownKindText(i, part.KindId));
            continue;
        }
        const auto k = static_cast<std::uint8_t>(kind);
        const auto deviceId = static_cast<std::uint8_t>(part.DeviceId);

        // The counter is per kind. For example, the second MCU part in the file shows "MCU:2 ...".
        ++kindCounters[k];
        ProgressText = PartProgressText(kind, kindCounters[k], part.VersionMajor, part.VersionMinor);
        if (OnProgressText) OnProgressText(ProgressText);

        // A part's evidence of replies out of step counts from its own first
        // request on; what came before belongs to the requests before it.
        Cmd.OutOfStep = false;
        // Each kind has its own sub-command. For example, kind 2 uses 0xA1 + 4 = 0xA5. The reply's
        // Param2 carries the block-size code.
        if (Ask(Cmd, OpReadBlockCount, static_cast<std::uint8_t>(SubReadBlockCount + 2 * k), deviceId) !=
            TStep::Done) {
            return finish();
        }
        const std::int32_t blockSize = BlockSizeOfCode(Cmd.Param2);
        if (blockSize == 0) return finish();

        if (kind == static_cast<std::int32_t>(TPartKind::MCU)) {
            if (Ask(Cmd, OpSetMcu, SubSetMcu, deviceId) != TStep::Done) return finish();
            // The delay goes through the application when there is one; otherwise the thread
            // sleeps. Stopped is checked after the wait, because a Cancel can arrive during it.
            if (CommApplication != nullptr) {
                CommApplication->Delay(McuSwitchDelay);
            } else {
                platform::SleepMs(McuSwitchDelay);
            }
            if (Stopped) return finish();
        }

        const std::int64_t blocks = TUpgradeFile::BlockCount(part.Size, blockSize);
        if (blocks > TUpgradeFile::MaxBlocksPerPart) {
            // Block numbers travel in two bytes; more blocks would overwrite
            // the first ones in the device.
            LogLine(FormatText("Part %d: needs %lld blocks of %d bytes, more than %lld", i,
                               static_cast<long long>(blocks), blockSize,
                               static_cast<long long>(TUpgradeFile::MaxBlocksPerPart)));
            // An oversized part becomes a failure, and the flow moves on to the next part.
            failures.push_back(FailFileText(i));
            continue;
        }
        BlockCount = static_cast<std::int32_t>(blocks);
        const auto writeSub = static_cast<std::uint8_t>(SubWriteBlock + 2 * k);
        bool written = true;
        for (std::int64_t b = 0; b < blocks; ++b) {
            BlockNo = static_cast<std::int32_t>(b + 1);
            // The command is cleared before ReadBlock fills Cmd.Data, so no data from the previous
            // block remains.
            Cmd.Clear();
            if (FFile.ReadBlock(i, b, blockSize, Cmd.Data.data()) < 0) {
                LogLine(FFile.ErrorText());
                written = false;
                break;
            }
            // With a single block, b is both 0 and blocks - 1, so that block gets EndBlockTimeout.
            const std::int32_t timeout = (b == 0 || b == blocks - 1) ? EndBlockTimeout : InnerBlockTimeout;
            const TStep step = WriteBlock(*this, Cmd, UpgradeCommand, writeSub, deviceId, b, blockSize, timeout);
            // A stop ends the whole flow at once. A failed block only abandons this part; the
            // failure is recorded below and the loop continues with the next part.
            if (step == TStep::Stopped) return finish();
            if (step == TStep::Failed) {
                written = false;
                break;
            }
            Update();
        }
        if (written) {
            // Replies carry no block number over colon frames: an answer
            // that was another request's can stand in for a block that was
            // lost. Whatever shows the replies out of step, up to a short
            // quiet wait after the last answer, leaves the part unconfirmed.
            Cmd.WatchForStrays(QuietAfterPartMs);
            if (Stopped) return finish();
            if (Cmd.OutOfStep) {
                LogLine(OutOfStepText(i));
                written = false;
            }
        }
        if (!written) failures.push_back(FailFileText(i));
        Update();
    }
    result = 0;
    return finish();
}

std::int32_t TDeviceUpdate::UpgradeColon(const std::string& FileName) { return Upgrade(ColonCommand, FileName); }

std::int32_t TDeviceUpdate::UpgradeAngle(const std::string& FileName) { return Upgrade(AngleCommand, FileName); }

std::int32_t TDeviceUpdate::SplitFile(const std::string& FileName) {
    // SplitFile uses its own TUpgradeFile, so a load here does not touch FFile or Parts.
    TUpgradeFile file;
    if (file.LoadFromFile(FileName, TUpgradeFile::DefaultBlockSize) != 0) {
        LogLine(file.ErrorText());
        return -1;
    }
    // Each part is copied in chunks of at most MaxBlockCount bytes through this one buffer.
    std::vector<std::uint8_t> piece(MaxBlockCount);
    for (int n = 1; n <= file.Count; ++n) {
        const std::string name = SplitFileName(FileName, n).string();
        const std::int64_t size = file.Parts[static_cast<std::size_t>(n - 1)].Size;
        // Replaced whole or not at all, so a full disk never leaves a stub
        // that looks like a part.
        const platform::text::Message why = platform::file::WriteWhole(name, [&](std::FILE* out) {
            for (std::int64_t offset = 0; offset < size;) {
                const std::int64_t got =
                    file.ReadPart(n, offset, piece.data(), static_cast<std::int64_t>(piece.size()));
                // A read that returns zero or less ends the part. The reader's own reason is used
                // when it has one, otherwise a generic "part unreadable" message with the part
                // number.
                if (got <= 0) {
                    return file.Reason().Empty() ? platform::text::MakeMessage(upgradefile::PartUnreadable, {std::to_string(n)})
                                                 : file.Reason();
                }
                // A short write reports the system error held in errno.
                if (std::fwrite(piece.data(), 1, static_cast<std::size_t>(got), out) != static_cast<std::size_t>(got)) {
                    return platform::text::SystemMessage(platform::file::WriteFailed, {name}, errno);
                }
                offset += got;
            }
            return platform::text::Message{};
        });
        // The first part that cannot be written stops the split; part files written before it stay
        // on disk.
        if (!why.Empty()) {
            LogLine("Cannot write the part file: " + why.English());
            return -1;
        }
    }
    return 0;
}

void TDeviceUpdate::DeleteSplitFiles(const std::string& FileName) {
    // Every number from 0 to LastSplitNumber is tried, whatever the packed file held. A missing
    // file only sets error, which is ignored.
    for (std::int32_t n = 0; n <= LastSplitNumber; ++n) {
        std::error_code error;
        std::filesystem::remove(SplitFileName(FileName, n), error);
    }
}

// ---------------------------------------------------------------------------
// TVCard.

void TVCard::CmdName(std::string& Name) {
    // An id other than the two serial-number operations leaves Name unchanged.
    switch (OpId) {
    case OpReadDeviceSN: Name = "ReadDeviceSN"; break;
    case OpWriteDeviceSN: Name = "WriteDeviceSN"; break;
    default: break;
    }
}
