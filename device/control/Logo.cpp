#include "device/control/Logo.h"

#include <fcntl.h>
#include <sys/statvfs.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <vector>

#include "device/control/Rs232_Module.h"
#include "device/control/Write_All.h"
#include "device/video/Build_Picture.h"
#include "device/video/ZORVA_Param.h"
#include "device/video/ZORxioctl.h"
#include "platform/board/Board.h"

unsigned char Freez_Buf;
int LOGO_Fd = -1;
LogoBmpInfo Logo_Bmp_Info;

namespace {

// The frame memory the chip addresses.
constexpr std::int64_t kFrameMemoryBytes = 0x10000000;
constexpr int kBytesPerPixel = 4;  // blue, green, red, unused
constexpr int kHeaderDecodeBytes = 64;
constexpr int kBmpInfoHeaderEnd = 54;
// The read burst is normally ready within microseconds.
constexpr int kBurstPolls = 5000;
constexpr int kBurstPollUs = 100;
constexpr int kBurstPreparing = 0x08;
constexpr const char* kEndsBeforeTheLastRow = "the file ends early, before the last of the picture's rows";

std::uint32_t LittleEndian(const unsigned char* bytes, int count) {
    std::uint32_t value = 0;
    for (int i = count - 1; i >= 0; --i) value = (value << 8) | bytes[i];
    return value;
}

void PutLittleEndian(unsigned char* bytes, std::uint32_t value, int count) {
    for (int i = 0; i < count; ++i) bytes[i] = static_cast<unsigned char>(value >> (8 * i));
}

// Line-width code S of a channel: lines of frame memory are S x 512 bytes.
int LineCode(int channel) { return read_ZORV(kScalerReadWidth, channel) & 0xFF; }

std::int64_t LineBytes(int channel) { return std::int64_t{LineCode(channel)} * 512; }

// Frame memory from memOffsetAddress up to `end`; 0 when the address is
// already past it.
std::int64_t BytesUpTo(std::int64_t end) {
    const std::int64_t start = static_cast<std::uint32_t>(memOffsetAddress);
    return end > start ? end - start : 0;
}

// Frame memory reserved for the logo: from the logo address up to the first
// OSD plane.
std::int64_t LogoAreaBytes() { return BytesUpTo(static_cast<std::uint32_t>(PS_OSDSAD0)); }

void freezeLogoLayer() {
    Freez_Buf = static_cast<unsigned char>(PM_FREEZE[logoLayer]);
    PM_FREEZE[logoLayer] = 1;
    set_freeze();
}

void restoreLogoLayerFreeze() {
    PM_FREEZE[logoLayer] = Freez_Buf;
    set_freeze();
}

// The 512-byte header block of a capture of width x height pixels.
std::array<unsigned char, kLogoHeaderBytes> CaptureHeader(int width, int height) {
    std::array<unsigned char, kLogoHeaderBytes> h{};
    const auto imageSize = static_cast<std::uint32_t>(LogoRowStride(width) * height);
    h[0] = 'B';
    h[1] = 'M';
    PutLittleEndian(&h[2], imageSize + kLogoHeaderBytes, 4);
    PutLittleEndian(&h[10], kLogoHeaderBytes, 4);
    PutLittleEndian(&h[14], 40, 4);
    PutLittleEndian(&h[18], static_cast<std::uint32_t>(width), 4);
    PutLittleEndian(&h[22], static_cast<std::uint32_t>(height), 4);
    PutLittleEndian(&h[26], 1, 2);
    PutLittleEndian(&h[28], 24, 2);
    PutLittleEndian(&h[34], imageSize, 4);
    h[50] = 1;  // colour-format code for the display
    return h;
}

// Prints why a logo file is not shown; the result is the display's 0.
int RefuseLogo(const std::string& reason) {
    Console_Printf("Logo file refused: %s\r\n", reason.c_str());
    return 0;
}

}  // namespace

// ---- command-level functions

