/*
 * Holds a tone curve as knots, fits a spline through them and evaluates it. The free functions
 * convert between linear values, positions on a stop scale and encoded output; State keeps its
 * working knots on the stop scale on both axes and converts external values according to the mode.
 * setMode chooses the mode, curves and range, and setData then converts given knots or builds them
 * from adjustment values before it fits the spline that getVal reads. The axis methods, display
 * conversions and cube import use the same state, so setMode has to come first.
 */
#include <fendrel/UserGamma.h>

#include <fendrel/HermiteSpline.h>
#include "base/PathUtils.h"
#include "rawdev/LutText.h"
#include "rawdev/UserGammaMath.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <fstream>

namespace user_gamma {

namespace {

double Sgn(double a) { return a < 0.0 ? -1.0 : (a > 0.0 ? 1.0 : 0.0); }

// Stops from -6 up to the normal linear maximum: log2(5 * 13.1095) is about 6.0345, and adding 6
// gives this span, so kXMaxNormal lands on 1.0.
constexpr double kStopSpan = 12.034466;

// Type 3 means the type with the curve's own number; with curve 3 it stays 3 and takes the last
// branch in ApplyOotf and RemoveOotf.
int ResolveType(int type, int curve) { return type == 3 ? curve : type; }

}  // namespace

double StopFromLinear(double x) {
  double a;
  // Above the threshold the value is stops around 0.2, so x = 0.2 gives a = 0 and a result near
  // 0.4986. A straight line replaces the logarithm down to x = 0, which gives 0, and the
  // exponential below it levels off at -7.001 stops, so negative input stays finite.
  if (x >= 0.0084946307139) {
    a = std::log2(0.9 * x) - std::log2(0.18);
  } else if (x >= 0.0) {
    a = 169.83611054 * x - 6.0;
  } else {
    a = std::exp((x + 1.46927e-5) / 0.0147) - 7.001;
  }
  return (a + 6.0) / kStopSpan;
}

double LinearFromStop(double t) {
  const double a = kStopSpan * t - 6.0;
  // The thresholds are the stop values at which StopFromLinear changes branch, so the two
  // functions must be changed together to stay inverse.
  if (a >= -4.557304951) return std::pow(2.0, std::log2(0.18) + a) / 0.9;
  if (a >= -6.0) return (a + 6.0) / 169.83611054;
  // The toe's logarithm has its pole at -7.001 stops; below it the value is
  // held at the smallest the logarithm can give instead of becoming NaN.
  return 0.0147 * std::log(std::max(a + 7.001, 1e-300)) - 1.46927e-5;
}

double LinearFromStopLog(double t) {
  const double a = kStopSpan * t - 6.0;
  if (a >= -9.3808218) return std::pow(2.0, std::log2(0.18) + a) / 0.9;
  return 3e-4;
}

double EncodeOutput(double v, int curve) {
  if (curve == 1) {
    if (v < 0.0) return 100.0 * v;
    if (v <= 1.0) return 0.5 * std::sqrt(v);
    return 0.17883277 * std::log(v - 0.28466892) + 0.55991073;
  }
  if (curve == 2 || curve == 3) {
    // The curve is computed as a 10-bit code and rescaled so that 64 is 0 and 940 is 1. An input
    // of 0.2 gives w = 0.18, code 420 and a result of about 0.406.
    const double w = 0.9 * v;
    const double c = w >= 0.01125 ? 420.0 + 261.5 * std::log10((w + 0.01) / 0.19) : 95.0 + w * 76.21029469289999 / 0.01125;
    return (c - 64.0) / 876.0;
  }
  if (v < 0.018) return 4.5 * v;
  return 1.099 * std::pow(v, 0.45) - 0.099;
}

double DecodeOutput(double x, int curve) {
  if (curve == 1) {
    if (x < 0.0) return x / 100.0;
    if (x <= 0.5) return (2.0 * x) * (2.0 * x);
    return std::exp((x - 0.55991073) / 0.17883277) + 0.28466892;
  }
  if (curve == 2 || curve == 3) {
    const double u = (876.0 * x + 64.0) / 1023.0;
    const double b = 1023.0 * u;
    if (u >= 0.16736099187966763) return (0.19 * std::pow(10.0, (b - 420.0) / 261.5) - 0.01) / 0.9;
    return ((b - 95.0) * 0.01125 / 76.21029469289999) / 0.9;
  }
  if (x < 4.5 * 0.018) return x / 4.5;
  return std::pow((x + 0.099) / 1.099, 1.0 / 0.45);
}

double ApplyOotf(double x, int type, int curve) {
  const int t = ResolveType(type, curve);
  if (t == 1) {
    const double c = curve == 1 ? x : 1.761359121 * x;
    return 10.0 * Sgn(c) * std::pow(std::fabs(c) / 12.0, 1.2);
  }
  if (t == 2) {
    if (curve == 1) x *= 0.567743391;
    // Above 3 the power 1.2 continues as its tangent; value and slope agree at the join, so the
    // curve has no kink there.
    if (x > 3.0) return 1.2 * std::pow(3.0, 0.2) * x - 0.2 * std::pow(3.0, 1.2);
    return Sgn(x) * std::pow(std::fabs(x), 1.2);
  }
  if (curve == 1) x *= 0.568679244;
  const double y = EncodeOutput(x, 0);
  return Sgn(y) * std::pow(std::fabs(y), 2.4);
}

double RemoveOotf(double x, int type, int curve) {
  const int t = ResolveType(type, curve);
  double r;
  if (t == 1) {
    r = 12.0 * Sgn(x) * std::pow(std::fabs(x) / 10.0, 1.0 / 1.2);
  } else if (t == 2) {
    // Inverts the tangent part: the offset 0.2 * 3^1.2 divided by the slope 1.2 * 3^0.2 is 0.5.
    r = x > std::pow(3.0, 1.2) ? x / 1.2 / std::pow(3.0, 0.2) + 0.5 : Sgn(x) * std::pow(std::fabs(x), 1.0 / 1.2);
  } else {
    r = DecodeOutput(Sgn(x) * std::pow(std::fabs(x), 1.0 / 2.4), 0);
  }
  if (curve == 1) {
    if (t == 2) {
      r /= 0.567743391;
    } else if (t != 1) {
      r /= 0.568679244;
    }
  } else if (t == 1) {
    r /= 1.761359121;
  }
  return r;
}

}  // namespace user_gamma

