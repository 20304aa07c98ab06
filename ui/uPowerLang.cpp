#include "ui/uPowerLang.h"

#include <sys/stat.h>

#include <QWidget>

#include "ui/ProfileAccess.h"

namespace ui {

namespace {

bool IsFolder(const std::string& Path) {
    struct stat st {};
    return !Path.empty() && ::stat(Path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

std::string NameOf(QObject* Component) { return Component->objectName().toStdString(); }

std::string CaptionKey(const std::string& F, const std::string& N) { return F + "_" + N; }
std::string HintKey(const std::string& F, const std::string& N) { return F + "_HINT_" + N; }
std::string EntryKey(const std::string& F, const std::string& N, int I) {
    return F + "_" + N + "_Item" + std::to_string(I);
}

QString ReadText(const platform::ini::IniFile& File, const std::string& Section, const std::string& Key,
                 const QString& Current) {
    return QString::fromStdString(File.ReadString(Section, Key, Current.toStdString()));
}

void LoadCaption(QObject* C, const platform::ini::IniFile& File, const std::string& Section, const std::string& F) {
    if (auto text = Caption(C)) SetCaption(C, ReadText(File, Section, CaptionKey(F, NameOf(C)), *text));
}

void LoadHint(QObject* C, const platform::ini::IniFile& File, const std::string& Section, const std::string& F) {
    if (auto text = Hint(C)) SetHint(C, ReadText(File, Section, HintKey(F, NameOf(C)), *text));
}

// EmptyDefault: a missing key empties the entry (tab texts).
void LoadEntries(QObject* C, const platform::ini::IniFile& File, const std::string& Section, const std::string& F,
                 bool KeepSelection, bool EmptyDefault = false) {
    const int selected = SelectedIndex(C);
    const int count = EntryCount(C);
    for (int i = 0; i < count; ++i) {
        const QString current = EmptyDefault ? QString() : Entry(C, i);
        SetEntry(C, i, ReadText(File, Section, EntryKey(F, NameOf(C), EntryKeyNumber(C, i)), current));
    }
    if (KeepSelection && SelectedIndex(C) != selected) SetSelectedIndex(C, selected);
}

void SaveCaption(QObject* C, platform::ini::IniFile& File, const std::string& Section, const std::string& F) {
    if (auto text = Caption(C)) WriteProfileString(File, Section, CaptionKey(F, NameOf(C)), text->toStdString());
}

void SaveHint(QObject* C, platform::ini::IniFile& File, const std::string& Section, const std::string& F) {
    if (auto text = Hint(C)) WriteProfileString(File, Section, HintKey(F, NameOf(C)), text->toStdString());
}

void SaveEntries(QObject* C, platform::ini::IniFile& File, const std::string& Section, const std::string& F) {
    const int count = EntryCount(C);
    for (int i = 0; i < count; ++i)
        WriteProfileString(File, Section, EntryKey(F, NameOf(C), EntryKeyNumber(C, i)), Entry(C, i).toStdString());
}

}  // namespace

void TLangEngine::Load(QObject*, int) {}
void TLangEngine::Save(QObject*, int) {}
void TLangEngine::SetFileDir(const std::string& Folder) { FFileDir = Folder; }
void TLangEngine::SetLanguage(int Language) { FLanguage = Language; }

std::string LanguageSection(int Language) { return TLangEngineV40::SectionPrefix + std::to_string(Language); }

template <class TWalk>
void TLangEngineV40::Run(QObject* Component, int Language, TWalk&& Walk) {
    if (Component == nullptr || !IsFolder(FFileDir)) return;
    TLangForm* form = AsLangForm(Component);
    if (form == nullptr) form = OwnerForm(Component);
    if (form == nullptr) return;
    const std::string& F = form->FormClassName();
    platform::ini::IniFile file(FFileDir + "/" + F + FileExtension);
    Walk(Component, file, LanguageSection(Language), F);
}

void TLangEngineV40::Load(QObject* Component, int Language) {
    Run(Component, Language, [this](QObject* C, platform::ini::IniFile& File, const std::string& Section,
                                    const std::string& F) { LoadComponent(C, File, Section, F); });
}

void TLangEngineV40::Save(QObject* Component, int Language) {
    Run(Component, Language, [this](QObject* C, platform::ini::IniFile& File, const std::string& Section,
                                    const std::string& F) { SaveComponent(C, File, Section, F); });
}

void TLangEngineV40::LoadComponent(QObject* C, platform::ini::IniFile& File, const std::string& Section,
                                   const std::string& F) {
    switch (LangKindOf(C)) {
        case TLangKind::Form: {
            TLangForm* form = AsLangForm(C);
            const std::string& own = form->FormClassName();
            SetCaption(C, ReadText(File, Section, CaptionKey(own, form->FormName()), *Caption(C)));
            // The list is taken as it stands now; the walk never descends
            // into the components themselves.
            const std::vector<QObject*> owned = form->Components();
            for (QObject* component : owned) LoadComponent(component, File, Section, own);
            return;
        }
        case TLangKind::TitleBar:
        case TLangKind::SkinForm:
        case TLangKind::SkinGroupBox:
        case TLangKind::GroupBox:
        case TLangKind::TabSheet:
        case TLangKind::Label:
        case TLangKind::CheckBox:
        case TLangKind::SkinCheckBox:
        case TLangKind::RadioButton:
        case TLangKind::MenuItem:
            LoadCaption(C, File, Section, F);
            return;
        case TLangKind::Panel:
        case TLangKind::SkinPanel:
        case TLangKind::Button:
        case TLangKind::SkinButton:
        case TLangKind::SpeedButton:
            LoadCaption(C, File, Section, F);
            LoadHint(C, File, Section, F);
            return;
        case TLangKind::SkinRadioGroup:
        case TLangKind::RadioGroup:
            LoadCaption(C, File, Section, F);
            LoadEntries(C, File, Section, F, true);
            return;
        case TLangKind::TabControl:
            LoadEntries(C, File, Section, F, false, true);
            return;
        case TLangKind::ComboBox:
        case TLangKind::SkinComboBox:
        case TLangKind::SkinListBox:
            LoadEntries(C, File, Section, F, true);
            return;
        case TLangKind::ListView:
        case TLangKind::SkinListView:
        case TLangKind::TreeView:
        case TLangKind::SkinTreeView:
            LoadEntries(C, File, Section, F, false);
            return;
        case TLangKind::ListBox:
        case TLangKind::None:
            return;
    }
}

void TLangEngineV40::SaveComponent(QObject* C, platform::ini::IniFile& File, const std::string& Section,
                                   const std::string& F) {
    switch (LangKindOf(C)) {
        case TLangKind::Form: {
            TLangForm* form = AsLangForm(C);
            const std::string& own = form->FormClassName();
            WriteProfileString(File, Section, CaptionKey(own, form->FormName()), Caption(C)->toStdString());
            const std::vector<QObject*> owned = form->Components();
            for (QObject* component : owned) SaveComponent(component, File, Section, own);
            return;
        }
        case TLangKind::TitleBar:
        case TLangKind::SkinForm:
        case TLangKind::SkinPanel:
        case TLangKind::SkinGroupBox:
        case TLangKind::GroupBox:
        case TLangKind::TabSheet:
        case TLangKind::Label:
        case TLangKind::CheckBox:
        case TLangKind::SkinCheckBox:
        case TLangKind::RadioButton:
        case TLangKind::MenuItem:
            SaveCaption(C, File, Section, F);
            return;
        case TLangKind::Panel:
        case TLangKind::Button:
        case TLangKind::SkinButton:
        case TLangKind::SpeedButton:
            SaveCaption(C, File, Section, F);
            SaveHint(C, File, Section, F);
            return;
        case TLangKind::SkinRadioGroup:
        case TLangKind::RadioGroup:
            SaveCaption(C, File, Section, F);
            SaveEntries(C, File, Section, F);
            return;
        case TLangKind::TabControl:
        case TLangKind::ComboBox:
        case TLangKind::SkinComboBox:
        case TLangKind::SkinListBox:
        case TLangKind::ListView:
        case TLangKind::SkinListView:
        case TLangKind::TreeView:
        case TLangKind::SkinTreeView:
            SaveEntries(C, File, Section, F);
            return;
        case TLangKind::ListBox:
        case TLangKind::None:
            return;
    }
}

std::unique_ptr<TLangEngine> CreateLangEngine(TLanguageVersion Version) {
    if (Version == TLanguageVersion::V40) return std::make_unique<TLangEngineV40>();
    return CreateOlderLangEngine(Version);
}

TPowerLang::TPowerLang(QObject* Parent) : QObject(Parent) {
    FEngine = CreateLangEngine(TLanguageVersion::V10);
    if (FEngine == nullptr) FEngine = std::make_unique<TLangEngine>();
    SetVersion(TLanguageVersion::V40);
    FLanguage = static_cast<int>(TLanguageStyle::English);
}

TPowerLang::~TPowerLang() = default;

void TPowerLang::Translate(QObject* Component, TLanguageStyle Language) {
    Translate(Component, static_cast<int>(Language));
}

void TPowerLang::Translate(QObject* Component, int Language) {
    if (Component == this) return;
    FEngine->Load(Component, Language);
    FLanguage = Language;
}

void TPowerLang::Translate(QObject* Component) { Translate(Component, FLanguage); }

void TPowerLang::Save(QObject* Component, int Language) {
    if (Component == this) return;
    FEngine->Save(Component, Language);
    FLanguage = Language;
}

void TPowerLang::SetLanguage(int Value) {
    if (FDesignState) {
        if (TLangForm* owner = OwnerForm(this)) {
            Save(owner->FormWidget(), FLanguage);
            Translate(owner->FormWidget(), Value);
        }
    }
    FLanguage = Value;
    FEngine->SetLanguage(Value);
}

void TPowerLang::SetFileDir(const std::string& Folder) {
    FFileDir = Folder;
    FEngine->SetFileDir(Folder);
}

void TPowerLang::SetVersion(TLanguageVersion Value) {
    FVersion = Value;
    std::unique_ptr<TLangEngine> engine = CreateLangEngine(Value);
    if (engine == nullptr) {
        // The older layouts are not built into this program: their version
        // is recorded, and an engine that reads nothing stands in.
        if (static_cast<std::uint8_t>(Value) > static_cast<std::uint8_t>(TLanguageVersion::V40)) return;
        engine = std::make_unique<TLangEngine>();
    }
    FEngine = std::move(engine);
    FEngine->SetFileDir(FFileDir);
}

}  // namespace ui
