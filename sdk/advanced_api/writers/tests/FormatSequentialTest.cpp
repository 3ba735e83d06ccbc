// The image-sequence writers' common base: name parsing, frame file names,
// output-file recognition, base names, settings from the graph and the
// existing-file guard.
#include "TestSupport.h"
#include "transcode/FakeClip.h"
#include "transcode/FakeNodes.h"
#include "writers/FormatSequential.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>

namespace fs = std::filesystem;
using corvel::RESULT;
namespace rc = corvel::rc;

namespace {

// A sequence writer that writes each frame's plane 0 to its file, as the
// DPX, TIFF and OpenEXR writers do with their own headers.
class PlainSequenceWriter : public CFormatSequential {
 public:
  // The parameter is ignored. A null target is refused, and otherwise the answer is whatever
  // ParseName makes of the name.
  RESULT Open(const boost::any*, const WRITER_TARGET* target) override {
    return target == nullptr ? rc::INVALID_ARG : ParseName(*target);
  }
  RESULT GetFrameSize(std::uint64_t* bytes) override {
    if (bytes == nullptr) return static_cast<RESULT>(0xFFFFFFFFu);
    *bytes = 0;
    return 0;
  }
  // Works in a fixed order: make the name, ask the guard, then write. An unnamed frame stops
  // before the guard, and a refused one before the file is touched. The buffers are not read, so
  // tests may pass none.
  RESULT Process(const std::uint64_t& frame, std::vector<IBuf*>) override {
    const std::wstring path = FrameFileName(frame);
    if (path.empty()) return rc::OUTPUT_OPEN;
    const RESULT guard = CheckExisting(path);
    if (guard != rc::OK) return guard;
    // The text holds the frame index passed in and not the number in the file name, so a test can
    // tell which call wrote the file.
    testsupport::WriteFile(fs::path(path), "frame " + std::to_string(frame));
    return 0;
  }
  RESULT GetVideoFormat(VideoFrameFormat*) override { return 0; }

  using CFormatSequential::FrameFileName;
};

// A writer opened on the target and initialised for `frames` frames.
std::unique_ptr<PlainSequenceWriter> Opened(const std::wstring& path, std::uint64_t first, std::uint32_t frames = 10,
                                            RESULT* opened = nullptr) {
  auto w = std::make_unique<PlainSequenceWriter>();
  WRITER_TARGET target{path, first};
  const RESULT r = w->Open(nullptr, &target);
  if (opened != nullptr) *opened = r;
  testsupport::FakeClip clip;
  testsupport::FakeGraphProperty property;
  property.clip = &clip;
  property.frameCount = frames;
  w->Initialize(&property);
  return w;
}

}  // namespace

// One row: a target name and first number, the parts it must be split into, and the file expected
// for one frame.
struct NameCase {
  const char* label;
  std::wstring target;
  std::uint64_t first;
  RESULT open;
  std::wstring prefix;
  std::wstring suffix;
  // Runs from the last percent sign to the end of the name, so it includes the suffix.
  std::wstring pattern;
  std::uint64_t frame;
  std::wstring file;  // the frame's file, empty when it cannot be named
};

class SequenceNames : public ::testing::TestWithParam<NameCase> {};

TEST_P(SequenceNames, ParseAndFormat) {
  const NameCase& c = GetParam();
  // Starts at -1 so that a result that was never stored cannot pass for success.
  RESULT opened = -1;
  auto w = Opened(c.target, c.first, 10, &opened);
  EXPECT_EQ(opened, c.open);
  EXPECT_EQ(w->Prefix(), c.prefix);
  EXPECT_EQ(w->Suffix(), c.suffix);
  EXPECT_EQ(w->Pattern(), c.pattern);
  EXPECT_EQ(w->FrameFileName(c.frame), c.file);
}

