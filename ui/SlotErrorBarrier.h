#pragma once
// No exception may leave a Qt slot or event handler: each handler body runs
// inside CatchingErrors (a form's handler connected as ErrorBarrierSlot),
// which shows the error's text in a message box, and the program goes on.

#include <QString>
#include <exception>
#include <functional>
#include <set>
#include <utility>

#include "platform/text/Message.h"

class QWidget;

namespace ui {

inline constexpr platform::text::MessageText UnexpectedError{"msgUnexpectedError",
                                                             "An unexpected error stopped the operation."};

// What a run remembers of the settings files' refused saves it has told: a
// refusal is shown in a box the first time its sentence (the file and the
// reason) comes in the run, and only logged when the same sentence comes
// again, so that every change or close that meets a file that cannot be
// saved does not stop the operator with the same box.
class TRefusalMemory {
public:
    // Log: where a refusal told before goes.
    explicit TRefusalMemory(std::function<void(const QString&)> Log) : FLog(std::move(Log)) {}
    // Whether Sentence was told before in this run; the first asking for
    // each sentence is told no and counts it told.
    bool ToldBefore(const QString& Sentence) { return !FTold.insert(Sentence).second; }
    void Log(const QString& Sentence) const { FLog(Sentence); }

private:
    std::function<void(const QString&)> FLog;
    // One sentence per file and reason met, a handful in any run.
    std::set<QString> FTold;
};

// Makes Memory the run's memory of refusals (nullptr: none, every refusal is
// then shown in a box); its owner installs it for the run and takes it away
// before it ends.
void SetRefusalMemory(TRefusalMemory* Memory) noexcept;

// Shows the text of the error being handled (call inside a catch block); a
// settings file that could not be written, and an error that says nothing
// of itself, are told in the language of Parent's window (without Parent,
// the program's). A settings file's refused save goes through the run's
// memory of refusals.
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
