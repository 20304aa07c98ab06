#include "ui/ProgramFiles.h"

#include <unistd.h>

#include <QStandardPaths>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "platform/file/WholeFile.h"
#include "ui/frmDeviceInfo.h"
#include "ui/frmFileTransform.h"
#include "ui/uConfig.h"

namespace ui {

namespace {

// The files the program writes beside itself.
constexpr const char* SettingsFiles[] = {TConfig::FileTitle, TfrmDeviceInfo::OwnerInfoFileTitle,
                                         TfrmFileTransform::ListFileTitle};

// A shipped file that cannot be copied is left out: the program then starts
// from the file's defaults, and its first save there says why it fails.
void Seed(const std::string& From, const std::string& To) {
    std::error_code error;
    if (std::filesystem::exists(std::filesystem::symlink_status(To, error)) ||
        !std::filesystem::is_regular_file(From, error)) {
        return;
    }
    std::ifstream in(From, std::ios::binary);
    std::ostringstream bytes;
    bytes << in.rdbuf();
    if (in.bad()) return;
    platform::file::WriteWhole(To, bytes.str());
}

}  // namespace

std::string UserSettingsFolder() {
    return QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation).toStdString() + "/" +
           UserFolderTitle + "/";
}

std::string ChooseSettingsFolder(const std::string& ProgramDir, const std::string& UserDir) {
    if (::access(ProgramDir.c_str(), W_OK) == 0) return ProgramDir;
    std::error_code error;
    std::filesystem::create_directories(UserDir, error);
    for (const char* title : SettingsFiles) Seed(ProgramDir + title, UserDir + title);
    return UserDir;
}

}  // namespace ui
