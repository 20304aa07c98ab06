#pragma once
// Table rows that need another identity than the test's: run as an ordinary
// user in a child process, and said to be skipped, with the reason, where
// the test cannot take that identity.

#include <gtest/gtest.h>

#include <grp.h>
#include <sys/wait.h>
#include <unistd.h>

#include <functional>
#include <string>
#include <vector>

namespace identity_test {

// The identity nobody runs as; its group too.
inline constexpr uid_t Nobody = 65534;
inline constexpr gid_t NoGroup = 65534;

inline bool IsRoot() { return ::geteuid() == 0; }

// Runs Body in a child process as user Uid with primary group Gid and the
// supplementary groups Groups, and returns what Body returned (0 for
// success), or -1 when the child could not take that identity or did not
// end normally. Only root can take another identity; a test checks IsRoot()
// first. Body sees a copy of the test's memory; what it changes there stays
// in the child.
inline int RunAs(uid_t Uid, gid_t Gid, const std::vector<gid_t>& Groups, const std::function<int()>& Body) {
    const pid_t child = ::fork();
    if (child < 0) return -1;
    if (child == 0) {
        if (::setgroups(Groups.size(), Groups.data()) != 0 || ::setresgid(Gid, Gid, Gid) != 0 ||
            ::setresuid(Uid, Uid, Uid) != 0) {
            ::_exit(255);
        }
        ::_exit(Body() & 0x7F);
    }
    int status = 0;
    while (::waitpid(child, &status, 0) < 0) {
    }
    if (!WIFEXITED(status) || WEXITSTATUS(status) == 255) return -1;
    return WEXITSTATUS(status);
}

// The rows of a table that could not run here, each with why. Report() at
// the end of the test marks it skipped and names them, so that a run that
// checked less never reads as a full pass.
class TSkippedRows {
public:
    // For a row: true when it cannot run here (it is then noted), so that
    // the loop moves on.
    bool Skip(bool CannotRun, const std::string& Row, const std::string& Why) {
        if (CannotRun) FRows += "\n  " + Row + ": " + Why;
        return CannotRun;
    }
    void Report() const {
        if (!FRows.empty()) GTEST_SKIP() << "rows not run here:" << FRows;
    }

private:
    std::string FRows;
};

}  // namespace identity_test
