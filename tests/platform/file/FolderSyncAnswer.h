#pragma once
// A filesystem that answers a folder's sync with an error, for the life of a
// scope: while one lives, every fsync of a folder in this test program fails
// with `error` and leaves the folder unsynced; files still sync. The test
// program's own fsync stands in for the system's (FolderSyncAnswer.cpp), so
// the code under test meets the answer exactly where it calls fsync.

namespace disk_test {

class TFolderSyncAnswer {
public:
    explicit TFolderSyncAnswer(int error);
    ~TFolderSyncAnswer();
    TFolderSyncAnswer(const TFolderSyncAnswer&) = delete;
    TFolderSyncAnswer& operator=(const TFolderSyncAnswer&) = delete;

    // Folder syncs answered with the error so far: a test that sees none
    // knows its code did not reach the folder's sync through fsync.
    int Answered() const;
};

}  // namespace disk_test
