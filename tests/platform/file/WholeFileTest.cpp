#include "platform/file/WholeFile.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <functional>
#include <fstream>
#include <set>
#include <sstream>

#include "tests/support/disk/FileSizeLimit.h"

namespace fs = std::filesystem;
using platform::file::WriteWhole;

namespace {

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
             return WriteWhole(target_, [](std::FILE* out) -> std::string {
                 std::fputs("half", out);
                 return "the source went away";
             });
         },
         "the source went away"},
        {"the disk fills up",
         [&] {
             const disk_test::TFileSizeLimit full(4);
             return WriteWhole(target_, std::string(100000, 'x'));
         },
         "File too large"},
        {"the rename fails: a folder of that name is in the way",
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

}  // namespace
