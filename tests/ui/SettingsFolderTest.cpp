// Where the program keeps its settings and lists: beside the program when it
// may write its folder, else in the user's own configuration folder, which
// starts with the files shipped beside the program.

#include <gtest/gtest.h>

#include <sched.h>
#include <sys/fsuid.h>
#include <sys/mount.h>
#include <unistd.h>

#include <QByteArray>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <memory>
#include <optional>
#include <vector>

#include "link/uCommApplication.h"
#include "tests/ui/UiTestSupport.h"
#include "link/TObject.h"
#include "ui/AppContext.h"
#include "ui/ProfileAccess.h"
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


// An environment variable set, or unset (nullopt), for the object's lifetime.
class TEnvironment {
public:
    TEnvironment(const char* Name, std::optional<std::string> Value)
        : FName(Name), FOld(qgetenv(Name)), FHadOld(qEnvironmentVariableIsSet(Name)) {
        if (Value) {
            qputenv(Name, QByteArray::fromStdString(*Value));
        } else {
            qunsetenv(Name);
        }
    }
    ~TEnvironment() {
        if (FHadOld) {
            qputenv(FName, FOld);
        } else {
            qunsetenv(FName);
        }
    }

private:
    const char* FName;
    QByteArray FOld;
    bool FHadOld;
};

// File access as an ordinary user for the object's lifetime, so that file
// modes stop reads and writes as they stop an operator. An ordinary user
// already is one; root hands the given folders to an unprivileged user and
// takes that user's identity for file access (this thread only).
class TOrdinaryUser {
public:
    static constexpr uid_t Nobody = 65534;
    explicit TOrdinaryUser(const std::vector<std::string>& Folders) {
        if (::geteuid() != 0) {
            FDone = true;
            return;
        }
        for (const std::string& folder : Folders) {
            if (::chown(folder.c_str(), Nobody, Nobody) != 0) {
                FWhyNot = "cannot hand " + folder + " to an ordinary user: " + std::strerror(errno);
                return;
            }
            for (const auto& entry : std::filesystem::recursive_directory_iterator(folder)) {
                if (::lchown(entry.path().c_str(), Nobody, Nobody) != 0) {
                    FWhyNot = "cannot hand " + entry.path().string() + " to an ordinary user: " + std::strerror(errno);
                    return;
                }
            }
        }
        ::setfsgid(Nobody);
        ::setfsuid(Nobody);
        FSwitched = true;
        if (static_cast<uid_t>(::setfsuid(static_cast<uid_t>(-1))) != Nobody) {
            FWhyNot = "cannot take an ordinary user's identity for file access";
            return;
        }
        FDone = true;
    }
    ~TOrdinaryUser() {
        if (!FSwitched) return;
        ::setfsuid(0);
        ::setfsgid(0);
    }
    TOrdinaryUser(const TOrdinaryUser&) = delete;
    TOrdinaryUser& operator=(const TOrdinaryUser&) = delete;
    bool Done() const { return FDone; }
    const std::string& WhyNot() const { return FWhyNot; }

private:
    bool FSwitched = false;
    bool FDone = false;
    std::string FWhyNot;
};

