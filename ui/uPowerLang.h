#pragma once
// The language engine: gives every form its texts in the operator's
// language from editable language files. TPowerLang hands a form to the
// engine of the chosen file layout; the engine walks the form and the
// components it owns and replaces each caption, hint and list entry for
// which the file holds a text. A text the file lacks stays as it is.

#include <QObject>
#include <cstdint>
#include <memory>
#include <string>

#include "platform/ini/IniFile.h"
#include "ui/LangComponents.h"

namespace ui {

// The number that the language files use for a language.
enum class TLanguageStyle : std::uint8_t { Chinese = 0, English = 1, France = 2, Germany = 3, Japanese = 4, Korea = 5 };
// The file layouts.
enum class TLanguageVersion : std::uint8_t { V10 = 0, V20 = 1, V30 = 2, V40 = 3 };

// How a layout names the keys of a component's texts (F the form's class
// name, N the component's name, I the entry number).
struct TLangKeys {
    std::string (*Caption)(const std::string& F, const std::string& N);
    std::string (*Hint)(const std::string& F, const std::string& N);
    std::string (*Entry)(const std::string& F, const std::string& N, int I);
};
// Layout V40: F_N, F_HINT_N and F_N_Item<I>.
extern const TLangKeys V40Keys;

// Which texts of a component kind a layout reads and writes.
struct TKindTexts {
    bool Caption = false;
    bool Hint = false;               // read by Load
    bool SaveHint = false;           // written by Save
    bool Entries = false;
    bool KeepSelection = false;      // the selected entry stays selected
    bool EmptyEntryDefault = false;  // a missing key empties the entry
};
// The texts of each kind under layout V40 (nothing for a form, whose walk
// is its own, nor for kinds the layout leaves alone).
TKindTexts V40TextsOf(TLangKind Kind);

// Reads or writes the texts T names of a component that is not a form;
// every read has the text's current value as its default. SaveTexts raises
// EProfileError when the file cannot be written.
void LoadTexts(QObject* Component, const TKindTexts& T, const TLangKeys& Keys, const platform::ini::IniFile& File,
               const std::string& Section, const std::string& F);
void SaveTexts(QObject* Component, const TKindTexts& T, const TLangKeys& Keys, platform::ini::IniFile& File,
               const std::string& Section, const std::string& F);
// True when Path names an existing folder (Load and Save do nothing
// otherwise).
bool LangFolderExists(const std::string& Path);

// An engine reads (Load) or writes (Save) the texts of a component in one
// language; the base does nothing. Languages are numbers, so that a number
// from the settings file outside the named ones still forms its section.
class TLangEngine {
public:
    virtual ~TLangEngine() = default;
    virtual void Load(QObject* Component, int Language);
    virtual void Save(QObject* Component, int Language);
    virtual void SetFileDir(const std::string& Folder);
    virtual void SetLanguage(int Language);

    const std::string& FileDir() const { return FFileDir; }
    int Language() const { return FLanguage; }

protected:
    std::string FFileDir;
    int FLanguage = 0;
};

// Layout V40: one file per form class, FileDir/<class name>.lng, with one
// section "Language<n>" per language and keys <F>_<N>, <F>_HINT_<N> and
// <F>_<N>_Item<i>.
class TLangEngineV40 : public TLangEngine {
public:
    static constexpr const char* FileExtension = ".lng";
    static constexpr const char* SectionPrefix = "Language";

    void Load(QObject* Component, int Language) override;
    void Save(QObject* Component, int Language) override;

    // The walks, for one component, with the file and section open and F
    // the class name that starts every key.
    void LoadComponent(QObject* Component, platform::ini::IniFile& File, const std::string& Section,
                       const std::string& F);
    void SaveComponent(QObject* Component, platform::ini::IniFile& File, const std::string& Section,
                       const std::string& F);

private:
    template <class TWalk>
    void Run(QObject* Component, int Language, TWalk&& Walk);
};

// The section of a language: "Language" and the number in decimal.
std::string LanguageSection(int Language);

// The engine of a layout: V40 here; the older layouts come from
// CreateOlderLangEngine. nullptr for a value that names no layout.
std::unique_ptr<TLangEngine> CreateLangEngine(TLanguageVersion Version);
// The engines of the layouts V10, V20 and V30 (defined with them, in their
// own files); nullptr for any other value.
std::unique_ptr<TLangEngine> CreateOlderLangEngine(TLanguageVersion Version);

class TPowerLang : public QObject {
    Q_OBJECT
public:
    // Starts with the V10 engine, then sets the version to V40 (which
    // replaces it) and the language to English.
    explicit TPowerLang(QObject* Parent = nullptr);
    ~TPowerLang() override;

    // Texts of Component in Language (nothing when Component is the
    // translator itself); then records the language.
    void Translate(QObject* Component, TLanguageStyle Language);
    void Translate(QObject* Component, int Language);
    void Translate(QObject* Component);
    // Writes the current texts of Component into Language's section; used
    // only in design state. Raises EProfileError when the file cannot be
    // written.
    void Save(QObject* Component, int Language);

    int Language() const { return FLanguage; }
    // In design state, first saves the owner form's texts into the previous
    // language and then translates it into the new one; in every state the
    // number is recorded and handed to the engine.
    void SetLanguage(int Value);
    const std::string& FileDir() const { return FFileDir; }
    void SetFileDir(const std::string& Folder);
    TLanguageVersion Version() const { return FVersion; }
    // Replaces the engine with that of the layout (a value that names none
    // is only recorded).
    void SetVersion(TLanguageVersion Value);

    // Design state: the form is being edited, and language switches write
    // the texts back. The running program never enters it.
    bool DesignState() const { return FDesignState; }
    void SetDesignState(bool Value) { FDesignState = Value; }

    TLangEngine& Engine() { return *FEngine; }

private:
    int FLanguage = static_cast<int>(TLanguageStyle::English);
    std::unique_ptr<TLangEngine> FEngine;
    std::string FFileDir;
    TLanguageVersion FVersion = TLanguageVersion::V10;
    bool FDesignState = false;
};

}  // namespace ui
