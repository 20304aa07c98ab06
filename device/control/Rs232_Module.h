#pragma once
// The console of the device program: standard input and standard output of
// the process, normally a serial terminal. Lines are read only after poll()
// has reported them, so standard input is never made non-blocking (that
// flag is shared with standard output on a terminal and would make replies
// fail).

#include <cstddef>
#include <cstdint>
#include <cstdio>

#include <termios.h>

// Longest console line taken (a 205-character long frame fits); longer lines
// are dropped whole.
inline constexpr std::size_t kConsoleLineMax = 255;

// The line just read, without its line end, zero-terminated.
extern char Command_Receive[kConsoleLineMax + 1];

// Data reply template; the eight characters after ":FRVC06" are rewritten
// for every data reply.
extern char strcmd_pc[17];

// Where the console is: descriptor read for lines (standard input) and the
// stream replies and messages go to (standard output).
extern int Console_In_Fd;
extern std::FILE* Console_Out;

// How long one poll of an idle console waits for a line, in milliseconds.
extern int Console_Idle_Wait_Ms;

// The console's own state.
struct ConsoleState {
    unsigned char Quit = 0;  // set by the console word "quit"; ends the loop
    termios init_setting{};  // terminal settings as last read
    termios pend_setting{};  // the changed copy applied
};
extern ConsoleState Console_State;

// Terminal modes of the console. A console that is not a terminal has no
// settings: each then changes nothing and says so.
// Echo on or off; false when the settings could not be read. Echo off (at
// start) also hands every received byte to the program as it is: no line
// editing by the terminal, no signal keys, no flow-control characters, no
// break signal, no stripped eighth bit. A byte on the line is then only ever
// data, which the line reader judges (and edits), never a stop or an
// interrupt of the program. Echo on (at quit) puts those modes
// back as they were.
bool Console_Set_Echo(bool on);
// Raw, 8-bit clean input for a file transfer (no signals, no line editing,
// no echo, no CR translation, no flow control), with what the terminal
// still holds dropped; false when the settings were not changed.
bool Console_Raw_Input();
// The settings from before Console_Raw_Input.
void Console_Restore_Input();

// Zeroes Command_Receive.
void Rs232_Receive_Command_Clr();

// After a file transfer was refused or abandoned, what the sender still
// sends is data, never console lines: everything received is thrown away
// until the console has been silent for kConsoleQuietGapMs after the last
// byte arrived (long enough for the rest of a 1024-byte chunk to arrive even
// at 9600 baud), and at the latest kConsoleQuietBoundMs after the throwing
// away began, so that input that never stops cannot keep the console deaf.
inline constexpr std::uint64_t kConsoleQuietGapMs = 500;
inline constexpr std::uint64_t kConsoleQuietBoundMs = 2000;

// Throws input away as above, what the console already holds included, and
// returns once the gap or the bound is over. The throwing away begins at
// clock time `sinceMs`, which counts as the last byte when nothing more
// arrives. It is done here and now, watching the console all the time, so
// the gap is judged by when the bytes arrived: a line sent a whole gap
// after the last byte is heard, however long the loop is held afterwards.
// When the bound ends it while input goes on, the line it cut is dropped up
// to its end.
void Rs232_Discard_Until_Quiet(std::uint64_t sinceMs);

// Takes the next whole line from the console into Command_Receive, without
// its line end. Waits at most `waitMs` milliseconds when no line is there.
// Lines still queued stay for later calls. Returns true when a line was
// taken.
// CR, LF and CR LF each end one line; empty lines are skipped. Backspace
// and Delete take back what was typed last (a multi-byte UTF-8 character or
// an escape sequence such as an arrow key's as one) and Ctrl-U the whole
// line, as a terminal's line editing would, so a person can type however
// slowly and correct what they typed, also past kConsoleLineMax. TAB is
// text. A line that at its end still holds a byte that is no printable
// text, or is longer than kConsoleLineMax, is dropped alone.
bool Rs232_Receive_Line(int waitMs);

// How many bytes of the line in progress the line reader keeps. What is
// typed past kConsoleLineMax is only counted, so this never exceeds it,
// however long a line without a line end goes on.
std::size_t Rs232_Line_Bytes_Held();

// Takes at most `max` bytes that have been read from the console but belong
// to no line taken yet, in order; the line reader forgets them. For a switch
// to raw input, where those bytes are no longer lines.
std::size_t Rs232_Take_Pending(char* dest, std::size_t max);

// The bare acknowledge ":FRVC06".
void Send_ACK();
// The refusal ":FRVC15".
void Send_NACK();
// ":FRVC06" followed by the four bytes as two lower-case hexadecimal digits
// each.
void sendPc_data(std::uint8_t a, std::uint8_t b, std::uint8_t c, std::uint8_t d);

// printf and puts on the console (no flush of their own).
void Console_Printf(const char* format, ...) __attribute__((format(printf, 1, 2)));
void Console_Puts(const char* text);

// A line-buffered stream on descriptor `fd` whose writes go on after the
// 2 s alarm interrupts them: the alarm handler is installed without the
// restart flag, and a console write blocked on a full terminal would
// otherwise fail and lose the rest of a reply. The program makes it its
// standard output.
std::FILE* Console_Open_Stream(int fd);

// Back to the start state: buffers cleared, standard input and output.
void Rs232_Module_Reset();
