#include "ui/ProfileAccess.h"

#include <limits>

#include "platform/text/TextCodec.h"

namespace ui {

namespace {

int HexDigit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

}  // namespace

std::int32_t ParseProfileInt(const std::string& Text, std::int32_t Default) {
    if (Text.size() > 2 && Text[0] == '0' && (Text[1] == 'x' || Text[1] == 'X')) {
        if (Text.size() > 10) return Default;
        std::uint32_t value = 0;
        for (std::size_t i = 2; i < Text.size(); ++i) {
            const int d = HexDigit(Text[i]);
            if (d < 0) return Default;
            value = value << 4 | static_cast<std::uint32_t>(d);
        }
        return static_cast<std::int32_t>(value);
    }
    std::size_t i = 0;
    bool negative = false;
    if (i < Text.size() && (Text[i] == '+' || Text[i] == '-')) negative = Text[i++] == '-';
    if (i == Text.size()) return Default;
    std::int64_t value = 0;
    for (; i < Text.size(); ++i) {
        if (Text[i] < '0' || Text[i] > '9') return Default;
        value = value * 10 + (Text[i] - '0');
        if (value > std::int64_t{std::numeric_limits<std::int32_t>::max()} + 1) return Default;
    }
    if (negative) value = -value;
    if (value < std::numeric_limits<std::int32_t>::min() || value > std::numeric_limits<std::int32_t>::max())
        return Default;
    return static_cast<std::int32_t>(value);
}

std::int32_t ReadProfileInt(const platform::ini::IniFile& File, const std::string& Section,
                            const std::string& Key, std::int32_t Default) {
    // A sentinel that no decimal text yields tells a missing key apart.
    const std::string text = File.ReadString(Section, Key, "\n");
    if (text == "\n") return Default;
    return ParseProfileInt(text, Default);
}

bool ReadProfileBool(const platform::ini::IniFile& File, const std::string& Section, const std::string& Key,
                     bool Default) {
    return ReadProfileInt(File, Section, Key, Default ? 1 : 0) != 0;
}

void WriteProfileString(platform::ini::IniFile& File, const std::string& Section, const std::string& Key,
                        const std::string& Value) {
    WriteProfileStrings(File, Section, {{Key, Value}});
}

void WriteProfileStrings(platform::ini::IniFile& File, const std::string& Section, const TProfileValues& Values) {
    if (File.WriteStrings(Section, Values)) return;
    const std::string why = File.LastError();
    throw EProfileError("Unable to write to " + File.FileName() + (why.empty() ? "" : ". " + why));
}

void WriteProfileInt(platform::ini::IniFile& File, const std::string& Section, const std::string& Key,
                     std::int32_t Value) {
    WriteProfileString(File, Section, Key, std::to_string(Value));
}

void InstallProfileDecoding() {
    platform::ini::SetTextDecoder([](const std::string& bytes) { return platform::text::DecodeFileText(bytes); });
}

}  // namespace ui
