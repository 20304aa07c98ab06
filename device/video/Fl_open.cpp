#include "device/video/Fl_open.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstring>
#include <string>
#include <system_error>

#include "device/video/Check_input.h"
#include "device/video/ZORVA_Param.h"
#include "platform/board/Board.h"

ImodeRow imode[IMODE_MAX_ROWS]{};
int imode_p = 0;

namespace {

constexpr int kLineBuffer = 256;
constexpr int kNameLength = 51;

bool IsSeparator(char c) { return c == ',' || c == ' ' || c == '\r' || c == '\n' || c == '\t'; }

// Leading digits with an optional sign; what follows is ignored. A field
// without a number, or one that does not fit 32 bits, is malformed.
bool ParseInt(const char* begin, const char* end, int& out) {
    if (begin != end && *begin == '+' && ++begin != end && *begin == '-') return false;
    int value = 0;
    const auto result = std::from_chars(begin, end, value);
    if (result.ec != std::errc{}) return false;
    out = value;
    return true;
}

// A decimal number with an optional fraction; no exponent, no hexadecimal,
// nothing that is not finite.
bool ParseDecimal(const char* begin, const char* end, double& out) {
    if (begin != end && *begin == '+' && ++begin != end && *begin == '-') return false;
    const char* digits = begin != end && *begin == '-' ? begin + 1 : begin;
    if (digits == end || !((*digits >= '0' && *digits <= '9') || *digits == '.')) return false;
    double value = 0;
    const auto result = std::from_chars(begin, end, value, std::chars_format::fixed);
    if (result.ec != std::errc{} || !std::isfinite(value)) return false;
    out = value;
    return true;
}

void StoreField(ImodeRow& row, int column, const char* begin, const char* end) {
    // Integer columns in file order; 1 and 18 are decimals, 6 the name.
    int* const integers[IMODE_COLUMNS] = {
        &row.id,         nullptr,       &row.vTotalTol, &row.groupId,   &row.hTotal,     &row.hTotalTol,
        nullptr,         &row.actWidth, &row.actLines,  &row.col9,      &row.vFreq,      &row.vFreqTol,
        &row.actHStart,  &row.actVStart, &row.hSyncWidth, &row.vSyncWidth, &row.hSyncNeg, &row.vSyncNeg,
        nullptr,         &row.used,     &row.colorSpace, &row.sf24,     &row.scanMode,   &row.aspect,
    };
    if (column == 1) {
        ParseDecimal(begin, end, row.vTotal);
    } else if (column == 18) {
        ParseDecimal(begin, end, row.pixelClock);
    } else if (column == 6) {
        const std::size_t length = std::min<std::size_t>(static_cast<std::size_t>(end - begin), kNameLength);
        std::memcpy(row.name, begin, length);
        row.name[length] = '\0';
    } else if (column >= 0 && column < IMODE_COLUMNS && integers[column] != nullptr) {
        ParseInt(begin, end, *integers[column]);
    }
}

// One field of a row and the range a video timing keeps it in.
struct FieldRange {
    const char* name;
    double value;
    double maximum;
};

// Why a row cannot be a video timing ("hTotal 70000 outside 0 to 65535"),
// or an empty text when every field lies in its range.
std::string ImodeRowProblem(const ImodeRow& row) {
    const FieldRange ranges[] = {
        {"vTotal", row.vTotal, kImodeMaxLines},
        {"vTotalTol", static_cast<double>(row.vTotalTol), kImodeMaxLines},
        {"hTotal", static_cast<double>(row.hTotal), kImodeMaxTicksPerLine},
        {"hTotalTol", static_cast<double>(row.hTotalTol), kImodeMaxTicksPerLine},
        {"actWidth", static_cast<double>(row.actWidth), kImodeMaxPixels},
        {"actLines", static_cast<double>(row.actLines), kImodeMaxLines},
        {"vFreq", static_cast<double>(row.vFreq), kImodeMaxFieldRate},
        {"vFreqTol", static_cast<double>(row.vFreqTol), kImodeMaxFieldRate},
        {"actHStart", static_cast<double>(row.actHStart), kImodeMaxPixels},
        {"actVStart", static_cast<double>(row.actVStart), kImodeMaxLines},
        {"hSyncWidth", static_cast<double>(row.hSyncWidth), kImodeMaxPixels},
        {"vSyncWidth", static_cast<double>(row.vSyncWidth), kImodeMaxLines},
        {"pixelClock", row.pixelClock, kImodeMaxPixelClockMHz},
        {"scanMode", static_cast<double>(row.scanMode), 1},
    };
    for (const auto& field : ranges) {
        if (field.value >= 0 && field.value <= field.maximum) continue;
        char text[96];
        std::snprintf(text, sizeof text, "%s %.10g outside 0 to %.10g", field.name, field.value, field.maximum);
        return text;
    }
    return {};
}

}  // namespace

