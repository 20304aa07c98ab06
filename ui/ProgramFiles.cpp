#include "ui/ProgramFiles.h"

#include <fcntl.h>
#include <unistd.h>

#include <QDir>
#include <QFile>
#include <cerrno>
#include <cstdlib>
#include <filesystem>

#include "platform/file/WholeFile.h"
#include "ui/frmDeviceInfo.h"
#include "ui/frmFileTransform.h"
#include "ui/uConfig.h"

namespace ui {

namespace {

using platform::text::Message;

// The files the program writes beside itself.
constexpr const char* SettingsFiles[] = {TConfig::FileTitle, TfrmDeviceInfo::OwnerInfoFileTitle,
                                         TfrmFileTransform::ListFileTitle};

// The whole of File into Bytes, or why it cannot be read.
Message ReadWhole(const std::string& File, std::string& Bytes) {
    const int fd = ::open(File.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return platform::text::SystemMessage(ReadFileFailed, {File}, errno);
    char buffer[8192];
    for (;;) {
        const ssize_t got = ::read(fd, buffer, sizeof buffer);
        if (got == 0) break;
        if (got < 0) {
            if (errno == EINTR) continue;
            const int err = errno;
            ::close(fd);
            return platform::text::SystemMessage(ReadFileFailed, {File}, err);
        }
        Bytes.append(buffer, static_cast<std::size_t>(got));
    }
    ::close(fd);
    return {};
}

// Whether this program may write into Folder, by the identity it opens
// files with.
bool MayWrite(const std::string& Folder) {
    return ::faccessat(AT_FDCWD, Folder.c_str(), W_OK | X_OK, AT_EACCESS) == 0;
}

Message About(Message Why, const platform::text::MessageText& Subject, std::vector<std::string> Args) {
    Why.Subject = &Subject;
    Why.SubjectArgs = std::move(Args);
    return Why;
}

// Copies the shipped file Title into UserDir unless a copy is there. A
// shipped file that cannot be read is not copied, so that a start after its
// mode is mended still copies it; one that cannot be copied is read in place.
// Returns false when the file is read in place, and why in Note.
bool Seed(const std::string& ProgramDir, const std::string& UserDir, const std::string& Title, Message& Note) {
    const std::string from = ProgramDir + Title;
    const std::string to = UserDir + Title;
    std::error_code error;
    if (std::filesystem::exists(std::filesystem::symlink_status(to, error)) ||
        !std::filesystem::is_regular_file(from, error)) {
        return true;
    }
    std::string bytes;
    Message why = ReadWhole(from, bytes);
    if (!why.Empty()) {
        Note = About(std::move(why), FileCopiedLater, {Title, UserDir});
        return false;
    }
    why = platform::file::WriteWhole(to, bytes);
    if (!why.Empty()) {
        Note = About(std::move(why), FileReadInPlace, {Title, ProgramDir});
        return false;
    }
    return true;
}

}  // namespace

std::string UserSettingsFolder() {
    // A relative value is ignored, as the base-directory rules say: it would
    // put the settings under whatever folder the program was started in.
    const char* base = std::getenv("XDG_CONFIG_HOME");
    const std::string folder = base != nullptr && base[0] == '/'
                                   ? std::string(base)
                                   : QFile::encodeName(QDir::homePath()).toStdString() + "/.config";
    return folder + "/" + UserFolderTitle + "/";
}

TSettingsPlace ChooseSettingsFolder(const std::string& ProgramDir, const std::string& UserDir) {
    TSettingsPlace place{ProgramDir, {}, {}};
    if (MayWrite(ProgramDir)) return place;
    std::error_code error;
    std::filesystem::create_directories(UserDir, error);
    if (error) {
        place.Notes.push_back(About(platform::text::SystemMessage(MakeFolderFailed, {UserDir}, error.value()),
                                    SettingsReadInPlace, {ProgramDir})
                                  .English());
        return place;
    }
    if (!MayWrite(UserDir)) {
        place.Notes.push_back(
            About(platform::text::SystemMessage(WriteFolderFailed, {UserDir}, errno), SettingsReadInPlace, {ProgramDir})
                .English());
        return place;
    }
    place.Folder = UserDir;
    for (const char* title : SettingsFiles) {
        Message note;
        if (Seed(ProgramDir, UserDir, title, note)) continue;
        place.InProgramFolder.emplace_back(title);
        place.Notes.push_back(note.English());
    }
    return place;
}

}  // namespace ui
