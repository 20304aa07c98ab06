#include "platform/file/WholeFile.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/fsuid.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <functional>
#include <fstream>
#include <set>
#include <sstream>
#include <utility>
#include <vector>

#include "tests/platform/file/FolderSyncAnswer.h"
#include "tests/support/disk/FileSizeLimit.h"
#include "tests/support/disk/SpecialFiles.h"
#include "tests/support/identity/OtherIdentity.h"

namespace fs = std::filesystem;

namespace {

// The outcome as logs show it: "" when written.
template <class TContent>
std::string WriteWhole(const std::string& Target, TContent&& Content) {
    return platform::file::WriteWhole(Target, std::forward<TContent>(Content)).English();
}

std::string MayReplace(const std::string& Target) { return platform::file::MayReplace(Target).English(); }

constexpr platform::text::MessageText SourceGone{"msgSourceGone", "the source went away"};

class WholeFileTest : public ::testing::Test {
protected:
    void SetUp() override {
        dir_ = fs::path(::testing::TempDir()) /
               ("whole_" + std::string(::testing::UnitTest::GetInstance()->current_test_info()->name()));
        fs::remove_all(dir_);
        fs::create_directories(dir_);
        target_ = (dir_ / "out.bin").string();
    }
    void TearDown() override { fs::remove_all(dir_); }

    void Put(const fs::path& path, const std::string& bytes) { std::ofstream(path, std::ios::binary) << bytes; }
    static std::string Get(const fs::path& path) {
        std::ifstream in(path, std::ios::binary);
        std::ostringstream s;
        s << in.rdbuf();
        return s.str();
    }
    std::set<std::string> Names() const {
        std::set<std::string> names;
        for (const auto& e : fs::directory_iterator(dir_)) names.insert(e.path().filename().string());
        return names;
    }

