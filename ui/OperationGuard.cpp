#include "ui/OperationGuard.h"

#include <QAction>
#include <QWidget>
#include <algorithm>

#include "engine/uDeviceVersion.h"

namespace ui {

TOperationGuard& TOperationGuard::Instance() {
    static TOperationGuard guard;
    return guard;
}

void TOperationGuard::AddStarter(QWidget* Control) {
    std::erase_if(FWidgets, [](const TWidgetStarter& s) { return s.Control.isNull(); });
    FWidgets.push_back({Control, false});
}

void TOperationGuard::AddStarter(QAction* Action) {
    std::erase_if(FActions, [](const TActionStarter& s) { return s.Action.isNull(); });
    FActions.push_back({Action, false});
}

void TOperationGuard::AddEndListener(QObject* Context, std::function<void()> Listener) {
    std::erase_if(FEndListeners, [](const TEndListener& l) { return l.Context.isNull(); });
    FEndListeners.push_back({Context, std::move(Listener)});
}

bool TOperationGuard::Begin() {
    if (FRunning) return false;
    FRunning = true;
    FOverUsb = UsbConnected;
    // Only what is enabled in its own right is disabled and later given
    // back: a widget may be disabled through its parent, and a hidden action
    // counts as disabled, and neither must stay disabled for good.
    for (auto& s : FWidgets) {
        s.Disabled = !s.Control.isNull() && !s.Control->testAttribute(Qt::WA_ForceDisabled);
        if (s.Disabled) s.Control->setEnabled(false);
    }
    for (auto& s : FActions) {
        s.Disabled = !s.Action.isNull() && s.Action->isEnabled();
        if (s.Disabled) s.Action->setEnabled(false);
    }
    return true;
}

void TOperationGuard::End() {
    FRunning = false;
    for (auto& s : FWidgets) {
        if (s.Disabled && !s.Control.isNull()) s.Control->setEnabled(true);
    }
    for (auto& s : FActions) {
        if (s.Disabled && !s.Action.isNull()) s.Action->setEnabled(true);
    }
    // A copy: a listener may register another.
    const std::vector<TEndListener> listeners = FEndListeners;
    for (const TEndListener& l : listeners) {
        if (!l.Context.isNull() && l.Listener) l.Listener();
    }
}

TOperationScope::TOperationScope() : FAcquired(TOperationGuard::Instance().Begin()) {}

TOperationScope::~TOperationScope() { End(); }

void TOperationScope::End() {
    if (!FAcquired) return;
    FAcquired = false;
    TOperationGuard::Instance().End();
}

}  // namespace ui
