// The output folder policy of the transcode graphs and the ASC CDL file
// written next to the output, in temporary folders.
#include "pipeline/GraphTranscode.h"
#include "pipeline/OutputFolder.h"

#include "nrt/ExportXML.h"
#include "nrt/XMLParser.h"

#include "LogCapture.h"
#include "PipelineTestSupport.h"
#include "TestSupport.h"
#include "Tools.h"
#include "transcode/FakeClip.h"
#include "transcode/RecordingWriter.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

namespace fs = std::filesystem;
namespace rc = corvel::rc;
using testsupport::LogCapture;
using testsupport::RecordingAudioWriter;
using testsupport::RecordingVideoWriter;
using testsupport::TempDir;
using testsupport::WriterRecord;
using testsupport::WriterScript;

using pipelinetest::Option;
using pipelinetest::Touch;

namespace {

// Runs a transcode graph with scripted recording writers against temporary folders and checks
// where the output goes: into the output folder, into a subfolder named after the clip, or nowhere
// because a file of the job already exists. Run fills the parameters and calls SetOption, which
// opens the writers, and then SetParam, after which the folder policy has been applied. ExportCDL
// needs both calls behind it to write a file. Results are read from return codes, the writer
// records, the captured log and the disk.
std::wstring W(const fs::path& p) { return p.wstring(); }

// A transcode graph with a video and an audio writer and nothing else: what
// the policy sees of every transcode graph.
class PolicyGraph : public CGraphTranscode {
 public:
  // The base class goes first, and on its failure no writer is kept or opened. writers[0] must
  // exist and is the video writer; an optional second one is the audio writer, opened with the
  // video writer at hand because its target path is built on the video's base name.
  corvel::RESULT SetOption(const corvel::TRANSCODE_PARAM* param,
                           const std::vector<std::shared_ptr<IFormat>>& writers) override {
    const corvel::RESULT r = CGraphTranscode::SetOption(param, writers);
    if (r != rc::OK) return r;
    m_writers = writers;
    OpenVideoWriter(writers[0].get(), *param);
    if (writers.size() > 1) OpenAudioWriter(writers[1].get(), *param, writers[0].get());
    return rc::OK;
  }
  // Hands the writers over as plain pointers in the order SetOption received them, so SetOption
  // has to run first.
  corvel::RESULT SetParam(const corvel::TRANSCODE_RANGE* range, const corvel::TRANSCODE_OPTION* option) override {
    std::vector<IFormat*> plain;
    for (const auto& w : m_writers) plain.push_back(w.get());
    return SetParamWithWriters(range, option, plain);
  }

 private:
  // Shared ownership keeps the writers alive between SetOption and SetParam, when the caller's own
  // vector may be gone.
  std::vector<std::shared_ptr<IFormat>> m_writers;
};

class OutputFolderTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // SetUp runs before each test, while the XML parser is set up for the whole process, hence the
    // check.
    if (!corvel::CXMLParser::IsInitialized()) corvel::CXMLParser::OneTimeInitialize();
    // The subfolder takes this name without its extension: A001C002.MXF gives A001C002.
    clip.displayName = L"A001C002.MXF";
  }

  // Builds the graph on output folder `folder`, video writer answering for
  // `videoFiles`, and runs SetParam with the option.
  corvel::RESULT Run(const fs::path& folder, corvel::TRANSCODE_OPTION option, bool exportCdl = true,
                     std::vector<std::wstring> videoFiles = {L"clip_0000000.dpx"}) {
    // Only the path and the CDL switch are overwritten here; the rest of param stays, so a test
    // can set color_param before calling Run.
    param.output_path = W(folder / "clip_%07d.dpx");
    param.export_cdl = exportCdl;
    WriterScript vs;
    vs.baseName = L"clip";
    // These are the names the duplicate check looks for on behalf of the video writer. The writers
    // only record, so the names have to be scripted.
    vs.outputFiles = std::move(videoFiles);
    WriterScript as;
    as.outputFiles = {L"clip_01.wav"};
    std::vector<std::shared_ptr<IFormat>> writers{std::make_shared<RecordingVideoWriter>(vs, video),
                                                  std::make_shared<RecordingAudioWriter>(as, audio)};
    // An ASSERT macro returns without a value and would not compile in a function that returns a
    // RESULT.
    EXPECT_EQ(graph.SetOption(&param, writers), rc::OK);
    // The range and the option end with this call, but the clip is a fixture member and is still
    // alive when a test calls ExportCDL afterwards.
    corvel::TRANSCODE_RANGE range{&clip, 0, 9};
    return graph.SetParam(&range, &option);
  }

  // Members are destroyed in reverse order, so the graph goes before the parameters, the clip and
  // the folder it worked with.
  TempDir dir;
  testsupport::FakeClip clip;
  corvel::TRANSCODE_PARAM param;
  PolicyGraph graph;
  std::shared_ptr<WriterRecord> video = std::make_shared<WriterRecord>();
  std::shared_ptr<WriterRecord> audio = std::make_shared<WriterRecord>();
};

