// The groups' validate operations: each turns its options' texts into numbers
// and names through the value tables, checks ranges and combinations and
// writes the group's members. The first refusal prints one message and
// returns false.
#include "Validation.h"

#include "ColorTables.h"
#include "Console.h"
#include "OptionGroups.h"
#include "OptionNames.h"
#include "ValueTables.h"

#include "platform/os/Text.h"

#include <boost/filesystem/path.hpp>

#include <algorithm>
#include <limits>
#include <string>

using namespace optname;

std::wstring UpperCaseWord(std::wstring text) {
  for (wchar_t& c : text) {
    if (c >= L'a' && c <= L'z') c = static_cast<wchar_t>(c - L'a' + L'A');
  }
  return text;
}

namespace {

bool Present(const po::variables_map& vm, const std::string& key) { return vm.count(key) != 0; }

std::wstring Text(const po::variables_map& vm, const std::string& key) { return vm[key].as<std::wstring>(); }

template <class List, class Value>
bool Holds(const List& list, const Value& value) {
  return std::find(list.begin(), list.end(), value) != list.end();
}

// A range of real values; an open high end excludes its bound. A value that
// compares with neither bound (not a number) is outside every range.
struct RealRange {
  float low;
  float high;
  bool highOpen = false;

  bool Holds(float v) const { return v >= low && (highOpen ? v < high : v <= high); }
};

// The smallest gamma accepted: 1 / gamma is still a finite float.
constexpr float kSmallestGamma = std::numeric_limits<float>::min();

// Reads the option's text, upper-cased, through a word table into target.
template <class Table, class Target>
bool ReadEnum(const po::variables_map& vm, const std::string& key, const Table& table, Target& target) {
  if (!Present(vm, key)) return true;
  const auto hit = table.find(UpperCaseWord(Text(vm, key)));
  if (hit == table.end()) {
    InvalidParameterText(key);
    return false;
  }
  target = hit->second;
  return true;
}

// ReadEnum for a table of picture sizes.
bool ReadEnumPair(const po::variables_map& vm, const std::string& key,
                  const std::map<std::wstring, PictureSize>& table, PictureSize& target) {
  return ReadEnum(vm, key, table, target);
}

// The option's text as typed must be one of the list; absent, the first
// entry is taken.
bool ReadChoice(const po::variables_map& vm, const std::string& key, const std::vector<std::wstring>& list,
                std::wstring& target) {
  if (!Present(vm, key)) {
    target = list.front();
    return true;
  }
  target = Text(vm, key);
  if (Holds(list, target)) return true;
  InvalidParameterText(key);
  return false;
}

bool ReadIntInRange(const po::variables_map& vm, const std::string& key, int& target, int low, int high) {
  if (!Present(vm, key)) return true;
  target = vm[key].as<int>();
  if (target >= low && target <= high) return true;
  InvalidParameterText(key);
  return false;
}

bool ReadFloatInRange(const po::variables_map& vm, const std::string& key, float& target, const RealRange& range) {
  if (!Present(vm, key)) return true;
  target = vm[key].as<float>();
  if (range.Holds(target)) return true;
  InvalidParameterText(key);
  return false;
}

bool ReadFloatMarked(const po::variables_map& vm, const std::string& key, float& target, const RealRange& range,
                     bool& flag) {
  if (!Present(vm, key)) return true;
  flag = true;
  return ReadFloatInRange(vm, key, target, range);
}

// A global value sets all three channels; key + "r", "g", "b" override one
// channel each. A refusal names the key that was read.
bool ReadRgbTriple(const po::variables_map& vm, const std::string& key, float (&target)[3], const RealRange& range,
                   float start, bool& flag) {
  target[0] = start;
  if (!ReadFloatMarked(vm, key, target[0], range, flag)) return false;
  target[1] = target[0];
  target[2] = target[0];
  return ReadFloatMarked(vm, key + "r", target[0], range, flag) &&
         ReadFloatMarked(vm, key + "g", target[1], range, flag) &&
         ReadFloatMarked(vm, key + "b", target[2], range, flag);
}

}  // namespace

