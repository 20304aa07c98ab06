/*
 * Creates hidden plain-text labels that carry a form's message sentences, and builds messages from
 * them. A sentence is found by the label's objectName, searching from the form outward through its
 * parent widgets, or across all top-level windows when no form is given.
 */
#include "ui/MessageLanguage.h"

#include <QApplication>
#include <QLabel>

#include "ui/LangComponents.h"

namespace ui {

namespace {

// The label holding the sentence Name, in Form or the windows around it.
const QLabel* SentenceLabel(const QWidget* Form, const QString& Name) {
    // findChild searches recursively, so each step covers that widget's whole subtree, and the
    // nearest enclosing widget that holds a match wins.
    for (const QWidget* around = Form; around != nullptr; around = around->parentWidget()) {
        if (const auto* label = around->findChild<QLabel*>(Name)) return label;
    }
    // With a form given but no match found, the top-level windows are not searched.
    if (Form != nullptr) return nullptr;
    for (const QWidget* window : QApplication::topLevelWidgets()) {
        if (const auto* label = window->findChild<QLabel*>(Name)) return label;
    }
    return nullptr;
}

}  // namespace

QLabel* MessageLabel(TLangForm& Form, QWidget* Parent, const char* Name, const char* Text) {
    auto* label = Form.Own(new QLabel(QString::fromUtf8(Text), Parent), Name);
    // Plain text keeps translated wording from being interpreted as markup. The label stays hidden
    // and serves only as a carrier that the engines translate.
    label->setTextFormat(Qt::PlainText);
    label->hide();
    return label;
}

void MessageLabels(TLangForm& Form, QWidget* Parent, std::span<const platform::text::MessageText* const> Texts) {
    for (const platform::text::MessageText* text : Texts) MessageLabel(Form, Parent, text->Name, text->Wording);
}

QString InLanguage(const QWidget* Form, const platform::text::Message& Message) {
    return QString::fromStdString(Message.Render([Form](const platform::text::MessageText& Text) {
        const QLabel* label = SentenceLabel(Form, QString::fromUtf8(Text.Name));
        // A sentence with no label keeps the built-in wording.
        return label != nullptr ? label->text().toStdString() : std::string(Text.Wording);
    }));
}

}  // namespace ui
