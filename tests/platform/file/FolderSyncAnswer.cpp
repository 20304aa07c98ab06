#include "tests/platform/file/FolderSyncAnswer.h"

#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>

namespace {

std::atomic<int> answer{0};
std::atomic<int> answered{0};

}  // namespace

// Takes the place of the C library's fsync in this program, also in front of
// a sanitizer's: the program's own definition comes first. The real sync is
// the system call itself.
extern "C" int fsync(int fd) {
    const int error = answer.load();
    struct stat st {};
    if (error != 0 && ::fstat(fd, &st) == 0 && S_ISDIR(st.st_mode)) {
        ++answered;
        errno = error;
        return -1;
    }
    return static_cast<int>(::syscall(SYS_fsync, fd));
}

namespace disk_test {

TFolderSyncAnswer::TFolderSyncAnswer(int error) {
    answered = 0;
    answer = error;
}

TFolderSyncAnswer::~TFolderSyncAnswer() { answer = 0; }

int TFolderSyncAnswer::Answered() const { return answered.load(); }

}  // namespace disk_test
