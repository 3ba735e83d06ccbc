// Reading NRT sidecars: 1,000 realistic NonRealTimeMeta files read into
// fresh models, reported as files per second.
#include "nrt/NrtMeta.h"
#include "nrt/XMLParser.h"

#include <benchmark/benchmark.h>

#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <stdexcept>
#include <string>
#include <vector>

#if defined(__GNUC__) && !defined(__clang__)
// GCC 12 false positive: -Wrestrict inside std::string for a one-character literal + std::string.
#pragma GCC diagnostic ignored "-Wrestrict"
#endif

namespace fs = std::filesystem;

namespace {

// Generates a set of XML sidecars on disk, then measures how fast the library parses them back.
// One folder object owns the files: its constructor writes them before timing starts, the
// benchmark loop walks its path list, and its destructor deletes them when the benchmark function
// returns. Each pass over the whole set counts as one iteration, so the file count below scales
// both the work and the reported rates. The text depends only on the file's index, so every run
// parses identical input.
constexpr int kFiles = 1000;

// Pads to eight upper-case digits so that the identifier built from it has the same length in
// every file; 0x17A5C601 gives "17A5C601" and 0x1F would give "0000001F". Eight digits and the
// terminator fit the buffer for any 32-bit value.
std::string Hex8(unsigned v) {
  char buf[16];
  std::snprintf(buf, sizeof buf, "%08X", v);
  return buf;
}

// A sidecar as a camera writes it: time codes, formats, device, camera,
// some forty acquisition items, user metadata and a CDL grade.
std::string Sidecar(int i) {
  const std::string n = std::to_string(i);
  std::string s;
  s += "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n";
  // Binds the cdl prefix on the root element; the grade near the end of the document uses that
  // prefix and would not be namespace-well-formed without it.
  s += "<NonRealTimeMeta xmlns=\"urn:schemas-tervalo:nonRealTimeMeta\" xmlns:cdl=\"urn:ASC:CDL:v1.01\" "
       "lastUpdate=\"2023-05-01T09:04:07+02:00\">\n";
  s += "  <TargetMaterial umidRef=\"060A2B340101010501010D43130000000D7E4F2A0A5005D50800460201" + Hex8(0x17A5C600u + i) +
       "\"/>\n";
  s += "  <Duration value=\"" + std::to_string(240 + i % 500) + "\"/>\n";
  s += "  <LtcChangeTable tcFps=\"24\" halfStep=\"false\">\n";
  s += "    <LtcChange frameCount=\"0\" status=\"increment\" value=\"01020304\"/>\n";
  // The end entry sits on the last frame counted from zero, one below the Duration value: for i =
  // 7 the duration is 247 and this is 246. Keep the two expressions in step.
  s += "    <LtcChange frameCount=\"" + std::to_string(239 + i % 500) + "\" status=\"end\" value=\"00120304\"/>\n";
  s += "  </LtcChangeTable>\n";
  s += "  <CreationDate value=\"2023-05-01T09:04:07+02:00\"/>\n";
  s += "  <LastUpdate value=\"2023-05-01T09:04:07+02:00\"/>\n";
  s += "  <TypicalUbit value=\"00000000\"/>\n";
  s += "  <KeyFrame frameCount=\"" + std::to_string(i % 100) + "\"/>\n";
  s += "  <VideoFormat>\n    <VideoRecPort port=\"DIRECT\"/>\n";
  s += "    <VideoFrame videoCodec=\"K90RAWHQ_4096_2160\" captureFps=\"23.98p\" formatFps=\"23.98p\"/>\n";
  s += "    <VideoLayout pixel=\"4096\" numOfVerticalLine=\"2160\" aspectRatio=\"17:9\" pixelAspect=\"1:1\"/>\n";
  s += "  </VideoFormat>\n";
  s += "  <AudioFormat numOfChannel=\"4\">\n";
  // Writes one port per channel, CH1 to CH4, matching the numOfChannel value above.
  for (int c = 1; c <= 4; ++c) {
    s += "    <AudioRecPort port=\"DIRECT\" audioCodec=\"LPCM24\" trackDst=\"CH" + std::to_string(c) + "\"/>\n";
  }
  s += "  </AudioFormat>\n";
  s += "  <Device manufacturer=\"Tervalo\" modelName=\"K90\" serialNo=\"" + n + "\"/>\n";
  s += "  <Lens modelName=\"Prime 50\"/>\n";
  s += "  <RecordingMode type=\"normal\" cacheRec=\"false\"/>\n";
  s += "  <AcquisitionRecord>\n    <Group name=\"CameraUnitMetadataSet\">\n";
  const char* camera[][2] = {{"CaptureGammaEquation", "Q-Log3/Q-Gamut3.Cine"},
                             {"CaptureColorPrimaries", "q-gamut3-cine"},
                             {"CodingEquations", "rec709"},
                             {"AutoExposureMode", "Manual"},
                             {"AutoFocusSensingAreaSetting", "ManualFocusMode"},
                             {"ShutterSpeed_Angle", "180deg"},
                             {"ShutterSpeed_Time", "1/48"},
                             {"CameraMasterGainAdjustment", "0db"},
                             {"CameraMasterBlackLevel", "0%"},
                             {"ISOSensitivity", "800"},
                             {"ExposureIndexOfPhotoMeter", "800"},
                             {"WhiteBalance", "5600K"},
                             {"TintCorrection", "0.0"},
                             {"ImageSensorEffectiveWidth", "4096"},
                             {"ImageSensorEffectiveHeight", "2160"},
                             {"ImageSensorReadoutMode", "ProgressiveFrame"},
                             {"ElectricalExtenderMagnification", "100"},
                             {"ImageOrientation", "Normal"},
                             {"AutoWhiteBalanceMode", "PresetWhiteBalanceSetup"},
                             {"CameraAttributes", "K90 1.10"}};
  for (const auto& item : camera) {
    // The explicit std::string starts the concatenation; a literal plus the const char* in item[0]
    // would be an addition of two pointers and would not compile.
    s += std::string("      <Item name=\"") + item[0] + "\" value=\"" + item[1] + "\"/>\n";
  }
  s += "    </Group>\n    <Group name=\"LensUnitMetadataSet\">\n";
  const char* lens[][2] = {{"IrisFNumber", "2.8"},
                           {"IrisTNumber", "2.9"},
                           {"FocusPositionFromImagePlane", "3.5"},
                           {"LensZoomActualFocalLength", "50mm"},
                           {"LensZoom35mmStillCameraEquivalent", "50mm"},
                           {"MacroSetting", "false"},
                           {"OpticalExtenderMagnification", "100"},
                           {"LensAttributes", "Prime 50 T2.9"}};
  for (const auto& item : lens) {
    s += std::string("      <Item name=\"") + item[0] + "\" value=\"" + item[1] + "\"/>\n";
  }
  s += "    </Group>\n    <Group name=\"TavrinK90CameraMetadataSet\">\n";
  s += "      <Item name=\"LEDWallMoireAlertLevel\" value=\"" + std::to_string(1 + i % 4) + "\"/>\n";
  s += "      <Item name=\"LEDWallColorTemperature\" value=\"6500K\"/>\n";
  s += "    </Group>\n  </AcquisitionRecord>\n";
  s += "  <UserDescriptiveMetadata>\n";
  // Twenty takes make a scene, so i = 45 becomes scene 3, take 6, and the full set runs from scene
  // 1 to scene 50.
  s += "    <Meta name=\"Scene\" content=\"" + std::to_string(1 + i / 20) + "\"/>\n";
  s += "    <Meta name=\"Take\" content=\"" + std::to_string(1 + i % 20) + "\"/>\n";
  s += "    <Meta name=\"Reel\" content=\"A001\"/>\n    <Meta name=\"MarkIn\" content=\"12\"/>\n";
  s += "  </UserDescriptiveMetadata>\n";
  // An identity grade: slope, power and saturation of 1 and offset of 0 leave the picture
  // unchanged.
  s += "  <ExtendedContents><cdl:ColorCorrectionCollection><cdl:ColorCorrection id=\"cc\"><cdl:SOPNode>"
       "<cdl:Slope>1.0 1.0 1.0</cdl:Slope><cdl:Offset>0.0 0.0 0.0</cdl:Offset><cdl:Power>1.0 1.0 1.0</cdl:Power>"
       "</cdl:SOPNode><cdl:SatNode><cdl:Saturation>1.0</cdl:Saturation></cdl:SatNode></cdl:ColorCorrection>"
       "</cdl:ColorCorrectionCollection></ExtendedContents>\n";
  s += "</NonRealTimeMeta>\n";
  return s;
}

class SidecarFolder {
 public:
  SidecarFolder() {
    // The process id keeps benchmark processes running at the same time out of each other's
    // folders.
    m_dir = fs::temp_directory_path() / ("bench_nrt_read_" + std::to_string(::getpid()));
    fs::create_directories(m_dir);
    for (int i = 0; i < kFiles; ++i) {
      // Starting at 10000 keeps the number five digits wide, from C10000M01.xml to C10999M01.xml.
      const fs::path p = m_dir / ("C" + std::to_string(10000 + i) + "M01.xml");
      // The stream is a temporary, so it is flushed and closed at the end of this statement,
      // before anything reads the file.
      std::ofstream(p, std::ios::binary) << Sidecar(i);
      m_paths.push_back(p.wstring());
    }
  }
  ~SidecarFolder() {
    std::error_code ec;
    // The error_code overload reports a failed removal through ec, where the other overload would
    // throw out of a destructor.
    fs::remove_all(m_dir, ec);
  }
  // A copy would share the directory, and the first of the two to be destroyed would delete the
  // files under the other.
  SidecarFolder(const SidecarFolder&) = delete;
  SidecarFolder& operator=(const SidecarFolder&) = delete;
  const std::vector<std::wstring>& paths() const { return m_paths; }

