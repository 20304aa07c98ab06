#include "platform/text/TextCodec.h"

#include <cerrno>
#include <iconv.h>

namespace platform::text {
namespace {

// Length of the UTF-8 sequence that starts at `s[i]`, or 0 when it is not a
// well-formed sequence.
std::size_t SequenceLength(std::string_view s, std::size_t i) {
    const auto byte = [&](std::size_t k) { return static_cast<unsigned char>(s[k]); };
    const unsigned char b0 = byte(i);
    if (b0 < 0x80) return 1;
    std::size_t n;
    unsigned lo = 0x80, hi = 0xBF;  // allowed range of the second byte
    if (b0 >= 0xC2 && b0 <= 0xDF) {
        n = 2;
    } else if (b0 >= 0xE0 && b0 <= 0xEF) {
        n = 3;
        if (b0 == 0xE0) lo = 0xA0;       // overlong
        if (b0 == 0xED) hi = 0x9F;       // surrogates
    } else if (b0 >= 0xF0 && b0 <= 0xF4) {
        n = 4;
        if (b0 == 0xF0) lo = 0x90;       // overlong
        if (b0 == 0xF4) hi = 0x8F;       // above U+10FFFF
    } else {
        return 0;
    }
    if (i + n > s.size()) return 0;
    if (byte(i + 1) < lo || byte(i + 1) > hi) return 0;
    for (std::size_t k = 2; k < n; ++k)
        if ((byte(i + k) & 0xC0) != 0x80) return 0;
    return n;
}

class Iconv {
public:
    // An empty name would make iconv pick the locale's charset; refuse it.
    Iconv(std::string_view to, std::string_view from)
        : cd_(to.empty() || from.empty()
                  ? reinterpret_cast<iconv_t>(-1)
                  : iconv_open(std::string(to).c_str(), std::string(from).c_str())) {}
    ~Iconv() {
        if (ok()) iconv_close(cd_);
    }
    Iconv(const Iconv&) = delete;
    Iconv& operator=(const Iconv&) = delete;
    bool ok() const { return cd_ != reinterpret_cast<iconv_t>(-1); }

    // Converts one piece; appends the output. Returns 0, or the errno of the
    // failure (EILSEQ, EINVAL) with `consumed` telling how far it got.
    int Convert(std::string_view in, std::string& out, std::size_t& consumed) {
        char* inPtr = const_cast<char*>(in.data());
        std::size_t inLeft = in.size();
        int err = 0;
        while (inLeft > 0) {
            char buffer[256];
            char* outPtr = buffer;
            std::size_t outLeft = sizeof buffer;
            const std::size_t r = iconv(cd_, &inPtr, &inLeft, &outPtr, &outLeft);
            out.append(buffer, static_cast<std::size_t>(outPtr - buffer));
            if (r == static_cast<std::size_t>(-1)) {
                if (errno == E2BIG) continue;
                err = errno;
                break;
            }
        }
        consumed = in.size() - inLeft;
        return err;
    }

private:
    iconv_t cd_;
};

}  // namespace

bool IsValidUtf8(std::string_view bytes) {
    for (std::size_t i = 0; i < bytes.size();) {
        const std::size_t n = SequenceLength(bytes, i);
        if (n == 0) return false;
        i += n;
    }
    return true;
}

std::string DecodeFileText(std::string_view bytes) {
    std::string_view body = bytes;
    if (body.substr(0, 3) == "\xEF\xBB\xBF") body.remove_prefix(3);
    if (IsValidUtf8(body)) return std::string(body);

    std::string out;
    Iconv cd("UTF-8", "GBK");
    if (!cd.ok()) {
        // Without the GBK converter, keep what is ASCII and mark the rest.
        for (char c : body) out += (static_cast<unsigned char>(c) < 0x80) ? std::string(1, c) : "\xEF\xBF\xBD";
        return out;
    }
    // The mark says nothing of the rest once the rest is not UTF-8; it is
    // never text.
    std::string_view rest = body;
    while (!rest.empty()) {
        std::size_t consumed = 0;
        const int err = cd.Convert(rest, out, consumed);
        rest.remove_prefix(consumed);
        if (err == 0) break;
        out += "\xEF\xBF\xBD";
        rest.remove_prefix(1);
    }
    return out;
}

std::optional<std::string> FromUtf8(std::string_view utf8, std::string_view codePage,
                                    std::size_t maxBytes, std::optional<char> substitute) {
    if (!IsValidUtf8(utf8)) return std::nullopt;
    Iconv cd(codePage, "UTF-8");
    if (!cd.ok()) return std::nullopt;

    std::string replacement;
    if (substitute) {
        std::size_t consumed = 0;
        if (cd.Convert(std::string_view(&*substitute, 1), replacement, consumed) != 0) return std::nullopt;
    }

    // One character at a time, so that the cut falls on a character boundary
    // of the converted text.
    std::string out;
    for (std::size_t i = 0; i < utf8.size();) {
        const std::size_t n = SequenceLength(utf8, i);
        std::string piece;
        std::size_t consumed = 0;
        if (cd.Convert(utf8.substr(i, n), piece, consumed) != 0) {
            if (!substitute) return std::nullopt;
            piece = replacement;
        }
        if (piece.size() > maxBytes - out.size()) break;
        out += piece;
        i += n;
    }
    return out;
}

std::optional<std::string> ToUtf8(std::string_view bytes, std::string_view codePage) {
    Iconv cd("UTF-8", codePage);
    if (!cd.ok()) return std::nullopt;
    std::string out;
    std::size_t consumed = 0;
    if (cd.Convert(bytes, out, consumed) != 0) return std::nullopt;
    return out;
}

std::string_view CutUtf8(std::string_view utf8, std::size_t maxBytes) {
    if (utf8.size() <= maxBytes) return utf8;
    std::size_t end = maxBytes;
    while (end > 0 && (static_cast<unsigned char>(utf8[end]) & 0xC0) == 0x80) --end;
    return utf8.substr(0, end);
}

std::size_t Utf8Length(std::string_view utf8) {
    std::size_t count = 0;
    for (char c : utf8)
        if ((static_cast<unsigned char>(c) & 0xC0) != 0x80) ++count;
    return count;
}

std::string_view Utf8Prefix(std::string_view utf8, std::size_t count) {
    std::size_t i = 0;
    for (std::size_t seen = 0; i < utf8.size(); ++i) {
        if ((static_cast<unsigned char>(utf8[i]) & 0xC0) != 0x80) {
            if (seen == count) break;
            ++seen;
        }
    }
    return utf8.substr(0, i);
}

bool IsKnownCodePage(std::string_view codePage) {
    Iconv to(codePage, "UTF-8");
    Iconv from("UTF-8", codePage);
    return to.ok() && from.ok();
}

}  // namespace platform::text