    fs::path dir_;
    std::string target_;
};

TEST_F(WholeFileTest, ReplacesTheFileAndKeepsItsMode) {
    Put(target_, "old content that is longer");
    ::chmod(target_.c_str(), 0640);
    EXPECT_EQ(WriteWhole(target_, "new"), "");
    EXPECT_EQ(Get(target_), "new");
    struct stat st {};
    ASSERT_EQ(::stat(target_.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0640u);
    EXPECT_EQ(Names(), std::set<std::string>{"out.bin"});

    fs::remove(target_);
    EXPECT_EQ(WriteWhole(target_, ""), "");
    EXPECT_TRUE(fs::exists(target_));
    EXPECT_EQ(Names(), std::set<std::string>{"out.bin"});
}

TEST_F(WholeFileTest, AFailureKeepsTheOldFileAndLeavesNoTemporaryFile) {
    struct Case {
        const char* what;
        std::function<std::string()> write;
        const char* inError;
    };
    const Case cases[] = {
        {"the filler fails midway",
         [&] {
             return WriteWhole(target_, platform::file::Filler([](std::FILE* out) {
                 std::fputs("half", out);
                 return platform::text::MakeMessage(SourceGone);
             }));
         },
         "the source went away"},
        {"the disk fills up",
         [&] {
             const disk_test::TFileSizeLimit full(4);
             return WriteWhole(target_, std::string(100000, 'x'));
         },
         "File too large"},
        {"a folder of that name is in the way",
         [&] { return WriteWhole((dir_ / "sub").string(), "new"); }, "sub"},
        {"no such folder", [&] { return WriteWhole((dir_ / "missing" / "out.bin").string(), "new"); },
         "No such file or directory"},
    };
    fs::create_directory(dir_ / "sub");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Put(target_, "OLD");
        const std::string why = c.write();
        EXPECT_NE(why.find(c.inError), std::string::npos) << why;
        EXPECT_EQ(Get(target_), "OLD");
        EXPECT_EQ(Names(), (std::set<std::string>{"out.bin", "sub"}));
        EXPECT_TRUE(fs::is_empty(dir_ / "sub"));
    }
}

TEST_F(WholeFileTest, TemporaryFilesOfAKilledWriterGoAtTheNextWrite) {
    Put(target_, "OLD");
    Put(dir_ / "out.bin.0badf00d.tmp", std::string(4096, 'k'));  // a writer killed midway
    Put(dir_ / "out.bin.DEADBEEF.tmp", "k");
    Put(dir_ / "other.bin.0badf00d.tmp", "another file's");
    Put(dir_ / "out.bin.backup", "not a temporary name");
    Put(dir_ / "out.bin.0badf00.tmp", "seven digits");
    // A writer still at work holds a lock on its file; that file stays.
    const fs::path live = dir_ / "out.bin.12345678.tmp";
    Put(live, "live");
    const int liveFd = ::open(live.c_str(), O_RDONLY);
    ASSERT_GE(liveFd, 0);
    ASSERT_EQ(::flock(liveFd, LOCK_EX), 0);

    EXPECT_EQ(WriteWhole(target_, "new"), "");
    EXPECT_EQ(Get(target_), "new");
    EXPECT_EQ(Names(), (std::set<std::string>{"out.bin", "other.bin.0badf00d.tmp", "out.bin.backup",
                                              "out.bin.0badf00.tmp", "out.bin.12345678.tmp"}));
    ::close(liveFd);
}

// A settings file kept elsewhere and reached through a link: the file the
// link points to gets the new content, and the link stays a link.
TEST_F(WholeFileTest, WritesTheFileALinkPointsToAndKeepsTheLink) {
    struct Case {
        const char* what;
        std::vector<std::pair<const char*, const char*>> links;  // name in dir_, what it holds
        const char* real;                                       // the file written, in dir_
    };
    const Case cases[] = {
        {"a relative link", {{"Config.ini", "real/Config.ini"}}, "real/Config.ini"},
        {"an absolute link", {{"Config.ini", "@/real/Config.ini"}}, "real/Config.ini"},
        {"a chain whose second link is relative to its own folder",
         {{"Config.ini", "real/hop.ini"}, {"real/hop.ini", "../other/Config.ini"}},
         "other/Config.ini"},
        {"a link to a file not there yet", {{"Config.ini", "real/new.ini"}}, "real/new.ini"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        fs::remove_all(dir_);
        fs::create_directories(dir_ / "real");
        fs::create_directories(dir_ / "other");
        if (std::string(c.what).find("not there") == std::string::npos) {
            Put(dir_ / c.real, "OLD");
            ::chmod((dir_ / c.real).c_str(), 0604);
        }
        for (const auto& [name, to] : c.links) {
            const std::string text = to[0] == '@' ? dir_.string() + (to + 1) : std::string(to);
            fs::create_symlink(text, dir_ / name);
        }

        EXPECT_EQ(WriteWhole((dir_ / "Config.ini").string(), "new"), "");
        EXPECT_EQ(Get(dir_ / c.real), "new");
        for (const auto& link : c.links) EXPECT_TRUE(fs::is_symlink(dir_ / link.first)) << link.first;
        if (std::string(c.what).find("not there") == std::string::npos) {
            struct stat st {};
            ASSERT_EQ(::stat((dir_ / c.real).c_str(), &st), 0);
            EXPECT_EQ(st.st_mode & 07777, 0604u);
        }
        // No temporary is left in any of the folders.
        for (const char* folder : {"", "real", "other"}) {
            for (const auto& e : fs::directory_iterator(dir_ / folder)) {
                EXPECT_EQ(e.path().filename().string().find(".tmp"), std::string::npos) << e.path();
            }
        }
    }
}

TEST_F(WholeFileTest, ALinkLoopIsRefusedWithTheSystemsReason) {
    fs::create_symlink("b.ini", dir_ / "a.ini");
    fs::create_symlink("a.ini", dir_ / "b.ini");
    const std::string why = WriteWhole((dir_ / "a.ini").string(), "new");
    EXPECT_NE(why.find("Too many levels of symbolic links"), std::string::npos) << why;
    EXPECT_TRUE(fs::is_symlink(dir_ / "a.ini"));
    EXPECT_TRUE(fs::is_symlink(dir_ / "b.ini"));
    EXPECT_EQ(Names(), (std::set<std::string>{"a.ini", "b.ini"}));
}

// Every name the folder takes can be replaced, up to the longest.
TEST_F(WholeFileTest, ReplacesFilesWithTheLongestNames) {
    for (const std::size_t length : {std::size_t{242}, std::size_t{243}, std::size_t{255}}) {
        SCOPED_TRACE(length);
        fs::remove_all(dir_);
        fs::create_directories(dir_);
        const std::string name(length, 'n');
        Put(dir_ / name, "OLD");
        EXPECT_EQ(WriteWhole((dir_ / name).string(), "new"), "");
        EXPECT_EQ(Get(dir_ / name), "new");
        EXPECT_EQ(Names(), std::set<std::string>{name});
    }
}

TEST_F(WholeFileTest, TemporaryFilesOfAKilledWriterOfALongNameGoAtTheNextWrite) {
    const std::string name(255, 'n');
    Put(dir_ / name, "OLD");
    // The temporary name keeps as much of the target's name as fits.
    Put(dir_ / (std::string(242, 'n') + ".0badf00d.tmp"), "killed midway");
    EXPECT_EQ(WriteWhole((dir_ / name).string(), "new"), "");
    EXPECT_EQ(Get(dir_ / name), "new");
    EXPECT_EQ(Names(), std::set<std::string>{name});
}

// The folder's sync comes after the rename: the new file is in place either
// way. A filesystem that cannot sync a folder makes the write done; any other
// failure of that sync is told, as the file may not survive a crash.
TEST_F(WholeFileTest, AFolderThatCannotBeSyncedStillCountsAsWrittenAndOtherSyncFailuresAreTold) {
    struct Case {
        int answer;
        const char* inError;  // nullptr: written
    };
    const Case cases[] = {
        {EINVAL, nullptr},
        {EIO, "Input/output error"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::strerror(c.answer));
        Put(target_, "OLD");
        const disk_test::TFolderSyncAnswer folderSync(c.answer);
        const std::string why = WriteWhole(target_, "new");
        EXPECT_GT(folderSync.Answered(), 0);
        if (c.inError == nullptr) {
            EXPECT_EQ(why, "");
        } else {
            EXPECT_NE(why.find("sync the folder of " + target_), std::string::npos) << why;
            EXPECT_NE(why.find(c.inError), std::string::npos) << why;
        }
        EXPECT_EQ(Get(target_), "new");
        EXPECT_EQ(Names(), std::set<std::string>{"out.bin"});
    }
}

}  // namespace

// What a file is to a reader and to a save: only a regular file is read
// whole and replaced (a folder, a pipe or a device node is refused at once,
// never waited on), and a link that leads to no file yet is a name still to
// be made.
TEST_F(WholeFileTest, TheFactsOfAFileSayWhetherItIsThereAndReadWhole) {
    struct Case {
        const char* what;
        std::function<void(const std::string& path)> make;
        bool named;
        bool leadsNowhere;
        const char* readWhy;  // %P the path, %D the test's folder
        const char* saveWhy;
        const char* bytes;
        bool asOrdinaryUser = false;  // root may search any folder
        bool needsRoot = false;
    };
    const Case cases[] = {
        {"a regular file", [&](const std::string& path) { Put(path, "held"); }, true, false, "", "", "held"},
        {"nothing", [](const std::string&) {}, false, false, "read %P: No such file or directory", "", ""},
        {"a folder", [](const std::string& path) { fs::create_directory(path); }, true, false,
         "read %P: Is a directory", "replace %P: Is a directory", ""},
        {"a pipe", [](const std::string& path) { ASSERT_EQ(::mkfifo(path.c_str(), 0666), 0); }, true, false,
         "%P is not a regular file", "%P is not a regular file", ""},
        {"a link to a device node made here",
         [&](const std::string& path) {
             ASSERT_EQ(disk_test::MakeSpecial(disk_test::TSpecialKind::EndlessDevice, (dir_ / "node").string()), "");
             fs::create_symlink(dir_ / "node", path);
         },
         true, false, "%P is not a regular file", "%D/node is not a regular file", "", false, true},
        {"a device node made here",
         [](const std::string& path) {
             ASSERT_EQ(disk_test::MakeSpecial(disk_test::TSpecialKind::EndlessDevice, path), "");
         },
         true, false, "%P is not a regular file", "%P is not a regular file", "", false, true},
        {"a link to a file not made yet",
         [&](const std::string& path) { fs::create_symlink(dir_ / "not-yet", path); }, true, true,
         "read %P: No such file or directory", "", ""},
        {"a link to a regular file",
         [&](const std::string& path) {
             Put(dir_ / "led", "led to");
             fs::create_symlink(dir_ / "led", path);
         },
         true, false, "", "", "led to"},
        {"a link loop",
         [&](const std::string& path) {
             fs::create_symlink("other.ini", path);
             fs::create_symlink("Config.ini", dir_ / "other.ini");
         },
         true, false, "read %P: Too many levels of symbolic links",
         "follow the links of %P: Too many levels of symbolic links", ""},
        {"a link into a folder this identity cannot search",
         [&](const std::string& path) {
             fs::create_directory(dir_ / "closed");
             Put(dir_ / "closed" / "Config.ini", "hidden");
             ASSERT_EQ(::chmod((dir_ / "closed").c_str(), 0), 0);
             fs::create_symlink(dir_ / "closed" / "Config.ini", path);
         },
         true, false, "read %P: Permission denied", "replace %D/closed/Config.ini: Permission denied", "", true},
    };
    const disk_test::TWatchdog guard(disk_test::kRefusedAtOnce);
    identity_test::TSkippedRows skipped;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        if (skipped.Skip(c.needsRoot && !identity_test::IsRoot(), c.what, "only root may make a device node")) continue;
        fs::remove_all(dir_);
        fs::create_directories(dir_);
        const std::string path = (dir_ / "Config.ini").string();
        c.make(path);
        const auto filled = [&](std::string text) {
            for (const auto& [place, value] : {std::pair<const char*, std::string>{"%P", path}, {"%D", dir_.string()}}) {
                if (const std::size_t at = text.find(place); at != std::string::npos) text.replace(at, 2, value);
            }
            return text;
        };
        // Root reads as nobody, on this thread alone; an ordinary user is
        // kept out by the folder's mode already.
        const bool other = c.asOrdinaryUser && identity_test::IsRoot();
        if (other) {
            ::chmod(dir_.c_str(), 0755);
            ::setfsgid(identity_test::NoGroup);
            ::setfsuid(identity_test::Nobody);
        }
        const platform::file::FileFacts facts = platform::file::FactsOf(path);
        std::string bytes;
        const std::string read = platform::file::ReadWhole(path, bytes).English();
        if (other) {
            ::setfsuid(0);
            ::setfsgid(0);
        }
        EXPECT_EQ(facts.named, c.named);
        EXPECT_EQ(facts.leadsNowhere, c.leadsNowhere);
        EXPECT_EQ(facts.readWhy.English(), filled(c.readWhy));
        EXPECT_EQ(facts.saveWhy.English(), filled(c.saveWhy));
        EXPECT_EQ(read, filled(c.readWhy));
        EXPECT_EQ(bytes, c.bytes);
        ::chmod((dir_ / "closed").c_str(), 0755);
    }
    skipped.Report();
}

