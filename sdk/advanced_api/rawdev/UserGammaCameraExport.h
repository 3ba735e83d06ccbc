// User gammas for the K70/K50 cameras and from the curve editor: one 1760-byte
// ".GM2" file per gamma ("0000000" + slot number) and the 202-byte group file
// "00000001.GG2" that records which of the five slots are taken, both in
// "PRO/CAMERA/LM_DEX" below the media's top folder.
//
// The body of a ".GM2" file is a segment table (80 input positions, then a
// slope and an offset per segment for red, green and blue). The file carries
// a 16-bit check value and most of it is scrambled. The descriptor bytes, the
// identifier, the check rule and the scrambler (key, nibble tables, addend,
// seed) are this program's own: files written here are NOT accepted by real
// cameras, which expect the maker's own values.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace user_gamma_export {

constexpr std::size_t kGm2Size = 1760;
constexpr std::size_t kGg2Size = 202;
constexpr std::size_t kGg2Slots = 192;

// Layout of a ".GM2" file.
constexpr std::size_t kDescriptorAt = 192;   // after header (64), identification (16), date block (112)
constexpr std::size_t kDescriptorTextAt = 208;
constexpr std::size_t kFlagsAt = 336;
constexpr std::size_t kIdentifierAt = 340;
constexpr std::size_t kDescriptorFillAt = 356;
constexpr std::size_t kDescriptorFfAt = 624;
constexpr std::size_t kPositionsAt = 640;
constexpr std::size_t kTablesAt = 800;
constexpr std::size_t kSegments = 80;
// First bytes of the descriptor (ours).
constexpr std::array<std::uint8_t, 16> kDescriptorLead = {0x00, 0x02, 0x00, 0x50, 0x00, 0x03, 0x00, 0x04,
                                                          0x00, 0x00, 0x01, 0xC0, 0x00, 0x00, 0x00, 0x00};
// The descriptor's 16-byte identifier (ours).
constexpr std::array<std::uint8_t, 16> kIdentifier = {0x51, 0x4D, 0x47, 0x4D, 0x32, 0x2D, 0x55, 0x47,
                                                      0x00, 0x01, 0x7A, 0x3C, 0x96, 0xE1, 0x0F, 0x5B};
// Value scale of the segment table: 12-bit code values.
constexpr double kSegmentValueScale = 4095.0;
// Input positions to curve entries: p x 4960 / 7008 + 512.
constexpr double kPositionToIndex = 0.70776254;

// Check value: CRC-16 with the polynomial 0x1021 from 0xFFFF (shift left,
// exclusive-or) over the first kCheckedBytes bytes, stored complemented,
// high byte first, in the last two bytes of the file.
constexpr std::uint16_t kCheckPolynomial = 0x1021;
constexpr std::uint16_t kCheckInit = 0xFFFF;
constexpr std::size_t kCheckedBytes = 1568;
std::uint16_t CheckValue(std::string_view bytes);

// Scrambler over kScrambleLength bytes from kScrambleAt: each byte goes
// through the two nibble tables, gets a position-dependent addend (one byte
// of the key plus the position), then a chain of exclusive-ors runs from the
// last byte (with the seed) back to the first.
constexpr std::size_t kScrambleAt = 192;
constexpr std::size_t kScrambleLength = 1560;
constexpr std::uint32_t kScrambleKey = 0x5A3C96E1u;
constexpr std::uint8_t kScrambleSeed = 0xA5;
constexpr std::array<std::uint8_t, 16> kNibbleHigh = {0x7, 0xC, 0x1, 0xE, 0x4, 0xB, 0x0, 0x9,
                                                      0x2, 0xF, 0x6, 0x3, 0xD, 0x8, 0x5, 0xA};
constexpr std::array<std::uint8_t, 16> kNibbleLow = {0xB, 0x4, 0xE, 0x1, 0x8, 0x2, 0xD, 0x6,
                                                     0x0, 0xA, 0x7, 0xF, 0x3, 0x9, 0x5, 0xC};
void Scramble(std::string& file);
void Unscramble(std::string& file);

// The 80 segment ends: sample-ladder positions from -1024 upward, spread
// evenly over the ladder's points and limited to 65535.
const std::array<std::int32_t, kSegments>& SegmentPositions();

// Positions and the three tables (red, green, blue), 1120 bytes.
std::string SegmentTables(const float* const curves[3], std::int32_t step, bool legal);

}  // namespace user_gamma_export
