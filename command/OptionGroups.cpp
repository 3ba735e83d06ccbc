/*
 * Declares the options group by group, joins the groups into the help, options-file and
 * command-line sets, and parses the command line and then an optional options file into one
 * variables map. A bound option is copied into its member when the map is notified; an unbound
 * option or a switch stays in the map under its name until it is read back. The option library
 * keeps the first value stored for a name, so the order of the two parses decides which source
 * wins.
 */
#include "OptionGroups.h"

#include "Console.h"
#include "OptionNames.h"

#include "platform/os/Text.h"

#include <boost/program_options/cmdline.hpp>
#include <boost/program_options/parsers.hpp>
#include <boost/program_options/positional_options.hpp>
#include <boost/program_options/value_semantic.hpp>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>

namespace {

// Line length and minimum description width of every group (the option
// library's defaults).
constexpr unsigned kLineLength = 80;
constexpr unsigned kDescriptionWidth = 40;

// Command-line style: unix_style with long names also after a single dash.
constexpr int kCommandLineStyle = po::command_line_style::unix_style | po::command_line_style::allow_long_disguise;
// unix_style is 1015 and the long-disguise bit 4096, which makes 5111; a library with other flag
// values stops the build here. unix_style also allows guessing, so --deli is taken as delimiter,
// while an exact name such as in wins over the longer input.
static_assert(kCommandLineStyle == 5111);

// Value kinds.
po::typed_value<std::wstring, wchar_t>* WideText() { return po::wvalue<std::wstring>(); }
// The pointer is kept in the option and written at notify, so the member must still exist at the
// same address then. An option that was not given leaves its member unchanged.
po::typed_value<std::wstring, wchar_t>* WideText(std::wstring* target) { return po::wvalue<std::wstring>(target); }
po::typed_value<int>* Integer(int* target) { return po::value<int>(target); }
po::typed_value<int, wchar_t>* WideInteger() { return po::wvalue<int>(); }
po::typed_value<int, wchar_t>* WideInteger(int* target) { return po::wvalue<int>(target); }
po::typed_value<float, wchar_t>* Real() { return po::wvalue<float>(); }

}  // namespace

// The constructors set only caption and layout; a group has no options until OptionSets adds them.
InputOptions::InputOptions() : po::options_description("INPUT", kLineLength, kDescriptionWidth) {}
OutputOptions::OutputOptions() : po::options_description("OUTPUT", kLineLength, kDescriptionWidth) {}
VideoOptions::VideoOptions() : po::options_description("FORMAT_VIDEO", kLineLength, kDescriptionWidth) {}
HiddenVideoOptions::HiddenVideoOptions()
    : po::options_description("FORMAT_VIDEO_HIDDEN", kLineLength, kDescriptionWidth) {}
AudioOptions::AudioOptions() : po::options_description("FORMAT_AUDIO", kLineLength, kDescriptionWidth) {}
GeneralOptions::GeneralOptions() : po::options_description("OPTION", kLineLength, kDescriptionWidth) {}
ColorOptions::ColorOptions() : po::options_description("COLOR", kLineLength, kDescriptionWidth) {}
HiddenColorOptions::HiddenColorOptions() : po::options_description("COLOR_HIDDEN", kLineLength, kDescriptionWidth) {}
MetaOptions::MetaOptions() : po::options_description("META", kLineLength, kDescriptionWidth) {}
FileOptions::FileOptions() : po::options_description("FILE", kLineLength, kDescriptionWidth) {}

void MakeInputOptions(InputOptions& g) {
  // Positions stay text because they may be a frame number or a timecode, which ParseFramePosition
  // can tell apart only with the clip's frame mode. Empty text means not given.
  g.add_options()
      ("input,I", WideText(&g.inputPath), "input file")
      ("in", WideText(&g.inPoint), "in")
      ("out", WideText(&g.outPoint), "out")
      ("duration", WideText(&g.duration), "duration");
}

