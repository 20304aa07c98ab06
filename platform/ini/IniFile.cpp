#include "platform/ini/IniFile.h"

#include "platform/file/WholeFile.h"
#include "platform/text/AsciiCase.h"
#include "platform/text/TextCodec.h"

#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <mutex>
#include <optional>

namespace platform::ini {

namespace {

std::mutex decoderLock;
TextDecoder& Decoder() {
    static TextDecoder decoder;
    return decoder;
}

bool IsBlank(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\v' || c == '\f'; }

std::string Trim(const std::string& s) {
    std::size_t b = 0, e = s.size();
    while (b < e && IsBlank(s[b])) ++b;
    while (e > b && IsBlank(s[e - 1])) --e;
    return s.substr(b, e - b);
}

using platform::text::SameName;

std::string ValueOf(const std::string& raw) {
    std::string v = Trim(raw);
    if (v.size() >= 2 && (v.front() == '"' || v.front() == '\'') && v.back() == v.front()) {
        v = v.substr(1, v.size() - 2);
    }
    return std::string(platform::text::CutUtf8(v, IniFile::MaxValueBytes));
}

enum class LineKind { Other, Section, Key };

struct Line {
    std::string text;  // without its line end
    // The line's own line end ("\n" or "\r\n"), kept through every save so
    // that a line edited on another system keeps its bytes. Empty for a last
    // line the file ends without a line feed: it is saved without one while
    // it stays last, and gains the file's line end once a line follows it.
    std::string end;
    LineKind kind = LineKind::Other;
    std::string name;     // section or key name, trimmed
    std::string rawValue; // text after '=' for a key
};

struct Document {
    bool bom = false;
    // The line end of every line a save writes new or over: the file's first
    // line end, LF for a file without one.
    std::string eol = "\n";
    std::vector<Line> lines;
};

// A line break that the writer refuses ends what is read of a line (NUL, or
// a carriage return inside it), so whatever is read can be written back.
std::string ReadablePart(const std::string& text) {
    return text.substr(0, text.find_first_of(std::string("\r\0", 2)));
}

Line Classify(const std::string& text) {
    Line line;
    line.text = text;
    const std::string t = Trim(ReadablePart(text));
    if (t.empty() || t[0] == ';') return line;
    if (t[0] == '[') {
        const std::size_t close = t.find(']');
        line.kind = LineKind::Section;
        line.name = Trim(t.substr(1, close == std::string::npos ? std::string::npos : close - 1));
        return line;
    }
    const std::size_t eq = t.find('=');
    line.kind = LineKind::Key;
    line.name = Trim(t.substr(0, eq));
    if (eq != std::string::npos) line.rawValue = t.substr(eq + 1);
    if (line.name.empty()) line.kind = LineKind::Other;
    return line;
}

// Reads and splits the file; nullopt, with why in `why` when asked, when it
// cannot be read. Only a regular file is read, and nothing is waited on: a
// pipe or a device node in the file's place never holds the program up.
std::optional<Document> Load(const std::string& fileName, text::Message* why = nullptr) {
    std::string bytes;
    text::Message readWhy = platform::file::ReadWhole(fileName, bytes);
    if (!readWhy.Empty()) {
        if (why != nullptr) *why = std::move(readWhy);
        return std::nullopt;
    }

    Document doc;
    if (bytes.size() >= 3 && bytes.compare(0, 3, "\xEF\xBB\xBF") == 0) {
        doc.bom = true;
        bytes.erase(0, 3);
    }
    if (!platform::text::IsValidUtf8(bytes)) {
        TextDecoder decoder;
        {
            std::lock_guard<std::mutex> lock(decoderLock);
            decoder = Decoder();
        }
        if (decoder) bytes = decoder(bytes);
    }

    std::size_t pos = 0;
    while (pos < bytes.size()) {
        std::size_t nl = bytes.find('\n', pos);
        std::string text = bytes.substr(pos, nl == std::string::npos ? std::string::npos : nl - pos);
        // A line without a line feed has no line end to take off: a CR
        // there is part of its text.
        std::string end;
        if (nl != std::string::npos) {
            end = "\n";
            if (!text.empty() && text.back() == '\r') {
                text.pop_back();
                end = "\r\n";
            }
            if (doc.lines.empty()) doc.eol = end;
        }
        doc.lines.push_back(Classify(text));
        doc.lines.back().end = std::move(end);
        if (nl == std::string::npos) break;
        pos = nl + 1;
    }
    return doc;
}

// Calls visit(lineIndex) for every key line of every section named `section`.
template <class Visit>
void ForEachKey(const Document& doc, const std::string& section, Visit&& visit) {
    const std::string wanted = Trim(section);
    bool inside = false;
    for (std::size_t i = 0; i < doc.lines.size(); ++i) {
        const Line& line = doc.lines[i];
        if (line.kind == LineKind::Section) {
            inside = SameName(line.name, wanted);
        } else if (inside && line.kind == LineKind::Key) {
            if (!visit(i)) return;
        }
    }
}

bool HasLineBreak(const std::string& s) {
    return s.find_first_of(std::string("\r\n\0", 3)) != std::string::npos;
}

// Empty when saved; otherwise why not.
text::Message Save(const std::string& fileName, const Document& doc) {
    std::string out;
    if (doc.bom) out += "\xEF\xBB\xBF";
    for (const Line& line : doc.lines) {
        out += line.text;
        out += line.end.empty() && &line != &doc.lines.back() ? doc.eol : line.end;
    }
    return platform::file::WriteWhole(fileName, out);
}

// A value that the read rules would change (blanks at its edges, one pair of
// surrounding quotes) is written inside one pair of quotes, so that it reads
// back as it was written; any other value is written as it stands.
bool ReadsOtherwise(const std::string& value) {
    if (value.empty()) return false;
    if (IsBlank(value.front()) || IsBlank(value.back())) return true;
    return value.size() >= 2 && (value.front() == '"' || value.front() == '\'') && value.back() == value.front();
}

std::string KeyLine(const std::string& keyName, const std::string& value) {
    return keyName + "=" + (ReadsOtherwise(value) ? '"' + value + '"' : value);
}

// Whether reading the key gives what reading it would give once it was set
// to value.
bool HoldsOne(const Document& doc, const std::string& sectionName, const std::string& keyName,
              const std::string& value) {
    std::optional<std::string> held;
    ForEachKey(doc, sectionName, [&](std::size_t i) {
        if (!SameName(doc.lines[i].name, keyName)) return true;
        held = ValueOf(doc.lines[i].rawValue);
        return false;
    });
    return held && *held == ValueOf(Classify(KeyLine(keyName, value)).rawValue);
}

bool HoldsAll(const Document& doc, const std::string& section,
              const std::vector<std::pair<std::string, std::string>>& values) {
    for (const auto& [key, value] : values) {
        if (!HoldsOne(doc, Trim(section), Trim(key), value)) return false;
    }
    return true;
}

// A line that a save writes, with the file's line end.
Line NewLine(const Document& doc, const std::string& text) {
    Line line = Classify(text);
    line.end = doc.eol;
    return line;
}

// Sets one key in the document, as one write of it would.
void Set(Document& doc, const std::string& sectionName, const std::string& keyName, const std::string& value) {
    std::optional<std::size_t> existing;
    ForEachKey(doc, sectionName, [&](std::size_t i) {
        if (!SameName(doc.lines[i].name, keyName)) return true;
        existing = i;
        return false;
    });
    if (existing) {
        Line& line = doc.lines[*existing];
        line = NewLine(doc, KeyLine(line.name, value));
        return;
    }

    // New key: after the last key of the first section of that name, or a
    // new section at the end.
    std::optional<std::size_t> header;
    std::size_t insertAt = 0;
    for (std::size_t i = 0; i < doc.lines.size(); ++i) {
        const Line& line = doc.lines[i];
        if (line.kind == LineKind::Section) {
            if (header) break;
            if (SameName(line.name, sectionName)) {
                header = i;
                insertAt = i + 1;
            }
        } else if (header && line.kind == LineKind::Key) {
            insertAt = i + 1;
        }
    }
    if (header) {
        doc.lines.insert(doc.lines.begin() + static_cast<std::ptrdiff_t>(insertAt),
                         NewLine(doc, KeyLine(keyName, value)));
    } else {
        if (!doc.lines.empty() && !Trim(doc.lines.back().text).empty()) doc.lines.push_back(NewLine(doc, ""));
        doc.lines.push_back(NewLine(doc, "[" + sectionName + "]"));
        doc.lines.push_back(NewLine(doc, KeyLine(keyName, value)));
    }
}

}  // namespace

void SetTextDecoder(TextDecoder decoder) {
    std::lock_guard<std::mutex> lock(decoderLock);
    Decoder() = std::move(decoder);
}

std::string IniFile::ReadString(const std::string& section, const std::string& key,
                                const std::string& defaultValue) const {
    const auto doc = Load(fileName_);
    if (!doc) return defaultValue;
    const std::string wanted = Trim(key);
    std::optional<std::string> found;
    ForEachKey(*doc, section, [&](std::size_t i) {
        if (!SameName(doc->lines[i].name, wanted)) return true;
        found = ValueOf(doc->lines[i].rawValue);
        return false;
    });
    return found ? *found : defaultValue;
}

std::vector<std::string> IniFile::ReadSection(const std::string& section) const {
    std::vector<std::string> keys;
    const auto doc = Load(fileName_);
    if (!doc) return keys;
    ForEachKey(*doc, section, [&](std::size_t i) {
        keys.push_back(doc->lines[i].name);
        return true;
    });
    return keys;
}

std::vector<std::pair<std::string, std::string>> IniFile::ReadSectionValues(
    const std::string& section) const {
    std::vector<std::pair<std::string, std::string>> pairs;
    const auto doc = Load(fileName_);
    if (!doc) return pairs;
    ForEachKey(*doc, section, [&](std::size_t i) {
        pairs.emplace_back(doc->lines[i].name, ValueOf(doc->lines[i].rawValue));
        return true;
    });
    return pairs;
}

bool IniFile::Holds(const std::string& section,
                    const std::vector<std::pair<std::string, std::string>>& values) const {
    if (const auto doc = Load(fileName_)) return HoldsAll(*doc, section, values);
    // A file that is not there holds nothing yet.
    return ::access(fileName_.c_str(), F_OK) != 0 && HoldsAll(Document{}, section, values);
}

bool IniFile::Refuse(text::Message why) {
    lastError_ = std::move(why);
    return false;
}

bool IniFile::WriteString(const std::string& section, const std::string& key,
                          const std::string& value) {
    return WriteStrings(section, {{key, value}});
}

text::Message IniFile::Check(const std::string& section, const std::string& key, const std::string& value) const {
    using text::MakeMessage;
    const std::string sectionName = Trim(section);
    const std::string keyName = Trim(key);
    // Anything that would change the file's line structure is refused.
    if (HasLineBreak(section) || HasLineBreak(key) || HasLineBreak(value)) {
        return MakeMessage(LineBreakRefused, {keyName, fileName_});
    }
    // One value in another code page would make the whole file read as that
    // code page next time and garble every other value in it.
    if (!platform::text::IsValidUtf8(section) || !platform::text::IsValidUtf8(key) ||
        !platform::text::IsValidUtf8(value)) {
        return MakeMessage(NotUtf8Refused, {fileName_});
    }
    if (sectionName.empty() || sectionName.find(']') != std::string::npos) {
        return MakeMessage(SectionNameRefused, {sectionName});
    }
    if (keyName.empty() || keyName.find('=') != std::string::npos || keyName[0] == '[' ||
        keyName[0] == ';') {
        return MakeMessage(KeyNameRefused, {keyName});
    }
    return {};
}

bool IniFile::WriteStrings(const std::string& section,
                           const std::vector<std::pair<std::string, std::string>>& values) {
    lastError_ = {};
    // Every value is checked before the file is touched: a save writes all
    // of them or none.
    for (const auto& [key, value] : values) {
        text::Message why = Check(section, key, value);
        if (!why.Empty()) return Refuse(std::move(why));
    }

    Document doc;
    text::Message readWhy;
    if (auto loaded = Load(fileName_, &readWhy)) {
        doc = std::move(*loaded);
    } else if (::access(fileName_.c_str(), F_OK) == 0) {
        // There but unreadable: never replace it blindly.
        return Refuse(std::move(readWhy));
    }
    // A value the file already holds needs no write: a save of nothing new
    // leaves the file as it is, even one that could not be written.
    if (HoldsAll(doc, section, values)) return true;
    for (const auto& [key, value] : values) Set(doc, Trim(section), Trim(key), value);
    lastError_ = Save(fileName_, doc);
    return lastError_.Empty();
}

}  // namespace platform::ini
