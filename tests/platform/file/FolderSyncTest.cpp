#include "platform/file/FolderSync.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <string>

#include "platform/board/LinuxBoard.h"
#include "platform/board/SimulatedBoard.h"
#include "tests/platform/file/FolderSyncAnswer.h"

namespace fs = std::filesystem;
using platform::file::SyncFolder;

namespace {

// What the system itself answers to a sync of `folder`: 0 or errno.
int SystemAnswer(const std::string& folder) {
    const int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return errno;
    const int error = ::fsync(fd) == 0 ? 0 : errno;
    ::close(fd);
    return error;
}

class FolderSyncTest : public ::testing::Test {
protected:
    void SetUp() override {
        dir_ = fs::path(::testing::TempDir()) /
               ("foldersync_" + std::string(::testing::UnitTest::GetInstance()->current_test_info()->name()));
        fs::remove_all(dir_);
        fs::create_directories(dir_);
        std::ofstream(dir_ / "file.bin") << "x";
    }
    void TearDown() override { fs::remove_all(dir_); }

    fs::path dir_;
};

TEST(FolderOf, NamesTheFolderAPathLiesIn) {
    const std::pair<const char*, const char*> cases[] = {
        {"/home/ZORV_LOGO.bmp", "/home"}, {"/a/b/c.ini", "/a/b"}, {"/top", "/"}, {"sub/x", "sub"}, {"x", "."},
    };
    for (const auto& [path, folder] : cases) EXPECT_EQ(platform::file::FolderOf(path), folder) << path;
}

// Some filesystems cannot sync a folder at all (the system answers EINVAL);
// their renames are as safe as they get, so the sync counts as done there.
// Every other failure is told.
TEST_F(FolderSyncTest, AFolderTheSystemCannotSyncCountsAsSyncedAndOtherFailuresAreTold) {
    struct Case {
        std::string folder;
        int systemAnswer;  // what fsync itself answers, checked first: -1 when it cannot be asked
        int result;
    };
    const Case cases[] = {
        {dir_.string(), 0, 0},
        {"/proc", EINVAL, 0},
        {"/proc/self", EINVAL, 0},
        {(dir_ / "missing").string(), -1, ENOENT},
        {(dir_ / "file.bin").string(), -1, ENOTDIR},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.folder);
        if (c.systemAnswer >= 0) {
            ASSERT_EQ(SystemAnswer(c.folder), c.systemAnswer) << std::strerror(c.systemAnswer);
        }
        EXPECT_EQ(SyncFolder(c.folder), c.result);
    }
}

// The same rule for any folder, on a filesystem that answers the folder's
// sync with an error.
TEST_F(FolderSyncTest, TheSyncsAnswerDecidesWhetherAFolderIsSynced) {
    const std::pair<int, int> cases[] = {{EINVAL, 0}, {EIO, EIO}, {ENOSPC, ENOSPC}};
    for (const auto& [answer, result] : cases) {
        SCOPED_TRACE(std::strerror(answer));
        const disk_test::TFolderSyncAnswer folderSync(answer);
        EXPECT_EQ(SyncFolder(dir_.string()), result);
        EXPECT_EQ(folderSync.Answered(), 1);
    }
}

// The device program syncs folders through its board; both backends follow
// the same rule, so a device file update on such a filesystem is answered
// as durable.
TEST(BoardFolderSync, BothBoardsCountAFolderTheSystemCannotSyncAsSynced) {
    struct Case {
        const char* what;
        std::function<std::unique_ptr<board::Board>()> make;
        const char* path;  // a program path whose folder is synced
        int result;
    };
    const auto rootedAtProc = [] {
        board::SimulatedBoard::Options options;
        options.root = "/proc";
        return std::unique_ptr<board::Board>(std::make_unique<board::SimulatedBoard>(options));
    };
    const Case cases[] = {
        {"the real board", board::MakeLinuxBoard, "/proc/self/status", 0},
        {"the real board, no such folder", board::MakeLinuxBoard, "/proc/self/no-such-folder/status", ENOENT},
        {"the simulated board", rootedAtProc, "/self/status", 0},
        {"the simulated board, no such folder", rootedAtProc, "/self/no-such-folder/status", ENOENT},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const board::ScopedBoard scoped(c.make());
        EXPECT_EQ(board::SyncFolderOf(c.path), c.result);
    }
}

}  // namespace
