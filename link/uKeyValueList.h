#pragma once
// Ordered key and value texts with a cursor.

#include <cstdint>
#include <string>
#include <vector>

#include "link/TObject.h"

class TKeyValueList : public TObject {
public:
    TKeyValueList() = default;

    // Appends a pair; the cursor stays.
    void Add(const std::string& Key, const std::string& Value);
    // Splits at the first '='; without one the key is empty and the whole
    // text is the value.
    void AddPair(const std::string& Text);
    // Empties the list; cursor -1.
    void Clear();
    std::int32_t Count() const { return static_cast<std::int32_t>(FKeys.size()); }
    // Sets the cursor, unchecked.
    void SetIndex(std::int32_t Index) { FCursor = Index; }
    std::int32_t Cursor() const { return FCursor; }
    // Key or value of the pair at the cursor; empty when the cursor is out of
    // range.
    std::string GetKey() const;
    std::string GetValue() const;
    // Sets the cursor to the first pair whose key (value) equals the text
    // without regard to ASCII case, or -1; returns the cursor.
    std::int32_t IndexOfKey(const std::string& Key);
    std::int32_t IndexOfValue(const std::string& Value);
    // Replaces the list with the keys of Section of an INI file, in file
    // order, and their values. A missing file leaves the list as it is.
    void LoadFromIni(const std::string& FileName, const std::string& Section);

    const std::vector<std::string>& Keys() const { return FKeys; }
    const std::vector<std::string>& Values() const { return FValues; }

private:
    std::int32_t FCursor = -1;
    std::vector<std::string> FKeys;
    std::vector<std::string> FValues;
};
