// A clip's frame timing from its edit rate, and the initial colour setting
// of a clip's colour pipeline made from its metadata.
#pragma once

#include <fendrel/ClipInfo.h>
#include <fendrel/ColorParam.h>
#include <fendrel/ResultCodes.h>

#include <cstdint>

class CNrtMeta;

namespace corvel {

// Nominal frame rate and frame period of an edit rate n/d.
struct ClipFrameTiming {
  std::int32_t framesPerSecond = 0;  // 0..65535
  std::int32_t framePeriodUs = 41666;
};

// Frames per second: n / d rounded half up when d is not 0 (24000/1001 ->
// 24); with d = 0, n itself below 1000, else n / 1000 (25000/0 -> 25); a
// value outside 0..65535 is clamped. Period: d * 1000000 / n microseconds
// truncated, kept at 41666 when n is 0 or the period is not within
// [4000, 1000000).
ClipFrameTiming FrameTimingOfEditRate(std::int32_t numerator, std::int32_t denominator);

// Writes the engine's default colour setting: Q-Gamut3 linear full-range
// input, no gains, white balance 3200K without tint, LED-wall 6500K fully
// blended, the "TGamut3Cine/R709(800%)" input LUT, no CDL, no output LUT, no
// HDR. The edited curve, the output LUT name and the HDR names are left as
// the record holds them.
void WriteDefaultColorParam(ColorParam& colour);

// Applies the camera items of info's acquisition record over colour: white
// balance and tint ("CameraUnitMetadataSet" "WhiteBalance", one trailing
// "K" allowed, and "TintCorrection" / 3), gains EI / ISO when both
// "ExposureIndexOfPhotoMeter" and "ISOSensitivity" are non-zero, LED-wall
// temperature and blend ratio ("TavrinK90CameraMetadataSet"
// "LEDWallColorTemperature", "LightBlendRatioWithLEDWall" / 100). An item
// that is not a number is skipped (logged) and its default stays. The
// record's colour correction is logged, not copied.
void ApplyClipInfoColor(const CLIP_INFO& info, ColorParam& colour);

// The clip operation behind IClipMeta::GetDefaultColorParam, for a caller
// that holds the clip lock: writes the defaults, then applies block `which`
// (0 media file, 1 sidecar) of the model. 0; 0x80000001 when there is no
// model or the block cannot be read (the defaults are written either way).
RESULT GetDefaultColorParam(CNrtMeta* model, std::int32_t which, ColorParam& colour);

}  // namespace corvel
