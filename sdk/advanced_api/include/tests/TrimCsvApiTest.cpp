// A caller of the engine trims a RAW clip and exports its posture metadata as
// a table, seeing only the exported headers and libFendrel.so: it opens the
// clip's folder, runs a trim job and a CSV job to the end and cancels one of
// each. ffprobe reads the trimmed file, python's csv module the table. The
// clip (written beforehand by raw_player_fixture) carries a posture set in
// every frame: tilt n/10 degrees for frame n, roll -0.5.
#include <fendrel/Clip.h>
#include <fendrel/Host.h>
#include <fendrel/Result.h>
#include <fendrel/Structure.h>
#include <fendrel/TranscodeParam.h>
#include <fendrel/TranscodeResult.h>
#include <fendrel/Transcoder.h>

#include "ScanDone.h"
#include "TestSupport.h"
#include "Tools.h"

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <mutex>
#include <string>
#include <vector>

using namespace corvel;
namespace fs = std::filesystem;

namespace trim_csv_api {

constexpr int kFrames = 16;
using TS = CTranscodeResult;

bool MakeClip(const fs::path& folder) {
  const std::string command =
      std::string("'") + RAW_PLAYER_FIXTURE + "' '" + folder.string() + "' " + std::to_string(kFrames) + " posture";
  return std::system(command.c_str()) == 0;
}

// The states a job reports (called on the job's thread, never calling back).
class JobStates final : public IStateListener {
 public:
  RESULT NotifyStateChanged(CResult* result, std::uint32_t) override {
    const auto* r = static_cast<CTranscodeResult*>(result);
    std::lock_guard lock(m_mutex);
    m_states.push_back(r->GetTranscodeState());
    m_cond.notify_all();
    return rc::OK;
  }
  RESULT NotifyEvent(CResult*, std::uint32_t) override { return rc::OK; }
  RESULT NotifyProgress(CResult*, std::uint32_t) override { return rc::OK; }
  // True once the state was reported (within testsupport::kWorkWait).
  bool WaitFor(TS::TRANSCODE_STATE state) {
    std::unique_lock lock(m_mutex);
    return m_cond.wait_for(lock, testsupport::kWorkWait, [&] {
      for (const auto s : m_states) {
        if (s == state) return true;
      }
      return false;
    });
  }
  // The last state, once a final one (5, 6 or 7) was reported; 0 after
  // testsupport::kWorkWait.
  TS::TRANSCODE_STATE WaitFinal() {
    std::unique_lock lock(m_mutex);
    const bool ended = m_cond.wait_for(lock, testsupport::kWorkWait, [&] {
      return !m_states.empty() && m_states.back() >= TS::TRANSCODE_STATE_ABORTED;
    });
    return ended ? m_states.back() : TS::TRANSCODE_STATE_IDLE;
  }

 private:
  std::mutex m_mutex;
  std::condition_variable m_cond;
  std::vector<TS::TRANSCODE_STATE> m_states;
};

class TrimCsvApiThreaded : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(MakeClip(m_clipFolder.path()));
    ASSERT_GE(Initialize(nullptr, &m_manager), 0);
    ASSERT_GE(m_manager->CreateLocalHost(&m_host), 0);
    const std::wstring root = m_clipFolder.path().wstring();
    ASSERT_EQ(m_host->CreateStructure(root.c_str(), 4, &m_structure), rc::OK);
    IStructureOperator* op = nullptr;
    ASSERT_EQ(m_structure->GetOperator(&op), rc::OK);
    exported_test::ScanDone done;
    op->AddStateListener(&done);
    CStructureOperationResult updated;
    ASSERT_EQ(op->Update(true, &updated), rc::OK);
    done.Wait();
    op->RemoveStateListener(&done);
    std::vector<IClip*> list;
    ASSERT_EQ(m_structure->GetClipList(&list), rc::OK);
    ASSERT_EQ(list.size(), 1u);
    m_clip = list.front();
    ASSERT_EQ(m_host->CreateTranscoder(&m_transcoder), rc::OK);
    ASSERT_EQ(m_transcoder->SetStateListener(&m_states), rc::OK);
  }
  void TearDown() override {
    if (m_transcoder != nullptr) {
      EXPECT_EQ(m_host->DeleteTranscoder(m_transcoder), rc::OK);
    }
    if (m_manager != nullptr) {
      EXPECT_EQ(Finalize(), rc::OK);
    }
  }

  RESULT Prepare(std::uint32_t format, const fs::path& output, const boost::any& videoParam) {
    TRANSCODE_PARAM job;
    job.video_format = format;
    job.output_path = output.wstring();
    job.video_param = videoParam;
    job.audio_format = FORMAT_NONE;
    IClip* const clip = m_clip;
    return m_transcoder->Prepare(&clip, &job);
  }
  RESULT Start(std::uint64_t first, std::uint64_t last) {
    TRANSCODE_RANGE range;
    range.clip = m_clip;
    range.first = first;
    range.last = last;
    TRANSCODE_OPTION option;
    option.duplication = 0;
    return m_transcoder->Start(&range, &option, &m_result);
  }
  // Starts the whole clip, holds the job before its first frame and cancels it.
  TS::TRANSCODE_STATE StartAndCancel() {
    if (Start(0, kFrames - 1) != rc::OK) return TS::TRANSCODE_STATE_IDLE;
    // The job opens the clip and its output before the first frame: the
    // pause is asked for long before that.
    EXPECT_EQ(m_transcoder->Pause(), rc::OK);
    EXPECT_TRUE(m_states.WaitFor(TS::TRANSCODE_STATE_PAUSED));
    EXPECT_EQ(m_transcoder->Cancel(), rc::OK);
    return m_states.WaitFinal();
  }

  testsupport::TempDir m_clipFolder;
  testsupport::TempDir m_outFolder;
  IHostManager* m_manager = nullptr;
  ILocalHost* m_host = nullptr;
  IStructure* m_structure = nullptr;
  IClip* m_clip = nullptr;
  ITranscoder* m_transcoder = nullptr;
  JobStates m_states;
  CTranscodeResult m_result;
};

