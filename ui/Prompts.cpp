/*
 * Implements the prompt seam with Qt message boxes and file dialogs. A file-static TQtPrompts is
 * what Prompts() returns unless SetPrompts has installed a replacement. Every box shows plain text
 * under the application name. ShowNotice reuses one box per parent, found by object name among
 * that parent's direct children, so repeated notices update that box rather than stacking new
 * ones. DialogFilter turns the designed "name|patterns" form into Qt's filter syntax, and
 * WithLinkReason appends the link layer's last error.
 */
#include "ui/Prompts.h"

#include <QCoreApplication>
#include <QDialog>
#include <QFileDialog>
#include <QMessageBox>
#include <QStringList>

#include "link/uCommApplication.h"

namespace ui {

namespace {
TQtPrompts realPrompts;
TPrompts* current = nullptr;
constexpr const char* NoticeName = "NoticeBox";
}  // namespace

void TQtPrompts::ShowMessage(QWidget* Parent, const QString& Text) {
    QMessageBox box(QMessageBox::Information, QCoreApplication::applicationName(), Text, QMessageBox::Ok, Parent);
    // Texts come from language files and error reports: never markup.
    box.setTextFormat(Qt::PlainText);
    // exec blocks until the operator presses OK, unlike ShowNotice.
    box.exec();
}

void TQtPrompts::ShowNotice(QWidget* Parent, const QString& Text) {
    // A box with no parent can never be found again, so each parentless notice opens a new box.
    QMessageBox* box = Parent != nullptr
                           ? Parent->findChild<QMessageBox*>(NoticeName, Qt::FindDirectChildrenOnly)
                           : nullptr;
    if (box == nullptr) {
        box = new QMessageBox(QMessageBox::Information, QCoreApplication::applicationName(), Text, QMessageBox::Ok,
                              Parent);
        box->setObjectName(NoticeName);
        box->setTextFormat(Qt::PlainText);
        // The box frees itself when closed; the next notice then finds no child and builds a fresh
        // one.
        box->setAttribute(Qt::WA_DeleteOnClose);
        // Not even window-modal: a box that blocks its parent would also
        // swallow the parent's next close request.
        box->setWindowModality(Qt::NonModal);
    } else {
        box->setText(Text);
    }
    // show returns at once; raise and activateWindow bring an existing box forward again.
    box->show();
    box->raise();
    box->activateWindow();
}

bool TQtPrompts::Confirm(QWidget* Parent, const QString& Text) {
    QMessageBox box(QMessageBox::Question, QCoreApplication::applicationName(), Text,
                    QMessageBox::Yes | QMessageBox::No, Parent);
    box.setTextFormat(Qt::PlainText);
    return box.exec() == QMessageBox::Yes;
}

QString TQtPrompts::OpenFileName(QWidget* Parent, const QString& Caption, const QString& Dir,
                                 const QString& Filter) {
    return QFileDialog::getOpenFileName(Parent, Caption, Dir, Filter);
}

QString TQtPrompts::SaveFileName(QWidget* Parent, const QString& Caption, const QString& Dir,
                                 const QString& Filter) {
    return QFileDialog::getSaveFileName(Parent, Caption, Dir, Filter);
}

int TQtPrompts::ExecDialog(QDialog& Dialog) { return Dialog.exec(); }

// Callers always receive a reference, never null.
TPrompts& Prompts() { return current != nullptr ? *current : realPrompts; }

QString DialogFilter(const QString& Designed) {
    const QStringList parts = Designed.split(QLatin1Char('|'));
    QStringList filters;
    // Parts are taken in pairs. For example, "*.bin|*.bin|*.*|*.*" gives "*.bin (*.bin);;*.* (*)".
    for (qsizetype i = 0; i < parts.size(); i += 2) {
        const QString& name = parts[i];
        // An odd last part serves as both name and patterns, so a lone "*.*" yields "*.* (*)".
        const QString patterns = i + 1 < parts.size() ? parts[i + 1] : name;
        QStringList shown;
        for (const QString& pattern : patterns.split(QLatin1Char(';'), Qt::SkipEmptyParts))
            shown.append(pattern.trimmed() == QLatin1String("*.*") ? QStringLiteral("*") : pattern.trimmed());
        filters.append(name + QStringLiteral(" (") + shown.join(QLatin1Char(' ')) + QLatin1Char(')'));
    }
    return filters.join(QStringLiteral(";;"));
}

QString WithLinkReason(const QString& Message) {
    // With no link application, or no error recorded, the message is returned unchanged.
    const std::string why = CommApplication != nullptr ? CommApplication->LastError() : std::string{};
    return why.empty() ? Message : Message + "\n" + QString::fromStdString(why);
}

// The pointer is only stored; the caller must reset it before the replacement is destroyed.
void SetPrompts(TPrompts* Replacement) { current = Replacement; }

}  // namespace ui
