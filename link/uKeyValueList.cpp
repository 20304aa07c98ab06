/*
 * Holds two parallel vectors of keys and values that grow and shrink together, plus a cursor
 * naming the current pair. The index searches, Clear and LoadFromIni move the cursor; GetKey and
 * GetValue read through it and give an empty text when it points nowhere. Matching ignores ASCII
 * case through SameName, and LoadFromIni folds names with LowerAscii so that repeated keys resolve
 * the same way.
 */
#include "link/uKeyValueList.h"

#include <filesystem>
#include <unordered_map>

#include "platform/ini/IniFile.h"
#include "platform/text/AsciiCase.h"

namespace {

using platform::text::LowerAscii;
using platform::text::SameName;

}  // namespace

void TKeyValueList::Add(const std::string& Key, const std::string& Value) {
    FKeys.push_back(Key);
    FValues.push_back(Value);
}

void TKeyValueList::AddPair(const std::string& Text) {
    const std::size_t eq = Text.find('=');
    if (eq == std::string::npos) {
        Add(std::string(), Text);
    } else {
        Add(Text.substr(0, eq), Text.substr(eq + 1));
    }
}

void TKeyValueList::Clear() {
    FKeys.clear();
    FValues.clear();
    FCursor = -1;
}

std::string TKeyValueList::GetKey() const {
    return (FCursor >= 0 && FCursor < Count()) ? FKeys[static_cast<std::size_t>(FCursor)] : std::string();
}

std::string TKeyValueList::GetValue() const {
    return (FCursor >= 0 && FCursor < Count()) ? FValues[static_cast<std::size_t>(FCursor)] : std::string();
}

std::int32_t TKeyValueList::IndexOfKey(const std::string& Key) {
    // Reset first so that a search that finds nothing leaves the cursor at -1 rather than at an
    // older hit.
    FCursor = -1;
    for (std::size_t i = 0; i < FKeys.size(); ++i) {
        if (SameName(FKeys[i], Key)) {
            FCursor = static_cast<std::int32_t>(i);
            break;
        }
    }
    return FCursor;
}

std::int32_t TKeyValueList::IndexOfValue(const std::string& Value) {
    FCursor = -1;
    for (std::size_t i = 0; i < FValues.size(); ++i) {
        if (SameName(FValues[i], Value)) {
            FCursor = static_cast<std::int32_t>(i);
            break;
        }
    }
    return FCursor;
}

void TKeyValueList::LoadFromIni(const std::string& FileName, const std::string& Section) {
    std::error_code ec;
    // The existence check comes before Clear, so a missing file keeps the current pairs and
    // cursor; an error inside exists counts as missing.
    if (!std::filesystem::exists(FileName, ec)) return;
    Clear();
    const platform::ini::IniFile ini(FileName);
    // Every name is listed; a repeated name reads the value of its first
    // line, as a lookup by name does.
    std::unordered_map<std::string, std::string> firstValue;
    for (auto& [key, value] : ini.ReadSectionValues(Section)) {
        const std::string folded = LowerAscii(key);
        if (firstValue.find(folded) == firstValue.end()) firstValue.emplace(folded, value);
        FKeys.push_back(key);
    }
    // Values are filled only after every key is read, so "Port=1" then "PORT=2" gives two pairs,
    // both valued 1.
    for (const std::string& key : FKeys) FValues.push_back(firstValue[LowerAscii(key)]);
    FCursor = FKeys.empty() ? -1 : 0;
}
