// The graph base, edges, node base and the output folder helpers.
#include "TestSupport.h"
#include "pipeline/Graph.h"
#include "transcode/FakeClip.h"
#include "transcode/FakeNodes.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

namespace fs = std::filesystem;
using corvel::RESULT;
namespace rc = corvel::rc;
using testsupport::NodeGraph;

namespace {

// A node that answers what it was told and records what was asked.
class ScriptNode : public CNodeBase {
 public:
  // The log is a pointer the node does not own. Nodes of one test share it, so a single list shows
  // the order of calls across nodes. The result is what Process returns; Initialize and Finalize
  // answer from their own fields.
  explicit ScriptNode(std::vector<std::string>* log, std::string name, RESULT result = 0)
      : m_log(log), m_name(std::move(name)), m_result(result) {}
  RESULT Initialize(IGraphProperty*) override {
    m_log->push_back("init " + m_name);
    return initResult;
  }
  RESULT Finalize() override {
    m_log->push_back("finalize " + m_name);
    return finalizeResult;
  }
  RESULT Process(const std::uint64_t* frame) override {
    m_log->push_back(m_name + " " + std::to_string(*frame));
    return m_result;
  }
  void Cancel() override { m_log->push_back("cancel " + m_name); }
  // Records the call, then lets the base drop the edges. Without the base call they would stay,
  // and no test could see a count of zero inputs after Finalize.
  void ClearEdges() override {
    m_log->push_back("clear " + m_name);
    CNodeBase::ClearEdges();
  }
  bool GetFormat(VideoFrameFormat* out) override {
    if (!gives) return false;
    *out = offered;
    return true;
  }
  bool NegotiateFormat(VideoFrameFormat* f) override {
    negotiated = *f;
    return accepts;
  }
  bool SetFormat(const VideoFrameFormat* f) override {
    settled = *f;
    return true;
  }
  // Appends, so paths already collected from other nodes survive.
  void GetUnfinishedOutput(std::vector<std::wstring>* paths) override {
    paths->insert(paths->end(), unfinished.begin(), unfinished.end());
  }
  using CNodeBase::Input;
  using CNodeBase::InputCount;
  using CNodeBase::Output;
  using CNodeBase::OutputCount;

  RESULT initResult = 0;
  RESULT finalizeResult = 0;
  bool gives = true;
  bool accepts = true;
  // No value here is 1920/1080, about 1.778, so an aspect of that size seen after linking was
  // computed on the way and not copied from this offer.
  VideoFrameFormat offered{1920, 1080, 10, 0, 2, 1, 1, 0.0f};
  VideoFrameFormat negotiated;
  VideoFrameFormat settled;
  std::vector<std::wstring> unfinished;

 private:
  std::vector<std::string>* m_log;
  std::string m_name;
  RESULT m_result;
};

class Buffer : public CBuf {
 public:
  explicit Buffer(std::uint32_t planes) : CBuf(planes) {}
};

}  // namespace

TEST(GraphCore, ProcessRunsNodesInOrderAndStopsAtTheFirstFailure) {
  NodeGraph empty;
  const std::uint64_t frame = 4;
  EXPECT_EQ(empty.Process(&frame), rc::OK);

  std::vector<std::string> log;
  ScriptNode a(&log, "a");
  ScriptNode b(&log, "b", rc::FAIL);
  ScriptNode c(&log, "c");
  NodeGraph g;
  g.AddNode(&a);
  g.AddNode(&b);
  g.AddNode(&c);
  EXPECT_EQ(g.Process(&frame), rc::FAIL);
  EXPECT_EQ(log, (std::vector<std::string>{"a 4", "b 4"}));
}

TEST(GraphCore, CancelForwardsOnceAndEveryLaterProcessReturnsOne) {
  std::vector<std::string> log;
  ScriptNode a(&log, "a");
  ScriptNode b(&log, "b");
  NodeGraph g;
  g.AddNode(&a);
  g.AddNode(&b);
  g.Cancel();
  EXPECT_TRUE(g.IsCancelled());
  EXPECT_EQ(log, (std::vector<std::string>{"cancel a", "cancel b"}));
  const std::uint64_t frame = 0;
  // A cancelled graph answers 1 before it reaches a node: no "a 0" joins the two cancel entries in
  // the log.
  EXPECT_EQ(g.Process(&frame), 1);
  EXPECT_EQ(log.size(), 2u);  // no node saw the frame
}

