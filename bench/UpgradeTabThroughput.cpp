// upgrade-tab-bench: does the Upgrade tab slow an upgrade down, and does the
// window keep answering while one runs?
//
// The same packed file is written into the simulated device over a
// pseudo-terminal that the device paces like a serial line at 115200 baud,
// in pairs of runs: once by the colon upgrade flow alone, once from the
// Upgrade tab of the real main window (Start pressed, the log shown, the bars
// moved). The two modes alternate (A B A B ...), so that a change in the
// machine's load falls on both alike; the ratio is given as the median of
// the pairs with its spread. Both
// rates are taken over the flow itself, from its first progress event to its
// end, so the tab's identification of the device before the flow does not
// count. During the tab's run a second thread posts a key press to the
// window every 20 ms and the window's main thread notes how long each took
// to be delivered: the answer time to input.
//
// usage: upgrade-tab-bench [--kib N] [--pairs N]   (default 256 KiB, 5 pairs;
// about 30 s a run, five minutes in all)

#include <QApplication>
#include <QCoreApplication>
#include <QInputDevice>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "engine/uDeviceUpdate.h"
#include "engine/uFileTransform.h"
#include "link/uCommApplication.h"
#include "tools/simdevice/IdentityPersonality.h"
#include "tools/simdevice/PseudoTerminalAdapter.h"
#include "tools/simdevice/SimulatedDevice.h"
#include "tools/simdevice/UpgradePersonality.h"
#include "ui/AppContext.h"
#include "ui/Prompts.h"
#include "ui/frmDeviceUpdateEx.h"
#include "ui/frmMain.h"

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

constexpr std::int32_t SerialBaud = 115200;
constexpr std::int32_t ColonModelCode = 21;
constexpr double RawBytesPerSecond = SerialBaud / 10.0;
constexpr auto InputInterval = std::chrono::milliseconds(20);
// A key no control of the tab acts on.
constexpr Qt::Key ProbeKey = Qt::Key_F35;

// Answers every message box at once, so the run never waits for a person.
class TSilentPrompts final : public ui::TPrompts {
public:
    QStringList Messages;
    void ShowMessage(QWidget*, const QString& Text) override { Messages.append(Text); }
    void ShowNotice(QWidget*, const QString& Text) override { Messages.append(Text); }
    bool Confirm(QWidget*, const QString&) override { return false; }
    QString OpenFileName(QWidget*, const QString&, const QString&, const QString&) override { return {}; }
    QString SaveFileName(QWidget*, const QString&, const QString&, const QString&) override { return {}; }
    int ExecDialog(QDialog&) override { return 0; }
};

// Notes when the flow of the upgrade under way sends its first progress
// event and how many bytes the packed file holds.
class TFlowTimer {
public:
    explicit TFlowTimer(TCommApplication* App) : FEvents(App) {
        FEvents.OnUpdate = [this](TObject* Sender) {
            if (Sender == DeviceUpdate && !FStarted) {
                FStarted = true;
                FStart = Clock::now();
            }
        };
    }
    double SecondsUntilNow() const { return std::chrono::duration<double>(Clock::now() - FStart).count(); }
    Clock::time_point Start() const { return FStart; }
    bool Started() const { return FStarted; }

private:
    TCommApplicationEvents FEvents;
    bool FStarted = false;
    Clock::time_point FStart;
};

// Posts a key press to a widget every InputInterval from its own thread and
// measures, on the main thread, how long each took to arrive.
class TInputProbe : public QObject {
public:
    explicit TInputProbe(QWidget* Target) : FTarget(Target) {
        Target->installEventFilter(this);
        // A key event names the keyboard it came from; the keyboard object
        // must be made here, on the main thread, before the first one.
        QInputDevice::primaryKeyboard();
    }
    ~TInputProbe() override { Stop(); }

    void Start() {
        FRunning = true;
        FThread = std::thread([this] {
            while (FRunning) {
                {
                    std::lock_guard<std::mutex> guard(FLock);
                    FPosted.push_back(Clock::now());
                }
                QCoreApplication::postEvent(FTarget, new QKeyEvent(QEvent::KeyPress, ProbeKey, Qt::NoModifier));
                std::this_thread::sleep_for(InputInterval);
            }
        });
    }
    void Stop() {
        FRunning = false;
        if (FThread.joinable()) FThread.join();
    }
    // Milliseconds from post to delivery of the key presses posted from
    // From on, in order of delivery.
    std::vector<double> Delays(Clock::time_point From = {}) const {
        std::vector<double> delays;
        for (std::size_t i = 0; i < FDelays.size(); ++i)
            if (FPosted[i] >= From) delays.push_back(FDelays[i]);
        return delays;
    }

protected:
    bool eventFilter(QObject* Watched, QEvent* Event) override {
        if (Watched == FTarget && Event->type() == QEvent::KeyPress &&
            static_cast<QKeyEvent*>(Event)->key() == ProbeKey) {
            std::lock_guard<std::mutex> guard(FLock);
            if (FDelivered < FPosted.size()) {
                FDelays.push_back(
                    std::chrono::duration<double, std::milli>(Clock::now() - FPosted[FDelivered]).count());
                ++FDelivered;
            }
            return true;
        }
        return false;
    }

private:
    QWidget* FTarget;
    std::atomic<bool> FRunning{false};
    std::thread FThread;
    std::mutex FLock;
    std::vector<Clock::time_point> FPosted;
    std::size_t FDelivered = 0;
    std::vector<double> FDelays;
};

