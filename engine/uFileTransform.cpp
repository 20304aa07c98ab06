#include "engine/uFileTransform.h"

#include "link/uConversion.h"
#include "link/uMessagePump.h"
#include "platform/SystemError.h"
#include "platform/file/WholeFile.h"
#include "platform/text/TextCodec.h"

#include <algorithm>
#include <bit>
#include <charconv>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <system_error>
#include <utility>

#include <sys/stat.h>
#include <unistd.h>

namespace fs = std::filesystem;

TFileTransform* FileTransform = nullptr;

using namespace filetransform;
using platform::text::MakeMessage;
using platform::text::Message;
using platform::text::SystemMessage;

namespace {

std::string Format(const char* format, auto... args) {
    char text[512];
    std::snprintf(text, sizeof text, format, args...);
    return text;
}

struct FileCloser {
    void operator()(std::FILE* f) const { std::fclose(f); }
};
using File = std::unique_ptr<std::FILE, FileCloser>;

// A copy lets the window work after this many bytes.
constexpr std::uint64_t kBytesBetweenPumps = 256 * 1024;

// A descriptor closed with the scope.
class Descriptor {
public:
    explicit Descriptor(int fd) : fd_(fd) {}
    ~Descriptor() {
        if (fd_ >= 0) ::close(fd_);
    }
    Descriptor(const Descriptor&) = delete;
    Descriptor& operator=(const Descriptor&) = delete;
    int Get() const { return fd_; }
    // Hands the descriptor over; the scope no longer closes it.
    int Release() { return std::exchange(fd_, -1); }

private:
    int fd_;
};

template <typename T>
void PutLittle(std::uint8_t* p, T value) {
    auto v = static_cast<std::make_unsigned_t<T>>(value);
    for (std::size_t i = 0; i < sizeof(T); ++i) p[i] = static_cast<std::uint8_t>(v >> (8 * i));
}

template <typename T>
T GetLittle(const std::uint8_t* p) {
    std::make_unsigned_t<T> v = 0;
    for (std::size_t i = 0; i < sizeof(T); ++i) v |= static_cast<std::make_unsigned_t<T>>(p[i]) << (8 * i);
    return static_cast<T>(v);
}

// The version as the header keeps it: rounded to one decimal, half away from
// zero on its shortest decimal form (1.96 gives 2.0, 1.25 gives 1.3).
bool SplitVersion(double version, std::uint8_t& major, std::uint8_t& minor) {
    if (!std::isfinite(version) || version < 0 || version >= 256) return false;
    char text[512];  // room for the fixed form of the smallest double
    const auto r = std::to_chars(text, text + sizeof text, version, std::chars_format::fixed);
    if (r.ec != std::errc()) return false;
    const std::string_view s(text, static_cast<std::size_t>(r.ptr - text));
    const std::size_t dot = s.find('.');
    const std::string_view whole = s.substr(0, dot);
    const std::string_view fraction = dot == std::string_view::npos ? std::string_view() : s.substr(dot + 1);
    unsigned integer = 0;
    std::from_chars(whole.data(), whole.data() + whole.size(), integer);
    unsigned tenths = integer * 10 + (fraction.size() > 0 ? unsigned(fraction[0] - '0') : 0);
    if (fraction.size() > 1 && fraction[1] >= '5') ++tenths;
    if (tenths / 10 > 255) return false;
    major = static_cast<std::uint8_t>(tenths / 10);
    minor = static_cast<std::uint8_t>(tenths % 10);
    return true;
}

// The name field: a converted name of at most 14 bytes is stored whole;
// a longer one becomes its part before the first "." (at most 10 characters
// and 10 bytes) followed by ".xsvf". Existing packed files carry names made
// by this rule, so it stays as it is. A character the code page cannot hold
// becomes "?": the name only describes the part.
bool HeaderFileName(const std::string& name, const std::string& codePage, std::array<std::uint8_t, 16>& field) {
    auto converted = platform::text::FromUtf8(name, codePage, std::string::npos, '?');
    if (!converted) return false;
    if (converted->size() > 14) {
        // A name without "." has an empty stem and is stored as ".xsvf".
        const std::size_t dot = name.find('.');
        const std::string stem(
            platform::text::Utf8Prefix(dot == std::string::npos ? std::string() : name.substr(0, dot), 10));
        converted = platform::text::FromUtf8(stem, codePage, 10, '?');
        if (!converted) return false;
        *converted += ".xsvf";
    }
    field.fill(0);
    std::memcpy(field.data(), converted->data(), converted->size());
    return true;
}

// Modification time in local time, at two-second resolution, as packed BCD.
std::array<std::uint8_t, 7> FileDate(const fs::path& path) {
    std::array<std::uint8_t, 7> date{};
    std::error_code ec;
    const auto modified = fs::last_write_time(path, ec);
    if (ec) return date;
    const std::time_t t = std::chrono::system_clock::to_time_t(
        std::chrono::time_point_cast<std::chrono::system_clock::duration>(std::chrono::file_clock::to_sys(modified)));
    std::tm local{};
    if (!localtime_r(&t, &local)) return date;
    const int year = local.tm_year + 1900;
    if (year < 0 || year > 9999) return date;
    date = {IntToBCD(year / 100), IntToBCD(year % 100), IntToBCD(local.tm_mon + 1), IntToBCD(local.tm_mday),
            IntToBCD(local.tm_hour), IntToBCD(local.tm_min), IntToBCD(local.tm_sec / 2 * 2)};
    return date;
}

// Reads the whole source once, summing it and, when `out` is given, copying
// it there. Returns false on a read or write error.
bool CopyAndSum(std::FILE* source, std::FILE* out, std::uint64_t& size, std::uint16_t& sum) {
    std::uint8_t buffer[4096];
    size = 0;
    sum = 0;
    for (std::uint64_t sincePump = 0;;) {
        const std::size_t n = std::fread(buffer, 1, sizeof buffer, source);
        if (n > 0) {
            sum = AddToPartCheckSum(sum, buffer, n);
            size += n;
            if (out && std::fwrite(buffer, 1, n, out) != n) return false;
            sincePump += n;
            if (sincePump >= kBytesBetweenPumps) {
                sincePump = 0;
                msgpump::ProcessMessages();
            }
        }
        if (n < sizeof buffer) return std::ferror(source) == 0;
    }
}

// A sentence about an entry, which it names by its row number from 1 when
// it is in the list, and by its path.
Message EntryFault(int index, const PackEntry& entry, const platform::text::MessageText& text,
                   std::vector<std::string> args = {}) {
    Message m = MakeMessage(text, std::move(args));
    if (index < 0) {
        m.Subject = &EntryAlone;
        m.SubjectArgs = {entry.Path.Text()};
    } else {
        m.Subject = &EntryInList;
        m.SubjectArgs = {std::to_string(index + 1), entry.Path.Text()};
    }
    return m;
}

// The same, followed by the system's message for err.
Message EntryFault(int index, const PackEntry& entry, const platform::text::MessageText& text, int err) {
    Message m = EntryFault(index, entry, text);
    m.System = platform::SystemReason(err);
    return m;
}

// The entry's source opened for reading, only when it is a regular file (or
// a link to one): a pipe would hold the pack until someone writes to it, a
// device would be copied without end. nullptr with `why` otherwise.
File OpenSource(int index, const PackEntry& entry, Message& why) {
    const platform::file::ReadableFile opened = platform::file::OpenRegular(entry.Path.Text());
    if (opened.notRegular) {
        why = EntryFault(index, entry, SourceNotRegular);
        return nullptr;
    }
    if (opened.fd < 0) {
        why = EntryFault(index, entry, SourceCannotOpen, opened.error);
        return nullptr;
    }
    Descriptor fd(opened.fd);
    File source(::fdopen(fd.Get(), "rb"));
    if (!source) {
        why = EntryFault(index, entry, SourceCannotOpen, errno);
        return nullptr;
    }
    fd.Release();
    return source;
}

bool SameFile(const fs::path& a, const fs::path& b) {
    std::error_code ea, eb;
    if (fs::equivalent(a, b, ea)) return true;
    const fs::path ca = fs::weakly_canonical(a, ea);
    const fs::path cb = fs::weakly_canonical(b, eb);
    return !ea && !eb && ca == cb;
}

}  // namespace