using namespace user_gamma;

namespace {

constexpr int kTable = 128;
constexpr double kAnchor = -0.08333333333333337;  // 0.5 - 7/12: the identity at -7 stops
constexpr double kXMaxNormal = 13.109475806451613;
constexpr double kXMaxExtended = 26.218951612903226;
// The highest 10-bit code on the 64 to 940 scale: (1023 - 64) / 876. An external y of 1.0 stands
// for this signal, shown as 109 on the axis.
constexpr double kYMax = 1.0947488584474885;

// Polynomial offsets b^6 .. b^1 (no constant term).
using Poly = std::array<double, 6>;
constexpr Poly kP1 = {-2.8653409754e-9, 1.0152654922e-7, 2.1533403637e-6, -0.00012032820061, 0.0013440727077, 0.14616440371};
constexpr Poly kP2 = {1.4664218372e-9, -5.6526462983e-8, 1.0496740849e-7, 1.3782308337e-5, -7.5083005985e-5, 0.16560065139};
constexpr std::array<Poly, 6> kQ = {{
    {1.204663647e-7, -1.0275249374e-5, 0.00033613073834, -0.0050251321553, 0.025135603911, 0.24770000839},
    {2.7235877824e-9, -3.0950077168e-7, 1.3381922834e-5, -0.00026217204436, 0.0010322355793, 0.094464129157},
    {-1.3027296256e-12, 1.7435017319e-10, -7.017995074e-10, -1.1094178092e-6, 1.5096723587e-6, 0.023953225705},
    {-5.3884847973e-17, 1.372721381e-13, -3.3046898551e-12, -1.7358321003e-8, 3.7629489213e-7, 0.0059195213122},
    {-3.8773780194e-17, 3.4737837606e-15, -1.196265309e-13, -2.8240298988e-11, 4.192433245e-8, 0.00065969570105},
    {-8.345127415e-18, 7.5806060647e-17, 1.3941972576e-14, -3.8675833369e-13, 1.4450945995e-10, 2.2174613485e-6},
}};

// Without a constant term a zero setting gives a zero offset and leaves the knots where they are.
double Eval(const Poly& p, double b) {
  double r = 0.0;
  for (double c : p) r = (r + c) * b;  // Horner with a zero constant term
  return r;
}

// "%f", then trailing zeros and a trailing point removed.
std::string StripZeros(double v) {
  char buf[64];
  std::snprintf(buf, sizeof buf, "%f", v);
  std::string s(buf);
  if (s.find('.') != std::string::npos) {
    while (!s.empty() && s.back() == '0') s.pop_back();
    if (!s.empty() && s.back() == '.') s.pop_back();
  }
  if (s == "-0") s = "0";
  return s;
}

std::string IntLabel(int v) { return std::to_string(v); }

}  // namespace

