#include "device/control/Rs232_Module.h"

#include <cerrno>
#include <cstdarg>
#include <cstdint>
#include <cstring>

#include <poll.h>
#include <termios.h>
#include <unistd.h>

#include "device/control/Write_All.h"
#include "platform/Clock.h"
#include "platform/board/Board.h"

char Command_Receive[kConsoleLineMax + 1];
char strcmd_pc[17] = ":FRVC0600000000\n";
int Console_In_Fd = 0;
std::FILE* Console_Out = stdout;
int Console_Idle_Wait_Ms = 5;
ConsoleState Console_State;

namespace {

// Bytes read from the console that the line reader has not looked at yet.
char pending[1024];
std::size_t pendingLength = 0;

// What the last unit of a line still takes: a key that sends several bytes
// (a multi-byte UTF-8 character, an escape sequence such as an arrow key's
// ESC [ A) is one unit, which Backspace takes back whole.
enum class OpenUnit { None, Utf8, Escape, ControlSequence, SingleShift };

// The line being put together from what has arrived since the last line
// end, as a terminal's line editing would keep it. What is typed past
// kConsoleLineMax is only counted, in units, so that Backspace can take it
// back and the line's length is judged at its end, with bounded memory.
struct LineInProgress {
    char text[kConsoleLineMax + 1];
    bool unitStart[kConsoleLineMax + 1];  // text[i] begins a unit
    std::size_t length;
    std::size_t unitsPast;      // units begun past kConsoleLineMax, not kept
    bool lastKeptUnitGoesOn;    // the last unit in text has bytes past kConsoleLineMax
    bool cut;                   // its start was thrown away; nothing but its end clears this
    bool afterCarriageReturn;   // the last line ended in CR; an LF next ends nothing
    OpenUnit open;
    int utf8Left;               // continuation bytes the open UTF-8 character still takes
};
LineInProgress line{};

// The terminal settings from before start-up changed the input modes.
bool inputModesChanged = false;
termios startSettings{};

// Input modes that let a byte act on the terminal instead of reaching the
// program as data.
constexpr tcflag_t kActingLocalModes = ICANON | ISIG | IEXTEN;
constexpr tcflag_t kActingInputModes = IXON | BRKINT | ISTRIP;

// The editing keys of a terminal's line mode.
constexpr char kBackspace = 0x08;
constexpr char kDelete = 0x7F;
constexpr char kKillLine = 0x15;  // Ctrl-U
constexpr unsigned char kEscape = 0x1B;

// Pause between two looks at the console while input is thrown away.
constexpr std::uint64_t kDiscardPollMs = 1;

// Printable text and TAB; a line holding anything else is no console line.
bool isText(char c) { return c == '\t' || (c >= 0x20 && c <= 0x7E); }

// Removes the first `count` pending bytes.
void dropPending(std::size_t count) {
    std::memmove(pending, pending + count, pendingLength - count);
    pendingLength -= count;
}

void startLine(bool afterCarriageReturn) {
    line.length = 0;
    line.unitsPast = 0;
    line.lastKeptUnitGoesOn = false;
    line.cut = false;
    line.afterCarriageReturn = afterCarriageReturn;
    line.open = OpenUnit::None;
}

// True when `c` belongs to the unit still open; what it then still takes
// is updated.
bool continuesUnit(unsigned char c) {
    const OpenUnit open = line.open;
    line.open = OpenUnit::None;
    switch (open) {
        case OpenUnit::Utf8:
            if ((c & 0xC0) != 0x80) return false;
            if (--line.utf8Left > 0) line.open = OpenUnit::Utf8;
            return true;
        case OpenUnit::Escape:
            if (c == '[') line.open = OpenUnit::ControlSequence;
            if (c == 'O') line.open = OpenUnit::SingleShift;
            return c >= 0x20 && c <= 0x7E;  // ESC and one key: Alt and that key
        case OpenUnit::ControlSequence:
            if (c >= 0x20 && c <= 0x3F) line.open = OpenUnit::ControlSequence;  // parameters
            return c >= 0x20 && c <= 0x7E;                                      // ... or the final byte
        case OpenUnit::SingleShift: return c >= 0x20 && c <= 0x7E;
        case OpenUnit::None: return false;
    }
    return false;
}

// `c` begins a unit: what more does it take?
void openUnit(unsigned char c) {
    line.utf8Left = c >= 0xC2 && c <= 0xDF ? 1 : c >= 0xE0 && c <= 0xEF ? 2 : c >= 0xF0 && c <= 0xF4 ? 3 : 0;
    line.open = c == kEscape ? OpenUnit::Escape : line.utf8Left > 0 ? OpenUnit::Utf8 : OpenUnit::None;
}

// The line holds more than kConsoleLineMax characters.
bool isPastLimit() { return line.unitsPast > 0 || line.lastKeptUnitGoesOn; }

void addToLine(char c) {
    const bool starts = !continuesUnit(static_cast<unsigned char>(c));
    if (starts) openUnit(static_cast<unsigned char>(c));
    if (line.length >= kConsoleLineMax) {
        if (starts) {
            ++line.unitsPast;
        } else if (line.unitsPast == 0) {
            line.lastKeptUnitGoesOn = true;
        }
        return;
    }
    line.text[line.length] = c;
    line.unitStart[line.length] = starts;
    ++line.length;
}

// Backspace and Delete take back the last unit typed, also when it lies
// past the limit or reaches across it.
void takeBackUnit() {
    line.open = OpenUnit::None;
    if (line.unitsPast > 0) {
        --line.unitsPast;
        return;
    }
    line.lastKeptUnitGoesOn = false;
    if (line.length == 0) return;
    do {
        --line.length;
    } while (line.length > 0 && !line.unitStart[line.length]);
}

// A line is taken when it holds text only, once its editing is done.
bool lineIsTaken() {
    if (isPastLimit() || line.cut || line.length == 0) return false;
    for (std::size_t i = 0; i < line.length; ++i) {
        if (!isText(line.text[i])) return false;
    }
    return true;
}

// Feeds pending bytes to the line in progress until a line worth taking
// ends; it is then in Command_Receive. False when all pending bytes are
// used up without one. A line that still holds a byte that is no text
// (noise, a BREAK, binary data) at its end, or longer than kConsoleLineMax,
// is dropped alone, at its own line end, so the next line is judged on its
// own.
bool takePendingLine() {
    for (std::size_t i = 0; i < pendingLength; ++i) {
        const char c = pending[i];
        if (line.afterCarriageReturn) {
            line.afterCarriageReturn = false;
            if (c == '\n') continue;
        }
        if (c == '\r' || c == '\n') {
            const bool taken = lineIsTaken();
            if (taken) {
                Rs232_Receive_Command_Clr();
                std::memcpy(Command_Receive, line.text, line.length);
            }
            startLine(c == '\r');
            if (taken) {
                dropPending(i + 1);
                return true;
            }
        } else if (c == kBackspace || c == kDelete) {
            takeBackUnit();
        } else if (c == kKillLine) {
            const bool cut = line.cut;
            startLine(false);
            line.cut = cut;
        } else {
            addToLine(c);
        }
    }
    pendingLength = 0;
    return false;
}

// The stream made by Console_Open_Stream and its descriptor (such a stream
// has no descriptor of its own to ask for).
std::FILE* openedStream = nullptr;
int openedStreamFd = -1;

int outputFd() { return Console_Out == openedStream ? openedStreamFd : fileno(Console_Out); }

ssize_t writeAll(void* cookie, const char* data, std::size_t size) {
    const int fd = static_cast<int>(reinterpret_cast<std::intptr_t>(cookie));
    const std::size_t done = Write_All(fd, data, size);
    return done == 0 && size > 0 ? -1 : static_cast<ssize_t>(done);
}

// True when the console's output translation already turns "\n" into CR LF.
bool outputAddsCarriageReturn() {
    termios settings{};
    if (tcgetattr(outputFd(), &settings) != 0) return false;
    return (settings.c_oflag & OPOST) != 0 && (settings.c_oflag & ONLCR) != 0;
}

// Replies must reach the controller as CR LF whatever the console is.
void writeReply(const char* text) {
    std::fputs(text, Console_Out);
    std::fputs(outputAddsCarriageReturn() ? "\n" : "\r\n", Console_Out);
    std::fflush(Console_Out);
}

}  // namespace

