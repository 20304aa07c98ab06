#pragma once
// Every message box, file dialog and modal dialog of the operator program
// goes through this seam, so that tests answer them without a person.

#include <QString>

class QDialog;
class QWidget;

namespace ui {

class TPrompts {
public:
    virtual ~TPrompts() = default;
    // A message with an OK button; the caption is the application title.
    virtual void ShowMessage(QWidget* Parent, const QString& Text) = 0;
    // A message with an OK button that does not wait for it: the caller
    // goes on (an operation's message pump keeps running). One at a time per
    // parent: while one is open, the next replaces its text and raises it.
    virtual void ShowNotice(QWidget* Parent, const QString& Text) = 0;
    // A question with Yes and No; true for Yes.
    virtual bool Confirm(QWidget* Parent, const QString& Text) = 0;
    // A file to read or to write; empty when the operator cancelled.
    virtual QString OpenFileName(QWidget* Parent, const QString& Caption, const QString& Dir,
                                 const QString& Filter) = 0;
    virtual QString SaveFileName(QWidget* Parent, const QString& Caption, const QString& Dir,
                                 const QString& Filter) = 0;
    // Shows a dialog modally; its result (QDialog::Accepted or Rejected).
    virtual int ExecDialog(QDialog& Dialog) = 0;
};

// The real message boxes and dialogs.
class TQtPrompts final : public TPrompts {
public:
    void ShowMessage(QWidget* Parent, const QString& Text) override;
    void ShowNotice(QWidget* Parent, const QString& Text) override;
    bool Confirm(QWidget* Parent, const QString& Text) override;
    QString OpenFileName(QWidget* Parent, const QString& Caption, const QString& Dir,
                         const QString& Filter) override;
    QString SaveFileName(QWidget* Parent, const QString& Caption, const QString& Dir,
                         const QString& Filter) override;
    int ExecDialog(QDialog& Dialog) override;
};

// The prompts in use (the real ones unless replaced).
TPrompts& Prompts();
// Replaces the prompts; nullptr restores the real ones. The caller keeps
// ownership and restores them before the object goes.
void SetPrompts(TPrompts* Replacement);

// A file-dialog filter from its designed form, pairs of a name and its
// patterns joined by "|" ("*.bin|*.bin|*.*|*.*"; a lone "*.*" is one pair).
// "*.*" stands for every file, as it does where the designs come from: here
// it also shows names without a dot ("rootfs", "u-boot").
QString DialogFilter(const QString& Designed);

// `Message` followed, on a line of its own, by why the link did not open
// (with the system's message), when the link knows.
QString WithLinkReason(const QString& Message);

}  // namespace ui
