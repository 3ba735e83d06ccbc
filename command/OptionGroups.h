// Tarnwick's ten option groups and the three option sets built from them.
//
// Each group is an options description (caption, line length 80, description
// column 40, so `--help` is the option library's own listing) followed by the
// values its options and its validation resolve. An option is either bound to
// a member (the member receives the value when the variables map is notified)
// or only declared, and the group's validate reads it back and writes the
// resolved member. Defaults live only in the members' initial values: no
// option has a library default.
//
// After validation the members are read-only inputs of the job set-up and the
// parameter report.
#pragma once

#include <boost/program_options/options_description.hpp>
#include <boost/program_options/variables_map.hpp>

#include <cstdint>
#include <string>
#include <vector>

namespace po = boost::program_options;

// INPUT: the clip and the frame range texts (read by the export run).
class InputOptions : public po::options_description {
 public:
  InputOptions();
  std::wstring inputPath;
  std::wstring inPoint;
  std::wstring outPoint;
  std::wstring duration;
};

// OUTPUT: where and under which names the output is written.
class OutputOptions : public po::options_description {
 public:
  OutputOptions();
  bool validate(const po::variables_map& vm);

  std::wstring directory = L".";
  std::wstring name;
  int digits = 5;
  std::wstring delimiter = L".";
  unsigned long long startIndex = 0;
  int duplication = 0;  // 0 ERROR, 1 OVERWRITE, 2 SUBFOLDER
  bool createSubfolder = false;
};

// FORMAT_VIDEO: the video output format, size and framing.
class VideoOptions : public po::options_description {
 public:
  VideoOptions();
  bool validate(const po::variables_map& vm);

  int videoFormat = -1;  // job format id; -1 none, 0x10000 trim
  int width = 0;         // 0 not given; negative: relative to the source
  int height = 0;
  int bitDepth = 0;
  int quality = 1;  // 1 QUALITY, 0 SPEED
  int flip = 1;     // FLIP_TYPE
  int scaling = 2;
  int desqueeze = 0;
  int aspect = 0;
  int markerThickness = 2;
  int markerIntensity = 1;
  int markerMask = 1;
  std::wstring helvoClass;  // codec profile text; the recording class for Helvo
  int exrCompression = 0;
  int changeFps = 0;  // FRAMEMODE bit pattern; 0 keeps the source's rate
  int sharpness = 0;
};

// FORMAT_VIDEO_HIDDEN: accepted, never listed.
class HiddenVideoOptions : public po::options_description {
 public:
  HiddenVideoOptions();
  bool validate(const po::variables_map& vm);

  int exrThreads = 4;
  bool exrMetadata = false;
  bool dpxIn12m = false;
  bool dpxOut12m = false;
  int regenMode = 1;
};

// FORMAT_AUDIO.
class AudioOptions : public po::options_description {
 public:
  AudioOptions();
  bool validate(const po::variables_map& vm);

  int audioFormat = -1;  // -1 none, 256 Broadcast WAV
  int channelMask = 255;
};

// OPTION: progress display and processing device; checked by the run itself.
class GeneralOptions : public po::options_description {
 public:
  GeneralOptions();

  int display = 1;  // 0 off, 1 number, 2 bar
  int device = 0;   // 0 automatic, 1 processor
};

// COLOR.
class ColorOptions : public po::options_description {
 public:
  ColorOptions();
  bool validate(const po::variables_map& vm);

  int exposureIndex = -1;
  int kelvin = -1;
  float tint = 0.0f;
  float linearGain[3] = {0.0f, 0.0f, 0.0f};  // stops, red green blue
  std::wstring cdlFile;
  bool cdlFromMeta = false;
  float contrast = 0.0f;
  float brightness = 0.0f;
  float lift[3] = {0.0f, 0.0f, 0.0f};
  float gamma[3] = {1.0f, 1.0f, 1.0f};
  float gain[3] = {1.0f, 1.0f, 1.0f};
  float saturation = 1.0f;
  int outputGamut = 0;
  bool inputGainStage = false;
  bool cdlStage = false;
  std::wstring preLut;
  std::wstring postLut;
  std::wstring acesLookOutput;  // look text "/" output transform name
  std::wstring toneName;        // engine curve name
  // A `tone` word outside the tone table: upper-cased, and as typed (file
  // names keep their case when it is opened as a path).
  std::wstring userToneLut;
  std::wstring userToneLutTyped;
  std::wstring hdrIn;
  std::wstring hdrInverse;
  std::wstring hdrOut;
  int bakeMode = 7;  // ALL
  int material = 6;  // 0 once validation starts: no material given
  int range = 0;     // not given: the clip's recorded range (1 FULL, 2 LEGAL)
  int invOotf = 0;
  bool ledWallStage = false;
  int ledWallKelvin = 3200;
  int lightBlend = 100;
  int grading = 6;  // CUSTOM; the grading colour space validation resolved
};

// COLOR_HIDDEN: accepted, never listed.
class HiddenColorOptions : public po::options_description {
 public:
  HiddenColorOptions();
  bool validate(const po::variables_map& vm);

  std::wstring lookProfile;
  std::wstring monitorLut;
};

// META: metadata dumps and the CDL export.
class MetaOptions : public po::options_description {
 public:
  MetaOptions();
  bool validate(const po::variables_map& vm);

  // 0 none, 1 metalist, 2 metaheader, 3 metavalue, 4 metalens,
  // 5 metaspiritlevel, 6 metaall.
  int dumpMode = 0;
  std::wstring cdlExportPath;
};

// FILE: the options file; accepted on the command line only.
class FileOptions : public po::options_description {
 public:
  FileOptions();

  std::wstring configPath;
};

// Add each group's options.
void MakeInputOptions(InputOptions& group);
void MakeOutputOptions(OutputOptions& group);
void MakeVideoOptions(VideoOptions& group);
void MakeHiddenVideoOptions(HiddenVideoOptions& group);
void MakeColorOptions(ColorOptions& group);

// The ten groups with their options and the option sets: the help set (the
// seven visible groups, then FILE), the options-file set (the visible groups
// and the two hidden ones) and the command-line set (the options-file set,
// FILE and the switch `printparam`). The options hold pointers to the groups'
// members, so the object never moves.
class OptionSets {
 public:
  OptionSets();
  OptionSets(const OptionSets&) = delete;
  OptionSets& operator=(const OptionSets&) = delete;

  InputOptions input;
  OutputOptions output;
  VideoOptions video;
  AudioOptions audio;
  GeneralOptions general;
  ColorOptions color;
  MetaOptions meta;
  HiddenVideoOptions hiddenVideo;
  HiddenColorOptions hiddenColor;
  FileOptions file;

  po::options_description helpSet;
  po::options_description fileSet;
  po::options_description commandLineSet;
};

// Parses the wide command line (args[0] is the program) into vm with the
// command-line set and notifies it; then, when `config` names a file, parses
// that options file (UTF-8) with the options-file set into the same map (a
// value from the command line wins) and notifies again. Returns false after
// printing "not found config file" when that file cannot be opened. Parser
// errors are thrown as the option library's exceptions.
bool ReadOptions(OptionSets& sets, const std::vector<std::wstring>& args, po::variables_map& vm);
