/*
 * Fills the engine's colour record for an export, loading the LUT files it names into the RAW
 * service on the way. BuildColorParam drives the work in a fixed order: defaults, then clip
 * metadata, then the options that override them. For a LUT it turns to ResolveLut, FindLutFile or
 * LoadAces, which search for a file, load it and hand back the name the engine keeps it under. The
 * loads share one table of names used in this run, held inside Loaded. SetInputTransform has to
 * follow BuildColorParam, since it reads the output gamut left in the record.
 */
#include "ColorSetup.h"

#include "Console.h"
#include "JobSetup.h"

#include "platform/os/FileLookup.h"
#include "platform/os/Folders.h"
#include "platform/os/PathText.h"
#include "platform/os/Text.h"

#include <algorithm>
#include <initializer_list>
#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <map>
#include <system_error>
#include <tuple>
#include <vector>

namespace fs = std::filesystem;

namespace {

using platform::os::PathFromWide;
using platform::os::WideFromPath;

// folder / name, with name found whatever its case; the name as given when
// no entry matches (the load then fails on it).
fs::path InFolder(const fs::path& folder, const std::wstring& name) {
  const std::string narrow = platform::os::WideToUtf8(name);
  const fs::path hit = platform::os::FindFileNoCase(folder, narrow);
  return hit.empty() ? folder / narrow : hit;
}

// A folder path below base whose components are each found whatever their
// case.
fs::path SubFolder(const fs::path& base, std::initializer_list<const wchar_t*> parts) {
  fs::path p = base;
  // Each hit is the folder for the next search. A part that isn't found is appended as given, so
  // the result may name a folder that doesn't exist.
  for (const wchar_t* part : parts) p = InFolder(p, part);
  return p;
}

// The pointer leads into the clip info's own map, so it holds only while info lives unchanged.
// Null stands for a missing set as well as a missing item.
const std::wstring* Item(const corvel::CLIP_INFO& info, const wchar_t* set, const wchar_t* item) {
  const auto s = info.acquisitionGroups.find(set);
  if (s == info.acquisitionGroups.end()) return nullptr;
  const auto i = s->second.find(item);
  return i == s->second.end() ? nullptr : &i->second;
}

// A whole decimal integer item into target; anything else leaves it.
void IntegerItem(const corvel::CLIP_INFO& info, const wchar_t* set, const wchar_t* item, std::int32_t& target) {
  const std::wstring* text = Item(info, set, item);
  if (text == nullptr || text->empty()) return;
  // wcstoll sets errno on overflow but doesn't clear it on success, so an old error would
  // otherwise reject a good number.
  errno = 0;
  wchar_t* end = nullptr;
  const long long v = std::wcstoll(text->c_str(), &end, 10);
  // The end test refuses trailing text: "5600" is taken, while "5600K" leaves the target alone.
  // The range test is needed because long long is wider than the target.
  if (errno != 0 || end == text->c_str() || *end != L'\0' || v < INT32_MIN || v > INT32_MAX) return;
  target = static_cast<std::int32_t>(v);
}

// Unlike IntegerItem, an item that is present but empty is copied too.
void TextItem(const corvel::CLIP_INFO& info, const wchar_t* set, const wchar_t* item, std::wstring& target) {
  if (const std::wstring* text = Item(info, set, item)) target = *text;
}

// Follows the rules of IntegerItem but reports the outcome, so that ResolveLut can tell the number
// 0 from a word that is no number. value is untouched on false.
bool WholeInteger(const std::wstring& text, std::int32_t& value) {
  if (text.empty()) return false;
  errno = 0;
  wchar_t* end = nullptr;
  const long long v = std::wcstoll(text.c_str(), &end, 10);
  if (errno != 0 || end == text.c_str() || *end != L'\0' || v < INT32_MIN || v > INT32_MAX) return false;
  value = static_cast<std::int32_t>(v);
  return true;
}

// Whether the engine keeps a LUT under the name.
bool Registered(corvel::IRawDevelopment& raw, const std::wstring& name) {
  std::vector<std::wstring> names;
  // A failed listing counts as "not registered". After a load this makes Loaded return false, so a
  // LUT whose name can't be confirmed isn't used.
  return raw.GetLutList(&names) == 0 && std::find(names.begin(), names.end(), name) != names.end();
}

// The engine keeps a LUT file under the prefix followed by the file's stem
// as the file system spells it, which the case-blind search may have found
// in another case than the name asked for.
std::wstring EngineName(const std::wstring& prefix, const fs::path& file) { return prefix + WideFromPath(file.stem()); }

// The engine keeps the first LUT loaded under a name and ignores later ones.
// A file counts as loaded when the engine lists its name and no other LUT
// held that name before: one of the engine's own curves, or another file of
// this run.
bool Loaded(corvel::IRawDevelopment& raw, const std::wstring& name, const fs::path& file, bool taken) {
  // Static, because a later call has to recognise a file that an earlier call loaded.
  static std::map<std::wstring, fs::path> files;  // name -> the file this run loaded under it
  if (!Registered(raw, name)) return false;
  if (!taken) {
    // The name was free before the load and is listed after it, so this file is the one behind it.
    files[name] = file;
    return true;
  }
  const auto earlier = files.find(name);
  std::error_code ec;
  // Lets one file serve twice, for example as both input and output LUT: the second time its name
  // is taken, but by the same file. An engine curve has no entry here and is refused, and so is a
  // file that can't be compared, since equivalent returns false on an error.
  return earlier != files.end() && fs::equivalent(earlier->second, file, ec);
}

// Loads a 3D LUT file under the prefix. True, with the name the engine keeps
// it under, only when it is the LUT the engine keeps under that name.
bool Load3D(corvel::IRawDevelopment& raw, const fs::path& file, const std::wstring& prefix, std::wstring& name,
            std::int32_t* profile = nullptr) {
  std::int32_t ignored = 0;
  // name is overwritten even when the load then fails, so callers pass a local string and copy it
  // out only on success.
  name = EngineName(prefix, file);
  // Must be asked before the load; afterwards the name is listed whoever owns it.
  const bool taken = Registered(raw, name);
  if (raw.Load3DLut(WideFromPath(file), prefix, profile != nullptr ? profile : &ignored) != 0) return false;
  return Loaded(raw, name, file, taken);
}

// The 1D counterpart of Load3D. With no prefix the name is the bare stem, so "Soft.spi1d" and
// "Soft.lut" both want "Soft", and whichever comes second is refused.
bool Load1D(corvel::IRawDevelopment& raw, const fs::path& file, std::wstring& name) {
  name = EngineName(L"", file);
  const bool taken = Registered(raw, name);
  if (raw.Load1DLut(WideFromPath(file)) != 0) return false;
  return Loaded(raw, name, file, taken);
}

// Loads the ACES output transform and the look transform of "look/output";
// out receives "look/output" as the engine resolves it from the two loaded
// LUTs: the output text is the output transform file's stem, and a look
// transform whose file is spelled in another case than the engine's name for
// the look is named by that file's stem.
bool LoadAces(const std::wstring& path, corvel::IRawDevelopment& raw, std::wstring& out) {
  const std::size_t slash = path.find(L'/');
  if (slash == std::wstring::npos) return false;
  std::wstring look = path.substr(0, slash);
  const std::wstring output = path.substr(slash + 1);
  const fs::path data = GetDataFolder();
  const std::wstring outputPrefix = L"ACES/1.2/1.2/";
  std::wstring loaded;
  if (!Load3D(raw, InFolder(SubFolder(data, {L"ACEScct", L"1.2", L"1.2"}), output + L".cube"), outputPrefix, loaded))
    return false;
  // Taken now because the look transform's load below reuses loaded. "ACES/1.2/1.2/Rec.709" leaves
  // "Rec.709".
  const std::wstring outputStem = loaded.substr(outputPrefix.size());
  std::wstring lmt;
  // The first character of the look picks the file: "0.7" loads 0.7.cube, "Blu" loads
  // BlueLightArtifactFix.cube and "Gam" loads GamutCompress.cube. Another start, such as "1.2",
  // loads no look transform, and the text is passed on as it is.
  if (!look.empty() && look[0] == L'0') lmt = look;
  if (!look.empty() && look[0] == L'B') lmt = L"BlueLightArtifactFix";
  if (!look.empty() && look[0] == L'G') lmt = L"GamutCompress";
  if (!lmt.empty()) {
    const std::wstring lmtPrefix = L"ACES/1.2/LMT/";
    if (!Load3D(raw, InFolder(SubFolder(data, {L"ACEScct", L"1.2", L"LMT"}), lmt + L".cube"), lmtPrefix, loaded))
      return false;
    if (loaded != lmtPrefix + lmt) look = loaded.substr(lmtPrefix.size());
  }
  // For "Blu/Rec.709" with both files spelled as expected the result is again "Blu/Rec.709".
  out = look + L"/" + outputStem;
  return true;
}

}  // namespace

