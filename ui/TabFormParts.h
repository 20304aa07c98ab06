#pragma once
// Pieces the Pack and Device Info tabs are built from alike.

#include <span>
#include <string>

#include "platform/text/Message.h"
#include "ui/SlotErrorBarrier.h"

class QLabel;
class QString;
class QVBoxLayout;
class QWidget;

namespace ui {

class TCaptionPanel;
class TLangForm;

// Where the settings or list file Title lives (see ProgramFiles.h).
std::string ProgramFile(const char* Title);

// Gives a docked tab its outer layout, without margins. The main window
// sets the size; the tab adds no minimum of its own.
QVBoxLayout* DockedTabLayout(QWidget* Tab);

// A panel without bevel, owned by Form under Name.
TCaptionPanel* PlainPanel(TLangForm& Form, QWidget* Parent, const char* Name);

// A hidden label, owned by Form under Name, that holds the text of one of
// the form's messages, so that the message follows the language as every
// caption does.
QLabel* MessageLabel(TLangForm& Form, QWidget* Parent, const char* Name, const char* Text);

// Hidden labels, owned by Form under each sentence's name, that hold the
// sentences the engines write about a failure, so that they follow the
// language with the form's own messages.
void MessageLabels(TLangForm& Form, QWidget* Parent, std::span<const platform::text::MessageText* const> Texts);

// Message in the language of Form, whose labels above hold its sentences; a
// sentence without a label keeps its own wording.
QString InLanguage(const QWidget* Form, const platform::text::Message& Message);

// A slot that runs Handler of Form, its errors shown to the operator.
template <class TForm>
auto ErrorBarrierSlot(TForm* Form, void (TForm::*Handler)()) {
    return [Form, Handler] { CatchingErrors(Form, [&] { (Form->*Handler)(); }); };
}

}  // namespace ui