TEST(GraphCore, BaseOperationsAndProperties) {
  NodeGraph g;
  EXPECT_EQ(g.GetParallelCount(), 3);
  g.SetParallelCount(5);
  EXPECT_EQ(g.GetParallelCount(), 5);
  // A marker value: the base reports success without writing, so a caller must set the size
  // beforehand or it reads whatever was there.
  std::uint64_t size = 77;
  EXPECT_EQ(g.GetFrameSize(&size), rc::OK);
  EXPECT_EQ(size, 77u);  // nothing written
  EXPECT_EQ(g.Prepare(), rc::OK);
  EXPECT_EQ(g.Unprepare(), rc::OK);
  EXPECT_EQ(g.Create(), rc::OK);
  EXPECT_EQ(g.ExportCDL(), rc::OK);
  EXPECT_EQ(g.CloseFormats(), rc::OK);
  EXPECT_EQ(g.SetOption(nullptr, {}), rc::OK);
  EXPECT_EQ(g.GetTranscodeParam(), nullptr);
  EXPECT_EQ(g.GetDebayerSetting(), nullptr);
  EXPECT_EQ(g.GetFramingSetting(), nullptr);

  testsupport::FakeClip clip;
  // The range includes both ends, so 100 to 149 is 149 - 100 + 1 = 50 frames. The graph gives back
  // the same clip pointer it was handed.
  corvel::TRANSCODE_RANGE range{&clip, 100, 149};
  corvel::TRANSCODE_OPTION option{2, true};
  EXPECT_EQ(g.SetParam(&range, &option), rc::OK);
  EXPECT_EQ(g.GetClip(), &clip);
  EXPECT_EQ(g.GetStartFrame(), 100u);
  EXPECT_EQ(g.GetFrameCount(), 50u);
  corvel::TRANSCODE_OPTION copy;
  g.GetWord(&copy);
  EXPECT_EQ(copy.duplication, 2u);
  EXPECT_TRUE(copy.create_sub_folder);
}

TEST(GraphCore, EdgesKeepTheFirstBufferAndGiveItOnce) {
  CEdge edge;
  // The test keeps its own reference to each buffer, so a use count of 1 proves that the edge
  // holds none.
  auto first = std::make_shared<Buffer>(1);
  auto second = std::make_shared<Buffer>(2);
  const std::uint64_t f3 = 3;
  const std::uint64_t f4 = 4;
  edge.Put(&f3, first);
  edge.Put(&f3, second);
  EXPECT_EQ(second.use_count(), 1);  // dropped
  // Asking for a frame the edge does not hold returns null and leaves the stored buffer alone, as
  // the Take of frame 3 right after shows. That Take empties the edge, so a repeat gets null.
  EXPECT_EQ(edge.Take(&f4), nullptr);
  EXPECT_EQ(edge.Take(&f3), first);
  EXPECT_EQ(edge.Take(&f3), nullptr);
  edge.Put(&f4, second);
  edge.Clear();
  EXPECT_EQ(second.use_count(), 1);
  EXPECT_EQ(edge.Take(&f4), nullptr);
}

TEST(GraphCore, ConnectLeavesEmptySlotsAtChainEnds) {
  std::vector<std::string> log;
  ScriptNode reader(&log, "reader");
  ScriptNode writer(&log, "writer");
  NodeGraph g;
  // Slots are numbered by the order of Connect calls, and a null end still uses up a slot on the
  // other node. The reader thus has outputs {null, edge} and the writer inputs {edge, null}.
  // Swapping two calls would shift these indexes.
  g.Connect(&reader, nullptr);  // an empty first output
  g.Connect(&reader, &writer);
  g.Connect(nullptr, &writer);
  g.Connect(nullptr, nullptr);
  ASSERT_EQ(reader.OutputCount(), 2u);
  EXPECT_EQ(reader.Output(0), nullptr);
  ASSERT_NE(reader.Output(1), nullptr);
  ASSERT_EQ(writer.InputCount(), 2u);
  EXPECT_EQ(writer.Input(0), reader.Output(1));
  EXPECT_EQ(writer.Input(1), nullptr);
  EXPECT_EQ(reader.InputCount(), 0u);

  CEdge e;
  EXPECT_EQ(reader.AddEdge(&e, 7), &e);  // another direction is ignored
  EXPECT_EQ(reader.OutputCount(), 2u);
  EXPECT_EQ(reader.InputCount(), 0u);
}

TEST(GraphCore, InitNodesReturnsTheFirstFailure) {
  std::vector<std::string> log;
  ScriptNode a(&log, "a");
  ScriptNode b(&log, "b");
  ScriptNode c(&log, "c");
  b.initResult = rc::INVALID_CLIP;
  NodeGraph g;
  for (ScriptNode* n : {&a, &b, &c}) g.AddNode(n);
  EXPECT_EQ(g.InitNodes(), rc::INVALID_CLIP);
  EXPECT_EQ(log, (std::vector<std::string>{"init a", "init b"}));
}

