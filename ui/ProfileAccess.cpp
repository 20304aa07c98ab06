#include "ui/ProfileAccess.h"

#include <algorithm>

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
    // Default becomes 1 or 0, so a missing key gives Default back; any other integer, such as "2",
    // reads as true.
    return ReadProfileInt(File, Section, Key, Default ? 1 : 0) != 0;
}

void WriteProfileString(platform::ini::IniFile& File, const std::string& Section, const std::string& Key,
                        const std::string& Value, const TStandIn* StandIn) {
    WriteProfileStrings(File, Section, {{Key, Value}}, StandIn);
}

namespace {

[[noreturn]] void Refuse(const std::string& File, platform::text::Message Why) {
    // With no reason given, the message is only "Unable to write to <File>". Otherwise the reason
    // keeps its own text and gains that line as its subject.
    if (Why.Empty()) {
        Why = platform::text::MakeMessage(UnableToWrite, {File});
    } else {
        Why.Subject = &UnableToWrite;
        Why.SubjectArgs = {File};
    }
    throw EProfileError(File, std::move(Why));
}

}  // namespace

void WriteProfileStrings(platform::ini::IniFile& File, const std::string& Section, const TProfileValues& Values,
                         const TStandIn* StandIn) {
    // A change to a file read in place of the user's copy belongs in that
    // copy, which could not be had: told with the reason the start noted.
    if (StandIn != nullptr && !File.Holds(Section, Values)) Refuse(StandIn->Copy, StandIn->Why);
    // Only a failed WriteStrings gets this far, and it is reported with the file's own name and
    // last reason.
    if (File.WriteStrings(Section, Values)) return;
    Refuse(File.FileName(), File.LastReason());
}

void WriteProfileInt(platform::ini::IniFile& File, const std::string& Section, const std::string& Key,
                     std::int32_t Value, const TStandIn* StandIn) {
    WriteProfileString(File, Section, Key, std::to_string(Value), StandIn);
}

// Every pair with this key is updated; a key that was never read is not added, so a later Changed
// still counts it as changed.
void TValuesRead::Saved(const std::string& Key, const std::string& Value) {
    for (auto& [key, value] : FRead) {
        if (key == Key) value = Value;
    }
}

TProfileValues TValuesRead::Changed(const TProfileValues& Values) const {
    TProfileValues changed;
    for (const auto& [key, value] : Values) {
        const auto read = std::find_if(FRead.begin(), FRead.end(), [&](const auto& held) { return held.first == key; });
        // A key missing from FRead counts as changed. For example, read {A=1,B=2} and now
        // {A=1,B=3,C=4} gives {B=3,C=4}.
        if (read == FRead.end() || read->second != value) changed.emplace_back(key, value);
    }
    return changed;
}

void TValuesRead::Save(platform::ini::IniFile& File, const std::string& Section, const TProfileValues& Values,
                       const TStandIn* StandIn) {
    const TProfileValues changed = Changed(Values);
    if (!changed.empty()) WriteProfileStrings(File, Section, changed, StandIn);
    // Reached only after the write succeeded or was not needed; a throw from WriteProfileStrings
    // leaves FRead as it was.
    FRead = Values;
}

void InstallProfileDecoding() {
    platform::ini::SetTextDecoder([](const std::string& bytes) { return platform::text::DecodeFileText(bytes); });
}

}  // namespace ui
