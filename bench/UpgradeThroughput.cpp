// upgrade-bench: how fast a packed file goes into the simulated device, and
// how much memory the writing side needs for it.
//
// Each run writes a generated packed file (four parts unless told) with the
// colon upgrade flow, through the real link object and its worker threads:
//   - over a pseudo-terminal on which the simulated device paces the bytes
//     like a serial line at 115200 baud (8N1: 11520 bytes/s raw);
//   - over UDP on 127.0.0.1, which has no line rate of its own: what bounds
//     the rate there is the flow's own pacing, the pause its thread takes
//     while it waits for each block's answer.
// Besides the rate, each run prints the share of the time the flow's thread
// spent in those pauses (every sleep it took through the clock, measured),
// and the pause per block.
// The device and the writer run in separate processes, so the writer's peak
// resident size (getrusage ru_maxrss) is its own; the device checks what it
// received against the file.
//
// usage: upgrade-bench [--serial-mib A,B,...] [--udp-mib A,B,...] [--parts N]
//   defaults: 0.25 MiB on the paced line (a MiB takes about 100 s there),
//   1 MiB over UDP, 4 parts: about 80 s in all. Each part's last block is
//   padded with zeros on the wire, which counts against the rate of a small
//   file.

#include <signal.h>
#include <stdlib.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "engine/uDeviceUpdate.h"
#include "engine/uFileTransform.h"
#include "engine/uUpgradeFile.h"
#include "link/WindowsSysVersion.h"
#include "link/uCommApplication.h"
#include "platform/Clock.h"
#include "tools/simdevice/PseudoTerminalAdapter.h"
#include "tools/simdevice/SimulatedDevice.h"
#include "tools/simdevice/UdpAdapter.h"
#include "tools/simdevice/UpgradePersonality.h"

