// Whole upgrades through the real link object and its worker threads: a
// packed file from the pack writer, written into the simulated device over
// UDP loopback and over a pseudo-terminal, in colon lines and angle frames.

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "engine/uDeviceUpdate.h"
#include "engine/uFileTransform.h"
#include "link/uCommApplication.h"
#include "tests/support/simfixtures/RealAdapter.h"
#include "tests/engine/TempFiles.h"
#include "tools/simdevice/SimulatedDevice.h"
#include "tools/simdevice/UpgradePersonality.h"

namespace {

namespace fs = std::filesystem;
using Bytes = std::vector<std::uint8_t>;

// Fixture that packs two parts into one file in SetUp, keeps the file's bytes in `file`, and
// routes every log line into `log`. Each case of the test then writes that same file through its
// own device and adapter.
class UpgradeFlowLinkTest : public ::testing::Test {
protected:
    void SetUp() override {
        // An MCU part and an FPGA part whose last blocks are short.
        TFileTransform pack;
        const struct {
            std::int32_t kind;
            std::int32_t deviceId;
            std::size_t size;
        } sources[] = {{0, 254, 3000}, {1, 1, 5000}};
        for (const auto& s : sources) {
            Bytes body(s.size);
            // Bytes depend on index and kind, so the two bodies differ. For example, byte 1 is 14
            // in the FPGA part and 13 in the MCU part.
            for (std::size_t i = 0; i < body.size(); ++i) body[i] = static_cast<std::uint8_t>(i * 13 + s.kind);
            const fs::path source = folder / ("source" + std::to_string(s.kind) + ".dat");
            file_test::WriteFile(source, body);
            PackEntry entry;
            entry.Path.Set(source.string());
            entry.Kind = s.kind;
            entry.DeviceId = s.deviceId;
            entry.Version = 3.1;
            pack.Add(entry);
        }
        packed = (folder / "upgrade.bin").string();
        // A failed pack stops the test here, with the writer's error text attached.
        ASSERT_EQ(pack.Pack(packed), 0) << pack.ErrorText();
        file = file_test::ReadFile(packed);
        // Points the global link pointer at `app`, so the flows and the log events go through this
        // link object.
        CommApplication = &app;
        events.OnLog = [this](TObject*, const std::string& line) { log.push_back(line); };
    }
    void TearDown() override {
        // Closes the link before the global pointer is cleared, so nothing runs through a link
        // that is no longer registered.
        app.Close();
        CommApplication = nullptr;
    }

    // The device holds both parts exactly as the packed file has them.
    void ExpectWritten(const simdevice::UpgradePersonality& personality) {
        const auto images = personality.Images();
        ASSERT_EQ(images.size(), 2u);
        EXPECT_TRUE(images[0].complete && images[0].checkSumCorrect);
        EXPECT_TRUE(images[1].complete && images[1].checkSumCorrect);
        // Passes only if the packed file is exactly the two images back to back, each with its
        // header and body.
        Bytes joined = images[0].bytes;
        joined.insert(joined.end(), images[1].bytes.begin(), images[1].bytes.end());
        EXPECT_TRUE(joined == file);
        // Only the MCU part, with device id 254, asks for a switch, and it does so once.
        EXPECT_EQ(personality.McuSwitches(), (std::vector<std::uint8_t>{254}));
        EXPECT_TRUE(personality.Complaints().empty());
        // A line ending in TIMEO would mean some wait ran out, even if a retry then succeeded.
        for (const std::string& line : log) EXPECT_FALSE(line.ends_with("TIMEO")) << line;
    }

    file_test::TempDir folder;
    std::string packed;
    Bytes file;
    TCommApplication app;
    TCommApplicationEvents events{&app};
    std::vector<std::string> log;
};

// Both framings over both real adapters.
struct LinkCase {
    const char* name;
    bool angle;
    bool serial;
    std::int32_t blockSizeCode;
};

TEST_F(UpgradeFlowLinkTest, EveryFramingOverEveryAdapter) {
    const LinkCase cases[] = {
        {"colon over UDP", false, false, 4},
        {"colon over a pseudo-terminal", false, true, 3},
        {"angle over UDP", true, false, 4},
        {"angle over a pseudo-terminal", true, true, 3},  // 512-byte blocks
    };
    for (const LinkCase& c : cases) {
        SCOPED_TRACE(c.name);
        // Cleared per case, so the TIMEO check looks only at this run's lines.
        log.clear();
        auto device = c.angle ? simdevice::MakeAngleDevice() : simdevice::MakeColonDevice();
        simdevice::UpgradePersonality personality(*device);
        personality.SetBlockSizeCode(c.blockSizeCode);
        link_test::RealAdapter adapter;
        ASSERT_NO_FATAL_FAILURE(adapter.Start(*device, c.serial));
        // Must be open before the flow runs, because the flow sends through the global link.
        ASSERT_TRUE(app.Open(adapter.Settings()));
        TDeviceUpdate update;
        // Framing picks the flow; 0 means every part was written.
        EXPECT_EQ(c.angle ? update.UpgradeAngle(packed) : update.UpgradeColon(packed), 0);
        app.Close();
        ExpectWritten(personality);
    }
}

}  // namespace
