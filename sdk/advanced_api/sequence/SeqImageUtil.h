// Small helpers shared by the sequence frame reader and the sequence
// metadata reader.
#pragma once

#include "sequence/SeqDpxHeader.h"

#include <cstddef>
#include <cstdint>
#include <string>

namespace seq {

// n rounded up to a multiple of 16 (64-bit, no overflow for 32-bit inputs).
constexpr std::uint64_t RoundUp16(std::uint64_t n) { return (n + 15u) & ~std::uint64_t{15}; }

// Why a DPX header (either byte order) does not fit a file of fileSize
// bytes, or null when it does: the headers, the user data, every image
// element's data offset and the smallest data its size, bit depth and
// components need must lie inside the file; counts, bit depths and codings
// must be ones the format defines. `size` is what the header buffer holds
// (kDpxHeaderBytes or more for a whole header).
const char* DpxHeaderProblem(const std::uint8_t* header, std::size_t size, std::uint64_t fileSize);

// Why a frame file must not be handed to an image library, or null when it
// may. The file's first bytes decide, whatever its name: a DPX whose header
// does not fit the file (DpxHeaderProblem), an OpenEXR file whose header
// OpenEXR refuses, a file that cannot be read. Files of other kinds pass.
const char* FrameFileProblem(const std::string& path);

}  // namespace seq
