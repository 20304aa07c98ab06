#pragma once
// Shared pieces of the operator program's tests: prompts that tests answer,
// a program folder of one's own, and the process-wide objects around a test.

#include <gtest/gtest.h>

#include <QDialog>
#include <QString>
#include <QStringList>
#include <deque>
#include <functional>
#include <memory>
#include <ostream>
#include <string>

#include "ui/AppContext.h"
#include "ui/Prompts.h"

// A text in a failed check reads as text.
inline void PrintTo(const QString& Text, std::ostream* Out) { *Out << '"' << Text.toStdString() << '"'; }

namespace uitest {

// Records every message and answers every dialog from what the test queued.
// Installed for its lifetime.
class TScriptedPrompts final : public ui::TPrompts {
public:
    using TDialogAnswer = std::function<int(QDialog&)>;

    TScriptedPrompts();
    ~TScriptedPrompts() override;

    // Messages shown and questions asked, in order.
    QStringList Messages;
    // Notices shown (those that do not wait), in order.
    QStringList Notices;
    // Answers, taken in order; when none is left a dialog is cancelled, a
    // question answered No and a file dialog cancelled.
    std::deque<TDialogAnswer> Dialogs;
    std::deque<bool> Confirms;
    std::deque<QString> Files;
    // Number of dialogs shown.
    int DialogCount = 0;
    // The filter of every file dialog, in order. An open dialog answers with
    // a queued file only when its filter shows that file, as a real dialog
    // lists only those; otherwise it is cancelled.
    QStringList Filters;
    // Runs as each message is shown (after it is recorded), while the code
    // that shows it waits.
    std::function<void(const QString& Text)> OnMessage;
    // Runs as each notice is shown (after it is recorded).
    std::function<void(QWidget* Parent, const QString& Text)> OnNotice;

    void ShowMessage(QWidget* Parent, const QString& Text) override;
    void ShowNotice(QWidget* Parent, const QString& Text) override;
    bool Confirm(QWidget* Parent, const QString& Text) override;
    QString OpenFileName(QWidget* Parent, const QString& Caption, const QString& Dir, const QString& Filter) override;
    QString SaveFileName(QWidget* Parent, const QString& Caption, const QString& Dir, const QString& Filter) override;
    int ExecDialog(QDialog& Dialog) override;

private:
    ui::TPrompts* FPrevious = nullptr;
};

// True when a file dialog with Filter ("name (patterns);;...") lists the
// file FileName (a name or a path), by Qt's reading of the filter.
bool FilterShows(const QString& Filter, const QString& FileName);

// A fresh program folder under the temporary folder, removed at the end.
class TProgramFolder {
public:
    TProgramFolder();
    ~TProgramFolder();
    // Ends with '/'.
    const std::string& Path() const { return FPath; }
    std::string File(const std::string& Name) const { return FPath + Name; }
    // Writes Name (relative to the folder) with Text as it stands.
    void Write(const std::string& Name, const std::string& Text) const;
    std::string Read(const std::string& Name) const;
    static std::string ReadPath(const std::string& Path);
    // Copies the shipped language files into "Language".
    void CopyShippedLanguages() const;

private:
    std::string FPath;
};

// Folder of the shipped data files of the source tree.
std::string SourceDataFolder();

// A test with its own program folder (settings on the loopback address) and
// the process-wide objects around it, with scripted prompts.
class TUiTest : public ::testing::Test {
protected:
    // Settings every test folder starts with: the loopback peer only.
    static constexpr const char* LoopbackSettings =
        "[Settings]\nDevType=2\nRemoteHost=127.0.0.1\nRemotePort=1\nLocalPort=0\n";

    TUiTest();
    ~TUiTest() override;

    TProgramFolder Folder;
    TScriptedPrompts Prompts;
    std::unique_ptr<ui::TAppContext> Context;
};

}  // namespace uitest