std::string MakePackedFile(const fs::path& Folder, std::size_t Kib) {
    TFileTransform pack;
    const std::size_t total = Kib * 1024;
    std::uint32_t x = 2024u;
    for (int part = 0; part < 2; ++part) {
        const fs::path source = Folder / ("source" + std::to_string(part) + ".dat");
        std::vector<char> body(total / 2 - 128);
        for (char& c : body) {
            x = x * 1103515245u + 12345u;
            c = static_cast<char>(x >> 24);
        }
        std::ofstream(source, std::ios::binary).write(body.data(), static_cast<std::streamsize>(body.size()));
        PackEntry entry;
        entry.Path.Set(source.string());
        entry.Kind = 1 + part;
        entry.DeviceId = part;
        entry.Version = 1.0;
        pack.Add(entry);
    }
    const std::string packed = (Folder / "bench.bin").string();
    if (pack.Pack(packed) != 0) return {};
    return packed;
}

struct TRun {
    bool ok = false;
    double seconds = 0;
};

// Serves a fresh device on a paced pseudo-terminal while Body runs; true
// when the device then holds both parts whole.
template <class TBody>
bool WithDevice(TBody&& Body) {
    auto device = simdevice::MakeColonDevice();
    simdevice::UpgradePersonality upgrades(*device);
    // A model that identifies over colon lines, so the tab runs the colon
    // flow as the engine-alone run does.
    simdevice::IdentityPersonality identity(*device);
    identity.SetModelCode(ColonModelCode);
    simdevice::PseudoTerminalAdapter adapter(*device);
    adapter.SetBaudRate(SerialBaud);
    if (!adapter.Start()) {
        std::fprintf(stderr, "upgrade-tab-bench: %s\n", adapter.Error().c_str());
        return false;
    }
    Body(adapter.TerminalName());
    adapter.Stop();
    const auto images = upgrades.Images();
    return images.size() == 2 &&
           std::all_of(images.begin(), images.end(), [](const auto& i) { return i.complete && i.checkSumCorrect; }) &&
           upgrades.Complaints().empty();
}

TCommSettings SerialSettings(const std::string& Terminal) {
    TCommSettings settings;
    settings.DevType = static_cast<std::int32_t>(TDevType::Serial);
    settings.CommDevice = Terminal;
    settings.BaudRate = SerialBaud;
    return settings;
}

TRun EngineAlone(const std::string& Packed) {
    TRun run;
    const bool held = WithDevice([&](const std::string& terminal) {
        if (!CommApplication->Open(SerialSettings(terminal))) return;
        TFlowTimer timer(CommApplication);
        const std::int32_t result = DeviceUpdate->UpgradeColon(Packed);
        run.seconds = timer.SecondsUntilNow();
        CommApplication->Close();
        run.ok = result == 0 && timer.Started();
    });
    run.ok = run.ok && held;
    return run;
}

// Answer times to input during a run from the tab: over the whole press of
// Start, and over the flow alone.
struct TAnswerTimes {
    std::vector<double> Run;
    std::vector<double> Flow;
};

TRun FromTheTab(const std::string& Packed, const std::string& AppDir, TAnswerTimes& Delays) {
    TRun run;
    const bool held = WithDevice([&](const std::string& terminal) {
        std::ofstream(AppDir + "Config.ini") << "[Settings]\nLanguage=1\nDevType=1\nBaudRate=" << SerialBaud
                                             << "\nCommDevice=" << terminal << "\n";
        TSilentPrompts prompts;
        ui::SetPrompts(&prompts);
        {
            TfrmMain window;
            window.show();
            QCoreApplication::processEvents();
            TfrmDeviceUpdateEx& tab = *frmDeviceUpdateEx;
            tab.seFilePath->setText(QString::fromStdString(Packed));
            TInputProbe probe(tab.mmOutput);
            TFlowTimer timer(CommApplication);
            probe.Start();
            tab.btnStart->click();
            run.seconds = timer.SecondsUntilNow();
            probe.Stop();
            QCoreApplication::processEvents();
            Delays.Run = probe.Delays();
            Delays.Flow = probe.Delays(timer.Start());
            run.ok = timer.Started() && prompts.Messages == QStringList{"Down Load Success"};
        }
        ui::SetPrompts(nullptr);
    });
    run.ok = run.ok && held;
    return run;
}

