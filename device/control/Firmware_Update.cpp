#include "device/control/Firmware_Update.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <optional>
#include <string>

#include <fcntl.h>
#include <poll.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include "device/control/Command_Frame.h"
#include "device/control/Rs232_Module.h"
#include "device/control/Write_All.h"
#include "formats/PartHeader.h"
#include "platform/Clock.h"
#include "platform/SystemError.h"
#include "platform/board/Board.h"

FirmwareUpdateState Firmware_Update_State;

namespace {

// The files of one kind, all in the working folder.
struct UpdateKind {
    const char* finalName;
    const char* tempName;
    const char* logName;
    const char* checkLogName;
    const char* failureMessage;
    const char* logPrefix;  // names the kind in both log lines
    mode_t mode;            // of the installed file
};

// The program and the module are run or loaded, the table only read; none
// may be changed by anybody but the owner.
constexpr UpdateKind kKinds[3] = {
    {"ZORVA", "ZORVA_1", "MYLOG.TXT", "CHECK_LOG.TXT", "Firmware error", "Firmware_ZORVA_Update", 0755},
    {"TELVARO_SigModeTBL.csv", "TELVARO_SigModeTBL_1.csv", "MYTBLLOG.TXT", "CHECK_TBL_LOG.TXT",
     "Format TBL error", "Format_TBL_ZORVA_Update", 0644},
    {"ZORX_GPIO_Driver.ko", "ZORX_GPIO_Driver_1.ko", "MYGPIODriverLOG.TXT", "CHECK_GPIO_Driver_LOG.TXT",
     "GPIO Driver error", "GPIO_Driver_ZORVA_Update", 0755},
};
constexpr mode_t kLogMode = 0644;
constexpr std::size_t kHeaderSize = PartHeader::kSize;
constexpr std::size_t kFirstChunkBody = kFirmwareUpdateChunkSize - kHeaderSize;
// Pause between two looks at a silent console while a chunk is incomplete.
constexpr std::uint64_t kReadWaitMs = 1;

FirmwareUpdateState& state = Firmware_Update_State;

const UpdateKind* kindOf(int type) { return type >= 0 && type < 3 ? &kKinds[type] : nullptr; }

// Creates a new file of the working folder with exactly `mode`, whatever
// the process's umask. Whatever stands under the name (a left-over file or
// a link planted there) is removed, never followed. -1 with errno set when
// it cannot be created.
int createFile(const char* name, int access, mode_t mode) {
    const std::string path = board::MapPath(name);
    if (path.empty()) {
        errno = EACCES;
        return -1;
    }
    if (unlink(path.c_str()) != 0 && errno != ENOENT) return -1;
    const int fd = open(path.c_str(), access | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, mode);
    if (fd >= 0) fchmod(fd, mode);
    return fd;
}

void removeFile(const char* name) {
    const std::string path = board::MapPath(name);
    if (!path.empty()) unlink(path.c_str());
}

// Renames a file of the working folder over another in one step: a link
// under the new name is replaced, never followed. 0, or errno.
int renameFile(const char* from, const char* to) {
    const std::string source = board::MapPath(from);
    const std::string target = board::MapPath(to);
    if (source.empty() || target.empty()) return EACCES;
    return rename(source.c_str(), target.c_str()) == 0 ? 0 : errno;
}

// A line on the console saying why; flushed, as it comes before an answer.
void say(const std::string& text) {
    Console_Puts(text.c_str());
    std::fflush(Console_Out);
}

// A log file holds only its newest line. It is written beside the log and
// renamed over it, so a log that cannot be written keeps its last line.
void writeLog(const char* name, const char* line) {
    const int fd = createFile(kFirmwareUpdateLogTempName, O_WRONLY, kLogMode);
    int error = fd < 0 ? errno : 0;
    if (fd >= 0) {
        const std::size_t length = std::strlen(line);
        if (Write_All(fd, line, length) != length || fsync(fd) != 0) {
            error = errno;
        }
        if (close(fd) != 0 && error == 0) error = errno;
        if (error == 0) error = renameFile(kFirmwareUpdateLogTempName, name);
        if (error != 0) removeFile(kFirmwareUpdateLogTempName);
        if (error == 0) {
            if (const int syncError = Sync_Folder(name); syncError != 0) {
                say(std::string(name) + " is written but not yet durable: " +
                    platform::ErrnoText(std::string("sync the folder of ") + name, syncError));
            }
        }
    }
    if (error != 0) say(platform::ErrnoText(std::string("Cannot write ") + name, error));
}

void closeTempFile() {
    if (state.Firmware_Update_Fd >= 0) close(state.Firmware_Update_Fd);
    state.Firmware_Update_Fd = -1;
}

// Raw, 8-bit clean input: no signals, no line editing, no echo, no CR
// translation, no flow control, no stripping. Output stays as it is, so the
// answers still leave as CR LF.
void enterRawInput() { state.consoleRaw = Console_Raw_Input(); }

// The console exactly as it was before the transfer.
void restoreConsoleInput() {
    if (state.consoleRaw) Console_Restore_Input();
    state.consoleRaw = false;
}

// The end check: the temporary file must hold exactly FileSize bytes whose
// sum is CheckSum. It is read through the descriptor it was written with,
// or opened again without following a link.
int endCheck(const UpdateKind& kind) {
    std::memset(state.Firmware_Update_Receive, 0, sizeof state.Firmware_Update_Receive);
    const std::uint32_t size = state.Firmware_Update_File_Size;
    state.Firmware_Update_Check_Block_Num =
        static_cast<int>(size / kFirmwareUpdateChunkSize + (size % kFirmwareUpdateChunkSize != 0 ? 1 : 0));

    int fd = state.Firmware_Update_Fd;
    bool opened = false;
    if (fd < 0) {
        const std::string path = board::MapPath(kind.tempName);
        fd = path.empty() ? -1 : open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
        opened = fd >= 0;
    } else if (lseek(fd, 0, SEEK_SET) != 0) {
        fd = -1;
    }
    std::uint16_t sum = 0;
    std::uint64_t total = 0;
    bool readFailed = fd < 0;
    // One byte more than the body is asked for, so a file that is too long
    // shows up as well.
    while (!readFailed && total <= size) {
        std::memset(state.Firmware_Update_Receive, 0, sizeof state.Firmware_Update_Receive);
        const ssize_t count = read(fd, state.Firmware_Update_Receive, sizeof state.Firmware_Update_Receive);
        if (count < 0 && errno == EINTR) continue;
        if (count < 0) readFailed = true;
        if (count <= 0) break;
        const std::uint64_t left = size - (total < size ? total : size);
        const std::size_t bodyBytes =
            static_cast<std::size_t>(static_cast<std::uint64_t>(count) < left ? count : left);
        sum = AddToPartCheckSum(sum, state.Firmware_Update_Receive, bodyBytes);
        total += static_cast<std::uint64_t>(count);
    }
    if (opened) close(fd);
    std::memset(state.Firmware_Update_Receive, 0, sizeof state.Firmware_Update_Receive);

    char line[320];
    std::snprintf(line, sizeof line,
                  "%s_End_Check : File_Size = %d, Check_Block_Num = %d,Update_Block_Count = %d,"
                  "UpdateCheckSum = 0x%X, ReadCheckSum = 0x%X, fd = %d\r\n",
                  kind.logPrefix, static_cast<int>(size), state.Firmware_Update_Check_Block_Num,
                  state.Firmware_Update_Block_Count, static_cast<unsigned>(state.Firmware_Update_File_CheckSum),
                  static_cast<unsigned>(sum), fd);
    writeLog(kind.checkLogName, line);

    // An empty file passes a sum of 0, but an empty program or module would
    // leave the board unable to start: it is refused like a failed check.
    const bool whole = !readFailed && total == size && size > 0;
    return whole && sum == state.Firmware_Update_File_CheckSum ? 1 : 0;
}

// Ends the transfer without taking the part: console back, state cleared.
void endWithoutAnswer() {
    std::memset(state.Firmware_Update_Receive, 0, sizeof state.Firmware_Update_Receive);
    closeTempFile();
    restoreConsoleInput();
    Firmware_Update_Variable_Init();
}

// Whether the temporary file is this transfer's to remove.
enum class TempFile { Ours, NotOurs };

// Refuses the part: says why (the kind's failure message, then the reason
// when there is one), removes the temporary file when it is this transfer's,
// so the old file stays as it was, and ends the transfer.
int refuse(const UpdateKind& kind, const std::string& reason, TempFile temp = TempFile::Ours) {
    const bool created = state.Firmware_Update_Fd >= 0 || state.Firmware_Update_Block_Count > 0;
    closeTempFile();
    if (created && temp == TempFile::Ours) removeFile(kind.tempName);
    say(reason.empty() ? std::string(kind.failureMessage) : std::string(kind.failureMessage) + ": " + reason);
    endWithoutAnswer();
    return kUpdateRefuse;
}

// The new file is in place, but its folder could not be synced, so it may
// not survive a power cut. The console and the kind's log say so, and the
// answer is a refusal: the sender then sends the file again, which is
// harmless.
int installedNotDurable(const UpdateKind& kind, int error) {
    const std::string what = std::string("the new ") + kind.finalName + " is in place but not yet durable: " +
                             platform::ErrnoText(std::string("sync the folder of ") + kind.finalName, error);
    writeLog(kind.logName, (std::string(kind.logPrefix) + " : " + what + "\r\n").c_str());
    say(std::string(kind.failureMessage) + ": " + what);
    endWithoutAnswer();
    return kUpdateRefuse;
}

// The check read the file through the transfer's descriptor, but the
// rename moves whatever the temporary name leads to, and another writer on
// the same folder may have put its own file there since. Empty when the
// name still leads to the checked file itself (its device and inode), else
// why not.
std::string notTheCheckedFile(const UpdateKind& kind) {
    struct stat checked {};
    struct stat named {};
    std::string call = "fstat ";
    int error = fstat(state.Firmware_Update_Fd, &checked) == 0 ? 0 : errno;
    if (error == 0) {
        call = "lstat ";
        error = board::StatNameOf(kind.tempName, named);
    }
    if (error == 0 && checked.st_dev == named.st_dev && checked.st_ino == named.st_ino) return {};
    std::string reason = std::string(kind.tempName) + " is no longer the file that was received and checked";
    if (error != 0) reason += " (" + platform::ErrnoText(call + kind.tempName, error) + ")";
    return reason + "; the old " + kind.finalName + " is kept";
}

// After the last chunk: check, install, console back, state cleared.
int finish(const UpdateKind& kind) {
    if (fsync(state.Firmware_Update_Fd) != 0) {
        return refuse(kind, platform::ErrnoText(std::string("write ") + kind.tempName, errno));
    }
    board::SleepMs(10);
    if (endCheck(kind) != 1) return refuse(kind, {});
    // What stands under the name then belongs to the other writer.
    if (const std::string reason = notTheCheckedFile(kind); !reason.empty()) {
        return refuse(kind, reason, TempFile::NotOurs);
    }
    closeTempFile();
    // A rename within the folder replaces the old file in one step: there
    // is always either the old or the new file under the final name.
    if (const int error = renameFile(kind.tempName, kind.finalName); error != 0) {
        return refuse(kind, platform::ErrnoText(std::string("rename ") + kind.tempName + " to " + kind.finalName,
                                                error));
    }
    if (const int error = Sync_Folder(kind.finalName); error != 0) return installedNotDurable(kind, error);
    restoreConsoleInput();
    Firmware_Update_Variable_Init();
    return kUpdateAcknowledge;
}

// Writes body bytes; a write that fails refuses the part at once, so a full
// disk is found at the first chunk that does not fit.
bool writeBody(const UpdateKind& kind, const unsigned char* data, std::size_t size, int& answer) {
    if (Write_All(state.Firmware_Update_Fd, data, size) == size) return true;
    answer = refuse(kind, platform::ErrnoText(std::string("write ") + kind.tempName, errno));
    return false;
}

// Bytes the folder of the temporary file can still take; nullopt when the
// file system cannot say.
std::optional<std::uint64_t> freeBytes(int fd) {
    struct statvfs info {};
    if (fstatvfs(fd, &info) != 0) return std::nullopt;
    return std::uint64_t{info.f_bavail} * info.f_frsize;
}

int firstChunk(const UpdateKind* kind) {
    const std::uint32_t size = PartHeaderFileSize(state.Firmware_Update_Receive);
    const std::uint64_t part = std::uint64_t{size} + kHeaderSize;
    state.Firmware_Update_File_Size = size;
    state.Firmware_Update_Block_Num =
        static_cast<int>(part / kFirmwareUpdateChunkSize + (part % kFirmwareUpdateChunkSize != 0 ? 1 : 0));
    state.Firmware_Update_File_CheckSum = PartHeaderCheckSum(state.Firmware_Update_Receive);

    if (kind == nullptr) {
        endWithoutAnswer();
        return kUpdateNoAnswer;
    }
    if (size > kFirmwareUpdateMaxFileSize) {
        return refuse(*kind, "the file has " + std::to_string(size) + " bytes, more than the " +
                                 std::to_string(kFirmwareUpdateMaxFileSize) + " taken");
    }

    state.Firmware_Update_Fd = createFile(kind->tempName, O_RDWR, kind->mode);
    const int createError = errno;
    char line[200];
    std::snprintf(line, sizeof line,
                  "%s_Func : File_Size = %d, Block_Num = %d,CheckSum = 0x%X, File fd = %d\r\n", kind->logPrefix,
                  static_cast<int>(size), state.Firmware_Update_Block_Num,
                  static_cast<unsigned>(state.Firmware_Update_File_CheckSum), state.Firmware_Update_Fd);
    writeLog(kind->logName, line);
    if (state.Firmware_Update_Fd < 0) {
        return refuse(*kind, platform::ErrnoText(std::string("create ") + kind->tempName, createError));
    }
    // A part that cannot fit is refused before a byte of it is written.
    if (const auto free = freeBytes(state.Firmware_Update_Fd); free && *free < size) {
        return refuse(*kind, "the file has " + std::to_string(size) + " bytes, but only " + std::to_string(*free) +
                                 " bytes are free");
    }

    // The first chunk carries at most 896 body bytes; a shorter body is
    // followed by the sender's padding, which is no part of the file.
    int answer = kUpdateAcknowledge;
    if (!writeBody(*kind, state.Firmware_Update_Receive + kHeaderSize, size < kFirstChunkBody ? size : kFirstChunkBody,
                   answer)) {
        return answer;
    }
    std::memset(state.Firmware_Update_Receive, 0, sizeof state.Firmware_Update_Receive);
    state.Firmware_Update_Block_Count = 1;
    if (state.Firmware_Update_Block_Num > 1) return kUpdateAcknowledge;
    return finish(*kind);
}

int laterChunk(const UpdateKind& kind) {
    int answer = kUpdateAcknowledge;
    if (state.Firmware_Update_Block_Count < state.Firmware_Update_Block_Num - 1) {
        if (!writeBody(kind, state.Firmware_Update_Receive, kFirmwareUpdateChunkSize, answer)) return answer;
        std::memset(state.Firmware_Update_Receive, 0, sizeof state.Firmware_Update_Receive);
        ++state.Firmware_Update_Block_Count;
        return kUpdateAcknowledge;
    }
    const std::size_t rest = (std::size_t{state.Firmware_Update_File_Size} + kHeaderSize) % kFirmwareUpdateChunkSize;
    if (!writeBody(kind, state.Firmware_Update_Receive, rest == 0 ? kFirmwareUpdateChunkSize : rest, answer)) {
        return answer;
    }
    std::memset(state.Firmware_Update_Receive, 0, sizeof state.Firmware_Update_Receive);
    return finish(kind);
}

// Fills state.Firmware_Update_Receive up to a whole chunk. False when the sender
// has been silent for the idle time-out. The 2 s alarm may interrupt a
// read; the read is then simply made again, as it took nothing.
bool readChunk() {
    while (state.received < kFirmwareUpdateChunkSize) {
        pollfd item{Console_In_Fd, POLLIN, 0};
        if (poll(&item, 1, 0) > 0 && (item.revents & (POLLIN | POLLHUP | POLLERR)) != 0) {
            const ssize_t count =
                read(Console_In_Fd, state.Firmware_Update_Receive + state.received, kFirmwareUpdateChunkSize - state.received);
            if (count > 0) {
                state.received += static_cast<std::size_t>(count);
                state.lastActivityMs = platform::NowMs();
                continue;
            }
            if (count < 0 && errno == EINTR) continue;
            // End of input or a terminal error: nothing more can come until
            // it recovers, which the time-out covers.
        }
        if (platform::NowMs() - state.lastActivityMs >= kFirmwareUpdateIdleTimeoutMs) return false;
        board::SleepMs(kReadWaitMs);
    }
    return true;
}

// The sender went silent: the partial file is removed and the transfer is
// refused.
int abandon() {
    const UpdateKind* kind = kindOf(state.Update_Type);
    if (kind == nullptr) {
        endWithoutAnswer();
        return kUpdateNoAnswer;
    }
    closeTempFile();
    if (state.Firmware_Update_Block_Count > 0) removeFile(kind->tempName);
    endWithoutAnswer();
    say("File update timeout");
    return kUpdateRefuse;
}

}  // namespace

