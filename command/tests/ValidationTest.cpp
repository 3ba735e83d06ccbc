// The values validation resolves, read from the groups after a successful
// validation of a command line.
#include "FrontEnd.h"
#include "OptionGroups.h"
#include "Validation.h"

#include "platform/os/Text.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace {

// One row of a table: a label, the command line to read and the check to make on the result. The
// check runs only when the line was accepted, so it can rely on groups that validation has
// finished resolving.
struct Case {
  const char* what;
  // Holds the arguments without the program name, which Run puts in front.
  std::vector<std::wstring> args;
  std::function<void(const OptionSets&)> check;
};

// Parses and validates the line; the validation must accept it silently.
void Run(const Case& c) {
  // Adds the row's label to each failure below, also to one raised inside the check, so a failing
  // row can be told from its neighbours in the same test.
  SCOPED_TRACE(c.what);
  std::vector<std::wstring> line{L"tarnwick"};
  line.insert(line.end(), c.args.begin(), c.args.end());
  // The groups and the map are new for each row, so a value left by one line cannot satisfy the
  // check of the next.
  auto sets = std::make_unique<OptionSets>();
  po::variables_map vm;
  // The capture starts before the read so that messages of both steps land in err. Googletest
  // allows one stderr capture at a time, so nothing may return between this line and
  // GetCapturedStderr.
  testing::internal::CaptureStderr();
  const bool read = ReadOptions(*sets, line, vm);
  // Validation is skipped when the read failed; valid is then false and err holds what the read
  // printed.
  const bool valid = read && ValidateOptions(*sets, vm);
  const std::string err = testing::internal::GetCapturedStderr();
  // A fatal assertion leaves Run only. The row's check is skipped, and RunAll goes on with the
  // next row.
  ASSERT_TRUE(valid) << err;
  // An accepted line that still prints something fails here, but its check runs all the same.
  EXPECT_EQ(err, "");
  c.check(*sets);
}

// Runs the rows in order without stopping at a failed one, so a single test run reports all the
// rows that broke.
void RunAll(const std::vector<Case>& cases) {
  for (const Case& c : cases) Run(c);
}

