#pragma once
// The signal-mode table: one row per video format ZORVA can recognise or
// produce, loaded once at start from "TELVARO_SigModeTBL.csv". A row index is
// a signal mode (PM_SIGMODE), -1 meaning none.

#include <cstdio>

struct ImodeRow {
    int id;
    double vTotal;  // lines per field as the chip measures them
    int vTotalTol;
    int groupId;
    int hTotal;  // ticks of PS_MCLKO/2 per line, as the chip measures them
    int hTotalTol;
    char name[52];
    int actWidth;
    int actLines;  // per field
    int col9;
    int vFreq;  // 0.01 Hz
    int vFreqTol;
    int actHStart;
    int actVStart;
    int hSyncWidth;
    int vSyncWidth;
    int hSyncNeg;
    int vSyncNeg;
    double pixelClock;  // MHz
    int used;
    int colorSpace;
    int sf24;
    int scanMode;  // 1 interlaced, any other value progressive
    int aspect;
    int scratch;  // not loaded
};

inline constexpr int IMODE_MAX_ROWS = 250;
inline constexpr int IMODE_COLUMNS = 24;
inline constexpr const char* IMODE_FILE = "TELVARO_SigModeTBL.csv";
// The row a channel showing the logo takes as its signal mode.
inline constexpr int kLogoRow = 11;

// What a row's fields can hold as a video timing. A row of 24 fields with a
// field outside its range is refused at load: it keeps its place in the
// table (rows are addressed by position) but stays empty, so no input
// matches it and the output-format command refuses it, and every timing
// figure built from a loaded row stays well inside 32 bits. Only what the
// timing arithmetic uses is checked for range; tolerances, scanMode and the
// fields that are only copied or compared take any 32-bit value.
//   - ticks per line (hTotal): 0 to 65535, the chip's line counter;
//   - pixels (actWidth, actHStart, hSyncWidth): 0 to 16383;
//   - lines per field (vTotal, actLines, actVStart, vSyncWidth): 0 to 16383;
//   - field rate in 0.01 Hz (vFreq): 0 to 100000 (1000 Hz);
//   - pixel clock: 0 to 1000 MHz.
// A number too large for 32 bits is refused alike in every column, checked
// or not.
inline constexpr int kImodeMaxTicksPerLine = 65535;
inline constexpr int kImodeMaxPixels = 16383;
inline constexpr int kImodeMaxLines = 16383;
inline constexpr int kImodeMaxFieldRate = 100000;
inline constexpr double kImodeMaxPixelClockMHz = 1000.0;

extern ImodeRow imode[IMODE_MAX_ROWS];
extern int imode_p;  // rows loaded, 0 to 250

// Loads the table file from the working folder (through the board's path
// mapping) into imode and sets imode_p.
void Load_Imode_TBL();

// The row's horizontal total in pixels of its own pixel clock: the table
// keeps it in measurement ticks (PS_MCLKO / 2 per second). Without a
// measurement clock the table's value is taken as it stands.
int RowPixelsPerLine(const ImodeRow& row);

// The loaded row `index`, or nullptr when the index lies outside the rows
// loaded (-1, rows not in the file, anything from outside).
ImodeRow* SignalModeRow(int index);

// Thin wrappers of the standard file functions; paths go through the
// board's path mapping.
std::FILE* fl_open(const char* path, const char* mode);
char* fl_gets(char* buffer, int size, std::FILE* file);
int fl_close(std::FILE* file);
// Writes `length` bytes to "/mnt/flash/API/default_saved.txt".
int fl_save(int ignored, const char* data, int length);

// Empties the table (all rows zero, imode_p 0).
void Fl_open_Reset();