bool VideoOptions::validate(const po::variables_map& vm) {
  // 1. Format and bit depth.
  if (Present(vm, kVideo)) {
    const std::wstring word = UpperCaseWord(Text(vm, kVideo));
    const auto codec = CodecTable.find(word);
    const auto depths = CodecDepthTable.find(word);
    if (codec == CodecTable.end() || depths == CodecDepthTable.end()) {
      InvalidParameterText(kVideo);
      return false;
    }
    videoFormat = codec->second.formatId;
    helvoClass = codec->second.profile;
    if (Present(vm, kDepth)) {
      if (!Holds(depths->second, bitDepth)) {
        InvalidParameterText(kDepth);
        return false;
      }
    } else {
      bitDepth = depths->second.front();
    }
  }

  // 2. A named resolution overrides width and height.
  PictureSize size;
  if (!ReadEnumPair(vm, kResolution, ResolutionTable, size)) return false;
  if (size.width != 0) width = size.width;
  if (size.height != 0) height = size.height;

  // 3. Relative sizes only for the sequence formats.
  if (RelativeSizeFormats.count(videoFormat) != 0) {
    scaling = 0;
  } else if (width < 0 || height < 0) {
    InvalidParameterText(kResolution);
    return false;
  }

  // 4. An explicit size must be one the writers know.
  if ((width > 0 || height > 0) && OutputSizeSet.count({width, height}) == 0) {
    InvalidParameterText(std::string(kWidth) + ">/<" + kHeight);
    return false;
  }

  // 5. Helvo recording class by output height.
  if (videoFormat == 7) {
    if (const auto classes = HelvoClassTable.find(height); classes != HelvoClassTable.end()) {
      if (!ReadChoice(vm, kClass, classes->second, helvoClass)) return false;
    }
  }

  // 6. to 8.
  if (videoFormat == 3 && !ReadEnum(vm, kCompression, ExrCompressionTable, exrCompression)) return false;
  if (!ReadEnum(vm, kQuality, QualityTable, quality) || !ReadEnum(vm, kFlip, FlipTable, flip)) return false;
  if (Present(vm, kTrim) || Present(vm, kChangeFps)) {
    if (videoFormat == -1) videoFormat = 0x10000;
    if (Present(vm, kTrim)) {
      changeFps = 0;
    } else if (!ReadEnum(vm, kChangeFps, FrameRateTable, changeFps)) {
      return false;
    }
  }

  // 9. Scaling and de-squeeze at the standard sizes.
  if (StandardSizeSet.count({width, height}) != 0) {
    if (!ReadEnum(vm, kScaling, ScalingTable, scaling) || !ReadEnum(vm, kDesqueeze, DesqueezeTable, desqueeze)) {
      return false;
    }
    if (scaling == 0) scaling = 2;
  }

  // 10. and 11. Aspect and frame markers.
  if (!ReadEnum(vm, kAspect, AspectRatioTable, aspect)) return false;
  if (Present(vm, kMarker)) {
    const auto marked = MarkerModeTable.find(scaling);
    if (marked == MarkerModeTable.end()) {
      InvalidParameterText(kMarker);
      return false;
    }
    scaling = marked->second;
    if (scaling == 1 || scaling == 4) {
      if (!ReadEnum(vm, kMarkerMask, MarkerMaskTable, markerMask) ||
          !ReadEnum(vm, kMarkerIntensity, MarkerIntensityTable, markerIntensity)) {
        return false;
      }
      if (Present(vm, kMarkerThickness) && (markerThickness < 1 || markerThickness > 8)) {
        InvalidParameterText(kMarkerThickness);
        return false;
      }
    }
  }

  // 12.
  if (Present(vm, kSharpness) && (sharpness < -300 || sharpness > 500)) {
    InvalidParameterText(kSharpness);
    return false;
  }
  return true;
}

bool AudioOptions::validate(const po::variables_map& vm) {
  if (!ReadEnum(vm, "audio", AudioFormatTable, audioFormat)) return false;
  if (audioFormat == 256) {
    int bits = 0;
    bool any = false;
    for (int i = 0; i < 8; ++i) {
      if (Present(vm, "ch" + std::to_string(i + 1))) {
        bits |= 1 << i;
        any = true;
      }
    }
    if (any) channelMask = Present(vm, "ch") ? (channelMask | bits) : bits;
  }
  return true;
}

