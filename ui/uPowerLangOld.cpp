#include "ui/uPowerLangOld.h"

#include <array>

#include "ui/ProfileAccess.h"

namespace ui {

namespace {

constexpr const char* SharedFileTitle = "Language.ini";
constexpr std::array<const char*, 6> LanguageFileTitles = {"Chinese.ini",  "English.ini",  "France.ini",
                                                           "Germany.ini",  "Japanese.ini", "Korea.ini"};

enum class TText { Caption, Hint, Entry };

// Where one Load or Save keeps its texts: a text is named by the class name
// F that the walk carries, the kind of text, the component's name and, for
// an entry, its number.
class TTextStore {
public:
    virtual ~TTextStore() = default;
    virtual std::string Read(const std::string& F, TText Kind, const std::string& N, int I,
                             const std::string& Default) = 0;
    virtual void Write(const std::string& F, TText Kind, const std::string& N, int I, const std::string& Value) = 0;
};

// The entry name "<N>_Item<i>".
std::string EntryName(const std::string& N, int I) { return N + "_Item" + std::to_string(I); }

// N as V10 and V20 extend it after "<F>_".
std::string PrefixedName(TText Kind, const std::string& N, int I) {
    switch (Kind) {
        case TText::Caption: return N;
        case TText::Hint: return "HINT_" + N;
        case TText::Entry: return EntryName(N, I);
    }
    return N;
}

// How a list's selection is set once its entries were rewritten.
enum class TSelection {
    Untouched,
    Keep,            // the index taken before
    FirstForLater,   // the first entry in place of an index above 0; 0 or none kept
    FirstForNone,    // an index of 0 or above kept; the first entry when none
};

// What the older layouts do differently from each other.
struct TOldRules {
    bool NestedFormOwnClass;   // a form inside a form keys its texts with its own class name
    bool TabTextEmptyDefault;  // a tab text the file lacks becomes empty
    bool SkinPanelSavesHint;
    bool ListViewByPosition;   // list-view entries numbered by position, not image index
    bool ListBoxSavedOnly;     // list boxes: Save writes their entries, Load leaves them
    bool FirstEntryRule;       // the rewritten lists select as TSelection::First*
};

constexpr TOldRules V10Rules{true, true, false, false, false, false};
constexpr TOldRules V20Rules{false, false, true, true, true, true};
constexpr TOldRules V30Rules{false, false, false, false, false, false};

class TOldWalk {
public:
    TOldWalk(const TOldRules& Rules, TTextStore& Store, bool Loading)
        : FRules(Rules), FStore(Store), FLoading(Loading) {}

    // Walks Component as the target of a Load or Save: a form with its own
    // class name, any other component with its owner form's.
    void Start(QObject* Component) {
        if (TLangForm* form = AsLangForm(Component)) {
            Walk(Component, form->FormClassName(), false);
        } else if (TLangForm* owner = OwnerForm(Component)) {
            Walk(Component, owner->FormClassName(), false);
        }
    }

private:
    // Nested: C was reached through a form's components.
    void Walk(QObject* C, const std::string& F, bool Nested) {
        const TLangKind kind = LangKindOf(C);
        if (kind == TLangKind::Form) {
            TLangForm* form = AsLangForm(C);
            const std::string own = !Nested || FRules.NestedFormOwnClass ? form->FormClassName() : F;
            Text(C, own, TText::Caption, form->FormName());
            // The list as it stands now; the walk never descends into the
            // components themselves.
            const std::vector<QObject*> owned = form->Components();
            for (QObject* component : owned) Walk(component, own, true);
            return;
        }
        const std::string n = C->objectName().toStdString();
        const TKindTexts texts = LayoutTexts(kind);
        if (texts.Caption) Text(C, F, TText::Caption, n);
        if (FLoading ? texts.Hint : texts.SaveHint) Text(C, F, TText::Hint, n);
        if (texts.Entries) Entries(C, F, n, texts.EmptyEntryDefault, Selection(kind, texts));
    }