// ---------------------------------------------------------------- ShortPath

std::string ShortPath::Text() const {
    const std::string_view stored(reinterpret_cast<const char*>(Bytes.data() + 1), Bytes[0]);
    return platform::text::DecodeFileText(stored.substr(0, stored.find('\0')));
}

bool ShortPath::Set(std::string_view utf8) {
    const std::string_view kept = platform::text::CutUtf8(utf8, kMaxLength);
    Bytes.fill(0);
    Bytes[0] = static_cast<std::uint8_t>(kept.size());
    std::memcpy(Bytes.data() + 1, kept.data(), kept.size());
    return kept.size() == utf8.size();
}

bool ShortPath::operator==(const ShortPath& other) const {
    return Bytes[0] == other.Bytes[0] && std::memcmp(Bytes.data() + 1, other.Bytes.data() + 1, Bytes[0]) == 0;
}

// ---------------------------------------------------------------- PackEntry

PackEntryBytes SerialisePackEntry(const PackEntry& entry) {
    PackEntryBytes b{};
    // Bytes behind the path carry no meaning; they are written as zeros.
    std::memcpy(b.data(), entry.Path.Bytes.data(), 1u + entry.Path.Length());
    PutLittle(b.data() + 256, entry.Kind);
    PutLittle(b.data() + 260, entry.DeviceId);
    PutLittle(b.data() + 264, std::bit_cast<std::uint64_t>(entry.Version));
    PutLittle(b.data() + 272, entry.PartSize);
    return b;
}