// The prefix ends at the last percent sign and the suffix begins after the first d that follows
// it. The file number is the first number plus the frame: 86400 + 3 gives 0086403. The width is a
// minimum, so 12345 stays whole under %02d, and the sum is made in 64 bits: 4294967295 + 1 gives
// 4294967296.
INSTANTIATE_TEST_SUITE_P(
    Table, SequenceNames,
    ::testing::Values(
        NameCase{"Padded", L"/out/A001_%07d.dpx", 86400, 0, L"A001_", L".dpx", L"%07d.dpx", 3,
                 L"/out/A001_0086403.dpx"},
        NameCase{"NoWidth", L"/out/clip%d.dpx", 0, 0, L"clip", L".dpx", L"%d.dpx", 12, L"/out/clip12.dpx"},
        NameCase{"LastPercentCounts", L"/out/a%b%04d.tif", 0, 0, L"a%b", L".tif", L"%04d.tif", 7,
                 L"/out/a%b0007.tif"},
        NameCase{"NoExtension", L"/out/clip_%07d", 0, 0, L"clip_", L"", L"%07d", 1, L"/out/clip_0000001"},
        NameCase{"WiderThanTheWidth", L"/out/c%02d.exr", 12340, 0, L"c", L".exr", L"%02d.exr", 5, L"/out/c12345.exr"},
        NameCase{"FirstDAfterThePercent", L"/out/take_%5dd.dpx", 0, 0, L"take_", L"d.dpx", L"%5dd.dpx", 9,
                 L"/out/take_    9d.dpx"},
        NameCase{"BeyondThirtyTwoBits", L"/out/s%d", 0xFFFFFFFFull, 0, L"s", L"", L"%d", 1, L"/out/s4294967296"},
        // No number field: the name is refused and every frame fails.
        NameCase{"NoPercent", L"/out/clip.dpx", 0, rc::INVALID_ARG, L"", L"", L"", 0, L""},
        NameCase{"NoD", L"/out/clip%x.tif", 0, rc::INVALID_ARG, L"", L"", L"", 0, L""}),
    [](const auto& info) { return std::string(info.param.label); });

// One row: a job and a bare file name, with the answer to whether that name is one of the job's
// outputs.
struct OutputFileCase {
  const char* label;
  std::wstring target;
  std::uint64_t first;
  // The numbers that belong to the job run from first to first + frames - 1, so 10 frames from
  // 86400 end at 86409.
  std::uint32_t frames;
  std::wstring name;
  bool isOutput;
};

class SequenceOutputFiles : public ::testing::TestWithParam<OutputFileCase> {};

TEST_P(SequenceOutputFiles, Recognised) {
  const OutputFileCase& c = GetParam();
  EXPECT_EQ(Opened(c.target, c.first, c.frames)->IsOutputFile(c.name), c.isOutput);
}

// The middle of the name is read as a number with an optional sign, so the width does not matter
// and -000000 counts as 0. The last rows guard against wrapping in 64 bits: from
// 18446744073709551610, the tenth frame would wrap round to 3, and -18446744073709551615 would
// wrap to 1, yet neither name is accepted.
INSTANTIATE_TEST_SUITE_P(
    Table, SequenceOutputFiles,
    ::testing::Values(
        OutputFileCase{"InRange", L"/o/A001_%07d.dpx", 86400, 10, L"A001_0086405.dpx", true},
        OutputFileCase{"LeadingZerosIgnored", L"/o/A001_%07d.dpx", 86400, 10, L"A001_86405.dpx", true},
        OutputFileCase{"LastFrame", L"/o/A001_%07d.dpx", 86400, 10, L"A001_0086409.dpx", true},
        OutputFileCase{"PastTheLast", L"/o/A001_%07d.dpx", 86400, 10, L"A001_0086410.dpx", false},
        OutputFileCase{"BeforeTheFirst", L"/o/A001_%07d.dpx", 86400, 10, L"A001_0086399.dpx", false},
        OutputFileCase{"Negative", L"/o/clip_%06d.dpx", 0, 10, L"clip_-000001.dpx", false},
        OutputFileCase{"MinusZero", L"/o/clip_%06d.dpx", 0, 10, L"clip_-000000.dpx", true},
        OutputFileCase{"Plus", L"/o/clip_%06d.dpx", 0, 2, L"clip_+000001.dpx", true},
        OutputFileCase{"PlusOneFrame", L"/o/clip_%06d.dpx", 0, 1, L"clip_+000001.dpx", false},
        OutputFileCase{"EmptyMiddle", L"/o/clip_%06d.dpx", 0, 10, L"clip_.dpx", false},
        OutputFileCase{"SignOnly", L"/o/clip_%06d.dpx", 0, 10, L"clip_+.dpx", false},
        OutputFileCase{"NotDigits", L"/o/clip_%06d.dpx", 0, 10, L"clip_00a001.dpx", false},
        OutputFileCase{"Blank", L"/o/clip_%06d.dpx", 0, 10, L"clip_ 1.dpx", false},
        OutputFileCase{"OtherCase", L"/o/clip_%06d.dpx", 0, 10, L"CLIP_000001.dpx", false},
        OutputFileCase{"OtherSuffix", L"/o/clip_%06d.dpx", 0, 10, L"clip_000001.DPX", false},
        OutputFileCase{"TooShort", L"/o/clip_%06d.dpx", 0, 10, L"clip.dpx", false},
        OutputFileCase{"PastSixtyFourBits", L"/o/clip_%06d.dpx", 0, 10, L"clip_18446744073709551616.dpx", false},
        OutputFileCase{"ManyDigitsPastSixtyFourBits", L"/o/clip_%06d.dpx", 0, 10,
                       L"clip_000099999999999999999999.dpx", false},
        OutputFileCase{"TopOfSixtyFourBits", L"/o/clip_%06d.dpx", 18446744073709551610ull, 10,
                       L"clip_18446744073709551615.dpx", true},
        OutputFileCase{"NoWrapBelowTheFirst", L"/o/clip_%06d.dpx", 18446744073709551610ull, 10, L"clip_000003.dpx",
                       false},
        OutputFileCase{"NoWrapNegative", L"/o/clip_%06d.dpx", 1, 10, L"clip_-18446744073709551615.dpx", false},
        OutputFileCase{"NoSuffix", L"/o/clip_%07d", 0, 10, L"clip_0000001", true}),
    [](const auto& info) { return std::string(info.param.label); });

