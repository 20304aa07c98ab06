#include "ui/SlotErrorBarrier.h"

#include <QString>
#include <cstdio>
#include <stdexcept>

#include "ui/Prompts.h"

namespace ui {

void ReportCurrentError(QWidget* Parent) noexcept {
    QString text;
    try {
        throw;
    } catch (const std::exception& error) {
        text = QString::fromUtf8(error.what());
    } catch (...) {
        text = QStringLiteral("An unexpected error stopped the operation.");
    }
    try {
        Prompts().ShowMessage(Parent, text);
    } catch (...) {
        // The report itself failed: keep the text on the error stream.
        std::fprintf(stderr, "upgrade: %s\n", text.toUtf8().constData());
    }
}

}  // namespace ui