namespace {

namespace fs = std::filesystem;

constexpr std::int32_t SerialBaud = 115200;

struct Case {
    bool serial;
    std::uint8_t blockSizeCode;  // 4: 1024 bytes, 6: 4096 bytes
    double mebibytes;
    int parts;
};

struct Outcome {
    bool ok = false;
    std::string error;
    std::uint64_t bytes = 0;
    double seconds = 0;
    double pausedSeconds = 0;  // the flow's thread asleep
    std::uint64_t blocks = 0;
    long peakKiB = 0;
};

// The system clock, adding up how long one thread (the flow's) slept on it;
// the link's worker threads sleep on it too and are not counted.
class PauseCountingClock final : public platform::Clock {
public:
    explicit PauseCountingClock(std::thread::id counted) : counted_(counted) {}
    std::uint64_t NowUs() override { return system_.NowUs(); }
    void SleepUs(std::uint64_t us) override {
        if (std::this_thread::get_id() != counted_) {
            system_.SleepUs(us);
            return;
        }
        const std::uint64_t start = system_.NowUs();
        system_.SleepUs(us);
        sleptUs_ += system_.NowUs() - start;
    }
    std::chrono::system_clock::time_point WallTime() override { return system_.WallTime(); }
    double SleptSeconds() const { return static_cast<double>(sleptUs_.load()) / 1e6; }

private:
    platform::SystemClock system_;
    std::thread::id counted_;
    std::atomic<std::uint64_t> sleptUs_{0};
};

std::size_t BlockSize(std::uint8_t code) { return simdevice::UpgradePersonality::BlockSizeOfCode(code); }

// A packed file of `parts` parts (FPGA, Video, Font, Picture, OSD, EDID in
// turn) of about `mebibytes` in all, written by the pack writer from
// generated sources.
std::optional<std::string> MakePackedFile(const fs::path& folder, double mebibytes, int parts) {
    const auto total = static_cast<std::size_t>(mebibytes * 1024 * 1024);
    TFileTransform pack;
    std::vector<std::uint8_t> chunk(64 * 1024);
    for (int part = 0; part < parts; ++part) {
        const fs::path source = folder / ("source" + std::to_string(part) + ".dat");
        std::ofstream out(source, std::ios::binary);
        const std::size_t size = total / static_cast<std::size_t>(parts) + static_cast<std::size_t>(part) * 777;
        std::uint32_t x = 12345u + static_cast<std::uint32_t>(part);
        for (std::size_t done = 0; done < size;) {
            const std::size_t n = std::min(chunk.size(), size - done);
            for (std::size_t i = 0; i < n; ++i) {
                x = x * 1103515245u + 12345u;
                chunk[i] = static_cast<std::uint8_t>(x >> 24);
            }
            out.write(reinterpret_cast<const char*>(chunk.data()), static_cast<std::streamsize>(n));
            done += n;
        }
        if (!out) return std::nullopt;
        PackEntry entry;
        entry.Path.Set(source.string());
        entry.Kind = 1 + part % 6;
        entry.DeviceId = part;
        entry.Version = 1.0;
        pack.Add(entry);
    }
    const fs::path packed = folder / "bench.bin";
    if (pack.Pack(packed.string()) != 0) {
        std::fprintf(stderr, "pack: %s\n", pack.ErrorText().c_str());
        return std::nullopt;
    }
    for (int part = 0; part < parts; ++part) fs::remove(folder / ("source" + std::to_string(part) + ".dat"));
    return packed.string();
}

// Every part arrived whole, in order, and equal to the file's bytes.
bool DeviceHoldsTheFile(const simdevice::UpgradePersonality& personality, const std::string& packed) {
    TUpgradeFile file;
    if (file.LoadFromFile(packed) != 0) return false;
    const auto images = personality.Images();
    if (images.size() != static_cast<std::size_t>(file.Count) || !personality.Complaints().empty()) return false;
    std::vector<std::uint8_t> bytes;
    for (int i = 0; i < file.Count; ++i) {
        const auto& image = images[static_cast<std::size_t>(i)];
        bytes.resize(static_cast<std::size_t>(file.Parts[static_cast<std::size_t>(i)].Size));
        if (!image.complete || !image.checkSumCorrect ||
            file.ReadPart(i + 1, 0, bytes.data(), static_cast<std::int64_t>(bytes.size())) !=
                static_cast<std::int64_t>(bytes.size()) ||
            image.bytes != bytes) {
            return false;
        }
    }
    return true;
}

// The device process: serves until `stopFd` closes, then checks what it got.
int ServeDevice(const Case& c, int readyFd, int stopFd, const std::string& packed) {
    auto device = simdevice::MakeColonDevice();
    simdevice::UpgradePersonality personality(*device);
    personality.SetBlockSizeCode(c.blockSizeCode);
    std::unique_ptr<simdevice::PseudoTerminalAdapter> pty;
    std::unique_ptr<simdevice::UdpAdapter> udp;
    std::string where;
    if (c.serial) {
        pty = std::make_unique<simdevice::PseudoTerminalAdapter>(*device);
        pty->SetBaudRate(SerialBaud);
        if (!pty->Start()) return 2;
        where = pty->TerminalName();
    } else {
        udp = std::make_unique<simdevice::UdpAdapter>(*device);
        if (!udp->Start()) return 2;
        where = std::to_string(udp->Port());
    }
    where += "\n";
    if (::write(readyFd, where.data(), where.size()) != static_cast<ssize_t>(where.size())) return 2;
    ::close(readyFd);
    char b;
    while (::read(stopFd, &b, 1) > 0) {
    }
    if (pty) pty->Stop();
    if (udp) udp->Stop();
    return DeviceHoldsTheFile(personality, packed) ? 0 : 3;
}

// The writing process: opens the link, runs the flow, reports.
int RunUpgrade(const Case& c, const std::string& where, const std::string& packed, int resultFd) {
    InitWinVersion();
    TCommApplication app;
    CommApplication = &app;
    TCommSettings settings;
    if (c.serial) {
        settings.DevType = static_cast<std::int32_t>(TDevType::Serial);
        settings.CommDevice = where;
        settings.BaudRate = SerialBaud;
    } else {
        settings.DevType = static_cast<std::int32_t>(TDevType::UDP);
        settings.RemoteHost = "127.0.0.1";
        settings.RemotePort = std::stoi(where);
    }
    if (!app.Open(settings)) {
        dprintf(resultFd, "-2 0 0\n");
        return 2;
    }
    TDeviceUpdate update;
    PauseCountingClock clock(std::this_thread::get_id());
    platform::ScopedClock installed(clock);
    const auto start = std::chrono::steady_clock::now();
    const std::int32_t result = update.UpgradeColon(packed);
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    const double paused = clock.SleptSeconds();
    app.Close();
    CommApplication = nullptr;
    rusage usage{};
    ::getrusage(RUSAGE_SELF, &usage);
    dprintf(resultFd, "%d %.6f %.6f %ld\n", result, seconds, paused, usage.ru_maxrss);
    return 0;
}

std::string ReadAllFrom(int fd) {
    std::string text;
    char buffer[256];
    for (ssize_t n; (n = ::read(fd, buffer, sizeof buffer)) > 0;) text.append(buffer, static_cast<std::size_t>(n));
    return text;
}

Outcome Measure(const Case& c) {
    Outcome outcome;
    std::string pattern = (fs::temp_directory_path() / "upgrade-bench-XXXXXX").string();
    if (::mkdtemp(pattern.data()) == nullptr) {
        outcome.error = "no temporary folder";
        return outcome;
    }
    const fs::path folder = pattern;
    const auto packed = MakePackedFile(folder, c.mebibytes, c.parts);
    if (!packed) {
        outcome.error = "cannot make the packed file";
        fs::remove_all(folder);
        return outcome;
    }
    outcome.bytes = fs::file_size(*packed);
    TUpgradeFile file;
    if (file.LoadFromFile(*packed) == 0) {
        const std::uint64_t block = BlockSize(c.blockSizeCode);
        for (int i = 0; i < file.Count; ++i) {
            const auto size = static_cast<std::uint64_t>(file.Parts[static_cast<std::size_t>(i)].Size);
            outcome.blocks += (size + block - 1) / block;
        }
    }

    int ready[2], stop[2], result[2];
    if (::pipe(ready) != 0 || ::pipe(stop) != 0 || ::pipe(result) != 0) {
        outcome.error = "no pipes";
        return outcome;
    }
    const pid_t devicePid = ::fork();
    if (devicePid == 0) {
        ::close(ready[0]);
        ::close(stop[1]);
        ::close(result[0]);
        ::close(result[1]);
        ::_exit(ServeDevice(c, ready[1], stop[0], *packed));
    }
    ::close(ready[1]);
    ::close(stop[0]);
    std::string where = ReadAllFrom(ready[0]);
    ::close(ready[0]);
    if (!where.empty() && where.back() == '\n') where.pop_back();

    pid_t writerPid = -1;
    if (!where.empty()) {
        writerPid = ::fork();
        if (writerPid == 0) {
            ::close(result[0]);
            ::close(stop[1]);
            ::_exit(RunUpgrade(c, where, *packed, result[1]));
        }
    }
    ::close(result[1]);
    const std::string report = ReadAllFrom(result[0]);
    ::close(result[0]);
    if (writerPid > 0) ::waitpid(writerPid, nullptr, 0);
    ::close(stop[1]);
    int deviceStatus = 0;
    ::waitpid(devicePid, &deviceStatus, 0);
    fs::remove_all(folder);

    int flowResult = -9;
    if (where.empty()) {
        outcome.error = "the simulated device did not start";
    } else if (std::sscanf(report.c_str(), "%d %lf %lf %ld", &flowResult, &outcome.seconds, &outcome.pausedSeconds,
                           &outcome.peakKiB) != 4) {
        outcome.error = "the writer did not report";
    } else if (flowResult != 0) {
        outcome.error = "the upgrade returned " + std::to_string(flowResult);
    } else if (!WIFEXITED(deviceStatus) || WEXITSTATUS(deviceStatus) != 0) {
        outcome.error = "the device does not hold the file";
    } else {
        outcome.ok = true;
    }
    return outcome;
}

std::vector<double> ParseList(const char* text) {
    std::vector<double> values;
    for (const char* p = text; *p != '\0';) {
        char* end = nullptr;
        const double v = std::strtod(p, &end);
        if (end == p || v <= 0) return {};
        values.push_back(v);
        p = *end == ',' ? end + 1 : end;
        if (*end != ',' && *end != '\0') return {};
    }
    return values;
}

}  // namespace

