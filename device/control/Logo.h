#pragma once
// Logo capture and display: a channel's picture copied out of frame memory
// into "/home/ZORV_LOGO.bmp", and the file loaded back into the reserved
// logo area of frame memory and shown on a channel.
//
// The file is a 24-bit BMP with a 512-byte header block and rows stored
// bottom-up; byte 50 carries the picture's colour-format code. In frame
// memory a picture line r starts at memOffsetAddress + S x 512 x r (S the
// channel's line-width code) and each pixel takes four bytes: blue, green,
// red and one unused byte.

#include <cstdint>
#include <string>

inline constexpr const char* kLogoFile = "/home/ZORV_LOGO.bmp";
inline constexpr int kLogoHeaderBytes = 512;

// PM_FREEZE of the logo channel, saved while a transfer freezes it.
extern unsigned char Freez_Buf;
// Descriptor of the logo file while a capture writes it; -1 otherwise.
extern int LOGO_Fd;

// The header fields the display reads, decoded from a file's first 64 bytes.
struct LogoBmpInfo {
    std::int16_t valid = 0;
    std::uint16_t bitsPerPixel = 0;
    std::uint16_t width = 0;
    std::uint16_t height = 0;
    std::int32_t fileSize = 0;
    std::int32_t dataOffset = 0;
    std::int32_t dataSize = 0;
    std::uint8_t colorFormat = 0;
};
extern LogoBmpInfo Logo_Bmp_Info;

// ---- what the title-display command calls
// With `capture` 0 does nothing and returns the channel; otherwise captures
// the channel's picture into the logo file: 1 done, 0 failed (the old file
// is then kept).
int Set_Capture_LOGO(int channel, int capture);
// The temporary file a capture of `path` writes before renaming it into
// place: "/home/ZORV_LOGO_1.bmp" for the logo file.
std::string LogoTempName(const std::string& path);
// Removes what an interrupted capture left (at start-up).
void Clear_Logo_Temp_File();
// Removes the logo file unless `remove` is 0 (then returns the channel), and
// syncs its folder: 1 done (also when there was no logo), 0 failed, with a
// line saying why.
int Set_Delete_LOGO(int channel, int remove);
// Reads the logo file's header for the channel, which becomes logoLayer,
// and sets its input window to the picture; with `write` 1 also loads the
// pixels into frame memory. 1 done, 0 failed (nothing changed).
int Set_Display_LOGO(int channel, int ignored, int write);
void Set_Logo_Address(int address);
int Get_Logo_Address();
// PM_FREEZE of logoLayer back from Freez_Buf, the channel rebuilt, "End Read
// Logo".
void readLogoEnd();

// ---- transfer functions
// logoLayer = channel; memOffsetAddress = the channel's current scaler
// buffer (the picture a capture reads).
void SetLogoLayer(int channel);
void SetDisplayLogoLayer(int channel);
// Captures logoLayer's picture into `path`: 1 done, 0 failed.
int createBMPFile(int ignored, const char* path);
// `count` pixels of picture line `line` of logoLayer, three bytes each.
void readLogoLine(int line, unsigned char* buffer, int count);
// `count` pixels of three bytes each to picture line `line` of logoLayer.
void writeLogoLine(int line, const unsigned char* data, int count);
// Reads `path`'s header and hands it to BMP_Data_Write: 1 done, 0 when the
// file cannot be opened, is not a logo this board can show or
// BMP_Data_Write refuses it.
int WriteLogoDataToDDR(const char* path, int write);
// Decodes the first 64 bytes of a file; 0 (and the bytes printed) when they
// do not start with "BM".
int BMP_decodeInfo(const unsigned char* header, LogoBmpInfo& info);
// Sets logoLayer's input window to the picture and with `write` loads its
// rows: 1 done, 0 (nothing changed) when the file cannot be opened or, with
// `write`, ends before the last of the picture's rows.
int BMP_Data_Write(const LogoBmpInfo& info, const char* path, int write);

// Bytes of one stored row: three per pixel, padded to a multiple of four.
inline std::int64_t LogoRowStride(std::int64_t width, std::int64_t bits = 24) { return ((width * bits + 31) / 32) * 4; }

// The reason a logo file cannot be shown on this board, or empty when it
// can: `header` is the file's first 64 bytes (`headerBytes` of them read from
// the file, the rest zero), `fileBytes` its length, `lineCode` the channel's
// line-width code S and `areaBytes` the frame memory reserved for the logo.
std::string LogoRefusal(const unsigned char* header, std::int64_t headerBytes, std::int64_t fileBytes,
                        int lineCode, std::int64_t areaBytes);

// Back to the start state.
void Logo_Reset();
