#include "ui/SlotErrorBarrier.h"

#include <QString>
#include <cstdio>
#include <stdexcept>
#include <string>

#include "ui/AppContext.h"
#include "ui/ProfileAccess.h"
#include "ui/Prompts.h"
#include "ui/MessageLanguage.h"

namespace ui {

void ReportCurrentError(QWidget* Parent) noexcept {
    QString text;
    // The settings file whose save was refused, if that is the error.
    std::string refused;
    try {
        throw;
    } catch (const EProfileError& error) {
        // In the window's language, whose sentences its forms hold.
        text = InLanguage(Parent, error.Reason());
        refused = error.File();
    } catch (const std::exception& error) {
        text = QString::fromUtf8(error.what());
    } catch (...) {
        text = InLanguage(Parent, platform::text::MakeMessage(UnexpectedError));
    }
    try {
        // A settings file that cannot be saved is shown once a run; every
        // later change or close that meets it again is only logged, with the
        // same sentence.
        if (!refused.empty() && RefusalShownBefore(refused)) {
            LogLine(text);
        } else {
            Prompts().ShowMessage(Parent, text);
        }
    } catch (...) {
        // The report itself failed: keep the text on the error stream.
        std::fprintf(stderr, "upgrade: %s\n", text.toUtf8().constData());
    }
}

}  // namespace ui
