// tarnwick run as a user runs it: what it writes on standard output and
// standard error, and its exit status, for the answers of the front end, the
// parser's refusals and every refusal of validation.
#include "RunProgram.h"

#include "TestSupport.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// The status expected of every refused run here, against 0 for success.
constexpr int kFailed = 255;

// The tests compare the whole of standard error with this, final newline included, so any further
// output fails them. The invalid clip messages put text behind the bracket and are therefore
// written out where they are expected.
std::string Failure(const std::string& text) { return "failed : [" + text + "]\n"; }

// The reference is read at run time from the test data folder. A change to any visible option or
// its help text needs the same change in help.txt.
std::string GoldenHelp() { return testsupport::ReadFile(std::string(TARNWICK_TEST_DATA) + "/help.txt"); }

// Only labels a failing case. Arguments are not quoted, so one that is empty or holds spaces
// cannot be told apart in the label.
std::string Joined(const std::vector<std::string>& args) {
  std::string text;
  for (const std::string& a : args) text += " " + a;
  return text;
}

// The version is answered before help, whichever comes first on the line, and before validation,
// which would refuse the video value XYZ.
TEST(TarnwickFrontEnd, VersionWinsOverEverythingElse) {
  const std::vector<std::vector<std::string>> lines = {
      {"--version"},
      {"--version", "--help"},
      {"--help", "--version"},
      {"--version", "--video", "XYZ"},
  };
  for (const auto& args : lines) {
    SCOPED_TRACE(Joined(args));
    const ProgramRun run = RunTarnwick(args);
    EXPECT_EQ(run.out, "version : 5.2.0.06040\n");
    EXPECT_EQ(run.err, "");
    EXPECT_EQ(run.status, 0);
  }
}

// The full comparison catches any difference from the reference; the searches after it name the
// part concerned, and still hold the rules if the reference itself is replaced.
TEST(TarnwickFrontEnd, HelpListsTheVisibleGroupsOnStandardError) {
  const ProgramRun run = RunTarnwick({"--help"});
  EXPECT_EQ(run.status, 0);
  EXPECT_EQ(run.out, "");
  EXPECT_EQ(run.err, GoldenHelp());

  // The line breaks around each caption make it stand alone on its line, so the same word inside a
  // description does not count.
  for (const char* caption : {"\nINPUT:\n", "\nOUTPUT:\n", "\nFORMAT_VIDEO:\n", "\nFORMAT_AUDIO:\n", "\nOPTION:\n",
                              "\nCOLOR:\n", "\nMETA:\n", "\nFILE:\n"}) {
    EXPECT_NE(run.err.find(caption), std::string::npos) << caption;
  }
  // These are searched for in the whole text, so a visible option that merely mentions one of them
  // in its description fails as well.
  for (const char* hidden : {"HIDDEN", "exrthread", "dpxin12m", "dpxout12m", "--regen", "lookprofile", "monitorlut",
                             "printparam"}) {
    EXPECT_EQ(run.err.find(hidden), std::string::npos) << hidden;
  }
  // The help texts as they stand.
  for (const char* text : {"PEORES_4444XQ", "REC2020_RURI3_LIVE", "--lineargain arg        Linear Gain Red",
                           "--lineargainr arg       Linear Gain Red"}) {
    EXPECT_NE(run.err.find(text), std::string::npos) << text;
  }
}

// XYZ is acceptable text to the parser and only validation would refuse it, so help is still
// printed. The width abc cannot be turned into a number, which already stops the run while
// parsing, before help is answered.
TEST(TarnwickFrontEnd, HelpIsAnsweredBeforeValidationButAfterParsing) {
  ProgramRun run = RunTarnwick({"--help", "--video", "XYZ"});
  EXPECT_EQ(run.status, 0);
  EXPECT_EQ(run.err, GoldenHelp());

  run = RunTarnwick({"--help", "--width", "abc"});
  EXPECT_EQ(run.status, kFailed);
  EXPECT_EQ(run.out, "");
  EXPECT_EQ(run.err, Failure("the argument ('abc') for option '--width' is invalid"));
}

