/*
 * Turns a job record into labelled text lines, with integer codes shown by name. PrintParameters
 * walks the record from top to bottom and hands its values to a ReportWriter, whose typed methods
 * convert them to text and end in Line or Continuation, where the columns are laid out. Codes go
 * through ReportName, which searches the one table that Names picks. The tables are constant and
 * nothing is kept between calls, so the layout of the report is simply the order of the calls in
 * PrintParameters.
 */
#include "ParameterReport.h"

#include "platform/os/Format.h"
#include "platform/os/Text.h"

#include <boost/any.hpp>

#include <iostream>
#include <locale>
#include <map>
#include <sstream>
#include <string>

namespace {

using NameTable = std::map<std::int32_t, std::string_view>;

// The function-local tables are built on the first call and live until the program ends, so the
// returned reference stays valid.
const NameTable& Names(ReportNames table) {
  // Code 17 has no entry and prints an empty name. Gaps are fine in these tables because the
  // lookup is by key, not by position.
  static const NameTable kSourceCodec = {
      {0, "UNKNOWN"},     {1, "DV"},        {2, "DTQ"},         {3, "MPEG2"},    {4, "PROXY_VIDEO"},
      {5, "K90RAW"},      {6, "K70RAW"},    {7, "K50RAW"},      {8, "RG810RAW"}, {9, "VESP"},
      {10, "HELVO"},      {11, "K70VQRL"},  {12, "K50VQRL"},    {13, "DQNRAW"},  {14, "DQNVQRL"},
      {15, "GVX7100VQRL"}, {16, "DRW8VQRL"}, {18, "PRORES"},     {19, "UNCOMPRESSED"}, {20, "DPX"},
      {21, "TIFF"},       {22, "EXR"},
  };
  // Serves both the video and the audio line of the report, which is why BWF stands beside the
  // picture formats; -1 reads NONE on either line.
  static const NameTable kFormatId = {{-1, "NONE"}, {1, "DPX"},   {3, "EXR"},  {5, "PRORES"},
                                      {6, "VESP"},  {7, "HELVO"}, {256, "BWF"}};
  static const NameTable kVespProfile = {{0, "422_LIGHT"}, {1, "422_SQ"}, {2, "444_SQ"}, {3, "444_HQ"},
                                         {4, "444_HQ12"}};
  static const NameTable kHelvoClass = {{0, "CLASS300"}, {1, "CLASS480"}};
  static const NameTable kColorSpace = {
      {0, "NONE"},    {1, "Q_GAMUT"}, {2, "Q_GAMUT3"},    {3, "Q_GAMUT3CINE"}, {4, "ACES"},
      {5, "ACES1"},   {6, "ACESCCT"}, {7, "REC709"},      {8, "REC2020"},      {9, "REC2020_NG"},
      {10, "P3DCI"},  {11, "P3D60"},  {13, "K20"},
  };
  static const NameTable kGamma = {{0, "NONE"},      {1, "LINEAR"},  {2, "Q_LOG1"}, {3, "Q_LOG2"}, {4, "Q_LOG3"},
                                   {5, "ACESPROXY"}, {6, "ACESCCT"}, {7, "PQ"},     {8, "HLG"},    {9, "G24"}};
  static const NameTable kRange = {{0, "NONE"}, {1, "FULL"}, {2, "LEGAL"}};
  static const NameTable kInverseOotf = {{0, "NONE"}, {1, "Q_LOG3"}, {2, "PQ"}};
  static const NameTable kCameraType = {{0, "K90"},  {1, "K70"},    {2, "K50"},    {3, "RG810"},
                                        {4, "JT4"},  {6, "NORM"},   {7, "DAVOVO"}, {8, "QM23"}};
  static const NameTable kQuality = {{0, "STANDARD"}, {1, "HIGH"}, {2, "NONE"}};
  static const NameTable kFlip = {{0, "UNKNOWN"}, {1, "NONE"}, {2, "HORIZONTAL"}, {3, "VERTICAL"}, {4, "ROTATIONAL"}};
  static const NameTable kScaling = {
      {0, "OFF"}, {1, "OFF_WITH_MARKER"}, {2, "ENTIRE"}, {3, "CROP"}, {4, "ENTIRE_WITH_MARKER"}};
  static const NameTable kDesqueeze = {{0, "OFF"}, {2, "13"}, {6, "20"}};
  static const NameTable kAspect = {{0, "OFF"},     {5, "16:9"},    {6, "17:9"},
                                    {10, "1.66:1"}, {11, "1.85:1"}, {15, "2.39:1"}};
  static const NameTable kMarkerIntensity = {{0, "LOW"}, {1, "HIGH"}};
  static const NameTable kMarkerMask = {{0, "OFF"}, {1, "HALF"}, {2, "BLACK"}};

  // There is no default label, so a compiler that checks enum switches can point out a ReportNames
  // value added without a case.
  switch (table) {
    case ReportNames::SourceCodec: return kSourceCodec;
    case ReportNames::FormatId: return kFormatId;
    case ReportNames::VespProfile: return kVespProfile;
    case ReportNames::HelvoClass: return kHelvoClass;
    case ReportNames::ColorSpace: return kColorSpace;
    case ReportNames::Gamma: return kGamma;
    case ReportNames::Range: return kRange;
    case ReportNames::InverseOotf: return kInverseOotf;
    case ReportNames::CameraType: return kCameraType;
    case ReportNames::Quality: return kQuality;
    case ReportNames::Flip: return kFlip;
    case ReportNames::Scaling: return kScaling;
    case ReportNames::Desqueeze: return kDesqueeze;
    case ReportNames::Aspect: return kAspect;
    case ReportNames::MarkerIntensity: return kMarkerIntensity;
    case ReportNames::MarkerMask: return kMarkerMask;
  }
  return kSourceCodec;  // not reached: every table is listed above
}

// Writes the report's lines. Numbers are formatted in the classic locale
// whatever the stream carries.
class ReportWriter {
 public:
  // Keeps only a reference, so the stream has to outlive the writer.
  explicit ReportWriter(std::ostream& out) : out_(out) {}

