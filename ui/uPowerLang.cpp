/*
 * Implements the V40 language engine and the translator that owns one engine at a time. TPowerLang
 * forwards Translate and Save to the engine's Load and Save; SetVersion picks the engine and
 * SetFileDir passes the folder on to it. For V40, Run opens one file per form class and hands it
 * to LoadComponent or SaveComponent. Those handle a form's own caption themselves and recurse into
 * its owned components. Every other component goes through LoadTexts or SaveTexts, where
 * V40TextsOf decides which texts count and V40Keys builds the keys.
 */
#include "ui/uPowerLang.h"

#include <sys/stat.h>

#include <QWidget>

#include "ui/ProfileAccess.h"

namespace ui {

namespace {

std::string NameOf(QObject* Component) { return Component->objectName().toStdString(); }

// The current text is the default, so a key the file lacks leaves the text as it is.
QString ReadText(const platform::ini::IniFile& File, const std::string& Section, const std::string& Key,
                 const QString& Current) {
    return QString::fromStdString(File.ReadString(Section, Key, Current.toStdString()));
}

std::string V40CaptionKey(const std::string& F, const std::string& N) { return F + "_" + N; }
std::string V40HintKey(const std::string& F, const std::string& N) { return F + "_HINT_" + N; }
// For F "TMain" and N "Kinds", entry 2 gives "TMain_Kinds_Item2".
std::string V40EntryKey(const std::string& F, const std::string& N, int I) {
    return F + "_" + N + "_Item" + std::to_string(I);
}

}  // namespace

const TLangKeys V40Keys{V40CaptionKey, V40HintKey, V40EntryKey};

bool LangFolderExists(const std::string& Path) {
    struct stat st {};
    // An empty path is rejected before stat is called; a path naming a regular file gives false.
    return !Path.empty() && ::stat(Path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

TKindTexts V40TextsOf(TLangKind Kind) {
    switch (Kind) {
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
            return {.Caption = true};
        case TLangKind::Panel:
        case TLangKind::Button:
        case TLangKind::SkinButton:
        case TLangKind::SpeedButton:
            // These kinds both read and write the hint. SkinPanel below reads its hint but never
            // writes it, because SaveHint stays false.
            return {.Caption = true, .Hint = true, .SaveHint = true};
        case TLangKind::SkinPanel:
            return {.Caption = true, .Hint = true};
        case TLangKind::SkinRadioGroup:
        case TLangKind::RadioGroup:
            return {.Caption = true, .Entries = true, .KeepSelection = true};
        case TLangKind::TabControl:
            // A tab control has no caption key, and an entry the file lacks becomes empty instead
            // of keeping its text.
            return {.Entries = true, .EmptyEntryDefault = true};
        case TLangKind::ComboBox:
        case TLangKind::SkinComboBox:
        case TLangKind::SkinListBox:
            return {.Entries = true, .KeepSelection = true};
        case TLangKind::ListView:
        case TLangKind::SkinListView:
        case TLangKind::TreeView:
        case TLangKind::SkinTreeView:
            return {.Entries = true};
        case TLangKind::Form:
        case TLangKind::ListBox:
        // A form reaches LoadComponent or SaveComponent first and never gets here. ListBox and
        // None get no texts.
        case TLangKind::None:
            break;
    }
    return {};
}

void LoadTexts(QObject* C, const TKindTexts& T, const TLangKeys& Keys, const platform::ini::IniFile& File,
               const std::string& Section, const std::string& F) {
    const std::string N = NameOf(C);
    // Caption returns no value for a component that has none, so that component is skipped even
    // when T.Caption is set.
    if (auto text = Caption(C); T.Caption && text) SetCaption(C, ReadText(File, Section, Keys.Caption(F, N), *text));
    if (auto text = Hint(C); T.Hint && text) SetHint(C, ReadText(File, Section, Keys.Hint(F, N), *text));
    if (!T.Entries) return;
    // The selection is taken before the entries are rewritten, since SetEntry may move it.
    const int selected = SelectedIndex(C);
    const int count = EntryCount(C);
    for (int i = 0; i < count; ++i) {
        const QString current = T.EmptyEntryDefault ? QString() : Entry(C, i);
        // The key number comes from EntryKeyNumber and may differ from the position i.
        SetEntry(C, i, ReadText(File, Section, Keys.Entry(F, N, EntryKeyNumber(C, i)), current));
    }
    // The selection is set back only when it changed, so a list whose selection survived gets no
    // extra set call.
    if (T.KeepSelection && SelectedIndex(C) != selected) SetSelectedIndex(C, selected);
}

void SaveTexts(QObject* C, const TKindTexts& T, const TLangKeys& Keys, platform::ini::IniFile& File,
               const std::string& Section, const std::string& F) {
    const std::string N = NameOf(C);
    if (auto text = Caption(C); T.Caption && text) WriteProfileString(File, Section, Keys.Caption(F, N), text->toStdString());
    // SaveHint is tested here, not Hint.
    if (auto text = Hint(C); T.SaveHint && text) WriteProfileString(File, Section, Keys.Hint(F, N), text->toStdString());
    if (!T.Entries) return;
    const int count = EntryCount(C);
    for (int i = 0; i < count; ++i)
        WriteProfileString(File, Section, Keys.Entry(F, N, EntryKeyNumber(C, i)), Entry(C, i).toStdString());
}


// The base engine does nothing on Load or Save. SetFileDir and SetLanguage only record their
// values.
void TLangEngine::Load(QObject*, int) {}
void TLangEngine::Save(QObject*, int) {}
void TLangEngine::SetFileDir(const std::string& Folder) { FFileDir = Folder; }
void TLangEngine::SetLanguage(int Language) { FLanguage = Language; }

// Language 1 gives "Language1"; a number outside the named styles, such as 9, gives "Language9".
std::string LanguageSection(int Language) { return TLangEngineV40::SectionPrefix + std::to_string(Language); }

template <class TWalk>
void TLangEngineV40::Run(QObject* Component, int Language, TWalk&& Walk) {
    // Run returns silently when there is no component, when the folder is missing, or when no form
    // is found.
    if (Component == nullptr || !LangFolderExists(FFileDir)) return;
    TLangForm* form = AsLangForm(Component);
    if (form == nullptr) form = OwnerForm(Component);
    if (form == nullptr) return;
    // A component that is not a form is keyed with its owner form's class name, so the key matches
    // a walk that starts from that form.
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
    if (TLangForm* form = AsLangForm(C)) {
        const std::string& own = form->FormClassName();
        // The form caption key is the form's own class and name, e.g. "TMain_Main". Through this
        // key, a form nested in another form keys its texts with its own class and ignores the F
        // it was given.
        SetCaption(C, ReadText(File, Section, V40Keys.Caption(own, form->FormName()), *Caption(C)));
        // The list is taken as it stands now; the walk never descends into
        // the components themselves.
        const std::vector<QObject*> owned = form->Components();
        for (QObject* component : owned) LoadComponent(component, File, Section, own);
        return;
    }
    LoadTexts(C, V40TextsOf(LangKindOf(C)), V40Keys, File, Section, F);
}

void TLangEngineV40::SaveComponent(QObject* C, platform::ini::IniFile& File, const std::string& Section,
                                   const std::string& F) {
    if (TLangForm* form = AsLangForm(C)) {
        const std::string& own = form->FormClassName();
        // Same keys as LoadComponent, so a save followed by a load gives the same texts back.
        WriteProfileString(File, Section, V40Keys.Caption(own, form->FormName()), Caption(C)->toStdString());
        const std::vector<QObject*> owned = form->Components();
        for (QObject* component : owned) SaveComponent(component, File, Section, own);
        return;
    }
    SaveTexts(C, V40TextsOf(LangKindOf(C)), V40Keys, File, Section, F);
}

std::unique_ptr<TLangEngine> CreateLangEngine(TLanguageVersion Version) {
    // Any other value goes to CreateOlderLangEngine, which gives nullptr for values above V40.
    if (Version == TLanguageVersion::V40) return std::make_unique<TLangEngineV40>();
    return CreateOlderLangEngine(Version);
}

TPowerLang::TPowerLang(QObject* Parent) : QObject(Parent) {
    FEngine = CreateLangEngine(TLanguageVersion::V10);
    // The base engine is the fallback, so FEngine is never null.
    if (FEngine == nullptr) FEngine = std::make_unique<TLangEngine>();
    SetVersion(TLanguageVersion::V40);
    FLanguage = static_cast<int>(TLanguageStyle::English);
}

TPowerLang::~TPowerLang() = default;

void TPowerLang::Translate(QObject* Component, TLanguageStyle Language) {
    Translate(Component, static_cast<int>(Language));
}

void TPowerLang::Translate(QObject* Component, int Language) {
    // The translator itself is never walked.
    if (Component == this) return;
    FEngine->Load(Component, Language);
    // The language is recorded even when Load found no folder or form.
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
            // The save comes first: loading the new language before it would leave the form's
            // edited texts unsaved.
            Save(owner->FormWidget(), FLanguage);
            Translate(owner->FormWidget(), Value);
        }
    }
    // Translate has already set FLanguage; it is set here again so that it is recorded outside
    // design state too.
    FLanguage = Value;
    FEngine->SetLanguage(Value);
}

void TPowerLang::SetFileDir(const std::string& Folder) {
    FFileDir = Folder;
    FEngine->SetFileDir(Folder);
}

void TPowerLang::SetVersion(TLanguageVersion Value) {
    // The version is recorded before the engine is made, so it holds even when the engine in use
    // is kept.
    FVersion = Value;
    std::unique_ptr<TLangEngine> engine = CreateLangEngine(Value);
    if (engine == nullptr) {
        // Only a value that names no layout has no engine: its version is
        // recorded and the engine in use stays.
        if (static_cast<std::uint8_t>(Value) > static_cast<std::uint8_t>(TLanguageVersion::V40)) return;
        engine = std::make_unique<TLangEngine>();
    }
    FEngine = std::move(engine);
    // A new engine starts with an empty folder, so it gets the current one here; without this,
    // Load and Save would do nothing.
    FEngine->SetFileDir(FFileDir);
}

}  // namespace ui