int Set_Capture_LOGO(int channel, int capture) {
    if (capture == 0) return channel;
    if (!isChannel(channel)) return 0;
    Console_Puts("main SetLogoLayer\r");
    SetLogoLayer(channel);
    Console_Puts("main ZORV_LOGO\r");
    // The old logo is not removed first: the capture replaces it only once
    // the new file is whole, so a failed capture keeps it.
    return createBMPFile(0, kLogoFile);
}

std::string LogoTempName(const std::string& path) {
    const std::size_t slash = path.rfind('/');
    const std::size_t dot = path.rfind('.');
    if (dot == std::string::npos || (slash != std::string::npos && dot < slash)) return path + "_1";
    return path.substr(0, dot) + "_1" + path.substr(dot);
}

void Clear_Logo_Temp_File() { board::RunCommand("rm " + LogoTempName(kLogoFile)); }

int Set_Delete_LOGO(int channel, int remove) {
    if (remove == 0) return channel;
    // Removed by the program itself rather than by a shell, so that a
    // failure keeps its reason. A logo that is not there is deleted already.
    const std::string real = board::MapPath(kLogoFile);
    const int error = real.empty() ? EACCES : ::unlink(real.c_str()) == 0 ? 0 : errno;
    if (error == ENOENT) return 1;
    if (error != 0) {
        Console_Printf("Logo delete failed: %s: %s\r\n", kLogoFile, std::strerror(error));
        return 0;
    }
    if (const int syncError = Sync_Folder(kLogoFile); syncError != 0) {
        Console_Printf("Logo delete: %s is removed but not yet durably: sync the folder of %s: %s\r\n", kLogoFile,
                       kLogoFile, std::strerror(syncError));
        return 0;
    }
    return 1;
}

int Set_Display_LOGO(int channel, int /*ignored*/, int write) {
    if (!isChannel(channel)) return 0;
    logoLayer = channel;
    return WriteLogoDataToDDR(kLogoFile, write) != 0 ? 1 : 0;
}

void Set_Logo_Address(int address) { memOffsetAddress = address; }

int Get_Logo_Address() { return memOffsetAddress; }

void readLogoEnd() {
    if (isChannel(logoLayer)) PM_FREEZE[logoLayer] = Freez_Buf;
    set_freeze();
    Console_Puts("End Read Logo\r");
}

// ---- transfer functions

void SetLogoLayer(int channel) {
    if (!isChannel(channel)) return;
    logoLayer = channel;
    memOffsetAddress = read_ZORV(kScalerWrite[0], channel);
}

void SetDisplayLogoLayer(int channel) {
    if (isChannel(channel)) logoLayer = channel;
}