void Task_Firmware_Update() {
    int type;
    switch (Communicate_CMD[CMD_SUB_COMMAND]) {
        case 0x01: type = 0; break;
        case 0x02: type = 1; break;
        case 0x04: type = 2; break;
        default: return;
    }
    state.Update_Type = static_cast<unsigned char>(type);
    Set_ZORVA_Firmware_Update();
    Send_ACK();
}

void Set_ZORVA_Firmware_Update() {
    state.Firmware_ZORVA_Update = 1;
    std::memset(state.Firmware_Update_Receive, 0, sizeof state.Firmware_Update_Receive);
    state.received = 0;

    // Bytes the line reader holds are raw data from now on, except the empty
    // line that the CR LF of the command frame leaves behind it.
    char taken[kFirmwareUpdateChunkSize];
    std::size_t count = Rs232_Take_Pending(taken, sizeof taken);
    std::size_t skip = 0;
    if (count > 0 && taken[0] == '\r') ++skip;
    if (count > skip && taken[skip] == '\n') ++skip;
    count -= skip;
    std::memcpy(state.Firmware_Update_Receive, taken + skip, count);
    state.received = count;

    enterRawInput();
    state.lastActivityMs = platform::NowMs();
}

void Firmware_Update_Chunk_Loop() {
    while (state.Firmware_ZORVA_Update != 0) {
        state.lastActivityMs = platform::NowMs();
        int answer = kUpdateNoAnswer;
        if (readChunk()) {
            state.received = 0;
            answer = Firmware_Update_Func(state.Update_Type);
        } else {
            answer = abandon();
        }
        if (answer == kUpdateAcknowledge) {
            Send_ACK();
            continue;
        }
        // What the sender still sends of a transfer that ended early is
        // data, not console lines: it is thrown away until the line is
        // quiet, or at most for the gap's bound. The quiet time counts from
        // before the answer, so a sender that waits the gap after the answer
        // is heard again.
        const std::uint64_t answeredAt = platform::NowMs();
        if (answer == kUpdateRefuse) Send_NACK();
        Rs232_Discard_Until_Quiet(answeredAt);
        return;
    }
}

int Firmware_Update_Func(int type) {
    const UpdateKind* kind = kindOf(type);
    if (state.Firmware_Update_Block_Count == 0) return firstChunk(kind);
    if (kind == nullptr) {
        endWithoutAnswer();
        return kUpdateNoAnswer;
    }
    return laterChunk(*kind);
}

int Firmware_ZORVA_Update_End_Check() { return endCheck(kKinds[0]); }
int Format_TBL_ZORVA_Update_End_Check() { return endCheck(kKinds[1]); }
int GPIO_Driver_ZORVA_Update_End_Check() { return endCheck(kKinds[2]); }

void Firmware_Update_Variable_Init() {
    closeTempFile();
    state = FirmwareUpdateState{};
}

void Clear_Temp_File() {
    board::RunCommand("rm ZORVA_1");
    board::RunCommand("rm TELVARO_SigModeTBL_1.csv");
    board::RunCommand("rm ZORX_GPIO_Driver_1.ko");
    board::RunCommand("rm netrun_1.sh");
    board::RunCommand(std::string("rm ") + kFirmwareUpdateLogTempName);
}