TEST(GraphCore, FinalizeStopsAtAFailureButClearsEverything) {
  std::vector<std::string> log;
  ScriptNode a(&log, "a");
  ScriptNode b(&log, "b");
  ScriptNode c(&log, "c");
  b.finalizeResult = rc::FAIL;
  NodeGraph g;
  for (ScriptNode* n : {&a, &b, &c}) g.AddNode(n);
  g.Connect(&a, &b);
  g.Connect(&b, &c);
  // b's failure ends the finalize round, so c is missing from it, yet the graph returns OK and
  // still clears all three nodes. The result therefore does not tell whether each node finalized.
  EXPECT_EQ(g.Finalize(), rc::OK);
  EXPECT_EQ(log, (std::vector<std::string>{"finalize a", "finalize b", "clear a", "clear b", "clear c"}));
  EXPECT_EQ(b.InputCount(), 0u);
  const std::uint64_t frame = 0;
  log.clear();
  EXPECT_EQ(g.Process(&frame), rc::OK);  // the node list is empty now
  EXPECT_TRUE(log.empty());
}

TEST(GraphCore, LinkFormatNegotiatesFromTheWriterBack) {
  std::vector<std::string> log;
  ScriptNode converter(&log, "converter");
  ScriptNode writer(&log, "writer");
  NodeGraph g;
  // The writer's offer gains its aspect, 1920/1080, the converter is asked to accept it, and the
  // writer is then given the format with that aspect filled in.
  EXPECT_TRUE(g.LinkFormat(&converter, &writer));
  EXPECT_FLOAT_EQ(converter.negotiated.aspect, 1920.0f / 1080.0f);
  EXPECT_EQ(converter.negotiated.bits, 10u);
  EXPECT_FLOAT_EQ(writer.settled.aspect, 1920.0f / 1080.0f);

  writer.gives = false;
  EXPECT_FALSE(g.LinkFormat(&converter, &writer));
  writer.gives = true;
  converter.accepts = false;
  EXPECT_FALSE(g.LinkFormat(&converter, &writer));
}

TEST(GraphCore, UnfinishedOutputComesFromTheNodes) {
  std::vector<std::string> log;
  ScriptNode trim(&log, "trim");
  ScriptNode other(&log, "other");
  trim.unfinished = {L"/out/A001C002.MXF"};
  NodeGraph g;
  g.AddNode(&other);
  g.AddNode(&trim);
  std::vector<std::wstring> paths;
  g.GetUnfinishedOutput(&paths);
  EXPECT_EQ(paths, std::vector<std::wstring>{L"/out/A001C002.MXF"});
}

TEST(GraphCore, FrameOrderGateLetsTheNextFrameThrough) {
  FrameOrderGate gate;
  const std::uint64_t zero = 0;
  // False means the frame may go on, true that the gate was cancelled. The gate starts at frame 0,
  // and one Advance makes it frame 1's turn.
  EXPECT_FALSE(gate.WaitTurn(&zero));
  gate.Advance();
  const std::uint64_t one = 1;
  EXPECT_FALSE(gate.WaitTurn(&one));
  EXPECT_EQ(gate.Passed(), 1u);
  gate.SetCancel();
  // Just one frame has passed, so 5 is not next. Nothing else here would advance the gate, so
  // without the cancel this single-threaded wait would not end.
  const std::uint64_t five = 5;
  EXPECT_TRUE(gate.WaitTurn(&five));  // cancelled: returns at once
}

// ---------------------------------------------------------------- output folder

TEST(GraphOutputFolder, SetDirectorySplitsTheCompletePath) {
  NodeGraph g;
  EXPECT_EQ(g.SetDirectory(L"/out/A001%06d.dpx"), rc::OK);
  EXPECT_EQ(g.OutputFolder(), L"/out");
  EXPECT_EQ(g.OutputFileName(), L"A001%06d.dpx");

  // Backslashes separate folders too; a relative path is completed against
  // the current folder.
  EXPECT_EQ(g.SetDirectory(L"D:\\out\\A001%06d.dpx"), rc::OK);
  EXPECT_EQ(g.OutputFileName(), L"A001%06d.dpx");
  const std::wstring cwd = fs::current_path().wstring();
  // "D:" is an ordinary folder name here, so the path counts as relative and lands below the
  // current folder, with its backslashes turned into slashes.
  EXPECT_EQ(g.OutputFolder(), cwd + L"/D:/out");

  EXPECT_EQ(g.SetDirectory(L"/out/sub/../clip.mxf"), rc::OK);
  EXPECT_EQ(g.OutputFolder(), L"/out");
  EXPECT_EQ(g.SetDirectory(L""), rc::FAIL);
}

