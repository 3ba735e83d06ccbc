// The viewer dock's stored layout state, kept in section "ClipViewer" of the
// window property file: the cover's widths, the viewer's choices and the
// overlay settings panel's state. Value records; copies are deep.
#pragma once

#include <QString>

#include <cstdint>

// The overlay settings panel's state (keys "Config_...").
struct ViewerConfigProperty {
  std::int32_t Config_Scaling = 0;  // 0 Entire Image Fit, 1 Crop and Fit
  QString Config_AspectMode = QStringLiteral("OFF");
  bool Config_AspectMark = false;
  std::int32_t Config_LineThick = 4;
  QString Config_LineIntent = QStringLiteral("High");
  QString Config_AspectMask = QStringLiteral("Half");
  bool Config_AreaMark = false;
  QString Config_AreaSize = QStringLiteral("90%");
};

struct ClipViewerProperty {
  // The cover's.
  std::int32_t ViewerWidth = 500;
  std::int32_t ConfigWidth = 250;
  bool ConfigShow = false;
  // The viewer's.
  QString ViewerClipSelect = QStringLiteral("2048*1080");
  QString ViewerQualitySelect = QStringLiteral("Speed");
  std::int32_t ViewerFitSelect = 0;
  std::int32_t ViewerShowMode = 1;
  std::int32_t ViewerFlipSelect = 0;
  bool ViewerRadarSatus = true;
  std::int32_t ViewerAnamorphicSelect = 0;
  bool ViewerLineWaveForm = false;
  std::int32_t ViewerLineWaveFormLeft = -1;
  std::int32_t ViewerLineWaveFormRight = -1;
  std::int32_t ViewerLineWaveFormTop = -1;
  std::int32_t ViewerLineWaveFormDown = -1;
  bool ViewerMarker = false;
  bool ViewerLoopOn = true;
  // The overlay settings panel's.
  ViewerConfigProperty config;
};
