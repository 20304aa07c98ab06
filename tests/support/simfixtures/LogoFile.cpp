/*
 * Builds one packed logo part: a header whose kind is Picture, DeviceId the logo number and
 * FileSize the body length, followed by a generated body whose check sum the header carries.
 */
#include "tests/support/simfixtures/LogoFile.h"

#include "engine/uUpgradeFile.h"
#include "formats/PartHeader.h"

namespace simdevice {

std::vector<std::uint8_t> MakeLogoPart(std::uint8_t logoNumber, std::size_t bodySize) {
    PartHeader h;
    h.KindId = PartKindIds[static_cast<std::size_t>(TPartKind::Picture)];
    h.DeviceId = logoNumber;
    h.FileSize = static_cast<std::uint32_t>(bodySize);
    std::vector<std::uint8_t> body(bodySize);
    for (std::size_t i = 0; i < bodySize; ++i) {
        // The pattern shifts with the logo number and each 251 bytes, so for logo 1 byte 0 is 30
        // and byte 251 is 222.
        body[i] = static_cast<std::uint8_t>(i * 13 + logoNumber * 29 + i / 251 + 1);
    }
    h.CheckSum = AddToPartCheckSum(0, body.data(), body.size());
    const PartHeaderBytes header = SerialisePartHeader(h);
    std::vector<std::uint8_t> part(header.begin(), header.end());
    part.insert(part.end(), body.begin(), body.end());
    return part;
}

}  // namespace simdevice
