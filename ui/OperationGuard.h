#pragma once
// One link operation at a time. Every wait of a link operation pumps window
// messages, so without this guard a second operation (Start, Check Version,
// Device SN, the owner-information Write) could start inside the first and
// close its link under it. While an operation runs, the controls that start
// one are disabled; they get their previous state back when it ends.

#include <QPointer>
#include <vector>

class QAction;
class QWidget;

namespace ui {

class TOperationGuard {
public:
    // The program's one guard.
    static TOperationGuard& Instance();

    bool Running() const { return FRunning; }
    // Registers a control that starts a link operation (from the next
    // operation on).
    void AddStarter(QWidget* Control);
    void AddStarter(QAction* Action);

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
    bool FRunning = false;
    std::vector<TWidgetStarter> FWidgets;
    std::vector<TActionStarter> FActions;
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

private:
    bool FAcquired;
};

}  // namespace ui