// The options file is read as part of parsing, so its absence is reported even when the line asks
// for the version. Opening a folder for reading can succeed on Linux, which is why the folder has
// a row of its own.
TEST(TarnwickFrontEnd, MissingOptionsFileFailsBeforeVersion) {
  testsupport::TempDir dir;
  for (const auto& args : std::vector<std::vector<std::string>>{
           {"--config", (dir / "missing.cfg").string()},
           {"--version", "--config", (dir / "missing.cfg").string()},
           {"--config", dir.path().string()},  // a folder is no options file
       }) {
    SCOPED_TRACE(Joined(args));
    const ProgramRun run = RunTarnwick(args);
    EXPECT_EQ(run.status, kFailed);
    EXPECT_EQ(run.out, "");
    EXPECT_EQ(run.err, Failure("not found config file"));
  }
}

// An empty path counts as no options file rather than as a missing one, so the message is about
// the clip.
TEST(TarnwickFrontEnd, EmptyConfigPathReadsNothing) {
  // No options file is opened; the run goes on to the (missing) clip.
  const ProgramRun run = RunTarnwick({"--config", ""});
  EXPECT_EQ(run.status, kFailed);
  EXPECT_EQ(run.out, "");
  EXPECT_EQ(run.err, "failed : [invalid clip] no input path given\n");
}

TEST(TarnwickFrontEnd, UnknownLocaleFallsBack) {
  // The C library has no such locale; the program still runs and reads
  // UTF-8 arguments.
  ProgramRun run = RunTarnwick({"--version"}, {"LC_ALL=xx_NOWHERE.UTF-8"});
  EXPECT_EQ(run.status, 0);
  EXPECT_EQ(run.out, "version : 5.2.0.06040\n");
  EXPECT_EQ(run.err, "");

  // The accented value has to get through the conversion and the parser to be refused by
  // validation; this message shows that it did.
  run = RunTarnwick({"--video", "d\xC3\xA9x"}, {"LC_ALL=xx_NOWHERE.UTF-8"});
  EXPECT_EQ(run.status, kFailed);
  EXPECT_EQ(run.err, Failure("invalid <video> parameter"));
}

// Each row fails while the options are being parsed, before validation, and the message must name
// the option or the line at fault.
TEST(TarnwickParser, EachRefusalIsOneLineNamingTheOption) {
  testsupport::TempDir dir;
  // One file for each way an options file can be refused: two names that are not accepted inside a
  // file, a section, and a line without an equals sign. other.cfg is not created, and the message
  // expected is about the name config, not about a missing file.
  testsupport::WriteFile(dir / "config.cfg", "config=other.cfg\n");
  testsupport::WriteFile(dir / "printparam.cfg", "printparam=\n");
  testsupport::WriteFile(dir / "section.cfg", "[video]\nwidth=3840\n");
  testsupport::WriteFile(dir / "badline.cfg", "width\n");
  // Both spellings, --o and -o, list every long name that begins with o. A new option with that
  // first letter changes this text, and so does the removal of one of the four.
  const std::string ambiguous =
      "is ambiguous and matches '--ootf', '--out', '--output', and '--outputtransform'";
  const struct {
    std::vector<std::string> args;
    // Holds only the text between the brackets; Failure adds the rest when the runs are compared.
    std::string message;
  } cases[] = {
      {{"--o", "x"}, "option '--o' " + ambiguous},
      {{"-o", "x"}, "option '-o' " + ambiguous},
      {{"--trim=1"}, "option '--trim' does not take any arguments"},
      {{"--width", "1920", "--width", "1920"}, "option '--width' cannot be specified more than once"},
      {{"--nosuchoption"}, "unrecognised option '--nosuchoption'"},
      {{"--input", "a.mxf", "b.mxf"}, "too many positional options have been specified on the command line"},
      {{"--input"}, "the required argument for option '--input' is missing"},
      {{"--config", (dir / "config.cfg").string()}, "unrecognised option 'config'"},
      {{"--config", (dir / "printparam.cfg").string()}, "unrecognised option 'printparam'"},
      {{"--config", (dir / "section.cfg").string()}, "unrecognised option 'video.width'"},
      {{"--config", (dir / "badline.cfg").string()},
       "the options configuration file contains an invalid line 'width'"},
  };
  std::vector<std::vector<std::string>> lines;
  for (const auto& c : cases) lines.push_back(c.args);
  // All lines are handed over in one call, and the results are matched to their rows by index, so
  // lines must keep the order of cases.
  const std::vector<ProgramRun> runs = RunTarnwickEach(lines);
  for (std::size_t i = 0; i < runs.size(); ++i) {
    SCOPED_TRACE(Joined(lines[i]));
    EXPECT_EQ(runs[i].status, kFailed);
    EXPECT_EQ(runs[i].out, "");
    EXPECT_EQ(runs[i].err, Failure(cases[i].message));
  }
}