// A pipe, a device node or a folder where a file is saved is never replaced
// and never waited on: the save is refused with the reason its check gives.
TEST_F(WholeFileTest, APipeADeviceNodeOrAFolderIsNeverReplaced) {
    struct Case {
        const char* what;
        std::function<void(const std::string& path)> make;
        mode_t type;  // what stays at the name the links lead to
        bool needsRoot;
        bool linked = false;  // Config.ini is a link to "node" beside it
    };
    // The node a link leads to is made here too: a save that got past the
    // check would replace it, never one of the system's.
    const auto makeNode = [](const std::string& path) {
        ASSERT_EQ(disk_test::MakeSpecial(disk_test::TSpecialKind::EndlessDevice, path), "");
    };
    const Case cases[] = {
        {"a pipe", [](const std::string& path) { ASSERT_EQ(::mkfifo(path.c_str(), 0666), 0); }, S_IFIFO, false},
        {"a link to a device node made here",
         [&](const std::string& path) {
             makeNode((dir_ / "node").string());
             fs::create_symlink(dir_ / "node", path);
         },
         S_IFCHR, true, true},
        {"a device node made here", makeNode, S_IFCHR, true},
        {"a folder", [](const std::string& path) { fs::create_directory(path); }, S_IFDIR, false},
    };
    const disk_test::TWatchdog guard(disk_test::kRefusedAtOnce);
    identity_test::TSkippedRows skipped;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        if (skipped.Skip(c.needsRoot && !identity_test::IsRoot(), c.what, "only root may make a device node")) continue;
        fs::remove_all(dir_);
        fs::create_directories(dir_);
        const std::string path = (dir_ / "Config.ini").string();
        c.make(path);
        const std::string asked = MayReplace(path);
        EXPECT_FALSE(asked.empty());
        EXPECT_EQ(WriteWhole(path, "new"), asked);
        struct stat st {};
        ASSERT_EQ(::stat(path.c_str(), &st), 0);
        EXPECT_EQ(st.st_mode & S_IFMT, c.type);
        ASSERT_EQ(::lstat(path.c_str(), &st), 0);
        EXPECT_EQ(S_ISLNK(st.st_mode), c.linked);
        std::set<std::string> names{"Config.ini"};
        if (c.linked) names.insert("node");
        EXPECT_EQ(Names(), names);
    }
    skipped.Report();
}