PackEntry ParsePackEntry(const std::uint8_t* bytes) {
    PackEntry e;
    std::memcpy(e.Path.Bytes.data(), bytes, 1u + bytes[0]);
    e.Kind = GetLittle<std::int32_t>(bytes + 256);
    e.DeviceId = GetLittle<std::int32_t>(bytes + 260);
    e.Version = std::bit_cast<double>(GetLittle<std::uint64_t>(bytes + 264));
    e.PartSize = GetLittle<std::int64_t>(bytes + 272);
    return e;
}

// ---------------------------------------------------------------- the list

int TFileTransform::Fail(Message reason) {
    reason_ = std::move(reason);
    error_ = reason_.English();
    return -1;
}

void TFileTransform::ClearError() {
    error_.clear();
    reason_ = {};
}

int TFileTransform::Add(const PackEntry& entry) {
    Entries.push_back(std::make_unique<PackEntry>(entry));
    return Count() - 1;
}

void TFileTransform::Clear() { Entries.clear(); }

void TFileTransform::Delete(int index) {
    if (index >= 0 && index < Count()) Entries.erase(Entries.begin() + index);
}

PackEntry* TFileTransform::Get(int index) {
    return index >= 0 && index < Count() ? Entries[static_cast<std::size_t>(index)].get() : nullptr;
}

void TFileTransform::Swap(int a, int b) {
    if (a == b || !Get(a) || !Get(b)) return;
    std::swap(Entries[static_cast<std::size_t>(a)], Entries[static_cast<std::size_t>(b)]);
}

void TFileTransform::Move(int fromIndex, int toIndex) {
    if (fromIndex == toIndex || !Get(fromIndex) || !Get(toIndex)) return;
    if (toIndex > fromIndex)
        for (int i = fromIndex; i < toIndex; ++i) Swap(i, i + 1);
    else
        for (int i = fromIndex; i > toIndex; --i) Swap(i, i - 1);
}

namespace {

bool IsListSize(std::uint64_t size) {
    return size >= TFileTransform::kListHeaderSize &&
           (size - TFileTransform::kListHeaderSize) % TFileTransform::kEntrySize == 0;
}

}  // namespace

int TFileTransform::LoadFromFile(const std::string& fileName) {
    ClearError();
    const platform::file::ReadableFile opened = platform::file::OpenRegular(fileName);
    if (opened.error == ENOENT) return NotThere;
    if (opened.notRegular) return Fail(MakeMessage(ListNotRegular, {fileName}));
    if (opened.fd < 0) return Fail(SystemMessage(ListCannotOpen, {fileName}, opened.error));
    const Descriptor in(opened.fd);

    // A file of the wrong size is refused before it is read.
    struct stat st {};
    if (::fstat(in.Get(), &st) != 0) return Fail(SystemMessage(ListCannotRead, {fileName}, errno));
    if (!IsListSize(static_cast<std::uint64_t>(st.st_size)))
        return Fail(MakeMessage(NotAPackList, {fileName, std::to_string(st.st_size)}));
    std::vector<std::uint8_t> bytes;
    std::uint8_t buffer[4096];
    for (;;) {
        const ssize_t n = ::read(in.Get(), buffer, sizeof buffer);
        if (n == 0) break;
        if (n < 0) {
            if (errno == EINTR) continue;
            return Fail(SystemMessage(ListCannotRead, {fileName}, errno));
        }
        bytes.insert(bytes.end(), buffer, buffer + n);
    }
    // The file may have changed size while it was read.
    if (!IsListSize(bytes.size())) return Fail(MakeMessage(NotAPackList, {fileName, std::to_string(bytes.size())}));

    ShortPath output;
    std::memcpy(output.Bytes.data(), bytes.data(), 1u + bytes[0]);
    std::vector<std::unique_ptr<PackEntry>> entries;
    for (std::size_t at = kListHeaderSize; at < bytes.size(); at += kEntrySize)
        entries.push_back(std::make_unique<PackEntry>(ParsePackEntry(bytes.data() + at)));
    OutputPath = output;
    Entries = std::move(entries);
    return 0;
}

