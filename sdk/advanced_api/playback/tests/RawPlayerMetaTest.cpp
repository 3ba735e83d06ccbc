// Per-frame metadata of the RAW player: every frame carries its own ANC
// values, the first frame of a clip also the clip's sidecar, and a clip
// without sidecar reads none (the clip's MXF file is never parsed as one).
#include "LogCapture.h"
#include "EngineClip.h"
#include "PlaybackTestSupport.h"
#include "RawClipFixture.h"
#include "host/ClipObject.h"
#include "mxf/MxfMeta.h"
#include "nrt/NrtMeta.h"
#include "nrt/XMLParser.h"
#include "playback/RawPlayer.h"
#include "readers/K90RawNrtMeta.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <fstream>
#include <memory>
#include <mutex>
#include <vector>

namespace {

namespace rc = corvel::rc;
using corvel::CRawPlayer;
using testsupport::LogCapture;

// The clip writer, the wait in PlayAll and the checks share this count, and the sidecar text below
// states it again by hand in its Duration element.
constexpr int kFrames = 6;

// The values run from 200 for frame 0 to 400 for frame 5, so no two frames share one and metadata
// attached to the wrong frame shows up. They must stay within 16 bits because IsoClip narrows
// them.
std::int32_t IsoOf(int frame) { return 200 + 40 * frame; }

// A RAW clip whose frames carry a camera set with their own ISO.
testsupport::KitClip IsoClip() {
  testsupport::KitClip clip = playback_test::RawClip(kFrames, 9);
  clip.data = [](int n) {
    auto camera = CameraUnitMetadata::create();
    camera->setISOSensitivity(static_cast<std::uint16_t>(IsoOf(n)));
    return testsupport::EncodeAncElement({camera});
  };
  return clip;
}

const char* const kSidecar = R"(<?xml version="1.0" encoding="UTF-8"?>
<NonRealTimeMeta xmlns="urn:schemas-tervalo:nonRealTimeMeta" lastUpdate="2019-01-24T01:02:03Z">
  <Duration value="6"/>
  <Description>Harbour at dawn</Description>
</NonRealTimeMeta>
)";

struct FrameMeta {
  // The value stays -1 when the notice holds no usable model. IsoOf yields no such number, so the
  // comparison then fails.
  std::int32_t iso = -1;
  bool sidecar = false;
};

// Collects what the player delivers, with one mutex guarding both lists. Only a metadata notice
// wakes the waiter, since the tests here wait for metadata and not for pictures.
class MetaCapture final : public corvel::IVideoCapture {
 public:
  corvel::RESULT NotifyVideoBuffer(boost::shared_ptr<corvel::IVideoDeliverBuffer> buffer) override {
    std::lock_guard lock(m_mutex);
    frames.push_back(buffer->GetFrameNumber());
    return 0;
  }
  corvel::RESULT NotifyVideoScale(const corvel::VIDEO_FORMAT*) override { return 0; }
  corvel::RESULT NotifyFrameMetadata(boost::shared_ptr<corvel::IClipMeta> meta) override {
    FrameMeta m;
    // A notice of another type, or a null one, still adds an entry. The list therefore keeps one
    // entry per notice and its index can stand for the frame number.
    if (auto* clip = dynamic_cast<CClip*>(meta.get())) {
      CNrtMeta* model = nullptr;
      clip->GetNrtMeta(model);
      if (model != nullptr) {
        model->GetISO(&m.iso);
        corvel::CLIP_INFO info;
        // The call's result is tested first, so bValid is read only after the block was filled.
        m.sidecar = corvel::Succeeded(model->GetNrtData(1, &info)) && info.bValid;
      }
    }
    std::lock_guard lock(m_mutex);
    metas.push_back(m);
    m_cond.notify_all();
    return 0;
  }
  bool WaitMetas(std::size_t n) {
    std::unique_lock lock(m_mutex);
    return m_cond.wait_for(lock, testsupport::kWorkWait, [&] { return metas.size() >= n; });
  }
  std::vector<FrameMeta> Metas() {
    std::lock_guard lock(m_mutex);
    return metas;
  }

  std::vector<int> frames;
  std::vector<FrameMeta> metas;

 private:
  std::mutex m_mutex;
  std::condition_variable m_cond;
};

class RawPlayerMetaThreaded : public ::testing::Test {
 protected:
  void SetUp() override {
    // The engine sets the XML platform up when it starts.
    if (!corvel::CXMLParser::IsInitialized()) corvel::CXMLParser::OneTimeInitialize();
    path = dir.path() / "A002C001.mxf";
    testsupport::WriteKitMxf(path, IsoClip());
    player.SetVideoCapture(&capture);
    player.SetLoopMode(false);
    ASSERT_EQ(player.Initialize(0), rc::OK);
  }
  void TearDown() override { player.Finalize(); }

