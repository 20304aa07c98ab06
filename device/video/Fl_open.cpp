#include "device/video/Fl_open.h"

#include <algorithm>
#include <iterator>
#include <charconv>
#include <cmath>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <limits>
#include <string>
#include <system_error>

#include "device/video/Numeric.h"
#include "device/video/ZORVA_Param.h"
#include "platform/SystemError.h"
#include "platform/board/Board.h"

ImodeRow imode[IMODE_MAX_ROWS]{};
int imode_p = 0;

namespace {

constexpr int kLineBuffer = 256;
constexpr int kNameLength = 51;

bool IsSeparator(char c) { return c == ',' || c == ' ' || c == '\r' || c == '\n' || c == '\t'; }

// Leading digits with an optional sign; what follows is ignored. A field
// without a number is malformed and leaves `out` as it was; so does one
// that does not fit 32 bits, whose value is then put in `tooLarge`.
void ParseInt(const char* begin, const char* end, int& out, double& tooLarge) {
    if (begin != end && *begin == '+' && ++begin != end && *begin == '-') return;
    int value = 0;
    const auto result = std::from_chars(begin, end, value);
    if (result.ec == std::errc::result_out_of_range) {
        std::from_chars(begin, end, tooLarge, std::chars_format::fixed);
        return;
    }
    if (result.ec != std::errc{}) return;
    out = value;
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

// Stores one field; a number too large for its 32-bit field is put in
// `tooLarge[column]` instead.
void StoreField(ImodeRow& row, int column, const char* begin, const char* end, double* tooLarge) {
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
        ParseInt(begin, end, *integers[column], tooLarge[column]);
    }
}

// The columns' names, as the table file's header line gives them.
constexpr const char* kColumnNames[IMODE_COLUMNS] = {
    "id",        "vTotal",    "vTotalTol",  "groupId",    "hTotal",   "hTotalTol", "name",       "actWidth",
    "actLines",  "col9",      "vFreq",      "vFreqTol",   "actHStart", "actVStart", "hSyncWidth", "vSyncWidth",
    "hSyncNeg",  "vSyncNeg",  "pixelClock", "used",       "colorSpace", "sf24",     "scanMode",   "aspect",
};

// A column the timing arithmetic uses and the range it keeps it in.
struct CheckedColumn {
    int column;
    double maximum;
};
constexpr CheckedColumn kCheckedColumns[] = {
    {1, kImodeMaxLines},   {4, kImodeMaxTicksPerLine}, {7, kImodeMaxPixels},  {8, kImodeMaxLines},
    {10, kImodeMaxFieldRate}, {12, kImodeMaxPixels},   {13, kImodeMaxLines},  {14, kImodeMaxPixels},
    {15, kImodeMaxLines},  {18, kImodeMaxPixelClockMHz},
};

double ColumnValue(const ImodeRow& row, int column) {
    switch (column) {
        case 1: return row.vTotal;
        case 4: return row.hTotal;
        case 7: return row.actWidth;
        case 8: return row.actLines;
        case 10: return row.vFreq;
        case 12: return row.actHStart;
        case 13: return row.actVStart;
        case 14: return row.hSyncWidth;
        case 15: return row.vSyncWidth;
        case 18: return row.pixelClock;
        default: return 0;
    }
}

std::string OutsideText(int column, double value, double minimum, double maximum) {
    char text[112];
    std::snprintf(text, sizeof text, "%s %.15g outside %.15g to %.15g", kColumnNames[column], value, minimum,
                  maximum);
    return text;
}

// Why a row cannot be a video timing ("hTotal 70000 outside 0 to 65535"),
// or an empty text when every checked field lies in its range and every
// number fits its 32-bit field.
std::string ImodeRowProblem(const ImodeRow& row, const double* tooLarge) {
    for (const CheckedColumn& checked : kCheckedColumns) {
        const double value =
            std::isnan(tooLarge[checked.column]) ? ColumnValue(row, checked.column) : tooLarge[checked.column];
        if (value >= 0 && value <= checked.maximum) continue;
        return OutsideText(checked.column, value, 0, checked.maximum);
    }
    // A column without a range of its own still cannot hold what does not
    // fit its field: left at 0, a tolerance would silently match nothing.
    for (int column = 0; column < IMODE_COLUMNS; ++column) {
        if (std::isnan(tooLarge[column])) continue;
        return OutsideText(column, tooLarge[column], std::numeric_limits<int>::min(),
                           std::numeric_limits<int>::max());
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
        // Which file, and why: the board starts without any signal mode.
        const int error = errno;
        const std::string real = board::MapPath(IMODE_FILE);
        std::error_code ignored;
        const std::filesystem::path where = real.empty() ? std::filesystem::path(IMODE_FILE)
                                                         : std::filesystem::absolute(real, ignored);
        std::printf("Error(load_imode_tbl): file could not open. %s\n",
                    platform::ErrnoText(where.string(), error).c_str());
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
        double tooLarge[IMODE_COLUMNS];
        std::fill(std::begin(tooLarge), std::end(tooLarge), std::nan(""));
        int column = 0;
        const char* p = line;
        const char* const end = line + std::strlen(line);
        while (p < end && column < IMODE_COLUMNS) {
            while (p < end && IsSeparator(*p)) ++p;
            if (p == end) break;
            const char* fieldEnd = p;
            while (fieldEnd < end && !IsSeparator(*fieldEnd)) ++fieldEnd;
            StoreField(row, column, p, fieldEnd, tooLarge);
            ++column;
            p = fieldEnd;
        }
        // A short line commits nothing. A whole row that cannot be a video
        // timing keeps its place, empty, so the rows after it keep theirs;
        // the log says which field is out of range.
        if (column == IMODE_COLUMNS) {
            const std::string problem = ImodeRowProblem(row, tooLarge);
            if (!problem.empty()) {
                std::printf("Load_Imode_TBL line %d refused: %s\r\n", lineNumber, problem.c_str());
                row = ImodeRow{};
            }
            ++imode_p;
        } else {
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