int TFileTransform::SaveToFile(const std::string& fileName) {
    ClearError();
    std::vector<std::uint8_t> bytes(kListHeaderSize);
    std::memcpy(bytes.data(), OutputPath.Bytes.data(), 1u + OutputPath.Length());
    for (const auto& entry : Entries) {
        const PackEntryBytes b = SerialisePackEntry(*entry);
        bytes.insert(bytes.end(), b.begin(), b.end());
    }
    Message error = platform::file::WriteWhole(fileName, [&](std::FILE* out) -> Message {
        if (std::fwrite(bytes.data(), 1, bytes.size(), out) != bytes.size()) {
            const int err = errno;
            return SystemMessage(ListCannotWrite, {fileName}, err);
        }
        return {};
    });
    return error.Empty() ? 0 : Fail(std::move(error));
}

bool TFileTransform::FileHolds(const std::string& fileName) const {
    TFileTransform held;
    if (held.LoadFromFile(fileName) < 0 || !(held.OutputPath == OutputPath) || held.Count() != Count()) return false;
    // Compared as the file holds them: a version that is not a number is
    // still what the file holds.
    return std::equal(Entries.begin(), Entries.end(), held.Entries.begin(),
                      [](const auto& a, const auto& b) { return SerialisePackEntry(*a) == SerialisePackEntry(*b); });
}

// ---------------------------------------------------------------- packing

namespace {

// Everything of the header that does not depend on the source's bytes, or
// the reason the entry cannot be packed.
Message PrepareHeader(int index, const PackEntry& entry, const std::string& codePage, PartHeader& header) {
    if (entry.Path.Empty())
        return index < 0 ? MakeMessage(AnEntryWithoutSource)
                         : MakeMessage(EntryWithoutSource, {std::to_string(index + 1)});
    if (entry.Kind < 0 || entry.Kind >= kPartKindCount)
        return EntryFault(index, entry, KindUnknown, {std::to_string(entry.Kind)});
    if (entry.DeviceId < 0 || entry.DeviceId > 255)
        return EntryFault(index, entry, DeviceIdOutside, {std::to_string(entry.DeviceId)});
    PartHeader h;
    if (!SplitVersion(entry.Version, h.VersionMajor, h.VersionMinor))
        return EntryFault(index, entry, VersionUnfit, {Format("%g", entry.Version)});
    const fs::path source = entry.Path.Text();
    if (!HeaderFileName(source.filename().string(), codePage, h.FileName))
        return EntryFault(index, entry, NameNotInCodePage, {codePage});
    h.KindId = PartKindIds[static_cast<std::size_t>(entry.Kind)];
    h.DeviceId = static_cast<std::uint8_t>(entry.DeviceId);
    h.FileDate = FileDate(source);
    header = h;
    return {};
}

Message FinishHeader(int index, const PackEntry& entry, std::uint64_t size, std::uint16_t sum, PartHeader& header) {
    if (size > 0xFFFFFFFFu) return EntryFault(index, entry, SourceTooLarge);
    header.FileSize = static_cast<std::uint32_t>(size);
    header.CheckSum = sum;
    return {};
}

}  // namespace

