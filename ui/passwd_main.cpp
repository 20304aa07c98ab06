// upgrade-passwd: stores the administrator password of `upgrade`, hashed,
// as "AdvancePw" in a settings file. The password is read from the terminal
// without echo (or from standard input when that is not a terminal) and is
// never printed.

#include <sys/stat.h>
#include <termios.h>
#include <unistd.h>

#include <QCoreApplication>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <iostream>
#include <string>

#include "platform/file/WholeFile.h"
#include "ui/PasswordCheck.h"
#include "ui/ProfileAccess.h"
#include "ui/ProgramFiles.h"
#include "ui/uConfig.h"

namespace {

constexpr const char* Usage =
    "usage: upgrade-passwd [--iterations N] CONFIG.INI\n"
    "\n"
    "Asks twice for the administrator password of upgrade and stores its\n"
    "salted hash as AdvancePw in section Settings of CONFIG.INI, a settings\n"
    "file that exists (the one installed beside upgrade).\n"
    "  --iterations N  rounds of the hash (default 200000, at least 1000)\n";

constexpr long MinIterations = 1000;

bool ReadLine(const char* Prompt, std::string& Line) {
    const bool terminal = ::isatty(STDIN_FILENO) != 0;
    termios saved{};
    if (terminal) {
        std::fputs(Prompt, stderr);
        ::tcgetattr(STDIN_FILENO, &saved);
        termios quiet = saved;
        quiet.c_lflag &= ~static_cast<tcflag_t>(ECHO);
        ::tcsetattr(STDIN_FILENO, TCSAFLUSH, &quiet);
    }
    const bool ok = static_cast<bool>(std::getline(std::cin, Line));
    if (terminal) {
        ::tcsetattr(STDIN_FILENO, TCSAFLUSH, &saved);
        std::fputc('\n', stderr);
    }
    return ok;
}

}  // namespace

int main(int argc, char** argv) {
    QCoreApplication application(argc, argv);
    if (argc == 2 && std::string(argv[1]) == "--help") {
        std::fputs(Usage, stdout);
        return 0;
    }
    long iterations = ui::PasswordHashIterations;
    if (argc == 4 && std::string(argv[1]) == "--iterations") {
        char* end = nullptr;
        iterations = std::strtol(argv[2], &end, 10);
        if (end == argv[2] || *end != '\0' || iterations < MinIterations || iterations > ui::PasswordHashMaxIterations) {
            std::fprintf(stderr, "upgrade-passwd: the rounds must be a number from %ld to %lld\n", MinIterations,
                         static_cast<long long>(ui::PasswordHashMaxIterations));
            return 2;
        }
    } else if (argc != 2) {
        std::fputs(Usage, stderr);
        return 2;
    }
    const char* fileName = argv[argc - 1];
    // A file made here would hold the password alone: a program reading it
    // as the operator's settings would never get the shipped ones.
    struct stat held {};
    if (::stat(fileName, &held) != 0) {
        const int err = errno;
        const std::string beside =
            QCoreApplication::applicationDirPath().toStdString() + "/" + ui::SettingsFileTitle;
        std::fprintf(stderr,
                     "upgrade-passwd: %s: %s\n"
                     "The administrator password belongs in the settings file installed beside upgrade, %s; "
                     "nothing was stored.\n",
                     fileName, std::strerror(err), beside.c_str());
        return 1;
    }
    // Refused before the password is asked for: a pipe, a device node or a
    // folder, and a file this identity could not save, the same check the
    // save makes.
    std::string settings;
    platform::text::Message why = platform::file::ReadWhole(fileName, settings);
    if (why.Empty()) {
        why = platform::file::MayReplace(fileName);
        if (!why.Empty()) {
            why.Subject = &ui::UnableToWrite;
            why.SubjectArgs = {fileName};
        }
    }
    if (!why.Empty()) {
        std::fprintf(stderr, "upgrade-passwd: %s; nothing was stored\n", why.English().c_str());
        return 1;
    }
    std::string password, again;
    if (!ReadLine("Password: ", password) || !ReadLine("Again: ", again)) {
        std::fputs("upgrade-passwd: no password given\n", stderr);
        return 1;
    }
    if (password.empty()) {
        std::fputs("upgrade-passwd: an empty password would never open the lock\n", stderr);
        return 1;
    }
    if (password != again) {
        std::fputs("upgrade-passwd: the two entries differ; nothing was stored\n", stderr);
        return 1;
    }
    try {
        ui::InstallProfileDecoding();
        platform::ini::IniFile file(fileName);
        ui::WriteProfileString(file, ui::TConfig::SettingsSection, "AdvancePw",
                               ui::HashAdminPassword(password, static_cast<std::int32_t>(iterations)));
    } catch (const std::exception& error) {
        std::fprintf(stderr, "upgrade-passwd: %s\n", error.what());
        return 1;
    }
    std::fprintf(stderr, "upgrade-passwd: stored the password in %s\n", fileName);
    return 0;
}
