#pragma once
// Profile file ("Config.ini", "OEM.dat", language files) with the rules the
// programs' files were written for: section and key names compared without
// regard to (ASCII) case, first match wins, blanks around names and values
// dropped, one pair of surrounding quotes removed from a value, values cut
// at 2047 bytes on a character boundary. What follows a NUL or a carriage
// return inside a line is not read: the writer refuses both, so whatever is
// read can be written back. The file is read anew at every access; a write
// keeps every other line with its own line end (a last line without a line
// feed keeps its bytes) and replaces the file whole, so a crash never leaves
// half a file.

#include "platform/text/Message.h"

#include <functional>
#include <string>
#include <utility>
#include <vector>

namespace platform::ini {

// Why a write was refused before the file was touched.
#define INIFILE_SENTENCES(Sentence)                                                                                    \
    Sentence(LineBreakRefused, "msgIniLineBreak", "a setting cannot hold a line break (key \"%1\" of %2)")             \
    Sentence(NotUtf8Refused, "msgIniNotUtf8", "a setting must be UTF-8 text; %1 was left as it was")                   \
    Sentence(SectionNameRefused, "msgIniSectionName", "\"%1\" is not a usable section name")                          \
    Sentence(KeyNameRefused, "msgIniKeyName", "\"%1\" is not a usable key name")
PLATFORM_TEXT_SENTENCES(INIFILE_SENTENCES)
#undef INIFILE_SENTENCES

// Turns file bytes that are not valid UTF-8 into UTF-8 text (for files made
// with another code page). The default hands the bytes back unchanged.
using TextDecoder = std::function<std::string(const std::string& bytes)>;
// Installs the decoder for every IniFile (an empty function: the default).
void SetTextDecoder(TextDecoder decoder);

class IniFile {
public:
    static constexpr std::size_t MaxValueBytes = 2047;

    explicit IniFile(std::string fileName) : fileName_(std::move(fileName)) {}
    const std::string& FileName() const { return fileName_; }

    // The value of key in section, or defaultValue when either is missing or
    // the file cannot be read.
    std::string ReadString(const std::string& section, const std::string& key,
                           const std::string& defaultValue) const;
    // Sets key in section (each created at need); a value the file already
    // holds is not written again. A value that the read rules would change
    // (blanks at its edges, one pair of surrounding quotes) is written inside
    // one pair of quotes, so that it reads back as it was written. False, changing nothing,
    // when a name or the value holds a line break or is not UTF-8 text, the
    // section name a ']', the key an '=' or is empty, or the file cannot be
    // written; LastError() then says why.
    bool WriteString(const std::string& section, const std::string& key, const std::string& value);
    // Sets every key of `values` in section with one replacement of the
    // file: all of them, or (refused as above, LastError() naming the key)
    // none. When the file already holds every value, it is not touched.
    bool WriteStrings(const std::string& section, const std::vector<std::pair<std::string, std::string>>& values);
    // Whether reading section gives every value of `values` already, so
    // that writing them would change nothing; false when the file is there
    // but cannot be read.
    bool Holds(const std::string& section, const std::vector<std::pair<std::string, std::string>>& values) const;
    // Why the last write failed (empty after one that succeeded), as a
    // sentence that can be shown in another language, and in its own
    // wording.
    const text::Message& LastReason() const { return lastError_; }
    std::string LastError() const { return lastError_.English(); }
    // The key names of section in file order (empty when missing).
    std::vector<std::string> ReadSection(const std::string& section) const;
    // The whole section as key and value pairs in file order.
    std::vector<std::pair<std::string, std::string>> ReadSectionValues(const std::string& section) const;

private:
    bool Refuse(text::Message why);
    // Empty when the pair may be written, otherwise why not.
    text::Message Check(const std::string& section, const std::string& key, const std::string& value) const;

    std::string fileName_;
    text::Message lastError_;
};

}  // namespace platform::ini
