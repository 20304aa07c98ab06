#pragma once
// One link operation at a time. Every wait of a link operation pumps window
// messages, so without this guard a second operation (Start, Check Version,
// Device SN, the owner-information Write) could start inside the first and
// close its link under it. While an operation runs, the controls that start
// one are disabled; they get their previous state back when it ends.

#include <QPointer>
#include <functional>
#include <vector>

class QAction;
class QObject;
class QWidget;

namespace ui {

class TOperationGuard {
public:
    // The program's one guard.
    static TOperationGuard& Instance();

    bool Running() const { return FRunning; }
    // An operation runs on the serial or UDP link (the USB-HID device was
    // not connected when it began). The reaction to a USB-HID device change
    // closes the open link, so it waits until such an operation has ended;
    // an operation on the USB-HID link needs it while it runs.
    bool HoldsDeviceChanges() const { return FRunning && !FOverUsb; }
    // Registers a control that starts a link operation, or one that must not
    // be used while one runs (from the next operation on).
    void AddStarter(QWidget* Control);
    void AddStarter(QAction* Action);
    // Listener runs each time an operation has ended, while Context lives;
    // it runs from a scope's end, so it must not throw.
    void AddEndListener(QObject* Context, std::function<void()> Listener);

private:
    friend class TOperationScope;
    bool Begin();
    void End();

    struct TWidgetStarter {
        QPointer<QWidget> Control;
        bool Disabled = false;  // by the guard, for the running operation
    };
    struct TActionStarter {
        QPointer<QAction> Action;
        bool Disabled = false;
    };
    struct TEndListener {
        QPointer<QObject> Context;
        std::function<void()> Listener;
    };
    bool FRunning = false;
    bool FOverUsb = false;
    std::vector<TWidgetStarter> FWidgets;
    std::vector<TActionStarter> FActions;
    std::vector<TEndListener> FEndListeners;
};

// Holds the guard for one operation. Acquired() is false when another
// operation already runs; the caller then does nothing.
class TOperationScope {
public:
    TOperationScope();
    ~TOperationScope();
    TOperationScope(const TOperationScope&) = delete;
    TOperationScope& operator=(const TOperationScope&) = delete;

    bool Acquired() const { return FAcquired; }
    // Ends the operation before the scope does, so that what the caller
    // shows afterwards (the result message) is shown with no operation
    // running. Once only; the scope's end then does nothing.
    void End();

private:
    bool FAcquired;
};

}  // namespace ui