struct CUserGamma::State {
  CHermiteSpline spline;
  std::array<double, kTable> x{};
  std::array<double, kTable> y{};
  std::array<double, kTable> splineX{};
  std::array<double, kTable> splineY{};
  int count = 0;  // knots in x, y (always knots.size())
  std::int32_t mode = 2;
  std::int32_t eotf = 0;
  std::int32_t ootf = 0;
  bool drange26 = false;
  Knots knots;
  std::vector<double> stops;
  double xMax = kXMaxNormal;
  double yMax = kYMax;
  double kMax = 1.0;
  bool blackClip = false;

  // Modes 0 and 3 take x as a fraction of the linear maximum xMax, modes 1 and 2 as a fraction of
  // the stop range kMax.
  bool linearX() const { return mode == 0 || mode == 3; }

  // Turns an encoded output value into the stop value that needs the transform ootf to give the
  // same light: decode, apply the curve's own transform, then remove ootf. Yout runs the same
  // steps backwards.
  double Yin(double y) const {
    return StopFromLinear(RemoveOotf(ApplyOotf(DecodeOutput(y * yMax, eotf), eotf, eotf), ootf, eotf));
  }
  double Yout(double b) const {
    return EncodeOutput(RemoveOotf(ApplyOotf(LinearFromStop(b), ootf, eotf), eotf, eotf), eotf) / yMax;
  }
  double internalX(double v) const { return linearX() ? StopFromLinear(v * xMax) : v * kMax; }
  double internalY(double v) const { return mode == 2 ? v * kMax : Yin(v); }
  double externalX(double a) const { return linearX() ? LinearFromStop(a) / xMax : a / kMax; }
  double externalY(double b) const { return mode == 2 ? b / kMax : Yout(b); }

  void rewriteKnots() {
    knots.resize(static_cast<std::size_t>(count));
    for (int i = 0; i < count; ++i) knots[static_cast<std::size_t>(i)] = {externalX(x[i]), externalY(y[i])};
  }

  void fit() {
    // A fixed knot below the domain steers the curve near zero. It takes slot 0 and moves the
    // others up by one, so count may be at most kTable - 1.
    splineX[0] = kAnchor;
    splineY[0] = kAnchor;
    for (int i = 0; i < count; ++i) {
      splineX[static_cast<std::size_t>(i + 1)] = x[static_cast<std::size_t>(i)];
      splineY[static_cast<std::size_t>(i + 1)] = y[static_cast<std::size_t>(i)];
    }
    spline.setKnots(splineX.data(), splineY.data(), count + 1);
  }

  void buildParametricCurve(const UserGammaData& d);
};

