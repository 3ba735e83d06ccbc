// The fast way of decoding a whole OpenEXR file held in memory into three
// 32-bit float planes R, G, B: the OpenEXR library (its C layer) parses the
// header and the chunk table, the chunks (uncompressed, ZIPS or ZIP) are
// decoded on the given number of threads with libdeflate, and half samples
// are widened exactly as the library widens them.
#pragma once

#include <cstdint>

namespace seq {

// Decodes the file's data window (which must be width x height) into planes
// at destination, destination + planeStride and destination + 2 x
// planeStride, rows of width floats, on `threads` threads (the calling
// thread included). True when every pixel was written; false when the file
// is of a kind handled elsewhere (several parts, tiles, deep data, other
// compressions, subsampled channels, no half or float R, G, B) or a chunk
// cannot be decoded; the planes then hold nothing of value.
bool DecodeExrPlanes(const std::uint8_t* source, std::uint64_t sourceBytes, std::uint32_t width,
                     std::uint32_t height, std::uint8_t* destination, std::uint64_t planeStride,
                     std::int32_t threads);

}  // namespace seq
