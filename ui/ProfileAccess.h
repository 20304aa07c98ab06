#pragma once
// Typed reads and checked writes on profile files ("Config.ini", "OEM.dat",
// language files), shared by the settings, the owner-information file and
// the language engines.

#include <cstdint>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "platform/ini/IniFile.h"
#include "platform/text/Message.h"
#include "ui/ProgramFiles.h"

namespace ui {

inline constexpr platform::text::MessageText UnableToWrite{"msgUnableToWrite", "Unable to write to %1"};

// A profile write that did not reach the file: "Unable to write to <path>"
// and why (naming the key when the value itself was refused). Reason holds
// the same as a sentence, so that a window can show it in its language;
// File is the file it names.
class EProfileError : public std::runtime_error {
public:
    EProfileError(std::string File, platform::text::Message Why)
        : std::runtime_error(Why.English()), FFile(std::move(File)), FReason(std::move(Why)) {}
    const std::string& File() const { return FFile; }
    const platform::text::Message& Reason() const { return FReason; }

private:
    std::string FFile;
    platform::text::Message FReason;
};

// Integer text: more than two characters beginning "0x" or "0X" is
// hexadecimal within 32 bits, anything else an optional sign and decimal
// digits in the 32-bit range; any other text gives Default.
std::int32_t ParseProfileInt(const std::string& Text, std::int32_t Default);

std::int32_t ReadProfileInt(const platform::ini::IniFile& File, const std::string& Section,
                            const std::string& Key, std::int32_t Default);
// An integer; any value other than 0 is true.
bool ReadProfileBool(const platform::ini::IniFile& File, const std::string& Section, const std::string& Key,
                     bool Default);

// Writes the value or raises EProfileError: "Unable to write to <path>" and
// why (a value holding a line break or not UTF-8 is refused; the file is
// left unchanged either way). StandIn: see WriteProfileStrings.
void WriteProfileString(platform::ini::IniFile& File, const std::string& Section, const std::string& Key,
                        const std::string& Value, const TStandIn* StandIn = nullptr);
void WriteProfileInt(platform::ini::IniFile& File, const std::string& Section, const std::string& Key,
                     std::int32_t Value, const TStandIn* StandIn = nullptr);
// Key and value pairs of one section, written by one replacement of the file.
using TProfileValues = std::vector<std::pair<std::string, std::string>>;
// Writes every pair or, raising EProfileError as above, none. StandIn: the
// stand-in that File is this run, read in place of the user's copy; it is
// never written: a change is refused, naming that copy and why it could not
// be had.
void WriteProfileStrings(platform::ini::IniFile& File, const std::string& Section, const TProfileValues& Values,
                         const TStandIn* StandIn = nullptr);

// What a window read of one section of a profile file, in the form its save
// writes it, as the window read the file or last saved it. A save writes
// only the keys whose value in the window differs from that, over the file
// as it is then: a hand edit or another window's save of any other key is
// kept as it stands, and a key both changed takes the window's value, the
// operator's latest act.
class TValuesRead {
public:
    // Values: every key of the window as the file read when the window
    // read it.
    void Read(TProfileValues Values) { FRead = std::move(Values); }
    // Key holds Value now, which another window saved for this one.
    void Saved(const std::string& Key, const std::string& Value);
    // Those of Values (the window's keys as they stand now) that differ from
    // what was read.
    TProfileValues Changed(const TProfileValues& Values) const;
    // Writes Changed(Values) to Section of File with one replacement of the
    // file (nothing when none changed; WriteProfileStrings, with StandIn)
    // and takes Values as read. Raises EProfileError as WriteProfileStrings
    // does, keeping what was read before, so that a later save tries again.
    void Save(platform::ini::IniFile& File, const std::string& Section, const TProfileValues& Values,
              const TStandIn* StandIn = nullptr);

private:
    TProfileValues FRead;
};

// Makes every profile file read text that is not UTF-8 as GBK.
void InstallProfileDecoding();

}  // namespace ui
