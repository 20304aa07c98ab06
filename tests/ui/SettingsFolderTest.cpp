// Where the program keeps its settings and lists: beside the program when it
// may write its folder, else in the user's own configuration folder, which
// starts with the files shipped beside the program.

#include <gtest/gtest.h>

#include <fcntl.h>
#include <grp.h>
#include <linux/fs.h>
#include <sched.h>
#include <sys/fsuid.h>
#include <sys/ioctl.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QByteArray>
#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>
#include <QProcess>
#include <QTabWidget>
#include <QRegularExpression>
#include <algorithm>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include "link/uCommApplication.h"
#include "tests/support/disk/SpecialFiles.h"
#include "tests/support/identity/OtherIdentity.h"
#include "tests/support/packfiles/PackedFileReading.h"
#include "tests/ui/UiTestSupport.h"
#include "link/TObject.h"
#include "ui/AppContext.h"
#include "ui/ProfileAccess.h"
#include "ui/ProgramFiles.h"
#include "ui/SlotErrorBarrier.h"
#include "ui/frmDeviceInfo.h"
#include "ui/frmDeviceUpdateEx.h"
#include "ui/frmFileTransform.h"
#include "ui/frmMain.h"
#include "ui/uConfig.h"
#include "engine/uFileTransform.h"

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
        EXPECT_EQ(ui::OperatorsCopy("ftflist.dat"), program.File("ftflist.dat"));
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
        EXPECT_EQ(ui::OperatorsCopy("OEM.dat"), user + "OEM.dat");
        EXPECT_EQ(uitest::TProgramFolder::ReadPath(user + "OEM.dat"), "[OEM]\nName=shipped\n");
        EXPECT_EQ(ui::OperatorsCopy("ftflist.dat"), user + "ftflist.dat");
        // The language files stay in the program's folder.
        EXPECT_EQ(CommApplication->AppDir, program.Path());

        Config->WriteSettingsInt("Language", 0);
        // The window saves its lists and settings as it closes.
        auto window = std::make_unique<TfrmMain>();
        frmFileTransform->edBinPath->setText("/tmp/out.bin");
        window.reset();
    }
    EXPECT_NE(uitest::TProgramFolder::ReadPath(user + "Config.ini").find("Language=0"), std::string::npos);
    EXPECT_NE(uitest::TProgramFolder::ReadPath(user + "ftflist.dat").find("/tmp/out.bin"), std::string::npos);
    EXPECT_EQ(program.Read("Config.ini"), ShippedSettings);
    EXPECT_TRUE(prompts.Messages.isEmpty()) << prompts.Messages.join("\n").toStdString();

    // A later start keeps what the user saved.
    {
        ui::TAppContext context(program.Path(), nullptr);
        EXPECT_EQ(Config->ReadSettingsInt("Language"), 0);
    }
}

constexpr auto PermsWrite =
    std::filesystem::perms::owner_write | std::filesystem::perms::group_write | std::filesystem::perms::others_write;
constexpr auto PermsRead =
    std::filesystem::perms::owner_read | std::filesystem::perms::group_read | std::filesystem::perms::others_read;

// A file as a save found it: which file it is and what it holds.
struct TFileState {
    ino_t Inode = 0;
    std::string Bytes;
    bool operator==(const TFileState&) const = default;
};

void PrintTo(const TFileState& State, std::ostream* Out) {
    *Out << "inode " << State.Inode << " holding \"" << State.Bytes << "\"";
}

TFileState StateOf(const std::string& Path) {
    struct stat st {};
    if (::stat(Path.c_str(), &st) != 0) return {};
    // A pipe is never read: that would wait for a writer.
    return {st.st_ino, S_ISREG(st.st_mode) ? uitest::TProgramFolder::ReadPath(Path) : std::string()};
}

// Runs the administrator password tool on File as the ordinary user whose
// files these are (root hands the child that user's identity); its exit code
// and what it said.
// Gives the password unless Answer is false: then standard input stays open
// and silent, so that a tool that asked for the password would wait, and
// the run ends as "did not finish".
std::pair<int, std::string> RunPasswordTool(const std::string& File, bool Answer = true) {
    QProcess tool;
    if (::geteuid() == 0) {
        tool.setChildProcessModifier([] {
            if (::setgroups(0, nullptr) != 0 || ::setgid(TOrdinaryUser::Nobody) != 0 ||
                ::setuid(TOrdinaryUser::Nobody) != 0) {
                ::_exit(126);
            }
        });
    }
    tool.start(UPGRADE_PASSWD_PROGRAM, {"--iterations", "1000", QString::fromStdString(File)});
    if (!tool.waitForStarted()) return {-1, "not started"};
    if (Answer) {
        tool.write("a password\na password\n");
        tool.closeWriteChannel();
    }
    if (!tool.waitForFinished(Answer ? 60000 : 20000)) {
        tool.kill();
        tool.waitForFinished();
        return {-1, "did not finish"};
    }
    return {tool.exitCode(), (tool.readAllStandardOutput() + tool.readAllStandardError()).toStdString()};
}

