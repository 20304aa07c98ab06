/*
 * Builds and tears down the operator program's process-wide objects. The constructor creates the
 * comm application and installs a message pump that runs Qt events and then the HID system. It
 * watches the HID change descriptor with a socket notifier, creates device info, configuration and
 * the engine objects, and finally publishes itself in the global AppContext. The destructor clears
 * the global first and frees the objects in reverse order. StandInAt and OperatorsCopy read
 * through the global and fall back when no context exists.
 */
#include "ui/AppContext.h"

#include <QAbstractEventDispatcher>
#include <QCoreApplication>
#include <QSocketNotifier>
#include <cstdio>

#include "engine/uComm.h"
#include "engine/uDeviceInfo.h"
#include "engine/uDeviceUpdate.h"
#include "engine/uDeviceVersion.h"
#include "engine/uFileTransform.h"
#include "link/uCommApplication.h"
#include "link/uHidAssist.h"
#include "ui/BusyIndicator.h"
#include "ui/ProfileAccess.h"
#include "ui/MessageLanguage.h"
#include "ui/uConfig.h"

ui::TAppContext* AppContext = nullptr;

namespace ui {

TUpgradeApplication::TUpgradeApplication(int& Argc, char** Argv) : QApplication(Argc, Argv) {}

// Any exception leaving an event handler is reported and the event counts as unhandled, so the
// event loop keeps running.
bool TUpgradeApplication::notify(QObject* Receiver, QEvent* Event) {
    try {
        return QApplication::notify(Receiver, Event);
    } catch (...) {
        ReportCurrentError(nullptr);
        return false;
    }
}

TAppContext::TAppContext(const std::string& AppDir, std::shared_ptr<uCommDevice::THidSystem> Hid)
    : FHid(std::move(Hid)),
      FSettingsPlace(ChooseSettingsFolder(AppDir, UserSettingsFolder())),
      FRefusals([](const QString& Text) {
          // Refusals go to the comm log once it exists, and to stderr otherwise.
          if (CommApplication != nullptr) {
              CommApplication->Log(nullptr, Text.toStdString());
          } else {
              std::fprintf(stderr, "upgrade: %s\n", Text.toUtf8().constData());
          }
      }) {
    InstallProfileDecoding();
    CreateCommApplication(FHid);
    CommApplication->AppDir = AppDir;
    CommApplication->SettingsPath = FSettingsPlace.FileOf(SettingsFileTitle);
    CommApplication->SetBusyIndicator(ShowBusyPanel);
    // The pump and the notifier hold only a weak pointer, so they never keep the HID system alive;
    // once it is gone they skip Pump.
    std::weak_ptr<uCommDevice::THidSystem> hid = FHid;
    msgpump::SetMessagePump([hid] {
        // Woken first: a window-system event (a close request among them)
        // whose wake-up coincided with posted events can otherwise wait
        // unseen in the platform's queue until the next one arrives, which
        // may be only once a result box has blocked the window.
        if (QAbstractEventDispatcher* loop = QCoreApplication::eventDispatcher()) loop->wakeUp();
        QCoreApplication::processEvents();
        if (auto system = hid.lock()) system->Pump();
    });
    if (FHid != nullptr) {
        CreateHidDeviceAssist(FHid);
        const int descriptor = FHid->ChangeDescriptor();
        // A negative descriptor means no notifier, and HID changes are then pumped only through
        // the message pump.
        if (descriptor >= 0) {
            FHidNotifier = std::make_unique<QSocketNotifier>(descriptor, QSocketNotifier::Read);
            QObject::connect(FHidNotifier.get(), &QSocketNotifier::activated, [hid] {
                // Errors thrown by Pump are caught here instead of escaping into Qt's event
                // dispatch.
                CatchingErrors(nullptr, [&] {
                    if (auto system = hid.lock()) system->Pump();
                });
            });
        }
    }
    CreateDeviceInfo();
    uComm::CreateDeviceUpdateLogo();
    Config = new TConfig(FSettingsPlace.FolderOf(SettingsFileTitle), AppDir);
    Config->StandIn = FSettingsPlace.StandInAt(Config->FileName);
    // The device code page comes from Config, so Config must exist first; device info and the file
    // transform both get the same code page.
    const std::string codePage = Config->GetDeviceCodePage();
    DeviceInfo->DeviceCodePage = codePage;
    DeviceUpdate = new TDeviceUpdate();
    VCard = new TVCard();
    DeviceVersion = new TDeviceVersion();
    FileTransform = new TFileTransform();
    FileTransform->DeviceCodePage = codePage;
    SetRefusalMemory(&FRefusals);
    ::AppContext = this;
}

TAppContext::~TAppContext() {
    ::AppContext = nullptr;
    // Teardown runs in reverse order of creation: the notifier goes before the HID assist, and the
    // pump is removed before the comm application it logs through is freed.
    SetRefusalMemory(nullptr);
    delete FileTransform;
    FileTransform = nullptr;
    delete DeviceVersion;
    DeviceVersion = nullptr;
    delete VCard;
    VCard = nullptr;
    delete DeviceUpdate;
    DeviceUpdate = nullptr;
    delete Config;
    Config = nullptr;
    uComm::FreeDeviceUpdateLogo();
    FreeDeviceInfo();
    FHidNotifier.reset();
    FreeHidDeviceAssist();
    msgpump::SetMessagePump(nullptr);
    FreeCommApplication();
}

void TAppContext::AnnounceDevices() {
    // Without a HID system nothing is announced.
    if (FHid != nullptr) FHid->DeviceChange();
}

void TAppContext::LogSettingsNotes(const QWidget* Window) {
    for (const platform::text::Message& note : FSettingsPlace.Notes) {
        // Without a window each note is logged in English. The notes are then cleared, so a second
        // call logs nothing.
        CommApplication->Log(nullptr, Window != nullptr ? InLanguage(Window, note).toStdString() : note.English());
    }
    FSettingsPlace.Notes.clear();
}

const TStandIn* StandInAt(const std::string& File) {
    return ::AppContext != nullptr ? ::AppContext->SettingsPlace().StandInAt(File) : nullptr;
}

std::string OperatorsCopy(const char* Title) {
    // Without a context, the bare title serves as the file path.
    return ::AppContext != nullptr ? ::AppContext->SettingsPlace().FileOf(Title) : std::string(Title);
}

std::string ProgramFolder() { return QCoreApplication::applicationDirPath().toStdString() + "/"; }

}  // namespace ui