fs::path GetDataFolder() { return platform::os::ProgramDataFolder(); }

// Searches the folders anew on each call. If they are missing, the path still comes back and the
// loads from it fail.
fs::path GetUserLutFolder() {
  const fs::path documents = platform::os::DocumentsFolder();
  return SubFolder(documents, {L"Tavrin", L"Quillmar", L"Data", L"Lut"});
}

std::int32_t DefaultKelvin(std::int32_t code) { return code == 15 ? 3200 : 5500; }

// Codes without a row, such as 9, 10 and 17, get type 7.
std::int32_t WhiteBalanceCameraType(std::int32_t code) {
  static const std::map<std::int32_t, std::int32_t> table = {{5, 0},  {6, 1},  {7, 2},  {8, 3},  {11, 1},
                                                             {12, 2}, {13, 4}, {14, 4}, {15, 1}, {16, 4}};
  const auto hit = table.find(code);
  return hit == table.end() ? 7 : hit->second;
}

// The format code decides first, and only codes 9 and 10 look at gamma and primaries. The material
// option is a fallback for clips whose own data doesn't settle the question: code 9 with "q-log2"
// gives 2 whatever the material, while code 9 with empty texts gives the material, or 6 without
// one. The texts are compared exactly, in lower case.
std::int32_t SourceMaterialCode(std::int32_t code, const std::wstring& gamma, const std::wstring& primaries,
                                std::int32_t material) {
  // A material of 0 means none was chosen.
  const auto orDefault = [material](std::int32_t fallback) { return material != 0 ? material : fallback; };
  switch (code) {
    case 5:
    case 6:
    case 7:
    case 8:
    case 15: return 1;
    case 11:
    case 12:
    case 13:
    case 14:
    case 16:
    case 17: return 14;
    case 9:
    case 10:
      // Primaries come before gamma because "q-log3" means 5 with rec2020 primaries and 3 without
      // them.
      if (primaries == L"rec2020") return gamma == L"q-log3" ? 5 : orDefault(7);
      if (gamma == L"q-log2") return 2;
      if (gamma == L"q-log3") return 3;
      if (gamma == L"q-log3-cine") return 4;
      if (gamma == L"rec2020") return orDefault(7);
      return orDefault(6);
    default: return orDefault(6);
  }
}