// An underscore, a dot or a hyphen at the end of the prefix is dropped, but only one: A001__
// becomes A001_. A prefix that is nothing but a separator stays, as the base name would otherwise
// be empty.
TEST(SequenceBaseName, DropsOneTrailingSeparator) {
  const std::pair<std::wstring, std::wstring> cases[] = {
      {L"A001_", L"A001"}, {L"A001__", L"A001_"}, {L"A001.", L"A001"}, {L"A001-_", L"A001-"},
      {L"A001-", L"A001"}, {L"_", L"_"},         {L"", L""},          {L"A001", L"A001"},
  };
  for (const auto& [prefix, base] : cases) {
    SCOPED_TRACE(std::string(prefix.begin(), prefix.end()));
    auto w = Opened(L"/out/" + prefix + L"%07d.dpx", 0);
    EXPECT_EQ(w->Prefix(), prefix);
    // Filled beforehand so that the row with an empty prefix proves that GetBaseName really clears
    // it.
    std::wstring name = L"x";
    EXPECT_EQ(w->GetBaseName(&name), rc::OK);
    EXPECT_EQ(name, base);
  }
}

TEST(SequenceSettings, InitializeReadsTheGraphAndTheClip) {
  struct Rate {
    corvel::FRAMEMODE mode;
    std::uint32_t numerator;
    std::uint32_t denominator;
  };
  // The third mode is 30 (0x1E) with the top bit set for drop frame, which gives 30000/1001, about
  // 29.97 frames per second.
  for (const Rate r : {Rate{corvel::FRAMEMODE_23_976, 24000, 1001}, Rate{corvel::FRAMEMODE_25, 25, 1},
                       Rate{static_cast<corvel::FRAMEMODE>(0x8000001E), 30000, 1001}}) {
    testsupport::FakeClip clip;
    clip.frameMode = r.mode;
    clip.pixelAspect = corvel::PIXEL_ASPECT_2_1;
    testsupport::FakeGraphProperty property;
    property.clip = &clip;
    property.frameCount = 48;
    property.option = {2, true};
    PlainSequenceWriter w;
    ASSERT_EQ(w.Initialize(&property), rc::OK);
    EXPECT_EQ(w.RateNumerator(), r.numerator);
    EXPECT_EQ(w.RateDenominator(), r.denominator);
    EXPECT_EQ(w.PixelAspect(), corvel::PIXEL_ASPECT_2_1);
    EXPECT_EQ(w.FrameCount(), 48);
    EXPECT_EQ(w.Option().duplication, 2u);
    // Compares addresses: the writer keeps a pointer to the graph's colour settings, so the
    // property has to live as long as they are used.
    EXPECT_EQ(w.Colour(), &property.colour);
  }
  // Initialize fails in two ways here: first the property has no clip, then it has a clip without
  // metadata.
  testsupport::FakeGraphProperty noClip;
  PlainSequenceWriter w;
  EXPECT_EQ(w.Initialize(&noClip), rc::FAIL);
  testsupport::FakeClip bare;
  bare.hasMeta = false;
  noClip.clip = &bare;
  EXPECT_EQ(w.Initialize(&noClip), rc::FAIL);

  // These answers do not depend on a successful Initialize, as both attempts on this writer have
  // failed.
  EXPECT_EQ(w.GetKind(), 1u);
  EXPECT_EQ(w.GetParallelCount(), 1u);
  EXPECT_EQ(w.Close(), rc::OK);
}

