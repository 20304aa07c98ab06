#include "ui/SlotErrorBarrier.h"

#include <cstdio>
#include <stdexcept>
#include <string>

#include "ui/ProfileAccess.h"
#include "ui/Prompts.h"
#include "ui/MessageLanguage.h"

namespace ui {

namespace {

TRefusalMemory* refusals = nullptr;

}  // namespace

void SetRefusalMemory(TRefusalMemory* Memory) noexcept { refusals = Memory; }

void ReportCurrentError(QWidget* Parent) noexcept {
    QString text;
    // Whether the error is a settings file's refused save.
    bool refusedSave = false;
    try {
        throw;
    } catch (const EProfileError& error) {
        // In the window's language, whose sentences its forms hold.
        text = InLanguage(Parent, error.Reason());
        refusedSave = true;
    } catch (const std::exception& error) {
        text = QString::fromUtf8(error.what());
    } catch (...) {
        text = InLanguage(Parent, platform::text::MakeMessage(UnexpectedError));
    }
    try {
        if (refusedSave && refusals != nullptr && refusals->ToldBefore(text)) {
            refusals->Log(text);
        } else {
            Prompts().ShowMessage(Parent, text);
        }
    } catch (...) {
        // The report itself failed: keep the text on the error stream.
        std::fprintf(stderr, "upgrade: %s\n", text.toUtf8().constData());
    }
}

}  // namespace ui