void MakeOutputOptions(OutputOptions& g) {
  // duplication is unbound because its word has to become a number first. subfolder has no value
  // kind, which makes it a switch: its presence in the map is the whole information.
  g.add_options()
      ("dir,D", WideText(&g.directory), "output directory")
      ("output,O", WideText(&g.name), "output name")
      ("digits", Integer(&g.digits), "index digits")
      ("start", po::value<unsigned long long>(&g.startIndex), "start index")
      ("delimiter", WideText(&g.delimiter), "delimiter")
      ("duplication", WideText(), "file duplication (ERROR/OVERWRITE/SUBFOLDER)")
      ("subfolder", "create subfolder");
}

void MakeVideoOptions(VideoOptions& g) {
  using namespace optname;
  // Numbers are bound directly, while words stay in the map to be turned into ids. The switch
  // exrmeta is listed here, although the flag that BuildExrParam reads, exrMetadata, is a member
  // of HiddenVideoOptions.
  g.add_options()
      (kDeclVideo, WideText(),
       "video format\n  DPX\n  EXR\n  PRORES_PROXY/PRORES_LT/PRORES/PRORES_HQ/PRORES_4444/PEORES_4444XQ\n  HELVO\n"
       "  NONE")
      (kDeclClass, WideText(), "HELVO class")
      (kDeclCompression, WideText(), "OpenEXR compression")
      (kDeclExrMeta, "OpenEXR meta")
      (kDeclWidth, Integer(&g.width), "width")
      (kDeclHeight, Integer(&g.height), "height")
      (kDeclDepth, Integer(&g.bitDepth), "bitdepth")
      (kDeclQuality, WideText(), "quality mode (QUALITY/SPEED)")
      (kDeclResolution, WideText(), "resolution")
      (kDeclFlip, WideText(), "flip (NONE/H/V/HV)")
      (kDeclScaling, WideText(), "scaling (ENTIRE/CROP)")
      (kDeclDesqueeze, WideText(), "unsqueeze (1/1.25/1.3/1.5/1.65/1.8/2)")
      (kDeclAspect, WideText(),
       "aspect mode (OFF/4:3/13:9/14:9/15:9/16:9/17:9/9:16/1:1/1.43:1/1.66:1/1.85:1/2:1/2.2:1/2.35:1/2.39:1)")
      (kDeclMarker, "marker")
      (kDeclMarkerMask, WideText(), "marker mask (OFF/HALF/BLACK)")
      (kDeclMarkerThickness, Integer(&g.markerThickness), "marker line thickness")
      (kDeclMarkerIntensity, WideText(), "marker line intensity (HIGH/LOW)")
      (kDeclTrim, "trim")
      (kDeclChangeFps, WideText(), "change fps (23.98/24/25/29.97DF/29.97NDF/47.95/50/59.94DF/59.94NDF)")
      (kDeclSharpness, Integer(&g.sharpness), "sharpness");
}

void MakeHiddenVideoOptions(HiddenVideoOptions& g) {
  using namespace optname;
  g.add_options()
      (kDeclExrThread, Integer(&g.exrThreads), "OpenEXR thread")
      (kDeclDpxIn12m, "DPX input 12M")
      (kDeclDpxOut12m, "DPX output 12M")
      (kDeclRegen, Integer(&g.regenMode), "Regen Mode");
}

