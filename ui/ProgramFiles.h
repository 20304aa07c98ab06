#pragma once
// Where the operator program's own files live. The language files are read
// from the program's folder. The settings and lists ("Config.ini", "OEM.dat",
// "ftflist.dat") stay beside the program while it may write its folder, as
// when it runs from where it was built; an installed program in a folder
// that only the administrator may change keeps them in the user's own
// configuration folder instead, which starts with copies of the ones
// shipped beside the program. Each file is placed on its own: a copy of the
// user's that can be read is read where it stands, even in a folder that
// cannot be written; a file with no readable copy is read in the program's
// folder. Whatever cannot be read or saved is noted once, saying what the
// run uses instead, so the operator never runs on built-in defaults or loses
// a change unawares.

#include <string>
#include <vector>

#include "link/uCommApplication.h"
#include "platform/text/Message.h"

namespace ui {

// The folder under the user's configuration folder that holds the files.
inline constexpr const char* UserFolderTitle = "upgrade";

// The settings and lists by their titles; the link layer names the settings
// file, which the engine reads too.
using ::SettingsFileTitle;
inline constexpr const char* OwnerInfoFileTitle = "OEM.dat";
inline constexpr const char* PackListFileTitle = "ftflist.dat";

// Where the settings or list file Title lives this run, as the application
// context (AppContext.h) placed it (TSettingsPlace::FileOf); Title alone
// while there is none.
std::string OperatorsCopy(const char* Title);

namespace programfiles {

// What a run uses in place of a file, each followed by why: the folder or
// the file that could not be had, and the system's reason. A file read in
// one place and saved in another names both, so that "there" never stands
// for a folder the save would not go to.
#define PROGRAMFILES_SENTENCES(Sentence)                                                                               \
    Sentence(SettingsReadInPlace, "msgSettingsReadInPlace",                                                            \
             "The settings and lists are read from %1 and cannot be saved in %2")                                      \
    Sentence(FileReadInPlace, "msgFileReadInPlace", "%1 is read from %2 and cannot be saved there")                    \
    Sentence(FileReadInPlaceOfCopy, "msgFileReadInPlaceOfCopy", "%1 is read from %2 and cannot be saved to %3")        \
    Sentence(FileDefaults, "msgFileDefaults", "This run uses built-in defaults in place of %1")                        \
    Sentence(FileNotThere, "msgFileNotThere", "%1 is not there yet and cannot be saved in %2")                         \
    Sentence(FileDefaultsCopiedLater, "msgFileDefaultsCopiedLater",                                                    \
             "This run uses built-in defaults in place of %1, which a later start copies into %2 once it can be read") \
    Sentence(MakeFolderFailed, "msgMakeFolderFailed", "make the folder %1")                                            \
    Sentence(WriteFolderFailed, "msgWriteFolderFailed", "write into %1")
PLATFORM_TEXT_SENTENCES(PROGRAMFILES_SENTENCES)
#undef PROGRAMFILES_SENTENCES

}  // namespace programfiles

// A settings or list file read in the program's folder in place of the
// user's copy, which could not be had. A change to it belongs in that copy:
// it is refused for the reason noted at start, and the program's file, which
// the run reads, is never written in its place.
struct TStandIn {
    std::string Title;
    // The file read: the program's folder's.
    std::string File;
    // The user's copy, where a save belongs, and why it could not be had.
    std::string Copy;
    platform::text::Message Why;
};

// Where the settings and lists are read and written this run: chosen once
// at start and kept by the application context, which every form asks.
struct TSettingsPlace {
    // The program's folder, ending with '/'.
    std::string ProgramFolder;
    // The folder of the settings and lists, ending with '/'.
    std::string Folder;
    // The files read in the program's folder in place of the user's copies:
    // those with no copy there that could be read, or, when Folder is the
    // program's folder because the user's could not be used, those a save
    // could not replace there.
    std::vector<TStandIn> InProgramFolder;
    // What cannot be read or saved where it should be, and what the run uses
    // instead; one log line each.
    std::vector<platform::text::Message> Notes;

    // The stand-in read at File, or nullptr when File is none: a save of a
    // change to it is refused with the stand-in's reason.
    const TStandIn* StandInAt(const std::string& File) const;
    // The folder of the file Title (Folder, or the program's folder for a
    // stand-in), ending with '/'.
    std::string FolderOf(const std::string& Title) const;
    // The file Title, read and saved this run.
    std::string FileOf(const std::string& Title) const { return FolderOf(Title) + Title; }
};

// The user's folder for the settings and lists, ending with '/':
// "upgrade" under $XDG_CONFIG_HOME, or under ~/.config when that is empty
// or not an absolute path. Both are taken byte for byte, whatever their
// encoding.
std::string UserSettingsFolder();

// ProgramDir when the program may write it. Otherwise UserDir, created when
// missing, into which each shipped file that has no copy there yet is first
// copied from ProgramDir (one that cannot be read is not copied, so that a
// later start still does). A copy that is a link stands for the file it
// leads to; one that leads to no file yet is a copy still to be made, where
// it leads. A file whose copy cannot be read, or that has no copy and cannot
// get one, is read in ProgramDir. When UserDir cannot be made, or cannot be
// written and holds none of the files, everything is read in ProgramDir.
// Whether a file can be saved is asked as the save asks it
// (platform::file::MayReplace), for every file, shipped or not: a file that
// cannot be saved is noted whether or not it is there yet. Both folders end
// with '/'.
TSettingsPlace ChooseSettingsFolder(const std::string& ProgramDir, const std::string& UserDir);

// The stand-in read at File this run (TSettingsPlace::StandInAt of the
// application context, AppContext.h), or nullptr when File is none or there
// is no context.
const TStandIn* StandInAt(const std::string& File);

}  // namespace ui
