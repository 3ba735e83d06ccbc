// Essence format codes of the kit and the labels they come from.
//
// A code's low byte names the family: 1 D-10, 2 DV, 3 MPEG-2 or MPEG-4
// studio profile, 4 proxy, 5 camera RAW, 6 AVC, 8 ProRes, 10 compressed RAW;
// 0 is an essence of no family (DNxHD, uncompressed and the like). A reader
// derives 0x100 | family from the standard labels of a file (a D-10 file
// gives 257). A writer may store its own code, profile-and-level value,
// profile constraint and flags in the picture descriptor under the private
// labels below (dynamic local tags); a reader then reports them as stored.
#pragma once

#include "grvn/KLV.h"
#include "grvn/KLVKey.h"

#include <cstdint>

namespace grvn {

namespace essencefamily {
inline constexpr std::uint32_t kNone = 0;
inline constexpr std::uint32_t kD10 = 1;
inline constexpr std::uint32_t kDV = 2;
inline constexpr std::uint32_t kMPEG = 3;
inline constexpr std::uint32_t kProxy = 4;
inline constexpr std::uint32_t kCameraRaw = 5;
inline constexpr std::uint32_t kAVC = 6;
inline constexpr std::uint32_t kProRes = 8;
inline constexpr std::uint32_t kCompressedRaw = 10;
}  // namespace essencefamily

// Family bits added to codes derived from standard labels.
inline constexpr std::uint32_t kStandardEssenceFormat = 0x100;

// The studio-profile essence the engine writes (MPEG family, studio-profile
// flag): each frame is a JPEG 2000 codestream, so the picture descriptor
// carries the JPEG 2000 coding and frame-wrapped container labels (SMPTE ST
// 422) and a CDCI or RGBA descriptor; the private items below still record
// the code, the level and the studio-profile flag, and the bit rate goes
// under the MPEG descriptor's bit-rate label.
inline constexpr std::uint32_t kVespEssenceFormat = 515;
inline constexpr KLVKey kMPEGBitRateItemLabel = makeKey(0x06, 0x0E, 0x2B, 0x34, 0x01, 0x01, 0x01, 0x05, 0x04,
                                                        0x01, 0x06, 0x02, 0x01, 0x0B, 0x00, 0x00);

// Private picture descriptor items (06 0E 2B 34 01 01 01 0C 0E 47 52 56 4E
// 02 nn 00): u32 essence format code, u16 profile and level, u8 profile
// constraint, u8 flags (kEssenceFlag...).
inline constexpr KLVKey kEssenceFormatItemLabel = makeKey(0x06, 0x0E, 0x2B, 0x34, 0x01, 0x01, 0x01, 0x0C, 0x0E,
                                                          0x47, 0x52, 0x56, 0x4E, 0x02, 0x01, 0x00);
inline constexpr KLVKey kProfileAndLevelItemLabel = makeKey(0x06, 0x0E, 0x2B, 0x34, 0x01, 0x01, 0x01, 0x0C, 0x0E,
                                                            0x47, 0x52, 0x56, 0x4E, 0x02, 0x02, 0x00);
inline constexpr KLVKey kProfileConstraintItemLabel = makeKey(0x06, 0x0E, 0x2B, 0x34, 0x01, 0x01, 0x01, 0x0C,
                                                              0x0E, 0x47, 0x52, 0x56, 0x4E, 0x02, 0x03, 0x00);
inline constexpr KLVKey kEssenceFlagsItemLabel = makeKey(0x06, 0x0E, 0x2B, 0x34, 0x01, 0x01, 0x01, 0x0C, 0x0E,
                                                         0x47, 0x52, 0x56, 0x4E, 0x02, 0x04, 0x00);
inline constexpr std::uint8_t kEssenceFlagMPEG4StudioProfile = 0x01;
inline constexpr std::uint8_t kEssenceFlagXYZ = 0x02;
// The header metadata carries the clip's NRT document (GRVNDefaultMetadata::isNRTInFile).
inline constexpr std::uint8_t kEssenceFlagNRTInFile = 0x04;

// The family of an essence from its picture essence coding label and its
// essence container label (either may be all zero). kNone when neither names
// a family.
std::uint32_t essenceFamilyFromLabels(const KLVKey& pictureEssenceCoding, const KLVKey& essenceContainer);

}  // namespace grvn
