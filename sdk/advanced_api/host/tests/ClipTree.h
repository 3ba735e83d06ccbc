// Media trees for the structure and clip suites: MXF clips written with the
// shared MXF fixture writer, NRT sidecars, recovery markers, SMIL take lists, card
// index files, DPX sequences made by oiiotool and QuickTime files made by the
// ffmpeg command line.
#pragma once

#include "HostTestSupport.h"
#include "MxfFixture.h"
#include "TestSupport.h"

#include "host/StructureObject.h"
#include "nrt/XMLParser.h"

#include <gtest/gtest.h>

#include <fendrel/Clip.h>
#include <fendrel/Result.h>
#include <fendrel/Structure.h>

#include <array>
#include <condition_variable>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace clip_tree {

namespace fs = std::filesystem;
using testsupport::Bytes;

std::wstring W(const fs::path& p);

enum class Essence { K90, K70, VQRL, ProRes };

struct MxfClip {
  Essence essence = Essence::K70;
  int frames = 3;
  // Duration the header metadata states; below -1: the number of frames.
  std::int64_t headerDuration = -2;
  std::uint32_t startFrame = 0;  // start timecode in frames (24000/1001)
  std::uint8_t umidSeed = 1;     // material package UMID
  std::vector<Bytes> luts;       // embedded LUT data streams
  // LED-wall moire alert code of each frame's camera-specific set; 0: the
  // frame carries no acquisition metadata. Empty: no data element at all.
  std::vector<std::uint8_t> moire;
  // One user-defined acquisition set: its identifier and the bytes of its
  // LED-wall moire alert item (no item when empty).
  struct UserSet {
    std::array<std::uint8_t, 16> identifier;
    Bytes moire;
  };
  // When not empty, the user-defined sets of each frame, in place of `moire`.
  std::vector<std::vector<UserSet>> userSets;
};

// Identifier of the camera-specific set with camera code `code` (byte 11),
// and of the camera posture set.
std::array<std::uint8_t, 16> CameraSetId(std::uint8_t code);
std::array<std::uint8_t, 16> PostureSetId();

MxfClip Mxf(Essence essence, std::uint8_t umidSeed, std::uint32_t startFrame = 0, int frames = 3);
void WriteMxf(const fs::path& path, const MxfClip& clip);
// Text of the material UMID of a clip written with the seed (as the NRT
// model and SMIL lists write it).
std::wstring UmidText(std::uint8_t seed);
// A NRT sidecar generated from the MXF file; false when it could not be made.
bool WriteSidecar(const fs::path& mxf, const fs::path& sidecar);
// A SMIL take list naming the take's UMID and its chunks' UMIDs in order.
void WriteSmil(const fs::path& path, const std::wstring& takeUmid, const std::vector<std::wstring>& umids);
// A card index listing materials: uri, type and videoType per entry.
struct Material {
  std::string uri;
  std::string type;
  std::string videoType;
};
void WriteCardIndex(const fs::path& path, const std::vector<Material>& materials);

// count DPX frames name_0001.dpx ... from one frame made by oiiotool; false
// when oiiotool is missing or fails.
bool MakeDpxSequence(const fs::path& folder, const std::string& name, int count, int width = 320, int height = 240);
// A ProRes QuickTime file of the width made by ffmpeg; false when it fails.
bool MakeMov(const fs::path& path, int width);
using host_test::Touch;

// A listener that counts its calls and remembers the states it saw.
class RecordingListener : public corvel::IStateListener {
 public:
  corvel::RESULT NotifyStateChanged(corvel::CResult* result, std::uint32_t value) override;
  corvel::RESULT NotifyEvent(corvel::CResult*, std::uint32_t) override { return 0; }
  corvel::RESULT NotifyProgress(corvel::CResult*, std::uint32_t) override { return 0; }
  int Calls();
  std::vector<corvel::CResult*> Results();
  std::vector<int> States();
  // Waits until at least n calls were made (false after testsupport::kWorkWait).
  bool WaitCalls(int n);

 private:
  std::mutex m_lock;
  std::condition_variable m_cond;
  std::vector<corvel::CResult*> m_results;
  std::vector<int> m_states;
};

// Paths of the clips of a structure, in list order.
std::vector<std::wstring> ClipPaths(corvel::IStructure& structure);

namespace rc = corvel::rc;
using corvel::IClip;
using corvel::IStructure;

// Base of the structure suites: the XML library started, a temporary folder
// and short forms of the structure operations.
class StructureTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    if (!corvel::CXMLParser::IsInitialized()) corvel::CXMLParser::OneTimeInitialize();
  }

  std::unique_ptr<CStructure> Open(const fs::path& root, std::int32_t type = 4) {
    return std::make_unique<CStructure>(W(root).c_str(), type, nullptr);
  }
  static corvel::IStructureOperator* Op(IStructure& s) {
    corvel::IStructureOperator* op = nullptr;
    EXPECT_EQ(s.GetOperator(&op), rc::OK);
    return op;
  }
  static corvel::RESULT Rescan(IStructure& s, corvel::CStructureOperationResult* result = nullptr) {
    return Op(s)->Update(false, result);
  }
  static IClip* Clip(IStructure& s, const fs::path& path) {
    IClip* clip = nullptr;
    s.GetClip(W(path).c_str(), &clip);
    return clip;
  }
  static std::int32_t State(IClip* clip) {
    std::int32_t state = -1;
    clip->GetClipState(&state);
    return state;
  }
  static bool Available(IClip* clip) {
    bool available = false;
    clip->IsAvailable(&available);
    return available;
  }
  static std::wstring Sidecar(IClip* clip) {
    std::wstring path;
    return clip->GetNrtXmlPath(&path) == rc::OK ? path : L"";
  }

  testsupport::TempDir dir_;
};



}  // namespace clip_tree
