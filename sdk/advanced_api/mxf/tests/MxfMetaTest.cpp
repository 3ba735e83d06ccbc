// CMxfMeta: clip identification, codec codes, per-frame acquisition metadata,
// against files from the MXF kit's writer and from ffmpeg.
#include "MxfTestSupport.h"
#include "WidePath.h"
#include "TestSupport.h"
#include "grvn/KLV.h"
#include "grvn/PartialReader.h"
#include "grvn/RandomReader.h"
#include "mxf/MxfByteStream.h"
#include "mxf/MxfMeta.h"

#include <gtest/gtest.h>

#include <sstream>

namespace fs = std::filesystem;
using namespace mxf_test;

namespace {


// --- codec codes of kit-written files -----------------------------------------------------------------

struct CodecCase {
  // This also becomes the test's name, so it may hold only letters, digits and underscores.
  const char* label;
  std::function<void(GRVNDefaultMetadata&)> setup;
  bool supported;
  // This is the value ReadMeta must return; it is 0 for the formats that are not supported.
  std::uint32_t code;
};

// Sets the properties that the cases vary. The profile and level share one 16-bit number, and the
// setup functions below add whatever else their codec needs.
void Essence(GRVNDefaultMetadata& m, std::uint32_t format, std::uint32_t w, std::uint32_t h, std::uint16_t pl,
             bool progressive = true) {
  m.setEssenceFormat(format);
  m.setDisplaySize({w, h});
  m.setProfileAndLevel(pl);
  m.setProgressive(progressive);
}

void Avc(GRVNDefaultMetadata& m, std::uint32_t w, std::uint32_t h, bool progressive, std::uint16_t maxGop) {
  // The profile goes into the high byte and the level into the low one: 122 << 8 | 51 is 0x7A33,
  // in H.264 terms High 4:2:2 at level 5.1.
  Essence(m, 6, w, h, 122 << 8 | 51, progressive);
  // The constraint flag is set only for a longest GOP of 1, so an intra-only clip and a long-GOP
  // clip differ in both the flag and the GOP description.
  m.setProfileConstraint(maxGop == 1 ? 0x10 : 0);
  GRVNGOPDescription gop;
  gop.maxGOP = maxGop;
  m.setGOPDescription(gop);
}

void Vesp(GRVNDefaultMetadata& m, std::uint32_t w, std::uint32_t h, bool progressive) {
  Essence(m, 3, w, h, 0, progressive);
  GRVNGOPDescription gop;
  // The essence format is 3, the same as in the mpeg2_hd case, so this flag is needed to tell the
  // two apart.
  gop.mpeg4StudioProfile = true;
  m.setGOPDescription(gop);
  m.setEditRate({24000, 1001});
  // The rate is in bits per second: 1875000 bytes for each of 24 frames, times 8 bits, is
  // 360000000, which still fits in 32 unsigned bits.
  m.setBitRate(1875000u * 24u * 8u);
  m.setSubsampling({2, 1});
}

// Several refused cases stay close to an accepted one, so that a wrong rule shows itself:
// avc_long_gop differs from avc_1920p_intra only in its GOP length and the flag that goes with it,
// and avc_720p only in its picture size. Interlaced cases give the height of one field, 540 lines
// for a 1080-line picture.
const CodecCase kCodecCases[] = {
    {"k90raw", [](auto& m) { Essence(m, 5, 4096, 2160, 0x310); }, true, 5},
    {"k70raw", [](auto& m) { Essence(m, 5, 6048, 4032, 0x410); }, true, 6},
    {"vqrl", [](auto& m) { Essence(m, 10, 4096, 3024, 0x501); }, true, 11},
    {"gvx7100", [](auto& m) { Essence(m, 10, 4096, 2160, 0x604); }, true, 11},
    {"vesp_2048p", [](auto& m) { Vesp(m, 2048, 1080, true); }, true, 9},
    {"vesp_interlaced", [](auto& m) { Vesp(m, 1920, 540, false); }, false, 0},
    {"avc_4096p_intra", [](auto& m) { Avc(m, 4096, 2160, true, 1); }, true, 10},
    {"avc_1920p_intra", [](auto& m) { Avc(m, 1920, 1080, true, 1); }, true, 10},
    {"avc_long_gop", [](auto& m) { Avc(m, 1920, 1080, true, 15); }, false, 0},
    {"avc_interlaced", [](auto& m) { Avc(m, 1920, 540, false, 1); }, false, 0},
    {"avc_720p", [](auto& m) { Avc(m, 1280, 720, true, 1); }, false, 0},
    {"prores", [](auto& m) { Essence(m, 8, 3840, 2160, 4); }, true, 18},
    {"d10_dtq50", [](auto& m) { Essence(m, 1, 720, 304, 0x85, false); m.setBitRate(50000000); }, false, 0},
    {"mpeg2_hd", [](auto& m) { Essence(m, 3, 1920, 1080, 0x82); m.setBitRate(50000000); }, false, 0},
};

class MxfMetaCodec : public ::testing::TestWithParam<CodecCase> {};

TEST_P(MxfMetaCodec, SupportAndCodeOfKitFile) {
  const CodecCase& c = GetParam();
  testsupport::TempDir dir;
  KitClip clip;
  c.setup(*clip.metadata);
  const fs::path file = dir / "clip.mxf";
  WriteKitMxf(file, clip);

  CMxfMeta check;
  EXPECT_EQ(check.IsSupportedFormat(W(file)), c.supported);
  // The check leaves the header metadata behind for the caller but drops its reader, so frame data
  // cannot be read from this object afterwards.
  EXPECT_TRUE(check.m_metadata);
  EXPECT_FALSE(check.m_reader);  // the check holds no reader

  CMxfMeta read;
  EXPECT_EQ(read.ReadMeta(W(file), 0), c.code);
  EXPECT_EQ(read.m_path, W(file));
  ASSERT_TRUE(read.m_metadata);
  // The setup functions leave the frame count alone, so this is the default length of a KitClip,
  // and frame 2 used below is the last one.
  EXPECT_EQ(read.m_metadata->getDuration(), 3);
  // A frame without a data element reads, with no acquisition sets.
  EXPECT_FALSE(read.m_cameraMeta);
  EXPECT_FALSE(read.m_lensMeta);
  EXPECT_TRUE(read.m_userMeta.empty());
  // Unlike the check, ReadMeta keeps its reader open, which is what lets these two calls fetch
  // other frames. They also go backwards, from frame 2 to frame 1.
  EXPECT_TRUE(read.ReleaseMeta(2));
  EXPECT_TRUE(read.ReadFrameMeta(1));
}

INSTANTIATE_TEST_SUITE_P(Kit, MxfMetaCodec, ::testing::ValuesIn(kCodecCases),
                         [](const auto& info) { return std::string(info.param.label); });

TEST(MxfMeta, UnsupportedD10BitRateIsRefusedByTheCheckAndThrownByTheRead) {
  testsupport::TempDir dir;
  KitClip clip;
  Essence(*clip.metadata, 1, 720, 304, 0x85, false);
  // This differs from the d10_dtq50 case only in its bit rate. With 50000000 both calls finish and
  // report an unsupported format; with 45000000 the metadata itself cannot be interpreted.
  clip.metadata->setBitRate(45000000);
  const fs::path file = dir / "d10.mxf";
  WriteKitMxf(file, clip);
  {
    LogCapture log;
    CMxfMeta check;
    EXPECT_FALSE(check.IsSupportedFormat(W(file)));
    EXPECT_TRUE(log.Has("[ERROR] <CMxfMeta::IsSupportedFormat> <exception in reading " + file.string() + ">"));
  }
  CMxfMeta read;
  // The two entry points treat the same failure differently: IsSupportedFormat catches and logs
  // it, while ReadMeta lets this assertion through. A caller of ReadMeta has to be ready for both
  // a 0 and an exception.
  try {
    read.ReadMeta(W(file), 0);
    ADD_FAILURE() << "no exception";
  } catch (const util::assertion_failure& e) {
    EXPECT_EQ(e.condition(), "valid D-10 bitRate");
  }
}

// --- files from ffmpeg ------------------------------------------------------------------------------------

struct FfmpegCase {
  const char* label;
  // The test appends the quoted output path, so the text has to end with the container option.
  const char* args;
  bool supported;
  std::uint32_t code;
  const char* failure;  // ReadMeta's exception, when it throws
};

// The clips last a fraction of a second to keep encoding short. The keyint=1 setting makes each
// H.264 picture a key frame, since the kit cases above show that a long GOP is refused. The d10
// case pads 576 lines to 608 by adding 32 at the top.
const FfmpegCase kFfmpegCases[] = {
    {"avc_intra", "-f lavfi -i testsrc=size=1920x1080:rate=25 -t 0.24 -c:v libx264 -profile:v high422 "
                  "-pix_fmt yuv422p10le -x264-params keyint=1 -f mxf", true, 10, nullptr},
    {"avc_5994", "-f lavfi -i testsrc=size=3840x2160:rate=60000/1001 -t 0.05 -c:v libx264 -profile:v high422 "
                 "-pix_fmt yuv422p10le -x264-params keyint=1 -f mxf", true, 10, nullptr},
    {"prores_hq", "-f lavfi -i testsrc=size=1920x1080:rate=24000/1001 -t 0.25 -c:v prores_aw -profile:v 3 "
                  "-pix_fmt yuv422p10le -f mxf", true, 18, nullptr},
    {"mpeg2_hd", "-f lavfi -i testsrc=size=1920x1080:rate=25 -t 0.2 -c:v mpeg2video -pix_fmt yuv422p -b:v 50M "
                 "-minrate 50M -maxrate 50M -bufsize 17M -g 1 -f mxf", false, 0, nullptr},
    {"d10", "-f lavfi -i testsrc=size=720x576:rate=25 -t 0.2 -vf pad=720:608:0:32 -c:v mpeg2video "
            "-pix_fmt yuv422p -intra_vlc 1 -g 1 -b:v 50M -minrate 50M -maxrate 50M -bufsize 2000000 "
            "-rc_init_occupancy 2000000 -flags +ildct+ilme -top 1 -non_linear_quant 1 -dc 10 -qmin 1 -qmax 12 "
            "-rc_max_vbv_use 1 -rc_min_vbv_use 1 -ps 1 -f mxf_d10", false, 0, nullptr},
    {"dv", "-f lavfi -i testsrc=size=720x576:rate=25 -t 0.2 -c:v dvvideo -pix_fmt yuv420p -f mxf", false, 0,
     "valid DV bitRate"},
};

class MxfMetaFfmpeg : public ::testing::TestWithParam<FfmpegCase> {};

TEST_P(MxfMetaFfmpeg, CodesAndTimingAgreeWithFfprobe) {
  if (!testsupport::HaveTool("ffmpeg") || !testsupport::HaveTool("ffprobe")) GTEST_SKIP() << "ffmpeg not installed";
  const FfmpegCase& c = GetParam();
  testsupport::TempDir dir;
  const fs::path file = dir / (std::string(c.label) + ".mxf");
  ASSERT_TRUE(Ffmpeg(std::string(c.args) + " '" + file.string() + "'"));

  CMxfMeta check;
  // For the dv clip this has to come back as plain false, although ReadMeta throws on the same
  // file.
  EXPECT_EQ(check.IsSupportedFormat(W(file)), c.supported);

  CMxfMeta read;
  if (c.failure != nullptr) {
    try {
      read.ReadMeta(W(file), 0);
      ADD_FAILURE() << "no exception";
    } catch (const util::assertion_failure& e) {
      EXPECT_EQ(e.condition(), c.failure);
    }
  } else {
    EXPECT_EQ(read.ReadMeta(W(file), 0), c.code);
  }
  // This must hold even when ReadMeta threw: the metadata is stored before the codec code is
  // worked out, so rate and duration can still be compared.
  ASSERT_TRUE(read.m_metadata);

  // With count_frames ffprobe decodes the stream and counts its pictures, so the number is
  // independent of the duration written in the file's header.
  const auto probe = Ffprobe(file, "-count_frames -select_streams v:0 -show_entries stream=r_frame_rate,nb_read_frames");
  const auto& stream = probe.get_child("streams").front().second;
  const MXFRational rate = read.m_metadata->getEditRate();
  // The rates are compared as text, so numerator and denominator must match exactly: 24000/1001
  // passes, but an equal value with other terms would not.
  EXPECT_EQ(std::to_string(rate.numerator) + "/" + std::to_string(rate.denominator),
            stream.get<std::string>("r_frame_rate"));
  EXPECT_EQ(read.m_metadata->getDuration(), std::stoll(stream.get<std::string>("nb_read_frames")));
}

INSTANTIATE_TEST_SUITE_P(Ffmpeg, MxfMetaFfmpeg, ::testing::ValuesIn(kFfmpegCases),
                         [](const auto& info) { return std::string(info.param.label); });

// --- files that are not (whole) MXF -------------------------------------------------------------------

TEST(MxfMeta, NonMxfAndTruncatedFilesGiveFalseAndZero) {
  testsupport::TempDir dir;
  const fs::path whole = dir / "whole.mxf";
  WriteKitMxf(whole, K90Clip(3, 1, 0, 5));
  const Bytes bytes = ReadBytes(whole);

  std::vector<std::pair<std::string, Bytes>> files = {
      {"empty", {}},
      {"text", Bytes{'h', 'e', 'l', 'l', 'o', '\n'}},
      {"key_only", Bytes(bytes.begin(), bytes.begin() + 16)},
      {"partition_only", Bytes(bytes.begin(), bytes.begin() + 100)},
  };
  // Cut at several points inside the header metadata and the essence.
  for (std::size_t cut : {200u, 600u, 1500u, 3000u})
    files.emplace_back("cut_" + std::to_string(cut), Bytes(bytes.begin(), bytes.begin() + static_cast<long>(cut)));
  Bytes garbage = bytes;
  // Here the size is right and only bytes 300 to 399 are overwritten, so the reader cannot notice
  // the damage from a missing end.
  for (std::size_t i = 300; i < 400; ++i) garbage[i] = 0xFF;
  files.emplace_back("garbage_in_header", garbage);

  for (const auto& [label, content] : files) {
    const fs::path file = dir / (label + ".mxf");
    WriteBytes(file, content);
    LogCapture log;
    CMxfMeta meta;
    // Both variables start with values the test does not accept. If a call threw before assigning,
    // the later checks would fail too and not pass on a leftover.
    bool supported = true;
    std::uint32_t code = 99;
    EXPECT_NO_THROW(supported = meta.IsSupportedFormat(W(file))) << label;
    EXPECT_NO_THROW(code = meta.ReadMeta(W(file), 0)) << label;
    EXPECT_FALSE(supported) << label;
    EXPECT_EQ(code, 0u) << label;
    EXPECT_FALSE(meta.ReleaseMeta(0)) << label;  // a failed read holds no reader
    // Each call must log its failure exactly once: zero lines would hide the reason, and two would
    // mean the same error was handled at two levels.
    EXPECT_EQ(log.Count("<CMxfMeta::IsSupportedFormat> <"), 1) << label;
    EXPECT_EQ(log.Count("<CMxfMeta::ReadMeta> <"), 1) << label;
  }

  LogCapture log;
  CMxfMeta meta;
  EXPECT_FALSE(meta.IsSupportedFormat(W(dir / "missing.mxf")));
  EXPECT_EQ(meta.ReadMeta(W(dir / "missing.mxf"), 0), 0u);
  EXPECT_TRUE(log.Has("[ERROR] <CMxfMeta::IsSupportedFormat> <MXF file NG>"));
  EXPECT_TRUE(log.Has("[ERROR] <CMxfMeta::ReadMeta> <MXF file NG>"));
}

// A file whose random index pack and partitions read but whose header
// metadata does not: the preload must still let go of the file.
Bytes BrokenHeaderMetadata(const Bytes& whole) {
  // The Preface set's length is made to run far past the file.
  const std::uint8_t preface[] = {0x06, 0x0E, 0x2B, 0x34, 0x02, 0x53, 0x01, 0x01,
                                  0x0D, 0x01, 0x01, 0x01, 0x01, 0x01, 0x2F, 0x00};
  Bytes broken = whole;
  const auto it = std::search(broken.begin(), broken.end(), std::begin(preface), std::end(preface));
  EXPECT_NE(it, broken.end());
  // The search result is tested again because EXPECT_NE does not stop the function, and writing
  // through an end position would be undefined.
  if (it != broken.end()) {
    const auto at = static_cast<std::size_t>(it - broken.begin()) + 16;
    // The length field follows the 16-byte key. Its first byte now announces three more length
    // bytes, and those read FF FF FF, that is 16777215. Four bytes are overwritten in place, so
    // the bytes behind them do not move.
    broken[at] = 0x83;
    broken[at + 1] = broken[at + 2] = broken[at + 3] = 0xFF;
  }
  return broken;
}

TEST(MxfMeta, FailedChecksLeaveNoOpenFiles) {
  testsupport::TempDir dir;
  const fs::path whole = dir / "whole.mxf";
  WriteKitMxf(whole, K90Clip(2, 1, 0, 5));
  const fs::path broken = dir / "broken.mxf";
  WriteBytes(broken, BrokenHeaderMetadata(ReadBytes(whole)));
  const fs::path text = dir / "text.mxf";
  WriteBytes(text, Bytes(64, 'x'));

  {
    // The broken file really gets past the preload and fails in the header.
    auto stream = OpenMxfByteStream(W(broken));
    // Both readers work on the same stream. Running the preload alone shows that the failure of
    // the check below comes from the header metadata, so the loop really exercises a file that was
    // already partly read.
    auto fast = std::make_shared<FastRandomReader>(createGRVNRandomReader(stream, 1), createGRVNPartialReader(stream));
    EXPECT_NO_THROW(fast->Prepare());
    // The partial reader holds handlers that lead back to this object, so they have to be let go
    // explicitly. Otherwise the cycle would keep the stream, and its file descriptor, alive.
    fast->Detach();
    CMxfMeta meta;
    EXPECT_FALSE(meta.IsSupportedFormat(W(broken)));
  }

  // The count is taken after the files are written and the first check is over, so that
  // descriptors opened once during setup do not count as a leak.
  const int before = CountOpenFds();
  for (int i = 0; i < 1000; ++i) {
    CMxfMeta meta;
    // The three kinds of failure take turns. The last choice creates a temporary path, which makes
    // the whole expression a temporary, and binding it to a const reference keeps it alive for the
    // loop body.
    const fs::path& file = i % 3 == 0 ? broken : i % 3 == 1 ? text : dir / "missing.mxf";
    EXPECT_FALSE(meta.IsSupportedFormat(W(file)));
    EXPECT_EQ(meta.ReadMeta(W(file), 0), 0u);
  }
  EXPECT_EQ(CountOpenFds(), before);
}

// --- acquisition metadata of frames -------------------------------------------------------------------

std::shared_ptr<CameraUnitMetadata> Camera(std::optional<std::uint16_t> iso, std::optional<std::uint16_t> wb) {
  // An absent argument leaves the property out of the set instead of writing 0. The merging tests
  // need that difference: a missing value must not overwrite one from an earlier element.
  auto c = CameraUnitMetadata::create();
  if (iso) c->setISOSensitivity(*iso);
  if (wb) c->setWhiteBalance(*wb);
  return c;
}

TEST(MxfMeta, DataElementsOfOneFrameMergeAndTheNextFrameStartsAfresh) {
  testsupport::TempDir dir;
  KitClip clip = K90Clip(3, 0, 0, 2);
  clip.data = [](int n) {
    auto lens = LensUnitMetadata::create();
    lens->setIrisInFNumber(static_cast<std::uint16_t>(0x100 + n));
    lens->setLensAttributes("attr");
    if (n == 0) return EncodeAncElement({Camera(800, 5600), lens, MakeUserSet({{0x8001, {1}}})});
    // Frame 1 carries nothing but a sensitivity, so a white balance, lens set or user set seen
    // after moving to it could only be left over from frame 0.
    if (n == 1) return EncodeAncElement({Camera(200, std::nullopt)});
    return Bytes{0x00, 0x00};  // an array of no packets
  };
  // This adds a second data element to frame 0 alone. It repeats some properties with new values
  // and omits others, so the merge can be followed property by property.
  clip.extraData = [](int n) -> std::vector<Bytes> {
    if (n != 0) return {};
    auto lens = LensUnitMetadata::create();
    lens->setIrisInFNumber(0x222);
    return {EncodeAncElement({Camera(1600, std::nullopt), lens, MakeUserSet({{0x8001, {2}}})})};
  };
  const fs::path file = dir / "acq.mxf";
  WriteKitMxf(file, clip);

  CMxfMeta meta;
  ASSERT_EQ(meta.ReadMeta(W(file), 0), 5u);
  ASSERT_TRUE(meta.m_cameraMeta);
  // Merging works per property: the later element's 1600 replaces 800, while the white balance of
  // 5600 survives because the second element has none. The lens set follows the same rule, with
  // 0x222 replacing 0x100 and the attributes kept. User sets are not merged but collected.
  EXPECT_EQ(meta.m_cameraMeta->getISOSensitivity(), 1600);
  EXPECT_EQ(meta.m_cameraMeta->getWhiteBalance(), 5600);
  ASSERT_TRUE(meta.m_lensMeta);
  EXPECT_EQ(meta.m_lensMeta->getIrisInFNumber(), 0x222);
  EXPECT_EQ(meta.m_lensMeta->getLensAttributes(), "attr");
  ASSERT_EQ(meta.m_userMeta.size(), 2u);  // in arrival order
  EXPECT_EQ(meta.m_userMeta[0]->getDarkProperty(grvn::darkPropertyKeyForTag(0x8001)), Bytes{1});
  EXPECT_EQ(meta.m_userMeta[1]->getDarkProperty(grvn::darkPropertyKeyForTag(0x8001)), Bytes{2});
  EXPECT_TRUE(meta.m_status);
  EXPECT_TRUE(meta.m_essence);

  // Moving to another frame drops the sets of the previous one before reading, so nothing is
  // merged across frames.
  ASSERT_TRUE(meta.ReleaseMeta(1));
  ASSERT_TRUE(meta.m_cameraMeta);
  EXPECT_EQ(meta.m_cameraMeta->getISOSensitivity(), 200);
  EXPECT_FALSE(meta.m_cameraMeta->hasWhiteBalance());
  EXPECT_FALSE(meta.m_lensMeta);
  EXPECT_TRUE(meta.m_userMeta.empty());

  // Frame 2's element holds no packets: no sets at all.
  ASSERT_TRUE(meta.ReadFrameMeta(2));
  EXPECT_FALSE(meta.m_cameraMeta);
  EXPECT_TRUE(meta.m_essence);

  // Past the last frame the kit's failure reaches the caller.
  EXPECT_THROW(meta.ReleaseMeta(3), std::exception);
}

TEST(MxfMeta, TrailingByteAfterThePacketArrayClearsBothFlags) {
  Bytes element = EncodeAncElement({Camera(800, 5600)});
  element.push_back(0x00);
  CMxfMeta meta;
  // The flags are set by hand so that the check below can tell a callback that clears them from
  // one that leaves them alone. The callback needs no file or reader, so it can be called
  // directly.
  meta.m_status = true;
  meta.m_essence = true;
  LogCapture log;
  meta.dataElement(element.data(), element.size());
  EXPECT_FALSE(meta.m_status);
  EXPECT_FALSE(meta.m_essence);
  EXPECT_FALSE(meta.m_cameraMeta);
  EXPECT_TRUE(log.Has("[ERROR] <CMxfMeta::dataElement> <exception assertion failure: valid external length>"));

  // In a file the frame still reads, without sets.
  testsupport::TempDir dir;
  KitClip clip = K90Clip(2, 0, 0, 3);
  clip.data = [element](int) { return element; };
  WriteKitMxf(dir / "trailing.mxf", clip);
  CMxfMeta read;
  // A faulty data element costs only the acquisition sets: the codec code comes from the header
  // and is returned as usual.
  EXPECT_EQ(read.ReadMeta(W(dir / "trailing.mxf"), 0), 5u);
  EXPECT_FALSE(read.m_cameraMeta);
}

TEST(MxfMeta, ReadMetaStartsFromNothingOfTheFileBefore) {
  testsupport::TempDir dir;
  KitClip first = K90Clip(1, 0, 0, 1);
  // The first file carries a white balance, a user set and an XML text that the second one lacks.
  // Each of them would stand out if ReadMeta did not clear the object before reading.
  first.data = [](int) { return EncodeAncElement({Camera(800, 5600), MakeUserSet({{0x8001, {1}}})}); };
  first.metadata->setNRTDescriptiveMetadata("<NonRealTimeMeta/>");
  WriteKitMxf(dir / "a.mxf", first);
  KitClip second = K90Clip(1, 0, 0, 1);
  second.data = [](int) { return EncodeAncElement({Camera(1600, std::nullopt)}); };
  WriteKitMxf(dir / "b.mxf", second);

  CMxfMeta meta;
  ASSERT_EQ(meta.ReadMeta(W(dir / "a.mxf"), 0), 5u);
  EXPECT_EQ(meta.m_nrtXml, "<NonRealTimeMeta/>");
  EXPECT_EQ(meta.m_cameraMeta->getWhiteBalance(), 5600);
  ASSERT_EQ(meta.ReadMeta(W(dir / "b.mxf"), 0), 5u);
  EXPECT_EQ(meta.m_cameraMeta->getISOSensitivity(), 1600);
  EXPECT_FALSE(meta.m_cameraMeta->hasWhiteBalance());
  EXPECT_TRUE(meta.m_userMeta.empty());
  EXPECT_TRUE(meta.m_nrtXml.empty());

  // A failed read leaves no reader of the earlier file behind.
  EXPECT_EQ(meta.ReadMeta(W(dir / "missing.mxf"), 0), 0u);
  EXPECT_FALSE(meta.ReleaseMeta(0));
}

TEST(MxfMeta, ReleaseMetaWithoutReaderChangesNothing) {
  CMxfMeta meta;
  auto camera = Camera(800, std::nullopt);
  meta.m_cameraMeta = camera;
  // Without a reader the call gives up before clearing anything, so the camera set put in by hand
  // must still be the very same object.
  EXPECT_FALSE(meta.ReleaseMeta(0));
  EXPECT_FALSE(meta.ReadFrameMeta(0));
  EXPECT_EQ(meta.m_cameraMeta, camera);
}

TEST(MxfMeta, IndexSegmentOfVariableSizeIsKept) {
  testsupport::TempDir dir;
  // Different picture sizes per frame make the kit write a variable-size index.
  KitClip variable = K90Clip(3, 0, 0, 1);
  // The pictures are 100, 110 and 120 bytes long, so no single unit size can describe the file.
  variable.picture = [](int n) { return Bytes(100 + 10 * static_cast<std::size_t>(n), 1); };
  WriteKitMxf(dir / "vbe.mxf", variable);
  WriteKitMxf(dir / "cbe.mxf", K90Clip(3, 0, 0, 1));
  CMxfMeta vbe;
  ASSERT_EQ(vbe.ReadMeta(W(dir / "vbe.mxf"), 0), 5u);
  ASSERT_EQ(vbe.m_indexSegments.size(), 1u);
  // A byte count of 0 is how an MXF index says that its units vary in size. For the second file,
  // whose units are of equal size, no segment is kept at all.
  EXPECT_EQ(vbe.m_indexSegments[0].editUnitByteCount, 0u);
  CMxfMeta cbe;
  ASSERT_EQ(cbe.ReadMeta(W(dir / "cbe.mxf"), 0), 5u);
  EXPECT_TRUE(cbe.m_indexSegments.empty());
}

TEST(MxfMeta, ModelFailureIsLogged) {
  CMxfMeta meta;
  LogCapture log;
  // The assertion about the missing Preface is caught inside the callback. The caller learns of it
  // only through the flag and the log line.
  meta.model(nullptr);
  EXPECT_FALSE(meta.m_status);
  EXPECT_TRUE(log.Has("[ERROR] <CMxfMeta::model> <exception assertion failure: has Preface>"));
}

TEST(MxfMeta, DataItemKeysOnly) {
  KLVKey data = grvn::makeGCEssenceElementKey(0x17, 0x01, 0x02, 0x01);
  EXPECT_TRUE(IsDataItemKey(data));
  data[7] = 0x0D;  // the version byte is not compared
  EXPECT_TRUE(IsDataItemKey(data));
  // Byte 12 is the first of the four values passed to the key function, so the test accepts both
  // 0x17 and 0x07 there and refuses the 0x15 and 0x16 keys below.
  data[12] = 0x07;
  EXPECT_TRUE(IsDataItemKey(data));
  EXPECT_FALSE(IsDataItemKey(grvn::makeGCEssenceElementKey(0x15, 0x01, 0x05, 0x01)));
  EXPECT_FALSE(IsDataItemKey(grvn::makeGCEssenceElementKey(0x16, 0x01, 0x03, 0x01)));
  // All bytes but one match a key that was just accepted, which shows that the fixed part of the
  // key is compared and not only the item byte.
  KLVKey other = data;
  other[9] = 0x02;
  EXPECT_FALSE(IsDataItemKey(other));
}

// --- the structure preload --------------------------------------------------------------------------

// A partial reader that plays a scripted layout.
class ScriptedPartialReader : public GRVNPartialReader {
 public:
  bool rip = true;
  std::vector<MXFRIPEntry> entries;
  // The list is independent of the entries above, so a test can leave out a pack that an entry
  // promises or send one that no entry mentions.
  std::vector<std::uint64_t> packsDelivered;  // thisPartition of packs sent in partialRead
  bool indexInFirstPartition = false;
  std::uint64_t readAt = 0;
  std::shared_ptr<MXFStructureHandler> structure;
  std::shared_ptr<MXFIndexHandler> index;