ColorParam EmptyColorParam() {
  ColorParam record;
  record.ict_lut_name.clear();
  record.oct_lut_name.clear();
  record.hdr_in_name.clear();
  record.hdr_yinv_name.clear();
  record.hdr_out_name.clear();
  return record;
}

std::wstring FindDisplayValue(const DisplayMetaList& rows, const std::wstring& name) { return rows.Value(name); }

// Tries the sources in turn: the clip's embedded LUT, a look from the gamut's folder, a .cube file
// in the user's folder, and last the name as a path. A source that yields nothing falls through to
// the next.
bool ResolveLut(const std::wstring& name, std::wstring& out, corvel::IRawDevelopment& raw, std::int32_t outputGamut,
                const corvel::CLIP_INFO& info) {
  if (name == L"EMBEDDED3DLUT") {
    // No file is loaded here; the name is put together from the clip's texts, so display "A" and
    // LUT "B" give "_A_B_". Without an embedded LUT, out keeps its value and the call still
    // succeeds.
    if (info.lutPresent) out = L"_" + info.displayName + L"_" + info.lutName + L"_";
    return true;
  }
  static const std::map<std::wstring, std::int32_t> looks = {{L"Q709", 5},    {L"R709", 6},    {L"WARM", 7},
                                                             {L"COOL", 8},    {L"VINTAGE", 9}, {L"TEALORG", 10}};
  // Kept apart from haveId because 0 is a number a user can type. "WARM" and "7" both ask for
  // profile 7.
  std::int32_t wanted = 0;
  bool haveId = false;
  if (const auto look = looks.find(name); look != looks.end()) {
    wanted = look->second;
    haveId = true;
  } else {
    haveId = WholeInteger(name, wanted);
  }
  static const std::map<std::int32_t, const wchar_t*> gamutFolders = {
      {1, L"DAvovo1/"}, {2, L"DAvovo3/"}, {3, L"DAvovo3Cine/"}};
  const auto gamut = gamutFolders.find(outputGamut);
  // Output gamuts other than 1, 2 and 3 have no look folder, so there "WARM" is searched for as
  // WARM.cube in the user's folder.
  if (haveId && gamut != gamutFolders.end()) {
    const std::wstring folderText = gamut->second;
    // The slash belongs to the engine's prefix, not to the folder: "DAvovo3/" is looked up on disk
    // as "DAvovo3".
    const fs::path folder =
        InFolder(InFolder(GetDataFolder(), L"lookProfile"), folderText.substr(0, folderText.size() - 1));
    std::vector<fs::path> entries;
    std::error_code ec;
    // With the error code a missing or unreadable folder ends the loop instead of throwing.
    for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) entries.push_back(it->path());
    // File-name order, whatever order the file system lists them in.
    std::sort(entries.begin(), entries.end(),
              [](const fs::path& a, const fs::path& b) { return a.filename() < b.filename(); });
    for (const fs::path& entry : entries) {
      // Every entry is loaded; only one that loaded can be the look.
      std::int32_t profile = 0;
      std::wstring loaded;
      // The profile number is known only after a load, so files sorted before the match get loaded
      // as well. If two files carry the wanted profile, the first by file name wins.
      if (Load3D(raw, entry, folderText, loaded, &profile) && profile == wanted) {
        out = loaded;
        return true;
      }
    }
  }
  std::wstring loaded;
  if (Load3D(raw, InFolder(GetUserLutFolder(), name + L".cube"), L"", loaded) ||
      Load3D(raw, PathFromWide(name), L"", loaded)) {
    out = loaded;
    return true;
  }
  return false;
}

