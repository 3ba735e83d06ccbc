// The built-in content of the LUT registry: 36 curves of 65536 entries with
// their input ranges, the three tables of camera and gamut matrices, and the
// Y'CbCr matrices.
#include "rawdev/LutManager.h"

#include "rawdev/ColourMath.h"

#include <cmath>
#include <functional>
#include <mutex>

namespace {

using Mat3 = colour_math::Mat3;

double Sgn(double a) { return a < 0.0 ? -1.0 : (a > 0.0 ? 1.0 : 0.0); }
// sgn(a) * |a|^p
double SignedPow(double a, double p) { return Sgn(a) * std::pow(std::fabs(a), p); }

// Log-3 encoding of a reflectance and its decoding of a code fraction.
double L3(double r) {
  // Both branches meet at r = 0.01125, where each gives about 171.21 / 1023 = 0.16736, the
  // threshold D3 switches at. The straight part also keeps zero and negative reflectances defined,
  // which the logarithm would not. A reflectance of 0.18 gives 420 / 1023.
  if (r < 0.01125) return (r * 76.21029469289999 / 0.01125 + 95.0) / 1023.0;
  return (420.0 + 261.5 * std::log10((r + 0.01) / 0.19)) / 1023.0;
}

double D3(double c) {
  const double d = 1023.0 * c;
  // Exact inverse of L3, with the branch chosen on the code fraction instead of the reflectance.
  // Change the constants of both functions together, or an encode and decode round trip no longer
  // returns its input.
  if (c > 0.167360991879668) return 0.19 * std::pow(10.0, (d - 420.0) / 261.5) - 0.01;
  return (d - 95.0) * 0.01125 / 76.21029469289999;
}

// Hybrid log-gamma, 1.0 at reference white.
double H(double e) {
  // Negative light follows a steep line that is cut off at -0.073, so values below -0.00073 can no
  // longer be told apart. At e = 1 the root and the logarithm both give 0.5, and e = 12 gives 1.0.
  if (e < 0.0) return std::max(100.0 * e, -0.073);
  if (e <= 1.0) return 0.5 * std::sqrt(e);
  return 0.17883277 * std::log(e - 0.28466892) + 0.55991073;
}

// Values at which one curve is evaluated for entry i.
struct Inputs {
  // Filled once per table index by buildGammaLuts and shared by the curves, each of which reads
  // the scale it is defined on. On the camera scales 1.0 stands for a reflectance of 0.9, which is
  // why many curves multiply by 0.9 on the way in or out.
  int i;
  float x1, x2, x4;  // camera scales
  float u;           // log decoders
  float v;           // video decoders
  float w;           // ACEScc to ACEScct
};

// The enumerators index the bounds array in buildGammaLuts, so their order must match the rows
// there.
enum class Range { X1, X2, X4, Unit, Video, Cc2cct };

struct CurveDef {
  const wchar_t* name;
  Range range;
  std::function<double(const Inputs&)> f;
};

// Returns the curves as functions of one table index's inputs. The lambdas capture the black level
// and the derived constants by value, because they are called after this function has returned.
std::vector<CurveDef> CurveDefs(float black, float span) {
  const double B = black;
  const double S = span;
  // Chosen so that the logarithmic part of the curve using it starts where its linear part ends:
  // at i = B the logarithm is -1.96667, which gives 43840 - 37760 = 6080, and at i = B + S it is
  // 0, which gives 43840.
  const double V = S / (1.0 - std::pow(10.0, -1.9666666666666666));
  // The PQ code of zero light, a tiny positive number. Encoding and decoding mirror negative
  // values around it.
  const double pqLow = std::pow(0.8359375, 78.84375);

  auto rec709 = [](const Inputs& in) {
    const double x = in.x1;
    return x < 0.018 ? 4.5 * x : 1.099 * std::pow(x, 0.45) - 0.099;
  };
  auto pq = [pqLow](const Inputs& in) {
    // An x4 of 1.0 enters as 0.01 of the PQ peak and encodes to about 0.508.
    const double x = static_cast<double>(in.x4) / 100.0;
    const double p = std::pow(std::fabs(x), 0.1593017578125);
    const double e = std::pow((18.8515625 * p + 0.8359375) / (18.6875 * p + 1.0), 78.84375);
    // Negative light is the encoding of its absolute value reflected about pqLow, so the curve
    // passes through zero without a jump. Un-PQ undoes the same reflection.
    return x < 0.0 ? 2.0 * pqLow - e : e;
  };
  // Display-referred PQ decoding used by two curves (threshold differs).
  auto invPq = [](double e, double threshold) {
    return e <= threshold ? e / 267.84 : std::pow((e + 0.099) / 1.099, 2.2222223) / 59.5208;
  };
  const float sixth = 0.006666666f;

  return {
      {L"REC709", Range::X1, rec709},
      {L"DEFAULT", Range::X1, rec709},
      {L"709(800)", Range::X1,
       [sixth](const Inputs& in) {
         const double x = static_cast<double>(in.x1 + sixth);
         // The exponent shrinks as x grows, which rolls off the highlights: at x = 8 the base is 1
         // and the result is 1.09. The two curves after this one have the same form and also reach
         // 1.09 at x = 8.
         if (x > 0.379) return 1.09 * std::pow(0.125 * x, 0.45 / (3.6207547 * x + 1.0));
         if (x >= 0.018) return 1.099 * std::pow(x, 0.45) - 0.099;
         return 4.5 * x;
       }},
      {L"QD8009G40", Range::X1,
       [sixth](const Inputs& in) {
         const double x = static_cast<double>(in.x1 + sixth);
         return x >= 0.035 ? 1.09 * std::pow(0.125 * x, 0.38 / (1.775 * x + 1.0)) : 4.5 * x;
       }},
      {L"QD8009G33", Range::X1,
       [sixth](const Inputs& in) {
         const double x = static_cast<double>(in.x1 + sixth);
         return x >= 0.024 ? 1.09 * std::pow(0.125 * x, 0.405 / (1.0803572 * x + 1.0)) : 4.5 * x;
       }},
      {L"Q-Log2", Range::X2,
       [B](const Inputs& in) {
         const double x = in.x2;
         // The index test is the sign test of x2, which is zero at i = B / 2. The line's constant
         // is the logarithmic branch's value at x = 0, about 0.0882, so the halves join there.
         if (in.i < B / 2.0) return 4.27734375 * 0.7077625570776256 * x + 0.088165109;
         return 0.37016043 * std::log10(0.7077625570776256 * x + 0.037584) + 0.615642672;
       }},
      {L"Q-Log3", Range::X4, [](const Inputs& in) { return L3(0.9 * in.x4); }},
      {L"LogC", Range::X1,
       [](const Inputs& in) {
         const double r = 0.9 * in.x1;
         // The two branches meet at the threshold, where both give about 0.14966.
         return r < 0.010591 ? 5.36765 * r + 0.092809 : 0.247189 * std::log10(5.555556 * r + 0.052272) + 0.385537;
       }},
      {L"Gamma2.2", Range::X1, [](const Inputs& in) { return SignedPow(in.x1, 0.45454545454545453); }},
      {L"Gamma2.4", Range::X1, [](const Inputs& in) { return SignedPow(in.x1, 0.4166666666666667); }},
      {L"Gamma2.6", Range::X1, [](const Inputs& in) { return SignedPow(in.x1, 0.3846153846153846); }},
      {L"DozoDor", Range::X1,
       [B, S, V](const Inputs& in) {
         const double i = in.i;
         double c;
         // The curve is worked out in 16-bit code values and scaled to a fraction at the end. With
         // a black level of zero this branch is never entered, so the division by B is not
         // reached.
         if (i < B) {
           c = 6080.0 * i / B;
         } else {
           c = std::min(65535.0, 43840.0 + std::log10((i - B + V - S) / V) / 5.208333333333334e-05);
         }
         return c / 65535.0;
       }},
      {L"ACESproxy", Range::X4,
       [B](const Inputs& in) {
         // At or below this index x4 is zero or negative and has no logarithm, so a fixed floor is
         // returned.
         if (in.i <= B / 4.0) return -0.3;
         return (50.0 * std::log2(0.9 * in.x4) + 486.0) / 876.0;
       }},
      {L"ACEScct", Range::X4,
       [](const Inputs& in) {
         const double r = 0.9 * in.x4;
         // At r = 0.0078125, which is 2 to the power -7, the logarithm gives (486 - 350) / 876 =
         // 0.15525 and the line gives the same. The line carries on through zero and below.
         return r <= 0.0078125 ? 10.5402377416545 * r + 0.0729055341958355 : (50.0 * std::log2(r) + 486.0) / 876.0;
       }},
      {L"ACEScc2cct", Range::Cc2cct,
       [](const Inputs& in) {
         const double w = in.w;
         // The two encodings are identical above the threshold, so w passes unchanged. Below it, w
         // is first decoded to linear light, as 17.52 is 876 / 50 and 9.72 is 486 / 50, and then
         // encoded with the ACEScct line.
         return w <= 0.155251141552511 ? 10.5402377416545 * std::pow(2.0, 17.52 * w - 9.72) + 0.0729055341958355 : w;
       }},
      {L"PQ", Range::X4, pq},
      {L"PQ-Legal", Range::X4, pq},
      {L"HLG", Range::X2, [](const Inputs& in) { return H(in.x2); }},
      {L"HLG-InvSG12", Range::X2, [](const Inputs& in) { return H(SignedPow(in.x2, 0.8333333)); }},
      {L"Q-Log3-InvSG12", Range::X4, [](const Inputs& in) { return L3(0.9 * SignedPow(in.x4, 0.8333333)); }},
      {L"Q-Log3-InvPQ", Range::X4,
       [invPq](const Inputs& in) {
         // Runs the steps of Un-Q-Log3-PQootf backwards: undo the 2.4 power, undo the
         // Rec.709-shaped curve, restore the factors 100 and 0.9, and encode as log. The threshold
         // is 267.84 * 0.0003024, the point where that curve leaves its straight part.
         const double e = SignedPow(in.x4, 0.41666666);
         return L3(100.0 * 0.9 * invPq(e, 0.08099481599999998));
       }},
      {L"Q-Log3-HlgOotf", Range::X4,
       [](const Inputs& in) {
         const double e = Sgn(in.x4) * std::pow(std::fabs(in.x4 / 12.0), 1.2);
         return L3(10.0 * 0.9 * e);
       }},
      {L"HLG1000", Range::X2,
       [](const Inputs& in) {
         const double b = in.x2;
         // A gain that depends on brightness rather than an encoded signal. The floor of 1/7 is
         // about what the power gives at the threshold, and it also covers negative input, where a
         // fractional power is not a number.
         return b <= 0.0017777 ? 0.14285715 : 10.0 / std::pow(12.0, 1.2) * std::pow(b, 0.2);
       }},
      {L"InvHLG1000", Range::X2,
       [](const Inputs& in) {
         const double b = in.x2;
         // The power grows without limit towards zero, so the gain is held at 7, about its value
         // at the threshold. Negative input takes the same branch.
         return b <= 0.000254 ? 7.0 : 12.0 * std::pow(b, -0.16666667) / std::pow(10.0, 0.8333333333333334);
       }},
      {L"InvVader", Range::X4,
       [](const Inputs& in) {
         const double b = in.x4;
         double t;
         if (b < 0.0) {
           t = -std::pow(std::fabs(b), 0.8333333);
         } else if (b <= std::pow(3.0, 1.2)) {
           t = std::pow(b, 0.8333333);
         } else {
           // Beyond 3 to the power 1.2, about 3.74, the inverse is a straight line, matching the
           // tangent used by Un-Q-Log3-Vader. At the joint it gives 3 / 1.2 + 0.5 = 3, the same as
           // the power.
           t = b / 1.2 / std::pow(3.0, 0.2) + 0.5;
         }
         return 0.9 * t;
       }},
      {L"InvPQootf", Range::X4,
       [](const Inputs& in) {
         const double e = SignedPow(in.x4, 0.41666666);
         const double l = e < 0.0812 ? e / 267.84 : std::pow((e + 0.099) / 1.099, 2.2222223) / 59.5208;
         return 100.0 * 0.9 * l;
       }},
      {L"Un-Q-Log2", Range::Unit,
       [](const Inputs& in) {
         const double u = in.u;
         double k;
         // The threshold is the Q-Log2 code of zero light, about 0.0882, so codes below it decode
         // to negative light along the line.
         if (u < 0.37016043 * std::log10(0.037584) + 0.615642672) {
           k = (u - 0.088165109) / 4.27734375;
         } else {
           k = std::pow(10.0, (u - 0.615642672) / 0.37016043) - 0.037584;
         }
         return 0.9 * k / 0.7077625570776256;
       }},
      {L"Un-Q-Log3", Range::Unit, [](const Inputs& in) { return D3(in.u); }},
      {L"Un-AcesProxy", Range::Unit,
       [](const Inputs& in) { return std::pow(2.0, (876.0 * in.u - 486.0) / 50.0); }},
      {L"Un-ACEScct", Range::Unit,
       [](const Inputs& in) {
         const double u = in.u;
         return u <= 0.155251141552511 ? (u - 0.0729055341958335) / 10.5402377416545
                                       : std::pow(2.0, (876.0 * u - 486.0) / 50.0);
       }},
      {L"Un-Q-Log3-Vader", Range::Unit,
       [](const Inputs& in) {
         const double a = D3(in.u) / 0.9;
         // Above a = 3 the 1.2 power is continued by its tangent, which keeps both value and slope
         // continuous and restrains the brightest highlights. InvVader inverts both parts.
         const double t = a <= 3.0 ? SignedPow(a, 1.2) : 1.2 * std::pow(3.0, 0.2) * a - 0.2 * std::pow(3.0, 1.2);
         return 0.9 * t;
       }},
      {L"Un-Q-Log3-PQootf", Range::Unit,
       [](const Inputs& in) {
         const double c = D3(in.u) / 0.9 / 100.0;
         const double t = c <= 0.0003024 ? 267.84 * c : 1.099 * std::pow(59.5208 * c, 0.45) - 0.099;
         return 0.9 * SignedPow(t, 2.4);
       }},
      {L"Un-PQ", Range::Video,
       [pqLow](const Inputs& in) {
         double t = in.v;
         // Codes under pqLow stand for negative light. Subtracting twice pqLow turns them into the
         // negated code of the absolute value, so the sign can be put back after decoding.
         if (t < pqLow) t = t - 2.0 * pqLow;
         // The maximum with zero below keeps rounding near black from giving the power a negative
         // base. The divisor stays positive over the video range, whose top is about 1.095; it
         // would reach zero only near a code of 2.
         const double q = std::pow(std::fabs(t), 0.012683313515655966);
         return 0.9 * Sgn(t) * 100.0 *
                std::pow(std::max(q - 0.8359375, 0.0) / (18.8515625 - 18.6875 * q), 6.277394636015326);
       }},
      {L"Un-HLG", Range::Video,
       [](const Inputs& in) {
         const double v = in.v;
         double t;
         if (v < 0.0) {
           t = v / 100.0;
         } else if (v <= 0.5) {
           t = (2.0 * v) * (2.0 * v);
         } else {
           // Inverse of the logarithmic part of H: v = 1 gives 12, returned as 10.8 after the
           // factor 0.9.
           t = std::exp((v - 0.55991073) / 0.17883277) + 0.28466892;
         }
         return 0.9 * t;
       }},
      {L"Un-G24", Range::Video, [](const Inputs& in) { return 0.9 * SignedPow(in.v, 2.4); }},
      {L"Un-R709", Range::Video,
       [](const Inputs& in) {
         const double v = in.v;
         const double t = v < 0.081 ? v / 4.5 : std::pow((v + 0.099) / 1.099, 2.2222222222222223);
         return 0.9 * t;
       }},
  };
}

// Matrices are stored row by row. Each row of the warm DEFAULT matrix sums to 1 within rounding,
// so equal red, green and blue stay equal; keep this when changing a coefficient, or greys take on
// a tint.
struct MatrixDef {
  const wchar_t* name;
  Mat3 warm;
  Mat3 day;
};

const Mat3 kIdentity = {1, 0, 0, 0, 1, 0, 0, 0, 1};

// Camera RAW to each gamut, under warm light and under daylight.
const MatrixDef kCameraMatrices[] = {
    {L"DEFAULT",
     {2.39195, -1.399753, 0.007803, -0.106714, 1.358985, -0.252271, 0.023423, -0.250887, 1.227463},
     {2.085946, -1.015704, -0.070242, -0.107159, 1.320839, -0.21368, 0.0284, -0.27187, 1.24347}},
    {L"REC709",
     {2.39195, -1.399753, 0.007803, -0.106714, 1.358985, -0.252271, 0.023423, -0.250887, 1.227463},
     {2.085946, -1.015704, -0.070242, -0.107159, 1.320839, -0.21368, 0.0284, -0.27187, 1.24347}},
    {L"Q-Gamut", kIdentity, kIdentity},
    {L"ACES",
     {1.011024, -0.136253, 0.125229, 0.101199, 0.95622, -0.057419, 0.060077, -0.101019, 1.040942},
     {0.876446, 0.014541, 0.109013, 0.077408, 0.952957, -0.030365, 0.057356, -0.115107, 1.05775}},
    {L"ACESAP1",
     {1.430593, -0.402207, -0.028386, 0.035648, 1.145234, -0.180882, 0.067737, -0.107689, 1.039953},
     {1.241472, -0.179539, -0.061933, 0.018237, 1.131257, -0.149493, 0.064047, -0.120472, 1.056424}},
    {L"P3DCI",
     {2.08218, -1.060702, -0.021478, -0.018412, 1.261307, -0.242894, 0.053936, -0.167009, 1.113073},
     {1.814101, -0.729004, -0.085096, -0.029653, 1.238081, -0.208428, 0.053471, -0.182449, 1.128978}},
    {L"P3D60",
     {1.907788, -0.867597, -0.040191, -0.025467, 1.269256, -0.243789, 0.054075, -0.159459, 1.105384},
     {1.661027, -0.565364, -0.095663, -0.035848, 1.244839, -0.208991, 0.053481, -0.174851, 1.12137}},
    {L"P3D65",
     {1.948342, -0.909972, -0.03837, -0.023773, 1.267411, -0.243638, 0.054462, -0.153962, 1.099499},
     {1.696586, -0.600879, -0.095708, -0.034361, 1.24328, -0.208919, 0.053734, -0.169268, 1.115534}},
    {L"K20",
     {1.695379, -0.66972, -0.025659, -0.05072, 1.16557, -0.11485, 0.059006, -0.191527, 1.132521},
     {1.475126, -0.403498, -0.071628, -0.056097, 1.136453, -0.080355, 0.058196, -0.206174, 1.147978}},
    {L"REC2020",
     {1.466594, -0.441586, -0.025008, 0.067415, 1.150072, -0.217487, 0.050793, -0.128028, 1.077235},
     {1.274675, -0.214102, -0.060573, 0.045919, 1.141294, -0.187212, 0.050195, -0.143883, 1.093688}},
    {L"Q-Gamut3",
     {1.302829, -0.354133, 0.051304, 0.033954, 0.970639, -0.004593, 0.080102, -0.12378, 1.043678},
     {1.147073, -0.189395, 0.042323, 0.036302, 0.934549, 0.029149, 0.079631, -0.155798, 1.076167}},
};

// These start from a gamut that is already independent of the light, so one matrix per name is
// enough.
struct WorkDef {
  const wchar_t* name;
  Mat3 m;
};

// Q-Gamut3 to each gamut.
const WorkDef kWorkingMatrices[] = {
    {L"DEFAULT", {1.877915, -0.794169, -0.083746, -0.176807, 1.351, -0.174193, -0.026201, -0.148422, 1.174623}},
    {L"REC709", {1.877915, -0.794169, -0.083746, -0.176807, 1.351, -0.174193, -0.026201, -0.148422, 1.174623}},
    {L"Q-Gamut3", kIdentity},
    {L"Q-Gamut3.Cine", {1.164224, -0.176846, 0.012622, 0.026051, 0.934166, 0.039783, 0.0247, 0.021559, 0.953741}},
    {L"ACES", {0.752983, 0.14337, 0.103647, 0.021708, 1.015319, -0.037027, -0.009416, 0.00337, 1.006046}},
    {L"ACESAP1", {1.089798, -0.032765, -0.057033, -0.031172, 1.182937, -0.151765, -0.003264, -0.00157, 1.004833}},
    {L"ACES-Tolbra", {0.79333, 0.089079, 0.117592, 0.015581, 1.032712, -0.048293, -0.018865, 0.012769, 1.006095}},
    {L"ACESAP1-Tolbra", {1.151839, -0.1177, -0.03414, -0.040525, 1.206615, -0.16609, -0.012318, 0.007251, 1.005067}},
    {L"P3DCI", {1.62324, -0.531001, -0.092239, -0.104191, 1.275017, -0.170826, -0.004611, -0.063388, 1.067999}},
    {L"P3D60", {1.479818, -0.380751, -0.099067, -0.109997, 1.281225, -0.171229, -0.004726, -0.056216, 1.060942}},
    {L"P3D65", {1.513124, -0.41332, -0.099804, -0.108602, 1.279792, -0.17119, -0.004577, -0.050899, 1.055476}},
    {L"K20", {1.30624, -0.233075, -0.073165, -0.126851, 1.178377, -0.051526, 0.00012, -0.085649, 1.085529}},
    {L"REC2020", {1.118857, -0.059832, -0.059025, -0.03312, 1.185737, -0.152617, -0.008245, -0.027038, 1.035283}},
};

// R'G'B' to Y'CbCr of ITU-R BT.709 and BT.2100 (BT.2020).
const Mat3 kYCbCr709 = {0.2126, 0.7152, 0.0722, -0.114572, -0.385428, 0.5, 0.5, -0.454153, -0.045847};
// The first row sums to 1 and the chroma rows to 0, so a grey has its own level as luma and no
// chroma.
const Mat3 kYCbCr2020 = {0.2627, 0.678, 0.0593, -0.13963, -0.36037, 0.5, 0.5, -0.459786, -0.040214};

// Narrowing to float comes last, so scaling and inversion of the Y'CbCr matrices are done in
// double precision.
std::array<float, 9> ToFloats(const Mat3& m) {
  std::array<float, 9> f{};
  for (std::size_t k = 0; k < 9; ++k) f[k] = static_cast<float>(m[k]);
  return f;
}

// Returns null when Init refuses the data. The callers then leave the name out of their tables and
// carry on with the rest. Kind 1 is passed for matrices and 2 for curves.
std::shared_ptr<const CLutManager::CLut> MakeEntry(const wchar_t* name, const float* data, std::int32_t length,
                                                   std::int32_t kind) {
  auto entry = std::make_shared<CLutManager::CLut>();
  if (!entry->Init(name, data, length, kind, 0)) return nullptr;
  return entry;
}

}  // namespace