int TFileTransform::BuildHeader(PackEntry& entry, PartHeader& header) {
    ClearError();
    int index = Count() - 1;
    while (index >= 0 && Get(index) != &entry) --index;
    PartHeader h;
    Message error = PrepareHeader(index, entry, DeviceCodePage, h);
    if (!error.Empty()) return Fail(std::move(error));
    File source = OpenSource(index, entry, error);
    if (!source) return Fail(std::move(error));
    std::uint64_t size = 0;
    std::uint16_t sum = 0;
    if (!CopyAndSum(source.get(), nullptr, size, sum)) return Fail(EntryFault(index, entry, SourceCannotRead, errno));
    error = FinishHeader(index, entry, size, sum, h);
    if (!error.Empty()) return Fail(std::move(error));
    header = h;
    entry.PartSize = static_cast<std::int64_t>(size) + static_cast<std::int64_t>(PartHeader::kSize);
    return 0;
}

Message TFileTransform::OutputNameFault(std::string_view fileName) {
    return fileName.find_first_of("\r\n") != std::string_view::npos ? MakeMessage(OutputHasLineBreak) : Message{};
}

int TFileTransform::Pack(const std::string& fileName) {
    ClearError();
    // An empty packed file over an earlier one would lose it for nothing.
    if (Count() == 0) return Fail(MakeMessage(EmptyList));
    if (fileName.empty()) return Fail(MakeMessage(NoOutputFile));
    if (Message fault = OutputNameFault(fileName); !fault.Empty()) return Fail(std::move(fault));
    if (Count() > MaxParts)
        return Fail(MakeMessage(TooManyEntries, {std::to_string(Count()), std::to_string(MaxParts)}));
    if (!platform::text::IsKnownCodePage(DeviceCodePage)) return Fail(MakeMessage(UnknownCodePage, {DeviceCodePage}));

    // Check every entry before writing anything.
    const fs::path output = fileName;
    std::vector<PartHeader> headers(Entries.size());
    for (int i = 0; i < Count(); ++i) {
        const PackEntry& entry = *Entries[static_cast<std::size_t>(i)];
        Message error = PrepareHeader(i, entry, DeviceCodePage, headers[static_cast<std::size_t>(i)]);
        if (!error.Empty()) return Fail(std::move(error));
        const fs::path source = entry.Path.Text();
        if (SameFile(source, output)) return Fail(EntryFault(i, entry, OutputIsSource));
        File opened = OpenSource(i, entry, error);
        if (!opened) return Fail(std::move(error));
        struct stat st {};
        if (::fstat(::fileno(opened.get()), &st) == 0 && static_cast<std::uint64_t>(st.st_size) > 0xFFFFFFFFu)
            return Fail(EntryFault(i, entry, SourceTooLarge));
    }

    Message error = platform::file::WriteWhole(output.string(), [&](std::FILE* out) -> Message {
        for (int i = 0; i < Count(); ++i) {
            PackEntry& entry = *Entries[static_cast<std::size_t>(i)];
            PartHeader& header = headers[static_cast<std::size_t>(i)];
            msgpump::ProcessMessages();
            Message refused;
            File source = OpenSource(i, entry, refused);
            if (!source) return refused;
            // The header goes first as a placeholder and is written again
            // once the copy has given the size and the sum.
            std::fpos_t headerPos;
            if (std::fgetpos(out, &headerPos) != 0) return SystemMessage(PackedCannotWrite, {}, errno);
            const PartHeaderBytes placeholder{};
            if (std::fwrite(placeholder.data(), 1, placeholder.size(), out) != placeholder.size())
                return SystemMessage(PackedCannotWrite, {}, errno);
            std::uint64_t size = 0;
            std::uint16_t sum = 0;
            if (!CopyAndSum(source.get(), out, size, sum))
                return EntryFault(i, entry, SourceCannotCopy, errno);
            Message failure = FinishHeader(i, entry, size, sum, header);
            if (!failure.Empty()) return failure;
            const PartHeaderBytes bytes = SerialisePartHeader(header);
            if (std::fsetpos(out, &headerPos) != 0 || std::fwrite(bytes.data(), 1, bytes.size(), out) != bytes.size() ||
                std::fseek(out, 0, SEEK_END) != 0)
                return SystemMessage(PackedCannotWrite, {}, errno);
            entry.PartSize = static_cast<std::int64_t>(size) + static_cast<std::int64_t>(PartHeader::kSize);
        }
        return {};
    });
    // One more pass at the end: what the window was asked meanwhile is seen
    // before the result is told.
    msgpump::ProcessMessages();
    return error.Empty() ? 0 : Fail(std::move(error));
}
