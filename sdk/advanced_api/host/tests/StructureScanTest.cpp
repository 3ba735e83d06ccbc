// Folder, card and single-file scans of a structure: which files become
// clips of which kind and state, their keys, sidecars and chunks, and how
// rescans keep, mark and drop clips.
#include "ClipTree.h"
#include "HostTestSupport.h"
#include "TestSupport.h"

#include "host/ClipObject.h"
#include "host/EmbeddedLut.h"
#include "host/StructureObject.h"
#include "host/StructureOperator.h"
#include "nrt/XMLParser.h"
#include "rawdev/LutManager.h"

#include <gtest/gtest.h>
#include <platform/os/Text.h>

#include <algorithm>
#include <cstdlib>
#include <map>
#include <memory>
#include <random>

#if defined(__GNUC__) && !defined(__clang__)
// GCC 12 false positive: -Wrestrict inside std::string for a one-character literal + std::string.
#pragma GCC diagnostic ignored "-Wrestrict"
#endif

namespace {

using namespace clip_tree;
using corvel::IClip;
using corvel::IStructure;
namespace rc = corvel::rc;

class StructureScanThreaded : public clip_tree::StructureTest {};

// The tree of the main scan test.
struct Tree {
  fs::path root;
  bool haveDpx = false;
  bool haveMov = false;
};

Tree MakeTree(const fs::path& root) {
  Tree t{root};
  fs::create_directories(root);
  // Single-file clips: one with a sidecar whose name differs in case.
  WriteMxf(root / "A001C001.MXF", Mxf(Essence::K70, 1, 100));
  EXPECT_TRUE(WriteSidecar(root / "A001C001.MXF", root / "A001C001M01.XML"));
  WriteMxf(root / "A001C002.MXF", Mxf(Essence::K90, 2, 0, 2));
  // Interrupted recordings: unreadable with a marker, and one whose header
  // states no essence (marker name in another case); unreadable without a
  // marker is nothing.
  Touch(root / "A001C003.MXF", "not an mxf file");
  Touch(root / "A001C003.rsv", "");
  MxfClip open = Mxf(Essence::K70, 4, 0, 2);
  open.headerDuration = 0;
  WriteMxf(root / "A001C004.MXF", open);
  Touch(root / "a001c004.RSV", "");
  Touch(root / "A001C005.MXF", "not an mxf file either");
  // A take of three chunks, the second missing; codecs 6 and 11.
  WriteMxf(root / "T0001_000.mxf", Mxf(Essence::K70, 10));
  WriteMxf(root / "T0001_002.mxf", Mxf(Essence::VQRL, 12, 6));
  EXPECT_TRUE(WriteSidecar(root / "T0001_000.mxf", root / "T0001M01.xml"));
  EXPECT_TRUE(WriteSidecar(root / "T0001_000.mxf", root / "T0001_000M01.xml"));
  WriteSmil(root / "T0001.SMI", UmidText(99), {UmidText(10), UmidText(11), UmidText(12)});
  // A folder named like a clip.
  fs::create_directories(root / "B001.MXF");
  Touch(root / "B001.MXF" / "inside.txt");
  t.haveDpx = MakeDpxSequence(root, "shot", 100);
  t.haveMov = MakeMov(root / "clip.mov", 96) && MakeMov(root / "narrow.mov", 90);
  return t;
}

TEST_F(StructureScanThreaded, FolderTreeBuildsTheExpectedClips) {
  const Tree tree = MakeTree(dir_ / "media");
  const fs::path& r = tree.root;
  auto s = Open(r);
  corvel::CStructureOperationResult result;
  ASSERT_EQ(Rescan(*s, &result), rc::OK);
  EXPECT_EQ(result.GetState(), corvel::CResult::RESULT_STATE_COMPLETED);

  std::vector<std::wstring> expected = {W(r / "A001C001.MXF"), W(r / "A001C002.MXF"), W(r / "A001C003.MXF"),
                                        W(r / "A001C004.MXF"), W(r / "T0001.smi")};
  if (tree.haveDpx) expected.push_back(W(r / "shot_0001.dpx"));
  if (tree.haveMov) expected.push_back(W(r / "clip.mov"));
  std::sort(expected.begin(), expected.end());
  EXPECT_EQ(ClipPaths(*s), expected);

  struct Expect {
    const char* name;
    std::int32_t state;
    std::wstring sidecar;
  };
  const Expect cases[] = {
      {"A001C001.MXF", 1, W(r / "A001C001M01.XML")},
      {"A001C002.MXF", 1, L""},
      {"A001C003.MXF", 64, L""},
      {"A001C004.MXF", 64, L""},
      {"T0001.smi", 32, W(r / "T0001_000M01.xml")},
  };
  for (const Expect& c : cases) {
    SCOPED_TRACE(c.name);
    IClip* clip = Clip(*s, r / c.name);
    ASSERT_NE(clip, nullptr);
    EXPECT_EQ(State(clip), c.state);
    EXPECT_EQ(Sidecar(clip), c.sidecar);
    EXPECT_TRUE(Available(clip));
  }

  // The interrupted clip with a header read has its metadata; the unreadable
  // one has an empty model.
  corvel::IClipMeta* meta = nullptr;
  Clip(*s, r / "A001C004.MXF")->GetClipMeta(&meta);
  corvel::CLIP_INFO info;
  EXPECT_EQ(meta->GetClipInfo(0, &info), rc::OK);
  Clip(*s, r / "A001C003.MXF")->GetClipMeta(&meta);
  EXPECT_EQ(meta->GetClipInfo(0, &info), rc::FAIL);

  // The take: chunk records in list order, the missing one empty, times and
  // offsets from the take's start, the take's own UMID as its material.
  auto* take = dynamic_cast<CClip*>(Clip(*s, r / "T0001.smi"));
  ASSERT_NE(take, nullptr);
  const ChunkList chunks = take->GetChunkData();
  ASSERT_EQ(chunks.size(), 3u);
  EXPECT_EQ(chunks[0].umid, UmidText(10));
  EXPECT_EQ(chunks[0].path, W(r / "T0001_000.mxf"));
  EXPECT_EQ(chunks[1].path, L"");
  EXPECT_EQ(chunks[2].path, W(r / "T0001_002.mxf"));
  EXPECT_EQ(chunks[0].start.GetFrame(), 0u);
  EXPECT_EQ(chunks[0].end.GetFrame(), 2u);
  EXPECT_EQ(chunks[2].start.GetFrame(), 6u);
  EXPECT_EQ(chunks[2].end.GetFrame(), 8u);
  EXPECT_EQ(chunks[0].startOffset, 0);
  EXPECT_EQ(chunks[0].endOffset, 2);
  EXPECT_EQ(chunks[2].startOffset, 6);
  EXPECT_EQ(chunks[2].endOffset, 8);
  std::vector<corvel::CHUNK_INFO> listed;
  ASSERT_EQ(take->GetChunkList(&listed), rc::OK);
  ASSERT_EQ(listed.size(), 3u);
  EXPECT_EQ(listed[2].path, W(r / "T0001_002.mxf"));
  ASSERT_EQ(take->GetClipInfo(0, &info), rc::OK);
  EXPECT_EQ(info.targetMaterialUmidRef, UmidText(99));

  if (tree.haveDpx) {
    IClip* seq = Clip(*s, r / "shot_0001.dpx");
    ASSERT_NE(seq, nullptr);
    EXPECT_EQ(State(seq), 1);
    std::uint32_t codec = 0;
    seq->GetClipMeta(&meta);
    EXPECT_EQ(meta->GetVideoCodec(&codec), rc::OK);
    EXPECT_EQ(codec, 20u);
  }

  // The update list names each clip once, as the structure now holds it.
  corvel::UPDATE_CLIP_LIST updates;
  result.GetUpdateClips(&updates);
  std::vector<IClip*> clips;
  s->GetClipList(&clips);
  ASSERT_EQ(updates.size(), clips.size());
  for (const auto& entry : updates) {
    EXPECT_EQ(entry.first, corvel::UPDATE_STATUS_EXISTS);
    EXPECT_NE(std::find(clips.begin(), clips.end(), entry.second), clips.end());
  }
}

TEST_F(StructureScanThreaded, ChunkFilesAreMatchedByTheirExactName) {
  const fs::path r = dir_ / "takes";
  fs::create_directories(r);
  WriteMxf(r / "T0002_000.mxf", Mxf(Essence::K70, 20));
  WriteMxf(r / "T0002_001.MXF", Mxf(Essence::K70, 21, 3));
  EXPECT_TRUE(WriteSidecar(r / "T0002_000.mxf", r / "T0002M01.xml"));
  WriteSmil(r / "T0002.SMI", UmidText(98), {UmidText(20), UmidText(21)});
  auto s = Open(r);
  // Chunks listed after their take list are recognised through the result.
  corvel::CStructureOperationResult result;
  ASSERT_EQ(Rescan(*s, &result), rc::OK);
  // T0002_001.MXF is not the chunk file T0002_001.mxf: a clip of its own,
  // and the take misses its second chunk.
  EXPECT_EQ(ClipPaths(*s), (std::vector<std::wstring>{W(r / "T0002.smi"), W(r / "T0002_001.MXF")}));
  EXPECT_EQ(State(Clip(*s, r / "T0002.smi")), 32);
  EXPECT_EQ(State(Clip(*s, r / "T0002_001.MXF")), 1);
}

TEST_F(StructureScanThreaded, TakesThatYieldNothing) {
  const fs::path r = dir_ / "takes";
  fs::create_directories(r);
  WriteMxf(r / "T0003_000.mxf", Mxf(Essence::K70, 30));
  WriteSmil(r / "T0003.SMI", UmidText(97), {UmidText(30)});  // no take sidecar
  WriteMxf(r / "T0004_000.mxf", Mxf(Essence::K70, 40));
  EXPECT_TRUE(WriteSidecar(r / "T0004_000.mxf", r / "T0004M01.xml"));
  WriteSmil(r / "T0004.SMI", UmidText(96), {UmidText(41)});  // UMID of no chunk
  WriteMxf(r / "T0005_000.mxf", Mxf(Essence::K90, 50));
  EXPECT_TRUE(WriteSidecar(r / "T0005_000.mxf", r / "T0005M01.xml"));
  WriteSmil(r / "T0005.SMI", UmidText(95), {UmidText(50)});  // K90 is no chunk codec
  auto s = Open(r);
  ASSERT_EQ(Rescan(*s), rc::OK);
  // Only the chunk files themselves, as plain clips.
  EXPECT_EQ(ClipPaths(*s), (std::vector<std::wstring>{W(r / "T0003_000.mxf"), W(r / "T0004_000.mxf"),
                                                      W(r / "T0005_000.mxf")}));
}

TEST_F(StructureScanThreaded, SequenceKindsFollowTheFlags) {
  const fs::path r = dir_ / "tif";
  fs::create_directories(r);
  if (!testsupport::HaveTool("oiiotool")) GTEST_SKIP() << "oiiotool not installed";
  ASSERT_EQ(std::system(("oiiotool --pattern constant:color=0.1,0.2,0.3 320x240 3 -d uint8 -o '" +
                         (r / "z_0001.tif").string() + "' >/dev/null 2>&1")
                            .c_str()),
            0);
  fs::copy_file(r / "z_0001.tif", r / "z_0002.tif");
  auto s = Open(r);
  ASSERT_EQ(Rescan(*s), rc::OK);
  EXPECT_TRUE(ClipPaths(*s).empty());
  ASSERT_EQ(Op(*s)->SetSequenceSupport(7, false), rc::OK);
  ASSERT_EQ(Rescan(*s), rc::OK);
  EXPECT_EQ(ClipPaths(*s), (std::vector<std::wstring>{W(r / "z_0001.tif")}));
}

TEST_F(StructureScanThreaded, QuickTimeWidthAndSingleFiles) {
  const fs::path r = dir_ / "single";
  fs::create_directories(r);
  WriteMxf(r / "C0001.MXF", Mxf(Essence::ProRes, 5));
  // A single clip file is its own root.
  auto mxf = Open(r / "C0001.MXF");
  ASSERT_EQ(Rescan(*mxf), rc::OK);
  EXPECT_EQ(ClipPaths(*mxf), (std::vector<std::wstring>{W(r / "C0001.MXF")}));
  if (!MakeMov(r / "wide.mov", 96) || !MakeMov(r / "odd.mov", 90)) GTEST_SKIP() << "ffmpeg cannot make a movie";
  auto wide = Open(r / "wide.mov");
  ASSERT_EQ(Rescan(*wide), rc::OK);
  EXPECT_EQ(ClipPaths(*wide).size(), 1u);
  auto odd = Open(r / "odd.mov");
  ASSERT_EQ(Rescan(*odd), rc::OK);
  EXPECT_TRUE(ClipPaths(*odd).empty());
}

TEST_F(StructureScanThreaded, RescansKeepClipObjectsAndMarkMissingFiles) {
  const fs::path r = dir_ / "keep";
  fs::create_directories(r);
  WriteMxf(r / "C0001.MXF", Mxf(Essence::K70, 1));
  WriteMxf(r / "C0002.MXF", Mxf(Essence::K70, 2));
  auto s = Open(r);
  ASSERT_EQ(Rescan(*s), rc::OK);
  std::vector<IClip*> first;
  s->GetClipList(&first);
  ASSERT_EQ(first.size(), 2u);

  ASSERT_EQ(Rescan(*s), rc::OK);
  std::vector<IClip*> second;
  s->GetClipList(&second);
  EXPECT_EQ(second, first);

  // Removed: kept, unavailable; put back: the same object, available again.
  const std::string bytes = testsupport::ReadFile(r / "C0002.MXF");
  fs::remove(r / "C0002.MXF");
  ASSERT_EQ(Rescan(*s), rc::OK);
  EXPECT_EQ(Clip(*s, r / "C0002.MXF"), first[1]);
  EXPECT_FALSE(Available(first[1]));
  EXPECT_TRUE(Available(first[0]));
  testsupport::WriteFile(r / "C0002.MXF", bytes);
  ASSERT_EQ(Rescan(*s), rc::OK);
  EXPECT_EQ(Clip(*s, r / "C0002.MXF"), first[1]);
  EXPECT_TRUE(Available(first[1]));

  // Removed again and swept: gone from the list.
  fs::remove(r / "C0002.MXF");
  ASSERT_EQ(Rescan(*s), rc::OK);
  ASSERT_EQ(s->If_DeleteInvalidClipAll(), rc::OK);
  EXPECT_EQ(ClipPaths(*s), (std::vector<std::wstring>{W(r / "C0001.MXF")}));

  // A root that went away: a successful rescan that marks everything.
  fs::remove_all(r);
  corvel::CStructureOperationResult result;
  ASSERT_EQ(Rescan(*s, &result), rc::OK);
  EXPECT_EQ(result.GetState(), corvel::CResult::RESULT_STATE_COMPLETED);
  EXPECT_EQ(ClipPaths(*s).size(), 1u);
  EXPECT_FALSE(Available(first[0]));
}

TEST_F(StructureScanThreaded, ClipLookupByKey) {
  const fs::path r = dir_ / "Keys";
  fs::create_directories(r);
  WriteMxf(r / "C0001.MXF", Mxf(Essence::K70, 1));
  auto s = Open(r);
  ASSERT_EQ(Rescan(*s), rc::OK);
  std::wstring backslashed = W(r / "C0001.MXF");
  std::replace(backslashed.begin(), backslashed.end(), L'/', L'\\');
  IClip* clip = nullptr;
  EXPECT_EQ(s->GetClip(backslashed.c_str(), &clip), rc::OK);
  EXPECT_EQ(clip, Clip(*s, r / "C0001.MXF"));
  EXPECT_EQ(s->GetClip(W(dir_ / "keys" / "c0001.mxf").c_str(), &clip), rc::FAIL);
  EXPECT_EQ(s->GetClip(nullptr, &clip), rc::INVALID_ARG);
  EXPECT_EQ(s->GetClip(backslashed.c_str(), nullptr), rc::INVALID_ARG);
}

TEST_F(StructureScanThreaded, EmptyRootFailsAndStillCallsListeners) {
  auto s = std::make_unique<CStructure>(L"", 4, nullptr);
  RecordingListener listener;
  ASSERT_EQ(Op(*s)->AddStateListener(&listener), rc::OK);
  corvel::CStructureOperationResult result;
  EXPECT_EQ(Rescan(*s, &result), rc::FAIL);
  EXPECT_EQ(result.GetState(), corvel::CResult::RESULT_STATE_FAILED);
  EXPECT_EQ(listener.Calls(), 1);
  EXPECT_EQ(listener.States(), std::vector<int>{7});
}

// ---- hostile and awkward folders ---------------------------------------------------------------------

// DPX files whose headers ask an image library for gigabytes: the scan of
// their folder still gives the good clips beside them, the process lives, and
// its peak memory stays near that of scanning an empty folder.
TEST_F(StructureScanThreaded, HostileDpxFilesDoNotTakeTheScanDown) {
  QM_REQUIRE_TOOL("oiiotool");
  const fs::path empty = dir_ / "empty";
  fs::create_directories(empty);
  const fs::path r = dir_ / "hostile";
  fs::create_directories(r);
  WriteMxf(r / "C0001.MXF", Mxf(Essence::K70, 1));
  ASSERT_TRUE(MakeDpxSequence(r, "shot", 3));
  ASSERT_TRUE(testsupport::WriteHostileDpx(r / "bad_0001.dpx", r / "noise.dpx"));
  fs::copy_file(r / "bad_0001.dpx", r / "shot2_0001.dpx");  // the first frame of a sequence
  fs::copy_file(r / "shot_0001.dpx", r / "shot2_0002.dpx");

  if (!testsupport::ResetPeakMemory()) GTEST_SKIP() << "the peak memory cannot be reset here";
  {
    auto s = Open(empty);
    EXPECT_EQ(Rescan(*s), rc::OK);
  }
  const long emptyPeak = testsupport::PeakMemoryKB();
  ASSERT_GT(emptyPeak, 0);
  ASSERT_TRUE(testsupport::ResetPeakMemory());
  auto s = Open(r);
  std::vector<std::string> lines;
  lines = host_test::LogLines([&] { EXPECT_EQ(Rescan(*s), rc::OK); });
  const long hostilePeak = testsupport::PeakMemoryKB();
  EXPECT_EQ(ClipPaths(*s), (std::vector<std::wstring>{W(r / "C0001.MXF"), W(r / "shot_0001.dpx")}));
  RecordProperty("PeakKBAboveEmptyFolder", static_cast<int>(hostilePeak - emptyPeak));
  EXPECT_LT(hostilePeak - emptyPeak, 100 * 1024) << "peak " << hostilePeak << " KB, empty folder " << emptyPeak;
  EXPECT_TRUE(host_test::HasLine(lines, "<" + (r / "bad_0001.dpx").string() + ": user data size beyond the file>"));
}

// Five untimecoded frames under seven prefixes, the files made in shuffled
// order so that the listing returns the sequences' frames in different
// orders: every sequence starts at the same time code, its first frame's.
TEST_F(StructureScanThreaded, UntimecodedSequencesStartAlikeWhateverTheListingOrder) {
  QM_REQUIRE_TOOL("oiiotool");
  const fs::path r = dir_ / "shuffled";
  ASSERT_TRUE(MakeDpxSequence(dir_ / "source", "f", 1));
  fs::create_directories(r);
  const std::vector<std::string> prefixes = {"A001_", "B7_", "reel.", "x-", "Take ", "q", "Z_Z_"};
  std::vector<std::pair<std::string, int>> files;
  for (const std::string& prefix : prefixes) {
    for (int n = 1; n <= 5; ++n) files.emplace_back(prefix, n);
  }
  std::mt19937 gen(7);
  std::shuffle(files.begin(), files.end(), gen);
  for (const auto& [prefix, n] : files) {
    fs::copy_file(dir_ / "source" / "f_0001.dpx", r / (prefix + "00" + std::to_string(n) + ".dpx"));
  }
  auto s = Open(r);
  ASSERT_EQ(Rescan(*s), rc::OK);
  std::vector<IClip*> clips;
  ASSERT_EQ(s->GetClipList(&clips), rc::OK);
  ASSERT_EQ(clips.size(), prefixes.size());
  for (IClip* clip : clips) {
    std::wstring name;
    clip->GetClipName(&name);
    SCOPED_TRACE(platform::os::WideToUtf8(name));
    EXPECT_EQ(name.substr(name.size() - 7), L"001.dpx");
    corvel::IClipMeta* meta = nullptr;
    ASSERT_EQ(clip->GetClipMeta(&meta), rc::OK);
    corvel::CTimecode start;
    ASSERT_EQ(meta->GetStartTimecode(&start), rc::OK);
    EXPECT_EQ(start.GetString(false, false), L"00:00:00:00");
    corvel::CTimecode duration;
    ASSERT_EQ(meta->GetDurationTimecode(&duration), rc::OK);
    EXPECT_EQ(duration.GetFrame(), 5u);
  }
}

// Clips are listed in the order of their keys' UTF-16 code units: a name
// with a character above U+FFFF (a surrogate pair, D800..DFFF) comes before
// one with a character of U+E000..U+FFFF, though its code point is higher.
TEST_F(StructureScanThreaded, ClipsAreOrderedByUtf16CodeUnits) {
  const fs::path r = dir_ / "order";
  fs::create_directories(r);
  const std::vector<std::wstring> names = {L"C\U0001F3AC.MXF", L"C\uFF21.MXF", L"C\uE000.MXF", L"C\u00E9.MXF",
                                           L"CA.MXF"};
  for (std::size_t i = 0; i < names.size(); ++i) {
    WriteMxf(r / fs::path(platform::os::WideToUtf8(names[i])), Mxf(Essence::K70, static_cast<std::uint8_t>(i + 1)));
  }
  auto s = Open(r);
  ASSERT_EQ(Rescan(*s), rc::OK);
  std::vector<std::wstring> order;
  for (const std::wstring& path : ClipPaths(*s)) order.push_back(path.substr(path.rfind(L'/') + 1));
  EXPECT_EQ(order, (std::vector<std::wstring>{L"CA.MXF", L"C\u00E9.MXF", L"C\U0001F3AC.MXF", L"C\uE000.MXF",
                                              L"C\uFF21.MXF"}));

  const ClipKeyLess less;
  EXPECT_TRUE(less(L"\U00010000", L"\uE000"));
  EXPECT_FALSE(less(L"\uE000", L"\U00010000"));
  EXPECT_TRUE(less(L"\uD7FF", L"\U00010000"));
  EXPECT_TRUE(less(L"\U00010000", L"\U0010FFFF"));
  EXPECT_TRUE(less(L"ab", L"abc"));
  EXPECT_FALSE(less(L"abc", L"abc"));
}

// A chunk of a take whose reading throws ends the take: no take clip (the
// good chunk stays a clip of its own), and the log names the chunk and why.
TEST_F(StructureScanThreaded, AChunkThatThrowsEndsItsTake) {
  QM_REQUIRE_TOOL("ffmpeg");
  const fs::path r = dir_ / "throwing";
  fs::create_directories(r);
  WriteMxf(r / "T0006_000.mxf", Mxf(Essence::K70, 70));
  EXPECT_TRUE(WriteSidecar(r / "T0006_000.mxf", r / "T0006M01.xml"));
  // An MXF the kit refuses with an exception (a DV bit rate it does not know).
  ASSERT_EQ(std::system(("ffmpeg -hide_banner -loglevel error -nostdin -y -f lavfi -i testsrc=size=720x576:rate=25 "
                         "-t 0.2 -c:v dvvideo -pix_fmt yuv420p -f mxf '" +
                         (r / "T0006_001.mxf").string() + "'")
                            .c_str()),
            0);
  WriteSmil(r / "T0006.SMI", UmidText(71), {UmidText(70), UmidText(72)});
  auto s = Open(r);
  std::vector<std::string> lines;
  lines = host_test::LogLines([&] { ASSERT_EQ(Rescan(*s), rc::OK); });
  EXPECT_EQ(ClipPaths(*s), (std::vector<std::wstring>{W(r / "T0006_000.mxf")}));
  EXPECT_TRUE(host_test::HasLine(lines, "<CStructureOperator::AddTake> <Chunk " + (r / "T0006_001.mxf").string() +
                                            ": assertion failure: valid DV bitRate>"));
  EXPECT_TRUE(host_test::HasLine(lines, "<CStructureOperator::AddTake> <Exception>"));
}

// ---- card scans -------------------------------------------------------------------------------------

class CardScanThreaded : public StructureScanThreaded {
 protected:
  // card/<index?> card/PRIVATE/Clip/{C0001.MXF, C0002.MXF}
  void SetUp() override {
    fs::create_directories(clips_);
    WriteMxf(clips_ / "C0001.MXF", Mxf(Essence::K90, 1));
    WriteMxf(clips_ / "C0002.MXF", Mxf(Essence::K90, 2));
  }
  std::vector<std::wstring> ScanCard(std::int32_t type = 32) {
    auto s = Open(clips_, type);
    EXPECT_EQ(Rescan(*s), rc::OK);
    return ClipPaths(*s);
  }
  fs::path card_ = dir_ / "card";
  fs::path clips_ = card_ / "PRIVATE" / "Clip";
};

TEST_F(CardScanThreaded, IndexInTheParentOrGrandparent) {
  const std::vector<Material> one = {{"Clip/C0001.MXF", "MXF", "K90RAW"}};
  WriteCardIndex(card_ / "PRIVATE" / "VANTORIX.xml", one);
  EXPECT_EQ(ScanCard(32), (std::vector<std::wstring>{W(clips_ / "C0001.MXF")}));
  fs::remove(card_ / "PRIVATE" / "VANTORIX.xml");
  // Two folders up, the name in another case.
  WriteCardIndex(card_ / "vantorix.XML", one);
  EXPECT_EQ(ScanCard(64), (std::vector<std::wstring>{W(clips_ / "C0001.MXF")}));
}

TEST_F(CardScanThreaded, FallsBackToTheListingAndNeedsAnIndex) {
  // No index: nothing, even with MXF files in the folder.
  EXPECT_TRUE(ScanCard().empty());
  // An index without usable materials: the folder's MXF files.
  WriteCardIndex(card_ / "VANTORIX.xml", {{"Clip/C0001.MXF", "MXF", "DV"}});
  EXPECT_EQ(ScanCard(), (std::vector<std::wstring>{W(clips_ / "C0001.MXF"), W(clips_ / "C0002.MXF")}));
  // An index whose uri points elsewhere yields only what lies in the folder.
  WriteCardIndex(card_ / "VANTORIX.xml", {{"Clip/../../../etc/C0002.MXF", "MXF", "K90RAW"}});
  const std::vector<std::wstring> paths = ScanCard();
  for (const std::wstring& p : paths) EXPECT_EQ(p.rfind(W(clips_), 0), 0u) << platform::os::WideToUtf8(p);
}

TEST_F(CardScanThreaded, TakeListsComeFirst) {
  WriteMxf(clips_ / "T0001_000.mxf", Mxf(Essence::K70, 60));
  EXPECT_TRUE(WriteSidecar(clips_ / "T0001_000.mxf", clips_ / "T0001M01.xml"));
  WriteSmil(clips_ / "T0001.SMI", UmidText(61), {UmidText(60)});
  WriteCardIndex(card_ / "VANTORIX.xml",
                 {{"Clip/T0001.SMI", "TL-EDL", ""}, {"Clip/C0001.MXF", "MXF", "K90RAW"}});
  EXPECT_EQ(ScanCard(), (std::vector<std::wstring>{W(clips_ / "T0001.smi")}));
}

// ---- clip teardown ------------------------------------------------------------------------------------

TEST_F(StructureScanThreaded, DeletingTheStructureUnregistersEmbeddedLooks) {
  const fs::path r = dir_ / "look";
  fs::create_directories(r);
  MxfClip withLook = Mxf(Essence::K70, 1);
  withLook.luts = {testsupport::LutBlockWithNameField("LookA", 144, 5)};
  WriteMxf(r / "L0001.MXF", withLook);
  const std::wstring key = L"_L0001.MXF_LookA_";
  {
    auto s = Open(r);
    ASSERT_EQ(Rescan(*s), rc::OK);
    ASSERT_EQ(CLutManager::GetInstance()->getLutType(key, nullptr), rc::OK);
  }
  EXPECT_EQ(CLutManager::GetInstance()->getLutType(key, nullptr), rc::FAIL);
}

std::vector<std::wstring> RegisteredLuts() {
  std::vector<std::wstring> names;
  CLutManager::GetInstance()->getLutList(&names);
  std::sort(names.begin(), names.end());
  return names;
}

// A folder of clips with embedded LUTs, rescanned (the clips' LUTs are kept
// once), then deleted: the registry holds exactly what it held before.
TEST_F(StructureScanThreaded, DeletingAFolderOfLookClipsRestoresTheRegistry) {
  const fs::path r = dir_ / "looks";
  fs::create_directories(r);
  const std::vector<std::wstring> before = RegisteredLuts();
  for (int i = 1; i <= 3; ++i) {
    MxfClip clip = Mxf(Essence::K70, static_cast<std::uint8_t>(i));
    clip.luts = {testsupport::LutBlock("Look" + std::to_string(i))};
    WriteMxf(r / ("L000" + std::to_string(i) + ".MXF"), clip);
  }
  WriteMxf(r / "P0001.MXF", Mxf(Essence::K70, 9));  // no LUT
  {
    auto s = Open(r);
    ASSERT_EQ(Rescan(*s), rc::OK);
    ASSERT_EQ(Rescan(*s), rc::OK);
    std::vector<std::wstring> during = RegisteredLuts();
    for (int i = 1; i <= 3; ++i) {
      const std::wstring key = L"_L000" + std::to_wstring(i) + L".MXF_Look" + std::to_wstring(i) + L"_";
      EXPECT_TRUE(std::binary_search(during.begin(), during.end(), key)) << platform::os::WideToUtf8(key);
    }
    EXPECT_EQ(during.size(), before.size() + 3);
  }
  EXPECT_EQ(RegisteredLuts(), before);
}

// Clips that became invalid are deleted with If_DeleteInvalidClipAll: their
// LUTs leave the registry with them.
TEST_F(StructureScanThreaded, DeletedInvalidClipsUnregisterTheirLooks) {
  const fs::path r = dir_ / "gone";
  fs::create_directories(r);
  MxfClip clip = Mxf(Essence::K70, 1);
  clip.luts = {testsupport::LutBlock("LookG")};
  WriteMxf(r / "G0001.MXF", clip);
  const std::wstring key = L"_G0001.MXF_LookG_";
  auto s = Open(r);
  ASSERT_EQ(Rescan(*s), rc::OK);
  ASSERT_EQ(CLutManager::GetInstance()->getLutType(key, nullptr), rc::OK);
  fs::remove(r / "G0001.MXF");
  ASSERT_EQ(Rescan(*s), rc::OK);
  ASSERT_EQ(s->If_DeleteInvalidClipAll(), rc::OK);
  EXPECT_EQ(CLutManager::GetInstance()->getLutType(key, nullptr), rc::FAIL);
}

// The entry is removed under the names it was registered with, even when the
// LUT block's own name field says something else.
TEST(EmbeddedLut, RemovesTheEntryUnderTheNamesItRegistered) {
  corvel::CLIP_INFO block;
  block.displayName = L"E0001.MXF";
  block.lutPresent = true;
  block.lutName = L"Stored";
  block.lutData = testsupport::LutBlock("Other");
  const std::wstring stored = L"_E0001.MXF_Stored_";
  const std::wstring other = L"_E0001.MXF_Other_";
  {
    CEmbeddedLut lut;
    lut.Register(block);
    ASSERT_TRUE(lut.Held().has_value());
    EXPECT_EQ(CLutManager::GetInstance()->getLutType(stored, nullptr), rc::OK);
    EXPECT_EQ(CLutManager::GetInstance()->getLutType(other, nullptr), rc::FAIL);
  }
  EXPECT_EQ(CLutManager::GetInstance()->getLutType(stored, nullptr), rc::FAIL);
}

// Registering a changed LUT replaces the entry; the same names keep it; a
// block without a LUT, or one the registry refuses, leaves nothing held.
TEST(EmbeddedLut, ReregistersOnlyWhenTheNamesChange) {
  corvel::CLIP_INFO block;
  block.displayName = L"E0002.MXF";
  block.lutPresent = true;
  block.lutName = L"One";
  block.lutData = testsupport::LutBlock("One");
  CEmbeddedLut lut;
  lut.Register(block);
  lut.Register(block);
  EXPECT_EQ(CLutManager::GetInstance()->getLutType(L"_E0002.MXF_One_", nullptr), rc::OK);
  block.lutName = L"Two";
  block.lutData = testsupport::LutBlock("Two");
  lut.Register(block);
  EXPECT_EQ(CLutManager::GetInstance()->getLutType(L"_E0002.MXF_One_", nullptr), rc::FAIL);
  EXPECT_EQ(CLutManager::GetInstance()->getLutType(L"_E0002.MXF_Two_", nullptr), rc::OK);
  block.lutPresent = false;
  lut.Register(block);
  EXPECT_FALSE(lut.Held().has_value());
  EXPECT_EQ(CLutManager::GetInstance()->getLutType(L"_E0002.MXF_Two_", nullptr), rc::FAIL);
  block.lutPresent = true;
  block.lutData = testsupport::Bytes(23, 0x41);  // malformed
  lut.Register(block);
  EXPECT_FALSE(lut.Held().has_value());
  EXPECT_EQ(CLutManager::GetInstance()->getLutType(L"_E0002.MXF_Two_", nullptr), rc::FAIL);
}


}  // namespace