void CLutManager::buildGamutMatrices() {
  // Built aside and swapped in, so lookups meanwhile see either the old or
  // the new tables, never a half-filled one.
  EntryMap warm;
  EntryMap day;
  EntryMap work;
  for (const MatrixDef& d : kCameraMatrices) {
    const auto w = ToFloats(d.warm);
    const auto y = ToFloats(d.day);
    if (auto e = MakeEntry(d.name, w.data(), 9, 1)) warm.emplace(d.name, std::move(e));
    if (auto e = MakeEntry(d.name, y.data(), 9, 1)) day.emplace(d.name, std::move(e));
  }
  for (const WorkDef& d : kWorkingMatrices) {
    const auto m = ToFloats(d.m);
    if (auto e = MakeEntry(d.name, m.data(), 9, 1)) work.emplace(d.name, std::move(e));
  }

  // First index: 0 for BT.709, 1 for BT.2020. Second index: 0 forward, 1 forward with scaled
  // chroma, 2 and 3 the inverses of those two.
  std::array<std::array<std::array<float, 9>, 4>, 2> ycbcr{};
  const Mat3* bases[2] = {&kYCbCr709, &kYCbCr2020};
  for (std::size_t s = 0; s < 2; ++s) {
    Mat3 forward = *bases[s];
    Mat3 scaled = forward;
    // Video range gives luma 219 steps and chroma 224. With this factor in the matrix one common
    // scale serves all three rows: a coefficient of 0.5 becomes 0.511416.
    for (std::size_t k = 3; k < 9; ++k) scaled[k] *= 1.0228310502283104;  // 224/219 on the chroma rows
    Mat3 inverse = colour_math::Identity3();
    Mat3 inverseScaled = colour_math::Identity3();
    colour_math::Invert3(forward, inverse);
    colour_math::Invert3(scaled, inverseScaled);
    ycbcr[s][0] = ToFloats(forward);
    ycbcr[s][1] = ToFloats(scaled);
    ycbcr[s][2] = ToFloats(inverse);
    ycbcr[s][3] = ToFloats(inverseScaled);
  }

  std::unique_lock lock(mutex_);
  warm_.swap(warm);
  day_.swap(day);
  work_.swap(work);
  ycbcr_ = ycbcr;
  // The old entries are released here, after the lock, when the locals go.
  lock.unlock();
}

