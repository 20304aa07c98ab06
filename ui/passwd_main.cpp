// upgrade-passwd: stores the administrator password of `upgrade`, hashed,
// as "AdvancePw" in a settings file. The password is read from the terminal
// without echo (or from standard input when that is not a terminal) and is
// never printed.

#include <termios.h>
#include <unistd.h>

#include <QCoreApplication>
#include <cstdio>
#include <iostream>
#include <string>

#include "ui/PasswordCheck.h"
#include "ui/ProfileAccess.h"
#include "ui/uConfig.h"

namespace {

constexpr const char* Usage =
    "usage: upgrade-passwd CONFIG.INI\n"
    "\n"
    "Asks twice for the administrator password of upgrade and stores its\n"
    "salted hash as AdvancePw in section Settings of CONFIG.INI.\n";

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
    if (argc != 2 || std::string(argv[1]) == "--help") {
        std::fputs(Usage, argc == 2 ? stdout : stderr);
        return argc == 2 ? 0 : 2;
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
        platform::ini::IniFile file(argv[1]);
        ui::WriteProfileString(file, ui::TConfig::SettingsSection, "AdvancePw", ui::HashAdminPassword(password));
    } catch (const std::exception& error) {
        std::fprintf(stderr, "upgrade-passwd: %s\n", error.what());
        return 1;
    }
    std::fprintf(stderr, "upgrade-passwd: stored the password in %s\n", argv[1]);
    return 0;
}