int RowPixelsPerLine(const ImodeRow& row) {
    const double ticksPerSecond = PS_MCLKO / 2.0;
    if (!(ticksPerSecond > 0)) return row.hTotal;
    return double_to_int(std::round(row.hTotal * row.pixelClock * 1000000 / ticksPerSecond));
}

std::FILE* fl_open(const char* path, const char* mode) {
    if (path == nullptr || mode == nullptr) return nullptr;
    return board::OpenFile(path, mode);
}

char* fl_gets(char* buffer, int size, std::FILE* file) {
    if (buffer == nullptr || size < 1 || file == nullptr) return nullptr;
    return std::fgets(buffer, size, file);
}

int fl_close(std::FILE* file) { return file == nullptr ? EOF : std::fclose(file); }

int fl_save(int /*ignored*/, const char* data, int length) {
    std::FILE* file = fl_open("/mnt/flash/API/default_saved.txt", "w");
    if (file == nullptr) {
        std::printf("save_menu_param:file open error\n");
        return 0;
    }
    if (data != nullptr && length > 0) std::fwrite(data, 1, static_cast<std::size_t>(length), file);
    fl_close(file);
    return 1;
}

void Load_Imode_TBL() {
    std::FILE* file = fl_open(IMODE_FILE, "r");
    if (file == nullptr) {
        std::printf("Error(load_imode_tbl): file could not open.\n");
        return;
    }

    char line[kLineBuffer];
    fl_gets(line, kLineBuffer, file);  // header
    imode_p = 0;
    int lineNumber = 1;

    // A line is read in pieces of at most 255 characters, each taken as a
    // line of its own. The row is cleared at the start of every line, so a
    // short line leaves nothing behind for the next one.
    while (imode_p < IMODE_MAX_ROWS && fl_gets(line, kLineBuffer, file) != nullptr) {
        ++lineNumber;
        ImodeRow& row = imode[imode_p];
        row = ImodeRow{};
        int column = 0;
        const char* p = line;
        const char* const end = line + std::strlen(line);
        while (p < end && column < IMODE_COLUMNS) {
            while (p < end && IsSeparator(*p)) ++p;
            if (p == end) break;
            const char* fieldEnd = p;
            while (fieldEnd < end && !IsSeparator(*fieldEnd)) ++fieldEnd;
            StoreField(row, column, p, fieldEnd);
            ++column;
            p = fieldEnd;
        }
        // A row that cannot be a video timing is not taken, as a short line
        // is not; the log says which field is out of range.
        const std::string problem = column == IMODE_COLUMNS ? ImodeRowProblem(row) : std::string{};
        if (column == IMODE_COLUMNS && problem.empty()) {
            ++imode_p;
        } else {
            if (!problem.empty()) std::printf("Load_Imode_TBL line %d refused: %s\r\n", lineNumber, problem.c_str());
            row = ImodeRow{};
        }
    }

    fl_close(file);
    std::printf("Load_Imode_TBL imode_p = %d\r\n", imode_p);
}

ImodeRow* SignalModeRow(int index) {
    if (index < 0 || index >= imode_p || index >= IMODE_MAX_ROWS) return nullptr;
    return &imode[index];
}

void Fl_open_Reset() {
    for (auto& row : imode) row = ImodeRow{};
    imode_p = 0;
}