 private:
  fs::path m_dir;
  std::vector<std::wstring> m_paths;
};

void BM_ReadSidecars(benchmark::State& state) {
  // The library may call this function several times while it settles on an iteration count, hence
  // the check before the one-time setup.
  if (!corvel::CXMLParser::IsInitialized()) corvel::CXMLParser::OneTimeInitialize();
  const SidecarFolder folder;
  for (auto _ : state) {
    for (const std::wstring& path : folder.paths()) {
      // A new model per file keeps one sidecar's data out of the next; its construction and
      // destruction are part of the measured time.
      CNrtMeta meta;
      if (!meta.Read(corvel::METADATATYPE_NRT_XML, path, nullptr)) {
        state.SkipWithError("a sidecar did not read");
        // SkipWithError does not leave the function by itself, so the return ends both loops; the
        // folder is still removed on the way out.
        return;
      }
      benchmark::DoNotOptimize(meta);
    }
  }
  state.SetItemsProcessed(state.iterations() * kFiles);
  // kIsRate divides the total by the measured time: 5 iterations are 5,000 files, which over 2
  // seconds would show as 2,500.
  state.counters["files_per_second"] =
      benchmark::Counter(static_cast<double>(state.iterations() * kFiles), benchmark::Counter::kIsRate);
}
// The time shown is for a whole pass, so its figure in milliseconds is also the microseconds per
// file.
BENCHMARK(BM_ReadSidecars)->Unit(benchmark::kMillisecond);

}  // namespace

// Expands to main, so it has to stay outside the unnamed namespace.
BENCHMARK_MAIN();
