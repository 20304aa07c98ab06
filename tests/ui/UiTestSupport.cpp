#include "tests/ui/UiTestSupport.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

namespace uitest {

TScriptedPrompts::TScriptedPrompts() : FPrevious(&ui::Prompts()) { ui::SetPrompts(this); }

TScriptedPrompts::~TScriptedPrompts() { ui::SetPrompts(nullptr); }

void TScriptedPrompts::ShowMessage(QWidget*, const QString& Text) {
    Messages.append(Text);
    // The hook is copied before it runs, so a hook that clears or replaces OnMessage does not
    // destroy the function that is running.
    if (auto hook = OnMessage) hook(Text);
}

void TScriptedPrompts::ShowNotice(QWidget* Parent, const QString& Text) {
    Notices.append(Text);
    if (auto hook = OnNotice) hook(Parent, Text);
}

bool TScriptedPrompts::Confirm(QWidget*, const QString& Text) {
    Messages.append(Text);
    // An empty queue answers No, as a dismissed question would. The question text is still
    // recorded in Messages.
    if (Confirms.empty()) return false;
    const bool answer = Confirms.front();
    Confirms.pop_front();
    return answer;
}

QString TScriptedPrompts::OpenFileName(QWidget*, const QString&, const QString&, const QString& Filter) {
    Filters.append(Filter);
    if (Files.empty()) return {};
    QString answer = Files.front();
    Files.pop_front();
    // The queued name is used up even when the filter hides it. For example, filter "Packed
    // (*.bin)" with the answer "a.txt" returns an empty string, and "a.txt" is gone from Files.
    return FilterShows(Filter, answer) ? answer : QString();
}

// A name typed into a save dialog is taken whatever the filter shows.
QString TScriptedPrompts::SaveFileName(QWidget*, const QString&, const QString&, const QString& Filter) {
    Filters.append(Filter);
    if (Files.empty()) return {};
    QString answer = Files.front();
    Files.pop_front();
    return answer;
}

bool FilterShows(const QString& Filter, const QString& FileName) {
    // The patterns stand in the last pair of brackets, or are the whole
    // entry, separated by blanks.
    static const QRegularExpression bracketed(QStringLiteral("^(.*)\\(([^()]*)\\)$"));
    // Only the last path component is matched, so "/tmp/x.bin" is tested as "x.bin".
    const QString name = QFileInfo(FileName).fileName();
    for (const QString& entry : Filter.split(QStringLiteral(";;"))) {
        // For the entry "Packed files (*.bin *.pkg)", captured(2) is "*.bin *.pkg". An entry with
        // no trailing bracket pair, such as "*.txt", is split whole.
        const QRegularExpressionMatch match = bracketed.match(entry.trimmed());
        const QString patterns = match.hasMatch() ? match.captured(2) : entry;
        for (const QString& pattern : patterns.split(QLatin1Char(' '), Qt::SkipEmptyParts)) {
            // The wildcard pattern is anchored and case-sensitive, so "*.bin" matches "a.bin" but
            // neither "a.bin.old" nor "A.BIN".
            if (QRegularExpression(QRegularExpression::wildcardToRegularExpression(pattern)).match(name).hasMatch())
                return true;
        }
    }
    return false;
}

int TScriptedPrompts::ExecDialog(QDialog& Dialog) {
    ++DialogCount;
    // With no queued answer the dialog is never executed and reads as rejected, but DialogCount
    // still counts it.
    if (Dialogs.empty()) return QDialog::Rejected;
    TDialogAnswer answer = std::move(Dialogs.front());
    Dialogs.pop_front();
    // The answer gets the real dialog, so it can fill fields before returning Accepted or
    // Rejected.
    return answer(Dialog);
}

TProgramFolder::TProgramFolder() {
    std::string pattern = (std::filesystem::temp_directory_path() / "upgrade-ui-XXXXXX").string();
    // mkdtemp rewrites the trailing XXXXXX in place, which is why the string's own buffer is
    // passed.
    if (::mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("cannot make a temporary folder");
    // The trailing slash lets a relative name be appended directly, as Write and File do.
    FPath = pattern + "/";
}

TProgramFolder::~TProgramFolder() {
    std::error_code ignored;
    // The error_code overload keeps a failed removal from throwing out of a destructor.
    std::filesystem::remove_all(FPath, ignored);
}

void TProgramFolder::Write(const std::string& Name, const std::string& Text) const {
    const std::filesystem::path path = FPath + Name;
    // Parent folders are created so that names such as "Language/x.lng" can be written into a
    // fresh folder.
    std::filesystem::create_directories(path.parent_path());
    std::ofstream(path, std::ios::binary) << Text;
}

std::string TProgramFolder::Read(const std::string& Name) const { return ReadPath(FPath + Name); }

std::string TProgramFolder::ReadPath(const std::string& Path) {
    // A file that cannot be opened gives an empty string, not an error.
    std::ifstream in(Path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

void TProgramFolder::CopyShippedLanguages() const {
    std::filesystem::create_directories(FPath + "Language");
    // copy_file with default options fails on an existing target, so this can copy into a given
    // folder only once.
    for (const auto& entry : std::filesystem::directory_iterator(SourceDataFolder() + "Language"))
        std::filesystem::copy_file(entry.path(), FPath + "Language/" + entry.path().filename().string());
}

std::string SourceDataFolder() { return std::string(UPGRADE_SOURCE_DIR) + "/data/"; }

TUiTest::TUiTest() {
    // The settings file must exist before the context is built on the folder.
    Folder.Write("Config.ini", LoopbackSettings);
    Context = std::make_unique<ui::TAppContext>(Folder.Path(), nullptr);
}

TUiTest::~TUiTest() { Context.reset(); }

}  // namespace uitest