void CUserGamma::State::buildParametricCurve(const UserGammaData& d) {
  stops = {-6, -4, -2, 0, 3, 7};
  int n = 6;
  // Every knot starts on the diagonal, with 12 stops to a unit: 0 stops is 0.5, +3 is 0.75 and +7
  // is about 1.083, which the clean-up later brings back to the end of the domain.
  for (int i = 0; i < n; ++i) x[i] = y[i] = stops[static_cast<std::size_t>(i)] / 12.0 + 0.5;

  // Gain (dB to stops).
  const double g = d.gain;
  const double u = 0.16609640474 * g;
  const double gainOff[6] = {0.0, Eval(kP1, g), Eval(kP2, g), u, u, u};
  for (int i = 0; i < n; ++i) {
    if (i == 4) {
      // Half the gain goes left and half goes up, which on a line of slope 1 raises the curve by
      // the same u / 12 as at the neighbouring knots.
      x[4] -= gainOff[4] / 24.0;
      y[4] += gainOff[4] / 24.0;
    } else {
      y[i] += gainOff[i] / 12.0;
    }
  }

  // Black: diagonal moves, direction from the sign.
  const double b = std::fabs(static_cast<double>(d.black));
  const double sign = d.black < 0.0f ? -1.0 : 1.0;
  for (int i = 0; i < n; ++i) {
    const double off = sign * Eval(kQ[static_cast<std::size_t>(i)], b) / 12.0;
    x[i] -= off;
    y[i] += off;
  }

  // Contrast.
  const double c = d.contrast;
  // The knot at 0 stops and the lowest one stay fixed while the shadows go down and the highlights
  // up; c = 10 moves the +3 knot by 1.0 / 12 in each direction.
  const double contrastOff[6] = {0.0, -0.02 * c, -0.02 * c, 0.0, 0.1 * c, 0.16 * c};
  for (int i = 0; i < n; ++i) {
    x[i] -= contrastOff[i] / 12.0;
    y[i] += contrastOff[i] / 12.0;
  }

  // Zones.
  y[1] += d.dark / 240.0;
  y[2] += d.shadow / 240.0;
  y[3] += d.gray / 240.0;
  y[4] += d.hilight / 240.0;

  // The BT.709 output has no +3 stop knot: the +7 knot takes its place.
  if (eotf != 1 && eotf != 2 && eotf != 3) {
    x[4] = x[5];
    y[4] = y[5];
    stops.erase(stops.begin() + 4);
    n = 5;
  }

  const double H = kMax;
  if (d.highlightClip && n >= 2) {
    // O is the height on the stop scale whose displayed light equals peak.
    const double O = StopFromLinear(RemoveOotf(d.peak / 100.0, ootf, eotf));
    auto lineAt = [&](int a, int bIdx, double at) {
      const double dx = x[bIdx] - x[a];
      const double slope = dx != 0.0 ? (y[bIdx] - y[a]) / dx : 0.0;
      return y[bIdx] + slope * (at - x[bIdx]);
    };
    const double nEnd = lineAt(n - 2, n - 1, H);
    if (nEnd > O) {
      double lowX, lowY, upX, upY;
      int J;
      if (y[n - 2] <= O) {
        lowX = x[n - 2];
        lowY = y[n - 2];
        upX = H;
        upY = nEnd;
        J = n - 1;
      } else {
        // Walk back until the knot before the last lies at or below O.
        do {
          // stops shrinks along with n so that the two stay aligned. With y[4] above O and y[3]
          // below it, n goes from 6 to 5 and the crossing is sought between knots 3 and 4.
          --n;
          if (!stops.empty()) stops.pop_back();
        } while (n > 2 && y[n - 2] > O);
        lowX = x[n - 2];
        lowY = y[n - 2];
        upX = x[n - 1];
        upY = y[n - 1];
        J = n - 1;
      }
      const double dy = upY - lowY;
      const double Q = dy != 0.0 ? lowX + (O - lowY) * (upX - lowX) / dy : lowX;
      // P is the radius of the soft knee around the point (Q, O); a softclip of 9.9 gives 1 / 12,
      // one stop. The next line shrinks it when the lower knot is too close, so that the knee
      // starts above that knot.
      double P = (d.softclip + 10.1) / 20.0 / 12.0;
      if (lowY > O - 1.2 * P) P = (O - lowY) / 1.2;
      stops.resize(static_cast<std::size_t>(J + 1), 0.0);
      // Without enough room before the end, the knee is left out and the curve runs straight to
      // the end knot.
      if (Q < 1.0 - P - 1.0 / 60.0) {
        const double dx = upX - lowX;
        const double theta = std::atan(dx != 0.0 ? dy / dx : 0.0);
        const double pi = std::acos(-1.0);
        // The two knots lie on the circle at two thirds and one third of the angle between the
        // incoming line and the flat top. For a slope of 1 the angles are about -90 and -45
        // degrees.
        x[J] = Q + P * std::cos(0.666 * (theta - pi));
        y[J] = O + P * std::sin(0.666 * (theta - pi));
        x[J + 1] = Q + P * std::cos(0.333 * (theta - pi));
        y[J + 1] = O + P * std::sin(0.333 * (theta - pi));
        stops[static_cast<std::size_t>(J)] = 5.1;
        stops.push_back(5.2);
        stops.push_back(drange26 ? 7.0 : 6.0);
        J += 2;
      }
      x[J] = H;
      y[J] = O;
      n = J + 1;
      stops.resize(static_cast<std::size_t>(n), drange26 ? 7.0 : 6.0);
    }
  }

  // Clean-up: ascending x with a minimum spacing, nothing below 0, nothing
  // beyond the end of the domain.
  double m = 0.0;
  auto slopeTo = [&](int a, int bIdx) {
    const double dx = x[bIdx] - x[a];
    return dx != 0.0 ? (y[bIdx] - y[a]) / dx : 0.0;
  };
  for (int i = 0; i < n; ++i) {
    // Moves a knot along its neighbouring segment, not straight sideways, so that the shape of the
    // curve is kept; the last knot has no segment ahead and uses the one behind.
    if (x[i] < m) {
      if (i + 1 < n) {
        y[i] += slopeTo(i, i + 1) * (m - x[i]);
      } else if (i > 0) {
        y[i] += slopeTo(i - 1, i) * (m - x[i]);
      }
      x[i] = m;
    }
    if (y[i] < 0.0) {
      if (i + 1 < n) {
        const double s = slopeTo(i, i + 1);
        // y is negative here, so this moves the knot right to where the segment crosses zero: y =
        // -0.02 with slope 1 moves x by 0.02.
        if (s > 0.0) x[i] -= y[i] / s;
        if (x[i] < m) x[i] = m;
      } else {
        x[i] += std::fabs(y[i]);
      }
      y[i] = 0.0;
    }
    m = std::max(m, x[i] + 1.0 / 120.0);
    if (i > 0 && x[i] > H) {
      y[i] -= slopeTo(i - 1, i) * (x[i] - H);
      x[i] = H;
    }
    if (i > 0 && y[i] > H) {
      const double s = slopeTo(i - 1, i);
      if (s > 0.0) x[i] -= (y[i] - H) / s;
      y[i] = H;
    }
  }
  count = n;
}

