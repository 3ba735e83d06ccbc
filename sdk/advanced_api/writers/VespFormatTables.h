// Studio-profile (Vesp) format tables: the encoder format code of a profile
// and frame mode, the picture each code describes (the studio-profile table
// of metadata/WriterTables.h), the bytes of one coded picture, the colour
// labels of an output colour index, the studio-profile level the header
// declares and the set-up of the writer's source and header metadata.
#pragma once

#include "grvn/EssenceFormat.h"
#include "metadata/WriterTables.h"

#include <cstdint>
#include <optional>
#include <string>

class VespSource;

// The essence format the studio-profile writer records (MPEG family, studio
// profile).
using grvn::kVespEssenceFormat;

// Rate key of a frame mode: the frames-per-second byte with bit 30 (exact
// integer rate); the drop-frame bit is not part of it.
constexpr std::uint32_t vespRateKey(std::uint32_t frameMode) { return (frameMode & 0xFFu) | (frameMode & 0x40000000u); }

// The encoder format code of (profile, frame mode); none for a profile
// outside 0-4 or a mode without a column (exact 30 or 60, 48, 47.95, 50
// without the exact bit, modes with bits 31 and 30 both set).
std::optional<std::uint32_t> vespEncoderFormatCode(std::uint32_t profile, std::uint32_t frameMode);
// The format description of a code, or none.
std::optional<VespFormat> vespFormatDescription(std::uint32_t code);
// (bit rate / 8) / the frame mode's frames per second; 0 for a code without
// a description or a mode without a rate.
std::uint32_t vespFrameBytes(std::uint32_t code, std::uint32_t frameMode);
// The colour label row of the index (row 0 outside 0-8).
inline const ColourLabelTriple& vespColourLabels(std::int32_t colourIndex) { return colourLabelTriple(colourIndex); }
// The header's studio-profile level of a format description; 0 for none.
std::uint8_t computeStudioProfileLevel(const VespFormat& format);

// Creates the source's picture, sound (one per channel) and data buffers
// and its header metadata for the code. A code without a description keeps
// the kit's picture values.
void setupVespSourceMetadata(VespSource& source, std::uint32_t code, std::int32_t startTimecode, bool dropFrame,
                             std::uint32_t channelCount, const std::wstring& sourcePackageName,
                             std::int32_t colourIndex);