// Where the settings are read and written, and what is logged, for each
// state of the user's configuration folder, of the user's own copy of
// "Config.ini" and of the shipped files, with a program folder the program
// may not write (an installed program). No file the user may not write is
// changed, neither by the program nor by the password tool; no setting the
// user saved is passed over while it can be read; no start runs on other
// settings than the user's without saying so.
TEST(SettingsFolderTest, ATableOfSettingsFoldersAndFiles) {
    enum class TXdg { Absolute, Relative, Empty, Unset };
    enum class TUserFolder { Usable, CannotBeMade, CannotBeWritten };
    // The user's own Config.ini; a pipe or a device node is never waited on.
    enum class TCopy { None, Readable, ReadOnly, Unreadable, Folder, Pipe, DeviceNode };
    // What the program folder ships: Config.ini and OEM.dat, the same with
    // a Config.ini that cannot be read, or as an install ships, Config.ini
    // (and the languages) alone.
    enum class TShipped { WithOwnerInfo, ConfigUnreadable, AsInstalled };
    enum class TValues { Shipped, Users, BuiltIn };
    struct TCase {
        const char* Name;
        TXdg Xdg;
        const char* Home;  // the home folder's name
        TUserFolder User;
        TCopy Copy;
        TShipped Shipped;
        bool InUserFolder;  // Config.ini is read in the user's folder (else the program's)
        TValues Values;
        const char* Refused;              // why a save fails (nullptr: it reaches the file read)
        std::vector<const char*> Logged;  // %U the user's folder, %P the program's
    };
    const TCase cases[] = {
        {"absolute XDG_CONFIG_HOME", TXdg::Absolute, "home", TUserFolder::Usable, TCopy::None,
         TShipped::WithOwnerInfo, true, TValues::Shipped, nullptr, {}},
        {"relative XDG_CONFIG_HOME: ~/.config", TXdg::Relative, "home", TUserFolder::Usable, TCopy::None,
         TShipped::WithOwnerInfo, true, TValues::Shipped, nullptr, {}},
        {"empty XDG_CONFIG_HOME: ~/.config", TXdg::Empty, "home", TUserFolder::Usable, TCopy::None,
         TShipped::WithOwnerInfo, true, TValues::Shipped, nullptr, {}},
        {"a home whose name is not UTF-8: the folder under it, byte for byte", TXdg::Unset, "jos\xe9",
         TUserFolder::Usable, TCopy::None, TShipped::WithOwnerInfo, true, TValues::Shipped, nullptr, {}},
        {"shipped file unreadable", TXdg::Absolute, "home", TUserFolder::Usable, TCopy::None,
         TShipped::ConfigUnreadable, false, TValues::BuiltIn,
         "Unable to write to %UConfig.ini: read %PConfig.ini: Permission denied",
         {"This run uses built-in defaults in place of Config.ini, which a later start copies into %U once it can be "
          "read: read %PConfig.ini: Permission denied"}},
        {"user folder cannot be made", TXdg::Absolute, "home", TUserFolder::CannotBeMade, TCopy::None,
         TShipped::WithOwnerInfo, false, TValues::Shipped,
         "Unable to write to %UConfig.ini: make the folder %U: Permission denied",
         {"The settings and lists are read from %P and cannot be saved in %U: make the folder %U: Permission denied"}},
        {"user folder cannot be written", TXdg::Absolute, "home", TUserFolder::CannotBeWritten, TCopy::None,
         TShipped::WithOwnerInfo, false, TValues::Shipped,
         "Unable to write to %UConfig.ini: write into %U: Permission denied",
         {"The settings and lists are read from %P and cannot be saved in %U: write into %U: Permission denied"}},
        {"user folder cannot be written, the user's copy is read there", TXdg::Absolute, "home",
         TUserFolder::CannotBeWritten, TCopy::Readable, TShipped::WithOwnerInfo, true, TValues::Users,
         "Unable to write to %UConfig.ini: create a file beside %UConfig.ini: Permission denied",
         {"Config.ini is read from %U and cannot be saved there: create a file beside %UConfig.ini: Permission denied",
          "OEM.dat is read from %P and cannot be saved to %UOEM.dat: create a file beside %UOEM.dat: Permission denied",
          "ftflist.dat is not there yet and cannot be saved in %U: create a file beside %Uftflist.dat: Permission "
          "denied"}},
        {"as installed, the user folder cannot be written and holds Config.ini: every file noted", TXdg::Absolute,
         "home", TUserFolder::CannotBeWritten, TCopy::Readable, TShipped::AsInstalled, true, TValues::Users,
         "Unable to write to %UConfig.ini: create a file beside %UConfig.ini: Permission denied",
         {"Config.ini is read from %U and cannot be saved there: create a file beside %UConfig.ini: Permission denied",
          "OEM.dat is not there yet and cannot be saved in %U: create a file beside %UOEM.dat: Permission denied",
          "ftflist.dat is not there yet and cannot be saved in %U: create a file beside %Uftflist.dat: Permission "
          "denied"}},
        {"the user's copy is read-only: read, never replaced", TXdg::Absolute, "home", TUserFolder::Usable,
         TCopy::ReadOnly, TShipped::WithOwnerInfo, true, TValues::Users,
         "Unable to write to %UConfig.ini: replace %UConfig.ini: Permission denied",
         {"Config.ini is read from %U and cannot be saved there: replace %UConfig.ini: Permission denied"}},
        {"the user's copy cannot be read: the shipped one is, and a change is refused as noted", TXdg::Absolute,
         "home", TUserFolder::Usable, TCopy::Unreadable, TShipped::WithOwnerInfo, false, TValues::Shipped,
         "Unable to write to %UConfig.ini: read %UConfig.ini: Permission denied",
         {"Config.ini is read from %P and cannot be saved to %UConfig.ini: read %UConfig.ini: Permission denied"}},
        {"the user's copy is a folder: the shipped one is read, and a change is refused as noted", TXdg::Absolute,
         "home", TUserFolder::Usable, TCopy::Folder, TShipped::WithOwnerInfo, false, TValues::Shipped,
         "Unable to write to %UConfig.ini: read %UConfig.ini: Is a directory",
         {"Config.ini is read from %P and cannot be saved to %UConfig.ini: read %UConfig.ini: Is a directory"}},
        {"the user's copy is a pipe: the shipped one is read at once, and a change is refused as noted",
         TXdg::Absolute, "home", TUserFolder::Usable, TCopy::Pipe, TShipped::WithOwnerInfo, false, TValues::Shipped,
         "Unable to write to %UConfig.ini: %UConfig.ini is not a regular file",
         {"Config.ini is read from %P and cannot be saved to %UConfig.ini: %UConfig.ini is not a regular file"}},
        {"the user's copy is a link to a device node: the shipped one is read, and a change is refused as noted",
         TXdg::Absolute, "home", TUserFolder::Usable, TCopy::DeviceNode, TShipped::WithOwnerInfo, false,
         TValues::Shipped, "Unable to write to %UConfig.ini: %UConfig.ini is not a regular file",
         {"Config.ini is read from %P and cannot be saved to %UConfig.ini: %UConfig.ini is not a regular file"}},
        {"neither the user's copy nor the shipped file can be read: built-in defaults, said", TXdg::Absolute, "home",
         TUserFolder::Usable, TCopy::Unreadable, TShipped::ConfigUnreadable, false, TValues::BuiltIn,
         "Unable to write to %UConfig.ini: read %UConfig.ini: Permission denied",
         {"This run uses built-in defaults in place of Config.ini: read %UConfig.ini: Permission denied"}},
    };
    identity_test::TSkippedRows skipped;
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Name);
        if (skipped.Skip(c.Copy == TCopy::DeviceNode && !identity_test::IsRoot(), c.Name,
                         "only root may make a device node")) {
            continue;
        }
        uitest::TProgramFolder program;
        uitest::TProgramFolder place;  // the home folder, the start folder, the configuration folder
        program.Write("Config.ini", ShippedSettings);
        if (c.Shipped != TShipped::AsInstalled) program.Write("OEM.dat", "[OEM]\nName=shipped\n");
        place.Write("start/.keep", "");
        place.Write(std::string(c.Home) + "/.keep", "");
        place.Write("config/.keep", "");
        const std::string home = place.Path() + c.Home;
        const std::string user = c.Xdg == TXdg::Absolute ? place.Path() + "config/upgrade/"
                                                         : home + "/.config/" + ui::UserFolderTitle + "/";
        const std::string node = place.Path() + "devices/node";  // the device the user's copy leads to
        if (c.User == TUserFolder::CannotBeWritten) place.Write("config/upgrade/.keep", "");
        if (c.Copy == TCopy::Folder) {
            std::filesystem::create_directories(user + "Config.ini");
        } else if (c.Copy == TCopy::Pipe) {
            std::filesystem::create_directories(user);
            ASSERT_EQ(::mkfifo((user + "Config.ini").c_str(), 0666), 0);
        } else if (c.Copy == TCopy::DeviceNode) {
            // A save that got past its check would replace the node the link
            // leads to: it is made here, never one of the system's.
            std::filesystem::create_directories(user);
            place.Write("devices/.keep", "");
            ASSERT_EQ(disk_test::MakeSpecial(disk_test::TSpecialKind::EndlessDevice, node), "");
            std::filesystem::create_symlink(node, user + "Config.ini");
        } else if (c.Copy != TCopy::None) {
            std::filesystem::create_directories(user);
            std::ofstream(user + "Config.ini", std::ios::binary) << "[Settings]\nRemotePort=7\nLanguage=0\n";
        }
        const TEnvironment homeVariable("HOME", home);
        const TEnvironment xdg("XDG_CONFIG_HOME", c.Xdg == TXdg::Absolute   ? std::optional(place.Path() + "config")
                                                  : c.Xdg == TXdg::Relative ? std::optional<std::string>("config")
                                                  : c.Xdg == TXdg::Empty    ? std::optional<std::string>("")
                                                                            : std::nullopt);
        const std::filesystem::path startedIn = std::filesystem::current_path();
        std::filesystem::current_path(place.Path() + "start");
        struct TBack {
            std::filesystem::path Folder;
            ~TBack() { std::filesystem::current_path(Folder); }
        } back{startedIn};

        const TModeTaken installed(program.Path(), PermsWrite);
        std::optional<TModeTaken> unreadable, unwritable, copyMode;
        if (c.Shipped == TShipped::ConfigUnreadable) unreadable.emplace(program.File("Config.ini"), PermsRead);
        if (c.User == TUserFolder::CannotBeMade) unwritable.emplace(place.Path() + "config", PermsWrite);
        if (c.User == TUserFolder::CannotBeWritten) unwritable.emplace(user, PermsWrite);
        if (c.Copy == TCopy::ReadOnly) copyMode.emplace(user + "Config.ini", PermsWrite);
        if (c.Copy == TCopy::Unreadable) copyMode.emplace(user + "Config.ini", PermsRead);
        const TOrdinaryUser ordinary({program.Path(), place.Path()});
        if (!ordinary.Done()) GTEST_SKIP() << ordinary.WhyNot();

        const auto inFolders = [&](const char* Text) {
            QString text = QString::fromUtf8(Text);
            text.replace("%U", QString::fromStdString(user)).replace("%P", QString::fromStdString(program.Path()));
            return text.toStdString();
        };
        std::vector<std::string> logged;
        const std::string read = (c.InUserFolder ? user : program.Path()) + "Config.ini";
        const TFileState before = StateOf(read);
        {
            // A pipe or a device node in a file's place is never waited on.
            const disk_test::TWatchdog watchdog(disk_test::kRefusedAtOnce);
            ui::TAppContext context(program.Path(), nullptr);
            TCommApplicationEvents events(CommApplication);
            events.OnLog = [&](TObject*, const std::string& line) { logged.push_back(line); };
            context.LogSettingsNotes(nullptr);
            context.LogSettingsNotes(nullptr);  // once only

            EXPECT_EQ(Config->FileName, read);
            const bool ownerInfoInUserFolder =
                c.User == TUserFolder::Usable || (c.Shipped == TShipped::AsInstalled && c.InUserFolder);
            EXPECT_EQ(ui::OperatorsCopy("OEM.dat"), (ownerInfoInUserFolder ? user : program.Path()) + "OEM.dat");
            const int port = c.Values == TValues::Shipped ? 1 : c.Values == TValues::Users ? 7 : 1000;
            EXPECT_EQ(Config->GetRemotePort(), port);
            EXPECT_EQ(Config->ReadSettingsInt("Language"), c.Values == TValues::Shipped ? 1 : 0);
            if (c.User == TUserFolder::Usable && c.Shipped != TShipped::AsInstalled) {
                EXPECT_EQ(uitest::TProgramFolder::ReadPath(user + "OEM.dat"), "[OEM]\nName=shipped\n");
            }
            if (c.Refused == nullptr) {
                Config->WriteSettingsInt("LogType", 1);
                EXPECT_NE(uitest::TProgramFolder::ReadPath(read).find("LogType=1"), std::string::npos);
            } else {
                // The save names the file and the reason the start noted,
                // and leaves the file read as it was.
                try {
                    Config->WriteSettingsInt("LogType", 1);
                    ADD_FAILURE() << "the save did not fail";
                } catch (const ui::EProfileError& error) {
                    EXPECT_EQ(std::string(error.what()), inFolders(c.Refused));
                }
                EXPECT_EQ(StateOf(read), before);
                if (!c.InUserFolder && c.Copy == TCopy::None) {
                    EXPECT_FALSE(std::filesystem::exists(user + "Config.ini"));
                }
            }
        }
        // The password tool, run by the same user, writes the same file or,
        // refused as the program is, leaves it as it was. (Its argument goes
        // through text here, so a name that is not UTF-8 cannot be given.)
        if (QString::fromStdString(read).toStdString() == read) {
            const TFileState beforeTool = StateOf(read);
            const auto [exitCode, said] = RunPasswordTool(read);
            EXPECT_EQ(exitCode, c.Refused == nullptr ? 0 : 1) << said;
            if (c.Refused != nullptr) {
                EXPECT_NE(said.find("Permission denied"), std::string::npos) << said;
                EXPECT_EQ(StateOf(read), beforeTool);
            }
        }

        std::vector<std::string> expected;
        for (const char* line : c.Logged) expected.push_back(inFolders(line));
        EXPECT_EQ(logged, expected);
        EXPECT_FALSE(std::filesystem::exists(place.Path() + "start/config"));
        if (c.Copy == TCopy::DeviceNode) {
            EXPECT_TRUE(disk_test::StillSpecial(disk_test::TSpecialKind::EndlessDevice, node));
        }

        // Once the shipped file can be read again, a later start copies it.
        if (c.Shipped == TShipped::ConfigUnreadable && c.Copy == TCopy::None) {
            unreadable.reset();
            ui::TAppContext context(program.Path(), nullptr);
            EXPECT_EQ(Config->FileName, user + "Config.ini");
            EXPECT_EQ(Config->ReadSettingsInt("Language"), 1);
        }
    }
    skipped.Report();
}

