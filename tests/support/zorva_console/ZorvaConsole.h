#pragma once
// Runs ZORVA-sim as a separate process on a new pseudo-terminal, the way the
// device program runs on its serial console, with its own temporary
// ZORVA_ROOT. Tests write console lines and read the program's output lines
// with a time-out.
//
//   zorva_test::ZorvaConsole console;
//   console.WriteFile("TELVARO_SigModeTBL.csv", table);   // optional set-up
//   ASSERT_TRUE(console.Start());
//   ASSERT_TRUE(console.ReadUntil(":FRVC06"));              // start finished
//   console.WriteLine(":TOVC0200000070000000000000");
//   EXPECT_EQ(console.ReadLine(), ":FRVC06");
//   console.WriteLine("quit");
//   EXPECT_EQ(console.WaitExit(), 1);

#include <sys/types.h>
#include <termios.h>

#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace zorva_test {

class ZorvaConsole {
public:
    struct Options {
        // Program to run; empty: the ZORVA-sim of this build.
        std::string program;
        // Environment variables set for the program besides ZORVA_ROOT
        // (ZORVA_SIM_INPUT, ...).
        std::map<std::string, std::string> environment;
    };

    ZorvaConsole();
    explicit ZorvaConsole(Options options);
    // Kills the program if it still runs and removes the root folder.
    ~ZorvaConsole();
    ZorvaConsole(const ZorvaConsole&) = delete;
    ZorvaConsole& operator=(const ZorvaConsole&) = delete;

    // The program's root folder (exists from construction on).
    const std::string& Root() const { return root_; }
    // Writes a file under the root before (or while) the program runs.
    bool WriteFile(const std::string& relativePath, std::string_view content) const;

    // Starts the program on the terminal (again, on a new terminal and with
    // a new transcript, after the last run ended); false when that failed or
    // it still runs.
    bool Start();
    bool Running();
    pid_t Pid() const { return pid_; }

    // Writes bytes to the console as they are.
    bool Write(std::string_view bytes);
    // Writes a line and the CR LF a controller ends its lines with.
    bool WriteLine(std::string_view line);

    // The next output line without its line end (trailing CRs and the LF);
    // nullopt when none is complete within the time-out or the program has
    // ended and left none.
    std::optional<std::string> ReadLine(int timeoutMs = kDefaultTimeoutMs);
    // Reads lines until one equals `line`; returns the lines before it, or
    // nullopt at the time-out.
    std::optional<std::vector<std::string>> ReadUntil(std::string_view line,
                                                      int timeoutMs = kDefaultTimeoutMs);
    // Every byte the program has written so far, raw (CR LF as on the wire).
    const std::string& Output() const { return output_; }

    // Waits for the program to end; its exit status (or 128 + the signal
    // that ended it), nullopt at the time-out.
    std::optional<int> WaitExit(int timeoutMs = kDefaultTimeoutMs);
    // Ends the program at once (SIGKILL) if it still runs.
    void Kill();

    // The console's terminal settings as the program has set them.
    std::optional<termios> TerminalSettings() const;

    static constexpr int kDefaultTimeoutMs = 10000;

private:
    // Reads what the terminal has within the time-out; false when nothing
    // came (time-out or end of output).
    bool ReadMore(int timeoutMs);

    Options options_;
    std::string root_;
    int master_ = -1;
    pid_t pid_ = -1;
    std::optional<int> exitStatus_;
    std::string output_;
    std::size_t lineStart_ = 0;
};

}  // namespace zorva_test