  void Blank() { out_ << '\n'; }

  void Line(std::string_view label, std::string_view value) {
    std::string line(label);
    // Pads but does not cut: "codec" gets 15 spaces and "ict_lut_data_enable" gets one. Without
    // the test, resize would shorten a label of more than 20 characters.
    if (line.size() < 20) line.resize(20, ' ');
    line += "= ";
    line += value;
    line += '\n';
    out_ << line;
  }
  // The 22 spaces are the 20 of a padded label plus the two characters of "= ", so the text lines
  // up under the value above. Change the two widths together.
  void Continuation(std::string_view value) { out_ << std::string(22, ' ') << value << '\n'; }

  // A code missing from its table still gets its line, with nothing after "= "; the number itself
  // is not shown.
  void Name(std::string_view label, ReportNames table, std::int64_t code) {
    Line(label, ReportName(table, static_cast<std::int32_t>(code)));
  }
  void Flag(std::string_view label, bool value) { Line(label, value ? "true" : "false"); }
  // The number becomes text before the stream sees it, so a hex flag or digit grouping set on the
  // stream has no effect.
  void Integer(std::string_view label, std::int64_t value) { Line(label, std::to_string(value)); }
  void Wide(std::string_view label, const std::wstring& value) { Line(label, platform::os::WideToUtf8(value)); }

 private:
  std::ostream& out_;
};

// Joins the values with one space, each padded to at least ten characters: 1 gives " 1.0000000"
// and -0.5 gives "-0.5000000", so rows printed below each other align.
std::string Reals(const float* values, int count) {
  char buf[64];
  std::string text;
  for (int i = 0; i < count; ++i) {
    // The largest finite float takes 48 characters here (sign, 39 digits, point, 7 decimals), so
    // 64 bytes are enough.
    platform::os::FormatBounded(buf, sizeof buf, "%10.7f", static_cast<double>(values[i]));
    if (i > 0) text += ' ';
    text += buf;
  }
  return text;
}

// Six significant digits without trailing zeros, as a stream prints a real
// by default.
std::string PlainReal(float value) {
  std::ostringstream text;
  // A new string stream takes the global locale, which may write a decimal comma; the classic one
  // makes 0.5 read "0.5".
  text.imbue(std::locale::classic());
  text << value;
  return text.str();
}

}  // namespace

// The result is a view of a string literal, so callers may keep it without a copy.
std::string_view ReportName(ReportNames table, std::int32_t code) {
  const NameTable& names = Names(table);
  const auto hit = names.find(code);
  return hit == names.end() ? std::string_view() : hit->second;
}

