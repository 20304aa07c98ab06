// Where the program keeps its settings and lists: beside the program when it
// may write its folder, else in the user's own configuration folder, which
// starts with the files shipped beside the program.

#include <gtest/gtest.h>

#include <sched.h>
#include <sys/mount.h>
#include <unistd.h>

#include <QByteArray>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <memory>

#include "link/uCommApplication.h"
#include "tests/ui/UiTestSupport.h"
#include "ui/AppContext.h"
#include "ui/ProgramFiles.h"
#include "ui/TabFormParts.h"
#include "ui/frmMain.h"
#include "ui/uConfig.h"

namespace {

constexpr const char* ShippedSettings = "[Settings]\nDevType=2\nRemoteHost=127.0.0.1\nRemotePort=1\nLocalPort=0\nLanguage=1\n";

// Points the user's configuration folder at a folder of the test.
class TUserHome {
public:
    TUserHome() : FOld(qgetenv("XDG_CONFIG_HOME")), FHadOld(qEnvironmentVariableIsSet("XDG_CONFIG_HOME")) {
        qputenv("XDG_CONFIG_HOME", QByteArray::fromStdString(FFolder.Path() + "config"));
    }
    ~TUserHome() {
        if (FHadOld) {
            qputenv("XDG_CONFIG_HOME", FOld);
        } else {
            qunsetenv("XDG_CONFIG_HOME");
        }
    }
    std::string SettingsFolder() const { return FFolder.Path() + "config/" + ui::UserFolderTitle + "/"; }

private:
    uitest::TProgramFolder FFolder;
    QByteArray FOld;
    bool FHadOld;
};

// Makes a folder read-only for this program. An ordinary user loses the
// write permission; root, whom permissions do not stop, gets a read-only
// mount of the folder over itself.
class TReadOnlyFolder {
public:
    explicit TReadOnlyFolder(const std::string& Folder) : FFolder(Folder) {
        if (::geteuid() != 0) {
            std::filesystem::permissions(Folder, std::filesystem::perms::owner_write,
                                         std::filesystem::perm_options::remove);
            FDone = true;
            return;
        }
        // A private mount table of this thread when the system grants one,
        // so that nothing outside the test sees the mount.
        if (::unshare(CLONE_NEWNS) == 0) ::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr);
        if (::mount(Folder.c_str(), Folder.c_str(), nullptr, MS_BIND, nullptr) != 0) {
            FWhyNot = std::string("cannot mount the program folder: ") + std::strerror(errno);
            return;
        }
        FMounted = true;
        if (::mount(nullptr, Folder.c_str(), nullptr, MS_REMOUNT | MS_BIND | MS_RDONLY, nullptr) != 0) {
            FWhyNot = std::string("cannot make the program folder read-only: ") + std::strerror(errno);
            return;
        }
        FDone = true;
    }
    ~TReadOnlyFolder() {
        if (FMounted) ::umount2(FFolder.c_str(), MNT_DETACH);
        std::error_code ignored;
        std::filesystem::permissions(FFolder, std::filesystem::perms::owner_write, std::filesystem::perm_options::add,
                                     ignored);
    }
    bool Done() const { return FDone; }
    const std::string& WhyNot() const { return FWhyNot; }

private:
    std::string FFolder;
    bool FMounted = false;
    bool FDone = false;
    std::string FWhyNot;
};

TEST(SettingsFolderTest, AWritableProgramFolderKeepsTheFilesBesideTheProgram) {
    TUserHome home;
    uitest::TProgramFolder program;
    program.Write("Config.ini", ShippedSettings);
    {
        ui::TAppContext context(program.Path(), nullptr);
        EXPECT_EQ(Config->FileName, program.File("Config.ini"));
        EXPECT_EQ(ui::ProgramFile("ftflist.dat"), program.File("ftflist.dat"));
        Config->WriteSettingsInt("Language", 0);
    }
    EXPECT_NE(program.Read("Config.ini").find("Language=0"), std::string::npos);
    EXPECT_FALSE(std::filesystem::exists(home.SettingsFolder()));
}

TEST(SettingsFolderTest, AProgramFolderThatCannotBeWrittenSendsTheFilesToTheUsersFolder) {
    TUserHome home;
    uitest::TProgramFolder program;
    program.Write("Config.ini", ShippedSettings);
    program.Write("OEM.dat", "[OEM]\nName=shipped\n");
    program.CopyShippedLanguages();
    const TReadOnlyFolder readOnly(program.Path());
    if (!readOnly.Done()) GTEST_SKIP() << readOnly.WhyNot();
    const std::string user = home.SettingsFolder();
    uitest::TScriptedPrompts prompts;

    {
        ui::TAppContext context(program.Path(), nullptr);
        // Seeded from the shipped files and read from there.
        EXPECT_EQ(Config->FileName, user + "Config.ini");
        EXPECT_EQ(Config->ReadSettingsInt("Language"), 1);
        EXPECT_EQ(ui::ProgramFile("OEM.dat"), user + "OEM.dat");
        EXPECT_EQ(uitest::TProgramFolder::ReadPath(user + "OEM.dat"), "[OEM]\nName=shipped\n");
        EXPECT_EQ(ui::ProgramFile("ftflist.dat"), user + "ftflist.dat");
        // The language files stay in the program's folder.
        EXPECT_EQ(CommApplication->AppDir, program.Path());

        Config->WriteSettingsInt("Language", 0);
        // The window saves its lists and settings as it closes.
        auto window = std::make_unique<TfrmMain>();
        window.reset();
    }
    EXPECT_NE(uitest::TProgramFolder::ReadPath(user + "Config.ini").find("Language=0"), std::string::npos);
    EXPECT_TRUE(std::filesystem::exists(user + "ftflist.dat"));
    EXPECT_EQ(program.Read("Config.ini"), ShippedSettings);
    EXPECT_TRUE(prompts.Messages.isEmpty()) << prompts.Messages.join("\n").toStdString();

    // A later start keeps what the user saved.
    {
        ui::TAppContext context(program.Path(), nullptr);
        EXPECT_EQ(Config->ReadSettingsInt("Language"), 0);
    }
}

// The administrator's lock is the one set in the program's folder: a
// password an operator writes into their own copy opens nothing.
TEST(SettingsFolderTest, TheLockIsReadFromTheProgramsFolderWhateverTheUsersCopySays) {
    TUserHome home;
    uitest::TProgramFolder program;
    program.Write("Config.ini", std::string(ShippedSettings) + "AdvancePw=set-by-the-administrator\n");
    const TReadOnlyFolder readOnly(program.Path());
    if (!readOnly.Done()) GTEST_SKIP() << readOnly.WhyNot();

    ui::TAppContext context(program.Path(), nullptr);
    ASSERT_EQ(Config->FileName, home.SettingsFolder() + "Config.ini");
    Config->WriteSettingsString("AdvancePw", "chosen-by-the-operator");
    EXPECT_EQ(Config->ReadSettingsString("AdvancePw", ""), "chosen-by-the-operator");
    EXPECT_EQ(Config->GetAdvancePw(), "set-by-the-administrator");
}

}  // namespace