  // The checks are EXPECT because an ASSERT cannot be used in a function that returns a value. A
  // timeout therefore returns a short list, and callers must assert its size before they index it.
  std::vector<FrameMeta> PlayAll(CClip* clip) {
    EXPECT_EQ(player.Ready(clip, false), rc::OK);
    EXPECT_EQ(player.EnableFrameMetadata(true), rc::OK);
    EXPECT_EQ(player.Play(-1, -1), rc::OK);
    EXPECT_TRUE(capture.WaitMetas(kFrames));
    return capture.Metas();
  }

  testsupport::TempDir dir;
  std::filesystem::path path;
  MetaCapture capture;
  // Declared last and so destroyed first, while the capture it was given a pointer to still
  // exists.
  CRawPlayer player;
};

TEST_F(RawPlayerMetaThreaded, EachFrameCarriesItsOwnAncValuesAndTheFirstTheSidecar) {
  const std::filesystem::path sidecar = dir.path() / "A002C001M01.XML";
  // The temporary stream closes at the end of this statement, so the text is completely written
  // before the clip object is made.
  std::ofstream(sidecar) << kSidecar;
  auto clip = EngineClip(path, corvel::CLIP_STATE_SINGLE, sidecar);
  const std::vector<FrameMeta> metas = PlayAll(clip.get());
  ASSERT_GE(metas.size(), static_cast<std::size_t>(kFrames));
  for (int i = 0; i < kFrames; ++i) {
    EXPECT_EQ(metas[static_cast<std::size_t>(i)].iso, IsoOf(i)) << i;
    EXPECT_EQ(metas[static_cast<std::size_t>(i)].sidecar, i == 0) << i;
  }
}

TEST_F(RawPlayerMetaThreaded, AClipInAFolderNamedOutsideAsciiCarriesItsSidecar) {
  // A hex escape runs on for as long as hex digits follow. The letter t and the spaces end theirs
  // here; a letter from a to f in that place would become part of the number.
  const std::filesystem::path folder = dir.path() / "Rushes \xC3\xA9t\xC3\xA9 \xE6\x97\xA5\xE6\x9C\xAC";
  std::filesystem::create_directories(folder);
  const std::filesystem::path clipPath = folder / "A002C001.mxf";
  // The fixture wrote the clip outside this folder. After the move its path member names no file,
  // so the test goes on with clipPath.
  std::filesystem::rename(path, clipPath);
  const std::filesystem::path sidecar = folder / "A002C001M01.XML";
  std::ofstream(sidecar) << kSidecar;
  auto clip = EngineClip(clipPath, corvel::CLIP_STATE_SINGLE, sidecar);
  const std::vector<FrameMeta> metas = PlayAll(clip.get());
  ASSERT_GE(metas.size(), static_cast<std::size_t>(kFrames));
  EXPECT_TRUE(metas.front().sidecar);
  EXPECT_EQ(metas.back().iso, IsoOf(kFrames - 1));
}

TEST_F(RawPlayerMetaThreaded, AClipWithoutSidecarReadsNoneAndLogsNoParseError) {
  // The fault this guards against: the clip's MXF file read as a sidecar
  // fails and logs a parse error.
  {
    // A control: it proves that reading the MXF as XML does log a line with one of the two
    // spellings. Without it, the search for such lines at the end could pass merely because the
    // wording had changed.
    LogCapture control;
    CK90RawNrtMeta model;
    EXPECT_FALSE(model.Read(corvel::METADATATYPE_NRT_XML, path.wstring(), nullptr));
    const std::vector<std::string> lines = control.Lines();
    ASSERT_TRUE(std::any_of(lines.begin(), lines.end(), [](const std::string& l) {
      return l.find("XML") != std::string::npos || l.find("Xml") != std::string::npos;
    })) << control.Text();
  }
  auto clip = EngineClip(path);
  LogCapture log;
  const std::vector<FrameMeta> metas = PlayAll(clip.get());
  ASSERT_GE(metas.size(), static_cast<std::size_t>(kFrames));
  for (const FrameMeta& m : metas) EXPECT_FALSE(m.sidecar);
  // Shows that the model did arrive, so the missing sidecar above is not just the default of an
  // empty record.
  EXPECT_EQ(metas.front().iso, IsoOf(0));
  for (const std::string& line : log.Lines()) {
    EXPECT_EQ(line.find("Xml"), std::string::npos) << line;
    EXPECT_EQ(line.find("XML"), std::string::npos) << line;
  }
}

}  // namespace
