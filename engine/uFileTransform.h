#pragma once
// The pack list behind the Pack tab, its list files ("ftflist.dat" beside the
// program, ".ftf" files the operator saves) and the pack writer that turns the
// list into a packed upgrade file.
//
// List file: 256 bytes of output path, then one 280-byte PackEntry per entry;
// no magic, no count. Paths are a length byte L and L bytes. This program
// writes them as UTF-8; older files may hold them in GBK, which Text()
// decodes, and their bytes are kept as they are. A path ends at its first
// NUL byte: what a damaged file holds after it names nothing.

#include "engine/uUpgradeFile.h"
#include "formats/PartHeader.h"
#include "platform/text/Message.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

// Why a list file or a pack was refused or failed.
namespace filetransform {
using platform::text::MessageText;
// EntryInList and EntryAlone are how the sentences after them name their
// entry: by row and path when it is in the list, by path alone otherwise.
#define FILETRANSFORM_SENTENCES(Sentence)                                                                              \
    Sentence(ListCannotOpen, "msgListCannotOpen", "Cannot open the list file \"%1\"")                                  \
    Sentence(ListCannotRead, "msgListCannotRead", "Cannot read the list file \"%1\"")                                  \
    Sentence(ListNotRegular, "msgListNotRegular", "\"%1\" is not a regular file")                                      \
    Sentence(NotAPackList, "msgNotAPackList",                                                                          \
             "\"%1\" is not a pack list: %2 bytes is not 256 plus a multiple of 280")                                  \
    Sentence(ListCannotWrite, "msgListCannotWrite", "Cannot write the list file \"%1\"")                               \
    Sentence(NoOutputFile, "msgNoOutputFile", "No output file is given")                                               \
    Sentence(OutputHasLineBreak, "msgOutputHasLineBreak", "The output file name holds a line break")                    \
    Sentence(EmptyList, "msgEmptyList", "The list holds no files to pack")                                              \
    Sentence(TooManyEntries, "msgTooManyEntries", "%1 entries are more than the %2 parts a packed file may hold")      \
    Sentence(UnknownCodePage, "msgUnknownCodePage", "The device code page \"%1\" is not known")                        \
    Sentence(EntryWithoutSource, "msgEntryWithoutSource", "Entry %1 has no source file")                               \
    Sentence(AnEntryWithoutSource, "msgAnEntryWithoutSource", "An entry has no source file")                           \
    Sentence(EntryInList, "msgEntryInList", "Entry %1 (%2)")                                                           \
    Sentence(EntryAlone, "msgEntryAlone", "\"%1\"")                                                                    \
    Sentence(KindUnknown, "msgKindUnknown", "kind %1 is not a part kind")                                              \
    Sentence(DeviceIdOutside, "msgDeviceIdOutside", "device id %1 is outside 0-255")                                   \
    Sentence(VersionUnfit, "msgVersionUnfit", "version %1 does not fit a part header")                                 \
    Sentence(NameNotInCodePage, "msgNameNotInCodePage", "its file name cannot be written in code page \"%1\"")         \
    Sentence(SourceTooLarge, "msgSourceTooLarge", "4 GiB or more does not fit a part header")                          \
    Sentence(SourceCannotOpen, "msgSourceCannotOpen", "cannot open its source file")                                   \
    Sentence(SourceNotRegular, "msgSourceNotRegular", "its source is not a regular file")                              \
    Sentence(SourceCannotRead, "msgSourceCannotRead", "cannot read it")                                                \
    Sentence(OutputIsSource, "msgOutputIsSource", "the output file is this source file")                               \
    Sentence(SourceCannotCopy, "msgSourceCannotCopy", "cannot copy it")                                                \
    Sentence(PackedCannotWrite, "msgPackedCannotWrite", "Cannot write the packed file")
PLATFORM_TEXT_SENTENCES(FILETRANSFORM_SENTENCES)
#undef FILETRANSFORM_SENTENCES
}  // namespace filetransform

struct ShortPath {
    static constexpr std::size_t kMaxLength = 255;
    std::array<std::uint8_t, 256> Bytes{};  // Bytes[0] = length, then the path

    // The path as UTF-8, up to its first NUL byte.
    std::string Text() const;
    // Stores UTF-8 text; a path longer than 255 bytes is cut on a character
    // boundary and the result is false (a cut path names another file).
    bool Set(std::string_view utf8);
    // No path: no bytes, or a NUL first.
    bool Empty() const { return Bytes[0] == 0 || Bytes[1] == 0; }
    std::size_t Length() const { return Bytes[0]; }
    bool operator==(const ShortPath& other) const;  // compares the L path bytes only
};

