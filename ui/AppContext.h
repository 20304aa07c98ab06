#pragma once
// The operator program's process-wide objects, created after the Qt
// application object in a fixed order and freed in reverse, after the main
// window is gone.

#include <QApplication>
#include <memory>
#include <string>
#include <vector>

#include "platform/text/Message.h"
#include "ui/ProgramFiles.h"
#include "ui/SlotErrorBarrier.h"

class QSocketNotifier;
class QWidget;

namespace uCommDevice {
class THidSystem;
}

namespace ui {

// The Qt application, with a last net under every event handler: an error
// that escapes one is shown and the program goes on.
class TUpgradeApplication : public QApplication {
public:
    TUpgradeApplication(int& Argc, char** Argv);
    bool notify(QObject* Receiver, QEvent* Event) override;
};

class TAppContext {
public:
    // AppDir: the program's folder, ending with '/'. Hid: the HID system of
    // the USB-HID link (nullptr: none; the USB-HID link then never opens).
    TAppContext(const std::string& AppDir, std::shared_ptr<uCommDevice::THidSystem> Hid);
    ~TAppContext();
    TAppContext(const TAppContext&) = delete;
    TAppContext& operator=(const TAppContext&) = delete;

    // One device change, so that a device already plugged in is found; run
    // once the main window and its listeners exist.
    void AnnounceDevices();
    // Logs, once, what cannot be read or saved where the operator keeps the
    // settings and lists, and what the run uses instead (ProgramFiles.h), in
    // the language of Window (nullptr: the program's own wording); run once
    // the main window and its listeners exist.
    void LogSettingsNotes(const QWidget* Window);
    // Where each settings and list file is read and saved this run, as
    // chosen at start.
    const TSettingsPlace& SettingsPlace() const { return FSettingsPlace; }

private:
    std::shared_ptr<uCommDevice::THidSystem> FHid;
    std::unique_ptr<QSocketNotifier> FHidNotifier;
    TSettingsPlace FSettingsPlace;
    // The refused saves told in this run; one told before goes to the log
    // (the Upgrade tab's log box), as the start notes do.
    TRefusalMemory FRefusals;
};

// The folder of the running program file, ending with '/'.
std::string ProgramFolder();

}  // namespace ui

// The process-wide application context; nullptr outside its lifetime.
extern ui::TAppContext* AppContext;