// A value added to the job shows up only once a call is added here, and a coded one needs a table
// in Names as well.
void PrintParameters(std::ostream& out, std::int32_t sourceCodec, const corvel::TRANSCODE_PARAM& job,
                     std::int32_t width, std::int32_t height, std::int32_t bitDepth) {
  ReportWriter r(out);
  const auto videoFormat = static_cast<std::int32_t>(job.video_format);

  r.Blank();
  r.Name("codec", ReportNames::SourceCodec, sourceCodec);
  r.Blank();
  r.Name("video", ReportNames::FormatId, videoFormat);
  if (videoFormat == 6) {
    // The pointer form of any_cast gives null instead of throwing when video_param holds another
    // type, so a format id that does not match its parameters only drops the "mode" line.
    if (const auto* vesp = boost::any_cast<corvel::ParamVesp>(&job.video_param)) {
      r.Name("mode", ReportNames::VespProfile, vesp->profile);
    }
  } else if (videoFormat == 7) {
    if (const auto* helvo = boost::any_cast<corvel::ParamHelvo>(&job.video_param)) {
      r.Name("mode", ReportNames::HelvoClass, helvo->class_);
    }
  }
  r.Line("resolution", std::to_string(width) + "x" + std::to_string(height));
  r.Integer("depth", bitDepth);
  r.Name("audio", ReportNames::FormatId, static_cast<std::int32_t>(job.audio_format));
  r.Blank();

  const ColorParam& c = job.color_param;
  r.Name("input_color", ReportNames::ColorSpace, c.input_color);
  r.Name("input_gamma", ReportNames::Gamma, c.input_gamma);
  r.Name("input_range", ReportNames::Range, c.input_range);
  r.Name("input_invootf", ReportNames::InverseOotf, c.input_invootf);
  r.Flag("ict_wb_enable", c.ict_wb_enable);
  r.Name("ict_wb_camtype", ReportNames::CameraType, c.ict_wb_camtype);
  r.Integer("ict_kelvin_from", c.ict_kelvin_from);
  r.Integer("ict_kelvin_to", c.ict_kelvin_to);
  r.Integer("ict_tint_from", c.ict_tint_from);
  r.Integer("ict_tint_to", c.ict_tint_to);
  r.Flag("ict_vp_enable", c.ict_vp_enable);
  r.Integer("ict_vp_kelvin", c.ict_vp_kelvin);
  r.Line("ict_vp_blend", PlainReal(c.ict_vp_blend));
  r.Name("ict_color", ReportNames::ColorSpace, c.ict_color);
  r.Flag("ict_gain_enable", c.ict_gain_enable);
  // The gains are three separate members, while Reals walks an array, so they are copied into one
  // first.
  const float gains[3] = {c.ict_gain0, c.ict_gain1, c.ict_gain2};
  r.Line("ict_gain", Reals(gains, 3));
  r.Flag("ict_lut_enable", c.ict_lut_enable);
  r.Wide("ict_lut_name", c.ict_lut_name);
  r.Flag("ict_lut_data_enable", c.ict_lut_data_enable);
  r.Flag("cdl_enable", c.cdl_enable);
  // Ten values in rows of 3, 3, 3 and 1: indexes 0 to 2 follow the label, then 3 to 5, 6 to 8 and
  // 9 go beneath it.
  r.Line("asc_cdl", Reals(c.asc_cdl, 3));
  r.Continuation(Reals(c.asc_cdl + 3, 3));
  r.Continuation(Reals(c.asc_cdl + 6, 3));
  r.Continuation(Reals(c.asc_cdl + 9, 1));
  r.Flag("oct_lut_enable", c.oct_lut_enable);
  r.Wide("oct_lut_name", c.oct_lut_name);
  r.Flag("hdr_lut_enable", c.hdr_enable);
  r.Wide("hdr_in_name", c.hdr_in_name);
  r.Wide("hdr_yinv_name", c.hdr_yinv_name);
  r.Wide("hdr_out_name", c.hdr_out_name);
  r.Blank();

  r.Name("quality", ReportNames::Quality, job.debayer.quality);
  r.Flag("dist_correction", job.debayer.dist_correction);
  r.Blank();

  const corvel::FramingSetting& f = job.framing;
  r.Name("flip", ReportNames::Flip, f.flip);
  r.Name("scaling", ReportNames::Scaling, f.scaling);
  r.Name("anamorphic", ReportNames::Desqueeze, f.anamorphic);
  r.Name("aspect", ReportNames::Aspect, f.aspect);
  r.Blank();
  r.Integer("thickness", f.thickness);
  r.Name("imtensity", ReportNames::MarkerIntensity, f.intensity);
  r.Name("mask", ReportNames::MarkerMask, f.mask);
  r.Blank();
  // Pushes the report out before the transcode prints anything, and keeps it from being lost in a
  // buffer if the process ends early.
  out.flush();
}

void PrintParameters(std::int32_t sourceCodec, const corvel::TRANSCODE_PARAM& job, std::int32_t width,
                     std::int32_t height, std::int32_t bitDepth) {
  PrintParameters(std::cout, sourceCodec, job, width, height, bitDepth);
}