// Pins how the colour options become numbers, names and stage switches. The first row fixes the
// defaults; the later rows show which option decides a value when several could, and where reading
// stops early.
TEST(TarnwickResolved, Colour) {
  RunAll({
      {"no colour option",
       {},
       [](const OptionSets& s) {
         const ColorOptions& c = s.color;
         // These are the values an empty command line leaves. Other rows lean on them: an option
         // that was not read is recognised by its field still holding the number given here.
         EXPECT_EQ(c.bakeMode, 7);
         EXPECT_EQ(c.grading, 6);
         EXPECT_EQ(c.outputGamut, 7);
         EXPECT_EQ(c.toneName, L"Rec709");
         EXPECT_EQ(c.userToneLut, L"");
         EXPECT_EQ(c.material, 0);
         EXPECT_EQ(c.range, 0);  // the clip's recorded range
         EXPECT_EQ(c.invOotf, 0);
         EXPECT_TRUE(c.inputGainStage);
         EXPECT_TRUE(c.ledWallStage);
         EXPECT_TRUE(c.cdlStage);
         EXPECT_FALSE(c.cdlFromMeta);
         // An absent --ei or --kelvin leaves -1, while the LED wall temperature and the light
         // blend start from real settings, 3200 and 100.
         EXPECT_EQ(c.exposureIndex, -1);
         EXPECT_EQ(c.kelvin, -1);
         EXPECT_EQ(c.ledWallKelvin, 3200);
         EXPECT_EQ(c.lightBlend, 100);
         EXPECT_EQ(c.gamma[2], 1.0f);
         EXPECT_EQ(c.saturation, 1.0f);
         EXPECT_EQ(c.hdrIn, L"");
         EXPECT_EQ(c.acesLookOutput, L"");
       }},
      {"bake in lower case stops the colour options",
       {L"--bake", L"davovo3_ruri3", L"--ei", L"5", L"--grading", L"XYZ", L"--contrast", L"9"},
       [](const OptionSets& s) {
         // The bake word is matched without regard to case. Since Run demands a silent acceptance,
         // the row also shows that --ei 5, --grading XYZ and --contrast 9 are never looked at once
         // this bake is chosen.
         EXPECT_EQ(s.color.bakeMode, 3);
         // Gamut and curve come from the bake word here, not from --grading.
         EXPECT_EQ(s.color.outputGamut, 2);
         EXPECT_EQ(s.color.toneName, L"Q-Log3");
         // A baked output turns off stages that are on by default, as the first row shows.
         EXPECT_FALSE(s.color.inputGainStage);
         EXPECT_FALSE(s.color.cdlStage);
       }},
      {"linear bake", {L"--bake", L"ACES_LINEAR"},
       [](const OptionSets& s) {
         EXPECT_EQ(s.color.outputGamut, 4);
         // The linear bake has a gamut but no curve, so the name is empty instead of the default
         // Rec709.
         EXPECT_EQ(s.color.toneName, L"");
       }},
      {"material with its range and inverse OOTF",
       {L"--material", L"rec2020_ruri3"},
       [](const OptionSets& s) {
         EXPECT_EQ(s.color.material, 5);
         // No --invootf is given, yet the field is 1 and not 0: this material brings its own
         // default. The next row replaces it with 2 by naming ruri3live.
         EXPECT_EQ(s.color.invOotf, 1);
       }},
      {"live material takes the live inverse OOTF",
       {L"--material", L"REC2020_RURI3", L"--invootf", L"ruri3live"},
       [](const OptionSets& s) { EXPECT_EQ(s.color.invOotf, 2); }},
      {"material without a range leaves it to the clip",
       {L"--material", L"REC709"},
       [](const OptionSets& s) {
         EXPECT_EQ(s.color.material, 6);
         // 0 stands for the clip's recorded range, the same value as with no material at all. The
         // following rows show the explicit choices, 1 for full and 2 for legal.
         EXPECT_EQ(s.color.range, 0);
       }},
      {"full range chosen", {L"--material", L"REC2020", L"--range", L"Full"},
       [](const OptionSets& s) { EXPECT_EQ(s.color.range, 1); }},
      {"legal range where the material allows it",
       {L"--material", L"REC709", L"--range", L"legal"},
       [](const OptionSets& s) {
         EXPECT_EQ(s.color.material, 6);
         EXPECT_EQ(s.color.range, 2);
         EXPECT_EQ(s.color.invOotf, 0);
       }},
      {"global and per-channel values",
       {L"--lift", L"0.5", L"--liftr", L"0.1", L"--gainb", L"2", L"--lineargain", L"-1"},
       [](const OptionSets& s) {
         // The channel option wins over the global one for its own channel: --lift 0.5 fills all
         // three, then --liftr 0.1 replaces red, giving 0.1, 0.5, 0.5.
         EXPECT_EQ(s.color.lift[0], 0.1f);
         EXPECT_EQ(s.color.lift[1], 0.5f);
         EXPECT_EQ(s.color.lift[2], 0.5f);
         // Only --gainb was given, so red keeps the neutral 1 while blue becomes 2.
         EXPECT_EQ(s.color.gain[0], 1.0f);
         EXPECT_EQ(s.color.gain[2], 2.0f);
         EXPECT_EQ(s.color.linearGain[1], -1.0f);
       }},
      {"edges of the ranges pass",
       {L"--ei", L"80", L"--kelvin", L"15000", L"--tint", L"-100", L"--contrast", L"-1", L"--gamma", L"2",
        L"--gammar", L"0.001", L"--sat", L"0", L"--ledwallkelvin", L"2000", L"--lightblend", L"0"},
       [](const OptionSets& s) {
         // The limits belong to the accepted ranges. A comparison changed from inclusive to
         // exclusive would make Run fail on this row before any of these checks.
         EXPECT_EQ(s.color.exposureIndex, 80);
         EXPECT_EQ(s.color.kelvin, 15000);
         EXPECT_EQ(s.color.tint, -100.0f);
         EXPECT_EQ(s.color.contrast, -1.0f);
         // Global and channel gamma meet at two edges here: --gamma 2 reaches green, and --gammar
         // 0.001 replaces it for red.
         EXPECT_EQ(s.color.gamma[0], 0.001f);
         EXPECT_EQ(s.color.gamma[1], 2.0f);
         EXPECT_EQ(s.color.ledWallKelvin, 2000);
         EXPECT_EQ(s.color.lightBlend, 0);
       }},
      {"contrast just below 1", {L"--contrast", L"0.999"},
       [](const OptionSets& s) { EXPECT_EQ(s.color.contrast, 0.999f); }},
      {"the smallest gamma whose reciprocal is a float", {L"--gammab", L"1.2e-38"},
       [](const OptionSets& s) {
         EXPECT_EQ(s.color.gamma[2], 1.2e-38f);
         // The reciprocal of 1.2e-38 is about 8.3e37, still below the largest float of about
         // 3.4e38, so dividing by this gamma does not give infinity.
         EXPECT_TRUE(std::isfinite(1.0f / s.color.gamma[2]));
       }},
      {"grading with its own gamut and curve; pre-LUT clears the curve",
       {L"--grading", L"davovo3cine_ruri3", L"--prelut", L"COOL", L"--color", L"XYZ", L"--tone", L"XYZ"},
       [](const OptionSets& s) {
         EXPECT_EQ(s.color.grading, 2);
         // The gamut follows from the grading word. --color XYZ and --tone XYZ are accepted
         // because a grading space with its own gamut and curve leaves both unread.
         EXPECT_EQ(s.color.outputGamut, 3);
         // The grading space would supply a curve name, but a pre-LUT empties it. Compare the
         // DAVOVO_RURI2 row in the last table, where no pre-LUT is given and Q-Log2 stays.
         EXPECT_EQ(s.color.toneName, L"");
         EXPECT_EQ(s.color.preLut, L"COOL");
         EXPECT_EQ(s.color.userToneLut, L"");
       }},
      {"HDR names of REC2020_RURI3 by default",
       {L"--grading", L"REC2020_RURI3"},
       [](const OptionSets& s) {
         EXPECT_EQ(s.color.outputGamut, 8);
         EXPECT_EQ(s.color.toneName, L"Q-Log3");
         // Three names are resolved together for this grading: the first transform, the inverse
         // and the output. With neither --eotf nor --ootf the inverse is the word None, not an
         // empty string.
         EXPECT_EQ(s.color.hdrIn, L"Un-Q-Log3");
         EXPECT_EQ(s.color.hdrInverse, L"None");
         EXPECT_EQ(s.color.hdrOut, L"Q-Log3");
       }},
      {"HDR names of a variable HLG",
       {L"--grading", L"REC2020_RURI3", L"--eotf", L"hlg_variable", L"--ootf", L"ruri3live", L"--postlut", L"M"},
       [](const OptionSets& s) {
         // The first transform depends on both options. Here --ootf ruri3live joined to a variable
         // HLG picks the Vader name; the next row has the same --ootf with a live --eotf and keeps
         // the plain Un-Q-Log3.
         EXPECT_EQ(s.color.hdrIn, L"Un-Q-Log3-Vader");
         EXPECT_EQ(s.color.hdrInverse, L"InvHLG1000");
         EXPECT_EQ(s.color.hdrOut, L"HLG");
         EXPECT_EQ(s.color.postLut, L"M");
       }},
      {"the live pair keeps the plain first transform",
       {L"--grading", L"REC2020_RURI3", L"--eotf", L"RURI3LIVE", L"--ootf", L"RURI3LIVE"},
       [](const OptionSets& s) {
         EXPECT_EQ(s.color.hdrIn, L"Un-Q-Log3");
         EXPECT_EQ(s.color.hdrOut, L"Q-Log3");
       }},
      {"ACES grading with its transforms in lower case",
       {L"--grading", L"acescct", L"--outputtransform", L"p3d65_108"},
       [](const OptionSets& s) {
         EXPECT_EQ(s.color.outputGamut, 5);
         EXPECT_EQ(s.color.toneName, L"ACEScct");
         // Look and output are joined by a slash into one name. No --looktransform is given, so
         // the part before the slash is the default 1.2; the next row gives 07 and gets 0.7.
         EXPECT_EQ(s.color.acesLookOutput, L"1.2/P3D65 ST2084 (108 nits)");
       }},
      {"ACES grading with a look",
       {L"--grading", L"ACESCC", L"--looktransform", L"07", L"--outputtransform", L"P3D65_1000"},
       [](const OptionSets& s) {
         // The curve name need not repeat the option word: ACESCC resolves to ACESproxy, whereas
         // acescct above gives ACEScct.
         EXPECT_EQ(s.color.toneName, L"ACESproxy");
         EXPECT_EQ(s.color.acesLookOutput, L"0.7/P3-D65 ST2084 (1000 nits)");
       }},
      {"input setting only stops after the grading",
       {L"--bake", L"INPUT", L"--grading", L"ACESCC", L"--looktransform", L"XYZ", L"--contrast", L"9"},
       [](const OptionSets& s) {
         EXPECT_EQ(s.color.bakeMode, 6);
         // With INPUT the grading word is still read, which is why the gamut is 4 and not the
         // default 7. Reading ends after it, so --looktransform XYZ and --contrast 9 pass unread.
         EXPECT_EQ(s.color.outputGamut, 4);
         // Unlike the baked output above, input setting keeps the input gain stage; the CDL stage
         // is off in both.
         EXPECT_TRUE(s.color.inputGainStage);
         EXPECT_FALSE(s.color.cdlStage);
         EXPECT_EQ(s.color.acesLookOutput, L"");
       }},
      {"user tone curve kept typed and upper-cased",
       {L"--tone", L"MyCurve"},
       [](const OptionSets& s) {
         // A word that names no built-in curve is taken as a user LUT. It is stored twice,
         // upper-cased and as typed, and the built-in curve name is emptied so that only one of
         // the two is set.
         EXPECT_EQ(s.color.userToneLut, L"MYCURVE");
         EXPECT_EQ(s.color.userToneLutTyped, L"MyCurve");
         EXPECT_EQ(s.color.toneName, L"");
       }},
      {"upper-casing changes a to z only",
       {L"--tone", L"courb\u00e9_\u00e0"},
       [](const OptionSets& s) {
         // The accented letters keep their code points and only the ASCII letters around them
         // change.
         EXPECT_EQ(s.color.userToneLut, L"COURB\u00e9_\u00e0");
         EXPECT_EQ(s.color.userToneLutTyped, L"courb\u00e9_\u00e0");
       }},
      {"tone and colour words", {L"--tone", L"gamma24", L"--color", L"p3dci"},
       [](const OptionSets& s) {
         // Built-in words resolve to a stored name or number that differs from what was typed:
         // gamma24 becomes Gamma2.4 and p3dci becomes 10.
         EXPECT_EQ(s.color.toneName, L"Gamma2.4");
         EXPECT_EQ(s.color.outputGamut, 10);
       }},
      {"CDL file", {L"--cdlfile", L"grade.cdl"},
       [](const OptionSets& s) {
         // The path keeps its lower case, unlike the option words, since a changed letter could
         // name another file.
         EXPECT_EQ(s.color.cdlFile, L"grade.cdl");
         EXPECT_FALSE(s.color.cdlFromMeta);
       }},
      {"CDL from metadata", {L"--cdlmeta"}, [](const OptionSets& s) { EXPECT_TRUE(s.color.cdlFromMeta); }},
  });
}

