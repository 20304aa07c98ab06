#include "ui/ProgramFiles.h"

#include <algorithm>
#include <cstdlib>
#include <filesystem>

#include "platform/file/WholeFile.h"

namespace ui {

namespace {

using platform::file::FactsOf;
using platform::file::FileFacts;
using platform::text::Message;
using platform::text::SystemMessage;
using namespace programfiles;

// The files the program writes beside itself.
constexpr const char* SettingsFiles[] = {SettingsFileTitle, OwnerInfoFileTitle, PackListFileTitle};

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
        FileFacts file = FactsOf(Folder + title);
        if (!file.named) continue;
        if (!file.leadsNowhere && !file.readWhy.Empty()) {
            Notes.push_back(About(std::move(file.readWhy), FileDefaults, {title}));
        } else if (ReadOnlyToo && !file.saveWhy.Empty()) {
            Notes.push_back(file.leadsNowhere ? About(std::move(file.saveWhy), FileDefaults, {title})
                                              : About(std::move(file.saveWhy), FileReadInPlace, {title, Folder}));
        }
    }
}

// Everything is read in the program's folder, which cannot be written: one
// note for all, and one for each file there that cannot even be read. Each
// file there that a save could not replace stands in for the user's copy,
// so that a change to it is refused for the reason noted.
void AllInProgramFolder(const std::string& ProgramDir, const std::string& UserDir, Message Why,
                        TSettingsPlace& Place) {
    Place.Folder = ProgramDir;
    for (const char* title : SettingsFiles) {
        if (!FactsOf(ProgramDir + title).saveWhy.Empty()) {
            Place.InProgramFolder.push_back({title, ProgramDir + title, UserDir + title, Why});
        }
    }
    Place.Notes.push_back(About(std::move(Why), SettingsReadInPlace, {ProgramDir, UserDir}));
    NoteUnusable(ProgramDir, false, Place.Notes);
}

// The file Title read in the program's folder in place of the user's copy
// Copy, which cannot be had for Why; Note says so.
void StandIn(const std::string& ProgramDir, const char* Title, const std::string& Copy, Message Why, Message Note,
             TSettingsPlace& Place) {
    Place.InProgramFolder.push_back({Title, ProgramDir + Title, Copy, std::move(Why)});
    Place.Notes.push_back(std::move(Note));
}

// Places the file Title in UserDir. A copy there that can be read is read
// there. Without a copy (or with a link that leads to no file yet), the
// shipped file is copied in, where a link leads, when it can be; one that
// cannot be read is not copied, so that a start after its mode is mended
// still copies it. Whether the copy can be saved is asked as a save asks it.
// A file whose copy cannot be had is read in ProgramDir, said to be read
// there, or, where it cannot be read either, to give way to the built-in
// defaults.
void PlaceFile(const std::string& ProgramDir, const std::string& UserDir, const char* Title, TSettingsPlace& Place) {
    const std::string copyPath = UserDir + Title;
    FileFacts copy = FactsOf(copyPath);
    const FileFacts shipped = FactsOf(ProgramDir + Title);
    const auto inProgramFolder = [&](const Message& Why) {
        StandIn(ProgramDir, Title, copyPath, Why,
                shipped.named && shipped.readWhy.Empty()
                    ? About(Why, FileReadInPlaceOfCopy, {Title, ProgramDir, copyPath})
                    : About(Why, FileDefaults, {Title}),
                Place);
    };
    if (copy.There()) {
        if (!copy.readWhy.Empty()) {
            inProgramFolder(copy.readWhy);
        } else if (!copy.saveWhy.Empty()) {
            Place.Notes.push_back(About(std::move(copy.saveWhy), FileReadInPlace, {Title, UserDir}));
        }
        return;
    }
    // Nothing to copy: the first save makes the file, when it can.
    if (!shipped.named) {
        if (!copy.saveWhy.Empty()) Place.Notes.push_back(About(std::move(copy.saveWhy), FileNotThere, {Title, UserDir}));
        return;
    }
    std::string bytes;
    Message why = platform::file::ReadWhole(ProgramDir + Title, bytes);
    if (!why.Empty()) {
        // A save into the copy would keep the shipped file from being copied
        // once it can be read.
        StandIn(ProgramDir, Title, copyPath, why,
                copy.saveWhy.Empty() ? About(why, FileDefaultsCopiedLater, {Title, UserDir})
                                     : About(why, FileDefaults, {Title}),
                Place);
        return;
    }
    why = copy.saveWhy.Empty() ? platform::file::WriteWhole(copyPath, bytes) : std::move(copy.saveWhy);
    if (!why.Empty()) inProgramFolder(why);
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

const TStandIn* TSettingsPlace::StandInAt(const std::string& File) const {
    const auto found = std::find_if(InProgramFolder.begin(), InProgramFolder.end(),
                                    [&](const TStandIn& standIn) { return standIn.File == File; });
    return found != InProgramFolder.end() ? &*found : nullptr;
}

std::string TSettingsPlace::FolderOf(const std::string& Title) const {
    const bool standIn = std::any_of(InProgramFolder.begin(), InProgramFolder.end(),
                                     [&](const TStandIn& file) { return file.Title == Title; });
    return standIn ? ProgramFolder : Folder;
}


std::string UserSettingsFolder() {
    // A relative value is ignored, as the base-directory rules say: it would
    // put the settings under whatever folder the program was started in.
    const char* base = std::getenv("XDG_CONFIG_HOME");
    const std::string folder = base != nullptr && base[0] == '/' ? std::string(base) : HomeFolder() + "/.config";
    return folder + "/" + UserFolderTitle + "/";
}

TSettingsPlace ChooseSettingsFolder(const std::string& ProgramDir, const std::string& UserDir) {
    TSettingsPlace place{ProgramDir, ProgramDir, {}, {}};
    if (platform::file::CannotWriteInto(ProgramDir) == 0) {
        NoteUnusable(ProgramDir, true, place.Notes);
        return place;
    }
    std::error_code error;
    std::filesystem::create_directories(UserDir, error);
    if (error) {
        AllInProgramFolder(ProgramDir, UserDir, SystemMessage(MakeFolderFailed, {UserDir}, error.value()), place);
        return place;
    }
    Message writeWhy;
    if (const int err = platform::file::CannotWriteInto(UserDir)) writeWhy = SystemMessage(WriteFolderFailed, {UserDir}, err);
    const bool anyCopy = std::any_of(std::begin(SettingsFiles), std::end(SettingsFiles),
                                     [&](const char* title) { return FactsOf(UserDir + title).named; });
    if (!writeWhy.Empty() && !anyCopy) {
        AllInProgramFolder(ProgramDir, UserDir, std::move(writeWhy), place);
        return place;
    }
    place.Folder = UserDir;
    for (const char* title : SettingsFiles) PlaceFile(ProgramDir, UserDir, title, place);
    return place;
}

}  // namespace ui
