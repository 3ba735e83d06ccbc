// The viewer's overlay record: how the developed picture is fitted into a
// fixed output size and which markers are drawn over it. Filled by
// CViewerConfig::getMarkerSetting; read by the viewer, the player and the
// export dialog. The codes are the engine's (SCALING_MODE, ASPECT_MODE,
// MARKER_INTENSITY and MARKER_MASK of the export job record).
#pragma once

#include <fendrel/TranscodeParam.h>

#include <cstdint>

struct MarkerSetting {
  std::int32_t scaling = corvel::SCALING_MODE_OFF;
  std::int32_t aspect = corvel::ASPECT_MODE_OFF;
  std::int32_t intensity = corvel::MARKER_INTENSITY_HIGH;
  std::int32_t thickness = 1;  // 1 to 8
  std::int32_t mask = corvel::MARKER_MASK_HALF;
  bool aspectMark = false;
  bool areaMark = false;
  float areaSize = 0.0F;  // percent: 80, 90, 92.5, 95; 0 for another size
};

// The width:height an aspect code stands for wherever a marker is drawn;
// false for ASPECT_MODE_OFF and unknown codes (the frame's own shape).
inline bool aspectRatioOf(std::int32_t aspect, float& width, float& height) {
  static constexpr float kRatios[16][2] = {{0, 0},       {4, 3},    {13, 9},   {14, 9},      {15, 9},    {16, 9},
                                           {256, 135},   {9, 16},   {1, 1},    {1.43F, 1},   {1.66F, 1}, {1.85F, 1},
                                           {2, 1},       {2.2F, 1}, {2.35F, 1}, {1024, 429}};
  if (aspect <= static_cast<std::int32_t>(corvel::ASPECT_MODE_OFF) ||
      aspect > static_cast<std::int32_t>(corvel::ASPECT_MODE_239_1)) {
    return false;
  }
  width = kRatios[aspect][0];
  height = kRatios[aspect][1];
  return true;
}
