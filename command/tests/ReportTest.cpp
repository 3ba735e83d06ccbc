// The parameter report, byte for byte, for job records the test fills.
#include "Console.h"
#include "ParameterReport.h"

#include <fendrel/Transcoder.h>

#include "TestSupport.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <iostream>
#include <sstream>
#include <string>

namespace {

// A DPX job as the colour set-up fills one.
corvel::TRANSCODE_PARAM DpxJob() {
  // Fields that are not set here keep the record's own defaults, and the expected report prints
  // those too: thickness 2, mask HALF, anamorphic OFF. A changed default therefore shows up as a
  // difference in the report.
  corvel::TRANSCODE_PARAM job;
  job.video_format = corvel::FORMAT_TYPE_DPX;
  job.audio_format = corvel::FORMAT_NONE;
  // The holder put into video_param has to be of the type that belongs to video_format.
  // FormatLines below shows what the report does when the two disagree.
  job.video_param = corvel::ParamDPX{4096, 2160, 10, L"", false};
  ColorParam& c = job.color_param;
  // The report turns these codes into words: colour 2 prints as Q_GAMUT3, gamma 1 as LINEAR, range
  // 1 as FULL and inverse OOTF 0 as NONE.
  c.input_color = 2;
  c.input_gamma = 1;
  c.input_range = 1;
  c.input_invootf = 0;
  c.ict_wb_enable = true;
  c.ict_wb_camtype = 1;
  c.ict_kelvin_from = 5500;
  c.ict_kelvin_to = 4300;
  c.ict_tint_from = 0;
  c.ict_tint_to = -25;
  c.ict_vp_enable = true;
  c.ict_vp_kelvin = 3200;
  c.ict_vp_blend = 1.0f;
  // Code 7 prints as REC709, while the camera type 1 above prints as K70. Each field has its own
  // set of codes, so the same number can mean different words in different lines.
  c.ict_color = 7;
  c.ict_gain_enable = true;
  c.ict_gain0 = c.ict_gain1 = c.ict_gain2 = 1.0f;
  c.ict_lut_enable = true;
  c.ict_lut_name = L"Rec709";
  c.ict_lut_data_enable = true;
  c.cdl_enable = true;
  // Ten values that the report lays out as three rows of three and a last row holding the tenth
  // alone. Each is printed with seven decimals, so -0.05f reads -0.0500000.
  const float cdl[10] = {1.1f, 1.2f, 1.3f, -0.05f, 0.0f, 0.05f, 0.9f, 1.0f, 1.1f, 1.0f};
  std::copy(cdl, cdl + 10, c.asc_cdl);
  c.oct_lut_enable = false;
  c.oct_lut_name = L"";
  c.hdr_enable = false;
  c.hdr_in_name = c.hdr_yinv_name = c.hdr_out_name = L"";
  job.debayer.quality = 1;
  // The code for no flip is 1, not 0: the report prints NONE for it. Scaling 2 prints as ENTIRE.
  job.framing.flip = 1;
  job.framing.scaling = 2;
  return job;
}

// Labels are padded to 20 columns before the equals sign, and an empty name still leaves "= " at
// the end of its line. FormatLines reuses everything from input_color onwards as the expected tail
// of its own reports, so an edit to the colour block or below affects that test as well.
const char kDpxReport[] =
    "\n"
    "codec               = K70RAW\n"
    "\n"
    "video               = DPX\n"
    "resolution          = 4096x2160\n"
    "depth               = 10\n"
    "audio               = NONE\n"
    "\n"
    "input_color         = Q_GAMUT3\n"
    "input_gamma         = LINEAR\n"
    "input_range         = FULL\n"
    "input_invootf       = NONE\n"
    "ict_wb_enable       = true\n"
    "ict_wb_camtype      = K70\n"
    "ict_kelvin_from     = 5500\n"
    "ict_kelvin_to       = 4300\n"
    "ict_tint_from       = 0\n"
    "ict_tint_to         = -25\n"
    "ict_vp_enable       = true\n"
    "ict_vp_kelvin       = 3200\n"
    "ict_vp_blend        = 1\n"
    "ict_color           = REC709\n"
    "ict_gain_enable     = true\n"
    "ict_gain            =  1.0000000  1.0000000  1.0000000\n"
    "ict_lut_enable      = true\n"
    "ict_lut_name        = Rec709\n"
    "ict_lut_data_enable = true\n"
    "cdl_enable          = true\n"
    "asc_cdl             =  1.1000000  1.2000000  1.3000000\n"
    "                      -0.0500000  0.0000000  0.0500000\n"
    "                       0.9000000  1.0000000  1.1000000\n"
    "                       1.0000000\n"
    "oct_lut_enable      = false\n"
    "oct_lut_name        = \n"
    "hdr_lut_enable      = false\n"
    "hdr_in_name         = \n"
    "hdr_yinv_name       = \n"
    "hdr_out_name        = \n"
    "\n"
    "quality             = HIGH\n"
    "dist_correction     = false\n"
    "\n"
    "flip                = NONE\n"
    "scaling             = ENTIRE\n"
    "anamorphic          = OFF\n"
    "aspect              = OFF\n"
    "\n"
    "thickness           = 2\n"
    "imtensity           = HIGH\n"
    "mask                = HALF\n"
    "\n";

// Uses the overload that writes to a given stream, so these tests need no console. Codec, size and
// depth are passed beside the job; the cases below show the report's resolution and depth
// following these arguments, as with 0x0 for a job filled from the DPX one.
std::string Report(std::int32_t codec, const corvel::TRANSCODE_PARAM& job, int width, int height, int depth) {
  std::ostringstream out;
  PrintParameters(out, codec, job, width, height, depth);
  return out.str();
}

// The lines from the first blank line to the colour block.
std::string Head(const std::string& report) { return report.substr(0, report.find("input_color")); }

// Codec 6 prints as K70RAW. A DPX job goes straight from the video line to the resolution, with no
// mode line between them.
TEST(TarnwickReport, DpxJobWithoutModeLine) { EXPECT_EQ(Report(6, DpxJob(), 4096, 2160, 10), kDpxReport); }

// Covers the part of the report that depends on the format: the codec and video words, and the
// mode line that appears only when the holder in video_param fits the format.
TEST(TarnwickReport, FormatLines) {
  corvel::TRANSCODE_PARAM vesp = DpxJob();
  vesp.video_format = corvel::FORMAT_TYPE_VESP;
  vesp.video_param = corvel::ParamVesp{corvel::VESP_444_HQ12, true};
  vesp.audio_format = corvel::FORMAT_TYPE_BWF;

  corvel::TRANSCODE_PARAM helvo = DpxJob();
  helvo.video_format = corvel::FORMAT_TYPE_HELVO;
  helvo.video_param = corvel::ParamHelvo{corvel::HELVO_CLASS300, 3840, 2160, false};

  corvel::TRANSCODE_PARAM helvo480 = helvo;
  // Only the class differs from the job above, so this case shows that the mode line is taken from
  // the holder: CLASS480 instead of CLASS300.
  helvo480.video_param = corvel::ParamHelvo{corvel::HELVO_CLASS480, 3840, 2160, false};

  corvel::TRANSCODE_PARAM wrongHolder = vesp;  // a holder of another type prints no mode line
  // The format is still VESP, so the video line keeps its word while the mode line disappears. The
  // audio word stays BWF because the job was copied from vesp.
  wrongHolder.video_param = corvel::ParamHelvo{};

  corvel::TRANSCODE_PARAM trim = DpxJob();
  trim.video_format = corvel::FORMAT_TYPE_MXF;
  // Neither this format nor the CSV one below has a word in the report: the video line is printed
  // with nothing after the equals sign, and there is no mode line.
  trim.video_param = corvel::ParamTrim{-1, 0, 1};

  corvel::TRANSCODE_PARAM csv = DpxJob();
  csv.video_format = corvel::FORMAT_METADATA_CSV;
  csv.video_param = corvel::ITranscoder::CSV_MODE_ALL;

  // The table keeps pointers to the jobs above, so they must stay alive and unchanged until the
  // loop has finished. The head text runs from the first newline up to and including the blank
  // line before input_color.
  const struct {
    const char* what;
    std::int32_t codec;
    const corvel::TRANSCODE_PARAM* job;
    int width, height, depth;
    const char* head;
  } cases[] = {
      {"vesp", 9, &vesp, 1920, 1080, 12,
       "\ncodec               = VESP\n\nvideo               = VESP\nmode                = 444_HQ12\n"
       "resolution          = 1920x1080\ndepth               = 12\naudio               = BWF\n\n"},
      {"helvo", 15, &helvo, 3840, 2160, 10,
       "\ncodec               = GVX7100VQRL\n\nvideo               = HELVO\nmode                = CLASS300\n"
       "resolution          = 3840x2160\ndepth               = 10\naudio               = NONE\n\n"},
      {"helvo 480", 10, &helvo480, 3840, 2160, 10,
       "\ncodec               = HELVO\n\nvideo               = HELVO\nmode                = CLASS480\n"
       "resolution          = 3840x2160\ndepth               = 10\naudio               = NONE\n\n"},
      {"wrong holder", 9, &wrongHolder, 1920, 1080, 10,
       "\ncodec               = VESP\n\nvideo               = VESP\n"
       "resolution          = 1920x1080\ndepth               = 10\naudio               = BWF\n\n"},
      {"trim", 5, &trim, 0, 0, 0,
       "\ncodec               = K90RAW\n\nvideo               = \n"
       "resolution          = 0x0\ndepth               = 0\naudio               = NONE\n\n"},
      {"csv", 17, &csv, 0, 0, 0,
       "\ncodec               = \n\nvideo               = \n"
       "resolution          = 0x0\ndepth               = 0\naudio               = NONE\n\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const std::string report = Report(c.codec, *c.job, c.width, c.height, c.depth);
    // If the report had no input_color, find would return npos and Head would hand back the whole
    // report, so the comparison fails and shows all of it.
    EXPECT_EQ(Head(report), c.head);
    // Everything after the head is the DPX job's.
    EXPECT_EQ(report.substr(Head(report).size()), std::string(kDpxReport).substr(Head(kDpxReport).size()));
  }
}

TEST(TarnwickReport, NamesValuesAndGaps) {
  // Returns the first line that begins with the label, without its newline. The newline in front
  // of the label keeps it from matching in the middle of a line. For "\nflip                =
  // NONE\n" the match is at 0 and the next newline at 27, so 27 - 0 - 1 = 26 characters are taken.
  const auto lineOf = [](const std::string& report, const std::string& label) {
    const auto at = report.find("\n" + label);
    // Without this check npos + 1 would wrap to 0 and the result would be an empty string, hiding
    // that the label is absent.
    if (at == std::string::npos) return std::string("(missing)");
    return report.substr(at + 1, report.find('\n', at + 1) - at - 1);
  };
  // Each case changes a few fields and names one line to look at. A value without a name must
  // still give its line, empty after the equals sign, as de-squeeze 1.5 does.
  const struct {
    const char* what;
    // A plain function pointer is enough because the lambdas capture nothing.
    void (*fill)(corvel::TRANSCODE_PARAM&);
    // The first line with this beginning wins, so a label may need more than its word. "ict_gain "
    // ends in a space to pass over ict_gain_enable, which comes earlier, and the 23 spaces and a 1
    // fit only the last row of the CDL values.
    const char* label;
    const char* line;
  } cases[] = {
      {"de-squeeze 1.5 has no name", [](corvel::TRANSCODE_PARAM& j) { j.framing.anamorphic = corvel::DEANA_15; },
       "anamorphic", "anamorphic          = "},
      {"de-squeeze 1.3", [](corvel::TRANSCODE_PARAM& j) { j.framing.anamorphic = corvel::DEANA_13; }, "anamorphic",
       "anamorphic          = 13"},
      {"de-squeeze 2.0", [](corvel::TRANSCODE_PARAM& j) { j.framing.anamorphic = corvel::DEANA_20; }, "anamorphic",
       "anamorphic          = 20"},
      {"aspect 4:3 has no name", [](corvel::TRANSCODE_PARAM& j) { j.framing.aspect = corvel::ASPECT_MODE_4_3; },
       "aspect", "aspect              = "},
      {"aspect 2.39:1", [](corvel::TRANSCODE_PARAM& j) { j.framing.aspect = corvel::ASPECT_MODE_239_1; }, "aspect",
       "aspect              = 2.39:1"},
      {"blend 0.5", [](corvel::TRANSCODE_PARAM& j) { j.color_param.ict_vp_blend = 0.5f; }, "ict_vp_blend",
       "ict_vp_blend        = 0.5"},
      {"blend in six digits", [](corvel::TRANSCODE_PARAM& j) { j.color_param.ict_vp_blend = 0.123456789f; },
       "ict_vp_blend", "ict_vp_blend        = 0.123457"},
      {"gains", [](corvel::TRANSCODE_PARAM& j) { j.color_param.ict_gain0 = 2.0f; j.color_param.ict_gain2 = 0.25f; },
       "ict_gain ", "ict_gain            =  2.0000000  1.0000000  0.2500000"},
      {"saturation continuation", [](corvel::TRANSCODE_PARAM& j) { j.color_param.asc_cdl[9] = 1.5f; },
       "                       1", "                       1.5000000"},
      {"HDR names", [](corvel::TRANSCODE_PARAM& j) { j.color_param.hdr_enable = true; j.color_param.hdr_yinv_name = L"InvHLG1000"; },
       "hdr_yinv_name", "hdr_yinv_name       = InvHLG1000"},
      {"HDR flag", [](corvel::TRANSCODE_PARAM& j) { j.color_param.hdr_enable = true; }, "hdr_lut_enable",
       "hdr_lut_enable      = true"},
      {"wide names in UTF-8", [](corvel::TRANSCODE_PARAM& j) { j.color_param.oct_lut_name = L"DAvovo3/Cr\u00e8me"; },
       "oct_lut_name", "oct_lut_name        = DAvovo3/Cr\xC3\xA8me"},
      {"camera type without a name", [](corvel::TRANSCODE_PARAM& j) { j.color_param.ict_wb_camtype = 5; },
       "ict_wb_camtype", "ict_wb_camtype      = "},
      {"quality word", [](corvel::TRANSCODE_PARAM& j) { j.debayer.quality = 0; }, "quality", "quality             = STANDARD"},
      {"marker words", [](corvel::TRANSCODE_PARAM& j) { j.framing.scaling = 4; j.framing.mask = 2; }, "scaling",
       "scaling             = ENTIRE_WITH_MARKER"},
      {"marker intensity", [](corvel::TRANSCODE_PARAM& j) { j.framing.intensity = 0; }, "imtensity",
       "imtensity           = LOW"},
      {"flip", [](corvel::TRANSCODE_PARAM& j) { j.framing.flip = 4; }, "flip", "flip                = ROTATIONAL"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // A fresh job for each case, so that no change carries over into the next one.
    corvel::TRANSCODE_PARAM job = DpxJob();
    c.fill(job);
    EXPECT_EQ(lineOf(Report(6, job, 4096, 2160, 10), c.label), c.line);
  }
}

// Standard output and standard error of this process, captured at the file
// descriptors while the object lives.
class CapturedConsole {
 public:
  CapturedConsole() {
    // Text still buffered from before belongs to the old destination, so it is written out before
    // the descriptors are switched.
    std::fflush(stdout);
    std::fflush(stderr);
    savedOut_ = dup(STDOUT_FILENO);
    savedErr_ = dup(STDERR_FILENO);
    const int out = open((dir_ / "out").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    const int err = open((dir_ / "err").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    // Descriptors 1 and 2 now refer to the files themselves, which is why the two descriptors from
    // open can be closed straight after.
    dup2(out, STDOUT_FILENO);
    dup2(err, STDERR_FILENO);
    close(out);
    close(err);
  }
  // Puts the console back when the test leaves early. After an explicit Restore this second call
  // does nothing.
  ~CapturedConsole() { Restore(); }
  CapturedConsole(const CapturedConsole&) = delete;
  CapturedConsole& operator=(const CapturedConsole&) = delete;

  void Restore() {
    if (savedOut_ < 0) return;
    // The streams are emptied while descriptors 1 and 2 still lead to the files. After the dup2
    // calls, leftover text would reach the real console and be missing from Out and Err.
    std::cout.flush();
    std::cerr.flush();
    std::fflush(stdout);
    std::fflush(stderr);
    dup2(savedOut_, STDOUT_FILENO);
    dup2(savedErr_, STDERR_FILENO);
    close(savedOut_);
    close(savedErr_);
    // Marks the object as restored, which the test at the top of Restore relies on.
    savedOut_ = savedErr_ = -1;
  }
  // Complete only after Restore, since text may sit in the stream buffers until then.
  std::string Out() const { return testsupport::ReadFile(dir_ / "out"); }
  std::string Err() const { return testsupport::ReadFile(dir_ / "err"); }

 private:
  testsupport::TempDir dir_;
  int savedOut_ = -1;
  int savedErr_ = -1;
};

// Uses the overload that prints to the console. A failure between two reports must neither drop
// nor repeat any text: standard output holds exactly two reports, and standard error only the
// failure line.
TEST(TarnwickReport, ReportThenFailureLosesNothing) {
  CapturedConsole console;
  PrintParameters(6, DpxJob(), 4096, 2160, 10);
  PrintFailure("cannot load LUT");
  PrintParameters(6, DpxJob(), 4096, 2160, 10);
  // Has to come before the checks, both to flush the text and so that a failed check is reported
  // on the real console instead of in the captured file.
  console.Restore();
  EXPECT_EQ(console.Out(), std::string(kDpxReport) + kDpxReport);
  EXPECT_EQ(console.Err(), "failed : [cannot load LUT]\n");
}

}  // namespace