int main(int argc, char** argv) {
    std::vector<double> serialSizes = {0.25};
    std::vector<double> udpSizes = {1};
    int parts = 4;
    for (int i = 1; i < argc; ++i) {
        const std::string option = argv[i];
        if (option == "--parts" && i + 1 < argc) {
            parts = std::atoi(argv[++i]);
            if (parts < 1 || parts > TFileTransform::MaxParts) {
                std::fprintf(stderr, "upgrade-bench: parts must be 1 to %d\n", TFileTransform::MaxParts);
                return 2;
            }
        } else if ((option == "--serial-mib" || option == "--udp-mib") && i + 1 < argc) {
            auto& sizes = option == "--serial-mib" ? serialSizes : udpSizes;
            sizes = ParseList(argv[++i]);
            if (sizes.empty()) {
                std::fprintf(stderr, "upgrade-bench: not a list of sizes: %s\n", argv[i]);
                return 2;
            }
        } else {
            std::fprintf(stderr, "usage: upgrade-bench [--serial-mib N,...] [--udp-mib N,...] [--parts N]\n");
            return 2;
        }
    }
    ::signal(SIGPIPE, SIG_IGN);

    std::vector<Case> cases;
    for (std::uint8_t code : {6, 4}) {
        for (double size : serialSizes) cases.push_back({true, code, size, parts});
    }
    for (std::uint8_t code : {6, 4}) {
        for (double size : udpSizes) cases.push_back({false, code, size, parts});
    }

    std::printf("%d part(s) per file; \"paused\": the flow's thread asleep while it waits for answers\n", parts);
    std::printf("%-22s %6s %10s %9s %11s %-18s %8s %13s %10s\n", "link", "block", "file", "time", "bytes/s",
                "share of line", "paused", "pause/block", "peak RSS");
    bool allOk = true;
    for (const Case& c : cases) {
        const Outcome o = Measure(c);
        const char* link = c.serial ? "serial 115200 (paced)" : "UDP 127.0.0.1";
        char file[32];
        std::snprintf(file, sizeof file, "%.2f MiB", static_cast<double>(o.bytes) / (1024.0 * 1024.0));
        if (!o.ok) {
            std::printf("%-22s %6zu %10s  failed: %s\n", link, BlockSize(c.blockSizeCode), file, o.error.c_str());
            allOk = false;
            continue;
        }
        const double rate = static_cast<double>(o.bytes) / o.seconds;
        // Loopback has no line rate to compare with.
        char share[40] = "-";
        if (c.serial) std::snprintf(share, sizeof share, "%.2f %% of 11520", 100.0 * rate / (SerialBaud / 10.0));
        char paused[16];
        std::snprintf(paused, sizeof paused, "%.1f %%", 100.0 * o.pausedSeconds / o.seconds);
        char perBlock[24] = "-";
        if (o.blocks > 0) {
            std::snprintf(perBlock, sizeof perBlock, "%.2f ms", 1000.0 * o.pausedSeconds / static_cast<double>(o.blocks));
        }
        std::printf("%-22s %6zu %10s %8.1fs %11.0f %-18s %8s %13s %6.1f MiB\n", link, BlockSize(c.blockSizeCode), file,
                    o.seconds, rate, share, paused, perBlock, static_cast<double>(o.peakKiB) / 1024.0);
        std::fflush(stdout);
    }
    return allOk ? 0 : 1;
}
