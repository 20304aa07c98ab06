#include "ui/OperationGuard.h"

#include <QAction>
#include <QWidget>
#include <algorithm>

namespace ui {

TOperationGuard& TOperationGuard::Instance() {
    static TOperationGuard guard;
    return guard;
}

void TOperationGuard::AddStarter(QWidget* Control) {
    std::erase_if(FWidgets, [](const TWidgetStarter& s) { return s.Control.isNull(); });
    FWidgets.push_back({Control, Control->isEnabled()});
    if (FRunning) Control->setEnabled(false);
}

void TOperationGuard::AddStarter(QAction* Action) {
    std::erase_if(FActions, [](const TActionStarter& s) { return s.Action.isNull(); });
    FActions.push_back({Action, Action->isEnabled()});
    if (FRunning) Action->setEnabled(false);
}

bool TOperationGuard::Begin() {
    if (FRunning) return false;
    FRunning = true;
    for (auto& s : FWidgets) {
        if (s.Control.isNull()) continue;
        s.WasEnabled = s.Control->isEnabled();
        s.Control->setEnabled(false);
    }
    for (auto& s : FActions) {
        if (s.Action.isNull()) continue;
        s.WasEnabled = s.Action->isEnabled();
        s.Action->setEnabled(false);
    }
    return true;
}

void TOperationGuard::End() {
    FRunning = false;
    for (auto& s : FWidgets) {
        if (!s.Control.isNull()) s.Control->setEnabled(s.WasEnabled);
    }
    for (auto& s : FActions) {
        if (!s.Action.isNull()) s.Action->setEnabled(s.WasEnabled);
    }
}

TOperationScope::TOperationScope() : FAcquired(TOperationGuard::Instance().Begin()) {}

TOperationScope::~TOperationScope() {
    if (FAcquired) TOperationGuard::Instance().End();
}

}  // namespace ui
