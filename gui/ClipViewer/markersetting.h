// The viewer's overlay record: how the developed picture is fitted into a
// fixed output size and which markers are drawn over it. Filled by
// CViewerConfig::getMarkerSetting; read by the viewer, the player and the
// export dialog.
#pragma once

#include <cstdint>

enum SCALING_MODE : std::int32_t {
  SCALING_MODE_OFF = 0,
  SCALING_MODE_OFF_WITH_MARKER = 1,
  SCALING_MODE_ENTIRE = 2,
  SCALING_MODE_CROP = 3,
  SCALING_MODE_ENTIRE_WITH_MARKER = 4,
};

enum ASPECT_MODE : std::int32_t {
  ASPECT_MODE_OFF = 0,
  ASPECT_MODE_4_3 = 1,
  ASPECT_MODE_13_9 = 2,
  ASPECT_MODE_14_9 = 3,
  ASPECT_MODE_15_9 = 4,
  ASPECT_MODE_16_9 = 5,
  ASPECT_MODE_17_9 = 6,
  ASPECT_MODE_9_16 = 7,
  ASPECT_MODE_1_1 = 8,
  ASPECT_MODE_143_1 = 9,
  ASPECT_MODE_166_1 = 10,
  ASPECT_MODE_185_1 = 11,
  ASPECT_MODE_2_1 = 12,
  ASPECT_MODE_22_1 = 13,
  ASPECT_MODE_235_1 = 14,
  ASPECT_MODE_239_1 = 15,
};

enum MARKER_INTENSITY : std::int32_t {
  MARKER_INTENSITY_LOW = 0,
  MARKER_INTENSITY_HIGH = 1,
};

enum MARKER_MASK : std::int32_t {
  MARKER_MASK_OFF = 0,
  MARKER_MASK_HALF = 1,
  MARKER_MASK_BLACK = 2,
};

struct MarkerSetting {
  std::int32_t scaling = SCALING_MODE_OFF;
  std::int32_t aspect = ASPECT_MODE_OFF;
  std::int32_t intensity = MARKER_INTENSITY_HIGH;
  std::int32_t thickness = 1;  // 1 to 8
  std::int32_t mask = MARKER_MASK_HALF;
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
  if (aspect <= ASPECT_MODE_OFF || aspect > ASPECT_MODE_239_1) return false;
  width = kRatios[aspect][0];
  height = kRatios[aspect][1];
  return true;
}
