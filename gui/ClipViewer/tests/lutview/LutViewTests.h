// The test classes of the 3D LUT view's program and the helpers their
// sources share: the view's controls by object name, a lattice entry, and
// grabs of the OpenGL views kept as artefacts.
#pragma once

#include "GuiTest.h"

#include "ClipViewer/clutview.h"

#include <QImage>
#include <QObject>
#include <QRadioButton>
#include <QSpinBox>
#include <QString>
#include <QTest>

#include <array>
#include <cstddef>

// The view's model without OpenGL: lattice, controls, masks.
class LutViewTest : public guitest::TestCase {
  Q_OBJECT

 private slots:
  void startsWithTheIdentityLatticeAndZerosBeyond();
  void gamutMask_data();
  void gamutMask();
  void gamutMaskForLutColour_data();
  void gamutMaskForLutColour();
  void sliceAxisButtonsExcludeEachOther();
  void reclickingTheSelectedGamutUnchecksIt();
  void sliceClampsWhenTheCubeShrinks();
  void cubeSizeStaysInsideTheLattice();
};

// The OpenGL views on Mesa (xvfb-run).
class LutViewGLTest : public guitest::TestCase {
  Q_OBJECT

 private slots:
  void identityLatticeShowsTheFrontFace();
  void engineLatticeOneStopDownDarkens();
  void shiftDragZoomsBothWays();
  void turnMovesBothViews();
  void mainWindowDockOnlyWithTheDebugKey();
  void leastSizeShowsEveryControlAndBothCubes();
};

namespace lutviewtest {

inline QRadioButton* radio(const CLutView& view, const char* name) {
  return view.findChild<QRadioButton*>(QString::fromLatin1(name));
}

inline QSpinBox* spin(const CLutView& view, const char* name) {
  return view.findChild<QSpinBox*>(QString::fromLatin1(name));
}

inline constexpr std::array<const char*, 6> kGamutButtons = {"m_btnQG1",  "m_btnQG3",       "m_btnQG3C",
                                                             "m_btnR2020", "m_btnACESproxy", "m_btnACEScct"};

// Entry (i, j, k) of an N lattice.
inline const float* entryAt(const CLutView& view, int i, int j, int k) {
  const std::size_t n = static_cast<std::size_t>(view.cubeSize());
  return view.lattice() + 3 * ((static_cast<std::size_t>(i) * n + static_cast<std::size_t>(j)) * n +
                               static_cast<std::size_t>(k));
}

}  // namespace lutviewtest