bool OutputOptions::validate(const po::variables_map& vm) {
  if (name.empty() && Present(vm, "input")) {
    // The path library's stem of the UTF-8 path: the file name without its
    // last extension; "." and ".." stay as they are.
    const boost::filesystem::path input(platform::os::WideToUtf8(Text(vm, "input")));
    name = platform::os::Utf8ToWide(input.stem().string());
  }
  if (!ReadEnum(vm, "duplication", DuplicationTable, duplication)) return false;
  if (digits < 4 || digits > 10) {
    InvalidParameterText("digits");
    return false;
  }
  if (DelimiterSet.count(delimiter) == 0) {
    InvalidParameterText("delimiter");
    return false;
  }
  unsigned long long limit = 1;
  for (int i = 0; i < digits; ++i) limit *= 10;
  if (startIndex >= limit) {
    InvalidParameterText("start");
    return false;
  }
  if (Present(vm, "subfolder")) createSubfolder = true;
  return true;
}

bool ColorOptions::validate(const po::variables_map& vm) {
  // 1. and 2. Source material, range and inverse OOTF.
  material = 0;
  // Without `range` the clip's recorded range decides (0): video range for
  // the codecs unless the clip says full. Full range for every clip would
  // lift the blacks and dull the whites of every video-range clip.
  range = 0;
  invOotf = 0;
  if (Present(vm, kMaterial)) {
    if (!ReadEnum(vm, kMaterial, MaterialTable, material) || !ReadEnum(vm, kRange, RangeTable, range)) return false;
    if (Present(vm, kRange)) {
      const auto allowed = MaterialRangeTable.find(material);
      if (allowed == MaterialRangeTable.end() || !Holds(allowed->second, range)) {
        InvalidParameterText(kRange);
        return false;
      }
    }
    if (const auto allowed = MaterialInvOotfTable.find(material); allowed != MaterialInvOotfTable.end()) {
      if (Present(vm, kInvOotf)) {
        if (!ReadEnum(vm, kInvOotf, InvOotfTable, invOotf)) return false;
        if (!Holds(allowed->second, invOotf)) {
          InvalidParameterText(kInvOotf);
          return false;
        }
      } else {
        invOotf = allowed->second.front();
      }
    }
  }

  // 3. and 4. A baked output fixes gamut and curve; nothing else is read.
  if (!ReadEnum(vm, "bake", BakeModeTable, bakeMode)) return false;
  if (const auto baked = BakeColorTable.find(bakeMode); baked != BakeColorTable.end()) {
    outputGamut = baked->second.gamut;
    toneName = baked->second.gamma;
    return true;
  }

  // 5. to 8. Input gains, white balance and LED wall.
  inputGainStage = true;
  bool scratch = false;
  if (!ReadIntInRange(vm, "ei", exposureIndex, 80, 32000) || !ReadIntInRange(vm, "kelvin", kelvin, 2000, 15000) ||
      !ReadFloatInRange(vm, "tint", tint, {-100.0f, 100.0f}) ||
      !ReadRgbTriple(vm, "lineargain", linearGain, {-2.0f, 2.0f}, 0.0f, scratch)) {
    return false;
  }
  ledWallStage = true;
  if (!ReadIntInRange(vm, kLedWallKelvin, ledWallKelvin, 2000, 15000) ||
      !ReadIntInRange(vm, kLightBlend, lightBlend, 0, 100)) {
    return false;
  }

  // 9. to 11. Grading colour space, gamut and curve.
  if (!ReadEnum(vm, "grading", GradingTable, grading)) return false;
  if (const auto graded = GradingColorTable.find(grading); graded != GradingColorTable.end()) {
    outputGamut = graded->second.gamut;
    toneName = graded->second.gamma;
  }
  if (grading == 6) {
    const auto colour = ColorGamutTable.find(Present(vm, "color") ? UpperCaseWord(Text(vm, "color")) : L"REC709");
    if (colour == ColorGamutTable.end()) {
      InvalidParameterText("color");
      return false;
    }
    outputGamut = colour->second;
    const std::wstring typed = Present(vm, "tone") ? Text(vm, "tone") : L"REC709";
    const std::wstring word = UpperCaseWord(typed);
    if (const auto tone = ToneTable.find(word); tone != ToneTable.end()) {
      toneName = tone->second;
    } else {
      userToneLut = word;
      userToneLutTyped = typed;
    }
  } else if (Present(vm, kPreLut)) {
    preLut = Text(vm, kPreLut);
    toneName.clear();
  }

  // 12. Input setting only: nothing after the grading is read.
  if (bakeMode == 6) {
    if (grading == 4 || grading == 5) outputGamut = 4;
    return true;
  }

  // 13. ACES transforms, or post-LUT and HDR transform.
  if (grading == 4 || grading == 5) {
    toneName = grading == 4 ? L"ACESproxy" : L"ACEScct";
    const auto look =
        LookTransformTable.find(Present(vm, "looktransform") ? UpperCaseWord(Text(vm, "looktransform")) : L"NONE");
    if (look == LookTransformTable.end()) {
      InvalidParameterText("looktransform");
      return false;
    }
    const auto output = OutputTransformTable.find(
        Present(vm, "outputtransform") ? UpperCaseWord(Text(vm, "outputtransform")) : L"SRGB");
    if (output == OutputTransformTable.end()) {
      InvalidParameterText("outputtransform");
      return false;
    }
    if (!look->second.empty() && !output->second.empty()) acesLookOutput = look->second + L"/" + output->second;
  } else {
    if (Present(vm, kPostLut)) postLut = Text(vm, kPostLut);
    if (grading == 3) {
      const std::wstring eotf = Present(vm, "eotf") ? UpperCaseWord(Text(vm, "eotf")) : L"RURI3";
      if (EotfSet.count(eotf) == 0) {
        InvalidParameterText("eotf");
        return false;
      }
      const std::wstring ootf = Present(vm, "ootf") ? UpperCaseWord(Text(vm, "ootf")) : L"BYPASS";
      if (OotfSet.count(ootf) == 0) {
        InvalidParameterText("ootf");
        return false;
      }
      const auto names = HdrTransformTable.find({eotf, ootf});
      if (names == HdrTransformTable.end()) {
        PrintFailure("invalid <eotf> or <ootf> parameter");
        return false;
      }
      hdrIn = names->second.in;
      hdrInverse = names->second.inverse;
      hdrOut = names->second.out;
    }
  }

  // 14. The CDL sliders. The colour set-up divides by (1 - contrast) and by
  // each gamma in single precision, so contrast stays below 1 and each gamma
  // at or above the smallest normal float (the reciprocal of anything
  // smaller, zero included, is no finite float).
  cdlStage = true;
  bool sliders = false;
  if (!ReadFloatMarked(vm, "contrast", contrast, {-1.0f, 1.0f, true}, sliders) ||
      !ReadFloatMarked(vm, "brightness", brightness, {-10.0f, 10.0f}, sliders) ||
      !ReadRgbTriple(vm, "lift", lift, {-1.0f, 1.0f}, 0.0f, sliders) ||
      !ReadRgbTriple(vm, "gamma", gamma, {kSmallestGamma, 2.0f}, 1.0f, sliders) ||
      !ReadRgbTriple(vm, "gain", gain, {0.0f, 4.0f}, 1.0f, sliders) ||
      !ReadFloatMarked(vm, "sat", saturation, {0.0f, 5.0f}, sliders)) {
    return false;
  }

  // 15. A CDL file or the clip's CDL, only without sliders.
  if (!sliders) {
    cdlFromMeta = Present(vm, "cdlmeta");
    if (Present(vm, "cdlfile")) {
      cdlFile = Text(vm, "cdlfile");
      if (cdlFromMeta) {
        PrintFailure("cannot use <cdlfile> and <cdlmeta> parameter together");
        return false;
      }
    }
  }
  return true;
}

bool MetaOptions::validate(const po::variables_map& vm) {
  static const char* const kDumps[] = {"metalist", "metaheader", "metavalue", "metalens", "metaspiritlevel", "metaall"};
  int given = cdlExportPath.empty() ? 0 : 1;
  for (int i = 0; i < 6; ++i) {
    if (Present(vm, kDumps[i])) {
      dumpMode = i + 1;
      ++given;
    }
  }
  if (given > 1) {
    PrintFailure("cannot use <metalist>, <metaheader>, <metavalue>, <metacdl> and <metalens> parameter together");
    return false;
  }
  return true;
}

bool HiddenVideoOptions::validate(const po::variables_map& vm) {
  if (Present(vm, kExrMeta)) exrMetadata = true;
  if (Present(vm, kDpxIn12m)) dpxIn12m = true;
  if (Present(vm, kDpxOut12m)) dpxOut12m = true;
  return true;
}

bool HiddenColorOptions::validate(const po::variables_map& vm) {
  if (Present(vm, kLookProfile)) lookProfile = Text(vm, kLookProfile);
  if (Present(vm, kMonitorLut)) monitorLut = Text(vm, kMonitorLut);
  return true;
}