TEST_F(OutputFolderTest, WritersOpenOnTheOutputAndTheCdlNameFollowsTheVideoBaseName) {
  ASSERT_EQ(Run(dir.path(), Option(0)), rc::OK);
  EXPECT_EQ(video->target.path, W(dir.path() / "clip_%07d.dpx"));
  // The audio target has the video's base name without the frame number pattern or an extension.
  EXPECT_EQ(audio->target.path, W(dir.path() / "clip"));
  EXPECT_EQ(graph.CdlFileName(), L"clip.cdl");
  EXPECT_EQ(video->initializes, 1);
  EXPECT_EQ(audio->initializes, 1);
}

TEST_F(OutputFolderTest, DuplicateFileFailsOrMovesTheJobIntoASubFolder) {
  struct Case {
    const char* existing;
    std::uint32_t duplication;
    corvel::RESULT expected;
    bool subFolder;
  };
  // Each row puts one file into an otherwise empty folder. With clip.cdl present, 0 refuses the
  // job, 1 goes ahead in place and 2 moves it to the subfolder. With other.dpx, 2 moves nothing,
  // because the job would not write that name.
  const Case cases[] = {
      {"clip.cdl", 0, rc::ALREADY_EXISTS, false},          // only the CDL file is there
      {"clip_0000000.dpx", 0, rc::ALREADY_EXISTS, false},  // a video file
      {"clip_01.wav", 0, rc::ALREADY_EXISTS, false},       // an audio file
      {"CLIP.cdl", 0, rc::OK, false},                      // letter case matters
      {"other.dpx", 0, rc::OK, false},
      {"clip.cdl", 1, rc::OK, false},  // overwrite: nothing is checked
      {"clip.cdl", 2, rc::OK, true},
      {"clip_0000000.dpx", 5, rc::OK, true},  // any other value acts like 2
      {"other.dpx", 2, rc::OK, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.existing) + " duplication " + std::to_string(c.duplication));
    TempDir out;
    Touch(out.path() / c.existing);
    // The graph and the parameters are shared by all rows, so new records keep one row's
    // directories out of the next. The shared graph also shows that a row after a subfolder case
    // starts again from its own folder.
    video = std::make_shared<WriterRecord>();
    audio = std::make_shared<WriterRecord>();
    LogCapture log(2);
    EXPECT_EQ(Run(out.path(), Option(c.duplication)), c.expected);
    // The message belongs to the refusal only: a duplicate that leads to a subfolder does not log
    // it.
    EXPECT_EQ(log.Has("<CGraphTranscode::SetOption> <Find duplicate file>"), c.expected == rc::ALREADY_EXISTS);
    const fs::path sub = out.path() / "A001C002";
    EXPECT_EQ(fs::is_directory(sub), c.subFolder);
    if (c.subFolder) {
      EXPECT_EQ(graph.OutputFolder(), W(sub));
      EXPECT_EQ(video->directories, std::vector<std::wstring>{W(sub)});
      EXPECT_EQ(audio->directories, std::vector<std::wstring>{W(sub)});
    } else {
      // Holds for the refused rows too: a failed job leaves the output folder as it was given.
      EXPECT_EQ(graph.OutputFolder(), W(out.path()));
      EXPECT_TRUE(video->directories.empty());
    }
  }
}