void Rs232_Receive_Command_Clr() { std::memset(Command_Receive, 0, sizeof Command_Receive); }

bool Rs232_Receive_Line(int waitMs) {
    int timeout = waitMs < 0 ? 0 : waitMs;
    // A few reads at most per call, so a flood of input cannot hold the loop.
    for (int reads = 0; reads < 8; ++reads) {
        if (takePendingLine()) return true;
        pollfd item{Console_In_Fd, POLLIN, 0};
        const int ready = poll(&item, 1, timeout);
        if (ready <= 0) return false;  // nothing waiting, or a signal
        if ((item.revents & POLLNVAL) != 0) {
            board::SleepMs(static_cast<std::uint64_t>(timeout));
            return false;
        }
        const ssize_t count = read(Console_In_Fd, pending + pendingLength, sizeof pending - pendingLength);
        if (count < 0 && (errno == EINTR || errno == EAGAIN)) return false;
        if (count <= 0) {
            // End of input or a hung-up terminal: it may come back (a
            // terminal after end-of-file does), but meanwhile the loop must
            // not spin on a descriptor that is always "ready".
            board::SleepMs(static_cast<std::uint64_t>(timeout));
            return false;
        }
        pendingLength += static_cast<std::size_t>(count);
        timeout = 0;
    }
    return takePendingLine();
}