CUserGamma::CUserGamma() : state_(std::make_unique<State>()) { state_->spline.init(kTable); }

CUserGamma::~CUserGamma() = default;

void CUserGamma::setMode(const UserGammaConf& conf) {
  State& s = *state_;
  // The stored x and y are on the stop scale whatever the mode, so only a range change adds or
  // drops knots; rewriteKnots then expresses them for the new mode.
  if (conf.drange26 != s.drange26) {
    if (conf.drange26) {
      const int n = s.count;
      if (n >= 1 && n < kMaxKnots) {
        double yNew = s.y[n - 1];
        // The added end knot continues the last segment to 1.08, just inside the extended limit of
        // about 1.083.
        if (n >= 2) {
          const double dx = s.x[n - 1] - s.x[n - 2];
          if (dx != 0.0) yNew = s.y[n - 1] + (s.y[n - 1] - s.y[n - 2]) / dx * (1.08 - s.x[n - 1]);
        }
        s.x[n] = 1.08;
        s.y[n] = yNew;
        s.count = n + 1;
      }
    } else {
      while (s.count > 0 && s.x[s.count - 1] > 1.0) --s.count;
    }
  }
  s.mode = conf.mode;
  s.eotf = conf.eotf;
  s.ootf = conf.ootf;
  s.drange26 = conf.drange26;
  s.xMax = s.drange26 ? kXMaxExtended : kXMaxNormal;
  s.kMax = s.drange26 ? StopFromLinear(kXMaxExtended) : 1.0;
  s.rewriteKnots();
}