// Covers the video, audio, output, metadata, general and hidden groups. Many rows differ from a
// neighbour by one option, so reading them in pairs shows which option moves a value, above all
// for the scaling.
TEST(TarnwickResolved, VideoAudioOutput) {
  RunAll({
      {"no video", {},
       [](const OptionSets& s) {
         // -1 means no format was chosen, for video and audio alike. The word none for --audio
         // resolves to the same -1.
         EXPECT_EQ(s.video.videoFormat, -1);
         EXPECT_EQ(s.video.bitDepth, 0);
         EXPECT_EQ(s.video.scaling, 2);
         EXPECT_EQ(s.video.quality, 1);
         EXPECT_EQ(s.video.flip, 1);
         EXPECT_EQ(s.audio.audioFormat, -1);
         EXPECT_EQ(s.audio.channelMask, 255);
         EXPECT_EQ(s.output.name, L"");
         EXPECT_EQ(s.output.directory, L".");
         EXPECT_EQ(s.meta.dumpMode, 0);
       }},
      {"dpx", {L"--video", L"dpx"},
       [](const OptionSets& s) {
         EXPECT_EQ(s.video.videoFormat, 1);
         EXPECT_EQ(s.video.bitDepth, 16);
         // A sequence format without a size resets the scaling to 0; naming a standard size, as in
         // the next row, brings it back to 2.
         EXPECT_EQ(s.video.scaling, 0);
       }},
      {"dpx at a standard size scales entire", {L"-V", L"DPX", L"--depth", L"10", L"--resolution", L"uhd"},
       [](const OptionSets& s) {
         EXPECT_EQ(s.video.bitDepth, 10);
         EXPECT_EQ(s.video.width, 3840);
         EXPECT_EQ(s.video.height, 2160);
         EXPECT_EQ(s.video.scaling, 2);
       }},
      {"relative size for a sequence format", {L"--video", L"EXR", L"--resolution", L"1/2"},
       [](const OptionSets& s) {
         EXPECT_EQ(s.video.bitDepth, 32);
         // A relative size is stored as a negative divisor, so 1/2 becomes -2 on both sides. Code
         // that uses width and height must tell this from a pixel count.
         EXPECT_EQ(s.video.width, -2);
         EXPECT_EQ(s.video.height, -2);
         EXPECT_EQ(s.video.scaling, 0);
       }},
      {"VESP_HQ", {L"--video", L"VESP_HQ"},
       [](const OptionSets& s) {
         EXPECT_EQ(s.video.videoFormat, 6);
         EXPECT_EQ(s.video.bitDepth, 12);
         // The format word settles the class as well; no --class is needed.
         EXPECT_EQ(s.video.helvoClass, L"444HQ");
       }},
      {"ProRes 4444 XQ", {L"--video", L"prores_4444xq"},
       [](const OptionSets& s) {
         EXPECT_EQ(s.video.videoFormat, 5);
         EXPECT_EQ(s.video.bitDepth, 12);
       }},
      {"class default at 2160 lines", {L"--video", L"HELVO", L"--resolution", L"4K"},
       [](const OptionSets& s) {
         EXPECT_EQ(s.video.videoFormat, 7);
         // The default class follows the height: 300 at 2160 lines, 100 at 1080 in the next row.
         // An explicit --class, as in the row after that, takes precedence.
         EXPECT_EQ(s.video.helvoClass, L"300");
         EXPECT_EQ(s.video.bitDepth, 10);
       }},
      {"class default at 1080 lines", {L"--video", L"HELVO", L"--resolution", L"HD"},
       [](const OptionSets& s) { EXPECT_EQ(s.video.helvoClass, L"100"); }},
      {"class chosen", {L"--video", L"HELVO", L"--width", L"3840", L"--height", L"2160", L"--class", L"480"},
       [](const OptionSets& s) { EXPECT_EQ(s.video.helvoClass, L"480"); }},
      {"a named resolution overrides the size",
       {L"--resolution", L"4K", L"--width", L"1920", L"--height", L"1080"},
       [](const OptionSets& s) {
         // The named size replaces both numbers, so 1920 by 1080 has no effect beside 4K.
         EXPECT_EQ(s.video.width, 4096);
         EXPECT_EQ(s.video.height, 2160);
       }},
      {"a half size of the list", {L"--width", L"3027", L"--height", L"1596"},
       [](const OptionSets& s) { EXPECT_EQ(s.video.width, 3027); }},
      {"words of the framing", {L"--resolution", L"2kscope", L"--scaling", L"crop", L"--desqueeze", L"2.0",
                                L"--aspect", L"2.39:1", L"--flip", L"hv", L"--quality", L"speed"},
       [](const OptionSets& s) {
         // The words become numeric codes, not quantities: a desqueeze of 2.0 is stored as 6 and
         // an aspect of 2.39:1 as 15.
         EXPECT_EQ(s.video.scaling, 3);
         EXPECT_EQ(s.video.desqueeze, 6);
         EXPECT_EQ(s.video.aspect, 15);
         EXPECT_EQ(s.video.flip, 4);
         EXPECT_EQ(s.video.quality, 0);
       }},
      {"markers", {L"--resolution", L"HD", L"--marker", L"--markermask", L"black", L"--markerintensity", L"low",
                   L"--markerthickness", L"8"},
       [](const OptionSets& s) {
         // --marker selects the scaling mode itself when --scaling is absent: 4 at a standard
         // size, 1 in the next row where DPX has no size.
         EXPECT_EQ(s.video.scaling, 4);
         EXPECT_EQ(s.video.markerMask, 2);
         EXPECT_EQ(s.video.markerIntensity, 0);
         EXPECT_EQ(s.video.markerThickness, 8);
       }},
      {"markers without scaling", {L"--video", L"DPX", L"--marker", L"--markerthickness", L"1"},
       [](const OptionSets& s) { EXPECT_EQ(s.video.scaling, 1); }},
      {"trim alone", {L"--trim"},
       [](const OptionSets& s) {
         // Trimming without a video format is stored as a format value of its own, 0x10000, in
         // place of -1.
         EXPECT_EQ(s.video.videoFormat, 0x10000);
         EXPECT_EQ(s.video.changeFps, 0);
       }},
      {"trim ignores a frame rate no table holds", {L"--trim", L"--changefps", L"33"},
       [](const OptionSets& s) {
         EXPECT_EQ(s.video.videoFormat, 0x10000);
         EXPECT_EQ(s.video.changeFps, 0);
       }},
      {"a frame-rate change makes a trim", {L"--changefps", L"29.97DF"},
       [](const OptionSets& s) {
         // No --trim is given; a frame-rate change without a video format is enough to resolve to
         // the trim value.
         EXPECT_EQ(s.video.videoFormat, 0x10000);
         // Drop frame is the top bit over the rounded rate: 0x1E is 30, and with 0x80000000 added
         // it is 0x8000001E. The non-drop row stores a plain 30. The cast keeps the comparison
         // unsigned.
         EXPECT_EQ(static_cast<std::uint32_t>(s.video.changeFps), 0x8000001Eu);
       }},
      {"non-drop frame rate", {L"--video", L"DPX", L"--changefps", L"29.97NDF"},
       [](const OptionSets& s) {
         EXPECT_EQ(s.video.videoFormat, 1);
         EXPECT_EQ(s.video.changeFps, 30);
       }},
      {"sharpness at its edges", {L"--sharpness", L"-300"},
       [](const OptionSets& s) { EXPECT_EQ(s.video.sharpness, -300); }},
      {"sharpness at its edges", {L"--sharpness", L"500"},
       [](const OptionSets& s) { EXPECT_EQ(s.video.sharpness, 500); }},
      {"channel switches", {L"--audio", L"bwf", L"--ch1", L"--ch3"},
       [](const OptionSets& s) {
         EXPECT_EQ(s.audio.audioFormat, 256);
         // Channel n sets bit n - 1, so --ch1 and --ch3 give 1 + 4 = 5. A --ch mask is merged in
         // and does not replace them: the next row adds 16 and gets 21.
         EXPECT_EQ(s.audio.channelMask, 5);
       }},
      {"channel switches with a mask", {L"--audio", L"BWF", L"--ch1", L"--ch3", L"--ch", L"16"},
       [](const OptionSets& s) { EXPECT_EQ(s.audio.channelMask, 21); }},
      {"all channels by default", {L"-A", L"BWF"}, [](const OptionSets& s) { EXPECT_EQ(s.audio.channelMask, 255); }},
      {"a mask alone", {L"-A", L"BWF", L"--ch", L"3"}, [](const OptionSets& s) { EXPECT_EQ(s.audio.channelMask, 3); }},
      {"no audio", {L"--audio", L"none"}, [](const OptionSets& s) { EXPECT_EQ(s.audio.audioFormat, -1); }},
      {"output name from the input", {L"--input", L"/media/card/A001.MXF"},
       [](const OptionSets& s) { EXPECT_EQ(s.output.name, L"A001"); }},
      {"only the last extension goes", {L"-I", L"clip.v2.mxf"},
       [](const OptionSets& s) { EXPECT_EQ(s.output.name, L"clip.v2"); }},
      {"a given name stays", {L"-I", L"A001.MXF", L"-O", L"take"},
       [](const OptionSets& s) { EXPECT_EQ(s.output.name, L"take"); }},
      {"output naming", {L"--digits", L"4", L"--start", L"9999", L"--delimiter", L"_", L"--duplication",
                         L"overwrite", L"--subfolder"},
       [](const OptionSets& s) {
         EXPECT_EQ(s.output.digits, 4);
         // 9999 is the largest number that four digits hold. The next row does the same with ten
         // digits, 9999999999, which exceeds 32 bits, so the field has to be wider than that.
         EXPECT_EQ(s.output.startIndex, 9999u);
         EXPECT_EQ(s.output.delimiter, L"_");
         EXPECT_EQ(s.output.duplication, 1);
         EXPECT_TRUE(s.output.createSubfolder);
       }},
      {"largest start index", {L"--digits", L"10", L"--start", L"9999999999"},
       [](const OptionSets& s) { EXPECT_EQ(s.output.startIndex, 9999999999u); }},
      {"display and device", {L"--display", L"0", L"--device", L"1"},
       [](const OptionSets& s) {
         EXPECT_EQ(s.general.display, 0);
         EXPECT_EQ(s.general.device, 1);
       }},
      {"a dump", {L"--metaheader"}, [](const OptionSets& s) { EXPECT_EQ(s.meta.dumpMode, 2); }},
      {"the CSV of all metadata", {L"--metaall"}, [](const OptionSets& s) { EXPECT_EQ(s.meta.dumpMode, 6); }},
      {"a CDL export alone", {L"--metacdl", L"out.cdl"},
       [](const OptionSets& s) {
         // Exporting a CDL is not a dump: the path is set while the mode stays 0, unlike
         // --metaheader with 2 and --metaall with 6.
         EXPECT_EQ(s.meta.dumpMode, 0);
         EXPECT_EQ(s.meta.cdlExportPath, L"out.cdl");
       }},
      {"hidden groups", {L"--exrmeta", L"--dpxin12m", L"--dpxout12m", L"--exrthread", L"2", L"--regen", L"0",
                         L"--lookprofile", L"COOL", L"--monitorlut", L"mon"},
       [](const OptionSets& s) {
         EXPECT_TRUE(s.hiddenVideo.exrMetadata);
         EXPECT_TRUE(s.hiddenVideo.dpxIn12m);
         EXPECT_TRUE(s.hiddenVideo.dpxOut12m);
         EXPECT_EQ(s.hiddenVideo.exrThreads, 2);
         EXPECT_EQ(s.hiddenVideo.regenMode, 0);
         EXPECT_EQ(s.hiddenColor.lookProfile, L"COOL");
         // The monitor LUT name is kept in the case it was typed.
         EXPECT_EQ(s.hiddenColor.monitorLut, L"mon");
       }},
  });
}