// A settings file in a program folder the user may write that cannot be
// saved is read, noted at start and never replaced by a save; one that
// cannot even be read is noted with what the run uses instead.
TEST(SettingsFolderTest, AFileThatCannotBeSavedInAWritableProgramFolderIsNotedAndNeverReplaced) {
    struct TCase {
        const char* Name;
        std::filesystem::perms Taken;
        int Port;  // read from the file, or the built-in one
        const char* Logged;  // %F the file, %P the program's folder
        bool Pipe = false;   // a pipe in the file's place, never waited on
    };
    const TCase cases[] = {
        {"read-only: read", PermsWrite, 1,
         "Config.ini is read from %P and cannot be saved there: replace %F: Permission denied"},
        {"unreadable: built-in defaults", PermsRead, 1000,
         "This run uses built-in defaults in place of Config.ini: read %F: Permission denied"},
        {"a pipe: built-in defaults", std::filesystem::perms::none, 1000,
         "This run uses built-in defaults in place of Config.ini: %F is not a regular file", true},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Name);
        TUserHome home;
        uitest::TProgramFolder program;
        const std::string file = program.File("Config.ini");
        if (c.Pipe) {
            ASSERT_EQ(::mkfifo(file.c_str(), 0666), 0);
        } else {
            program.Write("Config.ini", ShippedSettings);
        }
        const TModeTaken mode(file, c.Taken);
        const TOrdinaryUser ordinary({program.Path()});
        if (!ordinary.Done()) GTEST_SKIP() << ordinary.WhyNot();
        const TFileState before = StateOf(file);

        std::vector<std::string> logged;
        {
            // The pipe is never waited on.
            const disk_test::TWatchdog watchdog(disk_test::kRefusedAtOnce);
            ui::TAppContext context(program.Path(), nullptr);
            TCommApplicationEvents events(CommApplication);
            events.OnLog = [&](TObject*, const std::string& line) { logged.push_back(line); };
            context.LogSettingsNotes(nullptr);
            EXPECT_EQ(Config->FileName, file);
            EXPECT_EQ(Config->GetRemotePort(), c.Port);
            EXPECT_THROW(Config->WriteSettingsInt("LogType", 1), ui::EProfileError);
        }
        EXPECT_EQ(StateOf(file), before);
        QString expected = QString::fromUtf8(c.Logged);
        expected.replace("%F", QString::fromStdString(file)).replace("%P", QString::fromStdString(program.Path()));
        EXPECT_EQ(logged, std::vector<std::string>{expected.toStdString()});
    }
}