// A save keeps the file's owner and group as far as the saver may give
// them: root always, so that an operator's file stays the operator's after
// root saved it; an ordinary user keeps the group where they are a member of
// it (the owner becomes theirs). A save is never refused for this, and the
// mode stays.
TEST_F(WholeFileTest, ASaveKeepsTheFilesOwnerAndGroupAsFarAsTheSaverMay) {
    constexpr uid_t Operator = 1;  // any user but root and nobody
    constexpr gid_t Shared = 100;
    enum class Saver { Root, Member, NotMember };
    struct Case {
        const char* what;
        Saver saver;
        uid_t owner;
        gid_t group;
        mode_t mode;
        uid_t ownerAfter;
        gid_t groupAfter;
    };
    const Case cases[] = {
        {"root saves an operator's file", Saver::Root, Operator, Shared, 0640, Operator, Shared},
        {"root saves nobody's file", Saver::Root, identity_test::Nobody, identity_test::NoGroup, 0600,
         identity_test::Nobody, identity_test::NoGroup},
        {"a member of the file's group saves a group-shared file", Saver::Member, Operator, Shared, 0664,
         identity_test::Nobody, Shared},
        {"a user of another group saves a file open to all", Saver::NotMember, Operator, Shared, 0666,
         identity_test::Nobody, identity_test::NoGroup},
    };
    identity_test::TSkippedRows skipped;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        if (skipped.Skip(!identity_test::IsRoot(), c.what, "only root may give a file away or save as another user")) {
            continue;
        }
        Put(target_, "OLD");
        ASSERT_EQ(::chown(target_.c_str(), c.owner, c.group), 0);
        ASSERT_EQ(::chmod(target_.c_str(), c.mode), 0);
        ASSERT_EQ(::chmod(dir_.c_str(), 0777), 0);
        const auto save = [&] { return WriteWhole(target_, "new").empty() ? 0 : 1; };
        if (c.saver == Saver::Root) {
            EXPECT_EQ(save(), 0);
        } else {
            const std::vector<gid_t> groups =
                c.saver == Saver::Member ? std::vector<gid_t>{Shared} : std::vector<gid_t>{};
            EXPECT_EQ(identity_test::RunAs(identity_test::Nobody, identity_test::NoGroup, groups, save), 0);
        }
        struct stat st {};
        ASSERT_EQ(::stat(target_.c_str(), &st), 0);
        EXPECT_EQ(Get(target_), "new");
        EXPECT_EQ(st.st_uid, c.ownerAfter);
        EXPECT_EQ(st.st_gid, c.groupAfter);
        EXPECT_EQ(st.st_mode & 07777, c.mode);
        EXPECT_EQ(Names(), std::set<std::string>{"out.bin"});
    }
    ASSERT_EQ(::chmod(dir_.c_str(), 0755), 0);
    skipped.Report();
}