bool CUserGamma::setData(const UserGammaData& data) {
  State& s = *state_;
  if (data.DataMode != 0) {
    // Refused before anything is stored, so the previous curve stays in force.
    if (data.knots.size() > static_cast<std::size_t>(kMaxKnots)) return false;
    s.knots = data.knots;
    s.count = static_cast<int>(s.knots.size());
    for (int i = 0; i < s.count; ++i) {
      // The conversion uses the current mode, curves and range, so setMode must have run with the
      // matching settings.
      s.x[i] = s.internalX(s.knots[static_cast<std::size_t>(i)].first);
      s.y[i] = s.internalY(s.knots[static_cast<std::size_t>(i)].second);
    }
  } else {
    s.buildParametricCurve(data);
    s.rewriteKnots();
  }
  s.fit();
  s.blackClip = data.blackClip;
  return true;
}

double CUserGamma::getVal(double x) const {
  const State& s = *state_;
  if (s.mode == 2) return s.spline.getVal(x * s.kMax) / s.kMax;
  const double v = s.Yout(s.spline.getVal(s.internalX(x)));
  if (s.mode == 3 && s.blackClip && v < 0.0) return 0.0;
  return v;
}

const CUserGamma::Knots& CUserGamma::getKnots() const { return state_->knots; }

std::pair<double, double> CUserGamma::getXRange(int index) const {
  const State& s = *state_;
  if (index < 0 || index >= s.count) return {0.0, 0.0};
  // A margin of 0.01 to each neighbour keeps the knots in ascending x while one is moved.
  double lo = index == 0 ? 0.0 : s.x[index - 1] + 0.01;
  double hi = index == s.count - 1 ? 1.0 : s.x[index + 1] - 0.01;
  if (s.mode == 0) {
    lo = LinearFromStop(lo) / s.xMax;
    hi = LinearFromStop(hi) / s.xMax;
  }
  return {lo, hi};
}

std::vector<CUserGamma::axis_data> CUserGamma::getXaxis(int zoom) const {
  const State& s = *state_;
  std::vector<axis_data> ticks;
  if (s.mode == 1 || s.mode == 2) {
    static constexpr int kStep[] = {100, 50, 20, 10, 5, 2, 1};
    static constexpr int kLabel[] = {200, 100, 100, 20, 20, 5, 2};
    int z = zoom - 1;
    if (z < 0 || z > 6) z = 6;
    const int last = s.drange26 ? 700 : 600;
    const double h = s.drange26 ? 13.034466 : 12.034466;
    for (int f = -600; f <= last; f += kStep[z]) {
      // The tick goes through the logarithmic inverse and then StopFromLinear, whose straight part
      // near zero differs, so in the normal range the -6 tick sits at about 0.044, not at 0.
      const double pos = StopFromLinear(LinearFromStopLog((f / 100.0 + 6.0) / h));
      ticks.push_back({static_cast<float>(pos), f % kLabel[z] == 0 ? StripZeros(f / 100.0) : std::string()});
    }
    return ticks;
  }
  static constexpr int kStep[] = {200, 100, 50, 20, 10, 5, 2, 1};
  static constexpr int kLabel[] = {400, 200, 100, 100, 20, 10, 10, 2};
  const int c = static_cast<int>(s.xMax * 100.0);
  int z = zoom;
  // The extended range, where c is 2621 and not 1310, uses the next coarser step at the same zoom.
  if (c > 1500) --z;
  if (z < 0 || z > 7) z = 7;
  for (int e = 0; e < c; e += kStep[z]) {
    ticks.push_back({static_cast<float>(e / s.xMax / 100.0), e % kLabel[z] == 0 ? IntLabel(e) : std::string()});
  }
  return ticks;
}

