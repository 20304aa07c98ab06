#pragma once
// What the tests that run the angle flows through the real link object, on
// UDP loopback or a pseudo-terminal, share: the application folder with its
// Config.ini, CommApplication with its log collected, and the Device Info
// tab's owner-information write run step by step. Each test brings its own
// device and serves it.

#include <gtest/gtest.h>

#include <cstdint>
#include <exception>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

#include "engine/uComm.h"
#include "engine/uDeviceInfo.h"
#include "link/uCommApplication.h"
#include "tests/engine/TempFiles.h"

namespace link_test {

// The parameter: over a pseudo-terminal (true) or UDP.
class AngleLinkRig : public ::testing::TestWithParam<bool> {
protected:
    // `configText` is the Config.ini the board names are read from.
    explicit AngleLinkRig(const char* configText) : configText_(configText) {}

    void SetUp() override {
        std::ofstream(folder / "Config.ini") << configText_;
        app.AppDir = folder.path().string() + "/";
        CommApplication = &app;
        events.OnLog = [this](TObject*, const std::string& line) { log.push_back(line); };
    }
    void TearDown() override {
        app.Close();
        CommApplication = nullptr;
    }

    // Closes the link a case before left open and forgets its log, before
    // the next device is started.
    void Restart() {
        app.Close();
        log.clear();
    }
    // Opens the link to the device just started. Call under
    // ASSERT_NO_FATAL_FAILURE: a link that does not open ends the test there.
    void OpenLink(const TCommSettings& settings) { ASSERT_TRUE(app.Open(settings)) << app.LastError(); }

    static std::string Joined(const std::vector<std::string>& lines) {
        std::string text;
        for (const std::string& line : lines) text += line + "\n";
        return text;
    }
    // The log, for a failing case.
    std::string LogText() const { return Joined(log); }

    file_test::TempDir folder;
    TCommApplication app;
    TCommApplicationEvents events{&app};
    std::vector<std::string> log;

private:
    const char* configText_;
};

// What the owner-information write ended with.
struct OwnerInfoWritten {
    std::int32_t modelCode = 0;         // as the write read it from the device
    std::optional<std::string> raised;  // what a step raised, when one did
};

// The Device Info tab's write, step by step, over angle frames on the open
// link: the owner `company` and `phone` on line style 3, and the logo file
// `logoPath`, which the logo check must find ready.
inline OwnerInfoWritten WriteOwnerInformation(const std::string& company, const std::string& phone,
                                              const std::string& logoPath) {
    OwnerInfoWritten written;
    TDeviceInfo* info = CreateDeviceInfo();
    uComm::CreateDeviceUpdateLogo();
    info->Protocol = ProtocolAngle;
    info->Info.Line1 = 3;
    info->Info.DevCPLogo = company;
    info->Info.Phone = phone;
    info->Info.LogoPath = logoPath;
    try {
        info->DoReadVCPart(0);
        info->DoWriteUserInfoP(0);
        info->DoWriteUserInfo(0);
        info->DoWriteCompanyInfo(0);
        info->DoWriteShowLogo(0);
        EXPECT_EQ(info->DoCheckLogo(0), 1);
        info->DoWriteCompanyLogo(0);
    } catch (const std::exception& e) {
        written.raised = e.what();
    }
    written.modelCode = info->Info.ModelCode;
    uComm::FreeDeviceUpdateLogo();
    FreeDeviceInfo();
    return written;
}

}  // namespace link_test