// Only a regular file, or a link to one, is opened, and the open never
// waits: a pipe without a writer and a device are looked at and refused at
// once. What is opened reads as a regular file does, without O_NONBLOCK.
TEST_F(WholeFileTest, OpenRegularTakesOnlyRegularFilesAndNeverWaits) {
    Put(dir_ / "file", "held");
    fs::create_symlink(dir_ / "file", dir_ / "link");
    ASSERT_EQ(::mkfifo((dir_ / "pipe").c_str(), 0644), 0);
    fs::create_directory(dir_ / "folder");
    struct Case {
        const char* what;
        std::string path;
        bool opened;
        bool notRegular;
        int error;
    };
    const Case cases[] = {
        {"a regular file", (dir_ / "file").string(), true, false, 0},
        {"a link to one", (dir_ / "link").string(), true, false, 0},
        {"a pipe without a writer", (dir_ / "pipe").string(), false, true, EINVAL},
        {"a device", "/dev/null", false, true, EINVAL},
        {"a folder", (dir_ / "folder").string(), false, true, EISDIR},
        {"nothing", (dir_ / "missing").string(), false, false, ENOENT},
    };
    const disk_test::TWatchdog watchdog(disk_test::kRefusedAtOnce);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const platform::file::ReadableFile file = platform::file::OpenRegular(c.path);
        EXPECT_EQ(file.fd >= 0, c.opened);
        EXPECT_EQ(file.notRegular, c.notRegular);
        EXPECT_EQ(file.error, c.error);
        if (file.fd < 0) continue;
        EXPECT_EQ(::fcntl(file.fd, F_GETFL) & O_NONBLOCK, 0);
        char bytes[8] = {};
        EXPECT_EQ(::read(file.fd, bytes, sizeof bytes), 4);
        EXPECT_STREQ(bytes, "held");
        ::close(file.fd);
    }
}