std::vector<CUserGamma::axis_data> CUserGamma::getY1axis(int zoom) const {
  const State& s = *state_;
  static constexpr int kStep[] = {10, 5, 2, 1, 1, 1};
  static constexpr int kLabel[] = {20, 10, 5, 5, 2, 1};
  const int z = (zoom >= 1 && zoom <= 5) ? zoom - 1 : 5;
  std::vector<axis_data> ticks;
  for (int c = 0; c <= 108; c += kStep[z]) {
    double pos;
    if (s.mode == 2) {
      pos = s.Yin(c / 100.0 / s.yMax) / s.kMax;
      // Written so that NaN is skipped as well as positions beyond the end.
      if (!(pos <= 1.0)) continue;
    } else {
      pos = c / 100.0 / s.yMax;
    }
    ticks.push_back({static_cast<float>(pos), c % kLabel[z] == 0 ? IntLabel(c) : std::string()});
  }
  if (s.mode == 2) {
    const double top = StopFromLinear(DecodeOutput(1.09, s.eotf)) / s.kMax;
    if (top <= 1.0) ticks.push_back({static_cast<float>(top), "109"});
  } else {
    ticks.push_back({1.0f, "109"});
  }
  return ticks;
}

std::vector<CUserGamma::axis_data> CUserGamma::getY2axis(int zoom) const {
  const State& s = *state_;
  const double spacing = 1.0 / std::max(zoom, 1) / 20.0;
  std::vector<axis_data> ticks;
  double d = 0.0;
  bool first = true;
  int lastMantissa = 0;
  int lastDecade = 0;
  bool newDecade = false;
  for (;;) {
    const double g = s.mode == 2 ? StopFromLinear(RemoveOotf(d / 100.0, s.ootf, s.eotf)) / s.kMax
                                 : EncodeOutput(RemoveOotf(d / 100.0, s.eotf, s.eotf), s.eotf) / s.yMax;
    if (!(g < 1.0) || (s.eotf == 0 && d > 120.0) || ticks.size() > 100) break;
    // A new decade restarts at digit 1 and can land close to the tick before it; where 100 would
    // crowd 90, the 90 is dropped.
    if (ticks.size() > 1 && newDecade && g - ticks.back().pos < spacing) ticks.pop_back();
    ticks.push_back({static_cast<float>(g), StripZeros(d)});

    const double t = g * s.kMax + spacing;
    const int type = s.mode == 2 ? s.ootf : s.eotf;
    const double v = s.mode == 2 ? LinearFromStop(t) : DecodeOutput(t * s.yMax, s.eotf);
    const double w = 100.0 * ApplyOotf(v, type, s.eotf);
    if (!std::isfinite(w) || w <= 0.0) break;
    const int p = static_cast<int>(std::floor(std::log10(w)));
    if (p < -300 || p > 300) break;
    // Rounds the light found one spacing further on to a single digit: 37 becomes 4 times 10. If
    // the digit repeats within a decade, the next one is taken so that the axis moves on.
    const int C = static_cast<int>(std::lround(w / std::pow(10.0, p)));
    int mantissa;
    if (first) {
      mantissa = C;
      newDecade = false;
    } else if (p == lastDecade) {
      mantissa = C == lastMantissa ? C + 1 : C;
      newDecade = false;
    } else {
      mantissa = 1;
      newDecade = true;
    }
    first = false;
    lastMantissa = mantissa;
    lastDecade = p;
    const double next = mantissa * std::pow(10.0, p);
    if (!(next > d)) break;  // no progress: the axis is complete
    d = next;
  }
  return ticks;
}

CUserGamma::Knots CUserGamma::knotsDispToPos(Knots& v, bool light) const {
  const State& s = *state_;
  Knots out;
  out.reserve(v.size());
  for (const auto& [dx, dy] : v) {
    const double x = (s.mode == 1 || s.mode == 2) ? StopFromLinear(LinearFromStopLog((dx + 6.0) / kStopSpan)) / s.kMax
                                                  : dx / s.xMax / 100.0;
    double u = light ? EncodeOutput(RemoveOotf(dy / 100.0, s.eotf, s.eotf), s.eotf) : dy / 100.0;
    const double y = (s.mode == 0 || s.mode == 1)
                         ? u / s.yMax
                         : StopFromLinear(RemoveOotf(ApplyOotf(DecodeOutput(u, s.eotf), s.eotf, s.eotf), s.ootf, s.eotf));
    out.emplace_back(x, y);
  }
  return out;
}