// The hidden names are accepted from a file just as visible ones are. printparam is the exception:
// it is given on the command line here because the same name in a file is refused as unrecognised.
TEST(TarnwickParser, HiddenOptionsPassInTheOptionsFile) {
  testsupport::TempDir dir;
  testsupport::WriteFile(dir / "hidden.cfg", "# hidden options\nexrthread=8\nlookprofile=COOL\nregen=0\n");
  // Accepted: the run goes on to the engine, which finds no clip.
  const ProgramRun run = RunTarnwick({"--config", (dir / "hidden.cfg").string(), "--printparam"});
  EXPECT_EQ(run.status, kFailed);
  EXPECT_EQ(run.out, "");
  // The complaint about the clip is the sign of success: it comes only after parsing and
  // validation have let the line through.
  EXPECT_EQ(run.err, "failed : [invalid clip] no input path given\n");
}

// Every refusal of validation, with the edges where acceptance ends. Each
// prints exactly one line, nothing on standard output, and ends with 255.
TEST(TarnwickValidation, RefusalsPrintOneLine) {
  // The same sentence is expected whichever two of the five are combined; the rows below try three
  // different pairs.
  const std::string together =
      "cannot use <metalist>, <metaheader>, <metavalue>, <metacdl> and <metalens> parameter together";
  // Many numbers lie just outside a range, such as 79 and 32001 for ei or 1999 and 15001 for
  // kelvin. If a range is widened past them the run goes on to the clip, and the row fails on its
  // message. Other limits depend on a second option: four digits count up to 9999, so start 10000
  // is refused with --digits 4, while 100000 is refused without --digits, where names carry five
  // digits.
  const struct {
    // One option is often judged by another. Width and height count as a pair, so 1920 alone and
    // -1 beside 2160 are both refused. Depth depends on the video format: 12 is refused for DPX
    // and 10 for EXR. Where two values are wrong, as with XYZ for both video and audio, only the
    // first one checked is reported, so changing the order of the checks changes the message.
    std::vector<std::string> args;
    // Without the prefix and brackets, as in the parser's table. Options with a colour suffix are
    // reported under their own names, lineargaing and not lineargain, so each needs its own text
    // in validation.
    std::string message;
  } cases[] = {
      // FORMAT_VIDEO
      {{"--video", "NONE"}, "invalid <video> parameter"},
      {{"--video", "TIFF"}, "invalid <video> parameter"},
      {{"--video", "XYZ", "--audio", "XYZ"}, "invalid <video> parameter"},
      {{"--video", "DPX", "--depth", "12"}, "invalid <depth> parameter"},
      {{"--video", "EXR", "--depth", "10"}, "invalid <depth> parameter"},
      {{"--video", "PRORES_4444", "--depth", "10"}, "invalid <depth> parameter"},
      {{"--resolution", "5K"}, "invalid <resolution> parameter"},
      {{"--video", "VESP", "--resolution", "FULL"}, "invalid <resolution> parameter"},
      {{"--resolution", "1/2"}, "invalid <resolution> parameter"},
      {{"--video", "HELVO", "--width", "-1", "--height", "-1"}, "invalid <resolution> parameter"},
      {{"--video", "DPX", "--width", "1000", "--height", "1000"}, "invalid <width>/<height> parameter"},
      {{"--width", "1920"}, "invalid <width>/<height> parameter"},
      {{"--video", "DPX", "--width", "-1", "--height", "2160"}, "invalid <width>/<height> parameter"},
      {{"--video", "HELVO", "--resolution", "HD", "--class", "480"}, "invalid <class> parameter"},
      {{"--video", "HELVO", "--resolution", "4K", "--class", "100"}, "invalid <class> parameter"},
      {{"--video", "HELVO", "--resolution", "4K", "--class", "Class300"}, "invalid <class> parameter"},
      {{"--video", "EXR", "--compression", "B44"}, "invalid <compression> parameter"},
      {{"--quality", "BEST"}, "invalid <quality> parameter"},
      {{"--flip", "VH"}, "invalid <flip> parameter"},
      {{"--changefps", "30"}, "invalid <changefps> parameter"},
      {{"--resolution", "HD", "--scaling", "FIT"}, "invalid <scaling> parameter"},
      {{"--resolution", "HD", "--desqueeze", "1.4"}, "invalid <desqueeze> parameter"},
      {{"--aspect", "5:4"}, "invalid <aspect> parameter"},
      {{"--marker", "--markermask", "FULL"}, "invalid <markermask> parameter"},
      {{"--marker", "--markerintensity", "MID"}, "invalid <markerintensity> parameter"},
      {{"--marker", "--markerthickness", "0"}, "invalid <markerthickness> parameter"},
      {{"--marker", "--markerthickness", "9"}, "invalid <markerthickness> parameter"},
      {{"--sharpness", "-301"}, "invalid <sharpness> parameter"},
      {{"--sharpness", "501"}, "invalid <sharpness> parameter"},
      // FORMAT_AUDIO
      {{"--audio", "WAV"}, "invalid <audio> parameter"},
      // OUTPUT
      {{"--duplication", "KEEP"}, "invalid <duplication> parameter"},
      {{"--digits", "3"}, "invalid <digits> parameter"},
      {{"--digits", "11"}, "invalid <digits> parameter"},
      {{"--digits", "4", "--start", "10000"}, "invalid <start> parameter"},
      {{"--start", "100000"}, "invalid <start> parameter"},
      {{"--delimiter", "+"}, "invalid <delimiter> parameter"},
      {{"--delimiter", ".."}, "invalid <delimiter> parameter"},
      // OPTION
      {{"--display", "3"}, "invalid <display> parameter"},
      {{"--display", "-1"}, "invalid <display> parameter"},
      {{"--device", "2"}, "invalid <device> parameter"},
      {{"--device", "-1"}, "invalid <device> parameter"},
      // COLOR
      {{"--material", "REC601"}, "invalid <material> parameter"},
      {{"--material", "ACES", "--range", "LEGAL"}, "invalid <range> parameter"},
      {{"--material", "REC709", "--range", "HALF"}, "invalid <range> parameter"},
      {{"--material", "REC2020_RURI3LIVE", "--invootf", "RURI3LIVE"}, "invalid <invootf> parameter"},
      {{"--material", "REC2020_RURI3", "--invootf", "PQ"}, "invalid <invootf> parameter"},
      {{"--bake", "LINEAR"}, "invalid <bake> parameter"},
      {{"--ei", "79"}, "invalid <ei> parameter"},
      {{"--ei", "32001"}, "invalid <ei> parameter"},
      {{"--kelvin", "1999"}, "invalid <kelvin> parameter"},
      {{"--kelvin", "15001"}, "invalid <kelvin> parameter"},
      {{"--tint", "100.5"}, "invalid <tint> parameter"},
      {{"--lineargain", "2.5"}, "invalid <lineargain> parameter"},
      {{"--lineargaing", "-3"}, "invalid <lineargaing> parameter"},
      {{"--ledwallkelvin", "1000"}, "invalid <ledwallkelvin> parameter"},
      {{"--lightblend", "101"}, "invalid <lightblend> parameter"},
      {{"--grading", "REC709"}, "invalid <grading> parameter"},
      {{"--color", "P3D65"}, "invalid <color> parameter"},
      {{"--grading", "ACESCC", "--looktransform", "7"}, "invalid <looktransform> parameter"},
      {{"--grading", "ACESCCT", "--outputtransform", "P3D65_500"}, "invalid <outputtransform> parameter"},
      {{"--grading", "REC2020_RURI3", "--eotf", "HLG"}, "invalid <eotf> parameter"},
      {{"--grading", "REC2020_RURI3", "--ootf", "HLG_VARIABLE"}, "invalid <ootf> parameter"},
      {{"--grading", "REC2020_RURI3", "--eotf", "PQ", "--ootf", "HLG"}, "invalid <eotf> or <ootf> parameter"},
      {{"--grading", "REC2020_RURI3", "--eotf", "RURI3LIVE", "--ootf", "BYPASS"},
       "invalid <eotf> or <ootf> parameter"},
      {{"--contrast", "-1.5"}, "invalid <contrast> parameter"},
      {{"--brightness", "10.5"}, "invalid <brightness> parameter"},
      {{"--lift", "-1.1"}, "invalid <lift> parameter"},
      {{"--liftg", "2"}, "invalid <liftg> parameter"},
      {{"--gammar", "2.1"}, "invalid <gammar> parameter"},
      {{"--gain", "4.5"}, "invalid <gain> parameter"},
      {{"--gainb", "-0.1"}, "invalid <gainb> parameter"},
      {{"--sat", "5.1"}, "invalid <sat> parameter"},
      {{"--cdlfile", "grade.cdl", "--cdlmeta"}, "cannot use <cdlfile> and <cdlmeta> parameter together"},
      // META
      {{"--metalist", "--metaall"}, together},
      {{"--metaheader", "--metavalue"}, together},
      {{"--metacdl", "grade.cdl", "--metalens"}, together},
      // Reals that are not numbers, and infinities.
      {{"--tint", "nan"}, "invalid <tint> parameter"},
      {{"--lift", "nan"}, "invalid <lift> parameter"},
      {{"--contrast", "nan"}, "invalid <contrast> parameter"},
      {{"--sat", "inf"}, "invalid <sat> parameter"},
      {{"--brightness", "-inf"}, "invalid <brightness> parameter"},
      // Contrast stays below 1 and the gammas above 0 (the colour set-up
      // divides by 1 - contrast and by each gamma in single precision; the
      // reciprocal of a gamma below the smallest normal float is infinite).
      {{"--contrast", "1"}, "invalid <contrast> parameter"},
      {{"--contrast", "0.99999999"}, "invalid <contrast> parameter"},  // 1 as a float
      {{"--gamma", "0"}, "invalid <gamma> parameter"},
      {{"--gammab", "0"}, "invalid <gammab> parameter"},
      {{"--gamma", "1", "--gammag", "0.0"}, "invalid <gammag> parameter"},
      {{"--gamma", "1e-40"}, "invalid <gamma> parameter"},
      {{"--gammar", "1.1e-38"}, "invalid <gammar> parameter"},
  };
  // The rows on reals guard against plain comparisons. Every ordered comparison with nan is false,
  // so a check that only asks whether a value is below the minimum or above the maximum lets nan
  // pass. 0.99999999 is less than 1 as a double but rounds to exactly 1 as a float, where the step
  // below 1 is about 0.00000006. The gammas 1e-40 and 1.1e-38 are greater than 0 yet below the
  // smallest normal float, about 1.175e-38, so a check for more than 0 would not refuse them.
  std::vector<std::vector<std::string>> lines;
  for (const auto& c : cases) lines.push_back(c.args);
  const std::vector<ProgramRun> runs = RunTarnwickEach(lines);
  // The expectations do not stop the loop, so one run of the test reports every row that differs,
  // each labelled with its arguments.
  for (std::size_t i = 0; i < runs.size(); ++i) {
    SCOPED_TRACE(Joined(lines[i]));
    EXPECT_EQ(runs[i].status, kFailed);
    EXPECT_EQ(runs[i].out, "");
    // An exact match also proves that a refused line prints one message only and never reaches the
    // clip, whose error would read differently.
    EXPECT_EQ(runs[i].err, Failure(cases[i].message));
  }
}

// The counterpart of the refusals: contrast 0.999 and gamma 0.001 lie just inside their limits,
// and dpx, 4k and bwf show that these values may be typed in lower case. Short letters and long
// names are mixed on one line.
TEST(TarnwickValidation, AcceptedLineGoesOnToTheClip) {
  const ProgramRun run = RunTarnwick({"-I", "A001.MXF", "-V", "dpx", "--resolution", "4k", "--contrast", "0.999",
                                      "--gamma", "0.001", "--audio", "bwf", "--ch2", "--printparam"});
  EXPECT_EQ(run.status, kFailed);
  EXPECT_EQ(run.out, "");
  // The run has to get as far as opening the clip and fail there, so no file named A001.MXF may
  // exist in the folder the test runs in.
  EXPECT_EQ(run.err, "failed : [invalid clip] A001.MXF: No such file or directory\n");
}

}  // namespace
