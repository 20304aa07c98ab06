#include "ui/ProgramFiles.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <filesystem>

#include "link/uCommApplication.h"
#include "platform/file/WholeFile.h"

namespace ui {

namespace {

using platform::text::Message;
using platform::text::SystemMessage;
using namespace programfiles;

// The files the program writes beside itself.
constexpr const char* SettingsFiles[] = {SettingsFileTitle, OwnerInfoFileTitle, PackListFileTitle};

// The stand-ins of this run (KeepStandIns).
std::vector<TStandIn> RunStandIns;

// The whole of File into Bytes, or why it cannot be read. A file that is no
// regular file (a folder, a pipe) cannot be read as settings.
Message ReadWhole(const std::string& File, std::string& Bytes) {
    const int fd = ::open(File.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) return SystemMessage(ReadFileFailed, {File}, errno);
    struct stat st {};
    const int statErr = ::fstat(fd, &st) != 0 ? errno : S_ISREG(st.st_mode) ? 0 : S_ISDIR(st.st_mode) ? EISDIR : EINVAL;
    if (statErr != 0) {
        ::close(fd);
        return SystemMessage(ReadFileFailed, {File}, statErr);
    }
    char buffer[8192];
    for (;;) {
        const ssize_t got = ::read(fd, buffer, sizeof buffer);
        if (got == 0) break;
        if (got < 0) {
            if (errno == EINTR) continue;
            const int err = errno;
            ::close(fd);
            return SystemMessage(ReadFileFailed, {File}, err);
        }
        Bytes.append(buffer, static_cast<std::size_t>(got));
    }
    ::close(fd);
    return {};
}

Message CannotRead(const std::string& File) {
    std::string ignored;
    return ReadWhole(File, ignored);
}

// Whether this program may write into Folder, by the identity it opens
// files with.
bool MayWrite(const std::string& Folder) {
    return ::faccessat(AT_FDCWD, Folder.c_str(), W_OK | X_OK, AT_EACCESS) == 0;
}

bool Exists(const std::string& Path) {
    std::error_code error;
    return std::filesystem::exists(std::filesystem::symlink_status(Path, error));
}

// Whether Path is a link that leads to no file yet: a file still to be made,
// where the link leads.
bool LeadsNowhere(const std::string& Path) {
    struct stat st {};
    return ::lstat(Path.c_str(), &st) == 0 && S_ISLNK(st.st_mode) && ::stat(Path.c_str(), &st) != 0 &&
           errno == ENOENT;
}

Message About(Message Why, const platform::text::MessageText& Subject, std::vector<std::string> Args) {
    Why.Subject = &Subject;
    Why.SubjectArgs = std::move(Args);
    return Why;
}

// The files of Folder that are there but cannot be read, noted with what the
// run uses; with ReadOnlyToo also those that can be read but not saved, and
// links to files not made yet that a save could not make.
void NoteUnusable(const std::string& Folder, bool ReadOnlyToo, std::vector<Message>& Notes) {
    for (const char* title : SettingsFiles) {
        const std::string file = Folder + title;
        if (!Exists(file)) continue;
        if (LeadsNowhere(file)) {
            Message why = ReadOnlyToo ? platform::file::MayReplace(file) : Message{};
            if (!why.Empty()) Notes.push_back(About(std::move(why), FileDefaults, {title}));
            continue;
        }
        Message why = CannotRead(file);
        if (!why.Empty()) {
            Notes.push_back(About(std::move(why), FileDefaults, {title}));
            continue;
        }
        why = ReadOnlyToo ? platform::file::MayReplace(file) : Message{};
        if (!why.Empty()) Notes.push_back(About(std::move(why), FileReadInPlace, {title, Folder}));
    }
}

// Everything is read in the program's folder, which cannot be written: one
// note for all, and one for each file there that cannot even be read.
void AllInProgramFolder(const std::string& ProgramDir, Message Why, TSettingsPlace& Place) {
    Place.Folder = ProgramDir;
    Place.Notes.push_back(About(std::move(Why), SettingsReadInPlace, {ProgramDir}));
    NoteUnusable(ProgramDir, false, Place.Notes);
}

// The file Title read in the program's folder in place of the user's copy
// Copy, which cannot be had for Why; Note says so.
void StandIn(const std::string& ProgramDir, const char* Title, const std::string& Copy, Message Why, Message Note,
             TSettingsPlace& Place) {
    Place.InProgramFolder.push_back({Title, ProgramDir + Title, Copy, std::move(Why)});
    Place.Notes.push_back(std::move(Note));
}

// As StandIn, noting that the shipped file is read, or the built-in
// defaults where it cannot be.
void InProgramFolder(const std::string& ProgramDir, const char* Title, const std::string& Copy, const Message& Why,
                     TSettingsPlace& Place) {
    const std::string shipped = ProgramDir + Title;
    const bool readable = Exists(shipped) && CannotRead(shipped).Empty();
    StandIn(ProgramDir, Title, Copy, Why,
            readable ? About(Why, FileReadInPlace, {Title, ProgramDir}) : About(Why, FileDefaults, {Title}), Place);
}

// Places the file Title in UserDir. A copy there that can be read is read
// there. Without a copy (or with a link that leads to no file yet), the
// shipped file is copied in, where a link leads, when it can be; one that
// cannot be read is not copied, so that a start after its mode is mended
// still copies it. Whether the copy can be saved is asked as a save asks it.
void PlaceFile(const std::string& ProgramDir, const std::string& UserDir, const char* Title, TSettingsPlace& Place) {
    const std::string copy = UserDir + Title;
    const std::string shipped = ProgramDir + Title;
    Message saveWhy = platform::file::MayReplace(copy);
    if (Exists(copy) && !LeadsNowhere(copy)) {
        Message why = CannotRead(copy);
        if (!why.Empty()) {
            InProgramFolder(ProgramDir, Title, copy, why, Place);
            return;
        }
        if (!saveWhy.Empty()) Place.Notes.push_back(About(std::move(saveWhy), FileReadInPlace, {Title, UserDir}));
        return;
    }
    // Nothing to copy: the first save makes the file, when it can.
    if (!Exists(shipped)) {
        if (!saveWhy.Empty()) Place.Notes.push_back(About(std::move(saveWhy), FileNotThere, {Title, UserDir}));
        return;
    }
    std::string bytes;
    Message why = ReadWhole(shipped, bytes);
    if (!why.Empty()) {
        // A save into the copy would keep the shipped file from being copied
        // once it can be read.
        StandIn(ProgramDir, Title, copy, why,
                saveWhy.Empty() ? About(why, FileDefaultsCopiedLater, {Title, UserDir})
                                : About(why, FileDefaults, {Title}),
                Place);
        return;
    }
    why = saveWhy.Empty() ? platform::file::WriteWhole(copy, bytes) : std::move(saveWhy);
    if (!why.Empty()) InProgramFolder(ProgramDir, Title, copy, why, Place);
}

// $HOME as it is, whatever its encoding; the root folder without one, as
// the toolkit has it.
std::string HomeFolder() {
    const char* home = std::getenv("HOME");
    std::string folder = home != nullptr ? home : "";
    while (folder.size() > 1 && folder.back() == '/') folder.pop_back();
    return folder.empty() || folder == "/" ? std::string() : folder;
}

}  // namespace

void KeepStandIns(std::vector<TStandIn> StandIns) { RunStandIns = std::move(StandIns); }

const TStandIn* StandInAt(const std::string& File) {
    const auto found = std::find_if(RunStandIns.begin(), RunStandIns.end(),
                                    [&](const TStandIn& standIn) { return standIn.File == File; });
    return found != RunStandIns.end() ? &*found : nullptr;
}

std::string ProgramFile(const char* Title) {
    return CommApplication != nullptr ? CommApplication->SettingsFile(Title) : std::string(Title);
}

std::string UserSettingsFolder() {
    // A relative value is ignored, as the base-directory rules say: it would
    // put the settings under whatever folder the program was started in.
    const char* base = std::getenv("XDG_CONFIG_HOME");
    const std::string folder = base != nullptr && base[0] == '/' ? std::string(base) : HomeFolder() + "/.config";
    return folder + "/" + UserFolderTitle + "/";
}

TSettingsPlace ChooseSettingsFolder(const std::string& ProgramDir, const std::string& UserDir) {
    TSettingsPlace place{ProgramDir, {}, {}};
    if (MayWrite(ProgramDir)) {
        NoteUnusable(ProgramDir, true, place.Notes);
        return place;
    }
    std::error_code error;
    std::filesystem::create_directories(UserDir, error);
    if (error) {
        AllInProgramFolder(ProgramDir, SystemMessage(MakeFolderFailed, {UserDir}, error.value()), place);
        return place;
    }
    Message writeWhy;
    if (!MayWrite(UserDir)) writeWhy = SystemMessage(WriteFolderFailed, {UserDir}, errno);
    const bool anyCopy = std::any_of(std::begin(SettingsFiles), std::end(SettingsFiles),
                                     [&](const char* title) { return Exists(UserDir + title); });
    if (!writeWhy.Empty() && !anyCopy) {
        AllInProgramFolder(ProgramDir, std::move(writeWhy), place);
        return place;
    }
    place.Folder = UserDir;
    for (const char* title : SettingsFiles) PlaceFile(ProgramDir, UserDir, title, place);
    return place;
}

}  // namespace ui