// One list entry; the same 280 bytes in memory and in the list files
// (numbers little-endian).
struct PackEntry {
    ShortPath Path;             // bytes 0-255
    std::int32_t Kind = 0;      // bytes 256-259, TPartKind value
    std::int32_t DeviceId = 0;  // bytes 260-263, 0-255
    double Version = 0;         // bytes 264-271, one decimal is used
    std::int64_t PartSize = 0;  // bytes 272-279, source size + 128, set when packed

    bool operator==(const PackEntry&) const = default;
};
static_assert(sizeof(PackEntry) == 280, "PackEntry is the 280-byte list-file record");

using PackEntryBytes = std::array<std::uint8_t, sizeof(PackEntry)>;

PackEntryBytes SerialisePackEntry(const PackEntry& entry);
PackEntry ParsePackEntry(const std::uint8_t* bytes);

class TFileTransform {
public:
    static constexpr std::size_t kListHeaderSize = 256;
    static constexpr std::size_t kEntrySize = sizeof(PackEntry);
    // A packed file may hold no more parts than its readers index.
    static constexpr int MaxParts = TUpgradeFile::MaxParts;

    // Path of the packed file to write, as the Pack tab shows it.
    ShortPath OutputPath;
    // Code page of the names in part headers ("DeviceCodePage" in the
    // settings); the Pack tab sets it before packing.
    std::string DeviceCodePage{"GBK"};

    // Appends a copy; returns its index.
    int Add(const PackEntry& entry);
    void Clear();
    // Removes the entry; an index outside 0..Count()-1 does nothing.
    void Delete(int index);
    int Count() const { return static_cast<int>(Entries.size()); }
    // The entry held in the list (change it in place), or nullptr outside
    // 0..Count()-1. Pointers stay valid while the entry is in the list.
    PackEntry* Get(int index);
    // Exchanges two entries; nothing when equal or either is out of range.
    void Swap(int a, int b);
    // Moves an entry to `toIndex`, the ones between shift towards
    // `fromIndex`; nothing when equal or either is out of range.
    void Move(int fromIndex, int toIndex);

    // LoadFromFile found no file of that name.
    static constexpr int NotThere = 1;
    // Replaces output path and entries by the list file's and gives 0. A
    // file that does not exist changes nothing and gives NotThere. A file
    // that is not a regular file (or a link to one), whose length is not
    // 256 + n * 280 bytes, or that cannot be read, changes nothing and gives
    // -1 with ErrorText(). The file is opened without waiting: a pipe or a
    // device is refused at once.
    int LoadFromFile(const std::string& fileName);
    // Writes output path and entries as a list file that replaces the old
    // one whole or not at all. 0, or -1 with ErrorText().
    int SaveToFile(const std::string& fileName);
    // Whether loading the list file would give this output path and these
    // entries (a file that does not exist holds the empty list).
    bool FileHolds(const std::string& fileName) const;

    // Writes the packed file: per entry its PartHeader and its source's
    // bytes. Every source is read once. The file replaces any earlier one
    // whole or not at all: a failure leaves the earlier file untouched, and
    // what a pack that was killed left beside the output goes at the next
    // pack of that output. Refused before writing
    // (-1 with ErrorText()): an empty list, an empty name, a name refused by
    // OutputNameFault, more than 255
    // entries, an entry without source, with a kind, device id or version
    // the header cannot hold, an output that is one of the sources, a source
    // that is not a regular file (or a link to one) or cannot be opened, a
    // source of 4 GiB or more. No source is opened in a way that waits.
    // Sets each entry's PartSize. 0 when written.
    //
    // The message pump runs between entries and while a source is copied,
    // so that the window stays alive; the list must not change meanwhile.
    int Pack(const std::string& fileName);
    // Why a packed file may not have this name, empty when it may: a name
    // holding a line break (CR or LF), as a path pasted with its line end
    // does, names a file no one means, and no settings file can keep it.
    static platform::text::Message OutputNameFault(std::string_view fileName);

    // Fills `header` for one entry and sets its PartSize. Leaves the header
    // unchanged and returns -1 (ErrorText()) when the entry cannot be packed
    // or its source cannot be read.
    int BuildHeader(PackEntry& entry, PartHeader& header);

    const std::string& ErrorText() const { return error_; }
    // The same as sentences to translate.
    const platform::text::Message& Reason() const { return reason_; }

private:
    int Fail(platform::text::Message reason);
    void ClearError();

    std::vector<std::unique_ptr<PackEntry>> Entries;
    std::string error_;
    platform::text::Message reason_;
};

// The process-wide pack list of the operator program; created and freed
// explicitly by main (nullptr until then).
extern TFileTransform* FileTransform;
