#pragma once
// No exception may leave a Qt slot or event handler: each handler body runs
// inside CatchingErrors (a form's handler connected as ErrorBarrierSlot),
// which shows the error's text in a message box, and the program goes on.

#include <exception>
#include <utility>

#include "platform/text/Message.h"

class QWidget;

namespace ui {

inline constexpr platform::text::MessageText UnexpectedError{"msgUnexpectedError",
                                                             "An unexpected error stopped the operation."};

// Shows the text of the error being handled (call inside a catch block); a
// settings file that could not be written, and an error that says nothing
// of itself, are told in the language of Parent's window (without Parent,
// the program's). A settings file's refused save is shown in a box the first
// time in a run and only logged after that.
void ReportCurrentError(QWidget* Parent) noexcept;

template <class TBody>
void CatchingErrors(QWidget* Parent, TBody&& Body) noexcept {
    try {
        std::forward<TBody>(Body)();
    } catch (...) {
        ReportCurrentError(Parent);
    }
}

// A slot that runs Handler of Form, its errors shown to the operator over
// Form.
template <class TForm>
auto ErrorBarrierSlot(TForm* Form, void (TForm::*Handler)()) {
    return [Form, Handler] { CatchingErrors(Form, [&] { (Form->*Handler)(); }); };
}

}  // namespace ui
