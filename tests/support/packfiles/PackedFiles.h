#pragma once
// Packed upgrade files for the tests of the Upgrade tab and of the link,
// made by the pack writer from generated sources, in a temporary folder of
// the test's own.

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "engine/uFileTransform.h"
#include "tests/engine/TempFiles.h"

namespace pack_test {

struct PartSource {
    std::int32_t kind = 0;
    std::int32_t deviceId = 0;
    std::size_t bodySize = 0;  // the part is 128 bytes more
    double version = 1.0;
};

// Body byte `index` of a part of kind `kind`: never the same pattern twice in
// a row, so a block sent in the wrong place shows.
inline std::uint8_t BodyByte(std::int32_t kind, std::size_t index) {
    return static_cast<std::uint8_t>(index * 13 + static_cast<std::size_t>(kind) * 7 + index / 251);
}

// Packs `parts` in order into `name` in `folder`; the packed file's path.
// Fails the test when the pack writer refuses.
inline std::string MakePackedFile(const file_test::TempDir& folder, const std::vector<PartSource>& parts,
                                  const std::string& name = "upgrade.bin") {
    TFileTransform pack;
    for (std::size_t n = 0; n < parts.size(); ++n) {
        const PartSource& p = parts[n];
        std::vector<std::uint8_t> body(p.bodySize);
        for (std::size_t i = 0; i < body.size(); ++i) body[i] = BodyByte(p.kind, i + n);
        const std::string source = folder.Write("source" + std::to_string(n) + ".dat", body);
        PackEntry entry;
        entry.Path.Set(source);
        entry.Kind = p.kind;
        entry.DeviceId = p.deviceId;
        entry.Version = p.version;
        pack.Add(entry);
    }
    const std::string packed = (folder / name).string();
    EXPECT_EQ(pack.Pack(packed), 0) << pack.ErrorText();
    return packed;
}

}  // namespace pack_test