int createBMPFile(int /*ignored*/, const char* path) {
    if (!isChannel(logoLayer) || path == nullptr) return 0;
    const int width = std::min(PM_OWIN_HW[logoLayer], PM_IWIN_HW[logoLayer]);
    const int height = std::min(PM_OWIN_VW[logoLayer], PM_IWIN_VW[logoLayer]);
    const std::int64_t lineBytes = LineBytes(logoLayer);
    // A picture that is empty or does not lie inside frame memory has
    // nothing to capture; the file would only hold what lies outside it.
    if (width <= 0 || height <= 0 || lineBytes == 0 || std::int64_t{width} * kBytesPerPixel > lineBytes ||
        std::int64_t{height} * lineBytes > BytesUpTo(kFrameMemoryBytes)) {
        Console_Printf("Logo capture refused: a %dx%d picture does not fit the channel's frame memory\r\n", width,
                       height);
        return 0;
    }
    const std::int64_t stride = LogoRowStride(width);

    const std::string real = board::MapPath(path);
    const std::string temp = board::MapPath(LogoTempName(path));
    if (real.empty() || temp.empty()) {
        Console_Printf("Logo capture failed: %s: %s\r\n", path, std::strerror(EACCES));
        return 0;
    }
    // The temporary name is fixed, so that the start-up clean-up finds what
    // an interrupted capture left. Whatever stands under it (a left-over
    // file or a link planted there) is removed, never followed.
    if (::unlink(temp.c_str()) != 0 && errno != ENOENT) {
        LOGO_Fd = -1;
    } else {
        LOGO_Fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0644);
    }
    if (LOGO_Fd < 0) {
        Console_Printf("Logo capture failed: %s: %s\r\n", path, std::strerror(errno));
        return 0;
    }
    ::fchmod(LOGO_Fd, 0644);
    const auto header = CaptureHeader(width, height);
    // A picture that cannot fit is refused before a byte of it is written,
    // so a full disk is not filled for nothing.
    const std::uint64_t pictureBytes = header.size() + static_cast<std::uint64_t>(stride) * height;
    struct statvfs space {};
    if (::fstatvfs(LOGO_Fd, &space) == 0 && std::uint64_t{space.f_bavail} * space.f_frsize < pictureBytes) {
        const std::uint64_t free = std::uint64_t{space.f_bavail} * space.f_frsize;
        ::close(LOGO_Fd);
        LOGO_Fd = -1;
        ::unlink(temp.c_str());
        Console_Printf("Logo capture refused: %s: %s (the picture needs %llu bytes, %llu are free)\r\n", path,
                       std::strerror(ENOSPC), static_cast<unsigned long long>(pictureBytes),
                       static_cast<unsigned long long>(free));
        return 0;
    }
    Console_Puts("start write header!\r");
    // The reason of the first call that fails is kept at once: the console
    // and chip accesses that follow may change errno.
    int error = Write_All(LOGO_Fd, header.data(), header.size()) == header.size() ? 0 : errno;
    Console_Puts("write header!\r");
    Console_Printf("pre line size = %d\r\n", static_cast<int>(stride));

    Console_Puts("Start Read Logo\r");
    freezeLogoLayer();
    std::vector<unsigned char> row(static_cast<std::size_t>(stride), 0);
    for (int i = 0; error == 0 && i < height; ++i) {
        readLogoLine(height - 1 - i, row.data(), width);
        if (Write_All(LOGO_Fd, row.data(), row.size()) != row.size()) error = errno;
    }
    restoreLogoLayerFreeze();
    Console_Puts("End Read Logo\r");
    Console_Puts("write data end\r");

    if (error == 0 && ::fsync(LOGO_Fd) != 0) error = errno;
    if (::close(LOGO_Fd) != 0 && error == 0) error = errno;
    LOGO_Fd = -1;
    if (error == 0 && ::rename(temp.c_str(), real.c_str()) != 0) error = errno;
    if (error != 0) {
        ::unlink(temp.c_str());
        Console_Printf("Logo capture failed: %s: %s\r\n", path, std::strerror(error));
        return 0;
    }
    // The new picture is in place: a failed sync only leaves its survival of
    // a power cut in doubt, and the refusal lets the host capture again.
    if (const int syncError = Sync_Folder(path); syncError != 0) {
        Console_Printf("Logo capture: the new %s is in place but not yet durable: sync the folder of %s: %s\r\n",
                       path, path, std::strerror(syncError));
        return 0;
    }
    return 1;
}

void readLogoLine(int line, unsigned char* buffer, int count) {
    if (!isChannel(logoLayer) || buffer == nullptr) return;
    const std::int64_t lineBytes = LineBytes(logoLayer);
    write_ZORV(kOsdControl, 0, 0);
    write_ZORV(kFrameMemoryReadAddress,
               static_cast<int>(static_cast<std::uint32_t>(lineBytes * line + memOffsetAddress - 1)), 0);
    write_ZORV(kFrameMemoryReadControl, 1, 0);
    for (int poll = 0; poll < kBurstPolls && (read_ZORV(kFrameMemoryReadControl, 0) & kBurstPreparing) != 0;
         ++poll) {
        board::SleepUs(kBurstPollUs);
    }
    for (int p = 0; p < count; ++p) {
        unsigned char pixel[kBytesPerPixel];
        for (unsigned char& byte : pixel) byte = static_cast<unsigned char>(read_ZORV(kFrameMemoryData, 0));
        std::memcpy(buffer + 3 * p, pixel, 3);
    }
    write_ZORV(kFrameMemoryWriteAddress, 0, 0);
    write_ZORV(kFrameMemoryReadControl, 0, 0);
}