// A file that the writer's identity may not write (read-only, another
// user's) is left as it is, even where its folder would let a rename
// through; one it may write is replaced, as root may replace any (the device
// program writes as root on the board).
// A save that this program's identity could not finish is refused before
// anything is written, by the same check MayReplace makes: the file the
// links lead to must be writable, a file must be makeable beside it, and in
// a folder with the sticky bit (as /tmp) the name may be taken only by the
// file's owner, the folder's owner or a privileged identity.
TEST_F(WholeFileTest, AFileThisIdentityMayNotWriteIsNeverReplaced) {
    constexpr uid_t Nobody = 65534;
    enum class Owner { Writer, Another };  // the writing identity's, or another user's
    struct Case {
        const char* what;
        mode_t mode;
        mode_t folderMode;
        bool ordinaryUser;  // else root
        Owner file;
        Owner folder;
        bool viaLink;         // saved through a link beside it
        const char* refusal;  // nullptr: replaced
    };
    const Case cases[] = {
        {"read-only, an ordinary user", 0444, 0755, true, Owner::Writer, Owner::Writer, false,
         "replace %T: Permission denied"},
        {"another user's", 0644, 0755, true, Owner::Another, Owner::Writer, false, "replace %T: Permission denied"},
        {"writable, an ordinary user", 0644, 0755, true, Owner::Writer, Owner::Writer, false, nullptr},
        {"writable, in a folder the ordinary user may not write", 0666, 0555, true, Owner::Writer, Owner::Writer,
         false, "create a file beside %T: Permission denied"},
        {"read-only, through a link", 0444, 0755, true, Owner::Writer, Owner::Writer, true,
         "replace %T: Permission denied"},
        {"writable, through a link, in a folder the ordinary user may not write", 0666, 0555, true, Owner::Writer,
         Owner::Writer, true, "create a file beside %T: Permission denied"},
        {"another user's writable file in another user's sticky folder", 0666, 01777, true, Owner::Another,
         Owner::Another, false, "replace %T: Operation not permitted"},
        {"... through a link", 0666, 01777, true, Owner::Another, Owner::Another, true,
         "replace %T: Operation not permitted"},
        {"another user's writable file in the writer's own sticky folder", 0666, 01777, true, Owner::Another,
         Owner::Writer, false, nullptr},
        {"the writer's own file in another user's sticky folder", 0644, 01777, true, Owner::Writer, Owner::Another,
         false, nullptr},
        {"read-only, root", 0444, 0755, false, Owner::Writer, Owner::Writer, false, nullptr},
        {"another user's file in another user's sticky folder, root", 0644, 01777, false, Owner::Another,
         Owner::Another, false, nullptr},
    };
    const bool root = ::geteuid() == 0;
    const std::string link = (fs::path(dir_).parent_path() / (fs::path(dir_).filename().string() + "-link")).string();
    identity_test::TSkippedRows skipped;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Only root is root, and only root can give a file away.
        if (skipped.Skip((!c.ordinaryUser || c.file == Owner::Another || c.folder == Owner::Another) && !root, c.what,
                         "only root is root and may give a file away")) {
            continue;
        }
        ASSERT_EQ(::chmod(dir_.c_str(), 0755), 0);
        ASSERT_EQ(::chown(dir_.c_str(), ::geteuid(), ::getegid()), 0);
        fs::remove(target_);
        fs::remove(link);
        Put(target_, "OLD");
        if (c.viaLink) fs::create_symlink(target_, link);
        const std::string path = c.viaLink ? link : target_;
        ASSERT_EQ(::chmod(target_.c_str(), c.mode), 0);
        // Root writes as root, an ordinary user as nobody; the other is the
        // other user.
        const uid_t writer = c.ordinaryUser && root ? Nobody : ::geteuid();
        const uid_t another = writer == 0 ? Nobody : 0;
        if (root) {
            ASSERT_EQ(::chown(dir_.c_str(), c.folder == Owner::Writer ? writer : another, Nobody), 0);
            ASSERT_EQ(::chown(target_.c_str(), c.file == Owner::Writer ? writer : another, Nobody), 0);
        }
        ASSERT_EQ(::chmod(dir_.c_str(), c.folderMode), 0);
        struct stat before {};
        ASSERT_EQ(::stat(target_.c_str(), &before), 0);
        std::string asked;
        std::string why;
        if (c.ordinaryUser && root) {
            // Only the modes and owners stand in the way; file access takes
            // that user's identity on this thread alone.
            ::setfsgid(Nobody);
            ::setfsuid(Nobody);
            asked = MayReplace(path);
            why = WriteWhole(path, "new");
            ::setfsuid(0);
            ::setfsgid(0);
        } else {
            asked = MayReplace(path);
            why = WriteWhole(path, "new");
        }
        ASSERT_EQ(::chmod(dir_.c_str(), 0755), 0);
        struct stat after {};
        ASSERT_EQ(::stat(target_.c_str(), &after), 0);
        EXPECT_EQ(after.st_mode & 07777, c.mode);
        if (c.refusal != nullptr) {
            std::string expected = c.refusal;
            expected.replace(expected.find("%T"), 2, target_);
            EXPECT_EQ(why, expected);
            EXPECT_EQ(asked, expected);
            EXPECT_EQ(Get(target_), "OLD");
            EXPECT_EQ(after.st_ino, before.st_ino);
        } else {
            EXPECT_EQ(asked, "");
            EXPECT_EQ(why, "");
            EXPECT_EQ(Get(target_), "new");
        }
        EXPECT_EQ(Names(), std::set<std::string>{"out.bin"});
        if (c.viaLink) {
            EXPECT_TRUE(fs::is_symlink(link));
        }
    }
    ASSERT_EQ(::chown(dir_.c_str(), ::geteuid(), ::getegid()), 0);
    fs::remove(link);
    skipped.Report();
}
