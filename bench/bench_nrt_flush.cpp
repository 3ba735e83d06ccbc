// Flushing edits into NRT sidecars: 1,000 flushes of a realistic
// NonRealTimeMeta file (one description edit and one take edit each, as the
// user interface flushes after every setter), reported as flushes per second.
// Every flush parses the whole file, edits the DOM, writes a temporary file,
// syncs it and renames it over the sidecar.
#include "nrt/NrtMeta.h"
#include "nrt/XMLParser.h"

#include <benchmark/benchmark.h>

#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>

namespace fs = std::filesystem;

namespace {

// One benchmark iteration is a batch of this many flushes, so the time printed per iteration is
// for 1,000 of them.
constexpr int kFlushes = 1000;

// A sidecar as a camera writes it: time codes, formats, audio, device,
// acquisition items, user metadata and a CDL grade (about 5 KB).
std::string Sidecar() {
  std::string s;
  s += "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n";
  s += "<NonRealTimeMeta xmlns=\"urn:schemas-tervalo:nonRealTimeMeta\" xmlns:cdl=\"urn:ASC:CDL:v1.01\" "
       "lastUpdate=\"2023-05-01T09:04:07+02:00\">\n";
  s += "  <TargetMaterial umidRef=\"060A2B340101010501010D43130000000D7E4F2A0A5005D5080046020117A5C600\"/>\n";
  s += "  <Duration value=\"2400\"/>\n";
  s += "  <LtcChangeTable tcFps=\"24\" halfStep=\"false\">\n";
  s += "    <LtcChange frameCount=\"0\" status=\"increment\" value=\"00000010\"/>\n";
  // Frames count from 0, so the last of the 2400 frames given in Duration is 2399. Change the two
  // together.
  s += "    <LtcChange frameCount=\"2399\" status=\"end\" value=\"23394010\"/>\n";
  s += "  </LtcChangeTable>\n";
  s += "  <CreationDate value=\"2023-05-01T09:04:07+02:00\"/>\n";
  s += "  <LastUpdate value=\"2023-05-01T09:04:07+02:00\"/>\n";
  s += "  <TypicalUbit value=\"00000000\"/>\n";
  s += "  <KeyFrame frameCount=\"12\"/>\n";
  s += "  <VideoFormat>\n    <VideoRecPort port=\"DIRECT\"/>\n";
  s += "    <VideoFrame videoCodec=\"K90RAWHQ_4096_2160\" captureFps=\"23.98p\" formatFps=\"23.98p\"/>\n";
  s += "    <VideoLayout pixel=\"4096\" numOfVerticalLine=\"2160\" aspectRatio=\"17:9\" pixelAspect=\"1:1\"/>\n";
  s += "  </VideoFormat>\n";
  s += "  <AudioFormat numOfChannel=\"4\">\n";
  // Writes one port per channel, CH1 to CH4, to agree with the numOfChannel value of 4 above.
  for (int c = 1; c <= 4; ++c) {
    s += "    <AudioRecPort port=\"DIRECT\" audioCodec=\"LPCM24\" trackDst=\"CH" + std::to_string(c) + "\"/>\n";
  }
  s += "  </AudioFormat>\n";
  s += "  <Device manufacturer=\"Tervalo\" modelName=\"K90\" serialNo=\"100042\"/>\n";
  s += "  <Lens modelName=\"Prime 50\"/>\n";
  s += "  <Description>Harbour, dawn</Description>\n";
  s += "  <RecordingMode type=\"normal\" cacheRec=\"false\"/>\n";
  s += "  <AcquisitionRecord>\n    <Group name=\"CameraUnitMetadataSet\">\n";
  // Name and value pairs, which the loop below turns into Item elements in this order.
  const char* camera[][2] = {{"CaptureGammaEquation", "Q-Log3/Q-Gamut3.Cine"},
                             {"CaptureColorPrimaries", "q-gamut3-cine"},
                             {"CodingEquations", "rec709"},
                             {"AutoExposureMode", "Manual"},
                             {"ShutterSpeed_Angle", "180deg"},
                             {"ShutterSpeed_Time", "1/48"},
                             {"CameraMasterGainAdjustment", "0db"},
                             {"ISOSensitivity", "800"},
                             {"ExposureIndexOfPhotoMeter", "800"},
                             {"WhiteBalance", "5600K"},
                             {"TintCorrection", "0.0"},
                             {"ImageSensorEffectiveWidth", "4096"},
                             {"ImageSensorEffectiveHeight", "2160"},
                             {"ImageSensorReadoutMode", "ProgressiveFrame"},
                             {"ImageOrientation", "Normal"},
                             {"CameraAttributes", "K90 1.10"}};
  for (const auto& item : camera) {
    // The first literal is made a std::string because two character pointers cannot be joined with
    // +.
    s += std::string("      <Item name=\"") + item[0] + "\" value=\"" + item[1] + "\"/>\n";
  }
  s += "    </Group>\n    <Group name=\"LensUnitMetadataSet\">\n";
  const char* lens[][2] = {{"IrisFNumber", "2.8"},
                           {"IrisTNumber", "2.9"},
                           {"FocusPositionFromImagePlane", "3.5"},
                           {"LensZoomActualFocalLength", "50mm"},
                           {"LensAttributes", "Prime 50 T2.9"}};
  for (const auto& item : lens) {
    s += std::string("      <Item name=\"") + item[0] + "\" value=\"" + item[1] + "\"/>\n";
  }
  s += "    </Group>\n  </AcquisitionRecord>\n";
  s += "  <UserDescriptiveMetadata>\n";
  s += "    <Meta name=\"Scene\" content=\"12\"/>\n    <Meta name=\"Take\" content=\"1\"/>\n";
  s += "    <Meta name=\"Reel\" content=\"A001\"/>\n    <Meta name=\"MarkIn\" content=\"12\"/>\n";
  s += "  </UserDescriptiveMetadata>\n";
  // The cdl prefix is bound on the root element, and without that declaration a namespace-aware
  // parser would reject these elements. Slope 1, offset 0, power 1 and saturation 1 make a neutral
  // grade, which leaves the picture unchanged.
  s += "  <ExtendedContents><cdl:ColorCorrectionCollection><cdl:ColorCorrection id=\"cc\"><cdl:SOPNode>"
       "<cdl:Slope>1.0 1.0 1.0</cdl:Slope><cdl:Offset>0.0 0.0 0.0</cdl:Offset><cdl:Power>1.0 1.0 1.0</cdl:Power>"
       "</cdl:SOPNode><cdl:SatNode><cdl:Saturation>1.0</cdl:Saturation></cdl:SatNode></cdl:ColorCorrection>"
       "</cdl:ColorCorrectionCollection></ExtendedContents>\n";
  s += "</NonRealTimeMeta>\n";
  return s;
}

// Owns a temporary folder holding one sidecar, from construction to destruction. The whole folder
// is removed at the end, so anything else left beside the sidecar goes with it.
class SidecarFile {
 public:
  SidecarFile() {
    // The process id in the name keeps runs going on at the same time out of each other's folders.
    m_dir = fs::temp_directory_path() / ("bench_nrt_flush_" + std::to_string(::getpid()));
    fs::create_directories(m_dir);
    m_path = m_dir / "C0001M01.xml";
    // The unnamed stream is destroyed at the end of this statement, which flushes and closes the
    // file before a reader opens it.
    std::ofstream(m_path, std::ios::binary) << Sidecar();
  }
  ~SidecarFile() {
    // The error_code overload keeps a failed removal from throwing out of the destructor.
    std::error_code ec;
    fs::remove_all(m_dir, ec);
  }
  // Not copyable, because the first copy to be destroyed would delete the folder under the other.
  SidecarFile(const SidecarFile&) = delete;
  SidecarFile& operator=(const SidecarFile&) = delete;
  std::wstring path() const { return m_path.wstring(); }