  void setStructureHandler(std::shared_ptr<MXFStructureHandler> h) override { structure = std::move(h); }
  void setIndexHandler(std::shared_ptr<MXFIndexHandler> h) override { index = std::move(h); }
  // Plays the callbacks in a fixed order with a run-in of 8 bytes. Each pack's value is said to
  // start 100 bytes after its partition, so a pack at 9000 reports 8 + 9000 + 100 = 9108. Offsets
  // in the packs and entries leave out the run-in, while reported positions include it.
  void partialRead() override {
    structure->startStream();
    structure->runIn(8);
    if (rip) structure->randomIndexPack(entries);
    for (std::uint64_t at : packsDelivered) {
      MXFPartitionPack pack;
      pack.thisPartition = at;
      structure->partition(grvn::partitionPackKey(grvn::PartitionKind::Body, grvn::PartitionStatus::ClosedComplete),
                           pack, 8 + at + 100);
    }
    structure->endStream(rip);
  }
  bool hasRandomIndexPack() const override { return rip; }
  // Keeps the requested offset for the test to inspect and, when asked to, sends an index table,
  // as a file with its index ahead of the essence would.
  void readPartition(std::uint64_t byteOffset, const GRVNPartitionRecord&) override {
    readAt = byteOffset;
    if (indexInFirstPartition) {
      index->startIndexTable();
      index->indexSegment(MXFIndexTableSegment{});
      index->endIndexTable();
    }
  }
};

// A random reader that records what is replayed into its own handlers.
class RecordingRandomReader : public GRVNRandomReader {
 public:
  // One object serves as both the structure and the index handler, so a single list shows the
  // order of calls across the two interfaces. The index segments themselves are not recorded, just
  // the start and end of the table.
  struct Recorder : MXFStructureHandler, MXFIndexHandler {
    std::vector<std::string> events;
    void runIn(std::uint64_t n) override { events.push_back("runIn " + std::to_string(n)); }
    void startStream() override { events.push_back("start"); }
    void endStream(bool c) override { events.push_back(std::string("end ") + (c ? "1" : "0")); }
    void partition(const KLVKey&, const MXFPartitionPack& p, std::uint64_t v) override {
      events.push_back("partition " + std::to_string(p.thisPartition) + " " + std::to_string(v));
    }
    void endPartition(const KLVKey&) override { events.push_back("endPartition"); }
    void startIndexTable() override { events.push_back("startIndex"); }
    void endIndexTable() override { events.push_back("endIndex"); }
  };
  std::shared_ptr<Recorder> recorder = std::make_shared<Recorder>();

