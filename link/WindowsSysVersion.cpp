#include "link/WindowsSysVersion.h"

std::uint8_t WinVersion = 0;

std::uint8_t GetWinVersion() {
    // Not one of the desktop systems the version table names.
    return 0;
}

void InitWinVersion() { WinVersion = GetWinVersion(); }

std::uint32_t WorkerPauseMs(std::uint8_t Version) {
    return (Version == 14 || Version == 15) ? 15 : 10;
}
