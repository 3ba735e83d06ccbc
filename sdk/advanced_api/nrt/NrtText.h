// Text functions of the NRT metadata model: date texts, frame modes, flip and
// pixel-aspect texts, the codec, camera and profile texts derived from a video
// codec identifier, and the LED-wall moire alert of a file's camera-specific
// acquisition sets.
//
// CNrtMeta's members of the same names forward here (the camera kind and
// process code are the model's m_cameraKind and m_cameraProcessCode). None
// keeps state or takes a lock.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include <fendrel/Time.h>
#include <fendrel/Timecode.h>

class UserDefinedAcquisitionMetadata;

namespace corvel::nrt {

// Camera or source kind codes of a clip (the model's m_cameraKind); a
// sequence's source kind is its codec type.
enum CameraKind : std::int32_t {
  CAMERA_NONE = 0,
  CAMERA_K90 = 5,
  CAMERA_QRT_K70 = 6,
  CAMERA_QRT_K50 = 7,
  CAMERA_PAVO_RG810 = 8,
  CAMERA_TOLBRA = 13,
  CAMERA_GVX7100 = 15,
  CAMERA_TOLBRA2 = 16,
  CAMERA_SELKAN = 17,
  SOURCE_DPX = 20,
  SOURCE_TIFF = 21,
  SOURCE_OPENEXR = 22,
};

// "YYYY-MM-DD hh:mm:ss" (year padded with blanks to 4 characters).
std::wstring GetDateTime(const CTime& time);
// "YYYY-MM-DDThh:mm:ss" then "Z" for a zero offset, else "+hh:mm" / "-hh:mm".
std::wstring GetDateTimeXml(const CTime& time);

// "DF" for the four drop-frame modes, "NDF" otherwise.
std::wstring GetDropFrame(FRAMEMODE mode);
// FLIP_TYPE value (0 unknown, 1 normal .. 4 rotational) to its text.
std::wstring GetFlipType(std::int32_t flipType);
// Image orientation code (low 8 bits: 0 normal .. 3 rotational) to its text.
std::wstring GetFlipText(std::uint32_t orientation);
// PIXEL_ASPECT value (0 unknown, 1 "1:1" .. 7 "2:1") to its text.
std::wstring GetPixelAspect(std::int32_t pixelAspect);
// Frame mode of an fps text ("23.98p", "29.97p", "50i", ...); 0 when unknown.
FRAMEMODE GetFrameMode(const std::wstring& fps, bool dropFrame);

// Profile texts ("H44412", "422", ...): colour space, subsampling, bit depth.
std::wstring GetColorSpace(const std::wstring& profile);
std::wstring GetSubSampling(const std::wstring& profile);
std::wstring GetVideoBitDepth(const std::wstring& profile);

// Texts derived from a video codec identifier.
std::wstring GetVideoCodecType(const std::wstring& identifier, std::int32_t cameraKind);
std::wstring GetCameraType(const std::wstring& identifier, std::int32_t cameraKind, std::uint16_t processCode);
std::wstring GetVideoOthers(const std::wstring& identifier);

// Moire alert level of the first camera-specific user-defined set that
// carries the LED-wall moire alert property: "Low", "Out of Range",
// "Middle", "High" or the level's decimal digits; the empty text when no set
// qualifies. A null output writes nothing. Returns 0.
std::int32_t GetMoireAlertFromSets(const std::vector<std::shared_ptr<UserDefinedAcquisitionMetadata>>& sets,
                                   std::wstring* pLevel);

}  // namespace corvel::nrt