// One row per condition under which an option is read: outside it, even a
// value no table holds passes and changes nothing.
TEST(TarnwickResolved, OptionsOutsideTheirConditionAreNotRead) {
  // Where a row passes XYZ, acceptance by Run already shows that the option was not looked up; the
  // check then shows that the field kept its default or took the value of the option that governs
  // it.
  RunAll({
      {"range and invootf without material", {L"--range", L"XYZ", L"--invootf", L"XYZ"},
       [](const OptionSets& s) {
         EXPECT_EQ(s.color.range, 0);
         EXPECT_EQ(s.color.invOotf, 0);
       }},
      {"invootf for a material without a list", {L"--material", L"REC709", L"--invootf", L"XYZ"},
       [](const OptionSets& s) { EXPECT_EQ(s.color.invOotf, 0); }},
      {"depth without video", {L"--depth", L"7"}, [](const OptionSets& s) { EXPECT_EQ(s.video.bitDepth, 7); }},
      {"class for another format", {L"--video", L"DPX", L"--class", L"XYZ"},
       [](const OptionSets& s) { EXPECT_EQ(s.video.helvoClass, L""); }},
      {"class at a height without classes", {L"--video", L"HELVO", L"--class", L"XYZ"},
       [](const OptionSets& s) { EXPECT_EQ(s.video.helvoClass, L"300"); }},
      {"compression for another format", {L"--video", L"DPX", L"--compression", L"XYZ"},
       [](const OptionSets& s) { EXPECT_EQ(s.video.exrCompression, 0); }},
      {"changefps with trim", {L"--trim", L"--changefps", L"XYZ"},
       [](const OptionSets& s) { EXPECT_EQ(s.video.changeFps, 0); }},
      {"scaling and desqueeze off the standard sizes",
       {L"--video", L"DPX", L"--width", L"4096", L"--height", L"3024", L"--scaling", L"XYZ", L"--desqueeze", L"XYZ"},
       [](const OptionSets& s) {
         // 4096 by 3024 is not one of the standard sizes, so the scaling is the 0 of a sequence
         // format and neither XYZ is read.
         EXPECT_EQ(s.video.scaling, 0);
         EXPECT_EQ(s.video.desqueeze, 0);
       }},
      {"marker options without marker", {L"--markermask", L"XYZ", L"--markerintensity", L"XYZ",
                                         L"--markerthickness", L"0"},
       [](const OptionSets& s) { EXPECT_EQ(s.video.markerMask, 1); }},
      {"marker options when the marker mode is crop",
       {L"--resolution", L"HD", L"--scaling", L"CROP", L"--marker", L"--markermask", L"XYZ", L"--markerthickness",
        L"9"},
       [](const OptionSets& s) {
         // An explicit CROP outranks --marker, leaving 3 instead of the 4 seen in the markers row.
         // The mask and thickness then have no marker mode to apply to and stay unread.
         EXPECT_EQ(s.video.scaling, 3);
         EXPECT_EQ(s.video.markerMask, 1);
       }},
      {"channel switches without BWF", {L"--ch1", L"--ch2"},
       [](const OptionSets& s) { EXPECT_EQ(s.audio.channelMask, 255); }},
      {"colour options after a baked output",
       {L"--bake", L"DAVOVO_RURI2", L"--ei", L"5", L"--grading", L"XYZ", L"--color", L"XYZ", L"--tone", L"XYZ",
        L"--sat", L"99", L"--cdlfile", L"a.cdl", L"--cdlmeta"},
       [](const OptionSets& s) {
         EXPECT_EQ(s.color.outputGamut, 1);
         EXPECT_EQ(s.color.toneName, L"Q-Log2");
         EXPECT_EQ(s.color.userToneLut, L"");
         // --sat 99 neither fails nor arrives; the neutral 1 stays.
         EXPECT_EQ(s.color.saturation, 1.0f);
       }},
      {"color and tone with a grading space", {L"--grading", L"DAVOVO_RURI2", L"--color", L"XYZ", L"--tone", L"XYZ"},
       [](const OptionSets& s) {
         // The gamut and curve are the same pair the DAVOVO_RURI2 bake gives above, reached
         // through --grading this time.
         EXPECT_EQ(s.color.outputGamut, 1);
         EXPECT_EQ(s.color.toneName, L"Q-Log2");
         EXPECT_EQ(s.color.userToneLut, L"");
       }},
      {"prelut with grading CUSTOM", {L"--prelut", L"COOL"},
       [](const OptionSets& s) { EXPECT_EQ(s.color.preLut, L""); }},
      {"ACES transforms without ACES grading", {L"--looktransform", L"XYZ", L"--outputtransform", L"XYZ"},
       [](const OptionSets& s) { EXPECT_EQ(s.color.acesLookOutput, L""); }},
      {"postlut with ACES grading", {L"--grading", L"ACESCCT", L"--postlut", L"M"},
       [](const OptionSets& s) { EXPECT_EQ(s.color.postLut, L""); }},
      {"postlut with input setting only", {L"--bake", L"INPUT", L"--postlut", L"M"},
       [](const OptionSets& s) { EXPECT_EQ(s.color.postLut, L""); }},
      {"eotf and ootf without REC2020_RURI3", {L"--eotf", L"XYZ", L"--ootf", L"XYZ"},
       [](const OptionSets& s) { EXPECT_EQ(s.color.hdrIn, L""); }},
      {"sliders with input setting only", {L"--bake", L"INPUT", L"--contrast", L"9", L"--gamma", L"0"},
       [](const OptionSets& s) {
         // The neutral contrast is 0 and the neutral gamma 1, so these values show that neither
         // slider was taken.
         EXPECT_EQ(s.color.contrast, 0.0f);
         EXPECT_EQ(s.color.gamma[0], 1.0f);
       }},
      {"CDL file and metadata beside a slider",
       {L"--contrast", L"0.2", L"--cdlfile", L"a.cdl", L"--cdlmeta"},
       [](const OptionSets& s) {
         // Giving a slider outranks both CDL sources. Each of them works when no slider is
         // present, as the CDL rows of the colour test show.
         EXPECT_EQ(s.color.contrast, 0.2f);
         EXPECT_EQ(s.color.cdlFile, L"");
         EXPECT_FALSE(s.color.cdlFromMeta);
       }},
  });
}

// Calls the conversion directly, without a command line, to fix the rule the word tables and user
// LUT names rest on.
TEST(TarnwickResolved, UpperCaseWordChangesAToZOnly) {
  EXPECT_EQ(UpperCaseWord(L"prores_hq"), L"PRORES_HQ");
  EXPECT_EQ(UpperCaseWord(L"2.39:1 aZ\u00e9\u00df\u0131"), L"2.39:1 AZ\u00e9\u00df\u0131");
}

}  // namespace
