#include "ui/ProfileAccess.h"

#include "link/uConversion.h"
#include "platform/text/TextCodec.h"

namespace ui {

std::int32_t ParseProfileInt(const std::string& Text, std::int32_t Default) {
    return ParseHexOrDecimal(Text).value_or(Default);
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
    platform::text::Message why = File.LastReason();
    if (why.Empty()) {
        why = platform::text::MakeMessage(UnableToWrite, {File.FileName()});
    } else {
        why.Subject = &UnableToWrite;
        why.SubjectArgs = {File.FileName()};
    }
    throw EProfileError(std::move(why));
}

void WriteProfileInt(platform::ini::IniFile& File, const std::string& Section, const std::string& Key,
                     std::int32_t Value) {
    WriteProfileString(File, Section, Key, std::to_string(Value));
}

void InstallProfileDecoding() {
    platform::ini::SetTextDecoder([](const std::string& bytes) { return platform::text::DecodeFileText(bytes); });
}

}  // namespace ui