    // The texts of a kind under this layout: those of V40, with the
    // layout's differences.
    TKindTexts LayoutTexts(TLangKind Kind) const {
        TKindTexts texts = V40TextsOf(Kind);
        switch (Kind) {
            case TLangKind::RadioGroup: texts.Caption = false; break;
            case TLangKind::TreeView:
            case TLangKind::SkinTreeView: texts = {}; break;
            case TLangKind::TabControl: texts.EmptyEntryDefault = FRules.TabTextEmptyDefault; break;
            case TLangKind::SkinPanel: texts.SaveHint = FRules.SkinPanelSavesHint; break;
            case TLangKind::ListBox:
            case TLangKind::SkinListBox:
                if (FRules.ListBoxSavedOnly) {
                    texts = {};
                    texts.Entries = !FLoading;
                } else if (Kind == TLangKind::ListBox) {
                    texts = {};
                }
                break;
            default: break;
        }
        return texts;
    }

    // How a list's selection is set once its entries were rewritten.
    TSelection Selection(TLangKind Kind, const TKindTexts& Texts) const {
        if (!FRules.FirstEntryRule) return FLoading && Texts.KeepSelection ? TSelection::Keep : TSelection::Untouched;
        switch (Kind) {
            case TLangKind::SkinRadioGroup:
            case TLangKind::ListBox:
            case TLangKind::SkinListBox:
                return TSelection::FirstForLater;
            case TLangKind::ComboBox:
            case TLangKind::RadioGroup:
            case TLangKind::SkinComboBox:
                return FLoading ? TSelection::FirstForLater : TSelection::FirstForNone;
            default:
                return TSelection::Untouched;
        }
    }

    void Text(QObject* C, const std::string& F, TText Kind, const std::string& N) {
        const std::optional<QString> current = Kind == TText::Hint ? Hint(C) : Caption(C);
        if (!current) return;
        if (!FLoading) {
            FStore.Write(F, Kind, N, 0, current->toStdString());
            return;
        }
        const QString text = QString::fromStdString(FStore.Read(F, Kind, N, 0, current->toStdString()));
        if (Kind == TText::Hint) {
            SetHint(C, text);
        } else {
            SetCaption(C, text);
        }
    }

    void Entries(QObject* C, const std::string& F, const std::string& N, bool EmptyDefault, TSelection Selection) {
        const int selected = SelectedIndex(C);
        const int count = EntryCount(C);
        const bool byPosition = FRules.ListViewByPosition;
        for (int i = 0; i < count; ++i) {
            const int number = byPosition ? i : EntryKeyNumber(C, i);
            if (FLoading) {
                const std::string current = EmptyDefault ? std::string() : Entry(C, i).toStdString();
                SetEntry(C, i, QString::fromStdString(FStore.Read(F, TText::Entry, N, number, current)));
            } else {
                FStore.Write(F, TText::Entry, N, number, Entry(C, i).toStdString());
            }
        }
        int wanted = selected;
        switch (Selection) {
            case TSelection::Untouched: return;
            case TSelection::Keep: break;
            case TSelection::FirstForLater: wanted = selected > 0 ? 0 : selected; break;
            case TSelection::FirstForNone: wanted = selected < 0 ? 0 : selected; break;
        }
        if (SelectedIndex(C) != wanted) SetSelectedIndex(C, wanted);
    }

