#include "ui/TabFormParts.h"

#include <QLabel>
#include <QVBoxLayout>

#include "link/uCommApplication.h"
#include "ui/Controls.h"
#include "ui/LangComponents.h"

namespace ui {

std::string ProgramFile(const char* Title) {
    return CommApplication != nullptr ? CommApplication->SettingsFile(Title) : std::string(Title);
}

QVBoxLayout* DockedTabLayout(QWidget* Tab) {
    Tab->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Ignored);
    auto* layout = new QVBoxLayout(Tab);
    layout->setContentsMargins(0, 0, 0, 0);
    return layout;
}

TCaptionPanel* PlainPanel(TLangForm& Form, QWidget* Parent, const char* Name) {
    auto* panel = Form.Own(new TCaptionPanel(Parent), Name);
    panel->setFrameShape(QFrame::NoFrame);
    return panel;
}

QLabel* MessageLabel(TLangForm& Form, QWidget* Parent, const char* Name, const char* Text) {
    auto* label = Form.Own(new QLabel(QString::fromUtf8(Text), Parent), Name);
    label->setTextFormat(Qt::PlainText);
    label->hide();
    return label;
}

void MessageLabels(TLangForm& Form, QWidget* Parent, std::span<const platform::text::MessageText* const> Texts) {
    for (const platform::text::MessageText* text : Texts) MessageLabel(Form, Parent, text->Name, text->Wording);
}

QString InLanguage(const QWidget* Form, const platform::text::Message& Message) {
    return QString::fromStdString(Message.Render([Form](const platform::text::MessageText& Text) {
        const auto* label = Form->findChild<QLabel*>(QString::fromUtf8(Text.Name));
        return label != nullptr ? label->text().toStdString() : std::string(Text.Wording);
    }));
}

}  // namespace ui
