#pragma once
// No exception may leave a Qt slot or event handler: each handler body runs
// inside CatchingErrors, which shows the error's text in a message box, and
// the program goes on.

#include <exception>
#include <utility>

class QWidget;

namespace ui {

// Shows the text of the error being handled (call inside a catch block); a
// settings file that could not be written is told in the language of
// Parent's window.
void ReportCurrentError(QWidget* Parent) noexcept;

template <class TBody>
void CatchingErrors(QWidget* Parent, TBody&& Body) noexcept {
    try {
        std::forward<TBody>(Body)();
    } catch (...) {
        ReportCurrentError(Parent);
    }
}

}  // namespace ui
