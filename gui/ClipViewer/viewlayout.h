// The geometry and overlay record that the viewer's two picture areas share:
// zoom mode, pan offsets, radar position and divider, the rectangles of the
// last layout and the marker values the viewer hands down. One per viewer;
// the viewer writes the overlay fields, the picture areas the geometry.
// GUI thread only.
#pragma once

#include <QList>
#include <QPoint>
#include <QRect>
#include <QSize>

#include <cstdint>

class CViewRadar;

struct ViewLayout {
  // 0 Fit Both, 1 Fit Width, 2 Fit Height; any other value a zoom percentage.
  std::int32_t zoomMode = 0;
  // Radar box: right (bottom) edge as a fraction of the widget width
  // (height) less 4.
  float radarX = 1.0F;
  float radarY = 1.0F;
  // Left (top) of sourceRect as a fraction of the image width (height).
  float offsetX = 0.0F;
  float offsetY = 0.0F;
  // Split divider as a fraction of the target width.
  float dividerPos = 0.5F;
  QRect widgetRect;
  QRect targetRect;
  QRect sourceRect;
  QRect radarRect;
  QRect viewportRect;
  QRect imageRect;
  QRect lastImageRect;
  QRect zoomedRect;
  QPoint center{0, 0};
  QPoint lastCenter{0, 0};
  // Centre of sourceRect as fractions of the image size, written after every
  // paint; the middle of the image until the first paint.
  float centerX = 0.5F;
  float centerY = 0.5F;
  QSize areaPixelSize;
  std::int32_t clipFrameWidth = 0;
  std::int32_t clipFrameHeight = 0;
  bool areaMarker = false;
  float areaPercent = 0.0F;
  std::int32_t anamorphicIndex = 0;
  bool fixedOutput = false;
  bool aspectMarker = false;
  bool markerInPicture = false;
  float aspectWidth = 0.0F;
  float aspectHeight = 0.0F;
  QList<CViewRadar*> views;
  std::int32_t scalingMode = 0;

  // 1.0 with fixedOutput; else 1.25, 1.3, 1.5, 1.65, 1.8, 2.0 for the
  // anamorphic indexes 1 to 6 and 1.0 for any other.
  double anamorphicFactor() const { return fixedOutput ? 1.0 : indexFactor(anamorphicIndex); }
  // The factor of an anamorphic index alone (fixedOutput not looked at).
  static double indexFactor(std::int32_t index) {
    switch (index) {
      case 1: return 1.25;
      case 2: return 1.3;
      case 3: return 1.5;
      case 4: return 1.65;
      case 5: return 1.8;
      case 6: return 2.0;
      default: return 1.0;
    }
  }
};