void MakeColorOptions(ColorOptions& g) {
  using namespace optname;
  // Only ei and kelvin are bound; the other values wait in the map. lift, for instance, is one
  // global number beside liftr, liftg and liftb, while the member lift has room for just the three
  // channels.
  g.add_options()
      (kDeclMaterial, WideText(),
       "material color space\n  DAVOVO_RURI2\n  DAVOVO3_RURI3\n  DAVOVO3CINE_RURI3\n  REC2020_RURI3\n  REC709\n"
       "  REC2020\n  ACES\n  REC2020_RURI3_LIVE")
      (kDeclRange, WideText(), "range (FULL/LEGAL)")
      (kDeclInvOotf, WideText(), "Inverse HDR OOTF\n  BYPASS\n  RURI3LIVE")
      ("bake", WideText(),
       "bake mode\n  ALL\n  INPUT\n  DAVOVO_LINEAR\n  DAVOVO_RURI2\n  ACES_LINEAR\n  DAVOVO3_LINEAR\n"
       "  DAVOVO3_RURI3\n  DAVOVO3CINE_RURI3")
      ("grading", WideText(),
       "grading color space\n  DAVOVO_RURI2\n  DAVOVO3_RURI3\n  DAVOVO3CINE_RURI3\n  REC2020_RURI3\n  ACESCC\n"
       "  ACESCCT\n  CUSTOM")
      ("color", WideText(), "color\n  REC709\n  DAVOVO\n  DAVOVO3\n  DAVOVO3CINE\n  REC2020\n  P3DCI\n  P3D60")
      ("tone", WideText(),
       "Tone Curve\n  QD8009G40\n  QD8009G33\n  RURI2\n  RURI3\n  PQ\n  HLG\n  REC709\n  GAMMA22\n  GAMMA24\n"
       "  GAMMA26\n  UserLUT (LUT name/filename)")
      (kDeclPreLut, WideText(), "Color LUT (profile ID/LUT name/EMBEDDED3DLUT/filename)")
      ("ei", WideInteger(&g.exposureIndex), "exposure index")
      ("kelvin", WideInteger(&g.kelvin), "kelvin")
      ("tint", Real(), "tint")
      ("lineargain", Real(), "Linear Gain Red")
      ("lineargainr", Real(), "Linear Gain Red")
      ("lineargaing", Real(), "Linear Gain Green")
      ("lineargainb", Real(), "Linear Gain Blue")
      (kDeclLedWallKelvin, WideInteger(), "Led Wall Kelvin")
      (kDeclLightBlend, WideInteger(), "Light Blend")
      ("cdlfile", WideText(), "cdl from file")
      ("cdlmeta", "cdl from meta")
      ("contrast", Real(), "contrast")
      ("brightness", Real(), "brightness")
      ("lift", Real(), "lift Global")
      ("liftr", Real(), "lift Red")
      ("liftg", Real(), "lift Green")
      ("liftb", Real(), "lift Blue")
      ("gamma", Real(), "gamma Global")
      ("gammar", Real(), "gamma Red")
      ("gammag", Real(), "gamma Green")
      ("gammab", Real(), "gamma Blue")
      ("gain", Real(), "gain Global")
      ("gainr", Real(), "gain Red")
      ("gaing", Real(), "gain Green")
      ("gainb", Real(), "gain Blue")
      ("sat", Real(), "saturation")
      (kDeclPostLut, WideText(), "Color LUT (profile ID/LUT name/EMBEDDED3DLUT/filename)")
      ("eotf", WideText(), "HDR EOTF\n  RURI3\n  PQ\n  HLG_VARIABLE\n  RURI3LIVE")
      ("ootf", WideText(), "HDR OOTF\n  BYPASS\n  RURI3LIVE\n  PQ\n  HLG")
      ("looktransform", WideText(), "ACES Look Transform\n  NONE\n  07\n  02\n  01\n  BLAF\n  GAMUT")
      ("outputtransform", WideText(),
       "ACES Output Transform\n  SRGB\n  SRGB_D60\n  REC709\n  REC709_D60\n  REC2020\n  REC2020_P3D65\n"
       "  REC2020_REC709\n  P3D60\n  P3DCI_D60\n  P3DCI_D65\n  P3D65\n  P3D65_D60\n  P3D65_REC709\n  P3D65_108\n"
       "  P3D65_1000\n  P3D65_2000\n  P3D65_4000\n  REC2020_HLG\n  REC2020_1000\n  REC2020_2000\n  REC2020_4000\n"
       "  DCDM\n  DCDM_P3D60\n  DCDM_P3D65");
}

