#include "ui/SlotErrorBarrier.h"

#include <QString>
#include <cstdio>
#include <stdexcept>

#include "ui/ProfileAccess.h"
#include "ui/Prompts.h"
#include "ui/MessageLanguage.h"

namespace ui {

void ReportCurrentError(QWidget* Parent) noexcept {
    QString text;
    try {
        throw;
    } catch (const EProfileError& error) {
        // In the window's language, whose sentences its forms hold.
        text = InLanguage(Parent, error.Reason());
    } catch (const std::exception& error) {
        text = QString::fromUtf8(error.what());
    } catch (...) {
        text = InLanguage(Parent, platform::text::MakeMessage(UnexpectedError));
    }
    try {
        Prompts().ShowMessage(Parent, text);
    } catch (...) {
        // The report itself failed: keep the text on the error stream.
        std::fprintf(stderr, "upgrade: %s\n", text.toUtf8().constData());
    }
}

}  // namespace ui
