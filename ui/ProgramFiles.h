#pragma once
// Where the operator program's own files live. The language files are read
// from the program's folder. The settings and lists ("Config.ini", "OEM.dat",
// "ftflist.dat") stay beside the program while it may write its folder, as
// when it runs from where it was built; an installed program in a folder
// that only the administrator may change keeps them in the user's own
// configuration folder instead, which starts with copies of the ones
// shipped beside the program.

#include <string>

namespace ui {

// The folder under the user's configuration folder that holds the files.
inline constexpr const char* UserFolderTitle = "upgrade";

// The user's folder for the settings and lists, ending with '/'.
std::string UserSettingsFolder();

// The folder of the settings and lists, ending with '/': ProgramDir when the
// program may write it, else UserDir, created when missing, into which each
// shipped file that is not there yet is first copied from ProgramDir.
std::string ChooseSettingsFolder(const std::string& ProgramDir, const std::string& UserDir);

}  // namespace ui