OptionSets::OptionSets() {
  // Options go into the groups first: adding a group to a set copies the options it has at that
  // moment, so one added to a group afterwards would be missing from the sets.
  MakeInputOptions(input);
  MakeOutputOptions(output);
  MakeVideoOptions(video);
  MakeHiddenVideoOptions(hiddenVideo);
  MakeColorOptions(color);

  // ch is a bit mask with one bit per channel pair, lowest bit first: 5 (binary 101) picks
  // channels 1-2 and 5-6. The default 255 has all eight bits set.
  audio.add_options()
      ("audio,A", WideText(), "audio format (BWF/NONE)")
      ("ch", Integer(&audio.channelMask), "channel mask")
      ("ch1", "ch 1-2")
      ("ch2", "ch 3-4")
      ("ch3", "ch 5-6")
      ("ch4", "ch 7-8")
      ("ch5", "ch 9-10")
      ("ch6", "ch 11-12")
      ("ch7", "ch 13-14")
      ("ch8", "ch 15-16");
  general.add_options()
      ("display", Integer(&general.display), "progress display mode (0=off,1=number,2=bar)")
      ("device", Integer(&general.device), "device (0=auto,1=cpu)")
      ("version", "version info")
      ("help", "help");
  meta.add_options()
      ("metalist", "dump list")
      ("metaheader", "dump header")
      ("metavalue", "dump value")
      ("metacdl", WideText(&meta.cdlExportPath), "export cdl file")
      ("metalens", "export lens meta file")
      ("metaspiritlevel", "export spirit level meta file")
      ("metaall", "export all meta file");
  hiddenColor.add_options()
      (optname::kDeclLookProfile, WideText(), "prelut")
      (optname::kDeclMonitorLut, WideText(), "postlut");
  // config is left out of fileSet, so an options file cannot name another one.
  file.add_options()("config", WideText(&file.configPath), "read config file");

  // The help set: the visible groups as one inner set, then FILE. Groups are
  // copied when added, so the hidden groups added to the other sets below
  // never reach it.
  po::options_description visible;
  // The copies are plain option descriptions, but their options still point at the members of the
  // original groups, so parsing with a set fills input, output and the rest.
  visible.add(input).add(output).add(video).add(audio).add(general).add(color).add(meta);
  helpSet.add(visible).add(file);

  fileSet.add(input).add(output).add(video).add(audio).add(general).add(color).add(meta);
  fileSet.add(hiddenVideo).add(hiddenColor);

  commandLineSet.add(fileSet).add(file);
  // Added to this set alone, so the help does not list it and an options file that contains it is
  // refused as unknown.
  commandLineSet.add_options()("printparam", "");
}

namespace {

// The options file as wide text; false when it cannot be opened or read.
bool ReadOptionsFile(const std::wstring& path, std::wstring& text) {
  const std::string narrow = platform::os::WideToUtf8(path);
  std::error_code ec;
  // On POSIX systems a directory can be opened as a stream and fails only when read, so it is
  // turned away first. A missing path gives false here and fails at the open below.
  if (std::filesystem::is_directory(narrow, ec)) return false;
  std::ifstream in(narrow, std::ios::binary);
  if (!in) return false;
  std::string bytes{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
  if (in.bad()) return false;
  // A byte-order mark written by some editors is no part of the first name.
  if (bytes.starts_with("\xEF\xBB\xBF")) bytes.erase(0, 3);
  // Decoded in one piece, so no multi-byte character is split. An empty file counts as success and
  // sets nothing.
  text = platform::os::Utf8ToWide(bytes);
  return true;
}

}  // namespace

bool ReadOptions(OptionSets& sets, const std::vector<std::wstring>& args, po::variables_map& vm) {
  // Drops the program name. The test for empty keeps begin() + 1 from stepping past the end of an
  // empty vector.
  const std::vector<std::wstring> arguments(args.empty() ? args.begin() : args.begin() + 1, args.end());
  // No positional options: an argument that is neither an option nor an
  // option's value is refused (the parser would otherwise drop it).
  const po::positional_options_description noPositional;
  po::store(po::wcommand_line_parser(arguments)
                .options(sets.commandLineSet)
                .positional(noPositional)
                .style(kCommandLineStyle)
                .run(),
            vm);
  // Needed before the next test: this call is what writes configPath, along with the other bound
  // members.
  po::notify(vm);

  if (sets.file.configPath.empty()) return true;
  std::wstring text;
  if (!ReadOptionsFile(sets.file.configPath, text)) {
    PrintFailure("not found config file");
    return false;
  }
  std::wistringstream stream(text);
  // Values already stored are kept: with --digits 4 and digits=6 in the file, digits stays 4. The
  // argument false refuses unknown names, and names must be written in full, since guessing
  // applies only to the command line.
  po::store(po::parse_config_file(stream, sets.fileSet, false), vm);
  // Runs again so that bound members receive the values that came from the file; those from the
  // command line are written a second time unchanged.
  po::notify(vm);
  return true;
}