  // The setters do nothing because the replay is observed through the two getters at the end,
  // which both hand out the recorder.
  void setStructureHandler(std::shared_ptr<MXFStructureHandler>) override {}
  void setMetadataHandler(std::shared_ptr<GRVNMetadataHandler>) override {}
  void setIndexHandler(std::shared_ptr<MXFIndexHandler>) override {}
  void setEssenceHandler(std::shared_ptr<MXFGCEssenceHandler>) override {}
  void setGCStructureHandler(std::shared_ptr<MXFGCStructureHandler>) override {}
  void setSDTICPSystemHandler(std::shared_ptr<MXFSDTICPSystemHandler>) override {}
  void setProxySystemHandler(std::shared_ptr<MXFTLProxySystemHandler>) override {}
  void readMetadata(std::int64_t) override {}
  void prepareEssence(std::uint32_t, std::uint32_t) override {}
  void readEssence(std::uint32_t, std::int64_t) override {}
  std::shared_ptr<MXFStructureHandler> getStructureHandler() override { return recorder; }
  std::shared_ptr<MXFIndexHandler> getIndexHandler() override { return recorder; }
  std::shared_ptr<Preface> getPreface() const override { return nullptr; }
};

// Returns the text of the failed condition, or "(none)" if the preload went through. Detach runs
// in both cases, so each use also checks that a failed preload lets go of its handlers.
std::string PrepareFailure(const std::shared_ptr<ScriptedPartialReader>& partial,
                           const std::shared_ptr<RecordingRandomReader>& random) {
  auto fast = std::make_shared<FastRandomReader>(random, partial);
  std::string failure = "(none)";
  try {
    fast->Prepare();
  } catch (const util::assertion_failure& e) {
    failure = e.condition();
  }
  fast->Detach();
  EXPECT_FALSE(partial->structure);  // detached: no reference cycle is left
  EXPECT_FALSE(partial->index);
  return failure;
}

TEST(FastRandomReader, ReplaysTheCollectedLayout) {
  auto partial = std::make_shared<ScriptedPartialReader>();
  partial->entries = {{0, 0}, {1, 5000}, {0, 9000}};
  partial->packsDelivered = {0, 9000, 7777};  // 7777 is in no entry; 5000 never arrives
  auto random = std::make_shared<RecordingRandomReader>();
  // Only partitions known from both sides are replayed: 0 and 9000 have an entry and a pack, 5000
  // has no pack and 7777 no entry.
  EXPECT_EQ(PrepareFailure(partial, random), "(none)");
  EXPECT_EQ(partial->readAt, 8u);  // run-in + the first entry's offset
  // The replay ends the stream with 0 although the scripted reader reported 1, and it then sends
  // an empty index table. The run-in comes before the start here, the reverse of the order in
  // which it was received.
  EXPECT_EQ(random->recorder->events,
            (std::vector<std::string>{"runIn 8", "start", "partition 0 108", "endPartition", "partition 9000 9108",
                                      "endPartition", "end 0", "startIndex", "endIndex"}));
}

TEST(FastRandomReader, StructuralProblemsThrow) {
  // All three failing cases share this random reader, so the empty event list at the end covers
  // them together.
  auto random = std::make_shared<RecordingRandomReader>();
  auto noRip = std::make_shared<ScriptedPartialReader>();
  noRip->rip = false;
  EXPECT_EQ(PrepareFailure(noRip, random), "file has RIP");
  auto empty = std::make_shared<ScriptedPartialReader>();
  EXPECT_EQ(PrepareFailure(empty, random), "RIP is not empty");
  auto indexed = std::make_shared<ScriptedPartialReader>();
  indexed->entries = {{0, 0}};
  indexed->packsDelivered = {0};
  // The entry and its pack are in order this time, so the index in the first partition is the only
  // thing left to refuse.
  indexed->indexInFirstPartition = true;
  EXPECT_EQ(PrepareFailure(indexed, random), "index is after essence");
  EXPECT_TRUE(random->recorder->events.empty());  // nothing replayed on failure
}

TEST(FastRandomReader, KitFileWithAndWithoutRandomIndexPack) {
  testsupport::TempDir dir;
  const fs::path file = dir / "rip.mxf";
  WriteKitMxf(file, K90Clip(2, 1, 0, 4));
  {
    auto stream = OpenMxfByteStream(W(file));
    ASSERT_TRUE(stream->good());
    auto random = createGRVNRandomReader(stream, 1);
    auto fast = std::make_shared<FastRandomReader>(random, createGRVNPartialReader(stream));
    fast->Prepare();
    fast->Detach();
    EXPECT_EQ(fast->GetRunIn(), 0);
    ASSERT_EQ(fast->GetPartitions().size(), 3u);  // header, body, footer
    // Each entry must have been matched with the pack read from the file; 0 would be a partition
    // whose value position was never filled in.
    for (const auto& p : fast->GetPartitions()) EXPECT_NE(p.value, 0u);
  }
  // Without its random index pack the check goes on with the plain reader.
  Bytes bytes = ReadBytes(file);
  // The last four bytes of a random index pack hold the length of the whole pack, high byte first,
  // so that many bytes can be cut from the end to remove it exactly.
  const std::uint32_t ripLength = static_cast<std::uint32_t>(bytes[bytes.size() - 4]) << 24 |
                                  static_cast<std::uint32_t>(bytes[bytes.size() - 3]) << 16 |
                                  static_cast<std::uint32_t>(bytes[bytes.size() - 2]) << 8 | bytes[bytes.size() - 1];
  // A length as large as the file or larger would make the subtraction below wrap around to a huge
  // size.
  ASSERT_LT(ripLength, bytes.size());
  bytes.resize(bytes.size() - ripLength);
  WriteBytes(dir / "norip.mxf", bytes);
  auto stream = OpenMxfByteStream(W(dir / "norip.mxf"));
  auto fast = std::make_shared<FastRandomReader>(createGRVNRandomReader(stream, 1), createGRVNPartialReader(stream));
  try {
    fast->Prepare();
    ADD_FAILURE() << "no failure";
  } catch (const util::assertion_failure& e) {
    EXPECT_EQ(e.condition(), "file has RIP");
  }
  fast->Detach();
  CMxfMeta meta;
  EXPECT_TRUE(meta.IsSupportedFormat(W(dir / "norip.mxf")));
}

}  // namespace