struct FolderCase {
  const char* label;
  std::wstring displayName;
  bool hasMeta;
  std::vector<std::string> existing;
  std::string expected;  // folder made inside the output folder
};

class GraphCreateDirectory : public ::testing::TestWithParam<FolderCase> {};

TEST_P(GraphCreateDirectory, MakesTheClipFolderInsideTheOutputFolder) {
  const FolderCase& c = GetParam();
  testsupport::TempDir dir;
  const fs::path out = dir / "out";
  fs::create_directories(out);
  for (const auto& e : c.existing) fs::create_directories(out / e);

  testsupport::FakeClip clip;
  // displayName is the first choice for the folder. fileName stands by for clips without metadata
  // or with a name that yields nothing usable, and gives C0001 once its extension is gone.
  clip.displayName = c.displayName;
  clip.hasMeta = c.hasMeta;
  clip.fileName = L"C0001.MXF";
  NodeGraph g;
  corvel::TRANSCODE_RANGE range{&clip, 0, 0};
  g.SetParam(&range, nullptr);
  ASSERT_EQ(g.SetDirectory((out / "clip.mxf").wstring()), rc::OK);
  ASSERT_EQ(g.CreateDirectory(), rc::OK);
  const fs::path made = out / c.expected;
  // CreateDirectory also moves the graph's output folder to the new one, so OutputFolder now
  // differs from what SetDirectory stored.
  EXPECT_EQ(g.OutputFolder(), made.wstring());
  EXPECT_TRUE(fs::is_directory(made));
  EXPECT_EQ(made.parent_path(), out);
  // Nothing appeared anywhere else.
  std::size_t entries = 0;
  for (const auto& e : fs::recursive_directory_iterator(dir.path())) {
    (void)e;
    ++entries;
  }
  // Counted from the temporary folder down: out itself, the folders already there and the one new
  // one. For Numbered that is 1 + 2 + 1 = 4.
  EXPECT_EQ(entries, 1 + c.existing.size() + 1);
}

// The extension goes first, then a bracketed range with a dash, along with the separators before
// it. Slashes, backslashes and NULs become underscores. "../../x" is cut at its last dot to "../."
// and ends as ".._.", while "...mov" is cut to "..", which is refused in favour of the file name.
// A leading dot starts no extension, so .hidden stays whole. If the name is taken, a number is
// added: with A001C002 and A001C002_02 present, the next is _03.
INSTANTIATE_TEST_SUITE_P(
    Names, GraphCreateDirectory,
    ::testing::Values(
        FolderCase{"Numbered", L"A001C002.MXF", true, {"A001C002", "A001C002_02"}, "A001C002_03"},
        FolderCase{"Plain", L"A001C002.MXF", true, {}, "A001C002"},
        FolderCase{"LeadingDot", L".hidden", true, {}, ".hidden"},
        FolderCase{"LastDot", L"clip.final.mov", true, {}, "clip.final"},
        FolderCase{"FrameRange", L"A001C002_[000100-000250].MXF", true, {}, "A001C002"},
        FolderCase{"FrameRangeSeparators", L"A001C002_-[1-2]", true, {}, "A001C002"},
        FolderCase{"NotARange", L"A001[12]", true, {}, "A001[12]"},
        FolderCase{"NoMetadata", L"ignored", false, {}, "C0001"},
        // Display names are card metadata: they never leave the folder.
        FolderCase{"Climbing", L"../../x", true, {}, ".._."},
        FolderCase{"Separator", L"a/b", true, {}, "a_b"},
        FolderCase{"Backslash", L"a\\b.MXF", true, {}, "a_b"},
        FolderCase{"DotDot", L"..", true, {}, "C0001"},
        FolderCase{"DotDotAfterTheExtension", L"...mov", true, {}, "C0001"},
        FolderCase{"Empty", L"", true, {}, "C0001"},
        FolderCase{"Nul", std::wstring(L"a\0b", 3), true, {}, "a_b"}),
    [](const auto& info) { return std::string(info.param.label); });

TEST(GraphOutputFolder, CreateDirectoryFailureIsLoggedAndReturned) {
  testsupport::TempDir dir;
  testsupport::WriteFile(dir / "file", "x");
  testsupport::FakeClip clip;
  NodeGraph g;
  corvel::TRANSCODE_RANGE range{&clip, 0, 0};
  g.SetParam(&range, nullptr);
  // The output folder is a file: nothing can be made inside it.
  ASSERT_EQ(g.SetDirectory((dir / "file" / "clip.mxf").wstring()), rc::OK);
  EXPECT_EQ(g.CreateDirectory(), rc::FAIL);
  // A failed creation leaves the output folder as SetDirectory stored it.
  EXPECT_EQ(g.OutputFolder(), (dir / "file").wstring());
}