// In a Chinese window the notes at start and the boxes of the saves that
// fail at close are Chinese, but for the file names and the system's own
// reason.
TEST(SettingsFolderTest, NotesAndFailedSavesSpeakTheWindowsLanguage) {
    uitest::TProgramFolder program;
    uitest::TProgramFolder place;
    program.Write("Config.ini", "[Settings]\nDevType=2\nRemoteHost=127.0.0.1\nRemotePort=1\nLocalPort=0\nLanguage=0\n");
    program.Write("OEM.dat", "[OEM]\nName=shipped\n");
    program.CopyShippedLanguages();
    place.Write("config/.keep", "");
    const std::string user = place.Path() + "config/upgrade/";
    const TEnvironment xdg("XDG_CONFIG_HOME", place.Path() + "config");
    const TModeTaken installed(program.Path(), PermsWrite);
    const TModeTaken cannotBeMade(place.Path() + "config", PermsWrite);
    const TOrdinaryUser ordinary({program.Path(), place.Path()});
    if (!ordinary.Done()) GTEST_SKIP() << ordinary.WhyNot();
    uitest::TScriptedPrompts prompts;

    std::vector<std::string> logged;
    {
        ui::TAppContext context(program.Path(), nullptr);
        TCommApplicationEvents events(CommApplication);
        events.OnLog = [&](TObject*, const std::string& line) { logged.push_back(line); };
        auto window = std::make_unique<TfrmMain>();
        context.LogSettingsNotes(window.get());
        // The operator changes the packed file and an owner's text; the tabs
        // save them as the window closes.
        frmDeviceUpdateEx->seFilePath->setText("/tmp/new.bin");
        frmDeviceInfo->mmDevStyle->setText("mine");
        window.reset();
    }
    const std::vector<std::string> expected{"设置和列表从 " + program.Path() + " 读取，无法保存到 " + user +
                                            ": 无法创建文件夹 " + user + ": Permission denied"};
    EXPECT_EQ(logged, expected);

    // Each box names the user's copy, where the change belongs, and the
    // reason the start noted, not the installed file the run reads.
    const QString folderWhy = QString::fromStdString(": 无法创建文件夹 " + user + ": Permission denied");
    for (const char* title : {"Config.ini", "OEM.dat"}) {
        EXPECT_TRUE(prompts.Messages.contains("无法写入 " + QString::fromStdString(user + title) + folderWhy))
            << prompts.Messages.join("\n").toStdString();
    }
    // No box mixes in a sentence of the program's own wording.
    for (QString box : prompts.Messages) {
        box.replace(QString::fromStdString(user), "").replace(QString::fromStdString(program.Path()), "");
        box.replace("Permission denied", "");
        for (const char* title : {"Config.ini", "OEM.dat", "ftflist.dat"}) box.replace(title, "");
        EXPECT_FALSE(box.contains(QRegularExpression("[A-Za-z]"))) << box.toStdString();
    }
}

// The window's tab titles show which language it speaks.
QString UpgradeTabTitle(const TfrmMain& Window) {
    return Window.suiPageControl1->tabText(Window.suiPageControl1->indexOf(Window.tsUpgrade));
}

// An installed program (its folder may not be written) with its shipped
// files and languages, and the user's configuration folder in a folder of
// the test; the files are made before the test takes an ordinary user's
// identity.
struct TInstalled {
    TInstalled() {
        Program.Write("Config.ini", ShippedSettings);
        Program.Write("OEM.dat", "[OEM]\nName=shipped\n");
        Program.CopyShippedLanguages();
        Place.Write("config/.keep", "");
    }
    uitest::TProgramFolder Program;
    uitest::TProgramFolder Place;  // the configuration folder and anything else the user has
    std::string User = Place.Path() + "config/" + ui::UserFolderTitle + "/";
    TEnvironment Xdg{"XDG_CONFIG_HOME", Place.Path() + "config"};
};

constexpr const char* UsersSettings =
    "[Global]\nChinese=1\nEnglish=1\n"
    "[Settings]\nDevType=2\nRemoteHost=127.0.0.1\nRemotePort=7\nLocalPort=0\nLanguage=0\n";

// A language chosen while Config.ini cannot be saved is the window's for the
// run; the failed save is told once in the run, and the next start follows
// the file. A choice the file already reads as is not written, so it has
// nothing to tell.
TEST(SettingsFolderTest, ALanguageThatCannotBeSavedIsTheWindowsForTheRunAndToldOnce) {
    struct TCase {
        const char* Name;
        const char* Held;                   // the value of "Language" in the file
        std::vector<const char*> Choices;   // menu items, in order
        std::vector<const char*> Titles;    // the Upgrade tab's title after each
        int Boxes;
    };
    const TCase cases[] = {
        {"Chinese held, English chosen", "0", {"English"}, {"Upgrade"}, 1},
        {"English held as 01, English chosen: nothing to write", "01", {"English"}, {"Upgrade"}, 0},
        {"Chinese held, English, Chinese and English chosen: told once", "0", {"English", "Chinese", "English"},
         {"Upgrade", "升级", "Upgrade"}, 1},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Name);
        TInstalled installed;
        std::string settings = UsersSettings;
        settings.replace(settings.find("Language=0"), std::strlen("Language=0"), std::string("Language=") + c.Held);
        installed.Place.Write("config/upgrade/Config.ini", settings);
        const std::string file = installed.User + "Config.ini";
        const TModeTaken programFolder(installed.Program.Path(), PermsWrite);
        const TModeTaken readOnly(file, PermsWrite);
        const TOrdinaryUser ordinary({installed.Program.Path(), installed.Place.Path()});
        if (!ordinary.Done()) GTEST_SKIP() << ordinary.WhyNot();
        const TFileState before = StateOf(file);
        const QString heldTitle = std::string(c.Held) == "0" ? "升级" : "Upgrade";
        uitest::TScriptedPrompts prompts;
        {
            ui::TAppContext context(installed.Program.Path(), nullptr);
            auto window = std::make_unique<TfrmMain>();
            ASSERT_EQ(UpgradeTabTitle(*window), heldTitle);
            for (std::size_t i = 0; i < c.Choices.size(); ++i) {
                (std::string(c.Choices[i]) == "English" ? window->nnEnglish : window->nnChinese)->trigger();
                EXPECT_EQ(UpgradeTabTitle(*window), QString::fromUtf8(c.Titles[i])) << c.Choices[i];
            }
            const QString path = QString::fromStdString(file);
            EXPECT_EQ(prompts.Messages,
                      QStringList(c.Boxes, "Unable to write to " + path + ": replace " + path + ": Permission denied"));
            window.reset();  // nothing else was changed: the close says nothing more
            EXPECT_EQ(prompts.Messages.size(), c.Boxes) << prompts.Messages.join("\n").toStdString();
        }
        EXPECT_EQ(StateOf(file), before);
        {
            ui::TAppContext context(installed.Program.Path(), nullptr);
            const TfrmMain window;
            EXPECT_EQ(UpgradeTabTitle(window), heldTitle);
        }
    }
}

