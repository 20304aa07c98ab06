#pragma once
// The language of the program's messages. A form holds each sentence it
// may show in a hidden label named after the sentence, so that the
// language engine translates it with the form's captions; a message is
// then put together from the labels of the form that shows it, or of the
// windows it lies in.

#include <span>

#include "platform/text/Message.h"

class QLabel;
class QString;
class QWidget;

namespace ui {

class TLangForm;

// A hidden label, owned by Form under Name, that holds the text of one of
// the form's messages, so that the message follows the language as every
// caption does.
QLabel* MessageLabel(TLangForm& Form, QWidget* Parent, const char* Name, const char* Text);

// Hidden labels, owned by Form under each sentence's name, that hold the
// sentences the engines write about a failure, so that they follow the
// language with the form's own messages.
void MessageLabels(TLangForm& Form, QWidget* Parent, std::span<const platform::text::MessageText* const> Texts);

// Message in the language of Form: each sentence from the label of that
// name in Form or, failing that, in the nearest window Form lies in that
// holds one. Without a form, the program's windows are asked. A sentence no
// label holds keeps its own wording.
QString InLanguage(const QWidget* Form, const platform::text::Message& Message);

}  // namespace ui