bool FindLutFile(const std::wstring& name, std::wstring& out, corvel::IRawDevelopment& raw,
                 const std::wstring& typed) {
  std::wstring loaded;
  // The order sets the priority when several files share a stem. A failed load, including one
  // refused for a taken name, moves on to the next extension.
  for (const wchar_t* ext : {L".spi1d", L".lut", L".txt"}) {
    if (Load1D(raw, InFolder(GetUserLutFolder(), name + ext), loaded)) {
      out = loaded;
      return true;
    }
  }
  if (Load1D(raw, PathFromWide(typed.empty() ? name : typed), loaded)) {
    out = loaded;
    return true;
  }
  return false;
}

// Options override metadata, and metadata overrides defaults. On false the record is only partly
// filled and mustn't be used.
bool BuildColorParam(ColorParam& record, ColourSource& source, const ColorOptions& colour,
                     const HiddenColorOptions& hidden, std::int32_t sharpness, std::int32_t code,
                     const corvel::CLIP_INFO& info, corvel::IRawDevelopment& raw) {
  // 2. Defaults.
  std::int32_t iso = 800;
  std::int32_t exposureIndex = 800;
  std::int32_t kelvin = DefaultKelvin(code);
  // -1 marks a value the clip didn't supply; step 6 tests for it.
  std::int32_t ledKelvin = -1;
  std::int32_t ledBlend = -1;
  // Clears texts left from an earlier clip, which would otherwise reach SourceMaterialCode when
  // this one has no metadata.
  source = ColourSource{};

  // 3. Clip metadata.
  if (info.acquisitionRecordPresent) {
    const wchar_t* camera = L"CameraUnitMetadataSet";
    IntegerItem(info, camera, L"ISOSensitivity", iso);
    IntegerItem(info, camera, L"ExposureIndexOfPhotoMeter", exposureIndex);
    IntegerItem(info, camera, L"WhiteBalance", kelvin);
    TextItem(info, camera, L"CaptureGammaEquation", source.captureGamma);
    TextItem(info, camera, L"CaptureColorPrimaries", source.capturePrimaries);
    const wchar_t* k90 = L"TavrinK90CameraMetadataSet";
    IntegerItem(info, k90, L"LEDWallColorTemperature", ledKelvin);
    IntegerItem(info, k90, L"LightBlendRatioWithLEDWall", ledBlend);
    // Caps the metadata value only; an exposure index from the options is used as given.
    exposureIndex = std::min(exposureIndex, 32000);
  }
  // An ISO of 0 or less would make the gains infinite or negative: it counts
  // as missing.
  if (iso <= 0) iso = 800;

  // 4. Gains.
  const double ei = colour.exposureIndex >= 0 ? colour.exposureIndex : exposureIndex;
  // A negative option means "not set". With ISO 800 and index 1600 the scale is 2, and a linear
  // gain of 1 stop then makes 2 * 2 = 4.
  const double scale = ei / iso;
  record.ict_gain0 = static_cast<float>(std::pow(2.0, static_cast<double>(colour.linearGain[0])) * scale);
  record.ict_gain1 = static_cast<float>(std::pow(2.0, static_cast<double>(colour.linearGain[1])) * scale);
  record.ict_gain2 = static_cast<float>(std::pow(2.0, static_cast<double>(colour.linearGain[2])) * scale);

  // 5. White balance.
  record.ict_wb_enable = true;
  record.ict_wb_camtype = WhiteBalanceCameraType(code);
  record.ict_kelvin_from = std::min(kelvin, 15000);
  // Without an option both ends are equal. The 15000 cap applies to the metadata side only.
  record.ict_kelvin_to = colour.kelvin >= 0 ? colour.kelvin : record.ict_kelvin_from;
  record.ict_tint_from = 0;
  // Tenths, cut toward zero: 1.25 becomes 12 and -1.25 becomes -12.
  record.ict_tint_to = static_cast<std::int32_t>(std::trunc(static_cast<double>(colour.tint) * 10.0));

  // 6. LED wall.
  record.ict_vp_enable = colour.ledWallStage;
  record.ict_vp_kelvin = colour.ledWallKelvin;
  record.ict_vp_blend = static_cast<float>(colour.lightBlend / 100.0);
  // The clip's LED wall values count only when the option is off and both were found; one alone
  // changes nothing.
  if (!colour.ledWallStage && ledKelvin != -1 && ledBlend != -1) {
    record.ict_vp_enable = true;
    record.ict_vp_kelvin = ledKelvin;
    record.ict_vp_blend = static_cast<float>(ledBlend / 100.0);
  }

  // 7.
  record.ict_sharpness = sharpness;

  // 8. Input LUT.
  const std::wstring& inputLut = !colour.preLut.empty() ? colour.preLut : hidden.lookProfile;
  // The sources exclude each other, in this order: preLut, the hidden lookProfile, toneName,
  // userToneLut. A later one is ignored once an earlier one is given.
  if (!inputLut.empty()) {
    record.ict_lut_enable = true;
    if (!ResolveLut(inputLut, record.ict_lut_name, raw, colour.outputGamut, info)) {
      PrintFailure("cannot load LUT");
      return false;
    }
  } else if (!colour.toneName.empty()) {
    // A tone name goes in as it stands, with no file to load.
    record.ict_lut_name = colour.toneName;
    record.ict_lut_enable = true;
  } else if (!colour.userToneLut.empty()) {
    record.ict_lut_enable = true;
    // The folder search takes the upper-cased word; a path is opened as typed.
    if (!FindLutFile(colour.userToneLut, record.ict_lut_name, raw, colour.userToneLutTyped)) {
      PrintFailure("cannot load LUT");
      return false;
    }
  } else {
    record.ict_lut_name.clear();
    record.ict_lut_enable = false;
  }

  // 9. Output LUT.
  const std::wstring& outputLut = !colour.postLut.empty() ? colour.postLut : hidden.monitorLut;
  // The same scheme as for input: postLut, then the hidden monitorLut, then the ACES pair.
  if (!outputLut.empty()) {
    record.oct_lut_enable = true;
    if (!ResolveLut(outputLut, record.oct_lut_name, raw, colour.outputGamut, info)) {
      PrintFailure("cannot load LUT");
      return false;
    }
  } else if (!colour.acesLookOutput.empty()) {
    std::wstring lookOutput;
    if (!LoadAces(colour.acesLookOutput, raw, lookOutput)) {
      PrintFailure("cannot load LUT");
      return false;
    }
    record.oct_lut_name = L"ACES/1.2/" + lookOutput;
    record.oct_lut_enable = true;
  } else {
    record.oct_lut_name.clear();
    record.oct_lut_enable = false;
  }

  // 10. HDR.
  if (!colour.hdrIn.empty() && !colour.hdrInverse.empty() && !colour.hdrOut.empty()) {
    record.hdr_enable = true;
    record.hdr_in_name = colour.hdrIn;
    record.hdr_yinv_name = colour.hdrInverse;
    record.hdr_out_name = colour.hdrOut;
  } else {
    // Only the switch goes off; the three names keep what the record held before.
    record.hdr_enable = false;
  }

  // 11. ASC CDL.
  float cdl[10] = {1.0f, 1.0f, 1.0f, 0.0f, 0.0f, 0.0f, 1.0f, 1.0f, 1.0f, 1.0f};
  // The array holds slopes in 0 to 2, offsets in 3 to 5, powers in 6 to 8 and saturation in 9. It
  // starts neutral, which is what the record gets when the stage is off.
  if (colour.cdlStage) {
    if (!colour.cdlFile.empty()) {
      corvel::ColorCorrection read;
      if (raw.ReadAscCdl(colour.cdlFile.c_str(), &read, nullptr) != 0) {
        PrintFailure("cannot read cdl file");
        return false;
      }
      for (int c = 0; c < 3; ++c) {
        cdl[c] = read.slope[c];
        cdl[3 + c] = read.offset[c];
        cdl[6 + c] = read.power[c];
      }
      cdl[9] = read.saturation;
    } else if (!colour.cdlFromMeta) {
      // Contrast 0.5 gives a factor of 2 and -0.5 gives 0.5. The value has to stay below 1, where
      // the divisor reaches 0.
      const float k = colour.contrast >= 0.0f ? 1.0f / (1.0f - colour.contrast) : 1.0f + colour.contrast;
      // Keeps 0.45 as the pivot: with brightness 0 and k = 2, m is -0.45, and an input of 0.45
      // yields 0.9 - 0.45 = 0.45.
      const float m = (colour.brightness * 0.1f - 0.45f) * k + 0.45f;
      for (int c = 0; c < 3; ++c) {
        // Lift raises black but holds white: lift 0.1 with neutral gain and contrast gives slope
        // 0.9 and offset 0.1, so 1 stays 1. Gamma is inverted into a power, 2 becoming 0.5, and
        // must not be 0.
        cdl[c] = (1.0f - colour.lift[c]) * colour.gain[c] * k;
        cdl[3 + c] = m + colour.lift[c];
        cdl[6 + c] = 1.0f / colour.gamma[c];
      }
      cdl[9] = colour.saturation;
    } else if (info.ascCdlPresent) {
      // Reached only when the CDL is to come from the clip. A clip without one keeps the neutral
      // values, though the stage stays enabled.
      for (int c = 0; c < 3; ++c) {
        cdl[c] = info.ascCdl.slope[c];
        cdl[3 + c] = info.ascCdl.offset[c];
        cdl[6 + c] = info.ascCdl.power[c];
      }
      cdl[9] = info.ascCdl.saturation;
    }
  }
  std::copy(std::begin(cdl), std::end(cdl), std::begin(record.asc_cdl));

  // 12. Remaining fields.
  record.ict_color = colour.outputGamut;
  record.ict_gain_enable = colour.inputGainStage;
  record.ict_lut_data_enable = UsesLutDataRamp(colour);
  // The ramp runs from 0 to 255 four times over: index 255 holds 255 and index 256 holds 0 again.
  // It is written whether or not the switch above is on.
  for (int i = 0; i < 1024; ++i) record.ict_lut_data[i] = static_cast<float>(i % 256);
  record.cdl_enable = colour.cdlStage;
  // Placeholders until SetInputTransform sets the real input colour and gamma.
  record.input_color = 0;
  record.input_gamma = 0;
  return true;
}

