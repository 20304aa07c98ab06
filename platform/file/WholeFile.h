#pragma once
// Whole files: read whole, or replaced whole and never in part, and the
// facts about a file that decide either: whether it is there, where a link
// leads, what a save needs.
//
// A file is replaced whole or not at all. When the target is a link, the file
// it leads to is replaced and the link stays. The new content goes to an
// unnamed file in that file's folder, is synced, then gets a temporary name
// beside it and is renamed over it; the folder is synced last. A crash or a
// full disk leaves the old file or the new one, never a mix or a stub.
//
// A writer that was killed on a filesystem without unnamed files may leave
// "<name>.<8 hex digits>.tmp" behind (the name cut short where the whole
// would not fit the folder's longest name): the next replacement of the same
// target removes those that no live writer holds.

#include "platform/text/Message.h"

#include <array>
#include <cstdio>
#include <functional>
#include <string>
#include <string_view>

namespace platform::file {

// Why a file could not be read or replaced; each but the last is followed by
// the system's message.
#define WHOLEFILE_SENTENCES(Sentence)                                                                                  \
    Sentence(ReadFileFailed, "msgReadFileFailed", "read %1")                                                           \
    Sentence(FollowLinksFailed, "msgFollowLinksFailed", "follow the links of %1")                                      \
    Sentence(CreateBesideFailed, "msgCreateBesideFailed", "create a file beside %1")                                   \
    Sentence(NameNewFailed, "msgNameNewFailed", "name the new %1")                                                     \
    Sentence(SyncFolderFailed, "msgSyncFolderFailed", "sync the folder of %1")                                         \
    Sentence(SetModeFailed, "msgSetModeFailed", "set the mode of the new %1")                                          \
    Sentence(WriteFailed, "msgWriteFailed", "write %1")                                                                \
    Sentence(ReplaceFailed, "msgReplaceFailed", "replace %1")                                                          \
    Sentence(NotRegularFile, "msgNotRegularFile", "%1 is not a regular file")
PLATFORM_TEXT_SENTENCES(WHOLEFILE_SENTENCES)
#undef WHOLEFILE_SENTENCES

// A regular file opened for reading, or why not.
struct ReadableFile {
    // Open, with reads that wait as a regular file's do; -1 when not opened.
    int fd = -1;
    // The system's reason when fd is -1: EISDIR for a folder, EINVAL for
    // another file that is not regular.
    int error = 0;
    // There, but a folder, a pipe, a device or a socket.
    bool notRegular = false;
};

// Opens `path` for reading when it is a regular file (a link counts as the
// file it leads to). The open itself never waits: a pipe without a writer or
// a device is looked at and refused, never waited for. The caller closes fd.
ReadableFile OpenRegular(const std::string& path);

// The whole of the regular file `path` (a link counts as the file it leads
// to) into `bytes`, or why it cannot be read ("read <path>: <reason>"): a
// folder cannot be read as a whole file, and a pipe or a device node is
// "<path> is not a regular file", found without waiting on it.
text::Message ReadWhole(const std::string& path, std::string& bytes);

// What `path` is to a reader and to a save, for this program's identity.
struct FileFacts {
    // Something has the name, a link that leads nowhere too.
    bool named = false;
    // A link that leads to no file yet: a file still to be made, where the
    // link leads.
    bool leadsNowhere = false;
    // Why it cannot be read whole (ReadWhole); empty when it can.
    text::Message readWhy;
    // Why a save would be refused before it writes (MayReplace); empty when
    // it may go ahead.
    text::Message saveWhy;
    // A file that is there to be read or refused, not a name still to be made.
    bool There() const { return named && !leadsNowhere; }
};
FileFacts FactsOf(const std::string& path);

// 0 when this program's identity may make files in `folder`, else the
// system's reason (an errno value).
int CannotWriteInto(const std::string& folder);

// Fills the new file; returns an empty message or why it could not.
using Filler = std::function<text::Message(std::FILE* out)>;

// Returns an empty message when `target` holds what `fill` wrote, otherwise
// why not (with the system's message). No temporary file stays. A failure
// before the rename leaves the old file untouched; only the folder's sync
// comes after it, so when that fails the new file is in place but may not
// survive a crash. A new file gets the mode of the file it replaces, and its
// owner and group as far as this identity may give them: root always, so
// that an operator's file stays the operator's; another identity keeps the
// group where it is a member of it (a save is never refused for this). A file
// that this program's identity may not write (a read-only file, another
// user's) is refused untouched, even where its folder would let it be
// replaced.
text::Message WriteWhole(const std::string& target, const Filler& fill);
text::Message WriteWhole(const std::string& target, std::string_view bytes);

// Why WriteWhole would refuse `target` before it writes anything, asking
// what a save needs: the links at its end can be followed, they lead to a
// regular file, if anything ("<file> is not a regular file"; a folder is
// "replace <file>: Is a directory"), this program's
// identity may write the file they lead to ("replace <file>: <reason>"),
// when there is one, may make a file beside it ("create a file beside
// <file>: <reason>"), and may take that file's name in its folder: in a
// folder with the sticky bit only the file's owner, the folder's owner or
// a privileged identity may ("replace <file>: Operation not permitted").
// Empty when a save may go ahead.
text::Message MayReplace(const std::string& target);

}  // namespace platform::file
