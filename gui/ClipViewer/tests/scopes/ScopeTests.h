// The test classes of the scope program and the helpers they share.
#pragma once

#include "GuiTest.h"

#include "ClipViewer/calculatergbthread.h"
#include "ClipViewer/scopedata.h"

#include <QImage>
#include <QString>

#include <functional>
#include <vector>

// The scope data of small frames against the numpy oracle, the stripe
// split, the outputs and the vectorscope target tables.
class ScopeDataThreadedTest : public guitest::TestCase {
  Q_OBJECT

 private slots:
  void framesMatchTheOracle_data();
  void framesMatchTheOracle();
  void chromaticityPlanesMatchTheOracle_data();
  void chromaticityPlanesMatchTheOracle();
  void uniformGreyAtStepTwoFillsEveryColumn();
  void everyColumnCountedForAnyWidth_data();
  void everyColumnCountedForAnyWidth();
  void saturatedRedLandsAtItsCell();
  void xyDropsDarkRedKeepsBrightRed();
  void onlyTheShownOutputsAreWritten();
  void scanLinesGivePixelResults();
  void linearisationTablesFollowTheirFormulas();
  void targetTrianglesAndLocus();
};

// The views' paint: traces, scales, histogram clipping, vectorscope
// density, targets and the chromaticity background; screenshots kept.
class ScopeViewThreadedTest : public guitest::TestCase {
  Q_OBJECT

 private slots:
  void waveformRowsAndIntensity();
  void waveformLowPlotsKeepEveryLevel();
  void waveformScaleKeys();
  void waveformParadeThirds();
  void waveformRampAndRedParadeShots();
  void histogramClipsAndShot();
  void histogramModesAndViews();
  void vectorIntensityChangesTheImage();
  void colourBarsFallInTheTargets();
  void checkerTargetsMoveOutWithZoom();
  void chromaticityBottomRowStaysBlack();
  void targetMenuAutoAndCaptions();
  void panelsStartAsTabled();
  void mainWindowDocksTheScopes();
};

// The paint hand-off between the viewer, the scope thread and the views.
class ScopeHandOffThreadedTest : public guitest::TestCase {
  Q_OBJECT

 private slots:
  void shownFrameIsPaintedAndSignalled();
  void hiddenPanelsStoreOne();
  void targetChangesWhileFramesRun();
  void panelGoesWhileFramesRun();
};

// The demo clip played through the real engine in the viewer feeds the
// waveform and the vectorscope.
class ScopeEngineThreadedTest : public guitest::TestCase {
  Q_OBJECT

 private slots:
  void demoClipFeedsWaveformAndVectorscope();
};

namespace scopetest {

// A frame of the size with every pixel from the function (0xRRGGBB).
QImage makeFrame(int width, int height, const std::function<QRgb(int x, int y)>& pixel);
// The scope data of the frame on a calculation of its own.
struct Data {
  ScopeColumns columns;
  std::vector<std::int32_t> histogram;
  std::vector<std::int32_t> plane;
};
Data compute(const QImage& frame, int step, CalculateRGBThread::Outputs outputs, const ScopeTarget& target = {});
// What the numpy oracle expects of the frame (empty when python3 with
// numpy is missing).
// With a target in mode 1 or 2 the plane is the xy or u'v' plane.
bool runOracle(const QImage& frame, int step, Data& expected, const ScopeTarget* target = nullptr);
// The first difference between two data sets, or empty.
QString difference(const Data& got, const Data& expected);
// The output flags with everything on.
CalculateRGBThread::Outputs allOutputs();

}  // namespace scopetest