// Looks up the source colour together with the inverse OOTF choice; both must match a row. Only
// colours 5 and 9 have rows for a choice other than 0, and just {5, 2} turns the inverse OOTF on.
void SetInputTransform(std::int32_t sourceColour, std::int32_t invOotf, std::int32_t range,
                       ColorParam& record) {
  struct Input {
    std::int32_t colour, gamma, invootf;
  };
  static const std::map<std::pair<std::int32_t, std::int32_t>, Input> table = {
      {{1, 0}, {2, 1, 0}}, {{14, 0}, {2, 1, 0}}, {{2, 0}, {1, 3, 0}}, {{3, 0}, {2, 4, 0}}, {{4, 0}, {3, 4, 0}},
      {{5, 0}, {8, 4, 0}}, {{5, 1}, {8, 4, 0}},  {{5, 2}, {8, 4, 1}}, {{6, 0}, {7, 0, 0}}, {{7, 0}, {8, 0, 0}},
      {{8, 0}, {4, 1, 0}}, {{9, 0}, {8, 4, 0}},  {{9, 1}, {8, 4, 0}},
  };
  // Zeroed first, so a pair without a row, such as {3, 1}, leaves no values from an earlier call.
  record.input_color = 0;
  record.input_gamma = 0;
  record.input_range = range;
  record.input_invootf = 0;
  if (const auto hit = table.find({sourceColour, invOotf}); hit != table.end()) {
    record.input_color = hit->second.colour;
    record.input_gamma = hit->second.gamma;
    record.input_invootf = hit->second.invootf;
  }
  // Has to come after the lookup, which gives these two sources colour 2. With output gamut 1 they
  // take colour 1 instead, and gamma stays as looked up.
  if ((sourceColour == 1 || sourceColour == 14) && record.ict_color == 1) record.input_color = 1;
}