// Makes a file immutable for the object's lifetime, so that no save may
// replace it, root's neither. Only root may set the flag, and only where the
// file system keeps it.
class TImmutable {
public:
    explicit TImmutable(std::string Path) : FPath(std::move(Path)) {
        if (!identity_test::IsRoot()) {
            FWhyNot = "only root may make a file immutable";
            return;
        }
        if (!Flag(true)) {
            FWhyNot = "cannot make " + FPath + " immutable: " + std::strerror(errno);
            return;
        }
        FDone = true;
    }
    ~TImmutable() {
        if (FDone) Flag(false);
    }
    TImmutable(const TImmutable&) = delete;
    TImmutable& operator=(const TImmutable&) = delete;
    bool Done() const { return FDone; }
    const std::string& WhyNot() const { return FWhyNot; }

private:
    bool Flag(bool On) const {
        const int file = ::open(FPath.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
        if (file < 0) return false;
        int flags = 0;
        bool done = ::ioctl(file, FS_IOC_GETFLAGS, &flags) == 0;
        if (done) {
            flags = On ? (flags | FS_IMMUTABLE_FL) : (flags & ~FS_IMMUTABLE_FL);
            done = ::ioctl(file, FS_IOC_SETFLAGS, &flags) == 0;
        }
        const int saved = errno;
        ::close(file);
        errno = saved;
        return done;
    }

    std::string FPath;
    bool FDone = false;
    std::string FWhyNot;
};

// A Config.ini that cannot be saved never stops the Pack tab: each Transform
// writes its packed file whole and says "Ok", and the Upgrade tab takes it.
// The file's refusal is shown in a box once in the run, at the first save
// that meets it (a language chosen, or a Transform); every later one (the
// next Transform, the close) is only logged, with the same sentence. The
// file stays as it was.
TEST(SettingsFolderTest, ASettingsFileThatCannotBeSavedIsShownOnceARunAndNeverStopsAPack) {
    enum class TLimit { ReadOnlyCopy, PipeCopy, ImmutableBesideTheProgram };
    struct TCase {
        const char* Name;
        TLimit Limit;
        bool LanguageFirst;  // English chosen first, over a Chinese window
        const char* Refusal;  // %F the settings file it names
    };
    const TCase cases[] = {
        {"a read-only copy, a language chosen first", TLimit::ReadOnlyCopy, true,
         "Unable to write to %F: replace %F: Permission denied"},
        {"a read-only copy", TLimit::ReadOnlyCopy, false, "Unable to write to %F: replace %F: Permission denied"},
        {"a copy that is a pipe, the program folder's file read in its place", TLimit::PipeCopy, false,
         "Unable to write to %F: %F is not a regular file"},
        {"an immutable file beside the program", TLimit::ImmutableBesideTheProgram, true,
         "Unable to write to %F: replace %F: Operation not permitted"},
    };
    identity_test::TSkippedRows skipped;
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Name);
        TInstalled installed;
        const std::string held = std::string("Language=") + (c.LanguageFirst ? "0" : "1");
        std::string settings = UsersSettings;
        settings.replace(settings.find("Language=0"), std::strlen("Language=0"), held);
        const bool besideTheProgram = c.Limit == TLimit::ImmutableBesideTheProgram;
        const std::string file = (besideTheProgram ? installed.Program.Path() : installed.User) + "Config.ini";
        if (besideTheProgram) {
            installed.Program.Write("Config.ini", settings);
        } else if (c.Limit == TLimit::PipeCopy) {
            installed.Place.Write("config/upgrade/.keep", "");
            ASSERT_EQ(::mkfifo(file.c_str(), 0666), 0);
        } else {
            installed.Place.Write("config/upgrade/Config.ini", settings);
        }
        const std::string source = installed.Place.Path() + "part.dat";
        installed.Place.Write("part.dat", std::string(3000, '\x5a'));

        std::optional<TModeTaken> programFolder, readOnly;
        std::optional<TOrdinaryUser> ordinary;
        std::optional<TImmutable> immutable;
        if (besideTheProgram) {
            immutable.emplace(file);
            if (skipped.Skip(!immutable->Done(), c.Name, immutable->WhyNot())) continue;
        } else {
            programFolder.emplace(installed.Program.Path(), PermsWrite);
            if (c.Limit == TLimit::ReadOnlyCopy) readOnly.emplace(file, PermsWrite);
            ordinary.emplace(std::vector<std::string>{installed.Program.Path(), installed.Place.Path()});
            if (!ordinary->Done()) GTEST_SKIP() << ordinary->WhyNot();
        }
        const TFileState before = StateOf(file);
        QString refusal = QString::fromUtf8(c.Refusal);
        refusal.replace("%F", QString::fromStdString(file));

        uitest::TScriptedPrompts prompts;
        std::vector<std::string> logged;
        const std::string outputs[] = {installed.Place.Path() + "first.bin", installed.Place.Path() + "second.bin"};
        {
            // Nothing here may wait on the pipe.
            const disk_test::TWatchdog watchdog(disk_test::kRefusedAtOnce);
            ui::TAppContext context(installed.Program.Path(), nullptr);
            ASSERT_EQ(Config->FileName, c.Limit == TLimit::PipeCopy ? installed.Program.Path() + "Config.ini" : file)
                << "the run reads another settings file than this row means";
            TCommApplicationEvents events(CommApplication);
            events.OnLog = [&](TObject*, const std::string& line) { logged.push_back(line); };
            auto window = std::make_unique<TfrmMain>();
            if (c.LanguageFirst) window->nnEnglish->trigger();
            PackEntry entry;
            ASSERT_TRUE(entry.Path.Set(source));
            entry.Kind = 1;
            entry.DeviceId = 2;
            entry.Version = 1.5;
            FileTransform->Add(entry);
            frmFileTransform->RefreshGrid();
            for (const std::string& output : outputs) {
                frmFileTransform->edBinPath->setText(QString::fromStdString(output));
                ui::ErrorBarrierSlot(frmFileTransform, &TfrmFileTransform::btnTransformClick)();
                EXPECT_EQ(frmDeviceUpdateEx->seFilePath->text().toStdString(), output);
            }
            window.reset();
        }
        EXPECT_EQ(prompts.Messages, QStringList({refusal, "Ok", "Ok"}));
        const std::size_t later = std::count(logged.begin(), logged.end(), refusal.toStdString());
        // Each Transform after the first refusal, and the close, which tries
        // the packed file's name again.
        EXPECT_EQ(later, c.LanguageFirst ? 3U : 2U) << ::testing::PrintToString(logged);
        for (const std::string& output : outputs) {
            SCOPED_TRACE(output);
            const std::string bytes = uitest::TProgramFolder::ReadPath(output);
            const auto parts = pack_test::ReadPackedFile(std::vector<std::uint8_t>(bytes.begin(), bytes.end()));
            ASSERT_TRUE(parts.has_value());
            ASSERT_EQ(parts->size(), 1U);
            EXPECT_EQ((*parts)[0].body, std::vector<std::uint8_t>(3000, 0x5a));
        }
        EXPECT_EQ(StateOf(file), before);
    }
    skipped.Report();
}