TEST_F(OutputFolderTest, CreateSubFolderAlwaysMakesOne) {
  // The folder is empty, so no duplicate can be the cause of the subfolder; the option alone makes
  // it, even with overwrite.
  for (std::uint32_t duplication : {0u, 1u, 2u}) {
    TempDir out;
    video = std::make_shared<WriterRecord>();
    audio = std::make_shared<WriterRecord>();
    ASSERT_EQ(Run(out.path(), Option(duplication, true)), rc::OK);
    EXPECT_TRUE(fs::is_directory(out.path() / "A001C002"));
    // One entry means the writer was redirected once, not once for the option and again for the
    // duplicate policy.
    EXPECT_EQ(video->directories.size(), 1u);
    EXPECT_EQ(audio->directories.size(), 1u);
  }
}

TEST_F(OutputFolderTest, SubFolderThatCannotBeMadeFails) {
  // The output folder is a file's child: nothing can be created in it.
  Touch(dir.path() / "file");
  LogCapture log(2);
  // The parent is a regular file, so making file/A001C002 fails whatever rights the test runs
  // with.
  EXPECT_EQ(Run(dir.path() / "file", Option(0, true)), rc::FAIL);
  EXPECT_TRUE(log.Has("<CGraphBase::CreateDirectory> <Cannot create directory:"));
}

TEST_F(OutputFolderTest, MissingOutputFolderIsNoDuplicateAndLogsAtLevelTwo) {
  const fs::path missing = dir.path() / "missing";
  {
    LogCapture log(2);
    EXPECT_EQ(Run(missing, Option(0)), rc::OK);
    // The failed listing is logged once and counts as an empty folder, so the job goes on.
    EXPECT_EQ(log.Count("<CGraphTranscode::SetOption> <Directory search: "), 1);
  }
  {
    // Overwrite lists nothing.
    LogCapture log(2);
    EXPECT_EQ(Run(missing, Option(1)), rc::OK);
    EXPECT_EQ(log.Count("Directory search"), 0);
  }
  {
    // Level 1 drops the message but the result stays OK. Each capture sits in its own block so
    // that it ends before the next begins.
    LogCapture log(1);
    EXPECT_EQ(Run(missing, Option(0)), rc::OK);
    EXPECT_EQ(log.Count("Directory search"), 0);
  }
}

TEST(ListDirectoryTest, ListsEveryEntryOnceWithoutRecursing) {
  TempDir dir;
  Touch(dir.path() / "a");
  fs::create_directory(dir.path() / "b");
  Touch(dir.path() / "b" / "c");
  // The old entry must vanish: the function replaces the list instead of adding to it.
  std::vector<std::wstring> list{L"stale"};
  ListDirectory(W(dir.path()), &list, nullptr, nullptr);
  // Directory iteration has no defined order, so the list is sorted before it is compared.
  std::sort(list.begin(), list.end());
  // Entries are full paths, and b/c is missing because the listing stays on one level.
  EXPECT_EQ(list, (std::vector<std::wstring>{W(dir.path() / "a"), W(dir.path() / "b")}));
  EXPECT_EQ(EntryFileName(list[1]), L"b");
  // Without names a failure is silent; the list is emptied.
  testsupport::LogCapture log(2);
  ListDirectory(W(dir.path() / "none"), &list, nullptr, nullptr);
  EXPECT_TRUE(list.empty());
  EXPECT_EQ(log.Count("none"), 0);
}