// The rows of a tab-separated table as python's csv module reads them, one
// line each, cells joined by '|'.
std::string PythonRows(const fs::path& table) {
  const auto [code, out] = testsupport::Run(
      "python3 -c \"import csv, sys\n"
      "with open(sys.argv[1], newline='', encoding='latin-1') as f:\n"
      "    for row in csv.reader(f, delimiter='\\t'):\n"
      "        print('|'.join(row))\" '" +
      table.string() + "'");
  return code == 0 ? out : "python3 failed: " + out;
}

TEST_F(TrimCsvApiThreaded, TrimsARangeToTheEnd) {
  const fs::path out = m_outFolder / "A001C001_trim.MXF";
  ParamTrim trim;
  ASSERT_EQ(Prepare(FORMAT_TYPE_MXF, out, trim), rc::OK);
  ASSERT_EQ(Start(2, 9), rc::OK);
  ASSERT_EQ(m_states.WaitFinal(), TS::TRANSCODE_STATE_FINISHED)
      << "error " << std::hex << m_result.GetErrorResult();
  EXPECT_EQ(m_result.GetTranscodeProgress(), 100.0f);
  ASSERT_TRUE(fs::exists(out));

  QM_REQUIRE_TOOL("ffprobe");
  const auto [code, probe] = testsupport::Run(
      "ffprobe -v error -select_streams v:0 -show_entries format=duration:format_tags=timecode:stream=duration_ts,"
      "r_frame_rate -of default=nw=1 '" + out.string() + "'");
  EXPECT_EQ(code, 0) << probe;
  // Frames 2 to 9 of a clip starting at 01:02:30:00, 24 frames per second.
  EXPECT_NE(probe.find("TAG:timecode=01:02:30:02"), std::string::npos) << probe;
  EXPECT_NE(probe.find("r_frame_rate=24/1"), std::string::npos) << probe;
  EXPECT_NE(probe.find("duration_ts=8"), std::string::npos) << probe;
  EXPECT_NE(probe.find("duration=0.333333"), std::string::npos) << probe;
}

TEST_F(TrimCsvApiThreaded, CancelledTrimNamesItsUnfinishedFile) {
  const fs::path out = m_outFolder / "A001C001_trim.MXF";
  ParamTrim trim;
  ASSERT_EQ(Prepare(FORMAT_TYPE_MXF, out, trim), rc::OK);
  ASSERT_EQ(StartAndCancel(), TS::TRANSCODE_STATE_ABORTED);
  EXPECT_EQ(m_result.GetErrorString(), L"unfinished output: " + out.wstring());
}

TEST_F(TrimCsvApiThreaded, SpiritLevelTableToTheEnd) {
  const fs::path out = m_outFolder / "A001C001.csv";
  ASSERT_EQ(Prepare(FORMAT_METADATA_CSV, out, ITranscoder::CSV_MODE_SPIRIT_LEVEL), rc::OK);
  ASSERT_EQ(Start(0, kFrames - 1), rc::OK);
  ASSERT_EQ(m_states.WaitFinal(), TS::TRANSCODE_STATE_FINISHED)
      << "error " << std::hex << m_result.GetErrorResult();
  ASSERT_TRUE(fs::exists(out));
  // Lines end in CR LF.
  const std::string bytes = testsupport::ReadFile(out);
  EXPECT_EQ(bytes.rfind("\r\n"), bytes.size() - 2);

  std::string expected = "Index|Timecode|Camera Tilt Angle|Camera Roll Angle\n";
  for (int n = 0; n < kFrames; ++n) {
    char row[64];
    std::snprintf(row, sizeof row, "%d|01:02:30:%02d|%.5f|-0.50000\n", n + 1, n, n / 10.0);
    expected += row;
  }
  QM_REQUIRE_TOOL("python3");
  EXPECT_EQ(PythonRows(out), expected);
}

TEST_F(TrimCsvApiThreaded, CancelledTableLeavesNothingUnderItsName) {
  const fs::path out = m_outFolder / "A001C001.csv";
  ASSERT_EQ(Prepare(FORMAT_METADATA_CSV, out, ITranscoder::CSV_MODE_SPIRIT_LEVEL), rc::OK);
  ASSERT_EQ(StartAndCancel(), TS::TRANSCODE_STATE_ABORTED);
  EXPECT_FALSE(fs::exists(out));
}

}  // namespace trim_csv_api
