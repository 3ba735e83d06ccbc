// The trim and metadata graphs: their output folder policy, the node's path,
// and a metadata job through the transcoder with the engine's registry.
#include "pipeline/GraphSingle.h"
#include "pipeline/TranscodeRegistry.h"
#include "pipeline/TranscoderObject.h"

#include "nrt/XMLParser.h"

#include "LogCapture.h"
#include "MxfFixture.h"
#include "PipelineTestSupport.h"
#include "TestSupport.h"
#include "transcode/FakeClip.h"
#include "transcode/RecordingListener.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

namespace fs = std::filesystem;
namespace rc = corvel::rc;
using testsupport::LogCapture;
using testsupport::TempDir;

using pipelinetest::Option;
using pipelinetest::Touch;

namespace {

// Drives the trim and metadata graphs directly, then runs one metadata job through the transcoder.
// The direct tests give a graph its job with SetOption first and its clip range with SetParam
// second, because SetParam settles the output folder from the path the job named; the outcome is
// read back from the graph's node. The registry test checks that each factory builds the matching
// graph type. The fixture writes a six-frame MXF and the job for it, and its test compares the
// finished table byte for byte.
TEST(GraphSingleOutput, DuplicatePolicyAndTheNodePath) {
  struct Case {
    const char* existing;  // a file, or a folder when it ends in "/"
    std::uint32_t duplication;
    bool createSub;
    corvel::RESULT expected;
    bool intoSubFolder;
  };
  // Duplication 0 refuses a clash, 1 keeps the path as it is, and 2 or 7 moves the output into a
  // subfolder, but only on a clash: with "other" present, 2 creates no folder. createSub forces
  // the subfolder in either case, even with duplication 1.
  const Case cases[] = {
      {"out.mxf", 0, false, rc::ALREADY_EXISTS, false},
      {"out.mxf/", 0, false, rc::ALREADY_EXISTS, false},  // a folder of that name counts
      {"OUT.MXF", 0, false, rc::OK, false},               // letter case matters
      {"out.mxf", 1, false, rc::OK, false},
      {"out.mxf", 2, false, rc::OK, true},
      {"out.mxf", 7, false, rc::OK, true},
      {"other", 2, false, rc::OK, false},
      {"other", 0, true, rc::OK, true},
      {"out.mxf", 1, true, rc::OK, true},
  };
  for (const Case& c : cases) {
    for (const bool trim : {true, false}) {
      SCOPED_TRACE(std::string(c.existing) + " " + std::to_string(c.duplication) + (trim ? " trim" : " meta"));
      TempDir dir;
      const std::string existing = c.existing;
      if (existing.back() == '/') {
        // The slash only marks a folder and is cut off here, so "out.mxf/" creates a folder named
        // "out.mxf", the very name the job wants to write.
        fs::create_directory(dir / existing.substr(0, existing.size() - 1));
      } else {
        Touch(dir / existing);
      }
      testsupport::FakeClip clip;
      clip.displayName = L"A001C002.MXF";
      corvel::TRANSCODE_PARAM job;
      job.output_path = (dir.path() / "out.mxf").wstring();
      std::unique_ptr<IGraph> graph = trim ? CreateGraphTrim() : CreateGraphMeta();
      ASSERT_EQ(graph->SetOption(&job, {}), rc::OK);
      corvel::TRANSCODE_RANGE range{&clip, 0, 4};
      const corvel::TRANSCODE_OPTION option = Option(c.duplication, c.createSub);
      // The capture starts after SetOption, so the lines it holds come from SetParam.
      LogCapture log(2);
      EXPECT_EQ(graph->SetParam(&range, &option), c.expected);
      const std::string name = trim ? "<CGraphTrim::SetParam> <Find duplicate file>" : "<CGraphMeta::SetParam> <Find duplicate file>";
      // Checked both ways: a refusal must log the line and an accepted job must not.
      EXPECT_EQ(log.Has(name), c.expected == rc::ALREADY_EXISTS);
      if (c.expected != rc::OK) continue;
      // The subfolder takes the clip's display name without its extension: "A001C002.MXF" gives
      // "A001C002".
      const fs::path folder = c.intoSubFolder ? dir / "A001C002" : dir.path();
      // Also catches a folder created where none was called for.
      EXPECT_EQ(fs::is_directory(dir / "A001C002"), c.intoSubFolder);
      // The casts are unchecked and rely on `trim` having chosen the graph's type above.
      const std::wstring path = trim ? static_cast<CGraphTrim&>(*graph).TrimNode().OutputPath()
                                     : static_cast<CGraphMeta&>(*graph).MetaNode().OutputPath();
      EXPECT_EQ(path, (folder / "out.mxf").wstring());
    }
  }
}

TEST(GraphSingleOutput, MissingOutputFolderIsNoDuplicate) {
  TempDir dir;
  testsupport::FakeClip clip;
  corvel::TRANSCODE_PARAM job;
  // The folder "none" is never created, so the search for duplicates has nothing to list; that
  // must log one line and still return OK.
  job.output_path = (dir / "none" / "out.csv").wstring();
  CGraphMeta graph;
  ASSERT_EQ(graph.SetOption(&job, {}), rc::OK);
  corvel::TRANSCODE_RANGE range{&clip, 0, 4};
  const corvel::TRANSCODE_OPTION option = Option(0);
  LogCapture log(2);
  EXPECT_EQ(graph.SetParam(&range, &option), rc::OK);
  EXPECT_EQ(log.Count("<CGraphMeta::SetParam> <Directory search: "), 1);
  EXPECT_EQ(graph.GetTranscodeParam(), nullptr);
  EXPECT_EQ(graph.GetFramingSetting(), nullptr);
}

TEST(GraphSingleOutput, OptionsReachTheNodes) {
  corvel::TRANSCODE_PARAM job;
  // The path need not exist, as only SetOption runs here and no output is opened.
  job.output_path = L"/x/out.csv";
  job.video_param = corvel::ITranscoder::CSV_MODE_LENS;
  CGraphMeta meta;
  ASSERT_EQ(meta.SetOption(&job, {}), rc::OK);
  EXPECT_EQ(meta.MetaNode().Mode(), 0u);
  EXPECT_EQ(meta.OutputFileName(), L"out.csv");
  corvel::ParamTrim trimParam;
  trimParam.frame_mode = 3;
  // The same job is used again with another kind of parameter; the metadata graph's values were
  // checked before this overwrites them.
  job.video_param = trimParam;
  CGraphTrim trim;
  ASSERT_EQ(trim.SetOption(&job, {}), rc::OK);
  EXPECT_EQ(trim.TrimNode().FrameMode(), 3u);
}

TEST(GraphSingleOutput, RegistryHoldsTrimAndMetadata) {
  const auto factories = TranscodeGraphFactories();
  // These stop the test before at(), which would throw for an absent key.
  ASSERT_EQ(factories.count(GraphClass::Trim), 1u);
  ASSERT_EQ(factories.count(GraphClass::Meta), 1u);
  EXPECT_NE(dynamic_cast<CGraphTrim*>(factories.at(GraphClass::Trim)().get()), nullptr);
  EXPECT_NE(dynamic_cast<CGraphMeta*>(factories.at(GraphClass::Meta)().get()), nullptr);
}

// A spirit-level job through the transcoder: the table appears under its
// name once the job completed; a cancelled job leaves nothing there.
class MetaJobThreaded : public ::testing::Test {
 protected:
  void SetUp() override {
    // SetUp runs for each test, but the parser's initialisation belongs to the process, hence the
    // guard.
    if (!corvel::CXMLParser::IsInitialized()) corvel::CXMLParser::OneTimeInitialize();
    SetTranscodeFactoriesForTest(nullptr);
    testsupport::KitClip kit;
    kit.frames = 6;
    kit.systemItem = true;
    kit.systemRecord = [](int n) {
      std::array<std::uint8_t, 17> r{};
      r[1] = static_cast<std::uint8_t>(n);
      return r;
    };
    kit.data = [](int n) {
      // The first value is the frame number as four bytes, high byte first, and the second stays
      // zero. In the table the tilt therefore rises by about 0.000028 a frame (frame 2 prints
      // 0.00006) while the roll stays 0.00000.
      auto set = testsupport::UserSet(testsupport::PostureId(),
                                      {{0x8414, {0, 0, 0, static_cast<std::uint8_t>(n)}}, {0x8415, {0, 0, 0, 0}}});
      return testsupport::EncodeAncElement({set});
    };
    testsupport::WriteKitMxf(dir / "C.MXF", kit);
    clip.path = (dir / "C.MXF").wstring();
    job.video_format = corvel::FORMAT_METADATA_CSV;
    job.video_param = corvel::ITranscoder::CSV_MODE_SPIRIT_LEVEL;
    job.output_path = (dir / "C.csv").wstring();
  }