void writeLogoLine(int line, const unsigned char* data, int count) {
    if (!isChannel(logoLayer) || data == nullptr) return;
    const std::int64_t lineBytes = LineBytes(logoLayer);
    write_ZORV(kFrameMemoryWriteAddress, static_cast<int>(static_cast<std::uint32_t>(lineBytes * line + memOffsetAddress)),
               0);
    for (int p = 0; p < count; ++p) {
        for (int b = 0; b < 3; ++b) write_ZORV(kFrameMemoryData, data[3 * p + b], 0);
        write_ZORV(kFrameMemoryData, 0, 0);
    }
}

std::string LogoRefusal(const unsigned char* header, std::int64_t headerBytes, std::int64_t fileBytes, int lineCode,
                        std::int64_t areaBytes) {
    if (headerBytes <= 0) return "the file is empty";
    if (headerBytes >= 2 && (header[0] != 'B' || header[1] != 'M')) return "the file is not a BMP picture";
    if (headerBytes < kBmpInfoHeaderEnd) return "the file ends early, inside its picture header";
    const auto width = static_cast<std::int32_t>(LittleEndian(&header[18], 4));
    const auto height = static_cast<std::int32_t>(LittleEndian(&header[22], 4));
    const std::uint32_t planes = LittleEndian(&header[26], 2);
    const std::uint32_t bits = LittleEndian(&header[28], 2);
    const std::uint32_t compression = LittleEndian(&header[30], 4);
    const std::uint32_t offset = LittleEndian(&header[10], 4);
    if (bits != 24 || planes != 1 || compression != 0) return "only uncompressed 24-bit pictures can be shown";
    if (height <= 0) return "the picture's height is not positive (only bottom-up pictures are shown)";
    if (width <= 0) return "the picture has no width";
    const std::int64_t lineBytes = std::int64_t{lineCode} * 512;
    if (lineBytes == 0 || std::int64_t{width} * kBytesPerPixel > lineBytes ||
        std::int64_t{height} * lineBytes > areaBytes) {
        return "the picture does not fit the logo area";
    }
    if (offset < kBmpInfoHeaderEnd) return "the picture's rows would start inside its header";
    if (offset > fileBytes || fileBytes - offset < LogoRowStride(width) * height) {
        return kEndsBeforeTheLastRow;
    }
    return {};
}

int WriteLogoDataToDDR(const char* path, int write) {
    std::FILE* file = path != nullptr ? board::OpenFile(path, "rb") : nullptr;
    if (file == nullptr) {
        Console_Printf("can't open file:%s\r\n", path != nullptr ? path : "");
        return 0;
    }
    unsigned char header[kHeaderDecodeBytes] = {};
    const std::size_t got = std::fread(header, 1, sizeof header, file);
    struct stat st {};
    const std::int64_t fileBytes = ::fstat(::fileno(file), &st) == 0 ? st.st_size : 0;
    std::fclose(file);

    // A file too short to hold a signature has nothing for the decoder to
    // print; the refusal says why.
    LogoBmpInfo info;
    if (got < 2) return RefuseLogo(LogoRefusal(header, static_cast<std::int64_t>(got), fileBytes, 0, 0));
    if (BMP_decodeInfo(header, info) == 0) return 0;
    Console_Printf("File Size: %ld\r\n", static_cast<long>(info.fileSize));
    Console_Printf("Picture Size: %dX%d\r\n", info.width, info.height);
    Console_Printf("Color Deep: %d\r\n", info.bitsPerPixel);
    Console_Printf("Data Size: %ld\r\n", static_cast<long>(info.dataSize));
    Console_Printf("Data Offset: %ld\r\n", static_cast<long>(info.dataOffset));
    // Nothing of a file the board cannot show reaches frame memory or the
    // channel's settings.
    const std::string refusal = LogoRefusal(header, static_cast<std::int64_t>(got), fileBytes,
                                            isChannel(logoLayer) ? LineCode(logoLayer) : 0, LogoAreaBytes());
    if (!refusal.empty()) return RefuseLogo(refusal);
    if (BMP_Data_Write(info, path, write) == 0) return 0;
    Logo_Bmp_Info = info;
    return 1;
}