// The middle of Values (the mean of the two middle ones when even).
double Median(std::vector<double> Values) {
    if (Values.empty()) return 0;
    std::sort(Values.begin(), Values.end());
    const std::size_t n = Values.size();
    return n % 2 == 1 ? Values[n / 2] : (Values[n / 2 - 1] + Values[n / 2]) / 2;
}

double Percentile(std::vector<double> Values, double Share) {
    if (Values.empty()) return 0;
    std::sort(Values.begin(), Values.end());
    const auto index = static_cast<std::size_t>(Share * static_cast<double>(Values.size() - 1));
    return Values[index];
}

}  // namespace

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    std::size_t kib = 256;
    int pairs = 5;
    for (int i = 1; i < argc; ++i) {
        const std::string option = argv[i];
        if (option == "--kib" && i + 1 < argc) {
            kib = static_cast<std::size_t>(std::atol(argv[++i]));
            if (kib < 4 || kib > 64 * 1024) {
                std::fputs("upgrade-tab-bench: --kib takes 4 to 65536\n", stderr);
                return 2;
            }
        } else if (option == "--pairs" && i + 1 < argc) {
            pairs = std::atoi(argv[++i]);
            if (pairs < 1 || pairs > 100) {
                std::fputs("upgrade-tab-bench: --pairs takes 1 to 100\n", stderr);
                return 2;
            }
        } else {
            std::fputs("usage: upgrade-tab-bench [--kib N] [--pairs N]\n", stderr);
            return 2;
        }
    }
    ui::TUpgradeApplication application(argc, argv);
    std::string pattern = (fs::temp_directory_path() / "upgrade-tab-bench-XXXXXX").string();
    if (::mkdtemp(pattern.data()) == nullptr) {
        std::perror("upgrade-tab-bench: mkdtemp");
        return 1;
    }
    const fs::path folder = pattern;
    const std::string appDir = pattern + "/";
    int status = 0;
    {
        std::ofstream(appDir + "Config.ini") << "[Settings]\nLanguage=1\n";
        ui::TAppContext context(appDir, nullptr);
        const std::string packed = MakePackedFile(folder, kib);
        if (packed.empty()) {
            std::fputs("upgrade-tab-bench: cannot make the packed file\n", stderr);
            status = 1;
        } else {
            const double bytes = static_cast<double>(fs::file_size(packed));
            std::printf("packed file: %.0f bytes, serial 115200 baud (paced), 1024-byte blocks, %d pairs\n", bytes,
                        pairs);
            std::vector<double> ratios;
            // Answer times over every run from the tab.
            TAnswerTimes delays;
            for (int pair = 1; pair <= pairs; ++pair) {
                TAnswerTimes runDelays;
                const TRun engine = EngineAlone(packed);
                const TRun tab = FromTheTab(packed, appDir, runDelays);
                delays.Run.insert(delays.Run.end(), runDelays.Run.begin(), runDelays.Run.end());
                delays.Flow.insert(delays.Flow.end(), runDelays.Flow.begin(), runDelays.Flow.end());
                for (const auto& [name, run] : {std::pair{"engine alone", engine}, std::pair{"from the tab", tab}}) {
                    if (!run.ok) {
                        std::printf("pair %d %-14s failed\n", pair, name);
                        status = 1;
                        continue;
                    }
                    std::printf("pair %d %-14s %7.1f s %8.0f B/s  %5.1f %% of 11520 B/s\n", pair, name, run.seconds,
                                bytes / run.seconds, 100.0 * bytes / run.seconds / RawBytesPerSecond);
                }
                if (engine.ok && tab.ok) {
                    ratios.push_back(100.0 * engine.seconds / tab.seconds);
                    std::printf("pair %d tab rate / engine rate: %.1f %%\n", pair, ratios.back());
                }
                std::fflush(stdout);
            }
            if (!ratios.empty()) {
                std::printf("tab rate / engine rate over %zu pairs: median %.1f %%, spread %.1f %% to %.1f %%\n",
                            ratios.size(), Median(ratios), *std::min_element(ratios.begin(), ratios.end()),
                            *std::max_element(ratios.begin(), ratios.end()));
                for (const auto& [name, times] : {std::pair{"whole press of Start", &delays.Run},
                                                  std::pair{"upgrade flow", &delays.Flow}}) {
                    std::printf("answer to input, %s: %zu key presses, median %.1f ms, 99th percentile %.1f ms, "
                                "worst %.1f ms\n",
                                name, times->size(), Percentile(*times, 0.5), Percentile(*times, 0.99),
                                Percentile(*times, 1.0));
                }
            }
        }
    }
    fs::remove_all(folder);
    return status;
}
