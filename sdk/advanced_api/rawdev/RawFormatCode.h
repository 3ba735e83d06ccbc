// The development library's picture-format code of a RAW recording, from the
// clip's codec type and recorded size (and, for K90 RAW, the clip's
// high-frame-rate byte). Used by the decode stage and the image generator.
#pragma once

#include <cstdint>

std::int32_t GetRawFormatCode(std::uint32_t codecType, std::uint16_t width, std::uint16_t height,
                              std::uint8_t clipByte);
