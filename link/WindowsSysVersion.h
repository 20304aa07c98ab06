#pragma once
// Operating-system version code that sets the worker threads' pause. The
// longer pause was only needed on two desktop systems this program does not
// run on, so on this platform the code is always 0 and the pause 10 ms.

#include <cstdint>

// The version code of the running system; 0 here.
std::uint8_t GetWinVersion();

// The code the worker threads read; 0 until InitWinVersion stores
// GetWinVersion(). Written once at start, before any link opens.
extern std::uint8_t WinVersion;
void InitWinVersion();

// Pause of a worker thread before each transfer on a serial or UDP-to-one-
// peer link: 15 ms for the codes 14 and 15, otherwise 10 ms.
std::uint32_t WorkerPauseMs(std::uint8_t Version);