  TempDir dir;
  testsupport::FakeClip clip;
  corvel::TRANSCODE_PARAM job;
};

TEST_F(MetaJobThreaded, RunsToTheEnd) {
  CTranscoder t(pipelinetest::TestHooks());
  testsupport::RecordingListener listener;
  t.SetStateListener(&listener);
  corvel::IClip* handle = &clip;
  ASSERT_EQ(t.Prepare(&handle, &job), rc::OK);
  // Gives the rows 1 to 4 of a six-frame clip, so a row for frame 0 or 5 would show a range error.
  corvel::TRANSCODE_RANGE range{&clip, 1, 4};
  corvel::TRANSCODE_OPTION option;
  corvel::CTranscodeResult result;
  ASSERT_EQ(t.Start(&range, &option, &result), rc::OK);
  // The file may be read only after the final state, since the table gets its name on completion.
  ASSERT_TRUE(listener.WaitFinal());
  EXPECT_EQ(listener.States().back(), 6u);
  // Binary mode keeps the \r\n line ends as written for the comparison.
  std::ifstream in(dir / "C.csv", std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  EXPECT_EQ(text.str(),
            "Index\tTimecode\tCamera Tilt Angle\tCamera Roll Angle\r\n"
            "1\t00:00:00:01\t0.00003\t0.00000\r\n"
            "2\t00:00:00:02\t0.00006\t0.00000\r\n"
            "3\t00:00:00:03\t0.00008\t0.00000\r\n"
            "4\t00:00:00:04\t0.00011\t0.00000\r\n");
}

}  // namespace