// Evaluates each curve over all table indices and publishes curves and input ranges together.
// White must differ from black, since the camera scales divide by their distance. The tables are
// tied to these two levels and have to be built again when either changes.
void CLutManager::buildGammaLuts(float black, float white) {
  const float span = white - black;
  // Halving or quartering both levels puts 1.0 at half or a quarter of the white code, which
  // leaves room for brighter light. With black 4096 and white 61440, x1 is 1.0 at index 61440, x2
  // at 30720 and x4 at 15360.
  const float halfB = black / 2.0f;
  const float halfS = span / 2.0f;
  const float quarterB = black / 4.0f;
  const float quarterS = span / 4.0f;

  struct Bounds {
    float lo, hi;
  };
  // One lower bound serves the three camera scales, because the halves and quarters cancel at
  // index 0. Black 4096 and span 57344 give -0.0643 as a reflectance.
  const float lowX = -0.9f * black / span;
  const Bounds bounds[] = {
      {lowX, 0.9f * (65535.0f - black) / span},          // X1
      {lowX, 0.9f * (65535.0f - halfB) / halfS},         // X2
      {lowX, 0.9f * (65535.0f - quarterB) / quarterS},   // X4
      {0.0f, 1.0f},                                      // Unit
      {-0.07305936f, 1.0947489f},                        // Video
      {-0.3f, 0.9f},                                     // Cc2cct
  };

  std::vector<Inputs> inputs(kCurveLength);
  for (int i = 0; i < kCurveLength; ++i) {
    const float fi = static_cast<float>(i);
    Inputs& in = inputs[static_cast<std::size_t>(i)];
    in.i = i;
    in.x1 = (fi - black) / span;
    in.x2 = (fi - halfB) / halfS;
    in.x4 = (fi - quarterB) / quarterS;
    // Divides by 65536, so the last entry stays just under 1.0, while the video and ACEScc scales
    // divide by 65535 and reach their upper bounds.
    in.u = fi / 65536.0f;
    // The factor is 1023 / 876 and the offset 64 / 876: in 10-bit terms code 64 maps to 0 and code
    // 940 to 1, with the codes outside kept as values below 0 and above 1.
    in.v = fi / 65535.0f * 1.167808175086975f - 0.07305935770273209f;
    in.w = fi / 65535.0f * 1.2f - 0.3f;
  }

  EntryMap luts;
  RangeMap mins;
  RangeMap maxs;
  std::vector<float> work(kCurveLength);
  for (const CurveDef& def : CurveDefs(black, span)) {
    for (std::size_t i = 0; i < work.size(); ++i) work[i] = static_cast<float>(def.f(inputs[i]));
    auto entry = MakeEntry(def.name, work.data(), kCurveLength, 2);
    // A refused curve is skipped before any of the three maps is touched, so a name has either a
    // curve with both bounds or nothing.
    if (!entry) continue;
    luts.emplace(def.name, std::move(entry));
    const Bounds& b = bounds[static_cast<int>(def.range)];
    mins.emplace(def.name, b.lo);
    maxs.emplace(def.name, b.hi);
  }

  // Curves and bounds are exchanged under one lock, so a reader holding the same mutex cannot pair
  // a new curve with an old range. The previous tables are freed when the locals go, after the
  // unlock.
  std::unique_lock lock(mutex_);
  luts_.swap(luts);
  min_.swap(mins);
  max_.swap(maxs);
  lock.unlock();
}