 private:
  fs::path m_dir;
  fs::path m_path;
};

void BM_FlushSidecar(benchmark::State& state) {
  // The library may call this function several times while it settles on an iteration count, so
  // the one-time set-up is guarded.
  if (!corvel::CXMLParser::IsInitialized()) corvel::CXMLParser::OneTimeInitialize();
  // Each call of the function starts from a newly written sidecar. Being declared before the
  // model, the file outlives it.
  const SidecarFile file;
  CNrtMeta meta;
  if (!meta.Read(corvel::METADATATYPE_NRT_XML, file.path(), nullptr)) {
    state.SkipWithError("the sidecar did not read");
    return;
  }
  // Runs on across batches, so no two flushes within a call write the same description.
  int n = 0;
  for (auto _ : state) {
    for (int i = 0; i < kFlushes; ++i, ++n) {
      // Takes cycle from 1 to 50: n = 49 gives 50 and n = 50 gives 1 again. Two flushes in a row
      // therefore differ in the take as well.
      const std::wstring take = std::to_wstring(n % 50 + 1);
      const std::wstring description = L"Harbour, dawn, pass " + std::to_wstring(n);
      // Both strings are named locals, so the pointers passed to the setters stay valid until
      // after the flush.
      meta.SetDescription(description.c_str());
      meta.SetTake(take.c_str());
      // Flush reports success as 0. A failure ends the benchmark at once, since later figures
      // would mean nothing.
      if (meta.Flush(file.path()) != 0) {
        state.SkipWithError("a flush failed");
        return;
      }
    }
  }
  state.SetItemsProcessed(state.iterations() * kFlushes);
  // kIsRate divides the total by the elapsed time, which is wall time here because of UseRealTime
  // below. Three iterations would count as 3,000 flushes.
  state.counters["flushes_per_second"] =
      benchmark::Counter(static_cast<double>(state.iterations() * kFlushes), benchmark::Counter::kIsRate);
}
// Wall time: the sync to disk is part of every flush.
BENCHMARK(BM_FlushSidecar)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