// Each refusal of a settings file is boxed the first time its sentence (the
// file and its reason) comes in the run: a Transform over an immutable
// Config.ini beside the program, then one over a folder in its place, each
// show their own box; the close, which meets the folder again, shows none
// and logs the sentence.
TEST(SettingsFolderTest, EachReasonASettingsFileCannotBeSavedForIsBoxedOnceARun) {
    TInstalled installed;
    std::string settings = UsersSettings;
    settings.replace(settings.find("Language=0"), std::strlen("Language=0"), "Language=1");
    installed.Program.Write("Config.ini", settings);
    const std::string file = installed.Program.Path() + "Config.ini";
    installed.Place.Write("part.dat", std::string(3000, '\x5a'));
    std::optional<TImmutable> immutable;
    immutable.emplace(file);
    if (!immutable->Done()) GTEST_SKIP() << immutable->WhyNot();
    const QString path = QString::fromStdString(file);
    const QString unchangeable = "Unable to write to " + path + ": replace " + path + ": Operation not permitted";

    uitest::TScriptedPrompts prompts;
    std::vector<std::string> logged;
    {
        ui::TAppContext context(installed.Program.Path(), nullptr);
        ASSERT_EQ(Config->FileName, file);
        TCommApplicationEvents events(CommApplication);
        events.OnLog = [&](TObject*, const std::string& line) { logged.push_back(line); };
        auto window = std::make_unique<TfrmMain>();
        PackEntry entry;
        ASSERT_TRUE(entry.Path.Set(installed.Place.Path() + "part.dat"));
        entry.Kind = 1;
        FileTransform->Add(entry);
        frmFileTransform->RefreshGrid();
        const auto transform = [&](const char* output) {
            frmFileTransform->edBinPath->setText(QString::fromStdString(installed.Place.Path() + output));
            ui::ErrorBarrierSlot(frmFileTransform, &TfrmFileTransform::btnTransformClick)();
        };
        transform("first.bin");
        immutable.reset();
        std::filesystem::remove(file);
        std::filesystem::create_directory(file);
        transform("second.bin");
        ASSERT_EQ(prompts.Messages.size(), 4U) << prompts.Messages.join("\n").toStdString();
        window.reset();
    }
    ASSERT_EQ(prompts.Messages.size(), 4U) << prompts.Messages.join("\n").toStdString();
    EXPECT_EQ(prompts.Messages[0], unchangeable);
    EXPECT_EQ(prompts.Messages[1], "Ok");
    const QString folder = prompts.Messages[2];
    EXPECT_TRUE(folder.startsWith("Unable to write to " + path + ": ")) << folder.toStdString();
    EXPECT_NE(folder, unchangeable);
    EXPECT_EQ(prompts.Messages[3], "Ok");
    // The close tries the packed file's name again and meets the folder.
    EXPECT_EQ(std::count(logged.begin(), logged.end(), folder.toStdString()), 1) << ::testing::PrintToString(logged);
    EXPECT_EQ(std::count(logged.begin(), logged.end(), unchangeable.toStdString()), 0);
}

// A file read in the program's folder because the user's copy cannot be
// read takes no change: the close refuses each, naming the user's copy and
// the reason the start noted, and the installed files stay as they are.
TEST(SettingsFolderTest, AChangeToAFileReadInPlaceOfTheUsersCopyIsRefusedAsNoted) {
    TInstalled installed;
    TFileTransform shippedList;
    ASSERT_TRUE(shippedList.OutputPath.Set("/shipped/out.bin"));
    ASSERT_EQ(shippedList.SaveToFile(installed.Program.File("ftflist.dat")), 0);
    const char* const titles[] = {"Config.ini", "OEM.dat", "ftflist.dat"};
    std::vector<std::unique_ptr<TModeTaken>> unreadable;
    for (const char* title : titles) {
        installed.Place.Write(std::string("config/upgrade/") + title, "");
        unreadable.push_back(std::make_unique<TModeTaken>(installed.User + title, PermsRead));
    }
    const TModeTaken programFolder(installed.Program.Path(), PermsWrite);
    const TOrdinaryUser ordinary({installed.Program.Path(), installed.Place.Path()});
    if (!ordinary.Done()) GTEST_SKIP() << ordinary.WhyNot();
    std::vector<std::pair<std::string, TFileState>> before;
    for (const char* title : titles) before.emplace_back(title, StateOf(installed.Program.File(title)));
    uitest::TScriptedPrompts prompts;
    std::vector<std::string> logged;
    {
        ui::TAppContext context(installed.Program.Path(), nullptr);
        TCommApplicationEvents events(CommApplication);
        events.OnLog = [&](TObject*, const std::string& line) { logged.push_back(line); };
        auto window = std::make_unique<TfrmMain>();
        context.LogSettingsNotes(window.get());
        EXPECT_EQ(frmFileTransform->edBinPath->text(), "/shipped/out.bin");
        frmDeviceUpdateEx->seFilePath->setText("/tmp/new.bin");
        frmDeviceInfo->mmDevStyle->setText("mine");
        frmFileTransform->edBinPath->setText("/tmp/out.bin");
        window.reset();
    }
    std::vector<std::string> expectedNotes;
    QStringList expectedBoxes;
    for (const char* title : titles) {
        const std::string copy = installed.User + title;
        const std::string why = "read " + copy + ": Permission denied";
        expectedNotes.push_back(std::string(title) + " is read from " + installed.Program.Path() +
                                " and cannot be saved to " + copy + ": " + why);
        expectedBoxes.push_back(QString::fromStdString(std::string(title) == "ftflist.dat"
                                                           ? "The pack list could not be saved.\nUnable to write to " +
                                                                 copy + ": " + why
                                                           : "Unable to write to " + copy + ": " + why));
    }
    EXPECT_EQ(logged, expectedNotes);
    std::sort(expectedBoxes.begin(), expectedBoxes.end());
    QStringList boxes = prompts.Messages;
    std::sort(boxes.begin(), boxes.end());
    EXPECT_EQ(boxes, expectedBoxes);
    for (const auto& [title, state] : before) EXPECT_EQ(StateOf(installed.Program.File(title)), state) << title;
}