TEST_F(OutputFolderTest, CdlIsWrittenIntoTheSubFolderAndReadsBack) {
  // This file makes the job a duplicate, so policy 2 sends the new CDL to the subfolder.
  Touch(dir.path() / "clip.cdl");
  param.color_param.cdl_enable = false;  // written whatever this says
  // Three slopes, three offsets, three powers, then the saturation. The values differ within each
  // group, so swapped channels would show.
  const float values[10] = {1.1f, 0.9f, 1.05f, 0.01f, -0.02f, 0.03f, 1.2f, 0.8f, 1.0f, 0.75f};
  std::copy(values, values + 10, param.color_param.asc_cdl);
  ASSERT_EQ(Run(dir.path(), Option(2)), rc::OK);
  ASSERT_EQ(graph.ExportCDL(), rc::OK);
  const fs::path cdl = dir.path() / "A001C002" / "clip.cdl";
  ASSERT_TRUE(fs::exists(cdl));
  corvel::ColorCorrection back;
  ASSERT_EQ(corvel::nrt::ReadAscCdlFile(cdl.wstring().c_str(), &back), rc::OK);
  for (int i = 0; i < 3; ++i) {
    // The values pass through decimal text, so they are compared within a few units in the last
    // place.
    EXPECT_FLOAT_EQ(back.slope[i], values[i]);
    EXPECT_FLOAT_EQ(back.offset[i], values[3 + i]);
    EXPECT_FLOAT_EQ(back.power[i], values[6 + i]);
  }
  EXPECT_FLOAT_EQ(back.saturation, values[9]);
  EXPECT_EQ(testsupport::XmllintErrors(cdl), "");

  // OpenColorIO bakes the file into a 3x3x3 cube: each entry is the ASC CDL
  // formula of its grid point, in OpenColorIO's style for CDL files without
  // clamping (slope and offset, power of positive values, saturation about
  // Rec.709 luma).
  QM_REQUIRE_TOOL("ociobakelut");
  // The tool takes the first correction of the file by index, and --stdout returns the cube as
  // text to parse here.
  const auto [status, text] =
      testsupport::Run("ociobakelut --cccid 0 --lut '" + cdl.string() + "' --format iridas_cube --cubesize 3 --stdout");
  ASSERT_EQ(status, 0) << text;
  std::istringstream lines(text);
  std::vector<std::array<double, 3>> cube;
  for (std::string line; std::getline(lines, line);) {
    std::istringstream row(line);
    std::array<double, 3> v{};
    // Header lines begin with a word, fail to parse as three numbers and are skipped.
    if (row >> v[0] >> v[1] >> v[2]) cube.push_back(v);
  }
  // 3 x 3 x 3 entries; the indexing below relies on this count.
  ASSERT_EQ(cube.size(), 27u) << text;
  // Red at 0.5 gives 0.5 * 1.1 + 0.01 = 0.56, then 0.56^1.2, about 0.499. Green at 0 gives -0.02
  // and is passed through, since a negative base with a fractional power would be NaN.
  auto sop = [&](double x, int c) {
    const double y = x * values[c] + values[3 + c];
    return y > 0.0 ? std::pow(y, double(values[6 + c])) : y;
  };
  for (int b = 0; b < 3; ++b)
    for (int g = 0; g < 3; ++g)
      for (int r = 0; r < 3; ++r) {
        const double in[3] = {r / 2.0, g / 2.0, b / 2.0};
        double out[3];
        for (int c = 0; c < 3; ++c) out[c] = sop(in[c], c);
        const double luma = 0.2126 * out[0] + 0.7152 * out[1] + 0.0722 * out[2];
        for (int c = 0; c < 3; ++c) {
          // With a saturation of 0.75 each channel moves a quarter of the way towards luma. The
          // luma weights add up to 1, so equal channels stay unchanged.
          const double expected = luma + values[9] * (out[c] - luma);
          // Red runs fastest in the cube: r = 1, g = 2, b = 0 is entry 1 + 6 + 0 = 7.
          EXPECT_NEAR(cube[static_cast<std::size_t>(r + 3 * g + 9 * b)][static_cast<std::size_t>(c)], expected, 1e-4)
              << r << g << b << " channel " << c;
        }
      }
}

