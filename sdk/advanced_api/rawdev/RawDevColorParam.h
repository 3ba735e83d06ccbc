// What a filled colour-conversion control points into: a shared reference to
// every registry entry the set-up placed in it, and the edited curve planes.
// The owner keeps it alive for as long as the development library may read
// the control (the library copies LUT data when it is initialised or given
// new parameters).
#pragma once

#include "rawdev/LutManager.h"

#include <vector>

struct RawDevColorParam {
  CLutManager::LutRef linearisation;
  CLutManager::LutRef systemGamma;
  CLutManager::LutRef inverseOotf;
  CLutManager::LutRef matrix;  // the last 3x3 matrix looked up
  CLutManager::LutRef ictLut;
  // Four planes of 65536 floats (master, red, green, blue) of the edited
  // input LUT; allocated on first use.
  std::vector<float> planes;
  CLutManager::LutRef shaper;
  CLutManager::LutRef octLut;
  CLutManager::LutRef accToCct;  // "ACEScc2cct"
  CLutManager::LutRef hdrIn;
  CLutManager::LutRef hdrYInv;
  CLutManager::LutRef hdrOut;
  // Whether the control's colour matrix carries the white-balance gains (the
  // Kelvin and tint grid of camera type 7 folded into it), so that the
  // development library must not apply them a second time.
  bool whiteBalanceInMatrix = false;

  // Drops every reference (the planes stay allocated).
  void Release() {
    linearisation.reset();
    systemGamma.reset();
    inverseOotf.reset();
    matrix.reset();
    ictLut.reset();
    shaper.reset();
    octLut.reset();
    accToCct.reset();
    hdrIn.reset();
    hdrYInv.reset();
    hdrOut.reset();
  }
};

// The frame-marker settings getMarkerLevel reads.
struct MarkerLevelSelect {
  std::uint32_t mode = 0;
  std::uint32_t intensity = 0;  // 1: the bright line table
  std::uint32_t mask = 0;       // 1: the table's mask level, 0: none, others: full
};