// A close after which nothing differs from what the files hold writes none
// of them and says nothing, whether they could be written or not.
TEST(SettingsFolderTest, ACloseWithNothingChangedWritesNothingAndSaysNothing) {
    enum class TLimit { None, FolderReadOnly, ConfigReadOnly };
    struct TCase {
        const char* Name;
        TLimit Limit;
        bool WithList;  // the user has a pack list of their own
    };
    const TCase cases[] = {
        {"a folder that cannot be written, without a pack list", TLimit::FolderReadOnly, false},
        {"a folder that cannot be written, with a pack list", TLimit::FolderReadOnly, true},
        {"a read-only Config.ini", TLimit::ConfigReadOnly, true},
        {"everything writable", TLimit::None, true},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Name);
        TInstalled installed;
        installed.Place.Write("config/upgrade/Config.ini", UsersSettings);
        installed.Place.Write("config/upgrade/OEM.dat", "[UserInfo]\nLine1=3\nDevStyle=mine\nShowLogo=0\n");
        if (c.WithList) {
            TFileTransform list;
            ASSERT_TRUE(list.OutputPath.Set(installed.Place.Path() + "out.bin"));
            PackEntry entry;
            ASSERT_TRUE(entry.Path.Set(installed.Place.Path() + "part.bin"));
            entry.Kind = 1;
            entry.DeviceId = 2;
            entry.Version = 1.5;
            list.Add(entry);
            ASSERT_EQ(list.SaveToFile(installed.User + "ftflist.dat"), 0);
        }
        const TModeTaken programFolder(installed.Program.Path(), PermsWrite);
        std::optional<TModeTaken> limit;
        if (c.Limit == TLimit::FolderReadOnly) limit.emplace(installed.User, PermsWrite);
        if (c.Limit == TLimit::ConfigReadOnly) limit.emplace(installed.User + "Config.ini", PermsWrite);
        const TOrdinaryUser ordinary({installed.Program.Path(), installed.Place.Path()});
        if (!ordinary.Done()) GTEST_SKIP() << ordinary.WhyNot();
        std::vector<std::pair<std::string, TFileState>> before;
        for (const char* title : {"Config.ini", "OEM.dat", "ftflist.dat"}) {
            before.emplace_back(title, StateOf(installed.User + title));
        }
        uitest::TScriptedPrompts prompts;
        {
            ui::TAppContext context(installed.Program.Path(), nullptr);
            auto window = std::make_unique<TfrmMain>();
            window.reset();
        }
        EXPECT_TRUE(prompts.Messages.isEmpty()) << prompts.Messages.join("\n").toStdString();
        for (const auto& [title, state] : before) EXPECT_EQ(StateOf(installed.User + title), state) << title;
    }
}

// A settings file that is a link stands for the file it leads to: whether it
// can be saved is judged there, as the save judges it, and a link that leads
// to no file yet is a copy still to be made, where it leads. A change that
// cannot be kept is refused with the link and the reason the start noted,
// also when the run reads the program's folder's file instead.
TEST(SettingsFolderTest, ASettingsFileThatIsALinkStandsForTheFileItLeadsTo) {
    enum class TTarget {
        WritableInAReadOnlyFolder,
        NotMadeYet,
        InAFolderThatIsNotThere,
        NotMadeYetInAReadOnlyFolder,
        AnotherUsersInAStickyFolder
    };
    struct TCase {
        const char* Name;
        TTarget Target;
        bool InUserFolder;                // Config.ini is read through the link (else the program's)
        int Port;                         // 7: the user's file, 1: the shipped one
        bool Saved;
        std::vector<const char*> Logged;  // %U the user's folder, %P the program's, %T the file led to
    };
    const TCase cases[] = {
        {"a writable file in a folder the user may not write", TTarget::WritableInAReadOnlyFolder, true, 7, false,
         {"Config.ini is read from %U and cannot be saved there: create a file beside %T: Permission denied"}},
        {"a file not made yet: the shipped one is made there", TTarget::NotMadeYet, true, 1, true, {}},
        {"a file in a folder that is not there", TTarget::InAFolderThatIsNotThere, false, 1, false,
         {"Config.ini is read from %P and cannot be saved to %UConfig.ini: create a file beside %T: No such file or "
          "directory"}},
        {"a file not made yet in a folder the user may not write", TTarget::NotMadeYetInAReadOnlyFolder, false, 1,
         false,
         {"Config.ini is read from %P and cannot be saved to %UConfig.ini: create a file beside %T: Permission "
          "denied"}},
        {"another user's writable file in a sticky folder", TTarget::AnotherUsersInAStickyFolder, true, 7, false,
         {"Config.ini is read from %U and cannot be saved there: replace %T: Operation not permitted"}},
    };
    identity_test::TSkippedRows skipped;
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Name);
        // Only root can make a file another user's.
        if (skipped.Skip(c.Target == TTarget::AnotherUsersInAStickyFolder && !identity_test::IsRoot(), c.Name,
                         "only root may make a file another user's")) {
            continue;
        }
        TInstalled installed;
        installed.Place.Write("config/upgrade/.keep", "");
        installed.Place.Write("shared/.keep", "");
        // A folder like /tmp, which everyone may write, of a user other than
        // the ordinary one; it is not handed to that user.
        uitest::TProgramFolder sticky;
        std::filesystem::permissions(sticky.Path(), std::filesystem::perms::all | std::filesystem::perms::sticky_bit);
        const std::string target = c.Target == TTarget::AnotherUsersInAStickyFolder ? sticky.File("Config.ini")
                                   : c.Target == TTarget::InAFolderThatIsNotThere
                                       ? installed.Place.Path() + "gone/Config.ini"
                                       : installed.Place.Path() + "shared/Config.ini";
        if (c.Target == TTarget::WritableInAReadOnlyFolder || c.Target == TTarget::AnotherUsersInAStickyFolder) {
            std::ofstream(target, std::ios::binary) << UsersSettings;
            std::filesystem::permissions(target, PermsWrite, std::filesystem::perm_options::add);
        }
        const std::string link = installed.User + "Config.ini";
        std::filesystem::create_symlink(target, link);
        const TModeTaken programFolder(installed.Program.Path(), PermsWrite);
        std::optional<TModeTaken> shared;
        if (c.Target == TTarget::WritableInAReadOnlyFolder || c.Target == TTarget::NotMadeYetInAReadOnlyFolder) {
            shared.emplace(installed.Place.Path() + "shared", PermsWrite);
        }
        const TOrdinaryUser ordinary({installed.Program.Path(), installed.Place.Path()});
        if (!ordinary.Done()) GTEST_SKIP() << ordinary.WhyNot();
        const TFileState before = StateOf(target);

        std::vector<std::string> logged;
        {
            ui::TAppContext context(installed.Program.Path(), nullptr);
            TCommApplicationEvents events(CommApplication);
            events.OnLog = [&](TObject*, const std::string& line) { logged.push_back(line); };
            context.LogSettingsNotes(nullptr);
            EXPECT_EQ(Config->FileName, c.InUserFolder ? link : installed.Program.File("Config.ini"));
            EXPECT_EQ(Config->GetRemotePort(), c.Port);
            if (c.Saved) {
                Config->WriteSettingsInt("LogType", 1);
            } else {
                // The save fails for the reason the note gave.
                try {
                    Config->WriteSettingsInt("LogType", 1);
                    ADD_FAILURE() << "the save did not fail";
                } catch (const ui::EProfileError& error) {
                    EXPECT_FALSE(logged.empty()) << "not noted at start";
                    const std::string why =
                        logged.empty() ? std::string() : logged.front().substr(logged.front().find(": ") + 2);
                    EXPECT_EQ(std::string(error.what()), "Unable to write to " + link + ": " + why);
                }
                EXPECT_EQ(StateOf(target), before);
            }
        }
        std::vector<std::string> expected;
        for (const char* line : c.Logged) {
            QString text = QString::fromUtf8(line);
            text.replace("%U", QString::fromStdString(installed.User))
                .replace("%P", QString::fromStdString(installed.Program.Path()))
                .replace("%T", QString::fromStdString(target));
            expected.push_back(text.toStdString());
        }
        EXPECT_EQ(logged, expected);
        // The link stays a link.
        EXPECT_TRUE(std::filesystem::is_symlink(link));
        if (c.Saved) {
            // Made where the link leads, and a change kept over a restart.
            EXPECT_NE(uitest::TProgramFolder::ReadPath(target).find("RemotePort=1"), std::string::npos);
            ui::TAppContext context(installed.Program.Path(), nullptr);
            EXPECT_EQ(Config->FileName, link);
            EXPECT_EQ(Config->ReadSettingsInt("LogType"), 1);
        }
    }
    skipped.Report();
}

