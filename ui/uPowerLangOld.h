#pragma once
// The older language-file layouts, still selectable through the
// translator's Version: V10 and V20 keep every form in one file,
// "Language.ini", with a section per language and keys that begin with the
// form's class name; V30 keeps one file per language ("English.ini", ...)
// with a section per form class and keys that are the bare component names.
// They walk a form as V40 does, with the differences each class notes.

#include <optional>
#include <string>

#include "platform/ini/IniFile.h"
#include "ui/uPowerLang.h"

namespace ui {

// One file FileDir/Language.ini; section "Language<n>"; keys <F>_<N>,
// <F>_HINT_<N>, <F>_<N>_Item<i>. Radio groups without their caption, tree
// views and plain list boxes left alone; a tab text the file lacks becomes
// empty.
class TLangEngineV10 : public TLangEngine {
public:
    void Load(QObject* Component, int Language) override;
    void Save(QObject* Component, int Language) override;
};

// As V10, but a form inside a form takes the outer form's class name in its
// keys, a missing tab text stays, skinned panels save their hint too,
// list-view entries are numbered by position, list boxes are saved but not
// loaded, and a list whose entries were rewritten selects its first entry
// in place of a later one.
class TLangEngineV20 : public TLangEngine {
public:
    void Load(QObject* Component, int Language) override;
    void Save(QObject* Component, int Language) override;

    // The file open during one Load or Save; none outside them.
    std::optional<platform::ini::IniFile> IniFile;

    // Section "Language<Language>", key <F>_<N> (N carries "HINT_" for a
    // hint, the formatted entry name for an entry).
    std::string ReadText(const std::string& F, const std::string& N, const std::string& Default, int Language) const;
    void WriteText(const std::string& F, const std::string& N, const std::string& Value, int Language);
    // The default when no file is open.
    std::string ReadValue(const std::string& Section, const std::string& Key, const std::string& Default) const;
    // Nothing when no file is open; raises EProfileError when the file
    // cannot be written.
    void WriteValue(const std::string& Section, const std::string& Key, const std::string& Value);
};

// One file per language (FileDir/Chinese.ini ... Korea.ini for 0 to 5,
// FileDir/Language.ini for any other number); section: the form's class
// name; keys <N>, <N>_HINT, <N>_Item<i>. A form inside a form is walked in
// the outer form's section. Other differences as V10, except that a missing
// tab text stays.
class TLangEngineV30 : public TLangEngine {
public:
    void Load(QObject* Component, int Language) override;
    void Save(QObject* Component, int Language) override;

    // The file of a language number.
    static std::string FileTitle(int Language);
};

}  // namespace ui