CUserGamma::Knots CUserGamma::knotsPosToDisp(Knots& v, bool light) const {
  const State& s = *state_;
  Knots out;
  out.reserve(v.size());
  for (const auto& [px, py] : v) {
    double x;
    if (s.mode == 1 || s.mode == 2) {
      const double L = LinearFromStop(s.kMax * px);
      // Holds the reading at the limit of LinearFromStopLog, which also keeps zero and negative
      // values out of the logarithm.
      x = L < 3e-4 ? -9.3808218 : std::log2(0.9 * L) - std::log2(0.18);
    } else {
      x = s.xMax * px * 100.0;
    }
    double u = (s.mode == 0 || s.mode == 1)
                   ? py * s.yMax
                   : EncodeOutput(RemoveOotf(ApplyOotf(LinearFromStop(py), s.ootf, s.eotf), s.eotf, s.eotf), s.eotf);
    if (light) u = ApplyOotf(DecodeOutput(u, s.eotf), s.eotf, s.eotf);
    out.emplace_back(x, 100.0 * u);
  }
  return out;
}

int CUserGamma::load3DLUTasUserGamma(std::wstring path, UserGammaData* out, const UserGammaConf& conf, bool thin) {
  if (out == nullptr) return -1;
  const std::filesystem::path file = ToFsPath(path);
  if (!lut_text::HasExtension(file, {".cube"})) return -1;
  std::ifstream in(file, std::ios::binary);
  if (!in) return -1;
  lut_text::CubeText cube;
  // A cube with fewer points than its size is refused like one with more; an
  // edge of 1 has no grey axis to read.
  if (lut_text::ParseCube(in, cube, false) != lut_text::CubeStatus::Ok || cube.edge < 2) return -1;

  const State& s = *state_;
  const std::int64_t n = cube.edge;
  Knots knots;
  bool started = false;
  bool skip = false;
  bool haveLast = false;
  double lastX = 0.0;
  double lastY = 0.0;
  bool closed = false;
  for (std::int64_t i = 0; i < n; ++i) {
    // Steps along the grey diagonal, where all three indices equal i, with four values to an
    // entry: for an edge of 33 and i = 1 this is 1123 * 4 = 4492.
    const std::size_t at = static_cast<std::size_t>(((i * n + i) * n + i) * 4);
    const double R = cube.table[at];
    const double G = cube.table[at + 1];
    const double B = cube.table[at + 2];
    // The cube's input is read as 10-bit codes of curve 2. Codes up to 95 give no positive x, so
    // an edge of 33 starts at i = 3, code 95.9.
    const double x = DecodeOutput((static_cast<double>(i) / static_cast<double>(n - 1) * 1023.0 - 64.0) / 876.0, 2) / s.xMax;
    double y = (0.2627 * R + 0.678 * G + 0.0593 * B) / s.yMax;
    if (conf.eotf == 2) y = (1023.0 * y - 64.0) / 876.0;
    if (!started) {
      if (!(x > 0.0)) continue;
      started = true;
    }
    if (x > 1.0) {
      // The grey axis leaves the domain: close it with a knot at x = 1.
      if (!haveLast) return -1;
      // Interpolates between the last knot kept and this point; with thin set, that knot may be
      // two grid steps back.
      knots.emplace_back(1.0, lastY + (y - lastY) * (1.0 - lastX) / (x - lastX));
      closed = true;
      break;
    }
    if (skip) {
      skip = false;
      continue;
    }
    knots.emplace_back(x, y);
    haveLast = true;
    lastX = x;
    lastY = y;
    skip = thin;
  }
  (void)closed;
  if (knots.empty() || knots.size() > static_cast<std::size_t>(kMaxKnots)) return -1;
  // out is written only after every check has passed, and its other members keep their values.
  out->DataMode = 1;
  out->knots = std::move(knots);
  return 0;
}
