// The tone curve behind every user gamma: knots in a logarithmic domain
// (stops around 18 % grey, normalised to 0..1 on both axes) joined by a
// monotone spline, wrapped in the output conversions (BT.709, HLG or Q-Log3
// output curve, scene-to-display transform, extended input range).
//
// Used by the gamma editor to edit, draw, import and save curves, and by the
// engine to turn a user gamma into a 1D LUT. One instance must not be used
// from two threads at once.
#pragma once

#include "FendrelExport.h"

#include <cstdint>
#include <memory>
#include <string>
#include <utility>
#include <vector>

class FENDREL_API CUserGamma {
 public:
  // Largest number of knots a curve holds (the spline needs one more point
  // for its anchor below the first knot).
  static constexpr std::int32_t kMaxKnots = 127;

  struct UserGammaConf {
    std::int32_t mode = 2;  // coordinate mode 0..3
    std::int32_t eotf = 0;  // 0 BT.709, 1 HLG, 2 and 3 Q-Log3 legal range; others as 0
    std::int32_t ootf = 0;  // scene-to-display transform 0, 1, 2; 3 = same as eotf
    bool drange26 = false;  // extended input range (26.2 instead of 13.1)
  };

  struct UserGammaData {
    std::int32_t DataMode = 0;  // 0: parametric; otherwise the free knots
    float gain = 0.0f;          // dB
    float black = 0.0f;
    float contrast = 0.0f;
    float dark = 0.0f;
    float shadow = 0.0f;
    float gray = 0.0f;
    float hilight = 0.0f;
    bool highlightClip = false;
    std::int32_t peak = 100;  // percent of the output
    float softclip = 0.0f;
    bool blackClip = false;
    std::vector<std::pair<double, double>> knots;  // ascending x, units of the current mode
  };

  struct axis_data {
    float pos = 0.0f;   // 0..1 along the axis
    std::string label;  // empty for a tick without label
  };

  using Knots = std::vector<std::pair<double, double>>;

  CUserGamma();
  ~CUserGamma();
  CUserGamma(const CUserGamma&) = delete;
  CUserGamma& operator=(const CUserGamma&) = delete;

  // Coordinate mode and output conversions; the knots are re-expressed in the
  // new units. The spline is not refitted.
  void setMode(const UserGammaConf& conf);
  // Builds the knots (parametric or free) and fits the spline. Returns false
  // and changes nothing when the data holds more than kMaxKnots free knots.
  bool setData(const UserGammaData& data);
  // The curve at x, in the units of the current mode.
  double getVal(double x) const;
  const Knots& getKnots() const;
  // How far knot index may move (0, 0 for an index that is not a knot).
  std::pair<double, double> getXRange(int index) const;

  std::vector<axis_data> getXaxis(int zoom) const;
  std::vector<axis_data> getY1axis(int zoom) const;
  std::vector<axis_data> getY2axis(int zoom) const;

  // Between the editor's displayed units and knot units.
  Knots knotsDispToPos(Knots& v, bool light) const;
  Knots knotsPosToDisp(Knots& v, bool light) const;

  // The grey axis of a .cube 3D LUT as free knots; 0, or -1 with out
  // untouched.
  int load3DLUTasUserGamma(std::wstring path, UserGammaData* out, const UserGammaConf& conf, bool thin);

 private:
  struct State;
  std::unique_ptr<State> state_;
};