std::size_t Rs232_Line_Bytes_Held() { return line.length; }

void Rs232_Discard_Until_Quiet(std::uint64_t sinceMs) {
    pendingLength = 0;
    startLine(false);
    Rs232_Receive_Command_Clr();
    // Every byte is looked at as it arrives, so the quiet gap is measured
    // from when the sender's bytes came, whatever the loop does later.
    std::uint64_t lastByteMs = sinceMs;
    char lastThrownAway = '\n';
    for (;;) {
        const std::uint64_t now = platform::NowMs();
        // What is queued once the sender has been quiet for the gap came
        // after it: the line reader judges it.
        if (now - lastByteMs >= kConsoleQuietGapMs) return;
        if (now - sinceMs >= kConsoleQuietBoundMs) {
            // Input went on to the bound: the line it cut began inside the
            // gap, so it is dropped up to its end, however its rest reads.
            startLine(lastThrownAway == '\r');
            line.cut = lastThrownAway != '\r' && lastThrownAway != '\n';
            return;
        }
        pollfd item{Console_In_Fd, POLLIN, 0};
        if (poll(&item, 1, 0) > 0 && (item.revents & POLLNVAL) == 0) {
            char scratch[1024];
            const ssize_t count = read(Console_In_Fd, scratch, sizeof scratch);
            if (count > 0) {
                lastByteMs = platform::NowMs();
                lastThrownAway = scratch[count - 1];
                continue;
            }
            if (count < 0 && errno == EINTR) continue;
            // End of input or a terminal error: nothing arrives meanwhile.
        }
        board::SleepMs(kDiscardPollMs);
    }
}

std::size_t Rs232_Take_Pending(char* dest, std::size_t max) {
    const std::size_t count = pendingLength < max ? pendingLength : max;
    if (count > 0) std::memcpy(dest, pending, count);
    dropPending(count);
    startLine(false);
    return count;
}

void Send_ACK() { writeReply(":FRVC06"); }

void Send_NACK() { writeReply(":FRVC15"); }

