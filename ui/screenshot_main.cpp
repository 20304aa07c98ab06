// upgrade-screenshot: pictures the operator program's windows in each state
// of the screenshot table, as PNG files in the folder given. It works on a
// copy of the program folder's settings and language files, with its own
// password, so the operator's settings stay untouched.

#include <QDir>
#include <QFile>
#include <QPixmap>
#include <QTemporaryDir>
#include <QWidget>
#include <cstdio>

#include "platform/ini/IniFile.h"
#include "ui/AppContext.h"
#include "ui/PasswordCheck.h"
#include "ui/ProfileAccess.h"
#include "ui/ScreenshotStates.h"
#include "ui/frmMain.h"
#include "ui/uConfig.h"

namespace {

// Few rounds: this password only guards a throw-away copy of the settings.
constexpr int ScreenshotHashIterations = 1000;

bool CopyProgramFolder(const QString& From, const QString& To) {
    if (!QDir().mkpath(To + "/Language")) return false;
    QFile::copy(From + "/Config.ini", To + "/Config.ini");
    const QDir languages(From + "/Language");
    for (const QString& name : languages.entryList({"*.lng"}, QDir::Files))
        if (!QFile::copy(languages.filePath(name), To + "/Language/" + name)) return false;
    return true;
}

void Settle() {
    for (int i = 0; i < 5; ++i) QCoreApplication::processEvents();
}

}  // namespace

int main(int argc, char** argv) {
    ui::TUpgradeApplication application(argc, argv);
    if (argc != 2) {
        std::fputs("usage: upgrade-screenshot OUTPUT-FOLDER\n", stderr);
        return 2;
    }
    const QString output = QString::fromLocal8Bit(argv[1]);
    QTemporaryDir folder;
    if (!folder.isValid() || !QDir().mkpath(output) ||
        !CopyProgramFolder(QCoreApplication::applicationDirPath(), folder.path())) {
        std::fputs("upgrade-screenshot: cannot prepare a copy of the program folder\n", stderr);
        return 1;
    }
    const std::string appDir = folder.path().toStdString() + "/";
    try {
        ui::InstallProfileDecoding();
        platform::ini::IniFile settings(appDir + ui::SettingsFileTitle);
        ui::WriteProfileString(settings, ui::TConfig::SettingsSection, "AdvancePw",
                               ui::HashAdminPassword(ui::ScreenshotPassword, ScreenshotHashIterations));
    } catch (const std::exception& error) {
        std::fprintf(stderr, "upgrade-screenshot: %s\n", error.what());
        return 1;
    }
    ui::TAppContext context(appDir, nullptr);
    int failures = 0;
    {
        TfrmMain window;
        window.show();
        Settle();
        for (const ui::TScreenshotState& state : ui::ScreenshotStates()) {
            QWidget* shown = state.Reach(window);
            Settle();
            const QString file = QDir(output).filePath(QString::fromStdString(state.Name) + ".png");
            if (shown == nullptr || !shown->grab().save(file)) {
                std::fprintf(stderr, "upgrade-screenshot: could not save %s\n", file.toLocal8Bit().constData());
                ++failures;
                continue;
            }
            std::printf("%s %dx%d\n", file.toLocal8Bit().constData(), shown->width(), shown->height());
        }
    }
    return failures == 0 ? 0 : 1;
}