// Replaces the folder only. The prefix, the pattern and the first number 5 stay, and the new
// folder is given without a closing slash.
TEST(SequenceSettings, SetDirectoryMovesTheOutput) {
  auto w = Opened(L"/out/A001_%07d.dpx", 5);
  EXPECT_EQ(w->PrefixPath(), L"/out/A001_");
  EXPECT_EQ(w->SetDirectory(L"/out/A001C002"), rc::OK);
  EXPECT_EQ(w->PrefixPath(), L"/out/A001C002/A001_");
  EXPECT_EQ(w->FrameFileName(0), L"/out/A001C002/A001_0000005.dpx");
}

// One row: a duplication setting, the result for a frame whose file already exists, and whether
// that file is replaced.
struct GuardCase {
  std::uint32_t duplication;
  RESULT result;
  bool overwritten;
};

class SequenceGuard : public ::testing::TestWithParam<GuardCase> {};

TEST_P(SequenceGuard, ExistingFilesAreKeptUnlessOverwritingIsAsked) {
  const GuardCase& c = GetParam();
  testsupport::TempDir dir;
  // With first number 0 this is exactly the file of frame 1, so frame 0 is free and frame 1 meets
  // an old file.
  testsupport::WriteFile(dir / "A001_0000001.dpx", "old");
  PlainSequenceWriter w;
  WRITER_TARGET target{(dir / "A001_%07d.dpx").wstring(), 0};
  ASSERT_EQ(w.Open(nullptr, &target), rc::OK);
  testsupport::FakeClip clip;
  testsupport::FakeGraphProperty property;
  property.clip = &clip;
  property.option.duplication = c.duplication;
  ASSERT_EQ(w.Initialize(&property), rc::OK);
  EXPECT_EQ(w.Process(0, {}), rc::OK);  // a new file
  // Frame 0 has just been written with the same setting, so the guard looks at the single file and
  // not at the folder.
  EXPECT_EQ(w.Process(1, {}), c.result);
  EXPECT_EQ(testsupport::ReadFile(dir / "A001_0000001.dpx"), c.overwritten ? "frame 1" : "old");
}

// The value 2 alone keeps the old file, just as 0 does. Adding 1 or 4 to it, which gives 3 or 6,
// overwrites, and so does 1 alone.
INSTANTIATE_TEST_SUITE_P(Duplication, SequenceGuard,
                         ::testing::Values(GuardCase{0, rc::ALREADY_EXISTS, false}, GuardCase{2, rc::ALREADY_EXISTS, false},
                                           GuardCase{1, rc::OK, true}, GuardCase{3, rc::OK, true},
                                           GuardCase{6, rc::OK, true}));

TEST(SequenceGuardRules, ANameWithoutNumberFieldFailsEveryFrame) {
  testsupport::TempDir dir;
  PlainSequenceWriter w;
  WRITER_TARGET target{(dir / "clip.dpx").wstring(), 0};
  EXPECT_EQ(w.Open(nullptr, &target), rc::INVALID_ARG);
  // The refused Open leaves no pattern, so each frame's name comes out empty and Process returns
  // before it reaches the guard or the disk.
  for (std::uint64_t f = 0; f < 3; ++f) EXPECT_EQ(w.Process(f, {}), rc::OUTPUT_OPEN);
  EXPECT_TRUE(fs::is_empty(dir.path()));
}

TEST(SequenceGuardRules, UnfinishedFilesAreReported) {
  // A local type that makes the base's MarkUnfinished callable from the test. Neither Open nor
  // Initialize is needed for this list.
  struct Marking : PlainSequenceWriter {
    using CFormatSequential::MarkUnfinished;
  } w;
  std::vector<std::wstring> paths;
  // The same vector is used for both questions: it stays empty at first, then holds just the
  // marked path.
  w.GetUnfinishedOutput(&paths);
  EXPECT_TRUE(paths.empty());
  w.MarkUnfinished(L"/out/A001_0000003.dpx");
  w.GetUnfinishedOutput(&paths);
  EXPECT_EQ(paths, std::vector<std::wstring>{L"/out/A001_0000003.dpx"});
}