void sendPc_data(std::uint8_t a, std::uint8_t b, std::uint8_t c, std::uint8_t d) {
    static const char digits[] = "0123456789abcdef";
    const std::uint8_t values[4] = {a, b, c, d};
    for (int i = 0; i < 4; ++i) {
        strcmd_pc[7 + 2 * i] = digits[values[i] >> 4];
        strcmd_pc[8 + 2 * i] = digits[values[i] & 0x0F];
    }
    char line[16];
    std::memcpy(line, strcmd_pc, 15);
    line[15] = '\0';
    writeReply(line);
}

void Console_Printf(const char* format, ...) {
    va_list args;
    va_start(args, format);
    std::vfprintf(Console_Out, format, args);
    va_end(args);
}

void Console_Puts(const char* text) {
    std::fputs(text, Console_Out);
    std::fputc('\n', Console_Out);
}

std::FILE* Console_Open_Stream(int fd) {
    cookie_io_functions_t functions{};
    functions.write = writeAll;
    std::FILE* stream = fopencookie(reinterpret_cast<void*>(static_cast<std::intptr_t>(fd)), "w", functions);
    if (stream == nullptr) return nullptr;
    std::setvbuf(stream, nullptr, _IOLBF, BUFSIZ);
    openedStream = stream;
    openedStreamFd = fd;
    return stream;
}

bool Console_Set_Echo(bool on) {
    ConsoleState& console = Console_State;
    if (tcgetattr(Console_In_Fd, &console.init_setting) != 0) return false;
    console.pend_setting = console.init_setting;
    termios& pend = console.pend_setting;
    if (on) {
        pend.c_lflag |= ECHO;
        if (inputModesChanged) {
            pend.c_lflag = (pend.c_lflag & ~kActingLocalModes) | (startSettings.c_lflag & kActingLocalModes);
            pend.c_iflag = (pend.c_iflag & ~kActingInputModes) | (startSettings.c_iflag & kActingInputModes);
            pend.c_cc[VMIN] = startSettings.c_cc[VMIN];
            pend.c_cc[VTIME] = startSettings.c_cc[VTIME];
            inputModesChanged = false;
        }
    } else {
        if (!inputModesChanged) startSettings = console.init_setting;
        inputModesChanged = true;
        pend.c_lflag &= ~(static_cast<tcflag_t>(ECHO) | kActingLocalModes);
        pend.c_iflag &= ~kActingInputModes;
        pend.c_cc[VMIN] = 1;
        pend.c_cc[VTIME] = 0;
    }
    tcsetattr(Console_In_Fd, TCSANOW, &console.pend_setting);
    return true;
}

bool Console_Raw_Input() {
    ConsoleState& console = Console_State;
    if (tcgetattr(Console_In_Fd, &console.init_setting) != 0) return false;
    console.pend_setting = console.init_setting;
    console.pend_setting.c_lflag &= ~static_cast<tcflag_t>(ISIG | ICANON | ECHO | ECHOE);
    console.pend_setting.c_iflag &= ~static_cast<tcflag_t>(BRKINT | INPCK | ISTRIP | ICRNL | IXON);
    console.pend_setting.c_cc[VMIN] = 1;
    console.pend_setting.c_cc[VTIME] = 0;
    if (tcsetattr(Console_In_Fd, TCSANOW, &console.pend_setting) != 0) return false;
    // The sender sends nothing before the acknowledge of the command: what
    // the terminal still holds is the line end of the command frame, which
    // would otherwise become the first byte of the first chunk.
    tcflush(Console_In_Fd, TCIFLUSH);
    return true;
}

void Console_Restore_Input() { tcsetattr(Console_In_Fd, TCSANOW, &Console_State.init_setting); }

void Rs232_Module_Reset() {
    Console_State = ConsoleState{};
    Rs232_Receive_Command_Clr();
    std::memcpy(strcmd_pc, ":FRVC0600000000\n", sizeof strcmd_pc);
    Console_In_Fd = 0;
    Console_Out = stdout;
    Console_Idle_Wait_Ms = 5;
    pendingLength = 0;
    startLine(false);
    inputModesChanged = false;
}