// Takes the mode of a file or folder away for the object's lifetime.
class TModeTaken {
public:
    TModeTaken(std::string Path, std::filesystem::perms Taken) : FPath(std::move(Path)), FTaken(Taken) {
        std::filesystem::permissions(FPath, FTaken, std::filesystem::perm_options::remove);
    }
    ~TModeTaken() {
        std::error_code ignored;
        std::filesystem::permissions(FPath, FTaken, std::filesystem::perm_options::add, ignored);
    }
    TModeTaken(const TModeTaken&) = delete;
    TModeTaken& operator=(const TModeTaken&) = delete;

private:
    std::string FPath;
    std::filesystem::perms FTaken;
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

// Where the settings are read and written, and what is logged, for each
// state of the user's configuration folder and of the shipped files, with a
// program folder the program may not write (an installed program).
TEST(SettingsFolderTest, ATableOfSettingsFoldersAndShippedFiles) {
    enum class TXdg { Absolute, Relative, Empty };
    enum class TUserFolder { Usable, CannotBeMade, CannotBeWritten };
    struct TCase {
        const char* Name;
        TXdg Xdg;
        TUserFolder User;
        bool ShippedUnreadable;
        bool InUserFolder;   // Config.ini is the user's copy (else the shipped one, in place)
        bool ShippedRead;    // the shipped values are read
        const char* Logged;  // the one log line, "" for none
    };
    constexpr auto perms_write = std::filesystem::perms::owner_write | std::filesystem::perms::group_write |
                                 std::filesystem::perms::others_write;
    constexpr auto perms_read = std::filesystem::perms::owner_read | std::filesystem::perms::group_read |
                                std::filesystem::perms::others_read;
    const TCase cases[] = {
        {"absolute XDG_CONFIG_HOME", TXdg::Absolute, TUserFolder::Usable, false, true, true, ""},
        {"relative XDG_CONFIG_HOME: ~/.config", TXdg::Relative, TUserFolder::Usable, false, true, true, ""},
        {"empty XDG_CONFIG_HOME: ~/.config", TXdg::Empty, TUserFolder::Usable, false, true, true, ""},
        {"shipped file unreadable", TXdg::Absolute, TUserFolder::Usable, true, false, false,
         "Config.ini is copied into %U at a later start: read %PConfig.ini: Permission denied"},
        {"user folder cannot be made", TXdg::Absolute, TUserFolder::CannotBeMade, false, false, true,
         "The settings and lists are read from %P and cannot be saved there: make the folder %U: Permission denied"},
        {"user folder cannot be written", TXdg::Absolute, TUserFolder::CannotBeWritten, false, false, true,
         "The settings and lists are read from %P and cannot be saved there: write into %U: Permission denied"},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Name);
        uitest::TProgramFolder program;
        uitest::TProgramFolder place;  // the home folder, the start folder, the configuration folder
        program.Write("Config.ini", ShippedSettings);
        program.Write("OEM.dat", "[OEM]\nName=shipped\n");
        place.Write("start/.keep", "");
        place.Write("home/.keep", "");
        place.Write("config/.keep", "");
        const std::string home = place.Path() + "home";
        const std::string user = c.Xdg == TXdg::Absolute ? place.Path() + "config/upgrade/"
                                                         : home + "/.config/" + ui::UserFolderTitle + "/";
        if (c.User == TUserFolder::CannotBeWritten) place.Write("config/upgrade/.keep", "");
        const TEnvironment homeVariable("HOME", home);
        const TEnvironment xdg("XDG_CONFIG_HOME", c.Xdg == TXdg::Absolute   ? place.Path() + "config"
                                                  : c.Xdg == TXdg::Relative ? std::string("config")
                                                                            : std::string());
        const std::filesystem::path startedIn = std::filesystem::current_path();
        std::filesystem::current_path(place.Path() + "start");
        struct TBack {
            std::filesystem::path Folder;
            ~TBack() { std::filesystem::current_path(Folder); }
        } back{startedIn};

        const TModeTaken installed(program.Path(), perms_write);
        std::optional<TModeTaken> unreadable, unwritable;
        if (c.ShippedUnreadable) unreadable.emplace(program.File("Config.ini"), perms_read);
        if (c.User == TUserFolder::CannotBeMade) unwritable.emplace(place.Path() + "config", perms_write);
        if (c.User == TUserFolder::CannotBeWritten) unwritable.emplace(user, perms_write);
        const TOrdinaryUser ordinary({program.Path(), place.Path()});
        if (!ordinary.Done()) GTEST_SKIP() << ordinary.WhyNot();

        std::vector<std::string> logged;
        {
            ui::TAppContext context(program.Path(), nullptr);
            TCommApplicationEvents events(CommApplication);
            events.OnLog = [&](TObject*, const std::string& line) { logged.push_back(line); };
            context.LogSettingsNotes();
            context.LogSettingsNotes();  // once only

            const std::string read = c.InUserFolder ? user : program.Path();
            EXPECT_EQ(Config->FileName, read + "Config.ini");
            EXPECT_EQ(ui::ProgramFile("OEM.dat"), (c.User == TUserFolder::Usable ? user : program.Path()) + "OEM.dat");
            EXPECT_EQ(Config->GetRemotePort(), c.ShippedRead ? 1 : ui::TConfig::DefaultRemotePort);
            EXPECT_EQ(Config->ReadSettingsInt("Language"), c.ShippedRead ? 1 : 0);
            if (c.InUserFolder) {
                EXPECT_EQ(uitest::TProgramFolder::ReadPath(user + "OEM.dat"), "[OEM]\nName=shipped\n");
                Config->WriteSettingsInt("Language", 0);
                EXPECT_NE(uitest::TProgramFolder::ReadPath(user + "Config.ini").find("Language=0"), std::string::npos);
            } else {
                // The first save says why it fails.
                try {
                    Config->WriteSettingsInt("Language", 0);
                    ADD_FAILURE() << "the save did not fail";
                } catch (const ui::EProfileError& error) {
                    EXPECT_NE(std::string(error.what()).find(program.File("Config.ini")), std::string::npos)
                        << error.what();
                }
                EXPECT_FALSE(std::filesystem::exists(user + "Config.ini"));
            }
        }
        std::vector<std::string> expected;
        if (*c.Logged != '\0') {
            QString line = QString::fromUtf8(c.Logged);
            line.replace("%U", QString::fromStdString(user)).replace("%P", QString::fromStdString(program.Path()));
            expected.push_back(line.toStdString());
        }
        EXPECT_EQ(logged, expected);
        EXPECT_FALSE(std::filesystem::exists(place.Path() + "start/config"));

        // Once the shipped file can be read again, a later start copies it.
        if (c.ShippedUnreadable) {
            unreadable.reset();
            ui::TAppContext context(program.Path(), nullptr);
            EXPECT_EQ(Config->FileName, user + "Config.ini");
            EXPECT_EQ(Config->ReadSettingsInt("Language"), 1);
        }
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