// When the user's folder cannot be made, everything is read in the
// program's folder, and a change is refused for that reason; but a file
// there that leads to one the user may write (a link the administrator set
// up) is still saved where it leads.
TEST(SettingsFolderTest, AProgramFolderLinkToAWritableFileIsStillSavedWhenTheUsersFolderCannotBeMade) {
    TInstalled installed;
    installed.Place.Write("shared/Config.ini", UsersSettings);
    const std::string target = installed.Place.File("shared/Config.ini");
    std::filesystem::remove(installed.Program.File("Config.ini"));
    std::filesystem::create_symlink(target, installed.Program.File("Config.ini"));
    const TModeTaken programFolder(installed.Program.Path(), PermsWrite);
    const TModeTaken cannotBeMade(installed.Place.Path() + "config", PermsWrite);
    const TOrdinaryUser ordinary({installed.Program.Path(), installed.Place.Path()});
    if (!ordinary.Done()) GTEST_SKIP() << ordinary.WhyNot();

    ui::TAppContext context(installed.Program.Path(), nullptr);
    EXPECT_EQ(Config->FileName, installed.Program.File("Config.ini"));
    EXPECT_NO_THROW(Config->WriteSettingsInt("LogType", 1));
    EXPECT_NE(uitest::TProgramFolder::ReadPath(target).find("LogType=1"), std::string::npos);
    // OEM.dat, a plain file of the program's folder, is refused for the
    // reason the start noted, naming the user's copy.
    try {
        platform::ini::IniFile ownerInfo(installed.Program.File("OEM.dat"));
        ui::WriteProfileString(ownerInfo, "OEM", "Name", "mine", ui::StandInAt(ownerInfo.FileName()));
        ADD_FAILURE() << "the save did not fail";
    } catch (const ui::EProfileError& error) {
        EXPECT_EQ(std::string(error.what()), "Unable to write to " + installed.User + "OEM.dat: make the folder " +
                                                 installed.User + ": Permission denied");
    }
    // So is a changed pack list, naming the user's copy of ftflist.dat.
    uitest::TScriptedPrompts prompts;
    auto window = std::make_unique<TfrmMain>();
    frmFileTransform->edBinPath->setText("/mine.bin");
    try {
        frmFileTransform->SaveSettings();
        ADD_FAILURE() << "the list was saved";
    } catch (const std::runtime_error& error) {
        // In the window's language around the paths and the system's words.
        const std::string said = error.what();
        EXPECT_EQ(said.rfind(frmFileTransform->lbListNotSaved->text().toStdString() + "\n", 0), 0u) << said;
        EXPECT_NE(said.find(" " + installed.User + "ftflist.dat: "), std::string::npos) << said;
        EXPECT_NE(said.find(" " + installed.User + ": Permission denied"), std::string::npos) << said;
    }
    EXPECT_FALSE(std::filesystem::exists(installed.Program.File("ftflist.dat")));
}

// The password tool never makes a settings file: one made by it would hold
// the password alone and, as the operator's copy, keep the shipped settings
// out at the next start. It says why and where the password belongs.
TEST(SettingsFolderTest, ThePasswordToolRefusesASettingsFileThatIsNotThere) {
    struct TCase {
        const char* Name;
        bool ViaLink;  // a link to a file not made yet, else no file at all
    };
    const TCase cases[] = {
        {"the user's copy, not made yet", false},
        {"a link to a file not made yet", true},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Name);
        TInstalled installed;
        installed.Place.Write("config/upgrade/.keep", "");
        installed.Place.Write("shared/.keep", "");
        const std::string file = installed.User + "Config.ini";
        const std::string target = installed.Place.Path() + "shared/Config.ini";
        if (c.ViaLink) std::filesystem::create_symlink(target, file);
        const TOrdinaryUser ordinary({installed.Program.Path(), installed.Place.Path()});
        if (!ordinary.Done()) GTEST_SKIP() << ordinary.WhyNot();

        const auto [exitCode, said] = RunPasswordTool(file);
        EXPECT_EQ(exitCode, 1) << said;
        const std::string beside = QFileInfo(UPGRADE_PASSWD_PROGRAM).canonicalPath().toStdString() + "/Config.ini";
        EXPECT_EQ(said, "upgrade-passwd: " + file +
                            ": No such file or directory\nThe administrator password belongs in the settings file "
                            "installed beside upgrade, " +
                            beside + "; nothing was stored.\n");
        EXPECT_FALSE(std::filesystem::exists(target));
        EXPECT_EQ(std::filesystem::is_symlink(file), c.ViaLink);
        EXPECT_FALSE(std::filesystem::exists(file));
    }
}

// The password tool takes only a regular file it can save: a pipe, a device
// node or a folder is refused at once, and a file it could not save before
// it asks for the password; nothing is changed and nothing waits.
TEST(SettingsFolderTest, ThePasswordToolRefusesWhatItCouldNotSaveBeforeItAsksForThePassword) {
    struct TCase {
        const char* Name;
        std::function<void(const std::string& File)> Make;
        const char* Said;  // after "upgrade-passwd: "; %F the file
        bool NeedsRoot = false;
    };
    const TCase cases[] = {
        {"a pipe", [](const std::string& File) { ASSERT_EQ(::mkfifo(File.c_str(), 0666), 0); },
         "%F is not a regular file; nothing was stored\n"},
        // The node is made beside the file: a save that got past the check
        // would replace it, never one of the system's.
        {"a link to a device node made here",
         [](const std::string& File) {
             const std::string node = File + ".node";
             ASSERT_EQ(disk_test::MakeSpecial(disk_test::TSpecialKind::EndlessDevice, node), "");
             std::filesystem::create_symlink(node, File);
         },
         "%F is not a regular file; nothing was stored\n", true},
        {"a folder", [](const std::string& File) { std::filesystem::create_directory(File); },
         "read %F: Is a directory; nothing was stored\n"},
        {"a read-only file",
         [](const std::string& File) {
             std::ofstream(File) << ShippedSettings;
             ASSERT_EQ(::chmod(File.c_str(), 0444), 0);
         },
         "Unable to write to %F: replace %F: Permission denied; nothing was stored\n"},
    };
    identity_test::TSkippedRows skipped;
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Name);
        if (skipped.Skip(c.NeedsRoot && !identity_test::IsRoot(), c.Name, "only root may make a device node")) continue;
        uitest::TProgramFolder folder;
        ASSERT_EQ(::chmod(folder.Path().c_str(), 0755), 0);
        const std::string file = folder.File("Config.ini");
        c.Make(file);
        const std::string before = disk_test::StandingAt(file);
        const TOrdinaryUser ordinary({folder.Path()});
        if (!ordinary.Done()) GTEST_SKIP() << ordinary.WhyNot();

        const auto [exitCode, said] = RunPasswordTool(file, false);
        EXPECT_EQ(exitCode, 1) << said;
        EXPECT_EQ(said, "upgrade-passwd: " + QString::fromUtf8(c.Said).replace("%F", QString::fromStdString(file))
                                                 .toStdString());
        EXPECT_EQ(disk_test::StandingAt(file), before);
    }
    skipped.Report();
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
