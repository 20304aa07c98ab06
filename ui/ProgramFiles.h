#pragma once
// Where the operator program's own files live. The language files are read
// from the program's folder. The settings and lists ("Config.ini", "OEM.dat",
// "ftflist.dat") stay beside the program while it may write its folder, as
// when it runs from where it was built; an installed program in a folder
// that only the administrator may change keeps them in the user's own
// configuration folder instead, which starts with copies of the ones
// shipped beside the program. Where that folder cannot be used, or a shipped
// file cannot be copied into it, the shipped files are read in place, so the
// operator never runs on built-in defaults unawares.

#include <string>
#include <vector>

#include "platform/text/Message.h"

namespace ui {

// The folder under the user's configuration folder that holds the files.
inline constexpr const char* UserFolderTitle = "upgrade";

// Why the shipped files are read in place; each is followed by why the
// user's folder or the copy could not be had.
inline constexpr platform::text::MessageText SettingsReadInPlace{
    "msgSettingsReadInPlace", "The settings and lists are read from %1 and cannot be saved there"};
inline constexpr platform::text::MessageText FileReadInPlace{
    "msgFileReadInPlace", "%1 is read from %2 and cannot be saved there"};
inline constexpr platform::text::MessageText FileCopiedLater{
    "msgFileCopiedLater", "%1 is copied into %2 at a later start"};
inline constexpr platform::text::MessageText MakeFolderFailed{"msgMakeFolderFailed", "make the folder %1"};
inline constexpr platform::text::MessageText WriteFolderFailed{"msgWriteFolderFailed", "write into %1"};
inline constexpr platform::text::MessageText ReadFileFailed{"msgReadFileFailed", "read %1"};

// Where the settings and lists are read and written this run.
struct TSettingsPlace {
    // The folder of the settings and lists, ending with '/'.
    std::string Folder;
    // Titles of the shipped files read in place in the program's folder
    // although Folder is another (those that could not be copied there).
    std::vector<std::string> InProgramFolder;
    // Why the user's folder or a shipped file is not used as it should be,
    // one log line each (in the program's own wording).
    std::vector<std::string> Notes;
};

// The user's folder for the settings and lists, ending with '/':
// "upgrade" under $XDG_CONFIG_HOME, or under ~/.config when that is empty
// or not an absolute path.
std::string UserSettingsFolder();

// ProgramDir when the program may write it. Otherwise UserDir, created when
// missing, into which each shipped file that is not there yet is first
// copied from ProgramDir; a shipped file that cannot be read is not copied
// (the next start tries again) and, like one whose copy failed, is read in
// place. When UserDir cannot be made or written, ProgramDir. Both folders
// end with '/'.
TSettingsPlace ChooseSettingsFolder(const std::string& ProgramDir, const std::string& UserDir);

}  // namespace ui
