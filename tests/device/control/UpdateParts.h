#pragma once
// What the tests that send file updates to ZORVA-sim share: parts cut into
// chunks as a controller sends them, and the transfer itself.

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "formats/PartHeader.h"
#include "tests/support/zorva_console/ZorvaConsole.h"

namespace update_test {

using Lines = std::vector<std::string>;

constexpr std::size_t kChunk = 1024;

// Every byte value, line ends and terminal control characters included.
inline std::string makeBody(std::size_t size) {
    std::string body(size, '\0');
    for (std::size_t i = 0; i < size; ++i) body[i] = static_cast<char>((i * 37 + 11) & 0xFF);
    return body;
}

inline std::uint16_t sumOf(const std::string& body) {
    return AddToPartCheckSum(0, reinterpret_cast<const std::uint8_t*>(body.data()), body.size());
}

// Header (announcing `fileSize`) and body cut into chunks; the last one
// padded with bytes that must never reach the installed file.
inline std::vector<std::string> makeChunks(const std::string& body, std::uint16_t checkSum, std::uint32_t fileSize) {
    PartHeader header;
    header.FileSize = fileSize;
    header.CheckSum = checkSum;
    const PartHeaderBytes bytes = SerialisePartHeader(header);
    std::string stream(reinterpret_cast<const char*>(bytes.data()), bytes.size());
    stream += body;
    stream.resize((stream.size() + kChunk - 1) / kChunk * kChunk, '\xA5');
    std::vector<std::string> chunks;
    for (std::size_t at = 0; at < stream.size(); at += kChunk) chunks.push_back(stream.substr(at, kChunk));
    return chunks;
}

inline std::vector<std::string> makeChunks(const std::string& body, std::uint16_t checkSum) {
    return makeChunks(body, checkSum, static_cast<std::uint32_t>(body.size()));
}

inline std::string updateFrame(int subCode) {
    char frame[32];
    std::snprintf(frame, sizeof frame, ":TOVC020000009A%02X00000000", subCode);
    return frame;
}

// Sends the command and the chunks, each after the answer to the one
// before, and stops at a refusal; returns every line the program wrote
// meanwhile. `afterChunk` runs after each answered chunk (its index).
template <typename AfterChunk>
Lines Transfer(zorva_test::ZorvaConsole& console, int subCode, const std::vector<std::string>& chunks,
               AfterChunk afterChunk) {
    Lines lines;
    if (!console.WriteLine(updateFrame(subCode))) return lines;
    auto answer = console.ReadLine();
    if (!answer) return lines;
    lines.push_back(*answer);
    for (std::size_t n = 0; n < chunks.size(); ++n) {
        if (!console.Write(chunks[n])) break;
        // A failed part is reported by a line of its own before the answer.
        for (answer = console.ReadLine(); answer && answer->rfind(":FRVC", 0) != 0; answer = console.ReadLine()) {
            lines.push_back(*answer);
        }
        if (!answer) break;
        lines.push_back(*answer);
        if (*answer != ":FRVC06") break;
        afterChunk(n);
    }
    return lines;
}

inline Lines Transfer(zorva_test::ZorvaConsole& console, int subCode, const std::vector<std::string>& chunks) {
    return Transfer(console, subCode, chunks, [](std::size_t) {});
}

}  // namespace update_test