TEST_F(OutputFolderTest, ExportCdlFailures) {
  {
    // No CDL asked for: nothing written, also before SetParam.
    PolicyGraph g;
    param.output_path = W(dir.path() / "clip.dpx");
    param.export_cdl = false;
    std::vector<std::shared_ptr<IFormat>> writers{std::make_shared<RecordingVideoWriter>(WriterScript{}, video)};
    ASSERT_EQ(g.SetOption(&param, writers), rc::OK);
    EXPECT_EQ(g.ExportCDL(), rc::OK);
  }
  {
    PolicyGraph g;
    param.export_cdl = true;
    std::vector<std::shared_ptr<IFormat>> writers{std::make_shared<RecordingVideoWriter>(WriterScript{}, video)};
    // The CDL is asked for, but without SetParam the graph has no clip to export from.
    ASSERT_EQ(g.SetOption(&param, writers), rc::OK);
    LogCapture log(2);
    EXPECT_EQ(g.ExportCDL(), rc::FAIL);
    EXPECT_TRUE(log.Has("<CGrpahTranscode::ExportCDL> <Not initialized>"));
  }
  {
    clip.hasMeta = false;
    // Missing metadata does not stop SetParam; it only shows at the export.
    ASSERT_EQ(Run(dir.path(), Option(1)), rc::OK);
    LogCapture log(2);
    EXPECT_EQ(graph.ExportCDL(), rc::FAIL);
    EXPECT_TRUE(log.Has("<CGrpahTranscode::ExportCDL> <Cannot get ClipMeta>"));
    clip.hasMeta = true;
  }
  {
    PolicyGraph g;
    param.output_path = W(dir.path() / "gone" / "clip.dpx");
    std::vector<std::shared_ptr<IFormat>> writers{std::make_shared<RecordingVideoWriter>(WriterScript{}, video)};
    ASSERT_EQ(g.SetOption(&param, writers), rc::OK);
    corvel::TRANSCODE_RANGE range{&clip, 0, 0};
    // Overwrite skips the listing, so SetParam passes although the folder does not exist. The
    // missing folder first matters when the file is written, which has its own code,
    // FILE_OPERATION. export_cdl is still true from the Run above.
    const corvel::TRANSCODE_OPTION o = Option(1);
    ASSERT_EQ(g.SetParam(&range, &o), rc::OK);
    LogCapture log(2);
    EXPECT_EQ(g.ExportCDL(), rc::FILE_OPERATION);
    EXPECT_TRUE(log.Has("<CGrpahTranscode::ExportCDL> <Failed to export cdl>"));
  }
}

TEST_F(OutputFolderTest, ColourSettingsAreLoggedAtLevelTwo) {
  param.color_param.input_color = 8;
  // The same number 8 is logged as REC2020 for the input colour and as NONE here, so the two
  // fields do not share their names.
  param.color_param.ict_color = 8;
  param.color_param.input_gamma = 9;
  param.color_param.ict_lut_name = L"MyLook";
  LogCapture log(2);
  Run(dir.path(), Option(1));
  EXPECT_TRUE(log.Has("input_color         = REC2020"));
  EXPECT_TRUE(log.Has("ict_color           = NONE"));
  EXPECT_TRUE(log.Has("input_gamma         = GAMMA24"));
  EXPECT_TRUE(log.Has("ict_lut_name        = MyLook"));
  // The test leaves asc_cdl and hdr_out_name alone, so these lines show their defaults.
  EXPECT_TRUE(log.Has("asc_cdl             = 1.0000000 1.0000000 1.0000000"));
  EXPECT_TRUE(log.Has("                    = 1.0000000"));
  EXPECT_TRUE(log.Has("hdr_out_name        = DEFAULT"));
}

}  // namespace