int BMP_decodeInfo(const unsigned char* header, LogoBmpInfo& info) {
    info = LogoBmpInfo{};
    if (LittleEndian(header, 2) != 0x4D42) {
        for (int i = 0; i < 16; ++i) Console_Printf("%02x ", header[i]);
        Console_Printf("\r\n");
        RefuseLogo(LogoRefusal(header, 2, 0, 0, 0));
        return 0;
    }
    info.valid = 1;
    info.bitsPerPixel = static_cast<std::uint16_t>(LittleEndian(&header[28], 2));
    info.width = static_cast<std::uint16_t>(LittleEndian(&header[18], 2));
    info.height = static_cast<std::uint16_t>(LittleEndian(&header[22], 2));
    info.fileSize = static_cast<std::int32_t>(LittleEndian(&header[2], 4));
    info.dataOffset = static_cast<std::int32_t>(LittleEndian(&header[10], 4));
    info.dataSize = static_cast<std::int32_t>(LittleEndian(&header[34], 4));
    info.colorFormat = header[50];
    const std::int64_t stored = std::int64_t{info.fileSize} - info.dataOffset;
    if (stored != info.dataSize) info.dataSize = static_cast<std::int32_t>(stored);
    const std::int64_t rows = LogoRowStride(info.width, info.bitsPerPixel) * info.height;
    if (rows != stored) info.dataSize = static_cast<std::int32_t>(rows);
    return 1;
}

int BMP_Data_Write(const LogoBmpInfo& info, const char* path, int write) {
    if (!isChannel(logoLayer)) return 0;
    const std::int64_t stride = LogoRowStride(info.width, info.bitsPerPixel);
    Console_Printf("BMP_Display, preLineSize = %ld\r\n", static_cast<long>(stride));
    std::FILE* file = path != nullptr ? board::OpenFile(path, "rb") : nullptr;
    if (file == nullptr) {
        Console_Printf("can't open file:%s\r\n", path != nullptr ? path : "");
        return 0;
    }
    // The file is measured before anything changes: one that has become
    // shorter since its header was read is refused whole, not shown in part.
    struct stat st {};
    const std::int64_t fileBytes = ::fstat(::fileno(file), &st) == 0 ? st.st_size : 0;
    if (write != 0 && (info.dataOffset < 0 || fileBytes - info.dataOffset < stride * info.height)) {
        std::fclose(file);
        return RefuseLogo(kEndsBeforeTheLastRow);
    }
    if (std::fseek(file, info.dataOffset, SEEK_SET) != 0) Console_Printf("readSize = %ld\r\n", 0L);

    PM_IFORMAT[logoLayer] = info.colorFormat;
    PM_IFORMAT_LOGO = info.colorFormat;
    PM_IWIN_HW[logoLayer] = info.width;
    PM_IWIN_HW_LOGO = info.width;
    PM_IWIN_VW[logoLayer] = info.height;
    PM_IWIN_VW_LOGO = info.height;
    PM_IWIN_HST[logoLayer] = 0;
    PM_IWIN_VST[logoLayer] = 0;
    PM_IWIN_HST_LOGO = 0;
    PM_IWIN_VST_LOGO = 0;

    if (write != 0) {
        // Rows of 24-bit pixels; at least three bytes a pixel whatever the
        // header says, so a row is never read past its end.
        std::vector<unsigned char> row(static_cast<std::size_t>(std::max<std::int64_t>(stride, 3 * info.width)), 0);
        for (int a = 0; a < info.height; ++a) {
            const std::size_t n = std::fread(row.data(), 1, static_cast<std::size_t>(stride), file);
            if (n != static_cast<std::size_t>(stride)) {
                Console_Printf("preLineSize = %ld, readSize = %ld, err = %d\r\n", static_cast<long>(stride), 0L, 0);
                break;
            }
            writeLogoLine(info.height - 1 - a, row.data(), info.width);
        }
        for (int i = 0; i < 100; ++i) read_ZORV(kOsdControl, 0);
        Console_Puts("End Write Logo\r");
    }
    std::fclose(file);
    return 1;
}

void Logo_Reset() {
    Freez_Buf = 0;
    LOGO_Fd = -1;
    Logo_Bmp_Info = LogoBmpInfo{};
}