    const TOldRules& FRules;
    TTextStore& FStore;
    const bool FLoading;
};

// V10: keys <F>_..., one section per language.
class TSharedFileStore final : public TTextStore {
public:
    TSharedFileStore(const std::string& FileName, int Language)
        : FFile(FileName), FSection(LanguageSection(Language)) {}
    std::string Read(const std::string& F, TText Kind, const std::string& N, int I,
                     const std::string& Default) override {
        return FFile.ReadString(FSection, F + "_" + PrefixedName(Kind, N, I), Default);
    }
    void Write(const std::string& F, TText Kind, const std::string& N, int I, const std::string& Value) override {
        WriteProfileString(FFile, FSection, F + "_" + PrefixedName(Kind, N, I), Value);
    }

private:
    platform::ini::IniFile FFile;
    std::string FSection;
};

// V20: through the engine's own read and write functions.
class TEngineV20Store final : public TTextStore {
public:
    TEngineV20Store(TLangEngineV20& Engine, int Language) : FEngine(Engine), FLanguage(Language) {}
    std::string Read(const std::string& F, TText Kind, const std::string& N, int I,
                     const std::string& Default) override {
        return FEngine.ReadText(F, PrefixedName(Kind, N, I), Default, FLanguage);
    }
    void Write(const std::string& F, TText Kind, const std::string& N, int I, const std::string& Value) override {
        FEngine.WriteText(F, PrefixedName(Kind, N, I), Value, FLanguage);
    }

private:
    TLangEngineV20& FEngine;
    int FLanguage;
};

// V30: section F, bare keys.
class TFormSectionStore final : public TTextStore {
public:
    explicit TFormSectionStore(const std::string& FileName) : FFile(FileName) {}
    std::string Read(const std::string& F, TText Kind, const std::string& N, int I,
                     const std::string& Default) override {
        return FFile.ReadString(F, Key(Kind, N, I), Default);
    }
    void Write(const std::string& F, TText Kind, const std::string& N, int I, const std::string& Value) override {
        WriteProfileString(FFile, F, Key(Kind, N, I), Value);
    }

private:
    static std::string Key(TText Kind, const std::string& N, int I) {
        switch (Kind) {
            case TText::Caption: return N;
            case TText::Hint: return N + "_HINT";
            case TText::Entry: return EntryName(N, I);
        }
        return N;
    }
    platform::ini::IniFile FFile;
};

void RunShared(const std::string& Folder, QObject* Component, int Language, bool Loading) {
    if (Component == nullptr || !LangFolderExists(Folder)) return;
    TSharedFileStore store(Folder + "/" + SharedFileTitle, Language);
    TOldWalk(V10Rules, store, Loading).Start(Component);
}

void RunPerLanguage(const std::string& Folder, QObject* Component, int Language, bool Loading) {
    if (Component == nullptr || !LangFolderExists(Folder)) return;
    TFormSectionStore store(Folder + "/" + TLangEngineV30::FileTitle(Language));
    TOldWalk(V30Rules, store, Loading).Start(Component);
}

}  // namespace

void TLangEngineV10::Load(QObject* Component, int Language) { RunShared(FFileDir, Component, Language, true); }
void TLangEngineV10::Save(QObject* Component, int Language) { RunShared(FFileDir, Component, Language, false); }

std::string TLangEngineV30::FileTitle(int Language) {
    if (Language >= 0 && Language < static_cast<int>(LanguageFileTitles.size()))
        return LanguageFileTitles[static_cast<std::size_t>(Language)];
    return SharedFileTitle;
}

void TLangEngineV30::Load(QObject* Component, int Language) { RunPerLanguage(FFileDir, Component, Language, true); }
void TLangEngineV30::Save(QObject* Component, int Language) { RunPerLanguage(FFileDir, Component, Language, false); }

namespace {

void RunV20(TLangEngineV20& Engine, QObject* Component, int Language, bool Loading) {
    if (Component == nullptr || !LangFolderExists(Engine.FileDir())) return;
    Engine.IniFile.emplace(Engine.FileDir() + "/" + SharedFileTitle);
    // The file is let go on every way out, also when a write raises.
    struct TRelease {
        TLangEngineV20& Engine;
        ~TRelease() { Engine.IniFile.reset(); }
    } release{Engine};
    TEngineV20Store store(Engine, Language);
    TOldWalk(V20Rules, store, Loading).Start(Component);
}

}  // namespace

void TLangEngineV20::Load(QObject* Component, int Language) { RunV20(*this, Component, Language, true); }
void TLangEngineV20::Save(QObject* Component, int Language) { RunV20(*this, Component, Language, false); }

std::string TLangEngineV20::ReadText(const std::string& F, const std::string& N, const std::string& Default,
                                     int Language) const {
    return ReadValue(LanguageSection(Language), F + "_" + N, Default);
}

void TLangEngineV20::WriteText(const std::string& F, const std::string& N, const std::string& Value, int Language) {
    WriteValue(LanguageSection(Language), F + "_" + N, Value);
}

std::string TLangEngineV20::ReadValue(const std::string& Section, const std::string& Key,
                                      const std::string& Default) const {
    return IniFile ? IniFile->ReadString(Section, Key, Default) : Default;
}

void TLangEngineV20::WriteValue(const std::string& Section, const std::string& Key, const std::string& Value) {
    if (IniFile) WriteProfileString(*IniFile, Section, Key, Value);
}

std::unique_ptr<TLangEngine> CreateOlderLangEngine(TLanguageVersion Version) {
    switch (Version) {
        case TLanguageVersion::V10: return std::make_unique<TLangEngineV10>();
        case TLanguageVersion::V20: return std::make_unique<TLangEngineV20>();
        case TLanguageVersion::V30: return std::make_unique<TLangEngineV30>();
        default: return nullptr;
    }
}

}  // namespace ui
